// Joint targets: single joints, whole postures, mixes, random offsets, the height postures and
// the posture sets of walking and turning. Nothing here takes the instance lock.
#include <cmath>
#include <numbers>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/Instance.h"
#include "base/math/Numeric.h"
#include "base/ports/SoundPort.h"
#include "geometry/Quaternion.h"
#include "geometry/VectorOps.h"

namespace {

// Quaternions whose w is this close to 1 are taken as the exact identity.
constexpr double kStandIdentityW = 0.999981;
// Random offsets come from a signed byte: at most 254 degrees either way.
constexpr int32_t kMaxRandomN = 255;

// Takes off one turn at most, so it suits sums below 720: 365 gives 5. A negative angle passes
// unchanged.
int32_t Below360(int32_t n) { return n >= 360 ? n - 360 : n; }

// The remainder keeps the sign of n, hence the added turn and the second remainder: -30 gives 330,
// and 360 gives 0.
int32_t Into360(int32_t n) { return ((n % 360) + 360) % 360; }

// An angle outside lo..hi goes to the nearer end; lo > hi wraps through 0.
int32_t KeepInRange(int32_t a, int32_t lo, int32_t hi) {
    if (lo <= hi) {
        // Compares the way up to lo with the way down through 0 to hi. With 30..90, an angle of 10
        // is 20 from lo and 280 from hi, so it becomes 30. A tie goes to hi.
        if (a < lo) return lo - a < (a + 360) - hi ? lo : hi;
        if (a > hi) return (lo + 360) - a < a - hi ? lo : hi;
        return a;
    }
    // In a wrapped range the forbidden angles lie between hi and lo. With lo 300 and hi 60, an
    // angle of 200 is 100 from lo and 140 from hi, so it becomes 300.
    if (a > hi && a < lo) return lo - a < a - hi ? lo : hi;
    return a;
}

// Linear search by atom. The first of several equal entries wins, and nullptr tells the mixing to
// skip the joint.
const CPostureJoint* FindEntry(const Posture& posture, uint32_t nAtom) {
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i)
        if (joints.m_pJoints[i].m_nAtom == nAtom) return &joints.m_pJoints[i];
    return nullptr;
}

CAngles AnglesOf(const CPostureJoint& entry) {
    return {entry.m_nValues[0], entry.m_nValues[1], entry.m_nValues[2]};
}

// Calls fn(joint, angles) for each joint of the posture that the template knows and the
// instance holds, until fn answers false. Whether any joint matched.
template <class F>
bool ForKnownJoints(const CTemplate& tpl, const Posture& posture, size_t nJoints, F&& fn) {
    bool bAny = false;
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        int32_t nJoint = -1;
        if (!tpl.FindJoint(joints.m_pJoints[i].m_nAtom, nJoint)) continue;
        // The cast turns a negative joint number into a huge one, so this single test rejects both
        // ends.
        if (uint32_t(nJoint) >= nJoints) continue;
        // Noted before fn runs, so a walk that fn stops at its first joint still counts as a
        // match.
        bAny = true;
        if (!fn(nJoint, AnglesOf(joints.m_pJoints[i]))) break;
    }
    return bAny;
}

}  // namespace

// ---- single joints ----

void CInstance::SetJointTarget(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot) {
    // Unlike the gradual setters, this one leaves m_pbJointSet alone. Walking, relaxing and
    // SetPostureTargets rely on that to move a joint without claiming it.
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return;
    CJointTarget& target = m_pTarget[size_t(nJoint)];
    const CAngles angles{nFlex, nTwist, nPivot};
    // Equal angles also keep the state, so a gradual turn already heading for them is not cut
    // short.
    if (target.m_angles == angles) return;
    target.m_angles = angles;
    target.m_nState = kTargetAtOnce;
}

int CActor::SetJointAngles(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return 0;
    return JointView().Set(size_t(nJoint), {nFlex, nTwist, nPivot}) ? 1 : 0;
}

