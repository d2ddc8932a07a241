/*
 * Checks the palette tables, colour choice, quantisers, dithers, thumbnails, pixel transforms and
 * shared work buffer of the image conversions against numbers worked out by hand or by a plain
 * search. A test builds a real DIB with CPicture, fills pixels or colour entries, runs a
 * conversion and reads the stored rows back. Many expected results are indices into
 * ProgramPalette, which is itself checked against a text listing, so a changed palette upsets the
 * later numbers too. Tests that expect a report use a fixture that records message boxes and trace
 * text. The work buffer outlives each test, so leases must be given back.
 */
#include "base/image/ImageConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/program/ProgramExit.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/ResourcePack.h"

namespace {

// The palette as listed, 16 colours a row, kept as text apart from the code's table.
const char* const kPaletteRows[16] = {
    "000000 800000 008000 808000 000080 800080 008080 C0C0C0 C0DCC0 A6CAF0 040404 FFCAA5 FFC59E FFC097 FFBB90 FFB888",
    "FFB381 FFAE79 FFA972 FFA56B E28555 D97A4B D16E41 C86437 BF582C B74E22 AD4218 A5370E B34D4D 330000 660000 990000",
    "CC0000 003300 333300 663300 993300 CC3300 FF3300 006600 336600 666600 996600 CC6600 FF6600 009900 339900 669900",
    "999900 CC9900 FF9900 00CC00 33CC00 66CC00 99CC00 CCCC00 FFCC00 66FF00 99FF00 CCFF00 000033 330033 660033 990033",
    "CC0033 FF0033 003333 333333 663333 993333 CC3333 FF3333 006633 336633 666633 996633 CC6633 FF6633 009933 339933",
    "669933 999933 CC9933 FF9933 00CC33 33CC33 66CC33 99CC33 CCCC33 FFCC33 33FF33 66FF33 99FF33 CCFF33 FFFF33 000066",
    "330066 660066 990066 CC0066 FF0066 003366 333366 663366 993366 CC3366 FF3366 006666 336666 666666 996666 CC6666",
    "009966 339966 669966 999966 CC9966 FF9966 00CC66 33CC66 99CC66 CCCC66 FFCC66 00FF66 33FF66 99FF66 CCFF66 FF00CC",
    "CC00FF 009999 993399 990099 CC0099 000099 333399 660099 CC3399 FF0099 006699 336699 663399 996699 CC6699 FF3399",
    "339999 669999 999999 CC9999 FF9999 00CC99 33CC99 66CC66 99CC99 CCCC99 FFCC99 00FF99 33FF99 66CC99 99FF99 CCFF99",
    "FFFF99 0000CC 330099 6600CC 9900CC CC00CC 003399 3333CC 6633CC 9933CC CC33CC FF33CC 0066CC 3366CC 666699 9966CC",
    "CC66CC FF6699 0099CC 3399CC 6699CC 9999CC CC99CC FF99CC 00CCCC 33CCCC 66CCCC 99CCCC CCCCCC FFCCCC 00FFCC 33FFCC",
    "66FF99 99FFCC CCFFCC FFFFCC 3300CC 6600FF 9900FF 0033CC 3333FF 6633FF 9933FF CC33FF FF33FF 0066FF 3366FF 6666CC",
    "9966FF CC66FF FF66CC 0099FF 3399FF 6699FF 9999FF CC99FF FF99FF 00CCFF 33CCFF 66CCFF 99CCFF CCCCFF FFCCFF 33FFFF",
    "66FFCC 99FFFF CCFFFF FF6666 66FF66 FFFF66 6666FF FF66FF 66FFFF 1C1C1C 444444 555555 737373 8D8D8D ADADAD B7B7B7",
    "D5D5D5 DDDDDD E5E5E5 ECECEC F3F3F3 F9F9F9 FFFBF0 A0A0A4 808080 FF0000 00FF00 FFFF00 0000FF FF00FF 00FFFF FFFFFF",
};

// Each colour is six digits and a separator, seven characters. Entry 17 is therefore row 1 at
// offset 7, which reads FFAE79.
uint32_t ListedColour(int i) {
    return uint32_t(std::stoul(std::string(kPaletteRows[i / 16] + (i % 16) * 7, 6), nullptr, 16));
}
// Palette entries are stored blue, green, red; this turns them into the 0xRRGGBB form of the
// listing.
uint32_t PaletteColour(int i) {
    return uint32_t(ProgramPalette[i][2]) << 16 | ProgramPalette[i][1] << 8 | ProgramPalette[i][0];
}

// A DIB of the given size and depth, locked.
struct CPicture {
    // The handle holds the block that pHeader and pBits point into, so the pointers are good only
    // while it is kept.
    DIBHandle hDIB;
    uint8_t* pHeader = nullptr;
    uint8_t* pBits = nullptr;
    int nWidth = 0, nHeight = 0, nBits = 0;
    // Bytes from one stored row to the next, padding included; for 3 pixels of 24 bits that is 12,
    // not 9.
    uint64_t nRow = 0;

    CPicture(int w, int h, int bits) : nWidth(w), nHeight(h), nBits(bits) {
        hDIB = DIBCreate(w, h, bits);
        pHeader = hDIB.Lock();
        pBits = DIBBits(pHeader);
        nRow = DIBRowBytes(w, bits);
    }
    // Here and in the other accessors y counts stored rows from the start of the pixel data, which
    // in a bottom-up DIB is the bottom of the picture. Neither coordinate is checked.
    uint8_t* Pixel24(int x, int y) { return pBits + y * nRow + 3 * x; }
    void Set24(int x, int y, uint8_t r, uint8_t g, uint8_t b) { Put24(Pixel24(x, y), r, g, b); }
    void Fill24(uint8_t r, uint8_t g, uint8_t b) {
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x) Set24(x, y, r, g, b);
    }
    uint8_t& At8(int x, int y) { return pBits[y * nRow + x]; }
    uint16_t At16(int x, int y) const { return dib::Get16(pBits + y * nRow + 2 * x); }
    // Splits 0xRRGGBB into the blue, green, red order of a colour table entry and leaves the
    // fourth byte as it was.
    void SetColourEntry(int i, uint32_t nRgb) {
        uint8_t* p = pHeader + kDIBHeaderSize + 4 * i;
        p[0] = uint8_t(nRgb);
        p[1] = uint8_t(nRgb >> 8);
        p[2] = uint8_t(nRgb >> 16);
    }
    // Returns the pixels without the padding, so a 5-pixel row gives 5 bytes although 8 are
    // stored.
    std::vector<uint8_t> Row8(int y) { return {pBits + y * nRow, pBits + y * nRow + nWidth}; }
};

// Lets expectations name a colour instead of a bare index. A colour missing from the palette fails
// the test but still returns 0, so the run goes on.
uint8_t IndexOfColour(uint32_t nRgb) {
    for (int i = 0; i < 256; ++i)
        if (PaletteColour(i) == nRgb) return uint8_t(i);
    ADD_FAILURE() << std::hex << nRgb << " not in the palette";
    return 0;
}

// ---- Tables ----

TEST(PaletteTablesTest, ProgramPaletteIsTheListedOneInBothForms) {
    for (int i = 0; i < 256; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PaletteColour(i), ListedColour(i));
        // The two tables must agree in blue, green and red; only this one has a fourth byte, which
        // must be zero.
        EXPECT_EQ(std::memcmp(g_PaletteTable[i].data(), ProgramPalette[i].data(), 3), 0);
        EXPECT_EQ(g_PaletteTable[i][3], 0);
    }
    // 256 entries of four bytes, the exact size of an 8-bit DIB's colour table; CFilterPicture
    // copies the table there in one piece.
    EXPECT_EQ(sizeof(g_PaletteTable), 1024u);
}

