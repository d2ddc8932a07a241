/*
 * Tracks which actor objects are alive, builds and destroys them, and carries calls from the
 * program into the script object, the soul, attached to an actor. A soul call turns a method atom
 * into a code cell with SoulMethod, runs it through CallSoul and converts the script's result to
 * an integer, with a fallback chosen by each caller. The live map is keyed by address, so pointers
 * that may be stale can be checked without being followed. ActorModuleInit has to run before
 * SetSoulByName, because it compiles the script function used there.
 */
#include "actors/world/Actor.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "actors/model/ActorDesc.h"
#include "actors/model/Template.h"
#include "actors/world/ActionLists.h"
#include "actors/world/ActorWindowHooks.h"
#include "base/errors/LogFile.h"
#include "base/text/TextTools.h"
#include "platform/process/HandleTable.h"
#include "scene/Balloons.h"
#include "scene/FPolyChunk.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Entity.h"
#include "script/compiler/Routine.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimMachine.h"

// When InstanceCreate yields NIL the actor is left alone. Otherwise the soul is put on the actor
// before Init and Connect run. This is an array, not a pointer, because ActorModuleInit takes its
// length with sizeof.
const char kActorPutSoulText[] =
    "FUNCTION __ActorPutSoul(pActor, symClass)\r\n"
    "LOCAL o := InstanceCreate(symClass)\r\n"
    "IF o != NIL\r\n"
    "ActorWalkTo(pActor)\r\n"
    "ActorSoulPut( pActor, o)\r\n"
    "o.Init()\r\n"
    "o.Connect( pActor )\r\n"
    "ENDIF\r\n";

namespace {

constexpr uint32_t kSeparatorString = 815;
constexpr uint32_t kOwnerListString = 837;
// With the default separator of 4 characters, a name cut to 127 already fills the 131, and nothing
// of the house name remains.
constexpr size_t kQualifiedNameMax = 131;
constexpr size_t kNamePartMax = 127;

struct CLiveEntry {
    EActorHolder m_holder;
    int32_t m_nSlot;
};

// Guards g_live. Lookups share it; registering and removing take it exclusively.
std::shared_mutex g_liveLock;
std::unordered_map<const void*, CLiveEntry> g_live;
std::atomic<CActor*> g_pOwner{nullptr};
std::atomic<CActor*> g_pPreview{nullptr};

// Guards the two texts below, which hold these defaults until ActorModuleInit finds resource
// strings for them.
std::mutex g_textLock;
std::string g_strSeparator = " of ";
std::string g_strOwnerList = "Me";

uint32_t PutSoulAtom() { return Symbols.Add("__ActorPutSoul"); }

// A FURNITURE value for the call; the table does not own the group and the handle goes after.
class CGroupValue {
public:
    // The inner shared_ptr is empty, so the outer one carries the address without a reference
    // count and never deletes the group.
    explicit CGroupValue(CPolyGroup* pGroup)
        : m_value(
              NewPointer(kAtomFurniture, std::shared_ptr<void>(std::shared_ptr<void>{}, pGroup))) {}
    // The handle ends with this object, so the value is good only during the caller's scope. Only
    // a pointer value has a handle to free.
    ~CGroupValue() {
        if (m_value.Tag() == kPolyPointer) platform::HandleTable().Free(m_value.Word());
    }
    const CPoly& Value() const { return m_value; }

private:
    CPoly m_value;
};

// Only a boolean result counts: with nElse 1, a false gives 0 but the integer 0 gives 1.
int BoolElse(const CPoly& result, int nElse) {
    return result.Tag() == kPolyBool ? (result.Word() ? 1 : 0) : nElse;
}

// Copies one part record as the editor's copy needs it: no shadow, mesh name, morph, bones or
// rest matrix.
void CopyPartForEditor(ActorGD& to, const ActorGD& from, CActor* pActor, int32_t nPart) {
    to.m_dwFlags = from.m_dwFlags;
    to.m_nLight = from.m_nLight;
    to.m_anTex = from.m_anTex;
    // The copy uses the same texture numbers as its source, so it takes a reference of its own for
    // each; negative entries hold no texture.
    if (CTexMan* pTm = TheTexMan())
        for (int32_t n : to.m_anTex)
            if (n >= 0) pTm->AddRefTex(n);
    if (CScene* pS = TheScene(); pS && pS->Chunk(from.m_nChunk)) {
        int32_t nTarget = -1;
        if (pS->CopyFPolyChunk(from.m_nChunk, &nTarget)) {
            if (FPolyChunk* pChunk = pS->Chunk(nTarget)) {
                // The copied chunk must name the new actor and part as its client. An existing
                // client record is rewritten in place, otherwise one is added.
                SceneClient* pClient = pS->Client(pChunk->Client());
                if (pClient) {
                    pClient->owner = pActor;
                    pClient->kind = kGDChunkKind;
                    pClient->extra = int16_t(nPart);
                    pClient->dirty = 1;
                } else {
                    pChunk->SetClient(pS->AddClient(pActor, kGDChunkKind, 1, int16_t(nPart)));
                }
            }
            to.m_nChunk = nTarget;
        }
    }
    // The counts are copied even if the source has no array, so test the pointer as well as the
    // count before reading vertices or indices.
    to.m_nVerts = from.m_nVerts;
    if (from.m_pVerts && from.m_nVerts > 0) {
        to.m_pVerts = std::make_unique<CVector[]>(size_t(from.m_nVerts));
        std::copy_n(from.m_pVerts.get(), from.m_nVerts, to.m_pVerts.get());
    }
    to.m_nPolys = from.m_nPolys;
    for (size_t k = 0; k < 4; ++k)
        if (from.m_pPolyIdx[k] && from.m_nPolys > 0) {
            to.m_pPolyIdx[k] = std::make_unique<int32_t[]>(size_t(from.m_nPolys));
            std::copy_n(from.m_pPolyIdx[k].get(), from.m_nPolys, to.m_pPolyIdx[k].get());
        }
}

}  // namespace

