/*
 * Makes, repairs, copies and releases actor descriptions and builds actors from them. A
 * description is filled by Init, InitFromFile or a peer's record; Create then checks it, tries its
 * own look, falls back to the defaults and the built-in BOX, places the actor and applies the
 * state blob. SetStateBlob goes the other way and reads a living actor back into its description.
 * Pose and blob are guarded by the description's own lock, while the registry and its separate
 * lock decide whether a pointer still names a live description.
 */
#include "actors/model/ActorDesc.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "actors/model/TemplateCache.h"
#include "base/errors/LogFile.h"
#include "base/text/TextTools.h"
#include "base/settings/Registry.h"
#include "base/sync/SpinLock.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/SpacesPort.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimMachine.h"

const char kBoxTemplateText[] =
    "TEMPLATE Box\n"
    "PART Head\n"
    "DIM 100, 100, 100\n"
    "ORIGIN 50, 50, 50\n"
    "JOINT Neck\n"
    "FROM ORIGIN 0, 0, 0\n"
    "TO HEAD 50, 50, 50\n";
// sizeof counts the closing NUL, hence the minus 1. TakeBox passes the same length to the store,
// so an edit of the text must also change the number here.
static_assert(sizeof(kBoxTemplateText) - 1 == 109);

namespace {

constexpr uint32_t kResSeparator = 815;
constexpr uint32_t kResBusyActor = 868;
constexpr size_t kDisplayNameMax = 128;

std::mutex g_textLock;
std::optional<std::string> g_separator;  // guarded by g_textLock

// Resource string 815; loaded at the module's start, or at first use when the resource pack
// came later.
std::string Separator() {
    std::lock_guard guard(g_textLock);
    // A failed load leaves the optional empty: this call answers " of " and the next one tries the
    // resource again.
    if (!g_separator) g_separator = LoadResourceString(kResSeparator);
    return g_separator.value_or(" of ");
}

// The live descriptions made by New: the registry owns them, so that a stale pointer is only
// ever compared, never read.
std::mutex g_registryLock;
// A function-local static is built at its first use, so New works whatever the order in which
// static objects are initialised.
std::unordered_map<const CActorDesc*, std::unique_ptr<CActorDesc>>& Registry() {
    static std::unordered_map<const CActorDesc*, std::unique_ptr<CActorDesc>> registry;
    return registry;
}

// An empty text gives 0 instead of an atom for "". The pointer must not be null.
uint32_t AtomOrZero(const char* psz) { return *psz ? Symbols.Add(psz) : 0; }

// Runs over all 65 bytes; the NULs stay NUL. The cast is needed because toupper is undefined for
// negative char values.
void UpperInPlace(char (&field)[kActorDescText]) {
    for (char& c : field) c = char(std::toupper(static_cast<unsigned char>(c)));
}

// False both without a store and when Find gives 0 for the name; the callers treat the two alike.
bool TemplateStored(const char* pszName) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    uint32_t nAtom = Symbols.Find(pszName);
    return nAtom && pStore->IsSource(kSourceTemplate, nAtom, nullptr);
}

uint32_t GermanAtom() { return Symbols.Add("GERMAN"); }

uint32_t ReadWord(const uint8_t* p) {
    // Each byte is widened before its shift, so a high top byte cannot run into the sign of an
    // int. Bytes 03 00 00 10 (hex) give 0x10000003, and the pointer needs no alignment.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void WriteWord(uint8_t* p, uint32_t n) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(n >> (8 * i));
}

// The busy display and the template sound of one Create.
class CCreateScope {
public:
    CCreateScope() {
        // The answer of BeginBusy is kept, so that End calls EndBusy only when it was true.
        m_bBusy = ShellPort()->BeginBusy(LoadResourceString(kResBusyActor).value_or(""));
    }
    ~CCreateScope() { End(); }
    void PlaySound(const char* pszTemplate) {
        SoundPort()->PlayUISound(pszTemplate);
        m_bSound = true;
    }
    // May be called repeatedly: each flag is cleared once served. Create ends the scope early on
    // some paths, and the destructor covers its other returns.
    void End() {
        if (m_bBusy) ShellPort()->EndBusy();
        m_bBusy = false;
        if (m_bSound) SoundPort()->PlayUISound({});
        m_bSound = false;
    }

private:
    bool m_bBusy = false;
    bool m_bSound = false;
};