TEST(PaletteTablesTest, ColorCubeMapsEachCubeColourToItsEntryWithFourExceptions) {
    // The cube has six evenly spaced levels a channel, 51 apart, which gives 6 * 6 * 6 = 216
    // colours.
    const int levels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
    struct Case {
        uint32_t nRgb;
        uint8_t nIndex;
    };
    for (auto [nRgb, nIndex] : std::initializer_list<Case>{{0x000000, 10}, {0x33FF00, 250},
                                                           {0x00FF33, 250}, {0x3300FF, 252},
                                                           {0x0033FF, 252}, {0xCC3333, 70},
                                                           {0xFF0000, 249}, {0xFFFFFF, 255}}) {
        // Red counts 1, green 6 and blue 36 in the cube index. CC3333 has levels 4, 1 and 1, so it
        // is read at 4 + 6 + 36 = 46 and must give entry 70.
        int r = (nRgb >> 16) / 51, g = ((nRgb >> 8) & 0xFF) / 51, b = (nRgb & 0xFF) / 51;
        EXPECT_EQ(ColorCube[r + 6 * g + 36 * b], nIndex) << std::hex << nRgb;
    }
    int nExceptions = 0;
    for (int k = 0; k < 216; ++k) {
        // Undoes the cube index: red is the remainder by 6, green the next digit in base 6, blue
        // the quotient by 36.
        uint32_t nRgb = uint32_t(levels[k % 6]) << 16 | levels[k / 6 % 6] << 8 | levels[k / 36];
        if (PaletteColour(ColorCube[k]) != nRgb) ++nExceptions;
    }
    // The five are black, which goes to 040404 (entry 10), 33FF00 and 00FF33, which share 00FF00
    // (250), and 3300FF and 0033FF, which share 0000FF (252).
    EXPECT_EQ(nExceptions, 5);
}

TEST(PaletteTablesTest, LevelAndDitherTables) {
    struct Case {
        int v, nLevel, nDiv, nMod;
    };
    // The values sit on both sides of each change. A level is the nearest multiple of 51, so it
    // steps between 25 and 26, while the quotient steps only at 51: 77 has level 2 but is 1 * 51 +
    // 26.
    for (auto [v, nLevel, nDiv, nMod] : std::initializer_list<Case>{
             {0, 0, 0, 0}, {25, 0, 0, 25}, {26, 1, 0, 26}, {50, 1, 0, 50}, {51, 1, 1, 0},
             {76, 1, 1, 25}, {77, 2, 1, 26}, {229, 4, 4, 25}, {230, 5, 4, 26}, {255, 5, 5, 0}}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(LevelRed[v], nLevel);
        // Green and blue levels are stored already multiplied by 6 and 36, so the three tables'
        // values can simply be added to get a ColorCube index.
        EXPECT_EQ(LevelGreen[v], nLevel * 6);
        EXPECT_EQ(LevelBlue[v], nLevel * 36);
        EXPECT_EQ(DitherDiv51[v], nDiv);
        EXPECT_EQ(DitherMod51[v], nMod);
    }
}

TEST(PaletteTablesTest, GreyTableAtEveryRunBoundary) {
    // GreyTable is indexed by red + green + blue, 0 to 765. Each number here is the last sum of a
    // run with one index; sums 120 to 179, for instance, give entry 67 (333333).
    const int lasts[22] = {50,  119, 179, 230, 281, 326, 365, 404, 440, 473, 503,
                           536, 563, 596, 626, 653, 677, 698, 719, 740, 758, 765};
    const int indices[22] = {10,  233, 67,  234, 235, 109, 236, 248, 237, 146, 247,
                             238, 239, 7,   188, 240, 241, 242, 243, 244, 245, 255};
    EXPECT_EQ(GreyTable[0], 10);
    for (int i = 0; i < 22; ++i) {
        SCOPED_TRACE(lasts[i]);
        EXPECT_EQ(GreyTable[lasts[i]], indices[i]);
        // The last run ends at 765, the end of the table, so there is no following entry to look
        // at.
        if (i < 21) {
            EXPECT_EQ(GreyTable[lasts[i] + 1], indices[i + 1]);
        }
    }
}

TEST(PaletteTablesTest, DitherMatricesCornersAndSums) {
    int nSum16 = 0, nSum8 = 0;
    // A sum reveals a single mistyped value anywhere in the matrix, and the four corners reveal a
    // matrix that was turned or mirrored, which the sum would miss.
    for (uint8_t v : DitherMatrix16) nSum16 += v;
    for (uint8_t v : DitherMatrix8) nSum8 += v;
    EXPECT_EQ(nSum16, 6376);
    EXPECT_EQ(nSum8, 1575);
    EXPECT_EQ(DitherMatrix16[0], 0);
    EXPECT_EQ(DitherMatrix16[15], 43);
    EXPECT_EQ(DitherMatrix16[240], 23);
    EXPECT_EQ(DitherMatrix16[255], 33);
    EXPECT_EQ(DitherMatrix8[0], 0);
    EXPECT_EQ(DitherMatrix8[7], 50);
    EXPECT_EQ(DitherMatrix8[56], 33);
    EXPECT_EQ(DitherMatrix8[63], 16);
}

