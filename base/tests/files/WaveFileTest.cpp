/*
 * Tests reading and writing RIFF wave files. The reading tests load small fixture files, good and
 * damaged, and compare error codes, formats and sample bytes. The writing tests save into a
 * temporary folder and take the result apart with Le32 and Chunks, which share no code with the
 * functions under test; some also have Python's wave module read it. The piecewise functions have
 * a fixed order: open or create, find or start the data chunk, transfer, close.
 */
#include "base/files/WaveFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/crypt/MD5.h"
#include "base/tests/CountingAllocator.h"
#include "base/tests/ReportTestUtil.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using basetest::g_nLargestAllocation;
using reporttest::ReadFile;
using platform::CRiffFile;
using platform::RiffId;
namespace fs = std::filesystem;

// TESS_BASE_TESTS has to be defined by the build as the folder of the tests.
std::string Fixture(const char* pszName) {
    return std::string(TESS_BASE_TESTS) + "/fixtures/wave/" + pszName;
}

// RIFF numbers are stored low byte first. The casts keep bytes from 0x80 up from being
// sign-extended into the higher ones. The caller must make sure that four bytes exist from n on.
uint32_t Le32(const std::string& s, size_t n) {
    return uint32_t(uint8_t(s[n])) | uint32_t(uint8_t(s[n + 1])) << 8 |
           uint32_t(uint8_t(s[n + 2])) << 16 | uint32_t(uint8_t(s[n + 3])) << 24;
}

// The chunks of a RIFF form as {identifier, size, data} in file order.
struct SChunk {
    std::string strId;
    // The size as the chunk states it, without the pad byte. In a cut file strData can be shorter
    // than this.
    uint32_t nSize;
    std::string strData;
};
std::vector<SChunk> Chunks(const std::string& strFile) {
    std::vector<SChunk> chunks;
    // The first chunk follows the 12 bytes of "RIFF", the form size and the form type. The walk
    // ends when no complete eight-byte chunk header is left.
    for (size_t n = 12; n + 8 <= strFile.size();) {
        uint32_t nSize = Le32(strFile, n + 4);
        chunks.push_back({strFile.substr(n, 4), nSize, strFile.substr(n + 8, nSize)});
        // Chunks start at even offsets, so an odd size is followed by one pad byte the size does
        // not count: a chunk of 5 bytes takes 8 + 5 + 1 = 14.
        n += 8 + nSize + (nSize & 1);
    }
    return chunks;
}

class WaveFileTest : public ::testing::Test {
protected:
    std::string PathOf(const char* pszName) const { return (m_folder.Path() / pszName).string(); }
    testsupport::CTempFolder m_folder{"wave"};
};

// Whatever the length of the format chunk in the file, the loaded format is 18 bytes plus its
// extra bytes. The 16-byte format thus gives 18 bytes with an extra size of 0.
TEST_F(WaveFileTest, SoundFilesGiveTheirFormatAndSamples) {
    struct Case {
        const char* pszFile;
        uint16_t nTag;
        std::vector<uint8_t> extra;
        std::string strSamples;
    };
    const std::string s8 = "\1\2\3\4\5\6\7\x08";
    for (const Case& c : std::initializer_list<Case>{
             // The word behind an 18-byte PCM format is skipped: PCM has no extra bytes.
             {"pcm_fmt18.wav", 1, {}, s8},
             {"adpcm_extra2.wav", 2, {0xab, 0xcd}, s8.substr(0, 4)},
             // A non-PCM format without room for the extra-size word has no extra bytes.
             {"float_fmt16.wav", 3, {}, s8},
             {"with_disp.wav", 1, {}, s8},
         }) {
        SCOPED_TRACE(c.pszFile);
        WaveFormatPtr pFormat;
        std::vector<uint8_t> samples;
        // A value no fixture has, so that a count left unset is noticed.
        uint32_t nBytes = 99;
        ASSERT_EQ(LoadWaveFile(Fixture(c.pszFile).c_str(), &nBytes, pFormat, samples), 0u);
        ASSERT_TRUE(pFormat);
        EXPECT_EQ(pFormat->FormatTag(), c.nTag);
        EXPECT_EQ(pFormat->ExtraSize(), c.extra.size());
        EXPECT_EQ(pFormat->Bytes().size(), 18 + c.extra.size());
        EXPECT_EQ(std::vector<uint8_t>(pFormat->Bytes().begin() + 18, pFormat->Bytes().end()), c.extra);
        EXPECT_EQ(nBytes, c.strSamples.size());
        EXPECT_EQ(std::string(samples.begin(), samples.end()), c.strSamples);
    }
}