// Each handler gets the actor value and whether an earlier handler returned true; a true answer
// does not stop the loop. With three handlers answering false, true, false, the second arguments
// are 0, 0 and 1. A null actor leaves the value as a default CPoly.
void RunActorCreatedHandlers(CActor* pActor) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    std::vector<uint32_t> handlers = pPort->HouseHandlers(kHouseEventActorCreated);
    if (handlers.empty()) return;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPoly actor;
    if (pActor) pPort->ActorValue(pActor, actor);
    CPolyRoot actorRoot(thread, actor);
    bool bHandled = false;
    for (uint32_t nAtom : handlers) {
        const CPoly args[2] = {*actorRoot, CPoly::Bool(bHandled ? 1 : 0)};
        CPolyRoot result(thread, CPoly{});
        SimCallFunction(nAtom, result.Value(), 2, args, thread);
        if (result->m_nTag == kPolyBool && result->Word()) bHandled = true;
    }
}

// Puts the built-in template into the store when it is missing and takes it, with no stored
// default look for its parts.
void TakeBox(CActorDesc& desc) {
    // A BOX already in the store is kept. Flags and soul are not touched here: SetDefaults, which
    // has run before on both ways in, has cleared the file-based bit and the soul.
    if (!TemplateStored("BOX"))
        StoreSourceLocked(kSourceTemplate, "BOX", nullptr, kBoxTemplateText,
                          int32_t(sizeof(kBoxTemplateText) - 1));
    CActorDesc::SetText(desc.m_szTemplate, "BOX");
    CActorDesc::SetText(desc.m_szOutfit, "BOX");
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    pSpaces->AgencyDeleteGraphDesc("BOX", "HEAD");
    pSpaces->AgencyDeleteGraphDesc("BOX", "NECK");
}

}  // namespace

void ActorDescInit() {
    {
        // The inner block lets the lock go before Separator takes it again; std::mutex is not
        // recursive, so holding it across the call would deadlock.
        std::lock_guard guard(g_textLock);
        g_separator.reset();
    }
    Separator();
}

bool StoreSourceLocked(uint32_t nKind, const char* pszName, const char* pszClass,
                       const char* pText, int32_t nLength) {
    std::shared_ptr<CAkasha> pStore = TheAkasha();
    if (!pStore) return false;
    // The lock is held across the whole store call. True tells only that there was a store to
    // call.
    COwnerMutexGuard lock(SourceLock());
    pStore->StoreSource(nKind, pszName, pszClass, pText, nLength);
    return true;
}

// ---- the description ----

CActorDesc::CActorDesc() = default;

CActorDesc::~CActorDesc() { m_dwFlags = kActorDescDead; }

// The registry owns the memory, but the count of 1 belongs to the caller, who must Release it. A
// description created in any other way is unknown to the registry.
CActorDesc* CActorDesc::New() {
    auto p = std::make_unique<CActorDesc>();
    CActorDesc* pRaw = p.get();
    std::lock_guard guard(g_registryLock);
    Registry().emplace(pRaw, std::move(p));
    return pRaw;
}

// Serves both Init and the last Release. Texts, flags and pose stay as they are.
void CActorDesc::FreeOwned() {
    std::lock_guard guard(m_lock);
    m_strPath.clear();
    m_strPath.shrink_to_fit();
    m_blob = {};
    m_nBlobLength = 0;
    m_creationInfo = {};
    m_partRecords = {};
    m_partBuilt = {};
    m_requests = {};
}

int32_t CActorDesc::Release() {
    // fetch_sub gives the old value, hence the second minus 1. The acquire-release order lets the
    // last holder see what other threads wrote before they dropped their references.
    int32_t n = m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n != 0) return n;
    // Declared outside the locked block so that the destructor runs after the registry lock has
    // been let go.
    std::unique_ptr<CActorDesc> pOwned;
    try {
        FreeOwned();
    } catch (...) {
        // An exception while freeing is only traced; the description must still leave the registry
        // below.
        DebugLogF("C ~AD %p\n", static_cast<void*>(this));
    }
    {
        std::lock_guard guard(g_registryLock);
        // Marked dead under the lock that IsValidActorDesc holds when it reads the flags. A
        // description not made by New is found in no entry, so it is only marked and its storage
        // stays with its owner.
        m_dwFlags = kActorDescDead;
        auto it = Registry().find(this);
        if (it != Registry().end()) {
            pOwned = std::move(it->second);
            Registry().erase(it);
        }
    }
    return 0;  // pOwned ends the description here
}

