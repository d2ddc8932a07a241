/*
 * Checks the conversion of DIBs to 16 bits for each source depth and for blocks it must refuse.
 * The tests build a small DIB, write its pixels or colour table by hand, convert it and read the
 * result back with Pixel16. The fixture captures the trace log, so a test can also check whether a
 * conversion reported anything.
 */
#include "base/DibTools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "base/tests/ReportTestUtil.h"

namespace {

// The first stored pixel of a 16-bit DIB, or of stored row y at column x.
uint16_t Pixel16(const DIBHandle& h, int x, int y) {
    const uint8_t* p = h.Lock();
    return dib::Get16(DIBBits(p) + DIBRowBytes(DIBWidth(p), 16) * y + 2 * x);
}

// DIBCreate makes no 32-bit DIBs; files and devices do.
DIBHandle Create(int nWidth, int nHeight, int nBits) {
    if (nBits != 32) return DIBCreate(nWidth, nHeight, nBits);
    uint64_t nBytes = DIBRowBytes(nWidth, 32) * nHeight;
    DIBHandle h = DIBHandle::Alloc(kDIBHeaderSize + nBytes);
    CDIBInfoHeader info;
    info.biWidth = nWidth;
    info.biHeight = nHeight;
    info.biBitCount = 32;
    info.biSizeImage = uint32_t(nBytes);
    // A failed allocation skips the header and returns the null handle, which the caller asserts
    // on.
    if (h) info.Write(h.Lock());
    return h;
}

class DibToolsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        // The base set-up must come first: it resets the program state and points the log folder
        // at the test's own folder, where Trace reads.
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
        uint64_t nRow = DIBRowBytes(3, nBits);
        int nStep = nBits / 8;
        auto put = [&](int x, int y, uint8_t b, uint8_t g, uint8_t r) {
            uint8_t* p = pBits + nRow * y + nStep * x;
            p[0] = b, p[1] = g, p[2] = r;
            // Set to 0xFF so that a fourth byte leaking into the result would show.
            if (nStep == 4) p[3] = 0xFF;
        };
        // Blue 0xFF becomes 31, green 0x80 >> 2 is 32 and 32 << 5 is 0x400, red is 0: together
        // 0x041F.
        put(0, 0, 0xFF, 0x80, 0x00);
        put(2, 0, 0xFF, 0xFF, 0xFF);
        put(1, 1, 0x07, 0x03, 0xF8);  // low bits dropped, not rounded
        DIBHandle h16 = DIBTo16(h);
        ASSERT_TRUE(h16);
        EXPECT_EQ(DIBBitCount(h16.Lock()), 16);
        EXPECT_EQ(DIBWidth(h16.Lock()), 3);
        EXPECT_EQ(DIBHeight(h16.Lock()), 2);
        EXPECT_EQ(Pixel16(h16, 0, 0), 0x041F);
        // This pixel was never written, so the test also relies on new blocks being zeroed.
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
    // Cuts the 254 unused entries of 4 bytes from a table of 256, so the block is just as long as
    // its header now claims.
    ASSERT_TRUE(h.Resize(h.Size() - 254 * 4));
    // Locked again because resizing may move the block; the pixels now start right after two
    // entries.
    p = h.Lock();
    ASSERT_TRUE(DIBHolds(h));
    uint8_t* pTable = p + kDIBHeaderSize;
    const uint8_t entry1[4] = {0xFF, 0x80, 0x00, 0};  // blue, green, red
    std::memcpy(pTable + 4, entry1, 4);
    uint8_t* pBits = DIBBits(p);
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
    // 37 is odd, so the 16 bytes all differ and a swapped or shifted pixel shows.
    for (size_t i = 0; i < DIBRowBytes(3, 16) * 2; ++i) pBits[i] = uint8_t(i * 37 + 1);
    DIBHandle h16 = DIBTo16(h);
    ASSERT_TRUE(h16);
    EXPECT_EQ(std::memcmp(DIBBits(h16.Lock()), pBits, 6), 0);
    // Rows of three pixels take 6 bytes padded to 8, so the second starts at 8 and the padding is
    // not compared.
    EXPECT_EQ(std::memcmp(DIBBits(h16.Lock()) + 8, pBits + 8, 6), 0);

    DIBHandle h4 = DIBCreate(5, 3, 4);
    ASSERT_TRUE(h4);
    // Every pixel has index 1, which the white table would turn into 0xFFFF if it were looked up.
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
    // A null handle is refused silently, while the unsound block below leaves a trace line.
    EXPECT_EQ(Trace(), "");
    DIBHandle h = DIBCreate(64, 64, 24);
    ASSERT_TRUE(h);
    ASSERT_TRUE(h.Resize(h.Size() / 2));  // the header claims rows the block does not hold
    EXPECT_FALSE(DIBTo16(h));
    EXPECT_EQ(Trace(), "C DIBTo16\n");
}

}  // namespace
