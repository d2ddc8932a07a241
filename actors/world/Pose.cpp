// The skeleton pose: joint targets turned into part matrices and corners, and the boxes read
// from the corners.
#include <algorithm>
#include <array>
#include <cassert>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/Instance.h"
#include "base/ports/ScenePort.h"
#include "base/sync/SpinLock.h"
#include "base/world/SceneTools.h"
#include "geometry/Geometry2D.h"
#include "geometry/Quaternion.h"

namespace {

// Below about 0.7 degrees a rotation counts as none.
constexpr float kNearIdentityTrace = 2.99985f;

bool NearIdentity(const CRot3& r) { return r[0] + r[4] + r[8] > kNearIdentityTrace; }

// The joint rotations are bare rotations: they turn and go into products without a copy into a
// whole matrix.
CQuaternion AsQuaternion(const CQuat& q) { return {q[0], q[1], q[2], q[3]}; }

constexpr CRot3 kIdentityRot{1, 0, 0, 0, 1, 0, 0, 0, 1};

// Skeletons up to this size have their turns taken ahead of the walk.
constexpr size_t kTurnAheadJoints = 64;

// W.rotation = P.rotation x R.
void ParentTimes(CMatrix& w, const CMatrix& p, const CRot3& r) {
    RotationConcat3(r.data(), p.m, w.m);
}

// A fixed-size copy, which the compiler spells out instead of calling memmove.
void CopyRotation(CMatrix& w, const CMatrix& p) { std::memcpy(w.m, p.m, sizeof(float) * 9); }

CVector V(const TemplateVec& v) { return {v[0], v[1], v[2]}; }

void Extend(CBounds& box, const CVector& p) {
    box.min.x = std::min(box.min.x, p.x);
    box.min.y = std::min(box.min.y, p.y);
    box.min.z = std::min(box.min.z, p.z);
    box.max.x = std::max(box.max.x, p.x);
    box.max.y = std::max(box.max.y, p.y);
    box.max.z = std::max(box.max.z, p.z);
}

// Inverted, so the first point given to Extend sets both corners. Left without points, it overlaps
// no ordinary box.
CBounds EmptyBounds() { return {{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}}; }

}  // namespace

void CInstance::JointRotation(int32_t a, const CAngles& angles, CMatrix& r) const {
    const TemplatePart& part = Template()->Arrays().parts[size_t(a)];
    r.SetIdentity();
    // The flex comes first; twist and pivot then turn about axes already carried along by the
    // rotation so far, so the order of the three matters. With angles {30, 0, 45} the twist is
    // skipped and the pivot axis is first turned by the 30 degrees of flex.
    if (angles[0] != 0) r.SetAxisRotationDeg(V(part.flex), angles[0]);
    const TemplateVec* axes[2] = {&part.twist, &part.pivot};
    for (int k = 0; k < 2; ++k) {
        if (angles[size_t(k + 1)] == 0) continue;
        CVector axis = V(*axes[k]);
        Rotate(axis, r);
        CMatrix t;
        t.SetAxisRotationDeg(axis, angles[size_t(k + 1)]);
        MatrixConcat3(r, t, r);
    }
}

