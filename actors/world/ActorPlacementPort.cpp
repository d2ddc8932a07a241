// The actors' port: placing actors, their per-frame part update and blob shadows, and their scale
// records. The actor builders call these for actors not yet entered in the live registry, so
// only a null actor is refused.
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldPort.h"

// No start position is kept on the actor: the position is where it starts.
void CActorsWorldPort::ActorMoveTo(CActor* pActor, const CVector& pos, bool bUpdate, bool) {
    if (pActor) pActor->MoveTo(pos.x, pos.y, pos.z, bUpdate);
}

void CActorsWorldPort::ActorPlaceOnGround(CActor* pActor, const CVector& pos, float fRotX,
                                          float fRotY, bool bUpdate) {
    if (pActor) pActor->PlaceOnGround(pos.x, pos.z, fRotX, fRotY, bUpdate);
}

size_t CActorsWorldPort::ActorEncodeScales(CActor* pActor, std::span<uint8_t> out) {
    return pActor ? pActor->EncodeScales(out) : 0;
}

int32_t CActorsWorldPort::ActorApplyScales(CActor* pActor, std::span<const uint8_t> bytes) {
    return pActor ? pActor->ApplyScales(bytes) : 0;
}

void CActorsWorldPort::ActorUpdateParts(CActor* pActor, bool bNotify, bool bTick) {
    if (pActor) pActor->UpdateParts(bNotify, bTick);
}

int32_t CActorsWorldPort::ActorAddPartChunk(CActor* pActor, int32_t nPart) {
    return pActor ? pActor->AddShadowChunk(nPart) : -1;
}

int32_t CActorsWorldPort::ActorUpdateRegion(CActor* pActor) {
    // The scene asks while it tests the actor's move, from within the actor's tick.
    return pActor ? pActor->UpdateRegionInTick() : -1;
}

void CActorsWorldPort::ActorResetScales(CActor* pActor) {
    if (pActor) pActor->ResetScales();
}
