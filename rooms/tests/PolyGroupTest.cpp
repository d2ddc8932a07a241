/*
 * Exercises CPolyGroup, a chunk-backed object of a room, through its life: construction, bounds,
 * height queries, stacking, moving, turning, selection, placement and the two drag calls. The
 * tests build box-shaped groups over a fake chunk store, act on one of them and compare its fields
 * with the call texts the fakes have recorded. Reading a fake's log with TakeCalls also empties
 * it, so many tests call it once before the act to drop what the set-up left behind. The drag
 * tests add a room with one region and one wall and steer the outcome by setting what the fake
 * pick returns. Many tests are tables of cases run in one loop, so state left by one case has to
 * be reset before the next.
 */
#include "rooms/PolyGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/program/AppHooks.h"
#include "base/settings/UserSettings.h"
#include "geometry/testing/ChunkFake.h"
#include "geometry/testing/PeerFake.h"
#include "geometry/testing/SceneFake.h"
#include "platform/process/HandleTable.h"
#include "rooms/Room.h"
#include "rooms/testing/OwnActorPortFake.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using Calls = std::vector<std::string>;
using Face = geometrytest::CChunkFake::Face;

// A horizontal face at height y over the rectangle, facing up in the order the height search
// takes (its normal (p1 - p0) x (p1 - p2) points down).
Face UpFace(float x0, float z0, float x1, float z1, float y) {
    return {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
}

// A box's faces: top, bottom, then four vertical sides.
std::vector<Face> BoxFaces(float x0, float y0, float z0, float x1, float y1, float z1) {
    Face top = UpFace(x0, z0, x1, z1, y1);
    Face bottom = UpFace(x0, z0, x1, z1, y0);
    // Reversing the vertex order flips the normal, so the same rectangle now faces down under the
    // convention of UpFace.
    std::reverse(bottom.begin(), bottom.end());
    // The order is part of the contract: tests take index 1 for a downward face and index 2 for a
    // vertical one, and expect index 0 as the support face after a group is placed on a box.
    return {top,
            bottom,
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}},
            {{x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}},
            {{x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}, {x0, y0, z1}},
            {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}}};
}

// A thing (or, with a kind below 100, a plain group) whose wall operations are recorded.
class CTestGroup : public CThingBase {
public:
    // The log is shared by the groups of a test, and the tag tells their entries apart when two of
    // them write to it.
    explicit CTestGroup(Calls& log, std::string strTag = "g") : m_log(log), m_strTag(strTag) {}
    std::string FilePath() override { return m_strPath; }
    std::string FileExtension() override { return ""; }
    bool HasPrivatePicture(int32_t) override { return false; }
    void CreatePrivateTex(uint32_t, uint32_t) override {}
    // Records x cut to an integer, whether a wall was given, and the three flags run together: x
    // 300 with a wall and 1, 0, 0 gives "me HangOnWall 300 1 100". The group is not moved, so
    // position checks after hanging still see the old place.
    int HangOnWall(const CVector& p, CWall* pWall, int a, int b, int c) override {
        m_log.push_back(m_strTag + " HangOnWall " + std::to_string(int(p.x)) + " " +
                        std::to_string(pWall != nullptr) + " " + std::to_string(a) +
                        std::to_string(b) + std::to_string(c));
        // The value differs from the usual 0 and 1, so a test can tell whether a caller passes
        // this result on or answers with its own.
        return m_nHangResult;
    }
    // Like HangOnWall it records without moving the group, which is why a hung group keeps x 100
    // in the drag tables.
    int TakeOffWall(const CVector& p, int a, int b, int c) override {
        m_log.push_back(m_strTag + " TakeOffWall " + std::to_string(int(p.x)) + " " +
                        std::to_string(a) + std::to_string(b) + std::to_string(c));
        return 1;
    }
    int SyncRenderer() override {
        m_log.push_back(m_strTag + " SyncRenderer");
        return 1;
    }

    // A reference, so the fixture's log must outlive the group that writes to it.
    Calls& m_log;
    std::string m_strTag;
    // The drop tests expect this exact text in the offer to an actor and in the script arguments.
    std::string m_strPath = "C:\\things\\cup.jpg";
    int m_nHangResult = 7;
};

// Gives each test a fresh atom table, fixed settings and a set of fakes, and puts the global state
// back afterwards. Groups made in a test body are destroyed before the fixture, so their
// destructors still find the chunk fake that holds their chunks.
class PolyGroupTest : public ::testing::Test {
protected:
    PolyGroupTest() {
        // Names become atoms, so the table must exist before any group is named. EXPECT is used
        // because the ASSERT macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(SymbolsInit());
        // Answers each setting with the default the caller passes, so the result does not depend
        // on what is stored on the machine.
        m_previousReader = SetSettingsReader(
            [](const char*, const char*, const char* pszDef) {
                // Building a std::string from a null pointer is undefined, so a missing default
                // becomes an empty text.
                return std::string(pszDef ? pszDef : "");
            });
    }
    ~PolyGroupTest() override {
        // Undoes the physics animation switch that the step test turns on; without this it would
        // leak into later tests.
        SetUserSettings(m_savedSettings);
        // Several tests point this global at a room on their own stack, so it must not survive the
        // test.
        g_pCurrentRoom = nullptr;
        SetSettingsReader(std::move(m_previousReader));
        // Comes last, as the counterpart of SymbolsInit at the start of the constructor.
        SymbolsExit();
    }

    // A group over a box chunk that stands at position; heights answer.
    std::unique_ptr<CTestGroup> MakeGroup(const std::vector<Face>& faces, CVector position,
                                          std::string strTag = "g", int32_t nKind = 0) {
        auto pGroup = std::make_unique<CTestGroup>(m_log, strTag);
        pGroup->m_nKind = nKind;
        pGroup->m_nChunk = m_chunks.AddChunk(faces);
        pGroup->m_Placement.m_vPosition = position;
        // A new group starts with this flag set, and GetHeightAtXZ answers 0 while it is. Clearing
        // it lets the group answer with real heights.
        pGroup->m_bNoHeight = 0;
        // Must follow the chunk assignment: it derives m_vMin, m_vMax and the ground rectangle
        // from the chunk's faces.
        pGroup->GetBBox();
        return pGroup;
    }
    // A box of the size with its bottom centre at (x, y, z).
    std::unique_ptr<CTestGroup> MakeBox(float x, float y, float z, float size,
                                        std::string strTag = "g", int32_t nKind = 0) {
        // MakeBox(100, 0, 100, 40) thus spans x and z from 80 to 120 and y from 0 to 40. The
        // height is the full size, because y is the bottom and not the middle.
        float h = size / 2;
        return MakeGroup(BoxFaces(x - h, y, z - h, x + h, y + size, z + h), {x, y, z}, strTag,
                         nKind);
    }

    Calls m_log;
    // Initialised before the constructor body runs, so it holds the settings as they were before
    // the reader is exchanged.
    const CUserSettings m_savedSettings = UserSettings();
    SettingsReader m_previousReader;
    geometrytest::CChunkFake m_chunks;
    geometrytest::CSceneFake m_scene;
    geometrytest::CPeerFake m_peer;
    toolkittest::CSpaceManHooksFake m_spaces;
    toolkittest::CMediaHooksFake m_media;
    toolkittest::CShellHooksFake m_shell;
    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CProblemDlgFake m_problems;
    roomstest::COwnActorPortFake m_actors;
};

