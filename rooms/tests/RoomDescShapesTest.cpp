/*
 * Checks the geometry behind the room statements directly, with no description text involved. The
 * shape tests fix the order of points and faces as well as their positions, since faces refer to
 * points by index and a reordering would change what they join. Further tests cover the
 * straight-line rule for walls, the slanted ends of inner walls and the shadow map flag bits. The
 * last group builds rooms by hand, runs AssignRoomSpans on them and compares the region slots and
 * reports.
 */
#include "rooms/RoomDescShapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rooms/Regionalize.h"
#include "rooms/testing/RoomFakes.h"

namespace {

using Face = std::array<int32_t, 4>;

// Compares each component on its own with an absolute tolerance, so the distance between the
// points may be slightly larger than tol.
void ExpectNear(const CVector& got, const CVector& want, float tol = 0.01f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(RoomDescShapes, PlaneBordersThenLinesAlongBothEdges) {
    // B at the origin, A along z, C along x.
    const CVector corners[4] = {{0, 0, 400}, {0, 0, 0}, {400, 0, 0}, {400, 0, 400}};
    CDescShape shape = MeshPlane(corners, 3, 1);
    // The four corners belong to the caller and are not copied into m_points. Face indices 0 to 3
    // mean those corners, and index 4 is m_points[0], so the first inner line {4, 5} joins points
    // 0 and 1.
    EXPECT_EQ(shape.m_nGiven, 4);
    // Four borders, three lines one way and one the other make 8 faces; the four inner lines have
    // two ends each, which makes 8 points. A face with -1 in its last two places is a line.
    ASSERT_EQ(shape.m_faces.size(), 8u);
    ASSERT_EQ(shape.m_points.size(), 8u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shape.m_faces[size_t(i)], (Face{i, (i + 1) % 4, -1, -1}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shape.m_faces[size_t(4 + i)], (Face{4 + 2 * i, 5 + 2 * i, -1, -1}));
    // p lines from B + k·s to A + k·s, s a quarter of B-C; then q from B + t to C + t.
    const CVector want[8] = {{100, 0, 0},   {100, 0, 400}, {200, 0, 0},   {200, 0, 400},
                             {300, 0, 0},   {300, 0, 400}, {0, 0, 200},   {400, 0, 200}};
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        ExpectNear(shape.m_points[i], want[i]);
    }
    // A count of zero or below adds no lines, and the four borders remain.
    EXPECT_EQ(MeshPlane(corners, -2, 0).m_faces.size(), 4u);
}

TEST(RoomDescShapes, BoxCornersEdgesAndFacesInTheirOrder) {
    CDescShape mesh = MeshBox({10, 20, 30}, 2, 4, 6);
    // The sizes are full extents around the centre: 2, 4 and 6 give x 9 to 11, y 18 to 22 and z 27
    // to 33. Corners 0 to 3 go round the side at z 33, and 4 to 7 repeat them at z 27.
    const CVector corners[8] = {{9, 18, 33},  {9, 22, 33},  {11, 22, 33}, {11, 18, 33},
                                {9, 18, 27},  {9, 22, 27},  {11, 22, 27}, {11, 18, 27}};
    ASSERT_EQ(mesh.m_points.size(), 8u);
    for (size_t i = 0; i < 8; ++i) ExpectNear(mesh.m_points[i], corners[i]);
    // With no given corners, face indices count straight from m_points[0].
    EXPECT_EQ(mesh.m_nGiven, 0);
    // The edges alternate between the two rings, and the last four join each corner k to k + 4.
    const Face edges[12] = {{0, 1, -1, -1}, {4, 5, -1, -1}, {1, 2, -1, -1}, {5, 6, -1, -1},
                            {2, 3, -1, -1}, {6, 7, -1, -1}, {3, 0, -1, -1}, {7, 4, -1, -1},
                            {0, 4, -1, -1}, {1, 5, -1, -1}, {2, 6, -1, -1}, {3, 7, -1, -1}};
    EXPECT_EQ(mesh.m_faces, std::vector<Face>(std::begin(edges), std::end(edges)));

    CDescShape solid = SolidBox({10, 20, 30}, 2, 4, 6);
    for (size_t i = 0; i < 8; ++i) ExpectNear(solid.m_points[i], corners[i]);
    // The corner order makes the cross product of the edges point outwards. For the first face, 0
    // to 3 is (2, 0, 0) and 0 to 2 is (2, 4, 0), whose product is (0, 0, 8), away from the centre
    // on the z 33 side.
    EXPECT_EQ(solid.m_faces, (std::vector<Face>{{0, 3, 2, 1}, {3, 7, 6, 2}, {7, 4, 5, 6},
                                                {4, 0, 1, 5}, {1, 2, 6, 5}, {0, 4, 7, 3}}));
    EXPECT_TRUE(solid.m_uv.empty());
}

TEST(RoomDescShapes, PyramidStandsOnItsBaseCentreWithOutwardFaces) {
    const CVector c{10, 20, 30};
    // The given point is the centre of the base, not of the body: a base of 10 gives 5 to each
    // side at y 20, and the height of 40 puts the tip, point 4, at y 60.
    const CVector corners[5] = {{5, 20, 35}, {15, 20, 35}, {15, 20, 25}, {5, 20, 25}, {10, 60, 30}};
    CDescShape mesh = MeshPyramid(c, 10, 40);
    ASSERT_EQ(mesh.m_points.size(), 5u) << "the first pass reserves five vertices";
    for (size_t i = 0; i < 5; ++i) ExpectNear(mesh.m_points[i], corners[i]);
    EXPECT_EQ(mesh.m_faces, (std::vector<Face>{{0, 1, -1, -1}, {1, 2, -1, -1}, {2, 3, -1, -1},
                                               {3, 0, -1, -1}, {0, 4, -1, -1}, {1, 4, -1, -1},
                                               {2, 4, -1, -1}, {3, 4, -1, -1}}));

    CDescShape solid = SolidPyramid(c, 10, 40);
    ASSERT_EQ(solid.m_points.size(), 5u);
    ASSERT_EQ(solid.m_faces.size(), 5u) << "the first pass reserves five polygons";
    // Every face turns its front away from the pyramid's middle, as the box's faces do.
    const CVector middle{10, 30, 30};
    for (const Face& f : solid.m_faces) {
        const CVector& a = solid.m_points[size_t(f[0])];
        const CVector& b = solid.m_points[size_t(f[1])];
        const CVector& d = solid.m_points[size_t(f[2])];
        CVector u{b.x - a.x, b.y - a.y, b.z - a.z}, v{d.x - a.x, d.y - a.y, d.z - a.z};
        // The cross product of two edges from the first corner is the face normal. For the base,
        // out.y is 20 - 30 = -10, so its normal must point down for the product to be positive.
        CVector n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        CVector out{a.x - middle.x, a.y - middle.y, a.z - middle.z};
        EXPECT_GT(n.x * out.x + n.y * out.y + n.z * out.z, 0.0f) << f[0] << f[1] << f[2];
    }
    EXPECT_EQ(solid.m_faces[0][3], 1) << "the base is a quadrilateral";
    for (size_t k = 1; k < 5; ++k) EXPECT_EQ(solid.m_faces[k][3], -1) << "the sides are triangles";
}

TEST(RoomDescShapes, SphereSizesPolesAndSeam) {
    const CVector c{100, 50, -20};
    CDescShape s = SolidSphere(c, 50, 8);
    // With n = 8 there are 7 rings of 8 points plus two poles, 7 * 8 + 2 = 58, and n * n = 64
    // faces. Points 0 and 1 are the poles; ring r of column c is point 2 + 7 * c + r.
    ASSERT_EQ(s.m_points.size(), 58u);
    ASSERT_EQ(s.m_faces.size(), 64u);
    ASSERT_EQ(s.m_uv.size(), 64u);
    ExpectNear(s.m_points[0], {100, 100, -20});
    ExpectNear(s.m_points[1], {100, 0, -20});
    // Column 0 ring 0: azimuth 0, polar angle pi/8 (azimuth from +z towards +x); the angle
    // tables' sines are coarse.
    ExpectNear(s.m_points[2], {100, 50 + 50 * 0.92388f, -20 + 50 * 0.38268f}, 0.25f);
    // Column 2 (azimuth pi/2) ring 3 (polar pi/2): on the equator along +x.
    ExpectNear(s.m_points[2 + 2 * 7 + 3], {150, 50, -20}, 0.25f);
    int nPoleTriangles = 0;
    for (const Face& f : s.m_faces) {
        for (int32_t v : f) EXPECT_LT(v, 58);
        // Pole triangles are quads with the pole repeated, at the end for the north pole and at
        // the start for the south, unlike the pyramid's sides, which end in -1.
        if (f[2] == 0 && f[3] == 0) ++nPoleTriangles;
        if (f[0] == 1 && f[1] == 1) ++nPoleTriangles;
    }
    EXPECT_EQ(nPoleTriangles, 16);
    // The first north triangle: column 0 and 1, u 0 and 1/8, v 1 - 1/8; the pole (0, 1).
    EXPECT_EQ(s.m_faces[0], (Face{2, 9, 0, 0}));
    EXPECT_FLOAT_EQ(s.m_uv[0][1].u, 0.125f);
    EXPECT_FLOAT_EQ(s.m_uv[0][0].v, 0.875f);
    EXPECT_FLOAT_EQ(s.m_uv[0][2].v, 1.0f);
    // The last column joins the first, whose u there is 1.
    const size_t nLastNorth = 2 * 7;
    // Point 51 is the top ring of column 7 and point 2 that of column 0. The shared point gets u 1
    // here and u 0 in the first face, which works because texture coordinates are stored per face
    // corner.
    EXPECT_EQ(s.m_faces[nLastNorth], (Face{2 + 7 * 7, 2, 0, 0}));
    EXPECT_FLOAT_EQ(s.m_uv[nLastNorth][0].u, 0.875f);
    EXPECT_FLOAT_EQ(s.m_uv[nLastNorth][1].u, 1.0f);
    // South triangles and quads use the same seam rule.
    EXPECT_EQ(s.m_faces[nLastNorth + 1], (Face{1, 1, 2 + 6, 2 + 7 * 7 + 6}));
    EXPECT_FLOAT_EQ(s.m_uv[nLastNorth + 1][2].u, 1.0f);
    EXPECT_FLOAT_EQ(s.m_uv[nLastNorth + 1][0].v, 0.0f);
    // The first quad joins rings 1 and 0 of columns 0 and 1: 3 and 10 on ring 1, then 9 and 2 on
    // ring 0.
    EXPECT_EQ(s.m_faces[16], (Face{3, 10, 9, 2}));

    for (int32_t n : {2, 3, 13}) {
        SCOPED_TRACE(n);
        CDescShape t = SolidSphere(c, 10, n);
        EXPECT_EQ(int32_t(t.m_points.size()), (n - 1) * n + 2);
        EXPECT_EQ(int32_t(t.m_faces.size()), n * n);
    }
    // One segment can't enclose anything, and the result is empty.
    EXPECT_TRUE(SolidSphere(c, 10, 1).m_faces.empty());
}

TEST(RoomDescShapes, WallLineRuleOnWholeUnits) {
    struct Case {
        std::vector<CVector> points;
        int32_t expect;
    };
    // The line runs from the first to the last point, and the result is the index of the first
    // point off it, or -1. Height plays no part, and x and z are cut to whole units: (100, 9, 0.9)
    // counts as (100, 0) and passes, while z 50 fails at index 1.
    for (const auto& [points, expect] : std::initializer_list<Case>{
             {{{0, 0, 0}, {100, 0, 0}}, -1},
             {{{0, 0, 0}, {300, 0, 0}, {200, 0, 0}}, -1},   // beyond the last
             {{{0, 0, 0}, {100, 0, 50}, {200, 0, 0}}, 1},
             {{{0, 0, 0}, {100, 9, 0.9f}, {200, 0, 0}}, -1},  // truncated onto the line
             {{{0, 0, 0}, {50, 0, 0}, {100, 0, 40}, {200, 0, 0}}, 2}}) {
        EXPECT_EQ(FirstPointOffLine(points), expect);
    }
}

TEST(RoomDescShapes, InnerWallCornerModesAtBothEnds) {
    // A run along +x: d = (10, 0), n = perp(d) = (0, 10) as (x, z).
    const std::vector<CVector> run = {{0, 5, 0}, {100, 5, 0}, {200, 5, 0}};
    struct Case {
        int32_t first, last;
        float a0x, b0x, anx, bnx;
    };
    // Mode 0 cuts the end square. Mode 1 lengthens side a by the width and shortens side b, mode 2
    // does the reverse, at either end. With 1 and 2 together side a runs from -10 to 190, so it
    // keeps its length of 200 but is shifted.
    for (auto c : std::initializer_list<Case>{{0, 0, 0, 0, 200, 200},
                                              {1, 1, -10, 10, 210, 190},
                                              {2, 2, 10, -10, 190, 210},
                                              {1, 2, -10, 10, 190, 210}}) {
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.last));
        std::vector<CVector> a, b;
        const int32_t modes[3] = {c.first, 2, c.last};
        InnerWallSides(run, modes, 10.0, a, b);
        ASSERT_EQ(a.size(), 3u);
        ExpectNear(a[0], {c.a0x, 5, 10});
        ExpectNear(b[0], {c.b0x, 5, -10});
        ExpectNear(a[1], {100, 5, 10});  // inner corners ignore their mark
        ExpectNear(b[1], {100, 5, -10});
        ExpectNear(a[2], {c.anx, 5, 10});
        ExpectNear(b[2], {c.bnx, 5, -10});
    }
}

