/*
 * Checks how a wall is cut into polygons and how these get their texture coordinates. The
 * fixture's wall emits into the back buffer of a fake scene, and the tests read the polygons back
 * as corner or rectangle texts. EmitTiled repeats a texture from the wall's start, EmitStretched
 * lays one over a given length and height, CutOpenings splits a rectangle around the props, and a
 * sloped top clips the cells. The buffer keeps growing between calls, so loops that expect exact
 * polygons clear it for each case.
 */
#include <gtest/gtest.h>

#include <memory>

#include "geometry/testing/SceneFake.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "rooms/tests/BuildTestUtil.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"

namespace {

using roomstest::Num;
using roomstest::Polygons;
using roomstest::Sorted;
using roomstest::WallCorners;
using roomstest::WallRect;
using Texts = std::vector<std::string>;

// A wall along x from the origin, so that a position along it is its x; emitting into the back
// buffer as a normal build of a wall without ZBUF does.
class WallBuildTest : public ::testing::Test {
protected:
    WallBuildTest() {
        m_wall.m_pRoom = &m_room;
        m_wall.m_fDX = 1.0f;
        m_wall.m_fLength = 1000.0f;
        m_wall.m_fHeight = 300.0f;
        m_wall.m_nBrightness = 20;
        m_wall.m_crColor = 0x123456;
    }
    void Texture(int32_t nWidth, int32_t nHeight) {
        m_wall.m_nTexture = m_textures.AddSlot("brick", nWidth, nHeight, 16);
        ScenePort()->AddTexRef(m_wall.m_nTexture);
        m_wall.m_fTexW = float(nWidth);
        m_wall.m_fTexH = float(nHeight);
    }
    std::vector<CScenePolygon> Back() { return Polygons(m_scene, ESceneBuffer::Back); }
    void AddProp(float l, float r, float b, float t) {
        auto pProp = std::make_shared<CWindow>();
        pProp->m_fLeft = l;
        pProp->m_fRight = r;
        pProp->m_fBottom = b;
        pProp->m_fTop = t;
        m_wall.AddProp(pProp);
    }
    // The top line is y = fY0 + (s - fS0) x fSlope, with s the position along the wall.
    void Slope(float fS0, float fY0, float fSlope) {
        m_wall.m_bSloped = 1;
        m_wall.m_fS0 = fS0;
        m_wall.m_fY0 = fY0;
        m_wall.m_fSlope = fSlope;
    }

    geometrytest::CSceneFake m_scene;
    sysfunctest::CTexManHooksFake m_textures;
    CRoom m_room;
    CWall m_wall;
};

// u at the corner of a polygon at position s and height y.
float UAt(const CScenePolygon& poly, float s, float y) {
    // Corners are found by place, not by index, because a negative cull changes their order.
    for (int32_t i = 0; i < poly.m_nVertices; ++i)
        if (std::fabs(poly.m_points[size_t(i)].x - s) < 0.01f &&
            std::fabs(poly.m_points[size_t(i)].y - y) < 0.01f)
            return poly.m_uv[size_t(i)][0];
    ADD_FAILURE() << "no corner at " << s << " " << y;
    return -1.0f;
}

TEST_F(WallBuildTest, TilesAlignToTheWallStartAndTheFloor) {
    Texture(256, 128);
    m_wall.m_bZBuf = 1;  // ZBUF with cull 0: u as computed
    // Tile borders are multiples of 256 from the wall's start, not from 100: the cuts fall at 256
    // and 512, giving pieces 156, 256 and 88 wide.
    EXPECT_EQ(m_wall.EmitTiled(100, 600, 0, 100, 256, 128), 3);
    std::vector<CScenePolygon> polys = Back();
    ASSERT_EQ(polys.size(), 3u);
    EXPECT_EQ(WallCorners(polys[0]), "(256 100) (100 100) (100 0) (256 0)");
    EXPECT_EQ(WallCorners(polys[1]), "(512 100) (256 100) (256 0) (512 0)");
    EXPECT_EQ(WallCorners(polys[2]), "(600 100) (512 100) (512 0) (600 0)");
    struct Case { size_t i; float u0, u1; };
    // u is the place within the tile: the first piece starts at 100 / 256 = 0.39, and the last
    // ends 600 - 512 = 88 into its tile. Corners run right top, left top, left bottom, right
    // bottom.
    for (auto [i, u0, u1] : std::initializer_list<Case>{
             {0, 100.0f / 256, 1.0f}, {1, 0.0f, 1.0f}, {2, 0.0f, 88.0f / 256}}) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(polys[i].m_uv[1][0], u0);  // left top
        EXPECT_FLOAT_EQ(polys[i].m_uv[0][0], u1);  // right top
        // v counts from the floor: 100 of 128 at the top, 0 at the bottom.
        EXPECT_FLOAT_EQ(polys[i].m_uv[0][1], 100.0f / 128);
        EXPECT_FLOAT_EQ(polys[i].m_uv[2][1], 0.0f);
        EXPECT_TRUE(polys[i].m_bHasUV);
        EXPECT_EQ(polys[i].m_nFlags & kPolyTextured, kPolyTextured);
        EXPECT_EQ(polys[i].m_nTexOrColor, m_wall.m_nTexture);
        EXPECT_EQ(polys[i].m_nOpacity, 100);
    }
}

