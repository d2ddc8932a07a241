// The eye camera and the views from the head, scaling against the shared template with the
// remeasuring it needs, and the instance's random generator.
#include <cmath>
#include <memory>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "base/world/SceneTools.h"
#include "scene/Scene.h"

namespace {

CEyeCamera g_eye;

constexpr float kEyeStep = 3.0f;
constexpr float kEyeJump = 35.0f;
// Compared with "<", so updates up to 200 ms apart count as continuous movement; a longer gap
// drops the smoothing.
constexpr uint32_t kEyeSmoothMs = 201;
constexpr float kViewDistance = 6.0f;

bool NearOne(float f) { return std::fabs(f - 1.0f) < 0.001f; }

// Elements 9 to 11 hold the translation, here the part's position in the world.
CVector HeadPoint(const CMatrix& m) { return {m.m[9], m.m[10], m.m[11]}; }
// Elements 2, 5 and 8 are the part's own z axis; an unrotated part looks along (0, 0, 1).
CVector LookDirection(const CMatrix& m) { return {m.m[2], m.m[5], m.m[8]}; }

float MeanCornerY(const std::array<CVector, 8>& corners) {
    float y = 0.0f;
    for (const CVector& p : corners) y += p.y;
    return y / 8.0f;
}

CVector Normalised(const CVector& v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction and comes back unchanged instead of being divided by zero.
    return l > 0.0f ? CVector{v.x / l, v.y / l, v.z / l} : v;
}

}  // namespace

CEyeCamera& EyeCamera() { return g_eye; }

// Mode 0 updates just the camera record, other modes also apply the view to the scene, and mode 2
// renders it as well. Part 0 serves as the head.
void CActor::UpdateEyeCamera(int nMode) {
    if (m_pPartMatrix.empty() || m_pCorners.empty()) return;
    CEyeCamera& cam = g_eye;
    const CMatrix& head = m_pPartMatrix[0];
    const float y = MeanCornerY(m_pCorners[0]);
    const uint32_t dwNow = FrameClock();
    // Unsigned subtraction keeps the interval right when the clock wraps. Within the window the
    // eye height moves at most 3 units per call, which damps the bobbing of the head: from 100
    // towards 110 it goes 103, 106, 109 and rests there, since the remaining 1 is below the step.
    // A difference above 35 is taken at once.
    if (dwNow - cam.m_dwLast < kEyeSmoothMs) {
        float d = y - cam.m_vEye.y;
        if (d > kEyeStep) {
            if (d > kEyeJump) {
                cam.m_vEye.y = y;
                d = 0.0f;
            } else {
                cam.m_vEye.y += kEyeStep;
                d -= kEyeStep;
                Flag();
            }
        }
        if (d < -kEyeStep) {
            if (d >= -kEyeJump) {
                cam.m_vEye.y -= kEyeStep;
                Flag();
            } else {
                cam.m_vEye.y = y;
            }
        }
    } else {
        cam.m_vEye.y = y;
    }
    cam.m_dwLast = dwNow;
    const CVector point = HeadPoint(head);
    // Smoothing applies to the height alone; x and z follow the head directly.
    cam.m_vEye.x = point.x;
    cam.m_vEye.z = point.z;

    // The tracked actor is checked for validity before its matrices are read; without a usable one
    // the view follows the head's own direction.
    if (m_pTrack && IsValidActorPtr(m_pTrack) && !m_pTrack->m_pPartMatrix.empty()) {
        cam.m_vLook = HeadPoint(m_pTrack->m_pPartMatrix[0]);
        CameraTargetAndUp(cam.m_vEye, cam.m_vLook, cam.m_vUp, kViewDistance);
    } else {
        const CVector dir = LookDirection(head);
        cam.m_vLook = {cam.m_vEye.x + kViewDistance * dir.x, cam.m_vEye.y + kViewDistance * dir.y,
                       cam.m_vEye.z + kViewDistance * dir.z};
        const CVector v = Normalised({cam.m_vLook.x - cam.m_vEye.x, cam.m_vLook.y - cam.m_vEye.y,
                                      cam.m_vLook.z - cam.m_vEye.z});
        // World up made orthogonal to the view; straight up or down it leans along z.
        const CVector up = v.x == 0.0f && v.z == 0.0f
                               ? CVector{0.0f, 0.0f, v.y}
                               : Normalised({-v.y * v.x, 1.0f - v.y * v.y, -v.y * v.z});
        // m_vUp is a point, not a direction: the look point plus the up vector. For a view along
        // (0, 0.6, 0.8) the up vector is (0, 0.8, -0.6), at right angles to it.
        cam.m_vUp = {cam.m_vLook.x + up.x, cam.m_vLook.y + up.y, cam.m_vLook.z + up.z};
    }
    if (nMode == 0) return;
    LookAtMatrix(cam.m_vLook, cam.m_vEye, cam.m_vUp, cam.m_view);
    CScene* pScene = TheScene();
    if (!pScene) return;
    pScene->ApplyView(cam.m_view.m);
    if (nMode == 2) pScene->Render(0);
}