// ---- registry ----

void RegisterLiveActor(CActor* pActor, EActorHolder holder, int32_t nSlot) {
    if (!pActor) return;
    std::unique_lock guard(g_liveLock);
    // An actor has one entry, so registering it again replaces its holder and slot. This is how it
    // passes from one holder to another.
    g_live[pActor] = {holder, nSlot};
}

void UnregisterLiveActor(CActor* pActor) {
    std::unique_lock guard(g_liveLock);
    g_live.erase(pActor);
}

bool IsValidActorPtr(const void* pActor) {
    // Only the address is compared and nothing is read through it. The answer holds for the moment
    // of the call, as the lock is released on return.
    if (!pActor) return false;
    std::shared_lock guard(g_liveLock);
    return g_live.count(pActor) != 0;
}

std::vector<CActor*> LiveActorsOf(EActorHolder holder) {
    // The map has no useful order, so slots are collected with the pointers and sorted: slots 4,
    // 0, 2 come back as 0, 2, 4.
    std::vector<std::pair<int32_t, CActor*>> found;
    {
        std::shared_lock guard(g_liveLock);
        for (const auto& [pActor, entry] : g_live)
            if (entry.m_holder == holder)
                found.emplace_back(entry.m_nSlot,
                                   static_cast<CActor*>(const_cast<void*>(pActor)));
    }
    std::sort(found.begin(), found.end());
    std::vector<CActor*> actors;
    for (const auto& [nSlot, pActor] : found) actors.push_back(pActor);
    return actors;
}

bool LiveActorHolder(const void* pActor, EActorHolder& holder) {
    std::shared_lock guard(g_liveLock);
    auto it = g_live.find(pActor);
    // The output argument keeps its old value when the actor is not registered.
    if (it == g_live.end()) return false;
    holder = it->second.m_holder;
    return true;
}

CActor* OwnerActor() { return g_pOwner.load(); }
CActor* PreviewActor() { return g_pPreview.load(); }

void SetOwnerActor(CActor* pActor) {
    CActor* pOld = g_pOwner.exchange(pActor);
    // An old owner another holder has taken over (a body switch) stays live.
    if (pOld && pOld != pActor) {
        // This guard must end with the block: RegisterLiveActor below locks g_liveLock itself, and
        // a shared_mutex cannot be locked twice by one thread.
        std::unique_lock guard(g_liveLock);
        auto it = g_live.find(pOld);
        if (it != g_live.end() && it->second.m_holder == EActorHolder::Owner) g_live.erase(it);
    }
    RegisterLiveActor(pActor, EActorHolder::Owner);
}

void SetPreviewActor(CActor* pActor) {
    CActor* pOld = g_pPreview.exchange(pActor);
    if (pOld && pOld != pActor) UnregisterLiveActor(pOld);
    RegisterLiveActor(pActor, EActorHolder::Preview);
}

// ---- construction ----

CActor::CActor() = default;