bool IsValidActorDesc(const CActorDesc* pDesc) {
    if (!pDesc) return false;
    std::lock_guard guard(g_registryLock);
    // The address is looked up first, and the flags are read only if it is registered, so a stale
    // pointer is not followed.
    return Registry().count(pDesc) && pDesc->m_dwFlags != kActorDescDead;
}

void CActorDesc::SetText(char (&field)[kActorDescText], const char* psz) {
    // The field is cleared first and at most 64 characters are copied, so byte 65 stays NUL: a
    // text of 70 characters keeps its first 64. The source must therefore not lie inside the
    // field.
    std::memset(field, 0, kActorDescText);
    if (psz) std::strncpy(field, psz, kActorDescText - 1);
}

// The count is left alone, so a description already shared can be filled again. FreeOwned and
// SetPose each take the description's lock themselves; holding it here would deadlock.
void CActorDesc::Init(const char* pszHouse, const char* pszNickname, const char* pszTemplate,
                      const char* pszOutfit, const char* pszSoul) {
    FreeOwned();
    m_dwFlags = 0;
    SetPose({});
    m_dwIPAddr = 0xFFFFFFFFu;
    m_pBuiltActor = nullptr;
    m_reserved = {};
    SetText(m_szHouse, pszHouse);
    SetText(m_szNickname, pszNickname);
    SetText(m_szTemplate, pszTemplate);
    SetText(m_szOutfit, pszOutfit);
    SetText(m_szSoul, pszSoul);
}

void CActorDesc::SetNames(const char* pszHouse, const char* pszNickname,
                          const char* pszTemplate, const char* pszOutfit) {
    if (pszHouse) SetText(m_szHouse, pszHouse);
    if (pszNickname) SetText(m_szNickname, pszNickname);
    if (m_dwFlags.load() & kActorDescFileBased) return;
    if (pszTemplate) SetText(m_szTemplate, pszTemplate);
    if (pszOutfit) SetText(m_szOutfit, pszOutfit);
}

void CActorDesc::InitFromFile(const char* pszHouse, const char* pszNickname,
                              const char* pszPath) {
    // Must come first, since Init clears both the flags and the path set below.
    Init(pszHouse, pszNickname, nullptr, nullptr, nullptr);
    m_dwFlags = kActorDescFileBased;
    m_strPath = pszPath ? pszPath : "";
}

void CActorDesc::CopyFrom(const CActorDesc& other) {
    // memcpy of a field onto itself would be undefined.
    if (&other == this) return;
    std::memcpy(m_szHouse, other.m_szHouse, kActorDescText);
    std::memcpy(m_szNickname, other.m_szNickname, kActorDescText);
    std::memcpy(m_szTemplate, other.m_szTemplate, kActorDescText);
    std::memcpy(m_szOutfit, other.m_szOutfit, kActorDescText);
    std::memcpy(m_szSoul, other.m_szSoul, kActorDescText);
    m_dwFlags = other.m_dwFlags.load();
    m_strPath = other.m_strPath;
    m_dwIPAddr = other.m_dwIPAddr;
    m_creationInfo = other.m_creationInfo;
    m_reserved = other.m_reserved;
    CActorDescPose pose;
    std::vector<uint8_t> blob;
    uint32_t nLength;
    {
        // Pose, blob and length are read under one hold, so they belong together. The two locks
        // are never held at once, which keeps two opposite copies on different threads from
        // deadlocking.
        std::lock_guard guard(other.m_lock);
        pose = other.m_pose;
        blob = other.m_blob;
        nLength = other.m_nBlobLength;
    }
    std::lock_guard guard(m_lock);
    m_pose = pose;
    m_blob = std::move(blob);
    m_nBlobLength = nLength;
}

