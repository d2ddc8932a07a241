// Flat faces end to end: targets and their depth buffer, colours, depth entries, the reports,
// coplanar faces, the opacity pattern's addressing and the clearing of depth rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <random>
#include <vector>

#include "scene/raster/SoftRenderer.h"
#include "scene/raster/tests/RasterTestUtil.h"

namespace {

using rastertest::CTarget;
using rastertest::ScreenQuad;

// Any 32 row words with an irregular bit pattern.
std::array<uint32_t, 32> TestPattern() {
    // The words come from a 32-bit xorshift, so the pattern is the same on each run; a nonzero
    // start never reaches zero, so no row word is empty.
    std::array<uint32_t, 32> a{};
    uint32_t s = 0x9E3779B9u;
    for (uint32_t& w : a) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        w = s;
    }
    return a;
}

TEST(RasterTarget, StrideFollowsTheRowPaddingAndDepthNeverShrinks) {
    // A row of 33 pixels takes 66 bytes, padded to 68. The depth capacity counts 16-bit entries
    // but equals the bitmap's byte count, 68 * 17 = 1156, twice what its pixels need. Halving 33
    // and 17 gives 16 and 8, so the last column and row of an odd size lie outside the window.
    CTarget t(33, 17);
    EXPECT_EQ(t.r.m_nStride, 68);
    EXPECT_EQ(t.r.m_nDepthCapacity, 68 * 17);
    EXPECT_EQ(t.r.m_nHalfW, 16);
    EXPECT_EQ(t.r.m_nHalfH, 8);
    EXPECT_EQ(t.r.m_dXMin, -16.0);
    uint16_t* pDepth = t.r.m_pDepth;
    t.r.m_nCull = 0;
    t.Bind(8, 8);
    EXPECT_EQ(t.r.m_nCull, 1) << "binding turns culling on";
    EXPECT_EQ(t.r.m_pDepth, pDepth);
    EXPECT_EQ(t.r.m_nDepthCapacity, 68 * 17) << "a smaller target keeps the larger buffer";
    t.Bind(40, 20);
    EXPECT_EQ(t.r.m_nDepthCapacity, 80 * 20);
}

TEST(RasterTarget, AnUnusableTargetDrawsNothingUntilOneIsBound) {
    CTarget t(16, 16);
    DIBHandle h24 = DIBCreate(16, 16, 24);
    // SetTarget refuses the 24-bit bitmap, and the good target bound before it is given up as
    // well, so the old one does not stay in use.
    t.r.SetTarget(h24.Lock(), DIBBits(h24.Lock()), 16);
    EXPECT_FALSE(t.r.HasTarget());
    float q[12];
    ScreenQuad(q, -6, -6, 6, 6, 100);
    t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(t.r.m_report.nMinX, kRasterNothingDrawn);
    t.r.ClearDepthRect({0, 0, 16, 16});  // no target: nothing to clear, no fault

    t.Bind(16, 16);
    t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(t.r.m_report.nMinX, -6);
    EXPECT_EQ(t.Pixel(8, 8), 0xFFFF);
}

TEST(RasterFlat, ColoursConvertToFiveSixFive) {
    CTarget t(16, 16);
    float q[12];
    ScreenQuad(q, -4, -4, 4, 4, 100);
    struct Case {
        uint32_t colour;
        uint16_t pixel;
    };
    // The low byte of the colour lands in the top five bits of the pixel and the third byte in the
    // low five. For 0x123456 that is 10 << 11, 13 << 5 and 2, together 20898. The depth test is
    // off, so each case overwrites the one before.
    for (auto c : std::initializer_list<Case>{{0xFF0000, 31},
                                              {0x0000FF, 63488},
                                              {0x00FF00, 0x07E0},
                                              {0x123456, (0x56 >> 3) << 11 | (0x34 >> 2) << 5 |
                                                             (0x12 >> 3)}}) {
        SCOPED_TRACE(c.colour);
        t.r.DrawFlatPolygon(4, q, c.colour, 0, nullptr);
        EXPECT_EQ(t.Pixel(8, 8), c.pixel);
    }
}

