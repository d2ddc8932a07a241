// The pixel-buffer copies and the 8-bit line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/image/Dib.h"

namespace {

// Differs from 0, the fill the tests here pass to CBuffer, so a cleared byte can't pass for an
// intact guard byte.
constexpr uint8_t kGuard = 0xEE;

// A buffer with guard bytes behind it, so that a write past the end shows.
struct CBuffer {
    // The vector starts out as guard bytes from end to end and its first nBytes are then
    // overwritten with the fill, which leaves sixteen guard bytes at the back. For the 72-byte
    // line buffer that means 88 bytes: 0 to 71 filled, 72 to 87 guard.
    CBuffer(size_t nBytes, uint8_t nFill) : bytes(nBytes + 16, kGuard) {
        std::fill(bytes.begin(), bytes.begin() + long(nBytes), nFill);
        nSize = nBytes;
    }
    uint8_t* Data() { return bytes.data(); }
    bool GuardIntact() const {
        // Starts at nSize, the length asked for; bytes.size() counts the guard as well.
        for (size_t i = nSize; i < bytes.size(); ++i)
            if (bytes[i] != kGuard) return false;
        return true;
    }
    std::vector<uint8_t> bytes;
    size_t nSize;
};

// ---- DrawLine8 ----

// The buffer as rows of '.' and '#', row 0 first.
std::string Picture(const CBuffer& buf, int nWidth, int nHeight, int nRowBytes) {
    std::string out;
    for (int y = 0; y < nHeight; ++y) {
        // Any value but 0 counts as drawn. The row length may exceed the width: with 12-byte rows
        // the point (2, 1) is byte 14.
        for (int x = 0; x < nWidth; ++x) out += buf.bytes[size_t(y * nRowBytes + x)] ? '#' : '.';
        out += '\n';
    }
    return out;
}

// A line and its reverse give different pictures because the second point is left out: 2 to 6
// marks columns 2 to 5, 6 to 2 marks columns 3 to 6. Equal end points therefore draw nothing.
TEST(DrawLine8, PointsOfTheLineStepper) {
    // Rows are longer than the width, so a stepper that moved down by 8 bytes instead of 12 would
    // draw a wrong picture.
    constexpr int kW = 8, kH = 6, kRow = 12;
    struct Case {
        int x1, y1, x2, y2;
        const char* pszPicture;
    };
    for (const Case& c : std::initializer_list<Case>{
             // horizontal from 2 to 6: 2..5, the end point excluded
             {2, 1, 6, 1, "........\n..####..\n........\n........\n........\n........\n"},
             {6, 1, 2, 1, "........\n...####.\n........\n........\n........\n........\n"},
             {0, 0, 5, 2, "##......\n..##....\n....#...\n........\n........\n........\n"},
             {0, 0, 4, 4, "#.......\n.#......\n..#.....\n...#....\n........\n........\n"},
             {3, 0, 3, 3, "...#....\n...#....\n...#....\n........\n........\n........\n"},
             {3, 3, 3, 3, "........\n........\n........\n........\n........\n........\n"},
             // ends moved to the nearest edge: (-5, height + 3) is (0, height - 1)
             {-5, kH + 3, 7, 0, "........\n.....##.\n....#...\n...#....\n.##.....\n#.......\n"},
             {7, 0, -5, kH + 3, ".......#\n.....##.\n....#...\n...#....\n.##.....\n........\n"},
             {-100, -100, 100, -7,
              "#######.\n........\n........\n........\n........\n........\n"}}) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " -> " +
                     std::to_string(c.x2) + "," + std::to_string(c.y2));
        // A new zeroed buffer for each case keeps the marks of one line out of the next picture.
        CBuffer buf(kRow * kH, 0);
        DrawLine8(buf.Data(), kW, kH, kRow, c.x1, c.y1, c.x2, c.y2, 9);
        EXPECT_EQ(Picture(buf, kW, kH, kRow), c.pszPicture);
        EXPECT_TRUE(buf.GuardIntact());
        for (int y = 0; y < kH; ++y)  // row padding untouched
            for (int x = kW; x < kRow; ++x) EXPECT_EQ(buf.bytes[size_t(y * kRow + x)], 0);
    }
}

// ---- Rectangle copies ----

struct CLayout {
    const char* pszName;
    // The arguments are the destination with its width, height and corner, then the source with
    // its width, height and corner, then the width and height of the rectangle. Sizes and corners
    // count positions, not bytes.
    void (*copy)(uint8_t*, int, int, int, int, const uint8_t*, int, int, int, int, int, int);
    // Turns a width in positions into the row length that the copy under test expects, so that the
    // test can find a byte without knowing the layout.
    uint64_t (*rowBytes)(int nWidth);
    int nUnit;  // bytes of one position
};

