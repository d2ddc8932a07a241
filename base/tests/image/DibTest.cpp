/*
 * Checks DIB blocks in memory, their way to and from BMP files, and how the two agree with an
 * independent reader. A block made by PatternDIB has known bytes in its colour table and pixels;
 * it goes through DIBSave and DIBLoad and is then compared whole, as a string from Block. Prepared
 * fixture files cover damaged input and header forms that the save path doesn't produce. Header
 * fields are often read and patched by raw offset: an offset in the block is 14 less than in the
 * file, whose file header comes first. Loading fills in the colours-used field, so tests with a
 * colour table even that field out before they compare.
 */
#include "base/image/Dib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "testsupport/TempFolder.h"

namespace {

using dib::Get16;
using dib::Get32;
using dib::Put32;

std::string Fixture(const std::string& strName) {
    return std::string(TESS_BASE_FIXTURES) + "/dib/" + strName;
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, which callers use to notice a missing fixture.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be read back at once.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Block(const DIBHandle& h) {
    // Copies the whole block, header, table and pixels, so the string stays valid after the handle
    // changes. An empty handle gives an empty string.
    return h ? std::string(reinterpret_cast<const char*>(h.Lock()), h.Size()) : std::string();
}

// A DIB whose colour table and pixel bytes follow a pattern, so that every byte is checked.
DIBHandle PatternDIB(int nWidth, int nHeight, int nBits) {
    DIBHandle h = DIBCreate(nWidth, nHeight, nBits);
    uint8_t* p = h.Lock();
    // Entries are four bytes, stored blue, green, red and a spare byte that keeps its 0. Above 8
    // bits there is no table to fill, and the masks of a 16-bit block must stay as DIBCreate wrote
    // them.
    if (nBits <= 8)
        for (uint32_t i = 0; i < DIBNumColors(p); ++i)
            Put24(p + kDIBHeaderSize + 4 * i, uint8_t(i * 3), uint8_t(255 - i), uint8_t(i * 7));
    uint8_t* pBits = DIBBits(p);
    // Runs to the end of the block, so row padding gets the pattern too and a save or load that
    // drops it is noticed. As 37 is odd, 256 consecutive bytes are all different: 11, 48, 85 and
    // so on.
    for (size_t i = 0; pBits + i < p + h.Size(); ++i) pBits[i] = uint8_t(i * 37 + 11);
    return h;
}

// ---- Layout ----

TEST(DibLayout, CreateTable) {
    // nAsked is the bit count handed to DIBCreate and nBits the one it settles on: 12 becomes 16,
    // 17 becomes 24, 2 becomes 4 and 0 becomes 1.
    struct Case {
        int nWidth, nHeight, nAsked;
        int nBits;
        uint32_t nCompression, nRowBytes, nPalette, nColours;
    };
    for (const Case& c : std::initializer_list<Case>{
             {3, 2, 32, 4, BI_RGB, 4, 64, 16},           // above 24 falls back to 4
             {3, 2, 25, 4, BI_RGB, 4, 64, 16},
             {3, 2, 12, 16, BI_BITFIELDS, 8, 12, 0},     // width 3: 8-byte rows, pixels at 52
             {3, 2, 16, 16, BI_BITFIELDS, 8, 12, 0},
             {3, 2, 17, 24, BI_RGB, 12, 0, 0},
             {3, 2, 24, 24, BI_RGB, 12, 0, 0},           // no colour part
             {9, 1, 0, 1, BI_RGB, 4, 8, 2},
             {9, 1, 2, 4, BI_RGB, 8, 64, 16},
             {5, 3, 8, 8, BI_RGB, 8, 1024, 256},
             {0, 0, 24, 24, BI_RGB, 0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight) + " asked " +
                     std::to_string(c.nAsked));
        DIBHandle h = DIBCreate(c.nWidth, c.nHeight, c.nAsked);
        ASSERT_TRUE(h);
        const uint8_t* p = h.Lock();
        CDIBInfoHeader bi = CDIBInfoHeader::Read(p);
        EXPECT_EQ(bi.biSize, 40u);
        EXPECT_EQ(bi.biWidth, c.nWidth);
        EXPECT_EQ(bi.biHeight, c.nHeight);
        EXPECT_EQ(bi.biPlanes, 1);
        EXPECT_EQ(bi.biBitCount, c.nBits);
        EXPECT_EQ(bi.biCompression, c.nCompression);
        EXPECT_EQ(bi.biSizeImage, 0u);
        EXPECT_EQ(bi.biClrUsed, 0u);
        // Rows are rounded up to four bytes: three 24-bit pixels are 9 bytes and take 12, nine
        // 1-bit pixels are 2 bytes and take 4.
        EXPECT_EQ(DIBRowBytes(c.nWidth, c.nBits), c.nRowBytes);
        EXPECT_EQ(DIBPaletteSize(p), c.nPalette);
        EXPECT_EQ(DIBNumColors(p), c.nColours);
        EXPECT_EQ(DIBBits(p) - p, 40 + ptrdiff_t(c.nPalette));
        // Header, colour part and rows make up the whole block. For 3 x 2 at 16 bits that is 40 +
        // 12 + 8 × 2 = 68 bytes.
        EXPECT_EQ(h.Size(), 40 + c.nPalette + c.nRowBytes * uint32_t(c.nHeight));
        EXPECT_TRUE(DIBHolds(h));
        std::string rest(reinterpret_cast<const char*>(p) + 40, h.Size() - 40);
        // The colour part of a 16-bit block is three channel masks, red, green, blue, instead of a
        // table. They are cut out here so that the rest can be compared with zeros.
        if (c.nBits == 16) {
            EXPECT_EQ(Get32(p + 40), 0xF800u);
            EXPECT_EQ(Get32(p + 44), 0x07E0u);
            EXPECT_EQ(Get32(p + 48), 0x001Fu);
            rest.erase(0, 12);
        }
        EXPECT_EQ(rest, std::string(rest.size(), '\0'));  // black table, black pixels
    }
    // A zero size is accepted, as the last case above shows; a negative one gives an empty handle.
    EXPECT_FALSE(DIBCreate(-1, 2, 24));
    EXPECT_FALSE(DIBCreate(2, -1, 24));
}

TEST(DibLayout, ColoursUsedWinsBehindTheLongHeader) {
    struct Case {
        int nBits;
        uint32_t nColours, nPalette;
    };
    for (const Case& c : std::initializer_list<Case>{{8, 5, 20}, {24, 5, 20}, {16, 5, 12}}) {
        SCOPED_TRACE(c.nBits);
        DIBHandle h = DIBCreate(2, 2, c.nBits);
        uint8_t* p = h.Lock();
        // Offset 32 is the colours-used field. Once it isn't 0 it replaces the count that follows
        // from the bit depth: 5 entries of 4 bytes make 20. At 16 bits the count is answered as 5,
        // but the colour part stays the 12 bytes of masks.
        Put32(p + 32, 5);
        EXPECT_EQ(DIBNumColors(p), c.nColours);
        EXPECT_EQ(DIBPaletteSize(p), c.nPalette);
        EXPECT_EQ(DIBBits(p) - p, 40 + ptrdiff_t(c.nPalette));
    }
}

TEST(DibLayout, CoreHeaderIsRead) {
    // size 12, then u16 width, height, planes, bits; 3-byte colour entries.
    const uint8_t core[12] = {12, 0, 0, 0, 7, 0, 3, 0, 1, 0, 8, 0};
    // The 16-bit fields of this header sit at offsets 4, 6, 8 and 10, so reading them with the
    // long header's offsets would give other values.
    EXPECT_EQ(DIBWidth(core), 7);
    EXPECT_EQ(DIBHeight(core), 3);
    EXPECT_EQ(DIBBitCount(core), 8);
    EXPECT_EQ(DIBNumColors(core), 256u);
    // 256 entries of three bytes each, against four behind the long header; the pixels follow
    // directly at 12 + 768 = 780.
    EXPECT_EQ(DIBPaletteSize(core), 768u);
    EXPECT_EQ(DIBBits(core) - core, 12 + 768);
}

TEST(DibLayout, FreeAndMove) {
    DIBHandle none;
    DIBFree(none);  // ignored
    EXPECT_FALSE(none);
    DIBHandle h = DIBCreate(2, 2, 24);
    DIBHandle moved = std::move(h);
    // A moved-from handle answers like an empty one, so exactly one handle holds the block.
    EXPECT_FALSE(h);
    EXPECT_EQ(h.Size(), 0u);
    EXPECT_TRUE(moved);
    // Freeing also empties the handle that was passed in; Lock then gives null instead of a stale
    // pointer.
    DIBFree(moved);
    EXPECT_FALSE(moved);
    EXPECT_EQ(moved.Lock(), nullptr);
}

TEST(DibLayout, PixelFormats) {
    struct Case {
        uint8_t r, g, b;
        uint16_t nPacked;
    };
    for (const Case& c : std::initializer_list<Case>{
             {255, 255, 255, 0xFFFF}, {7, 3, 7, 0x0000}, {8, 4, 8, 0x0821},
             {0xF8, 0, 0, 0xF800}, {0, 0xFC, 0, 0x07E0}, {0, 0, 0xFF, 0x001F}, {15, 7, 15, 0x0821}}) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        // Packing drops the low bits of a channel, three for red and blue and two for green,
        // without rounding. So 15, 7, 15 packs like 8, 4, 8: 1 << 11 | 1 << 5 | 1 = 0x0821.
        EXPECT_EQ(Pack565(c.r, c.g, c.b), c.nPacked);
        // Unpacking puts a field back into the high bits and leaves the low ones 0, so full red
        // comes back as 0xF8, not 0xFF.
        EXPECT_EQ(Red565(c.nPacked), c.r & 0xF8);
        EXPECT_EQ(Green565(c.nPacked), c.g & 0xFC);
        EXPECT_EQ(Blue565(c.nPacked), c.b & 0xF8);
    }
    uint8_t px[3];
    Put24(px, 1, 2, 3);
    EXPECT_EQ(px[0], 3);  // blue first
    EXPECT_EQ(px[2], 1);
}

// ---- Files ----

class DibFileTest : public ::testing::Test {
protected:
    std::string Path(const std::string& strName) { return (m_tmp.Path() / strName).string(); }
    // Each test gets its own fixture object and with it its own folder, so file names can repeat
    // between tests.
    testsupport::CTempFolder m_tmp{"dib"};
    // Stands in for the toolkit while a test runs; WaitCursorAroundLoads hooks into it to see the
    // busy cursor calls.
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

TEST_F(DibFileTest, SixteenBitFileLayout) {
    DIBHandle h = PatternDIB(3, 2, 16);
    ASSERT_EQ(DIBSave(h, Path("a.bmp").c_str()), 1);
    std::string file = ReadBytes(Path("a.bmp"));
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    // 14 bytes of file header, 40 of information header and 12 of masks put the pixels at 66; two
    // rows of 8 bytes follow.
    ASSERT_EQ(file.size(), 66u + 16);
    EXPECT_EQ(file.substr(0, 2), "BM");
    EXPECT_EQ(Get32(p + 2), 66u + 16);
    EXPECT_EQ(Get32(p + 6), 0u);
    EXPECT_EQ(Get32(p + 10), 66u);
    // Saving changes the block it is given, at offset 20. The comparison below relies on that: the
    // file and the block then hold the same size field.
    EXPECT_EQ(Get32(h.Lock() + 20), 16u);  // the image size is written back
    EXPECT_EQ(file.substr(14), Block(h));

    DIBHandle loaded = DIBLoad(Path("a.bmp").c_str(), false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(Block(loaded), Block(h));
    EXPECT_EQ(DIBBits(loaded.Lock()) - loaded.Lock(), 52);
}

TEST_F(DibFileTest, RoundTripOfEveryBitCount) {
    for (int nBits : {1, 4, 8, 16, 24}) {
        SCOPED_TRACE(nBits);
        DIBHandle h = PatternDIB(5, 3, nBits);
        std::string strPath = Path("b" + std::to_string(nBits) + ".bmp");
        ASSERT_EQ(DIBSave(h, strPath.c_str()), 1);
        DIBHandle loaded = DIBLoad(strPath.c_str(), false);
        ASSERT_TRUE(loaded);
        // The file is the file header followed by the block, with nothing between or behind.
        EXPECT_EQ(ReadBytes(strPath).size(), 14 + h.Size());
        // Reading states the table's length in colours-used; all else is as saved.
        EXPECT_EQ(Get32(loaded.Lock() + 32), nBits <= 8 ? 1u << nBits : 0u);
        // The saved block still has 0 in this field, so the loaded one is set back before the two
        // are compared whole.
        Put32(loaded.Lock() + 32, 0);
        EXPECT_EQ(Block(loaded), Block(h));
    }
}

TEST_F(DibFileTest, WindowsStylePathsReachTheSameFile) {
    DIBHandle h = PatternDIB(2, 2, 24);
    std::string strWin = Path("Pic.bmp");
    for (char& ch : strWin)
        if (ch == '/') ch = '\\';
    // The path now starts with a slash followed by a backslash.
    strWin.insert(0, "/");  // stays a host path; backslashes separate
    ASSERT_EQ(DIBSave(h, strWin.c_str()), 1);
    // The name differs in case from the one saved, so the lookup has to ignore case as well.
    EXPECT_TRUE(DIBLoad(Path("pic.BMP").c_str(), false));
}

TEST_F(DibFileTest, RefusesFilesOfOtherKinds) {
    std::string good = ReadBytes(Fixture("valid_bits24.bmp"));
    // Without the fixture the cut strings below would be empty or throw, and the refusals would
    // prove nothing.
    ASSERT_FALSE(good.empty());
    for (const auto& [name, bytes] : std::initializer_list<std::pair<const char*, std::string>>{
             {"empty", ""},
             {"13 bytes", good.substr(0, 13)},
             {"file header only", good.substr(0, 14)},
             {"information header cut", good.substr(0, 14 + 39)},
             {"no BM", "XY" + good.substr(2)}}) {
        SCOPED_TRACE(name);
        std::istringstream in(bytes);
        EXPECT_FALSE(DIBReadFile(in));
    }
    EXPECT_FALSE(DIBLoad(Path("missing.bmp").c_str(), false));
    EXPECT_FALSE(DIBLoad(nullptr, false));
}

// A picture inside a larger file: offsets count from where its file header starts.
TEST_F(DibFileTest, ReadsFromTheStreamPosition) {
    std::string bmp = ReadBytes(Fixture("valid_bits24.bmp"));
    std::istringstream in("junk..." + bmp);
    // Skips the seven junk characters. A reader that took the pixel offset from the start of the
    // stream would land seven bytes too early and the comparison below would fail.
    in.seekg(7);
    DIBHandle h = DIBReadFile(in);
    ASSERT_TRUE(h);
    EXPECT_EQ(Block(h), bmp.substr(14));
}

// Every refusal of a hostile file: null, and (under the sanitizers) no read or allocation
// driven by what the file claims.
TEST_F(DibFileTest, HostileFilesAreRefused) {
    for (const char* pszName :
         {"clrused_huge.bmp", "cut_in_colours.bmp", "cut_in_pixels.bmp", "height_negative.bmp",
          "height_zero.bmp", "bitcount_7.bmp", "width_2p30.bmp", "rows_over_limit.bmp",
          "size_image_below_rows.bmp", "size_image_huge.bmp", "pixel_offset_past_end.bmp",
          "pixel_offset_near_end.bmp", "rle8.bmp", "rle4.bmp", "bitfields_24.bmp", "planes_2.bmp",
          "header_size_huge.bmp", "header_size_huge_16.bmp", "header_core.bmp", "not_bm.bmp"}) {
        SCOPED_TRACE(pszName);
        // A missing fixture would load as null too and look like a refusal, so its presence is
        // checked first.
        ASSERT_FALSE(ReadBytes(Fixture(pszName)).empty());
        EXPECT_FALSE(DIBLoad(Fixture(pszName).c_str(), false));
    }
}

TEST_F(DibFileTest, SoundFilesOfEveryFormLoad) {
    struct Case {
        const char* pszName;
        int nWidth, nHeight, nBits;
        uint32_t nColours;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"valid_bits1.bmp", 9, 2, 1, 2},
             {"valid_bits4.bmp", 5, 2, 4, 16},
             {"valid_bits8.bmp", 5, 3, 8, 20},
             {"valid_bits8_clrused5.bmp", 3, 2, 8, 5},
             {"valid_bits8_no_offset.bmp", 2, 2, 8, 3},
             {"valid_bits16_bitfields.bmp", 3, 2, 16, 0},
             {"valid_bits24.bmp", 5, 3, 24, 0},
             {"valid_bits24_v5header.bmp", 3, 2, 24, 0},
             {"valid_bits32.bmp", 2, 2, 32, 0}}) {
        SCOPED_TRACE(c.pszName);
        DIBHandle h = DIBLoad(Fixture(c.pszName).c_str(), false);
        ASSERT_TRUE(h);
        const uint8_t* p = h.Lock();
        EXPECT_TRUE(DIBHolds(h));
        // The block has the 40-byte header whatever the file had, the longer one of
        // valid_bits24_v5header.bmp included.
        EXPECT_EQ(Get32(p), 40u);
        EXPECT_EQ(DIBWidth(p), c.nWidth);
        EXPECT_EQ(DIBHeight(p), c.nHeight);
        EXPECT_EQ(DIBBitCount(p), c.nBits);
        EXPECT_EQ(DIBNumColors(p), c.nColours);
        // The generator's pixel bytes and colour entries.
        const uint8_t* pBits = DIBBits(p);
        uint64_t nRows = DIBRowBytes(c.nWidth, c.nBits) * uint64_t(c.nHeight);
        // Offset 20 holds the size of the pixel bytes, padding included: 5 x 3 at 24 bits is 3
        // rows of 16, so 48.
        EXPECT_EQ(Get32(p + 20), nRows);
        for (uint64_t i = 0; i < nRows; ++i) ASSERT_EQ(pBits[i], uint8_t(i * 37 + 11)) << i;
        for (uint32_t i = 0; i < c.nColours; ++i)
            ASSERT_EQ(Get32(p + 40 + 4 * i), uint32_t((i * 7 % 256) | (i * 13 % 256) << 8 |
                                                      (i * 29 % 256) << 16))
                << i;
    }
}

// A later, longer information header: the colour table follows the whole header, and the block
// holds the 40-byte form.
TEST_F(DibFileTest, LongerHeaderBecomesTheFortyByteForm) {
    DIBHandle h = PatternDIB(5, 3, 8);
    ASSERT_EQ(DIBSave(h, Path("short.bmp").c_str()), 1);
    std::string file = ReadBytes(Path("short.bmp"));
    auto* p = reinterpret_cast<uint8_t*>(file.data());
    // 84 is the difference between a 124-byte header and the 40-byte one. The file size, the pixel
    // offset and the header's own size all have to grow by it, or the file would contradict
    // itself. The patches come before the insert, which may move the string's storage and leave p
    // dangling.
    Put32(p + 2, Get32(p + 2) + 84);
    Put32(p + 10, Get32(p + 10) + 84);
    Put32(p + 14, 124);
    // Goes in between the short header and the colour table. The filler isn't 0, so a reader that
    // looked for the table at byte 54 would pick up wrong colours.
    file.insert(14 + 40, std::string(84, '\x5A'));
    WriteBytes(Path("long.bmp"), file);
    DIBHandle loaded = DIBLoad(Path("long.bmp").c_str(), false);
    ASSERT_TRUE(loaded);
    Put32(h.Lock() + 32, 256);  // reading states the table's length
    EXPECT_EQ(Block(loaded), Block(h));
}

TEST_F(DibFileTest, RefusedSaveKeepsTheTarget) {
    std::string strTarget = Path("keep.bmp");
    WriteBytes(strTarget, "precious bytes");
    // The block is complete for what its header says: one 1-bit pixel, two entries of three bytes
    // and a row of four. The refusal is thus due to the header form and not to a wrong size.
    DIBHandle core = DIBHandle::Alloc(12 + 6 + 4);  // a 12-byte header, 2 entries, one row
    const uint8_t header[12] = {12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0};
    std::memcpy(core.Lock(), header, sizeof header);
    EXPECT_EQ(DIBSave(core, strTarget.c_str()), 0);
    // The target still has its old content, so the block must be checked before the file is opened
    // for writing, which would empty it.
    EXPECT_EQ(ReadBytes(strTarget), "precious bytes");

    DIBHandle shortBlock = DIBCreate(4, 4, 24);
    // One byte less than the header calls for: 87 where 40 + 4 × 12 = 88 are needed.
    ASSERT_TRUE(shortBlock.Resize(shortBlock.Size() - 1));
    EXPECT_EQ(DIBSave(shortBlock, strTarget.c_str()), 0);
    EXPECT_EQ(DIBSave(DIBHandle(), strTarget.c_str()), 0);
    EXPECT_EQ(ReadBytes(strTarget), "precious bytes");

    EXPECT_EQ(DIBSave(PatternDIB(2, 2, 24), Path("no/such/folder/x.bmp").c_str()), 0);
}

TEST_F(DibFileTest, WaitCursorAroundLoads) {
    std::vector<bool> shown;
    // The hook refers to the local vector, so it must not be called once the test body has
    // returned.
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor,
                  [&](bool bBusy) { shown.push_back(bBusy); });
    EXPECT_TRUE(DIBLoad(Fixture("valid_bits24.bmp").c_str(), true));
    EXPECT_EQ(shown, (std::vector<bool>{true, false}));
    shown.clear();
    EXPECT_FALSE(DIBLoad(Fixture("rle8.bmp").c_str(), true));
    EXPECT_FALSE(DIBLoad(Path("missing.bmp").c_str(), true));
    // The cursor is taken back on failure as well, both for a file that is refused and for one
    // that isn't there.
    EXPECT_EQ(shown, (std::vector<bool>{true, false, true, false}));
    shown.clear();
    EXPECT_TRUE(DIBLoad(Fixture("valid_bits24.bmp").c_str(), false));
    EXPECT_TRUE(shown.empty());
}

