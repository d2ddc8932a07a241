// The skeleton pose of real instances: the matrix state machine and its gradual turns (against
// exact glm slerps), part corners and boxes, joint targets, postures, mixes, random offsets,
// the height postures, the posture sets, the joint records and the posture text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "actors/model/ActorPose.h"
#include "actors/model/Template.h"
#include "actors/model/TemplateCache.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/ports/ActorsPort.h"
#include "base/sync/SpinLock.h"
#include "base/testing/ScenePortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/world/SceneTools.h"
#include "geometry/Geometry2D.h"
#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::JointAtom;
using actorworldtest::PosedActor;
using actorworldtest::PoseTemplate;

// The rotation angle of a 3 x 3 rotation, degrees.
double AngleDeg(const CRot3& r) {
    // The diagonal of a rotation matrix sums to 1 + 2 cos(angle), which is solved here for the
    // cosine. For 90 degrees about X the diagonal is 1, 0, 0, so c is 0 and the angle 90. Rounding
    // can push the quotient slightly past 1 for a near-identity matrix, and acos would then give
    // NaN, hence the clamp.
    const double c = std::clamp((double(r[0]) + r[4] + r[8] - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / std::numbers::pi;
}

// Builds a posture in one expression so that tables and calls can name one inline. Leaving out the
// muscles gives a posture that moves joints only.
Posture MakePosture(std::vector<PostureJointEntry> joints,
                    std::vector<PostureMuscleEntry> muscles = {}) {
    Posture p;
    p.SetJoints(joints);
    p.SetMuscles(muscles);
    return p;
}

// The symbol table must exist before a test names a joint or adds an atom, so a failed start
// aborts the test. Actors held in locals of a test body are destroyed before TearDown closes the
// table.
class Pose : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SymbolsInit()); }
    void TearDown() override { SymbolsExit(); }
};

