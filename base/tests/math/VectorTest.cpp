/*
 * Exercises the vector, segment and gcd helpers with small inputs whose results can be worked out
 * by hand, and checks each result at once. The tests share no state, so they may run in any order.
 * Table-driven tests put the current input in the failure message. Exact comparisons stand where a
 * value must be hit precisely, and tolerances where a root or an angle is approximate.
 */
#include "base/math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

// Each comparison allows four units in the last place; equal infinities also match, which the
// saturation test relies on.
void ExpectVector(const CVector& v, float x, float y, float z) {
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
}

TEST(Vector, CrossAndSubReadBothSourcesBeforeWritingAnAliasedOutput) {
    CVector a{1, 2, 3}, b{4, 5, 6};
    // The middle component is 3*4 - 1*6 = 6. If the new x of -3 were stored in a first, it would
    // come out as 3*4 - (-3)*6 = 30.
    VecCross(a, b, a);
    ExpectVector(a, -3, 6, -3);
    a = {1, 2, 3};
    VecCross(a, b, b);
    ExpectVector(b, -3, 6, -3);
    a = {1, 0, 0};
    VecCross(a, a, a);
    ExpectVector(a, 0, 0, 0);

    CVector c{5, 5, 5}, d{1, 2, 3};
    VecSub(c, d, d);
    ExpectVector(d, 4, 3, 2);
    CVector e{1, 1, 1}, f{3, 5, 7};
    // The factor is not clamped to 1: 2.0 runs past f, giving 1 + 2*(3-1) = 5 for x.
    VecLerp(e, f, 2.0, e);
    ExpectVector(e, 5, 9, 13);
}

TEST(Vector, LengthSqIsExtendedAndNormalizeKeepsZero) {
    // Each square is exact in extended precision; double would lose the last 1.
    CVector big{16777215.0f, 1.0f, 0.0f};
    // 16777215 is 2^24 - 1, so its square is 2^48 - 2^25 + 1. The comparison is exact: a sum
    // rounded to float on the way would lose the low digits.
    EXPECT_EQ(big.LengthSq(), 281474943156225.0L + 1.0L);

    CVector v{3, 0, 4};
    v.Normalize();
    EXPECT_NEAR(v.x, 0.6, 1e-6);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_NEAR(v.z, 0.8, 1e-6);
    CVector zero;
    // A length of zero must not be divided by, or the components would turn into NaN.
    zero.Normalize();
    ExpectVector(zero, 0, 0, 0);
}

TEST(Vector, ClassifiesPointsAgainstIntegerSegments) {
    struct Case {
        int32_t x0, y0, x1, y1, x, y;
        int32_t nPlace;
    };
    // Both end points count as within. The point (5,6) is off the line from (2,2) to (8,8) because
    // 6*4 - 6*3 is 6, not 0. For the extreme diagonal and (0,1), one product is (2^32-1)*(2^31+1),
    // which is above 2^63.
    for (auto c : std::initializer_list<Case>{
             {0, 0, 10, 0, -1, 0, kBeforeSegment},
             {0, 0, 10, 0, 5, 0, kWithinSegment},
             {0, 0, 10, 0, 11, 0, kBeyondSegment},
             {0, 0, 10, 0, 5, 1, kOffSegmentLine},
             {0, 0, 10, 0, 0, 0, kWithinSegment},
             {0, 0, 10, 0, 10, 0, kWithinSegment},
             {2, 2, 8, 8, 9, 9, kBeyondSegment},
             {2, 2, 8, 8, 1, 1, kBeforeSegment},
             {2, 2, 8, 8, 5, 6, kOffSegmentLine},
             // A degenerate segment holds its one point only.
             {3, 3, 3, 3, 3, 3, kWithinSegment},
             {3, 3, 3, 3, 4, 3, kOffSegmentLine},
             // Extreme coordinates: the products leave 64 bits.
             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, kWithinSegment},
             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 1, kOffSegmentLine},
             {INT32_MIN, 0, INT32_MAX, 0, INT32_MIN, 0, kWithinSegment},
         }) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " on " << c.x0 << "," << c.y0
                                        << "-" << c.x1 << "," << c.y1);
        EXPECT_EQ(ClassifyPointOnSegment(c.x0, c.y0, c.x1, c.y1, c.x, c.y), c.nPlace);
    }
}