void CInstance::GetBirdsEyeView(float fMinHeight, CVector& eye, CVector& look, CVector& up) const {
    const CVector head = m_pPartMatrix.empty() ? m_vPos : HeadPoint(m_pPartMatrix[0]);
    // Height counts from the ground, not from the head: a distance of 100 and a body height of 180
    // put the eye 280 above it, unless fMinHeight is greater.
    const float h = std::max(m_fBirdsEyeDist + m_vSize.y, fMinHeight);
    eye = {head.x, m_fGroundY + h, head.z};
    look = {head.x, eye.y - kViewDistance, head.z};
    // The view points straight down, so world up would be parallel to it; the up point is offset
    // along z instead.
    up = {head.x, eye.y - kViewDistance, head.z + 1.0f};
}

void CInstance::GetView(CVector& from, CVector& to) const {
    if (m_pPartMatrix.empty() || m_pCorners.empty()) {
        // Without parts both points coincide, so a caller can't derive a direction from them.
        from = to = m_vPos;
        return;
    }
    const CMatrix& head = m_pPartMatrix[0];
    const CVector point = HeadPoint(head);
    const CVector dir = LookDirection(head);
    from = {point.x, MeanCornerY(m_pCorners[0]), point.z};
    to = {from.x + kViewDistance * dir.x, from.y + kViewDistance * dir.y,
          from.z + kViewDistance * dir.z};
}

// ---- measuring and scaling ----

void CInstance::Measure() {
    // Returning early leaves the previous size and extent standing, which Remeasure relies on for
    // its ratio.
    if (m_nParts == 0 || m_pCorners.size() != m_nParts) return;
    CBounds box;
    GetBBox(box);
    if (box.max.x < box.min.x) return;  // every part outside the box
    m_vSize = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    m_vExtent = {box.max.x - m_vLastPos.x, box.max.y - m_vLastPos.y, box.max.z - m_vLastPos.z};
}

void CInstance::Remeasure() {
    if (m_pPostureStand && m_pTarget.size() == m_nParts) {
        // Heights are compared in the standing posture, because a seated or bent body would give a
        // false ratio. The current joint targets are therefore saved, replaced by the standing
        // ones and set again at the end.
        std::vector<CJointTarget> saved = m_pTarget;
        SetPostureTargets(*m_pPostureStand);
        CMatrix standing;
        standing.SetIdentity();
        standing.m[9] = m_vLastPos.x;
        standing.m[10] = m_vLastPos.y;
        standing.m[11] = m_vLastPos.z;
        if (const int32_t nRoot = RootJoint(); nRoot >= 0) UpdatePartCorners(nRoot, standing);
        // Has to precede Measure, so that the box is worked out from the new corners.
        m_bBoxStale = 1;
        // Read before Measure overwrites it. Growing from 180 to 198 gives f = 1.1.
        const float fOld = m_vSize.y;
        Measure();
        // Never measured (or measured flat): the tunables stay as they are.
        const float f = fOld > 0.0f && m_vSize.y > 0.0f ? m_vSize.y / fOld : 1.0f;
        ScaleDistances(f);
        m_nStandState = 0;
        for (size_t j = 0; j < saved.size(); ++j)
            SetJointTarget(int32_t(j), saved[j].m_angles[0], saved[j].m_angles[1],
                           saved[j].m_angles[2]);
    }
    // Runs even without a standing posture; the walking distances are then left alone.
    Flag();
    MarkTopJointsChanged();
    std::fill(m_pbPartMoved.begin(), m_pbPartMoved.end(), 0);
}

