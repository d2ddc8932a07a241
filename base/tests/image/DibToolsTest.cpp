/*
 * Checks picture conversions and small pixel helpers by building tiny pictures in memory, running
 * a call on them and comparing the stored bytes with worked values. Create and Numbered16 make
 * input blocks, and Pixel16 reads 16-bit results back. DIB rows lie bottom row first and are
 * padded to four bytes, so positions are worked out from DIBRowBytes and not from the width alone.
 * Tests on the fixture also read the captured trace; it gathers lines over the whole test, so the
 * order of calls decides what a comparison sees. The plain TESTs at the end work on numbers and
 * raw buffers and need no trace.
 */
#include "base/image/DibTools.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>
#include <initializer_list>

#include "base/image/ImageConv.h"
#include "base/testing/DrawValuesFake.h"
#include "base/tests/ReportTestUtil.h"

namespace {

// The first stored pixel of a 16-bit DIB, or of stored row y at column x.
uint16_t Pixel16(const DIBHandle& h, int x, int y) {
    const uint8_t* p = h.Lock();
    // Neither coordinate is checked, so callers must stay inside the picture. At width 3 a row
    // takes 8 bytes (6 of pixels, 2 of padding), which puts (1, 1) at byte 8 + 2 = 10.
    return dib::Get16(DIBBits(p) + DIBRowBytes(DIBWidth(p), 16) * y + 2 * x);
}

// DIBCreate makes no 32-bit DIBs; files and devices do.
DIBHandle Create(int nWidth, int nHeight, int nBits) {
    if (nBits != 32) return DIBCreate(nWidth, nHeight, nBits);
    // A 32-bit row needs no padding: 3 × 2 pixels take 24 bytes.
    uint64_t nBytes = DIBRowBytes(nWidth, 32) * nHeight;
    DIBHandle h = DIBHandle::Alloc(kDIBHeaderSize + nBytes);
    CDIBInfoHeader info;
    info.biWidth = nWidth;
    info.biHeight = nHeight;
    info.biBitCount = 32;
    info.biSizeImage = uint32_t(nBytes);
    // When the allocation fails nothing is written and the null handle goes back to the caller,
    // whose assertion then stops the test.
    if (h) info.Write(h.Lock());
    return h;
}

// The trace is captured from the start of each test, so Trace() can be compared as a whole: an
// empty string means that no call so far has complained, and a refusal shows as its exact line.
class DibToolsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
};

TEST_F(DibToolsTest, DIBTo16PacksTrueColourPixelsAndIgnoresTheFourthByte) {
    for (int nBits : {24, 32}) {
        SCOPED_TRACE(nBits);
        // 3 × 2, so that 24-bit rows are padded.
        DIBHandle h = Create(3, 2, nBits);
        ASSERT_TRUE(DIBHolds(h));
        ASSERT_TRUE(h);
        uint8_t* pBits = DIBBits(h.Lock());
        // Three 24-bit pixels fill 9 bytes, padded to 12; three 32-bit pixels fill the 12 exactly.
        // The same coordinates thus lead to different bytes in the two rounds.
        uint64_t nRow = DIBRowBytes(3, nBits);
        int nStep = nBits / 8;
        auto put = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r) {
            uint8_t* p = pBits + nRow * y + nStep * x;
            p[0] = b, p[1] = g, p[2] = r;
            // The fourth byte is set to its highest value so that it would show in the result if
            // it were taken for a colour.
            if (nStep == 4) p[3] = 0xFF;
        };
        // Blue 0xFF gives 31, green 0x80 gives 32 and red 0 gives 0; packed as 5, 6 and 5 bits
        // that is 32 << 5 | 31 = 0x041F.
        put(0, 0, 0xFF, 0x80, 0x00);
        put(2, 0, 0xFF, 0xFF, 0xFF);
        // Blue 7 >> 3 and green 3 >> 2 are both 0, and red 0xF8 >> 3 is 31, so just the red field
        // is left: 0xF800.
        put(1, 1, 0x07, 0x03, 0xF8);  // low bits dropped, not rounded
        DIBHandle h16 = DIBTo16(h);
        ASSERT_TRUE(h16);
        EXPECT_EQ(DIBBitCount(h16.Lock()), 16);
        EXPECT_EQ(DIBWidth(h16.Lock()), 3);
        EXPECT_EQ(DIBHeight(h16.Lock()), 2);
        EXPECT_EQ(Pixel16(h16, 0, 0), 0x041F);
        // This pixel was never written: the test counts on a new block being zero, in Create's own
        // 32-bit blocks too.
        EXPECT_EQ(Pixel16(h16, 1, 0), 0x0000);
        EXPECT_EQ(Pixel16(h16, 2, 0), 0xFFFF);
        EXPECT_EQ(Pixel16(h16, 1, 1), 0xF800);
    }
    EXPECT_EQ(Trace(), "");
}

