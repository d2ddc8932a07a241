/*
 * Exercises CRoom, its renderer call-backs and its script and loading hooks against fakes, so that
 * no real scene, sound, texture or script system is needed. The fixture's helpers fill the room's
 * lists and counters, a test runs one room operation, and the outcome is read from the room's
 * fields, from the call strings the fakes recorded and from the captured trace text. Recording
 * sections write their build steps to one shared log, which gives the order across walls, floors
 * and ceilings. State outside the room, such as the symbol table and the current-room pointer, is
 * set up and undone by the tests that use it. A last test checks the defaults of SceneView without
 * the fixture.
 */
#include "rooms/Room.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "geometry/testing/SceneFake.h"
#include "platform/process/HandleTable.h"
#include "platform/files/ResourcePack.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

using roomstest::AddRectRegion;
using roomstest::CRecordingCeiling;
using roomstest::CRecordingFloor;
using roomstest::CRecordingWall;
using roomstest::CSectionLog;
using Calls = std::vector<std::string>;

// A room with every later subsystem faked.
class RoomTest : public ::testing::Test {
protected:
    // nResult is what the section reports when it is built: 0 counts as success, and the tests
    // pass -1 to get a section that fails.
    CRecordingWall& AddWall(int32_t nResult = 0) {
        return AddSection<CRecordingWall>(m_room.m_pWalls, m_room.m_nWalls, nResult);
    }
    CRecordingFloor& AddFloor(int32_t nResult = 0) {
        return AddSection<CRecordingFloor>(m_room.m_pFloors, m_room.m_nFloors, nResult);
    }
    CRecordingCeiling& AddCeiling(int32_t nResult = 0) {
        return AddSection<CRecordingCeiling>(m_room.m_pCeilings, m_room.m_nCeilings, nResult);
    }
    // The reference is taken before the pointer moves into the list. It stays good when the vector
    // grows, because the section itself lives on the heap. The room keeps its count apart from the
    // vector, so the count has to be brought into step here.
    template <class Section, class Base>
    Section& AddSection(std::vector<std::unique_ptr<Base>>& list, int32_t& nCount,
                        int32_t nResult) {
        auto pSection = std::make_unique<Section>(m_log, nResult);
        Section& section = *pSection;
        list.push_back(std::move(pSection));
        nCount = int32_t(list.size());
        return section;
    }
    // Sections refer to vertices by index, so appending leaves the indices already handed out
    // unchanged.
    void AddVertices(std::initializer_list<CVector> vertices) {
        m_room.m_pVertices.insert(m_room.m_pVertices.end(), vertices);
    }

    // Members are destroyed in reverse order, so the room, declared last, goes first while the
    // fakes and the section log still exist. Keep new fakes above m_room.
    roomstest::CTraceLogCapture m_trace;
    geometrytest::CSceneFake m_scene;
    toolkittest::CShellHooksFake m_shell;
    toolkittest::CMediaHooksFake m_media;
    toolkittest::CScriptHostHooksFake m_script;
    toolkittest::CSpaceManHooksFake m_spaces;
    toolkittest::CProblemDlgFake m_problems;
    sysfunctest::CTexManHooksFake m_textures;
    CSectionLog m_log;
    CRoom m_room;
};

// ---- life cycle ----

TEST_F(RoomTest, InitSetsTheDefaults) {
    // The fields are dirtied first, so the checks below show that Init writes them and does not
    // merely leave what the constructor put there.
    m_room.m_fResolution = 3.0f;
    m_room.m_anPanRegions[2] = 4;
    m_room.m_nPanColor = 9;
    m_room.m_vStart = CVector{1, 2, 3};
    AddVertices({{1, 1, 1}});
    EXPECT_EQ(m_room.Init(), 1);
    EXPECT_EQ(m_room.m_fResolution, 1.0f);
    EXPECT_EQ(m_room.m_fAmbient, 0.5f);
    // FLT_MAX in x marks a room without a start position; Create puts the same mark there when it
    // finds no region to start in.
    EXPECT_EQ(m_room.m_vStart.x, FLT_MAX);
    EXPECT_EQ(m_room.m_nLights, 0);
    for (float fLux : m_room.m_afLux) EXPECT_EQ(fLux, 0.0f);
    // The empty mark is -1 because 0 is a valid region index.
    for (int32_t n : m_room.m_anPanRegions) EXPECT_EQ(n, -1);
    for (int32_t n : m_room.m_anTexSlot) EXPECT_EQ(n, -1);
    EXPECT_EQ(m_room.m_nParseWord, 50);
    EXPECT_EQ(m_room.m_nPanColor, 0);
    EXPECT_EQ(m_room.VertexCount(), 0);
    EXPECT_TRUE(m_room.m_pVertices.empty());
}

// Reset empties the contents but leaves the name and the description path, so the room can still
// be identified afterwards.
TEST_F(RoomTest, ResetClearsTheOwnerRegionAndEveryListButKeepsTheNames) {
    m_scene.m_nOwnerRegion = 7;
    m_room.m_strName = "hall";
    m_room.m_pszDescPath = "/rooms/hall.txt";
    AddVertices({{0, 0, 0}, {10, 0, 0}});
    AddWall();
    AddFloor();
    AddRectRegion(m_room, 0, 0, 10, 10);
    m_room.m_pBarriers.emplace_back();
    m_room.m_nBarriers = 1;
    int32_t nSlot = m_textures.AddSlot("pano", 8, 8, 24);
    // Takes the reference that a room holding this texture would own. Reset has to give it back,
    // which the count of 0 below proves, and has to set the slot to -1 so that it is not released
    // twice.
    ScenePort()->AddTexRef(nSlot);
    m_room.m_anTexSlot[1] = nSlot;

    m_room.Reset();
    EXPECT_EQ(m_scene.m_nOwnerRegion, -1);
    // Counters and vectors are separate state, so both are checked: a cleared list with a stale
    // counter would send index loops past its end.
    EXPECT_EQ(m_room.VertexCount() + m_room.m_nWalls + m_room.m_nFloors + m_room.m_nRegions +
                  m_room.m_nBarriers,
              0);
    EXPECT_TRUE(m_room.m_pWalls.empty() && m_room.m_pFloors.empty() &&
                m_room.m_pRegions.empty() && m_room.m_pBarriers.empty());
    EXPECT_EQ(m_textures.RefCount(nSlot), 0);
    EXPECT_EQ(m_room.m_anTexSlot[1], -1);
    EXPECT_EQ(m_room.m_strName, "hall");
    EXPECT_EQ(m_room.m_pszDescPath, "/rooms/hall.txt");
}