std::string CActorDesc::GetDisplayName() const {
    std::string strName(m_szNickname, strnlen(m_szNickname, kActorDescText));
    if (!m_szHouse[0]) return strName;
    strName += Separator();
    strName.append(m_szHouse, strnlen(m_szHouse, kActorDescText));
    // Two full names of 64 characters with " of " make 132, so the last 4 characters of the house
    // are cut.
    if (strName.size() > kDisplayNameMax) strName.resize(kDisplayNameMax);
    return strName;
}

uint32_t CActorDesc::BlobLength() const {
    std::lock_guard guard(m_lock);
    return m_nBlobLength;
}

std::vector<uint8_t> CActorDesc::Blob() const {
    std::lock_guard guard(m_lock);
    return m_blob;
}

// A length without bytes makes Blob return an empty vector, and Create then applies no state.
void CActorDesc::SetBlobLength(uint32_t nLength) {
    std::lock_guard guard(m_lock);
    m_nBlobLength = nLength;
    m_blob.clear();
}

CActorDescPose CActorDesc::Pose() const {
    std::lock_guard guard(m_lock);
    return m_pose;
}

void CActorDesc::SetPose(const CActorDescPose& pose) {
    std::lock_guard guard(m_lock);
    m_pose = pose;
}

void CActorDesc::SetBlob(uint32_t nLength, const uint8_t* pBytes) {
    std::lock_guard guard(m_lock);
    m_nBlobLength = nLength;
    // assign reuses the block when the length stays.
    if (nLength == 0) m_blob.clear();
    else if (pBytes) m_blob.assign(pBytes, pBytes + nLength);
    else m_blob.assign(nLength, 0);
}

void CActorDesc::SetStateBlob(CActor* pActor) {
    std::array<uint8_t, kMaxStateBlob> buffer{};
    // The actor is asked before the lock is taken, so no port call runs under it. Blob and pose
    // then change together; when no live state is had, the old pose stays.
    uint32_t nLength = ActorGetStateBlob(pActor, buffer);
    CActorLiveState state;
    bool bPlaced = ActorsPort()->ActorLiveState(pActor, state);
    std::lock_guard guard(m_lock);
    m_nBlobLength = nLength;
    if (nLength == 0) m_blob.clear();
    else m_blob.assign(buffer.begin(), buffer.begin() + nLength);
    if (bPlaced) m_pose = {state.m_pos, state.m_fRotX, state.m_fRotY};
}

void CActorDesc::SetDefaults() {
    // Only the file-based bit goes: flags 3 (received and file-based) become 2.
    m_dwFlags &= ~kActorDescFileBased;
    std::string strTemplate = RegGetProductString("Settings", "DefActTemplate", "MARK");
    std::string strOutfit = RegGetProductString("Settings", "DefActOutfit", "RED");
    SetText(m_szSoul, nullptr);
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    // Template and outfit are tested and replaced as a pair, so a configured template is never
    // joined with the fixed outfit. A pair that passes here is merely asked for again below.
    if (!pSpaces->AgencyHasOutfit(strTemplate, strOutfit)) {
        strTemplate = "MARK";
        strOutfit = "RED";
    }
    if (!pSpaces->AgencyHasOutfit(strTemplate, strOutfit)) {
        TakeBox(*this);
        return;
    }
    SetText(m_szTemplate, strTemplate.c_str());
    SetText(m_szOutfit, strOutfit.c_str());
}

// One template-based attempt; a template the cache cannot supply fails before an actor is made.
bool CActorDesc::AttemptTemplate(std::shared_ptr<CActor>& pActor) {
    std::shared_ptr<const CTemplate> pTemplate = TemplateCache::Get(0, m_szTemplate);
    if (!pTemplate) return false;
    int nResult = pTemplate->CreateActor(pActor, Symbols.Add(m_szNickname), AtomOrZero(m_szSoul));
    if (nResult && pActor) return true;
    // CreateActor may report failure and still have filled the pointer; Create loops until it is
    // set, so it must be null here.
    pActor.reset();
    return false;
}

