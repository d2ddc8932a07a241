/*
 * Exercises the JPEG writer, the two readers (24-bit and 16-bit), the import, the item thumbnails
 * and the conversions between picture files. Most tests build rows in memory, write them as a JPEG
 * into a temporary folder, decode that file and compare the result with the source by single
 * pixels or by signal-to-noise ratio, since the coding is lossy. Rows are stored bottom first
 * throughout, and several tests exist to catch a picture turned upside down. Settings reach the
 * code under test only through JpegInit, so a test changes a setting first and then calls it. The
 * user's name, the dialogs and the folders come from fakes that the fixtures install and take away
 * again.
 */
#include "base/image/Jpeg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/image/ImageConv.h"
#include "base/image/Pack565.h"
#include "base/testing/AppHooksFakes.h"
#include "base/tests/CountingAllocator.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using basetest::g_nLargestAllocation;

namespace fs = std::filesystem;
using reporttest::ReadFile;

// The channels are int, so that a difference between two colours or a mirrored value such as 255 -
// r does not wrap as it would in a byte.
struct CRgb {
    int r, g, b;
};

// A pixel of a 16- or 24-bit DIB, by stored row (0 is the bottom of the picture).
CRgb PixelAt(const DIBHandle& h, int x, int y) {
    const uint8_t* p = h.Lock();
    int nBits = DIBBitCount(p);
    // The row step includes the padding to four bytes. At 24 bits a row of 3 pixels takes 12
    // bytes, not 9, so a step of 3 * width would drift a little further with each row.
    const uint8_t* pRow = DIBBits(p) + DIBRowBytes(DIBWidth(p), nBits) * y;
    if (nBits == 16) {
        uint16_t w = dib::Get16(pRow + 2 * x);
        return {Red565(w), Green565(w), Blue565(w)};
    }
    // The bytes of a 24-bit pixel lie blue, green, red, hence the falling offsets.
    return {pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]};
}

// Peak signal-to-noise ratio of two pictures of 24-bit rows of one size.
double Psnr(const uint8_t* pA, const uint8_t* pB, int nWidth, int nHeight) {
    // The step covers the padding but the inner loop below stops at 3 * nWidth, so whatever the
    // padding bytes hold has no influence on the result.
    uint64_t nRow = DIBRowBytes(nWidth, 24);
    double fSum = 0;
    for (int y = 0; y < nHeight; ++y)
        for (int i = 0; i < 3 * nWidth; ++i) {
            double d = double(pA[nRow * y + i]) - double(pB[nRow * y + i]);
            fSum += d * d;
        }
    double fMse = fSum / (3.0 * nWidth * nHeight);
    // Equal pictures would divide by zero, so they get 99, which passes the thresholds used here.
    // To read those thresholds: 40 dB is a mean square error of about 6.5, 30 dB is 65, which is
    // about 8 levels out of 255 for a typical channel.
    return fMse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / fMse);
}

// A photograph-like picture: smooth shading, a few hard edges and a little grain.
std::vector<uint8_t> PhotoRows(int nWidth, int nHeight) {
    uint64_t nRow = DIBRowBytes(nWidth, 24);
    std::vector<uint8_t> rows(nRow * nHeight);
    // The seed is fixed, so two calls with the same size return identical rows. A test may
    // therefore call this again to get back the source of a JPEG instead of keeping it.
    uint32_t nSeed = 12345;
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            nSeed = nSeed * 1103515245u + 12345u;
            // Takes the bits from 16 upwards, because the low bits of such a generator repeat
            // after a short period. The remainder 0 to 8 less 4 gives a grain of -4 to 4.
            int nGrain = int((nSeed >> 16) % 9) - 4;
            double fx = double(x) / nWidth, fy = double(y) / nHeight;
            int r = int(200 * fx + 30 * std::sin(fy * 9));
            int g = int(120 + 100 * std::sin(fx * 5 + fy * 3));
            int b = int(220 * fy);
            // Patches are 80 x 60 pixels. The one at x 0, y 0 has index sum 0 and is mirrored, the
            // next four along the row are not, and the one starting at x 400 is again. Pictures
            // narrower than 80 pixels have no vertical edge from this.
            if ((x / 80 + y / 60) % 5 == 0) r = 255 - r, b = 40;  // hard-edged patches
            // The clamp is needed: red falls to about -30 at the left edge where the sine is -1,
            // and its mirrored value then reaches 285. All three channels of a pixel get the same
            // grain, so it changes brightness rather than hue.
            auto clamp = [nGrain](int v) { return uint8_t(std::clamp(v + nGrain, 0, 255)); };
            Put24(rows.data() + nRow * y + 3 * x, clamp(r), clamp(g), clamp(b));
        }
    return rows;
}

// A picture of one colour per stored half: bottom rows one colour, top rows another; in 24-bit
// rows, so that a JPEG of it shows whether the writer kept the rows the right way up.
std::vector<uint8_t> HalvesRows(int nWidth, int nHeight, CRgb bottom, CRgb top) {
    // The step is padded and the vector starts zeroed, so padding bytes are 0.
    uint64_t nRow = DIBRowBytes(nWidth, 24);
    std::vector<uint8_t> rows(nRow * nHeight);
    for (int y = 0; y < nHeight; ++y) {
        // The half is rounded down, so with an odd height the upper colour gets the extra row: of
        // 7 rows, 3 are bottom and 4 are top.
        CRgb c = y < nHeight / 2 ? bottom : top;
        for (int x = 0; x < nWidth; ++x)
            Put24(rows.data() + nRow * y + 3 * x, uint8_t(c.r), uint8_t(c.g), uint8_t(c.b));
    }
    return rows;
}

// Uses the non-fatal checks, so one wrong pixel reports all of its channels and the test goes on.
void ExpectNear(CRgb got, CRgb want, int nTolerance) {
    EXPECT_NEAR(got.r, want.r, nTolerance);
    EXPECT_NEAR(got.g, want.g, nTolerance);
    EXPECT_NEAR(got.b, want.b, nTolerance);
}

// Returns a temporary string. PathText(path).c_str() is therefore valid only until the end of the
// full expression, which is why it is written directly into the calls and never kept as a pointer.
std::string PathText(const fs::path& path) { return path.string(); }

// What Debian's python3 (the one python3-pil belongs to) prints for the program run with the
// argument, or nullopt when it fails.
std::optional<std::string> DebianPython(const fs::path& folder, const std::string& strProgram,
                                        const fs::path& arg) {
    fs::path script = folder / "program.py";
    // The stream is a temporary that closes at the end of this statement, so the whole script is
    // on disk before the command below starts. A second call in the same folder overwrites the
    // earlier script.
    std::ofstream(script, std::ios::binary) << strProgram;
    std::string strOut;
    // The paths stand between single quotes, so spaces in them do no harm, but a path holding a
    // single quote would break the command. Error output is discarded, and only the exit status
    // tells of a failure.
    std::string strCommand =
        "/usr/bin/python3 '" + PathText(script) + "' '" + PathText(arg) + "' 2>/dev/null";
    if (testsupport::CommandOutput(strCommand, &strOut) != 0) return std::nullopt;
    return strOut;
}

// JPEG files made by another implementation, Debian's python3-pil, into the folder: grey.jpg (a
// 64 × 48 grey ramp), upright.jpg (48 × 32, its top half red, bottom half blue).
bool MakePilJpegs(const fs::path& folder) {
    // The ramp value x * 4 + y reaches 63 * 4 + 47 = 299, so the remainder by 256 makes it start
    // again from black in the far corner. The 'ok' is printed after both saves and so stands for
    // both files.
    static const char kProgram[] = R"(
import sys
from PIL import Image
d = sys.argv[1]
g = Image.new('L', (64, 48))
g.putdata([(x * 4 + y) % 256 for y in range(48) for x in range(64)])
g.save(d + '/grey.jpg', quality=95)
c = Image.new('RGB', (48, 32))
c.putdata([(255, 0, 0) if y < 16 else (0, 0, 255) for y in range(32) for x in range(48)])
c.save(d + '/upright.jpg', quality=95)
print('ok')
)";
    // The folder serves twice: the script is written into it, and it is also the script's
    // argument, where the pictures go.
    auto out = DebianPython(folder, kProgram, folder);
    return out && out->find("ok") != std::string::npos;
}