// Does no range check: each caller must have checked nJoint against m_pTarget. The joint is marked
// set even when its angles stay as they are.
void CInstance::SetJointLerp(int32_t nJoint, const CAngles& angles) {
    const size_t i = size_t(nJoint);
    m_pbJointSet[i] = 1;
    CJointTarget& target = m_pTarget[i];
    if (target.m_angles == angles) return;
    target.m_angles = angles;
    // The zero pose needs no quaternion. m_pLerpQuat keeps its old value here, so the state alone
    // tells that the goal is zero.
    if (angles == CAngles{0, 0, 0}) {
        target.m_nState = kTargetTurnToZero;
        return;
    }
    // Other goals are stored as a quaternion, worked out once here when the angles change.
    CMatrix r;
    JointRotation(nJoint, angles, r);
    CQuaternion q;
    MatrixToQuaternion(q, r);
    m_pLerpQuat[i] = {q.x, q.y, q.z, q.w};
    target.m_nState = kTargetTurn;
}

int CActor::SetJointAnglesLerp(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return 0;
    // Compared before SetJointLerp overwrites the target; afterwards the two would always be
    // equal.
    const bool bDiffers = m_pTarget[size_t(nJoint)].m_angles != CAngles{nFlex, nTwist, nPivot};
    SetJointLerp(nJoint, {nFlex, nTwist, nPivot});
    return bDiffers ? 1 : 0;
}

// Claims the joint and zeroes it with a state of its own, where ZeroJointLerp asks for a gradual
// turn. A joint already at zero keeps its state but is still marked.
void CInstance::ZeroJoint(int32_t nJoint) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return;
    m_pbJointSet[size_t(nJoint)] = 1;
    CJointTarget& target = m_pTarget[size_t(nJoint)];
    if (target.m_angles == CAngles{0, 0, 0}) return;
    target.m_angles = {0, 0, 0};
    target.m_nState = kTargetZero;
}

void CInstance::ZeroJointLerp(int32_t nJoint) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return;
    SetJointLerp(nJoint, {0, 0, 0});
}

void CInstance::SetJointStand(int32_t nJoint) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return;
    const CAngles& stand = m_pRest[size_t(nJoint)];
    // The mark has to be set here because SetJointTarget does not touch it.
    m_pbJointSet[size_t(nJoint)] = 1;
    SetJointTarget(nJoint, stand[0], stand[1], stand[2]);
}

void CInstance::SetJointStandLerp(int32_t nJoint) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return;
    const size_t i = size_t(nJoint);
    const CAngles& stand = m_pRest[i];
    m_pbJointSet[i] = 1;
    CJointTarget& target = m_pTarget[i];
    if (target.m_angles == stand) return;
    target.m_angles = stand;
    if (stand == CAngles{0, 0, 0}) {
        target.m_nState = kTargetTurnToZero;
        return;
    }
    // Uses the quaternion SetStandPosture prepared, so m_pRest and m_pStandQuat must be changed
    // together or the joint turns to a pose other than its angles say.
    m_pLerpQuat[i] = m_pStandQuat[i];
    target.m_nState = kTargetTurn;
}

// ---- whole poses ----

void CInstance::SetAllJointsStandLerp() {
    // Leaves all joints marked set, since SetJointStandLerp marks each one it handles.
    for (uint32_t j = 0; j < m_pTarget.size(); ++j) SetJointStandLerp(int32_t(j));
}

void CInstance::SetJointsStand(bool bReset) {
    for (uint32_t j = 0; j < m_pTarget.size(); ++j) {
        if (m_pbJointSet[j] == 0) continue;
        SetJointStand(int32_t(j));
        // Must follow SetJointStand, which sets the mark again. Without bReset the joints stay
        // claimed, and posture sets and RelaxUnsetJoints keep passing them over.
        if (bReset) m_pbJointSet[j] = 0;
    }
}

void CInstance::SetJointsStandLerp(bool bReset) {
    for (uint32_t j = 0; j < m_pTarget.size(); ++j) {
        if (m_pbJointSet[j] != 1) continue;
        SetJointStandLerp(int32_t(j));
        if (bReset) m_pbJointSet[j] = 0;
    }
}

void CInstance::ResetJoints() {
    m_nStandState = 0;
    // The writes to element 0 below need at least one joint. The stand state is cleared even
    // without any.
    if (m_pTarget.empty()) return;
    // Joint 0 is left to the end because it gets a matrix instead of plain angles. The set marks
    // are not cleared by this method.
    for (uint32_t j = 1; j < m_pTarget.size(); ++j) {
        const CAngles& stand = m_pRest[j];
        SetJointTarget(int32_t(j), stand[0], stand[1], stand[2]);
    }
    // Joint 0 holds the matrix set here for one update.
    m_pPartMatrix[0].SetRotationYRad(m_fRotY);
    // Written directly, not through SetJointTarget, so the hold takes effect even when the angles
    // are unchanged. Only the flex of the rest pose is kept.
    m_pTarget[0] = {kTargetHoldOnce, {m_pRest[0][0], 0, 0}};
}

