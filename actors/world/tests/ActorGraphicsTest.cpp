// An actor's face expressions, its appearance on the real scene chunks and texture manager, and
// the follow camera over a room with regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actors/model/ActorDesc.h"
#include "actors/model/ActorFile.h"
#include "actors/model/ActorGD.h"
#include "actors/model/SubPartRecord.h"
#include "actors/model/TemplateCache.h"
#include "actors/model/studio/FaceControlTable.h"
#include "actors/model/studio/PostureEditLogic.h"
#include "actors/model/assembly/AsmContainer.h"
#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorGraphics.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorTemplateFixture.h"
#include "actors/world/testing/ActorWindowHooksFake.h"
#include "base/content/Store.h"
#include "base/image/Dib.h"
#include "base/ports/ActorsPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/TriMesh.h"
#include "geometry/VectorOps.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/files/ScratchFolder.h"
#include "rooms/Room.h"
#include "scene/ResCache.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/TexMan.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::FixtureTemplate;

// Gives each test an actor with two parts on real scene chunks of three faces each, with textures
// served by a fake agency. Part 0 is the one treated as the face; part 1 is there to show what
// must stay untouched.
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
            // Only five-letter names ending in a digit are served. "faceX" gets an empty handle,
            // so a test that wants it must make the texture itself.
            return strName.size() == 5 && strName.rfind("face", 0) == 0 && std::isdigit(strName[4])
                       ? DIBCreate(8, 8, 16)
                       : DIBHandle();
        };
        SceneInit();
        m_pActor = NewActorObject();
        m_pActor->SetTemplate(Symbols.Add("Bob"), FixtureTemplate());
        // Two parts on chunks of three faces.
        m_pActor->m_pGD = NewActorGDArray(2);
        // The count is kept beside the array and has to match its length; a test that drops the
        // array sets this to 0 too.
        m_pActor->m_nGD = 2;
        for (ActorGD& gd : m_pActor->PartGraphics()) {
            gd.m_nChunk = Scene().CreateFPolyChunk(3, kGDChunkKind, m_pActor.get(), 0);
            FPolyChunk* pChunk = Scene().Chunk(gd.m_nChunk);
            for (int32_t f = 0; f < 3; ++f) {
                ScenePolygon& face = pChunk->Face(f);
                face.nVertices = 3;
                // One triangle in the ground plane with sides of 10. Each face gets the same
                // corners, as these tests look at its texture, transparency and brightness.
                const float afCorners[3][3] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
                std::memcpy(face.afPoints, afCorners, sizeof afCorners);
            }
        }
        // 999 is a marker and not a loaded texture: if part 1 still shows it, the expression
        // change kept to part 0.
        Scene().SetFPolyChunkTexture(Part(1).m_nChunk, 999, false);
    }
    void TearDown() override {
        // The actor goes first, while the scene that holds its chunks still exists. The
        // surroundings follow in the reverse order of their making, with the script system last.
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
        // Looking the name up again and getting the same index shows that the texture really is
        // loaded under its own name.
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
    // The swap needs a present digit and a wanted number that both lie from 1 to the actor's
    // maximum. With a maximum of 5, 5 is still taken but 6 and 0 are not; face0 and face7 fail on
    // their present digit. The last case fails although 10 is within 12, because one digit cannot
    // hold it.
    const Case cases[] = {
        {"face3", 5, 2, 1, "face2"}, {"face3", 5, 5, 1, "face5"},   {"face3", 5, 6, 0, nullptr},
        {"face3", 5, 0, 0, nullptr}, {"face0", 5, 2, 0, nullptr},   {"face7", 5, 2, 0, nullptr},
        {"faceX", 5, 2, 0, nullptr}, {"face3", 12, 10, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszFace) + " to " + std::to_string(c.n));
        actorworldtest::CActorWindowHooksFake windows;
        int nWindow = 0;
        // The window is only an address here: the fake notes the pointer it is given.
        m_pActor->m_TalkWnds = {&nWindow};
        m_pActor->m_nMaxExpr = c.nMax;
        // The agency does not serve "faceX", so a blank texture is made under that name.
        const int32_t nOld =
            c.pszFace[4] == 'X' ? Tm().CreateBlankTex(8, 8, c.pszFace) : Texture(c.pszFace);
        const int32_t nNew = c.pszNew ? Texture(c.pszNew) : -1;
        Tm().AddRefTex(nOld);  // the part's reference
        Part(0).m_anTex[0] = nOld;
        Scene().SetFPolyChunkTexture(Part(0).m_nChunk, nOld, false);
        // Counts are taken after the part got its reference and before the call, so the
        // differences below come from SetExpression alone.
        const int32_t nOldRefs = Tm().RefCount(nOld);
        const int32_t nNewRefs = c.pszNew ? Tm().RefCount(nNew) : 0;

        EXPECT_EQ(m_pActor->SetExpression(c.n, false), c.nResult);
        // The wanted number is remembered even when the swap is refused, so GetExpression does not
        // tell which face is showing.
        EXPECT_EQ(m_pActor->GetExpression(), c.n);
        const int32_t nFace = c.pszNew ? nNew : nOld;
        EXPECT_EQ(Part(0).m_anTex[0], nFace);
        for (int32_t f = 0; f < 3; ++f) EXPECT_EQ(ChunkOf(0).Face(f).nTexOrColor, nFace) << f;
        EXPECT_EQ(ChunkOf(1).Face(0).nTexOrColor, 999) << "only part 0 is the face";
        if (c.pszNew) {
            // The part's reference moves from the old texture to the new one: one less here, one
            // more below. A missed step would leak a texture slot or release it too early.
            EXPECT_EQ(Tm().RefCount(nOld), std::max(nOldRefs - 1, 0));
            EXPECT_EQ(Tm().RefCount(nNew), nNewRefs + 1);
            EXPECT_EQ(
                windows.m_rec.Calls(),
                (std::vector<std::string>{
                    "RefreshTalkPicture " + std::to_string(reinterpret_cast<uintptr_t>(&nWindow)),
                    "RefreshInfoCard " +
                        std::to_string(reinterpret_cast<uintptr_t>(m_pActor.get()))}));
        } else {
            // A refused swap leaves the counts as they were and tells no window.
            EXPECT_EQ(Tm().RefCount(nOld), nOldRefs);
            EXPECT_TRUE(windows.m_rec.Calls().empty());
        }
        // The cases share one scene and reuse the same names, so each frees its slots to let the
        // next one load afresh.
        Tm().FreeSlot(nOld);
        if (c.pszNew) Tm().FreeSlot(nNew);
        // The list points at nWindow, which lives only for this pass of the loop, so it must be
        // emptied before the pass ends.
        m_pActor->m_TalkWnds.clear();
    }
}

