// Placing and turning actors, the per-frame part update on the real scene chunks (changed parts
// only, triangles, morph targets, bones), blob shadows and the boxes of the drawn parts.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/PartsFixture.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "scene/Balloons.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::CPartMesh;
using actorworldtest::GiveBones;
using actorworldtest::GivePartMesh;
using actorworldtest::QuadMesh;

// The faces are filled with this value beforehand, so a corner that still holds it was never
// written. It must stay different from every coordinate the tests expect.
constexpr float kSentinel = 999.0f;

// Gives each test one actor with three parts inside a running scene. The parts get a mesh and a
// chunk only when a test calls GivePartMesh, and Face and Corner must not be used for a part
// before that.
class ActorParts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        m_env.emplace();
        ActorsWorldInit();
        SceneInit();
        m_pActor = NewActorObject();
        m_pActor->SetTemplate(Symbols.Add("Sized"), actorworldtest::SizedTemplate(3, 2));
        m_pActor->UpdatePartCorners();
        actorworldtest::GivePartRecords(*m_pActor);
        // While this flag is set UpdateParts does nothing, so it has to be cleared before any test
        // can see a part written.
        m_pActor->m_bBuilding = 0;
    }
    void TearDown() override {
        // The owner is held as a raw pointer, so it is dropped before the actor it may point to is
        // destroyed.
        SetOwnerActor(nullptr);
        // The actor goes before the scene, since the chunks of its parts live there.
        m_pActor.reset();
        SceneExit();
        ActorsWorldExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    CScene& Scene() { return *TheScene(); }
    CActor& A() { return *m_pActor; }
    ActorGD& Part(size_t n) { return A().PartGraphics()[n]; }
    const ScenePolygon& Face(size_t nPart, int32_t nFace) {
        return Scene().Chunk(Part(nPart).m_nChunk)->Face(nFace);
    }
    CVector Corner(size_t nPart, int32_t nFace, int k) {
        const ScenePolygon& f = Face(nPart, nFace);
        return {f.afPoints[k][0], f.afPoints[k][1], f.afPoints[k][2]};
    }
    // Every part still, at (100 i, 0, 0) with no turn.
    void StillAtOffsets() {
        for (size_t i = 0; i < A().m_pPartMatrix.size(); ++i) {
            A().m_pPartMatrix[i].SetIdentity();
            // m[9] is the x of the translation, so part 2 stands at x = 200 and its corners cannot
            // be mistaken for those of part 0.
            A().m_pPartMatrix[i].m[9] = 100.0f * float(i);
        }
        // Clears both reasons for writing a part, so that afterwards only the flags a test sets
        // itself take effect.
        std::fill(A().m_pbPartMoved.begin(), A().m_pbPartMoved.end(), 0);
        std::fill(A().m_pbPartChanged.begin(), A().m_pbPartChanged.end(), 0);
    }

    // Optional so that it can be built after the base class is set up and taken down before the
    // base class is.
    std::optional<scenetest::CSceneEnv> m_env;
    std::shared_ptr<CActor> m_pActor;
};

void ExpectVec(const CVector& got, const CVector& want, float fTolerance = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, fTolerance);
    EXPECT_NEAR(got.y, want.y, fTolerance);
    EXPECT_NEAR(got.z, want.z, fTolerance);
}

// ---- placing and turning ----