using DibLoadLockedTest = reporttest::ReportTest;

TEST_F(DibLoadLockedTest, AnswersTheLayoutOrReports) {
    ShowInternal = 1;
    RecordBoxes();
    DIBHandle h;
    CDIBLocked out;
    uint8_t* pHeader = DIBLoadLocked(Fixture("valid_bits8.bmp").c_str(), h, out);
    ASSERT_NE(pHeader, nullptr);
    // The pointer leads into the block that h holds, so it is good only as long as h keeps that
    // block.
    EXPECT_EQ(pHeader, h.Lock());
    // The table has 20 entries, not 256, so the pixels start 80 bytes behind the header.
    EXPECT_EQ(out.pBits, pHeader + 40 + 80);
    EXPECT_EQ(out.nRowBytes, 8u);
    EXPECT_EQ(out.nWidth, 5);
    EXPECT_EQ(out.nHeight, 3);
    EXPECT_EQ(out.nBits, 8);
    EXPECT_TRUE(m_boxes.empty());

    std::string strMissing = (m_logs.Path() / "gone.bmp").string();
    // Passes the handle and layout of the load that succeeded, to show that a failure clears both.
    // The pointer from the first call is not to be used after this.
    EXPECT_EQ(DIBLoadLocked(strMissing.c_str(), h, out), nullptr);
    EXPECT_FALSE(h);
    EXPECT_EQ(out.pBits, nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "Couldn't load DIB " + strMissing);
    EXPECT_TRUE(m_boxes[0].strCaption.starts_with("Error in Dibapi16(")) << m_boxes[0].strCaption;
    EXPECT_EQ(m_boxes[0].nType, kAppOkBox);

    ShowInternal = 0;  // no box may be shown: still a result, never the fatal exception
    EXPECT_EQ(DIBLoadLocked(strMissing.c_str(), h, out), nullptr);
}