// Runs one joint through a single ComputePartMatrix call per row and checks all that the call may
// change: its answer, the joint's state, the set mark, the actor's stand state, W's rotation and
// the lerping flag.
TEST_F(Pose, PartMatrixStateMachine) {
    // The first fields are the input: state, target angles, starting rotation, whether the parent
    // moved, stand state and set mark. bChanged is the expected answer, and the three After fields
    // are what the call must leave behind.
    struct Case {
        const char* pszWhat;
        uint32_t nState;
        CAngles angles;
        int32_t nStartFlex;  // R before the update: flex about the joint's axis
        bool bParentChanged;
        int32_t nStandState;
        int32_t nSet;
        bool bChanged;
        uint32_t nStateAfter;
        int32_t nSetAfter;
        int32_t nStandStateAfter;
    };
    // The last four rows relax to the stand, and there the result depends on the whole set of
    // inputs. A free joint already at the identity gets set mark 2 and leaves the stand state at
    // 1; one still 90 degrees away raises the stand state to 3; one under a hold keeps state 5;
    // one marked as set is left alone.
    const Case cases[] = {
        {"0 under an unchanged parent", 0, {30, 0, 0}, 30, false, 0, 0, false, 0, 0, 0},
        {"0 follows a changed parent", 0, {30, 0, 0}, 30, true, 0, 0, true, 0, 0, 0},
        {"1 recomputes", 1, {30, 0, 0}, 0, false, 0, 0, true, 0, 0, 0},
        {"1 at all zero is the identity", 1, {0, 0, 0}, 30, false, 0, 0, true, 2, 0, 0},
        {"2 under an unchanged parent", 2, {0, 0, 0}, 0, false, 0, 0, false, 2, 0, 0},
        {"2 copies a changed parent", 2, {0, 0, 0}, 0, true, 0, 0, true, 2, 0, 0},
        {"3 is the identity", 3, {0, 0, 0}, 30, false, 0, 0, true, 2, 0, 0},
        {"5 holds once", 5, {30, 0, 0}, 0, false, 0, 0, true, 1, 0, 0},
        {"9 turns on", 9, {90, 0, 0}, 0, false, 0, 1, true, 9, 1, 0},
        {"11 turns back", 11, {0, 0, 0}, 90, false, 0, 1, true, 11, 1, 0},
        {"11 near zero snaps", 11, {0, 0, 0}, 0, false, 0, 1, true, 2, 1, 0},
        {"relaxing arrives at the identity", 0, {0, 0, 0}, 0, false, 1, 0, true, 2, 2, 1},
        {"relaxing turns towards it", 0, {0, 0, 0}, 90, false, 1, 0, true, 1, 0, 3},
        {"relaxing keeps the hold", 5, {0, 0, 0}, 90, false, 1, 0, true, 5, 0, 1},
        {"a set joint does not relax", 0, {30, 0, 0}, 30, false, 1, 1, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::unique_ptr<CActor> pActor = PosedActor(1);
        CActor& a = *pActor;
        // Each turn covers 0.6 of what is left. From 0 to a target of 90 one step leaves 36
        // degrees, far outside the snapping distance, so the turning rows must still be turning
        // after the update.
        a.m_fLerp = 0.6f;
        // The starting rotation comes from the actor's own JointRotation, so R holds exactly the
        // numbers the update would have stored for that flex.
        CMatrix start;
        a.JointRotation(0, {c.nStartFlex, 0, 0}, start);
        std::copy(start.m, start.m + 9, a.m_pJointRot[0].begin());
        // No row uses angles of -1, so the setter called next always meets a target that differs
        // from the one it is given.
        a.m_pTarget[0] = {c.nState, {-1, -1, -1}};
        // A turning state needs the turn's quaternion as well as the angles, and only the setter
        // fills it. It has to run before the assignments below, because it also changes the state
        // and the set mark, which each row wants to choose itself.
        if (c.nState & kTargetLerp) a.SetJointAnglesLerp(0, c.angles[0], 0, 0);
        a.m_pTarget[0].m_angles = c.angles;
        a.m_pTarget[0].m_nState = c.nState;
        a.m_pbJointSet[0] = c.nSet;
        a.m_nStandState = c.nStandState;
        // Cleared so that a 1 found after the call can only come from the call itself.
        a.m_bLerping = 0;
        CMatrix& w = a.m_pPartMatrix[0];
        w.m[0] = 7.0f;  // a marker the update overwrites when it changes W
        CMatrix parent;
        parent.SetIdentity();
        EXPECT_EQ(a.ComputePartMatrix(0, parent, c.bParentChanged), c.bChanged);
        EXPECT_EQ(a.m_pTarget[0].m_nState, c.nStateAfter);
        EXPECT_EQ(a.m_pbJointSet[0], c.nSetAfter);
        EXPECT_EQ(a.m_nStandState, c.nStandStateAfter);
        // No entry of a rotation matrix lies outside -1 to 1, so a 7 still in place proves that
        // the rotation was not written.
        const bool bRotationKept = w.m[0] == 7.0f;
        // A held joint reports a change and yet keeps its rotation: the answer tells the children
        // to recompute, while the hold protects only this part's own turn.
        EXPECT_EQ(bRotationKept, !c.bChanged || (c.nState & kTargetHold)) << "W's rotation";
        // The flag asks for further updates. It goes up only when the joint is still turning
        // afterwards, so the row that snaps from state 11 to 2 leaves it at 0, and so do the rows
        // that relax to the stand.
        EXPECT_EQ(a.m_bLerping, (c.nStateAfter & kTargetLerp) && c.nStandState == 0 ? 1 : 0);
    }
}

// 45, 67.5, 78.75, 84.375, then within about 6 degrees: exactly 90.
TEST_F(Pose, AGradualTurnHalvesTheRestAndSnaps) {
    std::unique_ptr<CActor> pActor = PosedActor(1);
    CActor& a = *pActor;
    // Half of the remaining angle per update makes the expected series easy to follow: the rest
    // shrinks from 90 to 45, 22.5, 11.25 and 5.625.
    a.m_fLerp = 0.5f;
    EXPECT_EQ(a.SetJointAnglesLerp(0, 90, 0, 0), 1);
    EXPECT_EQ(a.m_pTarget[0].m_nState, kTargetTurn);
    // The table's step: 0.01 radians.
    constexpr double kTableStep = 0.6;
    // The reference is computed in double precision by glm, independently of the actor's own
    // tables.
    const glm::dquat target = glm::angleAxis(glm::radians(90.0), glm::dvec3(1, 0, 0));
    // This glm constructor takes w first, so 1, 0, 0, 0 is the identity rotation.
    glm::dquat exact(1, 0, 0, 0);
    for (double expected : {45.0, 67.5, 78.75, 84.375}) {
        SCOPED_TRACE(expected);
        a.UpdateChangedParts();
        // The reference takes half of its own remaining way in each round, as the actor does, so
        // the two can be compared after every update and an error that builds up would show.
        exact = glm::slerp(exact, target, 0.5);
        EXPECT_NEAR(AngleDeg(a.m_pJointRot[0]), expected, kTableStep);
        EXPECT_NEAR(AngleDeg(a.m_pJointRot[0]), glm::degrees(glm::angle(exact)), kTableStep);
        EXPECT_EQ(a.m_pTarget[0].m_nState, kTargetTurn);
        EXPECT_EQ(a.m_bLerping, 1);
        EXPECT_EQ(a.m_pbPartMoved[0], 1);
        // Lowered by hand so that the next update has to raise it again; after the arriving update
        // below it must stay down.
        a.m_bLerping = 0;
    }
    // After four updates 5.625 degrees are left. That is within the snapping distance, so the
    // fifth update jumps to the target where another halving would give 87.1875.
    a.UpdateChangedParts();
    CMatrix ninety;
    a.JointRotation(0, {90, 0, 0}, ninety);
    // Compared without tolerance: the arriving update must store the matrix of the target angles
    // themselves, not a slerp result close to it. Otherwise a finished turn would differ slightly
    // from the same joint set at once.
    EXPECT_TRUE(std::equal(ninety.m, ninety.m + 9, a.m_pJointRot[0].begin())) << "exactly 90";
    EXPECT_EQ(a.m_pTarget[0].m_nState, 0u);
    EXPECT_EQ(a.m_bLerping, 0);
}

// The walk joint by joint, each turn taken where its joint is reached.
void PlainWalk(CActor& a, const std::vector<TemplateLink>& links, int32_t nJoint,
               const CMatrix& parent, bool bParentChanged) {
    // Siblings are handled by the loop and children by recursion, so the recursion is only as deep
    // as the skeleton. A negative index ends a chain of siblings, and an index past the actor's
    // parts ends it too.
    for (int32_t j = nJoint; j >= 0 && uint32_t(j) < a.m_nParts;) {
        const size_t i = size_t(j);
        const uint32_t nState = a.m_pTarget[i].m_nState;
        // A joint may be skipped only if nothing can move it: its parent stayed, its state asks
        // for nothing, and the stand is either not relaxing or may not touch it because the joint
        // is set. Dropping the last condition would stop free joints from relaxing.
        const bool bStill = !bParentChanged && (nState == 0 || nState == kTargetIdentity) &&
                            (a.m_nStandState == 0 || a.m_pbJointSet[i] != 0);
        const bool bChanged = !bStill && a.ComputePartMatrix(j, parent, bParentChanged);
        // The links are shifted by one against the parts: the link of part 0 is links[1].
        const TemplateLink& link = links[i + 1];
        if (link.nFirstChild >= 0)
            PlainWalk(a, links, link.nFirstChild, a.m_pPartMatrix[i], bChanged);
        // The next sibling gets the same parent matrix and the same parent flag; what happened to
        // this joint concerns only its own children, who got bChanged.
        j = link.nNextSibling;
    }
}

// Every joint state, stand relaxing or not, joints set or not, on seeded skeletons: the update
// that turns the joints ahead of the walk ends exactly where the plain walk does.
TEST_F(Pose, TurnsAheadOfTheWalkMatchThePlainWalkToTheBit) {
    constexpr uint32_t kStates[] = {
        0,           kTargetChanged,    kTargetIdentity,           kTargetZero,
        kTargetTurn, kTargetTurnToZero, kTargetTurn | kTargetHold, kTargetHoldOnce};
    for (size_t nParts : {size_t(5), size_t(24), size_t(64), size_t(70)}) {
        for (uint32_t nSeed = 1; nSeed <= 20; ++nSeed) {
            SCOPED_TRACE(testing::Message() << nParts << " parts, seed " << nSeed);
            // Two equal actors are needed because both walks change the pose they work on.
            std::unique_ptr<CActor> pAhead = PosedActor(nParts), pPlain = PosedActor(nParts);
            for (CActor* p : {pAhead.get(), pPlain.get()}) {
                // The generator starts again from the same seed for each actor, so both receive
                // the same draws in the same order and any later difference comes from the update.
                std::mt19937 random(nSeed);
                auto angle = [&] { return int32_t(random() % 360); };
                // The fraction lies between 0.00 and 0.99, so a turn that does not advance at all
                // is among the possible draws.
                p->m_fLerp = float(random() % 100) / 100.0f;
                p->m_nStandState = int32_t(random() % 2);
                for (size_t j = 0; j < nParts; ++j) {
                    const CAngles start{angle(), angle(), angle()};
                    CMatrix m;
                    p->JointRotation(int32_t(j), start, m);
                    std::copy(m.m, m.m + 9, p->m_pJointRot[j].begin());
                    // A third of the targets is the start itself: the turn arrives at once.
                    const CAngles target =
                        random() % 3 == 0 ? start : CAngles{angle(), angle(), angle()};
                    // The setter fills the turn's quaternion for the target. The state and set
                    // mark it leaves are then replaced by random ones, which lets a state meet
                    // angles that the setters alone would not pair with it.
                    p->SetJointAnglesLerp(int32_t(j), target[0], target[1], target[2]);
                    p->m_pTarget[j].m_nState = kStates[random() % std::size(kStates)];
                    p->m_pbJointSet[j] = int32_t(random() % 2);
                    // Half of the stand quaternions are the exact identity. The others are
                    // borrowed from the next joint before its own target is drawn, except for the
                    // last joint, which wraps round to joint 0 with its target already in place.
                    p->m_pStandQuat[j] =
                        random() % 2 ? CQuat{0, 0, 0, 1} : p->m_pLerpQuat[(j + 1) % nParts];
                }
            }
            const std::vector<TemplateLink>& links = pPlain->Template()->m_links;
            // Several updates run in a row because each leaves new states behind: a hold is used
            // up, a turn arrives, the stand state moves on. The later updates therefore start from
            // combinations that the seeding did not produce.
            for (int nUpdate = 0; nUpdate < 3; ++nUpdate) {
                pAhead->UpdateChangedParts();
                PlainWalk(*pPlain, links, pPlain->RootJoint(), pPlain->m_mRoot, false);
            }
            for (size_t j = 0; j < nParts; ++j) {
                SCOPED_TRACE(j);
                // Compares bytes, not values, so even 0 against -0 would fail. The order of the
                // floating-point operations must therefore agree in both walks.
                EXPECT_EQ(std::memcmp(pAhead->m_pJointRot[j].data(), pPlain->m_pJointRot[j].data(),
                                      sizeof(CRot3)),
                          0);
                // Twelve floats: nine of the rotation, then the position in elements 9 to 11.
                EXPECT_EQ(std::memcmp(pAhead->m_pPartMatrix[j].m, pPlain->m_pPartMatrix[j].m,
                                      sizeof(float) * 12),
                          0);
                EXPECT_EQ(pAhead->m_pTarget[j].m_nState, pPlain->m_pTarget[j].m_nState);
                EXPECT_EQ(pAhead->m_pbJointSet[j], pPlain->m_pbJointSet[j]);
            }
            EXPECT_EQ(pAhead->m_bLerping, pPlain->m_bLerping);
            EXPECT_EQ(pAhead->m_nStandState, pPlain->m_nStandState);
        }
    }
}

// Only changed joints and their subtrees recompute; the hold keeps the head's matrix once.
TEST_F(Pose, UpdateRecomputesChangedSubtreesOnly) {
    std::unique_ptr<CActor> pActor = PosedActor(7);
    CActor& a = *pActor;
    // The update raises these marks for the parts it recomputes, so they are cleared first to
    // leave only the marks of the next update.
    std::fill(a.m_pbPartMoved.begin(), a.m_pbPartMoved.end(), 0);
    a.UpdateChangedParts();
    EXPECT_EQ(a.m_pbPartMoved, (std::vector<int32_t>(7, 0))) << "nothing changed";

    // Part 1 holds parts 3 and 4.
    a.SetJointTarget(1, 90, 0, 0);
    a.UpdateChangedParts();
    // Parts 0, 2, 5 and 6 stay unmarked: the parent and the other branches of part 1 are not
    // recomputed, only part 1 and the two parts that hang on it.
    EXPECT_EQ(a.m_pbPartMoved, (std::vector<int32_t>{0, 1, 0, 1, 1, 0, 0}));
    // Joint 3 sits 20 above part 1's origin, turned with it: (0, 20, 0) -> (0, 20 cos, 20 sin).
    const CMatrix& w3 = a.m_pPartMatrix[3];
    EXPECT_NEAR(w3.m[10], 20.0f + 0.0f, 1e-3) << "part 1 sits at 20";
    // Only the distance is checked, so the test does not depend on which way a positive flex
    // swings the joint.
    EXPECT_NEAR(std::abs(w3.m[11]), 20.0f, 1e-3);
    EXPECT_EQ(a.m_bBoxStale, 1);

    std::fill(a.m_pbPartMoved.begin(), a.m_pbPartMoved.end(), 0);
    a.m_pTarget[0] = {kTargetHoldOnce, {0, 0, 0}};
    // A 5 cannot come from a rotation, so finding it after the update shows that the matrix was
    // left as it was.
    a.m_pPartMatrix[0].m[0] = 5.0f;
    a.UpdateChangedParts();
    EXPECT_EQ(a.m_pPartMatrix[0].m[0], 5.0f) << "held for one update";
    // The first update spends the hold and leaves a plain request, so the second one recomputes
    // the part from its zero angles, and element 0 becomes 1.
    EXPECT_EQ(a.m_pTarget[0].m_nState, kTargetAtOnce);
    a.UpdateChangedParts();
    EXPECT_EQ(a.m_pPartMatrix[0].m[0], 1.0f);

    a.m_pTarget[0].m_nState = 0;
    a.MarkTopJointsChanged();
    EXPECT_EQ(a.m_pTarget[0].m_nState, kTargetChanged);
    EXPECT_EQ(a.m_pTarget[1].m_nState & kTargetChanged, 0u) << "not a top joint";
}

TEST_F(Pose, CornersBoxesAndOverlaps) {
    std::unique_ptr<CActor> pActor = PosedActor(1);
    // The corner's index selects its coordinates: bit 0 picks x from -5 and 5, bit 1 picks z from
    // 20 and -10, and bit 2 picks y from 20 and 0. Corner 6 has bits 1 and 2 set, hence (-5, 0,
    // -10).
    const std::array<CVector, 8> expected{{{-5, 20, 20},
                                           {5, 20, 20},
                                           {-5, 20, -10},
                                           {5, 20, -10},
                                           {-5, 0, 20},
                                           {5, 0, 20},
                                           {-5, 0, -10},
                                           {5, 0, -10}}};
    for (size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(pActor->m_pCorners[0][k].x, expected[k].x);
        EXPECT_EQ(pActor->m_pCorners[0][k].y, expected[k].y);
        EXPECT_EQ(pActor->m_pCorners[0][k].z, expected[k].z);
    }
    float x = 0, z = 0;
    // The part measures 10 in x and 30 in z, and the answer is the larger one. The centre comes
    // back through the references: z is halfway between -10 and 20, so 5.
    EXPECT_EQ(pActor->GetPartFootprint(0, x, z), 30.0f);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(z, 5.0f);

    // Part 2 hangs on part 0; marked NONBBOX it leaves the actor's box but keeps its own.
    auto pTemplate = PoseTemplate(3);
    TemplateArrays arrays = pTemplate->Arrays();
    arrays.parts[2].nNonBBox = 1;
    arrays.parts[2].from = {100, 0, 0};
    // The arrays were edited as a copy, so the template sees the change only once they are handed
    // back; the actor is given the template after that.
    pTemplate->SetArrays(arrays.parts, {});
    CActor a;
    a.SetTemplate(1, pTemplate);
    a.UpdatePartCorners();
    CBounds box, part;
    a.GetBBox(box);
    ASSERT_TRUE(a.GetPartBBox(part, 2));
    EXPECT_EQ(part.max.x, 105.0f);
    // Had part 2 been counted, the actor's box would reach to 105 like the part's own box. Without
    // it the other parts end at 5.
    EXPECT_EQ(box.max.x, 5.0f);
    // Three parts have the indices 0 to 2, so 3 is refused.
    EXPECT_FALSE(a.GetPartBBox(part, 3));

    // Touching boxes overlap; the first pair in part order is reported.
    const CBounds unit{{0, 0, 0}, {1, 1, 1}};
    EXPECT_TRUE(CInstance::BoxesOverlap(unit, {{1, 1, 1}, {2, 2, 2}}));
    EXPECT_FALSE(CInstance::BoxesOverlap(unit, {{1.001f, 0, 0}, {2, 1, 1}}));
    std::unique_ptr<CActor> pOther = PosedActor(3);
    std::unique_ptr<CActor> pMine = PosedActor(3);
    pOther->TranslatePose(0, 30, 0);  // its part 0 (y 30..50) meets our parts 1 and 2 (20..40)
    EXPECT_EQ(pOther->m_vPos.y, 30.0f);
    EXPECT_EQ(pOther->m_pbPartMoved, (std::vector<int32_t>{1, 1, 1}));
    int32_t nMine = -1, nTheirs = -1;
    // Our part 0 ends at a height of 20 and meets nothing, so our part 1 is the first with a
    // partner. Part 2 overlaps as well but comes later in the order and is not reported.
    ASSERT_EQ(pMine->FindOverlappingParts(*pOther, nMine, nTheirs), 1);
    EXPECT_EQ(nMine, 1);
    EXPECT_EQ(nTheirs, 0);
    pOther->TranslatePose(0, 100, 0);
    EXPECT_EQ(pMine->FindOverlappingParts(*pOther, nMine, nTheirs), 0);
    // The foot offset is the actor's height above the lowest point of its box, which is at 0 here,
    // so it equals the position's y.
    pMine->m_vPos.y = 12.0f;
    EXPECT_EQ(pMine->GetFootOffset(), 12.0f);
}

// Offsets from the view centre with y upward; a corner behind the eye refuses the rectangle.
TEST_F(Pose, PartRectThroughTheView) {
    std::unique_ptr<CActor> pActor = PosedActor(1);
    auto pScene = std::make_shared<basetest::CScenePortFake>();
    // The port is shared by the whole process, so the former one is kept and installed again at
    // the end of the test.
    std::shared_ptr<IScenePort> pPrevious = InstallScenePort(pScene);
    float fEyeLimit = 100.0f;
    pScene->m_fnViewCentre = [](CGridPoint& centre) {
        centre = {100, 50};
        return true;
    };
    // Eye space is made equal to world space, and the projection below passes x and y straight
    // through. The rectangle can then be worked out from the part's corners by hand.
    pScene->m_fnTransformPoint = [](bool, const CVector& p) {
        return std::array<double, 4>{p.x, p.y, p.z, 1.0};
    };
    // The limit is captured by reference, so raising or lowering it later moves the border behind
    // which a point counts as behind the eye.
    pScene->m_fnProjectPoint = [&](bool, const std::array<double, 4>& eye) {
        return CProjectedPoint{eye[0], eye[1], eye[2] > fEyeLimit};
    };
    CViewRect rect;
    // The corners span x from -5 to 5 and y from 0 to 20 around the centre (100, 50). Screen y
    // runs downward, so the top edge is 50 - 20 = 30 and the bottom edge 50.
    ASSERT_TRUE(pActor->ProjectPartRect(0, rect));
    EXPECT_EQ(rect.nLeft, 95);
    EXPECT_EQ(rect.nRight, 105);
    EXPECT_EQ(rect.nTop, 30);
    EXPECT_EQ(rect.nBottom, 50);
    EXPECT_FALSE(pActor->ProjectPartRect(1, rect));
    // Only the four corners at z 20 pass the limit of 15, while those at -10 do not. A partly
    // hidden part is refused as a whole.
    fEyeLimit = 15.0f;
    EXPECT_FALSE(pActor->ProjectPartRect(0, rect)) << "the far corners are behind the eye";
    pScene->m_fnViewCentre = nullptr;
    // Put back so that the missing view centre is the only reason left for a refusal.
    fEyeLimit = 100.0f;
    EXPECT_FALSE(pActor->ProjectPartRect(0, rect)) << "no view";
    InstallScenePort(pPrevious);
}

TEST_F(Pose, SingleJointsAndStand) {
    std::unique_ptr<CActor> pActor = PosedActor(3);
    CActor& a = *pActor;
    a.SetJointTarget(1, 10, 20, 30);
    // SetJointTarget moves the joint without claiming it, whereas ZeroJoint below also marks it as
    // set. The difference decides whether relaxing and posture sets may move the joint afterwards.
    EXPECT_EQ(a.m_pbJointSet[1], 0) << "not marked";
    EXPECT_EQ(a.m_pTarget[1].m_nState, kTargetAtOnce);
    a.ZeroJoint(1);
    EXPECT_EQ(a.m_pTarget[1].m_nState, kTargetZero);
    EXPECT_EQ(a.m_pbJointSet[1], 1);
    a.SetJointAngles(1, 10, 0, 0);
    a.ZeroJointLerp(1);
    EXPECT_EQ(a.m_pTarget[1].m_nState, kTargetTurnToZero);

    // A stand posture: the quaternion of 90 degrees, and the exact identity for zero angles.
    const Posture stand = MakePosture({{JointAtom(1), {90, 0, 0}}, {JointAtom(2), {0, 0, 0}}});
    EXPECT_EQ(a.SetStandPosture(stand), 1);
    EXPECT_EQ(a.m_pRest[1], (CAngles{90, 0, 0}));
    // The last component is the cosine of half the angle, cos 45 = 0.7071. Its sign is ignored
    // because a quaternion and its negative describe the same rotation.
    EXPECT_NEAR(std::abs(a.m_pStandQuat[1][3]), std::sqrt(0.5), 1e-3);
    EXPECT_EQ(a.m_pStandQuat[2], (CQuat{0, 0, 0, 1}));
    a.SetJointStandLerp(1);
    EXPECT_EQ(a.m_pTarget[1].m_nState, kTargetTurn);
    // The gradual way back turns to the quaternion stored with the stand posture.
    EXPECT_EQ(a.m_pLerpQuat[1], a.m_pStandQuat[1]);
    EXPECT_EQ(a.IsPostureStand(), 1);
    a.SetJointAngles(2, 5, 0, 0);
    EXPECT_EQ(a.IsPostureStand(), 0);
    // Only the joints named in the posture are compared: joint 1 still stands at 90 and does not
    // matter here.
    EXPECT_EQ(a.IsPosture(MakePosture({{JointAtom(2), {5, 0, 0}}})), 1);
    EXPECT_EQ(a.IsPosture(MakePosture({{JointAtom(2), {6, 0, 0}}})), 0);

    // Only joints set exactly 1 go back gradually; with reset they become free.
    a.m_pbJointSet = {0, 2, 1};
    a.SetJointsStandLerp(true);
    EXPECT_EQ(a.m_pTarget[2].m_angles, (CAngles{0, 0, 0}));
    // Joint 1 with mark 2 is passed over and keeps its mark, while joint 2 with mark 1 returns to
    // its rest angles and is freed.
    EXPECT_EQ(a.m_pbJointSet, (std::vector<int32_t>{0, 2, 0}));

    a.m_fRotY = float(std::numbers::pi / 2);
    a.ResetJoints();
    // The root is turned by the heading directly in its matrix, and the hold keeps the next update
    // from overwriting that turn.
    EXPECT_EQ(a.m_pTarget[0].m_nState, kTargetHoldOnce);
    EXPECT_NEAR(a.m_pPartMatrix[0].m[0], 0.0f, 1e-3) << "turned by the heading";
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{90, 0, 0}));
}

