#include "geometry/Intersect.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

void ExpectVector(const CVector& v, float x, float y, float z, float tolerance = 1e-5f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

const CVector kSentinel{-77, -77, -77};

// A wall in the plane z = 5, 2 wide and 2 high; a floor quad in the plane y = 0.
const CVector kWall[4] = {{-1, 0, 5}, {1, 0, 5}, {1, 2, 5}, {-1, 2, 5}};
const CVector kFloor[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

TEST(Intersect, LinesAndRaysAgainstPolygons) {
    struct Case {
        const char* name;
        const CVector* poly;
        int32_t n;
        CVector p, d;
        int32_t line, ray;
        CVector hit;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"wall from the front", kWall, 4, {0, 1, 0}, {0, 0, 1}, 1, 1, {0, 1, 5}},
             {"wall from behind", kWall, 4, {0.5f, 1.5f, 10}, {0, 0, -1}, 1, 1, {0.5f, 1.5f, 5}},
             {"pointing away", kWall, 4, {0, 1, 0}, {0, 0, -1}, 1, 0, {0, 1, 5}},
             {"slanted", kWall, 4, {-2.5f, 1, 3}, {2, 0, 2}, 1, 1, {-0.5f, 1, 5}},
             {"beside the wall", kWall, 4, {3, 1, 0}, {0, 0, 1}, 0, 0, {}},
             {"above the wall", kWall, 4, {0, 2.5f, 0}, {0, 0, 1}, 0, 0, {}},
             // Along the plane: parallel, even straight through the wall.
             {"in the plane", kWall, 4, {-5, 1, 5}, {1, 0, 0}, 0, 0, {}},
             // Starting on the polygon: the start itself.
             {"on the wall", kWall, 4, {0.5f, 1, 5}, {0, 0, 1}, 1, 1, {0.5f, 1, 5}},
             {"triangle half", kWall, 3, {0.5f, 1, 0}, {0, 0, 1}, 1, 1, {0.5f, 1, 5}},
             {"other triangle half", kWall, 3, {-0.5f, 1.5f, 0}, {0, 0, 1}, 0, 0, {}},
             // The floor's first volume is 0: the test runs in the XZ plane.
             {"floor from above", kFloor, 4, {3, 10, 4}, {0, -1, 0}, 1, 1, {3, 0, 4}},
             {"floor from below", kFloor, 4, {3, -10, 4}, {0, 1, 0}, 1, 1, {3, 0, 4}},
             {"beside the floor", kFloor, 4, {15, 10, 4}, {0, -1, 0}, 0, 0, {}},
             {"corner of the floor", kFloor, 4, {10, 10, 10}, {0, -1, 0}, 1, 1, {10, 0, 10}},
             {"bad count", kWall, 5, {0, 1, 0}, {0, 0, 1}, 0, 0, {}},
         }) {
        SCOPED_TRACE(c.name);
        CVector out = kSentinel;
        EXPECT_EQ(IntersectLinePolygon(c.p, c.d, c.n, c.poly, out), c.line);
        if (c.line)
            ExpectVector(out, c.hit.x, c.hit.y, c.hit.z);
        else
            ExpectVector(out, kSentinel.x, kSentinel.y, kSentinel.z, 0);
        out = kSentinel;
        EXPECT_EQ(IntersectRayPolygon(c.p, c.d, c.n, c.poly, out), c.ray);
        if (c.ray)
            ExpectVector(out, c.hit.x, c.hit.y, c.hit.z);
        else
            ExpectVector(out, kSentinel.x, kSentinel.y, kSentinel.z, 0);
    }
}