// The steps of the state machine: C recompute from the angles, E identity, D the translation.
bool CInstance::ComputePartMatrix(int32_t a, const CMatrix& parent, bool bParentChanged) {
    const size_t i = size_t(a);
    CJointTarget& target = m_pTarget[i];
    CMatrix& w = m_pPartMatrix[i];
    CRot3& r = m_pJointRot[i];
    enum class EStep { Recompute, Identity, Translate } step = EStep::Translate;

    // A joint relaxes while the stand state is on and its set flag is still 0; the flag becomes 2
    // on arrival, and from then on the joint follows its own target state again. Under kTargetHold
    // it does not turn, and only its translation is redone.
    if (m_nStandState != 0 && m_pbJointSet[i] == 0) {
        // Relaxing towards the stand posture.
        if (!(target.m_nState & kTargetHold)) {
            const CQuat& stand = m_pStandQuat[i];
            bool bTurned = false;
            bool bArrived = false;
            // For a unit quaternion a fourth part of 1 means no rotation, so the joint only has to
            // lose the turn it has.
            if (stand[3] == 1.0) {
                if (NearIdentity(r))
                    bArrived = true;
                else
                    bTurned = SlerpRotationFromIdentity(r.data(), 1.0 - m_fLerp);
            } else {
                bTurned =
                    SlerpRotationTowards(r.data(), AsQuaternion(stand), m_fLerp, NearIdentity(r));
            }
            if (bArrived) {
                m_pbJointSet[i] = 2;
                step = EStep::Identity;
            } else if (bTurned) {
                target.m_nState |= kTargetChanged;
                m_nStandState = 3;
                ParentTimes(w, parent, r);
            } else {
                // No turn left to make: recomputing from the angles replaces the blended rotation
                // with the exact one.
                m_pbJointSet[i] = 2;
                step = EStep::Recompute;
            }
        }
    } else if (target.m_nState & kTargetHold) {
        // The hold lasts one pass: the flag goes, the matrix keeps the rotation it has and only
        // the translation follows the parent.
        target.m_nState &= ~kTargetHold;
    } else {
        switch (target.m_nState) {
            case 0:
                // Own rotation and parent are both unchanged, so the matrix still stands; false
                // also tells UpdateChain to leave the corners alone.
                if (!bParentChanged) return false;
                ParentTimes(w, parent, r);
                break;
            case kTargetChanged:
                step = EStep::Recompute;
                break;
            case kTargetIdentity:
                if (!bParentChanged) return false;
                CopyRotation(w, parent);
                break;
            case kTargetZero:
                step = EStep::Identity;
                break;
            default: {
                bool bTurned = false;
                // Still turning, towards no rotation when the identity bit is set and otherwise
                // towards the joint's lerp quaternion. When the slerp reports nothing left to do,
                // the joint settles on its exact end state.
                if (target.m_nState & kTargetIdentity) {
                    if (!NearIdentity(r))
                        bTurned = SlerpRotationFromIdentity(r.data(), 1.0 - m_fLerp);
                    if (!bTurned) step = EStep::Identity;
                } else {
                    // TurnAhead has already turned this joint: 1 means it moved, 2 that it had
                    // arrived. The entry is cleared once used, so the same answer is not taken
                    // twice if the joint is reached again.
                    if (m_pTurnedAhead && m_pTurnedAhead[i] != 0) {
                        bTurned = m_pTurnedAhead[i] == 1;
                        m_pTurnedAhead[i] = 0;
                    } else {
                        bTurned = SlerpRotationTowards(r.data(), AsQuaternion(m_pLerpQuat[i]),
                                                       m_fLerp, NearIdentity(r));
                    }
                    if (!bTurned) step = EStep::Recompute;
                }
                if (bTurned) {
                    // The joint goes on turning in the next update.
                    m_bLerping = 1;
                    ParentTimes(w, parent, r);
                }
                break;
            }
        }
    }

    if (step == EStep::Recompute) {
        const CAngles angles = target.m_angles;
        // Three zero angles need no matrix; the joint is marked as identity, which keeps later
        // updates cheap.
        if (angles == CAngles{0, 0, 0}) {
            step = EStep::Identity;
        } else {
            CMatrix m;
            JointRotation(a, angles, m);
            std::copy(m.m, m.m + 9, r.begin());
            target.m_nState = 0;
            ParentTimes(w, parent, r);
        }
    }
    if (step == EStep::Identity) {
        r = kIdentityRot;
        target.m_nState = kTargetIdentity;
        CopyRotation(w, parent);
    }
    // The attachment point lies in the parent's frame, so it is turned by the parent alone and
    // added to the parent's position. With an unturned parent at (5, 1, 0), a point of (0, 2, 0)
    // gives (5, 3, 0).
    CVector from = V(Template()->Arrays().parts[i].from);
    Rotate(from, parent);
    w.m[9] = parent.m[9] + from.x;
    w.m[10] = parent.m[10] + from.y;
    w.m[11] = parent.m[11] + from.z;
    return true;
}