// Sends unclaimed joints back to rest without marking them, so a later posture set can still move
// them. Joint 0 is left out.
void CInstance::RelaxUnsetJoints() {
    for (uint32_t j = 1; j < m_pTarget.size(); ++j) {
        if (m_pbJointSet[j] != 0) continue;
        const CAngles& stand = m_pRest[j];
        SetJointTarget(int32_t(j), stand[0], stand[1], stand[2]);
    }
}

// Compares the target angles, not how far a gradual turn has come. Joint 0 is ignored, so an
// instance with no other joints counts as standing.
int CInstance::IsPostureStand() const {
    for (uint32_t j = 1; j < m_pTarget.size(); ++j)
        if (m_pTarget[j].m_angles != m_pRest[j]) return 0;
    return 1;
}

// Only joints found in both the posture and the instance can make a difference. With no template,
// or no joint in common, the answer is 1.
int CInstance::IsPosture(const Posture& posture) const {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 1;
    bool bSame = true;
    ForKnownJoints(*pTemplate, posture, m_pTarget.size(), [&](int32_t nJoint, const CAngles& a) {
        if (nJoint != 0 && m_pTarget[size_t(nJoint)].m_angles != a) bSame = false;
        // A false answer ends the walk at the first joint that differs.
        return bSame;
    });
    return bSame ? 1 : 0;
}

// Changes only what rest means: targets stay where they are until a stand or relax call reads the
// new values. Joints the posture does not name keep their former rest.
int CInstance::SetStandPosture(const Posture& posture) {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 0;
    auto setStand = [&](int32_t nJoint, const CAngles& angles) {
        m_pRest[size_t(nJoint)] = angles;
        CQuat& stand = m_pStandQuat[size_t(nJoint)];
        // Starts from the exact identity, which zero angles and tiny rotations then keep. A
        // rotation of half a degree has w near 0.99999 and stays identity; one of a full degree
        // has w near 0.99996 and is stored.
        stand = {0, 0, 0, 1};
        if (angles == CAngles{0, 0, 0}) return true;
        CMatrix r;
        JointRotation(nJoint, angles, r);
        CQuaternion q;
        MatrixToQuaternion(q, r);
        // The relaxing tests the stand quaternion's w for exactly 1.
        if (q.w < kStandIdentityW) stand = {q.x, q.y, q.z, q.w};
        return true;
    };
    return ForKnownJoints(*pTemplate, posture, m_pTarget.size(), setStand) ? 1 : 0;
}

// nMode: 0 at once and marked set, 1 the targets only, 2 gradually.
int CInstance::ApplyPostureJoints(const Posture& posture, int nMode) {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 0;
    auto apply = [&](int32_t nJoint, const CAngles& a) {
        if (nMode == 0)
            AsActor()->SetJointAngles(nJoint, a[0], a[1], a[2]);
        else if (nMode == 1)
            SetJointTarget(nJoint, a[0], a[1], a[2]);
        else
            SetJointLerp(nJoint, a);
        // Going on to the end means that a later entry for the same joint overrides an earlier
        // one.
        return true;
    };
    return ForKnownJoints(*pTemplate, posture, m_pTarget.size(), apply) ? 1 : 0;
}

int CInstance::ApplyPostureMuscles(const Posture& posture, bool bMarkSet) {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 0;
    int nMatched = 0;
    for (const PostureMuscleEntry& entry : posture.Muscles()) {
        int32_t nPart = -1, nMuscle = -1;
        if (!pTemplate->FindMuscle(entry.nPart, entry.nMuscle, nPart, nMuscle)) continue;
        // Guards both arrays, as the muscle and its part are indexed separately. A -1 becomes a
        // huge size_t and fails too.
        if (size_t(nMuscle) >= m_pfMuscle.size() || size_t(nPart) >= m_pbPartChanged.size())
            continue;
        nMatched = 1;
        // Matching and marking come before the comparison, so a muscle already at the value is
        // still claimed and counted.
        if (bMarkSet) m_pbMuscleSet[size_t(nMuscle)] = 1;
        if (m_pfMuscle[size_t(nMuscle)] == entry.fValue) continue;
        m_pfMuscle[size_t(nMuscle)] = entry.fValue;
        // The part is flagged only when a value really changed, so repeating a posture flags
        // nothing.
        m_pbPartChanged[size_t(nPart)] = 1;
    }
    return nMatched;
}

