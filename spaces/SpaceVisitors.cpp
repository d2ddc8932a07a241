// A space record's visitor list: taking a visitor in with the space's contents queued for it,
// letting it go, counting, the actors of the scene, and the puppets brought in line with the
// visitors.
#include <atomic>
#include <exception>
#include <mutex>

#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScenePort.h"
#include "base/sync/SpinLock.h"
#include "rooms/PRGroup.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

// The source every wait on a visitor list names, with the operation's line.
constexpr char kVisitorWaitSource[] = "space";
constexpr uint32_t kWaitActorList = 1551;
constexpr uint32_t kWaitActorNames = 1599;
constexpr uint32_t kWaitAddVisitor = 1688;
constexpr uint32_t kWaitRemoveVisitor = 1785;

// A puppet entry's spare word while a visitor claims the slot during SyncPuppets.
constexpr uint32_t kPuppetMarked = 1;

std::atomic<uint32_t> g_nHealthHookRoutine{0};

}  // namespace

uint32_t HealthHookRoutine() { return g_nHealthHookRoutine.load(); }

void SetHealthHookRoutine(uint32_t nAtom) { g_nHealthHookRoutine.store(nAtom); }

CVisitorListWalk::CVisitorListWalk(CSpaceRecord& space) : m_space(space) {
    std::lock_guard lock(m_space.m_visitorLock);
    ++m_space.m_nVisitorWalks;
    m_space.m_bVisitorListBusy = true;
}

CVisitorListWalk::~CVisitorListWalk() {
    std::lock_guard lock(m_space.m_visitorLock);
    --m_space.m_nVisitorWalks;
    m_space.m_bVisitorListBusy = m_space.m_nVisitorWalks > 0;
}

int CSpaceRecord::RelayToVisitors(const uint8_t* pFrame, size_t nLength,
                                  const CVisSockBase* pExcept) {
    if (!pFrame || nLength == 0) return 0;
    int nResult = 1;
    CVisitorListWalk walk(*this);
    for (const std::shared_ptr<CVisSockBase>& pSock : m_visitors) {
        if (!pSock || pSock.get() == pExcept) continue;
        if (!pSock->SendMsg(pFrame, nLength)) nResult = 0;
    }
    return nResult;
}

std::unique_lock<std::mutex> CSpaceRecord::LockVisitorsWhenFree(uint32_t nLine) const {
    for (;;) {
        std::unique_lock lock(m_visitorLock);
        if (!m_bVisitorListBusy) return lock;
        lock.unlock();
        LockWait(kVisitorWaitSource, nLine);
    }
}

int32_t CSpaceRecord::AddVisitor(std::shared_ptr<CVisSockBase> pSock) {
    // Without a target the queue would show the whole space again in the owner's own view.
    if (!pSock) return -1;
    LockVisitorsWhenFree(kWaitAddVisitor).unlock();

    if (CSpaceMan* pMan = TheSpaceMan()) {
        for (const auto& [nNumber, pGroup] : m_groups)
            if (pGroup && (pGroup->m_nFlags & kGroupScripted))
                pMan->ITSAddFurnSend(pGroup.get(), pSock);
        for (const std::unique_ptr<CThing>& pThing : m_things)
            if (pThing) pMan->ITSAddThingSend(pThing.get(), pSock);
        for (const auto& [nSurface, pPaint] : m_paints)
            if (pPaint) pMan->ITSAddPaintSend(pPaint.get(), pSock);
    }

    // A walker may have started while the contents were queued: the append waits for it too.
    std::unique_lock lock = LockVisitorsWhenFree(kWaitAddVisitor);
    m_visitors.push_back(std::move(pSock));
    return int32_t(m_visitors.size() - 1);
}