TEST_F(ActorParts, RotationsWrapAndDegreesTurnTheParts) {
    GivePartMesh(A(), 0, QuadMesh(), &Scene(), kSentinel);
    StillAtOffsets();
    A().SetRotationDegrees(90, 0);
    // No UpdateParts is called here: the turn itself brings the parts up to date.
    EXPECT_NE(Corner(0, 0, 0).x, kSentinel) << "the parts follow the turn";
    EXPECT_NEAR(A().m_fRotX, 1.5707964f, 1e-6);
    A().m_fHeadingTarget = 1.0f;
    // From 90 degrees this leads to -90, that is -1.5708, and adding a full turn of 6.2832 gives
    // 4.7124.
    A().RotateByDegrees(-180, 0);
    EXPECT_NEAR(A().m_fRotX, -1.5707963f + 6.2831855f, 1e-5) << "wrapped into [0, 2pi)";
    EXPECT_EQ(A().m_fRotY, 0.0f);
    EXPECT_EQ(A().m_fHeadingTarget, kNoTarget) << "no turn pending";

    // A script's angle far out of range or not a number ends in [0, 2pi), and ends at all.
    for (float f : {1e30f, -3e20f, INFINITY, NAN}) {
        SCOPED_TRACE(f);
        // Taking off 2π step by step would never end for 1e30, because a float that large does not
        // change when 6.28 is subtracted.
        A().SetRotation(f, f);
        // The upper end is allowed because a tiny negative angle plus a full turn can round up to
        // exactly that float. Not-a-number fails both comparisons, so it cannot slip through.
        EXPECT_TRUE(A().m_fRotX >= 0.0f && A().m_fRotX <= 6.2831855f);
        EXPECT_TRUE(A().m_fRotY >= 0.0f && A().m_fRotY <= 6.2831855f);
    }
}

TEST_F(ActorParts, PlacingOnTheGroundAlwaysDetaches) {
    int nGroup = 0;
    // The actor already stands at the place it is sent to, so a shortcut for an unchanged position
    // would leave it attached and fail the test.
    A().m_vPos = {5, 0, 7};
    // Any address that is not null will do, as long as placing only clears the pointer and never
    // reads through it.
    A().m_pAttachedGroup = reinterpret_cast<CPolyGroup*>(&nGroup);
    A().m_bFalling = 1;
    A().PlaceOnGround(5, 7, 0, 1.0f, false);
    EXPECT_EQ(A().m_pAttachedGroup, nullptr) << "even where it already stood";
    EXPECT_EQ(A().m_bFalling, 0);
    EXPECT_EQ(A().m_fGroundY, 0.0f) << "no furniture under it: the floor";
    EXPECT_NEAR(A().m_fRotY, 1.0f, 1e-6);
    EXPECT_EQ(A().m_nRegion, -1) << "no room";
}

TEST_F(ActorParts, MovingRedrawsTheShownBalloonOnly) {
    for (bool bDetached : {false, true}) {
        SCOPED_TRACE(bDetached);
        A().m_pBalloon = std::make_unique<CSceneBalloon>(bDetached);
        const int32_t nClient = Scene().AddClient(A().m_pBalloon.get(), 8, 0, 0);
        // The balloon has to know its client number, since that is how a move finds the client to
        // mark.
        A().m_pBalloon->m_nClient = nClient;
        // The flag is scene state and stays set from the round before, so it is cleared ahead of
        // each move.
        SceneState().bBalloonRedraw = false;
        A().MoveTo(10, 20, 30, true);
        EXPECT_EQ(A().m_vPos.x, 10.0f);
        EXPECT_EQ(A().m_vPos.z, 30.0f);
        EXPECT_EQ(Scene().Client(nClient)->dirty, bDetached ? 0 : 1);
        EXPECT_EQ(SceneState().bBalloonRedraw, !bDetached);
        // The scene holds the bare pointer to the balloon, so the client is removed before the
        // balloon is destroyed.
        Scene().RemoveClient(nClient);
        A().m_pBalloon.reset();
    }
    // Without update the instance is left where it was put, not falling.
    A().m_bFalling = 1;
    A().MoveTo(10, 20, 30, false);
    EXPECT_EQ(A().m_bFalling, 0);
    A().MoveBy({1, 2, 3}, false);
    ExpectVec(A().m_vPos, {11, 22, 33});
    A().SetPosition({4, 5, 6}, 1234);
    EXPECT_EQ(A().m_dwPlaced, 1234u);
}

