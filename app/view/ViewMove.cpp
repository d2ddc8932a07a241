/*
 * Turns step, turn and zoom requests into changes of the owner actor or the camera. Steps and
 * turns read the owner's position and facing angle together, work out a target from that copy,
 * then either write it into the actor or hand it to OwnerStartWalkTo. The direct way ends in
 * OwnerPlaced, which brings everything that depends on the position up to date. Zooming tilts the
 * eye camera, changes the tracking height cap or changes the projection, depending on the scene's
 * camera; the projection lies with the renderer plug-in once that is initialised, otherwise in the
 * scene's frustum.
 */
#include "app/view/ViewMove.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <utility>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "app/view/TessarandView.h"
#include "app/view/ViewKeys.h"
#include "base/ports/ActorsPort.h"
#include "base/program/AppHooks.h"
#include "base/sync/SpinLock.h"
#include "geometry/Matrix.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kFreeStep = 5.0f;
constexpr float kFreeStepFast = 15.0f;
constexpr float kFineTurn = 0.017453f;
constexpr float kFineTurnFast = 0.052359f;
// The eye camera tilts by 4.5 degrees a zoom step; the tracking camera moves by 150.
constexpr float kZoomTilt = 0.0785398f;
constexpr float kTrackZoomStep = 150.0f;

// The owner's position and facing angle, read together.
struct COwnerStance {
    CActor* pOwner = nullptr;
    CVector pos{};
    float fTheta = 0.0f;
};

// Both values are copied under one read lock, so they belong to the same moment. The lock is gone
// on return, and callers compute on the copy.
bool ReadOwner(COwnerStance& stance) {
    stance.pOwner = OwnerActor();
    if (!stance.pOwner) return false;
    CReadGuard guard(stance.pOwner->m_lock);
    stance.pos = stance.pOwner->m_vPos;
    stance.fTheta = MatrixYAngle(stance.pOwner->m_mRoot);
    return true;
}

bool StageMode() {
    const CScene* pScene = TheScene();
    return pScene && pScene->m_bRoomCamera;
}

// After a direct change of the owner: its parts, the eye, its region and the frame.
void OwnerPlaced(CActor& owner) {
    owner.UpdateParts(true, true);
    owner.UpdateEyeCamera(1);
    OwnerFindRegion(true, nullptr, false);
    // In stage mode the owner's data is still updated, but no frame is drawn from here.
    if (StageMode()) return;
    if (CScene* pScene = TheScene()) pScene->Render(0);
}

bool FreeKeys(const CStepKeys& keys) { return keys.bCtrl && FreePlacement.load(); }

}  // namespace

CFollowSettings& FollowSettings() {
    static CFollowSettings settings;
    return settings;
}

float OwnerStepDistance(EOwnerStep step, const CStepKeys& keys) {
    // Free placement is answered before the owner is looked up, so this distance does not depend
    // on an owner.
    if (FreeKeys(keys)) return keys.bShift ? kFreeStepFast : kFreeStep;
    const CActor* pOwner = OwnerActor();
    if (!pOwner) return 0.0f;
    // m_afStep holds pairs, the normal distance at the even index and the fast one after it.
    // Backward with Shift reads 2 + 1 = 3; both sides share 4 and 5.
    size_t nIndex = 0;
    switch (step) {
        case EOwnerStep::Forward:
            nIndex = 0;
            break;
        case EOwnerStep::Backward:
            nIndex = 2;
            break;
        case EOwnerStep::Left:
        case EOwnerStep::Right:
            nIndex = 4;
            break;
    }
    return pOwner->m_afStep[nIndex + (keys.bShift ? 1 : 0)];
}

