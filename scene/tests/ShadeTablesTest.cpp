// Shade table A against the program palette, and every stated property of the opacity masks.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "base/image/ImageConv.h"
#include "scene/raster/ShadeTables.h"

namespace {

using CMask = const uint32_t (&)[32];
// Turns a mask number t, from 1 to 99, into the array position t - 1. A mask is 32 rows of 32
// bits, and t is roughly its percentage of set bits.
CMask Mask(int t) { return OpacityPatterns[t - 1]; }

// Adds up the set bits of all 32 rows, giving 0 for an empty mask and 1024 for a full one.
int Bits(CMask m) {
    int n = 0;
    for (uint32_t w : m) n += std::popcount(w);
    return n;
}

// A mask repeats with period p across when every row is unchanged by a rotation of p pixels,
// and down when every row equals the row p below it.
bool RepeatsAcross(CMask m, int p) {
    // Rotating instead of shifting brings the pixels that leave one edge back in at the other, so
    // the comparison covers the seam between tiled copies too.
    for (uint32_t w : m)
        if (std::rotl(w, p) != w) return false;
    return true;
}
// Wraps from the bottom to the top: with p = 4, row 31 is compared with row 3.
bool RepeatsDown(CMask m, int p) {
    for (int r = 0; r < 32; ++r)
        if (m[r] != m[(r + p) % 32]) return false;
    return true;
}

class ShadeTableTest : public ::testing::Test {
protected:
    void SetUp() override { BuildShadeTables(); }
    void TearDown() override { FreeShadeTables(); }
    // Rows are brightness levels and columns are palette indices. Valid just while the table is
    // built, because ShadeTableA is null after the free.
    static uint8_t At(int b, int i) { return ShadeTableA()[b * kShadeRowBytes + i]; }
    // A plain brightness measure from 0 to 765, independent of the order of the colour components.
    static int Sum(uint8_t i) {
        return ProgramPalette[i][0] + ProgramPalette[i][1] + ProgramPalette[i][2];
    }
};

TEST_F(ShadeTableTest, RowThirtyOneIsTheIdentity) {
    ASSERT_NE(ShadeTableA(), nullptr);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(At(31, i), i) << i;
}

TEST_F(ShadeTableTest, WhiteDarkensToTheNearestGreyOfTheTruncatedProduct) {
    ASSERT_EQ(ProgramPalette[255], (CPaletteTriple{255, 255, 255}));
    // 0.988 × 255 = 251.94 and 0.2288 × 255 = 58.3, both truncated.
    EXPECT_EQ(At(30, 255), NearestPaletteIndex(251, 251, 251));
    EXPECT_EQ(At(0, 255), NearestPaletteIndex(58, 58, 58));
    for (auto [b, grey] : std::initializer_list<std::pair<int, int>>{{30, 251}, {0, 58}}) {
        SCOPED_TRACE(b);
        const CPaletteTriple& c = ProgramPalette[At(b, 255)];
        EXPECT_EQ(c[0], c[1]);
        EXPECT_EQ(c[1], c[2]);
        // The palette need not hold the exact grey, so an entry within 24 steps is accepted: 34 to
        // 82 for row 0.
        EXPECT_NEAR(c[0], grey, 24);
    }
}

TEST_F(ShadeTableTest, BrighterRowsGiveBrighterColours) {
    // The factors grow with the row: a row swapped or mistyped breaks the order of the greys,
    // and the darkest row stays below the brightest for every colour.
    for (int b = 1; b < 31; ++b) EXPECT_LE(Sum(At(b - 1, 255)), Sum(At(b, 255))) << b;
    EXPECT_LT(Sum(At(0, 255)), Sum(At(15, 255)));
    EXPECT_LT(Sum(At(15, 255)), Sum(At(30, 255)));
    for (int i = 0; i < 256; ++i) {
        EXPECT_LE(Sum(At(0, i)), Sum(At(30, i))) << i;
        // Allows 24 because the nearest palette entry may be slightly brighter than the colour it
        // stands for.
        EXPECT_LE(Sum(At(30, i)), Sum(uint8_t(i)) + 24) << i;
    }
}

TEST_F(ShadeTableTest, FreedTableIsGoneAndBuildsAgain) {
    // The rebuilt table is released by TearDown, like the one from SetUp.
    FreeShadeTables();
    EXPECT_EQ(ShadeTableA(), nullptr);
    BuildShadeTables();
    ASSERT_NE(ShadeTableA(), nullptr);
    EXPECT_EQ(At(31, 200), 200);
}

TEST(OpacityPatternsTest, BitCountsFollowTheTable) {
    static constexpr std::array<int, 50> kCounts = {
        16,  24,  32,  40,  48,  64,  72,  88,  88,  104, 112, 128, 128, 144, 152, 168, 168,
        184, 192, 208, 216, 224, 232, 240, 256, 272, 280, 288, 296, 304, 320, 328, 344, 344,
        360, 368, 384, 384, 400, 408, 424, 424, 440, 448, 464, 472, 480, 488, 496, 512};
    for (int t = 1; t <= 99; ++t) {
        SCOPED_TRACE(t);
        // The table lists 1 to 50, and the upper half follows from the counterpart. Mask 70 has
        // 1024 - kCounts[29] = 1024 - 304 = 720 bits, close to 10.24 × 70 = 716.8.
        int nExpect = t <= 50 ? kCounts[t - 1] : 1024 - kCounts[99 - t];
        EXPECT_EQ(Bits(Mask(t)), nExpect);
        EXPECT_EQ(Bits(Mask(t)) % 8, 0);
        EXPECT_NEAR(Bits(Mask(t)), 10.24 * t, 12);
    }
}

TEST(OpacityPatternsTest, MaskAndItsCounterpartSplitEveryPixel) {
    // Ends at 49 because mask 50 would be its own counterpart, and no mask with set bits is
    // disjoint from itself.
    for (int t = 1; t <= 49; ++t)
        for (int r = 0; r < 32; ++r) {
            EXPECT_EQ(Mask(t)[r] & Mask(100 - t)[r], 0u) << t << " row " << r;
            EXPECT_EQ(Mask(t)[r] | Mask(100 - t)[r], 0xFFFFFFFFu) << t << " row " << r;
        }
}

TEST(OpacityPatternsTest, NoMaskRepeatsWithAShortPeriod) {
    for (int t = 1; t <= 99; ++t)
        for (int p : {4, 8, 16}) {
            EXPECT_FALSE(RepeatsAcross(Mask(t), p)) << t << " across " << p;
            EXPECT_FALSE(RepeatsDown(Mask(t), p)) << t << " down " << p;
        }
}

TEST(OpacityPatternsTest, NoMaskLiesInsideTheNext) {
    for (int t = 1; t < 99; ++t) {
        bool bOutside = false;
        // One pixel set in mask t but clear in mask t + 1 is enough, in whichever row it lies.
        for (int r = 0; r < 32; ++r) bOutside |= (Mask(t)[r] & ~Mask(t + 1)[r]) != 0;
        EXPECT_TRUE(bOutside) << t;
    }
}

TEST(OpacityPatternsTest, MaskOneAndMaskFiftyHaveTheirFixedShapes) {
    // One pixel in rows 0 and 3 of every four makes 16 rows with one bit each, the 16 that the
    // count table gives for mask 1.
    for (int r = 0; r < 32; ++r)
        EXPECT_EQ(std::popcount(Mask(1)[r]), r % 4 == 0 || r % 4 == 3 ? 1 : 0) << r;
    const uint32_t kHead[4] = {0xaa55555a, 0x6a955aa5, 0x556aaaa9, 0x62aaad2d};
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Mask(50)[r], kHead[r]) << r;
}

}  // namespace