TEST_F(ActorParts, CenteringPutsTheBoxCentreAtTheOrigin) {
    CBounds before;
    A().GetBBox(before);
    // Makes sure there is a real box: for an inverted one the centre would say nothing.
    ASSERT_LT(before.min.x, before.max.x);
    A().CenterOnOrigin();
    // The position becomes the negated centre: a box from 2 to 6 on one axis puts the actor at -4
    // there.
    ExpectVec(A().m_vPos, {-(before.min.x + before.max.x) / 2, -(before.min.y + before.max.y) / 2,
                           -(before.min.z + before.max.z) / 2});
    // The pose follows the new position with the next update.
    A().TranslatePose(A().m_vPos.x, A().m_vPos.y, A().m_vPos.z);
    // The box is kept between calls; without this mark GetBBox could answer with the one from
    // before the move.
    A().m_bBoxStale = 1;
    CBounds after;
    A().GetBBox(after);
    ExpectVec({(after.min.x + after.max.x) / 2, (after.min.y + after.max.y) / 2,
               (after.min.z + after.max.z) / 2},
              {0, 0, 0});
}

// ---- the part update ----

TEST_F(ActorParts, OnlyChangedPartsAndSkinnedPartsAreWritten) {
    for (int32_t i = 0; i < 3; ++i) GivePartMesh(A(), i, QuadMesh(1.0f), &Scene(), kSentinel);
    // Part 2 gets neither flag below, so only its skin mode can cause it to be written.
    Part(2).m_nSkinMode = 1;

    StillAtOffsets();
    A().m_pbPartMoved[0] = 1;
    A().m_bBuilding = 1;
    A().UpdateParts(false, false);
    EXPECT_EQ(Corner(0, 0, 0).x, kSentinel) << "nothing while building";
    // The flag survives the skipped update, so the move is not lost but carried out once building
    // has ended.
    EXPECT_EQ(A().m_pbPartMoved[0], 1);

    A().m_bBuilding = 0;
    A().m_bFlagged = 1;
    A().m_bPartsStale = 1;
    A().UpdateParts(false, false);
    {
        SCOPED_TRACE("moved");
        ExpectVec(Corner(0, 0, 2), {1, 1, 1});
    }
    EXPECT_EQ(Face(0, 0).nVertices, 4);
    EXPECT_EQ(Corner(1, 0, 0).x, kSentinel) << "neither moved nor changed";
    {
        SCOPED_TRACE("skinned: always");
        // Corner 1 of the quad is (1, 0, 1), and the offset of part 2 adds 200 to x.
        ExpectVec(Corner(2, 0, 1), {201, 0, 1});
    }
    // The update uses up its flags; left set, they would have the same parts written again in
    // every frame.
    EXPECT_EQ(A().m_pbPartMoved[0], 0);
    EXPECT_EQ(A().m_bFlagged, 0);
    EXPECT_EQ(A().m_bPartsStale, 0);

    // A part without a mesh name keeps its chunk as it is.
    Part(1).m_strMesh.clear();
    A().m_pbPartMoved[1] = 1;
    A().UpdateParts(false, false);
    EXPECT_EQ(Corner(1, 0, 0).x, kSentinel);
}

TEST_F(ActorParts, ATriangleIsAQuadWhoseLastCornersAgree) {
    struct Case {
        float fApart;
        int32_t nCorners;
    };
    // The limit lies between 0.0009 and 0.002 and applies to the size of the gap, whatever its
    // sign, as the last row shows.
    for (const Case c : {Case{0.0f, 3}, Case{0.0009f, 3}, Case{0.002f, 4}, Case{-0.0009f, 3}}) {
        SCOPED_TRACE(c.fApart);
        CPartMesh mesh{
            {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {10 + c.fApart, 10, 0}}, {{0, 1, 2, 3}}, {}};
        // Drops the part records of the round before, so that each round starts with a new chunk
        // full of sentinels.
        A().m_pGD.reset();
        actorworldtest::GivePartRecords(A());
        GivePartMesh(A(), 0, mesh, &Scene(), kSentinel);
        StillAtOffsets();
        A().m_pbPartMoved[0] = 1;
        A().UpdateParts(false, false);
        EXPECT_EQ(Face(0, 0).nVertices, c.nCorners);
        ExpectVec(Corner(0, 0, 2), {10, 10, 0});
        if (c.nCorners == 3) {
            // The corner count is what tells a reader to stop at three; the fourth entry keeps
            // whatever it held before.
            EXPECT_EQ(Corner(0, 0, 3).x, kSentinel) << "no fourth corner written";
        }
    }
}