TEST_F(PolyGroupTest, ConstructionTakesTheDefaultsAndTheNextSerial) {
    // Reading the next serial does not use it up: the first group built afterwards gets exactly
    // this number and the second gets one more.
    uint32_t nSerial = CPolyGroup::NextSerial();
    CPolyGroup a, b;
    EXPECT_EQ(a.m_nSerial, nSerial);
    EXPECT_EQ(b.m_nSerial, nSerial + 1);
    EXPECT_EQ(a.m_bNoHeight, 1);
    EXPECT_EQ(a.m_bFixed, 1);
    // For the face, light, chunk and wall numbers, -1 means "none", since 0 is a valid index.
    EXPECT_EQ(a.m_nSupportFace, -1);
    EXPECT_EQ(a.m_nLight, -1);
    EXPECT_EQ(a.m_nTopFace, -1);
    EXPECT_EQ(a.m_nChunk, -1);
    EXPECT_EQ(a.m_Placement.m_nOpacity, 100);
    EXPECT_EQ(a.m_Placement.m_bVisible, 1);
    EXPECT_EQ(a.m_Placement.m_nWall, -1);
    EXPECT_EQ(a.m_Placement.m_mOrientation.m[0], 1.0f);
    EXPECT_EQ(a.m_Placement.m_adScale[2], 1.0);
    EXPECT_EQ(a.ExtraIndex(), -1);
    EXPECT_EQ(a.ExtraFlag(), 1);
    EXPECT_EQ(a.GetLink(), nullptr);
    EXPECT_EQ(a.FireLink(), 0);
    EXPECT_EQ(a.HangOnWall({}, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(a.TakeOffWall({}, 0, 0, 0), 1);
    EXPECT_EQ(a.ShowContextMenu(1, 2), 1);
    EXPECT_EQ(a.OnMenuCommand(3), 1);
    EXPECT_EQ(a.AsPolyGroup(), &a);

    // Each call gets its own text: one tooltip does not change under another.
    std::string strA = a.GetToolTip(), strB = b.GetToolTip();
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(strA.rfind("CPolyGroup 0x", 0), 0u);
    EXPECT_NE(strA, strB);
    EXPECT_EQ(a.GetToolTip(), strA);

    // Naming a group also enters the name in the atom table; the move message later carries that
    // atom as the group's number.
    a.SetName("Lamp");
    EXPECT_EQ(a.GetName(), "Lamp");
    EXPECT_EQ(a.GetNameAtom(), Symbols.Find("Lamp"));
}

TEST_F(PolyGroupTest, TheDescriberNamesTheGroupOfAPointer) {
    // Registers the describer that FindPtrDescriber looks up below; the lookup has to come after
    // it.
    ASSERT_EQ(PolyGroupInit(), 1);
    auto pGroup = std::make_shared<CPolyGroup>();
    pGroup->SetName("Vase");
    char szText[256];
    CPoly value = NewPointer(kAtomPolygroup, pGroup);
    PtrDescribeFn fnDescribe = FindPtrDescriber(kAtomPolygroup);
    ASSERT_NE(fnDescribe, nullptr);
    EXPECT_EQ(fnDescribe(value, kAtomPolygroup, szText, sizeof szText), 1);
    EXPECT_STREQ(szText, "PolyGroup 'Vase'");
    // Frees the handle while pGroup still keeps the object alive. The describer must therefore go
    // by the handle: it still reports success but falls back to the bare class name.
    platform::HandleTable().Free(value.PtrValue());
    EXPECT_EQ(fnDescribe(value, kAtomPolygroup, szText, sizeof szText), 1);
    EXPECT_STREQ(szText, "PolyGroup");
    EXPECT_EQ(PolyGroupExit(), 1);
}

TEST_F(PolyGroupTest, BoundsGiveTheTruncatedGroundAndTheRegion) {
    CRoom room;
    // Two regions side by side, number 0 for x 0 to 100 and number 1 for x 100 to 200. The box
    // below lies wholly in the second.
    roomstest::AddRectRegion(room, 0, 0, 100, 100);
    roomstest::AddRectRegion(room, 100, 0, 200, 100);
    auto pGroup = MakeGroup(BoxFaces(120.7f, 0, 10.2f, 160.9f, 30, 40.5f), {140, 0, 25});
    pGroup->m_pRoom = &room;
    // Plants a cached face number, so the check below proves that GetBBox drops it.
    pGroup->m_nHeightFace = 3;
    EXPECT_EQ(pGroup->GetBBox(), 1);
    EXPECT_EQ(pGroup->m_nHeightFace, -1);
    // The edges are cut, not rounded: 120.7 becomes 120, and 160.9 becomes 160 rather than 161.
    EXPECT_EQ(pGroup->m_rcGround[0], 120);
    EXPECT_EQ(pGroup->m_rcGround[1], 10);
    EXPECT_EQ(pGroup->m_rcGround[2], 160);
    EXPECT_EQ(pGroup->m_rcGround[3], 40);
    EXPECT_EQ(pGroup->m_nRegion, 1);
    CVector centre;
    float fHalf = 0;
    pGroup->GetCenter(centre, &fHalf);
    // The middle of 120.7 and 160.9 is 140.8, taken from the uncut bounds. Half the x extent is
    // 20.1, while half the z extent would be 15.15.
    EXPECT_NEAR(centre.x, 140.8f, 1e-4);
    EXPECT_NEAR(fHalf, 20.1f, 1e-4);

    // Without a chunk the bounds are empty and the ground rectangle is zero.
    CPolyGroup empty;
    empty.m_pRoom = &room;
    // A missing chunk is no error for GetBBox: it answers 1 and leaves a zero rectangle.
    EXPECT_EQ(empty.GetBBox(), 1);
    EXPECT_EQ(empty.m_rcGround[2], 0);
    // Without an owner room there is no region.
    pGroup->m_pRoom = nullptr;
    // The region is worked out anew on each GetBBox, so a group taken out of its room loses the
    // old number.
    pGroup->GetBBox();
    EXPECT_EQ(pGroup->m_nRegion, -1);
}

TEST_F(PolyGroupTest, TopSurfaceCountsOnlyFacesSteeperThanTheThreshold) {
    // Normals with y exactly 0.8 and about 0.81; a downward face; a higher flat face.
    Face f08 = {{0, 0, 0}, {0, 0, 10}, {8, -6, 0}};
    // Its unnormalised normal is (-586, -810, 0) with length about 999.7, so y is about 0.81 in
    // size. The face above gives (-60, -80, 0) with length 100, exactly 0.8, and the comparison is
    // strict.
    Face f081 = {{0, 5, 0}, {0, 5, 10}, {81, 5 - 58.6f, 0}};
    // nTop is the expected index into the case's face list; -2 means a search was made and found
    // nothing, unlike -1, which a new or turned group holds.
    struct Case { const char* pszName; std::vector<Face> faces; int32_t nTop; };
    // A face counts by how near its normal is to the vertical, whichever way it points, so the
    // flat downward face is accepted. Among the faces at heights 5, 9 and 7 the one at 9 wins,
    // which is index 1.
    for (const Case& c : std::initializer_list<Case>{
             {"exactly 0.8 is ignored", {f08}, -2},
             {"0.81 counts", {f08, f081}, 1},
             {"a downward face counts", {BoxFaces(0, 0, 0, 10, 10, 10)[1]}, 0},
             {"the highest top wins", {UpFace(0, 0, 10, 10, 5), UpFace(0, 0, 10, 10, 9),
                                       UpFace(0, 0, 10, 10, 7)}, 1},
             {"vertical faces only", {BoxFaces(0, 0, 0, 10, 10, 10)[2]}, -2}}) {
        // Adds the case name to a failure message, since all cases share the same lines.
        SCOPED_TRACE(c.pszName);
        auto pGroup = MakeGroup(c.faces, {});
        EXPECT_EQ(pGroup->FindTopSurface(), 1);
        EXPECT_EQ(pGroup->m_nTopFace, c.nTop);
    }
    CPolyGroup noChunk;
    // Without a chunk the call itself fails with 0, whereas a chunk with no suitable face still
    // answers 1. Both leave -2 behind.
    EXPECT_EQ(noChunk.FindTopSurface(), 0);
    EXPECT_EQ(noChunk.m_nTopFace, -2);
}

TEST_F(PolyGroupTest, HeightUnderAPoint) {
    // y = x / 2 over [0, 100] x [0, 100].
    Face slope = {{0, 0, 0}, {0, 0, 100}, {100, 50, 100}, {100, 50, 0}};
    // Nearly vertical: the determinant is below 0.001, so 0 is clamped into [10, 20].
    Face steep = {{0, 10, 0}, {10, 10, 0}, {10, 20, -0.00005f}};
    // The faces are in world coordinates, and x and z are the point asked about. A height of 0
    // also stands for "no face here", as the point at x 150 beyond the square shows.
    struct Case { const char* pszName; std::vector<Face> faces; float x, z, fHeight; };
    // On the slope the answer comes from the plane through the face: at x 30 it is 30 / 2 = 15,
    // whatever z is. For the steep face the extents seen from above multiply to 10 * 0.00005 =
    // 0.0005, under the 0.001 limit, so no plane height is computed and the clamp yields 10.
    for (const Case& c : std::initializer_list<Case>{
             {"flat face", {UpFace(0, 0, 100, 100, 20)}, 50, 50, 20},
             {"plane height", {slope}, 30, 40, 15},
             {"on the far edge", {slope}, 100, 100, 50},
             {"outside all faces", {UpFace(0, 0, 100, 100, 20)}, 150, 50, 0},
             {"a face seen from below does not carry", {BoxFaces(0, 0, 0, 10, 10, 10)[1]}, 5, 5,
              0},
             {"vertical face: its lowest vertex", {steep}, 5, 0, 10}}) {
        SCOPED_TRACE(c.pszName);
        auto pGroup = MakeGroup(c.faces, {});
        EXPECT_FLOAT_EQ(pGroup->GetHeightAtXZ(c.x, c.z), c.fHeight);
    }

    // Results stay within the face's y range everywhere over it.
    auto pSlope = MakeGroup({slope}, {});
    // Steps of 12.5 and 25 are exact in binary, so the loops really reach 100 and include the far
    // edges, giving 9 * 5 = 45 points.
    for (float x = 0; x <= 100; x += 12.5f)
        for (float z = 0; z <= 100; z += 25) {
            float h = pSlope->GetHeightAtXZ(x, z);
            EXPECT_GE(h, 0.0f);
            EXPECT_LE(h, 50.0f);
            EXPECT_NEAR(h, x / 2, 1e-3);
        }

    // The flag wins over the geometry: the same point would otherwise give 25.
    pSlope->m_bNoHeight = 1;
    EXPECT_EQ(pSlope->GetHeightAtXZ(50, 50), 0.0f);
    CPolyGroup noChunk;
    // Cleared so that the 0 below comes from the missing chunk and not from the flag.
    noChunk.m_bNoHeight = 0;
    EXPECT_EQ(noChunk.GetHeightAtXZ(50, 50), 0.0f);
}

TEST_F(PolyGroupTest, TheFaceThatAnsweredIsAskedFirstUntilTheBoundsChange) {
    // Face 0 (y 30) covers only the right half; face 1 (y 10) the whole square.
    auto pGroup = MakeGroup({UpFace(50, 0, 100, 100, 30), UpFace(0, 0, 100, 100, 10)}, {});
    // x 25 lies outside face 0, which starts at 50, so the search goes on to face 1 and remembers
    // it.
    EXPECT_FLOAT_EQ(pGroup->GetHeightAtXZ(25, 50), 10);
    EXPECT_EQ(pGroup->m_nHeightFace, 1);
    // The search in order would find face 0 here; the cached face answers.
    EXPECT_FLOAT_EQ(pGroup->GetHeightAtXZ(75, 50), 10);
    // Resets the remembered face, so the next query searches in order again and face 0 answers
    // with 30. Code that changes the faces of a group must go through this, or the old face keeps
    // answering.
    pGroup->GetBBox();
    EXPECT_FLOAT_EQ(pGroup->GetHeightAtXZ(75, 50), 30);
    EXPECT_EQ(pGroup->m_nHeightFace, 0);
}

TEST_F(PolyGroupTest, AFaultInTheHeightQueryIsTracedAndAnswersZero) {
    // Has to exist before the fault happens in order to catch the trace line.
    roomstest::CTraceLogCapture trace;
    auto pGroup = MakeGroup({UpFace(0, 0, 100, 100, 20)}, {});
    // Makes reading a face throw. The exception must stay inside GetHeightAtXZ, which turns it
    // into the answer 0.
    m_chunks.m_bFaceThrows = true;
    EXPECT_EQ(pGroup->GetHeightAtXZ(50, 50), 0.0f);
    EXPECT_TRUE(trace.Has("C CPolyGroup::GetHeightAtXZ\n"));
}

TEST_F(PolyGroupTest, ChildEntriesAreReusedAndGrowByFive) {
    CPolyGroup parent;
    CPolyGroup kids[7];
    // AttachChild returns the index of the entry it used, and the second argument is the face
    // number stored there.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(parent.AttachChild(&kids[i], i), i);
    EXPECT_EQ(parent.m_nChildCap, 5);
    // The sixth child does not fit the capacity of 5, so the room grows to 10.
    EXPECT_EQ(parent.AttachChild(&kids[5], 0), 5);
    EXPECT_EQ(parent.m_nChildCap, 10);
    EXPECT_EQ(parent.DetachChild(&kids[2]), 1);
    // The entry was emptied by the first call, so there is nothing left to find. The count stays
    // at 6 because emptied entries are kept in place and the indexes of the others do not shift.
    EXPECT_EQ(parent.DetachChild(&kids[2]), 0);
    EXPECT_EQ(parent.m_nChildren, 6);
    // The new child goes into the gap at index 2 and not to the end, so neither the count nor the
    // capacity grows.
    EXPECT_EQ(parent.AttachChild(&kids[6], 9), 2);
    EXPECT_EQ(parent.m_pChildren[2].m_nFace, 9);
    EXPECT_EQ(parent.m_nChildren, 6);
    EXPECT_EQ(parent.m_nChildCap, 10);
    // The children point nowhere: they never rested on the parent.
    for (auto& entry : parent.m_pChildren) entry.m_pChild = nullptr;
}

TEST_F(PolyGroupTest, PlacingOnAGroupPutsTheOtherOnItsTop) {
    auto pTable = MakeBox(100, 0, 100, 40, "table");
    auto pCup = MakeBox(300, 0, 300, 10, "cup");
    m_media.TakeCalls();
    // The receiver is the support and the argument is the group that moves. The cup ends up over
    // the table's position, at the height of its top face: x 100 and y 40.
    EXPECT_EQ(pTable->PlaceOn(pCup.get(), nullptr, 1, 0), 1);
    EXPECT_EQ(pCup->m_pSupport, pTable.get());
    EXPECT_EQ(pCup->m_nSupportFace, 0);
    EXPECT_EQ(pTable->m_pChildren[0].m_pChild, pCup.get());
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.x, 100);
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.y, 40);
    // The bounds have to follow the move, since later height and stacking work is based on them.
    EXPECT_FLOAT_EQ(pCup->m_vMin.y, 40);
    EXPECT_EQ(m_media.TakeCalls(), (Calls{"PlaySlotSound 1 0"}));

    // A third group goes to the carried one.
    auto pSpoon = MakeBox(500, 0, 500, 4, "spoon");
    // The table already carries the cup, so the request is passed up the stack. The spoon lands at
    // 40 + 10 = 50 and its support is the cup, not the table it was asked for.
    EXPECT_EQ(pTable->PlaceOn(pSpoon.get(), nullptr, 1, 0), 1);
    EXPECT_EQ(pSpoon->m_pSupport, pCup.get());
    EXPECT_FLOAT_EQ(pSpoon->m_Placement.m_vPosition.y, 50);

    // TakeOnTop records the relation without moving anything.
    auto pBook = MakeBox(700, 0, 700, 4, "book");
    EXPECT_EQ(pSpoon->TakeOnTop(pBook.get()), 1);
    EXPECT_EQ(pBook->m_pSupport, pSpoon.get());
    EXPECT_FLOAT_EQ(pBook->m_Placement.m_vPosition.x, 700);
    // A group cannot carry itself.
    EXPECT_EQ(pSpoon->TakeOnTop(pSpoon.get()), 0);
}