int CActor::ApplyPosture(const Posture& posture) {
    // Run as a statement of its own, so joints and muscles are both applied whichever of them
    // matches.
    const int nJoints = ApplyPostureJoints(posture, 0);
    return (ApplyPostureMuscles(posture, true) | nJoints) ? 1 : 0;
}

int CInstance::SetPostureTargets(const Posture& posture) {
    // Neither joints nor muscles get marked on this path, so a walking set may replace the joint
    // targets afterwards.
    const int nJoints = ApplyPostureJoints(posture, 1);
    return (ApplyPostureMuscles(posture, false) | nJoints) ? 1 : 0;
}

int CInstance::ApplyPostureLerp(const Posture& posture) {
    const int nJoints = ApplyPostureJoints(posture, 2);
    return (ApplyPostureMuscles(posture, true) | nJoints) ? 1 : 0;
}

// ---- mixes ----

void CInstance::SetJointAnglesMode(int32_t nJoint, const CAngles& angles, bool bLerp) {
    // The gradual path has no range check of its own, so nJoint must be valid before it gets here.
    if (bLerp)
        SetJointLerp(nJoint, angles);
    else
        AsActor()->SetJointAngles(nJoint, angles[0], angles[1], angles[2]);
}

// With a second posture the shorter way by LerpAngleDeg, else against the stand angles with
// the rounded blend.
int CInstance::MixPostureAngles(const Posture& first, const Posture* pSecond, float fAlpha,
                                bool bLerp) {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return 0;
    int nSet = 0;
    const CPosture& joints = first.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        const CPostureJoint& entry = joints.m_pJoints[i];
        int32_t nJoint = -1;
        if (!pTemplate->FindJoint(entry.m_nAtom, nJoint)) continue;
        if (uint32_t(nJoint) >= m_pTarget.size()) continue;
        CAngles mixed = AnglesOf(entry);
        if (pSecond) {
            const CPostureJoint* pOther = FindEntry(*pSecond, entry.m_nAtom);
            // A joint missing from the second posture is left as it is, not mixed with its stand
            // angle.
            if (!pOther) continue;
            for (size_t k = 0; k < 3; ++k) {
                LerpAngleDeg(&mixed[k], pOther->m_nValues[k], fAlpha);
                mixed[k] = Below360(mixed[k]);
            }
        } else {
            const CAngles& stand = m_pRest[size_t(nJoint)];
            for (size_t k = 0; k < 3; ++k) {
                float a = float(mixed[k]), s = float(stand[k]);
                // Lifts the smaller angle by a turn so the blend takes the short way. For 350 and
                // a stand of 10, s becomes 370; halfway is 360, which Below360 turns into 0.
                if (a - s > 180.0f) s += 360.0f;
                if (a - s < -180.0f) a += 360.0f;
                mixed[k] = Below360(int32_t(std::lround(a + (s - a) * fAlpha)));
            }
        }
        SetJointAnglesMode(nJoint, mixed, bLerp);
        nSet = 1;
    }
    return nSet;
}

int CInstance::MixPosturesAtOnce(const Posture& first, const Posture& second, float fAlpha) {
    return MixPostureAngles(first, &second, fAlpha, false);
}

int CInstance::MixPostures(const Posture& first, const Posture& second, float fAlpha) {
    return MixPostureAngles(first, &second, fAlpha, true);
}

// The null second posture selects the stand angles: fAlpha 0 gives the posture itself, 1 the stand
// pose.
int CInstance::MixWithStand(const Posture& posture, float fAlpha) {
    return MixPostureAngles(posture, nullptr, fAlpha, false);
}

int CInstance::MixWithStandLerp(const Posture& posture, float fAlpha) {
    return MixPostureAngles(posture, nullptr, fAlpha, true);
}

// ---- random offsets ----

