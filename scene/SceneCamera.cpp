// The camera: first person or stage mode, the choice between the room's cameras, the tracking
// view and the chase view, the automatic choice of the camera that shows the own actor best, and
// the hand-over of views and projections to the renderer. The software rasteriser takes views
// directly; projections go through the view, which scales them to the window.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "geometry/Matrix.h"
#include "rooms/Region.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"
#include "scene/raster/SoftRenderer.h"
#include "script/runtime/Poly.h"

namespace {

constexpr uint32_t kResGameModeNoStage = 972;
constexpr int32_t kViewMessageFlags = 65;
// The head shows when its measured area is above this.
constexpr int32_t kShownArea = 5;
// An area that ProjectBoxArea reports with result 1 is divided by this before it is compared. With
// kShownArea at 5, such an area needs at least 768 to count as shown, since 768 / 128 is 6 and 767
// / 128 is 5.
constexpr int32_t kPartlyShownDivisor = 128;
constexpr float kStageHeightCap = 1000.0f;

// The view matrix of a camera's points; the look point comes first, as for the room's views.
void MakeViewMatrix(SceneView& view) {
    CMatrix m;
    LookAtMatrix(view.m_vTarget, view.m_vEye, view.m_vUp, m);
    std::copy(std::begin(m.m), std::end(m.m), std::begin(view.m_afMatrix));
}

// A negative region means the actor's region is not known, and it passes, so the area measurement
// alone decides. Numbers from 256 up have no bit in the set and are refused. Region 10 is tested
// in byte 1, bit 2.
bool AllowsRegion(const SceneView& view, int32_t nRegion) {
    if (nRegion < 0) return true;
    if (nRegion >= 256) return false;
    return (view.m_abRegions[nRegion / 8] >> (nRegion % 8)) & 1;
}

// Numbers outside 0 to 255 are dropped without notice, which keeps the write inside the bit set.
// AllowsRegion uses the same bit layout, so the two must change together.
void SetRegionBit(SceneView& view, int32_t nRegion) {
    if (nRegion < 0 || nRegion >= 256) return;
    view.m_abRegions[nRegion / 8] |= uint8_t(1u << (nRegion % 8));
}

}  // namespace

// ---- applying views ----

// The plug-in gets the matrix with the points of the own actor's eye camera, whatever view the
// matrix was made from.
void CScene::ApplyView(const float* pMatrix) {
    // The plug-in takes precedence: when there is one, the software renderer's matrix is not
    // touched. With neither present the call does nothing.
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        COwnerEyeCamera eye;
        ActorsPort()->OwnerEyeCamera(eye);
        const float ae[3] = {eye.m_vEye.x, eye.m_vEye.y, eye.m_vEye.z},
                    at[3] = {eye.m_vTarget.x, eye.m_vTarget.y, eye.m_vTarget.z},
                    au[3] = {eye.m_vUp.x, eye.m_vUp.y, eye.m_vUp.z};
        pPlugin->SetViewTransform(pMatrix, ae, at, au);
        return;
    }
    if (CSoftRenderer* pRenderer = TheSoftRenderer()) pRenderer->SetViewMatrix(pMatrix);
}

// Puts the view that belongs on screen back into the renderer. The measuring methods overwrite the
// renderer's view and projection and rely on this call to undo that, so it must depend only on the
// current camera state.
void CScene::ApplyCamera() {
    if (m_bRoomCamera && m_pCurCameraView) {
        ApplyView(m_pCurCameraView->m_afMatrix);
        ShellPort()->SetProjectionFrustum(m_adCurProjection, 1);
        return;
    }
    // Reached in first person, and also in stage mode while no view is current. If the eye camera
    // cannot be had, the renderer keeps the view it has.
    COwnerEyeCamera eye;
    if (!ActorsPort()->OwnerEyeCamera(eye)) return;
    ApplyView(eye.m_afMatrix.data());
    ShellPort()->SetProjectionFrustum(eye.m_adFrustum, 1);
}