// A JPEG memory image of our own writer (quality 90) of the 24-bit rows.
std::vector<uint8_t> EncodeRows(const std::vector<uint8_t>& rows, int nWidth, int nHeight,
                                const fs::path& scratch) {
    fs::path path = scratch / "encoded.jpg";
    // A refused encode gives an empty vector. The callers assert that it is not empty before they
    // use it, so that a broken writer does not show up as a reader's fault.
    if (!JpegEncode24(rows.data(), nWidth, nHeight, PathText(path).c_str(), 90)) return {};
    std::string bytes = ReadFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The offset of the start-of-frame segment's height field, or 0.
size_t FrameSizeOffset(const std::vector<uint8_t>& jpeg) {
    // Starts after the two bytes of the start-of-image marker and looks for FF C0 (baseline) or FF
    // C2 (progressive). The marker takes 2 bytes, the segment length 2 and the sample precision 1,
    // so the height is at i + 5 and the width at i + 7. The loop bound keeps all four bytes inside
    // the vector, and 0 can't be a real result because the smallest is 7.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) return i + 5;
    return 0;
}

// The common fixture: a trace that can be read back, JPEG settings freshly taken, and a temporary
// folder for each test's files.
class JpegTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        JpegInit();
    }
    void TearDown() override {
        // JpegInit takes the settings as they stand at the moment of the call, so it has to come
        // after the base class has finished its own tear-down.
        ReportTest::TearDown();
        JpegInit();  // back to the defaults for the tests that come next
    }
    // Built with the fixture object, before SetUp runs, so derived fixtures can use its path in
    // their own member initialisers.
    testsupport::CTempFolder m_folder{"jpeg"};
};

// ---- Writing ----

TEST(JpegWorkRows, SixteenBitPixelsWidenWithTheirLowBitsZero) {
    struct Case {
        uint16_t nPixel;
        CRgb expect;
    };
    // Each field is shifted up and the freed low bits stay zero, so full white is 248, 252, 248
    // and not 255. The pixel 0x0841 holds red 1, green 2 and blue 1: 1 << 3 = 8 and 2 << 2 = 8, an
    // even grey.
    for (auto [nPixel, expect] : std::initializer_list<Case>{{0xFFFF, {248, 252, 248}},
                                                            {0xF800, {248, 0, 0}},
                                                            {0x07E0, {0, 252, 0}},
                                                            {0x001F, {0, 0, 248}},
                                                            {0x0841, {8, 8, 8}},
                                                            {0x0000, {0, 0, 0}}}) {
        SCOPED_TRACE(nPixel);
        uint8_t pixel[2];
        dib::Put16(pixel, nPixel);
        std::vector<uint8_t> rows = JpegWorkRows16(pixel, 2, 1, 1);
        // One pixel makes 3 bytes, padded to a row of 4.
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[2], expect.r);
        EXPECT_EQ(rows[1], expect.g);
        EXPECT_EQ(rows[0], expect.b);
    }
}

TEST(JpegWorkRows, RowsFollowTheRowStepEitherWay) {
    // Three rows of three pixels, 8 bytes apart; each row one pure colour.
    std::vector<uint8_t> pixels(24, 0xEE);
    // Pure red, green and blue, so that a single byte of a work row tells which source row it came
    // from.
    const uint16_t kRow[] = {0xF800, 0x07E0, 0x001F};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) dib::Put16(pixels.data() + 8 * y + 2 * x, kRow[y]);
    struct Case {
        const uint8_t* pStart;
        ptrdiff_t nStep;
        int aFirstRowRed[3];
    };
    // The second case starts at the third row, 16 bytes in, and steps back by 8, so blue comes out
    // first and red last. The two spare bytes after each row's 6 hold 0xEE and must be skipped in
    // both directions.
    for (auto [pStart, nStep, aRed] : std::initializer_list<Case>{{pixels.data(), 8, {248, 0, 0}},
                                                                 {pixels.data() + 16, -8, {0, 0, 248}}}) {
        SCOPED_TRACE(nStep);
        std::vector<uint8_t> rows = JpegWorkRows16(pStart, nStep, 3, 3);
        ASSERT_EQ(rows.size(), 3u * 12);  // 9 bytes padded to 12
        EXPECT_EQ(rows[2], aRed[0]);       // red of the first work row
        EXPECT_EQ(rows[24 + 2], aRed[2]);  // red of the last
        EXPECT_EQ(rows[12 + 1], 252);      // the middle row is green both ways
        EXPECT_EQ(rows[9], 0);             // padding
    }
}

TEST_F(JpegTest, A565GradientAtQuality100DecodesCloseToItsExpandedColours) {
    constexpr int kWidth = 64, kHeight = 64;
    std::vector<uint8_t> pixels(kWidth * 2 * kHeight);
    // Each field runs over its full range without spilling into its neighbour: red x / 2 ends at
    // 31, green y at 63 and blue (x + y) / 4 at 126 / 4 = 31.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            dib::Put16(pixels.data() + (y * kWidth + x) * 2,
                       uint16_t((x / 2) << 11 | (y) << 5 | ((x + y) / 4)));
    fs::path path = m_folder.Path() / "gradient.jpg";
    ASSERT_NE(JpegEncode16(pixels.data(), kWidth * 2, kWidth, kHeight, PathText(path).c_str(), 100),
              0);
    DIBHandle h = JpegToDIB24(PathText(path).c_str());
    ASSERT_TRUE(h);
    ASSERT_EQ(DIBWidth(h.Lock()), kWidth);
    // The reference is the widened 16-bit picture, so the loss from 5-6-5 does not count and the
    // ratio measures the coding alone. Both pictures have their rows in the same order, so they
    // can be compared directly.
    std::vector<uint8_t> expanded = JpegWorkRows16(pixels.data(), kWidth * 2, kWidth, kHeight);
    EXPECT_GE(Psnr(DIBBits(h.Lock()), expanded.data(), kWidth, kHeight), 40.0);
}

TEST_F(JpegTest, ABufferTooSmallFailsAndOneWithRoomGivesTheWrittenSize) {
    constexpr int kWidth = 96, kHeight = 64;
    std::vector<uint8_t> rows = PhotoRows(kWidth, kHeight);
    std::vector<uint8_t> pixels(kWidth * 2 * kHeight);
    // Source and target have the same size here, so this only changes the pixel format.
    DIB24To16Rows(rows.data(), kWidth, kHeight, pixels.data(), kWidth, kHeight);
    // The exact size, through a buffer far larger than any JPEG of the picture.
    std::vector<uint8_t> big(1 << 20);
    // The size argument works both ways: it goes in as the capacity of the buffer and comes back
    // as the number of bytes written. It must be set again before each call.
    size_t nExact = big.size();
    ASSERT_EQ(JpegEncode16ToBuffer(pixels.data(), kWidth * 2, kWidth, kHeight, big.data(), nExact,
                                   75),
              big.data());
    // Makes sure that the capacity of 100 in the cases below really is too small.
    ASSERT_GT(nExact, 100u);
    struct Case {
        size_t nCapacity;
        bool bFits;
    };
    // The cases stand on both sides of the edge: one byte short must fail, and the exact size must
    // succeed although no byte is left over.
    for (auto [nCapacity, bFits] : std::initializer_list<Case>{
             {100, false}, {nExact - 1, false}, {nExact, true}, {nExact + 7, true}, {1 << 20, true}}) {
        SCOPED_TRACE(nCapacity);
        // Sixteen bytes beyond the stated capacity are filled with 0xAB, so that a write past the
        // end shows instead of going unnoticed.
        std::vector<uint8_t> out(nCapacity + 16, 0xAB);
        size_t nSize = nCapacity;
        uint8_t* p = JpegEncode16ToBuffer(pixels.data(), kWidth * 2, kWidth, kHeight, out.data(),
                                          nSize, 75);
        if (!bFits) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(out[nCapacity], 0xAB);  // nothing beyond the capacity
            continue;
        }
        ASSERT_EQ(p, out.data());
        // The size must not depend on how much room there was, only on the picture and the
        // quality.
        EXPECT_EQ(nSize, nExact);
        EXPECT_EQ(out[nSize - 2], 0xFF);  // it ends with the end-of-image marker
        EXPECT_EQ(out[nSize - 1], 0xD9);
        DIBHandle h;
        ASSERT_TRUE(JpegToDIB16(std::span<const uint8_t>(out.data(), nSize), h));
        EXPECT_EQ(DIBWidth(h.Lock()), kWidth);
        EXPECT_EQ(DIBHeight(h.Lock()), kHeight);
    }
}