TEST_F(RoomTest, ValidRoomsAreAliveWithSaneWords) {
    ASSERT_TRUE(SymbolsInit());
    EXPECT_FALSE(IsValidRoom(nullptr));
    EXPECT_TRUE(IsValidRoom(&m_room));
    // The same address is accepted while the room lives and refused once its scope has ended, so
    // validity depends on the room's lifetime and not just on a non-null pointer.
    const CRoom* pGone;
    {
        CRoom room;
        pGone = &room;
        EXPECT_TRUE(IsValidRoom(pGone));
    }
    EXPECT_FALSE(IsValidRoom(pGone));

    // The flag word may be 0 or 1; 2 is the first value refused. Each field is put back to a good
    // value before the next is tried, so that one bad field at a time decides the result.
    m_room.m_nFlagWord = 1;
    EXPECT_TRUE(IsValidRoom(&m_room));
    m_room.m_nFlagWord = 2;
    EXPECT_FALSE(IsValidRoom(&m_room));
    m_room.m_nFlagWord = 0;
    // The highest atom accepted is one above Symbols.Count(); with a count of 20, 21 passes and 22
    // fails.
    m_room.m_atomInitFunc = Symbols.Count() + 1;
    EXPECT_TRUE(IsValidRoom(&m_room));
    m_room.m_atomInitFunc = Symbols.Count() + 2;
    EXPECT_FALSE(IsValidRoom(&m_room));
    m_room.m_atomInitFunc = 0;
    // A name of 64 characters is the longest accepted; the 65th makes the room invalid.
    m_room.m_strName = std::string(64, 'r');
    EXPECT_TRUE(IsValidRoom(&m_room));
    m_room.m_strName += 'r';
    EXPECT_FALSE(IsValidRoom(&m_room));
    SymbolsExit();
}

// RoomInit takes the class name from the string resources and makes room pointers print as text.
// The symbol table has to be up before it runs.
TEST_F(RoomTest, RoomInitNamesTheClassAndDescribesRoomPointers) {
    ASSERT_TRUE(SymbolsInit());
    EXPECT_EQ(RoomInit(), 1);
    std::optional<std::string> strName = platform::ResourceString(kStrRoomName);
    ASSERT_TRUE(strName);
    EXPECT_FALSE(strName->empty());
    EXPECT_EQ(RoomDisplayName(), *strName);

    auto pRoom = std::make_shared<CRoom>();
    // The text is the class name followed by the object's address in hexadecimal, so the expected
    // string is built from the same address at run time.
    CPoly value = NewPointer(kAtomRoom, pRoom);
    char szExpected[64];
    snprintf(szExpected, sizeof szExpected, "Room '%lx'", static_cast<unsigned long>(
                                                            reinterpret_cast<uintptr_t>(pRoom.get())));
    EXPECT_STREQ(value.AsText(), szExpected);
    // A pointer value with handle 0 has no object to show, so its text is the bare class name.
    EXPECT_STREQ(CPoly::Pointer(0, kAtomRoom).AsText(), "Room");
    // The value holds an entry in the process-wide handle table, which is given back by hand here.
    // The name, the describers and the symbols are then taken down too, so that later tests start
    // without them.
    platform::HandleTable().Free(value.PtrValue());

    RoomExit();
    EXPECT_TRUE(RoomDisplayName().empty());
    ClearPtrDescribers();
    SymbolsExit();
}

// The destructor has to clear the global, or the renderer call-backs, which look up vertices
// through it, would read a deleted room.
TEST_F(RoomTest, DeletingTheCurrentRoomClearsThePointer) {
    auto pRoom = std::make_unique<CRoom>();
    g_pCurrentRoom = pRoom.get();
    pRoom.reset();
    EXPECT_EQ(g_pCurrentRoom, nullptr);
}

// ---- regions ----

TEST_F(RoomTest, FindRegionTriesTheHintFirstThenInOrder) {
    AddRectRegion(m_room, 0, 0, 100, 100);
    AddRectRegion(m_room, 50, 0, 150, 100);  // overlaps region 0
    // The point (75, 50) lies in both regions, since region 0 spans x 0 to 100 and region 1 spans
    // 50 to 150. Without a usable hint the lower index wins; hint 1 makes region 1 win.
    CVector p{75, 0, 50};
    struct Case { int32_t nHint, expect; };
    // Hint 2 equals the number of regions and -5 is below zero. Both are out of range and must
    // fall through to the ordered search instead of indexing the list.
    for (auto [nHint, expect] : std::initializer_list<Case>{
             {-1, 0}, {1, 1}, {0, 0}, {2, 0}, {-5, 0}}) {
        SCOPED_TRACE(nHint);
        EXPECT_EQ(m_room.FindRegion(p, nHint), expect);
        EXPECT_EQ(m_room.FindRegionNoHintCheck(p, nHint), expect);
        EXPECT_EQ(m_room.FindRegionXZ(75, 50, nHint), expect);
    }
    // At x 125 the point is outside region 0, so the hint fails and the ordered search finds
    // region 1.
    EXPECT_EQ(m_room.FindRegion(CVector{125, 0, 50}, 0), 1) << "a failing hint falls back";
}