void CInstance::ScaleDistances(float f) {
    // Factors multiply up: two calls with 1.1 leave 1.21 times the starting value, so f must be
    // the change since the last call, not the total scale.
    m_fDistFactor *= f;
    // Squared distances by f, not f², as the tunables always were.
    m_fNear2Walk *= f;
    m_fNear2Run *= f;
    m_fNear2 *= f;
    m_fSpeedWalk *= f;
    m_fSpeedRun *= f;
    m_fSpeed *= f;
    for (float& fStep : m_afStep) fStep *= f;
    for (uint32_t nSet : {kSetWalk, kSetRun, kSetBack, kSetLeft, kSetRight})
        m_aSets[nSet].m_fDistance *= f;
}

namespace {

// A new private copy of the current template, scaled; the shared one is remembered once.
void ScalePrivateCopy(CActorTemplates& templates, int32_t nPart, float fx, float fy, float fz) {
    auto pCopy = std::make_shared<CTemplate>();
    // Copies the current template, which may be scaled already, so repeated scaling compounds
    // while m_pBase keeps pointing at the first one. A negative nPart means the whole body.
    pCopy->CopyFrom(*templates.m_pCurrent);
    if (nPart < 0)
        pCopy->ScaleAll(fx, fy, fz);
    else
        pCopy->ScalePart(nPart, fx, fy, fz);
    if (!templates.m_pBase) templates.m_pBase = templates.m_pCurrent;
    templates.m_pCurrent = std::move(pCopy);
}

}  // namespace

int CInstance::ScaleAll(float fx, float fy, float fz) {
    // Factors within 0.001 of 1 count as no change, which avoids a template copy and a remeasure.
    if (NearOne(fx) && NearOne(fy) && NearOne(fz)) return 0;
    if (!m_templates.m_pCurrent) return 0;
    CWriteGuard guard(m_lock);
    ScalePrivateCopy(m_templates, -1, fx, fy, fz);
    Remeasure();
    return 1;
}

int CInstance::ScalePart(int32_t nPart, float fx, float fy, float fz) {
    if (NearOne(fx) && NearOne(fy) && NearOne(fz)) return 0;
    if (!m_templates.m_pCurrent || nPart < 0 || uint32_t(nPart) >= m_nParts) return 0;
    CWriteGuard guard(m_lock);
    ScalePrivateCopy(m_templates, nPart, fx, fy, fz);
    // Marks the joint as changed although its angles are the same, since the part's geometry is
    // new. The body isn't remeasured here, so several parts can be scaled before one Remeasure.
    if (size_t(nPart) < m_pTarget.size()) m_pTarget[size_t(nPart)].m_nState |= kTargetChanged;
    Flag();
    return 1;
}

int CInstance::ScalePartAndRemeasure(int32_t nPart, float fx, float fy, float fz) {
    if (!ScalePart(nPart, fx, fy, fz)) return 0;
    Remeasure();
    return 1;
}

void CInstance::RestoreSharedTemplate() {
    // A null m_pBase means that the template was never scaled, or has been restored already.
    if (!m_templates.m_pBase) return;
    m_templates.m_pCurrent = std::move(m_templates.m_pBase);
    m_templates.m_pBase = nullptr;
    Remeasure();
}

// ---- the random generator ----

int32_t CInstance::Rand() {
    // A linear congruential step that relies on unsigned wrap-around at 32 bits. Bits 16 to 30
    // form the result, 0 to 32767; a seed of 1 becomes 2745024 and returns 41.
    m_dwRandSeed = m_dwRandSeed * 214013u + 2531011u;
    return int32_t((m_dwRandSeed & 0x7FFFFFFFu) >> 16);
}

uint32_t CInstance::SeedRand(uint32_t n) {
    // The old seed goes back to the caller, who can set it again later to resume the earlier
    // sequence.
    const uint32_t dwOld = m_dwRandSeed;
    m_dwRandSeed = n;
    return dwOld;
}