TEST_F(DibToolsTest, DIBTo16LooksEightBitIndexesUpInTheirColourTable) {
    DIBHandle h = DIBCreate(4, 1, 8);
    ASSERT_TRUE(h);
    uint8_t* p = h.Lock();
    // Two entries used: an index beyond them reads no memory past the table and is black.
    dib::Put32(p + 32, 2);
    // The block must shrink with the count. The 254 dropped entries of 4 bytes leave the header,
    // two entries and one 4-byte row, and the pixels now begin right behind the second entry.
    ASSERT_TRUE(h.Resize(h.Size() - 254 * 4));
    // Pointers from before Resize are not used again: the header is locked anew, and the table and
    // pixel addresses are worked out from it.
    p = h.Lock();
    ASSERT_TRUE(DIBHolds(h));
    uint8_t* pTable = p + kDIBHeaderSize;
    const uint8_t entry1[4] = {0xFF, 0x80, 0x00, 0};  // blue, green, red
    std::memcpy(pTable + 4, entry1, 4);
    uint8_t* pBits = DIBBits(p);
    // Index 1 is the coloured entry and 0 the black one; 2 is the first index past the table and
    // 255 the farthest a byte can reach.
    pBits[0] = 1, pBits[1] = 0, pBits[2] = 2, pBits[3] = 255;
    DIBHandle h16 = DIBTo16(h);
    ASSERT_TRUE(h16);
    EXPECT_EQ(Pixel16(h16, 0, 0), 0x041F);
    EXPECT_EQ(Pixel16(h16, 1, 0), 0);
    EXPECT_EQ(Pixel16(h16, 2, 0), 0);
    EXPECT_EQ(Pixel16(h16, 3, 0), 0);
}

TEST_F(DibToolsTest, DIBTo16CopiesSixteenBitPixelsAndBlacksOtherBitCounts) {
    DIBHandle h = DIBCreate(3, 2, 16);
    ASSERT_TRUE(h);
    uint8_t* pBits = DIBBits(h.Lock());
    // The pattern runs through the padding as well, and since 37 is odd no value repeats within
    // these 16 bytes, so a shifted copy would be noticed.
    for (size_t i = 0; i < DIBRowBytes(3, 16) * 2; ++i) pBits[i] = uint8_t(i * 37 + 1);
    DIBHandle h16 = DIBTo16(h);
    ASSERT_TRUE(h16);
    // Each row has 6 bytes of pixels and 2 of padding. The rows are compared one by one because
    // the padding of the result is not part of what is promised.
    EXPECT_EQ(std::memcmp(DIBBits(h16.Lock()), pBits, 6), 0);
    EXPECT_EQ(std::memcmp(DIBBits(h16.Lock()) + 8, pBits + 8, 6), 0);

    DIBHandle h4 = DIBCreate(5, 3, 4);
    ASSERT_TRUE(h4);
    // 0x11 puts index 1 into both halves of every byte. With the white table set below, a
    // conversion that did decode 4-bit pixels would give 0xFFFF, so the black result shows that
    // the depth is not decoded.
    std::memset(DIBBits(h4.Lock()), 0x11, DIBRowBytes(5, 4) * 3);
    std::memset(h4.Lock() + kDIBHeaderSize, 0xFF, 16 * 4);  // a white table
    DIBHandle hBlack = DIBTo16(h4);
    ASSERT_TRUE(hBlack);
    EXPECT_EQ(DIBWidth(hBlack.Lock()), 5);
    EXPECT_EQ(DIBHeight(hBlack.Lock()), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel16(hBlack, x, y), 0);
}