TEST_F(Pose, PosturesApplyJointsAndMusclesTheTemplateKnows) {
    std::vector<TemplatePart> parts = PoseTemplate(2)->Arrays().parts;
    // Part 1 owns both entries of the muscle array, and part 0 owns none.
    parts[1].nFirstMuscle = 0;
    parts[1].nMuscleCount = 2;
    const uint16_t nSmile = uint16_t(Symbols.Add("Smile")), nFrown = uint16_t(Symbols.Add("Frown"));
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->SetArrays(parts, std::vector<TemplateMuscle>{{nSmile, 0.25f}, {nFrown, 0.5f}});
    // The template is assembled by hand, so the child links that the walk over the joints follows
    // must be built from the parts as well.
    pTemplate->m_links = TemplateChildLinks(parts);
    int32_t nPart = -1, nMuscle = -1;
    ASSERT_TRUE(pTemplate->FindMuscle(parts[1].nName, nFrown, nPart, nMuscle));
    EXPECT_EQ(nPart, 1);
    EXPECT_EQ(nMuscle, 1);
    EXPECT_FALSE(pTemplate->FindMuscle(parts[0].nName, nFrown, nPart, nMuscle));

    CActor a;
    a.SetTemplate(1, pTemplate);
    std::fill(a.m_pbPartChanged.begin(), a.m_pbPartChanged.end(), 0);
    // The posture names a joint the skeleton lacks and lists the muscles in the opposite order to
    // the template. The unknown joint is skipped, and the muscles are matched by part and name, so
    // Smile's 0.75 ends up first.
    const Posture p = MakePosture({{JointAtom(1), {10, 0, 0}}, {Symbols.Add("Nope"), {1, 1, 1}}},
                                  {{nFrown, 0.5f, parts[1].nName}, {nSmile, 0.75f, parts[1].nName}});
    // SetPostureTargets moves joints and muscles but claims neither, while ApplyPosture with the
    // same posture also sets their marks. Part 0 stays unchanged in both, having no muscles.
    EXPECT_EQ(a.SetPostureTargets(p), 1);
    EXPECT_EQ(a.m_pbJointSet[1], 0);
    EXPECT_EQ(a.m_pbMuscleSet, (std::vector<uint8_t>{0, 0}));
    EXPECT_EQ(a.m_pfMuscle, (std::vector<float>{0.75f, 0.5f}));
    EXPECT_EQ(a.m_pbPartChanged, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(a.ApplyPosture(p), 1);
    EXPECT_EQ(a.m_pbJointSet[1], 1);
    EXPECT_EQ(a.m_pbMuscleSet, (std::vector<uint8_t>{1, 1}));
    // None of the named joints exists, so nothing was applied and the answer is 0.
    EXPECT_EQ(a.ApplyPosture(MakePosture({{Symbols.Add("Nope"), {1, 1, 1}}})), 0);
    a.ApplyPostureLerp(MakePosture({{JointAtom(1), {40, 0, 0}}}));
    EXPECT_EQ(a.m_pTarget[1].m_nState, kTargetTurn);
}

TEST_F(Pose, MixesTakeTheShorterWay) {
    std::unique_ptr<CActor> pActor = PosedActor(3);
    CActor& a = *pActor;
    const Posture first = MakePosture({{JointAtom(1), {350, 0, 100}}, {JointAtom(2), {40, 0, 0}}});
    const Posture second = MakePosture({{JointAtom(1), {10, 0, 300}}});
    a.SetJointAngles(2, 1, 2, 3);
    // From 350 to 10 the shorter way is +20, and half of it gives 360, stored as 0. From 100 to
    // 300 it is -160, not +200, and half of it gives 20.
    EXPECT_EQ(a.MixPosturesAtOnce(first, second, 0.5f), 1);
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{0, 0, 20}));
    EXPECT_EQ(a.m_pTarget[2].m_angles, (CAngles{1, 2, 3})) << "missing from the second";
    // Weight 0 gives the first posture unchanged. This variant turns gradually, whereas
    // MixPosturesAtOnce sets the joints directly.
    a.MixPostures(first, second, 0.0f);
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{350, 0, 100}));
    EXPECT_EQ(a.m_pTarget[1].m_nState, kTargetTurn);

    a.m_pRest[1] = {20, 0, 0};
    a.MixWithStand(first, 0.0f);
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{350, 0, 100}));
    a.MixWithStand(first, 1.0f);
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{20, 0, 0}));
    // The stand's rest angles take the place of the second posture. The way from 350 to 20 is +30,
    // and half of it gives 365, stored as 5.
    a.MixWithStand(first, 0.5f);
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{5, 0, 50})) << "350 and 20 meet at 5";
}