TEST_F(JpegTest, WritingRefusesWhatItCannotWriteAndLeavesNoFile) {
    std::vector<uint8_t> rows = PhotoRows(8, 8);
    // The folder in this path does not exist, and the writer is expected to fail rather than
    // create it.
    fs::path missing = m_folder.Path() / "no-folder" / "x.jpg";
    EXPECT_EQ(JpegEncode24(rows.data(), 8, 8, PathText(missing).c_str(), 90), 0);
    fs::path path = m_folder.Path() / "x.jpg";
    // This call and the next have a path that could be written, so the refusal must come from the
    // zero width and the null pixels. Both must be refused without leaving an empty file, which
    // the check after them looks for.
    EXPECT_EQ(JpegEncode24(rows.data(), 0, 8, PathText(path).c_str(), 90), 0);
    EXPECT_EQ(JpegEncode16(nullptr, 16, 8, 8, PathText(path).c_str(), 90), 0);
    EXPECT_FALSE(fs::exists(path));
    // Qualities outside 1..100 are taken into it.
    for (int nQuality : {-5, 0, 101, 1000}) {
        SCOPED_TRACE(nQuality);
        EXPECT_NE(JpegEncode24(rows.data(), 8, 8, PathText(path).c_str(), nQuality), 0);
    }
}

// ---- Reading ----

TEST_F(JpegTest, AnotherWritersGreyJpegDecodesToEqualChannels) {
    // A machine without the Python imaging package fails this test and does not skip it.
    ASSERT_TRUE(MakePilJpegs(m_folder.Path())) << "python3-pil is needed";
    std::string strPath = PathText(m_folder.Path() / "grey.jpg");
    DIBHandle h = JpegToDIB24(strPath.c_str());
    ASSERT_TRUE(h);
    ASSERT_EQ(DIBWidth(h.Lock()), 64);
    ASSERT_EQ(DIBHeight(h.Lock()), 48);
    // The starting values are the wrong way round on purpose, so that the first pixel replaces
    // both.
    int nMin = 255, nMax = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            CRgb c = PixelAt(h, x, y);
            ASSERT_EQ(c.r, c.g) << x << "," << y;
            ASSERT_EQ(c.g, c.b) << x << "," << y;
            nMin = std::min(nMin, c.r), nMax = std::max(nMax, c.r);
        }
    EXPECT_GT(nMax - nMin, 200);  // the ramp, not one flat grey
    // In 5-6-5 the channels keep the same top bits.
    DIBHandle h16 = JpegFileToDIB16(strPath.c_str());
    ASSERT_TRUE(h16);
    CRgb c = PixelAt(h16, 40, 10);
    // Red and blue keep 5 bits and green keeps 6, so green may be 4 higher. For a grey of 100, red
    // and blue become 96 and green stays 100, and 100 & 0xF8 is 96 again.
    EXPECT_EQ(c.r, c.b);
    EXPECT_EQ(c.g & 0xF8, c.r);
}

TEST_F(JpegTest, AnotherWritersColourJpegDecodesUpright) {
    ASSERT_TRUE(MakePilJpegs(m_folder.Path())) << "python3-pil is needed";
    std::string strPath = PathText(m_folder.Path() / "upright.jpg");
    DIBHandle h24 = JpegToDIB24(strPath.c_str());
    DIBHandle h16 = JpegFileToDIB16(strPath.c_str());
    // Both readers get the same check, because each could turn the rows on its own. The tolerance
    // of 12 also has to cover the 16-bit loss: 255 becomes 248, which leaves 5 for the coding.
    for (const DIBHandle* h : {&h24, &h16}) {
        ASSERT_TRUE(*h);
        ASSERT_EQ(DIBHeight(h->Lock()), 32);
        ExpectNear(PixelAt(*h, 20, 31), {255, 0, 0}, 12);  // the file's top row: stored last
        ExpectNear(PixelAt(*h, 20, 0), {0, 0, 255}, 12);
    }
}

TEST_F(JpegTest, OurJpegsKeepTheirRowsTheRightWayUp) {
    // The colours are given in stored order, bottom first, so green is the lower half of the
    // picture as a viewer sees it.
    std::vector<uint8_t> rows = HalvesRows(32, 32, {0, 200, 0}, {200, 0, 200});
    std::vector<uint8_t> jpeg = EncodeRows(rows, 32, 32, m_folder.Path());
    ASSERT_FALSE(jpeg.empty());
    DIBHandle h;
    ASSERT_TRUE(JpegToDIB16(jpeg, h));
    // Reading back with our own reader is not enough: a writer and a reader that both turned the
    // rows over would cancel out. That is why the same rows also go to a foreign reader below.
    ExpectNear(PixelAt(h, 5, 2), {0, 200, 0}, 12);
    ExpectNear(PixelAt(h, 5, 29), {200, 0, 200}, 12);
    // Another reader sees the top half at the top.
    fs::path path = m_folder.Path() / "halves.jpg";
    ASSERT_NE(JpegEncode24(rows.data(), 32, 32, PathText(path).c_str(), 90), 0);
    // The foreign reader counts rows from the top, so its row 2 lies in the upper half and must
    // have the colour that is stored last.
    auto top = DebianPython(m_folder.Path(),
                            "import sys\nfrom PIL import Image\n"
                            "print(Image.open(sys.argv[1]).convert('RGB').getpixel((5, 2)))\n",
                            path);
    ASSERT_TRUE(top) << "python3-pil is needed";
    int r = 0, g = 0, b = 0;
    // The program prints the pixel as a tuple such as (200, 0, 200). Fewer than three numbers
    // parsed means that it printed something else.
    ASSERT_EQ(std::sscanf(top->c_str(), "(%d, %d, %d)", &r, &g, &b), 3);
    ExpectNear({r, g, b}, {200, 0, 200}, 12);
}

TEST_F(JpegTest, APhotographRoundTripsAtQuality90) {
    constexpr int kWidth = 640, kHeight = 480;
    std::vector<uint8_t> rows = PhotoRows(kWidth, kHeight);
    fs::path path = m_folder.Path() / "photo.jpg";
    ASSERT_NE(JpegEncode24(rows.data(), kWidth, kHeight, PathText(path).c_str(), 90), 0);
    DIBHandle h = JpegToDIB24(PathText(path).c_str());
    ASSERT_TRUE(h);
    ASSERT_EQ(DIBWidth(h.Lock()), kWidth);
    ASSERT_EQ(DIBHeight(h.Lock()), kHeight);
    // At 30 dB the mean square error may reach 65. The grain and the hard patch edges are what the
    // coder reproduces worst, so the bound is lower than for the smooth gradient.
    EXPECT_GE(Psnr(DIBBits(h.Lock()), rows.data(), kWidth, kHeight), 30.0);
}

TEST_F(JpegTest, AnExistingDIBMustMatchAndIsLeftAloneWhenItDoesNot) {
    std::vector<uint8_t> jpeg = EncodeRows(PhotoRows(40, 30), 40, 30, m_folder.Path());
    ASSERT_FALSE(jpeg.empty());
    struct Case {
        int nWidth, nHeight, nBits;
        bool bTaken;
    };
    // Only the first case matches the 40 x 30 picture at 16 bits. The 30 x 40 one has the same
    // number of pixels, so comparing totals would not be enough, and the last has the right size
    // but the wrong depth.
    for (auto [nWidth, nHeight, nBits, bTaken] : std::initializer_list<Case>{
             {40, 30, 16, true}, {30, 40, 16, false}, {40, 31, 16, false}, {40, 30, 24, false}}) {
        SCOPED_TRACE(std::to_string(nWidth) + "x" + std::to_string(nHeight) + "x" +
                     std::to_string(nBits));
        DIBHandle h = DIBCreate(nWidth, nHeight, nBits);
        uint8_t* pBlock = h.Lock();
        // Fills everything after the header and colour data up to the end of the block. The header
        // must stay intact, because the reader compares its size and depth with the JPEG's.
        std::memset(DIBBits(pBlock), 0x5A, h.Size() - (DIBBits(pBlock) - pBlock));
        // The copy covers the whole block, header included, so a refused call that touched any
        // byte of it is noticed.
        std::string strBefore(reinterpret_cast<const char*>(pBlock), h.Size());
        // The trace grows through the whole test, so each case looks only at what was added after
        // this point.
        size_t nTrace = Trace().size();
        EXPECT_EQ(JpegToDIB16(jpeg, h), bTaken);
        ASSERT_EQ(h.Lock(), pBlock);  // the caller's block, never a new one
        std::string strAfter(reinterpret_cast<const char*>(pBlock), h.Size());
        if (bTaken) {
            EXPECT_NE(strAfter, strBefore);
            EXPECT_EQ(Trace().size(), nTrace);
        } else {
            EXPECT_EQ(strAfter, strBefore);
            EXPECT_EQ(Trace().substr(nTrace), "E J2D16\n");
        }
    }
}