TEST_F(ActorParts, MorphTargetsWeighByTheMusclesWhenTheFeatureIsOn) {
    struct Case {
        float fWeight;
        uint32_t nFeatures;
        float fExpectX;
    };
    // The first target moves by 1000, so a weight of 0.5 gives 500. The weight 0.0005 would give
    // 0.5, far above the tolerance, so the expected 0 shows that tiny weights are skipped. The
    // features 0x11 switch morphing on and 0x0F does not, which singles out bit 0x10.
    for (const Case c :
         {Case{0.0005f, kFeatureMorphing, 0.0f}, Case{0.5f, kFeatureMorphing, 500.0f},
          Case{-0.5f, 0x11, -500.0f}, Case{0.5f, 0x0F, 0.0f}}) {
        SCOPED_TRACE(std::to_string(c.fWeight) + " features " + std::to_string(c.nFeatures));
        CPartMesh mesh = QuadMesh();
        // The targets lie one after the other, each with an entry per vertex, so vertex v of
        // target t is at 4 * t + v. The second would shift z by 7, but its muscle stays at 0.
        mesh.morphs.assign(8, CVector{});  // two targets; the first moves every vertex
        for (size_t v = 0; v < 4; ++v) mesh.morphs[v] = {1000, 0, 0};
        for (size_t v = 4; v < 8; ++v) mesh.morphs[v] = {0, 0, 7};
        A().m_pGD.reset();
        actorworldtest::GivePartRecords(A());
        GivePartMesh(A(), 0, mesh, &Scene(), kSentinel);
        m_env->m_pShell->m_nFeatureFlags = c.nFeatures;
        StillAtOffsets();
        A().m_pfMuscle[0] = c.fWeight;
        A().m_pfMuscle[1] = 0.0f;
        // Here the changed flag is used instead of the moved one: either is enough to have a part
        // written.
        A().m_pbPartChanged[0] = 1;
        A().UpdateParts(false, false);
        ExpectVec(Corner(0, 0, 1), {1 + c.fExpectX, 0, 0}, 1e-3f);
        EXPECT_EQ(A().m_pbPartChanged[0], 0);
    }
    m_env->m_pShell->m_nFeatureFlags = 0;
}

TEST_F(ActorParts, BonesBlendTheirPartsMoves) {
    // Bones name the part they follow, so the names are taken from the template that the actor
    // uses.
    const uint32_t nOwn = A().Template()->Arrays().parts[0].nName;
    const uint32_t nOther = A().Template()->Arrays().parts[1].nName;
    struct Case {
        const char* pszWhat;
        uint32_t nSecondBone;
        float fExpectX;
    };
    // v = (1, 2, 3) with weights 0.25 (own part, unmoved) and 0.75 (part 1 moved by 10 in x):
    // 0.25 v + 0.75 (v + 10) = v + 7.5.
    for (const Case c : {Case{"moved part", nOther, 8.5f},
                         Case{"no such part", Symbols.Add("NoSuchPart"), 1.0f}}) {
        // In the second row the bone finds no part and its share of 0.75 counts as unmoved: 0.25 *
        // 1 + 0.75 * 1 = 1. Leaving that share out would pull the vertex to 0.25.
        SCOPED_TRACE(c.pszWhat);
        // One vertex serves as all four corners of the face. The last two therefore agree, which
        // is why the face ends up with three corners.
        CPartMesh mesh{{{1, 2, 3}}, {{0, 0, 0, 0}}, {}};
        A().m_pGD.reset();
        actorworldtest::GivePartRecords(A());
        // With the rest poses at identity only the current part matrices move the vertex, which
        // keeps the sum above simple.
        for (ActorGD& gd : A().PartGraphics()) gd.m_mRest.SetIdentity();
        ActorGD& gd = GivePartMesh(A(), 0, mesh, &Scene(), kSentinel);
        GiveBones(gd, {nOwn, c.nSecondBone}, {0.25f, 0.75f});
        StillAtOffsets();
        A().m_pPartMatrix[0].m[9] = 0.0f;
        A().m_pPartMatrix[1].m[9] = 10.0f;
        // Neither flag is set for any part at this point; a part with bones is written all the
        // same, because the parts it follows may have moved.
        A().UpdateParts(false, false);
        ExpectVec(Corner(0, 0, 0), {c.fExpectX, 2, 3});
        EXPECT_EQ(Face(0, 0).nVertices, 3);
    }
}