TEST_F(PolyGroupTest, PlacingFailsWhenTheCarriedGroupRefuses) {
    auto pTable = MakeBox(100, 0, 100, 40, "table");
    // A ball: no face is flat enough to carry anything.
    auto pBall = MakeGroup({BoxFaces(0, 0, 0, 10, 10, 10)[2]}, {0, 0, 0}, "ball");
    // TakeOnTop does not ask for a flat face, so the ball can rest on the table although it could
    // carry nothing itself.
    ASSERT_EQ(pTable->TakeOnTop(pBall.get()), 1);
    auto pCup = MakeBox(300, 0, 300, 10, "cup");
    // The request is handed on to the ball, which has no top face, and the refusal comes back as
    // 0. The cup must be left untouched, with neither a support nor a new position.
    EXPECT_EQ(pTable->PlaceOn(pCup.get(), nullptr, 1, 0), 0);
    EXPECT_EQ(pCup->m_pSupport, nullptr);
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.x, 300);
    EXPECT_EQ(pTable->PlaceOn(pTable.get(), nullptr, 1, 0), 0);
}

TEST_F(PolyGroupTest, AGroupCannotBePlacedOnWhatRestsOnIt) {
    auto pA = MakeBox(100, 0, 100, 40, "a");
    auto pB = MakeBox(300, 0, 300, 20, "b");
    auto pC = MakeBox(500, 0, 500, 10, "c");
    // Builds the chain with B on A and C on B, so A is below both of the others.
    ASSERT_EQ(pA->PlaceOn(pB.get(), nullptr, 1, 0), 1);
    ASSERT_EQ(pB->PlaceOn(pC.get(), nullptr, 1, 0), 1);
    // A onto B or C (which rest on A) would make a ring without end.
    EXPECT_EQ(pB->PlaceOn(pA.get(), nullptr, 1, 0), 0);
    EXPECT_EQ(pC->PlaceOn(pA.get(), nullptr, 1, 0), 0);
    // The check applies to TakeOnTop as well, although it moves nothing: a ring in the links alone
    // would already trap any walk along the stack.
    EXPECT_EQ(pC->TakeOnTop(pA.get()), 0);
    EXPECT_EQ(pA->m_pSupport, nullptr);
    // Dropping A onto C is refused the same way and ends.
    m_chunks.m_fnBelow = [&](const CVector&, const CPolyGroup*) {
        return CScenePick{EPickKind::Group, {}, pC.get(), nullptr, -1};
    };
    // Drop takes its target from the pick, so it needs the same check as a direct placement.
    EXPECT_EQ(pA->Drop(0), 0);
}