// If neither a plug-in nor a current room view nor an eye camera can answer, the three outputs
// stay as the caller set them, so callers should initialise them.
void CScene::GetView(CVector& vEye, CVector& vTarget, CVector& vUp) const {
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        float ae[3] = {}, at[3] = {}, au[3] = {};
        pPlugin->GetView(ae, at, au);
        vEye = CVector{ae[0], ae[1], ae[2]};
        vTarget = CVector{at[0], at[1], at[2]};
        vUp = CVector{au[0], au[1], au[2]};
        return;
    }
    if (m_bRoomCamera && m_pCurCameraView) {
        vEye = m_pCurCameraView->m_vEye;
        vTarget = m_pCurCameraView->m_vTarget;
        vUp = m_pCurCameraView->m_vUp;
        return;
    }
    COwnerEyeCamera eye;
    if (!ActorsPort()->OwnerEyeCamera(eye)) return;
    vEye = eye.m_vEye;
    vTarget = eye.m_vTarget;
    vUp = eye.m_vUp;
}

// The pointer refers to the scene state or to the room's own array and is not owned by the caller.
// It goes stale when the room's cameras are replaced, and the two built-in records are rewritten
// in place when their views are updated.
const SceneView* CScene::CameraView(int32_t nCamera) const {
    // The built-in numbers are tested before the range check, because they do not index the room's
    // array.
    if (nCamera == kCameraTracking) return &SceneState().trackView;
    if (nCamera == kCameraChase) return &SceneState().chaseView;
    if (!m_pRoom || nCamera < 0 || nCamera >= m_pRoom->m_nCameras ||
        size_t(nCamera) >= m_pRoom->m_pCameras.size())
        return nullptr;
    return &m_pRoom->m_pCameras[size_t(nCamera)];
}

// Only records the choice: nothing reaches the renderer until ApplyCamera or MoveCamera runs. With
// a null view the former projection stays in m_adCurProjection.
void CScene::MakeCurrent(int32_t nCamera, const SceneView* pView) {
    m_nCurCamera = nCamera;
    m_pCurCameraView = pView;
    if (pView) m_adCurProjection = ViewFrustum(*pView);
}

void CScene::StartRoomSounds() {
    if (m_pRoom) m_pRoom->StartSoundSources();
}

void CScene::RefreshBuiltInView() {
    // Only a chase view that is on screen needs redrawing. MakeCurrent is repeated although the
    // number is the same, so that the projection is derived again from the changed record.
    if (!m_bRoomCamera || m_nCurCamera != kCameraChase) return;
    MakeCurrent(kCameraChase, &SceneState().chaseView);
    ApplyCamera();
    StartRoomSounds();
    Render(0);
}

// Callers run this before they switch, so the routine still finds the old camera current. A
// routine number of 0 means there is none, and the routine's result is discarded.
void CScene::RunViewChangeHook() {
    uint32_t nRoutine = SpacesPort()->ViewChangeRoutine();
    if (!nRoutine) return;
    CPoly result;
    ScriptPort()->CallFunction(nRoutine, result, 0, nullptr);
}

// ---- the built-in views ----

void CScene::UpdateFollowView() {
    CSceneState& state = SceneState();
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    // The region kept in the scene state is preferred, and a negative one makes the actors' side
    // look it up. PlaceChaseView does the same.
    int32_t nRegion = state.nOwnerRegion;
    if (nRegion < 0) nRegion = pActors->OwnerFindRegion(0);
    SceneView& view = state.trackView;
    // The plug-in draws the actor from closer and lower.
    bool bBound = ScenePort()->RendererBound();
    // On failure the matrix and the region set are not remade. On success the points must be
    // filled in first, because the matrix is built from them.
    if (!pActors->OwnerFollowView(bBound ? 200.0f : state.fTrackHeightCap, bBound ? 150.0f : -1.0f,
                                  view.m_vEye, view.m_vTarget, view.m_vUp))
        return;
    MakeViewMatrix(view);
    SetViewRegions(view, nRegion);
}