// With n 0 no offset is drawn, so the RANGE rule shows alone.
TEST_F(Pose, RandomOffsetsStayInRangeAndInTheJointsRange) {
    struct Case {
        int32_t lo, hi, in, out;
    };
    // A value outside the range goes to the nearer end, measured round the circle: 350 is 20 away
    // from 10 but 90 from 80. A lower end above the upper one describes a range through 0, so
    // 300..60 accepts 30 and sends 200 to 300.
    const Case cases[] = {{10, 80, 5, 10},    {10, 80, 200, 80},  {10, 80, 350, 10},
                          {10, 80, 40, 40},   {300, 60, 200, 300}, {300, 60, 100, 60},
                          {300, 60, 30, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + " " +
                     std::to_string(c.in));
        auto pTemplate = PoseTemplate(2);
        std::vector<TemplatePart> parts = pTemplate->Arrays().parts;
        // The range holds a lower and an upper end for each angle. Only the first angle is
        // limited, so the other two cannot affect the result.
        parts[1].range = {c.lo, c.hi, 0, 360, 0, 360};
        pTemplate->SetArrays(parts, {});
        CActor a;
        a.SetTemplate(1, pTemplate);
        a.SetJointRandom(1, c.in, 0, 0, 0, false);
        EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{c.out, 0, 0}));
    }

    std::unique_ptr<CActor> pActor = PosedActor(2);
    const Posture posture = MakePosture({{JointAtom(1), {100, 200, 300}}});
    // The angles lie far from 0 and 360, so an offset of at most 5 never wraps and the plain
    // difference is enough. Many draws are made because a single one could stay in range by
    // chance.
    for (int i = 0; i < 1000; ++i) {
        pActor->SetPostureRandom(posture, 5, false);
        const CAngles& got = pActor->m_pTarget[1].m_angles;
        ASSERT_LE(std::abs(got[0] - 100), 5);
        ASSERT_LE(std::abs(got[1] - 200), 5);
        ASSERT_LE(std::abs(got[2] - 300), 5);
    }
    // Ranges past a byte act as 254: no division by zero, offsets stay below 255.
    for (int i = 0; i < 100; ++i) {
        pActor->SetPostureRandom(posture, 255, false);
        pActor->SetJointsRandom(100000, true);
    }
}

