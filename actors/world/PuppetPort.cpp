// The actors' port members of the puppet master and the house event handlers.
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/PuppetMessage.h"
#include "actors/world/Owner.h"
#include "actors/world/Servant.h"
#include "base/sync/SpinLock.h"

bool CActorsWorldPort::PeerChangeApplied() { return PeerChangeBeingApplied(); }

int32_t CActorsWorldPort::PuppetSlotCount() { return PuppetTableSize(); }

std::vector<uint32_t> CActorsWorldPort::HouseHandlers(int32_t nEvent) {
    return HouseHandlerAtoms(nEvent);
}

// Leaving for another place: the puppets go at once, without fading.
void CActorsWorldPort::ClearPuppets() {
    for (int32_t n = 0; n < PuppetTableSize(); ++n) {
        PuppetEntry* pEntry = PuppetEntryAt(n);
        if (!pEntry->actor) continue;
        UnregisterLiveActor(pEntry->actor.get());
        pEntry->actor.reset();
    }
}

void CActorsWorldPort::DismissAllPuppets() { ::DismissAllPuppets(); }

bool CActorsWorldPort::ActorRayHitTest(CActor* pActor, const CVector& from, const CVector& to,
                                       CActor*& pBlocker, int32_t& nPart, CVector& /*point*/) {
    int32_t nOtherPart = -1;
    return ::ActorRayHitTest(pActor, from, to, pBlocker, nPart, nOtherPart) != 0;
}

bool CActorsWorldPort::OwnerAlone() {
    for (int32_t n = 0; n < PuppetTableSize(); ++n)
        if (PuppetEntryAt(n)->actor) return false;
    return true;
}

namespace {

// Corners 0-3 round the bottom face, 4-7 round the top, k + 4 above k.
std::array<CVector, 8> BoundsCorners(const CBounds& b) {
    const CVector& l = b.min;
    const CVector& h = b.max;
    return {CVector{l.x, l.y, l.z}, CVector{h.x, l.y, l.z}, CVector{h.x, l.y, h.z},
            CVector{l.x, l.y, h.z}, CVector{l.x, h.y, l.z}, CVector{h.x, h.y, l.z},
            CVector{h.x, h.y, h.z}, CVector{l.x, h.y, h.z}};
}

// A part's corners come top face first, x fastest, then z; reordered into the same rounds.
std::array<CVector, 8> PartCorners(const std::array<CVector, 8>& c) {
    return {c[4], c[5], c[7], c[6], c[0], c[1], c[3], c[2]};
}

CActorBoxes BoxesOf(CActor& actor) {
    CActorBoxes boxes;
    CBounds whole;
    // The box cache is refreshed on the way, so the writer's side of the lock.
    CWriteGuard guard(actor.m_lock);
    actor.GetBBox(whole);
    boxes.m_whole = BoundsCorners(whole);
    for (const std::array<CVector, 8>& corners : actor.m_pCorners)
        boxes.m_parts.push_back(PartCorners(corners));
    return boxes;
}

}  // namespace

std::vector<CActorBoxes> CActorsWorldPort::ActorBoxes(bool bWithOwner) {
    std::vector<CActorBoxes> boxes;
    if (CActor* pOwner = ::OwnerActor(); pOwner && bWithOwner) boxes.push_back(BoxesOf(*pOwner));
    for (int32_t n = 0; n < PuppetTableSize(); ++n)
        if (CActor* pPuppet = PuppetEntryAt(n)->actor.get()) boxes.push_back(BoxesOf(*pPuppet));
    for (CActor* pServant : Servants()) boxes.push_back(BoxesOf(*pServant));
    return boxes;
}
