/*
 * Pins down numeric helpers to exact results where the rule is exact and to error bounds where it
 * is approximate. Conversions, exponents, integer roots, fills and copies run through tables of
 * inputs chosen at the edges of their ranges. The fast inverse square root is checked three ways:
 * its seed table against a formula, its error against std::sqrt, and its bits against a plain
 * version of the same steps. The random number tests use the pure step functions for fixed
 * sequences, and the functions with program-wide state only for properties that hold from any
 * seed.
 */
#include "base/math/Numeric.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "platform/threads/Clock.h"

namespace {

// Expected for NaN and for results that don't fit in 32 bits. It is also the valid result
// -2147483648, so the value alone doesn't tell a caller that a conversion failed.
constexpr int32_t kIndefinite = std::numeric_limits<int32_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- conversions ----

TEST(Numeric, TruncatesTowardZeroAndRoundsTiesToEven) {
    struct Case {
        double x;
        int32_t nTrunc;
        int32_t nRound;
    };
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and cutting off would
    // wrongly give 1. 2147483647.5 still truncates into range, but its tie goes to the even
    // 2147483648, one too many. At the other end -2147483648.5 ties to -2147483648, which fits.
    for (auto [x, nTrunc, nRound] :
         std::initializer_list<Case>{{-2.7, -2, -3},
                                     {2.5, 2, 2},
                                     {3.5, 3, 4},
                                     {-2.5, -2, -2},
                                     {-3.5, -3, -4},
                                     {-0.5, 0, 0},
                                     {0.49999999999999994, 0, 0},
                                     {2147483647.4, 2147483647, 2147483647},
                                     {2147483647.5, 2147483647, kIndefinite},
                                     {-2147483648.5, -2147483648, -2147483648},
                                     {-2147483649.0, kIndefinite, kIndefinite},
                                     {1e10, kIndefinite, kIndefinite},
                                     {kNaN, kIndefinite, kIndefinite},
                                     {-kInf, kIndefinite, kIndefinite}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(TruncDouble(x), nTrunc);
        EXPECT_EQ(RoundToInt(x), nRound);
        // No row expects 1, so a function that fails to write its output is noticed.
        int32_t nOut = 1;
        TruncDoubleTo(x, &nOut);
        EXPECT_EQ(nOut, nTrunc);
        EXPECT_EQ(RoundDoubleTo(&x), nRound);
        RoundDoubleToPtr(x, &nOut);
        EXPECT_EQ(nOut, nRound);
    }
}

TEST(Numeric, FloatConversionsAgreeWithTheDoubleOnes) {
    // Widening a float to double is exact, so ties such as 2.5f stay ties and the double functions
    // can serve as the reference. Both 3e9f and -3e9f lie beyond 32 bits and test the out-of-range
    // result.
    for (float x : {-2.7f, 2.5f, 3.5f, -3.5f, 0.5f, 1.5f, 16777215.0f, 3e9f, -3e9f}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(TruncFloat(x), TruncDouble(x));
        EXPECT_EQ(RoundFloatToInt(x), RoundToInt(x));
        int32_t nOut = 1;
        TruncFloatTo(x, &nOut);
        EXPECT_EQ(nOut, TruncDouble(x));
        RoundFloatToPtr(x, &nOut);
        EXPECT_EQ(nOut, RoundToInt(x));
        RoundFloatToMember(x, &nOut);
        EXPECT_EQ(nOut, RoundToInt(x));
    }
}

TEST(Numeric, RoundsOneLessAndOneMore) {
    // The one is applied before rounding, and with ties to even the order matters: rounding 3.5
    // first would give 4 - 1 = 3, not 2, and 2.5 would give 2 + 1 = 3, not 4.
    EXPECT_EQ(RoundDoubleMinusOne(3.5), 2);  // 2.5 to even
    EXPECT_EQ(RoundDoublePlusOne(2.5), 4);   // 3.5 to even
    EXPECT_EQ(RoundDoubleMinusOne(0.25), -1);
    EXPECT_EQ(RoundDoublePlusOne(-1.25), 0);
}

TEST(Numeric, ConvertsFileTimesAndUnixTimes) {
    constexpr uint64_t k1970 = 116444736000000000ull;
    struct Case {
        uint64_t nFileTime;
        int64_t nSeconds;
    };
    // One second is 10000000 units, so 5000000 and 15000000 are ties and go to the even seconds 0
    // and 2, while 14999999 stays just below its tie. File time 0 lies before 1970 and has to come
    // out negative, so the difference can't be taken as unsigned.
    for (auto [nFileTime, nSeconds] : std::initializer_list<Case>{
             {k1970, 0},
             {k1970 + 10000000, 1},
             {k1970 + 5000000, 0},  // half a second: to even
             {k1970 + 15000000, 2},
             {k1970 + 14999999, 1},
             {k1970 - 10000000, -1},
             {k1970 + 17000000000000000ull, 1700000000},
             {k1970 + 41024448000000000ull, 4102444800},  // 2100, beyond 32 bits
             {0, -11644473600}}) {
        SCOPED_TRACE(nFileTime);
        EXPECT_EQ(FileTimeToUnix(nFileTime), nSeconds);
    }
    for (int64_t nSeconds : {int64_t(0), int64_t(1), int64_t(-1), int64_t(1700000000),
                             int64_t(4102444800), int64_t(-11644473600)}) {
        SCOPED_TRACE(nSeconds);
        EXPECT_EQ(FileTimeToUnix(UnixToFileTime(nSeconds)), nSeconds);
    }
    EXPECT_EQ(UnixToFileTime(0), k1970);
    EXPECT_EQ(UnixToFileTime(-11644473600), 0u);
    EXPECT_EQ(FileTimeToUnix(double(k1970)), 0);
    // Doubles of this size are 16 units apart, but both k1970 and the added 25000000 are multiples
    // of 16. The sum is therefore exact, and 2.5 seconds is a true tie that goes to 2.
    EXPECT_EQ(FileTimeToUnix(double(k1970) + 25000000.0), 2);
}

// ---- trigonometry and roots ----

TEST(Numeric, SinCosGivesBothInEveryForm) {
    using std::numbers::pi;
    struct Case {
        double angle;
        double sine;
        double cosine;
    };
    for (auto [angle, sine, cosine] :
         std::initializer_list<Case>{{0.0, 0.0, 1.0},
                                     {pi / 2, 1.0, 0.0},
                                     {pi, 0.0, -1.0},
                                     {-pi / 6, -0.5, std::sqrt(3.0) / 2}}) {
        SCOPED_TRACE(angle);
        // 9 can't be a cosine, so a call that leaves the output unwritten fails. It is set again
        // before the pointer form for the same reason.
        double c = 9;
        EXPECT_NEAR(SinCos(angle, &c), sine, 1e-15);
        EXPECT_NEAR(c, cosine, 1e-15);
        c = 9;
        EXPECT_NEAR(SinCos(&angle, &c), sine, 1e-15);
        EXPECT_NEAR(c, cosine, 1e-15);
    }
    double c = 9;
    // 0.5 is exact as a float, so the result must equal the double functions to the last bit, with
    // no tolerance.
    EXPECT_EQ(SinCos(0.5f, &c), std::sin(0.5));
    EXPECT_EQ(c, std::cos(0.5));
}

TEST(Numeric, ArcTangentsCoverTheFullCircle) {
    using std::numbers::pi;
    EXPECT_DOUBLE_EQ(ATan2F(1.0f, -1.0f), 3 * pi / 4);
    EXPECT_DOUBLE_EQ(ATan2F(0.0f, -1.0f), pi);
    EXPECT_DOUBLE_EQ(ATan2F(-1.0f, 0.0f), -pi / 2);
    // atan2(c - a, d - b)
    EXPECT_DOUBLE_EQ(ATan2Between(1.0f, 1.0f, 2.0f, 0.0f), 3 * pi / 4);
    // Equal first and third arguments leave atan2(0, 1), which is 0.
    EXPECT_DOUBLE_EQ(ATan2Between(5.0f, 2.0f, 5.0f, 3.0f), 0.0);
}

TEST(Numeric, BinaryExponent) {
    struct Case {
        double x;
        int32_t nExponent;
    };
    // The result is the exponent of the largest power of two not above |x|: 8 <= 8.5 < 16 gives 3,
    // and 0.25 <= 0.3 < 0.5 gives -2. Zero gives 0, just as 1.0 does, so callers that care must
    // test for it first. The smallest subnormal gives its true exponent, -1074, not the -1022
    // where normal numbers end.
    for (auto [x, nExponent] :
         std::initializer_list<Case>{{0.0, 0},
                                     {-0.0, 0},
                                     {1.0, 0},
                                     {1.999, 0},
                                     {2.0, 1},
                                     {-8.5, 3},
                                     {0.5, -1},
                                     {0.3, -2},
                                     {std::numeric_limits<double>::max(), 1023},
                                     {std::numeric_limits<double>::min(), -1022},
                                     {std::numeric_limits<double>::denorm_min(), -1074},
                                     {kInf, kIndefinite},
                                     {kNaN, kIndefinite}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(BinaryExponent(x), nExponent);
    }
}

TEST(Numeric, IntSqrtIsExactForSquaresAndCloseOtherwise) {
    for (uint32_t nRoot : {0u, 1u, 2u, 3u, 12u, 255u, 256u, 23170u, 32768u, 46340u, 46341u, 49152u,
                           65534u, 65535u}) {
        SCOPED_TRACE(nRoot);
        // 65535 squared is 4294836225, which still fits in 32 bits; a larger root would wrap.
        // 46340 and 46341 have squares on either side of 2^31, where signed arithmetic would go
        // wrong.
        EXPECT_EQ(IntSqrt(nRoot * nRoot), nRoot);
    }
    // Not squares: the bisection ends next to the root, on either side.
    std::vector<uint32_t> values = {2, 3, 8, 0x7FFFFFFF, 0x80000000, 0x9FFFFFFF, 0xFFFFFFFF};
    for (uint32_t n = 0; n < 70000; ++n)
        values.push_back(n);
    // The counter is 64 bits wide because a 32-bit one could never exceed 0xFFFFFFFF and the loop
    // would not end.
    for (uint64_t n = 70000; n <= 0xFFFFFFFF; n += 999983)
        values.push_back(uint32_t(n));
    for (uint32_t n : values) {
        double root = std::sqrt(double(n));
        // An error below 1 allows either neighbour of the root: for 2, both 1 and 2 pass.
        ASSERT_LT(std::fabs(double(IntSqrt(n)) - root), 1.0) << n;
    }
}

TEST(Numeric, InvSqrtSeedTableFollowsItsDefinition) {
    constexpr uint8_t kTable[128] = {
#include "base/math/InvSqrtTable.inc"
    };
    for (uint32_t i = 0; i < 128; ++i) {
        SCOPED_TRACE(i);
        // The index supplies the lowest exponent bit and the top six mantissa bits. Indices 0 to
        // 63 give x from 0.5 up to 1, and 64 to 127 give x from 1 up to 2.
        float x = std::bit_cast<float>((i | 0x1F80u) << 17);
        uint32_t nBits = std::bit_cast<uint32_t>(float(1.0 / std::sqrt(double(x))));
        // The seed is the top eight mantissa bits of the root, rounded up only in the last quarter
        // of a step, as 0x2000 is a quarter of 0x8000. At index 64 x is 1, and the formula would
        // give 0; the entries after it have roots just below 1, so the top of that range, 0xFF, is
        // used.
        uint8_t nSeed = i == 64 ? 0xFF : uint8_t((nBits + 0x2000) >> 15);
        EXPECT_EQ(kTable[i], nSeed);
    }
}

TEST(Numeric, FastInvSqrtStaysCloseOverTheFloatRange) {
    double worst = 0, worstST = 0, worstD = 0;
    for (int nExponent = -126; nExponent <= 127; ++nExponent) {
        for (int k = 0; k < 1024; k += 3) {
            float x = std::ldexp(1.0f + float(k) / 1024, nExponent);
            if (!std::isfinite(x)) continue;
            double exact = 1.0 / std::sqrt(double(x));
            // Dividing by the exact root makes the error relative, so one bound serves tiny and
            // huge inputs alike.
            worst = std::max(worst, std::fabs(FastInvSqrt(x) / exact - 1));
            worstST = std::max(worstST, std::fabs(FastInvSqrtST(x) / exact - 1));
            worstD = std::max(worstD, std::fabs(FastInvSqrtD(x) / exact - 1));
        }
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_LT(worstST, 2e-8);
    EXPECT_LT(worstD, 1e-15);
    EXPECT_NEAR(FastInvSqrt(4.0f), 0.5f, 0.5e-6);
    // These are powers of four, whose inverse roots are exact doubles, so no error at all is
    // accepted.
    for (auto [x, root] : std::initializer_list<std::pair<double, double>>{
             {4.0, 0.5}, {1.0, 1.0}, {0.25, 2.0}, {16.0, 0.25}, {1024.0, 0.03125}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(FastInvSqrtD(x), root);
    }
}

// The plain form of the steps: y·(3 - x·y·y)·0.5, rounded to float at the end.
float PlainInvSqrt(float x) {
    const double xd = x;
    double y = numeric::InvSqrtSeed(x);
    // Newton's step, which stands still at y = 1/sqrt(x), where it multiplies by (3 - 1) * 0.5 =
    // 1. For x = 4 and y = 0.49 it gives 0.49 * (3 - 0.9604) * 0.5, about 0.4997. The order of the
    // multiplications is part of the reference, since another order can round differently and the
    // comparison is bit for bit.
    for (int i = 0; i < 2; ++i) y = y * (3.0 - xd * y * y) * 0.5;
    return float(y);
}

TEST(Numeric, FastInvSqrtIsThePlainStepsToTheBit) {
    std::vector<uint32_t> bits = {0x00000000u, 0x80000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u,
                                  0x3F800000u, 0x40400000u, 0x7F7FFFFFu, 0x7F800000u, 0xFF800000u,
                                  0x7FC00000u, 0x7FA00001u, 0xBF800000u, 0xFF7FFFFFu};
    // Every mantissa seed at several exponents, and random patterns over the whole range.
    for (uint32_t e : {1u, 100u, 126u, 127u, 128u, 200u, 254u})
        for (uint32_t m = 0; m < 256; ++m)
            bits.push_back(e << 23 | m << 15 | (m * 2654435761u & 0x7FFF));
    // A fixed seed makes the sequence the same on each run, so a failing pattern can be
    // reproduced.
    std::mt19937 random(20261216);
    for (int i = 0; i < 200000; ++i) bits.push_back(uint32_t(random()));
    for (uint32_t nBits : bits) {
        const float x = std::bit_cast<float>(nBits);
        // Compared as bits, because a NaN never equals itself as a float and 0.0 equals -0.0.
        ASSERT_EQ(std::bit_cast<uint32_t>(FastInvSqrt(x)), std::bit_cast<uint32_t>(PlainInvSqrt(x)))
            << std::hex << nBits;
    }
}

// Volatile operands keep the compiler from working out the results in advance, which would raise
// no flags at run time; storing into g_result keeps the operations from being dropped as unused.
volatile double g_zero = 0.0;
volatile double g_big = std::numeric_limits<double>::max();
volatile double g_tiny = std::numeric_limits<double>::min();
volatile double g_result = 0.0;

TEST(Numeric, FPUStatusShowsRaisedExceptions) {
    struct Case {
        const char* pszName;
        void (*pfnRaise)();
        uint32_t nStatus;
    };
    for (auto [pszName, pfnRaise, nStatus] :
         std::initializer_list<Case>{{"none", [] {}, 0x00},
                                     {"invalid", [] { g_result = g_zero / g_zero; }, 0x01},
                                     {"division by zero", [] { g_result = 1.0 / g_zero; }, 0x04},
                                     {"overflow", [] { g_result = g_big * 2.0; }, 0x08},
                                     {"underflow", [] { g_result = g_tiny * g_tiny; }, 0x10}}) {
        SCOPED_TRACE(pszName);
        // The flags are sticky, so one left over from an earlier case would appear in this status.
        std::feclearexcept(FE_ALL_EXCEPT);
        pfnRaise();
        // Overflow and underflow here also raise the inexact flag, yet exactly 0x08 and 0x10 are
        // expected, so the status must leave inexact out.
        EXPECT_EQ(FPUStatus(), nStatus);
    }
    std::feclearexcept(FE_ALL_EXCEPT);
}

// ---- memory ----

// Each fill runs in the middle of a guarded buffer, so that a byte too many shows.
TEST(Numeric, FillsWriteExactlyTheirCount) {
    using Bytes = std::vector<uint8_t>;
    struct Case {
        const char* pszName;
        void (*pfnFill)(uint8_t*);
        Bytes expect;
    };
    // The count is in units of the pattern, not bytes: FillPairs with 3 writes six bytes.
    // FillWords starts at p + 1 to test an unaligned address, which is why its expected bytes
    // begin with the untouched 0xEE; its word is laid down low byte first.
    for (const auto& [pszName, pfnFill, expect] : std::initializer_list<Case>{
             {"FillRGB24 0", [](uint8_t* p) { FillRGB24(p, 1, 2, 3, 0); }, {}},
             {"FillRGB24 1", [](uint8_t* p) { FillRGB24(p, 1, 2, 3, 1); }, {1, 2, 3}},
             {"FillRGB24 3",
              [](uint8_t* p) { FillRGB24(p, 1, 2, 3, 3); },
              {1, 2, 3, 1, 2, 3, 1, 2, 3}},
             {"FillWords 2",
              [](uint8_t* p) { FillWords(p + 1, 0x04030201u, 2); },
              {0xEE, 1, 2, 3, 4, 1, 2, 3, 4}},
             {"FillPairs 3", [](uint8_t* p) { FillPairs(p, 7, 8, 3); }, {7, 8, 7, 8, 7, 8}},
             {"FillQuads 2",
              [](uint8_t* p) { FillQuads(p, 5, 6, 7, 8, 2); },
              {5, 6, 7, 8, 5, 6, 7, 8}}}) {
        SCOPED_TRACE(pszName);
        Bytes buffer(64, 0xEE);
        // The fill starts 16 bytes in, so stray writes before it show as well as those after it.
        pfnFill(buffer.data() + 16);
        Bytes expectBuffer(64, 0xEE);
        std::copy(expect.begin(), expect.end(), expectBuffer.begin() + 16);
        EXPECT_EQ(buffer, expectBuffer);
    }
}

TEST(Numeric, MemZeroAndMemCopyAtAnyAlignment) {
    for (size_t nOffset : {0u, 1u, 3u, 7u}) {
        for (size_t nLength : {0u, 1u, 7u, 8u, 134u, 135u, 300u}) {
            SCOPED_TRACE(testing::Message() << nOffset << "+" << nLength);
            std::vector<uint8_t> buffer(400, 0xAB);
            MemZero(buffer.data() + nOffset, nLength);
            for (size_t i = 0; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], i >= nOffset && i < nOffset + nLength ? 0 : 0xAB) << i;

            std::vector<uint8_t> source(400);
            for (size_t i = 0; i < source.size(); ++i)
                source[i] = uint8_t(i * 7);
            std::vector<uint8_t> dest(400, 0);
            // Reading from offset 5 gives source and destination different alignments. The source
            // steps by 7 modulo 256 and repeats only after 256 bytes, so a copy shifted by a few
            // bytes would not match.
            MemCopy(dest.data() + nOffset, source.data() + 5, nLength);
            for (size_t i = 0; i < dest.size(); ++i)
                ASSERT_EQ(dest[i],
                          i >= nOffset && i < nOffset + nLength ? source[i - nOffset + 5] : 0)
                    << i;
        }
    }
    // Overlapping regions keep the source's bytes.
    std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    // The destination starts two bytes into the source. Copying byte by byte from the front would
    // read bytes already overwritten and give 1 2 1 2 1 2 1 8.
    MemCopy(bytes.data() + 2, bytes.data(), 5);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{1, 2, 1, 2, 3, 4, 5, 8}));
}

// ---- random numbers ----

TEST(Numeric, RandomFractionSequenceFromTheStart) {
    // The products are exact, so these follow from the start value alone.
    double seed = kFractionRandomStart;
    for (double expect : {0.8310511001584571, 0.5579468579816966, 0.27301740775154126,
                          0.1983555282866396, 0.7604617017796853, 0.18031667434625032}) {
        seed = NextRandomFraction(seed);
        EXPECT_EQ(seed, expect);
    }
    double first = RandomFraction();
    double second = RandomFraction();
    // The returned fraction is itself the next seed, which makes two successive draws checkable
    // without knowing how many came before.
    EXPECT_EQ(second, NextRandomFraction(first));
    EXPECT_GE(second, 0.0);
    EXPECT_LT(second, 1.0);
}

// Whatever the tick source gives, every draw moves the program-wide seed.
TEST(Numeric, NextRandomChangesTheSeedWithEveryDraw) {
    uint32_t nPrevious = NextRandom();
    for (int i = 0; i < 1000; ++i) {
        uint32_t nSeed = NextRandom();
        ASSERT_NE(nSeed, nPrevious);
        nPrevious = nSeed;
    }
}

TEST(Numeric, RandomFromTickMixesTheTickCount) {
    // From the start seed with the tick counts 1000, 1000, 1010.
    uint32_t nSeed = kTickRandomStart;
    for (auto [nTick, nResult] : std::initializer_list<std::pair<uint32_t, uint32_t>>{
             {1000, 24661}, {1000, 13563}, {1010, 14440}}) {
        nSeed = NextTickRandom(nSeed, nTick);
        // The same tick count of 1000 gives two different results because the seed carries over.
        // The shift by 17 keeps the top 15 bits, hence the range 0 to 32767 below.
        EXPECT_EQ(nSeed >> 17, nResult);
    }
    platform::CManualClock clock(123456);
    // Declared after clock and so destroyed before it, which keeps the scope from outliving the
    // clock it uses.
    platform::CScopedClock scoped(clock);
    EXPECT_EQ(TickNow(), 123456u);
    for (int i = 0; i < 1000; ++i) {
        int32_t n = RandomFromTick();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 32767);
    }
}

}  // namespace