TEST(PaletteTablesTest, StandardPalette16) {
    // The order matters as well as the colours: 4-bit pictures with exactly this table take a
    // mapping of their own in DIBToPicture.
    const uint32_t colours[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                  0x008080, 0x808080, 0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00,
                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    for (int i = 0; i < 16; ++i) {
        const CColorEntry& e = StandardPalette16[i];
        EXPECT_EQ(uint32_t(e[2]) << 16 | e[1] << 8 | e[0], colours[i]) << i;
        EXPECT_EQ(e[3], 0);
    }
}

// ---- Palette choice ----

TEST(PaletteChoiceTest, ColorToPaletteIndex) {
    struct Case {
        uint8_t r, g, b, nIndex;
    };
    // Each channel goes to its nearest level before the cube is read: (200, 40, 40) has levels 4,
    // 1 and 1, which is CC3333 or entry 70. Black and (0, 51, 255) show the cube's shared entries
    // 10 and 252.
    for (auto [r, g, b, nIndex] : std::initializer_list<Case>{
             {255, 255, 255, 255}, {0, 0, 0, 10}, {51, 51, 51, 67}, {200, 40, 40, 70},
             {255, 0, 0, 249}, {0, 51, 255, 252}}) {
        EXPECT_EQ(ColorToPaletteIndex(r, g, b), nIndex) << int(r) << " " << int(g) << " " << int(b);
    }
}

TEST(PaletteChoiceTest, NearestPaletteIndex) {
    // The channels differ by at most 10, so the colour counts as grey and only its sum, 315,
    // decides.
    EXPECT_EQ(NearestPaletteIndex(100, 110, 105), GreyTable[315]);
    EXPECT_EQ(NearestPaletteIndex(250, 10, 10), 249);
    // Spread above 16 is no grey here, though the quantisers would take it as one: 040404
    // is 32 away from (0, 0, 20) and 72 from (0, 0, 40), 000033 62 and 22.
    EXPECT_EQ(NearestPaletteIndex(0, 0, 20), 10);
    EXPECT_EQ(NearestPaletteIndex(0, 0, 40), IndexOfColour(0x000033));
}

// The nearest entry of the same channel order, the first one on a tie: the search over the whole
// palette, as the definition reads, against the one that meets only the entries of the
// colour's own order, for colours of every order (and ties between equal channels).
TEST(PaletteChoiceTest, NearestPaletteIndexIsTheFirstNearestOfTheSameOrder) {
    // Packs the three comparisons between channels into one number, with equal channels counting
    // as not greater. (250, 10, 10) gives 6; (0, 0, 40) gives 0, the same as any exact grey, which
    // is why 040404 competes with 000033.
    auto order = [](int r, int g, int b) { return (g > b) + 2 * (r > b) + 4 * (r > g); };
    // Steps of 5 take in both 0 and 255 and give 52 values a channel, about 140,000 colours, many
    // with two or three equal channels.
    for (int r = 0; r < 256; r += 5) {
        for (int g = 0; g < 256; g += 5) {
            for (int b = 0; b < 256; b += 5) {
                int nBest = -1, nBestDistance = 0;
                // Near-greys skip the search altogether; a spread of exactly 16 still counts as
                // grey.
                if (std::max({r, g, b}) - std::min({r, g, b}) <= 16) {
                    nBest = GreyTable[size_t(r + g + b)];
                } else {
                    for (int i = 0; i < 256; ++i) {
                        int pr = ProgramPalette[i][2], pg = ProgramPalette[i][1],
                            pb = ProgramPalette[i][0];
                        if (order(pr, pg, pb) != order(r, g, b)) continue;
                        // The distance adds the difference of the sums to the three channel
                        // differences, so an entry that is too light or too dark in all channels
                        // costs twice as much as one whose errors cancel out.
                        int nDistance = std::abs(pr - r) + std::abs(pg - g) + std::abs(pb - b) +
                                        std::abs((pr + pg + pb) - (r + g + b));
                        // The strict comparison keeps the earlier entry on a tie; with <= the last
                        // one would win.
                        if (nBest < 0 || nDistance < nBestDistance) {
                            nBest = i;
                            nBestDistance = nDistance;
                        }
                    }
                }
                // A colour whose channel order no palette entry shares must give index 0.
                ASSERT_EQ(NearestPaletteIndex(uint8_t(r), uint8_t(g), uint8_t(b)),
                          nBest < 0 ? 0 : nBest)
                    << r << " " << g << " " << b;
            }
        }
    }
}

TEST(PaletteChoiceTest, PureColorIndexAndPairPattern) {
    EXPECT_EQ(PureColorIndex(255, 10, 10), 249);
    // 200 leaves 47 and 40 leaves 40 when divided by 51, so the channels move up to 204, 51 and
    // 51.
    EXPECT_EQ(PureColorIndex(200, 40, 40), 70);  // both remainders above 34: the upper levels
    EXPECT_EQ(PureColorIndex(128, 128, 128), GreyTable[384]);
    // The green remainder 25 is near neither level, so no single entry will do and 0 is returned.
    // The pair pattern below is for this case.
    EXPECT_EQ(PureColorIndex(255, 25, 0), 0);

    uint8_t pattern[64];
    std::memset(pattern, 0xAA, sizeof(pattern));
    // When a single entry fits, its index is returned and the buffer is left alone, as the 0xAA
    // shows; the pattern is filled only when the result is 0.
    EXPECT_EQ(DitherPairPattern(255, 10, 10, 8, pattern), 249);
    EXPECT_EQ(pattern[0], 0xAA);
    EXPECT_EQ(DitherPairPattern(255, 25, 0, 8, pattern), 0);
    // Green 25 lies between levels 0 and 51, so the pattern mixes FF0000 and FF3300 like a
    // chessboard, with the lower colour in the corner.
    uint8_t nUpper = IndexOfColour(0xFF3300), nLower = IndexOfColour(0xFF0000);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pattern[y * 8 + x], (x + y) % 2 ? nUpper : nLower) << x << "," << y;
}

TEST(PaletteChoiceTest, FillPairPatternSizes) {
    struct Case {
        int nSize;
        bool bWrites;
    };
    // Only some sizes are filled; 4, 12 and 256 must leave the buffer as it was.
    for (auto [nSize, bWrites] : std::initializer_list<Case>{
             {4, false}, {8, true}, {12, false}, {16, true}, {64, true}, {128, true}, {256, false}}) {
        // Four bytes beyond the square keep their 0xAA unless a size writes too far.
        std::vector<uint8_t> buf(size_t(nSize) * nSize + 4, 0xAA);
        FillPairPattern(1, 2, nSize, buf.data());
        EXPECT_EQ(buf[nSize * nSize], 0xAA) << nSize;
        if (!bWrites) {
            EXPECT_EQ(buf[0], 0xAA) << nSize;
            continue;
        }
        // The first index goes where x + y is odd, the second where it is even, the corner
        // included.
        for (int y = 0; y < nSize; ++y)
            for (int x = 0; x < nSize; ++x)
                ASSERT_EQ(buf[size_t(y) * nSize + x], (x + y) % 2 ? 1 : 2) << nSize;
    }
}

using ImageConvReportTest = reporttest::ReportTest;

TEST_F(ImageConvReportTest, CreateDitherPatterns) {
    uint8_t pattern[32 * 32];
    for (unsigned nSize : {8u, 16u, 32u}) {
        std::memset(pattern, 0, sizeof(pattern));
        // 204 and 51 are exact multiples of 51. With no remainder no threshold can lift a channel,
        // so every cell is CC3333, entry 70, at each size.
        ASSERT_TRUE(CreateDither(204, 51, 51, nSize, pattern));
        for (unsigned k = 0; k < nSize * nSize; ++k) ASSERT_EQ(pattern[k], 70) << nSize;
    }
    uint8_t pattern16[256];
    ASSERT_TRUE(CreateDither(100, 150, 200, 16, pattern16));
    // The larger pattern must be the 16 x 16 one repeated, which the loop checks by taking both
    // coordinates modulo 16.
    ASSERT_TRUE(CreateDither(100, 150, 200, 32, pattern));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) ASSERT_EQ(pattern[y * 32 + x], pattern16[(y % 16) * 16 + x % 16]);
    // Threshold 0 (the first entry) lifts every channel with a remainder; a high one none.
    EXPECT_EQ(pattern16[0], ColorCube[2 + 6 * 3 + 36 * 4]);
    // The remainders are 49, 48 and 47 (100 = 51 + 49, 150 = 102 + 48, 200 = 153 + 47), all below
    // 50, so the channels stay at levels 1, 2 and 3. At threshold 0 each went one level higher.
    EXPECT_EQ(pattern16[38], ColorCube[1 + 6 * 2 + 36 * 3]);  // threshold 50
}

TEST_F(ImageConvReportTest, CreateDitherRefusesOtherSizes) {
    // Switches on the boxes for internal errors, which RecordBoxes then collects; the list holds
    // one answer for the one box expected.
    ShowInternal = 1;
    RecordBoxes({IDIGNORE});
    uint8_t pattern[16];
    std::memset(pattern, 0xAA, sizeof(pattern));
    EXPECT_FALSE(CreateDither(10, 20, 30, 12, pattern));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "CreateDither() called with unsupported size '12'");
    // The refusal comes before anything is written, so a caller's buffer keeps its content.
    EXPECT_EQ(pattern[0], 0xAA);
}

// ---- Error diffusion ----

// Each pixel on its own nearest entry: no error passes to a neighbour, unlike the diffusion.
TEST(Palette8Test, EveryPixelTakesItsNearestEntry) {
    CPicture src(3, 2, 24), dst(3, 2, 8);
    // The last two greys have sums 180 and 183, both in the run of 444444. With error diffusion
    // the 61 after the 60 would drop to 333333, so these two tell the methods apart.
    const uint8_t colours[6][3] = {{100, 110, 105}, {250, 10, 10}, {0, 0, 20},
                                   {0, 0, 40},      {60, 60, 60},  {61, 61, 61}};
    for (int i = 0; i < 6; ++i) src.Set24(i % 3, i / 3, colours[i][0], colours[i][1], colours[i][2]);
    ASSERT_TRUE(DIB24ToPalette8(src.pHeader, src.pBits, dst.pHeader, dst.pBits));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dst.At8(i % 3, i / 3),
                  NearestPaletteIndex(colours[i][0], colours[i][1], colours[i][2]))
            << i;
    EXPECT_EQ(dst.At8(1, 0), 249);
}

