// The image blits and the dimming against their slow references, and the rules that the
// references share with them pinned by hand.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "scene/raster/Blit16.h"
#include "scene/raster/BlitRows.h"
#include "scene/tests/Blit16Reference.h"

namespace {

using blitref::CImage16;

constexpr uint16_t kPad = 0xBEEF;  // row padding, which nothing may touch

// Gives each pixel a value that tells its place and is never 0 at the sizes used here: (3, 1)
// holds 1 + 3 + 100 = 104. The image is first filled with kPad, so an odd width leaves that value
// in the padding word.
CImage16 Numbered(int32_t w, int32_t h) {
    CImage16 img(w, h, kPad);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.At(x, y) = uint16_t(1 + x + 100 * y);
    return img;
}

// About nZeroPercent of the pixels are 0. The others are drawn from 1 to 65535, so they cannot add
// zeros by chance.
CImage16 Random(std::mt19937& rng, int32_t w, int32_t h, int nZeroPercent) {
    CImage16 img(w, h, kPad);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.At(x, y) = int(rng() % 100) < nZeroPercent ? 0 : uint16_t(1 + rng() % 65535);
    return img;
}

// Counts pixels that are not 0 and leaves out the row padding, so it gives the number drawn only
// for an image that began as all 0.
int Drawn(const CImage16& img) {
    int n = 0;
    for (int y = 0; y < img.nHeight; ++y)
        for (int x = 0; x < img.nWidth; ++x) n += img.At(x, y) != 0;
    return n;
}

bool Key(const CImage16& s, int32_t x, int32_t y, CImage16& d) {
    return BlitKey16(s.pixels.data(), s.nWidth, s.nHeight, x, y, d.pixels.data(), d.nWidth,
                     d.nHeight);
}
// The depth image has no size of its own in the call, so z must have the width and height of d.
bool KeyDepth(const CImage16& s, int32_t x, int32_t y, CImage16& d, CImage16& z, uint16_t nZ) {
    return BlitKeyDepth16(s.pixels.data(), s.nWidth, s.nHeight, x, y, d.pixels.data(), d.nWidth,
                          d.nHeight, z.pixels.data(), nZ);
}
bool Scaled(const CImage16& s, int32_t x, int32_t y, CImage16& d, CImage16& z, uint16_t nZ,
            int32_t ow, int32_t oh) {
    return BlitScaledKeyDepth16(s.pixels.data(), s.nWidth, s.nHeight, x, y, d.pixels.data(),
                                d.nWidth, d.nHeight, z.pixels.data(), nZ, ow, oh);
}

// Two draws in ten land within 3 of an end of the 32-bit range, where sums can overflow. The rest
// run from -15 to nSpan + 14, which places sources of up to 12 pixels inside, across and wholly
// beyond the edges.
int32_t Position(std::mt19937& rng, int32_t nSpan) {
    switch (rng() % 10) {
        case 0: return INT32_MIN + int32_t(rng() % 4);
        case 1: return INT32_MAX - int32_t(rng() % 4);
        default: return int32_t(rng() % uint32_t(nSpan + 30)) - 15;
    }
}

TEST(Blit16Test, EveryBlitAgreesWithItsReference) {
    // The seed is fixed, so a failing round named by the trace comes up again on the next run.
    std::mt19937 rng(2024);
    for (int n = 0; n < 4000; ++n) {
        SCOPED_TRACE(n);
        int32_t dw = 1 + int32_t(rng() % 33), dh = 1 + int32_t(rng() % 17);
        CImage16 src = Random(rng, 1 + int32_t(rng() % 12), 1 + int32_t(rng() % 12), 20);
        // The destination has no 0, so a transparent source pixel that was copied by mistake shows
        // up. Half of the depth entries are 0 and accept nearly any nZ, while the others fall on
        // both sides of it.
        CImage16 dst = Random(rng, dw, dh, 0), depth = Random(rng, dw, dh, 50);
        CImage16 wantDst = dst, wantDepth = depth;
        int32_t x = Position(rng, dw), y = Position(rng, dh);
        uint16_t nZ = uint16_t(rng());
        switch (n % 3) {
            case 0:
                ASSERT_TRUE(Key(src, x, y, dst));
                blitref::Blit(src, x, y, wantDst, nullptr, 0);
                break;
            case 1:
                ASSERT_TRUE(KeyDepth(src, x, y, dst, depth, nZ));
                blitref::Blit(src, x, y, wantDst, &wantDepth, nZ);
                break;
            default: {
                // Output sizes of 1 to 30 against sources of 1 to 12 cover shrinking, enlarging
                // and the sizes close enough to be copied unscaled.
                int32_t ow = 1 + int32_t(rng() % 30), oh = 1 + int32_t(rng() % 30);
                ASSERT_TRUE(Scaled(src, x, y, dst, depth, nZ, ow, oh));
                blitref::BlitScaled(src, x, y, wantDst, wantDepth, nZ, ow, oh);
            }
        }
        // Whole buffers are compared, padding included. In the rounds without depth, wantDepth is
        // still the untouched copy, so a stray depth write fails too.
        ASSERT_EQ(dst.pixels, wantDst.pixels);
        ASSERT_EQ(depth.pixels, wantDepth.pixels);
    }
}

// Each vector form against the plain rows: every length up to a few vectors, every start
// within a vector, sources with runs of 0 and stored entries on both sides of the depth and
// equal to it; the entries beyond the row stay untouched.
TEST(Blit16Test, EveryRowFormAgreesWithThePlainRows) {
    const blitrows::CForms* pForms;
    const int nForms = blitrows::AvailableForms(&pForms);
    ASSERT_GE(nForms, 1);
    // The plain form comes last in the list, which is why the loop below stops one short of the
    // end. Where it is the only form, there is nothing to compare.
    EXPECT_STREQ(pForms[nForms - 1].pName, "plain");
    constexpr int kGuard = 20;
    std::mt19937 rng(220);
    for (int f = 0; f + 1 < nForms; ++f) {
        SCOPED_TRACE(pForms[f].pName);
        for (int n = 0; n <= 70; ++n)
            for (int nStart = 0; nStart < 16; nStart += 3) {
                SCOPED_TRACE(testing::Message() << n << " pixels from " << nStart);
                // Leaves 20 guard entries before the earliest start and 20 after the row. For n =
                // 70 and nStart = 15 the size is 125 and the row takes entries 35 to 104.
                const size_t nSize = size_t(n + nStart + 2 * kGuard);
                std::vector<uint16_t> src(nSize), dst(nSize), depth(nSize);
                // The depth is 1000 to 1002 and the stored entries 998 to 1004. For 1000, entries
                // 998 and 999 let the pixel through, while 1000 and above stop it.
                const auto nDepth = uint16_t(1000 + rng() % 3);
                for (size_t i = 0; i < nSize; ++i) {
                    src[i] = rng() % 4 == 0 ? 0 : uint16_t(rng());
                    dst[i] = uint16_t(rng());
                    depth[i] = uint16_t(998 + rng() % 7);
                }
                const size_t nAt = size_t(kGuard + nStart);
                std::vector<uint16_t> wantDst = dst, wantDepth = depth;
                blitrows::KeyRowPlain(&src[nAt], &wantDst[nAt], n);
                pForms[f].key(&src[nAt], &dst[nAt], n);
                ASSERT_EQ(dst, wantDst);
                // Runs on the output of the key pass. Both destinations were just proved equal, so
                // a difference from here on belongs to the depth form.
                blitrows::KeyDepthRowPlain(&src[nAt], &wantDst[nAt], &wantDepth[nAt], n, nDepth);
                pForms[f].keyDepth(&src[nAt], &dst[nAt], &depth[nAt], n, nDepth);
                ASSERT_EQ(dst, wantDst);
                ASSERT_EQ(depth, wantDepth);
            }
    }
}

TEST(Blit16Test, ClipsOnEachSide) {
    struct Case {
        const char* side;
        int32_t x, y;
        int nDrawn;
        int dstX, dstY;  // a destination pixel and the source pixel that lands there
        int srcX, srcY;
    };
    const CImage16 src = Numbered(4, 3);
    // Row 0 is the bottom, so a negative y cuts the bottom. The source is 4 × 3 and the
    // destination 8 × 6: x = -3 leaves one column of 3 pixels, x = 6 two columns or 6, y = -2 one
    // row of 4, y = 4 two rows or 8, and (-1, -1) leaves 3 × 2.
    for (const Case& c : std::initializer_list<Case>{{"left", -3, 1, 3, 0, 1, 3, 0},
                                                     {"right", 6, 1, 6, 7, 3, 1, 2},
                                                     {"bottom", 2, -2, 4, 2, 0, 0, 2},
                                                     {"top", 2, 4, 8, 5, 5, 3, 1},
                                                     {"all", -1, -1, 6, 0, 0, 1, 1}}) {
        SCOPED_TRACE(c.side);
        CImage16 dst(8, 6), wide(8, 6), depth(8, 6);
        ASSERT_TRUE(Key(src, c.x, c.y, dst));
        EXPECT_EQ(Drawn(dst), c.nDrawn);
        EXPECT_EQ(dst.At(c.dstX, c.dstY), src.At(c.srcX, c.srcY));
        // Depth 9 beats the empty depth image everywhere, so clipping alone decides what is drawn,
        // and each drawn pixel leaves one entry that is not 0.
        ASSERT_TRUE(KeyDepth(src, c.x, c.y, wide, depth, 9));
        EXPECT_EQ(wide.pixels, dst.pixels);
        EXPECT_EQ(Drawn(depth), c.nDrawn);
    }
}

TEST(Blit16Test, FarPositionsAndHugeSizesDrawNothing) {
    const CImage16 src = Numbered(5, 5);
    struct Case { int32_t x, y, ow, oh; };
    // With x = INT32_MAX - 2, the right edge of a source 5 wide lies beyond the 32-bit range; a
    // wrapped sum would turn negative and could pass for a position to the left.
    for (const Case& c : std::initializer_list<Case>{{INT32_MAX - 2, 0, 40, 40},
                                                     {0, INT32_MAX - 2, 40, 40},
                                                     {INT32_MIN, 0, 40, 40},
                                                     {0, INT32_MIN + 3, 40, 40},
                                                     {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
                                                     {INT32_MIN, INT32_MIN, 40, 40}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        CImage16 dst(16, 8), depth(16, 8);
        // Nothing to draw is not a refusal: the blits return true here and keep false for
        // arguments they cannot use.
        EXPECT_TRUE(Key(src, c.x, c.y, dst));
        EXPECT_TRUE(KeyDepth(src, c.x, c.y, dst, depth, 7));
        EXPECT_TRUE(Scaled(src, c.x, c.y, dst, depth, 7, c.ow, c.oh));
        EXPECT_EQ(Drawn(dst), 0);
        EXPECT_EQ(Drawn(depth), 0);
    }
    // A huge output placed far to the lower left still covers the destination.
    CImage16 dst(16, 8), depth(16, 8);
    // The output runs from -1000000000 to beyond 1147000000 both ways. By the reference's rule the
    // column step, 5 × 262144 / INT32_MAX, rounds to 0, so column 0 is repeated, and no source
    // pixel is 0, so all 128 are drawn.
    EXPECT_TRUE(Scaled(src, -1000000000, -1000000000, dst, depth, 7, INT32_MAX, INT32_MAX));
    EXPECT_EQ(Drawn(dst), 16 * 8);
}

TEST(Blit16Test, UnusableArgumentsAreRefused) {
    const CImage16 src = Numbered(2, 2);
    CImage16 dst(4, 4), depth(4, 4);
    // In turn a null source, a zero width, a negative destination height, a null depth image and a
    // zero output width. Each must return false before a pixel is written.
    EXPECT_FALSE(BlitKey16(nullptr, 2, 2, 0, 0, dst.pixels.data(), 4, 4));
    EXPECT_FALSE(BlitKey16(src.pixels.data(), 0, 2, 0, 0, dst.pixels.data(), 4, 4));
    EXPECT_FALSE(BlitKey16(src.pixels.data(), 2, 2, 0, 0, dst.pixels.data(), 4, -4));
    EXPECT_FALSE(BlitKeyDepth16(src.pixels.data(), 2, 2, 0, 0, dst.pixels.data(), 4, 4, nullptr, 1));
    EXPECT_FALSE(Scaled(src, 0, 0, dst, depth, 1, 0, 9));
    EXPECT_EQ(Drawn(dst), 0);
}

TEST(Blit16Test, DepthRuleAndKey) {
    CImage16 src(3, 1);
    src.At(0, 0) = 11;
    src.At(1, 0) = 0;  // transparent
    src.At(2, 0) = 33;
    CImage16 dst(4, 1, 0), depth(4, 1);
    dst.At(1, 0) = 5;
    depth.At(0, 0) = 99;   // below: drawn
    depth.At(1, 0) = 50;   // transparent pixel: left alone
    depth.At(2, 0) = 100;  // equal: not drawn
    ASSERT_TRUE(KeyDepth(src, 0, 0, dst, depth, 100));
    EXPECT_EQ(dst.At(0, 0), 11);
    // A drawn pixel raises the entry to its own depth, so another pixel of depth 100 at this place
    // would now be turned away.
    EXPECT_EQ(depth.At(0, 0), 100);
    EXPECT_EQ(dst.At(1, 0), 5);
    EXPECT_EQ(depth.At(1, 0), 50);
    EXPECT_EQ(dst.At(2, 0), 0);
    EXPECT_EQ(depth.At(2, 0), 100);
    // Unsigned: 65535 passes over an entry of 32768.
    depth.At(2, 0) = 32768;
    ASSERT_TRUE(KeyDepth(src, 0, 0, dst, depth, 65535));
    EXPECT_EQ(dst.At(2, 0), 33);
}

TEST(Blit16Test, ScaledWithinTwoPixelsIsCopiedUnscaled) {
    const CImage16 src = Numbered(6, 6);
    // Both sizes may differ from the source by up to 2, in either direction. For 8 × 4 the result
    // is still the full 6 × 6 copy, neither stretched nor cut.
    for (auto [ow, oh] : std::initializer_list<std::pair<int, int>>{{8, 4}, {4, 8}, {6, 6}}) {
        SCOPED_TRACE(ow);
        CImage16 a(12, 12), za(12, 12), b(12, 12), zb(12, 12);
        ASSERT_TRUE(Scaled(src, 1, 1, a, za, 5, ow, oh));
        ASSERT_TRUE(KeyDepth(src, 1, 1, b, zb, 5));
        EXPECT_EQ(a.pixels, b.pixels);
        EXPECT_EQ(Drawn(a), 36);
    }
    CImage16 a(12, 12), za(12, 12);
    // A difference of 3 in one direction is enough to scale: the width goes from 6 to 9 while the
    // height stays, giving 9 × 6 = 54 pixels.
    ASSERT_TRUE(Scaled(src, 1, 1, a, za, 5, 9, 6));
    EXPECT_EQ(Drawn(a), 54);
}

TEST(Blit16Test, ScaledSteps) {
    const CImage16 src = Numbered(8, 8);
    {
        SCOPED_TRACE("halved: every second column and row");
        CImage16 dst(4, 4), depth(4, 4);
        // The column step is 8 × 262144 / 4 = 524288, exactly 2 after the shift by 18, so column x
        // reads source column 2x.
        ASSERT_TRUE(Scaled(src, 0, 0, dst, depth, 5, 4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.At(x, y), src.At(2 * x, 2 * y));
    }
    const CImage16 two = Numbered(2, 2);
    {
        SCOPED_TRACE("clipped left and bottom: the accumulators start at the dropped count");
        // Step 1/4 both ways. 3 columns dropped: 3 × 2^16 >> 18 = 0, the fourth column 1;
        // 5 rows dropped: trunc(5 × 0.25) = 1.
        CImage16 dst(8, 8), depth(8, 8);
        ASSERT_TRUE(Scaled(two, -3, -5, dst, depth, 5, 8, 8));
        EXPECT_EQ(dst.At(0, 0), two.At(0, 1));
        EXPECT_EQ(dst.At(1, 0), two.At(1, 1));
        // This is output pixel (7, 7), the last one: 7 × 0.25 = 1.75 is cut to 1 both ways.
        EXPECT_EQ(dst.At(4, 2), two.At(1, 1));
        EXPECT_EQ(dst.At(5, 0), 0);
        EXPECT_EQ(dst.At(0, 3), 0);
        // Of 8 columns 3 are dropped and of 8 rows 5, which leaves 5 × 3. The two zeros checked
        // above lie just beyond that area.
        EXPECT_EQ(Drawn(dst), 5 * 3);
    }
    {
        SCOPED_TRACE("a wide output repeats the last column where the rounded step overshoots");
        // The padding word beside the single pixel is 0, so a read of column 1 would give a
        // transparent pixel and lower the count below.
        CImage16 one(1, 1, 0);
        one.At(0, 0) = 7;
        int32_t ow = 0;
        // Looks for a width whose rounded step carries the last column past the source. At 750 the
        // step 349.53 rounds to 350, and 749 × 350 = 262150 passes 262144, giving column 1.
        // Rounding adds at most half a unit per column, so widths below 725 cannot get there.
        for (int32_t w = 725; w < 4096 && !ow; ++w)
            if ((int64_t(w - 1) * std::llround(262144.0 / w)) >> 18 >= 1) ow = w;
        ASSERT_NE(ow, 0);
        CImage16 dst(ow, 1), depth(ow, 1);
        ASSERT_TRUE(Scaled(one, 0, 0, dst, depth, 5, ow, 1));
        EXPECT_EQ(Drawn(dst), ow);
    }
}

TEST(Blit16Test, DimHalvesEachChannelAndIgnoresTheLevel) {
    CImage16 img(5, 3, 0xFFFF);  // odd width: the padding word stays
    std::fill(img.pixels.begin(), img.pixels.end(), 0xFFFF);
    CTarget16 target{reinterpret_cast<uint8_t*>(img.pixels.data()), 5, 3, 12};
    DimRect16(target, {0, 0, 5, 3}, 31);
    // The channels 31, 63 and 31 become 15, 31 and 15: 15 × 2048 + 31 × 32 + 15 = 31727.
    EXPECT_EQ(img.At(0, 0), 31727);
    EXPECT_EQ(img.At(4, 2), 31727);
    // Word 5 is the padding of the first row: 5 pixels take 10 bytes of the 12-byte stride.
    EXPECT_EQ(img.pixels[5], 0xFFFF);
    DimRect16(target, {0, 0, 5, 3}, 0);
    // The second call halves what the first left, so 15, 31 and 15 become 7, 15 and 7, although
    // its level is 0 and not 31.
    EXPECT_EQ(img.At(2, 1), (31 / 4) << 11 | (63 / 4) << 5 | 31 / 4);

    std::mt19937 rng(7);
    for (int n = 0; n < 500; ++n) {
        SCOPED_TRACE(n);
        int32_t w = 1 + int32_t(rng() % 21), h = 1 + int32_t(rng() % 9);
        CImage16 got = Random(rng, w, h, 10), want = got;
        // One edge in eight is an end of the 32-bit range, the others lie from -3 to span + 2. The
        // edges are drawn independently, so a rectangle may have its right before its left and
        // must then change nothing.
        auto Edge = [&](int32_t span) {
            return rng() % 8 == 0 ? (rng() % 2 ? INT32_MIN : INT32_MAX)
                                  : int32_t(rng() % uint32_t(span + 6)) - 3;
        };
        CViewRect rect{Edge(w), Edge(h), Edge(w), Edge(h)};
        CTarget16 t{reinterpret_cast<uint8_t*>(got.pixels.data()), w, h,
                    int32_t(Stride16(w))};
        // The level is random and the reference takes none, so a level that had an effect would
        // show as a difference.
        DimRect16(t, rect, int(rng() % 32));
        blitref::Dim(want, rect.nLeft, rect.nTop, rect.nRight, rect.nBottom);
        ASSERT_EQ(got.pixels, want.pixels);
    }
}

TEST(Blit16Test, DimRowsCountFromTheBottomOfMemory) {
    CImage16 img(4, 4, 0xFFFF);
    std::fill(img.pixels.begin(), img.pixels.end(), 0xFFFF);
    CTarget16 target{reinterpret_cast<uint8_t*>(img.pixels.data()), 4, 4, 8};
    // Window rows 0..1 (the top) are memory rows 2..3.
    DimRect16(target, {1, 0, 3, 2}, 5);
    // The right and bottom edges are exclusive, so just four pixels change: columns 1 and 2 of
    // memory rows 2 and 3.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(img.At(x, y), y >= 2 && x >= 1 && x < 3 ? 31727 : 0xFFFF) << x << "," << y;
}

}  // namespace
