// Component bitmaps: the ".VTG" loader over a fixture written by another implementation
// (tests/fixtures/make_vtg.py), and the masked stamp, code by code and edge by edge.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actors/model/ComponentBitmaps.h"
#include "actors/model/tests/PartMeshTestUtil.h"
#include "scene/ResCache.h"
#include "testsupport/TempFolder.h"

namespace {

// Checks the VTG loader and the blit that stamps a component onto a 16-bit image through a 4-bit
// mask. The fixture is a zlib stream holding a header and then, for each image, a length-prefixed
// JPEG and a length-prefixed mask; the failure cases inflate it, damage one spot and deflate it
// again. DIB rows lie bottom-up in memory, so some helpers convert a y counted from the top, while
// At takes the memory row as it is. The stamp tests mostly fill a mask with one repeated code and
// read the destination pixels back.
std::string FixturePath() { return std::string(TESS_ACTORS_FIXTURES) + "/two_components.vtg"; }

// A missing fixture gives an empty vector, which then fails the zlib check in Inflate.
std::vector<uint8_t> ReadFixture() {
    std::ifstream in(FixturePath(), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& in) {
    // The buffer is fixed at 64 KiB; a fixture that inflates to more makes uncompress report an
    // error instead of Z_OK.
    std::vector<uint8_t> out(1 << 16);
    // Goes in as the capacity and comes back as the number of bytes produced, to which the buffer
    // is then cut. Deflate uses its size the same way.
    uLongf nOut = out.size();
    EXPECT_EQ(uncompress(out.data(), &nOut, in.data(), in.size()), Z_OK);
    out.resize(nOut);
    return out;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& in) {
    // compressBound gives the worst-case size, so compress can't run out of room even when the
    // data grows.
    std::vector<uint8_t> out(compressBound(in.size()));
    uLongf nOut = out.size();
    EXPECT_EQ(compress(out.data(), &nOut, in.data(), in.size()), Z_OK);
    out.resize(nOut);
    return out;
}

// The 5-6-5 pixel at (x, y) from the top of a 16-bit DIB, as 8-bit channels.
std::array<int, 3> Pixel(const DIBHandle& hDIB, int x, int y) {
    const uint8_t* p = hDIB.Lock();
    // With a height of 4, the top line y = 0 is memory row 3 and y = 3 is row 0.
    size_t nRow = size_t(DIBHeight(p) - 1 - y);
    uint16_t w = dib::Get16(DIBBits(p) + nRow * DIBRowBytes(DIBWidth(p), 16) + 2 * x);
    return {Red565(w), Green565(w), Blue565(w)};
}

// The nibble at (x, y) from the top of a 4-bit mask block.
int MaskAt(const std::vector<uint8_t>& mask, int x, int y) {
    const uint8_t* p = mask.data();
    size_t nRow = size_t(DIBHeight(p) - 1 - y);
    uint8_t b = DIBBits(p)[nRow * DIBRowBytes(DIBWidth(p), 4) + x / 2];
    // Two pixels share a byte, the left one in the high half: x = 4 and x = 5 both lie in byte 2,
    // high and low nibble.
    return x % 2 ? b & 0xF : b >> 4;
}

void ExpectClose(std::array<int, 3> got, std::array<int, 3> want) {
    // The tolerance absorbs the loss from JPEG coding and from cutting the channels to 5 or 6
    // bits.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 24) << "channel " << i;
}

TEST(ComponentBitmapsTest, LoadsBothImagesWithMasksAndHeaderWords) {
    std::vector<CComponentImage> images;
    // Starts at a value that the loader can't mean as a count, so a pass proves it was written.
    int32_t nCount = -1;
    VTGHeaderWords words{};
    ASSERT_EQ(LoadVTGFile(FixturePath().c_str(), 16, 8, &images, &nCount, &words), 0);
    EXPECT_EQ(nCount, 2);
    ASSERT_EQ(images.size(), 2u);
    // The seven values all differ, so two swapped words would be noticed.
    EXPECT_EQ(words, (VTGHeaderWords{0xA1, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6}));

    const uint8_t* p0 = images[0].hPicture.Lock();
    EXPECT_EQ(DIBBitCount(p0), 16);
    EXPECT_EQ(DIBWidth(p0), 8);
    EXPECT_EQ(DIBHeight(p0), 4);
    // The four samples lie near different corners and differ in colour, so a picture flipped in
    // either direction fails.
    ExpectClose(Pixel(images[0].hPicture, 0, 0), {255, 0, 0});
    ExpectClose(Pixel(images[0].hPicture, 7, 0), {0, 255, 0});
    ExpectClose(Pixel(images[0].hPicture, 1, 3), {0, 0, 255});
    ExpectClose(Pixel(images[0].hPicture, 6, 3), {255, 255, 255});
    EXPECT_EQ(DIBBitCount(images[0].mask.data()), 4);
    // Codes run on along each line and wrap at 16: (5, 1) gives 13 and so does (5, 3), from 29.
    // Neighbouring codes differ, which exposes swapped nibbles.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(MaskAt(images[0].mask, x, y), (x + 8 * y) % 16);

    EXPECT_EQ(DIBWidth(images[1].hPicture.Lock()), 4);
    EXPECT_EQ(DIBHeight(images[1].hPicture.Lock()), 2);
    ExpectClose(Pixel(images[1].hPicture, 3, 1), {128, 128, 128});
    EXPECT_EQ(MaskAt(images[1].mask, 3, 1), 15);

    // 24 bits on request.
    images.clear();
    ASSERT_EQ(LoadVTGFile(FixturePath().c_str(), 24, 8, &images, &nCount, nullptr), 0);
    EXPECT_EQ(DIBBitCount(images[1].hPicture.Lock()), 24);
}

TEST(ComponentBitmapsTest, MaximumOneGivesTheFirstImageOnly) {
    std::vector<CComponentImage> images;
    int32_t nCount = -1;
    ASSERT_EQ(LoadVTGFile(FixturePath().c_str(), 16, 1, &images, &nCount, nullptr), 0);
    // The count is that of the images delivered, not of the two in the file.
    EXPECT_EQ(nCount, 1);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(DIBWidth(images[0].hPicture.Lock()), 8);

    CComponentImage image;
    ASSERT_TRUE(LoadVTGComponent(FixturePath().c_str(), image));
    // Width 8 identifies the first image; the second is 4 wide.
    EXPECT_EQ(DIBWidth(image.hPicture.Lock()), 8);
    EXPECT_FALSE(image.mask.empty());
}

TEST(ComponentBitmapsTest, RefusesBadFilesWithTheirCodes) {
    std::vector<uint8_t> content = Inflate(ReadFixture());
    ASSERT_EQ(std::memcmp(content.data(), "VTG ", 4), 0);
    // The second image's JPEG length sits behind the first image and its mask.
    size_t nFirst = dib::Get32(content.data() + kVTGHeaderSize);
    size_t nFirstMask = dib::Get32(content.data() + kVTGHeaderSize + 4 + nFirst);
    // The 8 covers the two 4-byte length fields, of the first JPEG and of its mask.
    size_t nSecond = kVTGHeaderSize + 8 + nFirst + nFirstMask;
    // Makes sure that the cut 40 bytes into the second image really removes something.
    ASSERT_LT(nSecond + 40, content.size());

    std::vector<uint8_t> badMagic = content;
    badMagic[0] = 'X';
    std::vector<uint8_t> cut(content.begin(), content.begin() + nSecond + 40);
    // Long enough to keep the magic, so the failure comes from the header ending early.
    std::vector<uint8_t> cutHeader(content.begin(), content.begin() + 30);
    std::vector<uint8_t> notZlib = {'V', 'T', 'G', ' ', 1, 2, 3, 4};
    std::vector<uint8_t> cutStream = ReadFixture();
    cutStream.resize(cutStream.size() / 2);
    // A length that claims more than the file holds.
    std::vector<uint8_t> longLength = content;
    // Added to an offset in 32 bits, such a length would wrap: 100 + 0xFFFFFFF0 gives 84. The
    // loader has to refuse it rather than arrive at a position inside the file.
    dib::Put32(longLength.data() + nSecond, 0xFFFFFFF0u);

    struct Case {
        const char* pszName;
        std::vector<uint8_t> file;
        int32_t nResult;
        int32_t nCount;
    };
    // A broken zlib stream or a wrong magic gives E_FAIL; content that inflates well but ends too
    // early gives E_ACCESSDENIED. Images read completely before the failure are kept, hence the
    // count of 1 in the last two cases.
    for (const Case& c :
         {Case{"not zlib", notZlib, E_FAIL, 0}, Case{"stream cut", cutStream, E_FAIL, 0},
          Case{"bad magic", Deflate(badMagic), E_FAIL, 0},
          Case{"header cut", Deflate(cutHeader), E_ACCESSDENIED, 0},
          Case{"second image cut", Deflate(cut), E_ACCESSDENIED, 1},
          Case{"length too long", Deflate(longLength), E_ACCESSDENIED, 1}}) {
        SCOPED_TRACE(c.pszName);
        std::vector<CComponentImage> images;
        int32_t nCount = -1;
        EXPECT_EQ(LoadVTGImage(c.file, 16, 8, &images, &nCount, nullptr), c.nResult);
        EXPECT_EQ(nCount, c.nCount);
        EXPECT_EQ(images.size(), size_t(c.nCount));
    }

    // A null path is told apart from a file that can't be found. Both calls pass null for the
    // outputs.
    EXPECT_EQ(LoadVTGFile(nullptr, 16, 1, nullptr, nullptr, nullptr), E_INVALIDARG);
    testsupport::CTempFolder tmp("vtg");
    EXPECT_EQ(LoadVTGFile((tmp.Path() / "absent.vtg").c_str(), 16, 1, nullptr, nullptr, nullptr),
              E_FAIL);
}

TEST(ComponentBitmapsTest, HasVTGExtensionWantsANameBeforeTheDot) {
    struct Case {
        const char* pszName;
        bool bHas;
    };
    // The extension matches in either case, must end the name, and needs at least one character
    // before its dot.
    for (auto [pszName, bHas] :
         {Case{"a.VTG", true}, Case{"Hat.vtg", true}, Case{".VTG", false}, Case{"a.VTGX", false},
          Case{"a.JPG", false}, Case{nullptr, false}}) {
        SCOPED_TRACE(pszName ? pszName : "null");
        EXPECT_EQ(HasVTGExtension(pszName), bHas);
    }
}

// ---- the masked stamp ----

DIBHandle Filled(int nWidth, int nHeight, uint16_t nPixel) {
    return partmeshtest::Filled16(nWidth, nHeight, nPixel);
}

// Returns header and bits in one block, because the blit reads the mask's size and depth from that
// header. Depths other than 4 serve the refusal test.
std::vector<uint8_t> Mask(int nWidth, int nHeight, int nNibble, int nBits = 4) {
    DIBHandle h = DIBCreate(nWidth, nHeight, nBits);
    uint8_t* pBits = DIBBits(h.Lock());
    // This is a byte count over all rows, padding included: a 4-bit mask of 4 × 2 has 2 bytes of
    // pixels a row, padded to 4, so 8 in all.
    size_t nRows = DIBRowBytes(nWidth, nBits) * nHeight;
    // The code goes into both halves of the byte, 4 giving 0x44, so each pixel gets it whatever
    // its column.
    std::memset(pBits, nNibble << 4 | nNibble, nRows);
    return std::vector<uint8_t>(h.Lock(), h.Lock() + h.Size());
}

uint16_t At(const DIBHandle& h, int nMemRow, int x) {
    const uint8_t* p = h.Lock();
    return dib::Get16(DIBBits(p) + nMemRow * DIBRowBytes(DIBWidth(p), 16) + 2 * x);
}

int Stamp(DIBHandle& hDst, const DIBHandle& hSrc, const std::vector<uint8_t>& mask, int x, int y,
          const ComponentColours& colours) {
    return BlitComponentMasked(DIBBits(hDst.Lock()), hDst.Lock(), DIBBits(hSrc.Lock()), hSrc.Lock(),
                               mask, x, y, colours);
}

// Nothing is masked off, so red and blue must stay within 31 and green within 63. P(20, 40, 10) is
// 0xA50A.
constexpr uint16_t P(unsigned r, unsigned g, unsigned b) { return uint16_t(r << 11 | g << 5 | b); }

TEST(ComponentBitmapsTest, EveryMaskCodeGivesItsPixel) {
    // d = (20, 40, 10), s = (6, 63, 30) or (6, 31, 30); colours: 0 green-blue, 2 pure red,
    // the others distinct.
    constexpr uint16_t d = P(20, 40, 10);
    // The low byte is red and the third is blue: 0x00FF8000 has red 0, green 0x80 and blue 0xFF,
    // which in 5-6-5 is (0, 32, 31).
    ComponentColours colours = {0x00FF8000, 0x00102030, 0x000000FF, 0x00FFFFFF,
                                0x00808080, 0x00400000, 0x00004000, 0x00000040};
    struct Case {
        int m;
        uint16_t s;
        uint16_t want;
    };
    // Codes 0, 1, 5 and 6 keep the destination, 4 halves it and 15 copies the source. Codes 7 to
    // 14 take colours 0 to 7 and use the source's green as brightness, scaled by (G + 1) / 64 and
    // truncated: code 9 with green 31 gives red 31 × 32 / 64 = 15. Code 3 also shades colour 0,
    // but over a narrower range.
    const Case cases[] = {
        {0, P(6, 63, 30), d},
        {1, P(6, 63, 30), d},
        {2, P(6, 63, 30), P(13, 51, 20)},  // channel means, truncated
        {3, P(6, 63, 30), P(0, 26, 25)},   // colour 0 (0, 32, 31) × 52 / 64
        {3, P(6, 31, 30), P(0, 18, 17)},   // × 36 / 64
        {4, P(6, 63, 30), P(10, 20, 5)},
        {5, P(6, 63, 30), d},
        {6, P(6, 63, 30), d},
        {7, P(6, 63, 30), P(0, 32, 31)},  // colour 0 at full green
        {8, P(6, 63, 30), P(6, 8, 2)},    // 0x102030 is blue 0x10, red 0x30
        {9, P(6, 63, 30), P(31, 0, 0)},   // pure red, G(s) 63
        {9, P(6, 31, 30), P(15, 0, 0)},   // pure red, G(s) 31
        {10, P(6, 63, 30), P(31, 63, 31)},
        {11, P(6, 15, 30), P(4, 8, 4)},  // (16, 32, 16) × 16 / 64
        {12, P(6, 63, 30), P(0, 0, 8)},
        {13, P(6, 63, 30), P(0, 16, 0)},
        {14, P(6, 63, 30), P(8, 0, 0)},
        {15, P(6, 63, 30), P(6, 63, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m);
        DIBHandle hDst = Filled(1, 1, d);
        DIBHandle hSrc = Filled(1, 1, c.s);
        ASSERT_EQ(Stamp(hDst, hSrc, Mask(1, 1, c.m), 0, 0, colours), 1);
        EXPECT_EQ(At(hDst, 0, 0), c.want);
    }
}

TEST(ComponentBitmapsTest, NibbleFourHalvesWhite) {
    DIBHandle hDst = Filled(2, 1, 0xFFFF);
    DIBHandle hSrc = Filled(2, 1, 0);
    ASSERT_EQ(Stamp(hDst, hSrc, Mask(2, 1, 4), 0, 0, {}), 1);
    // Each channel is halved on its own. Shifting the whole word would give 0x7FFF, where bits
    // have slipped into the next channel and green reads 63. Column 1 also covers the low nibble.
    EXPECT_EQ(At(hDst, 0, 1), P(15, 31, 15));
}

TEST(ComponentBitmapsTest, PlacesBottomUpRowsAndReadsHighNibbleFirst) {
    // A 4 × 2 component at (1, 1) of an 8 × 4 image: its top line is picture row 1, its bottom
    // line picture row 2, i.e. memory rows 2 and 1.
    DIBHandle hDst = Filled(8, 4, 0);
    DIBHandle hSrc = DIBCreate(4, 2, 16);
    // Each pixel gets its own value, 0x101 to 0x104 in memory row 0 and 0x201 to 0x204 in row 1,
    // so a shifted or flipped stamp can't pass.
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 4; ++k)
            dib::Put16(DIBBits(hSrc.Lock()) + row * DIBRowBytes(4, 16) + 2 * k,
                       uint16_t(0x100 * (row + 1) + k + 1));
    std::vector<uint8_t> mask = Mask(4, 2, 15);
    DIBBits(mask.data())[0] = 0xF0;  // memory row 0: pixel 0 copies, pixel 1 keeps
    ASSERT_EQ(Stamp(hDst, hSrc, mask, 1, 1, {}), 1);
    for (int memRow = 0; memRow < 4; ++memRow)
        for (int x = 0; x < 8; ++x) {
            SCOPED_TRACE(testing::Message() << memRow << "," << x);
            uint16_t want = 0;
            // Placed at x = 1 and memory row 1, source pixel k = 0 of row 0, value 0x101, lands
            // where memRow and x are both 1, so the expected value follows from the destination
            // position.
            if (memRow >= 1 && memRow <= 2 && x >= 1 && x <= 4) want = uint16_t(0x100 * memRow + x);
            if (memRow == 1 && x == 2) want = 0;
            EXPECT_EQ(At(hDst, memRow, x), want);
        }
}

TEST(ComponentBitmapsTest, RefusesWhatDoesNotFitAndDrawsNothing) {
    DIBHandle hSrc = Filled(4, 2, 0xFFFF);
    struct Case {
        const char* pszName;
        int x, y;
        std::vector<uint8_t> mask;
        DIBHandle hSrc;
    };
    std::vector<Case> cases;
    // The destination is 8 × 4, so x = 5 plus width 4 reaches 9; in the next case y = 3 plus
    // height 2 reaches 5.
    cases.push_back({"one past the right edge", 5, 0, Mask(4, 2, 15), Filled(4, 2, 0xFFFF)});
    cases.push_back({"one past the bottom", 0, 3, Mask(4, 2, 15), Filled(4, 2, 0xFFFF)});
    cases.push_back({"x = -1", -1, 0, Mask(4, 2, 15), Filled(4, 2, 0xFFFF)});
    cases.push_back({"y = -1", 0, -1, Mask(4, 2, 15), Filled(4, 2, 0xFFFF)});
    cases.push_back({"mask of 8 bits", 0, 0, Mask(4, 2, 15, 8), Filled(4, 2, 0xFFFF)});
    cases.push_back({"mask too narrow", 0, 0, Mask(3, 2, 15), Filled(4, 2, 0xFFFF)});
    cases.push_back({"mask too low", 0, 0, Mask(4, 1, 15), Filled(4, 2, 0xFFFF)});
    cases.push_back({"mask cut short", 0, 0, Mask(4, 2, 15), Filled(4, 2, 0xFFFF)});
    // One byte less than the mask's own header calls for.
    cases.back().mask.resize(cases.back().mask.size() - 1);
    cases.push_back({"no mask", 0, 0, {}, Filled(4, 2, 0xFFFF)});
    cases.push_back({"component of 24 bits", 0, 0, Mask(4, 2, 15), DIBCreate(4, 2, 24)});
    for (Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        DIBHandle hDst = Filled(8, 4, 0);
        EXPECT_EQ(Stamp(hDst, c.hSrc, c.mask, c.x, c.y, {}), 0);
        // The usual source here is white and its mask copies, so even a partly drawn stamp would
        // leave a non-zero pixel.
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(At(hDst, row, x), 0);
    }
    // Exactly at the corner fits.
    DIBHandle hDst = Filled(8, 4, 0);
    EXPECT_EQ(Stamp(hDst, hSrc, Mask(4, 2, 15), 4, 2, {}), 1);
    // 4 + 4 = 8 and 2 + 2 = 4 touch both limits exactly; the bottom right pixel is column 7 of
    // memory row 0.
    EXPECT_EQ(At(hDst, 0, 7), 0xFFFF);
}

}  // namespace