TEST(Palette8Test, OtherDepthsOrSizesWriteNothing) {
    CPicture src(3, 2, 24), wide(4, 2, 8), deep(3, 2, 16), dst(3, 2, 8);
    src.Fill24(250, 10, 10);
    // A marker in the target: the source is 3 pixels wide and the target 4, so the call must fail
    // and leave the 7 in place.
    wide.At8(0, 0) = 7;
    EXPECT_FALSE(DIB24ToPalette8(src.pHeader, src.pBits, wide.pHeader, wide.pBits));
    EXPECT_EQ(wide.At8(0, 0), 7);
    // Here the sizes match but the source has 16 bits instead of 24.
    EXPECT_FALSE(DIB24ToPalette8(deep.pHeader, deep.pBits, dst.pHeader, dst.pBits));
    EXPECT_EQ(dst.At8(0, 0), 0);
}

TEST(QuantizeTest, OneMidColourStaysOnItsCubeColour) {
    // (100, 150, 200) lies just below 6699CC: every error share is -1 or -2 and never reaches
    // the next level.
    CPicture src(3, 2, 24), dst(3, 2, 8);
    src.Fill24(100, 150, 200);
    ASSERT_TRUE(Quantize24To8(src.pHeader, src.pBits, dst.pHeader, dst.pBits));
    uint8_t n = IndexOfColour(0x6699CC);
    for (int y = 0; y < 2; ++y) EXPECT_EQ(dst.Row8(y), std::vector<uint8_t>(3, n)) << y;
}

TEST(QuantizeTest, ErrorReachesTheNextPixelAndTheRowBelow) {
    // Greys: 60 → 444444 (68), error -8, h = -4: -4 to the right, -2 below left, -3 below,
    // -1 below right. 61 - 4 = 57 → 333333 (51), error +6, h = 3: +2 right, +1 below left,
    // +1 below. The row below receives -3 + 1 = -2 at column 0 and -1 + 1 = 0 at column 1:
    // 62 - 2 = 60 → 444444 (error -8 again), and 61 - 4 = 57 → 333333.
    CPicture src(2, 2, 24), dst(2, 2, 8);
    src.Set24(0, 0, 60, 60, 60);
    src.Set24(1, 0, 61, 61, 61);
    src.Set24(0, 1, 62, 62, 62);
    src.Set24(1, 1, 61, 61, 61);
    ASSERT_TRUE(Quantize24To8(src.pHeader, src.pBits, dst.pHeader, dst.pBits));
    // Entry 234 is 444444 and entry 67 is 333333. Without the passed-on error all four pixels
    // would be 234.
    EXPECT_EQ(dst.Row8(0), (std::vector<uint8_t>{234, 67}));
    EXPECT_EQ(dst.Row8(1), (std::vector<uint8_t>{234, 67}));
}

TEST(QuantizeTest, ExtremesAndKeys) {
    CPicture src(5, 3, 24), dst(5, 3, 8);
    struct Case {
        uint8_t r, g, b, nIndex;
    };
    // None of these colours may leave an error that shows: each of the 15 pixels must get the same
    // index. Black lands on 040404, entry 10, and not on entry 0, which key pixels use.
    for (auto [r, g, b, nIndex] : std::initializer_list<Case>{
             {255, 255, 255, 255}, {0, 0, 0, 10}, {51, 51, 51, 67}, {204, 51, 51, 70}}) {
        src.Fill24(r, g, b);
        ASSERT_TRUE(Quantize24To8(src.pHeader, src.pBits, dst.pHeader, dst.pBits));
        for (int y = 0; y < 3; ++y) EXPECT_EQ(dst.Row8(y), std::vector<uint8_t>(5, nIndex)) << int(r);
    }
    // The light map has the layout of the 8-bit target, padding included: 8 bytes a row for 5
    // pixels.
    std::vector<uint8_t> light(size_t(dst.nRow) * 3, 200);
    src.Fill24(255, 0, 255);
    // The whole picture has the key colour, so every pixel becomes 0, whatever the shade of 200
    // would have made of it.
    ASSERT_TRUE(Quantize24To8ShadeKeyed(src.pHeader, src.pBits, dst.pHeader, dst.pBits, 200, 255, 0, 255));
    for (int y = 0; y < 3; ++y) EXPECT_EQ(dst.Row8(y), std::vector<uint8_t>(5, 0));
    // The target already holds zeros from the call before; filling it with 9 proves that the
    // second form writes them itself.
    std::memset(dst.pBits, 9, dst.nRow * 3);
    ASSERT_TRUE(Quantize24To8LitKeyed(src.pHeader, src.pBits, dst.pHeader, dst.pBits, light.data(), 255, 0, 255));
    for (int y = 0; y < 3; ++y) EXPECT_EQ(dst.Row8(y), std::vector<uint8_t>(5, 0));
}

TEST(QuantizeTest, KeyPixelsPassOnNoError) {
    // 61 alone quantises to 444444; after a 60 it would carry -4 and fall to 333333. A key
    // pixel in between clears what it would have carried.
    CPicture src(3, 1, 24), dst(3, 1, 8);
    src.Set24(0, 0, 60, 60, 60);
    src.Set24(1, 0, 1, 2, 3);
    src.Set24(2, 0, 61, 61, 61);
    // A shade of 128 leaves colours as they are, so only the key (1, 2, 3) can change the outcome.
    ASSERT_TRUE(Quantize24To8ShadeKeyed(src.pHeader, src.pBits, dst.pHeader, dst.pBits, 128, 1, 2, 3));
    EXPECT_EQ(dst.Row8(0), (std::vector<uint8_t>{234, 0, 234}));
}

TEST(QuantizeTest, LightForms) {
    CPicture src(16, 8, 24), plain(16, 8, 8), lit(16, 8, 8);
    // A fixed seed gives the same random numbers on each run. The picture is made once and all
    // forms read it, so the order in which the three channels draw their numbers does not matter.
    std::mt19937 rng(7);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) src.Set24(x, y, uint8_t(rng()), uint8_t(rng()), uint8_t(rng()));
    ASSERT_TRUE(Quantize24To8(src.pHeader, src.pBits, plain.pHeader, plain.pBits));
    // 128 is the neutral light: the lit and the shaded form must then match the plain quantiser
    // byte for byte.
    std::vector<uint8_t> light(size_t(lit.nRow) * 8, 128);
    ASSERT_TRUE(Quantize24To8Lit(src.pHeader, src.pBits, lit.pHeader, lit.pBits, light.data()));
    EXPECT_EQ(std::memcmp(plain.pBits, lit.pBits, plain.nRow * 8), 0);
    std::memset(lit.pBits, 0, lit.nRow * 8);
    // The match with the plain result also needs a picture without a (1, 2, 3) pixel, as such a
    // pixel would become 0; keep this in mind when changing the seed.
    ASSERT_TRUE(Quantize24To8ShadeKeyed(src.pHeader, src.pBits, lit.pHeader, lit.pBits, 128, 1, 2, 3));
    EXPECT_EQ(std::memcmp(plain.pBits, lit.pBits, plain.nRow * 8), 0);

    // No light turns any colour black, which the quantiser gives as entry 10.
    std::fill(light.begin(), light.end(), 0);
    ASSERT_TRUE(Quantize24To8Lit(src.pHeader, src.pBits, lit.pHeader, lit.pBits, light.data()));
    for (int y = 0; y < 8; ++y) EXPECT_EQ(lit.Row8(y), std::vector<uint8_t>(16, 10)) << y;
    // The light is read at each pixel's own place in the map.
    light[lit.nRow * 2 + 5] = 255;
    src.Fill24(128, 128, 128);
    ASSERT_TRUE(Quantize24To8Lit(src.pHeader, src.pBits, lit.pHeader, lit.pBits, light.data()));
    // At light 255 the grey 128 becomes white. Its neighbours to the left and in the stored row
    // before have light 0 and stay at entry 10, so a light map read with the wrong row length or
    // column would show.
    EXPECT_EQ(lit.At8(5, 2), 255);
    EXPECT_EQ(lit.At8(4, 2), 10);
    EXPECT_EQ(lit.At8(5, 1), 10);
}