TEST_F(PolyGroupTest, DestroyingAGroupLeavesTheStackingAtBothEnds) {
    auto pA = MakeBox(100, 0, 100, 40, "a");
    auto pB = MakeBox(300, 0, 300, 20, "b");
    auto pC = MakeBox(500, 0, 500, 10, "c");
    ASSERT_EQ(pA->PlaceOn(pB.get(), nullptr, 1, 0), 1);
    ASSERT_EQ(pB->PlaceOn(pC.get(), nullptr, 1, 0), 1);
    // Kept aside because the number cannot be read from pB once it is gone.
    int32_t nChunk = pB->m_nChunk;
    // The middle of the stack goes away. Its destructor has to clear the support of the group
    // above, empty the entry in the group below and delete its own chunk.
    pB.reset();
    EXPECT_EQ(pC->m_pSupport, nullptr);
    EXPECT_EQ(pC->m_nSupportFace, -1);
    EXPECT_EQ(pA->m_pChildren[0].m_pChild, nullptr);
    EXPECT_EQ(m_chunks.m_chunks.count(nChunk), 0u);
    // Moving what is left touches no freed group.
    pA->MoveTo({0, 0, 0}, 0);
    pC->MoveTo({10, 0, 10}, 0);
}

TEST_F(PolyGroupTest, MoveSendsTheGroupMoveMessageToVisitors) {
    // Kind 4 is below 100, so this is a plain group; a thing sends no such message when it moves.
    auto pChair = MakeBox(0, 0, 0, 10, "chair", 4);
    pChair->SetName("Chair");
    // Two visitors still lead to one send call, not one for each of them.
    m_spaces.m_nVisitors = 2;
    pChair->MoveTo({10.5f, 20, -30}, kMoveRedraw);
    ASSERT_EQ(m_spaces.m_sent.size(), 1u);
    const std::vector<uint8_t>& msg = m_spaces.m_sent[0];
    // A filler unlike the expected values makes a byte that was forgotten here easy to spot. The
    // parts below cover the buffer without a gap: 14 header bytes, 4 for the number, 12 for the
    // position and 6 for the name.
    std::vector<uint8_t> expected(36, 0xEE);
    // The whole header: length 36, kind 32, the sender the peer port gives (none: all ones).
    std::memcpy(&expected[0], "KTRW\x24\0\xdb\xff\x20\0\xff\xff\xff\xff", 14);
    // The group's number, its name's atom, not its kind.
    const uint32_t nNumber = pChair->GetNameAtom();
    // The literals and values are copied with explicit lengths, because they contain zero bytes
    // that would end a C string early.
    std::memcpy(&expected[14], &nNumber, 4);
    std::memcpy(&expected[18], "\x00\x00\x28\x41", 4);  // 10.5f
    std::memcpy(&expected[22], "\x00\x00\xa0\x41", 4);  // 20.0f
    std::memcpy(&expected[26], "\x00\x00\xf0\xc1", 4);  // -30.0f
    // Six bytes, because the terminating zero is part of the message: 30 + 5 + 1 = 36.
    std::memcpy(&expected[30], "Chair", 6);
    EXPECT_EQ(msg, expected);
    EXPECT_EQ(m_peer.Calls(), (Calls{"CreateMGBuf 32"}));
    EXPECT_TRUE(m_scene.m_bDirty);
}

// Each case breaks one condition for the message and leaves the others met. The long name needs 30
// + 1020 + 1 = 1051 bytes, over the limit of 1023.
TEST_F(PolyGroupTest, NoGroupMoveMessageWhenItMayNotOrCannotBeSent) {
    struct Case { const char* pszName; int32_t nKind; int32_t nVisitors; uint32_t nFlags;
                  size_t nNameLength; };
    for (const Case& c : std::initializer_list<Case>{
             {"told not to", 4, 1, kMoveNoPeers, 5},
             {"a thing", 100, 1, 0, 5},
             {"no visitors", 4, 0, 0, 5},
             {"longer than 1023 bytes", 4, 1, 0, 1020}}) {
        SCOPED_TRACE(c.pszName);
        auto pGroup = MakeBox(0, 0, 0, 10, "g", c.nKind);
        pGroup->SetName(std::string(c.nNameLength, 'n'));
        m_spaces.m_nVisitors = c.nVisitors;
        m_spaces.m_sent.clear();
        pGroup->MoveTo({5, 0, 5}, c.nFlags);
        EXPECT_TRUE(m_spaces.m_sent.empty());
        // The move itself must succeed in each case; what is held back is the message.
        EXPECT_FLOAT_EQ(pGroup->m_Placement.m_vPosition.x, 5);
    }
    // The longest name that fits still goes.
    auto pGroup = MakeBox(0, 0, 0, 10, "g", 4);
    // 30 fixed bytes, 992 letters and the terminating zero make exactly 1023, the largest size
    // still sent.
    pGroup->SetName(std::string(992, 'n'));
    m_spaces.m_nVisitors = 1;
    m_spaces.m_sent.clear();
    pGroup->MoveTo({5, 0, 5}, 0);
    ASSERT_EQ(m_spaces.m_sent.size(), 1u);
    EXPECT_EQ(m_spaces.m_sent[0].size(), 1023u);
    // Without a chunk nothing moves.
    CPolyGroup empty;
    empty.MoveTo({5, 0, 5}, 0);
    EXPECT_FLOAT_EQ(empty.m_Placement.m_vPosition.x, 0);
}