TEST_F(ActorLook, ExpressionRoutineAnsweringFalseKeepsTheFace) {
    CScriptClass* pClass = ClassTable.GetClass(Symbols.Add("SoulFace"));
    ASSERT_NE(pClass, nullptr);
    // The routine is looked up on the actor's script object, so the instance has to be in place
    // before ResolveRoutine is called.
    m_pActor->m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
    m_pActor->m_apRoutine[kRoutineExpr] =
        m_pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add("Expr")));
    ASSERT_NE(m_pActor->m_apRoutine[kRoutineExpr], nullptr);
    const int32_t nOld = Texture("face1");
    const int32_t nTwo = Texture("face2");
    const int32_t nThree = Texture("face3");
    Part(0).m_anTex[0] = nOld;

    // The script's Expr answers n > 2. For 2 that is FALSE: the call reports 1, yet the face and
    // the counts stay. For 3 it is TRUE and the usual swap follows.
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
    // The setters for visibility and selection answer the former state: 0 here for a hidden actor,
    // then 1 when it is hidden again.
    EXPECT_EQ(m_pActor->SetVisible(true, false), 0);
    EXPECT_TRUE(state.bBackgroundSaved) << "no update, no new frame";
    EXPECT_EQ(m_pActor->m_bFlagged, 0);
    EXPECT_EQ(m_pActor->SetVisible(false, true), 1);
    EXPECT_FALSE(state.bBackgroundSaved) << "the saved background goes with a full frame";
    EXPECT_EQ(m_pActor->m_bFlagged, 1);

    // The current value touches no chunk.
    m_pActor->m_bSelected = 1;
    // The field was set by hand, so the actor already counts as selected and the call changes
    // nothing: the chunks stay without an outline. Only the change from false to true further down
    // reaches them.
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
    // The depth lives in the client and not in the chunk, so the chunk must be tied to one before
    // there is a key. Of the two depths the lower is used: 0x1234, not 0x5678.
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
    // The values sit on both sides of each change of rule. From 11 to 60 they fit 2 s + 80 and
    // from 61 to 90 they fit 10 s - 400; 10 lies just below the first range and 91 makes a jump of
    // 50.
    for (const Case& c : {Case{10, 99.8f}, Case{11, 102}, Case{60, 200}, Case{61, 210},
                          Case{90, 500}, Case{91, 550}}) {
        float fTilt = 0, fDistance = 0;
        FollowTiltAndDistance(c.s, false, fTilt, fDistance);
        EXPECT_NEAR(fDistance, c.fDistance, 1e-3) << c.s;
    }
    float fTilt = 0, fDistance = 0;
    // Below 50 the tilt is 90.102 - 0.102041 s, which gives about 85.1 at 49; at 50 it is a plain
    // 90.
    FollowTiltAndDistance(49, false, fTilt, fDistance);
    EXPECT_NEAR(fTilt, 85.1f, 0.01f);
    FollowTiltAndDistance(50, false, fTilt, fDistance);
    EXPECT_NEAR(fTilt, 90.0f, 1e-4);
    // With the second argument true the tilt is fixed at 90 and the distance is s + 300, so 40
    // gives 340.
    FollowTiltAndDistance(40, true, fTilt, fDistance);
    EXPECT_EQ(fTilt, 90.0f);
    EXPECT_EQ(fDistance, 340.0f);

    // Whole turns are added or taken until the angle lies within one turn: 7 becomes about 0.717
    // and -1 about 5.283. Three turns come off 20, and the rounding of those steps is why that
    // check allows a tolerance.
    EXPECT_EQ(FollowYaw(7.0f), 7.0f - 6.2831855f);
    EXPECT_EQ(FollowYaw(-1.0f), -1.0f + 6.2831855f);
    EXPECT_NEAR(FollowYaw(20.0f), 20.0f - 3 * 6.2831855f, 1e-5);
    EXPECT_EQ(FollowYaw(1.0f), 1.0f);
}

