// Fixed-width number texts: exact decimal rounding with the first dropped digit deciding.
#include "base/text/FixedFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

std::string RealFixed(double value, uint32_t nWidth, uint32_t nDecimals) {
    std::string s(nWidth, '?');
    FormatRealFixed(s.data(), value, nWidth, nDecimals);
    return s;
}

std::string IntFixed(int32_t value, uint32_t nWidth, uint32_t nDecimals) {
    std::string s(nWidth, '?');
    FormatIntFixed(s.data(), value, nWidth, nDecimals);
    return s;
}

TEST(FixedFormat, RealTexts) {
    struct Case {
        double value;
        uint32_t nWidth, nDecimals;
        const char* pszExpect;
    };
    for (const Case& c : {
             Case{0.125, 6, 2, "  0.13"},  // an exact tie rounds up, not to even
             Case{2.5, 3, 0, "  3"},
             Case{-2.5, 3, 0, " -3"},
             Case{0.375, 5, 2, " 0.38"},
             Case{2.675, 5, 2, " 2.67"},  // the double lies below 2.675
             Case{9.9951, 6, 2, " 10.00"},
             Case{99.5, 4, 0, " 100"},
             Case{0.05, 6, 2, "  0.05"},
             Case{0.0, 6, 2, "  0.00"},
             Case{-0.004, 5, 2, " 0.00"},  // rounds to zero: no sign
             Case{-0.0, 3, 0, "  0"},
             Case{3.14159, 8, 2, "    3.14"},
             Case{-2.25, 3, 2, "***"},
             Case{0.0, 2, 3, "**"},
             Case{1e20, 21, 0, "100000000000000000000"},
             Case{1e20, 20, 0, "********************"},
             Case{0.5, 4, 5, "****"},
             Case{INFINITY, 4, 0, "****"},
             Case{NAN, 3, 1, "***"},
             Case{1.0, 0, 0, ""},
         })
        EXPECT_EQ(RealFixed(c.value, c.nWidth, c.nDecimals), c.pszExpect)
            << c.value << " " << c.nWidth << " " << c.nDecimals;
}

TEST(FixedFormat, IntTexts) {
    EXPECT_EQ(IntFixed(5, 6, 2), "  5.00");
    EXPECT_EQ(IntFixed(-42, 5, 0), "  -42");
    EXPECT_EQ(IntFixed(0, 3, 0), "  0");
    EXPECT_EQ(IntFixed(123456, 3, 0), "***");
    EXPECT_EQ(IntFixed(-2147483647 - 1, 11, 0), "-2147483648");
    EXPECT_EQ(IntFixed(7, 4, 3), "****");
    EXPECT_EQ(IntFixed(7, 5, 3), "7.000");
    // A decimal count far beyond the width builds nothing.
    EXPECT_EQ(IntFixed(7, 2, 4000000000u), "**");
}

// The first dropped digit rounds exactly as correct rounding to nearest does, except on exact
// ties, which go away from zero: the library's %f is the reference for everything else.
TEST(FixedFormat, AgreesWithCorrectRoundingOutsideTies) {
    std::mt19937_64 rng(46);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 14), decimals(0, 12);
    for (int i = 0; i < 3000; ++i) {
        double x = mantissa(rng) * std::pow(10.0, exponent(rng));
        if (i % 7 == 0) x = std::round(x * 1000.0) / 1000.0 + 0.0005;  // near ties
        uint32_t nDec = uint32_t(decimals(rng));
        char ref[512];
        std::snprintf(ref, sizeof ref, "%.*f", int(nDec), x);
        std::string expect = ref;
        char exact[2048];
        std::snprintf(exact, sizeof exact, "%.1100f", std::fabs(x));
        std::string tail = std::string(exact).substr(std::string(exact).find('.') + 1 + nDec);
        bool bTie = tail[0] == '5' && tail.find_first_not_of('0', 1) == std::string::npos;
        if (bTie) continue;
        if (expect[0] == '-' && expect.find_first_not_of("-0.") == std::string::npos)
            expect.erase(0, 1);
        EXPECT_EQ(RealFixedText(x, nDec), expect) << x << " " << nDec;
    }
}

}  // namespace
