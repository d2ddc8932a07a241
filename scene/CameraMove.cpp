// The smooth camera move: frames drawn from one view to another, the eye, look point and up
// point interpolated, the look direction swung along an arc when the heading changes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "geometry/Matrix.h"
#include "geometry/Quaternion.h"
#include "geometry/VectorOps.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "scene/plugin/RendererBinding.h"

namespace {

// Compared with the distance between the two eye points only; the turn does not count towards it.
constexpr double kMaxMoveDistance = 6000.0;
constexpr double kTurnWeight = 3000.0;
constexpr double kShortestMoveMs = 1000.0;
constexpr double kLongestMoveMs = 3000.0;
constexpr double kArcThreshold = 0.001;
constexpr size_t kSoftwareVariant = 0;
constexpr size_t kPluginVariant = 1;

// The heading of a look direction in the x-z plane, 0..2 pi.
double Heading(const CVector& from, const CVector& to) {
    // atan2 gives -pi to pi, so a look straight along negative z comes out as -pi/2 and is
    // returned as 3 pi/2.
    double h = std::atan2(double(to.z) - from.z, double(to.x) - from.x);
    return h < 0.0 ? h + 2.0 * std::numbers::pi : h;
}

CQuaternion Orientation(const CVector& eye, const CVector& target, const CVector& up) {
    CMatrix m;
    LookAtMatrix(target, eye, up, m);
    CQuaternion q;
    MatrixToQuaternion(q, m);
    return q;
}

// eye + (point - eye + offset) set to the length.
CVector Swing(const CVector& eye, const CVector& point, const CVector& offset, double dLength) {
    CVector rel;
    VecSub(point, eye, rel);
    VecAdd(rel, offset, rel);
    ScaleToLength(rel, float(dLength));
    CVector out;
    return VecAdd(eye, rel, out);
}

// The path of one move: its duration and the three points at a share w of it.
struct CCameraPath {
    CVector fromEye, fromTarget, fromUp, toEye, toTarget, toUp;
    double dDuration = 0.0, dLookFrom = 0.0, dLookTo = 0.0, dUpFrom = 0.0, dUpTo = 0.0;
    double hFrom = 0.0, hTo = 0.0;
    bool bArc = false;

    CCameraPath(const CVector& fe, const CVector& ft, const CVector& fu, const CVector& te,
                const CVector& tt, const CVector& tu, double dDistance, double dFactor)
        : fromEye(fe), fromTarget(ft), fromUp(fu), toEye(te), toTarget(tt), toUp(tu) {
        CQuaternion a = Orientation(fe, ft, fu);
        CQuaternion b = Orientation(te, tt, tu);
        // The dot product of the two orientations is 1 when they are equal and falls as they part,
        // which makes 1 - d a measure of the turn.
        const double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // Distance 2000, d = 0.5 and factor 1 give (2000 + 1500) / 2 = 1750 ms. Short moves are
        // stretched to one second and long ones held to three.
        dDuration = std::clamp((dDistance + (1.0 - d) * kTurnWeight) / 2.0 * dFactor,
                               kShortestMoveMs, kLongestMoveMs);
        dLookFrom = VecDistance(fe, ft);
        dLookTo = VecDistance(te, tt);
        dUpFrom = VecDistance(fe, fu);
        dUpTo = VecDistance(te, tu);
        hFrom = Heading(fe, ft);
        hTo = Heading(te, tt);
        // Takes the shorter way round: from 350 to 10 degrees hTo becomes 370, a turn of 20 rather
        // than 340 back. Afterwards hTo may lie outside 0 to 2 pi, which sine and cosine accept.
        if (hTo - hFrom > std::numbers::pi) hTo -= 2.0 * std::numbers::pi;
        else if (hFrom - hTo > std::numbers::pi) hTo += 2.0 * std::numbers::pi;
        bArc = std::fabs(hTo - hFrom) >= kArcThreshold;
    }

    void At(double w, CVector& eye, CVector& target, CVector& up) const {
        VecLerp(fromEye, toEye, w, eye);
        VecLerp(fromTarget, toTarget, w, target);
        VecLerp(fromUp, toUp, w, up);
        // With the heading unchanged the straight interpolation is enough.
        if (!bArc) return;
        const double h = hFrom + (hTo - hFrom) * w;
        const double dLook = dLookFrom + (dLookTo - dLookFrom) * w;
        // The bulge is zero at both ends and largest halfway: for a look length of 400 it is 100
        // at w = 0.25, 200 at 0.5 and 0 at 1. The path therefore still starts and ends on the
        // given points.
        const double dBulge = (0.5 - std::fabs(0.5 - w)) * dLook;
        // The offset is horizontal and at right angles to the interpolated heading; at h = 0 it
        // points along positive z.
        const CVector offset{float(-dBulge * std::sin(h)), 0.0f, float(dBulge * std::cos(h))};
        // A straight line between two look points passes closer to the eye than either of them;
        // setting the interpolated length keeps the look distance from dipping in mid-turn.
        target = Swing(eye, target, offset, dLook);
        up = Swing(eye, up, offset, dUpFrom + (dUpTo - dUpFrom) * w);
    }
};

// Runs the frames of the path, the first one showing the progress the last move's first frame
// took, which it then remembers.
template <class Frame>
void RunCameraPath(const CCameraPath& path, uint32_t& nFirstFrame, Frame&& frame) {
    const uint64_t nStart = platform::TickCount64();
    // Copied before the loop, because nFirstFrame is overwritten after the first frame while the
    // offset must hold for the whole move. A stored 40 starts a move of 1000 ms at share 0.04.
    const double dOffset = nFirstFrame;
    double dElapsed = dOffset;
    bool bFirst = true;
    // The share stays below 1, so the final view is never drawn here and the caller has to set it.
    while (dElapsed < path.dDuration) {
        CVector eye, target, up;
        path.At(dElapsed / path.dDuration, eye, target, up);
        frame(eye, target, up, dElapsed / path.dDuration);
        const uint64_t nSince = platform::TickCount64() - nStart;
        if (bFirst) {
            nFirstFrame = uint32_t(std::min<uint64_t>(nSince, UINT32_MAX));
            bFirst = false;
        }
        // A clock that stands still must not hold the move forever.
        dElapsed = std::max(dElapsed + 1.0, dOffset + double(nSince));
    }
}

}  // namespace