TEST_F(DibToolsTest, DIBTo16OfNothingOrOfAnUnsoundBlockIsNull) {
    EXPECT_FALSE(DIBTo16(DIBHandle()));
    // A null handle is refused silently, while the cut block below is refused with a line in the
    // trace. Checking here, before the second call, keeps the two apart.
    EXPECT_EQ(Trace(), "");
    DIBHandle h = DIBCreate(64, 64, 24);
    ASSERT_TRUE(h);
    // 64 rows of 192 bytes need 12,288 bytes behind the header, and half the block cannot hold
    // them.
    ASSERT_TRUE(h.Resize(h.Size() / 2));  // the header claims rows the block does not hold
    EXPECT_FALSE(DIBTo16(h));
    EXPECT_EQ(Trace(), "C DIBTo16\n");
}

// A 16-bit DIB whose picture pixel (x, y) (y downwards) holds x | y << 8.
DIBHandle Numbered16(int nWidth, int nHeight) {
    // The handle is not checked, so a size that cannot be allocated would crash here. Both sides
    // must stay at 256 or below for each pixel to have its own number: column and row take one
    // byte each.
    DIBHandle h = DIBCreate(nWidth, nHeight, 16);
    uint8_t* pBits = DIBBits(h.Lock());
    // Picture row 0 goes to the last stored row. In a 100 × 50 picture, (99, 49) lies in stored
    // row 0 and holds 0x3163.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            dib::Put16(pBits + DIBRowBytes(nWidth, 16) * (nHeight - 1 - y) + 2 * x,
                       uint16_t(x | y << 8));
    return h;
}

// In the result 0 means transparent. A pixel equal to the key becomes 0, and a black one that is
// not the key becomes 0x0020, the lowest green bit, so that it stays opaque.
TEST_F(DibToolsTest, DIBTo16TranspClearsTheKeyAndKeepsBlackOpaqueAtEveryDepth) {
    constexpr uint32_t kWhite = 0xFFFFFF;
    constexpr uint32_t kTeal = 0x302010;  // red 0x10, green 0x20, blue 0x30
    struct Case {
        uint32_t crKey;
        uint8_t r, g, b;
        uint16_t nExpect;
    };
    for (int nBits : {8, 16, 24, 32}) {
        // The third case packs to 31 << 11 | 1 << 5 | 1 = 0xF821. In the last one blue 0x38 is
        // stored as 7 where the key's 0x30 is stored as 6, so at 16 bits the pixel is not the key
        // and keeps its value.
        for (auto c : std::initializer_list<Case>{{kWhite, 255, 255, 255, 0},
                                                  {kWhite, 0, 0, 0, 0x0020},
                                                  {kWhite, 0xF8, 0x04, 0x08, 0xF821},
                                                  {kTeal, 0x10, 0x20, 0x30, 0},
                                                  {kTeal, 0x10, 0x20, 0x38, Pack565(0x10, 0x20, 0x38)}}) {
            if (nBits != 16 && c.b == 0x38) continue;  // only 16 bits merges the two
            SCOPED_TRACE(testing::Message() << nBits << " bits, key " << std::hex << c.crKey
                                            << ", pixel " << int(c.r) << int(c.g) << int(c.b));
            DIBHandle h = Create(1, 1, nBits);
            ASSERT_TRUE(h);
            uint8_t* p = h.Lock();
            uint8_t* pBits = DIBBits(p);
            if (nBits == 8) {
                // The colour goes into table entry 7, not 0, so the key has to be held against the
                // looked-up colour and not against the index.
                Put24(p + kDIBHeaderSize + 4 * 7, c.r, c.g, c.b);
                pBits[0] = 7;
            } else if (nBits == 16) {
                dib::Put16(pBits, Pack565(c.r, c.g, c.b));
            } else {
                // 24 and 32 bits share this branch because their first three bytes are laid out
                // alike, blue first.
                Put24(pBits, c.r, c.g, c.b);
            }
            DIBHandle h16 = DIBTo16Transp(h, c.crKey);
            ASSERT_TRUE(h16);
            EXPECT_EQ(Pixel16(h16, 0, 0), c.nExpect);
        }
    }
    EXPECT_FALSE(DIBTo16Transp(DIBHandle(), kWhite));
    DIBHandle hCut = DIBCreate(64, 64, 24);
    ASSERT_TRUE(hCut.Resize(hCut.Size() / 2));
    EXPECT_FALSE(DIBTo16Transp(hCut, kWhite));
    // A single line for the whole test: the conversions above and the null handle wrote nothing,
    // and just the cut block was reported.
    EXPECT_EQ(Trace(), "C DIBTo16Transp\n");
}