// The layouts differ in padding and in the size of a position. Five positions take 10 bytes in the
// first, 12 in the second (10 rounded up to a multiple of 4) and 32 in the third, where they are
// ten pixels or 30 bytes before rounding.
const CLayout kLayouts[] = {
    {"16", DIBCopyRect16, [](int w) { return uint64_t(w) * 2; }, 2},
    {"16 padded", DIBCopyRect16Padded, [](int w) { return DIBRowBytes(w, 16); }, 2},
    {"24 in pairs", DIBCopyRect24, [](int n) { return DIBRowBytes(2 * n, 24); }, 6},
};

// Runs the same rectangles through each layout and compares the result with a plain per-position
// rule, worked out below without any clipping arithmetic. A rectangle may stick out of either
// buffer; the part that lies in both must still arrive at the right place.
TEST(DibCopyRect, ClippedToBothBuffers) {
    constexpr int kSrcW = 5, kSrcH = 4, kDstW = 7, kDstH = 3;
    struct Case {
        const char* pszWhat;
        int dx, dy, sx, sy, w, h;
    };
    for (const CLayout& layout : kLayouts) {
        for (const Case& c :
             std::initializer_list<Case>{{"inside", 1, 1, 2, 0, 3, 2},
                                         {"whole source", 0, 0, 0, 0, 5, 3},
                                         {"negative destination", -2, -1, 0, 0, 5, 4},
                                         {"negative source", 2, 0, -1, -2, 4, 4},
                                         {"half outside", 4, 1, 0, 0, 5, 4},
                                         {"beyond the source", 0, 0, 3, 2, 5, 5},
                                         {"wholly outside the destination", 7, 0, 0, 0, 3, 3},
                                         {"wholly left of the destination", -5, 0, 0, 0, 5, 3},
                                         {"wholly outside the source", 0, 0, 5, 0, 3, 3},
                                         {"empty", 0, 0, 0, 0, 0, 3},
                                         {"far away", -2000000000, 5, 0, 0, 2000000000, 2}}) {
            SCOPED_TRACE(std::string(layout.pszName) + ": " + c.pszWhat);
            uint64_t nSrcRow = layout.rowBytes(kSrcW), nDstRow = layout.rowBytes(kDstW);
            CBuffer src(nSrcRow * kSrcH, 0);
            // Numbering from 1 keeps copied bytes apart from the zeros of an untouched
            // destination. The largest source has 4 rows of 32 bytes, so the values end at 128 and
            // neither wrap to 0 nor repeat.
            for (size_t i = 0; i < src.nSize; ++i) src.bytes[i] = uint8_t(i + 1);
            CBuffer dst(nDstRow * kDstH, 0);
            layout.copy(dst.Data(), kDstW, kDstH, c.dx, c.dy, src.Data(), kSrcW, kSrcH, c.sx, c.sy,
                        c.w, c.h);
            EXPECT_TRUE(dst.GuardIntact());
            // Each destination position holds its source position when both lie in the
            // rectangle and in their buffers, else it is untouched.
            for (int y = 0; y < kDstH; ++y)
                for (int x = 0; x < kDstW; ++x) {
                    // (u, v) is the place inside the rectangle, and the source position follows
                    // from it. For "negative destination" the corner is (-2, -1), so destination
                    // (0, 0) has u = 2, v = 1 and takes source (2, 1). In "far away" column 0 has
                    // u = 2000000000, which equals the width and is just outside.
                    int64_t u = x - int64_t(c.dx), v = y - int64_t(c.dy);
                    int64_t sx = c.sx + u, sy = c.sy + v;
                    bool bCopied = u >= 0 && u < c.w && v >= 0 && v < c.h && sx >= 0 &&
                                   sx < kSrcW && sy >= 0 && sy < kSrcH;
                    for (int k = 0; k < layout.nUnit; ++k) {
                        uint8_t nGot = dst.bytes[y * nDstRow + uint64_t(x) * layout.nUnit + k];
                        uint8_t nWant = bCopied ? src.bytes[uint64_t(sy) * nSrcRow +
                                                            uint64_t(sx) * layout.nUnit + k]
                                                : 0;
                        // A fatal check: the first wrong byte ends the test, where a shifted copy
                        // would otherwise report nearly every byte.
                        ASSERT_EQ(nGot, nWant) << "at " << x << "," << y << " byte " << k;
                    }
                }
            // With seven positions the padding is empty in the first layout, bytes 14 and 15 in
            // the second and bytes 42 and 43 in the third.
            for (int y = 0; y < kDstH; ++y)  // row padding untouched
                for (uint64_t i = uint64_t(kDstW) * layout.nUnit; i < nDstRow; ++i)
                    EXPECT_EQ(dst.bytes[y * nDstRow + i], 0);
        }
    }
}

