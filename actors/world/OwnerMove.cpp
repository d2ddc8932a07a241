// The owner put somewhere (teleport, a room's entry or start position, a jump to a point) and
// the owner camera's heading, angles and tilt.
#include <cfloat>
#include <cmath>
#include <numbers>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerAnnounce.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "base/world/SceneTools.h"
#include "geometry/AngleTables.h"
#include "geometry/Matrix.h"
#include "rooms/Room.h"
#include "scene/Scene.h"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr float kDefaultPitch = 0.15707963267948966f;
constexpr int32_t kPitchDown = 15;
constexpr int32_t kPitchUp = 16;
constexpr int32_t kStartMessageColour = 225;
constexpr uint32_t kStandWide = 384;
constexpr uint32_t kStandNarrow = 128;
constexpr float kViewDistance = 6.0f;

CVector Sub(const CVector& a, const CVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// The point turned by the angle about the unit axis through the origin (Rodrigues).
CVector Rotate(const CVector& v, const CVector& k, double a) {
    const double c = std::cos(a), s = std::sin(a);
    const double dot = double(k.x) * v.x + double(k.y) * v.y + double(k.z) * v.z;
    const CVector cross{k.y * v.z - k.z * v.y, k.z * v.x - k.x * v.z, k.x * v.y - k.y * v.x};
    return {float(v.x * c + cross.x * s + k.x * dot * (1 - c)),
            float(v.y * c + cross.y * s + k.y * dot * (1 - c)),
            float(v.z * c + cross.z * s + k.z * dot * (1 - c))};
}

// Must follow every change to the eye, look or up point made here: the matrix is derived from all
// three and the scene keeps the old view until ApplyView gets the new one.
void RefreshOwnerView() {
    CEyeCamera& cam = EyeCamera();
    LookAtMatrix(cam.m_vLook, cam.m_vEye, cam.m_vUp, cam.m_view);
    if (CScene* pScene = TheScene()) pScene->ApplyView(cam.m_view.m);
}

// Null without a scene as well as for a scene without a room, so callers need only one check.
CRoom* CurrentRoom() {
    CScene* pScene = TheScene();
    return pScene ? pScene->Room() : nullptr;
}

}  // namespace

// Moves the actor first, then the camera and region that depend on its place, then the sounds, and
// tells the peers last. The height is not a parameter: it comes from the ground at (x, z).
int OwnerTeleportTo(float x, float z, float fRotX, float fRotY) {
    // With the studio open the owner goes to the origin without rotation, whatever was asked for.
    if (ActorsPort()->StudioOpen()) x = z = fRotX = fRotY = 0.0f;
    CActor* pOwner = OwnerActor();
    if (!pOwner) return 0;
    CScene* pScene = TheScene();
    SceneState().bFullFramePending = false;
    pOwner->m_pAttachedGroup = nullptr;
    // In an arc room, or with no scene to ask, the ground counts as height 0.
    const float y = SceneState().bInArcRoom || !pScene ? 0.0f : pScene->CalcGroundHeight(x, z);
    const CVector pos{x, y, z};
    // Runs before the actor is moved, so the room gets the new position while the actor still has
    // the old one.
    if (CRoom* pRoom = CurrentRoom()) pRoom->CheckTriggerLeave(0, pos);
    pOwner->SetPositionAndRotation(pos, fRotX, fRotY, true);
    pOwner->UpdateParts(true, true);
    // With a room camera the camera kind decides: kind 1 finds the region with the last flag set,
    // kind 2 updates neither eye camera nor region, and the other kinds do both with that flag
    // clear.
    const bool bStage = pScene && pScene->m_bRoomCamera;
    if (!bStage) {
        // Twice: the second eye update lands the smoothing at the new height.
        pOwner->UpdateEyeCamera(1);
        pOwner->UpdateEyeCamera(1);
        OwnerFindRegion(true, nullptr, false);
    } else if (pScene->m_nCameraKind == 1) {
        pOwner->UpdateEyeCamera(0);
        OwnerFindRegion(true, nullptr, true);
    } else if (pScene->m_nCameraKind != 2) {
        pOwner->UpdateEyeCamera(0);
        OwnerFindRegion(true, nullptr, false);
    }
    if (CRoom* pRoom = CurrentRoom()) pRoom->StartSoundSources();
    // The result speaks of the announcement, not the move: 0 also comes back when the owner was
    // moved but nobody was there to be told.
    return OwnerAnnounceRecord(wire::CTeleport{pos, fRotX, fRotY});
}