// Each file is at most 1 KiB; none may make the reader allocate more than a little.
TEST_F(WaveFileTest, FilesWhoseSizesLieAreRefusedWithoutALargeAllocation) {
    struct Case {
        const char* pszFile;
        uint32_t nCode;
    };
    // Most failures have a code of the wave functions, but a missing data chunk comes back as the
    // RIFF layer's own code. Callers have to expect both kinds.
    for (auto [pszFile, nCode] : std::initializer_list<Case>{
             {"riff_avi.avi", kWaveErrNotWave},
             {"fmt_short.wav", kWaveErrNotWave},
             {"extra_beyond_fmt.wav", kWaveErrNotWave},
             {"data_claims_2gb.wav", kWaveErrCannotRead},
             {"cut_in_data.wav", kWaveErrCannotRead},
             {"fmt_past_riff.wav", kWaveErrCorrupt},
             {"junk_past_riff.wav", kWaveErrCorrupt},
             {"header_cut.wav", kWaveErrCorrupt},
             {"no_data.wav", platform::kRiffErrChunkNotFound},
             {"missing.wav", kWaveErrCannotOpen},
         }) {
        SCOPED_TRACE(pszFile);
        WaveFormatPtr pFormat;
        std::vector<uint8_t> samples;
        uint32_t nBytes = 99;
        // Cleared right before the call, so that the maximum belongs to this load. It has to stay
        // below 64 KiB even where the file claims far more data than it holds, so the claimed size
        // must not be allocated before it is checked.
        g_nLargestAllocation = 0;
        EXPECT_EQ(LoadWaveFile(Fixture(pszFile).c_str(), &nBytes, pFormat, samples), nCode);
        EXPECT_LT(g_nLargestAllocation, 64u * 1024);
        // After a failure all three outputs are empty, whatever they held before: the byte count
        // goes from 99 to 0.
        EXPECT_FALSE(pFormat);
        EXPECT_TRUE(samples.empty());
        EXPECT_EQ(nBytes, 0u);
    }
}

TEST_F(WaveFileTest, ReadFailureLeavesNothingOpen) {
    WaveHandle hFile;
    WaveFormatPtr pFormat;
    CRiffChunk ckRiff;
    // The file opens and the error shows up only in its format chunk. The handle and the format
    // must be empty all the same, so a caller has nothing to close after a failure.
    EXPECT_EQ(ReadWaveFile(Fixture("extra_beyond_fmt.wav").c_str(), hFile, pFormat, ckRiff), kWaveErrNotWave);
    EXPECT_FALSE(hFile);
    EXPECT_FALSE(pFormat);
}

TEST_F(WaveFileTest, DataIsReadInPiecesUpToTheChunkEnd) {
    WaveHandle hFile;
    WaveFormatPtr pFormat;
    CRiffChunk ckRiff, ckData;
    ASSERT_EQ(ReadWaveFile(Fixture("with_disp.wav").c_str(), hFile, pFormat, ckRiff), 0u);
    ASSERT_EQ(FindWaveData(*hFile, ckData, ckRiff), 0u);
    EXPECT_EQ(ckData.nSize, 8u);
    std::string strRead;
    // Eight bytes in steps of three give 3, 3, 2 and then 0. Reaching the end of the chunk is not
    // an error: the call succeeds, and only the count says that nothing is left.
    for (uint32_t nExpect : {3u, 3u, 2u, 0u}) {
        uint8_t buf[16] = {};
        uint32_t nRead = 99;
        ASSERT_EQ(ReadWaveData(*hFile, 3, buf, ckData, &nRead), 0u);
        EXPECT_EQ(nRead, nExpect);
        strRead.append(reinterpret_cast<char*>(buf), nRead);
    }
    EXPECT_EQ(strRead, "\1\2\3\4\5\6\7\x08");
    // Closing also empties the caller's handle and format.
    EXPECT_EQ(CloseWaveFile(hFile, pFormat), 0u);
    EXPECT_FALSE(hFile);
    EXPECT_FALSE(pFormat);
}