bool OwnerKeyStep(EOwnerStep step, const CStepKeys& keys, uint32_t nTime) {
    COwnerStance stance;
    if (!ReadOwner(stance)) return false;
    const float d = OwnerStepDistance(step, keys);
    // At angle 0, Forward gives z + d and Backward z - d. Left makes a = -pi/2, which gives x + d,
    // and Right gives x - d. The height stays as it was.
    double a = stance.fTheta;
    double sign = 1.0;
    if (step == EOwnerStep::Backward) sign = -1.0;
    if (step == EOwnerStep::Left) a -= kPi / 2;
    if (step == EOwnerStep::Right) a += kPi / 2;
    CSceneMove move;
    move.target = {float(stance.pos.x - sign * d * std::sin(a)), stance.pos.y,
                   float(stance.pos.z + sign * d * std::cos(a))};
    CScene* pScene = TheScene();
    // This has to run before the target is used, since both ways below take the target as the
    // collision left it. Without a scene the full step stands.
    if (pScene) pScene->CollideOwnerMove(move, false);
    const bool bFast = keys.bShift;
    if (FreeKeys(keys)) {
        {
            // The inner block frees the write lock before OwnerPlaced works on the same actor.
            CWriteGuard guard(stance.pOwner->m_lock);
            stance.pOwner->m_vPos = move.target;
            stance.pOwner->m_dwPlaced = platform::TickCount();
            stance.pOwner->m_bFast = 0;
        }
        OwnerPlaced(*stance.pOwner);
        return true;
    }
    // The angle passed is the one read at the start, not the step's direction a, so a side step
    // asks for no new facing.
    OwnerStartWalkTo(move.target.x, move.target.y, move.target.z, stance.fTheta, nTime, bFast);
    if (pScene) pScene->OptiCam(nullptr, false);
    return true;
}

bool OwnerKeyTurn(float fAngle, bool bLeft, const CStepKeys& keys, float fTurnStep,
                  uint32_t nTime) {
    COwnerStance stance;
    if (!ReadOwner(stance)) return false;
    if (FreeKeys(keys)) {
        if (fAngle == 0.0f) fAngle = keys.bShift ? kFineTurnFast : kFineTurn;
        {
            CWriteGuard guard(stance.pOwner->m_lock);
            // SetRotation gets the full new angle, the one read plus or minus the turn, while the
            // X rotation is passed back unchanged.
            stance.pOwner->SetRotation(stance.pOwner->m_fRotX,
                                       stance.fTheta + (bLeft ? -fAngle : fAngle));
        }
        OwnerPlaced(*stance.pOwner);
        return true;
    }
    // An angle of exactly 0 asks for the default: a step of 10 degrees becomes 30 with Shift.
    if (fAngle == 0.0f) fAngle = keys.bShift ? 3.0f * fTurnStep : fTurnStep;
    OwnerStartWalkTo(stance.pos.x, stance.pos.y, stance.pos.z,
                     stance.fTheta + (bLeft ? -fAngle : fAngle), nTime, false);
    return true;
}

bool OwnerTurnAround(uint32_t nTime) {
    COwnerStance stance;
    if (!ReadOwner(stance)) return false;
    OwnerStartWalkTo(stance.pos.x, stance.pos.y, stance.pos.z, float(stance.fTheta + kPi), nTime,
                     false);
    return true;
}

float NextZoomFactor(float fFactor, bool bOut) {
    // The limit is tested before the step, so a result can pass it by less than one step: 0.25
    // becomes 0.15 and 2.45 becomes 2.55.
    if (bOut) return fFactor > 0.2f ? fFactor - 0.1f : fFactor;
    return fFactor < 2.5f ? fFactor + 0.1f : fFactor;
}

double NextNearPlane(double dNear, bool bOut) {
    if (bOut) return dNear > 2.0 ? dNear - 0.5 : dNear;
    return dNear + 0.5;
}

float WrapAzimuth(float fAzimuth) {
    const double dTwoPi = 2.0 * kPi;
    // fmod keeps the sign of its first argument: -0.5 stays -0.5 and needs the added 2 pi to
    // become about 5.78.
    double a = std::fmod(double(fAzimuth), dTwoPi);
    if (a < 0.0) a += dTwoPi;
    return float(a);
}

float FollowZoomShare(const CFollowSettings& settings) {
    const float fRange = kFollowElevationMax - settings.fLowerBound;
    // A lower bound of 110 or more leaves no range to divide by, so the share counts as full. The
    // defaults give 70 / 110, about 0.64.
    if (fRange <= 0.0f) return 1.0f;
    return (settings.fZoom - settings.fLowerBound) / fRange;
}

// ---- the view's members ----

