/*
 * Checks the integer, root-finding and grid helpers against results worked out by hand, with the
 * weight on edge cases: signs, zeros, the ends of the int range and outputs of unequal length.
 * Output arrays are often filled with a marker such as 7 or 99 first, so that an element the
 * helper must not touch can be told from one it wrote. The tests do not depend on each other; the
 * one shared variable, g_nNoRootCalls, is set to zero just before it is used.
 */
#include "geometry/NumericHelpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

TEST(NumericHelpers, BinaryGcdOfSignedArguments) {
    struct Case {
        int32_t u, v, nGcd;
    };
    // The result is positive even for negative arguments, except in the last row. There it is
    // INT32_MIN, the bit pattern of 2^31.
    for (auto [u, v, nGcd] : std::initializer_list<Case>{
             {12, 18, 6},
             {7, 13, 1},
             {64, 48, 16},
             {1, 1, 1},
             // The binary loop alone never ends for these: gcd(|u|, |v|).
             {0, 9, 9},
             {9, 0, 9},
             {0, -9, 9},
             {0, 0, 0},
             {-12, 18, 6},
             {12, -18, 6},
             {-12, -18, 6},
             {INT32_MIN, 6, 2},
             {INT32_MAX, INT32_MAX, INT32_MAX},
             {INT32_MIN, INT32_MIN, INT32_MIN},  // 2^31 has no int of its own
         }) {
        SCOPED_TRACE(testing::Message() << u << ", " << v);
        EXPECT_EQ(BinaryGcd(u, v), nGcd);
    }
}

TEST(NumericHelpers, SolveQuadratic) {
    struct Case {
        double a, b, c;
        int32_t nRoots;
        double r0, r1;
    };
    // The roots come as q/a and then c/q, with q = -(b + sign(b) * sqrt(b*b - 4ac)) / 2. For 1,
    // -3, 2 that is q = 2, hence 2 and 1; a zero b counts as positive, so 2, 0, -8 gives q = -4,
    // hence -2 and 2. A double root counts as two. A negative discriminant sets both outputs to 0,
    // while 0, 0, 5 leaves them alone.
    for (auto [a, b, c, nRoots, r0, r1] : std::initializer_list<Case>{
             {1, -3, 2, 2, 2, 1},
             {0, 2, -4, 1, 2, 7},  // only c/q; the second output is left alone
             {1, 0, 1, 0, 0, 0},
             {1, 2, 1, 2, -1, -1},
             {2, 0, -8, 2, -2, 2},
             {0, 0, 5, 0, 7, 7},
         }) {
        SCOPED_TRACE(testing::Message() << a << " " << b << " " << c);
        double out[2] = {7, 7};
        EXPECT_EQ(SolveQuadratic(a, b, c, out), nRoots);
        EXPECT_DOUBLE_EQ(out[0], r0);
        EXPECT_DOUBLE_EQ(out[1], r1);
    }
}

double Square2(double x) { return x * x - 2; }
double Twice(double x) { return 2 * x; }
double Linear(double x) { return 2 * x - 2; }
double Constant(double) { return 3; }
// Counts the evaluations, to show that the solver gives up; x * x + 1 is never below 1.
int g_nNoRootCalls = 0;
double NoRoot(double x) {
    ++g_nNoRootCalls;
    return x * x + 1;
}

TEST(NumericHelpers, Steps) {
    // The values -2 at 0 and 4 at 3 put the zero of the line at 1. A constant function has no such
    // crossing and gives the middle, (1 + 4) / 2.
    EXPECT_DOUBLE_EQ(RegulaFalsiStep(Linear, 0, 3), 1.0);
    EXPECT_DOUBLE_EQ(RegulaFalsiStep(Constant, 1, 4), 2.5);
    EXPECT_DOUBLE_EQ(NewtonStep(Square2, Twice, 1), 1.5);
    // The derivative is 0 here, yet the step stays finite.
    EXPECT_DOUBLE_EQ(NewtonStep(Square2, Twice, 0), -1.0);
}