// 100 frames of 16-bit stereo.
std::vector<uint8_t> Frames() {
    // 100 frames of 2 channels with 2 bytes each make 400 bytes. As 37 is odd, the values repeat
    // only after 256 bytes, so a lost or moved byte changes the data.
    std::vector<uint8_t> bytes(400);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 37 + 11);
    return bytes;
}

TEST_F(WaveFileTest, SavedFileHoldsTheSampleCountAndOthersReadIt) {
    const std::vector<uint8_t> frames = Frames();
    const std::string strPath = PathOf("saved.wav");
    // The byte count, 400, and the sample count, 100, are passed separately. The first is the size
    // of the data chunk, the second goes into the fact chunk.
    ASSERT_EQ(SaveWaveFile(strPath.c_str(), uint32_t(frames.size()), 100,
                           WaveFormat(kWaveFormatPcm, 2, 22050, 16), frames.data()),
              0u);
    const std::string strFile = ReadFile(strPath);
    EXPECT_EQ(strFile.substr(0, 4), "RIFF");
    // The form size leaves out the eight bytes of its own identifier and size.
    EXPECT_EQ(Le32(strFile, 4), strFile.size() - 8);
    std::vector<SChunk> chunks = Chunks(strFile);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].strId, "fmt ");
    // A PCM format is written without the extra-size word, so 16 bytes, though it has 18 in
    // memory.
    EXPECT_EQ(chunks[0].nSize, 16u);
    EXPECT_EQ(chunks[1].strId, "fact");
    EXPECT_EQ(Le32(chunks[1].strData, 0), 100u);
    EXPECT_EQ(chunks[2].strId, "data");
    EXPECT_EQ(chunks[2].strData, std::string(frames.begin(), frames.end()));

    // An independent reader has to find the same channels, rate, bytes per sample and frames, and
    // the MD5 shows that it also gets the same samples.
    auto listing = testsupport::PythonOutput(
        "import sys, wave, hashlib\n"
        "w = wave.open(sys.argv[1], \"rb\")\n"
        "print(w.getnchannels(), w.getframerate(), w.getsampwidth(), w.getnframes(),\n"
        "      hashlib.md5(w.readframes(w.getnframes())).hexdigest())\n",
        {strPath});
    ASSERT_TRUE(listing);
    EXPECT_EQ(*listing, "2 22050 2 100 " + MD5BufferText(frames.data(), frames.size()) + "\n");
}

TEST_F(WaveFileTest, NonPcmFormatIsWrittenWithItsExtraBytes) {
    WaveFormat format(2, 1, 8000, 4, 2);
    // The two extra bytes lie directly behind the 18 bytes of the fixed part.
    format.Bytes()[18] = 0x12;
    format.Bytes()[19] = 0x34;
    const std::string strPath = PathOf("adpcm.wav");
    const uint8_t data[5] = {9, 8, 7, 6, 5};
    ASSERT_EQ(SaveWaveFile(strPath.c_str(), 5, 10, format, data), 0u);
    std::vector<SChunk> chunks = Chunks(ReadFile(strPath));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].nSize, 20u);
    // The odd data chunk ends with its pad byte, counted by the form but not by the chunk.
    EXPECT_EQ(chunks[2].nSize, 5u);
    // 12 bytes of form header, then 8 + 20 for the format, 8 + 4 for the sample count and 8 + 5 +
    // 1 for the data with its pad byte: 66 in all.
    EXPECT_EQ(fs::file_size(strPath), 12u + 28 + 12 + 14);

    WaveFormatPtr pFormat;
    std::vector<uint8_t> samples;
    uint32_t nBytes = 0;
    ASSERT_EQ(LoadWaveFile(strPath.c_str(), &nBytes, pFormat, samples), 0u);
    EXPECT_EQ(pFormat->Bytes(), format.Bytes());
    EXPECT_EQ(samples, std::vector<uint8_t>(data, data + 5));
}