// Makes a separate actor with its own part array but the same description object. Nothing here
// registers the copy, so IsValidActorPtr rejects it until a holder does.
CActor::CActor(const CActor& source, CEditorCopy) : CInstance(source) {
    m_nRegion = source.m_nRegion;
    m_bServant = source.m_bServant;
    m_bGfxPending = source.m_bGfxPending;
    m_bBuilding = source.m_bBuilding;
    m_bPartsStale = source.m_bPartsStale;
    m_pAttachedGroup = source.m_pAttachedGroup;
    m_nTalkColor = source.m_nTalkColor;
    m_dwIPAddr = source.m_dwIPAddr;
    m_bVisible = source.m_bVisible;
    m_nBalloonPart = source.m_nBalloonPart;
    m_bBodySwitch = source.m_bBodySwitch;
    m_nFemale = source.m_nFemale;
    m_pDesc = source.m_pDesc;
    // Balances the Release in the destructor, which runs for the copy as well as for the source.
    if (m_pDesc) m_pDesc->AddRef();
    if (source.m_pGD) {
        const int32_t n = ActorGD::ArrayCount(source.m_pGD.get());
        m_pGD = NewActorGDArray(n);
        m_nGD = n;
        for (int32_t i = 0; i < n; ++i)
            CopyPartForEditor(m_pGD.get()[i], source.m_pGD.get()[i], this, i);
    }
}

std::unique_ptr<CActor> CActor::CopyConstruct(const CActor& source) {
    return std::unique_ptr<CActor>(new CActor(source, CEditorCopy{}));
}

CActor::~CActor() {
    EndCalls();
    CActor* pSelf = this;
    g_pPreview.compare_exchange_strong(pSelf, nullptr);
    // A failed compare_exchange writes the current global into pSelf, so it has to be set again
    // before the second test. Each global is cleared only if it names this actor.
    pSelf = this;
    g_pOwner.compare_exchange_strong(pSelf, nullptr);
    // Done before the members are torn down. The exclusive lock also waits for an AGI call that is
    // still reading this actor.
    UnregisterLiveActor(this);
    m_pGD.reset();
    m_nGD = 0;
    if (m_pDesc) {
        // An editor copy shares the description, so the back pointer is cleared only by the actor
        // it names. This comes before Release, which may give up the last reference.
        if (m_pDesc->m_pBuiltActor == this) m_pDesc->m_pBuiltActor = nullptr;
        m_pDesc->Release();
    }
    m_pDesc = nullptr;
    m_pBalloon.reset();
    std::vector<void*> windows;
    // Swapped out first, so the member list is already empty while the hook destroys the windows.
    windows.swap(m_TalkWnds);
    if (const auto& fnDestroy = ActorWindowHooks().m_fnDestroyTalkWindow)
        for (void* pWnd : windows)
            if (pWnd) fnDestroy(pWnd);
    if (CTexMan* pTm = TheTexMan()) pTm->FreeUnusedTex();
}

std::shared_ptr<CActor> NewActorObject() {
    auto pActor = std::make_shared<CActor>();
    // Made as a separate step once the shared_ptr owns the object. Calls such as StartInteraction
    // and SetSoulByName pass this value to the script as the actor.
    pActor->MakeSelfValue();
    return pActor;
}

std::shared_ptr<CActor> CreateActorForDesc(CActorDesc* pDesc) {
    if (!pDesc) return nullptr;
    return pDesc->Create(true);
}

// ---- routines and soul calls ----

const CCell* CActor::SoulMethod(uint32_t nMethod) {
    // Null if there is no soul, the atom is 0 or the class record is not found. The class is
    // looked up on each call, so the answer follows the soul the actor has now.
    if (!HasSoul() || !nMethod) return nullptr;
    CScriptClass* pClass = ClassRecord(Soul().ClassRecord());
    return pClass ? pClass->GetMethod(nMethod) : nullptr;
}

bool CActor::CallSoul(const CCell* pCode, std::initializer_list<CPoly> args, CPoly& result) {
    return CallRoutineWithActor(pCode, args, result);
}

// Accepts a routine handle of the method kind, or a symbol or string naming a method of the soul.
// Whatever does not resolve, including a handle of another kind, ends in the RTError below and
// gives null.
const CCell* CActor::ResolveRoutine(const CPoly& value) {
    if (value.Tag() == kPolyPointer && value.m_nWord2 == kAtomRoutineHandle) {
        std::shared_ptr<Routine> pRoutine =
            platform::HandleTable().Get<Routine>(value.Word(), kAtomRoutineHandle);
        if (pRoutine && pRoutine->m_nKind == kRoutineMethod) return pRoutine->Code();
    } else if (value.Tag() == kPolySymbol || value.Tag() == kPolyString) {
        uint32_t nAtom =
            value.Tag() == kPolySymbol
                ? value.Word()
                : Symbols.Add(reinterpret_cast<const char*>(value.m_nWord1), value.m_nWord2);
        // Symbol 0 gives null without an error, unlike an unknown name.
        if (value.Tag() == kPolySymbol && nAtom == 0) return nullptr;
        if (const CCell* pCode = SoulMethod(nAtom)) return pCode;
    }
    std::string strTemplate = GetTemplateName(Template());
    std::string strMessage = "Routine '";
    strMessage += value.AsText();
    strMessage += "' invalid for '" + strTemplate + "'";
    RTError(strMessage.c_str());
    return nullptr;
}