TEST(Vector, BinaryGcd) {
    struct Case {
        uint32_t u, v, nGcd;
    };
    // The pairs cover swapped operands, a shared power of two (64 and 48 give 16), values with the
    // top bit set, and 4294967295 = 65535*65537. With one operand zero the other is the answer.
    for (auto [u, v, nGcd] : std::initializer_list<Case>{{12, 18, 6},
                                                         {18, 12, 6},
                                                         {7, 5, 1},
                                                         {64, 48, 16},
                                                         {1, 1, 1},
                                                         {0x80000000u, 0x40000000u, 0x40000000u},
                                                         {4294967295u, 65535u, 65535u},
                                                         {0, 9, 9},
                                                         {9, 0, 9}}) {
        SCOPED_TRACE(testing::Message() << u << ", " << v);
        EXPECT_EQ(BinaryGcd(u, v), nGcd);
    }
}

TEST(Vector, ToleranceTestsStopJustBelowOneThousandth) {
    CVector origin, ex{1, 0, 0}, ey{0, 1, 0};
    // The triple product of these is the height of the fourth point, h.
    struct Case {
        float h;
        bool bPlanar;
    };
    // 0.001f lies just above the double 0.001.
    for (auto [h, bPlanar] : std::initializer_list<Case>{
             {0.0f, true}, {0.00099f, true}, {-0.00099f, true}, {0.001f, false}, {-0.001f, false}}) {
        SCOPED_TRACE(h);
        // All three predicates are held to the same limit, so one expected flag serves them; the
        // sign of h must make no difference.
        EXPECT_EQ(VecArePlanar(ex, ey, CVector{0, 0, h}, origin), bPlanar);
        EXPECT_EQ(VecNearlyZero(CVector{0, h, 0}), bPlanar);
        EXPECT_EQ(VecNearlyEqual(CVector{1, 2, h}, CVector{1, 2, 0}), bPlanar);
    }
    EXPECT_DOUBLE_EQ(VecTripleProduct(ex, ey, CVector{0, 0, 2}), 2.0);
    EXPECT_TRUE(VecNearlyZero(CVector{-0.0f, 0, 0}));

    // The cross product's squared length against the tolerance, unscaled by the line's length.
    CVector a{0, 0, 0}, b{1, 0, 0};
    EXPECT_TRUE(PointOnLine(CVector{5, 0, 0}, a, b));
    // The point's x of 5 lies past b, so the line is not cut at its ends. An offset of 0.1 gives a
    // squared cross product of 0.01, above 0.001; the next point's 0.03 gives 0.0009, below it.
    EXPECT_FALSE(PointOnLine(CVector{5, 0.1f, 0}, a, b));
    EXPECT_TRUE(PointOnLine(CVector{5, 0.03f, 0}, a, b));
}