TEST(DibCopyRect, NegativeDestinationShiftsTheSource) {
    // Two positions cut off the left: destination 0 gets source 2.
    uint16_t src[4] = {10, 11, 12, 13};
    uint16_t dst[4] = {0, 0, 0, 0};
    DIBCopyRect16Padded(reinterpret_cast<uint8_t*>(dst), 4, 1, -2, 0,
                        reinterpret_cast<const uint8_t*>(src), 4, 1, 0, 0, 4, 1);
    // Cutting two positions off the left also shortens the run from four to two, so destination 2
    // keeps its 0.
    EXPECT_EQ(dst[0], 12);
    EXPECT_EQ(dst[1], 13);
    EXPECT_EQ(dst[2], 0);
}

// ---- Scaled 24-bit copies ----

struct CPicture24 {
    // Pixels start out black, so one that a copy leaves alone reads "000000".
    CPicture24(int w, int h)
        : nWidth(w), nHeight(h), nRow(DIBRowBytes(w, 24)), buf(nRow * uint64_t(h), 0) {}
    // Rows are addressed from the start of the buffer with their padding included: in a picture 5
    // wide a row is 16 bytes, and pixel (1, 2) starts at byte 35. The coordinates aren't checked.
    uint8_t* At(int x, int y) { return buf.Data() + uint64_t(y) * nRow + uint64_t(x) * 3; }
    std::string Hex(int x, int y) {
        char text[8];
        // The bytes lie blue, green, red in memory and are printed in the opposite order, so the
        // text reads as red, green, blue. Six digits and the terminator fit the eight characters.
        std::snprintf(text, sizeof text, "%02x%02x%02x", At(x, y)[2], At(x, y)[1], At(x, y)[0]);
        return text;
    }
    // Joins the size of the whole picture with a rectangle in it. The rectangle isn't checked
    // here, which lets a test build one that sticks out.
    CDIBRect24 Rect(int x, int y, int cx, int cy) const { return {nWidth, nHeight, x, y, cx, cy}; }
    CDIBRect24 Whole() const { return Rect(0, 0, nWidth, nHeight); }
    int nWidth, nHeight;
    // Must stay declared before buf: members are initialised in order of declaration, and the size
    // of buf is computed from nRow.
    uint64_t nRow;
    CBuffer buf;
};

// Pixel (x, y) of a test picture: red x, green y, blue 7.
CPicture24 Numbered(int w, int h) {
    // A pixel names its own coordinates, so a copied pixel tells where it came from: "040207" is
    // column 4, row 2. Coordinates above 255 would wrap.
    CPicture24 pic(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) Put24(pic.At(x, y), uint8_t(x), uint8_t(y), 7);
    return pic;
}

TEST(DibScaleCopy24, NearestNeighbour) {
    CPicture24 src = Numbered(8, 4);
    {
        SCOPED_TRACE("equal sizes copy as they are, odd widths whole");
        CPicture24 dst(5, 3);
        // Destination (1, 1) pairs with source (4, 2), and the far corner (3, 2) with (6, 3).
        // Columns 0 and 4 lie outside the rectangle and must stay black.
        DIBScaleCopy24(dst.buf.Data(), dst.Rect(1, 1, 3, 2), src.buf.Data(), src.Rect(4, 2, 3, 2));
        EXPECT_EQ(dst.Hex(1, 1), "040207");
        EXPECT_EQ(dst.Hex(3, 2), "060307");
        EXPECT_EQ(dst.Hex(0, 1), "000000");
        EXPECT_EQ(dst.Hex(4, 2), "000000");
        EXPECT_TRUE(dst.buf.GuardIntact());
    }
    {
        SCOPED_TRACE("2:1 takes every second pixel");
        CPicture24 dst(4, 2);
        DIBScaleCopy24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Whole());
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(dst.Hex(x, y), Numbered(8, 4).Hex(2 * x, 2 * y)) << x << "," << y;
    }
    {
        SCOPED_TRACE("1:3 repeats pixels; the truncated step moves the seam by one");
        CPicture24 dst(6, 1);
        // Six columns share two source pixels, so the step is 2 × 262144 / 6 = 87381 in units of
        // 1/262144 pixel. Column 3 reaches 262143 and still falls on the first pixel; column 4
        // reaches 349524 and falls on the second.
        DIBScaleCopy24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Rect(2, 1, 2, 1));
        EXPECT_EQ(dst.Hex(0, 0), "020107");
        EXPECT_EQ(dst.Hex(3, 0), "020107");  // 3 × 87381 is just below 1 << 18
        EXPECT_EQ(dst.Hex(4, 0), "030107");
        EXPECT_EQ(dst.Hex(5, 0), "030107");
    }
}

