/*
 * Builds floors and ceilings into a recording scene and checks how they are cut into polygons,
 * coloured and given texture coordinates. The fixture adds sections and materials to a room, and
 * the tests either run a whole Build or call single steps such as PolygonizeSection and AddPolygon
 * with their own points. Results are read back from the scene's buffers, mostly as ground corners
 * in text form, so the order of polygons and of their corners is checked too. Refused input is
 * checked through return values and the trace log.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>

#include "geometry/testing/SceneFake.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "rooms/tests/BuildTestUtil.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using roomstest::GroundCorners;
using roomstest::Polygons;
using Texts = std::vector<std::string>;

// Colours of palette entries 7 and 9 as the scene takes them (red low).
constexpr int32_t kEntry7 = 0xC0C0C0;
// Red is the low byte: here red is 0xA6, green 0xCA and blue 0xF0.
constexpr int32_t kEntry9 = 0xF0CAA6;

class FloorBuildTest : public ::testing::Test {
protected:
    // Appends the outline as new room vertices and files the section in the list for its type. The
    // room's section counts are not updated; the tests call Build on the returned section.
    template <class T = CFloor>
    T& Section(std::initializer_list<CVector> outline) {
        auto p = std::make_unique<T>();
        for (const CVector& v : outline) {
            p->m_pnVertex.push_back(int32_t(m_room.m_pVertices.size()));
            m_room.m_pVertices.push_back(v);
        }
        // Taken before the pointer is moved into the list. The section itself stays where it is,
        // so the reference remains good.
        T& section = *p;
        if constexpr (std::is_same_v<T, CCeiling>)
            m_room.m_pCeilings.push_back(std::move(p));
        else
            m_room.m_pFloors.push_back(std::move(p));
        return section;
    }
    // By default there is no checker and a tile size of 1. The texture name stays unset, so these
    // materials are plain colours or checkers.
    int32_t Material(int32_t crColor, uint32_t nChecker = 0, double dTile = 1.0) {
        auto p = std::make_unique<CMaterial>();
        p->m_crColor = crColor;
        p->m_nChecker = nChecker;
        p->m_dTileU = p->m_dTileV = dTile;
        m_room.m_Materials.push_back(std::move(p));
        return int32_t(m_room.m_Materials.size() - 1);
    }
    // Heights are dropped here; a test that cares for them has to read the polygons themselves.
    Texts Back() {
        Texts out;
        for (const CScenePolygon& p : Polygons(m_scene, ESceneBuffer::Back))
            out.push_back(GroundCorners(p));
        return out;
    }
    // The polygons wholly inside [0, 200] x [0, 200].
    Texts InFirstCell() {
        Texts out;
        for (const CScenePolygon& p : Polygons(m_scene, ESceneBuffer::Back)) {
            bool bIn = true;
            for (int32_t i = 0; i < p.m_nVertices; ++i) {
                const CVector& v = p.m_points[size_t(i)];
                // The edges count as inside, so pieces that touch 200 are kept. One corner beyond
                // an edge drops the whole polygon.
                bIn = bIn && v.x >= 0 && v.x <= 200 && v.z >= 0 && v.z <= 200;
            }
            if (bIn) out.push_back(GroundCorners(p));
        }
        return out;
    }

    roomstest::CTraceLogCapture m_trace;
    toolkittest::CProblemDlgFake m_problems;
    geometrytest::CSceneFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
    CRoom m_room;
};

// Pieces are quads as far as possible. With corners numbered from 0, six give 0 1 2 3 and then 5 0
// 3 4; five give 0 1 2 3 and a last triangle 0 3 4.
TEST_F(FloorBuildTest, OutlinesAreCutIntoAFanOfPieces) {
    struct Case { const char* pszCase; std::initializer_list<CVector> outline; Texts polys; };
    for (const Case& c : std::initializer_list<Case>{
             {"six",
              {{0, 0, 0}, {200, 0, 0}, {300, 0, 100}, {200, 0, 200}, {0, 0, 200}, {-100, 0, 100}},
              {"(0 0) (200 0) (300 100) (200 200)", "(-100 100) (0 0) (200 200) (0 200)"}},
             {"five",
              {{0, 0, 0}, {200, 0, 0}, {300, 0, 100}, {200, 0, 200}, {0, 0, 200}},
              {"(0 0) (200 0) (300 100) (200 200)", "(0 0) (200 200) (0 200)"}}}) {
        SCOPED_TRACE(c.pszCase);
        // The scene keeps what earlier cases built, so it is emptied for each case.
        m_scene.Buffer(ESceneBuffer::Back).clear();
        CFloor& floor = Section(c.outline);
        floor.m_nMaterial = Material(0x0000FF);
        EXPECT_EQ(floor.Build(0, &m_room, 0), 0);
        EXPECT_EQ(Back(), c.polys);
        for (const CScenePolygon& p : Polygons(m_scene, ESceneBuffer::Back)) {
            EXPECT_EQ(p.m_nTexOrColor, 0x0000FF);
            EXPECT_EQ(p.m_nFlags, 0u);
        }
    }
}

// The tile size of 1 has no effect here: without a texture or checker the piece isn't divided,
// however large it is.
TEST_F(FloorBuildTest, APlainColourIsOneCellPerPiece) {
    CFloor& floor = Section({{0, 0, 0}, {5000, 0, 0}, {5000, 0, 5000}, {0, 0, 5000}});
    floor.m_nMaterial = Material(0x00FF00);
    EXPECT_EQ(floor.Build(0, &m_room, 0), 0);
    EXPECT_EQ(Back(), (Texts{"(0 0) (5000 0) (5000 5000) (0 5000)"}));
    EXPECT_FLOAT_EQ(floor.m_fMaxX, 5000.0f);
    EXPECT_EQ(floor.m_pOutline2D.size(), 4u);
}

// 300 by 200 at a tile size of 100 gives three columns of two cells. Cells whose column and row
// add up to an even number take entry 9, the others entry 7: (0, 0) is 9, (0, 1) and (1, 0) are 7,
// (1, 1) is 9 again.
TEST_F(FloorBuildTest, CheckerCellsAlternateBothWays) {
    CFloor& floor = Section({{0, 0, 0}, {300, 0, 0}, {300, 0, 200}, {0, 0, 200}});
    floor.m_nMaterial = Material(-1, 7 | 9 << 8, 100.0);
    EXPECT_EQ(floor.Build(0, &m_room, 0), 0);
    std::vector<CScenePolygon> polys = Polygons(m_scene, ESceneBuffer::Back);
    ASSERT_EQ(polys.size(), 6u);
    // Column by column; cell (0, 0) takes the second colour.
    const int32_t expect[6] = {kEntry9, kEntry7, kEntry7, kEntry9, kEntry9, kEntry7};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(polys[i].m_nTexOrColor, expect[i]) << i;
    EXPECT_EQ(GroundCorners(polys[1]), "(0 100) (100 100) (100 200) (0 200)");
    // Whole cells without extents take the default coordinates.
    EXPECT_EQ(polys[0].m_uv, (std::array<std::array<float, 2>, 4>{{{1, 0}, {0, 0}, {0, 1}, {1, 1}}}));
}

// The case names give the number of corners left once the piece is clipped to the cell from 0 to
// 200. The triangle of the first case loses its tips and keeps (0, 0), (200, 0), (200, 100), (100,
// 200) and (0, 200): a quad and a triangle. Six corners give two quads, seven give two quads and a
// triangle.
TEST_F(FloorBuildTest, ClippedCellsAreTriangulatedByTheirPointCount) {
    CFloor& floor = Section({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
    // PolygonizeSection is called without Build, so the test sets the room, colour and mapping
    // itself. The section's own small outline plays no part; the piece is passed in.
    floor.m_pRoom = &m_room;
    floor.m_crColor = 0x0000FF;
    floor.m_nMapping = kMappingTiled;
    struct Case { const char* pszCase; std::vector<CVector> piece; Texts polys; };
    for (const Case& c : std::initializer_list<Case>{
             {"five", {{0, 0, 0}, {300, 0, 0}, {0, 0, 300}},
              {"(0 0) (200 0) (200 100) (100 200)", "(0 0) (100 200) (0 200)"}},
             {"six", {{300, 0, 0}, {0, 0, 300}, {-100, 0, 200}, {200, 0, -100}},
              {"(0 100) (100 0) (200 0) (200 100)", "(0 100) (200 100) (100 200) (0 200)"}},
             {"seven", {{125, 0, -25}, {225, 0, 75}, {-100, 0, 400}, {-200, 0, 300}},
              {"(0 100) (100 0) (150 0) (200 50)", "(0 100) (200 50) (200 100) (0 200)",
               "(0 200) (200 100) (100 200)"}}}) {
        SCOPED_TRACE(c.pszCase);
        m_scene.Buffer(ESceneBuffer::Back).clear();
        // The cell is 200 by 200. The two -FLT_MAX arguments stand for no extents, so coordinates
        // would follow the cell.
        EXPECT_EQ(floor.PolygonizeSection(0, 0, 1, int32_t(c.piece.size()), c.piece.data(), 0, 0,
                                          200, 200, -FLT_MAX, -FLT_MAX),
                  0);
        EXPECT_EQ(InFirstCell(), c.polys);
    }

    // Eight points: a diamond cutting every corner is logged and left open.
    m_scene.Buffer(ESceneBuffer::Back).clear();
    // Its edges cross each side of the cell at 40 and 160, which makes eight corners. The tips
    // reach into the neighbouring cells, so only the first cell is expected to be empty.
    const CVector diamond[4] = {{100, 0, -60}, {260, 0, 100}, {100, 0, 260}, {-60, 0, 100}};
    floor.PolygonizeSection(0, 0, 1, 4, diamond, 0, 0, 200, 200, -FLT_MAX, -FLT_MAX);
    EXPECT_TRUE(InFirstCell().empty());
    EXPECT_TRUE(m_trace.Has("Polygonize with 8 missing!\n"));
}

TEST_F(FloorBuildTest, ClippedCoordinatesFollowTheCellOrTheExtents) {
    CFloor& floor = Section({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
    floor.m_pRoom = &m_room;
    floor.m_nTexture = m_textures.AddSlot("tile", 64, 64, 16);
    ScenePort()->AddTexRef(floor.m_nTexture);
    // The long side runs along x + z = 300 and cuts the cell at (200, 100) and (100, 200), the
    // corners 2 and 3 checked below.
    const CVector piece[3] = {{0, 0, 0}, {300, 0, 0}, {0, 0, 300}};
    floor.PolygonizeSection(0, 0, 1, 3, piece, 0, 0, 200, 200, -FLT_MAX, -FLT_MAX);
    std::vector<CScenePolygon> polys = Polygons(m_scene, ESceneBuffer::Back);
    ASSERT_FALSE(polys.empty());
    // (200, 100) on the cell's right edge: u 0; v half way.
    EXPECT_EQ(GroundCorners(polys[0]), "(0 0) (200 0) (200 100) (100 200)");
    // u runs against x: 1 - 200 / 200 = 0 here, and 1 at x 0. v runs with z: 100 / 200 = 0.5.
    EXPECT_FLOAT_EQ(polys[0].m_uv[2][0], 0.0f);
    EXPECT_FLOAT_EQ(polys[0].m_uv[2][1], 0.5f);
    EXPECT_FLOAT_EQ(polys[0].m_uv[3][1], 1.0f) << "on the far edge";
    EXPECT_FLOAT_EQ(polys[0].m_uv[0][0], 1.0f);

    m_scene.Buffer(ESceneBuffer::Back).clear();
    // With extents of 400 the same corners are measured against 400 instead of the cell's 200, so
    // the texture spans more than one cell.
    floor.PolygonizeSection(0, 0, 1, 3, piece, 0, 0, 200, 200, 400, 400);
    polys = Polygons(m_scene, ESceneBuffer::Back);
    ASSERT_FALSE(polys.empty());
    EXPECT_FLOAT_EQ(polys[0].m_uv[2][0], 0.5f);   // 1 - 200 / 400
    EXPECT_FLOAT_EQ(polys[0].m_uv[2][1], 0.25f);  // 100 / 400
    EXPECT_EQ(polys[0].m_nFlags & kPolyTextured, kPolyTextured);
}

TEST_F(FloorBuildTest, CeilingsTakeTheirHeightsFromThePlaneAndNeedFourVertices) {
    // The plane rises with z as y = 300 + z, from 300 at z 0 to 400 at z 100.
    CCeiling& ceiling = Section<CCeiling>(
        {{0, 300, 0}, {100, 300, 0}, {100, 400, 100}, {0, 400, 100}});
    ceiling.m_nMaterial = Material(0x0000FF);
    EXPECT_EQ(ceiling.Build(0, &m_room, 0), 0);
    std::vector<CScenePolygon> polys = Polygons(m_scene, ESceneBuffer::Back);
    ASSERT_EQ(polys.size(), 1u);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(polys[0].m_points[size_t(i)].y, 300 + polys[0].m_points[size_t(i)].z);
    // The bound marker is the ceiling's own quad.
    const std::vector<CSceneEntry>& back = m_scene.Buffer(ESceneBuffer::Back);
    // The bound marker is read at index 1, so there must be at least two entries before it is
    // touched.
    ASSERT_GE(back.size(), 2u);
    EXPECT_EQ(back[1].m_nKind, ESceneEntry::BoundMarker);
    EXPECT_FLOAT_EQ(back[1].m_poly.m_points[2].y, 400.0f);

    m_scene.Buffer(ESceneBuffer::Back).clear();
    // A fifth vertex makes Build log the refusal and write no entry at all, not even markers. It
    // still returns 0, so the log is the only sign.
    CCeiling& five = Section<CCeiling>(
        {{0, 300, 0}, {100, 300, 0}, {150, 300, 50}, {100, 300, 100}, {0, 300, 100}});
    EXPECT_EQ(five.Build(0, &m_room, 1), 0);
    EXPECT_TRUE(m_scene.Buffer(ESceneBuffer::Back).empty());
    EXPECT_TRUE(m_trace.Has("This version doesn't allow ceiling sections with > 4 vertices!"));
    EXPECT_TRUE(m_trace.Has("Wall"));
}

TEST_F(FloorBuildTest, EmptySectionsAndRefusedPolygons) {
    // No vertices is no error: Build returns 0 and logs the section's index, the 2 passed in, with
    // a vertex count of 0.
    CFloor& empty = Section({});
    EXPECT_EQ(empty.Build(0, &m_room, 2), 0);
    EXPECT_TRUE(m_trace.Has("FC 2 type 2 nVert 0\n"));
    EXPECT_TRUE(m_scene.Buffer(ESceneBuffer::Back).empty());

    CFloor& floor = Section({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
    floor.m_crColor = 0x0000FF;
    // The two triangles differ only in one x: 95001 is refused with -1, while 95000 is still
    // accepted.
    const CVector far[3] = {{0, 0, 0}, {95001, 0, 0}, {0, 0, 100}};
    EXPECT_EQ(floor.AddPolygon(0, 3, far, nullptr), -1);
    const CVector near[3] = {{0, 0, 0}, {95000, 0, 0}, {0, 0, 100}};
    // The first argument 1 sends the polygon to the temporary buffer, as it does for Build.
    EXPECT_EQ(floor.AddPolygon(1, 3, near, nullptr), 0);
    EXPECT_EQ(Polygons(m_scene, ESceneBuffer::Temp).size(), 1u);
}

TEST_F(FloorBuildTest, SortByAngleKeepsTheFirstOfEqualAngles) {
    // Seen from (0, 0), both (100, 100) and (50, 50) lie at 45 degrees. Only the one that comes
    // first in the input is kept, whatever its distance, so five points become four.
    CVector points[5] = {{100, 0, 100}, {0, 0, 0}, {100, 0, 0}, {50, 0, 50}, {0, 0, 100}};
    // Each point carries its input place, counted from 1, as both coordinates. (100, 100) came
    // first and ends at index 2, so uv[4] must be 1.
    float uv[10] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
    // (50, 50) lies on the way to (100, 100) and comes later: the first found stays.
    EXPECT_EQ(SortPolygonByAngle(5, points, uv), 4);
    Texts order;
    for (int i = 0; i < 4; ++i)
        order.push_back(roomstest::Num(points[i].x) + " " + roomstest::Num(points[i].z));
    EXPECT_EQ(order, (Texts{"0 0", "100 0", "100 100", "0 100"}));
    EXPECT_EQ(uv[2 * 2], 1.0f) << "coordinates move with their points";
}

}  // namespace