// Works on the description in place: after a fallback it names the look that was really used.
// nStep only feeds the trace lines.
std::shared_ptr<CActor> CActorDesc::Create(bool bKeepPlacement) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    CCreateScope scope;
    std::shared_ptr<CActor> pActor;
    int nStep = 2;
    try {
        CheckActorDesc(this);
        nStep = 3;
        // The fallback levels: the description's own look, the defaults, the built-in BOX.
        int nLevel = 0;
        if (m_dwFlags & kActorDescFileBased) {
            pActor = (m_dwFlags & kActorDescReceived) ? MakeFromPackage(*this)
                                                      : MakeFromActorFile(*this);
            if (!pActor) {
                // The failed file build counts as the first level, so a failure of the defaults
                // leads straight to BOX.
                SetDefaults();
                nLevel = 1;
            }
        }
        bool bFromFile = pActor != nullptr;
        nStep = 4;
        while (!pActor) {
            scope.PlaySound(m_szTemplate);
            if (AttemptTemplate(pActor)) break;
            // At most three template attempts: own look, defaults, BOX. If SetDefaults has itself
            // ended at BOX, the name test stops a second try of the same template and null is
            // returned.
            if (nLevel == 0) {
                SetDefaults();
            } else if (nLevel == 1 && std::strcmp(m_szTemplate, "BOX") != 0) {
                TakeBox(*this);
            } else {
                DebugLogF("F CActorDesc::Create BOX\n");
                return nullptr;
            }
            ++nLevel;
        }
        nStep = 5;
        // The added reference is for the actor, which is handed the bare pointer on the next line.
        AddRef();
        pPort->ActorSetDesc(pActor.get(), this);
        // House and graphics are set here for template-built actors only; one from a file or
        // package skips this stage.
        if (!bFromFile) {
            pPort->ActorSetHouse(pActor.get(), AtomOrZero(m_szHouse));
            nStep = 6;
            if (!pPort->ActorBuildGraphics(pActor.get(), m_szOutfit)) {
                DebugLogF("F Act::Build %p %s\n", static_cast<void*>(pActor.get()), m_szOutfit);
                // Ends the busy display before the actor goes: pActor was declared after the scope
                // and would otherwise be destroyed first.
                scope.End();
                return nullptr;
            }
        }
    } catch (...) {
        DebugLogF("C CActorDesc::Create 2 (%d)\n", nStep);
        return nullptr;
    }
    nStep = 7;
    try {
        if (!bKeepPlacement) {
            CActorDescPose pose = Pose();
            pPort->ActorMoveTo(pActor.get(), pose.m_pos, true, true);
            pPort->ActorSetRotation(pActor.get(), pose.m_fRotX, pose.m_fRotY);
        }
        nStep = 8;
        // A copy, so the description's lock is not held while the actor takes the state.
        std::vector<uint8_t> blob = Blob();
        if (!blob.empty()) ActorApplyStateBlob(pActor.get(), blob.data(), uint32_t(blob.size()));
    } catch (...) {
        DebugLogF("C CActorDesc::Create (%d, %p)\n", nStep, static_cast<void*>(pActor.get()));
        // The actor is dropped, but the handlers below still run, with a null actor, and null is
        // returned.
        pActor.reset();
    }
    // Ended before the handlers, so the busy display does not last through script code.
    scope.End();
    try {
        RunActorCreatedHandlers(pActor.get());
    } catch (...) {
        // A failing handler costs only a trace line; the finished actor is still returned.
        DebugLogF("C CActorDesc::Create 2 (%d)\n", 10);
    }
    return pActor;
}

// ---- checks, re-creation and the state blob ----

CActorDesc* CheckActorDesc(CActorDesc* pDesc) {
    if (!pDesc || (pDesc->m_dwFlags & kActorDescFileBased)) return pDesc;
    try {
        UpperInPlace(pDesc->m_szTemplate);
        UpperInPlace(pDesc->m_szOutfit);
        if (std::strcmp(pDesc->m_szTemplate, "BOX") == 0) return pDesc;
        if (!TemplateStored(pDesc->m_szTemplate)) {
            // Must precede SetDefaults, which overwrites the template and outfit names that the
            // peer port is to see.
            PeerPort()->AutoAcquireActor(pDesc);
            pDesc->SetDefaults();
            return pDesc;
        }
        std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
        if (pSpaces->AgencyHasOutfit(pDesc->m_szTemplate, pDesc->m_szOutfit)) return pDesc;
        PeerPort()->AutoAcquireActor(pDesc);
        std::vector<std::string> outfits = pSpaces->ListOutfits(pDesc->m_szTemplate, true);
        // The first listed outfit is tested before it is taken; with none listed, or one that
        // fails, the whole look goes to the defaults.
        if (!outfits.empty() && pSpaces->AgencyHasOutfit(pDesc->m_szTemplate, outfits.front()))
            CActorDesc::SetText(pDesc->m_szOutfit, outfits.front().c_str());
        else
            pDesc->SetDefaults();
    } catch (...) {
        DebugLogText("C CheckActorDesc\n");
        // The calls above may have let the description die, so it is looked up before it is
        // written to.
        if (IsValidActorDesc(pDesc)) pDesc->SetDefaults();
    }
    return pDesc;
}