void OwnerGoToEntry() {
    CRoom* pRoom = CurrentRoom();
    if (!pRoom) return;
    // FLT_MAX in x marks a room without an entry point of its own; the centre of its walk area is
    // used then.
    if (pRoom->m_vStart.x == FLT_MAX) {
        OwnerGoToStartPos();
        return;
    }
    OwnerTeleportTo(pRoom->m_vStart.x, pRoom->m_vStart.z, 0.0f, pRoom->m_fStartDir);
}

// Tries the walk area's centre, else the origin with a message in the view. A missing room takes
// the origin path too.
void OwnerGoToStartPos() {
    CRoom* pRoom = CurrentRoom();
    double x = 0, z = 0;
    if (pRoom && pRoom->GetWalkAreaCenter(x, z)) {
        OwnerTeleportTo(float(x), float(z), 0.0f, 0.0f);
        return;
    }
    ShellPort()->SetViewMessage("Couldn't find start position! Starting at origin",
                                kStartMessageColour);
    OwnerTeleportTo(0.0f, 0.0f, 0.0f, 0.0f);
}

// Follows the same preference as OwnerGoToEntry but moves nothing. The entry point keeps its
// stored height, while a walk area centre gets height 0; with neither, pos stays the zero vector.
void GetSpaceStartPos(CVector& pos) {
    pos = {};
    CRoom* pRoom = CurrentRoom();
    if (!pRoom) return;
    if (pRoom->m_vStart.x != FLT_MAX) {
        pos = pRoom->m_vStart;
        return;
    }
    double x = 0, z = 0;
    if (pRoom->GetWalkAreaCenter(x, z)) pos = {float(x), 0.0f, float(z)};
}

// Stands the owner near the point and turns the view to it. Answers 0 with nothing moved when
// there is no room or no place to stand, and 1 once the teleport was made, whether or not peers
// heard of it.
int OwnerJumpToPoint(const CVector& point, float fSearch, bool bWide) {
    CRoom* pRoom = CurrentRoom();
    if (!pRoom) return 0;
    CVector place = point;
    int32_t nFlag = 0;
    float fHeading = 0.0f;
    if (!pRoom->FindStandPoint(place, nFlag, fHeading, -1, point, fSearch,
                               bWide ? kStandWide : kStandNarrow))
        return 0;
    // Only x and z of the found place are passed on, since the teleport works out the height
    // itself.
    OwnerTeleportTo(place.x, place.z, 0.0f, fHeading);
    CScene* pScene = TheScene();
    if (pScene && pScene->m_bRoomCamera) return 1;
    CEyeCamera& cam = EyeCamera();
    // Done after the teleport, which updates the eye camera itself. The view is aimed at the point
    // asked for, not at the place where the owner now stands.
    cam.m_vLook = point;
    CameraTargetAndUp(cam.m_vEye, cam.m_vLook, cam.m_vUp, kViewDistance);
    RefreshOwnerView();
    if (pScene) pScene->Render(0);
    return 1;
}

float GetOwnerCamHeading() {
    const CEyeCamera& cam = EyeCamera();
    const CVector d = Sub(cam.m_vLook, cam.m_vEye);
    if (d.z == 0.0f) return float(d.x < 0.0f ? -kPi / 2 : kPi / 2);
    double a = std::atan2(double(d.x), double(d.z));
    // Brings a negative angle into the positive turn: a view along (-1, 0, -1) gives -3pi/4 and so
    // 5pi/4.
    if (a < 0) a += 2 * kPi;
    return float(a);
}

