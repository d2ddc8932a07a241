/*
 * Builds a small room of real walls, a floor and a ceiling into a recording scene and checks the
 * entries as lines of text. The fixture's constructor makes the room and names its sections and
 * props by address, BuildAll runs the builds, and Line and Listing turn scene entries into text
 * with those names. One test compares the whole listing with a stored file; the others look at
 * temporary builds, abandoned walls, segments without length and checker colours. The tests refer
 * to the constructor's materials and walls by number, so the order in which it adds them matters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <memory>
#include <sstream>

#include "geometry/testing/SceneFake.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "rooms/tests/BuildTestUtil.h"
#include "script/runtime/RuntimeThread.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using roomstest::Num;

// A reference room: a tiled wall with a door and a window, a ZBUF wall with cull -1 in a plain
// colour, a stretched wall with a sloped top, a checker floor and a sloped four-vertex ceiling.
class BuildGoldenTest : public ::testing::Test {
protected:
    // The materials get the numbers 0 brick, 1 plain colour, 2 plaster, 3 checker. Tests pass 0, 1
    // and 3 as literals, so a new material belongs at the end.
    BuildGoldenTest() {
        m_room.m_strName = "ref";
        m_textures.AddSlot("brick", 64, 64, 16);
        m_textures.AddSlot("plaster", 128, 128, 16);
        int32_t nTiled = Material("brick", kMappingTiled, -1, 0, 64.0);
        int32_t nColour = Material("", kMappingTiled, 0x336699, 0, 1.0);
        int32_t nStretched = Material("plaster", kMappingStretched, -1, 0, 1.0);
        // The shift binds tighter than the or, so this is 7 | (9 << 8) = 0x907: entry 7 in the low
        // byte, entry 9 in the next.
        int32_t nChecker = Material("", kMappingTiled, -1, 7 | 9 << 8, 100.0);

        // Walls are given by their upper edge only; the lower edge lies at y 0, as the bound
        // marker in ASegmentOfLengthZeroEmitsNothing shows.
        CWall& tiled = Wall({{0, 250, 0}, {400, 250, 0}}, nTiled);
        tiled.m_anRegion[0] = 0;
        Prop<CDoor>(tiled, 50, 150, 0, 200);
        Prop<CWindow>(tiled, 250, 350, 100, 200);
        CWall& culled = Wall({{400, 250, 0}, {400, 250, 300}}, nColour);
        // This puts the wall's entries into the fore buffer, where the other sections go to the
        // back buffer.
        culled.m_bZBuf = 1;
        culled.m_nCull = -1;
        // Three points make two segments, the top falling from 250 to 150 and rising again.
        Wall({{400, 250, 300}, {200, 150, 300}, {0, 250, 300}}, nStretched);
        Section(m_room.m_pFloors, {{0, 0, 0}, {400, 0, 0}, {400, 0, 300}, {0, 0, 300}}, nChecker);
        Section(m_room.m_pCeilings,
                {{0, 250, 0}, {400, 250, 0}, {400, 300, 300}, {0, 300, 300}}, nColour);
        // The counts are taken once, here. Walls that a test adds later don't raise m_nWalls;
        // those tests call Build on the wall itself.
        m_room.m_nWalls = int32_t(m_room.m_pWalls.size());
        m_room.m_nFloors = int32_t(m_room.m_pFloors.size());
        m_room.m_nCeilings = int32_t(m_room.m_pCeilings.size());
    }
    int32_t Material(const std::string& strTexture, int32_t nMapping, int32_t crColor,
                     uint32_t nChecker, double dTile) {
        auto p = std::make_unique<CMaterial>();
        p->m_strTexture = strTexture;
        p->m_nMapping = nMapping;
        p->m_crColor = crColor;
        p->m_nChecker = nChecker;
        p->m_dTileU = p->m_dTileV = dTile;
        m_room.m_Materials.push_back(std::move(p));
        return int32_t(m_room.m_Materials.size() - 1);
    }
    // Each call appends fresh vertices, so sections never share an index even where their corners
    // coincide.
    std::vector<int32_t> Vertices(std::initializer_list<CVector> points) {
        std::vector<int32_t> out;
        for (const CVector& v : points) {
            out.push_back(int32_t(m_room.m_pVertices.size()));
            m_room.m_pVertices.push_back(v);
        }
        return out;
    }
    // The reference stays good when further walls are added, because the list holds pointers and
    // only those move.
    CWall& Wall(std::initializer_list<CVector> points, int32_t nMaterial) {
        auto p = std::make_unique<CWall>();
        p->m_pnVertex = Vertices(points);
        p->m_nMaterial = nMaterial;
        // The size is read before the wall is appended, so it equals the wall's index. The
        // constructor makes wall0 to wall2, and the first wall a test adds is wall3.
        m_names[p.get()] = "wall" + std::to_string(m_room.m_pWalls.size());
        m_room.m_pWalls.push_back(std::move(p));
        return *m_room.m_pWalls.back();
    }
    template <class T>
    void Section(std::vector<std::unique_ptr<T>>& list, std::initializer_list<CVector> points,
                 int32_t nMaterial) {
        auto p = std::make_unique<T>();
        p->m_pnVertex = Vertices(points);
        p->m_nMaterial = nMaterial;
        // The parentheses are needed: without them the number would be joined to "ceiling" only,
        // and floors would go without one.
        m_names[p.get()] = (p->m_nType == kSurfaceFloor ? "floor" : "ceiling") +
                           std::to_string(list.size());
        list.push_back(std::move(p));
    }
    template <class T>
    void Prop(CWall& wall, float l, float r, float b, float t) {
        auto p = std::make_shared<T>();
        p->m_fLeft = l;
        p->m_fRight = r;
        p->m_fBottom = b;
        p->m_fTop = t;
        m_names[p.get()] = p->m_nType == kPropDoor ? "door" : "window";
        wall.AddProp(p);
    }
    std::vector<CRoomSurface*> Sections() {
        std::vector<CRoomSurface*> out;
        for (auto& p : m_room.m_pWalls) out.push_back(p.get());
        for (auto& p : m_room.m_pFloors) out.push_back(p.get());
        for (auto& p : m_room.m_pCeilings) out.push_back(p.get());
        return out;
    }
    int32_t Index(const CRoomSurface* p) {
        for (auto* list : {&m_room.m_pWalls})
            for (size_t i = 0; i < list->size(); ++i)
                if ((*list)[i].get() == p) return int32_t(i);
        return 0;
    }

    static std::string Point(const CVector& p) {
        return "(" + Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + ")";
    }
    // Markers return from the switch; only a plain polygon breaks out of it and gets the long form
    // below.
    std::string Line(const CSceneEntry& e) {
        std::string begin = e.m_bBegin ? "begin" : "end";
        switch (e.m_nKind) {
        case ESceneEntry::SectionMarker:
            return "section " + begin + " " + m_names[e.m_pClient];
        case ESceneEntry::CullMarker: return std::string("cull ") + (e.m_bCull ? "1" : "0");
        case ESceneEntry::RegionMarker: {
            std::string text = "regions " + begin;
            // Only the begin marker lists its regions; the end marker is just the word.
            if (e.m_bBegin)
                for (int32_t n : e.m_anRegion) text += " " + std::to_string(n);
            return text;
        }
        case ESceneEntry::BoundMarker: {
            std::string text = "bound " + begin;
            if (e.m_bBegin)
                for (const CVector& p : e.m_poly.m_points) text += " " + Point(p);
            return text;
        }
        case ESceneEntry::PropMarker: return "prop " + begin + " " + m_names[e.m_pProp];
        case ESceneEntry::CustomPolygon: return "custom";
        case ESceneEntry::Polygon: break;
        }
        const CScenePolygon& p = e.m_poly;
        // Flags are printed in hex but texture or colour in decimal, so a colour 0x336699 reads as
        // 3368601. Changing this format invalidates the stored listing.
        char szHead[128];
        std::snprintf(szHead, sizeof szHead, "poly n %d flags 0x%x %s %d bright %d opac %d",
                      int(p.m_nVertices), unsigned(p.m_nFlags),
                      p.m_nFlags & kPolyTextured ? "tex" : "colour", int(p.m_nTexOrColor),
                      int(p.m_nBrightness), int(p.m_nOpacity));
        std::string text = szHead;
        for (int32_t i = 0; i < p.m_nVertices; ++i) {
            text += " " + Point(p.m_points[size_t(i)]);
            // Coordinates are printed only where the polygon has its own, which keeps their
            // absence visible in the listing.
            if (p.m_bHasUV)
                text += "[" + Num(p.m_uv[size_t(i)][0]) + " " + Num(p.m_uv[size_t(i)][1]) + "]";
        }
        return text;
    }
    std::string Listing() {
        std::string text;
        // The back buffer comes first, and numbering starts at 0 again for the fore buffer.
        // Temporary entries aren't listed.
        for (auto [nBuffer, pszName] : {std::pair{ESceneBuffer::Back, "back"},
                                        std::pair{ESceneBuffer::Fore, "fore"}}) {
            const std::vector<CSceneEntry>& entries = m_scene.Buffer(nBuffer);
            for (size_t i = 0; i < entries.size(); ++i)
                text += std::string(pszName) + " " + std::to_string(i) + " " + Line(entries[i]) +
                        "\n";
        }
        return text;
    }
    // Returns void because ASSERT_EQ demands it. A failed assertion leaves this function only, not
    // the test that called it.
    void BuildAll(int32_t bTemp) {
        for (size_t i = 0; i < m_room.m_pWalls.size(); ++i)
            ASSERT_EQ(m_room.m_pWalls[i]->Build(bTemp, &m_room, int32_t(i)), 0);
        for (size_t i = 0; i < m_room.m_pFloors.size(); ++i)
            ASSERT_EQ(m_room.m_pFloors[i]->Build(bTemp, &m_room, int32_t(i)), 0);
        for (size_t i = 0; i < m_room.m_pCeilings.size(); ++i)
            ASSERT_EQ(m_room.m_pCeilings[i]->Build(bTemp, &m_room, int32_t(i)), 0);
    }

    roomstest::CTraceLogCapture m_trace;
    toolkittest::CProblemDlgFake m_problems;
    geometrytest::CSceneFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
    // Keyed by bare address. Looking up an unknown address adds an empty name, so such an entry
    // shows in a listing as a line without a name.
    std::map<const void*, std::string> m_names;
    // Declared after the fakes, so the room is destroyed while they still exist.
    CRoom m_room;
};

// The comparison is exact text, order and numbering included. Coordinates pass through Num, so
// differences beyond six significant digits, or between values closer to zero than 0.0005, don't
// show.
TEST_F(BuildGoldenTest, ReferenceRoomGivesTheCheckedInStream) {
    BuildAll(0);
    std::string strActual = Listing();
    std::ifstream in(std::string(TESS_ROOMS_TEST_DATA) + "/reference-room-build.txt");
    ASSERT_TRUE(in) << "golden listing missing";
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(strActual, golden.str());
}

TEST_F(BuildGoldenTest, TemporaryBuildsRepeatEachSectionsPolygons) {
    BuildAll(0);
    for (CRoomSurface* pSection : Sections()) {
        SCOPED_TRACE(m_names[pSection]);
        // The section's polygon range counts within the buffer it was built into, so the right
        // buffer has to be picked first.
        ESceneBuffer nBuffer = pSection->m_bZBuf ? ESceneBuffer::Fore : ESceneBuffer::Back;
        const std::vector<CSceneEntry>& built = m_scene.Buffer(nBuffer);
        ASSERT_GE(pSection->m_nFirstPoly, 0);
        ASSERT_LT(pSection->m_nLastPoly, int32_t(built.size()));
        std::vector<std::string> expect;
        // Both ends of the range belong to it: first 3 and last 5 give three entries.
        for (int32_t i = pSection->m_nFirstPoly; i <= pSection->m_nLastPoly; ++i)
            expect.push_back(Line(built[size_t(i)]));
        int32_t nFirst = pSection->m_nFirstPoly, nLast = pSection->m_nLastPoly;
        ASSERT_EQ(pSection->Build(1, &m_room, pSection->m_nIndex), 0);
        std::vector<std::string> temp;
        // The test doesn't empty the temporary buffer between sections, so the lists match only if
        // each temporary build starts it anew.
        for (const CSceneEntry& e : m_scene.Buffer(ESceneBuffer::Temp)) temp.push_back(Line(e));
        EXPECT_EQ(temp, expect);
        EXPECT_EQ(pSection->m_nFirstPoly, nFirst) << "a temporary build keeps the range";
        EXPECT_EQ(pSection->m_nLastPoly, nLast);
    }
}

// Two ways to give up, both returning -1. A wall only 0.0005 long has already opened its section
// and must close it, leaving a begin and an end; a wall without vertices stops before it writes
// anything.
TEST_F(BuildGoldenTest, AbandonedWallsCloseTheirSection) {
    CWall& close = Wall({{0, 100, 500}, {0.0005f, 100, 500}}, 0);
    EXPECT_EQ(close.Build(0, &m_room, 3), -1);
    // This refers to the live buffer, so the size check at the end also sees whatever the second
    // wall might add.
    const std::vector<CSceneEntry>& back = m_scene.Buffer(ESceneBuffer::Back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(Line(back[0]), "section begin wall3");
    EXPECT_EQ(Line(back[1]), "section end wall3");
    CWall& bare = Wall({}, 0);
    EXPECT_EQ(bare.Build(0, &m_room, 4), -1);
    EXPECT_EQ(back.size(), 2u);
}

TEST_F(BuildGoldenTest, ASegmentOfLengthZeroEmitsNothing) {
    CWall& wall = Wall({{0, 100, 500}, {0, 200, 500}, {300, 100, 500}}, 1);
    ASSERT_EQ(wall.Build(0, &m_room, 3), 0);
    std::vector<std::string> lines;
    for (const CSceneEntry& e : m_scene.Buffer(ESceneBuffer::Back)) lines.push_back(Line(e));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], "bound begin (0 100 500) (0 200 500) (0 0 500) (0 0 500)");
    EXPECT_EQ(lines[2], "bound end");
    EXPECT_EQ(lines[4].substr(0, 10), "poly n 4 f");
}

TEST_F(BuildGoldenTest, CheckerWallsTakeOneColourForTheWholeBuild) {
    CWall& wall = Wall({{0, 300, 500}, {300, 300, 500}}, 3);
    wall.AddProp(std::make_shared<CWindow>(CPropRect{100, 100, 100, 100}));
    std::set<int32_t> seen;
    for (uint32_t nSeed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        // The colour is drawn at random, so a fixed seed before each build makes the run
        // repeatable. The buffer is emptied as well, or colours of earlier seeds would be counted
        // with this one's.
        CurrentRuntimeThread().m_randSeed = nSeed;
        m_scene.Buffer(ESceneBuffer::Back).clear();
        ASSERT_EQ(wall.Build(0, &m_room, 3), 0);
        std::set<int32_t> colours;
        for (const CScenePolygon& p : roomstest::Polygons(m_scene, ESceneBuffer::Back))
            colours.insert(p.m_nTexOrColor);
        EXPECT_EQ(colours.size(), 1u);
        seen.insert(colours.begin(), colours.end());
    }
    EXPECT_EQ(seen, (std::set<int32_t>{0xC0C0C0, 0xF0CAA6})) << "both checker colours occur";
}

}  // namespace