void CScene::SetViewRegions(SceneView& view, int32_t nRegion) const {
    // The set is rebuilt from nothing, so regions seen from the actor's former place do not
    // linger. For region 3 that sees 4 and 9, byte 0 becomes 0x18 and byte 1 becomes 0x02.
    std::fill(std::begin(view.m_abRegions), std::end(view.m_abRegions), uint8_t(0));
    // An unknown region leaves the set empty, and AllowsRegion then refuses every region number
    // from 0 up for this view.
    if (nRegion < 0) return;
    SetRegionBit(view, nRegion);
    if (!m_pRoom || size_t(nRegion) >= m_pRoom->m_pRegions.size()) return;
    const CRegion& region = m_pRoom->m_pRegions[size_t(nRegion)];
    for (int32_t n = 0; n < int32_t(m_pRoom->m_pRegions.size()); ++n)
        if (region.SeesRegion(n)) SetRegionBit(view, n);
}

// bUpdate also decides whether a chase view on screen is redrawn at once. SetOwnerStageMode passes
// false, because it makes the view current and renders by itself afterwards.
bool CScene::PlaceChaseView(bool bUpdate) {
    SceneView& view = SceneState().chaseView;
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    if (!pActors->OwnerPlaceFollowCamera(bUpdate, view.m_vEye, view.m_vTarget, view.m_vUp))
        return false;
    MakeViewMatrix(view);
    // The passes draw only the regions of a view record's set: without the own actor's, the
    // chase view would show an empty frame.
    int32_t nRegion = SceneState().nOwnerRegion;
    if (nRegion < 0) nRegion = pActors->OwnerFindRegion(0);
    SetViewRegions(view, nRegion);
    if (bUpdate) RefreshBuiltInView();
    return true;
}

// ---- measuring ----

bool CScene::ActorInfo(const CActor* pActor, CActorSceneInfo& info) const {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    // A null actor stands for the own actor throughout the measuring methods. The answer is false
    // when there is no such actor or its scene data cannot be had.
    if (!pActor) pActor = pActors->OwnerActor();
    return pActor && pActors->ActorSceneInfo(pActor, info);
}

int32_t CScene::MeasureActor(const SceneView& view, const std::array<double, 6>& proj,
                             const CActorSceneInfo& info, bool bDivide) {
    // Measuring works through the live renderer, so the measured view stays set there on return,
    // even when the result is 0. A caller that measures any view but the current one must call
    // ApplyCamera afterwards.
    ApplyView(view.m_afMatrix);
    ShellPort()->SetProjectionFrustum(proj, 1);
    CSoftRenderer* pRenderer = TheSoftRenderer();
    const CRendererExports* pPlugin = RendererPlugin();
    if ((!pRenderer && !pPlugin) || info.m_partCorners.empty()) return 0;
    // The head's box: the bounds of the first part's corners.
    float afBox[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const CVector& c : info.m_partCorners.front()) {
        const float v[3] = {c.x, c.y, c.z};
        for (int k = 0; k < 3; ++k) {
            afBox[k] = std::min(afBox[k], v[k]);
            afBox[k + 3] = std::max(afBox[k + 3], v[k]);
        }
    }
    // The plug-in measures the clipped box itself.
    if (pPlugin) return int32_t(pPlugin->BBoxClippedSize(&afBox[0], &afBox[3]));
    int32_t nArea = 0;
    int nResult = pRenderer->ProjectBoxArea(afBox, nArea);
    // This makes a camera with the whole head in view win over one that has it cut off: a cut area
    // of 6000 counts as 46 and loses to a whole area of 50. The plug-in's figure above is returned
    // without this division.
    if (bDivide && nResult == 1) nArea /= kPartlyShownDivisor;
    return nArea;
}