TEST_F(WallBuildTest, RowsEndWhereTheRectangleEndsAndTinyRestsAreDropped) {
    Texture(64, 128);
    m_wall.m_bZBuf = 1;
    // Rows 0..128, 128..200; the 0.0005 beyond 64 makes no column.
    EXPECT_EQ(m_wall.EmitTiled(0, 64.0005f, 0, 200, 64, 128), 2);
    std::vector<CScenePolygon> polys = Back();
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_EQ(WallRect(polys[0]), "0..64 x 0..128");
    EXPECT_EQ(WallRect(polys[1]), "0..64 x 128..200");
    // The second row starts a new tile at 128, so its top lies 200 - 128 = 72 into it.
    EXPECT_FLOAT_EQ(polys[1].m_uv[0][1], 72.0f / 128);
}

TEST_F(WallBuildTest, MirroringOfTiledAndStretchedCoordinates) {
    Texture(1000, 300);
    // u at the wall's start (position 0, top) before mirroring: tiled 0, stretched 1.
    struct Case { int32_t bZBuf, nCull; bool bTiledMirrored, bStretchedMirrored; };
    // Without ZBUF, tiled u is mirrored for cull 0 and 1. With ZBUF it is mirrored for cull -1,
    // and stretched u for cull 1.
    for (auto [bZBuf, nCull, bTiled, bStretched] : std::initializer_list<Case>{
             {0, 0, true, false}, {0, 1, true, false}, {1, -1, true, false},
             {1, 0, false, false}, {1, 1, false, true}}) {
        SCOPED_TRACE(testing::Message() << "zbuf " << bZBuf << " cull " << nCull);
        m_wall.m_bZBuf = bZBuf;
        m_wall.m_nCull = nCull;
        m_scene.Buffer(ESceneBuffer::Back).clear();
        m_wall.EmitTiled(0, 500, 0, 300, 1000, 300);
        m_wall.EmitStretched(0, 500, 0, 300, 1000, 300, m_wall.m_nTexture, 1000, 300, 0);
        std::vector<CScenePolygon> polys = Back();
        ASSERT_EQ(polys.size(), 2u);
        EXPECT_FLOAT_EQ(UAt(polys[0], 0, 300), bTiled ? 1.0f : 0.0f);
        // Position 500 is the middle of 1000, and mirroring leaves 0.5 where it is.
        EXPECT_FLOAT_EQ(UAt(polys[0], 500, 300), bTiled ? 0.5f : 0.5f);
        EXPECT_FLOAT_EQ(UAt(polys[1], 0, 300), bStretched ? 0.0f : 1.0f);
        // Negative cull reverses the winding.
        EXPECT_EQ(WallCorners(polys[1]), nCull < 0 ? "(500 0) (0 0) (0 300) (500 300)"
                                                    : "(500 300) (0 300) (0 0) (500 0)");
    }
}

