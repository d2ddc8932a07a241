/*
 * Checks the test doubles of the scene, texture and peer ports rather than the geometry code
 * itself. A test builds a fake on the stack, works through ScenePort() or PeerPort() as production
 * code would, and then reads the outcome from the fake's buffers, counters or call log. The fake
 * serves the port for as long as the object lives, so its scope decides what the port answers.
 * Misuse of a fake is reported as a test failure, which the tests here catch with
 * EXPECT_NONFATAL_FAILURE.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "geometry/testing/ChunkFake.h"
#include "geometry/testing/PeerFake.h"
#include "geometry/testing/SceneFake.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"

namespace {

using Lines = std::vector<std::string>;

// A quad whose colour tells it apart.
CScenePolygon Quad(int32_t nColor, uint32_t nFlags = 0) {
    CScenePolygon poly;
    poly.m_nVertices = 4;
    poly.m_points = {CVector{0, 0, 0}, CVector{1, 0, 0}, CVector{1, 1, 0}, CVector{0, 1, 0}};
    poly.m_nFlags = nFlags;
    // The colour is the only thing that differs between most quads, and Colors reads it back, so a
    // list of numbers shows which entries are left and in what order.
    poly.m_nTexOrColor = nColor;
    return poly;
}

// Reduces the entries to their colours in buffer order, so that one vector comparison checks
// content, order and count together.
std::vector<int32_t> Colors(const std::vector<CSceneEntry>& entries) {
    std::vector<int32_t> colors;
    for (const CSceneEntry& entry : entries) colors.push_back(entry.m_poly.m_nTexOrColor);
    return colors;
}

// One report of the shift callback, with its arguments in call order. The defaulted comparison
// lets whole lists of reports be compared.
struct CShift {
    ESceneBuffer nBuffer;
    int32_t nFirst, nDelta, nSection, nKind;
    bool operator==(const CShift&) const = default;
};

// Each append returns the index of its entry, counted per buffer and across all kinds of entry: in
// Fore the polygon gets 0, the marker 1 and the custom polygon 2, while Temp starts at 0 again.
TEST(SceneFakesTest, BuffersKeepWhatIsAppendedApart) {
    geometrytest::CSceneFake scene;
    CScenePolygon lit = Quad(0x0000FF, kPolyFShorten | kPolyTextured | kPolyDistLight);
    lit.m_nBrightness = 12;
    lit.m_nOpacity = 60;
    lit.m_nReflection = 2;
    lit.m_bHasUV = true;
    lit.m_uv[2] = {0.5f, 0.25f};
    EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Back, Quad(1)), 0);
    EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Back, Quad(2)), 1);
    EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Fore, lit), 0);
    EXPECT_EQ(ScenePort()->AddPropMarker(ESceneBuffer::Fore, nullptr, true), 1);
    CVector pick[3] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}};
    int nClient = 0;
    EXPECT_EQ(ScenePort()->AddCustomPolygon(ESceneBuffer::Fore, &nClient, 3, pick), 2);
    EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Temp, Quad(9)), 0);
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Back), 2);
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Fore), 3);
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Temp), 1);

    // Taken after the last append to Fore, since a growing vector may move the element that kept
    // refers to.
    const std::vector<CSceneEntry>& fore = scene.Buffer(ESceneBuffer::Fore);
    const CScenePolygon& kept = fore[0].m_poly;
    EXPECT_EQ(kept.m_nFlags, kPolyFShorten | kPolyTextured | kPolyDistLight);
    EXPECT_EQ(kept.m_nBrightness, 12);
    EXPECT_EQ(kept.m_nOpacity, 60);
    EXPECT_EQ(kept.m_nReflection, 2);
    EXPECT_EQ(kept.m_uv[2][0], 0.5f);
    EXPECT_EQ(fore[1].m_nKind, ESceneEntry::PropMarker);
    EXPECT_TRUE(fore[1].m_bBegin);
    EXPECT_EQ(fore[2].m_nKind, ESceneEntry::CustomPolygon);
    EXPECT_EQ(fore[2].m_pClient, &nClient);
    EXPECT_EQ(fore[2].m_poly.m_points[1].x, 2.0f);

    EXPECT_EQ(Colors(ScenePort()->TempEntries()), std::vector<int32_t>{9});
    // Only Temp is emptied; the two entries of Back must survive it.
    ScenePort()->EmptyTemp();
    EXPECT_TRUE(ScenePort()->TempEntries().empty());
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Back), 2);
}

// Both ends of the range are inclusive, and the reported change is the replacement's size less the
// range's. Replacing 1 to 2 with three quads gives 3 - 2 = 1. A last index one below the first is
// an empty range: 2 to 1 removes nothing and inserts before entry 2.
TEST(SceneFakesTest, ReplacePolygonRangeReplacesTheRangeOfItsBufferAndReportsTheChange) {
    struct Case {
        const char* pszName;
        int32_t nFirst, nLast;
        std::vector<int32_t> replacement;
        std::vector<int32_t> back;
        int32_t nDelta;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"grows", 1, 2, {7, 8, 9}, {10, 7, 8, 9, 13, 14}, 1},
             {"shrinks", 1, 3, {7}, {10, 7, 14}, -2},
             {"same size at the end", 4, 4, {7}, {10, 11, 12, 13, 7}, 0},
             {"to nothing", 0, 1, {}, {12, 13, 14}, -2},
             {"into an empty range", 2, 1, {7}, {10, 11, 7, 12, 13, 14}, 1}}) {
        SCOPED_TRACE(c.pszName);
        geometrytest::CSceneFake scene;
        std::vector<CShift> shifts;
        // Collects every report, so the comparison below also fails when a shift is reported
        // twice, or not at all because the size stayed the same.
        scene.m_fnShift = [&](ESceneBuffer nBuffer, int32_t nFirst, int32_t nDelta,
                              int32_t nSection, int32_t nKind) {
            shifts.push_back({nBuffer, nFirst, nDelta, nSection, nKind});
        };
        for (int32_t nColor : {10, 11, 12, 13, 14})
            ScenePort()->AddPolygon(ESceneBuffer::Back, Quad(nColor));
        // Entries in a second buffer show that a replacement in Back leaves the others alone.
        for (int32_t nColor : {20, 21}) ScenePort()->AddPolygon(ESceneBuffer::Fore, Quad(nColor));
        for (int32_t nColor : c.replacement)
            ScenePort()->AddPolygon(ESceneBuffer::Temp, Quad(nColor));
        // A copy, so the pointer handed over stays valid whatever the call does to the Temp
        // buffer.
        std::vector<CSceneEntry> temp = ScenePort()->TempEntries();
        ScenePort()->ReplacePolygonRange(ESceneBuffer::Back, c.nFirst, c.nLast, temp.data(),
                                         int32_t(temp.size()), 3, 1000000);
        EXPECT_EQ(Colors(scene.Buffer(ESceneBuffer::Back)), c.back);
        EXPECT_EQ(Colors(scene.Buffer(ESceneBuffer::Fore)), (std::vector<int32_t>{20, 21}));
        // The section 3 and the kind 1000000 must come through to the callback unchanged.
        EXPECT_EQ(shifts,
                  (std::vector<CShift>{{ESceneBuffer::Back, c.nFirst, c.nDelta, 3, 1000000}}));
    }
}

TEST(SceneFakesTest, ARangeOutsideTheBufferFailsTheTest) {
    geometrytest::CSceneFake scene;
    ScenePort()->AddPolygon(ESceneBuffer::Fore, Quad(1));
    // Fore holds only entry 0, so the range 0 to 1 reaches one past it. The failure text must
    // contain "outside", and the count afterwards shows that the valid part of the range was not
    // removed either.
    EXPECT_NONFATAL_FAILURE(
        ScenePort()->ReplacePolygonRange(ESceneBuffer::Fore, 0, 1, nullptr, 0, 0, 0), "outside");
    EXPECT_EQ(ScenePort()->EntryCount(ESceneBuffer::Fore), 1);
}

TEST(SceneFakesTest, RangeFlagHidesAndShowsUpToTheEnd) {
    geometrytest::CSceneFake scene;
    for (int32_t nColor : {1, 2, 3, 4}) ScenePort()->AddPolygon(ESceneBuffer::Fore, Quad(nColor));
    // The end is exclusive here, unlike in ReplacePolygonRange: 1 to 3 hides entries 1 and 2. The
    // last argument is true to show and false to hide.
    ScenePort()->SetPolygonRangeFlag(ESceneBuffer::Fore, 1, 3, false);
    ScenePort()->SetPolygonRangeFlag(ESceneBuffer::Back, 0, 4,
                                     false);  // another buffer: no entries
    std::vector<bool> hidden;
    for (const CSceneEntry& entry : scene.Buffer(ESceneBuffer::Fore))
        hidden.push_back(entry.m_bHidden);
    EXPECT_EQ(hidden, (std::vector<bool>{false, true, true, false}));
    // Showing 0 to 2 uncovers entry 1 but stops before entry 2, which stays hidden.
    ScenePort()->SetPolygonRangeFlag(ESceneBuffer::Fore, 0, 2, true);
    EXPECT_FALSE(scene.Buffer(ESceneBuffer::Fore)[1].m_bHidden);
    EXPECT_TRUE(scene.Buffer(ESceneBuffer::Fore)[2].m_bHidden);
}

TEST(SceneFakesTest, StateAndRecordedCalls) {
    geometrytest::CSceneFake scene;
    ScenePort()->SetOwnerRegion(4);
    EXPECT_EQ(ScenePort()->OwnerRegion(), 4);
    ScenePort()->SetPendingBuild(true);
    EXPECT_TRUE(ScenePort()->PendingBuild());
    ScenePort()->SetBackgroundIndex(-1);
    ScenePort()->ClearSceneParts(1, 0);
    ScenePort()->SetBackground("sky", 2.0);
    CVector corners[4] = {};
    CChunkFace face;
    face.m_nTexture = 17;
    ScenePort()->SetFPolyChunkFace(3, 5, 4, corners, face);
    ScenePort()->RendererDelSide(0);
    ScenePort()->RendererAddPolyBuffer(ESceneBuffer::Back, 12);
    ScenePort()->Render(0);
    // Only some calls leave a line: setting the owner region, the pending build or the background
    // index does not. Back is logged as its number 1, and the chunk face as its two keys, the
    // corner count 4 and the texture 17.
    EXPECT_EQ(scene.Calls(),
              (Lines{"ClearSceneParts 1 0", "SetBackground sky 2", "SetFPolyChunkFace 3 5 4 17",
                     "DelSide 0", "AddPolyBuffer 1 12", "Render 0"}));
    EXPECT_EQ(scene.m_chunkFaces.at({3, 5}).size(), 4u);
}

// No scene fake is built here: the texture hooks alone answer these calls, although they are made
// through ScenePort().
TEST(SceneFakesTest, TextureHoldersCountReferencesNeverBelowZero) {
    sysfunctest::CTexManHooksFake textures;
    int32_t nWood = textures.AddSlot("wood", 64, 32, 16);
    // GetTex only looks a name up and gives -1 for an unknown one, whereas AccessTex16 makes a
    // slot for it and finds the same slot again the next time.
    EXPECT_EQ(ScenePort()->GetTex("wood", true), nWood);
    EXPECT_EQ(ScenePort()->GetTex("stone", false), -1);
    int32_t nNew = ScenePort()->AccessTex16("paint");  // unknown: a new empty slot
    EXPECT_EQ(ScenePort()->AccessTex16("paint"), nNew);
    EXPECT_NE(nNew, nWood);

    ScenePort()->AddTexRef(nWood);
    ScenePort()->AddTexRef(nWood);
    ScenePort()->ReleaseTexRef(nWood);
    EXPECT_EQ(textures.RefCount(nWood), 1);
    ScenePort()->FreeUnusedTex();  // the held slot stays, the unheld one goes
    CTexSlot slot;
    ASSERT_TRUE(ScenePort()->TexSlot(nWood, slot));
    EXPECT_TRUE(slot.m_bUsed);
    EXPECT_EQ(slot.m_nWidth, 64);
    // A freed slot can still be queried by its number; it is merely marked as unused.
    ASSERT_TRUE(ScenePort()->TexSlot(nNew, slot));
    EXPECT_FALSE(slot.m_bUsed);

    // Two references less one release left 1, so this release reaches 0. The next one must fail
    // the test and leave the count at 0.
    ScenePort()->ReleaseTexRef(nWood);
    EXPECT_NONFATAL_FAILURE(ScenePort()->ReleaseTexRef(nWood), "below 0");
    EXPECT_EQ(textures.RefCount(nWood), 0);
    EXPECT_EQ(textures.TakeCalls(), (Lines{"GetTex wood 1", "GetTex stone 0", "AccessTex16 paint",
                                           "AccessTex16 paint", "FreeUnusedTex"}));
}

TEST(SceneFakesTest, PeerRequestKeepsThePaintToResume) {
    geometrytest::CPeerFake peer;
    EXPECT_FALSE(PeerPort()->Visiting());
    peer.m_bVisiting = true;
    EXPECT_TRUE(PeerPort()->Visiting());
    // Only the address of nPaint matters. It is not part of the logged text, so it is checked
    // through m_pResume.
    int nPaint = 0;
    EXPECT_TRUE(PeerPort()->RequestPeerFile(1, "brick", kReceiveSurfacePaint, &nPaint));
    EXPECT_EQ(peer.m_pResume, &nPaint);
    EXPECT_EQ(peer.Calls(), Lines{"RequestPeerFile 1 brick 16"});
}

// The buffers and the chunks are two fakes of one port: the second joins the first's, and each
// leaves the other's members in place when it ends.
TEST(SceneFakesTest, BuffersAndChunksShareTheScenePort) {
    {
        geometrytest::CSceneFake scene;
        scene.m_bRendererBound = true;
        {
            // Built second and destroyed first. While both live, the port answers chunk calls from
            // this fake and RendererBound from the outer one.
            geometrytest::CChunkFake chunks;
            int32_t nChunk = chunks.AddChunk({{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}});
            EXPECT_EQ(ScenePort()->ChunkFaceCount(nChunk), 1);
            EXPECT_TRUE(ScenePort()->RendererBound());
        }
        EXPECT_TRUE(ScenePortInstalled());
        // With the chunk fake gone nobody serves NewChunk, and the port falls back to -1, while
        // the scene fake's members still answer.
        EXPECT_EQ(ScenePort()->NewChunk(), -1);
        EXPECT_TRUE(ScenePort()->RendererBound());
        EXPECT_EQ(ScenePort()->AddPolygon(ESceneBuffer::Back, Quad(1)), 0);
    }
    EXPECT_FALSE(ScenePortInstalled());
    // The port can be called even with no fake installed and then gives its default answer.
    EXPECT_FALSE(ScenePort()->RendererBound());
}

}  // namespace