TEST_F(PolyGroupTest, MovingMakesTheChildrenFallUnlessTheyAreKept) {
    auto pTable = MakeBox(100, 0, 100, 40, "table");
    auto pStool = MakeBox(300, 0, 300, 20, "stool");
    auto pCup = MakeBox(0, 0, 0, 10, "cup");
    auto pPlate = MakeBox(0, 0, 0, 10, "plate");
    ASSERT_EQ(pTable->PlaceOn(pCup.get(), nullptr, 1, 0), 1);
    // Places the plate on the cup first, so it stands over the table's position at x 100 before
    // the table takes it over without moving it.
    ASSERT_EQ(pCup->PlaceOn(pPlate.get(), nullptr, 1, 0), 1);
    ASSERT_EQ(pTable->TakeOnTop(pPlate.get()), 1);  // now both rest on the table

    // Keeping the children: nothing falls.
    pTable->MoveTo({120, 0, 100}, kMoveKeepChildren);
    // With kMoveKeepChildren the links stay as they are and the cup is neither moved nor dropped.
    EXPECT_EQ(pCup->m_pSupport, pTable.get());
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.y, 40);

    // The cup finds the stool below it, the plate nothing: it falls to the floor.
    m_chunks.m_fnBelow = [&](const CVector&, const CPolyGroup* pExclude) {
        if (pExclude == pCup.get()) return CScenePick{EPickKind::Group, {}, pStool.get(), nullptr, -1};
        return CScenePick{};
    };
    m_media.TakeCalls();
    // Without the keep flag each child is dropped from where it stands, not carried along. The cup
    // moves onto the stool at x 300 and y 20, while the plate keeps x 100 and goes down to y 0.
    pTable->MoveTo({500, 0, 500}, kMoveRedraw);
    EXPECT_EQ(pCup->m_pSupport, pStool.get());
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.y, 20);
    EXPECT_FLOAT_EQ(pCup->m_Placement.m_vPosition.x, 300);
    EXPECT_EQ(pPlate->m_pSupport, nullptr);
    EXPECT_FLOAT_EQ(pPlate->m_Placement.m_vPosition.y, 0);
    EXPECT_FLOAT_EQ(pPlate->m_Placement.m_vPosition.x, 100);
    // Both children have left, so their entries must be empty, or the next move of the table would
    // drop them again.
    for (auto& entry : pTable->m_pChildren) EXPECT_EQ(entry.m_pChild, nullptr);
    // Landing on a group plays sound 1, as in a direct placement, and falling to the floor plays
    // sound 2.
    EXPECT_EQ(m_media.TakeCalls(), (Calls{"PlaySlotSound 1 0", "PlaySlotSound 2 0"}));
}

TEST_F(PolyGroupTest, MovingInStepsStopsOneStepShortAndTheCallerFinishes) {
    auto pBox = MakeBox(0, 0, 0, 10);
    m_spaces.m_nVisitors = 1;
    m_chunks.TakeCalls();
    // Each of the five steps is a fifth of the way, (10, 0, 20). The first call puts the group at
    // the start, so after five moves it stands at (40, 0, 80).
    pBox->MoveInSteps({0, 0, 0}, {50, 0, 100}, 5);
    // Covers the last fifth to (50, 0, 100). A caller that leaves this out would keep the group
    // one step short and the peers uninformed.
    pBox->MoveTo({50, 0, 100}, kMoveRedraw);
    Calls moves;
    // The fake logs other chunk calls too, so the moves are filtered out; the numbers in them are
    // offsets, not positions.
    for (const std::string& strCall : m_chunks.TakeCalls())
        if (strCall.rfind("Move ", 0) == 0) moves.push_back(strCall);
    std::string n = std::to_string(pBox->m_nChunk);
    EXPECT_EQ(moves, (Calls{"Move " + n + " 0 0 0", "Move " + n + " 10 0 20",
                            "Move " + n + " 10 0 20", "Move " + n + " 10 0 20",
                            "Move " + n + " 10 0 20", "Move " + n + " 10 0 20"}));
    // Only the final move tells the peers.
    EXPECT_EQ(m_spaces.m_sent.size(), 1u);

    // Placing with the physics animation on goes through five steps.
    CUserSettings settings = UserSettings();
    // The steps need both this setting and the last argument of PlaceOn below.
    settings.m_bAnimPhysics = true;
    SetUserSettings(settings);
    auto pTable = MakeBox(100, 0, 100, 40, "table");
    m_chunks.TakeCalls();
    ASSERT_EQ(pTable->PlaceOn(pBox.get(), nullptr, 1, 1), 1);
    size_t nMoves = 0;
    for (const std::string& strCall : m_chunks.TakeCalls())
        nMoves += strCall.rfind("Move " + n, 0) == 0;
    // Five moves from the steps and one that finishes the way.
    EXPECT_EQ(nMoves, 6u);
}

TEST_F(PolyGroupTest, RotatingTheWorldTurnsEachChildOnce) {
    auto pTable = MakeBox(100, 0, 100, 40, "table");
    std::vector<std::unique_ptr<CTestGroup>> kids;
    for (int i = 0; i < 3; ++i) {
        // The children stand at x 300, 350 and 400. TakeOnTop links them without moving them, so
        // they keep their distance from the table.
        kids.push_back(MakeBox(float(300 + 50 * i), 0, 100, 5));
        ASSERT_EQ(pTable->TakeOnTop(kids.back().get()), 1);
    }
    m_chunks.TakeCalls();
    CVector centre{100, 0, 100};
    // Cleared so that the check below proves RotateWorld marks the scene as changed.
    m_scene.m_bDirty = false;
    pTable->RotateWorld(0, 90, 0, &centre, 1);
    // The table comes first, then its children in the order of their entries, each exactly once.
    Calls expected{"Rotate " + std::to_string(pTable->m_nChunk)};
    for (auto& pKid : kids) expected.push_back("Rotate " + std::to_string(pKid->m_nChunk));
    EXPECT_EQ(m_chunks.TakeCalls(), expected);
    EXPECT_TRUE(m_scene.m_bDirty);
    // The table stands on the centre of the turn, so its position does not change.
    EXPECT_FLOAT_EQ(pTable->m_Placement.m_vPosition.x, 100);
    // The first child stood 200 along x from the centre; a quarter turn puts it along z.
    EXPECT_NEAR(kids[0]->m_vMin.x + 2.5f, 100, 1e-3);
    // Adding 2.5, half the box size, turns the lower bound back into the middle. The absolute
    // value leaves the direction of the quarter turn open. The third child stood at 400, so its
    // distance is 300.
    EXPECT_NEAR(std::fabs(kids[0]->m_vMin.z + 2.5f - 100), 200, 1e-3);
    EXPECT_NEAR(std::fabs(kids[2]->m_vMin.z + 2.5f - 100), 300, 1e-3);

    // Rotate turns about the group's own position and forgets the top face.
    pTable->FindTopSurface();
    // Even a turn by zero degrees drops the cached top face, since after a turn another face may
    // be on top.
    pTable->Rotate(0, 0, 0, 0);
    EXPECT_EQ(pTable->m_nTopFace, -1);
}

TEST_F(PolyGroupTest, SelectingTwiceChangesNothingAndNeedsAChunk) {
    auto pBox = MakeBox(0, 0, 0, 10);
    std::string n = std::to_string(pBox->m_nChunk);
    EXPECT_EQ(pBox->Select(1, nullptr, 0), 1);
    // Repeating the state the group already has answers 1 but must not reach the chunk fake, whose
    // log below holds one SetSelection and one ClearSelection.
    EXPECT_EQ(pBox->Select(1, nullptr, 0), 1);
    EXPECT_EQ(pBox->m_bSelected, 1);
    // A selected group takes its mark along: the box is moved first and then the mark goes to the
    // new centre (10, 5, 0).
    pBox->MoveTo({10, 0, 0}, 0);
    EXPECT_EQ(pBox->Select(0, nullptr, 0), 1);
    EXPECT_EQ(pBox->Select(0, nullptr, 0), 1);
    EXPECT_EQ(m_chunks.TakeCalls(),
              (Calls{"SetSelection 2 " + n + " 0 5 0 5", "Move " + n + " 10 0 0",
                     "MoveSelectionMark 10 5 0", "ClearSelection"}));
    CPolyGroup empty;
    // There is nothing to mark without a chunk, so the call fails and the flag stays clear.
    EXPECT_EQ(empty.Select(1, nullptr, 0), 0);
    EXPECT_EQ(empty.m_bSelected, 0);
}