bool CScene::CameraShowsOwner(int32_t nCamera) {
    try {
        const SceneView* pView = CameraView(nCamera);
        CActorSceneInfo info;
        if (!pView || !ActorInfo(nullptr, info)) return false;
        if (!AllowsRegion(*pView, info.m_nRegion)) return false;
        int32_t nArea = MeasureActor(*pView, ViewFrustum(*pView), info, true);
        // The returns above leave before the renderer is touched. From here on the measured view
        // must be replaced before anything draws.
        ApplyCamera();
        return nArea > kShownArea;
    } catch (...) {
        DebugLogText("C COV\n");
        return false;
    }
}

int CScene::CurrentCameraShowsActor(const CActor* pActor) {
    // In first person there is no stage camera to judge, so the answer is yes and no change of
    // camera is prompted.
    if (!m_bRoomCamera) return 1;
    if (!m_pCurCameraView || m_nCurCamera < 0) return 0;
    try {
        CActorSceneInfo info;
        if (!ActorInfo(pActor, info)) return 0;
        if (!AllowsRegion(*m_pCurCameraView, info.m_nRegion)) return 0;
        // The area is not divided here, so the current camera is judged more leniently than a
        // candidate: a cut area of 300 still counts as shown, while CameraShowsOwner would get 300
        // / 128 = 2 and refuse. The view measured is the current one, so none has to be restored.
        return MeasureActor(*m_pCurCameraView, m_adCurProjection, info, false) > kShownArea;
    } catch (...) {
        DebugLogText("C CCV\n");
        return 0;
    }
}

int32_t CScene::FindBestCamera(const CActor* pActor) {
    try {
        CActorSceneInfo info;
        if (!m_pRoom || !ActorInfo(pActor, info)) return -1;
        int32_t nBest = -1;
        int32_t nBestArea = 0;
        bool bMeasured = false;
        for (int32_t n = 0; n < m_pRoom->m_nCameras; ++n) {
            const SceneView* pView = CameraView(n);
            if (!pView || !AllowsRegion(*pView, info.m_nRegion)) continue;
            bMeasured = true;
            int32_t nArea = MeasureActor(*pView, ViewFrustum(*pView), info, true);
            // The comparison is strict, so the lowest number wins a tie and a camera with area 0
            // is not chosen. kShownArea is not applied: an area of 1 is enough if no camera does
            // better. With no candidate the answer stays -1, which SetCamera turns into the chase
            // view.
            if (nArea > nBestArea) {
                nBest = n;
                nBestArea = nArea;
            }
        }
        // Restoring is needed only if some view was measured. In stage mode with no current view
        // it is left out, since ApplyCamera would then put up the eye camera.
        if (bMeasured && (!m_bRoomCamera || m_pCurCameraView)) ApplyCamera();
        return nBest;
    } catch (...) {
        DebugLogText("C Sc::FC\n");
        return 0;
    }
}

// ---- choosing cameras ----

int CScene::OtherView(const CActor* pActor) {
    if (!m_bRoomCamera) return 0;
    try {
        CActorSceneInfo info;
        bool bInfo = ActorInfo(pActor, info);
        int32_t nCameras = m_pRoom ? m_pRoom->m_nCameras : 0;
        if (nCameras <= 0) return 0;
        // Starts from the current room camera, or from -1 when a built-in view is current, so that
        // the first one tried is camera 0.
        int32_t n = m_nCurCamera >= 0 && m_nCurCamera < nCameras ? m_nCurCamera : -1;
        for (int32_t nTry = 0; nTry <= nCameras; ++nTry) {
            n = (n + 1) % nCameras;
            // Back at the start, no other camera shows the actor. With three cameras and camera 1
            // current, the order is 2, 0, then 1, which ends the search. When a built-in view is
            // current this test does not match, and the count of tries ends the loop.
            if (n == m_nCurCamera) {
                ApplyCamera();
                return 0;
            }
            const SceneView* pView = CameraView(n);
            if (!pView || !bInfo || !AllowsRegion(*pView, info.m_nRegion)) continue;
            // Any area but 0 will do here, and cut areas are not divided, so stepping through the
            // cameras accepts views that the automatic choice would pass over.
            if (MeasureActor(*pView, ViewFrustum(*pView), info, false) != 0) {
                RunViewChangeHook();
                SetCamera(n, false, true);
                return 1;
            }
        }
        // The views measured are not the one on screen.
        ApplyCamera();
        return 0;
    } catch (...) {
        DebugLogText("C CScene::OtherView\n");
        return 0;
    }
}

