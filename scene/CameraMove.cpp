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

namespace {

constexpr double kMaxMoveDistance = 6000.0;
constexpr double kTurnWeight = 3000.0;
constexpr double kShortestMoveMs = 1000.0;
constexpr double kLongestMoveMs = 3000.0;
constexpr double kArcThreshold = 0.001;
constexpr size_t kSoftwareVariant = 0;

// The heading of a look direction in the x-z plane, 0..2 pi.
double Heading(const CVector& from, const CVector& to) {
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

}  // namespace

int CScene::MoveCamera(const CVector& vFromEye, const CVector& vFromTarget,
                       const CVector& vFromUp, const std::array<double, 6>& fromProj,
                       const CVector& vToEye, const CVector& vToTarget, const CVector& vToUp,
                       const std::array<double, 6>& toProj) {
    CSceneState& state = SceneState();
    const double dFactor = state.dCamMove;
    const double dDistance = VecDistance(vFromEye, vToEye);
    // Further than this the move would show nothing but a blur: it jumps.
    if (!(dFactor > 0.0) || !(dDistance <= kMaxMoveDistance)) return 0;

    ++state.nBusy;
    std::shared_ptr<ISoundPort> pSound = SoundPort();
    if (pSound->SoundSwitch()) pSound->PlaySlotSound(kCameraMoveSound, false, nullptr);

    CQuaternion a = Orientation(vFromEye, vFromTarget, vFromUp);
    CQuaternion b = Orientation(vToEye, vToTarget, vToUp);
    const double d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    const double dDuration = std::clamp((dDistance + (1.0 - d) * kTurnWeight) / 2.0 * dFactor,
                                        kShortestMoveMs, kLongestMoveMs);

    const double dLookFrom = VecDistance(vFromEye, vFromTarget);
    const double dLookTo = VecDistance(vToEye, vToTarget);
    const double dUpFrom = VecDistance(vFromEye, vFromUp);
    const double dUpTo = VecDistance(vToEye, vToUp);
    const double hFrom = Heading(vFromEye, vFromTarget);
    double hTo = Heading(vToEye, vToTarget);
    if (hTo - hFrom > std::numbers::pi) hTo -= 2.0 * std::numbers::pi;
    else if (hFrom - hTo > std::numbers::pi) hTo += 2.0 * std::numbers::pi;
    const bool bArc = std::fabs(hTo - hFrom) >= kArcThreshold;

    uint32_t& nFirstFrame = state.anFirstFrameMs[kSoftwareVariant];
    int nResult = 1;
    try {
        const uint64_t nStart = platform::TickCount64();
        // The first frame already shows the progress the last move's first frame took.
        const double dOffset = nFirstFrame;
        double dElapsed = dOffset;
        bool bFirst = true;
        while (dElapsed < dDuration) {
            const double w = dElapsed / dDuration;
            CVector eye, target, up;
            VecLerp(vFromEye, vToEye, w, eye);
            VecLerp(vFromTarget, vToTarget, w, target);
            VecLerp(vFromUp, vToUp, w, up);
            if (bArc) {
                const double h = hFrom + (hTo - hFrom) * w;
                const double dLook = dLookFrom + (dLookTo - dLookFrom) * w;
                const double dBulge = (0.5 - std::fabs(0.5 - w)) * dLook;
                const CVector offset{float(-dBulge * std::sin(h)), 0.0f,
                                     float(dBulge * std::cos(h))};
                target = Swing(eye, target, offset, dLook);
                up = Swing(eye, up, offset, dUpFrom + (dUpTo - dUpFrom) * w);
            }
            CMatrix m;
            LookAtMatrix(target, eye, up, m);
            ApplyView(m.m);
            std::array<double, 6> proj = toProj;
            proj[4] = fromProj[4] + (toProj[4] - fromProj[4]) * w;
            ShellPort()->SetProjectionFrustum(proj, 1);
            --state.nBusy;
            Render(0);
            ++state.nBusy;
            const uint64_t nSince = platform::TickCount64() - nStart;
            if (bFirst) {
                nFirstFrame = uint32_t(std::min<uint64_t>(nSince, UINT32_MAX));
                bFirst = false;
            }
            // A clock that stands still must not hold the move forever.
            dElapsed = std::max(dElapsed + 1.0, dOffset + double(nSince));
        }
    } catch (...) {
        DebugLogText("C MoCa\n");
        nResult = 0;
    }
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