int CScene::MoveCamera(const CVector& vFromEye, const CVector& vFromTarget,
                       const CVector& vFromUp, const std::array<double, 6>& fromProj,
                       const CVector& vToEye, const CVector& vToTarget, const CVector& vToUp,
                       const std::array<double, 6>& toProj) {
    if (const CRendererExports* pPlugin = RendererPlugin())
        return MoveCameraPlugin(*pPlugin, vFromEye, vFromTarget, vFromUp, vToEye, vToTarget,
                                vToUp);
    CSceneState& state = SceneState();
    const double dFactor = state.dCamMove;
    const double dDistance = VecDistance(vFromEye, vToEye);
    // Further than this the move would show nothing but a blur: it jumps.
    if (!(dFactor > 0.0) || !(dDistance <= kMaxMoveDistance)) return 0;

    // Raised only after the jump has been ruled out, so the early return leaves the count alone.
    ++state.nBusy;
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    if (pSound->SoundSwitch()) pSound->PlaySlotSound(kCameraMoveSound, false, nullptr);

    const CCameraPath path(vFromEye, vFromTarget, vFromUp, vToEye, vToTarget, vToUp, dDistance,
                           dFactor);
    int nResult = 1;
    try {
        // Each variant remembers its own first-frame time, as the two draw by different means.
        RunCameraPath(path, state.anFirstFrameMs[kSoftwareVariant],
                      [&](const CVector& eye, const CVector& target, const CVector& up, double w) {
                          CMatrix m;
                          LookAtMatrix(target, eye, up, m);
                          ApplyView(m.m);
                          // Only element 4 is interpolated, 10 to 20 giving 12.5 at w = 0.25; the
                          // other five take their target values from the first frame on.
                          std::array<double, 6> proj = toProj;
                          proj[4] = fromProj[4] + (toProj[4] - fromProj[4]) * w;
                          ShellPort()->SetProjectionFrustum(proj, 1);
                          --state.nBusy;
                          Render(0);
                          ++state.nBusy;
                      });
    } catch (...) {
        DebugLogText("C MoCa\n");
        nResult = 0;
    }
    // Sets the exact target view and projection, which the loop stops short of. After an exception
    // this is skipped and the result is 0.
    if (nResult) {
        CMatrix m;
        LookAtMatrix(vToTarget, vToEye, vToUp, m);
        ApplyView(m.m);
        ShellPort()->SetProjectionFrustum(toProj, 1);
        Render(0);
    }
    --state.nBusy;
    pSound->StopSlotSound(kCameraMoveSound);
    return nResult;
}

// The plug-in variant: the same path and timing, each frame's points handed to the plug-in's
// SetView; no busy count and no projection. It ends on the target points even without a move.
int CScene::MoveCameraPlugin(const CRendererExports& plugin, const CVector& vFromEye,
                             const CVector& vFromTarget, const CVector& vFromUp,
                             const CVector& vToEye, const CVector& vToTarget,
                             const CVector& vToUp) {
    CSceneState& state = SceneState();
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    auto setView = [&plugin](const CVector& eye, const CVector& target, const CVector& up) {
        // The points are copied into local arrays that exist only for the duration of the call.
        const float ae[3] = {eye.x, eye.y, eye.z}, at[3] = {target.x, target.y, target.z},
                    au[3] = {up.x, up.y, up.z};
        plugin.SetView(ae, at, au);
    };
    const double dFactor = state.dCamMove;
    const double dDistance = VecDistance(vFromEye, vToEye);
    // A NaN in either value fails this test, so the move is skipped and only the target view is
    // set.
    if (dFactor > 0.0 && dDistance <= kMaxMoveDistance) {
        if (pSound->SoundSwitch()) pSound->PlaySlotSound(kCameraMoveSound, false, nullptr);
        const CCameraPath path(vFromEye, vFromTarget, vFromUp, vToEye, vToTarget, vToUp,
                               dDistance, dFactor);
        try {
            RunCameraPath(path, state.anFirstFrameMs[kPluginVariant],
                          [&](const CVector& eye, const CVector& target, const CVector& up,
                              double) {
                              setView(eye, target, up);
                              Render(0);
                          });
        } catch (...) {
            // A failed move is traced and nothing more: the target view is still set and the
            // result is still 1, unlike in MoveCamera.
            DebugLogText("C MoCaX\n");
        }
    }
    // Only hands over the view; no frame is rendered for it here.
    setView(vToEye, vToTarget, vToUp);
    pSound->StopSlotSound(kCameraMoveSound);
    return 1;
}