bool CTessarandView::CtrlHeld() { return ViewKeyHeld(kVkControl); }

void CTessarandView::StepForward(uint32_t nTime) {
    OwnerKeyStep(EOwnerStep::Forward, {m_bShift, CtrlHeld()}, nTime);
}

void CTessarandView::StepBackward(uint32_t nTime) {
    OwnerKeyStep(EOwnerStep::Backward, {m_bShift, CtrlHeld()}, nTime);
}

void CTessarandView::SideStep(uint32_t nTime, bool bRight) {
    OwnerKeyStep(bRight ? EOwnerStep::Right : EOwnerStep::Left, {m_bShift, CtrlHeld()}, nTime);
}

void CTessarandView::TurnLeft(uint32_t nTime, float fAngle) {
    OwnerKeyTurn(fAngle, true, {m_bShift, CtrlHeld()}, m_fTurnStep, nTime);
}

void CTessarandView::TurnRight(uint32_t nTime, float fAngle) {
    OwnerKeyTurn(fAngle, false, {m_bShift, CtrlHeld()}, m_fTurnStep, nTime);
}

void CTessarandView::TurnAround(uint32_t nTime) { OwnerTurnAround(nTime); }

void CTessarandView::Zoom(bool bOut) {
    if (!m_services.RoomShown() || ActorsPort()->StudioOpen()) return;
    CScene* pScene = TheScene();
    if (!pScene) return;
    if (!pScene->m_bRoomCamera) {
        OwnerTiltCamera(bOut ? -kZoomTilt : kZoomTilt);
        return;
    }
    CSceneState& state = SceneState();
    // Zooming out raises the cap without an upper limit; zooming in has no effect once it is 20 or
    // lower.
    if (pScene->m_nCameraKind == kStageTracking) {
        if (bOut)
            state.fTrackHeightCap += kTrackZoomStep;
        else if (state.fTrackHeightCap > 20.0f)
            state.fTrackHeightCap -= kTrackZoomStep;
        // The camera jumps to the new distance.
        const double dCamMove = std::exchange(state.dCamMove, 0.0);
        // dCamMove is 0 for this call alone; later moves find the former value again.
        pScene->OptiCam(nullptr, true);
        state.dCamMove = dCamMove;
        return;
    }
    if (CScene::Busy()) return;
    const CRendererExports* pPlugin = RendererPlugin();
    if (pPlugin && pPlugin->Init) {
        // The new factor is derived from the current one, so the plug-in must offer both reading
        // and setting.
        if (!pPlugin->GetProjection || !pPlugin->SetProjection) return;
        float afProjection[4] = {};
        pPlugin->GetProjection(&afProjection[0], &afProjection[1], &afProjection[2],
                               &afProjection[3]);
        pPlugin->SetProjection(NextZoomFactor(afProjection[0], bOut), FLT_MAX, FLT_MAX, FLT_MAX);
    } else {
        std::array<double, 6> frustum = m_services.SceneFrustum();
        frustum[4] = NextNearPlane(frustum[4], bOut);
        m_services.SetSceneFrustum(frustum);
        UpdateProjection();
        // The saved background belongs to the former projection and must not be reused.
        state.bBackgroundSaved = false;
    }
    m_services.RenderFull();
}

void CTessarandView::ApplyFollowZoom() {
    // With the default settings p is about 0.636, which gives a plug-in factor of about 0.95 or a
    // near plane of about 12.1.
    const float p = FollowZoomShare(FollowSettings());
    const CRendererExports* pPlugin = RendererPlugin();
    if (pPlugin && pPlugin->Init) {
        const float fFactor = p < 0.2f ? 0.2f : p > 1.5f ? 1.5f : 1.5f * p;
        if (pPlugin->SetProjection) pPlugin->SetProjection(fFactor, FLT_MAX, FLT_MAX, FLT_MAX);
    } else {
        std::array<double, 6> frustum = m_services.SceneFrustum();
        frustum[4] = (1.0 - double(p)) * 25.0 + 3.0;
        m_services.SetSceneFrustum(frustum);
        UpdateProjection();
        SceneState().bBackgroundSaved = false;
    }
    m_services.RenderFull();
}
