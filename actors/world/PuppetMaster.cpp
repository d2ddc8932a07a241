/*
 * Keeps the actors of visitors in a table of slots sized once at start, each slot with an address
 * and a weak link to a peer. PuppetMasterInit must run first, since until then the table is empty
 * and no puppet can enter. Enter and PutPuppetActor fill a slot and Detach empties it, each
 * keeping the register of live actors in step with the table. PuppetLeave adds the notices, the
 * exit handlers and the clearing of the slot's address. The calls at the end let the owner speak,
 * test collisions and pick the target of an interaction.
 */
#include "actors/world/PuppetMaster.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/OwnerAnnounce.h"
#include "actors/world/Servant.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/program/AppHooks.h"
#include "base/program/ProgramExit.h"
#include "base/text/TextTools.h"
#include "net/wire/VisitPayloads.h"
#include "platform/threads/Thread.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/compiler/RoutineTable.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr int32_t kDefaultTableSize = 64;
constexpr uint32_t kStrDismissed = 802;
constexpr uint32_t kStrVisitorLeft = 803;
constexpr uint32_t kStrHostLeft = 813;
constexpr uint32_t kStrWhisper1 = 834;
constexpr uint32_t kStrWhisper2 = 835;
constexpr int32_t kLeaveMessageColour = 225;
constexpr int32_t kLogKindNotice = 6;
constexpr uint32_t kClassVisSock = 87;
constexpr int32_t kMgChat = 22;

struct CPuppetMaster {
    std::vector<PuppetEntry> table;
    // Address of the last puppet whose leaving was neither a dismissal nor that of the visited
    // host; kNoAddress when there is none or it has been taken.
    uint32_t dwLastDeparture = kNoAddress;
    std::string strWhisper1;
    std::string strWhisper2;
    CRemoteCallRoutines routines;
    bool bNoURLConfirm = false;
};

CPuppetMaster g_master;
const std::string g_strEmpty;

void AssertMainThread() { assert(platform::IsMainThread()); }

// The format's first %s replaced by the text; "%%" gives "%". The format comes from the
// resource pack, so nothing else in it is read as a conversion.
std::string FormatOne(const std::string& strFormat, const std::string& strText) {
    std::string strOut;
    bool bUsed = false;
    for (size_t i = 0; i < strFormat.size(); ++i) {
        // "%s left 100%%" with "Ann" gives "Ann left 100%". A second %s, and a % at the very end,
        // are copied as they stand.
        if (strFormat[i] == '%' && i + 1 < strFormat.size()) {
            if (strFormat[i + 1] == '%') {
                strOut += '%';
                ++i;
                continue;
            }
            if (strFormat[i + 1] == 's' && !bUsed) {
                strOut += strText;
                bUsed = true;
                ++i;
                continue;
            }
        }
        strOut += strFormat[i];
    }
    return strOut;
}

std::shared_ptr<Routine> FindRoutine(const char* pszName) {
    CRoutineTable* pTable = RoutineTable();
    const uint32_t nAtom = Symbols.Find(pszName);
    if (!pTable || !nAtom) return nullptr;
    Routine* pRoutine = pTable->Get(nAtom);
    // The share keeps the routine alive for as long as the caller holds it.
    return pRoutine ? pRoutine->shared_from_this() : nullptr;
}

// The puppet leaves the table and the registry; the share is handed back.
std::shared_ptr<CActor> Detach(PuppetEntry& entry) {
    // Address and peer stay behind in the entry, which lets PutPuppetActor refill the slot under
    // the same address.
    std::shared_ptr<CActor> pActor = std::move(entry.actor);
    entry.actor.reset();
    if (pActor) UnregisterLiveActor(pActor.get());
    return pActor;
}

void FadeOut(CActor& actor) {
    if (!actor.m_bVisible) return;
    for (int32_t nOpacity = 90; nOpacity >= 10; nOpacity -= 10) actor.SetOpacity(nOpacity, true);
}