TEST_F(ImageConvReportTest, QuantizeRefusesRowsWiderThan2048) {
    ShowInternal = 1;
    RecordBoxes({IDOK});
    // The source is one pixel over the limit. It is used twice, with a target as wide as itself
    // and with one of 2048 pixels.
    CPicture src(2049, 1, 24), wide(2049, 1, 8), narrow(2048, 1, 8);
    src.Fill24(255, 255, 255);
    std::memset(wide.pBits, 7, wide.nRow);
    EXPECT_FALSE(Quantize24To8(src.pHeader, src.pBits, wide.pHeader, wide.pBits));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].strText.find("2049"), std::string::npos) << m_boxes[0].strText;
    // The refusal leaves the target row untouched, as the sevens show.
    EXPECT_EQ(wide.Row8(0), std::vector<uint8_t>(2049, 7));

    // The limit applies to the width that is really converted, the smaller of the two: the same
    // source into 2048 columns works and adds no box.
    EXPECT_TRUE(Quantize24To8(src.pHeader, src.pBits, narrow.pHeader, narrow.pBits));
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(narrow.Row8(0), std::vector<uint8_t>(2048, 255));
}

TEST(ResourceStringTest, TooWideTextInBothPacks) {
    for (const char* pszLang : {"en", "de"}) {
        ASSERT_TRUE(platform::LoadResourcePack(pszLang)) << pszLang;
        std::optional<std::string> text = platform::ResourceString(202);
        ASSERT_TRUE(text) << pszLang;
        // The placeholder and the number 2048, the width limit tested above, must both survive
        // translation.
        EXPECT_NE(text->find("%s"), std::string::npos) << *text;
        EXPECT_NE(text->find("2048"), std::string::npos) << *text;
    }
    // The pack is shared by the whole program; unloading it keeps it from affecting later tests.
    platform::UnloadResourcePack();
}

TEST(DIB8CopyKeyedTest, KeyAndZeroBytes) {
    CPicture pic(3, 2, 8);
    // Two rows of 3 pixels take 4 bytes each, so the copy covers 8 bytes and the padding is
    // translated like any pixel.
    const uint8_t src[8] = {5, 0, 7, 5, 0, 5, 9, 1};
    struct Case {
        uint8_t nKey;
        std::vector<uint8_t> expect;
    };
    // Key 0 copies unchanged. With key 5 each 5 becomes 0, and each 0 becomes 10, the near-black
    // 040404, so that black pixels are not confused with the key.
    for (const Case& c : std::initializer_list<Case>{{0, {5, 0, 7, 5, 0, 5, 9, 1}},
                                                     {5, {0, 10, 7, 0, 10, 0, 9, 1}}}) {
        uint8_t dst[9];
        // A ninth byte shows whether the copy runs past the end.
        dst[8] = 0xAA;
        DIB8CopyKeyed(pic.pHeader, src, dst, c.nKey);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), c.expect) << int(c.nKey);
        EXPECT_EQ(dst[8], 0xAA);
    }
}

// ---- Ordered dither ----

TEST(DitherTest, RectangleIsClippedAndThresholdsCountFromItsCorner) {
    CPicture src(4, 4, 24);
    src.Fill24(25, 0, 0);  // remainder 25: thresholds below 25 lift red to 330000
    struct Case {
        int x, y;
    };
    // The offsets cut the picture at the right edge, at the far corner and at the near corner; the
    // last two put it entirely outside, where nothing may be written.
    for (auto [x, y] : std::initializer_list<Case>{{3, 2}, {6, 6}, {-2, -1}, {8, 0}, {0, -4}}) {
        std::vector<uint8_t> dst(8 * 8, 1);
        Dither24To8(src.pBits, 4, 4, x, y, dst.data(), 8, 8);
        for (int dy = 0; dy < 8; ++dy)
            for (int dx = 0; dx < 8; ++dx) {
                // Position within the source. The threshold is looked up with it and not with the
                // target position, so a picture at (-2, -1) starts at target (0, 0) with row 1,
                // column 2 of the matrix.
                int sx = dx - x, sy = dy - y;
                bool bInside = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
                // Entry 1 is the fill that must survive outside, 29 is 330000 and 10 is the
                // near-black.
                uint8_t nExpect = !bInside ? 1 : DitherMatrix16[sy * 16 + sx] < 25 ? 29 : 10;
                ASSERT_EQ(dst[dy * 8 + dx], nExpect) << x << "," << y << " at " << dx << "," << dy;
            }
    }
}

TEST(DitherTest, ScaledFormScalesUnlessTheSizesAreClose) {
    CPicture src(2, 2, 24);
    src.Fill24(204, 51, 51);
    std::vector<uint8_t> dst(8 * 8, 1);
    // The 2 x 2 source is stretched over 6 x 5 pixels starting at (1, 1); its one colour is
    // CC3333, entry 70.
    Dither24To8Scaled(src.pBits, 2, 2, 1, 1, 6, 5, dst.data(), 8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(dst[y * 8 + x], x >= 1 && x < 7 && y >= 1 && y < 6 ? 70 : 1) << x << "," << y;
    std::fill(dst.begin(), dst.end(), 1);
    // A 4 x 4 target counts as close to 2 x 2, so the source is put down at its own size and only
    // four pixels change.
    Dither24To8Scaled(src.pBits, 2, 2, 0, 0, 4, 4, dst.data(), 8, 8);
    int nWritten = 0;
    for (uint8_t v : dst) nWritten += v == 70;
    EXPECT_EQ(nWritten, 4);
}

// ---- Thumbnails and pictures ----

struct CThumbnail {
    DIBHandle hDIB;
    uint8_t* pHeader = nullptr;
    uint8_t* pBits = nullptr;
    bool bOk = false;
    // DIBToThumbnail sets the handle and both pointers through references; the handle must stay
    // with the pointers, which lead into its block.
    CThumbnail(const CPicture& src, int nWidth) {
        bOk = DIBToThumbnail(src.pHeader, src.pBits, nWidth, hDIB, pHeader, pBits);
    }
    // The row length comes from the thumbnail's own width, which may be larger than the width
    // asked for.
    uint16_t At(int x, int y) const {
        return dib::Get16(pBits + y * DIBRowBytes(DIBWidth(pHeader), 16) + 2 * x);
    }
};

TEST(ThumbnailTest, SizesFollowTheAspect) {
    struct Case {
        int nSrcWidth, nSrcHeight, nWidth, nThumbWidth, nThumbHeight;
    };
    // The width is raised to a power of two (100 to 128, 3 to 4), but the height comes from the
    // width asked for: 100 * 200 / 300 gives 66. It is kept within 16 and 1024: 64 * 1000 / 10 =
    // 6400 becomes 1024, and 64 * 10 / 1000 becomes 16.
    for (auto [nSrcWidth, nSrcHeight, nWidth, nThumbWidth, nThumbHeight] :
         std::initializer_list<Case>{{512, 256, 128, 128, 64},
                                     {10, 1000, 64, 64, 1024},
                                     {1000, 10, 64, 64, 16},
                                     {300, 200, 100, 128, 66},
                                     {64, 64, 3, 4, 16}}) {
        CPicture src(nSrcWidth, nSrcHeight, 24);
        CThumbnail thumb(src, nWidth);
        ASSERT_TRUE(thumb.bOk);
        EXPECT_EQ(DIBBitCount(thumb.pHeader), 16);
        EXPECT_EQ(DIBWidth(thumb.pHeader), nThumbWidth) << nSrcWidth << "x" << nSrcHeight;
        EXPECT_EQ(DIBHeight(thumb.pHeader), nThumbHeight) << nSrcWidth << "x" << nSrcHeight;
        EXPECT_EQ(thumb.pHeader, thumb.hDIB.Lock());
        EXPECT_EQ(thumb.pBits, DIBBits(thumb.pHeader));
    }
}

TEST(ThumbnailTest, EmptySourceGivesNoThumbnailAndReleasesTheBuffer) {
    // Either side being zero is enough to refuse, which also keeps the aspect from being divided
    // by zero.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, 0}}) {
        CPicture src(w, h, 24);
        CThumbnail thumb(src, 64);
        EXPECT_FALSE(thumb.bOk);
        EXPECT_FALSE(thumb.hDIB);
        EXPECT_EQ(thumb.pHeader, nullptr);
        // Only one lease can exist at a time, so getting one proves that the failed call has given
        // its own back.
        EXPECT_TRUE(AcquireWorkBuffer(16));
    }
}

