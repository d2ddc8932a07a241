// The instance update: tracking, turning, walking with braking and near steps, the skeleton,
// ground, falls and collisions, and the end of a walk; the operations that start, stop and
// redirect walks; placing and turning an actor.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/Instance.h"
#include "actors/world/OwnerAnnounce.h"
#include "actors/world/Walking.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SoundPort.h"
#include "base/sync/SpinLock.h"
#include "geometry/AngleTables.h"
#include "geometry/Matrix.h"
#include "platform/threads/Clock.h"
#include "scene/Scene.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimMachine.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 6.2831855f;
// The double value serves to reduce very large angles, where the float constant's error would add
// up over many turns.
constexpr double kTwoPiExact = 6.283185307179586;
// Beyond this many radians an angle is reduced at once instead of stepped into [0, 2π).
constexpr float kWrapStepLimit = 1000.0f;
constexpr float kDegPerRad = float(180.0 / std::numbers::pi);
constexpr float kOneDegree = 0.017453292f;
// Shifts below this on an axis do not count as movement.
constexpr float kMinMove = 0.001f;
// Left in m_fWalked on arrival. Being non-zero, it keeps the PreWalk routine, which asks for a
// walked distance of 0, from running again.
constexpr float kArrivedWalk = 100000.0f;

// Kept negative, as a downward speed per clock unit: 40 units of elapsed time at -0.25 allow a
// fall of 10.
std::atomic<float> g_fGravity{-0.25f};

// The bound is a squared distance, so 10000 stands for 100 units and 400 for 20; the speeds are
// units of distance per clock unit.
struct CBand {
    float fBelow, fWalk, fRun;
};
// Nearest band last: the last whose bound lies above d² wins.
constexpr CBand kBands[] = {{10000, 0.12f, 0.54f}, {6400, 0.108f, 0.42f}, {3600, 0.084f, 0.27f},
                            {1600, 0.06f, 0.12f},  {400, 0.03f, 0.06f}};