TEST_F(WaveFileTest, ExtraChunksAreCopiedWithTheirPadByte) {
    WaveHandle hSource;
    WaveFormatPtr pFormat;
    CRiffChunk ckSourceRiff;
    ASSERT_EQ(ReadWaveFile(Fixture("with_disp.wav").c_str(), hSource, pFormat, ckSourceRiff), 0u);

    const std::string strPath = PathOf("copy.wav");
    WaveHandle hFile;
    CRiffChunk ck, ckRiff, ckData;
    ASSERT_EQ(CreateWaveFile(strPath.c_str(), hFile, *pFormat, ck, ckRiff), 0u);
    CRiffChunk ckWalk;
    // The extra chunks have to be copied before StartWaveData, since chunks follow one another in
    // the file and the data chunk is written last.
    ASSERT_EQ(CopyWaveExtraChunks(*hSource, ckWalk, ckSourceRiff, *hFile), 0u);
    // The walk leaves the source just behind the form type, at its first chunk, so that the caller
    // can still search it for the data.
    EXPECT_EQ(hSource->Tell(), int64_t(ckSourceRiff.nDataOffset + 4));
    ASSERT_EQ(StartWaveData(*hFile, ckData), 0u);
    const std::vector<uint8_t> frames = Frames();
    uint32_t nWritten = 0;
    ASSERT_EQ(WriteWaveData(*hFile, 400, frames.data(), ckData, &nWritten), 0u);
    EXPECT_EQ(nWritten, 400u);
    // The final sample count is handed over only here; it equals the byte count because the format
    // is 8-bit mono. The checks below find it in the fact chunk and find a form size that matches
    // the file.
    ASSERT_EQ(CloseWaveWrite(hFile, ckData, ckRiff, 400), 0u);
    EXPECT_FALSE(hFile);

    const std::string strFile = ReadFile(strPath);
    EXPECT_EQ(Le32(strFile, 4), strFile.size() - 8);
    std::vector<SChunk> chunks = Chunks(strFile);
    ASSERT_EQ(chunks.size(), 5u);
    EXPECT_EQ(chunks[2].strId, "DISP");
    EXPECT_EQ(chunks[2].strData, "odd!!");
    // Four bytes of identifier, four of size and five of data lead to offset 13, where the pad
    // byte stands before the next chunk. The length is given because the expected text starts with
    // a NUL.
    EXPECT_EQ(strFile.substr(strFile.find("DISP") + 13, 5), std::string("\0plst", 5));
    EXPECT_EQ(chunks[3].strId, "plst");
    EXPECT_EQ(chunks[4].strId, "data");
    EXPECT_EQ(Le32(chunks[1].strData, 0), 400u);

    auto listing = testsupport::PythonOutput(
        "import sys, wave\n"
        "w = wave.open(sys.argv[1], \"rb\")\n"
        "print(w.getnchannels(), w.getsampwidth(), w.getnframes())\n",
        {strPath});
    ASSERT_TRUE(listing);
    EXPECT_EQ(*listing, "1 1 400\n");
}

// A target that can't be created gives the write error, not the cannot-open code a missing source
// gives.
TEST_F(WaveFileTest, FileThatCannotBeCreatedIsAWriteError) {
    const uint8_t data[2] = {};
    EXPECT_EQ(SaveWaveFile(PathOf("no/such/folder/x.wav").c_str(), 2, 2,
                           WaveFormat(kWaveFormatPcm, 1, 8000, 8), data),
              kWaveErrCannotWrite);
}

}  // namespace