TEST(ThumbnailTest, WidthNotAPowerOfTwoKeepsRowsInPlace) {
    // 200 × 100 → 128 × 50: output (i, j) samples source (2i, 2j).
    CPicture src(200, 100, 24);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) src.Set24(x, y, uint8_t(x), uint8_t(2 * y), 0);
    CThumbnail thumb(src, 100);
    ASSERT_TRUE(thumb.bOk);
    ASSERT_EQ(DIBWidth(thumb.pHeader), 128);
    ASSERT_EQ(DIBHeight(thumb.pHeader), 50);
    for (int j = 0; j < 50; ++j)
        for (int i = 0; i < 128; ++i) {
            // The width asked for is 100, so columns 100 to 127 of the widened thumbnail stay
            // black. With rows placed 100 pixels apart instead of 128 the picture would slant.
            uint16_t nExpect = i < 100 ? Pack565(uint8_t(2 * i), uint8_t(4 * j), 0) : 0;
            ASSERT_EQ(thumb.At(i, j), nExpect) << i << "," << j;
        }
}

TEST(ThumbnailTest, PalettedSourcesThroughTheirColourTables) {
    CPicture one(16, 16, 1);
    one.SetColourEntry(1, 0xFFFFFF);
    // In a 1-bit row the leftmost pixel is the highest bit: 0x80 sets pixel 0, and 0x01 in the
    // second byte sets pixel 15. All others use entry 0, which is black.
    one.pBits[0] = 0x80;
    one.pBits[1] = 0x01;
    CThumbnail thumb1(one, 16);
    ASSERT_TRUE(thumb1.bOk);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(thumb1.At(x, 0), x == 0 || x == 15 ? 0xFFFF : 0) << x;
    EXPECT_EQ(thumb1.At(0, 1), 0);

    CPicture four(16, 16, 4);
    four.SetColourEntry(1, 0xFF0000);
    four.SetColourEntry(2, 0x00FF00);
    // The high half of a byte is the left pixel, so 0x12 and 0x20 hold entries 1, 2, 2 and 0.
    four.pBits[0] = 0x12;
    four.pBits[1] = 0x20;
    CThumbnail thumb4(four, 16);
    ASSERT_TRUE(thumb4.bOk);
    EXPECT_EQ(thumb4.At(0, 0), Pack565(255, 0, 0));
    EXPECT_EQ(thumb4.At(1, 0), Pack565(0, 255, 0));
    EXPECT_EQ(thumb4.At(2, 0), Pack565(0, 255, 0));
    EXPECT_EQ(thumb4.At(3, 0), 0);

    CPicture eight(16, 16, 8);
    // Only entry 5 has a colour, so a single blue pixel at (3, 2) shows both the table lookup and
    // the position.
    eight.SetColourEntry(5, 0x0000FF);
    eight.At8(3, 2) = 5;
    CThumbnail thumb8(eight, 16);
    ASSERT_TRUE(thumb8.bOk);
    EXPECT_EQ(thumb8.At(3, 2), Pack565(0, 0, 255));
    EXPECT_EQ(thumb8.At(2, 2), 0);
}

TEST(ThumbnailTest, BusyWorkBufferLeavesItBlack) {
    CPicture src(32, 32, 24);
    src.Fill24(255, 255, 255);
    // With the buffer taken, the thumbnail is still created and reported as done, but its pixels
    // stay zero: callers cannot tell this from the return value.
    CWorkBufferLease held = AcquireWorkBuffer(1);
    ASSERT_TRUE(held);
    CThumbnail thumb(src, 32);
    ASSERT_TRUE(thumb.bOk);
    EXPECT_EQ(thumb.At(5, 5), 0);
    // Assigning an empty lease gives the buffer back, and the same call now fills in the picture.
    held = {};
    CThumbnail again(src, 32);
    EXPECT_EQ(again.At(5, 5), 0xFFFF);
}

TEST_F(ImageConvReportTest, UnsupportedBitCountsAreReported) {
    ShowInternal = 1;
    // One answer for each of the three calls that put up a box.
    RecordBoxes({IDIGNORE, IDIGNORE, IDIGNORE});
    CPicture src(8, 8, 16), dst(8, 8, 8);
    CThumbnail thumb(src, 8);
    DIBHandle hPicture;
    uint8_t *pHeader, *pBits;
    DIBToPicture(src.pHeader, src.pBits, hPicture, pHeader, pBits);
    EXPECT_FALSE(DIBToPictureDim(src.pHeader, src.pBits, dst.pHeader, dst.pBits, 1.0f));
    ASSERT_EQ(m_boxes.size(), 3u);
    EXPECT_EQ(m_boxes[0].strText, "DIBToThumbnail() called with unsupported Bitcount '16'");
    EXPECT_EQ(m_boxes[1].strText, "DIBToPicture() called with unsupported Bitcount '16'");
    EXPECT_EQ(m_boxes[2].strText, "DIBToPictureDim() called with unsupported Bitcount '16'");
    // None of the refusals may keep the work buffer.
    EXPECT_TRUE(AcquireWorkBuffer(16));

    CaptureTrace();
    // This one writes to the trace instead of asking the user, and returns 0.
    EXPECT_EQ(DIBToColor(src.pHeader, src.pBits, false), 0u);
    EXPECT_NE(Trace().find("DIBToColor() called with unsupported Bitcount '16'"), std::string::npos);
}

