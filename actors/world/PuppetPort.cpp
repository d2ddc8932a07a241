// The actors' port members of the puppet master and the house event handlers.
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldPort.h"
#include "actors/world/HouseHandlers.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/PuppetMessage.h"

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