int CSpaceRecord::RemoveVisitor(int32_t nIndex) {
    std::shared_ptr<CVisSockBase> pSock;
    {
        std::unique_lock lock = LockVisitorsWhenFree(kWaitRemoveVisitor);
        if (nIndex < 0 || size_t(nIndex) >= m_visitors.size()) return 0;
        pSock = m_visitors[size_t(nIndex)];
    }

    try {
        if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSRemoveSocket(pSock.get());
    } catch (const std::exception&) {
        DebugLogText("C RemoveVisitor\n");
    }

    // The list may have moved while the queue was cleaned: the connection is found again.
    std::unique_lock lock = LockVisitorsWhenFree(kWaitRemoveVisitor);
    if (size_t(nIndex) < m_visitors.size() && m_visitors[size_t(nIndex)] == pSock) {
        m_visitors.erase(m_visitors.begin() + nIndex);
        return 1;
    }
    for (auto it = m_visitors.begin(); it != m_visitors.end(); ++it) {
        if (*it != pSock) continue;
        m_visitors.erase(it);
        return 1;
    }
    return 0;
}

int32_t CSpaceRecord::CountVisitorsExcept(uint32_t dwAddr, bool& bOwnerPresent) const {
    bOwnerPresent = m_bOwnerPresent;
    std::lock_guard lock(m_visitorLock);
    int32_t nCount = 0;
    for (const std::shared_ptr<CVisSockBase>& pSock : m_visitors)
        if (pSock && pSock->m_dwIPAddr != dwAddr) ++nCount;
    return nCount;
}

namespace {

// The puppets' actors in slot order, then the servants' (as the switches ask).
template <class Fn>
void ForEachListedActor(bool bPuppets, bool bServants, Fn&& fn) {
    if (bPuppets)
        for (int32_t n = 0; n < PuppetTableSize(); ++n)
            if (CActor* pActor = PuppetEntryAt(n)->actor.get()) fn(*pActor);
    if (bServants)
        for (int32_t n = 0; n < kServantSlots; ++n)
            if (CActor* pActor = ServantSlot(n)) fn(*pActor);
}

}  // namespace

int CSpaceRecord::GetActorList(std::vector<CActor*>& out, bool bPuppets, bool bServants) {
    out.clear();
    if (!bPuppets && !bServants) return 1;
    LockVisitorsWhenFree(kWaitActorList).unlock();
    ForEachListedActor(bPuppets, bServants, [&](CActor& actor) { out.push_back(&actor); });
    return 1;
}

int CSpaceRecord::GetActorNames(std::vector<std::string>& out, bool bPuppets, bool bServants) {
    out.clear();
    LockVisitorsWhenFree(kWaitActorNames).unlock();
    if (!bPuppets && !bServants) return 1;
    ForEachListedActor(bPuppets, bServants, [&](CActor& actor) { out.push_back(actor.GetName()); });
    return 1;
}

int CSpaceRecord::SyncPuppets() {
    for (int32_t n = 0; n < PuppetTableSize(); ++n) {
        PuppetEntry* pEntry = PuppetEntryAt(n);
        if (pEntry->actor) pEntry->spare = 0;
    }

    const std::vector<std::shared_ptr<CVisSockBase>> visitors = VisitorSnapshot();
    for (const std::shared_ptr<CVisSockBase>& pSock : visitors) {
        if (!pSock) continue;
        // Only a slot that still holds an actor is the visitor's puppet: a dismissed puppet keeps
        // its address, and its visitor gets a new one.
        int32_t nSlot = -1;
        for (int32_t n = 0; n < PuppetTableSize() && nSlot < 0; ++n) {
            const PuppetEntry* pEntry = PuppetEntryAt(n);
            if (pEntry->actor && pEntry->address == pSock->m_dwIPAddr) nSlot = n;
        }
        if (nSlot < 0) nSlot = pSock->CreatePuppet();
        if (PuppetEntry* pEntry = PuppetEntryAt(nSlot)) pEntry->spare = kPuppetMarked;
    }

    bool bRemoved = false;
    for (int32_t n = 0; n < PuppetTableSize(); ++n) {
        PuppetEntry* pEntry = PuppetEntryAt(n);
        if (!pEntry->actor || pEntry->spare == kPuppetMarked) continue;
        TakePuppetActor(n).reset();
        pEntry = PuppetEntryAt(n);
        pEntry->peer.reset();
        pEntry->address = kNoAddress;
        bRemoved = true;
    }
    if (bRemoved) {
        std::shared_ptr<IScenePort> pScene = ScenePort();
        pScene->ClearPartialRedraw();
        pScene->Render(0);
    }

    SetNoVisitorsFlag(visitors.empty());
    return 1;
}
