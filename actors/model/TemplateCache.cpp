/*
 * Compiles templates and postures on demand from their stored source and keeps the results by
 * atom, and starts and ends the actor model as a whole. A Get looks in the cache, then copies the
 * source text under the source lock, compiles it without that lock and inserts the result.
 * Dropping an entry makes the next Get compile again. Where both locks are needed, the source lock
 * is taken before the cache's own.
 */
#include "actors/model/TemplateCache.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorModelPortImpl.h"
#include "actors/model/PartTexture.h"
#include "actors/model/StudioTextures.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioDressing.h"
#include "base/sync/SpinLock.h"
#include "platform/threads/Thread.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOptions.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"

namespace {

using CSourceLockGuard = COwnerMutexGuard<RecordingOwnerSpinMutex>;

// One cache of compiled objects by atom.
template <class TObject>
class CCompiledCache {
public:
    std::shared_ptr<const TObject> Find(uint32_t nAtom) {
        std::lock_guard guard(m_lock);
        auto it = m_objects.find(nAtom);
        return it == m_objects.end() ? nullptr : it->second;
    }
    // Keeps the first of two racing compilations.
    std::shared_ptr<const TObject> Insert(uint32_t nAtom, std::shared_ptr<const TObject> p) {
        std::lock_guard guard(m_lock);
        // An existing entry is not overwritten, so callers must go on with the returned object,
        // which may not be the one they passed.
        return m_objects.emplace(nAtom, std::move(p)).first->second;
    }
    void Replace(uint32_t nAtom, std::shared_ptr<const TObject> p) {
        std::lock_guard guard(m_lock);
        std::shared_ptr<const TObject>& slot = m_objects[nAtom];
        // A retired object lives on until Free, so that raw pointers into it, such as a posture's
        // joint view, stay valid after the entry is replaced.
        if (slot && m_bRetire) m_retired.push_back(std::move(slot));
        slot = std::move(p);
    }
    void Drop(uint32_t nAtom) {
        // With the source lock held, an entry cannot be dropped while another thread is reading or
        // storing source under that lock. Keep this order of the two locks here and in DropAll.
        CSourceLockGuard source(SourceLock());
        std::lock_guard guard(m_lock);
        auto it = m_objects.find(nAtom);
        if (it == m_objects.end()) return;
        if (m_bRetire) m_retired.push_back(std::move(it->second));
        m_objects.erase(it);
    }
    void DropAll() {
        CSourceLockGuard source(SourceLock());
        std::lock_guard guard(m_lock);
        for (auto& [nAtom, p] : m_objects)
            if (m_bRetire) m_retired.push_back(std::move(p));
        m_objects.clear();
    }
    void Free() {
        // Releases the retired objects as well; those survive only where someone else still shares
        // them.
        std::lock_guard guard(m_lock);
        m_objects.clear();
        m_retired.clear();
    }
    bool m_bRetire = false;

private:
    std::mutex m_lock;
    std::map<uint32_t, std::shared_ptr<const TObject>> m_objects;
    std::vector<std::shared_ptr<const TObject>> m_retired;
};

CCompiledCache<CTemplate> g_templates;
CCompiledCache<Posture> g_postures;

// The templates this thread is compiling: a template that is its own ancestor would compile
// itself on demand without end.
thread_local std::vector<uint32_t> t_templatesInCompilation;

bool StoredText(uint32_t nKind, const char* pszName, std::string& strText) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    CSourceLockGuard guard(SourceLock());
    const char* pszText = pStore->RetrieveSource(nKind, pszName, nullptr);
    if (!pszText) return false;
    // The text is copied while the lock is held, because the pointer belongs to the store and the
    // compilation runs after the lock is gone.
    strText = pszText;
    return true;
}

uint32_t AtomOf(uint32_t nAtom, const char* pszName) {
    // A given atom wins over the name; with neither the result is 0, which the callers refuse.
    return nAtom || !pszName ? nAtom : Symbols.Add(pszName);
}