// 41 regions in a row, 10 wide; region 5 sees regions 3 and 40.
std::string RowOfRegions() {
    std::string s = "ROOM 1, Row\n";
    // Runs to 41 inclusive because 41 strips need 42 pairs of corners; region i lies between pairs
    // i and i + 1.
    for (int i = 0; i <= 41; ++i) {
        s += "VERTEX A" + std::to_string(i) + ", " + std::to_string(10 * i) + ", 0, 0\n";
        s += "VERTEX B" + std::to_string(i) + ", " + std::to_string(10 * i) + ", 0, 400\n";
    }
    s += "MATERIAL Stone PALIDX 7\nWALKAREA A0, A41, B41, B0\n";
    for (int i = 0; i <= 40; ++i) {
        std::string n = std::to_string(i), m = std::to_string(i + 1);
        s += "REGION R" + n + ", A" + n + ", A" + m + ", B" + m + ", B" + n;
        // Only region 5 gets a list of what it sees. Region 40 is in it because its bit falls in
        // the second word of the 32-bit region set.
        s += i == 5 ? " SEES R5, R3, R40\n" : "\n";
    }
    s += "FLOOR A0, A41, B41, B0 PAINT Stone NOSMAP\n";
    s += "LIGHT 50, 300, 200 LUX 1.0\n";
    return s;
}