uint32_t CActor::GetSoulNameAtom() const {
    if (!HasSoul()) return 0;
    CScriptClass* pClass = ClassRecord(Soul().ClassRecord());
    if (!pClass) return 0;
    std::string strName = pClass->GetName();
    // Drops the four-character prefix that SetSoulByName adds: "SoulGuard" gives the atom of
    // "Guard". A name of four characters or fewer gives 0.
    if (strName.size() <= 4) return 0;
    return Symbols.Add(strName.c_str() + 4);
}

int CActor::StartInteraction(uint32_t nMethod, CActor* pOther) {
    if (!IsValidActorPtr(this) || !IsValidActorPtr(pOther)) return 0;
    // Recorded before the call and kept even if it fails. InteractWith compares against this pair.
    m_pPartner = pOther;
    m_atomInteraction = nMethod;
    CPoly result;
    if (!CallSoul(SoulMethod(nMethod), {pOther->SelfValue(), CPoly::Int(-1)}, result)) return 0;
    return BoolElse(result, 0);
}

void CActor::InteractWith(uint32_t nMethod, CActor* pOther, bool bFlag) {
    if (!IsValidActorPtr(this) || !IsValidActorPtr(pOther)) return;
    // Only the interaction last started, with the same partner and method, is carried on. The
    // script tells the stages apart by its last argument: -1 at the start, then 2 or 3 according
    // to bFlag.
    if (m_pPartner != pOther || m_atomInteraction != nMethod) return;
    CPoly result;
    CallSoul(SoulMethod(nMethod), {pOther->SelfValue(), CPoly::Int(bFlag ? 3 : 2)}, result);
}

// Gives 1 when the call fails or the result is neither boolean nor integer, so a script has to
// return 0 explicitly to be seen as 0.
int32_t CActor::CallSoulCode(uint32_t nMethod) {
    CPoly result;
    if (!CallSoul(SoulMethod(nMethod), {CPoly::Int(-1)}, result)) return 1;
    if (result.Tag() == kPolyBool || result.Tag() == kPolyInt) return result.IntValue();
    return 1;
}

int32_t CActor::CallSoulMethod(uint32_t nMethod) {
    CPoly result;
    if (!CallSoul(SoulMethod(nMethod), {CPoly::Int(-3)}, result)) return 0;
    // The word is returned whatever its tag, so the caller has to know what kind of value the
    // method gives. A failed call gives 0.
    return int32_t(result.Word());
}

bool CActor::CallSoulFlag(uint32_t nMethod, bool bFlag) {
    CPoly result;
    return CallSoul(SoulMethod(nMethod), {CPoly::Bool(bFlag ? 1 : 0)}, result);
}

int CActor::FurnInteraction(uint32_t nMethod, CPolyGroup* pGroup) {
    CGroupValue group(pGroup);
    CPoly result;
    // A failed call or a non-boolean result counts as 1 here, where StartInteraction gives 0; only
    // an explicit false refuses.
    if (!CallSoul(SoulMethod(nMethod), {group.Value(), CPoly::Int(-1)}, result)) return 1;
    return BoolElse(result, 1);
}

int CActor::NotifyMoved(CPolyGroup* pGroup) {
    CGroupValue group(pGroup);
    CPoly result;
    // The method gets the group alone, without the -1 that NotifyRotated adds.
    if (!CallSoul(SoulMethod(kAtomAfMoved), {group.Value()}, result)) return 1;
    return BoolElse(result, 1);
}

int CActor::NotifyRotated(CPolyGroup* pGroup) {
    CGroupValue group(pGroup);
    CPoly result;
    if (!CallSoul(SoulMethod(kAtomAfRotated), {group.Value(), CPoly::Int(-1)}, result)) return 1;
    return BoolElse(result, 1);
}