TEST_F(ActorParts, TheOwnerInFollowModePlacesTheCamera) {
    GivePartMesh(A(), 0, QuadMesh(), &Scene());
    struct Case {
        bool bOwner, bStage;
        int32_t nKind;
        bool bPlaced;
    };
    // The first row meets all three conditions: the actor is the owner, the room camera is on and
    // the kind is chase. Each further row takes away just one of them.
    for (const Case c :
         {Case{true, true, kStageChase, true}, Case{false, true, kStageChase, false},
          Case{true, false, kStageChase, false}, Case{true, true, kStageTracking, false}}) {
        SCOPED_TRACE(std::to_string(c.bOwner) + std::to_string(c.bStage) + std::to_string(c.nKind));
        SetOwnerActor(c.bOwner ? m_pActor.get() : nullptr);
        Scene().m_bRoomCamera = c.bStage;
        Scene().m_nCameraKind = c.nKind;
        // Nothing else in the loop clears this, so without it the first row would make the later
        // ones look placed.
        FollowCamera().bPlaced = false;
        A().UpdateParts(true, false);
        EXPECT_EQ(FollowCamera().bPlaced, c.bPlaced);
        EXPECT_TRUE(SceneState().bRedrawNeeded) << "notified";
    }
}

// ---- shadows and boxes ----

TEST_F(ActorParts, TheShadowIsAHexagonUnderThePart) {
    const int32_t nChunk = A().AddShadowChunk(1);
    ASSERT_GE(nChunk, 0);
    const FPolyChunk& chunk = *Scene().Chunk(nChunk);
    // The hexagon is put together from two faces with four corners each that share the edge at x =
    // 0.
    ASSERT_EQ(chunk.FaceCount(), 2);
    const SceneClient& client = *Scene().Client(chunk.Client());
    EXPECT_EQ(client.kind, kGDShadowKind);
    EXPECT_EQ(client.owner, m_pActor.get());
    EXPECT_EQ(client.extra, 1) << "the part";
    for (int32_t f = 0; f < 2; ++f) {
        const ScenePolygon& face = chunk.Face(f);
        EXPECT_EQ(face.nVertices, 4);
        EXPECT_EQ(face.nTexOrColor, 31);
        EXPECT_EQ(face.nTransparency, 50);
        // Adding the chunk gives the shadow its look but no shape; the corners stay at the origin
        // until UpdateShadow is called.
        for (const auto& corner : face.afPoints) EXPECT_EQ(corner[0] + corner[1] + corner[2], 0.0f);
    }

    // The part spans x -10..10 and z -5..5 over the ground at 0.
    for (size_t k = 0; k < 8; ++k)
        A().m_pCorners[1][k] = {k & 1 ? 10.0f : -10.0f, k & 2 ? 40.0f : 30.0f,
                                k & 4 ? 5.0f : -5.0f};
    A().m_fGroundY = 0.0f;
    // Cleared so that the mark found at the end can only come from UpdateShadow.
    Scene().Client(chunk.Client())->dirty = 0;
    A().UpdateShadow(nChunk, 1);
    // The shadow lies at y = 1, just above the ground at 0, and the part's own height of 30 to 40
    // plays no role. It reaches 10 along z although the part reaches only 5 there, so the wider x
    // extent sets its size. The second face is the first one turned by half a circle, which keeps
    // the winding of both alike.
    const std::array<std::array<CVector, 4>, 2> golden{
        {{{{0, 1, -10}, {0, 1, 10}, {10, 1, 6}, {10, 1, -6}}},
         {{{0, 1, 10}, {0, 1, -10}, {-10, 1, -6}, {-10, 1, 6}}}}};
    for (int32_t f = 0; f < 2; ++f)
        for (int k = 0; k < 4; ++k) {
            SCOPED_TRACE(std::to_string(f) + "/" + std::to_string(k));
            const auto& p = chunk.Face(f).afPoints[k];
            ExpectVec({p[0], p[1], p[2]}, golden[size_t(f)][size_t(k)]);
        }
    EXPECT_EQ(Scene().Client(chunk.Client())->dirty, 1);
}