// Adds a built room to the actor of the base fixture and puts the actor at round numbers, so that
// the expected camera positions can be worked out by hand.
class FollowCameraTest : public ActorLook {
protected:
    void SetUp() override {
        ActorLook::SetUp();
        m_pSpaces->m_fnLoadRoom =
            scenetest::RoomDescriptionLoader(m_folder.Write("row.rd", RowOfRegions()).string());
        ASSERT_EQ(Scene().BuildRoom("Row"), 1) << m_env->m_trace.Text();
        ASSERT_EQ(Scene().Room()->m_pRegions.size(), 41u);
        // The camera state outlives a test, and a position left in it could make the next
        // placement take the shortcut for an unmoved actor.
        FollowCamera() = CFollowCamera{};
        // The actor at (100, 10, 200), its box from y 0, its first part's origin at 150.
        CActor& a = *m_pActor;
        a.m_vPos = CVector{100, 10, 200};
        // Corners are flattened to two heights, 0 and 160. The line after the loop sets one corner
        // to 0 by hand, so the box starts at 0 whatever the template's corners were.
        for (auto& corners : a.m_pCorners)
            for (CVector& c : corners) c = CVector{95, c.y < 1 ? 0.0f : 160.0f, 205};
        a.m_pCorners[0][0].y = 0;
        a.m_bBoxStale = 1;
        // Element 10 of the matrix is the height of the part's origin. With the actor at y 10, the
        // head is 140 above its foot point.
        a.m_pPartMatrix[0].m[10] = 150;
        a.m_nRegion = 5;
    }
    // The shell's record is read without emptying it, so the number grows over the whole test.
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
    // Three kinds of light number are tried: 0 is the room's only light, -1 means none, and 3, set
    // further down, is past the end of the room's list.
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
    // The actor starts hidden to show that placing the camera makes it visible.
    m_pActor->m_bVisible = 0;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(false), 1);
    EXPECT_EQ(m_pActor->m_bVisible, 1);
    const CFollowCamera& cam = FollowCamera();
    EXPECT_NEAR(cam.vEye.x, 100, 1e-3);
    EXPECT_NEAR(cam.vEye.y, 10 + 340, 0.5) << "s + 300 above the foot offset";
    EXPECT_NEAR(cam.vEye.z, 200, 1e-3);
    EXPECT_NEAR(cam.vCamera.x, cam.vEye.x, 1e-4);
    // The camera point lies 6 from the eye along the view. Looking straight down, that whole
    // distance goes into y, and x and z stay the same.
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
    // At s = 10 the tilt is 90.102 - 1.02, about 89.08 degrees, turned into radians by the last
    // factor. The yaw of 7 is wrapped by hand, as the camera is expected to do.
    VectorFromPolar(dir, 7.0f - 6.2831855f, (90.102f - 0.102041f * 10) * 0.017453292f, 1.0);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(cam.vEye[k], t[k] + 99.8f * dir[k], 0.5f) << k;  // the fast square root
    EXPECT_GT(cam.vEye.y, t.y);
    EXPECT_LT(cam.vEye.y, t.y + 5) << "nearly level at s = 10";
    // The camera point 6 along the view from the eye.
    const float dx = cam.vCamera.x - cam.vEye.x, dy = cam.vCamera.y - cam.vEye.y,
                dz = cam.vCamera.z - cam.vEye.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 6.0f, 1e-3);
    // The view's level part runs against the direction from target to eye, so the product is
    // negative when the camera faces the actor.
    EXPECT_LT(dx * dir.x + dz * dir.z, 0.0f) << "towards the actor";
}