TEST(DibScaleCopy24, LargeRatiosKeepTheirStep) {
    // 100000:1 takes the first pixel; 10000:1 (beyond a 32-bit step) takes pixel 10000 next.
    CPicture24 wide(100000, 1);
    // Red and green together hold the low 16 bits of the column number, high byte first, so the
    // first four hex digits name the column for columns below 65536.
    for (int x = 0; x < wide.nWidth; ++x) Put24(wide.At(x, 0), uint8_t(x >> 8), uint8_t(x), 1);
    CPicture24 one(1, 1);
    DIBScaleCopy24(one.buf.Data(), one.Whole(), wide.buf.Data(), wide.Whole());
    EXPECT_EQ(one.Hex(0, 0), "000001");
    CPicture24 two(2, 1);
    // The step here is 10000 × 262144 = 2621440000, more than a signed 32-bit integer can hold.
    DIBScaleCopy24(two.buf.Data(), two.Whole(), wide.buf.Data(), wide.Rect(0, 0, 20000, 1));
    EXPECT_EQ(two.Hex(1, 0), "271001");  // 10000 = 0x2710
    DIBStretchCopySmooth24(two.buf.Data(), two.Whole(), wide.buf.Data(), wide.Rect(0, 0, 20000, 1));
    // samples 10000, 12500, 15000, 17500, four times each
    EXPECT_EQ(two.Hex(1, 0).substr(0, 2), "35");  // (0x27 + 0x30 + 0x3a + 0x44) / 4
}

TEST(DibScaleCopy24, RectanglesOutsideTheirBuffersCopyNothing) {
    CPicture24 src = Numbered(4, 4);
    // Three rectangles pass an edge by one pixel and the last has no width. The copy is refused as
    // a whole rather than clipped: a clipped copy of the rectangle at (3, 0) would still have a
    // column to write.
    for (const CDIBRect24& bad : {src.Rect(-1, 0, 2, 2), src.Rect(3, 0, 2, 2), src.Rect(0, 3, 2, 2),
                                  src.Rect(0, 0, 0, 2)}) {
        CPicture24 dst(2, 2);
        DIBScaleCopy24(dst.buf.Data(), dst.Whole(), src.buf.Data(), bad);
        // Both functions write to the same picture, so a pixel written by either one shows in the
        // checks below.
        DIBStretchCopySmooth24(dst.buf.Data(), dst.Whole(), src.buf.Data(), bad);
        EXPECT_EQ(dst.Hex(0, 0), "000000");
        EXPECT_EQ(dst.Hex(1, 1), "000000");
    }
}

TEST(DibStretchCopy24, SixteenSamplesAveraged) {
    {
        SCOPED_TRACE("a uniform area keeps its colour");
        CPicture24 src(9, 7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) Put24(src.At(x, y), 10, 200, 30);
        CPicture24 dst(4, 3);
        // Neither 9 to 4 nor 7 to 3 is a whole ratio, yet each pixel must still average exactly
        // sixteen samples. The green sum is 16 × 200 = 3200, which needs more than 8 bits, and
        // comes back to 200 after the shift.
        DIBStretchCopySmooth24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Whole());
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Hex(x, y), "0ac81e");
        EXPECT_TRUE(dst.buf.GuardIntact());
    }
    {
        SCOPED_TRACE("4 x 4 to one pixel: the sum of all sixteen shifted right by 4");
        CPicture24 src = Numbered(4, 4);  // red 0..3, green 0..3: sums 24, shifted 1
        Put24(src.At(3, 3), 255, 255, 255);
        CPicture24 dst(1, 1);
        DIBStretchCopySmooth24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Whole());
        // red: 24 - 3 + 255 = 276 >> 4 = 17; blue: 15 * 7 + 255 = 360 >> 4 = 22
        EXPECT_EQ(dst.Hex(0, 0), "111116");
        // The last three arguments are the key colour as red, green, blue. Pixel (1, 2) comes
        // close with red 1 and green 2, but its blue is 7, so the average stands.
        DIBStretchCopy24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Whole(), 1, 2, 3);
        EXPECT_EQ(dst.Hex(0, 0), "111116");  // no sample is the key
        Put24(src.At(2, 1), 1, 2, 3);
        // One key sample among the sixteen is enough to make the whole pixel the key colour
        // instead of an average.
        DIBStretchCopy24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Whole(), 1, 2, 3);
        EXPECT_EQ(dst.Hex(0, 0), "010203");
    }
    {
        SCOPED_TRACE("equal sizes copy as they are");
        CPicture24 src = Numbered(3, 2);
        CPicture24 dst(3, 2);
        DIBStretchCopy24(dst.buf.Data(), dst.Whole(), src.buf.Data(), src.Whole(), 9, 9, 9);
        EXPECT_EQ(dst.Hex(0, 0), "000007");
        EXPECT_EQ(dst.Hex(2, 1), "020107");
    }
}

}  // namespace