TEST_F(DibToolsTest, DIB16To24WidensTheFieldsWithTheLowBitsZero) {
    DIBHandle h = DIBCreate(3, 2, 16);
    uint8_t* p = h.Lock();
    dib::Put16(DIBBits(p), 0xFFFF);
    dib::Put16(DIBBits(p) + 2, 0x041F);
    // Stored row 1, column 2: byte 8 + 4. A pixel off the first row shows whether both row
    // lengths, 8 bytes at 16 bits and 12 at 24, are respected.
    dib::Put16(DIBBits(p) + DIBRowBytes(3, 16) + 4, 0xF800);
    DIBHandle h24 = DIB16To24(DIBBits(p), p);
    ASSERT_TRUE(h24);
    const uint8_t* p24 = h24.Lock();
    EXPECT_EQ(DIBBitCount(p24), 24);
    EXPECT_EQ(DIBWidth(p24), 3);
    EXPECT_EQ(DIBHeight(p24), 2);
    const uint8_t* pBits = DIBBits(p24);
    // Bytes are blue, green, red. The fields are shifted up and not stretched, so full white
    // returns as 0xF8, 0xFC, 0xF8, and 0x041F gives blue 31 << 3 = 0xF8 and green 32 << 2 = 0x80.
    const uint8_t white[3] = {0xF8, 0xFC, 0xF8}, blue[3] = {0xF8, 0x80, 0}, red[3] = {0, 0, 0xF8};
    EXPECT_EQ(std::memcmp(pBits, white, 3), 0);
    EXPECT_EQ(std::memcmp(pBits + 3, blue, 3), 0);
    EXPECT_EQ(std::memcmp(pBits + DIBRowBytes(3, 24) + 6, red, 3), 0);

    DIBHandle h8 = DIBCreate(3, 2, 8);
    // The source must be a 16-bit DIB; an 8-bit header is refused with one trace line.
    EXPECT_FALSE(DIB16To24(DIBBits(h8.Lock()), h8.Lock()));
    EXPECT_EQ(Trace(), "C DIB16To24\n");
}

