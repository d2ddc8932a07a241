/*
 * Checks the plane geometry routines: point and polygon tests, segment crossings, sliding along a
 * wall, vector helpers and headings. The integer routines are run on small shapes and again at the
 * room range or the ends of the int range, where narrower products would overflow. Wall sliding is
 * checked on worked cases and then on random ones, where only properties of the result are
 * compared.
 */
#include "geometry/Geometry2D.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

using std::numbers::pi;

// The square of side 10 at the origin, and the same cases spread over the whole room range
// (-95000 .. 95000), where the 32-bit areas would overflow.
struct CScale {
    int32_t nFactor, nOffset;
    // The second scale maps 0 to -95000 and 10 to 10 * 19000 - 95000 = 95000. The square's area
    // becomes 190000 squared, about 3.6e10, well past 32 bits.
    CGridPoint operator()(int32_t x, int32_t z) const {
        return {x * nFactor + nOffset, z * nFactor + nOffset};
    }
};
constexpr CScale kScales[] = {{1, 0}, {19000, -95000}};

TEST(Geometry2D, PointInConvexPolygonSquare) {
    struct Case {
        int32_t x, z;
        int32_t nStrict, nWithEdge;
    };
    for (const CScale& s : kScales) {
        const CGridPoint square[] = {s(0, 0), s(10, 0), s(10, 10), s(0, 10)};
        // The same corners in reverse order; the winding must not change the answer.
        const CGridPoint clockwise[] = {s(0, 10), s(10, 10), s(10, 0), s(0, 0)};
        for (auto [x, z, nStrict, nWithEdge] : std::initializer_list<Case>{
                 {5, 5, 1, 1},
                 {10, 5, 0, -1},   // on an edge
                 {0, 0, 0, -1},    // a corner
                 {15, 0, 0, 0},    // on an edge's line, beyond the outline
                 {0, 15, 0, 0},    // on the closing edge's line, beyond the outline
                 {0, -5, 0, 0},
                 {20, 20, 0, 0},
                 {-1, 5, 0, 0},
             }) {
            CGridPoint p = s(x, z);
            SCOPED_TRACE(testing::Message() << p.x << ", " << p.z);
            // With 0 as the last argument a point on the outline counts as outside. Any other
            // value, tried here as 1 and 7, reports it as -1.
            EXPECT_EQ(PointInConvexPolygon(square, p.x, p.z, 0), nStrict);
            EXPECT_EQ(PointInConvexPolygon(square, p.x, p.z, 1), nWithEdge);
            EXPECT_EQ(PointInConvexPolygon(clockwise, p.x, p.z, 0), nStrict);
            EXPECT_EQ(PointInConvexPolygon(clockwise, p.x, p.z, 7), nWithEdge);
        }
    }
    EXPECT_EQ(PointInConvexPolygon({}, 0, 0, 1), 0);
    // Corners at the ends of the int range: differences of 2^32 - 1.
    const CGridPoint huge[] = {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MIN},
                               {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    EXPECT_EQ(PointInConvexPolygon(huge, 0, 0, 0), 1);
    // For the left edge the product is (2^32 - 1) squared, about 1.8e19, which does not fit a
    // signed 64-bit integer either.
    EXPECT_EQ(PointInConvexPolygon(huge, INT32_MAX, 0, 1), -1);
}

// Holds two segments as x, z pairs, the first in c[0] to c[3] and the second in c[4] to c[7]. The
// point stays 0, 0 and is not compared where the segments do not cross.
struct CrossCase {
    int32_t c[8];
    int32_t nResult;
    int32_t x = 0, z = 0;
};

// Parallel segments on different lines count as apart; kSegmentsParallel is for those on one line,
// such as 0 to 10 and 5 to 15. In the first rounding case z = x / 3 meets z = 1 - x / 3 at (1.5,
// 0.5), which becomes (2, 1).
const std::initializer_list<CrossCase> kCrossCases = {
    {{0, 0, 10, 10, 0, 10, 10, 0}, kSegmentsCross, 5, 5},
    // 1.5 and 0.5 are rounded away from zero.
    {{0, 0, 3, 1, 0, 1, 3, 0}, kSegmentsCross, 2, 1},
    {{0, 0, -3, -1, 0, -1, -3, 0}, kSegmentsCross, -2, -1},
    {{0, 0, 10, 0, 0, 5, 10, 5}, kSegmentsApart},
    {{0, 0, 10, 0, 5, 0, 15, 0}, kSegmentsParallel},
    {{0, 0, 10, 0, 20, 1, 30, 7}, kSegmentsApart},
    // End points touching, and a T.
    {{0, 0, 10, 0, 10, 0, 10, 10}, kSegmentsCross, 10, 0},
    {{0, 0, 10, 0, 5, 0, 5, 10}, kSegmentsCross, 5, 0},
    {{-95000, -95000, 95000, 95000, -95000, 95000, 95000, -95000}, kSegmentsCross, 0, 0},
    {{-95000, -95000, 95000, 95000, 94999, -95000, 94999, 95000}, kSegmentsCross, 94999, 94999},
    {{-95000, 95000, 95000, -95000, 95000, 95000, -95000, -94999}, kSegmentsCross, 0, 0},
    // The whole int range: lines y = x and y = -x - 1 cross at (-0.5, -0.5).
    {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
     kSegmentsCross, -1, -1},
    {{INT32_MIN, 0, INT32_MAX, 0, INT32_MIN, 1, INT32_MAX, 1}, kSegmentsApart},
};

TEST(Geometry2D, IntersectSegments) {
    for (const auto& [c, nResult, x, z] : kCrossCases) {
        SCOPED_TRACE(testing::Message() << c[0] << "," << c[1] << "-" << c[2] << "," << c[3]
                                        << " x " << c[4] << "," << c[5] << "-" << c[6] << ","
                                        << c[7]);
        // The starting value shows that a result other than a crossing leaves the output alone.
        int32_t px = 12345, pz = 12345;
        EXPECT_EQ(IntersectSegments(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], &px, &pz),
                  nResult);
        if (nResult == kSegmentsCross) {
            EXPECT_EQ(px, x);
            EXPECT_EQ(pz, z);
        } else {
            EXPECT_EQ(px, 12345);
        }
        EXPECT_EQ(SegmentsCross(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), nResult);
        const int64_t wide[8] = {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
        // Left unset, since they are read only after a crossing.
        int64_t wx, wz;
        EXPECT_EQ(IntersectSegments64(wide, &wx, &wz), nResult);
        if (nResult == kSegmentsCross) {
            EXPECT_EQ(wx, x);
            EXPECT_EQ(wz, z);
        }
    }
}

TEST(Geometry2D, IntersectSegmentsWithAFloatSegment) {
    float x = 0, z = 0;
    EXPECT_EQ(IntersectSegmentsF(0, 0, 10, 10, 0, 10, 10, 0, &x, &z), kSegmentsCross);
    EXPECT_FLOAT_EQ(x, 5);
    EXPECT_FLOAT_EQ(z, 5);
    // Not rounded.
    EXPECT_EQ(IntersectSegmentsF(0, 0, 3, 1, 0, 1, 3, 0, &x, &z), kSegmentsCross);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(z, 0.5f);
    // The second segment goes from z -0.5 to 0.25, less than a unit long, so rounding its ends to
    // whole numbers would lose the crossing.
    EXPECT_EQ(IntersectSegmentsF(0, 0, 10, 0, 2.5f, -0.5f, 2.5f, 0.25f, &x, &z), kSegmentsCross);
    EXPECT_FLOAT_EQ(x, 2.5f);
    EXPECT_FLOAT_EQ(z, 0);
    EXPECT_EQ(IntersectSegmentsF(0, 0, 10, 0, 0, 5, 10, 5, &x, &z), kSegmentsApart);
    EXPECT_EQ(IntersectSegmentsF(0, 0, 10, 0, 0.5f, 0.001f, 3, 0.001f, &x, &z), kSegmentsApart);
    EXPECT_EQ(IntersectSegmentsF(0, 0, 10, 0, 5, 0, 15, 0, &x, &z), kSegmentsParallel);
}

TEST(Geometry2D, ClassifyPointOnSegment) {
    struct Case {
        int32_t px, pz, qx, qz, tx, tz;
        int32_t nPlace;
    };
    // Before and beyond follow the direction from p to q, so reversing the segment swaps them. At
    // x 3 the line to (10, 3) is at z 0.9: z 1 is 0.1 away and counts, z 2 is 1.1 away and does
    // not. On the diagonal (0, 1) is off, although its perpendicular distance is only 0.71, so the
    // unit is not measured at right angles to the line.
    for (auto [px, pz, qx, qz, tx, tz, nPlace] : std::initializer_list<Case>{
             {0, 0, 10, 0, -5, 0, kBeforeSegment},
             {0, 0, 10, 0, 0, 0, kWithinSegment},
             {0, 0, 10, 0, 5, 0, kWithinSegment},
             {0, 0, 10, 0, 10, 0, kWithinSegment},
             {0, 0, 10, 0, 15, 0, kBeyondSegment},
             {0, 0, 10, 0, 5, 1, kOffSegmentLine},
             {10, 0, 0, 0, 15, 0, kBeforeSegment},
             // Within a unit of the line counts as on it.
             {0, 0, 10, 3, 3, 1, kWithinSegment},
             {0, 0, 10, 3, 13, 4, kBeyondSegment},
             {0, 0, 10, 3, 3, 2, kOffSegmentLine},
             {-95000, -95000, 95000, 95000, 0, 0, kWithinSegment},
             {-95000, -95000, 95000, 95000, 96000, 96000, kBeyondSegment},
             {-95000, -95000, 95000, 95000, 0, 1, kOffSegmentLine},
             {-95000, -95000, 95000, 95000, -95001, -95001, kBeforeSegment},
         }) {
        SCOPED_TRACE(testing::Message() << tx << "," << tz << " on " << px << "," << pz << "-"
                                        << qx << "," << qz);
        EXPECT_EQ(ClassifyPointOnSegment(px, pz, qx, qz, tx, tz), nPlace);
    }
}

TEST(Geometry2D, PolygonsOverlap) {
    const CGridPoint square[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const CGridPoint inner[] = {{2, 2}, {4, 2}, {4, 4}, {2, 4}};
    const CGridPoint far[] = {{20, 20}, {30, 20}, {30, 30}};
    const CGridPoint beside[] = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
    // Two thin rectangles crossing like a plus sign: no vertex inside the other.
    const CGridPoint across[] = {{0, 4}, {10, 4}, {10, 6}, {0, 6}};
    const CGridPoint along[] = {{4, 0}, {6, 0}, {6, 10}, {4, 10}};
    // Overlapping boxes, separate triangles.
    const CGridPoint lower[] = {{0, 0}, {10, 0}, {0, 10}};
    const CGridPoint upper[] = {{10, 10}, {10, 4}, {4, 10}};
    struct Case {
        std::span<const CGridPoint> a, b;
        int32_t nResult;
    };
    // The result is 1 when a corner of one polygon lies inside the other and 2 when only edges
    // cross. Touching does not count: the square and its neighbour share a whole edge and give 0.
    // In the last row two corners of the rectangle lie on the triangle's edge, which is not
    // inside, so the answer is 2.
    for (const auto& [a, b, nResult] : std::initializer_list<Case>{
             {square, far, 0},
             {square, beside, 0},
             {lower, upper, 0},
             {square, inner, 1},
             {inner, square, 1},
             {across, along, 2},
             {lower, across, 2},
         }) {
        EXPECT_EQ(PolygonsOverlap(a, b), nResult);
        EXPECT_EQ(PolygonsOverlap(b, a), nResult);
    }
    EXPECT_EQ(PolygonsOverlap({}, square), 0);
}

// The cross product of the wall and the vector to the point: its sign tells the side, and its size
// is the distance from the line times the wall's length. The conversion to double comes before the
// subtraction, so that cannot overflow.
double SideOfWall(const CGridPoint& w1, const CGridPoint& w2, double x, double z) {
    return (double(w2.x) - w1.x) * (z - w1.z) - (x - w1.x) * (double(w2.z) - w1.z);
}

TEST(Geometry2D, SlideAlongWallHeadOn) {
    const float e = 2;
    for (bool bReversed : {false, true}) {
        SCOPED_TRACE(bReversed);
        CGridPoint w1{0, 0}, w2{100, 0};
        // Swapping the ends must not matter when the move meets the wall head-on.
        if (bReversed) std::swap(w1, w2);
        CVector from{50, 7, -10}, to{50, 7, 10};
        float heading = SlideAlongWall(from, to, w1.x, w1.z, w2.x, w2.z, false, e);
        // The wall runs along +x (heading 3pi/2); head-on the answer is a quarter turn on.
        EXPECT_NEAR(heading, 0.0, 1e-6);
        EXPECT_NEAR(to.x, 50, 1e-4);
        EXPECT_EQ(to.y, 7);
        EXPECT_NEAR(to.z, -e, 1e-4);
    }
}

TEST(Geometry2D, SlideAlongWallGlancing) {
    CVector from{0, 0, -10}, to{40, 0, 1};
    float heading = SlideAlongWall(from, to, 0, 0, 100, 0, false, 1);
    EXPECT_NEAR(heading, 3 * pi / 2, 1e-6);  // along the wall, towards +x
    EXPECT_NEAR(to.z, -1, 1e-4);
    // The move crosses the wall after 10/11 of its way, at x 40 * 10 / 11 = 36.4. The bounds ask
    // for a slide that goes on from there but ends short of the full 40.
    EXPECT_GT(to.x, 36);
    EXPECT_LT(to.x, 40);
    // Asked for the perpendicular heading, it turns away from the wall.
    CVector to2{40, 0, 1};
    EXPECT_NEAR(SlideAlongWall(from, to2, 0, 0, 100, 0, true, 1), 0.0, 1e-6);
    // Against the wall's other direction, the move goes on along -x.
    CVector from3{100, 0, -10}, to3{60, 0, 1};
    EXPECT_NEAR(SlideAlongWall(from3, to3, 0, 0, 100, 0, false, 1), pi / 2, 1e-6);
    EXPECT_NEAR(to3.z, -1, 1e-4);
}

// Random walls and moves across them: `to` ends on the side the move came from, e from the
// wall's line, and over the wall's extent.
TEST(Geometry2D, SlideAlongWallProperty) {
    // A fixed seed, so each run draws from the same sequence of generator values.
    std::mt19937 rng(6120);
    std::uniform_int_distribution<int32_t> coord(-1000, 1000);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int nChecked = 0;
    while (nChecked < 2000) {
        CGridPoint w1{coord(rng), coord(rng)}, w2{coord(rng), coord(rng)};
        double wx = double(w2.x) - w1.x, wz = double(w2.z) - w1.z;
        double len = std::hypot(wx, wz);
        // Skipped walls are not counted, so the loop still checks 2000 cases. Very short walls
        // would make the divisions by len too sensitive.
        if (len < 10) continue;
        double u = 0.05 + 0.9 * unit(rng);
        double ix = w1.x + u * wx, iz = w1.z + u * wz;
        double angle = 2 * pi * unit(rng);
        double dx = std::cos(angle), dz = std::sin(angle);
        // Not nearly along the wall.
        if (std::fabs(dx * wz - dz * wx) / len < 0.2) continue;
        double a = 1 + 40 * unit(rng), b = 1 + 40 * unit(rng);
        float e = float(0.5 + 4 * unit(rng));
        // The two ends lie on opposite sides of the crossing point. The start is at least 1 * 0.2
        // from the wall's line, so float rounding cannot change its side, but it may be nearer
        // than e.
        CVector from{float(ix - a * dx), 0, float(iz - a * dz)};
        CVector to{float(ix + b * dx), 3, float(iz + b * dz)};
        bool bPerpendicular = unit(rng) < 0.2;
        float heading = SlideAlongWall(from, to, w1.x, w1.z, w2.x, w2.z, bPerpendicular, e);
        SCOPED_TRACE(testing::Message() << "wall " << w1.x << "," << w1.z << " " << w2.x << ","
                                        << w2.z << " from " << from.x << "," << from.z);
        EXPECT_GE(heading, 0.0f);
        EXPECT_LT(heading, float(2 * pi));
        double sideFrom = SideOfWall(w1, w2, from.x, from.z);
        double sideTo = SideOfWall(w1, w2, to.x, to.z);
        EXPECT_EQ(sideFrom > 0, sideTo > 0);
        // The table's sine and cosine of one angle are sampled apart, so (-s, c) is up to 0.5%
        // longer than a unit.
        EXPECT_NEAR(std::fabs(sideTo) / len, e, 6e-3 * e + 1e-3);
        EXPECT_EQ(to.y, 3);
        // The foot of `to` on the wall lies within the wall's extent.
        double t = ((to.x - w1.x) * wx + (to.z - w1.z) * wz) / (len * len);
        EXPECT_GE(t, -0.02 * e / len - 1e-6);
        EXPECT_LE(t, 1 + 0.02 * e / len + 1e-6);
        ++nChecked;
    }
}

TEST(Geometry2D, FloatPointHelpers) {
    CVector2 v{3, 4};
    EXPECT_EQ(Vec2LengthSq(v), 25);
    EXPECT_EQ(Vec2Length(v), 5);
    EXPECT_NEAR(Vec2InvLength(v), 0.2f, 1e-7);
    Vec2SetLength(v, 10);
    EXPECT_NEAR(v.x, 6, 1e-5);
    EXPECT_NEAR(v.y, 8, 1e-5);
    Vec2Negate(v);
    EXPECT_NEAR(v.x, -6, 1e-5);
    EXPECT_EQ(Vec2Dot(CVector2{1, 2}, CVector2{3, -4}), -5);
    EXPECT_NEAR(Vec2Angle(CVector2{1, 0}, CVector2{0, 2}), pi / 2, 1e-6);
    // The tolerance is wider here: near a cosine of 1, an error of 6e-8 already means an angle of
    // about 3.5e-4.
    EXPECT_NEAR(Vec2Angle(CVector2{3, 3}, CVector2{3, 3}), 0.0, 1e-3);
    EXPECT_NEAR(Vec2Angle(CVector2{1, 0}, CVector2{-5, 0}), pi, 1e-6);
    CVector2 perp;
    // A quarter turn that takes (x, y) to (-y, x), so the order of the output's parts and its sign
    // are both checked.
    Vec2Perp(CVector2{2, 5}, perp);
    EXPECT_EQ(perp.x, -5);
    EXPECT_EQ(perp.y, 2);
    CVector2 n{0, -7};
    Vec2Normalize(n);
    EXPECT_EQ(n.y, -1);
    CVector2 sum;
    Vec2Add(CVector2{1, 2}, CVector2{3, 4}, sum);
    EXPECT_EQ(sum.x, 4);
    // The first operand minus the second: 2 - 5 = -3.
    Vec2Sub(CVector2{1, 2}, CVector2{3, 5}, sum);
    EXPECT_EQ(sum.y, -3);
}

TEST(Geometry2D, HeadingConvention) {
    // Heading h points at (-sin h, cos h).
    EXPECT_EQ(HeadingOf(0, 1), 0.0);
    EXPECT_NEAR(HeadingOf(-1, 0), pi / 2, 1e-12);
    EXPECT_NEAR(HeadingOf(0, -1), pi, 1e-12);
    // Headings run on past pi, so +x gives 3 * pi / 2 and not -pi / 2.
    EXPECT_NEAR(HeadingOf(1, 0), 3 * pi / 2, 1e-12);
}

}  // namespace