TEST_F(FollowCameraTest, RegionSetAndTheUnmovedShortcut) {
    ASSERT_EQ(m_pActor->PlaceFollowCamera(true), 1);
    CFollowCamera& cam = FollowCamera();
    // Region n is bit n % 32 of word n / 32. Regions 5 and 3 are in word 0, and 40 is bit 8 of
    // word 1.
    EXPECT_EQ(cam.auRegions[0], (1u << 5) | (1u << 3));
    EXPECT_EQ(cam.auRegions[1], 1u << 8);
    for (size_t w = 2; w < cam.auRegions.size(); ++w) EXPECT_EQ(cam.auRegions[w], 0u) << w;
    EXPECT_EQ(SliderSyncs(), 1u);

    // Turning the actor and changing its region without moving part 0 keeps everything.
    const CMatrix view = cam.mView;
    // The shortcut goes by part 0's position alone, so a new heading and region are not noticed.
    // The camera must still show region 5's set and the old view.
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
    // Part 0 has to move again, from 151 to 152, or the new region would be hidden by the
    // shortcut.
    m_pActor->m_pPartMatrix[0].m[10] = 152;
    m_pActor->m_nRegion = 7;
    ASSERT_EQ(m_pActor->PlaceFollowCamera(false), 1);
    // A region without a list of its own still sees itself, so exactly one bit is set.
    EXPECT_EQ(cam.auRegions[0], 1u << 7) << "a region that sees nothing else";
}

TEST_F(FollowCameraTest, PortPlacesTheOwnersCamera) {
    std::shared_ptr<IActorsPort> pPort = ActorsPort();
    CVector e, t, u;
    EXPECT_FALSE(pPort->OwnerPlaceFollowCamera(true, e, t, u)) << "no owner";
    SetOwnerActor(m_pActor.get());
    m_env->m_pShell->m_bBirdsEye = true;
    // The first value is the angle and the second the distance setting s, so the eye height is
    // again 10 + 40 + 300.
    pPort->SetFollowCamera(0.0f, 40.0f);
    ASSERT_TRUE(pPort->OwnerPlaceFollowCamera(true, e, t, u));
    EXPECT_NEAR(e.y, 10 + 340, 0.5);
    EXPECT_NEAR(t.y, e.y - 6, 1e-3);
    EXPECT_NEAR(u.y, t.y, 1e-3) << "looking down, up lies level";
    EXPECT_EQ(SliderSyncs(), 1u);
    // The owner is a process-wide pointer; it must not go on pointing at this test's actor.
    SetOwnerActor(nullptr);
}