int32_t Enter(std::shared_ptr<CActor> pActor, uint32_t dwIPAddr,
              const std::shared_ptr<CVisSock>& pPeer) {
    if (!pActor) return -1;
    for (size_t n = 0; n < g_master.table.size(); ++n) {
        PuppetEntry& entry = g_master.table[n];
        if (entry.actor) continue;
        // An entry by address has no peer, whatever an earlier occupant left there.
        entry.peer = pPeer;
        entry.address = dwIPAddr;
        // Slot 0 gets colour 1, slot 14 gets 15, slot 15 gets 0 and slot 16 starts again at 1.
        pActor->m_nTalkColor = int32_t((n + 1) % 16);
        RegisterLiveActor(pActor.get(), EActorHolder::Puppet, int32_t(n));
        entry.actor = std::move(pActor);
        return int32_t(n);
    }
    AppErrorStr("Pmaster.cpp", __LINE__, "Too many puppets");
    return -1;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    // Equal lengths turn the prefix test into a test for the same whole name.
    return a.size() == b.size() && StrStartsWithNoCase(a, b);
}

}  // namespace

int PuppetMasterInit() {
    AssertMainThread();
    g_master.dwLastDeparture = kNoAddress;
    // The integer value of the setting, as atoi reads it; a negative count gives no slots.
    const std::string strSize =
        SettingsRead("Settings", "MaxNumVisitor", std::to_string(kDefaultTableSize).c_str());
    // "12abc" gives 12, and text without a leading number gives 0, a table that takes no puppet.
    int32_t nSize = std::atoi(strSize.c_str());
    if (nSize < 0) nSize = 0;
    g_master.table.assign(size_t(nSize), PuppetEntry{});
    g_master.strWhisper1 = LoadResourceString(kStrWhisper1).value_or("");
    g_master.strWhisper2 = LoadResourceString(kStrWhisper2).value_or("");
    // Looked up once here, so the routine table and its symbols must exist by now; otherwise the
    // pointer stays null.
    g_master.routines.pFurnMenu = FindRoutine("FURNMENU");
    g_master.routines.pGameMode = FindRoutine("GAMEMODE");
    g_master.routines.pWavPlayFile = FindRoutine("WAVPLAYFILE");
    // True for a value that starts with 1, such as "1" or "10".
    g_master.bNoURLConfirm =
        SettingsRead("Settings", "NoURLBroadcastConfirm", "0").rfind("1", 0) == 0;
    RegisterExitStep(EExitStep::AtomLists, FreeHouseHandlers);
    return 1;
}

int PuppetMasterExit() {
    AssertMainThread();
    // Each actor leaves the register of live actors before its share is dropped, so the register
    // keeps no pointer to it.
    for (PuppetEntry& entry : g_master.table) Detach(entry).reset();
    g_master.table.clear();
    g_master.table.shrink_to_fit();
    g_master.strWhisper1.clear();
    g_master.strWhisper2.clear();
    g_master.routines = {};
    return 1;
}

int32_t PuppetTableSize() { return int32_t(g_master.table.size()); }

PuppetEntry* PuppetEntryAt(int32_t nSlot) {
    if (nSlot < 0 || nSlot >= PuppetTableSize()) return nullptr;
    // Points into the table, so it holds only until PuppetMasterInit or PuppetMasterExit changes
    // it.
    return &g_master.table[size_t(nSlot)];
}

std::shared_ptr<CActor> TakePuppetActor(int32_t nSlot) {
    AssertMainThread();
    PuppetEntry* pEntry = PuppetEntryAt(nSlot);
    return pEntry ? Detach(*pEntry) : nullptr;
}

bool PutPuppetActor(int32_t nSlot, std::shared_ptr<CActor> pActor) {
    AssertMainThread();
    PuppetEntry* pEntry = PuppetEntryAt(nSlot);
    if (!pEntry || pEntry->actor || !pActor) return false;
    pActor->m_nTalkColor = int32_t((nSlot + 1) % 16);
    pActor->m_dwIPAddr = pEntry->address;
    RegisterLiveActor(pActor.get(), EActorHolder::Puppet, nSlot);
    pEntry->actor = std::move(pActor);
    return true;
}

int32_t AddPuppet(const std::shared_ptr<CVisSock>& pPeer, std::shared_ptr<CActor> pActor) {
    AssertMainThread();
    const uint32_t dwIPAddr = pPeer ? PeerPort()->VisSockAddress(*pPeer) : kNoAddress;
    return Enter(std::move(pActor), dwIPAddr, pPeer);
}

int32_t AddPuppetByAddr(uint32_t dwIPAddr, std::shared_ptr<CActor> pActor) {
    AssertMainThread();
    // The move empties pActor, so the raw pointer is kept for the write below. It is used only
    // when a slot was found, for then the table keeps the actor alive.
    CActor* pRaw = pActor.get();
    const int32_t nSlot = Enter(std::move(pActor), dwIPAddr, nullptr);
    if (nSlot >= 0) pRaw->m_dwIPAddr = dwIPAddr;
    return nSlot;
}