// ---- Another implementation: Debian's python3-pil ----

std::optional<std::string> Pil(const std::string& strArgs) {
    // Static, so the interpreter is started for this question once per run and not for every call.
    static const bool bHasPil =
        std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
    if (!bHasPil) return std::nullopt;
    // The arguments pass through the shell, which is why callers put paths in quotes. Error output
    // is merged in, so a failed comparison shows the script's own message.
    std::string cmd =
        "/usr/bin/python3 " + std::string(TESS_BASE_FIXTURES) + "/bmp_pil.py " + strArgs + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return "ERROR popen";
    std::string out;
    char buf[4096];
    // Reads until the script closes its end, before pclose waits for it; a script with output left
    // to write could otherwise not finish normally.
    for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    if (pclose(pipe) != 0) return "ERROR " + out;
    return out;
}

// The picture as bmp_pil.py prints it: "W H", then rows top-down of "rrggbb" words.
std::string Listing(const DIBHandle& h) {
    const uint8_t* p = h.Lock();
    int nWidth = DIBWidth(p), nHeight = DIBHeight(p), nBits = DIBBitCount(p);
    const uint8_t* pBits = DIBBits(p);
    uint64_t nRow = DIBRowBytes(nWidth, nBits);
    std::string out = std::to_string(nWidth) + " " + std::to_string(nHeight) + "\n";
    // The block stores the bottom row first, so counting down gives the rows from the top.
    for (int y = nHeight - 1; y >= 0; --y) {
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t* px = pBits + uint64_t(y) * nRow;
            uint8_t r = 0, g = 0, b = 0;
            if (nBits == 24) {
                b = px[3 * x], g = px[3 * x + 1], r = px[3 * x + 2];
            } else if (nBits == 16) {
                uint16_t w = Get16(px + 2 * x);
                // The channels keep their low bits 0 here, which is why PIL's listing goes through
                // To565Fields before it is compared.
                r = Red565(w), g = Green565(w), b = Blue565(w);
            } else if (nBits == 8) {
                // The pixel is an index into the four-byte entries behind a 40-byte header. Bit
                // counts other than 8, 16 and 24 have no branch and would list as black.
                const uint8_t* e = p + 40 + 4 * px[x];
                b = e[0], g = e[1], r = e[2];
            }
            char word[8];
            std::snprintf(word, sizeof word, "%02x%02x%02x", r, g, b);
            out += (x ? " " : "") + std::string(word);
        }
        out += "\n";
    }
    return out;
}