TEST(RoomDescShapes, ShadowMapFlags) {
    using G = ESmapGiven;
    // SIZE sets bits 0x2 and 0x8 with the first argument true, 0x2 and 0x20 with it false. SCALE
    // sets the bit just below each: 0x5 and 0x11.
    EXPECT_EQ(SmapFlags(true, G::Size, G::Size), 0xA);
    EXPECT_EQ(SmapFlags(false, G::Scale, G::Scale), 0x11);
    EXPECT_EQ(SmapFlags(true, G::Scale, G::Scale), 0x5);
    EXPECT_EQ(SmapFlags(false, G::Size, G::Size), 0x22);
    EXPECT_EQ(SmapFlags(true, G::None, G::None), 0);
}

class RoomSpansTest : public ::testing::Test {
protected:
    template <class T>
    T& Add(std::vector<std::unique_ptr<T>>& list,
           std::initializer_list<std::pair<float, float>> points) {
        // The list owns the sections through pointers, so the returned reference stays valid when
        // later calls make the list grow.
        list.push_back(std::make_unique<T>());
        T& s = *list.back();
        for (auto [x, z] : points) {
            // The index is the vertex count before the new vertex goes in, so this line has to
            // come first. Sections never share vertices here.
            s.m_pnVertex.push_back(int32_t(m_room.m_pVertices.size()));
            m_room.m_pVertices.push_back(CVector{x, 0.0f, z});
        }
        return s;
    }
    std::vector<int32_t> Slots(const CRoomSurface& s) {
        return {std::begin(s.m_anRegion), std::end(s.m_anRegion)};
    }
    void Assign() {
        AssignRoomSpans(m_room, [this](const std::string& s) { m_reports.push_back(s); });
    }
    CRoom m_room;
    std::vector<std::string> m_reports;
};