TEST_F(DibToolsTest, DibfromDIBCutsAtTheEdgesAndReportsTheSize) {
    DIBHandle h = Numbered16(100, 50);
    // Starting at -1 proves that the call sets both sizes. Of the 20 × 20 asked for at (90, 40), a
    // 100 × 50 picture has just 10 × 10.
    int cx = -1, cy = -1;
    DIBHandle hCut = DibfromDIB(h, 90, 40, 20, 20, cx, cy);
    ASSERT_TRUE(hCut);
    EXPECT_EQ(cx, 10);
    EXPECT_EQ(cy, 10);
    const uint8_t* p = hCut.Lock();
    EXPECT_EQ(DIBWidth(p), 10);
    EXPECT_EQ(DIBHeight(p), 10);
    EXPECT_EQ(DIBBitCount(p), 16);
    // Stored row 9 is the picture's top row of the cut, (90, 40); stored row 0 is (.., 49).
    EXPECT_EQ(Pixel16(hCut, 0, 9), 90 | 40 << 8);
    EXPECT_EQ(Pixel16(hCut, 9, 0), 99 | 49 << 8);
    // Stored row 5 of 10 is row 9 - 5 = 4 of the cut, so picture row 44, and column 3 is picture
    // column 93.
    EXPECT_EQ(Pixel16(hCut, 3, 5), 93 | 44 << 8);
    EXPECT_EQ(Trace(), "");

    // Inside the picture nothing is cut.
    ASSERT_TRUE(DibfromDIB(h, 0, 0, 4, 3, cx, cy));
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 3);

    // A start at or past the far edge, or below zero, gives null. A negative start is not moved to
    // 0, unlike a size that is too large, which is cut.
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{100, 0}, {-1, 0}, {0, 50}, {0, -5}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_FALSE(DibfromDIB(h, x, y, 5, 5, cx, cy));
    }
    std::vector<std::string> lines = reporttest::SplitLines(Trace());
    // One line for each refusal, in the order of the calls, so lines[1] belongs to the start (-1,
    // 0).
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].starts_with("C DibfromDIB x")) << lines[1];
    EXPECT_TRUE(lines[1].ends_with(" -1 0  5 5")) << lines[1];
    DIBHandle h24 = DIBCreate(8, 8, 24);
    // Only checked for null: the trace was split before this call, so a line from it could not
    // disturb the count of four.
    EXPECT_FALSE(DibfromDIB(h24, 0, 0, 2, 2, cx, cy));
}

TEST_F(DibToolsTest, DIBCloneCopiesTheRowsIntoANewBlock) {
    DIBHandle h = Numbered16(5, 3);
    DIBHandle hClone;
    uint8_t *pHeader = nullptr, *pBits = nullptr;
    ASSERT_TRUE(DIBClone(h.Lock(), DIBBits(h.Lock()), hClone, pHeader, pBits));
    EXPECT_EQ(pHeader, hClone.Lock());
    EXPECT_EQ(pBits, DIBBits(hClone.Lock()));
    EXPECT_NE(pBits, DIBBits(h.Lock()));
    EXPECT_EQ(DIBWidth(pHeader), 5);
    EXPECT_EQ(DIBHeight(pHeader), 3);
    EXPECT_EQ(DIBBitCount(pHeader), 16);
    EXPECT_EQ(std::memcmp(pBits, DIBBits(h.Lock()), DIBRowBytes(5, 16) * 3), 0);
    // 32 bits, which DIBCreate does not make, clone too.
    DIBHandle h32 = Create(3, 2, 32);
    // Byte 23 is the last of the two 12-byte rows, so finding it in the clone shows that the copy
    // runs to the very end.
    DIBBits(h32.Lock())[23] = 0x5A;
    ASSERT_TRUE(DIBClone(h32.Lock(), DIBBits(h32.Lock()), hClone, pHeader, pBits));
    EXPECT_EQ(DIBBitCount(pHeader), 32);
    EXPECT_TRUE(DIBHolds(hClone));
    EXPECT_EQ(pBits[23], 0x5A);
    // hClone still holds the 32-bit clone here. A failed call must empty it, so that a caller
    // cannot go on with an older picture.
    EXPECT_FALSE(DIBClone(nullptr, pBits, hClone, pHeader, pBits));
    EXPECT_FALSE(hClone);
}