TEST_F(Pose, HeightPicksTheHigherAndLowerPostures) {
    // The actor's lists take plain pointers to these postures, so they are created outside the
    // loop and outlive the actors made in it.
    auto low = std::make_shared<Posture>(MakePosture({{JointAtom(1), {100, 0, 0}}}));
    auto mid = std::make_shared<Posture>(MakePosture({{JointAtom(1), {50, 0, 0}}}));
    auto high = std::make_shared<Posture>(MakePosture({{JointAtom(1), {20, 0, 0}}}));
    struct Case {
        const char* pszWhat;
        float fHeight;
        float fResult;
        int32_t nFlex;  // joint 1 afterwards
    };
    // The standing box is 40 high: parts 0 and 1 stacked.
    const Case cases[] = {
        {"within half a centimetre", 40.3f, 40.0f, 0},
        {"exactly the Higher factor", 48.0f, 48.0f, 20},
        {"beyond the last Higher", 60.0f, 48.0f, 20},
        {"exactly a Lower factor", 32.0f, 32.0f, 50},
        {"between two Lower", 26.0f, 26.0f, 75},
        {"below the first Lower", 10.0f, 20.0f, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::unique_ptr<CActor> pActor = PosedActor(2);
        CActor& a = *pActor;
        a.m_vSize = {10, 40, 30};
        a.m_lower = {{low.get(), 0.5f}, {mid.get(), 0.8f}};
        a.m_higher = {{high.get(), 1.2f}};
        // The factors scale the standing height of 40: 1.2 gives 48, 0.8 gives 32 and 0.5 gives
        // 20. A height of 26 lies halfway between the last two, so the flex is halfway between 50
        // and 100. Outside the outermost factors the height is limited, and the answer is the
        // height reached.
        EXPECT_NEAR(a.SetPostureHeight(c.fHeight, false), c.fResult, 1e-3);
        EXPECT_EQ(a.m_pTarget[1].m_angles[0], c.nFlex);
    }
}

TEST_F(Pose, PostureSetsCycleFromTheirStart) {
    std::unique_ptr<CActor> pActor = PosedActor(3);
    CActor& a = *pActor;
    CPostureSet& walk = a.m_aSets[kSetWalk];
    walk.m_fDistance = 10.0f;
    // Postures 0 and 1 are played once as a lead-in, then the six postures 2 to 7 repeat. Each
    // covers a distance of 10.
    walk.m_nCycleStart = 2;
    walk.m_nPostures = 8;
    for (int32_t i = 0; i < 8; ++i)
        walk.m_postures.push_back({{1, 10 * i, 0, 0}, {2, 10 * i, 0, 0}});
    a.SetJointAngles(2, 1, 2, 3);  // set by a script

    a.PlayPostureSet(kSetWalk, 95.0f);  // 2 + fmod(7.5, 6) = 3.5
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{35, 0, 0}));
    // Joint 2 is named in every posture of the set but was set by the script, so the set leaves it
    // alone.
    EXPECT_EQ(a.m_pTarget[2].m_angles, (CAngles{1, 2, 3}));
    // Posture 7 has 70 and is followed by posture 2 with 20, not by posture 0. Nine tenths of the
    // way from 70 to 20 is 25.
    a.PlayPostureSet(kSetWalk, 79.0f);  // 7.9: posture 7 into posture 2
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{25, 0, 0}));

    // The walk sound plays at the actor's position.
    auto pSound = std::make_shared<basetest::CSoundPortFake>();
    std::shared_ptr<ISoundPort> pPrevious = InstallSoundPort(pSound);
    a.m_fWalked = 15.0f;
    a.m_pSoundCur = 7;
    a.m_vPos = {1, 2, 3};
    a.WalkStep(kSetWalk);
    EXPECT_EQ(a.m_bWalkedNow, 1);
    // A distance of 15 is phase 1.5, still inside the lead-in, so the result lies halfway between
    // postures 1 and 2.
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{15, 0, 0}));
    EXPECT_EQ(pSound->m_rec.Calls(), (std::vector<std::string>{"WavPlay 7 1 2 3"}));
    InstallSoundPort(pPrevious);
    // The sound number was made up for the fake, so it is cleared once the former port is back.
    a.m_pSoundCur = 0;

    // Turning: radians turned become degrees of phase.
    a.m_fTurned = -0.5f;
    a.PlayTurnPostures();  // no RotateLeft: nothing plays
    // The turn is noted even though the set for this direction is empty. The joint keeps the 15 it
    // had from the walk.
    EXPECT_EQ(a.m_bTurnedNow, 1);
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{15, 0, 0}));
    CPostureSet& right = a.m_aSets[kSetRotateRight];
    right.m_fDistance = 10.0f;
    right.m_postures = {{{1, 0, 0, 0}}, {{1, 40, 0, 0}}};
    // Five degrees given in radians. At 10 degrees per posture that is phase 0.5, halfway from 0
    // to 40.
    a.m_fTurned = float(5.0 * std::numbers::pi / 180.0);
    a.PlayTurnPostures();
    EXPECT_EQ(a.m_pTarget[1].m_angles, (CAngles{20, 0, 0}));
}