TEST_F(JpegTest, BadJpegsGiveNullWithoutALargeAllocation) {
    std::vector<uint8_t> good = EncodeRows(PhotoRows(64, 48), 64, 48, m_folder.Path());
    ASSERT_FALSE(good.empty());
    size_t nFrame = FrameSizeOffset(good);
    ASSERT_NE(nFrame, 0u);
    // Changes only the size that the frame header claims and leaves the coded data alone. The
    // fields are big-endian with the height first: 60000 is 0xEA60 and is stored as EA, 60.
    auto withSize = [&](int nWidth, int nHeight) {
        std::vector<uint8_t> bytes = good;
        bytes[nFrame] = uint8_t(nHeight >> 8), bytes[nFrame + 1] = uint8_t(nHeight);
        bytes[nFrame + 2] = uint8_t(nWidth >> 8), bytes[nFrame + 3] = uint8_t(nWidth);
        return bytes;
    };
    // Two thirds of the file keep the headers whole and break off inside the picture data, so the
    // size reads well and the failure comes only while decoding.
    std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() * 2 / 3);
    // As long as the good file but without any JPEG marker, so that it is refused for its content
    // and not for its length.
    std::vector<uint8_t> notJpeg(good.size(), 'B');
    struct Case {
        const char* pszName;
        std::vector<uint8_t> bytes;
        const char* pszTrace;
    };
    // The trace text is what one call is expected to add. Data that isn't a JPEG at all, or is
    // empty, is refused silently. 16385 is one more than the longest side allowed, while 10000 x
    // 10000 has allowed sides but would need 300,000,000 bytes of 24-bit rows.
    const Case cases[] = {
        {"truncated", truncated, "E J2D16\n"},
        {"not a JPEG", notJpeg, ""},
        {"empty", {}, ""},
        {"60000 x 60000", withSize(60000, 60000), "E J2D16\n"},
        {"a side beyond the limit", withSize(16385, 1), "E J2D16\n"},
        {"rows beyond the limit", withSize(10000, 10000), "E J2D16\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        fs::path path = m_folder.Write("bad.jpg", std::string(c.bytes.begin(), c.bytes.end()));
        size_t nTrace = Trace().size();
        // Reset only after the input has been copied and written, so that the largest allocation
        // seen belongs to the calls below. The real picture needs 64 * 3 * 48 = 9216 bytes of
        // rows, whereas believing a claimed 60000 x 60000 would ask for 10.8 billion.
        g_nLargestAllocation = 0;
        DIBHandle h;
        // The handle starts empty, so the reader would have to create the picture itself. On
        // failure it must stay empty, and the same handle then goes to the overload that takes a
        // path.
        EXPECT_FALSE(JpegToDIB16(c.bytes, h));
        EXPECT_FALSE(h);
        EXPECT_FALSE(JpegToDIB16(PathText(path).c_str(), h));
        EXPECT_FALSE(JpegToDIB24(PathText(path).c_str()));
        DIBHandle hImport;
        EXPECT_EQ(JpegImport(PathText(path).c_str(), 100, hImport, nullptr, nullptr, nullptr, 0), 0);
        EXPECT_FALSE(hImport);
        // The work rows of the small picture (64 × 48) are the most that may be allocated.
        EXPECT_LE(g_nLargestAllocation.load(), 64u * 1024);
        std::string strTrace = Trace().substr(nTrace);
        // JpegToDIB16 twice and JpegImport trace; JpegToDIB24 does not.
        EXPECT_EQ(strTrace, std::string(c.pszTrace) + c.pszTrace + c.pszTrace);
    }
    EXPECT_FALSE(JpegToDIB24(PathText(m_folder.Path() / "missing.jpg").c_str()));
}

TEST_F(JpegTest, APictureReadFailureGivesNoAllBlackPicture) {
    // The parameters read well and the picture does not: the 24-bit decoder must answer null.
    std::vector<uint8_t> good = EncodeRows(PhotoRows(64, 48), 64, 48, m_folder.Path());
    std::string strCut(good.begin(), good.begin() + good.size() / 2);
    fs::path path = m_folder.Write("cut.jpg", strCut);
    EXPECT_FALSE(JpegToDIB24(PathText(path).c_str()));
}

// ---- Import ----

TEST_F(JpegTest, ImportScalesTheLargerSideToTheLimit) {
    // The limit applies to the larger side and the other one follows in proportion: 400 x 300 at
    // 100 gives 300 * 100 / 400 = 75. For 1000 x 4 the height would be 0.4 and is raised to 1.
    struct Case {
        int nWidth, nHeight, nLimit;
        int nExpectWidth, nExpectHeight;
    };
    for (auto [nWidth, nHeight, nLimit, nExpectWidth, nExpectHeight] :
         std::initializer_list<Case>{{400, 300, 100, 100, 75},
                                     {300, 400, 100, 75, 100},
                                     {200, 200, 64, 64, 64},
                                     {50, 40, 100, 100, 80},  // smaller pictures grow
                                     {1000, 4, 100, 100, 1},   // never an empty picture
                                     {120, 90, 0, 120, 90}}) {  // no limit: its own size
        SCOPED_TRACE(std::to_string(nWidth) + "x" + std::to_string(nHeight));
        // Left half red, right half blue, so that the samples show where they came from.
        uint64_t nRow = DIBRowBytes(nWidth, 24);
        std::vector<uint8_t> rows(nRow * nHeight);
        for (int y = 0; y < nHeight; ++y)
            for (int x = 0; x < nWidth; ++x)
                Put24(rows.data() + nRow * y + 3 * x, x < nWidth / 2 ? 230 : 0, 0,
                      x < nWidth / 2 ? 0 : 230);
        fs::path path = m_folder.Path() / "import.jpg";
        ASSERT_NE(JpegEncode24(rows.data(), nWidth, nHeight, PathText(path).c_str(), 95), 0);
        DIBHandle h;
        // Set to -1, which no picture can have, so that an output left unwritten is noticed.
        int nOutWidth = -1, nOutHeight = -1;
        ASSERT_EQ(JpegImport(PathText(path).c_str(), nLimit, h, &nOutWidth, &nOutHeight, nullptr,
                             0),
                  1);
        EXPECT_EQ(nOutWidth, nExpectWidth);
        EXPECT_EQ(nOutHeight, nExpectHeight);
        ASSERT_TRUE(h);
        EXPECT_EQ(DIBBitCount(h.Lock()), 16);
        EXPECT_EQ(DIBWidth(h.Lock()), nExpectWidth);
        EXPECT_EQ(DIBHeight(h.Lock()), nExpectHeight);
        // The samples lie an eighth of the width in from each side, for example at x 12 and 87 of
        // 100, far from the colour change in the middle that scaling and coding blur. Taking
        // opposite rows as well covers the whole height.
        ExpectNear(PixelAt(h, nExpectWidth / 8, 0), {230, 0, 0}, 16);
        ExpectNear(PixelAt(h, nExpectWidth - 1 - nExpectWidth / 8, nExpectHeight - 1), {0, 0, 230},
                   16);
    }
}

TEST_F(JpegTest, ImportThumbnailsLowerTheExponentToThePicturesWidth) {
    std::vector<uint8_t> rows = PhotoRows(100, 50);
    fs::path path = m_folder.Path() / "thumb.jpg";
    ASSERT_NE(JpegEncode24(rows.data(), 100, 50, PathText(path).c_str(), 90), 0);
    // An exponent e asks for a width of 32 << e, lowered until it fits the picture: 3 would be
    // 256, but the picture is 100 wide, so it becomes 1, a width of 64 and a height of 50 * 64 /
    // 100 = 32. Without an exponent the scaled width of 100 is rounded up to 128 and the height
    // stays at 50.
    struct Case {
        int nExponent;  // -100: no exponent argument
        int nLimit;
        int nExpectExponent, nExpectWidth, nExpectHeight;
    };
    for (auto [nExponent, nLimit, nExpectExponent, nExpectWidth, nExpectHeight] :
         std::initializer_list<Case>{{3, 1000, 1, 64, 32},
                                     {1, 1000, 1, 64, 32},
                                     {0, 1000, 0, 32, 16},
                                     {1000000, 1000, 1, 64, 32},
                                     {-100, 100, -100, 128, 50}}) {  // width rounded up
        SCOPED_TRACE(nExponent);
        // The import writes the exponent it really used back through the pointer, so it gets a
        // copy and the case keeps its own value. In the case without an exponent the copy is not
        // passed and must still be -100.
        int nGiven = nExponent;
        DIBHandle h;
        int nOutWidth = 0, nOutHeight = 0;
        ASSERT_EQ(JpegImport(PathText(path).c_str(), nLimit, h, &nOutWidth, &nOutHeight,
                             nExponent == -100 ? nullptr : &nGiven, kJpegImportThumbnail),
                  1);
        EXPECT_EQ(nGiven, nExpectExponent);
        ASSERT_TRUE(h);
        EXPECT_EQ(DIBBitCount(h.Lock()), 16);
        EXPECT_EQ(DIBWidth(h.Lock()), nExpectWidth);
        EXPECT_EQ(DIBHeight(h.Lock()), nExpectHeight);
        EXPECT_EQ(nOutWidth, nExpectWidth);
        EXPECT_EQ(nOutHeight, nExpectHeight);
    }
    // By the same rule the width would be 32 / 64, half a pixel. This is refused and not raised to
    // 1, unlike a height that scales to nothing.
    int nTooSmall = -6;  // a thumbnail narrower than one pixel
    DIBHandle h;
    EXPECT_EQ(JpegImport(PathText(path).c_str(), 1000, h, nullptr, nullptr, &nTooSmall,
                         kJpegImportThumbnail),
              0);
    EXPECT_FALSE(h);
}

