/*
 * Parses short room descriptions and checks the groups, room vertices and error reports that come
 * out. Most texts start with kBase, so their new room vertices begin at index 5. A group refers to
 * its own vertices and materials by plain index, to room vertices by 500000 plus the index and to
 * room materials by 100000 plus the index. Statements outside a GROUP put their polygons, lines
 * and sprites in the group __GLOBAL, and the vertices they derive go to the room.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/FurnitureGenerators.h"
#include "geometry/TriMesh.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/tests/RoomDescStatementTest.h"

namespace {

using roomstest::CRoomDescStatementTest;
using Refs = std::array<int32_t, 4>;

// Room vertices A (0), B (1), C (2), D (3) of a square on the ground, E (4) above A, and the
// room material M (0).
const std::string kBase =
    "VERTEX A, 0, 0, 0\n"
    "VERTEX B, 100, 0, 0\n"
    "VERTEX C, 100, 0, 100\n"
    "VERTEX D, 0, 0, 100\n"
    "VERTEX E, 0, 50, 0\n"
    "MATERIAL M PALIDX 3\n";

// Adds nothing to the base fixture, which supplies Parse, ParseIn, Group, TakeReports and m_room.
// It only gives these tests a suite name of their own.
class RoomDescGroupsTest : public CRoomDescStatementTest {};

TEST_F(RoomDescGroupsTest, PolygonErrorsEndTheParseWithTheirMessage) {
    struct Case {
        const char* pszText;
        const char* pszReport;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"POLYGON A, B PAINT M", "A POLYGON needs at least 3 vertices"},
             {"POLYGON A, B, C, D, E PAINT M", "Too many vertices for POLYGON (max = 4)"},
             {"POLYGON A (0, 0, B, C PAINT M", "Missing ')'"},
             {"POLYGON A, B, X PAINT M", "Unknown vertex X"},
             {"POLYGON A, B, C PAINT Q", "Unknown material Q"}}) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(Parse(kBase + c.pszText + "\n"), 0);
        // Compares the whole list, so the first error must end the parse without further reports.
        EXPECT_EQ(TakeReports(), std::vector<std::string>{c.pszReport});
    }
}

TEST_F(RoomDescGroupsTest, TopLevelPolygonsFillTheGlobalGroupWithRoomReferences) {
    // The three polygons differ in one respect each: texture coordinates, TRANSP without a colour,
    // and TRANSP with a colour but no PAINT. "B (1 0)" has no comma, as blanks separate numbers
    // too.
    ASSERT_EQ(Parse(kBase +
                    "POLYGON A (0, 0), B (1 0), C (1, 1) PAINT M\n"
                    "POLYGON A, B, C, D TRANSP PAINT M NOCULL\n"
                    "POLYGON A, B, C TRANSP 255, 0, 255\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    ASSERT_EQ(pGlobal->PolygonCount(), 3);
    const CPRPolygon& uv = pGlobal->m_pPolygons[0];
    // A triangle marks its unused fourth corner with -1, which can't be confused with a reference
    // to vertex 0.
    EXPECT_EQ(uv.m_nVertex, (Refs{500000, 500001, 500002, -1}));
    EXPECT_EQ(uv.m_nMaterial, 100000);
    EXPECT_EQ(uv.m_nCull, 1);
    EXPECT_EQ(uv.m_bTransparent, 0);
    // Without TRANSP the colour keeps this default. TRANSP without numbers sets it to 0 instead,
    // as the second polygon shows.
    EXPECT_EQ(uv.m_crColor, 0xFFFF00u);
    const float expectUV[3][2] = {{0, 0}, {1, 0}, {1, 1}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(uv.m_uv[size_t(k)].u, expectUV[k][0]);
        EXPECT_EQ(uv.m_uv[size_t(k)].v, expectUV[k][1]);
    }
    const CPRPolygon& quad = pGlobal->m_pPolygons[1];
    EXPECT_EQ(quad.m_nVertex, (Refs{500000, 500001, 500002, 500003}));
    EXPECT_FALSE(quad.HasUV());
    EXPECT_EQ(quad.m_bTransparent, 1);
    EXPECT_EQ(quad.m_crColor, 0u);
    EXPECT_EQ(quad.m_nCull, 0);
    const CPRPolygon& keyed = pGlobal->m_pPolygons[2];
    EXPECT_EQ(keyed.m_crColor, 0xFF00FFu);
    // -1 stands for no material, since 0 would name the group's own first material.
    EXPECT_EQ(keyed.m_nMaterial, -1);
}

TEST_F(RoomDescGroupsTest, MeshPlaneAddsItsInteriorEndsAsRoomVertices) {
    ASSERT_EQ(Parse(kBase + "MESH PLANE A, B, C, D, 3, 1, 2 PAINT M\n"), 1);
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    // Four border lines come first, then three lines in one direction and one in the other: 4 + 3
    // + 1 = 8.
    ASSERT_EQ(pGlobal->LineCount(), 8);
    // Each of the four inner lines brings two new end points, while the border reuses A to D. That
    // makes 8 more room vertices after the 5 of kBase.
    ASSERT_EQ(m_room.VertexCount(), 5 + 8);
    EXPECT_EQ(pGlobal->m_pLines[0].m_nFrom, 500000);
    EXPECT_EQ(pGlobal->m_pLines[0].m_nTo, 500001);
    // The fourth border line closes the outline by returning to A.
    EXPECT_EQ(pGlobal->m_pLines[3].m_nTo, 500000);
    EXPECT_EQ(pGlobal->m_pLines[4].m_nFrom, 500005);
    EXPECT_EQ(pGlobal->m_pLines[7].m_nTo, 500012);
    for (const CPRLine& line : pGlobal->m_pLines) {
        EXPECT_EQ(line.m_fWidth, 2.0f);
        EXPECT_EQ(line.m_nMaterial, 100000);
    }
    // B + 25 along B-C to A + the same; the q line halfway along B-A.
    EXPECT_EQ(m_room.m_pVertices[5].x, 100.0f);
    // Three inner lines cut the side of 100 into four parts, so the first lies at 25. The single
    // line in the other direction cuts its side at 50.
    EXPECT_EQ(m_room.m_pVertices[5].z, 25.0f);
    EXPECT_EQ(m_room.m_pVertices[6].x, 0.0f);
    EXPECT_EQ(m_room.m_pVertices[6].z, 25.0f);
    EXPECT_EQ(m_room.m_pVertices[11].x, 50.0f);
    EXPECT_EQ(m_room.m_pVertices[11].z, 0.0f);
    EXPECT_EQ(m_room.m_pVertices[12].x, 50.0f);
    EXPECT_EQ(m_room.m_pVertices[12].z, 100.0f);
}

TEST_F(RoomDescGroupsTest, SolidsBuildTheirPolygonsAndRefuseShapesWithoutPaint) {
    ASSERT_EQ(Parse(kBase + "SOLID SPHERE E, 50, 8 PAINT M\nSOLID BOX A 10 20 30 PAINT M NOCULL\n"),
              1);
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    // The sphere has two poles and seven rings of eight vertices, 2 + 7 * 8 = 58, and the box adds
    // its 8 corners.
    EXPECT_EQ(m_room.VertexCount(), 5 + 58 + 8);
    // The sphere has 8 * 8 polygons and the box one for each of its 6 faces. They stay in the
    // order of the statements, so the box starts at polygon 64.
    ASSERT_EQ(pGlobal->PolygonCount(), 64 + 6);
    // The north pole is the first new vertex, 50 above E.
    EXPECT_EQ(m_room.m_pVertices[5].y, 100.0f);
    // At the pole the quad closes to a triangle by naming the same vertex twice, so the fourth
    // corner isn't -1 here.
    EXPECT_EQ(pGlobal->m_pPolygons[0].m_nVertex[2], 500005);
    EXPECT_EQ(pGlobal->m_pPolygons[0].m_nVertex[3], 500005);
    EXPECT_TRUE(pGlobal->m_pPolygons[0].HasUV());
    const CPRPolygon& first = pGlobal->m_pPolygons[64];
    // The box corners follow the 5 vertices of kBase and the 58 of the sphere, so its first
    // reference is 500063.
    const int32_t b = 500000 + 5 + 58;
    EXPECT_EQ(first.m_nVertex, (Refs{b + 0, b + 3, b + 2, b + 1}));
    EXPECT_EQ(pGlobal->m_pPolygons[69].m_nVertex, (Refs{b + 0, b + 4, b + 7, b + 3}));
    EXPECT_EQ(first.m_nCull, 0);
    EXPECT_FALSE(first.HasUV());
    // The box is centred on A in x and z: half of the width 10 gives -5, and half of the depth 30
    // gives 15.
    EXPECT_EQ(m_room.m_pVertices[size_t(b - 500000)].x, -5.0f);
    EXPECT_EQ(m_room.m_pVertices[size_t(b - 500000)].z, 15.0f);

    // A solid needs PAINT even when its shape is otherwise complete. Each text is parsed into a
    // room of its own, so nothing of the shapes above remains in it.
    for (const char* pszSolid : {"SOLID PLANE A, B, C, D PAINT M\n", "SOLID BOX A 1 1 1\n"}) {
        CRoom room;
        EXPECT_EQ(ParseIn(room, kBase + pszSolid), 0);
        EXPECT_EQ(TakeReports(), std::vector<std::string>{"Missing PAINT in SOLID"});
    }
}

TEST_F(RoomDescGroupsTest, PyramidsFillWhatTheFirstPassReserved) {
    ASSERT_EQ(Parse(kBase + "MESH PYRAMID A, 20, 30, 2 PAINT M\nSOLID PYRAMID E 10 40 PAINT M\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    // Each pyramid adds four base corners and an apex.
    EXPECT_EQ(m_room.VertexCount(), 5 + 5 + 5);
    // The mesh has four base lines and four lines up to the apex. The solid has the base and four
    // sides, five polygons.
    ASSERT_EQ(pGlobal->LineCount(), 8);
    ASSERT_EQ(pGlobal->PolygonCount(), 5);
    // The mesh's apex stands 30 above A; the solid's is 40 above E.
    EXPECT_EQ(m_room.m_pVertices[9].y, 30.0f);
    // E is at y 50, so the apex is at 50 + 40 = 90. The apex is the last of the solid's five
    // vertices, 10 to 14.
    EXPECT_EQ(m_room.m_pVertices[14].y, 90.0f);
    EXPECT_EQ(pGlobal->m_pLines[4].m_nFrom, 500005);
    EXPECT_EQ(pGlobal->m_pLines[4].m_nTo, 500009);
    EXPECT_EQ(pGlobal->m_pLines[0].m_fWidth, 2.0f);
    EXPECT_EQ(pGlobal->m_pPolygons[1].m_nVertex, (Refs{500010, 500011, 500014, -1}));
}

TEST_F(RoomDescGroupsTest, SurfacesAreLoadedMovedInOrderAndPlacedAtAVertex) {
    std::vector<std::string> loaded;
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    spaces->m_fnLoadSurface = [&](const char* pszName) -> std::shared_ptr<CTriMesh> {
        loaded.push_back(pszName);
        // The text says "chair", but the loader is asked for the name in capitals, and m_surfaces
        // is keyed the same way.
        if (std::string(pszName) != "CHAIR") return nullptr;
        auto pMesh = std::make_shared<CTriMesh>();
        pMesh->AddFaceTex({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {0, 1, 0}, {0, 1}, nullptr, {});
        return pMesh;
    };
    // These numbers agree with the fake mesh, which has one face with three vertices.
    m_surfaces["CHAIR"] = {1, 3};
    EXPECT_EQ(Parse(kBase + "SOLID SURFACE chair SCALE 10, 20, 30 POS 1, 2, 3 AT B PAINT M\n"), 1);
    EXPECT_TRUE(TakeReports().empty());
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    ASSERT_EQ(pGlobal->PolygonCount(), 1);
    EXPECT_EQ(pGlobal->m_pPolygons[0].m_nVertex, (Refs{500005, 500006, 500007, -1}));
    EXPECT_EQ(pGlobal->m_pPolygons[0].m_uv[1].u, 1.0f);
    ASSERT_EQ(m_room.VertexCount(), 8);
    // Scaled, then moved by (1, 2, 3), then by B.
    const CVector& x = m_room.m_pVertices[6];
    // The mesh corner (1, 0, 0) gives 1 * 10 + 1 + 100 = 111. Moving before scaling would give a
    // different x, 120.
    EXPECT_EQ(x.x, 111.0f);
    EXPECT_EQ(x.y, 2.0f);
    EXPECT_EQ(x.z, 3.0f);
    // The corner (0, 1, 0) is scaled by 20 and moved by 2, which gives 22. B adds nothing in y.
    EXPECT_EQ(m_room.m_pVertices[7].y, 22.0f);

    CRoom room;
    EXPECT_EQ(ParseIn(room, kBase + "SOLID SURFACE table PAINT M\n"), 0);
    std::vector<std::string> reports = TakeReports();
    ASSERT_FALSE(reports.empty());
    // Only the last report is compared, because other reports may come before it.
    EXPECT_EQ(reports.back(), "Unknown Surface TABLE");
    // The lambda refers to the local list of loaded names, so it is dropped before the test ends.
    spaces->m_fnLoadSurface = nullptr;
}

TEST_F(RoomDescGroupsTest, GroupClauses) {
    ASSERT_EQ(Parse(kBase +
                    "REGION R, A, B, C, D\n"
                    "GROUP G\n"
                    "  MATERIAL GM PALIDX 4\n"
                    "  VERTEX P, 1, 2, 3\n"
                    "  ROTATE 0, 1.5708, 0\n"
                    "  POS 10, 20, 30\n"
                    "  SCALE 2, 3, 4\n"
                    "  SHADED USING 2 CAST\n"
                    "  ORIGIN 5, 5, 5\n"
                    "  NOCLIMB\n"
                    "  DRAG\n"
                    "  TOREG R, 100, 200, 90\n"
                    "  POLYGON P, A, B PAINT GM\n"
                    "  LINE P, E, 3 PAINT M\n"
                    "ENDGROUP\n"
                    "POLYGON A, B, C\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    CPRGroupDesc* pGroup = Group("G");
    ASSERT_NE(pGroup, nullptr);
    EXPECT_EQ(pGroup->MaterialCount(), 1);
    EXPECT_EQ(pGroup->VertexCount(), 1);
    EXPECT_EQ(pGroup->m_pVertices[0].z, 3.0f);
    ASSERT_EQ(pGroup->PolygonCount(), 1);
    // P is the group's own vertex 0, while A and B are room vertices. One polygon can mix both
    // kinds of reference.
    EXPECT_EQ(pGroup->m_pPolygons[0].m_nVertex, (Refs{0, 500000, 500001, -1}));
    // GM belongs to the group and is plain 0. The line below is painted with the room's M and gets
    // 100000.
    EXPECT_EQ(pGroup->m_pPolygons[0].m_nMaterial, 0);
    ASSERT_EQ(pGroup->LineCount(), 1);
    EXPECT_EQ(pGroup->m_pLines[0].m_nMaterial, 100000);
    EXPECT_EQ(pGroup->m_bCull, 0);
    // A quarter turn about Y keeps the translation POS added afterwards.
    EXPECT_NEAR(pGroup->m_Matrix.m[0], 0.0f, 1e-3);
    // Only the size is checked, so the test doesn't fix the direction of the turn.
    EXPECT_NEAR(std::fabs(pGroup->m_Matrix.m[2]), 1.0f, 1e-3);
    EXPECT_EQ(pGroup->m_Matrix.m[9], 10.0f);
    EXPECT_EQ(pGroup->m_Matrix.m[10], 20.0f);
    EXPECT_EQ(pGroup->m_Matrix.m[11], 30.0f);
    EXPECT_EQ(pGroup->m_vScale.y, 3.0f);
    EXPECT_EQ(pGroup->m_nLight, 2);
    // Masked with kFurnCast, so other bits set by SHADED don't matter here.
    EXPECT_EQ(pGroup->m_nFlags & kFurnCast, kFurnCast);
    EXPECT_EQ(pGroup->m_bNoClimb, 1);
    EXPECT_EQ(pGroup->m_bFixed, 0);
    ASSERT_NE(pGroup->m_pLink, nullptr);
    EXPECT_EQ(pGroup->m_pLink->m_nKind, kLinkPlace);
    EXPECT_EQ(pGroup->m_pLink->m_nRegion, 0);
    // The two numbers after the region are x and z. The third is the direction.
    EXPECT_EQ(pGroup->m_pLink->m_vPos.x, 100.0f);
    EXPECT_EQ(pGroup->m_pLink->m_vPos.z, 200.0f);
    // TOREG takes its direction in degrees and stores radians, so 90 becomes 1.5707963. ROTATE
    // above takes radians directly.
    EXPECT_NEAR(pGroup->m_pLink->m_fDir, 1.5707963f, 1e-6);
    // The counters outside came back: the top-level polygon is the global group's first.
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    EXPECT_EQ(pGlobal->PolygonCount(), 1);
    EXPECT_EQ(pGlobal->m_pPolygons[0].m_nVertex[0], 500000);
    // P went to the group, so the room still has only the five vertices of kBase.
    EXPECT_EQ(m_room.VertexCount(), 5);
}

TEST_F(RoomDescGroupsTest, GroupRefusals) {
    struct Case {
        const char* pszBody;
        const char* pszReport;
    };
    // The last body shows that USING may be left out: "SHADED 2 CAST" is accepted, and the report
    // names only the 7 left over after it.
    for (const Case& c : std::initializer_list<Case>{
             {"WALL A, B\n", "WALL in GROUP not allowed"},
             {"SET X\n", "Syntax Error: SET X"},
             {"GROUP H\nENDGROUP\n", "Nested GROUPs not supported"},
             {"SHADED 2 CAST 7\n", "Syntax Error: 7"}}) {
        SCOPED_TRACE(c.pszBody);
        // A new room for each body keeps the group G of one case from meeting that of the next.
        CRoom room;
        EXPECT_EQ(ParseIn(room, kBase + "GROUP G\n" + c.pszBody + "ENDGROUP\n"), 0);
        std::vector<std::string> reports = TakeReports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), c.pszReport);
    }
}

TEST_F(RoomDescGroupsTest, ShelvesAndStaircaseDescriptors) {
    ASSERT_EQ(Parse(kBase +
                    "MATERIAL N PALIDX 5\n"
                    "SHELVES S, 3, 80, 200, 30, 4, 4, 5, M, N, M POS 100, 0, 50, 90\n"
                    "STAIRCASE T 0 20 30 0 0 100 0 0 0 300 100 300 200, M N M\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    CPRGroupDesc* pShelves = Group("S");
    ASSERT_NE(pShelves, nullptr);
    EXPECT_EQ(pShelves->m_nKind, GT_SHELVES);
    EXPECT_EQ(pShelves->m_bFixed, 1);
    EXPECT_EQ(pShelves->m_bNoClimb, 1);
    ASSERT_EQ(pShelves->m_nGenSize, kShelvesDescBytes);
    // The group keeps the descriptor as raw bytes, so its values can be checked only after
    // decoding. The decoder's result is tested before it is used.
    auto shelves = ShelvesDescFromBytes(pShelves->m_pGenDesc);
    ASSERT_TRUE(shelves);
    EXPECT_EQ(shelves->m_nFlags, 3u);
    EXPECT_EQ(shelves->m_nBoards, 5);
    EXPECT_EQ(shelves->m_nCabinetMaterial, 100000);
    // N is the second room material, so it gets 100001. Using M on both sides of it shows that the
    // three names are taken in the order cabinet, board, back.
    EXPECT_EQ(shelves->m_nBoardMaterial, 100001);
    EXPECT_EQ(shelves->m_nBackMaterial, 100000);
    int32_t nVertices = 0;
    // The expected counts come from the generator's own counting function, not from fixed numbers.
    // The call also fills nVertices, so it must stand before the vertex check.
    EXPECT_EQ(pShelves->PolygonCount(), CountShelvesPolys(*shelves, nVertices));
    EXPECT_EQ(pShelves->VertexCount(), nVertices);
    EXPECT_GT(nVertices, 0);
    EXPECT_EQ(pShelves->m_Matrix.m[9], 100.0f);
    EXPECT_EQ(pShelves->m_Matrix.m[11], 50.0f);
    // The fourth number of POS is a turn in degrees, here a quarter turn, and it leaves the
    // translation above unchanged.
    EXPECT_NEAR(std::fabs(pShelves->m_Matrix.m[2]), 1.0f, 1e-3);

    CPRGroupDesc* pStairs = Group("T");
    ASSERT_NE(pStairs, nullptr);
    EXPECT_EQ(pStairs->m_nKind, GT_STAIRS);
    EXPECT_EQ(pStairs->m_bFixed, 1);
    EXPECT_EQ(pStairs->m_bNoClimb, 0);
    auto stairs = StaircaseDescFromBytes(pStairs->m_pGenDesc);
    ASSERT_TRUE(stairs);
    // The expected materials are built with the same helpers as real descriptors, so the test
    // doesn't repeat how the three names map to the fields.
    CStaircaseDesc expect;
    InitStaircaseDesc(expect);
    SetStaircaseMaterials(expect, 100000, 100001, 100000);
    EXPECT_EQ(stairs->m_nSideMaterial, expect.m_nSideMaterial);
    EXPECT_EQ(stairs->m_nTreadMaterial, expect.m_nTreadMaterial);
    EXPECT_EQ(stairs->m_nRiserMaterial, expect.m_nRiserMaterial);
    EXPECT_EQ(stairs->m_vRightBottom.x, 100.0f);
    EXPECT_EQ(stairs->m_vLeftTop.z, 300.0f);
    // The last number of the statement, 200, is the height of the upper end.
    EXPECT_EQ(stairs->m_vRightTop.y, 200.0f);
    EXPECT_GT(pStairs->PolygonCount(), 0);
    // This STAIRCASE has no POS, so its matrix keeps a zero translation in x.
    EXPECT_EQ(pStairs->m_Matrix.m[9], 0.0f);

    struct Case {
        const char* pszText;
        const char* pszReport;
    };
    // Compared with the accepted statements, the shelves have 11 as their board count and the
    // staircase has 0 where 20 stood. The third text has no name at all, which is refused as well.
    for (const Case& c : std::initializer_list<Case>{
             {"SHELVES S, 0, 80, 200, 30, 4, 4, 11\n", "Bad SHELVES values"},
             {"STAIRCASE T 0 0 30 0 0 100 0 0 0 300 100 300 200\n", "Bad STAIRCASE values"},
             {"SHELVES\n", "Unnamed SHELVESs not allowed"}}) {
        SCOPED_TRACE(c.pszText);
        CRoom room;
        EXPECT_EQ(ParseIn(room, kBase + c.pszText), 0);
        std::vector<std::string> reports = TakeReports();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back(), c.pszReport);
    }
}

TEST_F(RoomDescGroupsTest, SpritesTakeTheirNameCutAndClauses) {
    const std::string strLong(70, 's');
    ASSERT_EQ(Parse(kBase + "SPRITE " + strLong + " SIZE 5 AT 1, 2, 3 FACE 9 PHASE 3 - 6 IN 0.5\n"),
              1);
    CPRGroupDesc* pGlobal = Group("__GLOBAL");
    ASSERT_NE(pGlobal, nullptr);
    ASSERT_EQ(pGlobal->SpriteCount(), 1);
    const CPRSprite& sprite = pGlobal->m_pSprites[0];
    // The name is cut to 64 characters and stored in capitals.
    EXPECT_EQ(sprite.m_strName, std::string(64, 'S'));
    EXPECT_EQ(sprite.m_fSize, 5.0f);
    EXPECT_EQ(sprite.m_vPos.y, 2.0f);
    EXPECT_EQ(sprite.m_fFace, 9.0f);
    // The range 3 - 6 is spread over the first four entries, one phase each, and -1 ends the list.
    EXPECT_EQ(sprite.m_anPhase[0], 3);
    EXPECT_EQ(sprite.m_anPhase[3], 6);
    EXPECT_EQ(sprite.m_anPhase[4], -1);
    EXPECT_EQ(sprite.m_fPhaseTime, 0.5f);
}

TEST_F(RoomDescGroupsTest, DerivedVerticesGetTheOriginOnce) {
    // Outside a group the room origin is in A already; inside, the group origin in P.
    ASSERT_EQ(Parse("SET ORIGIN 1000, 0, 0\n"
                    "VERTEX A, 0, 0, 0\n"
                    "VERTEX B, 100, 0, 0\n"
                    "MATERIAL M PALIDX 3\n"
                    "SOLID BOX A 10 10 10 PAINT M\n"
                    "MESH BOX A 10 10 10, 1 PAINT M\n"
                    "IWALL A, B WIDTH 10 PAINT M\n"
                    "GROUP G\n"
                    "  SET ORIGIN TO 0, 500, 0\n"
                    "  VERTEX P, 0, 0, 0\n"
                    "  SOLID BOX P 10 10 10 PAINT M\n"
                    "  MESH BOX P 10 10 10 1 PAINT M\n"
                    "ENDGROUP\n"),
              1);
    EXPECT_TRUE(TakeReports().empty());
    // A and B, eight corners for each box and four for the inner wall. The order of the statements
    // fixes the indices used below.
    ASSERT_EQ(m_room.VertexCount(), 2 + 8 + 8 + 4);
    EXPECT_EQ(m_room.m_pVertices[0].x, 1000.0f);
    // Half the box width is taken from A's stored x: 1000 - 5 = 995. Adding the origin a second
    // time would give 1995.
    EXPECT_EQ(m_room.m_pVertices[2].x, 995.0f);   // solid box corner 0
    EXPECT_EQ(m_room.m_pVertices[10].x, 995.0f);  // mesh box corner 0
    EXPECT_EQ(m_room.m_pVertices[18].x, 1000.0f);  // inner wall side A at A
    EXPECT_EQ(m_room.m_pVertices[18].z, 10.0f);
    CPRGroupDesc* pGroup = Group("G");
    ASSERT_NE(pGroup, nullptr);
    // The group's shapes put their vertices in the group itself: P, then the solid box from index
    // 1 and the mesh box from index 9.
    ASSERT_EQ(pGroup->VertexCount(), 1 + 8 + 8);
    EXPECT_EQ(pGroup->m_pVertices[0].y, 500.0f);
    // P is at y 500 after its origin, and the box is centred on it, so the corner is at 495. A
    // second origin would make it 995.
    EXPECT_EQ(pGroup->m_pVertices[1].y, 495.0f);
    EXPECT_EQ(pGroup->m_pVertices[9].y, 495.0f);
}

}  // namespace
