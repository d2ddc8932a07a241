/*
 * Answers the actors' port from the template and posture caches, the assembly and sub-part parsers
 * and the studio's functions. The methods forward to these and the class holds no state, so
 * results depend on what the caches and the studio hold at the time. Looking an atom up, providing
 * it and compiling it for an editor all go through the same cache Get. InstallActorModelPort puts
 * an instance in place as the actors' port, and RemoveActorModelPort sets null instead.
 */
#include "actors/model/ActorModelPortImpl.h"

#include "actors/model/ComponentBitmaps.h"
#include "actors/model/StudioTextures.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioDressing.h"
#include "scene/Scene.h"
#include "script/compiler/TemplateCompile.h"
#include "script/runtime/SimSpecial.h"

const CPosture* CActorModelPort::PostureLookup(uint32_t nAtom) {
    // The cache keeps a dropped posture alive until the exit, so the pointer stays good.
    std::shared_ptr<const Posture> p = PostureCache::Get(nAtom);
    return p ? &p->Joints() : nullptr;
}

bool CActorModelPort::TemplateParentArrays(uint32_t nAtom, TemplateArrays& out) {
    std::shared_ptr<const CTemplate> p = TemplateCache::Get(nAtom);
    // An atom without a template leaves the caller's arrays as they were.
    if (!p) return false;
    // Only there to receive the count GetArrays hands back; the port has no use for it.
    uint32_t nMuscles = 0;
    p->GetArrays(out, nMuscles, 1, 1, 1);
    return true;
}

void CActorModelPort::DropTemplate(uint32_t nAtom) { TemplateCache::Drop(nAtom); }
void CActorModelPort::DropPosture(uint32_t nAtom) { PostureCache::Drop(nAtom); }
void CActorModelPort::DropAllTemplates() { TemplateCache::DropAll(); }
void CActorModelPort::DropAllPostures() { PostureCache::DropAll(); }
// The result is dropped: the call is made only so that the cache looks the atom up now.
void CActorModelPort::ProvideTemplate(uint32_t nAtom) { TemplateCache::Get(nAtom); }
void CActorModelPort::ProvidePosture(uint32_t nAtom) { PostureCache::Get(nAtom); }

bool CActorModelPort::CompileTemplateForEditor(uint32_t nAtom, void* pEditor) {
    return TemplateCache::Get(nAtom, nullptr, pEditor) != nullptr;
}

bool CActorModelPort::CompilePostureForEditor(uint32_t nAtom, void* pEditor) {
    return PostureCache::Get(nAtom, nullptr, pEditor) != nullptr;
}

bool CActorModelPort::ParseAssemblyHeader(CAssembly& assembly, const char* pszText) {
    return assembly.ParseHeader(pszText);
}

bool CActorModelPort::SubPartFromPackage(SubPartMesh& part, const uint8_t* pData, size_t nLength,
                                         size_t& nUsed) {
    return part.FromPackageEntry({pData, nLength}, nUsed);
}

bool CActorModelPort::GetTcfPath(const std::string& strName, std::string& strPath) {
    // The leading :: picks the free function; without it the member would call itself without end.
    return ::GetTcfPath(strName, strPath);
}

bool CActorModelPort::LoadVTGFile(const char* pszPath, CComponentImage& image) {
    return LoadVTGComponent(pszPath, image);
}

bool CActorModelPort::StudioOpen() { return StudioState().bInStudio; }

void CActorModelPort::StudioDlg(EStudioDlg dlg) { RunStudioDialog(dlg); }

void CActorModelPort::SetStudioSoul(const std::string& strSoul) { StudioSetSoul(strSoul); }

void CActorModelPort::LeaveStudio() {
    // The member hides the module's function of the same name.
    if (CScene* pScene = TheScene()) ::LeaveStudio(*pScene);
}

void InstallActorModelPort() { InstallActorsPort(std::make_shared<CActorModelPort>()); }

void RemoveActorModelPort() { InstallActorsPort(nullptr); }