void CInstance::SetJointRandom(int32_t nJoint, int32_t nFlex, int32_t nTwist, int32_t nPivot,
                               int32_t n, bool bLerp) {
    if (nJoint < 0 || uint32_t(nJoint) >= m_pTarget.size()) return;
    const TemplatePart& part = Template()->Arrays().parts[size_t(nJoint)];
    // n below 1 would divide by zero: no offset then.
    n = std::min(n, kMaxRandomN);
    CAngles angles{nFlex, nTwist, nPivot};
    for (size_t k = 0; k < 3; ++k) {
        // The remainder keeps the byte's sign: with n 11 a byte of -128 gives -7, and offsets stay
        // within -10..10.
        if (n >= 1) angles[k] += int32_t(int8_t(RandomFromTick())) % n;
        // Into360 has to come first, since KeepInRange measures its distances for angles of
        // 0..359. The range array holds a low and a high end for each axis.
        angles[k] = KeepInRange(Into360(angles[k]), part.range[2 * k], part.range[2 * k + 1]);
    }
    SetJointAnglesMode(nJoint, angles, bLerp);
}

void CInstance::SetPostureRandom(const Posture& posture, int32_t nRange, bool bLerp) {
    const CTemplate* pTemplate = Template();
    if (!pTemplate) return;
    const CPosture& joints = posture.Joints();
    for (uint32_t i = 0; i < joints.m_nJoints; ++i) {
        int32_t nJoint = -1;
        if (!pTemplate->FindJoint(joints.m_pJoints[i].m_nAtom, nJoint)) continue;
        const CAngles a = AnglesOf(joints.m_pJoints[i]);
        // One is added because a remainder stays below its divisor: nRange 10 needs n 11. Capping
        // before the addition keeps a huge nRange from overflowing.
        SetJointRandom(nJoint, a[0], a[1], a[2], std::min(nRange, kMaxRandomN - 1) + 1, bLerp);
    }
}

void CInstance::SetJointsRandom(int32_t nRange, bool bLerp) {
    for (uint32_t j = 0; j < m_pTarget.size(); ++j) {
        // Starts from the present target, so repeated calls wander from pose to pose within the
        // joint ranges.
        const CAngles a = m_pTarget[j].m_angles;
        SetJointRandom(int32_t(j), a[0], a[1], a[2], std::min(nRange, kMaxRandomN - 1) + 1,
                       bLerp);
    }
}

// ---- height ----

float CInstance::SetPostureHeight(float fHeight, bool bLerp) {
    CBounds box;
    GetBBox(box);
    const float m = box.max.y - box.min.y;
    const float H = m_vSize.y;
    if (H <= 0.0f) return m;
    // The lists hold heights as fractions of the model height, so the wish is converted to the
    // same scale.
    const float f = fHeight / H;
    auto apply = [&](const CPostureListEntry& e) {
        if (!e.m_pPosture) return;
        if (bLerp)
            ApplyPostureLerp(*e.m_pPosture);
        else
            AsActor()->ApplyPosture(*e.m_pPosture);
    };
    auto mix = [&](const CPostureListEntry& a, const CPostureListEntry& b, float t) {
        if (!a.m_pPosture || !b.m_pPosture) return;
        if (bLerp)
            MixPostures(*a.m_pPosture, *b.m_pPosture, t);
        else
            MixPosturesAtOnce(*a.m_pPosture, *b.m_pPosture, t);
    };
    // A wish within half a unit of the present height changes nothing and returns that height.
    if (fHeight >= m && fHeight - m > 0.5f) {
        for (size_t i = 0; i < m_higher.size(); ++i) {
            const float fi = m_higher[i].m_fHeight;
            if (fi <= f) continue;
            // Taken whole when nearly exact, or when no lower entry exists to mix with. The
            // returned height is then the entry's, not the one asked for.
            if (fi - f < 0.01f || i == 0) {
                apply(m_higher[i]);
                return fi * H;
            }
            const float fp = m_higher[i - 1].m_fHeight;
            // Relies on ascending heights. For f 1.5 between entries 1.2 and 1.6 the share of the
            // upper one is 0.3 / 0.4 = 0.75.
            mix(m_higher[i - 1], m_higher[i], (f - fp) / (fi - fp));
            return fHeight;
        }
        // Every entry is below the wish. The tallest is used only if it would raise the actor
        // above its present height.
        if (m_higher.empty() || m_higher.back().m_fHeight <= m / H) return m;
        apply(m_higher.back());
        return m_higher.back().m_fHeight * H;
    }
    if (fHeight < m && m - fHeight > 0.5f) {
        // Mirrors the search above from the top down, looking for the nearest entry below the
        // wish. For f 0.5 between 0.4 and 0.8 the upper share is 0.25.
        for (size_t i = m_lower.size(); i-- > 0;) {
            const float fi = m_lower[i].m_fHeight;
            if (fi >= f) continue;
            if (f - fi < 0.01f || i + 1 == m_lower.size()) {
                apply(m_lower[i]);
                return fi * H;
            }
            const float fn = m_lower[i + 1].m_fHeight;
            mix(m_lower[i], m_lower[i + 1], (f - fi) / (fn - fi));
            return fHeight;
        }
        if (m_lower.empty() || m / H <= m_lower.front().m_fHeight) return m;
        apply(m_lower.front());
        return m_lower.front().m_fHeight * H;
    }
    return m;
}

