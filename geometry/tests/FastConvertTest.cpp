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
constexpr double kFloatMax = std::numeric_limits<float>::max();

TEST(FastConvert, RoundIndexIsRoundToInt) {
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
        ASSERT_EQ(RoundIndex(x), RoundToInt(x));
    }
}

TEST(FastConvert, ToSinglesIsToSingle) {
    // Just above FLT_MAX the conversion alone would round to FLT_MAX; ToSingle says infinite.
    const double above = std::nextafter(kFloatMax, kInf);
    std::vector<double> xs{kFloatMax, -kFloatMax,
                           above,     -above,
                           1e39,      -1e39,
                           kInf,      -kInf,
                           0.0,       -0.0,
                           1e-46,     -1e-46,
                           1e-39,     std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    for (int k = 0; k < 20001; ++k) xs.push_back(unit(rng) * std::ldexp(1.0, int(rng() % 40) - 20));
    // Every value in both lanes and in the odd tail.
    for (size_t shift = 0; shift < 2; ++shift) {
        std::vector<double> in(xs.begin() + long(shift), xs.end());
        std::vector<float> out(in.size());
        ToSingles(in.data(), out.data(), in.size());
        for (size_t k = 0; k < in.size(); ++k) {
            SCOPED_TRACE(in[k]);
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
        ASSERT_EQ(std::bit_cast<uint64_t>(qa), std::bit_cast<uint64_t>(c.a / c.d));
        ASSERT_EQ(std::bit_cast<uint64_t>(qb), std::bit_cast<uint64_t>(c.b / c.d));
    }
}

}  // namespace