TEST_F(ActorParts, TheBoxMergesThePartChunks) {
    std::array<float, 6> box{};
    EXPECT_EQ(A().GetBBox(box), 3) << "the part count";
    // Starting from the inverted box lets the first merged point set both ends. Callers must
    // expect it for an actor without chunks, since the returned count is still 3.
    EXPECT_EQ(box, (std::array<float, 6>{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX}))
        << "no chunks: the inverted box";

    GivePartMesh(A(), 0, QuadMesh(), &Scene());
    GivePartMesh(A(), 2, QuadMesh(), &Scene());
    StillAtOffsets();
    A().m_pbPartMoved[0] = A().m_pbPartMoved[2] = 1;
    A().UpdateParts(false, false);
    A().GetBBox(box);
    // Part 0 covers x from 0 to 1 and part 2 from 200 to 201; part 1 has no chunk and adds
    // nothing.
    EXPECT_EQ(box, (std::array<float, 6>{0, 0, 0, 201, 1, 0}));
    A().GetPartChunkBBox(box, 2);
    EXPECT_EQ(box, (std::array<float, 6>{200, 0, 0, 201, 1, 0}));
    A().GetPartChunkBBox(box, 1);
    // For a single part a missing chunk gives zeros and not the inverted box that GetBBox leaves.
    EXPECT_EQ(box, (std::array<float, 6>{})) << "no chunk";
    ClearBBox(box);
    EXPECT_EQ(box, (std::array<float, 6>{}));

    // The scene's pictures of the actor take this box.
    CActorSceneInfo info;
    ASSERT_TRUE(ActorsPort()->ActorSceneInfo(m_pActor.get(), info));
    EXPECT_EQ(info.m_vMax.x, 201.0f);
}

TEST_F(ActorParts, ThePortPlacesUpdatesAndAddsShadows) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    GivePartMesh(A(), 0, QuadMesh(), &Scene(), kSentinel);
    StillAtOffsets();
    A().m_pbPartMoved[0] = 1;
    pPort->ActorUpdateParts(m_pActor.get(), false, false);
    // The corner has changed from the sentinel to 0, so the call through the port did reach the
    // actor's own part update.
    EXPECT_EQ(Corner(0, 0, 0).x, 0.0f);
    EXPECT_GE(pPort->ActorAddPartChunk(m_pActor.get(), 0), 0);
    // A null actor is answered with -1, which cannot be confused with a chunk number, as those
    // start at 0.
    EXPECT_EQ(pPort->ActorAddPartChunk(nullptr, 0), -1);
    pPort->ActorMoveTo(m_pActor.get(), {3, 4, 5}, false, true);
    ExpectVec(A().m_vPos, {3, 4, 5});
    // The scene has no room under the actor, and -1 stands for that here just as in m_nRegion.
    EXPECT_EQ(pPort->ActorUpdateRegion(m_pActor.get()), -1);
}

}  // namespace