CActor* FindPuppetActor(uint32_t dwIPAddr) {
    AssertMainThread();
    for (const PuppetEntry& entry : g_master.table)
        if (entry.address == dwIPAddr) return entry.actor.get();
    return nullptr;
}

CActor* FindPuppetActorByName(const std::string& strName) {
    AssertMainThread();
    for (const PuppetEntry& entry : g_master.table)
        if (entry.actor && SameNoCase(entry.actor->GetName(), strName)) return entry.actor.get();
    return nullptr;
}

int32_t PuppetSlotOf(const CActor* pActor) {
    // A null actor must not match a free slot, hence the test for it; it gives -1.
    for (size_t n = 0; n < g_master.table.size(); ++n)
        if (pActor && g_master.table[n].actor.get() == pActor) return int32_t(n);
    return -1;
}

int DismissPuppet(int32_t nSlot) {
    AssertMainThread();
    PuppetEntry* pEntry = PuppetEntryAt(nSlot);
    if (!pEntry || !pEntry->actor) return 0;
    // The actor leaves the table before the fade, so lookups no longer find it, while this share
    // keeps it alive until the function returns.
    std::shared_ptr<CActor> pActor = Detach(*pEntry);
    FadeOut(*pActor);
    return 1;
}

int DismissAllPuppets() {
    AssertMainThread();
    for (int32_t n = 0; n < PuppetTableSize(); ++n) DismissPuppet(n);
    return 1;
}

int PuppetLeave(uint32_t dwIPAddr, bool bDismissed, bool bCallHandlers) {
    AssertMainThread();
    PuppetEntry* pEntry = nullptr;
    for (PuppetEntry& entry : g_master.table)
        if (entry.actor && entry.address == dwIPAddr) {
            pEntry = &entry;
            break;
        }
    if (!pEntry) return 0;

    std::shared_ptr<IPeerPort> pPeerPort = PeerPort();
    // Three ways to leave: dismissed, the host of the visited place, or anyone else. Only the last
    // is remembered as a departure, for TakeLastAnnouncedDeparture to hand out.
    uint32_t nNotice = kStrVisitorLeft;
    if (bDismissed)
        nNotice = kStrDismissed;
    else if (pPeerPort->Visiting() && SceneLocation().dwHostAddress == dwIPAddr)
        nNotice = kStrHostLeft;
    else
        g_master.dwLastDeparture = dwIPAddr;

    const std::string strName = pEntry->actor->GetName();
    const std::string strText = FormatOne(LoadResourceString(nNotice).value_or("%s"), strName);
    std::shared_ptr<IShellPort> pShell = ShellPort();
    pShell->SetViewMessage(strText, kLeaveMessageColour);
    if (pShell->LogViewWindow()) pShell->LogViewAddLines(strText, kLogKindNotice);

    // Locked for the rest of the call, so the peer lives through the handlers. A puppet entered by
    // address alone has no peer, and then no exit handler runs.
    std::shared_ptr<CVisSock> pPeer = pEntry->peer.lock();
    pPeerPort->NotifyCoopVisitorLeft(strName, pPeer.get());
    SoundPort()->CloseWebcamPicture(dwIPAddr);

    if (bCallHandlers && pPeer) {
        const uint32_t nHandle = pPeerPort->VisSockHandle(*pPeer);
        CallHouseHandlers(HH_EXIT, {CPoly::Pointer(nHandle, kClassVisSock)});
    }

    // A handler may have changed the table, but not moved it: the entry is found again.
    for (PuppetEntry& entry : g_master.table) {
        // Only addresses are compared, so pEntry is not followed should a handler have emptied the
        // table. An actor already taken out is no trouble, as Detach accepts an empty entry.
        if (&entry != pEntry) continue;
        Detach(entry).reset();
        entry.address = kNoAddress;
        // A freed entry keeps no peer, so that a later occupant cannot pass it on.
        entry.peer.reset();
    }
    return 1;
}

uint32_t LastAnnouncedDeparture() { return g_master.dwLastDeparture; }