bool CActor::OfferItem(const std::string& strPath, CPoly& result) {
    // Uses the routine stored for drops instead of looking up a method by name, but a soul is
    // still required. With either one absent, the result is left untouched.
    const CCell* pCode = m_apRoutine[kRoutineDropTarget];
    if (!pCode || !HasSoul()) return false;
    RuntimeThread& thread = CurrentRuntimeThread();
    CPolyRoot path(thread, sim::NewStringCopy(thread, strPath.data(), uint32_t(strPath.size())));
    return CallSoul(pCode, {path.Value()}, result);
}

// ---- names ----

std::string GetTemplateName(const CTemplate* pTemplate) {
    if (!pTemplate) return {};
    const char* psz = GetAtomText(pTemplate->m_nName);
    return psz ? psz : "";
}

std::string CActor::GetName() const {
    const char* psz = GetAtomText(m_atomName);
    return psz ? psz : "";
}

std::string ActorNameSeparator() {
    std::lock_guard guard(g_textLock);
    return g_strSeparator;
}

std::string CActor::GetQualifiedName() const {
    std::string strName = GetName();
    // The length limits below apply only to names with a house; a plain name is returned whole.
    if (!m_atomHouse) return strName;
    std::string strSeparator;
    {
        std::lock_guard guard(g_textLock);
        strSeparator = g_strSeparator;
    }
    if (strName.size() > kNamePartMax) strName.resize(kNamePartMax);
    const char* pszHouse = GetAtomText(m_atomHouse);
    strName += strSeparator;
    strName += pszHouse ? pszHouse : "";
    if (strName.size() > kQualifiedNameMax) strName.resize(kQualifiedNameMax);
    return strName;
}

std::string CActor::GetListName() const {
    if (OwnerActor() == this) {
        std::lock_guard guard(g_textLock);
        return g_strOwnerList;
    }
    return GetName();
}

bool CActor::SetSoulByName(const std::string& strName) {
    // "Guard" becomes the class symbol SoulGuard, which the script function instantiates. The
    // return value says only that the call was made, not that a soul was put.
    std::string strClass = "Soul" + strName;
    const CPoly args[2] = {SelfValue(), CPoly::Symbol(Symbols.Add(strClass.c_str()))};
    CPoly result;
    SimCallFunction(PutSoulAtom(), result, 2, args, CurrentRuntimeThread());
    return true;
}

int CActor::IsFemale() {
    if (m_nFemale >= 0) return m_nFemale;
    // Set before the script runs, so a nested call from IsMale gets 0 instead of recursing. This 0
    // is also what stays cached when there is no such method or the call fails.
    m_nFemale = 0;
    const CCell* pCode = SoulMethod(Symbols.Add("IsMale"));
    CPoly result;
    if (pCode && CallSoul(pCode, {}, result))
        if (!(result.Tag() == kPolyBool && result.Word())) m_nFemale = 1;
    return m_nFemale;
}

int AGI(void* pActor, float* pOut) {
    // The registry answers instead of a fault on a freed actor.
    std::shared_lock guard(g_liveLock);
    // The shared lock is held until the height has been read, so the destructor cannot get past
    // UnregisterLiveActor in between.
    if (!pActor || !pOut || !g_live.count(pActor)) {
        DebugLogF("C AGI %p %p\n", pActor, static_cast<void*>(pOut));
        return 0;
    }
    *pOut = static_cast<CActor*>(pActor)->m_fGroundY;
    return 1;
}

// ---- module ----

int ActorModuleInit() {
    // A list that cannot be read is reported there; the module starts all the same.
    ReadActionLists();
    {
        std::lock_guard guard(g_textLock);
        // A string that is not found leaves the present text in place.
        if (auto str = LoadResourceString(kSeparatorString)) g_strSeparator = *str;
        if (auto str = LoadResourceString(kOwnerListString)) g_strOwnerList = *str;
    }
    CRoutineTable* pTable = RoutineTable();
    const uint32_t nAtom = PutSoulAtom();
    // On a repeated start the function is already in the table and is not compiled again.
    if (pTable && pTable->Get(nAtom)) return 1;
    StoreSourceLocked(kSourceFunction, "__ActorPutSoul", nullptr, kActorPutSoulText,
                      int32_t(sizeof(kActorPutSoulText) - 1));
    // The second lookup is the test of whether compiling worked. Without a routine table the
    // result is 0 even if the source was stored.
    if (pTable && pTable->Get(nAtom)) return 1;
    DebugLogText("F APS Cr\n");
    return 0;
}

// Restores only the two texts; the live actors, the action lists and the compiled function are
// left as they are.
int ActorModuleExit() {
    std::lock_guard guard(g_textLock);
    g_strSeparator = " of ";
    g_strOwnerList = "Me";
    return 1;
}