TEST_F(JpegTest, AFailedImportLeavesTheHandleAlone) {
    DIBHandle h = DIBCreate(4, 4, 16);
    // The address of the block is remembered because a new picture of the same size would look
    // alike; only the address shows that the handle was not replaced.
    uint8_t* pBlock = h.Lock();
    // Values that fit neither the 4 x 4 picture nor a cleared result, so any write to them shows.
    int nWidth = 7, nHeight = 9;
    EXPECT_EQ(JpegImport(PathText(m_folder.Path() / "missing.jpg").c_str(), 100, h, &nWidth,
                         &nHeight, nullptr, 0),
              0);
    EXPECT_EQ(h.Lock(), pBlock);
    EXPECT_EQ(nWidth, 7);
    EXPECT_EQ(nHeight, 9);
}

// ---- Scene items ----

// A scene item as the later subsystems will give it: a name and a 16-bit picture.
class CFakeItem : public CPictureItem {
public:
    CFakeItem(std::string strName, int nWidth = 40, int nHeight = 30)
        : m_strName(std::move(strName)), m_nWidth(nWidth), m_nHeight(nHeight) {
        // The cast comes first, so the product is computed as size_t and not as int.
        m_pixels.resize(size_t(nWidth) * 2 * nHeight);
        for (int i = 0; i < nWidth * nHeight; ++i)
            dib::Put16(m_pixels.data() + 2 * i, uint16_t(0x07E0));  // pure green
    }
    std::string ItemFileName() const override { return m_strName; }
    CItemPicture ItemPicture() const override {
        if (m_bThrow) throw std::runtime_error("gone");
        // The picture points into this item's own vector, so it is valid only while the item
        // lives. The step is exactly two bytes per pixel, without the padding that a DIB row would
        // have.
        return {m_pixels.data(), m_nWidth * 2, m_nWidth, m_nHeight};
    }
    // Public so that a test can switch it on after construction. It makes only the picture fail;
    // the file name can still be asked for.
    bool m_bThrow = false;

private:
    std::string m_strName;
    int m_nWidth, m_nHeight;
    std::vector<uint8_t> m_pixels;
};

TEST(JpegItems, ItemFileExtIsTheUpperCasedExtensionWithItsDot) {
    struct Case {
        const char* pszName;
        std::string strExpect;
    };
    // Upper-casing reaches beyond ASCII: the byte 0xE9 becomes 0xC9. Only the last dot of the last
    // path part counts, and a name ending in a dot yields just that dot.
    for (const auto& [pszName, strExpect] : std::initializer_list<Case>{
             {"tree.jpeg", ".JPEG"},
             {"tree", ""},
             {"Tree.Jpg", ".JPG"},
             {"a.b.jpe", ".JPE"},
             {"dir.d\\tree", ""},  // a dot of a folder is no extension
             {"caf\xE9.\xE9t\xE9", ".\xC9T\xC9"},
             {"tree.", "."}}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(ItemFileExt(CFakeItem(pszName)), strExpect);
    }
    // A very long extension is cut: of 400 letters 255 remain after the dot, 256 characters in
    // all.
    EXPECT_EQ(ItemFileExt(CFakeItem("x." + std::string(400, 'a'))), "." + std::string(255, 'A'));
}

// Adds a fake that names the temporary folder as the place of the items' files, so that an item's
// name leads to a file the test has written.
class JpegItemTest : public JpegTest {
protected:
    void SetUp() override {
        JpegTest::SetUp();
        m_pSpaces = std::make_unique<basetest::CSpacesHooksFake>(PathText(m_folder.Path()));
    }
    void TearDown() override {
        // Removed before the base tear-down, in the reverse of the order in which they were set
        // up. A test may already have removed it, and a second reset does nothing.
        m_pSpaces.reset();
        JpegTest::TearDown();
    }
    // ThingToJpeg of the item into a buffer of nCapacity bytes, decoded; null when it failed.
    static DIBHandle ThingJpeg(const CPictureItem& item, int nQuality = 80,
                               size_t nCapacity = 1 << 16) {
        std::vector<uint8_t> out(nCapacity);
        size_t nSize = out.size();
        DIBHandle h;
        // Success is recognised by getting the buffer's own address back. If the coding or the
        // decoding fails, the handle stays empty, so the caller needs only one check.
        if (ThingToJpeg(item, out.data(), nSize, nQuality) == out.data())
            JpegToDIB16(std::span<const uint8_t>(out.data(), nSize), h);
        return h;
    }
    // Held by pointer, so that a test can take the fake away halfway and see what happens without
    // it.
    std::unique_ptr<basetest::CSpacesHooksFake> m_pSpaces;
};