TEST_F(DibToolsTest, ThumbnailScale16SpansTheWholeSource) {
    DIBHandle h = Numbered16(200, 100);
    // Picture pixel (x, y) is stored at row 99 - y: the stored row number is 99 - y.
    auto sourceAt = [](int nCol, int nStoredRow) { return uint16_t(nCol | (99 - nStoredRow) << 8); };
    DIBHandle hThumb;
    uint8_t *pHeader = nullptr, *pBits = nullptr;
    ASSERT_TRUE(ThumbnailScale16(h.Lock(), DIBBits(h.Lock()), hThumb, pHeader, pBits, 64));
    // The width asked for is 64, and the height follows from the same step: 100 / 3.125 = 32.
    EXPECT_EQ(DIBWidth(pHeader), 64);
    EXPECT_EQ(DIBHeight(pHeader), 32);
    // The step is 200 / 64 = 3.125 both ways: the last column and row lie near the far edges.
    EXPECT_EQ(Pixel16(hThumb, 0, 0), sourceAt(0, 0));
    // Column 63 × 3.125 = 196.875 is read from source column 197; in the same way row 31 comes
    // from 96.875, that is 97.
    EXPECT_EQ(Pixel16(hThumb, 63, 0), sourceAt(197, 0));
    EXPECT_EQ(Pixel16(hThumb, 63, 31), sourceAt(197, 97));
    EXPECT_EQ(Pixel16(hThumb, 32, 16), sourceAt(100, 50));

    // A width that is not a power of two leaves the columns beyond it black; a flat picture
    // gets the least height, its rows repeating the last one.
    DIBHandle hFlat = Numbered16(100, 2);
    // Width 100 goes up to 128, the next power of two, but the picture keeps its own 100 columns
    // at a step of 1. Two source rows cannot fill the 16 rows of the result, so row 15 shows
    // stored row 1 again.
    ASSERT_TRUE(ThumbnailScale16(hFlat.Lock(), DIBBits(hFlat.Lock()), hThumb, pHeader, pBits, 100));
    EXPECT_EQ(DIBWidth(pHeader), 128);
    EXPECT_EQ(DIBHeight(pHeader), 16);
    EXPECT_EQ(Pixel16(hThumb, 99, 15), Pixel16(hFlat, 99, 1));
    for (int x = 100; x < 128; ++x) EXPECT_EQ(Pixel16(hThumb, x, 0), 0) << x;

    DIBHandle h32 = Create(4, 4, 32);
    EXPECT_FALSE(ThumbnailScale16(h32.Lock(), DIBBits(h32.Lock()), hThumb, pHeader, pBits, 64));
    // The handle from the flat picture must be gone after the refusal.
    EXPECT_FALSE(hThumb);
    // Other depths are the 24-bit thumbnail's.
    DIBHandle h24 = DIBCreate(40, 20, 24);
    ASSERT_TRUE(ThumbnailScale16(h24.Lock(), DIBBits(h24.Lock()), hThumb, pHeader, pBits, 32));
    EXPECT_EQ(DIBBitCount(pHeader), 16);
    EXPECT_EQ(DIBWidth(pHeader), 32);
}

TEST_F(DibToolsTest, TheProgramPaletteIsTheOneTheApplicationSet) {
    // By default it is the program's fixed palette.
    EXPECT_EQ(PaletteColorRGB(5), 0xFF000000u | uint32_t(ProgramPalette[5][2]) << 16 |
                                      uint32_t(ProgramPalette[5][1]) << 8 | ProgramPalette[5][0]);
    CDrawValues values;
    values.m_palette[1] = {3, 2, 1, 0};  // blue, green, red
    values.m_palette[255] = {0xAA, 0xBB, 0xCC, 0};
    // From here on the palette comes from these values and no longer from the program's fixed one,
    // which was checked first for that reason.
    basetest::CDrawValuesFake fake(values);
    // Entry 1 is stored as blue 3, green 2, red 1 and comes back as 0xFF010203. An index outside 0
    // to 255 gives plain 0, without the opaque top byte.
    for (auto [nIndex, nExpect] : std::initializer_list<std::pair<int, uint32_t>>{
             {1, 0xFF010203u}, {255, 0xFFCCBBAAu}, {256, 0}, {-1, 0}}) {
        SCOPED_TRACE(nIndex);
        EXPECT_EQ(PaletteColorRGB(nIndex), nExpect);
    }

    DIBHandle h8 = DIBCreate(2, 2, 8);
    // The result is 1 when the table was written and 0 when the DIB has no table or too short a
    // one. 256 entries of 4 bytes make the 1024 compared below.
    ASSERT_EQ(SetDIBPalette(h8), 1);
    EXPECT_EQ(std::memcmp(h8.Lock() + kDIBHeaderSize, values.m_palette.data(), 1024), 0);
    DIBHandle h24 = DIBCreate(2, 2, 24);
    EXPECT_EQ(SetDIBPalette(h24), 0);
    // A table of fewer entries has no room for the palette.
    DIBHandle hShort = DIBCreate(2, 2, 8);
    dib::Put32(hShort.Lock() + 32, 16);
    ASSERT_TRUE(hShort.Resize(hShort.Size() - 240 * 4));
    EXPECT_EQ(SetDIBPalette(hShort), 0);
}