// The tracking view of the scene follows the owner: the eye the camera offset behind the
// heading and as much above the look height (the head's 85 %), capped by the view's height cap.
TEST_F(FollowCameraTest, TheTrackingViewFollowsTheWalkingOwner) {
    SetOwnerActor(m_pActor.get());
    CSceneState& state = SceneState();
    state.nOwnerRegion = 5;
    // The head is 140 above the foot point, and 85 % of that, cut to a whole number, is 119: the
    // look height is 129.
    const float fLook = 10 + std::trunc(140 * 0.85f);
    const float d = CActor::kDefaultCameraOffset;
    struct Case {
        float fHeading, fWalkZ, fCap;
        CVector eye;
    };
    // At heading 0 the actor faces along z, so the eye lies d lower in z; after a quarter turn it
    // lies d higher in x. In the third case the cap of 200 replaces the height and leaves x and z
    // alone.
    const Case cases[] = {
        {0.0f, 0.0f, 1000.0f, {100, fLook + d, 200 - d}},
        {0.0f, 200.0f, 1000.0f, {100, fLook + d, 400 - d}},  // two metres on: the view follows
        {0.0f, 200.0f, 200.0f, {100, 200, 400 - d}},         // the cap holds the eye down
        {float(std::numbers::pi / 2), 200.0f, 1000.0f, {100 + d, fLook + d, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fHeading) + " " + std::to_string(c.fWalkZ));
        m_pActor->m_fRotY = c.fHeading;
        m_pActor->m_vPos = CVector{100, 10, 200 + c.fWalkZ};
        state.fTrackHeightCap = c.fCap;
        // Cleared so that an eye left by the case before cannot pass for this one's result.
        state.trackView.m_vEye = CVector{};
        Scene().UpdateFollowView();
        const SceneView& view = state.trackView;
        EXPECT_NEAR(view.m_vEye.x, c.eye.x, 0.01);
        EXPECT_NEAR(view.m_vEye.y, c.eye.y, 0.01);
        EXPECT_NEAR(view.m_vEye.z, c.eye.z, 0.01);
        // The look point lies on the way from the eye to the actor's look height.
        const CVector to{100 - view.m_vEye.x, fLook - view.m_vEye.y,
                         200 + c.fWalkZ - view.m_vEye.z};
        const CVector dir{view.m_vTarget.x - view.m_vEye.x, view.m_vTarget.y - view.m_vEye.y,
                          view.m_vTarget.z - view.m_vEye.z};
        const float fTo = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        const float fDir = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
        ASSERT_GT(fDir, 0.0f);
        // The product of the two directions divided by their lengths is the cosine of the angle
        // between them. Close to 1 means they agree; how far along the line the look point lies is
        // left open.
        EXPECT_NEAR((to.x * dir.x + to.y * dir.y + to.z * dir.z) / (fTo * fDir), 1.0, 1e-4);
        EXPECT_NE(view.m_abRegions[0] & (1u << 5), 0u) << "the owner's region is seen";
    }
    CVector e, t, u;
    EXPECT_TRUE(ActorsPort()->OwnerFollowView(1000.0f, 150.0f, e, t, u));
    // The heading is still the quarter turn of the last case, so the given offset of 150 shows up
    // in x.
    EXPECT_NEAR(e.x, 100 + 150, 0.01) << "a given offset replaces the actor's own";
    SetOwnerActor(nullptr);
    EXPECT_FALSE(ActorsPort()->OwnerFollowView(1000.0f, -1.0f, e, t, u)) << "no owner";
}

// The face editor over the actors' own port: a head with muscles is a face, the rows find
// them, and "back to current posture" applies the actor's current one again.
TEST_F(ActorLook, TheFaceEditorFindsTheHeadsMusclesAndTheCurrentPosture) {
    std::vector<TemplatePart> parts(2);
    parts[0].nName = uint16_t(Symbols.Add("HEAD"));
    // A part names its muscles as a range in the shared array: a first index and a count. HEAD
    // owns both entries here.
    parts[0].nFirstMuscle = 0;
    parts[0].nMuscleCount = 2;
    parts[1].nName = uint16_t(Symbols.Add("_eye_l"));
    parts[1].nParent = 0;
    std::vector<TemplateMuscle> muscles{{uint16_t(Symbols.Add("browlup")), 0.0f},
                                        {uint16_t(Symbols.Add("jawopen")), 0.0f}};
    auto pFace = std::make_shared<CTemplate>();
    pFace->m_nName = Symbols.Add("Faced");
    pFace->SetArrays(parts, muscles);
    std::shared_ptr<CActor> pActor = NewActorObject();
    ASSERT_TRUE(pActor->SetTemplate(pFace->m_nName, pFace));

    ASSERT_TRUE(FaceControlsPrepare(pActor.get(), nullptr));
    std::vector<std::string> rows;
    // Preparing the editor gives each table row an index on the actor; a row whose part or muscle
    // the actor lacks keeps a negative one and is skipped.
    for (size_t i = 0; i < kFaceControls.size(); ++i)
        if (FaceControlFields()[i].m_nIndex >= 0) rows.push_back(kFaceControls[i].m_pszName);
    // The eye comes twice because two rows of the table work on that one part.
    EXPECT_EQ(rows, (std::vector<std::string>{"_eye_l", "_eye_l", "browlup", "jawopen"}));
    EXPECT_FALSE(FaceControlsPrepare(m_pActor.get(), nullptr)) << "a head without muscles";

    // Back to the current posture: nothing before there is one; then it is applied again.
    EXPECT_FALSE(BackToCurrentPosture(pActor.get()));
    // The posture goes into the store as source text; the cache then finds it under its name and
    // supplies the object that is applied.
    Store(kSourcePosture, "Stand", nullptr, "POSTURE Stand\r\n10 0 0 _eye_l\r\n");
    const uint32_t nStand = Symbols.Add("Stand");
    std::shared_ptr<const Posture> pStand = PostureCache::Get(nStand);
    ASSERT_TRUE(pStand);
    pActor->SetCurrentPosture(*pStand);
    EXPECT_EQ(ActorsPort()->ActorCurrentPosture(pActor.get()), nStand);
    // Setting the posture may already have raised the flag, so it is cleared to show that going
    // back raises it itself.
    pActor->m_bFlagged = 0;
    EXPECT_TRUE(BackToCurrentPosture(pActor.get()));
    EXPECT_EQ(pActor->m_bFlagged, 1) << "the next tick updates it";
    EXPECT_EQ(ActorsPort()->ActorCurrentPosture(pActor.get()), nStand);
}