TEST_F(Pose, JointRecordsEncodeDecodeAndSkipForeignJoints) {
    std::unique_ptr<CActor> pActor = PosedActor(24);
    CActor& a = *pActor;
    a.SetJointAngles(5, 90, 0, 270);
    // Sized for the worst case, in which every joint needs a full record.
    std::vector<uint8_t> buffer(24 * kRecvBytesPerJoint);
    const size_t n = a.EncodeJoints(buffer);
    // The 23 joints at rest take one byte each and joint 5 takes five.
    ASSERT_EQ(n, 23u + 5u);
    // Joints 0 to 4 come first with one byte each, so joint 5's record starts at byte 5. It ends
    // at byte 9, joint 6 takes byte 10, and joint 7 is found at byte 11.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 5, buffer.begin() + 10),
              (std::vector<uint8_t>{0x05, 0x0E, 0x01, 0x68, 0x01}));
    EXPECT_EQ(buffer[11], 0x87) << "joint 7 at rest";
    EXPECT_EQ(a.EncodePosture(MakePosture({{JointAtom(7), {0, 0, 0}}, {Symbols.Add("Nope"), {1, 1, 1}}}),
                              buffer),
              1u);

    std::unique_ptr<CActor> pOther = PosedActor(24);
    // An empty message is valid and changes nothing.
    pOther->DecodeJoints(std::span<const uint8_t>(buffer.data(), 0));
    // Four records in a row: joint 5 in full, joint 72, which this skeleton does not have, joint 7
    // at rest, and a record for joint 6 that breaks off after three bytes. The unknown joint is
    // skipped without losing the place of the next record.
    const std::vector<uint8_t> records{0x05, 0x0E, 0x01, 0x68, 0x01, 0xC8, 0x87, 0x06, 0x0E, 0x01};
    // Moved away from rest first, so that the one-byte record for joint 7 has a visible effect.
    pOther->SetJointAngles(7, 1, 1, 1);
    pOther->DecodeJoints(records);
    EXPECT_EQ(pOther->m_pTarget[5].m_angles, (CAngles{90, 0, 270}));
    EXPECT_EQ(pOther->m_pTarget[7].m_angles, (CAngles{0, 0, 0}));
    EXPECT_EQ(pOther->m_pTarget[6].m_angles, (CAngles{0, 0, 0})) << "the cut record stops";
    pOther->DecodeJointsLerp(std::vector<uint8_t>{0x05, 0x00, 0x00, 0x28, 0x00});
    EXPECT_EQ(pOther->m_pTarget[5].m_angles, (CAngles{10, 0, 0}));
    EXPECT_EQ(pOther->m_pTarget[5].m_nState, kTargetTurn);

    // The previous message's records are kept as the ones received before.
    const std::vector<uint8_t> first{0x05, 0x0E, 0x01, 0x68, 0x01, 0xC8};
    const std::vector<uint8_t> second{0x83};
    pOther->ReceiveJoints(first);
    // Gives the second message something to turn back: it says that joint 3 is at rest.
    pOther->SetJointAngles(3, 5, 0, 0);
    pOther->ReceiveJoints(second);
    EXPECT_EQ(std::vector<uint8_t>(pOther->m_pRecvJoints2.begin(),
                                   pOther->m_pRecvJoints2.begin() + pOther->m_nRecvJoints2),
              (std::vector<uint8_t>{0x05, 0x0E, 0x01, 0x68, 0x01}))
        << "joint 72 skipped";
    EXPECT_EQ(pOther->m_nRecvJoints, 1u);
    EXPECT_EQ(pOther->m_pRecvJoints[0], 0x83);
    EXPECT_EQ(pOther->m_pTarget[3].m_nState, kTargetTurnToZero) << "applied gradually";

    // Joints named over and over cannot push the kept records past their buffer.
    std::vector<uint8_t> flood(1000, 0x81);
    pOther->ReceiveJoints(flood);
    // The flood holds 1000 one-byte records, and keeping stops when the actor's 24 joints times
    // the bytes per joint are used up.
    EXPECT_EQ(pOther->m_nRecvJoints, 24u * kRecvBytesPerJoint);
}