TEST_F(WallBuildTest, StretchedCellsAndRotation) {
    Texture(64, 64);
    // Cells of 128 x 100 from 0: the last column and row end at the rectangle.
    EXPECT_EQ(m_wall.EmitStretched(0, 300, 0, 150, 128, 100, m_wall.m_nTexture, 1000, 300, 0), 6);
    Texts rects;
    for (const CScenePolygon& p : Back()) rects.push_back(WallRect(p));
    EXPECT_EQ(rects, (Texts{"0..128 x 0..100", "0..128 x 100..150", "128..256 x 0..100",
                            "128..256 x 100..150", "256..300 x 0..100", "256..300 x 100..150"}));
    // u = 1 - s / length, v = y / height; rotation 1 maps (u, v) to (v, 1 - u).
    const CScenePolygon first = Back().at(0);
    // Corner 0 is the right top one, at s 128 and y 100: u = 1 - 0.128 = 0.872, v = 0.333.
    EXPECT_FLOAT_EQ(first.m_uv[0][0], 1.0f - 128.0f / 1000);
    EXPECT_FLOAT_EQ(first.m_uv[0][1], 100.0f / 300);
    m_scene.Buffer(ESceneBuffer::Back).clear();
    // The rotation sits in the flags from bit 9 up; 1 turns (0.872, 0.333) into (0.333, 0.128).
    m_wall.EmitStretched(0, 128, 0, 100, 128, 100, m_wall.m_nTexture, 1000, 300, 1u << 9);
    const CScenePolygon turned = Back().at(0);
    EXPECT_FLOAT_EQ(turned.m_uv[0][0], 100.0f / 300);
    EXPECT_FLOAT_EQ(turned.m_uv[0][1], 128.0f / 1000);
}

TEST_F(WallBuildTest, CellsWithoutSizeBecomeOneCell) {
    Texture(64, 64);
    // A stretched material of scale 0, and a sliver whose rounded width is 0.
    EXPECT_EQ(m_wall.EmitStretched(0, 300, 0, 150, 0, 0, m_wall.m_nTexture, 1000, 300, 0), 1);
    // The width 0.4 makes one column; the rows end at 64, 128 and 150, hence 3 polygons.
    EXPECT_EQ(m_wall.EmitStretched(10, 10.4f, 0, 150, 64, 64, m_wall.m_nTexture, 1000, 300, 0),
              3);
    EXPECT_EQ(m_wall.EmitTiled(0, 300, 0, 150, 0, 0), 1);
    // A division by a cell size of 0 would show up here as an infinite or undefined coordinate.
    for (const CScenePolygon& p : Back())
        for (int32_t i = 0; i < p.m_nVertices; ++i) {
            EXPECT_TRUE(std::isfinite(p.m_uv[size_t(i)][0]));
            EXPECT_TRUE(std::isfinite(p.m_uv[size_t(i)][1]));
        }
}

TEST_F(WallBuildTest, PieceTexturesMapThroughTheShadowMapCoordinates) {
    Texture(64, 64);
    m_wall.m_wSmapFlags = 0x2 | 0x8;  // absolute sizes
    m_wall.m_fSmapW = 2000.0f;
    m_wall.m_fSmapH = 600.0f;
    // Flag 0x40000000 takes the sizes from the shadow map: u = 1 - 500 / 2000 = 0.75 and v = 300 /
    // 600 = 0.5, where the wall's own 1000 x 300 would give 0.5 and 1. The cell is larger than the
    // rectangle, so there is one polygon.
    m_wall.EmitStretched(0, 500, 0, 300, 1000, 1000, m_wall.m_nTexture, 1000, 300, 0x40000000);
    const CScenePolygon poly = Back().at(0);
    EXPECT_FLOAT_EQ(UAt(poly, 500, 300), 1.0f - 500.0f / 2000);
    EXPECT_FLOAT_EQ(poly.m_uv[0][1], 300.0f / 600);
    struct Case { uint16_t nFlags; float fU, fV; };
    // Flags 0 divide by the wall's length and height. 0x1 and 0x4 make the map's sizes factors of
    // these: 2000 x 1000 = 2000000 and 600 x 300 = 180000. 0x2 and 0x8 take 2000 and 600 as they
    // are.
    for (auto [nFlags, fU, fV] : std::initializer_list<Case>{
             {0, 100.0f / 1000, 30.0f / 300}, {0x1 | 0x4, 100.0f / 2000000, 30.0f / 180000},
             {0x2 | 0x8, 100.0f / 2000, 30.0f / 600}}) {
        m_wall.m_wSmapFlags = nFlags;
        EXPECT_FLOAT_EQ(m_wall.SmapU(100), fU);
        EXPECT_FLOAT_EQ(m_wall.SmapV(30), fV);
    }
}