// ---- a peer's actor from its creation-info block ----

// Two parts, as an actor file's template entry holds them: no head line.
constexpr const char* kTwoPartBody =
    "PART HEAD\r\n DIM 2 2 2\r\n"
    "PART NECK\r\n DIM 1 1 1\r\n"
    "JOINT J1 FROM ORIGIN 0 0 0\r\n TO HEAD 0 1 0\r\n"
    "JOINT J2 FROM HEAD 0 -1 0\r\n TO NECK 0 1 0";

// Builds an actor as a receiving peer does, from a creation-info block and the resource cache.
// BlockOf plays the sender, CacheCube supplies the surfaces, and MakeFromPackage joins the two.
class PeerActorBuild : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        // The block names its soul "Knight", and this is the script class that goes with it. Init
        // and Connect only return NIL.
        Load("CLASS SoulKnight\nx\nFUNCTION Nothing\nRETURN 0\n"
             "ON SoulKnight Init\nRETURN NIL\nON SoulKnight Connect(a)\nRETURN NIL\n");
        platform::SetBaseFolder(m_folder.Path());
        platform::SetScratchFolder(m_folder.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_env.emplace();
        ActorsWorldInit();
        SceneInit();
        InitResCache();
        ASSERT_TRUE(ResCacheIsOpen());
    }
    void TearDown() override {
        // The cache is closed before the scene and the actors' world go, in the reverse of the
        // set-up; the folders are reset after them.
        ExitResCache();
        SceneExit();
        ActorsWorldExit();
        m_env.reset();
        platform::SetScratchFolder({});
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }
    // A box surface in the resource cache under that identity.
    void CacheCube(const char* pszId) {
        std::filesystem::path path = m_folder.Path() / (std::string(pszId) + ".srf");
        CTriMesh mesh;
        mesh.AddBox(CVector{0, 0, 0}, CVector{10, 10, 10});
        {
            // The inner block closes the file before it is read back, so no bytes are still
            // waiting in a buffer.
            platform::File file(path.string(),
                                platform::File::modeCreate | platform::File::modeWrite);
            ASSERT_TRUE(mesh.Write(file));
        }
        std::string strBytes = ReadWhole(path);
        ASSERT_EQ(AddBinToRemoteCache(pszId, kResourceSurface,
                                      reinterpret_cast<uint8_t*>(strBytes.data()),
                                      strBytes.size()),
                  1);
    }
    static std::string ReadWhole(const std::filesystem::path& path) {
        platform::File file(path.string(), platform::File::modeRead);
        std::string s(size_t(file.GetLength()), '\0');
        file.Read(s.data(), s.size());
        return s;
    }
    // The block an actor file of the two-part template and those surfaces gives, as the
    // project's writer makes it for the host.
    std::vector<uint8_t> BlockOf(const std::vector<const char*>& surfaces) {
        // One record per surface, in the order given; the order decides which part of the template
        // each surface lands on.
        std::vector<SubPartMesh> records;
        for (const char* pszId : surfaces) {
            SubPartMesh rec;
            rec.m_surfaceId = SubPartIdentityOf(pszId);
            records.push_back(rec);
        }
        // The stream carries only the surfaces' identities and no mesh data, so whoever builds
        // from the block must already have those surfaces in the cache.
        std::string strOutfit = SubPartStreamBytes(records, ESubPartStream::Identities);
        std::string strPath = (m_folder.Path() / "peer.actor").string();
        CStoreCreator creator(strPath.c_str(), kStoreActor);
        EXPECT_EQ(creator.AddBuffer(kTwoPartBody, uint32_t(std::strlen(kTwoPartBody)),
                                    kActorTemplateEntry, kStoreCompressed),
                  0);
        EXPECT_EQ(creator.AddBuffer(strOutfit.data(), uint32_t(strOutfit.size()),
                                    kActorOutfit2XEntry, kStoreCompressed),
                  0);
        EXPECT_EQ(creator.AddBuffer("Knight", 7, kActorSoulEntry, 0), 0);
        // The file has to be committed before the description below can read the three entries
        // from it.
        EXPECT_EQ(creator.Commit(), 0);
        CActorDescRef source = CActorDescRef::Adopt(CActorDesc::New());
        source->InitFromFile("Home", "Ann", strPath.c_str());
        EXPECT_EQ(AD::ERCI(*source, nullptr), 1);
        return source->m_creationInfo;
    }

    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_pSpaces;
};