TEST_F(PolyGroupTest, ShadingOpacityAndVisibilityGoToTheChunk) {
    CRoom room;
    room.m_nLights = 2;
    // Light 1 is the one in use; its position and strength have distinct values, so they can be
    // recognised in the calls below.
    room.m_avLight[1] = {1, 2, 3};
    room.m_afLux[1] = 0.25f;
    room.m_fAmbient = 0.5f;
    g_pCurrentRoom = &room;
    auto pBox = MakeBox(0, 0, 0, 10);
    std::string n = std::to_string(pBox->m_nChunk);
    pBox->m_pRoom = &room;
    pBox->m_nLight = 1;
    m_chunks.TakeCalls();
    // Moving a lit group shades it again by itself, here with the room's ambient value 0.5. The
    // explicit call after it uses the light's own strength 0.25.
    pBox->MoveTo({1, 0, 0}, 0);
    pBox->RecalcShading(1);
    // The room has two lights, so number 5 is out of range and must produce no call.
    pBox->RecalcShading(5);  // no such light
    pBox->SetOpacity(40, 0);
    pBox->SetVisible(0, 1);
    EXPECT_EQ(m_chunks.TakeCalls(),
              (Calls{"Move " + n + " 1 0 0", "CalcBright " + n + " 1 2 3 0.5",
                     "CalcBright " + n + " 1 2 3 0.25", "Alpha " + n + " 40", "Show " + n + " 0"}));
    EXPECT_EQ(pBox->m_Placement.m_nOpacity, 40);
    EXPECT_EQ(pBox->m_Placement.m_bVisible, 0);
    EXPECT_TRUE(m_scene.m_bDirty);
}

TEST_F(PolyGroupTest, PlacementMovesTurnsAndStoresOrHangsOnTheWall) {
    roomstest::CSectionLog sections;
    CRoom room;
    room.m_pWalls.push_back(std::make_unique<roomstest::CRecordingWall>(sections));
    room.m_nWalls = 1;
    g_pCurrentRoom = &room;

    auto pBox = MakeBox(0, 0, 0, 10);
    std::string n = std::to_string(pBox->m_nChunk);
    GroupPlacement placement;
    placement.m_vPosition = {100, 0, 50};
    placement.m_mOrientation.SetEulerDeg(0, 90, 0);
    placement.m_nOpacity = 60;
    placement.m_bVisible = 0;
    m_chunks.TakeCalls();
    // With 0 as the second argument the placement is shown but not kept: the chunk gets opacity 60
    // while the group still remembers 100.
    pBox->SetPlacement(placement, 0);
    EXPECT_EQ(m_chunks.TakeCalls(), (Calls{"Move " + n + " 100 0 50", "Rotate " + n,
                                           "Alpha " + n + " 60", "Show " + n + " 0"}));
    EXPECT_EQ(pBox->m_Placement.m_nOpacity, 100);  // not stored
    // The box is 10 wide, so around x 100 it starts at 95, and around z 50 it ends at 55. The
    // quarter turn leaves the extents of a square box as they were.
    EXPECT_NEAR(pBox->m_vMin.x, 95, 1e-3);
    EXPECT_NEAR(pBox->m_vMax.z, 55, 1e-3);

    auto pPicture = MakeBox(0, 0, 0, 10, "picture");
    m_log.clear();
    // Being on a wall changes the path: the position goes to HangOnWall and no chunk move may be
    // made.
    placement.m_bOnWall = 1;
    placement.m_nWall = 0;
    m_chunks.TakeCalls();
    pPicture->SetPlacement(placement, 1);
    EXPECT_EQ(m_log, (Calls{"picture HangOnWall 100 1 000", "picture SyncRenderer"}));
    for (const std::string& strCall : m_chunks.TakeCalls())
        EXPECT_NE(strCall.rfind("Move", 0), 0u) << strCall;
    // The test's HangOnWall stores nothing, so the wall number can come only from keeping the
    // placement.
    EXPECT_EQ(pPicture->m_Placement.m_nWall, 0);
    EXPECT_EQ(pPicture->m_Placement.m_nOpacity, 60);

    // A group without a chunk takes nothing.
    CPolyGroup empty;
    // The placement is dropped as a whole, not partly stored, so the opacity stays at its default.
    empty.SetPlacement(placement, 1);
    EXPECT_EQ(empty.m_Placement.m_nOpacity, 100);
}

TEST_F(PolyGroupTest, ANewChunkReplacesTheOldAndGetsNormalsWhenTheyAreKept) {
    auto pBox = MakeBox(0, 0, 0, 10);
    int32_t nOld = pBox->m_nChunk;
    int32_t nNew = m_chunks.AddChunk({UpFace(0, 0, 1, 1, 0)});
    // The mere presence of this list, even when empty, asks for normals to be worked out for the
    // next chunk.
    pBox->m_pNormals = std::make_unique<std::vector<CVector>>();
    m_chunks.TakeCalls();
    // Returns the old number although that chunk has been deleted, so the caller can compare it
    // but not use it.
    EXPECT_EQ(pBox->SetChunk(nNew), nOld);
    EXPECT_EQ(m_chunks.TakeCalls(), (Calls{"DeleteChunk " + std::to_string(nOld),
                                           "CalcNormals " + std::to_string(nNew)}));
    // The new chunk has one face with four corners, and the list holds one entry, not four.
    EXPECT_EQ(pBox->m_pNormals->size(), 1u);
    EXPECT_EQ(pBox->ReleaseVisual(), 1);
    EXPECT_EQ(pBox->m_nChunk, -1);
}

// The drags run in a room with one region over [0, 1000] x [0, 1000] and a wall along x whose
// normal points to +z.
class PolyGroupDragTest : public PolyGroupTest {
protected:
    PolyGroupDragTest() {
        // A point such as x 3000 lies outside this region, which the drag table uses for a floor
        // that must not be accepted.
        roomstest::AddRectRegion(m_room, 0, 0, 1000, 1000);
        auto pWall = std::make_unique<roomstest::CRecordingWall>(m_sections);
        pWall->m_vNormal = {0, 0, 1};
        m_room.m_pWalls.push_back(std::move(pWall));
        m_room.m_nWalls = 1;
        g_pCurrentRoom = &m_room;
        // Kind 101 makes it a thing. The cases assume that it starts at (100, 0, 100).
        m_pMoving = MakeBox(100, 0, 100, 20, "me", 101);
        // STRING arguments point into the caller's text, which is gone after the call: keep
        // a copy of each.
        m_script.Set(&basetest::CScriptPortFake::m_fnCallFunction,
                     [this, inner = m_script.Port().m_fnCallFunction](
                         uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs) {
                         for (uint32_t i = 0; i < nArgs; ++i)
                             if (pArgs[i].Tag() == kPolyString)
                                 m_strings.emplace_back(pArgs[i].Chars(), pArgs[i].Length());
                         return inner(nAtom, result, nArgs, pArgs);
                     });
    }

    static CScenePick Pick(EPickKind nKind, CVector point, CPolyGroup* pGroup = nullptr,
                           int32_t nIndex = -1, CActor* pActor = nullptr) {
        // The helper takes the index before the actor because it is needed more often; CScenePick
        // itself expects the actor first.
        return CScenePick{nKind, point, pGroup, pActor, nIndex};
    }

