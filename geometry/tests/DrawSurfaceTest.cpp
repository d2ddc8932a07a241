/*
 * Checks the circle and ramp line drawing by running it on a surface that stores calls instead of
 * painting. Each test draws on a fresh CRecordingSurface and compares the stored list with the
 * expected one, so the order of the pixels counts as well as their places and colours. Expected
 * pixels are written with P as a position and an index into kRamp, which keeps the tables free of
 * colour values.
 */
#include "geometry/DrawSurface.h"

#include <gtest/gtest.h>

#include <utility>

#include <algorithm>
#include <vector>

namespace {

// The defaulted comparison lets EXPECT_EQ compare whole vectors of pixels.
struct CPixel {
    int32_t x, y;
    uint32_t nColour;
    bool operator==(const CPixel&) const = default;
};

// Keeps ellipses and pixels in call order; pattern fills and plain lines are dropped, so a test
// cannot notice them.
class CRecordingSurface : public CDrawSurface {
public:
    void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        m_ellipses.push_back({left, top, right, bottom});
    }
    void SetPixel(int32_t x, int32_t y, uint32_t nColour) override {
        m_pixels.push_back({x, y, nColour});
    }
    // Returns the handle selected before, 0 at first, so that a caller can put it back afterwards.
    uintptr_t SelectBrush(uintptr_t h) override { return std::exchange(m_hBrush, h); }
    uintptr_t SelectPen(uintptr_t h) override { return std::exchange(m_hPen, h); }
    void PatternFill(int32_t, int32_t, int32_t, int32_t) override {}
    void MoveTo(int32_t, int32_t) override {}
    void LineTo(int32_t, int32_t) override {}
    std::vector<std::vector<int32_t>> m_ellipses;
    std::vector<CPixel> m_pixels;
    uintptr_t m_hBrush = 0, m_hPen = 0;
};

const uint8_t kRamp[] = {10, 11, 12, 13};
// Must match the length of kRamp: 2 bits index 1 << 2 = 4 entries.
constexpr int32_t kBits = 2;

CPixel P(int32_t x, int32_t y, int nIndex) { return {x, y, PaletteColour(kRamp[nIndex])}; }

// Found by googletest through the type's namespace. Taking off 0x01000000 leaves the palette
// index, so P(1, 0, 1) prints as (1,0 #11).
void PrintTo(const CPixel& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << " #" << (p.nColour - 0x01000000u) << ")";
}

TEST(DrawSurface, DrawCircleIsTheEllipseInItsBox) {
    CRecordingSurface dc;
    DrawCircle(dc, 10, 20, 5);
    ASSERT_EQ(dc.m_ellipses.size(), 1u);
    EXPECT_EQ(dc.m_ellipses[0], (std::vector<int32_t>{5, 15, 15, 25}));
}

TEST(DrawSurface, StraightLinesTakeTheFirstRampEntry) {
    struct Case {
        int32_t x1, y1, x2, y2;
        std::vector<CPixel> pixels;
    };
    // Both end points are drawn, and a line of no length gives one pixel.
    for (const auto& [x1, y1, x2, y2, pixels] : std::initializer_list<Case>{
             {0, 0, 3, 0, {P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 0, 0)}},
             {0, 0, -2, 0, {P(0, 0, 0), P(-1, 0, 0), P(-2, 0, 0)}},
             // Drawn from the lower y.
             {0, 3, 0, 0, {P(0, 0, 0), P(0, 1, 0), P(0, 2, 0), P(0, 3, 0)}},
             {0, 0, -3, 3, {P(0, 0, 0), P(-1, 1, 0), P(-2, 2, 0), P(-3, 3, 0)}},
             {4, 4, 4, 4, {P(4, 4, 0)}},
         }) {
        SCOPED_TRACE(testing::Message() << x1 << "," << y1 << "-" << x2 << "," << y2);
        CRecordingSurface dc;
        DrawRampLine(dc, x1, y1, x2, y2, kRamp, kBits);
        EXPECT_EQ(dc.m_pixels, pixels);
    }
}

TEST(DrawSurface, SlopedLinesDrawPixelPairs) {
    struct Case {
        int32_t x1, y1, x2, y2;
        std::vector<CPixel> pixels;
    };
    // The two ramp indices of a pair add up to 3. From 0,0 to 4,1 the line is a quarter further
    // down at each x, so the pairs are 1 and 2, 2 and 1, 3 and 0, while each end point is a single
    // pixel of index 0.
    for (const auto& [x1, y1, x2, y2, pixels] : std::initializer_list<Case>{
             // Mostly along x: the accumulator gains a quarter per step.
             {0, 0, 4, 1,
              {P(0, 0, 0), P(1, 0, 1), P(1, 1, 2), P(2, 0, 2), P(2, 1, 1), P(3, 0, 3),
               P(3, 1, 0), P(4, 1, 0)}},
             // Mostly along y, with carries moving x.
             {0, 0, 3, 4,
              {P(0, 0, 0), P(0, 1, 3), P(1, 1, 0), P(1, 2, 2), P(2, 2, 1), P(2, 3, 1),
               P(3, 3, 2), P(3, 4, 0)}},
             {3, 4, 0, 0,
              {P(0, 0, 0), P(0, 1, 3), P(1, 1, 0), P(1, 2, 2), P(2, 2, 1), P(2, 3, 1),
               P(3, 3, 2), P(3, 4, 0)}},
             {0, 0, -3, 4,
              {P(0, 0, 0), P(0, 1, 3), P(-1, 1, 0), P(-1, 2, 2), P(-2, 2, 1), P(-2, 3, 1),
               P(-3, 3, 2), P(-3, 4, 0)}},
         }) {
        SCOPED_TRACE(testing::Message() << x1 << "," << y1 << "-" << x2 << "," << y2);
        CRecordingSurface dc;
        DrawRampLine(dc, x1, y1, x2, y2, kRamp, kBits);
        EXPECT_EQ(dc.m_pixels, pixels);
    }
}

TEST(DrawSurface, ARampOfTheWrongLengthDrawsNothing) {
    CRecordingSurface dc;
    // In turn: 3 bits would need 8 entries, 2 bits need 4 but get 3, and a negative bit count fits
    // no ramp.
    DrawRampLine(dc, 0, 0, 4, 1, kRamp, 3);
    DrawRampLine(dc, 0, 0, 4, 1, std::span<const uint8_t>(kRamp, 3), kBits);
    DrawRampLine(dc, 0, 0, 4, 1, kRamp, -1);
    EXPECT_TRUE(dc.m_pixels.empty());
    // A one-entry ramp (no bits) draws every pixel in it.
    const uint8_t one[] = {42};
    DrawRampLine(dc, 0, 0, 4, 1, one, 0);
    // Two end points and three pairs, as with the four-entry ramp.
    EXPECT_EQ(dc.m_pixels.size(), 8u);
    for (const CPixel& p : dc.m_pixels) EXPECT_EQ(p.nColour, 0x0100002Au);
}

}  // namespace