// The part's box spans from -ORIGIN to DIM - ORIGIN in its own frame.
void CInstance::UpdateCorners(int32_t a) {
    const TemplatePart& part = Template()->Arrays().parts[size_t(a)];
    // With size 4 and centre 1 along an axis, the box runs from -1 to 3.
    const CVector lo{-part.centre[0], -part.centre[1], -part.centre[2]};
    const CVector hi{part.size[0] - part.centre[0], part.size[1] - part.centre[1],
                     part.size[2] - part.centre[2]};
    CBox::TransformCorners(m_pPartMatrix[size_t(a)], lo, hi, m_pCorners[size_t(a)]);
    m_bBoxStale = 1;
}

void CInstance::UpdateChangedParts(int32_t nJoint, const CMatrix& parent, bool bParentChanged) {
    const std::vector<TemplateLink>& links = Template()->m_links;
    // Entry a + 1 links part a; a template whose links do not cover its parts has none.
    if (links.size() != size_t(m_nParts) + 1) return;
    // A joint's turn waits on nothing but its own rotation; taken all at once, the turns run
    // side by side instead of each behind its parent's matrix.
    // A still skeleton, the common case, pays one look at each state instead of a second walk.
    std::array<uint8_t, kTurnAheadJoints> ahead{};
    const bool bAnyTurn =
        std::any_of(m_pTarget.begin(), m_pTarget.end(), [](const CJointTarget& t) {
            return (t.m_nState & ~(kTargetChanged | kTargetIdentity | kTargetHold)) != 0;
        });
    if (bAnyTurn && m_nParts <= ahead.size()) {
        TurnAhead(links.data(), nJoint, ahead.data());
        m_pTurnedAhead = ahead.data();
    }
    UpdateChain(links.data(), nJoint, parent, bParentChanged);
    // The table lives on this call's stack, so the pointer must not outlast it.
    m_pTurnedAhead = nullptr;
}

// Exactly the joints that ComputePartMatrix turns towards their lerp target.
bool CInstance::TurnsTowardsTarget(size_t i) const {
    // These tests have to match the branches of ComputePartMatrix: a joint turned here that takes
    // another branch there would have its rotation changed without the answer being used.
    const uint32_t nState = m_pTarget[i].m_nState;
    if (m_nStandState != 0 && m_pbJointSet[i] == 0) return false;
    if (nState & (kTargetHold | kTargetIdentity)) return false;
    return nState != 0 && nState != kTargetChanged && nState != kTargetZero;
}

// The walk of UpdateChain, turning each joint once; a joint reached again is turned again by
// the walk itself.
void CInstance::TurnAhead(const TemplateLink* pLinks, int32_t nJoint, uint8_t* pAhead) {
    for (int32_t a = nJoint; a >= 0 && uint32_t(a) < m_nParts;) {
        const size_t i = size_t(a);
        if (pAhead[i] == 0 && TurnsTowardsTarget(i)) {
            CRot3& r = m_pJointRot[i];
            pAhead[i] = SlerpRotationTowards(r.data(), AsQuaternion(m_pLerpQuat[i]), m_fLerp,
                                             NearIdentity(r))
                            ? 1
                            : 2;
        }
        const TemplateLink& link = pLinks[a + 1];
        if (link.nFirstChild >= 0) TurnAhead(pLinks, link.nFirstChild, pAhead);
        a = link.nNextSibling;
    }
}

// Goes down by recursion and across siblings by the loop. Each child gets the matrix its parent
// has just been given, so parents must come first, and a parent's change forces its children to be
// rebuilt.
void CInstance::UpdateChain(const TemplateLink* pLinks, int32_t nJoint, const CMatrix& parent,
                            bool bParentChanged) {
    for (int32_t a = nJoint; a >= 0 && uint32_t(a) < m_nParts;) {
        const uint32_t nState = m_pTarget[size_t(a)].m_nState;
        // A joint at rest under a parent at rest costs this one test.
        const bool bStill = !bParentChanged && (nState == 0 || nState == kTargetIdentity) &&
                            (m_nStandState == 0 || m_pbJointSet[size_t(a)] != 0);
        // A still joint is left alone, but its children are visited all the same, since one
        // further down may have a change of its own.
        const bool bChanged = !bStill && ComputePartMatrix(a, parent, bParentChanged);
        if (bChanged) {
            UpdateCorners(a);
            m_pbPartMoved[size_t(a)] = 1;
        }
        const TemplateLink& link = pLinks[a + 1];
        if (link.nFirstChild >= 0)
            UpdateChain(pLinks, link.nFirstChild, m_pPartMatrix[size_t(a)], bChanged);
        assert(link.nNextSibling != a);
        a = link.nNextSibling;
    }
}

