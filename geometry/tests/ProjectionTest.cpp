/*
 * Checks three projections from space to the screen with numbers that can be followed by hand: one
 * that keeps the depth, one onto whole pixels, and one that applies a matrix, limits the result to
 * 16 bits and tells whether the point is in front. They share the rule that a divisor of 0 is
 * replaced by 0.001, so a point at the eye lands far out but stays finite. The tables hold the
 * edges: truncation, overflow, points behind the eye and NaN.
 */
#include "geometry/Projection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace {

CMatrix Identity() {
    CMatrix m;
    m.SetIdentity();
    return m;
}

TEST(Projection, ProjectPointKeepsTheDepth) {
    CMatrix m = Identity();
    // Moves the point to depth 10; x and y are then divided by 10 / 5 = 2.
    m.Translate({0, 0, 10});
    CVector out;
    ProjectPoint({2, 4, 0}, m, out, 5);
    EXPECT_FLOAT_EQ(out.x, 1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 10);
    // A depth of exactly 0 divides by 0.001.
    CVector p{2, 4, -10};
    // Source and result are the same vector, so the function must not read a component it has
    // already overwritten. The quotient 0 / 5 is what gets replaced, hence 2 / 0.001 = 2000.
    ProjectPoint(p, m, p, 5);
    EXPECT_FLOAT_EQ(p.x, 2000);
    EXPECT_FLOAT_EQ(p.z, 0);
}

TEST(Projection, Perspective) {
    struct Case {
        CVector p;
        double d;
        int32_t x, y;
    };
    // The divisor is 1 - z/d: depth 5 at distance 10 gives 0.5 and doubles the point to 10, 8.
    for (const Case& c : std::initializer_list<Case>{
             {{5, 4, 5}, 10, 10, 8},
             {{-5.5f, 4.9f, 0}, 10, -5, 4},         // truncated towards zero
             {{5.5f, 4.9f, 3}, 0.0005, 5, 4},       // no perspective below the tolerance
             {{5, 4, 10}, 10, 5000, 4000},          // on the eye plane: divided by 0.001
             {{1e30f, 1, 0}, 10, INT32_MIN, 1}}) {  // beyond the int range
        SCOPED_TRACE(testing::Message() << c.p.x << " " << c.d);
        CScreenPoint out;
        ProjectPerspective(c.p, c.d, out);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
    }
}

TEST(Projection, Screen16ClampsAndKeepsTheDirection) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        CVector p;
        double d;
        int32_t x, y, result;
    };
    // Coordinates are divided by z/d: 3 / (2 / 100) = 150. If one leaves the 16-bit range, both
    // shrink by the same factor: 100000, 50000 becomes 32767, 16383. Without perspective there is
    // no such limit, only the conversion to int. The result is 0 for a negative depth, yet the
    // point is still computed.
    for (const Case& c : std::initializer_list<Case>{
             {"inside", {3, -4.5f, 2}, 100, 150, -225, 1},
             {"far right", {1000, 500, 1}, 100, 32767, 16383, 1},
             {"far left", {-1000, 500, 1}, 100, -32768, 16384, 1},
             {"far up", {100, 1000, 1}, 100, 3276, 32767, 1},
             {"far down", {100, -1000, 1}, 100, 3276, -32768, 1},
             {"both beyond", {2000, 1000, 1}, 100, 32767, 16383, 1},
             {"corner beyond y", {1000, 2000, 1}, 100, 16383, 32767, 1},
             {"behind", {3, 4, -2}, 100, -150, -200, 0},
             {"at the eye", {0.003f, 0.002f, 0}, 100, 3, 2, 1},
             {"no perspective", {3.7f, -2.9f, 5}, kNoPerspective, 3, -2, 1},
             {"no perspective behind", {3.7f, -2.9f, -5}, kNoPerspective, 3, -2, 0},
             {"no perspective at 0", {1e20f, 1, 0}, kNoPerspective, INT32_MIN, 1, 1},
             {"huge", {3e38f, 1, 1}, 1e-3, 32767, 0, 1}}) {
        SCOPED_TRACE(c.name);
        CScreenPoint out;
        EXPECT_EQ(ProjectToScreen16(c.p, Identity(), out, c.d), c.result);
        EXPECT_EQ(out.x, c.x);
        EXPECT_EQ(out.y, c.y);
    }
    // NaN gives a defined answer (the matrix spreads it to every component): the conversion's
    // -2147483648, and "not in front".
    CScreenPoint out;
    CVector p{float(nan), 5, 1};
    EXPECT_EQ(ProjectToScreen16(p, Identity(), out, 100), 0);
    EXPECT_EQ(out.x, INT32_MIN);
    EXPECT_EQ(out.y, INT32_MIN);
    // A NaN distance counts as not in front as well.
    EXPECT_EQ(ProjectToScreen16({1, 1, 1}, Identity(), out, nan), 0);
    // The matrix is applied first, translation included.
    CMatrix m = Identity();
    m.Translate({1, 0, 1});
    // The point becomes 3, 3, 2, and 3 * 100 / 2 = 150.
    EXPECT_EQ(ProjectToScreen16({2, 3, 1}, m, out, 100), 1);
    EXPECT_EQ(out.x, 150);
    EXPECT_EQ(out.y, 150);
}

}  // namespace