TEST_F(RoomSpansTest, EachTouchingSegmentEntersItsRegionAndBarriersStayPending) {
    roomstest::AddRectRegion(m_room, 0, 0, 1000, 1000);
    CWall& wall = Add(m_room.m_pWalls, {{100, 500}, {200, 500}, {300, 500}, {400, 500}});
    // The wall asks for a barrier, yet assigning spans must leave the barrier list empty.
    wall.m_bBarrier = 1;
    Assign();
    EXPECT_TRUE(m_reports.empty());
    // Three segments in one region give three entries: a wall has an entry per touching segment,
    // repeats included, and -1 marks a free slot.
    EXPECT_EQ(Slots(wall), (std::vector<int32_t>{0, 0, 0, -1, -1}));
    EXPECT_TRUE(m_room.m_pBarriers.empty());
}

TEST_F(RoomSpansTest, ASixthRegionIsReportedAndTheNextSectionFollows) {
    for (int i = 0; i < 6; ++i)
        roomstest::AddRectRegion(m_room, 100.0f * i, 0, 100.0f * (i + 1), 100);
    CWall& wide = Add(m_room.m_pWalls, {{10, 50}, {590, 50}});
    CWall& next = Add(m_room.m_pWalls, {{110, 50}, {190, 50}});
    // Six vertices over the first two regions.
    CFloor& floor =
        Add(m_room.m_pFloors, {{10, 10}, {100, 5}, {190, 10}, {190, 90}, {100, 95}, {10, 90}});
    CCeiling& ceiling = Add(m_room.m_pCeilings, {{10, 10}, {590, 10}, {590, 90}, {10, 90}});
    Assign();
    EXPECT_EQ(m_reports, (std::vector<std::string>{"Wall 0 spans more than 5 regions!",
                                                   "Ceiling 0 spans more than 5 regions!"}));
    // The first five regions stay entered when the sixth finds no slot; the overflow is reported,
    // not undone.
    EXPECT_EQ(Slots(wide), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(Slots(next), (std::vector<int32_t>{1, -1, -1, -1, -1}));
    // Six vertices but only two entries, one for each region, so for a floor the slots don't fill
    // up by vertex or edge as they do for a wall's segments.
    EXPECT_EQ(Slots(floor), (std::vector<int32_t>{0, 1, -1, -1, -1}));
    EXPECT_EQ(Slots(ceiling), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST_F(RoomSpansTest, WithoutRegionsNothingHappens) {
    CWall& wall = Add(m_room.m_pWalls, {{0, 0}, {10, 0}});
    Assign();
    // Without regions the slots keep their -1, and a section in no region is not reported.
    EXPECT_EQ(Slots(wall), (std::vector<int32_t>{-1, -1, -1, -1, -1}));
    EXPECT_TRUE(m_reports.empty());
}

}  // namespace