// Passing the parent as changed rebuilds every joint the walk reaches, as is needed once the root
// matrix has moved.
void CInstance::UpdatePartCorners(int32_t nJoint, const CMatrix& parent) {
    UpdateChangedParts(nJoint, parent, true);
}

int32_t CInstance::RootJoint() const {
    const CTemplate* pTemplate = Template();
    if (!pTemplate || m_nParts == 0 || m_pTarget.size() != m_nParts) return -1;
    if (pTemplate->m_links.empty()) return -1;
    return pTemplate->m_links[0].nFirstChild;
}

void CInstance::UpdateChangedParts() {
    const int32_t nRoot = RootJoint();
    // The root matrix counts as unchanged: only joints with a change of their own, and those below
    // them, are rebuilt.
    if (nRoot >= 0) UpdateChangedParts(nRoot, m_mRoot, false);
}

void CInstance::UpdatePartCorners() {
    const int32_t nRoot = RootJoint();
    if (nRoot >= 0) UpdatePartCorners(nRoot, m_mRoot);
}

void CInstance::MarkTopJointsChanged() {
    const int32_t nRoot = RootJoint();
    if (nRoot < 0) return;
    const std::vector<TemplateLink>& links = Template()->m_links;
    for (int32_t a = nRoot; a >= 0 && uint32_t(a) < m_nParts;) {
        // The extra bit stops a joint from counting as at rest, so the next walk rebuilds it and,
        // through it, the joints below.
        m_pTarget[size_t(a)].m_nState |= kTargetChanged;
        a = size_t(a) + 1 < links.size() ? links[size_t(a) + 1].nNextSibling : -1;
    }
}

// The caches are rebuilt only after corners changed or their number did, so this call can write
// even though it looks like a read.
void CInstance::GetBBox(CBounds& box) {
    if (m_bBoxStale || m_partBoxCache.size() != m_pCorners.size()) {
        m_partBoxCache.resize(m_pCorners.size());
        for (size_t a = 0; a < m_pCorners.size(); ++a) PartBounds(int32_t(a), m_partBoxCache[a]);
        CBounds b = EmptyBounds();
        const CTemplate* pTemplate = Template();
        for (uint32_t a = 0; pTemplate && a < m_nParts && a < m_pCorners.size(); ++a) {
            // Such a part stays out of the whole box but keeps its own box in the cache.
            if (pTemplate->Arrays().parts[a].nNonBBox) continue;
            Extend(b, m_partBoxCache[a].min);
            Extend(b, m_partBoxCache[a].max);
        }
        m_boxCache = {b.min, b.max};
        m_bBoxStale = 0;
    }
    box = {m_boxCache[0], m_boxCache[1]};
}

bool CInstance::PartBounds(int32_t nPart, CBounds& box) const {
    if (nPart < 0 || size_t(nPart) >= m_pCorners.size()) return false;
    box = EmptyBounds();
    for (const CVector& p : m_pCorners[size_t(nPart)]) Extend(box, p);
    return true;
}

// Touching boxes overlap.
bool CInstance::BoxesOverlap(const CBounds& a, const CBounds& b) {
    return a.max.x >= b.min.x && a.min.x <= b.max.x && a.max.y >= b.min.y && a.min.y <= b.max.y &&
           a.max.z >= b.min.z && a.min.z <= b.max.z;
}