TEST_F(WallBuildTest, OpeningsCutTheRectangleCaseByCase) {
    struct Case { const char* pszCase; float l, r, b, t; Texts pieces; };
    // In case 1 the four pieces cover 60000 + 120000 + 80000 + 20000 = 280000, and the opening of
    // 200 x 100 makes up the full 300000 without overlap. An opening that covers the whole
    // rectangle cuts nothing, just like one beside it.
    for (const Case& c : std::initializer_list<Case>{
             {"1 inside", 400, 600, 100, 200,
              {"0..600 x 200..300", "600..1000 x 0..300", "0..400 x 0..200", "400..600 x 0..100"}},
             {"2 right side out", 400, 1200, 100, 200,
              {"0..400 x 0..300", "400..1000 x 0..100", "400..1000 x 200..300"}},
             {"3 top out", 400, 600, 100, 400,
              {"0..400 x 0..300", "400..600 x 0..100", "600..1000 x 0..300"}},
             {"4 right and top out", 400, 1200, 100, 400, {"0..400 x 0..300", "400..1000 x 0..100"}},
             {"5 door on the floor", 400, 600, 0, 200,
              {"0..400 x 0..300", "400..600 x 200..300", "600..1000 x 0..300"}},
             {"6 left out", -100, 600, 100, 200,
              {"0..600 x 0..100", "0..600 x 200..300", "600..1000 x 0..300"}},
             {"7 left and bottom out", -100, 600, -50, 200, {"0..600 x 200..300", "600..1000 x 0..300"}},
             {"8 left and top out", -100, 600, 100, 400, {"0..600 x 0..100", "600..1000 x 0..300"}},
             {"9 full height", 400, 600, 0, 300, {"0..400 x 0..300", "600..1000 x 0..300"}},
             {"10 full width", -100, 1100, 100, 200, {"0..1000 x 200..300", "0..1000 x 0..100"}},
             {"covering", -100, 1100, -100, 400, {"0..1000 x 0..300"}},
             {"beside", 1100, 1200, 100, 200, {"0..1000 x 0..300"}}}) {
        SCOPED_TRACE(c.pszCase);
        // Props and polygons of the case before would otherwise add to the counts.
        m_wall.m_ppProps.clear();
        m_scene.Buffer(ESceneBuffer::Back).clear();
        AddProp(c.l, c.r, c.b, c.t);
        EXPECT_EQ(m_wall.CutOpenings(0, 1000, 0, 300), int32_t(c.pieces.size()));
        Texts rects;
        for (const CScenePolygon& p : Back()) {
            rects.push_back(WallRect(p));
            // No texture is set on this wall, so the polygons carry its plain colour in
            // m_nTexOrColor and have no coordinates.
            EXPECT_EQ(p.m_nTexOrColor, 0x123456);
            EXPECT_EQ(p.m_nBrightness, 20);
            EXPECT_FALSE(p.m_bHasUV);
            EXPECT_EQ(p.m_nFlags, 0u);
        }
        // Sorted on both sides, as the order of the pieces is not part of the check.
        EXPECT_EQ(Sorted(rects), Sorted(c.pieces));
    }
}

TEST_F(WallBuildTest, APieceCoveredByASecondPropIsStillEmitted) {
    AddProp(400, 600, 0, 200);
    // This prop reaches beyond the floor and the top and overlaps all three pieces the first one
    // leaves, yet they come out unchanged.
    AddProp(300, 700, -10, 310);
    EXPECT_EQ(m_wall.CutOpenings(0, 1000, 0, 300), 3);
    Texts rects;
    for (const CScenePolygon& p : Back()) rects.push_back(WallRect(p));
    EXPECT_EQ(Sorted(rects),
              Sorted({"0..400 x 0..300", "400..600 x 200..300", "600..1000 x 0..300"}));
}

