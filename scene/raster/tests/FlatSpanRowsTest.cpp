// The flat fillers' pixel loops against their plain forms: the same colour and depth memory,
// byte for byte, guard entries around the span included, over seeded spans of every length and
// alignment, depth buffers clear, mixed and close to the span's own entries, and the rounding
// helpers of the span set-up against the library's.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "scene/raster/FlatSpanRows.h"
#include "scene/raster/SpanSetUp.h"

namespace {

constexpr int kGuard = 9;  // entries either side of a span that no loop may touch

// A span as the set-up hands it over: every value from d to d + (n - 1) s within 32 bits.
struct CCase {
    int32_t n;
    int32_t nAlign;  // pixels past a 16-byte boundary
    uint32_t d, s;
    uint32_t nMask;
};

CCase RandomCase(std::mt19937& rng) {
    std::uniform_int_distribution<int32_t> len(0, 70), align(0, 7), kind(0, 5);
    std::uniform_int_distribution<int64_t> value(0, 0xFFFFFFFFLL), low(0, 0x3FFFF);
    CCase c{len(rng), align(rng), 0, 0, uint32_t(rng())};
    // Ends anywhere, ends near entry 0 (the four-pixel path draws entry 0 over clear depth),
    // and level spans.
    const int nKind = kind(rng);
    int64_t first = nKind == 1 || nKind == 5 ? low(rng) : value(rng);
    int64_t last = nKind == 2 || nKind == 5 ? low(rng) : nKind == 3 ? first : value(rng);
    if (nKind == 4) last = std::min<int64_t>(first + low(rng), 0xFFFFFFFFLL);
    c.d = uint32_t(first);
    c.s = c.n > 1 ? uint32_t((last - first) / (c.n - 1)) : 0;
    return c;
}

// Stored entries: all clear, clear runs among others, or close to the span's own entries so
// that both outcomes of the comparison and its ties occur.
void FillDepth(std::mt19937& rng, const CCase& c, uint16_t* pz, int nKind) {
    std::uniform_int_distribution<int> coin(0, 3), near(-2, 2), any(0, 65535);
    for (int32_t k = -kGuard; k < c.n + kGuard; ++k) {
        const auto e = int32_t((c.d + uint32_t(k) * c.s) >> 16);
        int v = 0;
        if (nKind == 1) v = coin(rng) == 0 ? 0 : any(rng);
        if (nKind == 2) v = std::clamp(e + near(rng), 0, 65535);
        if (nKind == 3) v = (k / 5) % 2 ? 0 : std::clamp(e + near(rng), 0, 65535);
        pz[k] = uint16_t(v);
    }
}

// Runs one loop on two copies of the same memory; false after the first difference.
template <typename Plain, typename Fast>
bool SameMemory(std::mt19937& rng, const CCase& c, int nDepthKind, Plain plain, Fast fast) {
    const size_t nEntries = size_t(c.n + 2 * kGuard + 16);
    std::vector<uint16_t> colourA(nEntries), depthA(nEntries);
    std::uniform_int_distribution<int> any(0, 65535);
    for (uint16_t& v : colourA) v = uint16_t(any(rng));
    // Aligned to 16 bytes before the offset: the loops' paths depend on the address.
    auto Start = [&](std::vector<uint16_t>& v) {
        auto nAddr = reinterpret_cast<uintptr_t>(v.data() + kGuard);
        return v.data() + kGuard + ((16 - nAddr % 16) % 16) / 2 + c.nAlign;
    };
    FillDepth(rng, c, Start(depthA), nDepthKind);
    std::vector<uint16_t> colourB = colourA, depthB = depthA;
    plain(Start(colourA), Start(depthA));
    fast(Start(colourB), Start(depthB));
    for (size_t i = 0; i < nEntries; ++i) {
        if (colourA[i] != colourB[i] || depthA[i] != depthB[i]) {
            ADD_FAILURE() << "entry " << i << " of a span of " << c.n << " at +" << c.nAlign
                          << ", d " << c.d << " s " << c.s << " depth kind " << nDepthKind
                          << ": plain " << colourA[i] << "/" << depthA[i] << ", fast "
                          << colourB[i] << "/" << depthB[i];
            return false;
        }
    }
    return true;
}

TEST(FlatSpanRows, TheFastLoopsLeaveTheMemoryOfThePlainOnes) {
    std::mt19937 rng(1216);
    const uint32_t c32 = 0xA5F3A5F3u;
    for (int nCase = 0; nCase < 20000; ++nCase) {
        const CCase c = RandomCase(rng);
        const int nDepthKind = nCase % 4;
        ASSERT_TRUE(SameMemory(
            rng, c, nDepthKind,
            [&](uint16_t* pc, uint16_t* pz) {
                rasterspan::FlatDepthSpanPlain(pc, pz, c.n, c.d, c.s, c32);
            },
            [&](uint16_t* pc, uint16_t* pz) {
                rasterspan::FlatDepthSpan(pc, pz, c.n, c.d, c.s, c32);
            }));
        ASSERT_TRUE(SameMemory(
            rng, c, nDepthKind,
            [&](uint16_t* pc, uint16_t* pz) {
                rasterspan::FlatDepthSpanPatternPlain(pc, pz, c.n, c.d, c.s, c32, c.nMask);
            },
            [&](uint16_t* pc, uint16_t* pz) {
                rasterspan::FlatDepthSpanPattern(pc, pz, c.n, c.d, c.s, c32, c.nMask);
            }));
        ASSERT_TRUE(SameMemory(
            rng, c, 0, [&](uint16_t* pc, uint16_t*) { rasterspan::FlatRunPlain(pc, c.n, c32); },
            [&](uint16_t* pc, uint16_t*) { rasterspan::FlatRun(pc, c.n, c32); }));
    }
}

// Entry 0 over clear depth is drawn only by the four-pixel path, which starts at 11 pixels:
// the fast loop keeps that, whichever end of the span reaches entry 0.
TEST(FlatSpanRows, EntryZeroOverClearDepthFollowsTheFourPixelPath) {
    struct Case {
        int32_t n;
        uint32_t d, s;
        int nDrawn;  // pixels drawn over a clear, 4-byte aligned span
    };
    // Four pixels a step while more than four remain: spans of 11 and 16 pixels end with three
    // and four pixels that are compared.
    for (auto c : std::initializer_list<Case>{{10, 0x8000, 0, 0},
                                              {11, 0x8000, 0, 8},
                                              // entries 0 for four pixels, then 1
                                              {16, 0x8000, 0x2000, 16},
                                              // entries 1 for eight pixels, then 0
                                              {16, 0x1F000, 0xFFFFE000u, 12}}) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.d);
        alignas(16) uint16_t colour[48] = {}, depth[48] = {};
        rasterspan::FlatDepthSpan(colour, depth, c.n, c.d, c.s, 0x12341234u);
        int nDrawn = 0;
        for (uint16_t v : colour) nDrawn += v != 0;
        EXPECT_EQ(nDrawn, c.nDrawn);
    }
}

TEST(FlatSpanRows, RoundingMatchesTheLibraryInEveryMode) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> wide(-1e6, 1e6);
    std::vector<double> values = {0.5, 1.5, 2.5, -0.5, -1.5, -2.5, 0.49999999999999994,
                                  399.5, -400.5, 4294967294.5, 4294967295.0, 1e-300, -0.0};
    for (int i = 0; i < 2000; ++i) values.push_back(wide(rng));
    for (int i = 0; i < 200; ++i) values.push_back(std::floor(wide(rng)) + 0.5);
    for (int nMode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(nMode), 0);
        for (double d : values) {
            SCOPED_TRACE(::testing::Message() << d << " mode " << nMode);
            if (std::fabs(d) < 2e9) {
                EXPECT_EQ(rasterspan::RoundToInt32(d), int32_t(std::nearbyint(d)));
            }
            EXPECT_EQ(rasterspan::RoundToInt64(d), std::llrint(d));
        }
    }
    std::fesetround(FE_TONEAREST);
}

}  // namespace