TEST_F(DibToolsTest, DIBSizeIsZeroForWhatCannotBeRead) {
    DIBHandle h = DIBCreate(7, 3, 24);
    CDIBSize size = DIBSize(h);
    EXPECT_EQ(size.cx, 7);
    EXPECT_EQ(size.cy, 3);
    size = DIBSize(DIBHandle());
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    // Eight bytes are fewer than a header takes, so the size must not be read from them.
    DIBHandle hTiny = DIBHandle::Alloc(8);
    EXPECT_EQ(DIBSize(hTiny).cx, 0);
}

TEST_F(DibToolsTest, FillGradient16WritesEveryPixelOfEveryRow) {
    constexpr int kWidth = 5, kRows = 4;
    const uint64_t nRow = DIBRowBytes(kWidth, 16);
    // Rows are 10 bytes of pixels and 2 of padding; the 4 extra bytes at the end catch a write
    // past the last row.
    std::vector<uint8_t> buf(nRow * kRows + 4, 0xAB);
    // Red 0 → 255 over four rows: 0, 63.75, 127.5, 191.25 rounded; green and blue fixed.
    EXPECT_EQ(FillGradient16(buf.data(), kWidth, kRows, 0x804000, 0x8040FF), kRows);
    // The step is a quarter of the way, not a third, so the end colour 255 is not reached in the
    // last row.
    const uint8_t reds[kRows] = {0, 64, 128, 191};
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(dib::Get16(buf.data() + nRow * y + 2 * x), Pack565(reds[y], 0x40, 0x80));
        }
    // The padding of each row and what follows the rows are not touched.
    EXPECT_EQ(buf[nRow - 1], 0xAB);
    EXPECT_EQ(buf[nRow * kRows], 0xAB);
}

// A channel that would pass 255 is held there, and part of its overflow raises the other channels:
// blue 200 × 2 stops at 255 while red and green become 21 and 41 instead of 20 and 40.
TEST(ScaleRGBTest, MovesTheOverflowIntoTheOtherChannels) {
    struct Case {
        uint8_t r, g, b;
        double fFactor;
        uint8_t er, eg, eb;
    };
    for (auto c : std::initializer_list<Case>{
             {200, 100, 50, 0.5, 100, 50, 25},
             {201, 3, 0, 0.5, 101, 2, 0},  // rounded to the nearest
             {10, 20, 200, 2, 21, 41, 255},
             {10, 20, 128, 2, 20, 40, 255},  // one over: nothing moves
             {10, 200, 10, 2, 21, 255, 21},
             {200, 10, 10, 2, 255, 21, 21},
             {200, 200, 200, 2, 255, 255, 255},
             {10, 250, 250, 1.1, 14, 255, 255}}) {
        // The channels are cast to int because a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << " x "
                                        << c.fFactor);
        uint8_t r = c.r, g = c.g, b = c.b;
        ScaleRGB(r, g, b, c.fFactor);
        EXPECT_EQ(int(r), c.er);
        EXPECT_EQ(int(g), c.eg);
        EXPECT_EQ(int(b), c.eb);
    }
}

