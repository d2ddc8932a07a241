// An actor's face expressions, its appearance on the real scene chunks and texture manager, and
// the follow camera over a room with regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/ActorGD.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorTemplateFixture.h"
#include "actors/world/testing/ActorWindowHooksFake.h"
#include "base/image/Dib.h"
#include "base/ports/ActorsPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/VectorOps.h"
#include "platform/files/Path.h"
#include "platform/files/ScratchFolder.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::FixtureTemplate;

class ActorLook : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The scene's surroundings replace the settings the source store reads: after it.
        Load(
            "CLASS SoulFace\nx\nON SoulFace Expr(a, n)\nRETURN n > 2\n"
            "FUNCTION Unused\nRETURN 0\n");
        m_env.emplace();
        ActorsWorldInit();
        platform::SetBaseFolder(m_folder.Path());
        platform::SetScratchFolder(m_folder.Path());
        // The agency knows the faces 0 to 9.
        m_pSpaces->m_fnLoadTextureDib = [](const char* pszName) {
            std::string strName = pszName;
            return strName.size() == 5 && strName.rfind("face", 0) == 0 && std::isdigit(strName[4])
                       ? DIBCreate(8, 8, 16)
                       : DIBHandle();
        };
        SceneInit();
        m_pActor = NewActorObject();
        m_pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate());
        // Two parts on chunks of three faces.
        m_pActor->m_pGD = NewActorGDArray(2);
        m_pActor->m_nGD = 2;
        for (ActorGD& gd : m_pActor->PartGraphics()) {
            gd.m_nChunk = Scene().CreateFPolyChunk(3, kGDChunkKind, m_pActor.get(), 0);
            FPolyChunk* pChunk = Scene().Chunk(gd.m_nChunk);
            for (int32_t f = 0; f < 3; ++f) {
                ScenePolygon& face = pChunk->Face(f);
                face.nVertices = 3;
                const float afCorners[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
                std::memcpy(face.afPoints, afCorners, sizeof afCorners);
            }
        }
        Scene().SetFPolyChunkTexture(Part(1).m_nChunk, 999, false);
    }
    void TearDown() override {
        m_pActor.reset();
        SceneExit();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        ActorsWorldExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    CScene& Scene() { return *TheScene(); }
    CTexMan& Tm() { return *TheTexMan(); }
    ActorGD& Part(size_t n) { return m_pActor->PartGraphics()[n]; }
    const FPolyChunk& ChunkOf(size_t n) { return *Scene().Chunk(Part(n).m_nChunk); }
    // The agency's texture of that name loaded into its slot.
    int32_t Texture(const char* pszName) {
        int32_t n = Tm().AccessTex16(pszName);
        EXPECT_TRUE(n >= 0 && Tm().FindTex(pszName) == n) << pszName;
        return n;
    }

    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_pSpaces;
    std::shared_ptr<CActor> m_pActor;
};

TEST_F(ActorLook, ExpressionSwapsTheFaceTexturesDigit) {
    struct Case {
        const char* pszFace;
        int32_t nMax, n, nResult;
        const char* pszNew;  // null: the face keeps its texture
    };
    const Case cases[] = {
        {"face3", 5, 2, 1, "face2"}, {"face3", 5, 5, 1, "face5"},   {"face3", 5, 6, 0, nullptr},
        {"face3", 5, 0, 0, nullptr}, {"face0", 5, 2, 0, nullptr},   {"face7", 5, 2, 0, nullptr},
        {"faceX", 5, 2, 0, nullptr}, {"face3", 12, 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszFace) + " to " + std::to_string(c.n));
        actorworldtest::CActorWindowHooksFake windows;
        int nWindow = 0;
        m_pActor->m_TalkWnds = {&nWindow};
        m_pActor->m_nMaxExpr = c.nMax;
        const int32_t nOld =
            c.pszFace[4] == 'X' ? Tm().CreateBlankTex(8, 8, c.pszFace) : Texture(c.pszFace);
        const int32_t nNew = c.pszNew ? Texture(c.pszNew) : -1;
        Tm().AddRefTex(nOld);  // the part's reference
        Part(0).m_anTex[0] = nOld;
        Scene().SetFPolyChunkTexture(Part(0).m_nChunk, nOld, false);
        const int32_t nOldRefs = Tm().RefCount(nOld);
        const int32_t nNewRefs = c.pszNew ? Tm().RefCount(nNew) : 0;

        EXPECT_EQ(m_pActor->SetExpression(c.n, false), c.nResult);
        EXPECT_EQ(m_pActor->GetExpression(), c.n);
        const int32_t nFace = c.pszNew ? nNew : nOld;
        EXPECT_EQ(Part(0).m_anTex[0], nFace);
        for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(ChunkOf(0).Face(f).nTexOrColor, nFace) << f;
        EXPECT_EQ(ChunkOf(1).Face(0).nTexOrColor, 999) << "only part 0 is the face";
        if (c.pszNew) {
            EXPECT_EQ(Tm().RefCount(nOld), std::max(nOldRefs - 1, 0));
            EXPECT_EQ(Tm().RefCount(nNew), nNewRefs + 1);
            EXPECT_EQ(
                windows.m_rec.Calls(),
                (std::vector<std::string>{
                    "RefreshTalkPicture " + std::to_string(reinterpret_cast<uintptr_t>(&nWindow)),
                    "RefreshInfoCard " +
                        std::to_string(reinterpret_cast<uintptr_t>(m_pActor.get()))}));
        } else {
            EXPECT_EQ(Tm().RefCount(nOld), nOldRefs);
            EXPECT_TRUE(windows.m_rec.Calls().empty());
        }
        Tm().FreeSlot(nOld);
        if (c.pszNew) Tm().FreeSlot(nNew);
        m_pActor->m_TalkWnds.clear();
    }
}