TEST_F(JpegItemTest, ItemFilePathIsTheItemFolderAndTheName) {
    EXPECT_EQ(ItemFilePath(CFakeItem("tree.jpg")), PathText(m_folder.Path() / "tree.jpg"));
    EXPECT_EQ(m_pSpaces->Calls(), 1);
    // The file on disk is Photos/Tree.JPG, but the item asks for photos\tree.jpg. The path must
    // come back in the spelling on disk, with case ignored and the backslash taken as a separator,
    // or the file would not open on a case-sensitive system.
    m_folder.Write("Photos/Tree.JPG", "x");
    EXPECT_EQ(ItemFilePath(CFakeItem("photos\\tree.jpg")),
              PathText(m_folder.Path() / "Photos" / "Tree.JPG"));
    // A step to the parent folder, an absolute path, an empty name and a drive letter all give an
    // empty path, so an item's name cannot lead outside the item folder.
    for (const char* pszName : {"..\\tree.jpg", "/etc/passwd", "", "C:\\x.jpg"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(ItemFilePath(CFakeItem(pszName)), "");
    }
    // Without the spaces subsystem the base folder holds the items' files.
    m_pSpaces.reset();
    EXPECT_EQ(ItemFilePath(CFakeItem("tree.jpg")), PathText(platform::BaseFolder() / "tree.jpg"));
}

TEST_F(JpegItemTest, HighQualityThumbnailsRecodeTheItemsOwnJpegAndNothingElse) {
    // The item's file: bottom half blue, top half red; its 16-bit picture is 40 x 30 green.
    std::vector<uint8_t> rows = HalvesRows(512, 384, {0, 0, 220}, {220, 0, 0});
    ASSERT_NE(JpegEncode24(rows.data(), 512, 384, PathText(m_folder.Path() / "tree.jpeg").c_str(),
                           90),
              0);
    ASSERT_TRUE(HiQThumbs());  // the default
    // Green appears only in the item's own 16-bit picture, while red and blue appear only in its
    // file, so the colours show which source was used. The 252 is full 6-bit green after widening.
    const CRgb kBlue{0, 0, 220}, kRed{220, 0, 0}, kGreen{0, 252, 0};
    struct Case {
        const char* pszHiQ;
        const char* pszName;
        int nWidth, nHeight;
        CRgb bottom, top;
    };
    // The file's 512 x 384 is halved to 256 x 192. The second name differs from the file's only in
    // case and must still find it. The last two cases fall back to the item's picture, one because
    // of its extension and one because the setting is off.
    for (const Case& c : std::initializer_list<Case>{{"1", "tree.jpeg", 256, 192, kBlue, kRed},
                                                     {"1", "Tree.JPEG", 256, 192, kBlue, kRed},
                                                     {"1", "tree.bmp", 40, 30, kGreen, kGreen},
                                                     {"0", "tree.jpeg", 40, 30, kGreen, kGreen}}) {
        SCOPED_TRACE(std::string(c.pszHiQ) + " " + c.pszName);
        SetSetting("Settings\\HiQThumbs", c.pszHiQ);
        // The setting takes effect here; SetSetting by itself does not tell the JPEG code
        // anything.
        JpegInit();
        DIBHandle h = ThingJpeg(CFakeItem(c.pszName));
        ASSERT_TRUE(h);
        EXPECT_EQ(DIBWidth(h.Lock()), c.nWidth);
        EXPECT_EQ(DIBHeight(h.Lock()), c.nHeight);
        ExpectNear(PixelAt(h, c.nWidth / 3, 2), c.bottom, 16);
        ExpectNear(PixelAt(h, c.nWidth / 3, c.nHeight - 3), c.top, 16);
    }
    // A missing JPEG file fails, and so does too small a buffer.
    SetSetting("Settings\\HiQThumbs", "1");
    JpegInit();
    // When the file is missing there is no fall back to the green picture: the call fails.
    EXPECT_FALSE(ThingJpeg(CFakeItem("gone.jpg")));
    EXPECT_FALSE(ThingJpeg(CFakeItem("tree.jpeg"), 80, 200));
}

TEST_F(JpegItemTest, ANegativeQualityTakesTheTransferQuality) {
    SetSetting("Settings\\HiQThumbs", "0");
    CFakeItem item("tree.bmp", 64, 64);
    // Uses the coded size to tell which quality was applied, since the same picture at the same
    // quality gives the same number of bytes. A failure gives 0.
    auto sizeAt = [&](int nQuality) {
        std::vector<uint8_t> out(1 << 16);
        size_t nSize = out.size();
        return ThingToJpeg(item, out.data(), nSize, nQuality) ? nSize : size_t(0);
    };
    JpegInit();
    EXPECT_EQ(XferQuality(), 65);  // the default
    EXPECT_EQ(sizeAt(-1), sizeAt(65));
    SetSetting("Settings\\XferQuality", "5");
    JpegInit();  // as when a user profile becomes active
    EXPECT_EQ(XferQuality(), 5);
    EXPECT_EQ(sizeAt(-1), sizeAt(5));
    // Gives the equalities above their meaning: the size does change with the quality, and the two
    // calls can't both have failed with 0.
    EXPECT_NE(sizeAt(5), sizeAt(100));
}

TEST_F(JpegItemTest, AnExceptionIsTracedAndGivesNull) {
    SetSetting("Settings\\HiQThumbs", "0");
    JpegInit();
    CFakeItem item("tree.bmp");
    // The item throws when it is asked for its picture. With high-quality thumbnails off,
    // ThingToJpeg has to ask for it.
    item.m_bThrow = true;
    std::vector<uint8_t> out(1 << 16);
    size_t nSize = out.size();
    EXPECT_EQ(ThingToJpeg(item, out.data(), nSize, 80), nullptr);
    // The whole trace is compared, so exactly one line is allowed. The exception itself must not
    // get out of ThingToJpeg.
    EXPECT_EQ(Trace(), "C ThingToJpeg\n");
}

// ---- Power-of-two widths and bitmap export ----

TEST_F(JpegTest, APowerOfTwoWidthUpTo1024IsCopiedByteForByte) {
    // Only the width has to be a power of two; the height of 40 is not one. Copying the bytes
    // avoids the loss of a second coding, so the files must be identical, and the older target
    // must be replaced completely.
    for (int nWidth : {256, 1024}) {
        SCOPED_TRACE(nWidth);
        fs::path source = m_folder.Path() / "pow2.jpg", target = m_folder.Path() / "out.jpg";
        ASSERT_NE(JpegEncode24(PhotoRows(nWidth, 40).data(), nWidth, 40, PathText(source).c_str(),
                               90),
                  0);
        { std::ofstream(target) << "an older target"; }
        ASSERT_TRUE(JpegToPowerOfTwo(PathText(source).c_str(), PathText(target).c_str()));
        EXPECT_EQ(ReadFile(target), ReadFile(source));
    }
}

TEST_F(JpegTest, OtherWidthsAreScaledToAPowerOfTwoWithTheirAspectKept) {
    // The expected widths are the largest power of two not above the width, held between 32 and
    // 1024: 640 gives 512, 100 gives 64, 20 is raised to 32 and 2048 is held at 1024. The height
    // follows with the fraction dropped: 480 * 512 / 640 = 384, and 7 * 1024 / 1500 = 4.78 becomes
    // 4.
    struct Case {
        int nWidth, nHeight, nNewWidth, nNewHeight;
    };
    for (auto c : std::initializer_list<Case>{{640, 480, 512, 384},
                                              {2048, 1024, 1024, 512},
                                              {20, 10, 32, 16},
                                              {100, 300, 64, 192},
                                              {1500, 7, 1024, 4},
                                              {16000, 10, 1024, 1}}) {  // the height would be 0
        SCOPED_TRACE(c.nWidth);
        fs::path source = m_folder.Path() / "in.jpg", target = m_folder.Path() / "out.jpg";
        std::vector<uint8_t> rows = HalvesRows(c.nWidth, c.nHeight, {0, 200, 0}, {200, 0, 200});
        ASSERT_NE(JpegEncode24(rows.data(), c.nWidth, c.nHeight, PathText(source).c_str(), 90),
                  0);
        ASSERT_TRUE(JpegToPowerOfTwo(PathText(source).c_str(), PathText(target).c_str()));
        DIBHandle h = JpegToDIB24(PathText(target).c_str());
        ASSERT_TRUE(h);
        EXPECT_EQ(DIBWidth(h.Lock()), c.nNewWidth);
        EXPECT_EQ(DIBHeight(h.Lock()), c.nNewHeight);
        // With fewer rows the samples would lie so close to the colour change that scaling and
        // coding would mix the two colours.
        if (c.nNewHeight >= 16) {  // still upright: the bottom rows keep the bottom colour
            ExpectNear(PixelAt(h, c.nNewWidth / 2, 1), {0, 200, 0}, 16);
            ExpectNear(PixelAt(h, c.nNewWidth / 2, c.nNewHeight - 2), {200, 0, 200}, 16);
        }
    }
}

TEST_F(JpegTest, ScaledPicturesStayCloseToTheirSource) {
    fs::path source = m_folder.Path() / "photo.jpg", target = m_folder.Path() / "small.jpg";
    ASSERT_NE(JpegEncode24(PhotoRows(640, 480).data(), 640, 480, PathText(source).c_str(), 95),
              0);
    ASSERT_TRUE(JpegToPowerOfTwo(PathText(source).c_str(), PathText(target).c_str()));
    DIBHandle hSmall = JpegToDIB24(PathText(target).c_str());
    ASSERT_TRUE(hSmall);
    // The source smoothed to the same size by the same copy: only the coding differs.
    std::vector<uint8_t> src = PhotoRows(640, 480);
    std::vector<uint8_t> want(DIBRowBytes(512, 24) * 384);
    DIBStretchCopySmooth24(want.data(), {512, 384, 0, 0, 512, 384}, src.data(),
                           {640, 480, 0, 0, 640, 480});
    // The bound is lower than for a single coding, because the picture has been coded twice: once
    // as the source at quality 95 and again after scaling.
    EXPECT_GE(Psnr(DIBBits(hSmall.Lock()), want.data(), 512, 384), 28.0);
}

TEST_F(JpegTest, PowerOfTwoRefusesWhatItCannotReadAndWritesNothing) {
    fs::path bad = m_folder.Path() / "bad.jpg", target = m_folder.Path() / "out.jpg";
    { std::ofstream(bad) << "not a picture"; }
    EXPECT_FALSE(JpegToPowerOfTwo(PathText(bad).c_str(), PathText(target).c_str()));
    EXPECT_FALSE(JpegToPowerOfTwo(PathText(m_folder.Path() / "none.jpg").c_str(),
                                  PathText(target).c_str()));
    // A null source path is refused like an unreadable one.
    EXPECT_FALSE(JpegToPowerOfTwo(nullptr, PathText(target).c_str()));
    EXPECT_FALSE(fs::exists(target));
    // A source 3 pixels wide and 16384 high would grow to 32 × 174762.
    fs::path tall = m_folder.Path() / "tall.jpg";
    // Three pixels make a padded row of 12 bytes, hence 12 * 16384. The writer accepts this
    // height, so the refusal below concerns the scaled size: 16384 * 32 / 3 is far beyond the
    // longest side allowed.
    ASSERT_NE(JpegEncode24(std::vector<uint8_t>(12 * 16384, 90).data(), 3, 16384,
                           PathText(tall).c_str(), 90),
              0);
    EXPECT_FALSE(JpegToPowerOfTwo(PathText(tall).c_str(), PathText(target).c_str()));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(JpegNoConversion(PathText(bad).c_str(), PathText(target).c_str()), 0);
}

TEST_F(JpegTest, BitmapFilesBecomeJpegsOfTheirSixteenBitForm) {
    constexpr int kWidth = 90, kHeight = 60;  // 24-bit rows of 270 bytes, padded
    std::vector<uint8_t> rows = PhotoRows(kWidth, kHeight);
    DIBHandle h24 = DIBCreate(kWidth, kHeight, 24);
    ASSERT_TRUE(h24);
    // One copy is enough because the rows already have the DIB's layout: bottom first, each padded
    // from 270 to 272 bytes.
    std::memcpy(DIBBits(h24.Lock()), rows.data(), rows.size());
    fs::path bmp = m_folder.Path() / "photo.bmp", jpg = m_folder.Path() / "photo.jpg";
    ASSERT_NE(DIBSave(h24, PathText(bmp).c_str()), 0);
    ASSERT_NE(DIBFileToJpeg(PathText(bmp).c_str(), PathText(jpg).c_str()), 0);
    DIBHandle h = JpegToDIB24(PathText(jpg).c_str());
    ASSERT_TRUE(h);
    ASSERT_EQ(DIBWidth(h.Lock()), kWidth);
    ASSERT_EQ(DIBHeight(h.Lock()), kHeight);
    // Against the source with its low bits dropped, as the 16-bit form keeps it.
    std::vector<uint8_t> reduced = rows;
    for (size_t i = 0; i < reduced.size(); ++i) reduced[i] &= (i % 3 == 1) ? 0xFC : 0xF8;
    EXPECT_GE(Psnr(DIBBits(h.Lock()), reduced.data(), kWidth, kHeight), 30.0);

    // A 16-bit bitmap is coded as it is; anything else is refused without a file.
    DIBHandle h16 = DIBCreate(kWidth, kHeight, 16);
    ASSERT_TRUE(h16);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            dib::Put16(DIBBits(h16.Lock()) + DIBRowBytes(kWidth, 16) * y + 2 * x,
                       y < kHeight / 2 ? 0x07E0 : 0xF81F);
    fs::path bmp16 = m_folder.Path() / "halves.bmp", jpg16 = m_folder.Path() / "halves.jpg";
    ASSERT_NE(DIBSave(h16, PathText(bmp16).c_str()), 0);
    ASSERT_NE(DIBFileToJpeg(PathText(bmp16).c_str(), PathText(jpg16).c_str()), 0);
    DIBHandle hHalves = JpegToDIB24(PathText(jpg16).c_str());
    ASSERT_TRUE(hHalves);
    // Green fills the lower stored half and 0xF81F, full red and blue without green, the upper
    // one. Sampling near both ends shows that the way through the bitmap file keeps the rows
    // upright.
    ExpectNear(PixelAt(hHalves, 10, 2), {0, 252, 0}, 16);
    ExpectNear(PixelAt(hHalves, 10, kHeight - 3), {248, 0, 248}, 16);

    fs::path none = m_folder.Path() / "none.jpg";
    // The input exists and is a good JPEG, but it is not a bitmap, so it must be refused before a
    // target is created.
    EXPECT_EQ(DIBFileToJpeg(PathText(jpg).c_str(), PathText(none).c_str()), 0);
    EXPECT_FALSE(fs::exists(none));
}

// ---- Pictures into the user's picture folder ----

class ConvertJpgBmpTest : public JpegTest {
protected:
    void SetUp() override {
        JpegTest::SetUp();
        // The user's name is shared by the whole process, so the old one is kept here and put back
        // in TearDown. Otherwise later tests would run under this one.
        m_strPrevUser = UserProfileName();
        SetUserProfileName("Ann");
        fs::create_directories(m_pictures);
        fs::create_directories(m_kept);
        // Questions are answered with OK unless a test says otherwise, so a second conversion to
        // the same name succeeds.
        m_dialogs.Answer(IDOK);
    }
    void TearDown() override {
        SetUserProfileName(m_strPrevUser);
        JpegTest::TearDown();
    }
    // A 24-bit ".BMP" file of the photograph.
    fs::path WriteBitmap(const std::string& strName, int nWidth, int nHeight) {
        DIBHandle h = DIBCreate(nWidth, nHeight, 24);
        std::vector<uint8_t> rows = PhotoRows(nWidth, nHeight);
        std::memcpy(DIBBits(h.Lock()), rows.data(), rows.size());
        fs::path path = m_folder.Path() / strName;
        // A non-fatal check, because the fatal ones return without a value and so can't be used in
        // a function that returns a path.
        EXPECT_NE(DIBSave(h, PathText(path).c_str()), 0);
        return path;
    }
    std::string m_strPrevUser;
    // The order of these members matters: both folders are built from the base class's m_folder,
    // and m_agency below is built from both of them.
    fs::path m_pictures = m_folder.Path() / "pictures";
    fs::path m_kept = m_folder.Path() / "kept";
    // One folder is given without a trailing slash and the other with one; the files must end up
    // inside the folder either way.
    basetest::CAgencyHooksFake m_agency{PathText(m_pictures), PathText(m_kept) + "/"};
    basetest::CFileDialogHooksFake m_dialogs;
};

TEST_F(ConvertJpgBmpTest, ABitmapBecomesAJpegNamedForItsTitleAndTheUser) {
    SetUserProfileName("a/b");
    fs::path bmp = WriteBitmap("Tree.bmp", 40, 30);
    char name[64] = "x";
    ASSERT_NE(ConvertJpgBmp(false, PathText(bmp).c_str(), name, sizeof name), 0);
    // The name is the title, an underscore and the user's name, in which the slash has become an
    // underscore too: Tree + _ + a_b.
    EXPECT_STREQ(name, "Tree_a_b");
    EXPECT_EQ(m_agency.Asked(), std::vector<std::string>{"0/10"});
    DIBHandle h = JpegToDIB24(PathText(m_pictures / "Tree_a_b.JPG").c_str());
    ASSERT_TRUE(h);
    EXPECT_EQ(DIBWidth(h.Lock()), 40);
    EXPECT_EQ(DIBHeight(h.Lock()), 30);
    EXPECT_EQ(m_agency.Changes(), 1);
    EXPECT_TRUE(m_dialogs.Questions().empty());
    // A short buffer gets the start of the name.
    char shortName[5];
    // Five bytes hold four characters and the terminator, so Tree_a_b is cut to Tree. This does
    // not count as a failure, and the file itself keeps its full name.
    ASSERT_NE(ConvertJpgBmp(false, PathText(bmp).c_str(), shortName, sizeof shortName), 0);
    EXPECT_STREQ(shortName, "Tree");
}

TEST_F(ConvertJpgBmpTest, TheUsersNameCannotLeaveThePictureFolder) {
    struct Case {
        std::string strUser, strName;
    };
    fs::path jpg = m_folder.Path() / "P.jpg";
    ASSERT_NE(JpegEncode24(PhotoRows(16, 16).data(), 16, 16, PathText(jpg).c_str(), 90), 0);
    // Separators, wildcards and control characters each become one underscore, while dots stay:
    // without a separator they cannot climb out of the folder. The last literal is split because
    // the letter b would otherwise be read as part of the hexadecimal escape before it.
    for (const Case& c : std::initializer_list<Case>{{"..\\..\\x", "P_.._.._x"},
                                                     {"*?|/", "P_____"},
                                                     {std::string("a\x01\x1f\x7f" "b", 5),
                                                      "P_a___b"}}) {
        SCOPED_TRACE(c.strName);
        SetUserProfileName(c.strUser);
        char name[64];
        ASSERT_NE(ConvertJpgBmp(false, PathText(jpg).c_str(), name, sizeof name), 0);
        EXPECT_EQ(std::string(name), c.strName);
        EXPECT_TRUE(fs::exists(m_pictures / (c.strName + ".JPG")));
    }
    // A name that would start with a dot (a source with no title) starts with "_" instead.
    fs::path dotJpg = m_folder.Path() / ".jpg";
    fs::copy_file(jpg, dotJpg);
    SetUserProfileName("u");
    char name[64];
    ASSERT_NE(ConvertJpgBmp(false, PathText(dotJpg).c_str(), name, sizeof name), 0);
    EXPECT_STREQ(name, "_u");
    int nFiles = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_pictures)) ++nFiles;
    // Three names from the loop and _u make four.
    EXPECT_EQ(nFiles, 4);  // nothing landed anywhere else
}