TEST(NumericHelpers, SafeNewtonSolve) {
    // The function rises through its root in the first interval and falls in the second; both
    // directions must work.
    EXPECT_NEAR(SafeNewtonSolve(0, 2, 1e-12, Square2, Twice), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(SafeNewtonSolve(-2, 0, 1e-12, Square2, Twice), -std::sqrt(2.0), 1e-9);
    // Without a root the iteration stops after its bound.
    g_nNoRootCalls = 0;
    double x = SafeNewtonSolve(0, 2, 1e-12, NoRoot, Twice);
    EXPECT_FALSE(std::isnan(x));
    EXPECT_GT(g_nNoRootCalls, kSafeNewtonSteps);
    // Allows up to six evaluations for each step and for the start.
    EXPECT_LE(g_nNoRootCalls, 6 * (kSafeNewtonSteps + 1));
}

TEST(NumericHelpers, ChebyshevLength) {
    EXPECT_EQ(ChebyshevLength(5, 5, 5, 5), 1);
    // The larger of the two distances plus one, so both ends count: max(3, 7) + 1 = 8. The last
    // case would exceed an int and stays at INT32_MAX.
    EXPECT_EQ(ChebyshevLength(0, 0, 3, -7), 8);
    EXPECT_EQ(ChebyshevLength(-4, 2, 6, 0), 11);
    EXPECT_EQ(ChebyshevLength(INT32_MIN, 0, INT32_MAX, 0), INT32_MAX);
}

std::vector<CGridPoint> Points(std::initializer_list<CGridPoint> list) { return list; }

void ExpectPoints(const std::vector<CGridPoint>& got, const std::vector<CGridPoint>& want) {
    // Stops before the loop could read past the shorter list. It leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].z, want[i].z);
    }
}

TEST(NumericHelpers, InterpolateParallelSegmentsStraight) {
    std::vector<CGridPoint> starts(4), ends(4);
    // Five parts have four points between them; the given segments themselves are not among the
    // outputs.
    InterpolateSegments({0, 0}, {10, 0}, {0, 10}, {10, 10}, 5, starts, ends);
    ExpectPoints(starts, Points({{0, 2}, {0, 4}, {0, 6}, {0, 8}}));
    ExpectPoints(ends, Points({{10, 2}, {10, 4}, {10, 6}, {10, 8}}));
    // Lines that cross only beyond four lengths of the segments count as not crossing.
    std::vector<CGridPoint> s1(1), e1(1);
    // z = 0 and z = 10 + 2x cross at x = -5, five lengths away, so the points move straight:
    // halfway from 0 to 10 is 5.
    InterpolateSegments({0, 0}, {1, 0}, {0, 10}, {1, 12}, 2, s1, e1);
    ExpectPoints(s1, Points({{0, 5}}));
    ExpectPoints(e1, Points({{1, 6}}));
}

TEST(NumericHelpers, InterpolateCrossingSegmentsTurns) {
    // The lines z = 0 and x = 0 cross at the origin.
    std::vector<CGridPoint> starts(2), ends(2);
    // The points turn about the crossing in steps of 90 / 3 = 30 degrees: 10 * cos 30 = 8.66
    // rounds to 9 and 10 * sin 30 is 5.
    InterpolateSegments({10, 0}, {20, 0}, {0, 10}, {0, 20}, 3, starts, ends);
    ExpectPoints(starts, Points({{9, 5}, {5, 9}}));
    ExpectPoints(ends, Points({{17, 10}, {10, 17}}));
    // The turn takes the shorter way, across the angle 0.
    std::vector<CGridPoint> s1(1), e1(1);
    InterpolateSegments({0, 10}, {0, 20}, {-10, 0}, {-20, 0}, 2, s1, e1);
    ExpectPoints(s1, Points({{-7, 7}}));
    ExpectPoints(e1, Points({{-14, 14}}));
    // The radii change on the way.
    InterpolateSegments({0, 10}, {0, 20}, {30, 0}, {40, 0}, 2, s1, e1);
    // Halfway the radii are (10 + 30) / 2 = 20 and 30, and 45 degrees makes them 14.1 and 21.2.
    ExpectPoints(s1, Points({{14, 14}}));
    ExpectPoints(e1, Points({{21, 21}}));
    // Outputs shorter than n - 1 are filled as far as they reach; n below 2 writes nothing.
    std::vector<CGridPoint> few(1, CGridPoint{99, 99}), none;
    // The shorter output sets the count, so the empty one keeps the other from being written too.
    InterpolateSegments({10, 0}, {20, 0}, {0, 10}, {0, 20}, 3, few, none);
    EXPECT_EQ(few[0].x, 99);
    std::vector<CGridPoint> s2(1, CGridPoint{99, 99}), e2(1, CGridPoint{99, 99});
    InterpolateSegments({10, 0}, {20, 0}, {0, 10}, {0, 20}, 3, s2, e2);
    ExpectPoints(s2, Points({{9, 5}}));
    InterpolateSegments({10, 0}, {20, 0}, {0, 10}, {0, 20}, 1, s1, e1);
    // Still the points of the earlier call, as n = 1 has nothing in between.
    ExpectPoints(s1, Points({{14, 14}}));
}

}  // namespace
