// Wrap weights from part boxes, the rest pose they are measured in, joint angles and the
// actor's own template, on an actor record of the actor model's port.
#include "actors/model/WrapWeights.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "actors/model/ActorPose.h"
#include "actors/model/tests/PartMeshTestUtil.h"
#include "geometry/Box.h"

namespace {

using namespace partmeshtest;

// The corners of the axis-aligned box between the two points, numbered as CBox numbers them.
std::array<CVector, 8> BoxCorners(CVector lo, CVector hi) {
    std::array<CVector, 8> corners;
    for (size_t k = 0; k < 8; ++k)
        corners[k] = CVector{CBox::kCorners[k][0] ? hi.x : lo.x, CBox::kCorners[k][1] ? hi.y : lo.y,
                             CBox::kCorners[k][2] ? hi.z : lo.z};
    return corners;
}

TEST(OBBFrame, DistanceIsSquaredOutsideAndZeroInside) {
    OBBFrame box = OBBFrame::FromBox(BoxCorners({0, 0, 0}, {10, 4, 6}));
    EXPECT_FLOAT_EQ(box.m_vCentre.x, 5);
    EXPECT_FLOAT_EQ(box.m_vCentre.y, 2);
    EXPECT_FLOAT_EQ(box.m_vCentre.z, 3);
    struct Case {
        CVector v;
        double d;
    };
    for (auto [v, d] : std::initializer_list<Case>{{{5, 2, 3}, 0},
                                                   {{10, 4, 6}, 0},
                                                   {{13, 2, 3}, 9},
                                                   {{-2, 2, 3}, 4},
                                                   {{13, 6, -1}, 9 + 4 + 1}}) {
        SCOPED_TRACE(::testing::Message() << v.x << " " << v.y << " " << v.z);
        EXPECT_NEAR(box.Distance(v), d, 1e-4);
    }
}

TEST(WrapWeightsAt, OneMinusShareOfTheSumWithTheOpenCasesSound) {
    struct Case {
        std::vector<double> d;
        std::vector<float> w;
    };
    for (const auto& [d, w] : std::initializer_list<Case>{
             {{0, 9}, {1, 0}},               // inside the first box only
             {{0, 0}, {0.5f, 0.5f}},         // inside both: shared equally
             {{4, -1, 4}, {0.5f, 0, 0.5f}},  // a part not in the template: 0, not in S
             {{0, -1, 0}, {0.5f, 0, 0.5f}},
             {{-1, -1}, {0, 0}},
             {{1, 1, 2}, {0.75f, 0.75f, 0.5f}}}) {  // three parts: the weights sum to 2
        SCOPED_TRACE(d.size());
        std::vector<float> out(d.size() * 2, -7.0f);
        WrapWeightsAt(d.data(), int32_t(d.size()), out.data(), 2);
        for (size_t k = 0; k < d.size(); ++k) {
            EXPECT_FLOAT_EQ(out[2 * k], w[k]) << k;
            EXPECT_EQ(out[2 * k + 1], -7.0f) << "only every stride-th weight is written";
        }
    }
}

class WrapAndPose : public CPartMeshTest {
protected:
    void SetUp() override {
        CPartMeshTest::SetUp();
        // Arm over x 0..10, Torso over x 5..15; both y and z 0..10.
        Rec().m_corners = {BoxCorners({5, 0, 0}, {15, 10, 10}), BoxCorners({0, 0, 0}, {10, 10, 10}),
                           BoxCorners({0, 0, 0}, {1, 1, 1})};
        std::array<float, 12> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        Rec().m_matrices = {identity, identity, identity};
        Rec().m_matrices[2][9] = 2.0f;  // the sleeve stands 2 to the right
    }
    // The sleeve wraps the parts; its vertices at the points.
    void Sleeve(const std::vector<CVector>& points, std::vector<const char*> wraps) {
        ActorGD& gd = Part(2);
        gd.m_nSkinMode = 1;
        gd.m_nVerts = int32_t(points.size());
        gd.m_pVerts = std::make_unique<CVector[]>(points.size());
        std::copy(points.begin(), points.end(), gd.m_pVerts.get());
        gd.m_nBones = int32_t(wraps.size());
        gd.m_pBoneAtoms = std::make_unique<uint32_t[]>(wraps.size());
        for (size_t b = 0; b < wraps.size(); ++b) gd.m_pBoneAtoms[b] = Atom(wraps[b]);
    }
};

TEST_F(WrapAndPose, WeightsComeFromTheBoxesInTheRestPoseAndTheMeshArraysAreRestored) {
    // Moved 2 right by the sleeve's transform: x 0 lies in the Arm only, x 6 in both, x 12 in
    // the Torso only.
    Sleeve({{-2, 5, 5}, {4, 5, 5}, {10, 5, 5}}, {"Arm", "Torso", "Ghost"});
    Rec().m_meshArray.assign(3 * 16, 0x11);
    Rec().m_joints[0].m_angles = {30, 40, 50};

    ASSERT_EQ(AMCI(Actor(), true), 1);
    const ActorGD& gd = Part(2);
    ASSERT_TRUE(gd.m_pBoneWeights);
    const float expected[3][3] = {{1, 0, 0}, {0.5f, 0.5f, 0}, {0, 1, 0}};
    for (size_t b = 0; b < 3; ++b)
        for (size_t v = 0; v < 3; ++v)
            EXPECT_FLOAT_EQ(gd.m_pBoneWeights[b * 3 + v], expected[v][b])
                << "bone " << b << " vertex " << v;
    EXPECT_EQ(gd.m_mRest.m[9], 2.0f) << "each part keeps its current transform";
    EXPECT_EQ(Part(0).m_mRest.m[0], 1.0f);
    ASSERT_TRUE(gd.m_pWorkVerts) << "a wrapping part keeps its base";
    EXPECT_EQ(gd.m_pWorkVerts[1][0], 4.0f);
    EXPECT_EQ(Rec().m_joints[0].m_angles, (std::array<int32_t, 3>{180, 0, 0})) << "rest pose";
    for (uint8_t b : Rec().m_meshArray) ASSERT_EQ(b, 0x11) << "restored after the rest pose";
    EXPECT_EQ(m_pActors->m_rec.TakeCalls(),
              (std::vector<std::string>{"SetRotation 0 0", "UpdatePartCorners 0", "BoxStale"}));

    // Without the recompute flag existing weights stay; missing ones are made zero.
    Part(2).m_pBoneWeights[0] = 0.25f;
    ASSERT_EQ(AMCI(Actor(), false), 1);
    EXPECT_EQ(Part(2).m_pBoneWeights[0], 0.25f);
    Part(2).m_pBoneWeights.reset();
    ASSERT_EQ(AMCI(Actor(), false), 1);
    ASSERT_TRUE(Part(2).m_pBoneWeights);
    EXPECT_EQ(Part(2).m_pBoneWeights[0], 0.0f);
}

TEST_F(WrapAndPose, TheRestPoseSetsTheNamedJointsTheTemplateHas) {
    for (CActorJoint& joint : Rec().m_joints) joint = {0, {7, 8, 9}};
    SetRestPose(Actor());
    // Torso hangs on OriginHips, Arm on LeftShoulder, Sleeve on LeftWrist.
    const std::array<int32_t, 3> expected[3] = {{180, 0, 0}, {180, 0, 90}, {0, 90, 0}};
    for (size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(Rec().m_joints[j].m_angles, expected[j]);
        EXPECT_EQ(Rec().m_jointSet[j], 1);
        EXPECT_EQ(Rec().m_joints[j].m_nState, 1u);
    }
    EXPECT_EQ(Rec().m_state.m_fRotX, 0.0f);
    EXPECT_TRUE(Rec().m_bBoxStale);
}

TEST_F(WrapAndPose, JointAnglesChangeOnlyWhenTheyDiffer) {
    CActorJoint& joint = Rec().m_joints[1];
    joint.m_angles = {10, 20, 30};
    EXPECT_EQ(SetJointAngles(Actor(), 1, 10, 20, 30), 0);
    EXPECT_EQ(Rec().m_jointSet[1], 1) << "set even when equal";
    EXPECT_EQ(joint.m_nState, 0u);
    EXPECT_EQ(SetJointAngles(Actor(), 1, 10, 20, 31), 1);
    EXPECT_EQ(joint.m_angles, (std::array<int32_t, 3>{10, 20, 31}));
    EXPECT_EQ(joint.m_nState, 1u);
    EXPECT_EQ(SetJointAngles(Actor(), 3, 1, 1, 1), 0) << "no such joint";
    EXPECT_EQ(SetJointAngles(Actor(), -1, 1, 1, 1), 0);
}

TEST_F(WrapAndPose, InstantiatingTwiceCopiesOnce) {
    InstantiateTemplate(Actor());
    const CActorTemplates& t = Rec().m_templates;
    EXPECT_EQ(t.m_pBase, m_pTemplate);
    ASSERT_TRUE(t.m_pCurrent);
    EXPECT_NE(t.m_pCurrent, m_pTemplate);
    EXPECT_EQ(t.m_pCurrent->Arrays().parts, m_pTemplate->Arrays().parts);
    EXPECT_EQ(t.m_pCurrent->m_links, m_pTemplate->m_links);
    std::shared_ptr<const CTemplate> pOwn = t.m_pCurrent;
    InstantiateTemplate(Actor());
    EXPECT_EQ(t.m_pCurrent, pOwn);
    EXPECT_EQ(t.m_pBase, m_pTemplate);
}

TEST_F(WrapAndPose, InvalidatingTheBoxStartsAtTheRootPart) {
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->CopyFrom(*m_pTemplate);
    // ORIGIN -> Arm -> Torso.
    pTemplate->m_links = {{1, -1}, {-1, -1}, {0, -1}, {-1, -1}};
    Rec().m_templates.m_pCurrent = pTemplate;
    InvalidateBBox(Actor());
    EXPECT_EQ(m_pActors->m_rec.TakeCalls(),
              (std::vector<std::string>{"UpdatePartCorners 1", "BoxStale"}));
    EXPECT_TRUE(Rec().m_bBoxStale);
}

}  // namespace