    // Declared before the room, whose wall is built on it, so it is destroyed after the room.
    roomstest::CSectionLog m_sections;
    CRoom m_room;
    std::unique_ptr<CTestGroup> m_pMoving;
    std::vector<std::string> m_strings;
};

TEST_F(PolyGroupDragTest, FollowingTheMouse) {
    // One target hangs on a wall and one stands on the floor; the drag refuses the first and puts
    // the group on the second.
    auto pHung = MakeBox(600, 100, 0, 10, "hung");
    pHung->m_Placement.m_bOnWall = 1;
    auto pStanding = MakeBox(600, 0, 600, 10, "standing");
    struct Case { const char* pszName; CScenePick pick; bool bHung; bool bVisiting; int nResult;
                  float fX; Calls log; };
    // A wall is found by the index in the pick, and the room has just wall 0, so index 4 is
    // refused. The flags 111 mark a hang while following, where a final drop passes 100.
    for (const Case& c : std::initializer_list<Case>{
             {"visiting", Pick(EPickKind::Floor, {300, 0, 300}), false, true, 0, 100, {}},
             {"a wall", Pick(EPickKind::Wall, {300, 50, 0}, nullptr, 0), false, false, 1, 100,
              {"me HangOnWall 300 1 111"}},
             {"a picture on a wall", Pick(EPickKind::WallFeature, {320, 50, 0}, nullptr, 0),
              false, false, 1, 100, {"me HangOnWall 320 1 111"}},
             {"a wall that does not exist", Pick(EPickKind::Wall, {300, 50, 0}, nullptr, 4),
              false, false, 0, 100, {}},
             // The move syncs a thing under the plug-in, and the drag once more.
             {"the floor", Pick(EPickKind::Floor, {300, 0, 300}), false, false, 1, 300,
              {"me SyncRenderer", "me SyncRenderer"}},
             {"the floor outside the regions", Pick(EPickKind::Floor, {3000, 0, 300}), false,
              false, 0, 100, {}},
             {"an object on a wall", Pick(EPickKind::Group, {600, 100, 0}, pHung.get()), false,
              false, 0, 100, {}},
             {"a standing object", Pick(EPickKind::Group, {600, 10, 600}, pStanding.get()),
              false, false, 1, 600, {"me SyncRenderer", "me SyncRenderer"}},
             {"hung, over the floor", Pick(EPickKind::Floor, {300, 0, 300}), true, false, 1, 100,
              {"me TakeOffWall 300 111", "me SyncRenderer"}},
             {"nothing", Pick(EPickKind::None, {}), false, false, 0, 100, {}}}) {
        SCOPED_TRACE(c.pszName);
        // Undoes the previous case. It must come before the log is cleared, because moving a thing
        // can itself write a SyncRenderer entry.
        m_pMoving->MoveTo({100, 0, 100}, kMoveNoPeers);
        m_pMoving->m_Placement.m_bOnWall = c.bHung;
        m_log.clear();
        m_chunks.m_pick = c.pick;
        m_peer.m_bVisiting = c.bVisiting;
        // With a renderer bound, moving a thing syncs it, which accounts for one of the two
        // SyncRenderer entries of a floor move.
        m_scene.m_bRendererBound = true;
        m_spaces.m_nVisitors = 1;
        m_spaces.m_sent.clear();
        // The answer on a wall is 1 although the hang returns 7: following reports that the group
        // was taken, not the hang result.
        EXPECT_EQ(m_pMoving->TempDraggedTo(7, 8), c.nResult);
        EXPECT_FLOAT_EQ(m_pMoving->m_Placement.m_vPosition.x, c.fX);
        EXPECT_EQ(m_log, c.log);
        // One visitor is present, so an empty list proves that the passing positions of a drag are
        // not sent.
        EXPECT_TRUE(m_spaces.m_sent.empty());
    }
}

TEST_F(PolyGroupDragTest, AFaultWhileFollowingIsTraced) {
    roomstest::CTraceLogCapture trace;
    // Replaces the pick itself, the first thing the drag depends on, with one that throws.
    m_chunks.Port().m_fnPickPoint = [](int32_t, int32_t, const CPolyGroup*) -> CScenePick {
        throw std::runtime_error("pick");
    };
    EXPECT_EQ(m_pMoving->TempDraggedTo(1, 1), 0);
    EXPECT_TRUE(trace.Has("C CPolyGroup::TempDraggedTo\n"));
}

TEST_F(PolyGroupDragTest, DroppingOnAnActor) {
    // Distinct addresses with no object behind them: they can be compared but must not be read.
    CActor* pOwn = reinterpret_cast<CActor*>(0x1000);
    CActor* pOther = reinterpret_cast<CActor*>(0x2000);
    CActor* pServant = reinterpret_cast<CActor*>(0x3000);
    m_actors.m_pOwnActor = pOwn;
    m_actors.m_servants = {pServant};
    uint32_t nServantRoutine = Symbols.Add("ServantTakes");
    struct Case { const char* pszName; int32_t nKind; CActor* pActor; bool bHandler;
                  CPoly handlerResult; uint32_t nRoutine; Calls spaces; Calls problems;
                  Calls actors; Calls shell; Calls script; };
    // The handler's answer decides: false refuses, while NIL or having no handler counts as
    // consent. A consenting stranger leads to a pending hand-over, a servant to a call of its
    // routine with two arguments, and a servant without a routine to nothing further.
    for (const Case& c : std::initializer_list<Case>{
             {"a plain group does nothing", 0, pOther, true, CPoly::Bool(1), 0, {}, {}, {}, {},
              {}},
             {"the own actor takes it", 101, pOwn, false, {}, 0, {"InventoryItemAction"}, {}, {},
              {}, {}},
             {"kind 104 is refused", 104, pOther, true, CPoly::Bool(1), 0, {},
              {"ProblemDlg 950 null null null null"}, {}, {}, {}},
             {"the soul refuses", 101, pOther, true, CPoly::Bool(0), 0, {}, {},
              {"OfferItem C:\\things\\cup.jpg"}, {}, {}},
             {"NIL accepts: hand-over", 101, pOther, true, CPoly::Nil(), 0, {}, {},
              {"OfferItem C:\\things\\cup.jpg"}, {"SetPendingHandOver"}, {}},
             {"no handler: hand-over", 101, pOther, false, {}, 0, {}, {},
              {"OfferItem C:\\things\\cup.jpg"}, {"SetPendingHandOver"}, {}},
             {"a servant's routine", 101, pServant, true, CPoly::Bool(1), nServantRoutine, {},
              {}, {"OfferItem C:\\things\\cup.jpg", "ActorValue"}, {},
              {"CallFunction " + std::to_string(nServantRoutine) + " 2"}},
             {"a servant without routine", 101, pServant, false, {}, 0, {}, {},
              {"OfferItem C:\\things\\cup.jpg"}, {}, {}}}) {
        SCOPED_TRACE(c.pszName);
        m_pMoving->m_nKind = c.nKind;
        m_actors.m_bOfferHandler = c.bHandler;
        m_actors.m_offerResult = c.handlerResult;
        m_actors.m_nServantRoutine = c.nRoutine;
        // The actor comes from the item pick, which DraggedTo asks before it considers floor and
        // walls.
        m_chunks.m_item = Pick(EPickKind::Actor, {5, 0, 5}, nullptr, 3, c.pActor);
        m_spaces.TakeCalls();
        int32_t nKind = 0, nIndex = 0;
        void* pHit = nullptr;
        CVector point;
        // An actor never becomes a support, so the answer is 0 even when the thing is accepted.
        // The hit is still reported through the out parameters, in the refused cases too.
        EXPECT_EQ(m_pMoving->DraggedTo(1, 2, &nKind, &pHit, &nIndex, &point), 0);
        EXPECT_EQ(nKind, 1);
        EXPECT_EQ(pHit, c.pActor);
        EXPECT_EQ(nIndex, 3);
        EXPECT_FLOAT_EQ(point.x, 5);
        Calls spaces;
        for (const std::string& strCall : m_spaces.TakeCalls())
            if (strCall != "GetNrVisitor") spaces.push_back(strCall);
        EXPECT_EQ(spaces, c.spaces);
        EXPECT_EQ(m_problems.TakeCalls(), c.problems);
        EXPECT_EQ(m_actors.TakeCalls(), c.actors);
        EXPECT_EQ(m_shell.TakeCalls(), c.shell);
        EXPECT_EQ(m_script.TakeCalls(), c.script);
        EXPECT_FLOAT_EQ(m_pMoving->m_Placement.m_vPosition.x, 100);
    }
    // The arguments are not cleared between the cases, so one entry proves that the servant with a
    // routine was the sole case to reach the script.
    ASSERT_EQ(m_script.m_args.size(), 1u);
    EXPECT_EQ(m_script.m_args[0][1].Tag(), kPolyString);
    EXPECT_EQ(m_strings, (std::vector<std::string>{"C:\\things\\cup.jpg"}));
    EXPECT_EQ(m_shell.m_pHandOverActor, pOther);
}