int32_t CScene::TryCamera(int32_t nCamera) {
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    if (!pActors->OwnerActor()) return -1;
    // The camera already current is accepted without being measured.
    if (nCamera == m_nCurCamera) return nCamera;
    try {
        bool bShown = false;
        const SceneView* pView = nCamera >= 0 ? CameraView(nCamera) : nullptr;
        CActorSceneInfo info;
        if (pView && ActorInfo(nullptr, info)) {
            if (AllowsRegion(*pView, info.m_nRegion))
                bShown = MeasureActor(*pView, ViewFrustum(*pView), info, true) > kShownArea;
            // Comes before both outcomes, so that a move to the new camera, or the automatic
            // choice below, starts with the on-screen view in the renderer.
            ApplyCamera();
        }
        if (bShown) {
            RunViewChangeHook();
            // The camera now current, as on every other path (SetCamera answers the previous).
            SetCamera(nCamera, true, true);
            return m_nCurCamera;
        }
    } catch (...) {
        DebugLogText("C CScene::TryCamera\n");
    }
    // Reached when the wanted camera does not show the actor, does not exist or failed to be
    // measured. OptiCam may leave things as they are, for instance when the automatic camera is
    // off.
    OptiCam(nullptr, false);
    return m_nCurCamera;
}

bool CScene::OwnerWindowPoint(int32_t& x, int32_t& y) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    CActorSceneInfo info;
    if (const CRendererExports* pPlugin = RendererPlugin()) {
        if (!ActorInfo(nullptr, info)) return false;
        const float afPoint[3] = {info.m_vPos.x, info.m_vPos.y, info.m_vPos.z};
        float afScreen[2] = {0, 0};
        if (!pPlugin->TransProject(afPoint, afScreen)) return false;
        // Written as a negated comparison so that NaN is refused as well. The check must come
        // before the casts, because converting a float outside the integer's range is undefined.
        if (!(std::fabs(afScreen[0]) <= 1e6f) || !(std::fabs(afScreen[1]) <= 1e6f)) return false;
        x = int32_t(afScreen[0]);
        y = int32_t(afScreen[1]);
        return true;
    }
    if (!pRenderer || !pRenderer->HasTarget() || !ActorInfo(nullptr, info)) return false;
    float ex, ey, ez, ew, px, py, pz, pw;
    pRenderer->TransformPoint(info.m_vPos.x, info.m_vPos.y, info.m_vPos.z, 1.0f, ex, ey, ez, ew);
    pRenderer->ProjectPoint(ex, ey, ez, ew, px, py, pz, pw);
    // A point at or behind the eye has no usable quotient, so the division below is done only for
    // a clearly positive w. NaN fails this test too.
    if (!(pw > 0.001f)) return false;
    double dx = double(px) / pw, dy = double(py) / pw;
    if (!std::isfinite(dx) || !std::isfinite(dy) || std::fabs(dx) > 1e6 || std::fabs(dy) > 1e6)
        return false;
    // The projected point is relative to the window's centre with y upwards, while window points
    // count from the top left with y downwards. In a window of 640 by 480, dx 100 and dy 50 give x
    // 420 and y 190.
    x = int32_t(pRenderer->m_nWidth / 2 + dx);
    y = int32_t(pRenderer->m_nHeight / 2 - dy);
    return true;
}