TEST(RasterFlat, DepthEntriesFollowTheDistance) {
    CTarget t(16, 16);
    struct Case {
        double distance;
        uint16_t entry;
    };
    // An entry is (1 - z) * 65534 without its fraction, z being the depth after division by w: at
    // distance 100, z is about 0.80072 and the product 13059.6. Distances under roughly 19.99 give
    // a negative z and share 65535, the nearest entry.
    for (auto c : std::initializer_list<Case>{{20, 65507},
                                              {25, 52395},
                                              {50, 26171},
                                              {100, 13059},
                                              {1000, 1258},
                                              {10000, 78},
                                              {15, 65535},
                                              {19.9, 65535}}) {
        SCOPED_TRACE(c.distance);
        // Larger entries are nearer and win, so without this the 65507 left by the first case
        // would reject the farther faces after it.
        t.r.ClearDepthRect({0, 0, 16, 16});
        float q[12];
        ScreenQuad(q, -10, -10, 10, 10, c.distance);
        t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 1, nullptr);
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 16; ++col) ASSERT_EQ(t.Depth(col, row), c.entry);
    }
}

// At the far plane every entry is 0, which fails the comparison; over cleared depth the
// four-pixel path writes without comparing, and it starts at spans of 11 pixels.
TEST(RasterFlat, ClearedDepthTakesTheFourPixelPathFromElevenPixelsOn) {
    for (int nLen : {10, 11, 12}) {
        SCOPED_TRACE(nLen);
        CTarget t(32, 8);
        float q[12];
        ScreenQuad(q, -5, -2, -5 + nLen, 2, 24800);  // entry 0, inside the far plane
        t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 1, nullptr);
        // At length 10 no pixel is written and yet the rectangle is reported: the report describes
        // the projected face, not the pixels that passed the comparison.
        ASSERT_EQ(t.r.m_report.nMinX, -5) << "the face reaches the fillers";
        EXPECT_EQ(t.r.m_nDepthHigh >> 16, 0u);
        int nDrawn = 0;
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 32; ++col) nDrawn += t.Pixel(col, row) != 0;
        if (nLen < 11)
            EXPECT_EQ(nDrawn, 0);
        else
            EXPECT_GE(nDrawn, 4 * 8) << "four rows of at least eight pixels";
        for (int row = 0; row < 8; ++row) ASSERT_EQ(t.Depth(16, row), 0);
    }
}

TEST(RasterFlat, ReportsTheRectangleAndTheDepthRange) {
    CTarget t(32, 32);
    float q[12];
    ScreenQuad(q, -5, -3, 7, 4, 100);
    t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 1, nullptr);
    // The upper end of both ranges is exclusive: a quad from -5 to 7 fills columns -5 to 6. Screen
    // coordinates start at the centre, so x = 6 is column 16 + 6 = 22 of the bitmap.
    EXPECT_EQ(t.r.m_report.nMinX, -5);
    EXPECT_EQ(t.r.m_report.nMaxX, 6);
    EXPECT_EQ(t.r.m_report.nMinY, -3);
    EXPECT_EQ(t.r.m_report.nMaxY, 3);
    EXPECT_EQ(t.r.m_nDepthLow >> 16, 13059u);
    EXPECT_EQ(t.r.m_nDepthHigh >> 16, 13059u);
    EXPECT_EQ(t.Pixel(16 - 5, 16 - 3), 0xFFFF);
    EXPECT_EQ(t.Pixel(16 + 6, 16 + 3), 0xFFFF);
    EXPECT_EQ(t.Pixel(16 + 7, 16 + 3), 0);
    EXPECT_EQ(t.Pixel(16 + 6, 16 + 4), 0);

    // A face leaning away: the range spans its nearest and farthest corners.
    const float lean[12] = {-0.1f, -0.1f, -50, 0.1f, -0.1f, -100, 0.1f, 0.1f, -100,
                            -0.1f, 0.1f, -50};
    t.r.DrawFlatPolygon(4, lean, 0xFFFFFF, 1, nullptr);
    EXPECT_EQ(t.r.m_nDepthLow >> 16, 13059u);
    EXPECT_EQ(t.r.m_nDepthHigh >> 16, 26171u);

    // Low at its largest and high at zero is the empty range. Finding it after the leaning face
    // also shows that this draw did not keep the earlier values.
    t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 0, nullptr);
    EXPECT_EQ(t.r.m_nDepthLow, 0xFFFFFFFFu) << "the range is filled only with the depth test";
    EXPECT_EQ(t.r.m_nDepthHigh, 0u);

    // All corners on one column after rounding: nothing drawn, nothing reported.
    const float thin[9] = {0.1f, -1, -100, 0.2f, 0, -100, 0.15f, 1, -100};
    // Culling is off so that only the missing width, not the turn of the corners, can keep the
    // triangle from being drawn.
    t.r.m_nCull = 0;
    t.r.DrawFlatPolygon(3, thin, 0xFFFFFF, 0, nullptr);
    EXPECT_EQ(t.r.m_report.nMinX, kRasterNothingDrawn);
}