TEST_F(ActorLook, ExpressionRoutineAnsweringFalseKeepsTheFace) {
    CScriptClass* pClass = ClassTable.GetClass(Symbols.Add("SoulFace"));
    ASSERT_NE(pClass, nullptr);
    m_pActor->m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
    m_pActor->m_apRoutine[kRoutineExpr] =
        m_pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Expr")));
    ASSERT_NE(m_pActor->m_apRoutine[kRoutineExpr], nullptr);
    const int32_t nOld = Texture("face1");
    const int32_t nTwo = Texture("face2");
    const int32_t nThree = Texture("face3");
    Part(0).m_anTex[0] = nOld;

    EXPECT_EQ(m_pActor->SetExpression(2, false), 1) << "FALSE ends it with 1";
    EXPECT_EQ(m_pActor->GetExpression(), 2);
    EXPECT_EQ(Part(0).m_anTex[0], nOld);
    EXPECT_EQ(Tm().RefCount(nTwo), 0);
    EXPECT_EQ(m_pActor->SetExpression(3, false), 1) << "TRUE goes on to the swap";
    EXPECT_EQ(Part(0).m_anTex[0], nThree);
}

TEST_F(ActorLook, VisibilitySelectionAndOpacityReachEveryChunk) {
    CSceneState& state = SceneState();
    state.bBackgroundSaved = true;
    m_pActor->m_bFlagged = 0;
    EXPECT_EQ(m_pActor->SetVisible(true, false), 0);
    EXPECT_TRUE(state.bBackgroundSaved) << "no update, no new frame";
    EXPECT_EQ(m_pActor->m_bFlagged, 0);
    EXPECT_EQ(m_pActor->SetVisible(false, true), 1);
    EXPECT_FALSE(state.bBackgroundSaved) << "the saved background goes with a full frame";
    EXPECT_EQ(m_pActor->m_bFlagged, 1);

    // The current value touches no chunk.
    m_pActor->m_bSelected = 1;
    EXPECT_EQ(m_pActor->SetSelected(true, false), 1);
    for (size_t n : {0u, 1u}) EXPECT_FALSE(ChunkOf(n).Flags() & kChunkOutlined) << n;
    EXPECT_EQ(m_pActor->SetSelected(false, false), 1);
    EXPECT_EQ(m_pActor->SetSelected(true, false), 0);
    for (size_t n : {0u, 1u}) EXPECT_TRUE(ChunkOf(n).Flags() & kChunkOutlined) << n;

    EXPECT_EQ(m_pActor->SetOpacity(40, false), 1);
    for (size_t n : {0u, 1u})
        for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(ChunkOf(n).Face(f).nTransparency, 40);

    m_pActor->SetChunkVis(false, false);
    m_pActor->SetChunkVis(true, false);  // both ways without complaint on real chunks
}

TEST_F(ActorLook, DepthKeyIsPart0sClientDepth) {
    EXPECT_EQ(m_pActor->GetDepthKey(), 0u) << "a chunk without a client";
    const int32_t nClient = Scene().AddClient(m_pActor.get(), kGDChunkKind, 0, 0);
    ASSERT_GE(nClient, 0);
    Scene().Chunk(Part(0).m_nChunk)->SetClient(nClient);
    Scene().Client(nClient)->lowDepth = 0x1234;
    Scene().Client(nClient)->highDepth = 0x5678;
    EXPECT_EQ(m_pActor->GetDepthKey(), 0x1234u);
    m_pActor->m_pGD.reset();
    m_pActor->m_nGD = 0;
    EXPECT_EQ(m_pActor->GetDepthKey(), 0u) << "no parts";
}

