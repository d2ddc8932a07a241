/*
 * Holds the fast conversions to their plain counterparts: RoundIndex to RoundToInt,
 * StoreSinglePairs9 to ToSingle, and DividePair to the division operator. Each test mixes chosen
 * edge values with random ones and expects identical results, with no tolerance. The generators
 * have fixed seeds, so a failing value turns up again on the next run.
 */
#include "geometry/FastConvert.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The largest float held as a double, so nextafter on it moves by a double's step, far finer than
// a float's.
constexpr double kFloatMax = std::numeric_limits<float>::max();

TEST(FastConvert, RoundIndexIsRoundToInt) {
    // The values near 2147483647.5 and -2147483648.5 straddle the int32 limits, where the rounding
    // decides whether the result still fits. Beyond them, and for the infinities and NaN, the two
    // functions still have to agree.
    std::vector<double> xs{0.5,           1.5,           2.5,
                           -0.5,          -1.5,          -0.0,
                           0.49999999999, 2147483647.4,  2147483647.5,
                           2147483648.0,  -2147483648.4, -2147483648.5,
                           -2147483649.0, 1e300,         -1e300,
                           kInf,          -kInf,         std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-400.0, 400.0);
    for (int k = 0; k < 20000; ++k) {
        xs.push_back(wide(rng));
        // Ties and their neighbours, where the rounding rule shows.
        double tie = std::floor(wide(rng)) + 0.5;
        xs.insert(xs.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, 1e9)});
    }
    for (double x : xs) {
        SCOPED_TRACE(x);
        // ASSERT stops at the first mismatch, which SCOPED_TRACE names, instead of reporting
        // thousands.
        ASSERT_EQ(RoundIndex(x), RoundToInt(x));
    }
}

TEST(FastConvert, EdgeValuesConvertAsToSingle) {
    // Just above FLT_MAX the conversion alone would round to FLT_MAX; ToSingle says infinite.
    const double above = std::nextafter(kFloatMax, kInf);
    // 1e-46 is less than half the smallest float subnormal, so a plain conversion gives zero with
    // the sign kept; 1e-39 falls among the float subnormals.
    std::vector<double> xs{kFloatMax, -kFloatMax,
                           above,     -above,
                           1e39,      -1e39,
                           kInf,      -kInf,
                           0.0,       -0.0,
                           1e-46,     -1e-46,
                           1e-39,     std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    // The factor runs from 2^-20 to 2^19, so the values spread over many exponents.
    for (int k = 0; k < 2000; ++k) xs.push_back(unit(rng) * std::ldexp(1.0, int(rng() % 40) - 20));
    // Every window of nine: each edge value in each position, beside ordinary ones.
    for (size_t start = 0; start + 9 <= xs.size(); ++start) {
        float out[9];
        StoreSinglePairs9(&xs[start], out);
        for (size_t k = 0; k < 9; ++k) {
            SCOPED_TRACE(xs[start + k]);
            // Comparing bits tells -0.0 from 0.0 and lets a NaN match an identical NaN, neither of
            // which == would do.
            ASSERT_EQ(std::bit_cast<uint32_t>(out[k]),
                      std::bit_cast<uint32_t>(ToSingle(xs[start + k])));
        }
    }
}

TEST(FastConvert, NineAtOnceIsToSingle) {
    const double above = std::nextafter(kFloatMax, kInf);
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    for (int n = 0; n < 5000; ++n) {
        double in[9];
        for (double& x : in) x = unit(rng) * std::ldexp(1.0, int(rng() % 40) - 20);
        // Now and then one value just beyond the float range, in every position in turn.
        if (n % 7 == 0) in[n % 9] = n % 2 ? above : -above;
        float out[9];
        StoreSinglePairs9(in, out);
        for (size_t k = 0; k < 9; ++k) {
            SCOPED_TRACE(testing::Message() << n << " " << k);
            ASSERT_EQ(std::bit_cast<uint32_t>(out[k]), std::bit_cast<uint32_t>(ToSingle(in[k])));
        }
    }
}

TEST(FastConvert, DividePairIsTwoDivisions) {
    std::mt19937_64 rng(13);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    struct Case {
        double a, b, d;
    };
    // In order: infinities of both signs, NaN from 0 / 0, a first quotient that overflows beside
    // an ordinary second one, NaN beside 0 from an infinite divisor, and 1 / 3, which has to be
    // rounded.
    std::vector<Case> cases{{1.0, -1.0, 0.0},
                            {0.0, 0.0, 0.0},
                            {1e308, 1e-308, 1e-10},
                            {kInf, 1.0, kInf},
                            {1.0, 3.0, 3.0}};
    for (int k = 0; k < 20000; ++k) cases.push_back({unit(rng), unit(rng), unit(rng)});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " / " << c.d);
        double qa, qb;
        DividePair(c.a, c.b, c.d, qa, qb);
        // An exact match is wanted: multiplying by a rounded reciprocal of d could differ in the
        // last bit and would fail here.
        ASSERT_EQ(std::bit_cast<uint64_t>(qa), std::bit_cast<uint64_t>(c.a / c.d));
        ASSERT_EQ(std::bit_cast<uint64_t>(qb), std::bit_cast<uint64_t>(c.b / c.d));
    }
}

}  // namespace