// PIL widens 5-6-5 channels to the full range (31 -> 255); their 5-6-5 fields are ours.
std::string To565Fields(std::string listing) {
    std::istringstream in(listing.substr(listing.find('\n') + 1));
    // The size line is kept as it is; the words below it are masked one by one and joined again
    // with single spaces, so the result has the form of Listing.
    std::string out = listing.substr(0, listing.find('\n') + 1);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string sep;
        for (std::string word; words >> word; sep = " ") {
            unsigned rgb = unsigned(std::stoul(word, nullptr, 16));
            char text[8];
            // The masks keep the five or six high bits of a channel, undoing the widening: 255
            // becomes 0xF8, the value that Red565 gives for 31.
            std::snprintf(text, sizeof text, "%02x%02x%02x", (rgb >> 16) & 0xF8, (rgb >> 8) & 0xFC,
                          rgb & 0xF8);
            out += sep + text;
        }
        out += "\n";
    }
    return out;
}

TEST_F(DibFileTest, PilReadsOurFiles) {
    for (int nBits : {8, 16, 24}) {
        SCOPED_TRACE(nBits);
        DIBHandle h = PatternDIB(5, 3, nBits);
        std::string strPath = Path("ours" + std::to_string(nBits) + ".bmp");
        ASSERT_EQ(DIBSave(h, strPath.c_str()), 1);
        std::optional<std::string> listing = Pil("read '" + strPath + "'");
        // Leaves the whole test, so the single-pixel check further down is reached only with PIL
        // present.
        if (!listing) GTEST_SKIP() << "python3-pil is not installed";
        EXPECT_EQ(nBits == 16 ? To565Fields(*listing) : *listing, Listing(h));
    }
    // One pixel spelled out: red 31, green 33, blue 1.
    DIBHandle h = DIBCreate(1, 1, 16);
    // Green 0x87 is 135, and 135 >> 2 = 33; unpacked that is 33 << 2 = 0x84. Blue 0x0C gives 12 >>
    // 3 = 1 and comes back as 8. Together with red this is the "f88408" expected below.
    dib::Put16(DIBBits(h.Lock()), Pack565(0xFF, 0x87, 0x0C));
    ASSERT_EQ(DIBSave(h, Path("one.bmp").c_str()), 1);
    std::string listing = Pil("read '" + Path("one.bmp") + "'").value_or("");
    EXPECT_EQ(To565Fields(listing), "1 1\nf88408\n");
}