TEST(PictureTest, DIBToPictureFromEachDepth) {
    DIBHandle hOut;
    uint8_t *pHeader, *pBits;
    // Width 3 is rounded up to 4, and the extra column is filled with index 0.
    CPicture rgb(3, 2, 24);
    rgb.Fill24(204, 51, 51);
    ASSERT_TRUE(DIBToPicture(rgb.pHeader, rgb.pBits, hOut, pHeader, pBits));
    ASSERT_EQ(DIBWidth(pHeader), 4);
    ASSERT_EQ(DIBHeight(pHeader), 2);
    ASSERT_EQ(DIBBitCount(pHeader), 8);
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::vector<uint8_t>(pBits + 4 * y, pBits + 4 * y + 4), (std::vector<uint8_t>{70, 70, 70, 0}));
    // The colour table of the result is left zero, so its indices mean nothing without the program
    // palette.
    for (uint32_t i = 0; i < 256 * 4; ++i) ASSERT_EQ(pHeader[kDIBHeaderSize + i], 0);

    CPicture standard(4, 1, 4);
    for (int i = 0; i < 16; ++i)
        standard.SetColourEntry(i, uint32_t(StandardPalette16[i][2]) << 16 |
                                       StandardPalette16[i][1] << 8 | StandardPalette16[i][0]);
    // Four pixels with entries 7, 8, 9 and 15. As the table is the standard one, each maps
    // straight to the same colour's entry: 808080 is 248, C0C0C0 is 7, red 249 and white 255.
    standard.pBits[0] = 0x78;
    standard.pBits[1] = 0x9F;
    ASSERT_TRUE(DIBToPicture(standard.pHeader, standard.pBits, hOut, pHeader, pBits));
    EXPECT_EQ(std::vector<uint8_t>(pBits, pBits + 4), (std::vector<uint8_t>{248, 7, 249, 255}));

    // Not the standard colours: through the table and the quantiser.
    CPicture other(4, 1, 4);
    // One colour in an otherwise black table is enough to leave the direct mapping.
    other.SetColourEntry(7, 0xCC3333);
    other.pBits[0] = 0x77;
    other.pBits[1] = 0x77;
    ASSERT_TRUE(DIBToPicture(other.pHeader, other.pBits, hOut, pHeader, pBits));
    EXPECT_EQ(std::vector<uint8_t>(pBits, pBits + 4), (std::vector<uint8_t>(4, 70)));

    // Five pixels are widened to eight; the last three columns hold 0.
    CPicture eight(5, 1, 8);
    eight.SetColourEntry(3, 0xFFFFFF);
    std::memset(eight.pBits, 3, 5);
    ASSERT_TRUE(DIBToPicture(eight.pHeader, eight.pBits, hOut, pHeader, pBits));
    EXPECT_EQ(DIBWidth(pHeader), 8);
    EXPECT_EQ(std::vector<uint8_t>(pBits, pBits + 8), (std::vector<uint8_t>{255, 255, 255, 255, 255, 0, 0, 0}));
}

TEST(PictureTest, DIBToPictureDimScalesTheColours) {
    CPicture dst(4, 1, 8);
    CPicture rgb(4, 1, 24);
    rgb.Fill24(255, 255, 255);
    // 255 * 0.2 is 51 in each channel, exactly 333333.
    ASSERT_TRUE(DIBToPictureDim(rgb.pHeader, rgb.pBits, dst.pHeader, dst.pBits, 0.2f));
    EXPECT_EQ(dst.Row8(0), std::vector<uint8_t>(4, 67));  // 333333
    // 6633CC doubled is (204, 102, 408): blue is limited and raises red and green by one,
    // (205, 103, 255) quantises to CC66FF. The fourth column lies beyond the source: black.
    CPicture eight(3, 1, 8);
    eight.SetColourEntry(1, 0x6633CC);
    std::memset(eight.pBits, 1, 3);
    std::memset(dst.pBits, 9, 4);
    ASSERT_TRUE(DIBToPictureDim(eight.pHeader, eight.pBits, dst.pHeader, dst.pBits, 2.0f));
    uint8_t n = IndexOfColour(0xCC66FF);
    // Beyond the source this form writes 10, a quantised black, where DIBToPicture fills with 0.
    EXPECT_EQ(dst.Row8(0), (std::vector<uint8_t>{n, n, n, 10}));
}

TEST(PictureTest, DIBToColorAverages) {
    CPicture rgb(2, 1, 24);
    rgb.Set24(0, 0, 255, 255, 255);
    // The mean of 255 and 0 is 127.5, which is rounded up to 128.
    EXPECT_EQ(DIBToColor(rgb.pHeader, rgb.pBits, false), 0x808080u);
    CPicture eight(2, 2, 8);
    eight.SetColourEntry(1, 0x1E140A);  // red 30, green 20, blue 10
    std::memset(eight.pBits, 1, eight.nRow * 2);
    // The result has red in the lowest byte, the reverse of the 0xRRGGBB used for the entries.
    EXPECT_EQ(DIBToColor(eight.pHeader, eight.pBits, false), 30u | 20u << 8 | 10u << 16);
    // With true the picture's own table is ignored and index 1 is read in the program palette,
    // where it is 800000; red in the low byte makes that 0x80.
    EXPECT_EQ(DIBToColor(eight.pHeader, eight.pBits, true), 0x80u);  // entry 1: 800000
    // No pixels, so there is nothing to divide by; the result is 0.
    CPicture empty(0, 3, 24);
    EXPECT_EQ(DIBToColor(empty.pHeader, empty.pBits, false), 0u);
}

// ---- Per-pixel transforms ----

TEST(TransformTest, Scale24PassesExcessOn) {
    struct Case {
        float fFactor;
        uint8_t in[3], out[3];  // red, green, blue
    };
    // Halves round up (21 * 0.5 gives 11), and a channel above 255 hands a small part of its
    // excess to the others: 20 * 2 becomes 41 beside a blue of 400, and 10 * 2 becomes 22 with two
    // channels over. An excess of 1, from 128 * 2, adds nothing.
    for (const Case& c : std::initializer_list<Case>{{2.0f, {10, 20, 200}, {21, 41, 255}},
                                                     {2.0f, {200, 200, 10}, {255, 255, 22}},
                                                     {0.5f, {10, 21, 200}, {5, 11, 100}},
                                                     {1.0f, {1, 2, 3}, {1, 2, 3}},
                                                     {2.0f, {128, 0, 0}, {255, 0, 0}}}) {
        CPicture pic(2, 1, 24);
        pic.Set24(0, 0, c.in[0], c.in[1], c.in[2]);
        // Source and target are the same picture, so scaling in place has to work.
        Scale24(pic.pHeader, pic.pBits, pic.pHeader, pic.pBits, c.fFactor);
        const uint8_t* p = pic.Pixel24(0, 0);
        EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{c.out[0], c.out[1], c.out[2]}))
            << c.fFactor << " " << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]);
    }
    // Only the smaller picture's area is written.
    CPicture src(3, 1, 24), dst(2, 1, 24);
    src.Fill24(10, 10, 10);
    dst.Fill24(1, 1, 1);
    Scale24(src.pHeader, src.pBits, dst.pHeader, dst.pBits, 1.0f);
    EXPECT_EQ(dst.Pixel24(1, 0)[0], 10);
    // Two pixels fill bytes 0 to 5; byte 6 is padding and must not receive the source's third
    // pixel.
    EXPECT_EQ(dst.pBits[6], 0);
}

TEST(TransformTest, DIB8AdjustColorsRecoloursTheRectangleTopDown) {
    CPicture pic(4, 4, 8);
    std::memset(pic.pBits, 255, pic.nRow * 4);
    // The rectangle is left, top, right, bottom, with the last two not included, and its rows
    // count from the top of the picture. Top row 0 is therefore stored row 3, where columns 1 and
    // 2 turn red.
    DIB8AdjustColors(pic.pHeader, pic.pBits, {1, 0, 3, 1}, 255, 0, 0, 1.0f);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(pic.At8(x, y), y == 3 && x >= 1 && x < 3 ? 249 : 255) << x << "," << y;
    // Dimmed by half: white's sum 765 gives f = 0.5 and 808080 is the nearest grey.
    DIB8AdjustColors(pic.pHeader, pic.pBits, {0, 0, 4, 4}, 255, 255, 255, 0.5f);
    EXPECT_EQ(pic.At8(0, 0), GreyTable[384]);
}

struct CFilterPicture : CPicture {
    // A 3 × 3 picture coloured through a copy of the program palette.
    CFilterPicture() : CPicture(3, 3, 8) {
        // Gives the picture real colours: DIBCreate's table is zero, and the filter would see
        // every index as black.
        std::memcpy(pHeader + kDIBHeaderSize, g_PaletteTable.data(), 1024);
    }
};