TEST(RasterFlat, CullsBackFacesAndDrawsNothingForCornersThatAreNotFinite) {
    CTarget t(16, 16);
    float q[12];
    ScreenQuad(q, 4, -4, -4, 4, 100);  // clockwise
    t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 0, nullptr);
    EXPECT_EQ(t.r.m_report.nMinX, kRasterNothingDrawn);
    EXPECT_EQ(t.Pixel(8, 8), 0);
    t.r.m_nCull = 0;
    t.r.DrawFlatPolygon(4, q, 0xFFFFFF, 0, nullptr);
    EXPECT_EQ(t.Pixel(8, 8), 0xFFFF) << "either turn fills the same pixels";

    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity()}) {
        // The broken value is the second corner's y. Either setting must refuse the whole face
        // rather than draw its finite part, and a new target for each case lets the check demand
        // that the complete bitmap is zero.
        for (int nClip : {1, 0}) {
            CTarget u(16, 16);
            u.r.m_nClip = nClip;
            ScreenQuad(q, -4, -4, 4, 4, 100);
            q[4] = bad;
            u.r.DrawFlatPolygon(4, q, 0xFFFFFF, 1, nullptr);
            EXPECT_EQ(u.r.m_report.nMinX, kRasterNothingDrawn);
            for (size_t i = 0; i < u.Bytes(); ++i) ASSERT_EQ(u.Bits()[i], 0);
        }
    }
}

TEST(RasterFlat, WithoutClippingNothingIsWrittenOutsideTheWindow) {
    CTarget t(17, 9);
    t.r.m_nClip = 0;  // a wrong promise of the caller
    float q[12];
    // Halving 17 and 9 gives a window of 16 by 8, so column 16 and row 8 exist in the bitmap but
    // must stay untouched. Clearing m_nClip skips the clipping step, yet drawing has to stay
    // within the window.
    ScreenQuad(q, -400, -300, 500, 200, 100);
    for (int nDepth : {0, 1}) {
        t.r.DrawFlatPolygon(4, q, 0xFFFFFF, nDepth, nullptr);
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 17; ++col) {
                bool bWindow = col < 16 && row < 8;
                ASSERT_EQ(t.Pixel(col, row), bWindow ? 0xFFFF : 0) << col << "," << row;
            }
        }
    }
}

// Corners as rooms and peers may send them: huge, tiny, infinite, not numbers, behind the eye,
// with and without clipping. Nothing outside the window is ever written.
TEST(RasterFlat, WildCornersNeverWriteOutsideTheWindow) {
    std::mt19937 rng(99);
    const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(),
                             std::numeric_limits<float>::denorm_min(),
                             0.0f,
                             1e-30f,
                             -1e30f};
    std::uniform_real_distribution<float> coord(-3000.0f, 3000.0f);
    // Nine of the 41 values pick a special number, so about one coordinate in five is special and
    // most faces mix both kinds.
    std::uniform_int_distribution<int> pick(0, 40);
    auto pattern = TestPattern();
    CTarget t(19, 11);
    t.r.m_nCull = 0;
    for (int nCase = 0; nCase < 4000; ++nCase) {
        // The four low bits of the case number choose clipping, three or four corners, the depth
        // test and the pattern, so 16 cases in a row cover their combinations.
        t.r.m_nClip = nCase & 1;
        float c[12];
        for (float& f : c) {
            int k = pick(rng);
            f = k < int(std::size(special)) ? special[k] : coord(rng);
        }
        t.r.DrawFlatPolygon(3 + (nCase >> 1 & 1), c, uint32_t(nCase) * 2654435761u,
                            nCase >> 2 & 1, nCase & 8 ? pattern.data() : nullptr);
    }
    int nInside = 0;
    for (int row = 0; row < 11; ++row) {
        // The window is 18 by 10, while a row of 40 bytes holds 20 pixels: column 18 is the odd
        // one, column 19 is padding and row 10 is the odd row.
        for (int col = 0; col < 20; ++col) {
            if (col < 18 && row < 10) {
                nInside += t.Pixel(col, row) != 0;
                continue;
            }
            ASSERT_EQ(t.Pixel(col, row), 0) << col << "," << row;
            ASSERT_EQ(t.Depth(col, row), 0) << col << "," << row;
        }
    }
    for (int64_t i = t.r.m_nDepthCapacity / 2; i < t.r.m_nDepthCapacity; ++i)
        ASSERT_EQ(t.r.m_pDepth[i], 0) << "the depth buffer's second half is never addressed";
    EXPECT_GT(nInside, 18 * 10 / 2) << "faces were drawn";
}