TEST_F(DibFileTest, WeReadPilFiles) {
    struct Case {
        const char* pszCommand;
        int nBits;
        const char* pszTopLeft;      // (0, 0)
        const char* pszBottomRight;  // (4, 2)
    };
    for (const Case& c : std::initializer_list<Case>{{"write24", 24, "000005", "ae7c6d"},
                                                     {"write8", 8, "00ff00", "16e99a"}}) {
        SCOPED_TRACE(c.pszCommand);
        std::string strPath = Path(std::string(c.pszCommand) + ".bmp");
        std::optional<std::string> written = Pil(std::string(c.pszCommand) + " '" + strPath + "'");
        if (!written) GTEST_SKIP() << "python3-pil is not installed";
        // The write commands print nothing when they succeed, so any text here is an error message
        // and shows up in the failure.
        ASSERT_EQ(*written, "");
        DIBHandle h = DIBLoad(strPath.c_str(), false);
        ASSERT_TRUE(h);
        EXPECT_EQ(DIBBitCount(h.Lock()), c.nBits);
        std::string ours = Listing(h);
        // Compares with PIL's own reading of the file it wrote; the two fixed pixels below pin the
        // result to known colours in case both readings went wrong alike.
        EXPECT_EQ(ours, Pil("read '" + strPath + "'").value_or(""));
        // The listing starts with "5 3" and a line break, four characters, so the first pixel is
        // at 4. The last one is the six digits before the final line break.
        EXPECT_EQ(ours.substr(4, 6), c.pszTopLeft);
        EXPECT_EQ(ours.substr(ours.size() - 7, 6), c.pszBottomRight);
    }
}

}  // namespace