TEST(TransformTest, ColorFilterKinds) {
    struct Case {
        ColorFilterKind kind;
        uint8_t nCentre, nAround;
        uint8_t nExpectCentre, nExpectAround;
    };
    for (const Case& c : std::initializer_list<Case>{
             // 4 × 255 is 1020, which is 252 modulo 256: a light grey, no white.
             {ColorFilterKind::Edges, 255, 0, 245, 10},
             {ColorFilterKind::Identity, 70, 70, 70, 70},
             {ColorFilterKind::Sharpen, 70, 70, 70, 70},
             {ColorFilterKind::Blur, 255, 0, GreyTable[84], 10}}) {
        CFilterPicture pic;
        std::memset(pic.pBits, c.nAround, pic.nRow * 3);
        pic.At8(1, 1) = c.nCentre;
        ASSERT_TRUE(ColorFilter(c.kind).Apply8(pic.pHeader, pic.pBits));
        EXPECT_EQ(pic.At8(1, 1), c.nExpectCentre) << int(c.kind);
        // In the blur case the corner touches the white centre and still comes out black, so
        // border pixels are not mixed with their neighbours.
        EXPECT_EQ(pic.At8(0, 0), c.nExpectAround) << int(c.kind);
    }
    // The top row of weights reads the stored row before the pixel's.
    CFilterPicture pic;
    pic.At8(1, 0) = 70;
    // All the weight is on the middle of the top row, so the centre must take the colour of (1,
    // 0). Pixel (1, 2) stays black although (1, 1) has just become 70, so a result is not fed into
    // the next row.
    const int weights[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ColorFilter(weights, 1).Apply8(pic.pHeader, pic.pBits));
    EXPECT_EQ(pic.At8(1, 1), 70);
    EXPECT_EQ(pic.At8(1, 2), 10);
}

TEST(TransformTest, SetWidthKeepAspect) {
    struct Case {
        int w, h, nNew, nExpectHeight;
    };
    // The height is cut, not rounded: 10 * 2 / 3 gives 6. Enlarging follows the same rule.
    for (auto [w, h, nNew, nExpectHeight] :
         std::initializer_list<Case>{{640, 480, 320, 240}, {3, 10, 2, 6}, {100, 50, 1000, 500}}) {
        int nWidth = w, nHeight = h;
        // Both sizes are changed in place, hence the copies.
        SetWidthKeepAspect(nWidth, nHeight, nNew);
        EXPECT_EQ(nWidth, nNew);
        EXPECT_EQ(nHeight, nExpectHeight) << w << "x" << h;
    }
}

TEST(TransformTest, BitArrayTest) {
    // A bit's number is row * width + column, with the row passed first, counted from the lowest
    // bit of each byte. Row 3, column 3 at width 4 is bit 15, the top bit of the second byte.
    const uint8_t bits[2] = {0x01, 0x80};
    EXPECT_TRUE(BitArrayTest(bits, 4, 3, 3));  // bit 15
    EXPECT_TRUE(BitArrayTest(bits, 4, 0, 0));
    EXPECT_FALSE(BitArrayTest(bits, 4, 0, 1));
    EXPECT_FALSE(BitArrayTest(bits, 3, 2, 1));  // bit 7
}

TEST(TransformTest, TransparencyMaskRunsOnAcrossRows) {
    // Three rows of 11 pixels, one byte to skip after each: 33 bits.
    std::vector<uint8_t> pixels(3 * 34, 0x40);
    // Finds the k-th pixel, counting on across rows: 33 bytes of pixels and the skipped one make
    // 34 a row.
    auto pixel = [&](int k) { return &pixels[size_t(k / 11) * 34 + (k % 11) * 3]; };
    // This colour is the transparent one: its pixels get a 0 bit, all others a 1.
    auto cyan = [&](int k) { Put24(pixel(k), 0, 255, 255); };
    cyan(32);
    cyan(3);
    cyan(11);
    pixels[33] = 0;  // skipped bytes are no pixels
    // 33 pixels need two words; the third is there to show a write too far. The pattern also shows
    // that old bits are cleared and not merged.
    uint32_t words[3] = {0xAAAAAAAA, 0xAAAAAAAA, 0xAAAAAAAA};
    MakeTransparencyMask24(pixels.data(), 3, 11, 1, words);
    EXPECT_EQ(words[0], ~(1u << 3 | 1u << 11));
    // Pixel 32 is bit 0 of the second word and is transparent; the 31 bits past the last pixel are
    // zero too.
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(words[2], 0xAAAAAAAAu);
    // One step off in a single channel already makes the pixel opaque.
    Put24(pixel(32), 0, 255, 254);
    MakeTransparencyMask24(pixels.data(), 3, 11, 1, words);
    EXPECT_EQ(words[1], 1u);
}

// ---- The work buffer ----

TEST(WorkBufferTest, OneHolderAtATimeAndGrowOnly) {
    // While this lease lives, a second request gets an empty one instead of waiting, so callers
    // have to test what they receive.
    CWorkBufferLease first = AcquireWorkBuffer(100);
    ASSERT_TRUE(first);
    EXPECT_FALSE(AcquireWorkBuffer(10));
    std::memset(first.Data(), 1, 100);
    first = {};
    CWorkBufferLease bigger = AcquireWorkBuffer(1 << 20);
    ASSERT_TRUE(bigger);
    // Writing the full size lets a memory checker notice a buffer that did not grow.
    std::memset(bigger.Data(), 2, 1 << 20);
    uint8_t* pData = bigger.Data();
    // Moving hands over the same buffer and empties the old lease, which then has nothing left to
    // release.
    CWorkBufferLease moved = std::move(bigger);
    EXPECT_FALSE(bigger);
    EXPECT_EQ(moved.Data(), pData);
    moved = {};
    CWorkBufferLease smaller = AcquireWorkBuffer(10);
    // A smaller request gets the grown buffer at the same address; it does not shrink.
    EXPECT_EQ(smaller.Data(), pData);
}

TEST(WorkBufferTest, ExitStepFreesItUnlessLeased) {
    // Registers the step that frees the buffer when ProgramExit runs.
    ImageConvInit();
    CWorkBufferLease held = AcquireWorkBuffer(4096);
    ASSERT_TRUE(held);
    ProgramExit();  // a lease still out: the buffer stays (the sanitizer sees a use after free)
    std::memset(held.Data(), 3, 4096);
    held = {};
    // The exit above has used up the registration, so it has to be made again.
    ImageConvInit();
    ImageConvInit();  // registered twice, runs once
    ProgramExit();
    EXPECT_TRUE(FreeWorkBuffer());  // nothing left to free, nothing held
    CWorkBufferLease again = AcquireWorkBuffer(16);
    ASSERT_TRUE(again);
    // FreeWorkBuffer reports false as long as someone holds a lease, and leaves the buffer to
    // them.
    EXPECT_FALSE(FreeWorkBuffer());
}

TEST(WorkBufferTest, ThreadsNeverShareIt) {
    std::atomic<int> nHolders{0}, nMaxHolders{0}, nTaken{0};
    auto run = [&] {
        for (int i = 0; i < 20000; ++i) {
            CWorkBufferLease lease = AcquireWorkBuffer(64);
            // Another thread has the buffer; the round is simply skipped, so the number of
            // successful ones varies from run to run.
            if (!lease) continue;
            int n = ++nHolders;
            int nMax = nMaxHolders.load();
            // Raises the maximum without a lock. If another thread changed it first, the exchange
            // fails and loads the new value into nMax, and the loop ends once that is no smaller
            // than n.
            while (n > nMax && !nMaxHolders.compare_exchange_weak(nMax, n)) {}
            ++nTaken;
            // The count drops before the lease is released at the end of the round. The other way
            // round, a new holder could be counted together with this one and the maximum would
            // wrongly reach 2.
            --nHolders;
        }
    };
    std::thread a(run), b(run), c(run);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(nMaxHolders.load(), 1);
    // Guards against a run in which no thread got the buffer at all.
    EXPECT_GT(nTaken.load(), 0);
}

}  // namespace