TEST(RasterFlat, TheFirstOfTwoCoplanarFacesKeepsItsPixels) {
    CTarget t(16, 16);
    float q[12];
    ScreenQuad(q, -6, -5, 5, 6, 300);
    t.r.DrawFlatPolygon(4, q, 0x0000FF, 1, nullptr);
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    // The comparison is strict, so the second face's equal entries fail and the first colour
    // stays. At distance 300 the entry is 4318, not 0, so the path that skips the comparison over
    // clear depth cannot apply to the second face.
    for (int row = 3; row < 14; ++row)
        for (int col = 2; col < 13; ++col) ASSERT_EQ(t.Pixel(col, row), 63488);
    // A nearer face wins.
    ScreenQuad(q, -6, -5, 5, 6, 299);
    // One unit nearer raises the entry from 4318 to 4332, enough to pass.
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    EXPECT_EQ(t.Pixel(8, 8), 31);
}

TEST(RasterFlat, ThePatternFollowsMemoryAddresses) {
    auto pattern = TestPattern();
    for (int nDepth : {0, 1}) {
        SCOPED_TRACE(nDepth);
        CTarget a(34, 16), b(34, 16);
        float q[12];
        ScreenQuad(q, -12, -6, 10, 6, 200);
        a.r.DrawFlatPolygon(4, q, 0xFFFFFF, nDepth, pattern.data());
        // The pattern is tied to the bitmap, not to the face: this quad lies one pixel further
        // right, and its pixels still follow the bits of their own positions.
        ScreenQuad(q, -11, -6, 11, 6, 200);
        b.r.DrawFlatPolygon(4, q, 0xFFFFFF, nDepth, pattern.data());
        int nDrawn = 0;
        for (int row = 2; row < 14; ++row) {
            for (int col = 5; col < 27; ++col) {
                // The stride is 68 bytes: pixel (col, row) has half-offset 34 row + col.
                bool bBit = (pattern[row & 31] >> (31 - ((34 * row + col) & 31))) & 1;
                // Row 2, column 5 has half-offset 73, and 73 & 31 = 9, so the bit nine places
                // below the top of word 2 decides. As 34 is 2 more than 32, the starting bit also
                // moves by two from row to row.
                ASSERT_EQ(a.Pixel(col, row), bBit ? 0xFFFF : 0) << col << "," << row;
                bool bShifted = (pattern[row & 31] >> (31 - ((34 * row + col + 1) & 31))) & 1;
                ASSERT_EQ(b.Pixel(col + 1, row), bShifted ? 0xFFFF : 0);
                nDrawn += bBit;
                // A clear bit skips the depth write as well as the colour, so a face drawn later
                // and farther away still shows through the holes.
                if (nDepth && !bBit) {
                    ASSERT_EQ(a.Depth(col, row), 0) << "no depth where clear";
                }
            }
        }
        // The count is of expected bits: among the 264 pixels both values must be common, or the
        // comparison above would prove little.
        EXPECT_GT(nDrawn, 50);
        EXPECT_LT(nDrawn, 12 * 22 - 50);
    }
}

TEST(RasterFlat, ClearDepthRectClearsExactlyItsRowsAndColumns) {
    struct Case {
        RasterWindowRect rect;
    };
    // The rectangles start and end on odd and even columns; one is a single column wide, one
    // covers the target, and the last has no width and must clear nothing.
    for (auto c : std::initializer_list<Case>{
             {{1, 2, 8, 5}}, {{2, 0, 9, 3}}, {{3, 4, 4, 6}}, {{0, 0, 33, 9}}, {{5, 3, 5, 7}}}) {
        const RasterWindowRect& rc = c.rect;
        SCOPED_TRACE(::testing::Message() << rc.nLeft << " " << rc.nTop << " " << rc.nRight
                                          << " " << rc.nBottom);
        CTarget t(33, 9);
        for (int64_t i = 0; i < t.r.m_nDepthCapacity; ++i) t.r.m_pDepth[i] = 0xFFFF;
        t.r.ClearDepthRect(rc);
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 34; ++col) {  // the padding column included
                // The rectangle counts rows from the top, the memory from the bottom: rows 2 to 4
                // of the first rectangle are memory rows 6 to 4. Right and bottom are exclusive,
                // so even the full width of 33 leaves padding column 33 at 0xFFFF.
                int windowRow = 9 - 1 - row;
                bool bIn = col >= rc.nLeft && col < rc.nRight && windowRow >= rc.nTop &&
                           windowRow < rc.nBottom;
                ASSERT_EQ(t.Depth(col, row), bIn ? 0 : 0xFFFF) << col << "," << row;
            }
        }
    }
}

}  // namespace