// A crossing on the line x = 0 of a floor that lies elsewhere: projecting onto the YZ plane
// would flatten the floor to a line and accept any point, so the XZ plane is taken.
TEST(Intersect, FallbackSkipsAPlaneThatFlattensThePolygon) {
    const CVector floor[4] = {{5, 0, 8}, {7, 0, 8}, {7, 0, 10}, {5, 0, 10}};
    CVector out = kSentinel;
    EXPECT_EQ(IntersectRayPolygon({0, 5, 6}, {0, -1, 0}, 4, floor, out), 0);
    EXPECT_EQ(IntersectRayPolygon({6, 5, 9}, {0, -1, 0}, 4, floor, out), 1);
    ExpectVector(out, 6, 0, 9);
    // A wall whose bottom edge line runs through the origin's plane.
    const CVector wall[4] = {{10, 0, 5}, {12, 0, 5}, {12, 3, 5}, {10, 3, 5}};
    out = kSentinel;
    EXPECT_EQ(IntersectLinePolygon({0, 0, 0}, {0, 0, 1}, 4, wall, out), 0);
    EXPECT_EQ(IntersectLinePolygon({11, 1, 0}, {0, 0, 1}, 4, wall, out), 1);
    ExpectVector(out, 11, 1, 5);
}

TEST(Intersect, RayAndSphere) {
    CVector a = kSentinel, b = kSentinel;
    EXPECT_EQ(IntersectRaySphere({0, 0, 10}, 2, {0, 0, 0}, {0, 0, 1}, a, b), 1);
    ExpectVector(a, 0, 0, 12);
    ExpectVector(b, 0, 0, 8);
    // Grazing gives the touching point twice.
    EXPECT_EQ(IntersectRaySphere({2, 0, 10}, 2, {0, 0, 0}, {0, 0, 1}, a, b), 1);
    ExpectVector(a, 0, 0, 10);
    ExpectVector(b, 0, 0, 10);
    a = b = kSentinel;
    EXPECT_EQ(IntersectRaySphere({0, 0, 10}, 2, {0, 0, 0}, {1, 0, 0}, a, b), 0);
    ExpectVector(a, kSentinel.x, kSentinel.y, kSentinel.z, 0);
    ExpectVector(b, kSentinel.x, kSentinel.y, kSentinel.z, 0);
}

TEST(Intersect, SidesOfAPlane) {
    const CVector tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    struct Case {
        CVector p, s0, s1;
        int32_t expect;
    };
    for (const Case& c : std::initializer_list<Case>{{{0, 1, 0}, {0, 2, 0}, {0, -1, 0}, 1},
                                                     {{0, 1, 0}, {0, -1, 0}, {0, 2, 0}, 1},
                                                     {{0, 1, 0}, {5, 2, 5}, {0, 3, 0}, 0},
                                                     {{0, -1, 0}, {0, 2, 0}, {0, 3, 0}, 1},
                                                     // On the plane: no side at all.
                                                     {{4, 0, 4}, {0, 2, 0}, {0, -1, 0}, 0},
                                                     {{0, 1, 0}, {0, 0, 0}, {3, 0, 0}, 0}}) {
        SCOPED_TRACE(testing::Message() << c.p.y << " " << c.s0.y << " " << c.s1.y);
        EXPECT_EQ(OppositeSideOfPlane(c.p, tri, c.s0, c.s1), c.expect);
    }
}

TEST(Intersect, QuadNormalSkipsARepeatedVertex) {
    const CVector a{0, 0, 0}, b{1, 0, 0}, c{1, 0, 1}, d{0, 0, 1};
    const CVector nearB{1, 0, 0.0005f};
    CVector out;
    QuadNormal(out, a, b, c, d);
    ExpectVector(out, 0, 1, 0);
    // a repeats b: the normal comes from b, d, c.
    QuadNormal(out, nearB, b, c, d);
    ExpectVector(out, 0, 1, 0);
    // c repeats b: from b, a, d.
    QuadNormal(out, a, b, nearB, d);
    ExpectVector(out, 0, 1, 0);
    // The other winding turns the normal round.
    QuadNormal(out, d, c, b, a);
    ExpectVector(out, 0, -1, 0);
}

}  // namespace