std::shared_ptr<CActor> RecreateActorFromDesc(std::shared_ptr<CActor>& pOld, CActorDesc& desc) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    CActorLiveState state;
    // Read before the old actor is let go. Without an old actor the state keeps its default
    // values.
    if (pOld) pPort->ActorLiveState(pOld.get(), state);
    pOld.reset();
    std::shared_ptr<CActor> pActor = desc.Create(true);
    // The old actor is already gone here, so on failure the caller is left with neither.
    if (!pActor) return nullptr;
    pPort->ActorSetVisible(pActor.get(), state.m_bVisible, false);
    pPort->ActorMarkChanged(pActor.get());
    pPort->ActorTick(pActor.get());
    pPort->ActorSetIdentity(pActor.get(), state.m_bIgnored, state.m_nTalkColor, state.m_dwIPAddr);
    pPort->ActorPlaceOnGround(pActor.get(), state.m_pos, state.m_fRotX, state.m_fRotY, true);
    ScenePort()->Render(0);
    return pActor;
}

uint32_t ActorGetStateBlob(CActor* pActor, std::span<uint8_t, kMaxStateBlob> out) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    std::array<uint32_t, 2> words = pPort->ActorStateWords(pActor);
    bool bBothNone = words[0] == 0xFFFFFFFFu && words[1] == 0xFFFFFFFFu;
    // Bit 28 of the second word marks German: a second word of 3 becomes 0x10000003. Two words of
    // all ones are a case of their own and stay unmarked.
    if (!bBothNone && pPort->ActorLanguage(pActor) == GermanAtom()) words[1] |= 0x10000000u;
    WriteWord(out.data(), words[0]);
    WriteWord(out.data() + 4, words[1]);
    size_t nScales = pPort->ActorEncodeScales(pActor, out.subspan(8));
    // The scale bytes are counted up to 512 at most, so the length lies between 8 and 520.
    return uint32_t(8 + std::min(nScales, size_t(kMaxStateBlob - 8)));
}

int32_t ActorApplyStateBlob(CActor* pActor, const uint8_t* pBytes, uint32_t nLength) {
    // A blob too short for its two words comes only from a broken peer: nothing is applied.
    if (nLength < 8 || !pBytes) return 0;
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    uint32_t nFirst = ReadWord(pBytes);
    uint32_t nSecond = ReadWord(pBytes + 4);
    // Cleared first, so a blob without the mark also ends a language set earlier.
    pPort->ActorSetLanguage(pActor, 0);
    // Undoes the mark of ActorGetStateBlob: 0x10000003 sets German and leaves 3. Any of the top
    // four bits counts as the mark, and all four are removed.
    if (nSecond > 0x0FFFFFFFu && !(nFirst == 0xFFFFFFFFu && nSecond == 0xFFFFFFFFu)) {
        pPort->ActorSetLanguage(pActor, GermanAtom());
        nSecond &= 0x0FFFFFFFu;
    }
    pPort->ActorSetStateWords(pActor, {nFirst, nSecond});
    return pPort->ActorApplyScales(pActor, std::span<const uint8_t>(pBytes + 8, nLength - 8));
}

namespace {
// One flag for the whole program, not a counter: after nested settings the first off clears it.
std::atomic<bool> g_bOwnerBeingBuilt{false};
}  // namespace

void SetOwnerBeingBuilt(bool bOn) { g_bOwnerBeingBuilt.store(bOn); }
bool OwnerBeingBuilt() { return g_bOwnerBeingBuilt.load(); }