TEST_F(PeerActorBuild, ABlockGivesAnActorWithFacesAndItsBuildFlagsClear) {
    CacheCube("S1");
    CacheCube("S2");
    // The receiving side has no actor file, hence the null path; the flags and the block are
    // filled in by hand as if they had arrived from a peer.
    CActorDescRef desc = CActorDescRef::Adopt(CActorDesc::New());
    desc->InitFromFile("", "Ann", nullptr);
    desc->m_dwFlags = kActorDescFileBased | kActorDescReceived;
    desc->m_creationInfo = BlockOf({"S1", "S2"});
    ASSERT_FALSE(desc->m_creationInfo.empty());

    std::shared_ptr<CActor> pActor = CActorDesc::MakeFromPackage(*desc);
    ASSERT_TRUE(pActor) << m_env->m_trace.Text();
    ASSERT_NE(pActor->Template(), nullptr);
    ASSERT_EQ(pActor->Template()->PartCount(), 2u);
    std::span<ActorGD> parts = pActor->PartGraphics();
    ASSERT_EQ(parts.size(), 2u) << "one part graphic per part of the template";
    EXPECT_EQ(pActor->m_nGD, 2);
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(parts[i].m_nChunk, 0);
        const FPolyChunk* pChunk = TheScene()->Chunk(parts[i].m_nChunk);
        ASSERT_NE(pChunk, nullptr);
        EXPECT_GT(pChunk->FaceCount(), 0) << "faces in the scene";
    }
    // S1 on part 0 and S2 on part 1 show that the order of the records survived the way through
    // the file and the block.
    EXPECT_EQ(parts[0].m_strMesh, "S1");
    EXPECT_EQ(parts[1].m_strMesh, "S2");
    EXPECT_EQ(pActor->m_bBuilding, 0);
    EXPECT_EQ(pActor->m_bGfxPending, 0);
    EXPECT_EQ(pActor->m_bVisible, 1);
    EXPECT_TRUE(desc->m_partRecords.empty()) << "every part built";
}

}  // namespace