// Height plays no part: y 5000 still hits. A point on the outline, x 100, counts as inside and
// sets m_bOnEdge. The last case expects the flag back at 0, so a lookup must rewrite it even when
// it finds nothing.
TEST_F(RoomTest, FindRegionOfTheSquareRegion) {
    int32_t nRegion = AddRectRegion(m_room, 0, 0, 100, 100);
    struct Case { float x, y; int32_t expect, bOnEdge; };
    for (auto [x, y, expect, bOnEdge] : std::initializer_list<Case>{
             {50, 0, 0, 0}, {50, 5000, 0, 0}, {100, -3, 0, 1}, {150, 0, -1, 0}}) {
        SCOPED_TRACE(testing::Message() << x << " " << y);
        EXPECT_EQ(m_room.FindRegion(CVector{x, y, 50}, -1), expect);
        EXPECT_EQ(m_room.m_pRegions[size_t(nRegion)].m_bOnEdge, bOnEdge);
    }
}

// In the archive room FindRegion answers 0 without looking at outlines, so its result need not be
// a valid index into m_pRegions. FindRegionNoHintCheck ignores that state and searches as usual.
TEST_F(RoomTest, TheArchiveRoomHoldsEveryPointInRegionZero) {
    m_scene.m_bInArcRoom = true;
    EXPECT_EQ(m_room.FindRegion(CVector{5, 0, 5}, -1), 0) << "even without regions";
    AddRectRegion(m_room, 0, 0, 10, 10);
    EXPECT_EQ(m_room.FindRegion(CVector{500, 0, 500}, -1), 0);
    EXPECT_EQ(m_room.FindRegionNoHintCheck(CVector{500, 0, 500}, -1), -1);
    m_scene.m_bInArcRoom = false;
    EXPECT_EQ(m_room.FindRegion(CVector{500, 0, 500}, -1), -1);
}

TEST_F(RoomTest, WithoutRegionsNoPointHasOne) {
    EXPECT_EQ(m_room.FindRegion(CVector{0, 0, 0}, -1), -1);
    EXPECT_EQ(m_room.FindRegionXZ(0, 0, -1), -1);
    EXPECT_EQ(m_room.FindRegionNoHintCheck(CVector{0, 0, 0}, 0), -1);
}

TEST_F(RoomTest, RegionsWithoutOutlineArePassedOverAndLogged) {
    m_room.m_pRegions.emplace_back();  // no outline
    m_room.m_nRegions = 1;
    AddRectRegion(m_room, 0, 0, 100, 100);
    // Region 0 is met twice: first as the hint, logged as C1 with the hint value, then by the
    // ordered search, logged as C2 without it. Neither stops the lookup, which goes on to region
    // 1.
    EXPECT_EQ(m_room.FindRegion(CVector{50, 1, 50}, 0), 1);
    EXPECT_TRUE(m_trace.Has("C1 CRoom::FindRegion 50.00 1.00 50.00, 0\n")) << m_trace.Text();
    EXPECT_TRUE(m_trace.Has("C2 CRoom::FindRegion 50.00 1.00 50.00\n")) << m_trace.Text();
}

// ---- sections ----

TEST_F(RoomTest, FloorAndCeilingLookupsPassOverReservedSections) {
    CRecordingFloor& f0 = AddFloor();
    CRecordingFloor& f1 = AddFloor();
    CRecordingCeiling& c0 = AddCeiling();
    for (CFloor* p : {static_cast<CFloor*>(&f0), static_cast<CFloor*>(&f1),
                      static_cast<CFloor*>(&c0)})
        p->m_pOutline2D = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // The outputs start with values a miss could not leave, so the checks below show that a miss
    // writes -1 and null instead of leaving them alone.
    int32_t nIndex = 5;
    CFloor* pFloor = &f0;
    CCeiling* pCeiling = &c0;
    // As built, every section carries 1 in its reserved word.
    EXPECT_EQ(m_room.FindFloorAt(CVector{50, 0, 50}, nIndex, pFloor), 0);
    EXPECT_EQ(nIndex, -1);
    EXPECT_EQ(pFloor, nullptr);
    EXPECT_EQ(m_room.FindCeilingAt(CVector{50, 0, 50}, nIndex, pCeiling), 0);
    EXPECT_EQ(pCeiling, nullptr);

    // Clearing the reserved word makes a section visible to the lookups. Floor 0 keeps its 1, so
    // the search has to pass over it and report index 1.
    f1.m_nReserved2 = 0;
    c0.m_nReserved2 = 0;
    EXPECT_EQ(m_room.FindFloorAt(CVector{50, 0, 50}, nIndex, pFloor), 1);
    EXPECT_EQ(nIndex, 1);
    EXPECT_EQ(pFloor, &f1);
    // 99.9 is cut to 99, which lies inside the outline that ends at 100.
    EXPECT_EQ(m_room.FindCeilingAt(CVector{99.9f, 0, 50}, nIndex, pCeiling), 1);
    EXPECT_EQ(pCeiling, &c0);
    // Truncated toward zero, 0.5 lies on the edge, which the plain test counts outside.
    EXPECT_EQ(m_room.FindFloorAt(CVector{0.5f, 0, 50}, nIndex, pFloor), 0);
}

// One id space covers three lists: walls are matched by their own m_nIndex, floors by 1000000 plus
// their position and ceilings by 2000000 plus theirs. So 1000001 is the second floor, and 0 finds
// nothing although a wall stands at position 0, because no wall carries that index.
TEST_F(RoomTest, SurfacesById) {
    CRecordingWall& w0 = AddWall();
    CRecordingWall& w1 = AddWall();
    w0.m_nIndex = 4;
    w1.m_nIndex = 9;
    AddFloor();
    CRecordingFloor& f1 = AddFloor();
    CRecordingCeiling& c0 = AddCeiling();
    struct Case { int32_t nId; const CRoomSurface* expect; };
    for (auto [nId, expect] : std::initializer_list<Case>{
             {4, &w0}, {9, &w1}, {0, nullptr}, {1000001, &f1}, {1000002, nullptr},
             {2000000, &c0}, {2000001, nullptr}, {-1, nullptr}}) {
        SCOPED_TRACE(nId);
        EXPECT_EQ(m_room.FindSurfaceById(nId), expect);
    }
}