void CScene::OptiCam(const CActor* pActor, bool bForce) {
    if (!m_bAutoCamera || !m_bRoomCamera) return;
    try {
        CSceneState& state = SceneState();
        if (m_nCameraKind == kStageRoomCamera || m_nCameraKind == kStageChase) {
            // The camera stays while it still shows the actor, which avoids needless switching.
            // Otherwise the best room camera is taken, and if FindBestCamera answers -1, SetCamera
            // goes to the chase view.
            if (bForce || !CurrentCameraShowsActor(pActor)) {
                RunViewChangeHook();
                SetCamera(FindBestCamera(pActor), false, true);
            }
            return;
        }
        if (m_nCameraKind != kStageTracking) return;
        // With no current view there is nothing to move from, so the tracking view is put up
        // directly.
        if (!m_pCurCameraView) {
            UpdateFollowView();
            MakeCurrent(kCameraTracking, &state.trackView);
            ApplyCamera();
            Render(0);
            return;
        }
        // A square of 50 pixels about the own actor's window point, projected by whichever
        // renderer draws, stands for its screen box.
        int32_t x = 0, y = 0;
        bool bMissing = !OwnerWindowPoint(x, y);
        CSoftRenderer* pRenderer = TheSoftRenderer();
        int32_t nWidth = pRenderer ? pRenderer->m_nWidth : 0;
        int32_t nHeight = pRenderer ? pRenderer->m_nHeight : 0;
        // The square must keep clear of the margins. With a horizontal margin of 100 and a width
        // of 640, x may lie from 150 to 490 before the view is aimed again.
        bool bOutside = !bMissing && (x - 50 < m_nCamMarginX || y - 50 < m_nCamMarginY ||
                                      x + 50 > nWidth - m_nCamMarginX ||
                                      y + 50 > nHeight - m_nCamMarginY);
        if (!bForce && !bMissing && !bOutside) return;
        // A copy is needed because UpdateFollowView overwrites the record in place, and the move
        // needs the old points as its start.
        SceneView old = state.trackView;
        UpdateFollowView();
        const SceneView& now = state.trackView;
        MakeCurrent(kCameraTracking, &now);
        // When MoveCamera answers false, the new view has not been put up by a move and must be
        // applied here.
        if (!MoveCamera(old.m_vEye, old.m_vTarget, old.m_vUp, ViewFrustum(old), now.m_vEye,
                        now.m_vTarget, now.m_vUp, ViewFrustum(now)))
            ApplyCamera();
        Render(0);
    } catch (...) {
        DebugLogText("C CScene::OptiCam\n");
    }
}

int32_t CScene::SetCamera(int32_t nCamera, bool bForce, bool bSmooth) {
    int32_t nPrevious = m_nCurCamera;
    // A negative number or kCameraStored selects the chase view. This path answers the camera now
    // current, unlike the others, which answer the previous one.
    if (nCamera < 0 || nCamera == kCameraStored) {
        SetOwnerStageMode(true, kStageChase, false, -1, false);
        return m_nCurCamera;
    }
    // Coming from first person or from the tracking view takes the full mode change, which also
    // creates and shows the actor. bForce is passed on as bDirect, so a forced camera is taken
    // unmeasured and without a move.
    if (!m_bRoomCamera || m_nCurCamera == kCameraTracking) {
        SetOwnerStageMode(true, kStageRoomCamera, bForce, nCamera, false);
        return nPrevious;
    }
    if (!bForce && nCamera == m_nCurCamera) return nPrevious;
    const SceneView* pView = CameraView(nCamera);
    // A number beyond the room's cameras selects nothing.
    if (!pView) return nPrevious;
    // Must be read before MakeCurrent replaces the pointer, since the move starts from this view.
    const SceneView* pPrevView = m_pCurCameraView;
    MakeCurrent(nCamera, pView);
    bool bMoved = false;
    if (bSmooth && nPrevious >= 0 && pPrevView)
        bMoved = MoveCamera(pPrevView->m_vEye, pPrevView->m_vTarget, pPrevView->m_vUp,
                            ViewFrustum(*pPrevView), pView->m_vEye, pView->m_vTarget,
                            pView->m_vUp, m_adCurProjection);
    if (!bMoved) ApplyCamera();
    m_nCameraKind = kStageRoomCamera;
    StartRoomSounds();
    Render(0);
    return nPrevious;
}