TEST_F(ConvertJpgBmpTest, AJpegIsCopiedByteForByteAndOtherKindsAreRefused) {
    fs::path jpg = m_folder.Path() / "Sky.jpg";
    ASSERT_NE(JpegEncode24(PhotoRows(24, 16).data(), 24, 16, PathText(jpg).c_str(), 90), 0);
    // The caller may leave out the name buffer.
    ASSERT_NE(ConvertJpgBmp(false, PathText(jpg).c_str(), nullptr, 0), 0);
    EXPECT_EQ(ReadFile(m_pictures / "Sky_Ann.JPG"), ReadFile(jpg));

    // The contents are a good JPEG under another extension, so the refusal shows that the
    // extension decides and not the data.
    fs::path gif = m_folder.Path() / "Sky.GIF";
    fs::copy_file(jpg, gif);
    EXPECT_EQ(ConvertJpgBmp(false, PathText(gif).c_str(), nullptr, 0), 0);
    EXPECT_EQ(ConvertJpgBmp(false, PathText(m_folder.Path() / "None.bmp").c_str(), nullptr, 0),
              0);
    EXPECT_EQ(m_agency.Changes(), 1);  // the copy only
    EXPECT_FALSE(fs::exists(m_pictures / "None_Ann.JPG"));
}

