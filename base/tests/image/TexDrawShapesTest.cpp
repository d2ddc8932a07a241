// Filled ellipses and polygons and laid-out text drawn into 16-bit texture pixels: right and
// bottom edges stay outside, and every pixel is either untouched or exactly the colour asked,
// so that the transparent value 0 is never blended into an edge.
#include "base/image/TexDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/image/Dib.h"

namespace {

// Draws with CTexDrawState into small in-memory canvases and reads the pixels back one at a time.
// Each test selects pens, brushes or a font into a drawing state, hands it the canvas's bytes
// through Pixels() and scans the result with At(). The expected colour comes from TexPixelValue,
// so the checks compare exact 16-bit values without knowing how the channels are packed.
// Background 0 doubles as the mark of an untouched pixel, so a test colour must not itself convert
// to 0.
constexpr uint32_t kRed = 0x0000FF;

// Top-down 16-bit pixels of a small picture, all 0 to start.
struct CCanvas {
    CCanvas(int32_t w, int32_t h) : nWidth(w), nHeight(h), bits(size_t(w) * size_t(h) * 2) {}
    // The view points into bits, so it must not outlive the canvas. The second value is the row
    // pitch in bytes, without padding: 80 for a canvas 40 wide.
    CTexPixels Pixels() { return {bits.data(), nWidth * 2, nWidth, nHeight, 16, false}; }
    // Low byte first, and no range check. On a canvas 40 wide, (3, 2) is pixel 83, read from bytes
    // 166 and 167.
    uint16_t At(int32_t x, int32_t y) const {
        return uint16_t(bits[size_t(y * nWidth + x) * 2] | bits[size_t(y * nWidth + x) * 2 + 1] << 8);
    }
    int32_t nWidth, nHeight;
    std::vector<uint8_t> bits;
};

// The null pen keeps an outline from colouring the border, so the tests measure the fill alone.
CTexDrawState FillOnly() {
    CTexDrawState dc;
    dc.Select(CreateTexPen(PS_NULL, 1, 0));
    dc.Select(CreateTexBrush(kRed));
    return dc;
}

TEST(TexDrawShapes, EllipseStaysInsideItsRectangleWithExactPixels) {
    const uint16_t nRed = TexPixelValue(kRed, 16);
    struct Case {
        int32_t l, t, r, b;
    };
    // The third rectangle holds the single pixel (3, 2); the fourth starts left of and above the
    // canvas, so its fill has to be clipped.
    for (Case c : {Case{5, 5, 25, 20}, Case{0, 0, 20, 40}, Case{3, 2, 4, 3}, Case{-10, -5, 12, 9}}) {
        SCOPED_TRACE(::testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
        CCanvas canvas(40, 45);
        CTexDrawState dc = FillOnly();
        dc.Ellipse(canvas.Pixels(), c.l, c.t, c.r, c.b);
        // Start values outside the canvas: if nothing is drawn they remain and the extent checks
        // below fail.
        int32_t nMinX = 99, nMaxX = -99, nMinY = 99, nMaxY = -99;
        for (int32_t y = 0; y < canvas.nHeight; ++y)
            for (int32_t x = 0; x < canvas.nWidth; ++x) {
                uint16_t v = canvas.At(x, y);
                ASSERT_TRUE(v == 0 || v == nRed) << x << "," << y;
                if (!v) continue;
                nMinX = std::min(nMinX, x);
                nMaxX = std::max(nMaxX, x);
                nMinY = std::min(nMinY, y);
                nMaxY = std::max(nMaxY, y);
                // Mirror images across both axes of the rectangle are drawn alike.
                int32_t mx = c.l + c.r - 1 - x, my = c.t + c.b - 1 - y;
                // For the rectangle from -10 to 12 the mirror of x is 1 - x: column 0 pairs with
                // 1, but column 11 pairs with -10, which At() must not be asked for.
                if (mx >= 0 && mx < canvas.nWidth) {
                    ASSERT_EQ(canvas.At(mx, y), v);
                }
                if (my >= 0 && my < canvas.nHeight) {
                    ASSERT_EQ(canvas.At(x, my), v);
                }
            }
        EXPECT_EQ(nMinX, std::max(c.l, 0));
        EXPECT_EQ(nMaxX, c.r - 1) << "the right edge is left out";
        EXPECT_EQ(nMinY, std::max(c.t, 0));
        EXPECT_EQ(nMaxY, c.b - 1) << "the bottom edge is left out";
    }
    // Corners of the rectangle lie outside the ellipse.
    CCanvas canvas(30, 30);
    CTexDrawState dc = FillOnly();
    dc.Ellipse(canvas.Pixels(), 0, 0, 30, 20);
    EXPECT_EQ(canvas.At(0, 0), 0);
    EXPECT_EQ(canvas.At(29, 19), 0);
    EXPECT_EQ(canvas.At(15, 10), nRed);
}

TEST(TexDrawShapes, PolygonFillsPixelCentresRightAndBottomEdgesLeftOut) {
    const uint16_t nRed = TexPixelValue(kRed, 16);
    CCanvas square(20, 20);
    CTexDrawState dc = FillOnly();
    const CTexPoint corners[] = {{2, 3}, {12, 3}, {12, 13}, {2, 13}};
    dc.Polygon(square.Pixels(), corners, 4);
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            ASSERT_EQ(square.At(x, y), (x >= 2 && x < 12 && y >= 3 && y < 13) ? nRed : 0)
                << x << "," << y;

    // The balloon's tail: a narrow triangle pointing down, nothing on or below its tip's row.
    CCanvas tail(20, 40);
    const CTexPoint tip[] = {{7, 4}, {10, 36}, {13, 4}};
    dc.Polygon(tail.Pixels(), tip, 3);
    int nRows = 0;
    for (int32_t y = 0; y < 40; ++y) {
        int nRow = 0;
        for (int32_t x = 0; x < 20; ++x) {
            uint16_t v = tail.At(x, y);
            ASSERT_TRUE(v == 0 || v == nRed);
            if (v) {
                ASSERT_GE(x, 7);
                ASSERT_LT(x, 13);
                ++nRow;
            }
        }
        if (nRow) {
            ASSERT_GE(y, 4);
            ASSERT_LT(y, 36);
            ++nRows;
        }
    }
    // The tail gets too thin to cover a pixel centre before it ends. At the centre of row y its
    // half width is 3 * (35.5 - y) / 32, and the centres nearest x = 10 are 0.5 away, so ink stops
    // after row 30. Rows 4 to 30 make 27, fewer than the 32 the triangle spans.
    EXPECT_GT(nRows, 25);
    // A pen outlines the polygon in its own colour.
    CCanvas framed(20, 20);
    CTexDrawState pen;
    pen.Select(CreateTexBrush(kRed));
    pen.Select(CreateTexPen(PS_SOLID, 1, 0x00FF00));
    pen.Polygon(framed.Pixels(), corners, 4);
    EXPECT_EQ(framed.At(2, 3), TexPixelValue(0x00FF00, 16));
    EXPECT_EQ(framed.At(6, 8), nRed);
}

TEST(TexDrawShapes, TextIsCentredOnItsLinesAndClippedToTheRectangle) {
    std::shared_ptr<CGdiObject> pFont = CreateTexFont({"Arial", -14, 0, 400});
    ASSERT_TRUE(pFont);
    const uint16_t nInk = TexPixelValue(0x000000FF, 16);
    CTexDrawState dc;
    dc.Select(pFont);
    dc.SetTextColor(0x000000FF);
    dc.SetBkOpaque(false);
    CCanvas canvas(120, 60);
    int32_t nLine = TexTextExtent(pFont.get(), "H").nHeight;
    EXPECT_EQ(dc.DrawText(canvas.Pixels(), 10, 5, 110, 55, "HH\nHHHH", kTexTextCenter), 2 * nLine);
    // Leftmost and rightmost column holding the exact ink colour in rows y0 up to, not including,
    // y1. Without ink it gives {999, -1}, whose middle, 499, fails the centring checks.
    auto InkBox = [&](int32_t y0, int32_t y1) {
        int32_t l = 999, r = -1;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = 0; x < canvas.nWidth; ++x)
                if (canvas.At(x, y) == nInk) {
                    l = std::min(l, x);
                    r = std::max(r, x);
                }
        return std::pair{l, r};
    };
    auto [l1, r1] = InkBox(5, 5 + nLine);
    auto [l2, r2] = InkBox(5 + nLine, 5 + 2 * nLine);
    // The rectangle owns columns 10 to 109, whose middle is (10 + 109) / 2 = 59.5.
    EXPECT_NEAR((l1 + r1) / 2.0, 59.5, 1.5);
    EXPECT_NEAR((l2 + r2) / 2.0, 59.5, 1.5);
    EXPECT_GT(r2 - l2, r1 - l1);

    // One long line in a narrow rectangle: no ink outside it, some inside.
    CCanvas clipped(100, 40);
    dc.DrawText(clipped.Pixels(), 30, 10, 70, 25, "WWWWWWWWWWWWWWWWWWWW",
                kTexTextSingleLine | kTexTextCenter | kTexTextVCenter);
    int nIn = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 100; ++x) {
            bool bInside = x >= 30 && x < 70 && y >= 10 && y < 25;
            if (!bInside) {
                ASSERT_EQ(clipped.At(x, y), 0) << x << "," << y;
            } else {
                nIn += clipped.At(x, y) != 0;
            }
        }
    EXPECT_GT(nIn, 40);
}

}  // namespace