// ---- the follow camera ----

TEST(FollowCameraSettings, TiltDistanceAndYaw) {
    struct Case {
        float s, fDistance;
    };
    for (const Case& c : {Case{10, 99.8f}, Case{11, 102}, Case{60, 200}, Case{61, 210},
                          Case{90, 500}, Case{91, 550}}) {
        float fTilt = 0, fDistance = 0;
        FollowTiltAndDistance(c.s, false, fTilt, fDistance);
        EXPECT_NEAR(fDistance, c.fDistance, 1e-3) << c.s;
    }
    float fTilt = 0, fDistance = 0;
    FollowTiltAndDistance(49, false, fTilt, fDistance);
    EXPECT_NEAR(fTilt, 85.1f, 0.01f);
    FollowTiltAndDistance(50, false, fTilt, fDistance);
    EXPECT_NEAR(fTilt, 90.0f, 1e-4);
    FollowTiltAndDistance(40, true, fTilt, fDistance);
    EXPECT_EQ(fTilt, 90.0f);
    EXPECT_EQ(fDistance, 340.0f);

    EXPECT_EQ(FollowYaw(7.0f), 7.0f - 6.2831855f);
    EXPECT_EQ(FollowYaw(-1.0f), -1.0f + 6.2831855f);
    EXPECT_NEAR(FollowYaw(20.0f), 20.0f - 3 * 6.2831855f, 1e-5);
    EXPECT_EQ(FollowYaw(1.0f), 1.0f);
}

// 41 regions in a row, 10 wide; region 5 sees regions 3 and 40.
std::string RowOfRegions() {
    std::string s = "ROOM 1, Row\n";
    for (int i = 0; i <= 41; ++i) {
        s += "VERTEX A" + std::to_string(i) + ", " + std::to_string(10 * i) + ", 0, 0\n";
        s += "VERTEX B" + std::to_string(i) + ", " + std::to_string(10 * i) + ", 0, 400\n";
    }
    s += "MATERIAL Stone PALIDX 7\nWALKAREA A0, A41, B41, B0\n";
    for (int i = 0; i <= 40; ++i) {
        std::string n = std::to_string(i), m = std::to_string(i + 1);
        s += "REGION R" + n + ", A" + n + ", A" + m + ", B" + m + ", B" + n;
        s += i == 5 ? " SEES R5, R3, R40\n" : "\n";
    }
    s += "FLOOR A0, A41, B41, B0 PAINT Stone NOSMAP\n";
    s += "LIGHT 50, 300, 200 LUX 1.0\n";
    return s;
}

class FollowCameraTest : public ActorLook {
protected:
    void SetUp() override {
        ActorLook::SetUp();
        m_pSpaces->m_fnLoadRoom =
            scenetest::RoomDescriptionLoader(m_folder.Write("row.rd", RowOfRegions()).string());
        ASSERT_EQ(Scene().BuildRoom("Row"), 1) << m_env->m_trace.Text();
        ASSERT_EQ(Scene().Room()->m_pRegions.size(), 41u);
        FollowCamera() = CFollowCamera{};
        // The actor at (100, 10, 200), its box from y 0, its first part's origin at 150.
        CActor& a = *m_pActor;
        a.m_vPos = CVector{100, 10, 200};
        for (auto& corners : a.m_pCorners)
            for (CVector& c : corners) c = CVector{95, c.y < 1 ? 0.0f : 160.0f, 205};
        a.m_pCorners[0][0].y = 0;
        a.m_bBoxStale = 1;
        a.m_pPartMatrix[0].m[10] = 150;
        a.m_nRegion = 5;
    }
    size_t SliderSyncs() const {
        std::vector<std::string> calls = m_env->m_pShell->m_rec.Calls();
        return size_t(std::count_if(calls.begin(), calls.end(), [](const std::string& s) {
            return s.rfind("SyncCameraSliders", 0) == 0;
        }));
    }
};

// Lit parts take the room light's brightness; unlit parts and lights the room lacks stay as
// they were.
TEST_F(FollowCameraTest, PartBrightnessFromTheRoomsLight) {
    ASSERT_EQ(Scene().Room()->m_nLights, 1);
    Part(0).m_nLight = 0;
    Part(1).m_nLight = -1;
    m_pActor->UpdatePartBrightness();
    for (int32_t f = 0; f < 3; ++f) {
        EXPECT_EQ(ChunkOf(0).Face(f).nBrightness, 31) << f;
        EXPECT_EQ(ChunkOf(1).Face(f).nBrightness, 0) << f;
    }
    Part(1).m_nLight = 3;
    m_pActor->UpdatePartBrightness();
    EXPECT_EQ(ChunkOf(1).Face(0).nBrightness, 0) << "no such light";
}