TEST_F(WallBuildTest, SlopedTopsClipEachCell) {
    Texture(64, 64);
    // One stretched cell [0, 100] x [0, 100] under lines y = (s - 0) x slope + y0.
    struct Case { const char* pszCase; float fY0, fSlope; Texts polys; };
    // The line is clipped against the cell's top and bottom. With 150 - s it meets y 100 at s 50:
    // a full rectangle up to there, then a quad falling to 50. With 50 - s it meets the floor at s
    // 50 and leaves a triangle. With -100 + 0.1 s it reaches just -90 and nothing is emitted.
    // Through the top left corner there is no split, as the left part would have no width.
    for (const Case& c : std::initializer_list<Case>{
             {"above", 150, 1, {"(100 100) (0 100) (0 0) (100 0)"}},
             {"leaves the top on the right", 150, -1,
              {"(50 100) (0 100) (0 0) (50 0)", "(100 50) (50 100) (50 0) (100 0)"}},
             {"leaves the top on the left", 50, 1,
              {"(100 100) (50 100) (50 0) (100 0)", "(50 100) (0 50) (0 0) (50 0)"}},
             {"below the top", 40, 0.2f, {"(100 60) (0 40) (0 0) (100 0)"}},
             {"under the cell on the right", 50, -1, {"(0 50) (0 0) (50 0)"}},
             {"under the cell on the left", -50, 1, {"(100 50) (100 0) (50 0)"}},
             {"under the whole cell", -100, 0.1f, {}},
             {"through the top left corner", 100, -0.5f, {"(100 50) (0 100) (0 0) (100 0)"}}}) {
        SCOPED_TRACE(c.pszCase);
        m_scene.Buffer(ESceneBuffer::Back).clear();
        Slope(0, c.fY0, c.fSlope);
        m_wall.EmitStretched(0, 100, 0, 100, 100, 100, m_wall.m_nTexture, 1000, 300, 0);
        Texts polys;
        for (const CScenePolygon& p : Back()) polys.push_back(WallCorners(p));
        // Compared without sorting, so the order of the pieces and of their corners counts.
        EXPECT_EQ(polys, c.polys);
    }
}

TEST_F(WallBuildTest, SlopedTopsOfTiledCellsKeepTheirTileCoordinates) {
    Texture(100, 100);
    m_wall.m_bZBuf = 1;
    // The top 150 - s splits the cell at s 50, so the new corner there has u 50 / 100, and the
    // right one, at height 50, has v 0.5.
    Slope(0, 150, -1);
    m_wall.EmitTiled(0, 100, 0, 100, 100, 100);
    std::vector<CScenePolygon> polys = Back();
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_FLOAT_EQ(UAt(polys[0], 50, 100), 0.5f);
    EXPECT_FLOAT_EQ(UAt(polys[1], 100, 50), 1.0f);
    EXPECT_FLOAT_EQ(polys[1].m_uv[0][1], 0.5f);
}

TEST_F(WallBuildTest, RotationTurnsCoordinatesByQuarters) {
    struct Case { int32_t nRotation; float u, v; };
    for (auto [nRotation, u, v] : std::initializer_list<Case>{
             {0, 0.25f, 0.75f}, {1, 0.75f, 0.75f}, {2, 0.75f, 0.25f}, {3, 0.25f, 0.25f}}) {
        // RotateTexCoords works in place, so each case starts from a fresh (0.25, 0.75). One turn
        // maps (u, v) to (v, 1 - u); two give (1 - u, 1 - v) = (0.75, 0.25), and three (1 - v, u)
        // = (0.25, 0.25).
        float uv[2] = {0.25f, 0.75f};
        RotateTexCoords(nRotation, 1, uv);
        EXPECT_FLOAT_EQ(uv[0], u) << nRotation;
        EXPECT_FLOAT_EQ(uv[1], v) << nRotation;
    }
}

}  // namespace