TEST_F(RoomTest, ShiftPolyRangesMovesOnlyLaterRangesOfTheSameBuffer) {
    struct Range { int32_t nFirst, nLast, bZBuf; };
    auto set = [](CRoomSurface& s, Range r) {
        s.m_nFirstPoly = r.nFirst;
        s.m_nLastPoly = r.nLast;
        s.m_bZBuf = r.bZBuf;
    };
    CRecordingWall& w0 = AddWall();
    CRecordingWall& w1 = AddWall();
    CRecordingWall& w2 = AddWall();
    CRecordingFloor& f0 = AddFloor();
    CRecordingFloor& f1 = AddFloor();
    CRecordingCeiling& c0 = AddCeiling();
    set(w0, {0, 4, 0});
    set(w1, {5, 9, 0});     // the section whose range changed
    set(w2, {10, 12, 1});   // fore buffer
    set(f0, {10, 14, 0});
    set(f1, {20, 22, 0});   // floor 1 is not wall 1
    set(c0, {3, 3, 0});
    // Wall 1, whose range starts at 5, has grown by 3 polygons. Ranges in the same buffer that
    // start later move by 3, so floor 0 goes from 10..14 to 13..17. Wall 0 and the ceiling start
    // earlier and stay, and wall 1 itself is left to the caller. The fourth argument runs opposite
    // to m_bZBuf: 1 picks sections whose m_bZBuf is 0.
    m_room.ShiftPolyRanges(1, 5, 3, 1, kSurfaceWall);
    EXPECT_EQ(w0.m_nFirstPoly, 0);
    EXPECT_EQ(w1.m_nFirstPoly, 5);
    EXPECT_EQ(w2.m_nFirstPoly, 10);
    EXPECT_EQ(f0.m_nFirstPoly, 13);
    EXPECT_EQ(f0.m_nLastPoly, 17);
    // Floor 1 shares its index with the changed wall but must still move, so the section to leave
    // out is picked by type and index together.
    EXPECT_EQ(f1.m_nFirstPoly, 23);
    EXPECT_EQ(c0.m_nFirstPoly, 3);

    // The other buffer with a negative shift: wall 2 goes from 10..12 to 8..10, while floor 0, now
    // at 13, is in the buffer not asked for and stays.
    m_room.ShiftPolyRanges(0, 0, -2, 0, kSurfaceFloor);
    EXPECT_EQ(w2.m_nFirstPoly, 8);
    EXPECT_EQ(w2.m_nLastPoly, 10);
    EXPECT_EQ(f0.m_nFirstPoly, 13);
}

// ---- brightness, materials, triggers ----

