#include "geometry/AngleTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

using std::numbers::pi;

// Within one unit in the last place of the exact value's double.
void ExpectWithinUlp(double got, double want) {
    double ulp = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    EXPECT_LE(std::fabs(got - want), ulp) << got << " vs " << want;
}

TEST(AngleTables, EveryEntryFollowsItsRule) {
    const double* T = RadSineTable;
    EXPECT_EQ(T[0], 0.0);
    EXPECT_EQ(T[157], 1.0);
    for (int k = 1; k <= 156; ++k) {
        SCOPED_TRACE(k);
        ExpectWithinUlp(T[k], std::sin(0.01 * k + 0.005));
    }
    ExpectWithinUlp(T[1], std::sin(0.015));

    EXPECT_EQ(DegSineTable[0], 0.0);
    EXPECT_EQ(DegSineTable[90], 1.0);
    for (int k = 1; k <= 89; ++k) {
        SCOPED_TRACE(k);
        ExpectWithinUlp(DegSineTable[k], std::sin(k * pi / 180));
    }

    EXPECT_EQ(ArcSineTable[0], 0.0);
    EXPECT_EQ(ArcSineTable[100], pi / 2);
    EXPECT_EQ(ArcCosineTable[0], pi / 2);
    EXPECT_EQ(ArcCosineTable[100], 0.0);
    for (int k = 1; k <= 99; ++k) {
        SCOPED_TRACE(k);
        ExpectWithinUlp(ArcSineTable[k], std::asin(0.01 * k + 0.005));
        ExpectWithinUlp(ArcCosineTable[k], std::acos(0.01 * k + 0.005));
    }
}

struct SinCosCase {
    double angle;
    double sine, cosine;
};

TEST(AngleTables, RadSinCosQuarters) {
    const double* T = RadSineTable;
    for (auto [angle, sine, cosine] : std::initializer_list<SinCosCase>{
             {0.0, 0.0, 1.0},
             {pi / 2, 1.0, 0.0},
             {-0.01, -T[1], T[156]},  // index -1 is 627
             {2.0, T[114], -T[43]},
             {4.0, -T[86], -T[71]},
             {5.5, -T[78], T[79]},
             {6.28, -0.0, 1.0},  // 628 stays 628
             {6.29, T[1], T[156]},
             {0.125, T[12], T[145]},  // 12.5: ties go to the even index
             {0.375, T[38], T[119]},
             {-1000.0, -T[148], T[9]},  // -100000 is 480
         }) {
        SCOPED_TRACE(angle);
        double c = 9;
        EXPECT_EQ(RadSinCos(angle, &c), sine);
        EXPECT_EQ(c, cosine);
    }
}

TEST(AngleTables, FastSinCosRoundsInSinglePrecision) {
    const double* T = RadSineTable;
    for (auto [angle, sine, cosine] : std::initializer_list<SinCosCase>{
             {0.0, 0.0, 1.0},
             {pi / 2, 1.0, 0.0},
             {-0.01, -T[1], T[156]},
             {7.0, T[72], T[85]},  // 700 is 72
             // 13.4999999 is 13.5 as a float, whose even neighbour is 14.
             {0.134999999, T[14], T[143]},
         }) {
        SCOPED_TRACE(angle);
        double c = 9;
        EXPECT_EQ(FastSinCos(angle, &c), sine);
        EXPECT_EQ(c, cosine);
    }
    double c;
    RadSinCos(0.134999999, &c);
    EXPECT_EQ(c, T[144]);

    // The quarter points belong to the lower ranges there and give the same values.
    for (double angle : {pi / 2, pi, 1.57, 3.14, -pi, 3 * pi / 2}) {
        SCOPED_TRACE(angle);
        double c1, c2;
        EXPECT_EQ(FastSinCos(angle, &c1), RadSinCos(angle, &c2));
        EXPECT_EQ(c1, c2);
    }
}

TEST(AngleTables, LookupsStayWithinAStepOfTheLibrary) {
    // Half a step of rounding and half a step of sampling; besides, 157 steps fall 0.0008
    // short of a quarter turn, which adds up quarter by quarter (628 steps are 0.0032 short of
    // a turn, which shows below 0).
    for (double angle = -2 * pi; angle < 2 * pi; angle += 0.00137) {
        SCOPED_TRACE(angle);
        double c1, c2;
        double bound = angle < 0 ? 0.016 : 0.0125;
        EXPECT_NEAR(RadSinCos(angle, &c1), std::sin(angle), bound);
        EXPECT_NEAR(c1, std::cos(angle), bound);
        EXPECT_NEAR(FastSinCos(angle, &c2), std::sin(angle), bound);
        EXPECT_NEAR(c2, std::cos(angle), bound);
    }
    for (double x = -1.0; x <= 1.0; x += 0.001) {
        SCOPED_TRACE(x);
        // A step of the argument is worth the steepest slope of acos within it; at the ends,
        // where acos is steepest, the last step is worth about 0.1.
        double a = std::fabs(x) + 0.0101;
        EXPECT_NEAR(FastACos(x), std::acos(x), a >= 0.99 ? 0.15 : 0.0101 / std::sqrt(1 - a * a));
    }
}

TEST(AngleTables, DegSinCosWrapsWholeTurns) {
    const double* D = DegSineTable;
    struct Case {
        int32_t degrees;
        double sine, cosine;
    };
    for (auto [degrees, sine, cosine] : std::initializer_list<Case>{
             {0, 0.0, 1.0},
             {-90, -1.0, 0.0},
             {270, -1.0, 0.0},
             {450, 1.0, 0.0},
             {90, 1.0, 0.0},
             {135, D[45], -D[45]},
             {180, 0.0, -1.0},
             {225, -D[45], -D[45]},
             {300, -D[60], D[30]},
             {360, -0.0, 1.0},
             {-720, 0.0, 1.0},
         }) {
        SCOPED_TRACE(degrees);
        double c = 9;
        EXPECT_EQ(DegSinCos(degrees, &c), sine);
        EXPECT_EQ(c, cosine);
    }
    // The extremes wrap at once: -2^31 is 232 degrees, 2^31 - 1 is 127.
    double c1, c2;
    EXPECT_EQ(DegSinCos(INT32_MIN, &c1), DegSinCos(232, &c2));
    EXPECT_EQ(c1, c2);
    EXPECT_EQ(DegSinCos(INT32_MAX, &c1), DegSinCos(127, &c2));
    EXPECT_EQ(c1, c2);
}

TEST(AngleTables, FastACosClampsOutOfRange) {
    struct Case {
        double x, angle;
    };
    for (auto [x, angle] : std::initializer_list<Case>{
             {1.0, 0.0},
             {0.996, 0.0},
             {-1.0, pi},
             {0.0, pi / 2},
             {0.5, ArcCosineTable[50]},
             {-0.5, pi / 2 + ArcSineTable[50]},
             {2.0, 0.0},
             {-3.0, pi},
             {std::numeric_limits<double>::quiet_NaN(), pi},
             // Beyond the int range of the index the clamp still answers by the sign.
             {1e300, 0.0},
             {-1e300, pi},
         }) {
        SCOPED_TRACE(x);
        EXPECT_EQ(FastACos(x), angle);
    }
    ExpectWithinUlp(FastACos(0.5), std::acos(0.505));
}

}  // namespace
