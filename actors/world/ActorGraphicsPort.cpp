// The actors' port: building part graphics, appearance and the follow camera.
#include <algorithm>

#include "actors/model/ActorGD.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/ActorsWorldPort.h"
#include "base/ports/ShellPort.h"

bool CActorsWorldPort::ActorBuildGraphics(CActor* pActor, const std::string&) {
    // The outfit is the description's, which the actor holds by now.
    return pActor && pActor->Build() != 0;
}

bool CActorsWorldPort::ActorBuildFromActorFile(CActor* pActor, CStore& container) {
    return pActor && pActor->BuildFromPackage(container) != 0;
}

void CActorsWorldPort::ActorRebuildGraphics(CActor* pActor) {
    if (pActor) pActor->UpdateGraphics();
}

// The builders of the actor model (creation-info blocks, the studio) size the graphics
// themselves: the count may differ from the template's while a part is being added or removed.
void CActorsWorldPort::ActorNewPartGraphics(CActor* pActor, int32_t nCount) {
    if (!pActor) return;
    const int32_t n = std::max(nCount, 0);
    pActor->m_pGD = NewActorGDArray(n);
    pActor->m_nGD = n;
}

void CActorsWorldPort::ActorClearBuildFlags(CActor* pActor) {
    if (pActor) pActor->BuildDone();
}

void CActorsWorldPort::ActorSetRebuilding(CActor* pActor, bool bRebuilding) {
    if (pActor) pActor->m_bBuilding = bRebuilding ? 1 : 0;
}

void CActorsWorldPort::ActorMarkChanged(CActor* pActor) {
    if (pActor) pActor->Flag();
}

void CActorsWorldPort::ActorUpdatePartBrightness(CActor* pActor) {
    if (pActor) pActor->UpdatePartBrightness();
}

void CActorsWorldPort::ActorSetVisible(CActor* pActor, bool bVisible, bool bUpdate) {
    if (pActor) pActor->SetVisible(bVisible, bUpdate);
}

// A chunk's owner the scene names may be gone already: only a live actor answers.
bool CActorsWorldPort::ActorDrawState(const void* pActor, CActorDrawState& state) {
    if (!IsValidActorPtr(pActor)) return false;
    const CActor& actor = *static_cast<const CActor*>(pActor);
    state.m_bOwner = &actor == ::OwnerActor();
    state.m_bHidden = actor.m_bVisible == 0;
    state.m_bHasInstance = actor.Template() != nullptr;
    state.m_nRegion = actor.m_nRegion;
    return true;
}

void CActorsWorldPort::SetFollowCamera(float fHeadingOffset, float fSetting) {
    CFollowCamera& cam = FollowCamera();
    cam.fAngle = fHeadingOffset;
    cam.fDistance = fSetting;
}

bool CActorsWorldPort::OwnerPlaceFollowCamera(bool bUpdate, CVector& vEye, CVector& vTarget,
                                              CVector& vUp) {
    CActor* pOwner = ::OwnerActor();
    if (!pOwner) return false;
    // The scene makes the view of these points and re-applies it itself when asked to.
    pOwner->PlaceFollowCamera(false);
    if (bUpdate) ShellPort()->SyncCameraSliders(true);
    const CFollowCamera& cam = FollowCamera();
    vEye = cam.vEye;
    vTarget = cam.vCamera;
    vUp = cam.vUp;
    return true;
}

bool CActorsWorldPort::OwnerFollowView(float fHeightCap, float fCameraOffset, CVector& vEye,
                                       CVector& vTarget, CVector& vUp) {
    CActor* pOwner = ::OwnerActor();
    if (!pOwner) return false;
    pOwner->CalcFollowView(fHeightCap, fCameraOffset, vEye, vTarget, vUp);
    return true;
}