TEST_F(PolyGroupDragTest, DroppingOnObjects) {
    // The script function that furniture is asked through; it must exist under this atom for the
    // question to be put.
    uint32_t nFurnAtom = Symbols.Add("__FurnDropTarget");
    struct Case { const char* pszName; int32_t nKind; int32_t nTargetKind; bool bHung;
                  bool bRoutine; CPoly routineResult; int nResult; bool bOnTarget; float fX;
                  float fZ; size_t nCalls; };
    // The script is asked when a thing other than kind 104 is dropped on standing furniture and
    // the routine exists. Only a plain false refuses; NIL accepts. For the hung target the group
    // lands 50 in front of the wall along its normal, at z 600 + 50 = 650.
    for (const Case& c : std::initializer_list<Case>{
             {"hung target: the floor before its wall", 101, 0, true, true, CPoly::Bool(0), 1,
              false, 600, 650, 0},
             {"furniture refuses", 101, 3, false, true, CPoly::Bool(0), 0, false, 100, 100, 1},
             {"furniture accepts", 101, 3, false, true, CPoly::Bool(1), 1, true, 600, 600, 1},
             {"furniture answers NIL", 101, 3, false, true, CPoly::Nil(), 1, true, 600, 600, 1},
             {"no routine", 101, 3, false, false, CPoly::Bool(0), 1, true, 600, 600, 0},
             {"kind 104 is not asked", 104, 3, false, true, CPoly::Bool(0), 1, true, 600, 600,
              0},
             {"a plain group is not asked", 0, 3, false, true, CPoly::Bool(0), 1, true, 600,
              600, 0},
             {"a thing target is not asked", 101, 100, false, true, CPoly::Bool(0), 1, true,
              600, 600, 0}}) {
        SCOPED_TRACE(c.pszName);
        auto pTarget = MakeBox(600, c.bHung ? 100 : 0, 600, 20, "target", c.nTargetKind);
        pTarget->m_Placement.m_bOnWall = c.bHung;
        pTarget->m_Placement.m_nWall = 0;
        m_pMoving->MoveTo({100, 0, 100}, kMoveNoPeers);
        m_pMoving->m_nKind = c.nKind;
        m_chunks.m_item = Pick(EPickKind::Group, {600, 20, 600}, pTarget.get());
        // An empty set means that the routine is not defined, and the drop must then go ahead
        // without asking.
        m_script.m_sources = c.bRoutine ? std::set<uint32_t>{nFurnAtom} : std::set<uint32_t>{};
        m_script.m_result = c.routineResult;
        m_script.m_args.clear();
        m_strings.clear();
        m_media.TakeCalls();
        // The four out parameters are optional, and null is passed for each of them here.
        EXPECT_EQ(m_pMoving->DraggedTo(11, 12, nullptr, nullptr, nullptr, nullptr), c.nResult);
        EXPECT_EQ(m_pMoving->m_pSupport == pTarget.get(), c.bOnTarget);
        EXPECT_NEAR(m_pMoving->m_Placement.m_vPosition.x, c.fX, 1e-3);
        EXPECT_NEAR(m_pMoving->m_Placement.m_vPosition.z, c.fZ, 1e-3);
        // ASSERT, because the next lines read the first entry and must not run when it is absent.
        ASSERT_EQ(m_script.m_args.size(), c.nCalls);
        if (c.nCalls) {
            std::vector<CPoly> args = m_script.m_args[0];
            EXPECT_EQ(args[0].PtrClass(), uint32_t(kAtomFurniture));
            // The first argument leads back to the very target object, the second is the path, and
            // the last two are the cursor position given to DraggedTo.
            EXPECT_EQ(args[0].PtrObject<CPolyGroup>(kAtomFurniture).get(), pTarget.get());
            EXPECT_EQ(m_strings, (std::vector<std::string>{"C:\\things\\cup.jpg"}));
            EXPECT_EQ(args[2].IntValue(), 11);
            EXPECT_EQ(args[3].IntValue(), 12);
        }
        if (c.bHung) {
            // The sound of a fall to the floor, since the group drops in front of the wall instead
            // of being placed on something.
            EXPECT_EQ(m_media.TakeCalls(), (Calls{"PlaySlotSound 2 0"}));
        }
        m_pMoving->MoveTo({100, 0, 100}, kMoveNoPeers);  // off the target before it goes
    }
}

TEST_F(PolyGroupDragTest, DroppingWhereNoItemIsUnderTheCursor) {
    struct Case { const char* pszName; CScenePick pick; bool bHung; bool bVisiting; int nResult;
                  float fX; Calls log; Calls sounds; int32_t nKind; };
    // Floor and wall report kinds 4 and 5; the refused cases leave the caller's value alone. The
    // final hang returns its own result, so 7 comes through. A hung group dropped on the floor is
    // taken off the wall with flags 100 and still plays the landing sound.
    for (const Case& c : std::initializer_list<Case>{
             {"visiting", Pick(EPickKind::Floor, {300, 0, 300}), false, true, 0, 100, {}, {}, -1},
             {"nothing", Pick(EPickKind::None, {}), false, false, 0, 100, {}, {}, -1},
             {"the ceiling", Pick(EPickKind::Ceiling, {300, 300, 300}), false, false, 0, 100, {},
              {}, -1},
             {"the floor", Pick(EPickKind::Floor, {300, 0, 300}), false, false, 1, 300, {},
              {"PlaySlotSound 1 0"}, 4},
             {"the floor, hung", Pick(EPickKind::Floor, {300, 0, 300}), true, false, 1, 100,
              {"me TakeOffWall 300 100"}, {"PlaySlotSound 1 0"}, 4},
             {"a wall", Pick(EPickKind::Wall, {300, 50, 0}, nullptr, 0), false, false, 7, 100,
              {"me HangOnWall 300 1 100"}, {}, 5}}) {
        SCOPED_TRACE(c.pszName);
        m_pMoving->MoveTo({100, 0, 100}, kMoveNoPeers);
        m_pMoving->m_Placement.m_bOnWall = c.bHung;
        m_peer.m_bVisiting = c.bVisiting;
        // An empty item pick makes DraggedTo fall back to the point pick, which supplies the
        // floor, wall or ceiling.
        m_chunks.m_item = CScenePick{};
        m_chunks.m_pick = c.pick;
        m_log.clear();
        m_media.TakeCalls();
        // Starts at -1, a value that is not reported for any hit here, so an untouched parameter
        // shows.
        int32_t nKind = -1;
        EXPECT_EQ(m_pMoving->DraggedTo(1, 2, &nKind, nullptr, nullptr, nullptr), c.nResult);
        EXPECT_FLOAT_EQ(m_pMoving->m_Placement.m_vPosition.x, c.fX);
        EXPECT_EQ(m_log, c.log);
        EXPECT_EQ(m_media.TakeCalls(), c.sounds);
        EXPECT_EQ(nKind, c.nKind);
    }
}

}  // namespace