// Makes a heading difference the shorter way round: turning from 6.2 to 0.1 gives -6.1, which
// becomes about 0.18.
float WrapPi(float a) {
    while (a > kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

// Whole degrees into -180 to 180, both ends possible: 350 becomes -10 and -190 becomes 170.
int32_t WrapDeg180(int32_t a) {
    a %= 360;
    if (a > 180) a -= 360;
    if (a < -180) a += 360;
    return a;
}

// The second remainder is needed because % keeps the sign of a negative number: -30 gives 330.
int32_t Into360(int32_t n) { return ((n % 360) + 360) % 360; }

// Heading 0 looks along positive z and grows towards negative x: a point at x = -1, z = 0 seen
// from the origin has heading π/2. The walking code moves by minus sine and plus cosine to match.
float HeadingTowards(float fromX, float fromZ, float x, float z) {
    return WrapHeading(std::atan2(fromX - x, z - fromZ));
}

uint32_t Now() { return ::FrameClock(); }

}  // namespace

// Time shorter than the interval counts as a whole interval. With an interval of 30 and a factor
// of 1, 40 elapsed gives 0.64, while 100 would give 1.6 and is held at 0.9, so one update never
// covers the full way.
float TickLerp(uint32_t nElapsed, uint32_t nInterval, float fLerpFactor) {
    const uint32_t e = std::max(nElapsed, nInterval);
    return std::clamp(float(e) * 0.016f * fLerpFactor, 0.1f, 0.9f);
}

// Returns -1 for no braking, which is also the answer beyond the length of a back step. Walking
// with a squared distance of 2500 and a back step of 60, the bounds 10000, 6400 and 3600 all lie
// above it, and the last of them gives 0.084.
float BrakingSpeed(float fDist2, bool bFast, float fBackStep) {
    if (!(fDist2 < kBands[0].fBelow) || !(fDist2 < fBackStep * fBackStep)) return -1.0f;
    float fSpeed = -1.0f;
    for (const CBand& band : kBands)
        if (fDist2 < band.fBelow) fSpeed = bFast ? band.fRun : band.fWalk;
    return fSpeed;
}

// Here r is the direction of movement relative to the body, from 0 up to 2π. Forward covers 60
// degrees to either side, right runs to 120, back to 240 and left to 300. The factor follows the
// sector even when another posture set stands in, and a set of -1 means that none fits.
CNearSector NearSectorFor(float r, bool bFast, const bool (&bHasSet)[7], float fFactorSide,
                          float fFactorBack) {
    // A fast walk without run postures uses the walk set; a slow one never uses the run set.
    int32_t nForward = -1;
    if (bFast && bHasSet[kSetRun])
        nForward = kSetRun;
    else if (bHasSet[kSetWalk])
        nForward = kSetWalk;
    // Decides what replaces a missing side set: at 103 degrees the back set if there is one, at 69
    // degrees the forward set.
    const bool bBehind = r > kPi / 2 && r < 3 * kPi / 2;
    const int32_t nBackOr = bBehind && bHasSet[kSetBack] ? int32_t(kSetBack) : nForward;
    if (r <= kPi / 3 || r >= 5 * kPi / 3) return {1.0f, nForward};
    if (r < 2 * kPi / 3) return {fFactorSide, bHasSet[kSetRight] ? int32_t(kSetRight) : nBackOr};
    if (r <= 4 * kPi / 3) return {fFactorBack, nBackOr};
    return {fFactorSide, bHasSet[kSetLeft] ? int32_t(kSetLeft) : nBackOr};
}

// Corrects by one turn at most, so the input must lie above -2π and below 4π. The order matters: a
// tiny negative heading can round up to exactly 2π after the addition, and the second test then
// makes it 0.
float WrapHeading(float fHeading) {
    if (fHeading < 0.0f) fHeading += kTwoPi;
    if (fHeading >= kTwoPi) fHeading -= kTwoPi;
    return fHeading;
}

float Gravity() { return -g_fGravity.load(); }
// Callers give gravity as a positive number, and Gravity() returns it so. A negative value counts
// as none.
void SetGravity(float fGravity) { g_fGravity.store(fGravity < 0.0f ? 0.0f : -fGravity); }

// ---- turning and distances ----

float CInstance::TurnTowards(float fTarget, float fStep) {
    // The return value is the signed turn really taken, which callers add to m_fTurned or compare
    // with a threshold. A difference of 0.18 with a step of 0.1 turns by 0.1.
    const float d = std::clamp(WrapPi(fTarget - m_fRotY), -fStep, fStep);
    m_fRotY = WrapHeading(m_fRotY + d);
    return d;
}

// These are squared distances under which an actor steps to its target in any direction instead of
// turning first. A size of 40 by 20 gives 900; a back step of 30 raises the walking value to 1800
// and the running one to at least 5400. Call it again after the size or the steps change.
void CInstance::UpdateNearDistances() {
    const float fBox = (m_vSize.x + m_vSize.z) / 2;
    // m_afStep: forward, fast forward, backward, fast backward, sideward, fast sideward.
    m_fNear2Walk = std::max({fBox * fBox, 2 * m_afStep[2] * m_afStep[2],
                             2 * m_afStep[4] * m_afStep[4]});
    m_fNear2Run = std::max({3 * m_fNear2Walk, 2 * m_afStep[3] * m_afStep[3],
                            2 * m_afStep[5] * m_afStep[5]});
    // m_fNear2 is the value for the present gait; StartWalkTo and StartTrack choose it anew.
    m_fNear2 = m_bFast ? m_fNear2Run : m_fNear2Walk;
}

float CActor::SetRotation(float fRotX, float fRotY) {
    auto wrap = [](float a) {
        // A script's angle may be huge or not a number: stepping by 2π would never end there.
        if (!std::isfinite(a)) return 0.0f;
        if (std::fabs(a) > kWrapStepLimit) a = float(std::fmod(double(a), kTwoPiExact));
        while (double(a) > kTwoPiExact) a -= kTwoPi;
        while (a < 0.0f) a += kTwoPi;
        return a;
    };
    m_fRotX = wrap(fRotX);
    m_fRotY = wrap(fRotY);
    // Setting a rotation drops a turn in progress, which would otherwise carry the heading away
    // again at the next update.
    m_fHeadingTarget = kNoTarget;
    return m_fRotY;
}

// Only computes the heading, in the range 0 to 2π, and turns nothing. The actor's own spot gives
// 0.
float CActor::CalcYRotateTo(float x, float z) {
    CReadGuard guard(m_lock);
    float a = std::atan2(m_vPos.x - x, z - m_vPos.z);
    if (a < 0.0f) a += float(2 * std::numbers::pi);
    return a;
}

// ---- starting and stopping ----

namespace {

// The midpoint of the feet becomes the position; a target at the old x and z follows.
void MoveToFeet(CInstance& inst, CVector* pTarget) {
    // An instance without both feet keeps its position. Elements 9 and 11 of a part matrix are its
    // x and z.
    if (inst.m_nLeftFoot < 0 || inst.m_nRightFoot < 0) return;
    const CMatrix& l = inst.m_pPartMatrix[size_t(inst.m_nLeftFoot)];
    const CMatrix& r = inst.m_pPartMatrix[size_t(inst.m_nRightFoot)];
    const float x = (l.m[9] + r.m[9]) / 2, z = (l.m[11] + r.m[11]) / 2;
    // A target that meant "stay here" has to move along with the position, else the actor would
    // walk back to where it stood before.
    if (pTarget && std::fabs(pTarget->x - inst.m_vPos.x) < kMinMove &&
        std::fabs(pTarget->z - inst.m_vPos.z) < kMinMove) {
        pTarget->x = x;
        pTarget->z = z;
    }
    inst.m_vPos.x = x;
    inst.m_vPos.z = z;
}

// Stops the old sound only when it differs, so a repeated order with the same gait does not
// interrupt its sound. The new one is merely noted, not started.
void ChooseSound(CInstance& inst, SoundHandle hSound) {
    if (inst.m_pSoundCur && inst.m_pSoundCur != hSound) SoundPort()->WavStop(inst.m_pSoundCur);
    inst.m_pSoundCur = hSound;
}

}  // namespace

// Only records the order; the movement happens in Tick. A start time of 0 means now. An order
// during a walk redirects it without restarting the clock or the walked distance.
void CInstance::StartWalkTo(const CVector& targetIn, float fHeading, uint32_t dwStart,
                            bool bFast) {
    CVector target = targetIn;
    {
        CWriteGuard guard(m_lock);
        const uint32_t dwNow = dwStart ? dwStart : Now();
        // Tracking and the routines of the previous walk are dropped without being called, so a
        // caller that wants its own routines must set them after this call.
        m_pPartner = nullptr;
        m_pTrack = nullptr;
        m_apRoutine[kRoutineWalkDone] = nullptr;
        m_apRoutine[kRoutineWalkSlowing] = nullptr;
        m_apRoutine[kRoutineCallback] = nullptr;
        m_nStandState = 0;
        m_bNoFallRoutine = 0;
        if (m_bNoAutoY) {
            MoveToFeet(*this, &target);
            // Moves the target by more than kMinMove, so the test for a mere turn below fails and
            // the actor makes a real, if tiny, walk.
            target.x -= 0.002f;
            m_bNoAutoY = 0;
        }
        m_bFast = bFast ? 1 : 0;
        ChooseSound(*this, bFast ? m_pSoundRun : m_pSoundWalk);
        m_fNear2 = bFast ? m_fNear2Run : m_fNear2Walk;
        m_fSpeed = bFast ? m_fSpeedRun : m_fSpeedWalk;
        m_fRot = bFast ? m_fRotRun : m_fRotWalk;
        bool bSetTarget = true;
        // The x of the target alone tells whether a walk is under way. An idle actor sent to its
        // own spot with another heading, while joint 0 is free, gets no target, and Tick then
        // turns it in place.
        if (m_vTarget.x == kNoTarget) {
            const bool bJoint0Free = m_pbJointSet.empty() || m_pbJointSet[0] == 0;
            if (std::fabs(target.x - m_vPos.x) < kMinMove &&
                std::fabs(target.z - m_vPos.z) < kMinMove && fHeading != m_fRotY &&
                bJoint0Free) {
                bSetTarget = false;
            } else {
                // Restarts the clock, or the idle time before the order would count as walking
                // time in the next Tick.
                m_dwLastUpdate = dwNow;
                // A walk that follows directly on a step keeps its distance; otherwise 0 marks a
                // fresh start, for which Tick runs the PreWalk routine.
                if (!m_bWalkedNow) m_fWalked = 0.0f;
            }
        }
        if (bSetTarget) m_vTarget = target;
        if (fHeading > kTwoPi)
            fHeading -= kTwoPi;
        else if (fHeading < 0.0f)
            fHeading += kTwoPi;
        // The same for a turn: the clock restarts when none was under way, and the counter is
        // cleared only if there is neither a walk nor a turn just made.
        if (m_fHeadingTarget == kNoTarget) {
            m_dwLastUpdate = dwNow;
            if (m_vTarget.x == kNoTarget && !m_bTurnedNow) m_fTurned = 0.0f;
        }
        m_fHeadingTarget = fHeading;
        // Joints and muscles set one by one are released so that the walking postures can take
        // them.
        std::fill(m_pbJointSet.begin(), m_pbJointSet.end(), 0);
        std::fill(m_pbMuscleSet.begin(), m_pbMuscleSet.end(), 0);
    }
    Flag();
}

// Sets no target of its own: Tick works one out at each update from where the tracked actor
// stands. Tracking begins at walking pace, and the given routine runs when it ends.
void CInstance::StartTrack(CActor* pActor, const CCell* pRoutine, float fDistance,
                           int32_t nFlag) {
    {
        CWriteGuard guard(m_lock);
        m_apRoutine[kRoutineWalkDone] = nullptr;
        m_apRoutine[kRoutineWalkSlowing] = nullptr;
        m_apRoutine[kRoutineCallback] = nullptr;
        m_nStandState = 0;
        m_bNoFallRoutine = 0;
        if (m_bNoAutoY) {
            MoveToFeet(*this, nullptr);
            m_bNoAutoY = 0;
        }
        m_bFast = 0;
        m_fNear2 = m_fNear2Walk;
        m_fSpeed = m_fSpeedWalk;
        m_fRot = m_fRotWalk;
        ChooseSound(*this, m_pSoundWalk);
        const uint32_t dwNow = Now();
        if (m_vTarget.x == kNoTarget) {
            m_dwLastUpdate = dwNow;
            if (!m_bWalkedNow) m_fWalked = 0.0f;
        }
        std::fill(m_pbJointSet.begin(), m_pbJointSet.end(), 0);
        m_nTrackFlag = nFlag;
        // Compared with the tracked actor's m_dwPlaced: being placed after this moment ends the
        // tracking.
        m_dwTrackStart = dwNow;
        m_pTrack = pActor;
        // Kept beside the pointer, since another actor may later live at the same address.
        m_atomTrackName = pActor ? pActor->m_atomName : 0;
        m_apRoutine[kRoutineTrack] = pRoutine;
        m_fTrackDist = fDistance;
    }
    Flag();
}

// Stops by ordering a walk to the present spot and heading. The heading equals the current one, so
// the target is set and the next Tick goes through its normal arrival steps.
void CInstance::StopWalking(uint32_t dwStart) {
    m_fWalked = 0.0f;
    m_fTurned = 0.0f;
    StartWalkTo(m_vPos, m_fRotY, dwStart, false);
}

// Changes only the target, which is the present position turned about the centre. Speed, heading
// and walk routines stay as the last order left them.
void CInstance::MoveAround(int32_t ax, int32_t ay, int32_t az, const CVector& centre) {
    {
        CWriteGuard guard(m_lock);
        CVector p = m_vPos;
        RotateAboutEulerDeg(p, ax, ay, az, centre);
        m_vTarget = p;
    }
    Flag();
}

void CActor::SetPosRot(float x, float y, float z, float fRotX, float fRotY, bool bFlag) {
    if (bFlag) Flag();
    ::SetFrameClock(platform::TickCount());
    m_fGroundY = y;
    // Cleared before StopWalking below, or StartWalkTo would shift the new position to the
    // midpoint of the feet.
    m_bNoAutoY = 0;
    {
        CWriteGuard guard(m_lock);
        // The y argument is the ground, while the position lies half the height above it: on
        // ground 0 a body of 180 is placed at 90.
        m_vPos = {x, y + m_vSize.y / 2, z};
        // Tells actors that track this one that it jumped; their next Tick ends the tracking.
        m_dwPlaced = ::FrameClock();
        m_bFalling = 0;
    }
    // The order counts: StopWalking takes the position and rotation just set as its target, and
    // the Tick after it brings the skeleton there before the caller goes on.
    SetRotation(fRotX, fRotY);
    if (!m_pTarget.empty()) ResetJoints();
    StopWalking(::FrameClock());
    Tick();
    ::SetFrameClock(platform::TickCount());
}

// ---- the update ----

void CInstance::Tick() {
    // An update has three stages: routines that may still change the order, all movement under the
    // write lock, and the routines that report it after the lock is released. StartWalkTo and
    // others take the same lock, so the locked part only notes in local flags what is to be
    // called.
    CPoly result;
    const uint32_t dwClock = Now();
    CActor* pSelf = AsActor();
    // 1 - 3: routines before the update.
    CallRoutineWithActor(m_apRoutine[kRoutinePreUpdate], {}, result);
    // Both counters at 0 with a target set mean that the walk has not made its first step.
    if (m_apRoutine[kRoutinePreWalk] && m_vTarget.x != kNoTarget && m_fWalked == 0.0f &&
        m_fTurned == 0.0f)
        CallRoutineWithActor(m_apRoutine[kRoutinePreWalk], {}, result);
    if (m_apRoutine[kRoutineCallback]) {
        // A start time later than the frame clock counts as no time passed.
        const int32_t nMs = std::max(int32_t(dwClock - m_dwCallbackStart), 0);
        CallRoutineWithActor(m_apRoutine[kRoutineCallback],
                             {CPoly::Int(nMs), CPoly::Real(m_fWalked - m_fCallbackDist)}, result);
    }
    // Cleared only after the routines above, so that a walk ordered by one of them still sees
    // whether the last update walked or turned.
    m_bTurnedNow = 0;
    m_bWalkedNow = 0;

    bool bSlowed = false, bArrived = false, bEnded = false, bFalling = false;
    bool bBlocked = false, bMoveCounts = false, bTrackDeleted = false;
    void (*pfnArrived)(CInstance*) = nullptr;
    CActorMoveTest test;
    test.pActor = pSelf;
    float fDrop = 0.0f, fBottom = 0.0f;
    CScene* pScene = TheScene();
    const bool bOwner = ::OwnerActor() == pSelf;
    {
        CWriteGuard guard(m_lock);
        // 5: tracking. The registry of live actors tells a deleted one, never its memory.
        if (m_pTrack) {
            CActor* pTrack = m_pTrack;
            bool bStop = false;
            // The registry test must come first, as the name may only be read from a live actor.
            // Clearing m_pTrack also means that the tracking routine is not called at the end.
            if (!IsValidActorPtr(pTrack) || pTrack->m_atomName != m_atomTrackName) {
                m_apRoutine[kRoutineCallback] = nullptr;
                m_pTrack = nullptr;
                bTrackDeleted = true;
                bStop = true;
            } else if (int32_t(pTrack->m_dwPlaced - m_dwTrackStart) > 0) {
                bStop = true;
            } else {
                // The target lies on the line from the tracked actor to this one, at a distance of
                // both depths plus the wanted gap. With the tracked actor at z 0, this one at z
                // 100 and a distance of 60, k is 0.6 and the target z is 60. On the same spot k is
                // 0, which avoids dividing by zero.
                const float dx = m_vPos.x - pTrack->m_vPos.x, dz = pTrack->m_vPos.z - m_vPos.z;
                const float fLen = std::sqrt(dx * dx + dz * dz);
                const float r = m_vExtent.z + pTrack->m_vExtent.z + m_fTrackDist;
                const float k = fLen > 0.0f ? r / fLen : 0.0f;
                CVector target{pTrack->m_vPos.x + dx * k, m_vPos.y, pTrack->m_vPos.z - dz * k};
                m_fSpeed = m_fSpeedWalk;
                // Once closer than about 1.7 times the wanted distance, a slower walking actor is
                // followed at its own walking speed instead of being caught up with again and
                // again.
                if (k > 0.6f && pTrack->m_vTarget.x != kNoTarget &&
                    std::max(pTrack->m_fSpeed, pTrack->m_fSpeedWalk) < m_fSpeed)
                    m_fSpeed = pTrack->m_fSpeedWalk;
                if (pScene) {
                    CSceneMove move;
                    move.target = target;
                    // The scene may shorten or divert the way, so the target is read back from the
                    // move.
                    pScene->CollideMove(m_vPos, move, false, pSelf->m_nRegion);
                    target = move.target;
                }
                m_vTarget = target;
                const CVector head = pTrack->m_pPartMatrix.empty()
                                         ? pTrack->m_vPos
                                         : CVector{pTrack->m_pPartMatrix[0].m[9], 0.0f,
                                                   pTrack->m_pPartMatrix[0].m[11]};
                // The final heading looks from the target, not from the present position, at the
                // tracked actor's head.
                m_fHeadingTarget = HeadingTowards(target.x, target.z, head.x, head.z);
            }
            if (bStop) {
                // Ends the walk by the normal arrival on the spot. A start time of 0 marks the
                // stop for the end of Tick, where the tracking routine then receives 0 instead of
                // its flag.
                m_vTarget = m_vPos;
                m_fHeadingTarget = m_fRotY;
                m_dwTrackStart = 0;
            }
        }
        // 6 - 8: elapsed time, lerp factor, the head's up direction.
        const uint32_t nInterval = ActorsPort()->MainTickInterval();
        const uint32_t e = std::max(dwClock - m_dwLastUpdate, nInterval);
        m_dwLastUpdate = dwClock;
        m_fLerp = TickLerp(e, nInterval, m_fLerpFactor);
        const bool bHasParts = !m_pPartMatrix.empty() && !m_pTarget.empty();
        // The up component of the head: near 1 upright, negative upside down. An instance without
        // parts counts as upright.
        const float u = bHasParts ? m_pPartMatrix[0].m[4] : 1.0f;
        const CAngles rest0 = bHasParts ? m_pRest[0] : CAngles{};

        if (m_vTarget.x == kNoTarget) {
            // 9: turning on the spot.
            if (m_fHeadingTarget != kNoTarget) {
                const float fStep = float(e) * m_fRot;
                // In a turn on the spot the head goes first and the body follows only when the
                // neck is at its limit. A head lying on its side has no usable heading, so the
                // body turns instead.
                if (bHasParts && std::fabs(u) >= 0.8f) {
                    float d = m_fHeadingTarget - MatrixYAngle(m_pPartMatrix[0]);
                    if (u < 0.0f) d = kPi - d;
                    d = WrapPi(d);
                    const bool bFinished = std::fabs(d) <= fStep;
                    d = std::clamp(d, -fStep, fStep);
                    int32_t nTwist = Into360(m_pTarget[0].m_angles[1] +
                                             int32_t(std::lround(d * kDegPerRad)));
                    const TemplatePart& part = Template()->Arrays().parts[0];
                    const int32_t nMin = part.range[2], nMax = part.range[3];
                    // A maximum below the minimum is a range through 0. With 80 and 280, a twist
                    // of 95 while turning in the positive direction leaves the head at 80, and the
                    // excess of 15 degrees goes into the body's heading. Other ranges set no limit
                    // here.
                    if (nMax < nMin && nTwist > nMax && nTwist < nMin) {
                        const int32_t nLimit = d >= 0.0f ? nMax : nMin;
                        const float fExcess = float(nTwist - nLimit) / kDegPerRad;
                        m_fTurned += fExcess;
                        m_fRotY = WrapHeading(m_fRotY + fExcess);
                        PlayTurnPostures();
                        nTwist = nLimit;
                    }
                    m_pTarget[0] = {kTargetAtOnce, {rest0[0], nTwist, 0}};
                    // The head faces the target, so the turn counts as done even if the body
                    // stopped short: target and heading now match for the test at the end of the
                    // update.
                    if (bFinished) m_fHeadingTarget = m_fRotY;
                } else {
                    const float fTaken = TurnTowards(m_fHeadingTarget, fStep);
                    if (std::fabs(fTaken) >= 0.001f) {
                        m_fTurned += fTaken;
                        PlayTurnPostures();
                    }
                }
            }
        } else {
            // 10: walking.
            const bool bJoint0Free = m_pbJointSet.empty() || m_pbJointSet[0] == 0;
            bool bHeld = false;
            // A walking actor turns at twice the rate of one standing still.
            const float fStep = 2.0f * float(e) * m_fRot;
            float dx = m_vPos.x - m_vTarget.x, dz = m_vTarget.z - m_vPos.z;
            const float d2 = dx * dx + dz * dz;
            const float fBand = BrakingSpeed(d2, m_bFast != 0, m_afStep[2]);
            // Braking only ever lowers the speed here, and a speed of 0.03 or less is not lowered
            // further.
            if (fBand >= 0.0f && m_fSpeed > 0.03f && fBand < m_fSpeed) {
                m_fSpeed = fBand;
                bSlowed = true;
                if (fBand < (m_bFast ? m_fSpeedRun : m_fSpeedWalk) && m_pSoundCur)
                    SoundPort()->WavStop(m_pSoundCur);
            }
            float s = float(e) * m_fSpeed;
            // Goes on only while this step does not overshoot the target; otherwise the actor has
            // arrived.
            if (s * s <= d2) {
                if (d2 >= m_fNear2) {
                    const float fDir = WrapHeading(std::atan2(dx, dz));
                    const float fTaken = TurnTowards(fDir, fStep);
                    // Far from the target an actor moves only once the remaining turn was within a
                    // degree; until then the update is spent on turning. The step follows the
                    // body's heading, not the exact line to the target.
                    if (std::fabs(fTaken) <= kOneDegree) {
                        double c = 0.0;
                        const double sn = FastSinCos(m_fRotY, &c);
                        m_vPos.x -= s * float(sn);
                        m_vPos.z += s * float(c);
                        m_fWalked += s;
                        bool bHas[kPostureSets];
                        for (size_t n = 0; n < kPostureSets; ++n)
                            bHas[n] = !m_aSets[n].m_postures.empty();
                        // Direction 0 asks for the forward set alone, so the side and back factors
                        // do not matter.
                        const CNearSector fwd = NearSectorFor(0.0f, m_bFast != 0, bHas, 0, 0);
                        if (fwd.m_nSet >= 0)
                            WalkStep(uint32_t(fwd.m_nSet));
                        else
                            m_bWalkedNow = 1;
                    } else {
                        m_fTurned += fTaken;
                        PlayTurnPostures();
                    }
                } else {
                    const float fDir = WrapHeading(std::atan2(dx, dz));
                    bool bHas[kPostureSets];
                    for (size_t n = 0; n < kPostureSets; ++n)
                        bHas[n] = !m_aSets[n].m_postures.empty();
                    // Near the target the actor steps straight towards it without facing it. The
                    // direction relative to the body chooses the posture set and scales the step,
                    // while the body already turns to its final heading.
                    const CNearSector sector =
                        NearSectorFor(WrapHeading(fDir - m_fRotY), m_bFast != 0, bHas,
                                      m_fFactorSide, m_fFactorBack);
                    s *= sector.m_fFactor;
                    m_fWalked += s;
                    const float fInv = s / std::sqrt(d2);
                    m_vPos.x -= dx * fInv;
                    m_vPos.z += dz * fInv;
                    if (sector.m_nSet >= 0)
                        WalkStep(uint32_t(sector.m_nSet));
                    else
                        m_bWalkedNow = 1;
                    if (m_fHeadingTarget != kNoTarget) TurnTowards(m_fHeadingTarget, fStep);
                }
            } else {
                m_vPos.x = m_vTarget.x;
                m_vPos.z = m_vTarget.z;
                // Without a heading to reach, the walk ends here. Otherwise the turn goes on in
                // later updates, and its completion further down ends the walk.
                if (m_fHeadingTarget == kNoTarget) {
                    if (bHasParts) {
                        if (!bJoint0Free) {
                            // Joint 0 set on its own goes back to the stand posture; a free one is
                            // held where it is, and bHeld keeps the head code below from
                            // overwriting that hold.
                            m_pTarget[0].m_nState &= ~kTargetHold;
                            SetJointStand(0);
                        } else {
                            m_pTarget[0].m_nState |= kTargetHold;
                            bHeld = true;
                        }
                    }
                    RelaxUnsetJoints();
                    m_nStandState = 1;
                    if (m_apRoutine[kRoutinePostWalk] || m_apRoutine[kRoutineWalkDone] || m_pTrack)
                        bEnded = true;
                } else {
                    const float fTaken = TurnTowards(m_fHeadingTarget, fStep);
                    // No turning steps are played for a turn too small to matter, nor for one that
                    // finishes together with a walk.
                    if (std::fabs(fTaken) >= 0.001f &&
                        !(m_fWalked != 0.0f &&
                          std::fabs(WrapPi(m_fHeadingTarget - m_fRotY)) < 0.001f)) {
                        m_fTurned += fTaken;
                        PlayTurnPostures();
                    }
                }
                if (m_pSoundCur) SoundPort()->WavStop(m_pSoundCur);
                m_vTarget.x = kNoTarget;
                m_fWalked = kArrivedWalk;
                // Copied under the lock and called after its release.
                pfnArrived = m_pfnArrived;
                bArrived = true;
            }
            // The head follows the body.
            if (bHasParts && bJoint0Free && !bHeld) {
                // Degrees from the head's actual heading y to a given body heading, the shorter
                // way round; for a head upside down the difference is mirrored.
                auto diff = [&](float fHeading, int32_t y) {
                    int32_t a = int32_t(std::lround(fHeading * kDegPerRad)) - y;
                    if (u < 0.0f) a = 180 - a;
                    return WrapDeg180(a);
                };
                int32_t y = int32_t(std::lround(MatrixYAngle(m_pPartMatrix[0]) * kDegPerRad));
                const int32_t a = diff(m_fRotYDone, y);
                int32_t b = diff(m_fRotY, y);
                // The head follows only when the body turns away from it or past it. Head 0 and
                // body going from 0 to 10 gives 0 and 10, so the head follows. Head 30 gives -30
                // and -20: the body is coming towards it and the head waits.
                if (std::abs(a) <= std::abs(b) || (a < 0) != (b < 0)) {
                    const int32_t nStep = int32_t(std::lround(fStep * kDegPerRad));
                    y += std::clamp(b, -nStep, nStep);
                }
                int32_t nTwist = y - int32_t(std::lround(m_fRotY * kDegPerRad));
                if (u < 0.0f) nTwist = 360 - nTwist;
                m_pTarget[0] = {kTargetHoldOnce, {rest0[0], Into360(nTwist), 0}};
                // The position is saved around the new rotation and put back, so the head turns in
                // place.
                const CVector t{m_pPartMatrix[0].m[9], m_pPartMatrix[0].m[10],
                                m_pPartMatrix[0].m[11]};
                m_pPartMatrix[0].SetRotationYDeg(y);
                m_pPartMatrix[0].m[9] = t.x;
                m_pPartMatrix[0].m[10] = t.y;
                m_pPartMatrix[0].m[11] = t.z;
            }
        }

        // 11 - 14: the root and the skeleton.
        m_vPrevPos.m_v = m_vLastPos;
        m_vNewPos.m_v = m_vPos;
        // Kept before m_vLastPos changes, as the collision test needs the way from here to the new
        // position.
        const CVector prev = m_vLastPos;
        const bool bMovedXZ = std::fabs(m_vPos.x - prev.x) >= kMinMove ||
                              std::fabs(m_vPos.z - prev.z) >= kMinMove;
        bool bRootMoved = false;
        // Measured against the last position applied, not the last update, so very small shifts
        // add up until they count.
        if (std::fabs(m_vPos.x - m_vLastPos.x) >= kMinMove ||
            std::fabs(m_vPos.y - m_vLastPos.y) >= kMinMove ||
            std::fabs(m_vPos.z - m_vLastPos.z) >= kMinMove) {
            bRootMoved = true;
            // A step that ends the walk has already cleared the target and so is not treated as a
            // move that must give way.
            bMoveCounts = m_vTarget.x != kNoTarget;
            m_vLastPos = m_vPos;
        }
        // The rotation is rebuilt only after a change, and the usual cases of no tilt take the
        // shorter ways. With both angles the tilt is applied before the heading.
        if (m_fRotX != m_fRotXDone || m_fRotY != m_fRotYDone) {
            if (m_fRotX == 0.0f && m_fRotY == 0.0f) {
                m_mRoot.SetIdentity();
            } else if (m_fRotX == 0.0f) {
                m_mRoot.SetRotationYRad(m_fRotY);
            } else {
                m_mRoot.SetRotationXRad(m_fRotX);
                if (m_fRotY != 0.0f) m_mRoot.RotateYRad(m_fRotY);
            }
            m_fRotXDone = m_fRotX;
            m_fRotYDone = m_fRotY;
            bRootMoved = true;
        }
        m_mRoot.m[9] = m_vPos.x;
        m_mRoot.m[10] = m_vPos.y;
        m_mRoot.m[11] = m_vPos.z;
        m_bLerping = 0;
        const int32_t nRoot = RootJoint();
        if (nRoot >= 0) UpdateChangedParts(nRoot, m_mRoot, bRootMoved);
        m_bBoxStale = 1;

        // 15 - 16: ground, collisions, falls.
        if (!m_bNoAutoY && bHasParts) {
            float fGround = m_fGroundY;
            if (pScene) bBlocked = pScene->TestActorMove(prev, m_vPos, fGround, test) != 0;
            m_fGroundY = fGround;
            // Only the owner and the servants give way or get round a blocker; for other actors
            // the collision is merely reported.
            const bool bSteered = bOwner || pSelf->m_bServant;
            if (bBlocked && bMoveCounts && bSteered && test.pBlocker &&
                IsValidActorPtr(test.pBlocker)) {
                CActor* pHit = test.pBlocker;
                const bool bHitWalks = pHit->m_vTarget.x != kNoTarget;
                // Two walkers that meet must not both step back. The one updated first returns to
                // its previous position and stamps the clock; the other sees the stamp and passes.
                if (bHitWalks && pHit->m_dwYielded != dwClock) {
                    m_dwYielded = dwClock;
                    TranslatePose(prev.x - m_vPos.x, 0.0f, prev.z - m_vPos.z);
                    m_vLastPos = m_vPos;
                } else {
                    // Gets past by leaping towards the target: first 1.5 times the blocker's
                    // narrower side plus the own depth, then one own depth at a time until the way
                    // is free. A blocker of 40 by 30 and a depth of 20 give 65, then 20 each. The
                    // loop ends after 64 tries.
                    float r = 1.5f * std::min(pHit->m_vSize.x, pHit->m_vSize.z) + m_vSize.z;
                    for (int n = 0; n < 64; ++n) {
                        const float tx = m_vTarget.x - m_vPos.x, tz = m_vTarget.z - m_vPos.z;
                        const float fDist = std::sqrt(tx * tx + tz * tz);
                        // When less than a leap remains, the actor is put on the target itself.
                        if (m_vTarget.x == kNoTarget || fDist < r) {
                            if (m_vTarget.x != kNoTarget)
                                TranslatePose(tx, 0.0f, tz);
                            bMoveCounts = false;
                            break;
                        }
                        const CVector before = m_vPos;
                        TranslatePose(tx * r / fDist, 0.0f, tz * r / fDist);
                        r = m_vSize.z;
                        CActorMoveTest again;
                        again.pActor = pSelf;
                        float g = m_fGroundY;
                        if (pScene->TestActorMove(before, m_vPos, g, again) == 0) break;
                    }
                    m_vLastPos = m_vPos;
                }
                m_mRoot.m[9] = m_vPos.x;
                m_mRoot.m[11] = m_vPos.z;
            }
            CBounds box;
            GetBBox(box);
            fBottom = box.min.y;
            // Positive lifts the actor onto the ground, negative lowers it.
            fDrop = m_fGroundY - fBottom;
            const float fCrouch = m_vSize.y - (m_pPartMatrix[0].m[10] - fBottom);
            const float fFall = float(e) * g_fGravity.load();
            // Falls only when the gap exceeds this update's fall even after allowing for how low
            // the head is. With a limit of -10 and an allowance of 20, a gap of 50 lowers the
            // actor by 10, while one of 15 sets it down at once.
            if (fDrop < fFall && fDrop + fCrouch < fFall) {
                fDrop = fFall;
                bFalling = true;
            }
            // An actor that did not move sideways ignores height differences up to 1, which keeps
            // it from trembling on the spot.
            if (bMovedXZ || std::fabs(fDrop) > 1.0f) {
                TranslatePose(0.0f, fDrop, 0.0f);
                m_mRoot.m[10] = m_vPos.y;
                m_vLastPos = m_vPos;
            }
        }

        // 17 - 19: the end of a turn, flags, the stand state.
        if (m_fHeadingTarget != kNoTarget) {
            if (std::fabs(m_fHeadingTarget - m_fRotY) >= 0.001f) {
                Flag();
            } else {
                // A turn that is complete with no walk left is the end of the order, be it a mere
                // turn or the last turn after an arrival.
                if (m_nStandState == 0 && m_vTarget.x == kNoTarget) {
                    if (bHasParts) m_pTarget[0].m_nState |= kTargetHold;
                    RelaxUnsetJoints();
                    m_nStandState = 3;
                    bEnded = true;
                }
                m_fHeadingTarget = kNoTarget;
            }
        }
        // Any of these needs another update, so the instance flags itself again.
        if (bFalling || m_bLerping || m_apRoutine[kRoutineCallback] || m_vTarget.x != kNoTarget)
            Flag();
        // State 3 becomes 1 and asks for one more update; any other non-zero state falls back to
        // 0.
        if (m_nStandState == 3) {
            m_nStandState = 1;
            Flag();
        } else if (m_nStandState != 0) {
            m_nStandState = 0;
        }
    }

    // The peers learn where the owner stopped when the actor it tracked is gone; the lock is
    // released first, as the announcement may wait for the main thread.
    if (bTrackDeleted && bOwner) OwnerNotifyPos();
    // 21: the hit actor's Hit on its own soul, then the mover's Collide; fresh vectors each call.
    if (bBlocked && test.pBlocker && IsValidActorPtr(test.pBlocker)) {
        RuntimeThread& thread = CurrentRuntimeThread();
        auto vec = [&](const CVector& v) { return CPoly::Vector(sim::NewVector(thread, v.x, v.y, v.z)); };
        auto partName = [](CInstance& inst, int32_t nPart) {
            const CTemplate* pTpl = inst.Template();
            // A part index of -1 or one outside the template becomes symbol 0, so the routines
            // still get all their arguments.
            if (!pTpl || nPart < 0 || size_t(nPart) >= pTpl->Arrays().parts.size())
                return CPoly::Symbol(0);
            return CPoly::Symbol(pTpl->Arrays().parts[size_t(nPart)].nName);
        };
        CActor* pHit = test.pBlocker;
        int32_t nOwnPart = -1, nOtherPart = -1;
        if (!FindOverlappingParts(*pHit, nOwnPart, nOtherPart)) nOwnPart = -1;
        const CPoly ownPart = partName(*this, nOwnPart);
        const CPoly hitPart = partName(*pHit, test.nPart);
        if (pHit->m_apRoutine[kRoutineHit])
            pHit->CallRoutineWithActor(pHit->m_apRoutine[kRoutineHit],
                                       {vec(m_vPrevPos.m_v), vec(m_vNewPos.m_v),
                                        CPoly::Real(m_fSpeed), hitPart, SelfValue(), ownPart},
                                       result);
        if (m_apRoutine[kRoutineCollide])
            CallRoutineWithActor(m_apRoutine[kRoutineCollide],
                                 {vec(m_vPrevPos.m_v), vec(m_vNewPos.m_v), CPoly::Real(m_fSpeed),
                                  ownPart, pHit->SelfValue(), hitPart},
                                 result);
    }
    // 22: falling.
    if (m_apRoutine[kRoutineFalling] && !m_bNoFallRoutine) {
        bool bCall = false;
        float fHeight = 0.0f;
        if (bFalling) {
            // The routine gets the time since the fall began and the height above the ground.
            // After landing it is called once more with height 0, as m_bFalling still tells of the
            // fall.
            fHeight = fBottom - m_fGroundY;
            if (!m_bFalling) {
                m_bFalling = 1;
                m_dwFallStart = dwClock;
            }
            bCall = true;
        } else if (m_bFalling) {
            m_bFalling = 0;
            bCall = true;
        }
        if (bCall)
            CallRoutineWithActor(m_apRoutine[kRoutineFalling],
                                 {CPoly::Int(int32_t(dwClock - m_dwFallStart)),
                                  CPoly::Real(fHeight)},
                                 result);
    } else {
        m_bFalling = bFalling ? 1 : 0;
    }
    // 23 - 26: slowing, arrival, the end of the walk, PostUpdate.
    if (bSlowed && m_apRoutine[kRoutineWalkSlowing])
        CallRoutineWithActor(m_apRoutine[kRoutineWalkSlowing], {CPoly::Int(m_nWalkDoneArg)}, result);
    if (bArrived && pfnArrived) pfnArrived(this);
    if (bEnded) {
        CallRoutineWithActor(m_apRoutine[kRoutinePostWalk], {}, result);
        if (const CCell* pDone = m_apRoutine[kRoutineWalkDone]) {
            // The slots are emptied before the call, so the routine may order a new walk and set
            // new routines without losing them afterwards.
            m_apRoutine[kRoutineWalkDone] = nullptr;
            m_apRoutine[kRoutineWalkSlowing] = nullptr;
            CallRoutineWithActor(pDone, {CPoly::Int(m_nWalkDoneArg)}, result);
        }
        if (CActor* pTrack = m_pTrack) {
            // Cleared first for the same reason: the routine may start tracking again.
            m_pTrack = nullptr;
            const CCell* pRoutine = m_apRoutine[kRoutineTrack];
            if (pRoutine && IsValidActorPtr(pTrack)) {
                const bool bMoved = m_dwTrackStart == 0;
                CallRoutineWithActor(pRoutine,
                                     {pTrack->SelfValue(), CPoly::Int(bMoved ? 0 : m_nTrackFlag)},
                                     result);
            } else if (!pRoutine && bOwner) {
                // An owner that tracked without a routine announces the position it reached.
                OwnerNotifyPos();
            }
        }
    }
    CallRoutineWithActor(m_apRoutine[kRoutinePostUpdate], {}, result);
}
