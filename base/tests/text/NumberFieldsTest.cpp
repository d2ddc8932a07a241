/*
 * Runs the two text-to-number converters over tables of input and expected value, covering signs,
 * trailing text, malformed input and overflow. Text without a number gives zero and oversized
 * values end at the limit of the type, so the returned number is all that the checks can look at.
 */
#include "base/text/NumberFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(NumberFields, AtoiText) {
    struct Case {
        const char* in;
        int32_t expect;
    };
    // One sign may stand before the digits, so "--1" gives 0, while "-17x" keeps the -17 read
    // before the x. 2147483648 is one above INT32_MAX and is clamped to it instead of wrapping.
    for (auto [in, expect] : std::initializer_list<Case>{{"42", 42},
                                                         {" \t-17x", -17},
                                                         {"+8", 8},
                                                         {"1.0", 1},
                                                         {"", 0},
                                                         {"--1", 0},
                                                         {"x1", 0},
                                                         {"2147483648", INT32_MAX},
                                                         {"-2147483648", INT32_MIN},
                                                         {"-99999999999999999999", INT32_MIN}}) {
        SCOPED_TRACE(in);
        EXPECT_EQ(AtoiText(in), expect);
    }
}

TEST(NumberFields, AtofText) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* in;
        double expect;
    };
    for (auto [in, expect] : std::initializer_list<Case>{{"2.5", 2.5},
                                                         {" -0.5e1", -5.0},
                                                         {"+.25", 0.25},
                                                         {"1,5", 1.0},
                                                         {"0.1", 0.1},
                                                         {"", 0.0},
                                                         {"--1", 0.0},
                                                         {"-+1", 0.0},
                                                         {"abc", 0.0},
                                                         {"1e999", kInf},
                                                         {"-1e999", -kInf},
                                                         {"1e-999", 0.0},
                                                         {"inf", kInf}}) {
        SCOPED_TRACE(in);
        // The comparison is exact, so "0.1" has to give the very double that the compiler makes of
        // the literal 0.1.
        EXPECT_EQ(AtofText(in), expect);
    }
    // NaN equals nothing, itself included, so it cannot be a row of the table.
    EXPECT_TRUE(std::isnan(AtofText("nan")));
    // -0.0 == 0.0 holds, so only the sign bit shows that the minus survived.
    EXPECT_TRUE(std::signbit(AtofText("-0.0")));
}