TEST(Vector, DistancesAndAngles) {
    CVector a{0, 0, 0}, b{10, 0, 0};
    EXPECT_NEAR(DistPointLine(CVector{5, 3, 4}, a, b), 5.0, 1e-5);
    // Two equal points define no line, and the answer is then exactly 0 instead of a division by
    // zero.
    EXPECT_EQ(DistPointLine(CVector{5, 3, 4}, a, a), 0.0);
    EXPECT_EQ(DistPointLine(CVector{7, 0, 0}, a, b), 0.0);
    // Y is ignored, so the height of 100 drops out and only the z offset of 2 remains.
    EXPECT_NEAR(DistPointLineXZ(CVector{5, 100, -2}, a, b), 2.0, 1e-5);
    EXPECT_EQ(DistPointLineXZ(CVector{5, 100, -2}, b, b), 0.0);
    // Six times the tetrahedron's volume, signed by the side of p.
    CVector ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    // The value is not divided by the normal's length: the true distance from the origin to this
    // plane is about 0.577, yet the result is -1.
    EXPECT_DOUBLE_EQ(DistPointPlane(a, ex, ey, ez), -1.0);
    EXPECT_DOUBLE_EQ(DistPointPlane(CVector{1, 1, 1}, ex, ey, ez), 2.0);
    EXPECT_DOUBLE_EQ(DistPointPlane(CVector{0.5f, 0.5f, 0}, ex, ey, CVector{0, 0, 0}), 0.0);

    EXPECT_NEAR(VecAngle(ex, ey), std::numbers::pi / 2, 1e-6);
    // Near a cosine of -1 or 1 the angle is very sensitive: a cosine error of 5e-7 already moves
    // it by about 1e-3, hence the wider tolerance here and below.
    EXPECT_NEAR(VecAngle(ex, CVector{-2, 0, 0}), std::numbers::pi, 1e-3);
    // Parallel vectors whose fast roots overshoot: clamped, never NaN.
    for (float s : {1.0f, 2.0f, 3.0f, 7.0f, 0.1f}) {
        SCOPED_TRACE(s);
        double angle = VecAngle(CVector{1, 1, 1}, CVector{s, s, s});
        EXPECT_FALSE(std::isnan(angle));
        EXPECT_NEAR(angle, 0.0, 2e-3);
    }
    // A zero vector has no direction; the angle comes out as a right angle, as for a cosine of 0.
    EXPECT_DOUBLE_EQ(VecAngle(a, ex), std::numbers::pi / 2);
}

TEST(Vector, ToSingleSaturatesToInfinityBeyondTheFloatRange) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // A plain conversion of an out-of-range double to float is undefined in C++, so the infinity
    // has to be produced deliberately.
    EXPECT_EQ(ToSingle(1e300), kInf);
    EXPECT_EQ(ToSingle(-1e300), -kInf);
    EXPECT_EQ(ToSingle(1.1), 1.1f);
    EXPECT_EQ(ToSingle(3.4028234663852886e38), std::numeric_limits<float>::max());
    EXPECT_TRUE(std::isnan(ToSingle(std::nan(""))));
    CVector v = MakeVector(1e39, -1e39, 0.5);
    ExpectVector(v, kInf, -kInf, 0.5f);
}

TEST(Vector, TwoDimensionalHelpers) {
    CVector2 a{3, 4}, b{1, 1}, out;
    Vec2Sub(a, b, out);
    EXPECT_EQ(out.x, 2.0f);
    EXPECT_EQ(out.y, 3.0f);
    Vec2Add(a, b, out);
    EXPECT_EQ(out.x, 4.0f);
    EXPECT_EQ(out.y, 5.0f);
    // Input and output are the same object: (3,4) becomes (-4,3), and storing x before reading it
    // would make y -4.
    Vec2Perp(a, a);
    EXPECT_EQ(a.x, -4.0f);
    EXPECT_EQ(a.y, 3.0f);
    Vec2Normalize(a);
    EXPECT_FLOAT_EQ(a.x, -0.8f);
    EXPECT_FLOAT_EQ(a.y, 0.6f);
    CVector2 zero;
    Vec2Normalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}

// Components by index name the members themselves, and an index past z is refused rather than
// read beyond the vector.
TEST(Vector, ComponentsByIndex) {
    CVector v{1.0f, 2.0f, 3.0f};
    v[1] = 5.0f;
    v[2] += 1.0f;
    ExpectVector(v, 1.0f, 5.0f, 4.0f);
    const CVector& c = v;
    // Comparing addresses shows that the index returns a reference to the member, not to a copy.
    EXPECT_EQ(&c[0], &v.x);
    EXPECT_EQ(&c[2], &v.z);
    EXPECT_THROW(v[3], std::out_of_range);
    // A negative index converted to size_t arrives as the largest value, so the upper bound check
    // has to catch it too.
    EXPECT_THROW(c[size_t(-1)], std::out_of_range);
}

}  // namespace