// Whole boxes are compared first, then each own part against the other's whole box, and only then
// part against part. The first pair in index order wins; the two part numbers are written only on
// a hit.
int CInstance::FindOverlappingParts(CInstance& other, int32_t& nOwnPart, int32_t& nOtherPart) {
    CBounds mine, theirs;
    GetBBox(mine);
    other.GetBBox(theirs);
    if (!BoxesOverlap(mine, theirs)) return 0;
    // GetBBox refreshed both part box caches.
    for (int32_t a = 0; uint32_t(a) < m_partBoxCache.size(); ++a) {
        const CBounds& part = m_partBoxCache[size_t(a)];
        if (!BoxesOverlap(part, theirs)) continue;
        for (int32_t b = 0; uint32_t(b) < other.m_partBoxCache.size(); ++b) {
            if (!BoxesOverlap(part, other.m_partBoxCache[size_t(b)])) continue;
            nOwnPart = a;
            nOtherPart = b;
            return 1;
        }
    }
    return 0;
}

// Shifts position, matrices, corners and cached boxes by the same amount, so none of them has to
// be worked out again. If the boxes were stale they stay stale, and GetBBox rebuilds them from the
// shifted corners.
void CInstance::TranslatePose(float dx, float dy, float dz) {
    const CVector d{dx, dy, dz};
    auto add = [&](CVector& v) {
        v.x += d.x;
        v.y += d.y;
        v.z += d.z;
    };
    add(m_vPos);
    add(m_boxCache[0]);
    add(m_boxCache[1]);
    for (CBounds& part : m_partBoxCache) {
        add(part.min);
        add(part.max);
    }
    for (CMatrix& w : m_pPartMatrix) {
        w.m[9] += dx;
        w.m[10] += dy;
        w.m[11] += dz;
    }
    for (auto& corners : m_pCorners)
        for (CVector& p : corners) add(p);
    // The corners have new places even though no joint turned, so all parts count as moved.
    std::fill(m_pbPartMoved.begin(), m_pbPartMoved.end(), 1);
}

bool CActor::GetPartBBox(CBounds& box, int32_t nPart) const { return PartBounds(nPart, box); }

float CActor::GetPartFootprint(int32_t nPart, float& x, float& z) const {
    CBounds box;
    if (!PartBounds(nPart, box)) return 0.0f;
    // A box of x 1 to 3 and z 0 to 5 gives the middle (2, 2.5) and the longer side, 5. For a bad
    // part number x and z stay untouched.
    x = (box.min.x + box.max.x) * 0.5f;
    z = (box.min.z + box.max.z) * 0.5f;
    return std::max(box.max.x - box.min.x, box.max.z - box.min.z);
}

// As the scene projects its custom polygons: offsets from the view centre truncated, y upward,
// refused beyond 1000 pixels.
bool CActor::ProjectPartRect(int32_t nPart, CViewRect& rect) const {
    if (nPart < 0 || size_t(nPart) >= m_pCorners.size()) return false;
    std::shared_ptr<IScenePort> pScene = ScenePort();
    CGridPoint centre{};
    if (!pScene->ViewCentre(centre)) return false;
    const bool bPlugin = pScene->RendererBound();
    rect = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const CVector& corner : m_pCorners[size_t(nPart)]) {
        const CProjectedPoint p =
            pScene->ProjectPoint(bPlugin, pScene->TransformPoint(bPlugin, corner));
        const double sx = std::trunc(p.m_dX), sy = std::trunc(p.m_dY);
        // Written as a negated comparison so that NaN is refused too, before the conversion to
        // int32_t. 1000.9 was truncated to 1000 and passes; one refused corner refuses the whole
        // part.
        if (p.m_bBehind || !(std::fabs(sx) <= 1000.0) || !(std::fabs(sy) <= 1000.0)) return false;
        // Screen rows count downward: a centre row of 240 and an sy of 100 give 140.
        const int32_t x = centre.x + int32_t(sx), y = centre.z - int32_t(sy);
        rect.nLeft = std::min(rect.nLeft, x);
        rect.nTop = std::min(rect.nTop, y);
        rect.nRight = std::max(rect.nRight, x);
        rect.nBottom = std::max(rect.nBottom, y);
    }
    return true;
}

float CActor::GetFootOffset() {
    // A write lock, because GetBBox may fill its caches. With the position at height 1.0 and the
    // lowest box point at 0.25, the offset is 0.75.
    CWriteGuard guard(m_lock);
    CBounds box;
    GetBBox(box);
    return m_vPos.y - box.min.y;
}