float GetCamAngles(float& fElevation) {
    const CEyeCamera& cam = EyeCamera();
    const CVector e = Sub(cam.m_vEye, cam.m_vLook);
    const double l = std::sqrt(double(e.x) * e.x + double(e.y) * e.y + double(e.z) * e.z);
    // Measured from straight below the look point: an eye level with it gives pi/2, one directly
    // above gives pi. When eye and look point coincide the ratio is taken as 0, which avoids a
    // division by zero and also gives pi/2.
    fElevation = float(kPi - FastACos(l > 0 ? e.y / l : 0.0));
    if (e.z == 0.0f) return float(kPi / 2);
    return float(std::atan2(double(e.x), double(e.z)));
}

// Swings the eye around the look point, which stays where it is; PitchOwnerCam does the reverse
// and turns the look point around the eye.
void OwnerTiltCamera(float fAngle) {
    CEyeCamera& cam = EyeCamera();
    // The axis runs through the look point, across the view and the up direction.
    const CVector f = Sub(cam.m_vLook, cam.m_vEye);
    // m_vUp is a point rather than a direction, so the look point has to be subtracted to get the
    // up direction.
    const CVector u = Sub(cam.m_vUp, cam.m_vLook);
    CVector k{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
    const float l = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
    // No axis exists when the eye lies on the look point or the view runs along the up direction;
    // the camera is left as it was.
    if (l <= 0.0f) return;
    k = {k.x / l, k.y / l, k.z / l};
    const CVector eye = Rotate(Sub(cam.m_vEye, cam.m_vLook), k, double(fAngle));
    const CVector up = Rotate(Sub(cam.m_vUp, cam.m_vLook), k, double(fAngle));
    cam.m_vEye = {cam.m_vLook.x + eye.x, cam.m_vLook.y + eye.y, cam.m_vLook.z + eye.z};
    cam.m_vUp = {cam.m_vLook.x + up.x, cam.m_vLook.y + up.y, cam.m_vLook.z + up.z};
    RefreshOwnerView();
}

void PitchOwnerCam(int32_t nKind, float fAngle) {
    CScene* pScene = TheScene();
    if (pScene && pScene->m_bRoomCamera) return;
    // An angle of 0 stands for the default, pi/20 or 9 degrees, so a caller cannot ask for no turn
    // this way.
    if (fAngle == 0.0f) fAngle = kDefaultPitch;
    CEyeCamera& cam = EyeCamera();
    if (nKind == kPitchDown || nKind == kPitchUp) {
        // The two kinds differ only in sign: kind 15 with angle 0 turns by about -0.157. Any other
        // kind skips the turn and only refreshes the view.
        const double a = nKind == kPitchDown ? -double(fAngle) : double(fAngle);
        const CVector f = Sub(cam.m_vLook, cam.m_vEye);
        const CVector u = Sub(cam.m_vUp, cam.m_vLook);
        CVector k{f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        const float l = std::sqrt(k.x * k.x + k.y * k.y + k.z * k.z);
        if (l > 0.0f) {
            k = {k.x / l, k.y / l, k.z / l};
            const CVector look = Rotate(f, k, a);
            // The up point is turned about the eye like the look point, so the up direction keeps
            // its angle to the view.
            const CVector up = Rotate(Sub(cam.m_vUp, cam.m_vEye), k, a);
            cam.m_vLook = {cam.m_vEye.x + look.x, cam.m_vEye.y + look.y, cam.m_vEye.z + look.z};
            cam.m_vUp = {cam.m_vEye.x + up.x, cam.m_vEye.y + up.y, cam.m_vEye.z + up.z};
        }
    }
    RefreshOwnerView();
}