// A flex below zero travels in the word's top bits and comes back with its sign.
TEST_F(Pose, JointRecordsCarryAFlexBelowZero) {
    std::unique_ptr<CActor> pActor = PosedActor(8);
    // 511 is more than a full turn and must come back as 511, so neither side reduces the angles
    // to 0..359.
    pActor->SetJointAngles(5, -3, 511, 0);
    pActor->SetJointAngles(6, -90, 0, 45);
    std::vector<uint8_t> buffer(8 * kRecvBytesPerJoint);
    const size_t n = pActor->EncodeJoints(buffer);
    std::unique_ptr<CActor> pOther = PosedActor(8);
    // Only the n bytes written are passed on; the rest of the buffer is still zero and would be
    // read as further records.
    pOther->DecodeJoints(std::span<const uint8_t>(buffer.data(), n));
    EXPECT_EQ(pOther->m_pTarget[5].m_angles, (CAngles{-3, 511, 0}));
    EXPECT_EQ(pOther->m_pTarget[6].m_angles, (CAngles{-90, 0, 45}));
}

// The actor model and the scene reach the pose through the installed port.
TEST_F(Pose, PortRecomputesCornersAndAnswersTheSceneInfo) {
    // Installs the actors' port, which the calls below go through, and is paired with the exit at
    // the end.
    ActorsWorldInit();
    std::unique_ptr<CActor> pActor = PosedActor(3);
    CActor& a = *pActor;
    a.m_pTarget[0] = {kTargetAtOnce, {0, 90, 0}};  // a twist about Y turns the whole actor
    a.m_mRoot.m[9] = 100.0f;
    InvalidateBBox(&a);
    EXPECT_EQ(a.m_pCorners[0][0].x, 80.0f) << "(-5, 20, 20) turned a quarter and moved by 100";
    CBounds box;
    a.GetBBox(box);
    // A turn about Y and a shift along x leave all heights alone, so the box still reaches from 0
    // to 40.
    EXPECT_EQ(box.min.y, 0.0f);
    EXPECT_EQ(box.max.y, 40.0f);

    // Part 1 alone from its parent's matrix.
    a.m_pTarget[1] = {kTargetAtOnce, {0, 0, 90}};
    ActorsPort()->ActorUpdatePartCorners(&a, 1);
    EXPECT_NE(a.m_pTarget[1].m_nState, kTargetAtOnce) << "recomputed";
    ActorsPort()->ActorUpdatePartCorners(&a, 7);  // no such part: nothing

    a.m_vPos = {100, 12, 0};
    a.m_fRotY = 1.5f;
    a.m_nHeadParts = 1;
    a.m_abHeadPart[0] = 2;
    CActorSceneInfo info;
    ASSERT_TRUE(ActorsPort()->ActorSceneInfo(&a, info));
    EXPECT_EQ(info.m_vPos.y, 12.0f);
    EXPECT_EQ(info.m_fHeading, 1.5f);
    EXPECT_EQ(info.m_anHeadParts, (std::vector<int32_t>{2}));
    ASSERT_EQ(info.m_partCorners.size(), 3u);
    EXPECT_EQ(info.m_partCorners[0][0].x, a.m_pCorners[0][0].x);
    a.GetBBox(box);
    EXPECT_EQ(info.m_vMin.y, box.min.y);
    // The scene gets the foot offset measured from the box it receives, so the two must agree:
    // position 12 minus the lowest point.
    EXPECT_EQ(info.m_fFootOffset, 12.0f - box.min.y);
    EXPECT_FALSE(ActorsPort()->ActorSceneInfo(nullptr, info));
    ActorsWorldExit();
}