TEST_F(FollowCameraTest, BirdsEyeLooksStraightDownFromAbove) {
    m_env->m_pShell->m_bBirdsEye = true;
    FollowCamera().fDistance = 40;
    m_pActor->m_bVisible = 0;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(false), 1);
    EXPECT_EQ(m_pActor->m_bVisible, 1);
    const CFollowCamera& cam = FollowCamera();
    EXPECT_NEAR(cam.vEye.x, 100, 1e-3);
    EXPECT_NEAR(cam.vEye.y, 10 + 340, 0.5) << "s + 300 above the foot offset";
    EXPECT_NEAR(cam.vEye.z, 200, 1e-3);
    EXPECT_NEAR(cam.vCamera.x, cam.vEye.x, 1e-4);
    EXPECT_NEAR(cam.vCamera.y, cam.vEye.y - 6, 1e-3);
    EXPECT_NEAR(cam.vCamera.z, cam.vEye.z, 1e-4);
}

TEST_F(FollowCameraTest, BehindTheActorAtHeadHeight) {
    FollowCamera().fDistance = 10;
    FollowCamera().fAngle = 7.0f;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(false), 1);
    const CFollowCamera& cam = FollowCamera();
    // Target y: 10 + trunc(0.85 * 140) = 129; the eye 99.8 away from it along the direction of
    // the wrapped yaw and the tilt (the geometry's table angles).
    const CVector t{100, 129, 200};
    CVector dir;
    VectorFromPolar(dir, 7.0f - 6.2831855f, (90.102f - 0.102041f * 10) * 0.017453292f, 1.0);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(cam.vEye[k], t[k] + 99.8f * dir[k], 0.5f) << k;  // the fast square root
    EXPECT_GT(cam.vEye.y, t.y);
    EXPECT_LT(cam.vEye.y, t.y + 5) << "nearly level at s = 10";
    // The camera point 6 along the view from the eye.
    const float dx = cam.vCamera.x - cam.vEye.x, dy = cam.vCamera.y - cam.vEye.y,
                dz = cam.vCamera.z - cam.vEye.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 6.0f, 1e-3);
    EXPECT_LT(dx * dir.x + dz * dir.z, 0.0f) << "towards the actor";
}

TEST_F(FollowCameraTest, RegionSetAndTheUnmovedShortcut) {
    ASSERT_EQ(m_pActor->PlaceFollowCamera(true), 1);
    CFollowCamera& cam = FollowCamera();
    EXPECT_EQ(cam.auRegions[0], (1u << 5) | (1u << 3));
    EXPECT_EQ(cam.auRegions[1], 1u << 8);
    for (size_t w = 2; w < cam.auRegions.size(); ++w) EXPECT_EQ(cam.auRegions[w], 0u) << w;
    EXPECT_EQ(SliderSyncs(), 1u);

    // Turning the actor and changing its region without moving part 0 keeps everything.
    const CMatrix view = cam.mView;
    m_pActor->m_fRotY += 1.0f;
    m_pActor->m_nRegion = 7;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(true), 1);
    EXPECT_EQ(cam.auRegions[0], (1u << 5) | (1u << 3));
    EXPECT_EQ(0, std::memcmp(view.m, cam.mView.m, sizeof view.m));
    EXPECT_EQ(SliderSyncs(), 2u) << "refreshed all the same";

    // Part 0 moving up places it again; outside every region nothing is seen.
    m_pActor->m_pPartMatrix[0].m[10] = 151;
    m_pActor->m_nRegion = -1;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(false), 1);
    for (uint32_t w : cam.auRegions) EXPECT_EQ(w, 0u);
    m_pActor->m_pPartMatrix[0].m[10] = 152;
    m_pActor->m_nRegion = 7;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(false), 1);
    EXPECT_EQ(cam.auRegions[0], 1u << 7) << "a region that sees nothing else";
}

TEST_F(FollowCameraTest, PortPlacesTheOwnersCamera) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    CVector e, t, u;
    EXPECT_FALSE(pPort->OwnerPlaceFollowCamera(true, e, t, u)) << "no owner";
    SetOwnerActor(m_pActor.get());
    m_env->m_pShell->m_bBirdsEye = true;
    pPort->SetFollowCamera(0.0f, 40.0f);
    ASSERT_TRUE(pPort->OwnerPlaceFollowCamera(true, e, t, u));
    EXPECT_NEAR(e.y, 10 + 340, 0.5);
    EXPECT_NEAR(t.y, e.y - 6, 1e-3);
    EXPECT_NEAR(u.y, t.y, 1e-3) << "looking down, up lies level";
    EXPECT_EQ(SliderSyncs(), 1u);
    SetOwnerActor(nullptr);
}

}  // namespace