bool g_bInstalled = false;

}  // namespace

std::shared_ptr<const CTemplate> TemplateCache::Get(uint32_t nAtom, const char* pszName,
                                                    void* pEditor) {
    // Other threads get null even for a template that is already cached.
    if (!IsMainThread()) return nullptr;
    nAtom = AtomOf(nAtom, pszName);
    if (!nAtom) return nullptr;
    if (auto p = g_templates.Find(nAtom)) return p;
    // If A names B as its parent and B names A, compiling B asks for A again; that inner request
    // finds A in the list and gets null, which ends the recursion.
    if (std::find(t_templatesInCompilation.begin(), t_templatesInCompilation.end(), nAtom) !=
        t_templatesInCompilation.end())
        return nullptr;
    std::string strText;
    if (!StoredText(kSourceTemplate, GetAtomText(nAtom), strText)) return nullptr;
    t_templatesInCompilation.push_back(nAtom);
    CompiledTemplate compiled;
    CCompiler c(CompilerUserOptions);
    int nResult = CompileTemplate(c, strText.c_str(), compiled, pEditor);
    // Nested compilations remove their own entries before they return, so the last entry is this
    // atom again. It is removed before the result is tested, so a failure does not block later
    // requests.
    t_templatesInCompilation.pop_back();
    // A failure is not remembered: the next Get compiles the text again.
    if (!nResult) return nullptr;
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->Fill(compiled);
    return g_templates.Insert(nAtom, std::move(pTemplate));
}

void TemplateCache::Drop(uint32_t nAtom) { g_templates.Drop(nAtom); }
void TemplateCache::DropAll() { g_templates.DropAll(); }

// There is no main-thread test here, so two threads may compile the same posture at once; Insert
// then hands both the object that came first.
std::shared_ptr<const Posture> PostureCache::Get(uint32_t nAtom, const char* pszName,
                                                 void* pEditor) {
    nAtom = AtomOf(nAtom, pszName);
    if (!nAtom) return nullptr;
    if (auto p = g_postures.Find(nAtom)) return p;
    std::string strText;
    if (!StoredText(kSourcePosture, GetAtomText(nAtom), strText)) return nullptr;
    CompiledPosture compiled;
    CCompiler c(CompilerUserOptions);
    if (!CompilePosture(c, strText.c_str(), compiled, pEditor)) return nullptr;
    auto pPosture = std::make_shared<Posture>();
    pPosture->Fill(compiled);
    return g_postures.Insert(nAtom, std::move(pPosture));
}

void PostureCache::Drop(uint32_t nAtom) { g_postures.Drop(nAtom); }
void PostureCache::DropAll() { g_postures.DropAll(); }
void PostureCache::Put(uint32_t nAtom, std::shared_ptr<const Posture> pPosture) {
    // Unlike the Insert in Get, this replaces a posture already cached; atom 0 or a null posture
    // is ignored.
    if (nAtom && pPosture) g_postures.Replace(nAtom, std::move(pPosture));
}

void PostureCacheInit() { g_postures.m_bRetire = true; }

void ActorModelInit() {
    if (g_bInstalled) return;
    g_bInstalled = true;
    // Retiring is switched on before the port is installed, so postures replaced or dropped
    // through the port are already kept.
    PostureCacheInit();
    InstallActorModelPort();
    ActorDescInit();
    StudioModuleInit();
    StudioDressingInit();
}

void ActorModelExit() {
    if (!g_bInstalled) return;
    g_bInstalled = false;
    // The port goes first, so that the caches are emptied only once it has been removed. Clearing
    // the flag above lets a later ActorModelInit set everything up again.
    RemoveActorModelPort();
    g_templates.Free();
    g_postures.Free();
    TheAsmPartList().Clear();
    StudioModuleExit();
    SetAsmProgressHook(nullptr);
    // The studio's texture files are of no use to the next run.
    StudioTexturesExit();
    EndCompositionRecording();
}