TEST_F(ConvertJpgBmpTest, AnExistingPictureIsReplacedOnlyWhenTheQuestionIsAnsweredOk) {
    fs::path bmp = WriteBitmap("Tree.bmp", 20, 20);
    fs::path target = m_pictures / "Tree_Ann.JPG";
    { std::ofstream(target) << "the older picture"; }
    m_dialogs.Answer(IDCANCEL);
    EXPECT_EQ(ConvertJpgBmp(false, PathText(bmp).c_str(), nullptr, 0), 0);
    EXPECT_EQ(ReadFile(target), "the older picture");
    // Exactly one question may be asked, and it has to name the picture that would be lost.
    ASSERT_EQ(m_dialogs.Questions().size(), 1u);
    EXPECT_NE(m_dialogs.Questions()[0].find("Tree_Ann"), std::string::npos);
    EXPECT_EQ(m_agency.Changes(), 0);

    m_dialogs.Answer(IDOK);
    ASSERT_NE(ConvertJpgBmp(false, PathText(bmp).c_str(), nullptr, 0), 0);
    // The target held plain text before, so being able to decode it proves that it was replaced.
    EXPECT_TRUE(JpegToDIB24(PathText(target).c_str()));
    EXPECT_EQ(m_agency.Changes(), 1);
}

TEST_F(ConvertJpgBmpTest, WithoutAUserInterfaceAnExistingPictureStays) {
    fs::path bmp = WriteBitmap("Tree.bmp", 20, 20);
    fs::path target = m_pictures / "Tree_Ann.JPG";
    { std::ofstream(target) << "the older picture"; }
    {
        // Takes away the three functions through which the user could be asked, for the length of
        // this block only. When nobody can answer, the older picture must be kept.
        basetest::CPortFake<basetest::CToolkitPortFake> none;
        none.Set(&basetest::CToolkitPortFake::m_fnAskOverwriteFile, nullptr);
        none.Set(&basetest::CToolkitPortFake::m_fnFileDialogProblem, nullptr);
        none.Set(&basetest::CToolkitPortFake::m_fnInfoQuestion, nullptr);
        EXPECT_EQ(ConvertJpgBmp(false, PathText(bmp).c_str(), nullptr, 0), 0);
    }
    EXPECT_EQ(ReadFile(target), "the older picture");
}

TEST_F(ConvertJpgBmpTest, TheKeptFolderIsUsedWithTheFlagAndSendsNoNotification) {
    fs::path bmp = WriteBitmap("Tree.bmp", 20, 20);
    ASSERT_NE(ConvertJpgBmp(true, PathText(bmp).c_str(), nullptr, 0), 0);
    EXPECT_TRUE(fs::exists(m_kept / "Tree_Ann.JPG"));
    EXPECT_FALSE(fs::exists(m_pictures / "Tree_Ann.JPG"));
    // With the flag set, neither a change is reported to the agency nor a picture folder asked
    // for.
    EXPECT_EQ(m_agency.Changes(), 0);
    EXPECT_TRUE(m_agency.Asked().empty());
}

// Uses the plain JPEG fixture on purpose: it installs no agency fake, so there is no folder to
// store into and the call must fail with either value of the flag.
TEST_F(JpegTest, WithoutTheAgencyNoPictureIsStored) {
    fs::path jpg = m_folder.Path() / "Sky.jpg";
    ASSERT_NE(JpegEncode24(PhotoRows(24, 16).data(), 24, 16, PathText(jpg).c_str(), 90), 0);
    char name[32];
    EXPECT_EQ(ConvertJpgBmp(false, PathText(jpg).c_str(), name, sizeof name), 0);
    EXPECT_EQ(ConvertJpgBmp(true, PathText(jpg).c_str(), name, sizeof name), 0);
    EXPECT_EQ(ConvertJpgBmp(false, nullptr, name, sizeof name), 0);
}

}  // namespace

// The eight-pixel packing matches the plain loop byte for byte, tails and bytes beyond included.
TEST(Pack565, TheFastRowMatchesThePlainOne) {
    std::vector<uint8_t> in(4 * 333);
    uint32_t nSeed = 12345;
    for (uint8_t& b : in) b = uint8_t((nSeed = nSeed * 1103515245u + 12345u) >> 16);
    // The lengths surround the block of eight: none, less than one block, exactly one, and blocks
    // with a rest, such as 333 = 41 * 8 + 5. 320 is 40 blocks without a rest.
    for (int nPixels : {0, 1, 7, 8, 9, 17, 320, 333}) {
        SCOPED_TRACE(nPixels);
        // Both buffers are longer than the longest row and start with the same filler. Comparing
        // them whole also finds a fast version that writes past the last pixel of a short row.
        std::vector<uint8_t> plain(2 * 333 + 8, 0xA5), fast(2 * 333 + 8, 0xA5);
        Pack32To565RowPlain(in.data(), plain.data(), nPixels);
        Pack32To565Row(in.data(), fast.data(), nPixels);
        EXPECT_EQ(plain, fast);
        if (nPixels > 0) {
            uint16_t w;
            // Copied and not read through a cast pointer, because a byte buffer promises no
            // alignment for a 16-bit value.
            std::memcpy(&w, plain.data(), 2);
            EXPECT_EQ(w, Pack565(in[2], in[1], in[0]));
        }
    }
}

// A colour JPEG decodes into 16 bits as its 24-bit decode packs.
TEST(Pack565, SixteenBitDecodeIsThePackedTwentyFourBitDecode) {
    // Odd sizes on purpose. A row of 37 pixels leaves a rest of 5 after blocks of eight and is
    // padded at both depths: 111 bytes to 112 and 74 to 76.
    constexpr int kW = 37, kH = 21;
    const size_t nRow = DIBRowBytes(kW, 24);
    std::vector<uint8_t> rows(nRow * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW * 3; ++x) rows[size_t(y) * nRow + size_t(x)] = uint8_t(x * 7 + y * 13);
    // The buffer is sized by the writer's own upper bound and cut to the written size afterwards,
    // so that the readers get no stray bytes after the picture.
    std::vector<uint8_t> jpeg(JpegEncode24Bound(kW, kH));
    size_t nSize = jpeg.size();
    ASSERT_TRUE(JpegEncode24ToBuffer(rows.data(), kW, kH, jpeg.data(), nSize, 80));
    jpeg.resize(nSize);
    DIBHandle h16, h24 = JpegToDIB24(jpeg);
    ASSERT_TRUE(JpegToDIB16(jpeg, h16));
    ASSERT_TRUE(h24);
    const uint8_t* p24 = DIBBits(h24.Lock());
    const uint8_t* p16 = DIBBits(h16.Lock());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* p = p24 + size_t(y) * nRow + size_t(x) * 3;
            uint16_t w;
            std::memcpy(&w, p16 + size_t(y) * DIBRowBytes(kW, 16) + size_t(x) * 2, 2);
            // The match must be exact, although the JPEG itself is lossy: both readers decode the
            // same data, so the 16-bit result may differ from the 24-bit one only by the packing.
            ASSERT_EQ(w, Pack565(p[2], p[1], p[0])) << x << "," << y;
        }
}
