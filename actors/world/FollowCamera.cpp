// The follow camera: hung behind and above the actor from the scene's angle and distance
// settings, with the set of regions that can be seen from the actor's region.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "base/ports/ShellPort.h"
#include "base/sync/SpinLock.h"
#include "base/world/SceneTools.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "rooms/Region.h"
#include "rooms/Room.h"
#include "scene/Scene.h"

namespace {

// Places the follow camera for an actor and works out which regions are in sight.
// PlaceFollowCamera reads the angle and distance settings from the one shared CFollowCamera, turns
// them into a yaw, tilt and length, and stores the resulting eye, target, up vector, matrix and
// region bits back into that same object. A placement that has not moved keeps the stored view and
// skips the matrix and region work. CalcFollowView is separate: it derives a view from the actor's
// own heading and leaves the shared camera alone.
constexpr float kDegToRad = 0.017453292f;
constexpr double kTwoPiLimit = 6.283185307179586;
constexpr float kTwoPi = 6.2831855f;
constexpr float kUnmoved = 0.001f;

bool Near(float a, float b) { return std::fabs(a - b) < kUnmoved; }

void RefreshView(bool bRefresh) {
    if (!bRefresh) return;
    if (CScene* pScene = TheScene()) pScene->RefreshBuiltInView();
    ShellPort()->SyncCameraSliders(true);
}

}  // namespace

CFollowCamera& FollowCamera() {
    static CFollowCamera camera;
    return camera;
}

// The setting s drives both results through piecewise lines: s = 0 gives a tilt of 90.102 degrees
// and distance 72, s = 100 gives 45 degrees and 1000. The bird's-eye view ignores the curves and
// only adds 300 to s.
void FollowTiltAndDistance(float s, bool bBirdsEye, float& fTiltDeg, float& fDistance) {
    if (bBirdsEye) {
        fTiltDeg = 90.0f;
        fDistance = s + 300.0f;
        return;
    }
    fTiltDeg = s < 50.0f ? 90.102f - 0.102041f * s : 135.0f - 0.9f * s;
    if (s < 11.0f)
        fDistance = 2.78f * s + 72.0f;
    else if (s < 61.0f)
        fDistance = 2.0f * s + 80.0f;
    else if (s < 91.0f)
        fDistance = 10.0f * s - 400.0f;
    else
        fDistance = 50.0f * s - 4000.0f;
}

// Brings the angle into one turn, so 7.0 becomes about 0.717 and -1.0 about 5.283. The comparison
// is in double, where the float turn lies just above the limit, so a full turn wraps to 0. Only
// one turn is added to a negative angle.
float FollowYaw(float b) {
    while (double(b) > kTwoPiLimit) b -= kTwoPi;
    if (b < 0.0f) b += kTwoPi;
    return b;
}

int CActor::PlaceFollowCamera(bool bRefresh) {
    CFollowCamera& cam = FollowCamera();
    SetVisible(true, false);
    const bool bBirdsEye = ShellPort()->BirdsEyeView();
    float fTiltDeg = 0.0f, a = 0.0f;
    FollowTiltAndDistance(cam.fDistance, bBirdsEye, fTiltDeg, a);
    // The polar vector's elevation counts from the vertical: the bird's-eye view looks straight
    // down, every other tilt from the vertical as given.
    const float fTilt = bBirdsEye ? 0.0f : fTiltDeg * kDegToRad;
    const float b = FollowYaw(cam.fAngle);

    CVector offset;
    VectorFromPolar(offset, b, fTilt, 1.0);
    // The negated length and the subtraction that forms the eye belong together; changing one sign
    // alone would put the eye on the opposite side of the target.
    ScaleToLength(offset, -a);

    const float fHeight = m_pPartMatrix.empty() ? 0.0f : m_pPartMatrix[0].m[10];
    const float f = GetFootOffset();
    CVector target{m_vPos.x, f, m_vPos.z};
    // Aims 85 percent of the way from foot level to the first part's height, cut to a whole
    // number: foot 0 and height 50 give 42. The bird's-eye view aims at foot level.
    if (!bBirdsEye) target.y = f + std::trunc((fHeight - f) * 0.85f);
    const CVector eye{target.x - offset.x, target.y - offset.y, target.z - offset.z};
    CVector camera = target, up;
    CameraTargetAndUp(eye, camera, up, 6.0);

    // The part height must match exactly, while the x and z of eye and target may differ by less
    // than 0.001. Until bPlaced is set, the stored values are not consulted.
    if (cam.bPlaced && fHeight == cam.fLastHeight && Near(eye.x, cam.vEye.x) &&
        Near(camera.x, cam.vCamera.x) && Near(eye.z, cam.vEye.z) && Near(camera.z, cam.vCamera.z)) {
        RefreshView(bRefresh);
        return 1;
    }
    cam.bPlaced = true;
    cam.fLastHeight = fHeight;
    cam.vEye = eye;
    cam.vCamera = camera;
    cam.vUp = up;
    LookAtMatrix(camera, eye, up, cam.mView);

    cam.auRegions.fill(0);
    auto setBit = [&](int32_t n) {
        // Region n is bit n % 32 of word n / 32, so region 37 is bit 5 of word 1. Numbers outside
        // the mask are ignored.
        if (n >= 0 && n < kFollowRegionWords * 32) cam.auRegions[size_t(n / 32)] |= 1u << (n % 32);
    };
    if (m_nRegion != -1) {
        // The actor's own region is marked before the room is looked up, so it is in the set even
        // when there is no scene or room.
        setBit(m_nRegion);
        const CScene* pScene = TheScene();
        const CRoom* pRoom = pScene ? pScene->Room() : nullptr;
        if (pRoom && m_nRegion >= 0 && size_t(m_nRegion) < pRoom->m_pRegions.size()) {
            const CRegion& own = pRoom->m_pRegions[size_t(m_nRegion)];
            for (int32_t i = 0; i < int32_t(pRoom->m_pRegions.size()); ++i)
                if (i != m_nRegion && own.SeesRegion(i)) setBit(i);
        }
    }
    RefreshView(bRefresh);
    return 1;
}

void CActor::CalcFollowView(float fHeightCap, float fCameraOffset, CVector& vEye, CVector& vLook,
                            CVector& vUp) {
    // A negative offset selects the actor's own camera offset.
    const float fOffset = fCameraOffset < 0.0f ? m_fCameraOffset : fCameraOffset;
    const float fHeight = m_pPartMatrix.empty() ? 0.0f : m_pPartMatrix[0].m[10];
    const float f = GetFootOffset();
    CVector target;
    {
        CReadGuard guard(m_lock);
        target = CVector{m_vPos.x, f + std::trunc((fHeight - f) * 0.85f), m_vPos.z};
    }
    // Walking moves by (-sin, cos) of the heading: behind is the other way.
    const float fHeading = m_fRotY;
    // With heading 0 and offset 100 the eye is 100 lower in z and 100 above the target, but never
    // above fHeightCap.
    vEye = CVector{target.x + fOffset * std::sin(fHeading), std::min(target.y + fOffset, fHeightCap),
                   target.z - fOffset * std::cos(fHeading)};
    vLook = target;
    CameraTargetAndUp(vEye, vLook, vUp, 6.0);
}