uint32_t TakeLastAnnouncedDeparture() {
    // Reading also resets, so one departure is handed out once.
    const uint32_t dw = g_master.dwLastDeparture;
    g_master.dwLastDeparture = kNoAddress;
    return dw;
}

const std::string& WhisperFormat(int nWhich) {
    if (nWhich == 1) return g_master.strWhisper1;
    if (nWhich == 2) return g_master.strWhisper2;
    return g_strEmpty;
}

bool NoURLBroadcastConfirm() { return g_master.bNoURLConfirm; }

CRemoteCallRoutines& RemoteCallRoutines() { return g_master.routines; }

int OwnerSayText(const char* pszText) {
    AssertMainThread();
    if (!pszText) return 0;
    const std::string strText = pszText;
    CScene* pScene = TheScene();
    // The speech needs a scene with a room and an owner actor; the announcement below goes out
    // without them.
    if (pScene && pScene->Room())
        if (CActor* pOwner = OwnerActor()) {
            // Say works on its own copy, and the announced text stays as given.
            std::string strSaid = strText;
            pOwner->Say(&strSaid, 0, true, true);
        }
    OwnerAnnounce(kMgChat, [&](std::span<uint8_t> out) -> size_t {
        // Too long for one frame: nothing is sent.
        const int n = wire::Write(out, PeerPort()->OwnIPAddr(), wire::CChat{strText});
        return n > 0 ? size_t(n) : 0;
    });
    return 1;
}

int ActorRayHitTest(CActor* pActor, const CVector& /*from*/, const CVector& /*to*/, CActor*& pOther,
                    int32_t& nOwnPart, int32_t& nOtherPart) {
    AssertMainThread();
    if (!pActor) return 0;
    CActor* pOwner = OwnerActor();
    // The actor itself must be visible, unless it is the owner, and must have its collision check
    // on.
    if ((pActor != pOwner && !pActor->m_bVisible) || !pActor->m_bCollideCheck) return 0;
    // The outputs are written only on a hit, so a miss leaves the caller's values alone.
    auto hits = [&](CActor* pCandidate) {
        int32_t a = -1, b = -1;
        if (!pActor->FindOverlappingParts(*pCandidate, a, b)) return false;
        pOther = pCandidate;
        nOwnPart = a;
        nOtherPart = b;
        return true;
    };
    auto takesPart = [&](CActor* pCandidate) {
        return pCandidate && pCandidate != pActor && pCandidate->m_bVisible &&
               pCandidate->m_bHitCheck;
    };
    // The first hit wins, in the order owner, puppets, servants. The owner is tested without the
    // visibility and hit-check conditions the others must meet.
    if (pOwner && pActor != pOwner && hits(pOwner)) return 1;
    for (const PuppetEntry& entry : g_master.table)
        if (takesPart(entry.actor.get()) && hits(entry.actor.get())) return 1;
    for (int32_t n = 0; n < kServantSlots; ++n)
        if (CActor* pServant = ServantSlot(n); takesPart(pServant) && hits(pServant)) return 1;
    return 0;
}

std::optional<CSpaceVisitor> FindVisitorByName(CSpaceRecord* pSpace, const std::string& strName) {
    for (const CSpaceVisitor& visitor : SpacesPort()->SpaceVisitors(pSpace))
        if (SameNoCase(visitor.m_strNickName.value_or(""), strName)) return visitor;
    return std::nullopt;
}

int FindInteractTarget(uint32_t nInteraction, const std::string& strName) {
    AssertMainThread();
    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    const bool bRemote = PeerPort()->Visiting();
    // The place decides how the name is looked up: while visiting, among the puppets; at home,
    // among the space's visitors, whose record gives the puppet slot.
    CSpaceRecord* pSpace = bRemote ? pSpaces->VisitedSpace() : pSpaces->CurrentSpace();
    if (!pSpace || !pSpaces->IsValidSpace(pSpace)) return 0;
    CActor* pTarget = nullptr;
    if (bRemote) {
        pTarget = FindPuppetActorByName(strName);
    } else if (std::optional<CSpaceVisitor> visitor = FindVisitorByName(pSpace, strName)) {
        // A slot number out of range, or a slot without an actor, leaves no target and the call
        // returns 0.
        if (const PuppetEntry* pEntry = PuppetEntryAt(visitor->m_nPuppetSlot))
            pTarget = pEntry->actor.get();
    }
    if (!pTarget) return 0;
    OwnerRunInteraction(nInteraction, pTarget);
    return 1;
}