// A fitted rectangle is counted from the corner of the given one: {10, 20, 210, 120} with a square
// picture gives {50, 0, 150, 100}, without the 10 and 20. With equal aspects or a zero width the
// rectangle returns unchanged, offset included, so callers must not assume one origin for both.
TEST(FitRectAspectTest, LetterboxesRelativeToTheCorner) {
    struct Case {
        CPictureRect rc;
        int nWidth, nHeight;
        CPictureRect expect;
    };
    // A 300 × 200 picture in 100 × 100 gets 66 rows; the 34 left over are halved, which gives 17
    // to 83.
    for (auto c : std::initializer_list<Case>{
             {{0, 0, 200, 100}, 100, 100, {50, 0, 150, 100}},
             {{10, 20, 210, 120}, 100, 100, {50, 0, 150, 100}},
             {{0, 0, 100, 200}, 100, 100, {0, 50, 100, 150}},
             {{0, 0, 100, 100}, 300, 200, {0, 17, 100, 83}},  // 66.67 rows, truncated
             {{10, 20, 210, 120}, 400, 200, {10, 20, 210, 120}},  // equal aspects
             {{10, 20, 210, 120}, 0, 200, {10, 20, 210, 120}}}) {
        SCOPED_TRACE(testing::Message() << c.rc.nRight << "x" << c.rc.nBottom << " for "
                                        << c.nWidth << "x" << c.nHeight);
        CPictureRect rc = FitRectAspect(c.rc, c.nWidth, c.nHeight);
        EXPECT_EQ(rc.nLeft, c.expect.nLeft);
        EXPECT_EQ(rc.nTop, c.expect.nTop);
        EXPECT_EQ(rc.nRight, c.expect.nRight);
        EXPECT_EQ(rc.nBottom, c.expect.nBottom);
    }
}

// A pixel counts as key when each channel lies between the key and the key plus the tolerance,
// never below the key: with 100 and 10, 110 is inside while 111 and 99 are outside. Neighbouring
// pixels outside the range are reported as one run.
TEST(KeyRangeRunsTest, CollectsRunsOutsideTheRangeWithBlueAndRedCrossed) {
    // One row of 32-bit pixels (blue, green, red, unused).
    struct Case {
        const char* pszWhat;
        std::vector<std::array<uint8_t, 3>> row;  // blue, green, red per pixel
        uint32_t crKey, crTolerance;
        std::vector<std::array<int, 2>> expect;  // x, length
    };
    const std::array<uint8_t, 3> k{100, 100, 100}, o{0, 0, 0};
    for (const Case& c : std::initializer_list<Case>{
             {"all key", {k, k, k}, GreyColour(100), 0, {}},
             {"runs at both ends", {o, k, o, o}, GreyColour(100), 0, {{0, 1}, {2, 2}}},
             {"tolerance up to the key plus it", {{110, 110, 110}, {111, 100, 100}, {99, 100, 100}},
              GreyColour(100), GreyColour(10), {{1, 2}}},
             {"range limited to 255", {{255, 255, 255}}, GreyColour(250), GreyColour(100), {}},
             // The key's red is held against the pixel's blue byte, and its blue against red.
             {"blue pixel, red key", {{255, 0, 0}}, 0x0000FF, 0, {}},
             {"red pixel, red key", {{0, 0, 255}}, 0x0000FF, 0, {{0, 1}}}}) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<uint8_t> pixels;
        // The fourth byte is filled with 0xEE, a value outside the ranges used for the grey keys
        // of 100, to show that it is not compared.
        for (auto bgr : c.row) pixels.insert(pixels.end(), {bgr[0], bgr[1], bgr[2], 0xEE});
        std::vector<std::array<int, 2>> runs;
        KeyRangeRuns(pixels.data(), int(c.row.size()), 1, pixels.size(), c.crKey, c.crTolerance,
                     [&](int x, int y, int nLength) {
                         EXPECT_EQ(y, 0);
                         runs.push_back({x, nLength});
                     });
        EXPECT_EQ(runs, c.expect);
    }
}

TEST(MaskBlendRGBTest, KeepsTheWorkUnderTheKeyAndTakesTheSourceElsewhere) {
    // RGB triples: source pixel 0 is the key (red 1, green 2, blue 3), pixel 1 differs in blue.
    uint8_t src[6] = {1, 2, 3, 1, 2, 4};
    uint8_t work[6] = {9, 9, 9, 8, 8, 8};
    // The count is in pixels, not bytes, and the work buffer is changed in place. The key has red
    // in its lowest byte, so 0x030201 matches the triple 1, 2, 3.
    MaskBlendRGB(work, src, 2, 0x030201);
    const uint8_t expect[6] = {9, 9, 9, 1, 2, 4};
    EXPECT_EQ(std::memcmp(work, expect, 6), 0);
}

}  // namespace