// The posture's text is stored as a source and compiled back, so these tests need the script
// system and not only the symbol table.
class PoseText : public sysfunctest::CScriptSystemTest {};

TEST_F(PoseText, PostureTextWritesAndCompilesBack) {
    Load("FUNCTION Dummy()\nRETURN 0\n");
    std::unique_ptr<CActor> pActor = PosedActor(3);
    pActor->SetJointAngles(1, 10, 380, 0);
    pActor->SetJointAngles(2, 0, 0, 359);
    // Each line holds three columns of width 3, the joint's name and CR LF. The 380 is written as
    // 20, because the text keeps angles within one turn.
    EXPECT_EQ(pActor->PostureText(), "  0   0   0 J0\r\n 10  20   0 J1\r\n  0   0 359 J2\r\n");
    // One name contains a space and must be quoted in the head line, the other must not be.
    for (const char* pszName : {"Sit Down", "Sit"}) {
        SCOPED_TRACE(pszName);
        ASSERT_TRUE(pActor->PostureToSource(pszName));
        std::string strStored;
        {
            // The returned pointer refers to text owned by the source store, so the lock is held
            // until the text has been copied.
            sysfunctest::CSourceLockGuard lock(SourceLock());
            uint32_t nLength = 0;
            const char* pText = TheAkasha()->RetrieveSource(kSourcePosture, pszName, nullptr, &nLength);
            ASSERT_NE(pText, nullptr);
            // The text is copied by its reported length, so the copy does not rely on a
            // terminator.
            strStored.assign(pText, nLength);
        }
        const std::string strName(pszName);
        const std::string strHead = strName.find(' ') != std::string::npos
                                        ? "POSTURE \"" + strName + "\"\r\n"
                                        : "POSTURE " + strName + "\r\n";
        EXPECT_EQ(strStored.substr(0, strHead.size()), strHead);
        std::shared_ptr<const Posture> pBack = PostureCache::Get(Symbols.Add(pszName));
        ASSERT_NE(pBack, nullptr);
        // A fresh actor receives the compiled posture, so its angles can only come from the text.
        std::unique_ptr<CActor> pCopy = PosedActor(3);
        pCopy->ApplyPosture(*pBack);
        for (size_t j = 0; j < 3; ++j) {
            CAngles expected = pActor->m_pTarget[j].m_angles;
            // The source actor still has 380 while the text carried 20, so the expectation is
            // brought into one turn the same way.
            for (int32_t& v : expected) v = v >= 360 ? v - 360 : v;
            EXPECT_EQ(pCopy->m_pTarget[j].m_angles, expected) << j;
        }
    }
}

}  // namespace