void CScene::ApplyOwnerStageMode(int32_t nCamera) {
    bool bOn = SettingsRead("Owner", "OwnerStageMode", "1") == "1";
    int32_t nType = std::atoi(SettingsRead("Owner", "OwnerStageModeType", "2").c_str());
    // A stored type the camera does not know is taken as the default, the chase view.
    if (nType < kStageRoomCamera || nType > kStageChase) nType = kStageChase;
    // kCameraStored asks for the stored mode with a camera chosen by measuring. Any other number
    // is a direct request and is handed on as it is. Nothing is saved, because the values have
    // just come from the settings.
    bool bDirect = nCamera != kCameraStored;
    SetOwnerStageMode(bOn, nType, bDirect, bDirect ? nCamera : -1, false);
    // SetOwnerStageMode places the chase view without the update flag. This second placing updates
    // it and, if the chase view is current, redraws it.
    if (nType == kStageChase && ActorsPort()->OwnerActor()) PlaceChaseView(true);
}

void CScene::SaveStageMode() {
    RegPutString("Owner", "OwnerStageMode", m_bRoomCamera ? "1" : "0");
    // Leaving stage mode does not reset m_nCameraKind, so the last kind is stored along with "0"
    // and is still there when the mode is next read.
    RegPutString("Owner", "OwnerStageModeType", std::to_string(m_nCameraKind));
}