// ---- posture sets ----

// The first cycle runs from posture 0; every later one restarts at the cycle start.
void CInstance::PlayPostureSet(uint32_t nSet, float fDistance) {
    if (nSet >= m_aSets.size()) return;
    const CPostureSet& set = m_aSets[nSet];
    const uint32_t nCount = uint32_t(set.m_postures.size());
    const uint32_t c = set.m_nCycleStart;
    // A cycle start below nCount also keeps the divisor of the fmod below from being zero.
    if (nCount == 0 || c >= nCount || set.m_fDistance == 0.0f) return;
    float fPhase = std::max(fDistance / set.m_fDistance, 0.0f);
    // The whole part picks a posture, the fraction the blend. With 6 postures and cycle start 2,
    // phase 7 becomes 2 + fmod(5, 4) = 3, and phase 5.5 blends posture 5 halfway into posture 2.
    if (fPhase > float(c)) fPhase = float(c) + std::fmod(fPhase - float(c), float(nCount - c));
    const uint32_t i = std::min(uint32_t(fPhase), nCount - 1);
    const float t = fPhase - float(i);
    const uint32_t next = i + 1 >= nCount ? c : i + 1;
    const std::vector<CPostureSetEntry>& from = set.m_postures[i];
    const std::vector<CPostureSetEntry>& to = set.m_postures[next];
    // Entries are paired by position and only the joint number of the first is read, so the
    // postures of a set must list their joints in the same order.
    for (size_t k = 0; k < from.size() && k < to.size(); ++k) {
        const CPostureSetEntry& e = from[k];
        if (e.m_nJoint < 0 || uint32_t(e.m_nJoint) >= m_pTarget.size()) continue;
        // Joints claimed by a posture or a single setter keep their pose while the set plays on
        // the others.
        if (m_pbJointSet[size_t(e.m_nJoint)] != 0) continue;
        int32_t a[3] = {e.m_nFlex, e.m_nTwist, e.m_nPivot};
        const int32_t b[3] = {to[k].m_nFlex, to[k].m_nTwist, to[k].m_nPivot};
        for (int n = 0; n < 3; ++n) {
            LerpAngleDeg(&a[n], b[n], t);
            a[n] = Below360(a[n]);
        }
        // Must be the setter that does not mark: a marked joint would be passed over at the next
        // step.
        SetJointTarget(e.m_nJoint, a[0], a[1], a[2]);
    }
}

void CInstance::WalkStep(uint32_t nSet) {
    m_bWalkedNow = 1;
    if (m_pSoundCur) SoundPort()->WavPlay(m_pSoundCur, AsActor(), m_vPos);
    // Passes m_fWalked whole, as PlayPostureSet does the wrapping into the cycle itself.
    PlayPostureSet(nSet, m_fWalked);
}

void CInstance::PlayTurnPostures() {
    m_bTurnedNow = 1;
    // m_fTurned is in radians, so the distance of a turning set counts in degrees per posture.
    constexpr float kDegrees = float(180.0 / std::numbers::pi);
    if (m_fTurned < 0.0f) {
        if (!m_aSets[kSetRotateLeft].m_postures.empty())
            PlayPostureSet(kSetRotateLeft, -m_fTurned * kDegrees);
        return;
    }
    PlayPostureSet(kSetRotateRight, m_fTurned * kDegrees);
}