TEST_F(RoomTest, BrightnessComesFromLightZero) {
    const CVector tri[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};  // normal (0, 0, -1)
    const CVector quad[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    struct Case { const char* what; const CVector* points; int32_t n; CVector light; float lux;
                  int32_t expect; };
    // Brightness runs from 0 to 31, with lux capped at 1 and fractions cut off: half lux gives
    // 15.5, hence 15. The triangle is measured from (5, 0, 0), halfway between points 0 and 1. A
    // light at (0, 5, 100) is slightly off axis there, with a cosine near 0.9975, which gives 30.9
    // and so 30. The quad is measured from (0, 5, 0), halfway between points 0 and 3, and gets the
    // full 31.
    for (const Case& c : std::initializer_list<Case>{
             {"straight on", tri, 3, {5, 0, 100}, 1.0f, 31},
             {"lux above 1", tri, 3, {5, 0, 100}, 2.5f, 31},
             {"half lux", tri, 3, {5, 0, 100}, 0.5f, 15},
             {"facing away", tri, 3, {5, 0, -100}, 1.0f, 0},
             // Only the midpoint of points 0 and 1 lies straight behind this light.
             {"triangle midpoint", tri, 3, {0, 5, 100}, 1.0f, 30},
             {"quad midpoint", quad, 4, {0, 5, 100}, 1.0f, 31},
             {"too few points", tri, 2, {5, 0, 100}, 1.0f, 0}}) {
        SCOPED_TRACE(c.what);
        m_room.m_avLight[0] = c.light;
        m_room.m_afLux[0] = c.lux;
        // Light 1 would light the shape fully in each case. The results 0 and 15 show that it is
        // not taken into account.
        m_room.m_avLight[1] = CVector{5, 0, 100};
        m_room.m_afLux[1] = 1.0f;
        EXPECT_EQ(m_room.CalcBrightness(c.n, c.points), c.expect);
    }
}

TEST_F(RoomTest, ShadedMaterialsTakeTheirBrightnessFromTheRoom) {
    const CVector tri[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
    m_room.m_avLight[0] = CVector{5, 0, 100};
    m_room.m_afLux[0] = 0.5f;
    CMaterial material;
    material.m_strTexture = "stone";
    material.SetTextureHandle(m_textures.AddSlot("stone", 8, 8, 24));
    material.m_bShade = 1;
    // With m_bShade set the material asks the room, whose half lux gives 15; without it the
    // polygon gets the full 31. Both land in the fore buffer in the order emitted.
    ASSERT_GE(material.EmitPolygon(3, tri, nullptr, &m_room, 0), 0);
    material.m_bShade = 0;
    ASSERT_GE(material.EmitPolygon(3, tri, nullptr, &m_room, 0), 0);
    const std::vector<CSceneEntry>& fore = m_scene.Buffer(ESceneBuffer::Fore);
    ASSERT_EQ(fore.size(), 2u);
    EXPECT_EQ(fore[0].m_poly.m_nBrightness, 15);
    EXPECT_EQ(fore[1].m_poly.m_nBrightness, 31);
}

TEST_F(RoomTest, AddMaterialReusesAnEqualOne) {
    // Four different colours, 0x10 to 0x40, so nothing can be shared and the returned indices
    // count up from 0.
    for (int i = 0; i < 4; ++i) {
        auto p = std::make_unique<CMaterial>();
        p->SetRGB(0x10 * (i + 1));
        EXPECT_EQ(m_room.AddMaterial(std::move(p), 0, 0), i);
    }
    // The flag is cleared so that the next two calls show the difference: reusing a material
    // leaves the room unmodified, while appending one marks it modified.
    m_room.m_bModified = 0;
    auto pSame = std::make_unique<CMaterial>();
    pSame->SetRGB(0x40);
    // The second argument asks for reuse. The equal material at index 3 is returned and the list
    // keeps its four entries, so a caller must use the returned index and not assume the last one.
    EXPECT_EQ(m_room.AddMaterial(std::move(pSame), 1, 0), 3);
    EXPECT_EQ(m_room.m_Materials.size(), 4u);
    EXPECT_EQ(m_room.m_bModified, 0);

    auto pAgain = std::make_unique<CMaterial>();
    pAgain->SetRGB(0x40);
    EXPECT_EQ(m_room.AddMaterial(std::move(pAgain), 0, 0), 4) << "without reuse it appends";
    EXPECT_EQ(m_room.m_bModified, 1);
}

TEST_F(RoomTest, TheTriggerListGrowsByTen) {
    // The list holds plain pointers to the areas, so they sit in a vector of fixed size whose
    // elements do not move.
    std::vector<CTriggerArea> areas(11);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(m_room.RegisterTrigger(&areas[i]), int32_t(i));
    EXPECT_EQ(m_room.m_nTriggerCap, 10);
    EXPECT_EQ(m_room.RegisterTrigger(&areas[10]), 10);
    EXPECT_EQ(m_room.m_nTriggerCap, 20);
    EXPECT_EQ(m_room.m_nTriggerList, 11);
    // The vector's size is the capacity, not the number of triggers. After the 11th entry it is 20
    // with 11 in use, so loops must stop at m_nTriggerList.
    EXPECT_EQ(m_room.m_ppTriggerList.size(), 20u);
    for (size_t i = 0; i < 11; ++i) EXPECT_EQ(m_room.m_ppTriggerList[i], &areas[i]);
}

TEST_F(RoomTest, MapNameCarriesTheRoomName) {
    m_room.m_strName = "Garden";
    EXPECT_EQ(m_room.MapName(), "__MAP_Garden");
}

// ---- renderer call-backs ----

TEST_F(RoomTest, PluginCallbacksDescribeSections) {
    AddVertices({{10, 50, 20}, {30, 60, 40}, {30, 70, 0}});
    CRecordingWall& wall = AddWall();
    wall.m_pnVertex = {0, 1};
    CRecordingFloor& floor = AddFloor();
    floor.m_pnVertex = {0, 1, 2};
    CRecordingCeiling& ceiling = AddCeiling();
    ceiling.m_pnVertex = {0, 1, 2};

    EXPECT_EQ(SurfaceVertexCountCB(nullptr), 0);
    // A wall stores two vertex indices but reports four corners, because each vertex is used once
    // at height 0 and once at its own height.
    EXPECT_EQ(SurfaceVertexCountCB(&wall), 4);
    EXPECT_EQ(SurfaceVertexCountCB(&floor), 3);
    // The three kinds share the value 511 and differ in one added bit, which tells the renderer
    // whether it has a wall, a floor or a ceiling.
    EXPECT_EQ(SurfaceFlagsCB(&wall), 511 | 0x10000);
    EXPECT_EQ(SurfaceFlagsCB(&floor), 511 | 0x20000);
    EXPECT_EQ(SurfaceFlagsCB(&ceiling), 511 | 0x40000);

    CVector v;
    // Sections hold vertex indices alone; the coordinates come from the current room. Without one
    // the call-back reports 0, while the count and the flags above need no room.
    EXPECT_EQ(SurfaceVertexCB(&wall, 0, &v), 0) << "no current room";
    g_pCurrentRoom = &m_room;
    struct Case { const CRoomSurface* s; int32_t i; int32_t ok; CVector expect; };
    // Wall corners 0 and 1 lie at height 0, and corners 2 and 3 repeat the same vertices at their
    // own heights. Vertex 2, (30, 70, 0), is flattened to (30, 0, 0) for the floor but keeps its
    // height for the ceiling. An index past the last corner or below 0 is refused.
    for (const Case& c : std::initializer_list<Case>{
             {&wall, 0, 1, {10, 0, 20}},
             {&wall, 1, 1, {30, 0, 40}},
             {&wall, 2, 1, {10, 50, 20}},
             {&wall, 3, 1, {30, 60, 40}},
             {&wall, 4, 0, {}},
             {&floor, 2, 1, {30, 0, 0}},
             {&ceiling, 2, 1, {30, 70, 0}},
             {&ceiling, -1, 0, {}}}) {
        SCOPED_TRACE(testing::Message() << c.s->m_nType << " " << c.i);
        v = CVector{-1, -1, -1};
        EXPECT_EQ(SurfaceVertexCB(c.s, c.i, &v), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(v.x, c.expect.x);
        EXPECT_EQ(v.y, c.expect.y);
        EXPECT_EQ(v.z, c.expect.z);
    }
    g_pCurrentRoom = nullptr;
}

// ---- creating ----

TEST_F(RoomTest, CreateBuildsSectionsInOrderAndMarksTheRoom) {
    // The second wall fails, yet the log shows that the floor and the ceiling are still built
    // after it and Create still returns 1.
    AddWall();
    AddWall(-1);
    AddFloor();
    AddCeiling();
    m_room.m_strName = "hall";
    EXPECT_EQ(m_room.Create(), 1) << "a failing wall only logs";
    EXPECT_EQ(m_log, (Calls{"Build wall 0 temp 0", "Build wall 1 temp 0", "Build floor 0 temp 0",
                            "Build ceiling 0 temp 0"}));
    EXPECT_TRUE(m_trace.Has("Vis failed for wall 1 room hall\n")) << m_trace.Text();
    EXPECT_EQ(m_room.m_bCreated, 1);
    EXPECT_EQ(m_shell.Calls().front(), "FreePaneBackground");
    // Searched for instead of compared by position, because Create makes other scene calls as
    // well.
    EXPECT_NE(std::find(m_scene.Calls().begin(), m_scene.Calls().end(), "ClearSceneParts 1 0"),
              m_scene.Calls().end());
    EXPECT_EQ(m_textures.TakeCalls(), Calls{"FreeUnusedTex"});
}

// A room drawn straight from its description holds palette indices; Create makes them the
// palette's colours, in the groups' own materials too, and leaves an RGB colour alone.
TEST_F(RoomTest, CreateResolvesThePaletteIndicesADescriptionLeft) {
    // The expected colour is obtained by resolving index 7 on a separate material, so the test
    // does not depend on what the palette holds.
    CMaterial entry;
    ASSERT_EQ(entry.SetPaletteIndex(7), 1);
    auto material = [](int32_t crColor, bool bIndex) {
        auto p = std::make_unique<CMaterial>();
        p->m_crColor = crColor;
        p->m_bPaletteIndex = bIndex;
        return p;
    };
    m_room.m_Materials.push_back(material(7, true));
    m_room.m_Materials.push_back(material(7, false));
    auto pDesc = std::make_shared<CPRGroupDesc>();
    pDesc->m_pMaterials.push_back(material(7, true));
    pDesc->m_pMaterials.push_back(material(-1, false));
    // Materials owned by a group description are not in the room's own list, so Create has to
    // visit them separately.
    m_room.m_GroupDescs[1] = pDesc;
    m_room.Create();
    EXPECT_EQ(m_room.m_Materials[0]->m_crColor, entry.m_crColor);
    EXPECT_FALSE(m_room.m_Materials[0]->m_bPaletteIndex);
    EXPECT_EQ(m_room.m_Materials[1]->m_crColor, 7) << "a dark red stays";
    EXPECT_EQ(pDesc->m_pMaterials[0]->m_crColor, entry.m_crColor);
    EXPECT_EQ(pDesc->m_pMaterials[1]->m_crColor, -1);
    // The first pass clears m_bPaletteIndex. Without that, a second Create would take the finished
    // colour for an index and look it up again.
    m_room.Create();
    EXPECT_EQ(m_room.m_Materials[0]->m_crColor, entry.m_crColor) << "resolved once";
}

TEST_F(RoomTest, AFailingFloorOrCeilingFailsCreateButLaterStepsRun) {
    for (bool bFloor : {true, false}) {
        SCOPED_TRACE(bFloor);
        CRoom room;
        CSectionLog log;
        if (bFloor)
            room.m_pFloors.push_back(std::make_unique<CRecordingFloor>(log, -1));
        else
            room.m_pCeilings.push_back(std::make_unique<CRecordingCeiling>(log, -1));
        room.m_nFloors = int32_t(room.m_pFloors.size());
        room.m_nCeilings = int32_t(room.m_pCeilings.size());
        room.m_pTriggers.push_back(std::make_unique<CTriggerArea>());
        room.m_nTriggers = 1;
        room.m_pSounds.push_back(std::make_unique<CSoundSource>());
        room.m_pSounds[0]->m_pszFile = "rain";
        room.m_nSounds = 1;
        // Unlike a wall, a failing floor or ceiling turns the result into 0. Triggers are still
        // registered, sounds still get a handle and m_bCreated is still set, so that flag means
        // Create has run, not that it succeeded.
        EXPECT_EQ(room.Create(), 0);
        EXPECT_EQ(room.m_nTriggerList, 1);
        EXPECT_NE(room.m_pSounds[0]->m_hSound, 0u);
        EXPECT_EQ(room.m_bCreated, 1);
    }
}

TEST_F(RoomTest, BoundsSkipFarVerticesWhateverTheirHeight) {
    // A vertex counts when x and z are within 95000 either way, limit included. The second and
    // third are dropped whole, so their heights 999 and -999 do not reach the bounds. The other
    // three give x -20 to 95000, y 1 to 5 and z -95000 to 20.
    AddVertices({{10, 5, 20}, {95000.5f, 999, 0}, {0, -999, -96000}, {95000, 1, 0},
                 {-20, 3, -95000}});
    m_room.Create();
    EXPECT_EQ(m_room.m_vMin.x, -20.0f);
    EXPECT_EQ(m_room.m_vMin.y, 1.0f);
    EXPECT_EQ(m_room.m_vMin.z, -95000.0f);
    EXPECT_EQ(m_room.m_vMax.x, 95000.0f);
    EXPECT_EQ(m_room.m_vMax.y, 5.0f);
    EXPECT_EQ(m_room.m_vMax.z, 20.0f);

    // Without vertices the bounds stay inverted, minimum above maximum, which code reading them
    // has to expect.
    CRoom empty;
    empty.Create();
    EXPECT_EQ(empty.m_vMin.x, FLT_MAX);
    EXPECT_EQ(empty.m_vMax.x, -FLT_MAX);
}

TEST_F(RoomTest, AnIllegalStartMovesToRegionZerosCentre) {
    AddRectRegion(m_room, 0, 0, 100, 60);
    m_room.m_vStart = CVector{40, 7, 30};
    m_room.Create();
    EXPECT_EQ(m_room.m_vStart.y, 7.0f) << "a start inside a region stays";
    // Checked before the bad start is tried, since the message would then be in the capture.
    EXPECT_FALSE(m_trace.Has("Illegal start pos!"));

    // No region holds (500, 500), so the start becomes the centre of the 100 by 60 region, (50,
    // 30). The height is reset to 0 and the old 7 is not kept.
    m_room.m_vStart = CVector{500, 7, 500};
    m_room.Create();
    EXPECT_TRUE(m_trace.Has("Illegal start pos!\n"));
    EXPECT_FLOAT_EQ(m_room.m_vStart.x, 50.0f);
    EXPECT_EQ(m_room.m_vStart.y, 0.0f);
    EXPECT_FLOAT_EQ(m_room.m_vStart.z, 30.0f);
}

// With no region there is no centre to fall back on, so the start returns to the mark for none.
TEST_F(RoomTest, WithoutRegionsTheStartIsCleared) {
    m_room.m_vStart = CVector{5, 0, 5};
    m_room.Create();
    EXPECT_TRUE(m_trace.Has("Illegal start pos!\n"));
    EXPECT_EQ(m_room.m_vStart.x, FLT_MAX);
}

TEST_F(RoomTest, TheFrustumIsTheRoomsOrTheScenesDefault) {
    m_scene.m_defaultFrustum = {-1, 1, -2, 2, 3, 4};
    m_room.m_adFrustum[0] = -5;
    m_room.m_adFrustum[1] = 5;
    m_room.m_adFrustum[2] = -6;
    m_room.m_adFrustum[3] = 6;
    m_room.m_adFrustum[4] = 7;
    m_room.m_adFrustum[5] = 8;
    // The room's own frustum is already filled in but m_bFrustum is still 0, so the first Create
    // has to send the scene's default. The second one, with the flag set, sends the room's values.
    m_room.Create();
    m_room.m_bFrustum = 1;
    m_room.Create();
    Calls frustums;
    for (const std::string& call : m_shell.Calls())
        if (call.rfind("SetProjectionFrustum", 0) == 0) frustums.push_back(call);
    EXPECT_EQ(frustums, (Calls{"SetProjectionFrustum -1 1 -2 2 3 4 1",
                               "SetProjectionFrustum -5 5 -6 6 7 8 1"}));
}

TEST_F(RoomTest, BackgroundIsAColourATextureOrNone) {
    struct Case { int32_t bPanorama, nColor; const char* pszTexture; int32_t expectIndex;
                  const char* expectCall; };
    // Within a panorama a colour other than -1 wins over the texture, which is used when the
    // colour is -1. Without a panorama both are ignored. The double space in two of the expected
    // calls is an empty texture name followed by height 0.
    for (const Case& c : std::initializer_list<Case>{
             {1, 5, "sky", 5, "SetBackground  0"},
             {1, -1, "sky", -1, "SetBackground sky 200"},
             {0, 5, "sky", -1, "SetBackground  0"}}) {
        SCOPED_TRACE(c.expectCall);
        // 99 is none of the expected results, so each case proves that Create wrote the index. Old
        // calls are dropped so that front() belongs to this case.
        m_scene.m_nBackgroundIndex = 99;
        m_scene.TakeCalls();
        m_room.m_bPanorama = c.bPanorama;
        m_room.m_nPanColor = c.nColor;
        m_room.m_strPanTexture = c.pszTexture;
        m_room.m_nPanHeight = 200;
        m_room.Create();
        EXPECT_EQ(m_scene.m_nBackgroundIndex, c.expectIndex);
        EXPECT_EQ(m_scene.Calls().front(), c.expectCall);
    }
}

TEST_F(RoomTest, ThePluginHearsOfTheBuffersOnlyWhileBound) {
    m_scene.Buffer(ESceneBuffer::Back).resize(6);
    m_scene.Buffer(ESceneBuffer::Fore).resize(2);
    m_room.Create();
    // rfind with position 0 returns 0 when the text starts with the given word, so the condition
    // holds when the call starts with neither.
    for (const std::string& call : m_scene.TakeCalls())
        EXPECT_TRUE(call.rfind("DelSide", 0) && call.rfind("AddPolyBuffer", 0)) << call;
    m_scene.m_bRendererBound = true;
    m_room.Create();
    Calls calls = m_scene.TakeCalls();
    // The old side is deleted before the buffers are handed over. The back buffer goes first as 1
    // with its 6 polygons, then the fore buffer as 0 with its 2.
    EXPECT_EQ(Calls(calls.end() - 3, calls.end()),
              (Calls{"DelSide 0", "AddPolyBuffer 1 6", "AddPolyBuffer 0 2"}));
}

TEST_F(RoomTest, CreateRegistersTriggersAndStartsSounds) {
    AddRectRegion(m_room, 0, 0, 100, 100);
    for (int i = 0; i < 2; ++i) {
        m_room.m_pTriggers.push_back(std::make_unique<CTriggerArea>());
        auto pSound = std::make_unique<CSoundSource>();
        pSound->m_pszFile = i ? "wind" : "fire";
        pSound->m_vPos = i ? CVector{500, 0, 0} : CVector{10, 0, 10};
        m_room.m_pSounds.push_back(std::move(pSound));
    }
    m_room.m_nTriggers = m_room.m_nSounds = 2;
    EXPECT_EQ(m_room.Create(), 1);
    EXPECT_EQ(m_room.m_nTriggerList, 2);
    EXPECT_EQ(m_room.m_ppTriggerList[1], m_room.m_pTriggers[1].get());
    // A source's region is looked up from its position. The second lies outside the region and
    // gets -1, yet it is still played.
    EXPECT_EQ(m_room.m_pSounds[0]->m_nRegion, 0);
    EXPECT_EQ(m_room.m_pSounds[1]->m_nRegion, -1);
    EXPECT_EQ(m_media.TakeCalls(),
              (Calls{"SoundFXCreateSound fire 1 0 1", "WavPlay 1 10 0 10",
                     "SoundFXCreateSound wind 1 0 1", "WavPlay 2 500 0 0"}));
    // Starting the sources again plays the existing handles 1 and 2 and creates nothing.
    EXPECT_EQ(m_room.StartSoundSources(), 1);
    EXPECT_EQ(m_media.TakeCalls(), (Calls{"WavPlay 1 10 0 10", "WavPlay 2 500 0 0"}));

    // Created again, each source gives its old sound back before it gets a new one.
    m_room.Create();
    Calls calls = m_media.TakeCalls();
    // Delete, create and play for each of the two sources make six calls.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(Calls(calls.begin(), calls.begin() + 2),
              (Calls{"SoundFXDeleteSound 1", "SoundFXCreateSound fire 1 0 1"}));
}

// ---- loading and leaving ----

TEST_F(RoomTest, LoadRoomCreatesALoadedRoom) {
    // The floor that fails makes Create return 0. LoadRoom passes that on even though the room
    // file was loaded, and no problem dialog appears, so 0 alone does not tell a failed load from
    // a failed build.
    AddFloor(-1);
    m_spaces.m_loadResult = ERoomLoad::Loaded;
    EXPECT_EQ(m_room.LoadRoom("hall"), 0) << "the result is Create's";
    EXPECT_EQ(m_room.m_bCreated, 1);
    int visited = 0;
    // Once there is a visited record for the room, the number passed with the load request changes
    // from 1 to 0.
    m_spaces.m_pVisited = reinterpret_cast<CSpaceRecord*>(&visited);
    m_room.LoadRoom("hall");
    EXPECT_EQ(m_spaces.Calls(), (Calls{"LoadRoom hall 1", "LoadRoom hall 0"}));
    EXPECT_TRUE(m_problems.Calls().empty());
}

// A room that cannot be opened is named in the dialog. For a damaged one the dialog carries no
// name, and the name goes to the trace instead. In both cases Create is not run, so m_bCreated
// stays 0.
TEST_F(RoomTest, LoadRoomTellsTheUserWhyItFailed) {
    struct Case { ERoomLoad nLoad; const char* expect; };
    for (auto [nLoad, expect] : std::initializer_list<Case>{
             {ERoomLoad::NotOpenable, "ProblemDlg 745 hall null null null"},
             {ERoomLoad::Damaged, "ProblemDlg 697 null null null null"}}) {
        SCOPED_TRACE(expect);
        m_spaces.m_loadResult = nLoad;
        EXPECT_EQ(m_room.LoadRoom("hall"), 0);
        EXPECT_EQ(m_problems.TakeCalls(), Calls{expect});
        EXPECT_EQ(m_room.m_bCreated, 0);
    }
    EXPECT_TRUE(m_trace.Has("Bad .ROM 'hall'\n"));
}

TEST_F(RoomTest, TheExitFunctionRunsOnceAndOnlyWhenStored) {
    m_spaces.m_nVisitors = 3;
    m_room.m_atomExitFunc = 41;
    m_script.m_sources = {41};
    m_room.m_bModified = 1;
    EXPECT_EQ(m_room.RunExitFunc(), 1);
    // The script store is asked first whether it holds the function, and the call follows only
    // then. The function gets two arguments, 0 and the number of visitors, here 3.
    EXPECT_EQ(m_script.TakeCalls(), (Calls{"IsSource 2 41", "CallFunction 41 2"}));
    ASSERT_EQ(m_script.m_args.size(), 1u);
    EXPECT_EQ(m_script.m_args[0], (std::vector<CPoly>{CPoly::Int(0), CPoly::Int(3)}));
    // The modified flag is cleared after the exit function, and m_bExitRun keeps a second call
    // from running it again.
    EXPECT_EQ(m_room.m_bModified, 0);
    EXPECT_EQ(m_room.m_bExitRun, 1);
    m_room.RunExitFunc();
    EXPECT_TRUE(m_script.TakeCalls().empty()) << "only once";

    CRoom notStored;
    notStored.m_atomExitFunc = 42;
    notStored.RunExitFunc();
    EXPECT_EQ(m_script.TakeCalls(), Calls{"IsSource 2 42"});
    // An exit function that is named but not stored still counts as dealt with. With no function
    // named at all, as below, the mark stays 0 and the store is not even asked.
    EXPECT_EQ(notStored.m_bExitRun, 1);

    CRoom none;
    none.RunExitFunc();
    EXPECT_TRUE(m_script.TakeCalls().empty());
    EXPECT_EQ(none.m_bExitRun, 0);
}

TEST_F(RoomTest, ThePendingStartRoutineRunsOnceAndClearsTheModifiedFlag) {
    m_room.m_atomInitFunc = 43;
    m_script.m_sources = {43};
    m_room.m_bModified = 1;
    m_room.RunInitFunc();
    // The start routine goes through the same store check but gets a single argument, 0, and
    // leaves m_bExitRun alone.
    EXPECT_EQ(m_script.TakeCalls(), (Calls{"IsSource 2 43", "CallFunction 43 1"}));
    ASSERT_EQ(m_script.m_args.size(), 1u);
    EXPECT_EQ(m_script.m_args[0], std::vector<CPoly>{CPoly::Int(0)});
    EXPECT_EQ(m_room.m_bModified, 0);
    EXPECT_EQ(m_room.m_bExitRun, 0) << "the exit function stays due";

    struct Case { uint32_t nAtom; Calls expect; };
    for (const auto& c : std::initializer_list<Case>{{44, Calls{"IsSource 2 44"}}, {0, Calls{}}}) {
        SCOPED_TRACE(c.nAtom);
        CRoom room;
        room.m_atomInitFunc = c.nAtom;
        room.m_bModified = 1;
        room.RunInitFunc();
        EXPECT_EQ(m_script.TakeCalls(), c.expect) << "nothing runs unless the store holds it";
        // The modified flag is cleared even when no routine runs, be it that the store lacks it or
        // that the atom is 0.
        EXPECT_EQ(room.m_bModified, 0);
    }
}

// The room has no exit function here, so the sprites are released whether or not there is a script
// to run; the bound renderer decides.
TEST_F(RoomTest, LeavingReleasesSpritesOnlyWhileThePluginIsBound) {
    m_room.RunExitFunc();
    EXPECT_TRUE(m_scene.TakeCalls().empty());
    m_scene.m_bRendererBound = true;
    m_room.RunExitFunc();
    EXPECT_EQ(m_scene.TakeCalls(), Calls{"ReleaseAllSprites"});
}

}  // namespace

namespace {

TEST(SceneViewTest, InitGivesTheDefaultWindowAndNoRegions) {
    SceneView view;
    // The first window field and the last region byte are dirtied, so Init must rewrite the window
    // and clear the region array to its end.
    view.m_dLeft = 5;
    view.m_abRegions[31] = 0x80;
    view.Init();
    EXPECT_EQ(view.m_dLeft, -0.02);
    EXPECT_EQ(view.m_dRight, 0.02);
    EXPECT_EQ(view.m_dBottom, -0.02);
    EXPECT_EQ(view.m_dTop, 0.02);
    EXPECT_EQ(view.m_dNear, 10.0);
    EXPECT_EQ(view.m_dFar, 25000.0);
    for (uint8_t b : view.m_abRegions) EXPECT_EQ(b, 0);
}

}  // namespace