int CScene::SetOwnerStageMode(bool bOn, int32_t nType, bool bDirect, int32_t nCamera,
                              bool bSave) {
    CSceneState& state = SceneState();
    std::shared_ptr<IActorsPort> pActors = ActorsPort();
    // Game mode blocks only switching on; a return to first person still goes through. This is the
    // one path that answers 0.
    if (bOn && SpacesPort()->GameMode()) {
        ShellPort()->SetViewMessage(LoadResourceString(kResGameModeNoStage).value_or(""),
                                    kViewMessageFlags);
        return 0;
    }
    if (!bOn)
        if (CActor* pOwner = pActors->OwnerActor()) pActors->DeleteActorBalloon(pOwner);
    RunViewChangeHook();
    state.fTrackHeightCap = kStageHeightCap;
    const bool bWasOn = m_bRoomCamera;
    // Taken before anything changes. It stays null when coming from first person, and the move
    // then starts from the eye camera instead.
    const SceneView* pPrevView = bWasOn ? m_pCurCameraView : nullptr;
    const bool bBound = ScenePort()->RendererBound();
    if (nType < kStageRoomCamera || nType > kStageChase) nType = kStageChase;

    if (bOn) {
        // The tracking view is already up, so it is only aimed again from its old points. The
        // actor and the choice of camera need no work.
        if (bWasOn && nType == kStageTracking && m_nCurCamera == kCameraTracking &&
            m_pCurCameraView) {
            SceneView old = state.trackView;
            UpdateFollowView();
            const SceneView& now = state.trackView;
            MakeCurrent(kCameraTracking, &now);
            bool bMoved = MoveCamera(old.m_vEye, old.m_vTarget, old.m_vUp, ViewFrustum(old),
                                     now.m_vEye, now.m_vTarget, now.m_vUp, ViewFrustum(now));
            if (!bBound && !bMoved) ApplyCamera();
            m_nCameraKind = kStageTracking;
        } else {
            if (bWasOn && nType == kStageRoomCamera) {
                if (nCamera == -1) {
                    // Camera -1 while stage mode is on means the next room camera that shows the
                    // actor. OtherView has then already switched, so the test below usually
                    // returns at once. If it finds none, the call repeats with the tracking kind,
                    // which cannot enter this branch again.
                    if (!OtherView(nullptr))
                        return SetOwnerStageMode(true, kStageTracking, bDirect, -1, bSave);
                    nCamera = m_nCurCamera;
                }
                if (nCamera == m_nCurCamera && m_nCameraKind == kStageRoomCamera) {
                    if (bSave) SaveStageMode();
                    return 1;
                }
            }
            // The actor must exist before cameras are measured, because ActorInfo fails without
            // one and no camera would qualify.
            if (!pActors->OwnerActor()) pActors->OwnerCreateActor();
            pActors->OwnerFindRegion(0);
            if (CActor* pOwner = pActors->OwnerActor())
                pActors->ActorSetVisible(pOwner, true, false);

            int32_t nChosen = -1;
            int32_t nNewType = nType;
            if (nType == kStageRoomCamera) {
                if (nCamera == -1) {
                    nChosen = FindBestCamera(nullptr);
                    if (bWasOn && m_nCameraKind == kStageRoomCamera && nChosen >= 0 &&
                        nChosen == m_nCurCamera) {
                        if (bSave) SaveStageMode();
                        return 1;
                    }
                    // A direct request settles for camera 0 even if it does not show the actor,
                    // provided the room has one. Otherwise -1 leads to the chase view.
                    if (nChosen < 0) nChosen = bDirect && CameraView(0) ? 0 : -1;
                } else if (bDirect || CameraShowsOwner(nCamera) ||
                           m_nCameraKind == kStageTracking) {
                    nChosen = nCamera;
                }
                // A number the room has no camera for falls back to the chase view.
                if (!CameraView(nChosen) || nChosen == kCameraTracking || nChosen == kCameraChase)
                    nChosen = -1;
                if (nChosen < 0) nNewType = kStageChase;
            }
            const SceneView* pView = nullptr;
            // The built-in records are filled before MakeCurrent, which derives the current
            // projection from the record.
            if (nNewType == kStageTracking) {
                UpdateFollowView();
                nChosen = kCameraTracking;
            } else if (nNewType == kStageChase) {
                PlaceChaseView(false);
                nChosen = kCameraChase;
            }
            pView = CameraView(nChosen);
            MakeCurrent(nChosen, pView);
            m_nCameraKind = nNewType;
            // Set before ApplyCamera, which would otherwise put up the eye camera.
            m_bRoomCamera = true;
            bool bMoved = false;
            if (!bDirect && pView) {
                if (pPrevView) {
                    bMoved = MoveCamera(pPrevView->m_vEye, pPrevView->m_vTarget, pPrevView->m_vUp,
                                        ViewFrustum(*pPrevView), pView->m_vEye, pView->m_vTarget,
                                        pView->m_vUp, m_adCurProjection);
                } else {
                    COwnerEyeCamera eye;
                    if (pActors->OwnerEyeCamera(eye))
                        bMoved = MoveCamera(eye.m_vEye, eye.m_vTarget, eye.m_vUp, eye.m_adFrustum,
                                            pView->m_vEye, pView->m_vTarget, pView->m_vUp,
                                            m_adCurProjection);
                }
            }
            if (!bBound && !bMoved) ApplyCamera();
        }
    } else if (bWasOn) {
        // Cleared first, so that ApplyCamera below picks the eye camera. The camera number and
        // view pointer stay set but are ignored while this is false.
        m_bRoomCamera = false;
        bool bMoved = false;
        if (pPrevView) {
            // The eye camera is brought up to date before it is read, since its points are the end
            // of the move.
            pActors->OwnerUpdateEyeCamera(false);
            COwnerEyeCamera eye;
            if (pActors->OwnerEyeCamera(eye))
                bMoved = MoveCamera(pPrevView->m_vEye, pPrevView->m_vTarget, pPrevView->m_vUp,
                                    ViewFrustum(*pPrevView), eye.m_vEye, eye.m_vTarget,
                                    eye.m_vUp, eye.m_adFrustum);
        }
        if (!bBound)
            if (CActor* pOwner = pActors->OwnerActor())
                pActors->ActorSetVisible(pOwner, false, false);
        // Updated again after the actor's visibility has changed, so that ApplyCamera reads the
        // eye camera as it stands now.
        pActors->OwnerUpdateEyeCamera(false);
        if (!bBound && !bMoved) ApplyCamera();
    }
    // Switching off when the mode is already off changes no view, yet it still comes here to save,
    // start the room's sounds and render.
    if (bSave) SaveStageMode();
    StartRoomSounds();
    Render(0);
    return 1;
}
