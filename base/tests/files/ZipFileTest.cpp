/*
 * Tests compressing files to zlib streams and inflating them into files or into memory. Inputs
 * come from Mixed, and the results are checked with zlib directly, with Python and by a round
 * trip. CRecordingZip keeps the statuses an operation reports and can interfere from inside the
 * status hook. A rule running through the tests is that a failed operation leaves an existing
 * target with its old bytes and no further file in the folder, which ReadFile and FileCount check.
 */
#include "base/files/ZipFile.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/crypt/MD5.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/testing/HostControl.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;
namespace fs = std::filesystem;

// Runs of repeated bytes between random stretches, so that deflate finds both kinds.
std::string Mixed(size_t n, unsigned nSeed = 1) {
    // The sequence for a given seed is fixed by the standard, so a test can call the function
    // again with the same arguments to get the expected bytes.
    std::mt19937 random(nSeed);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        // Runs of 1 to 700 bytes, the last one cut so that the result has exactly n bytes. For n =
        // 0 the loop is not entered.
        size_t nRun = std::min<size_t>(n - s.size(), 1 + random() % 700);
        if (random() % 2)
            s.append(nRun, char(random()));
        else
            for (size_t i = 0; i < nRun; ++i) s += char(random());
    }
    return s;
}

// Records the statuses it is given; may set the abort flag or throw from its hook.
class CRecordingZip : public CZipFile {
public:
    // The status is recorded before the hook aborts or throws, so it can be checked in those cases
    // too.
    void OnStatus(const char* pszStatus) override {
        m_statuses.emplace_back(pszStatus);
        if (m_bAbortOnStatus) Abort();
        if (m_bThrowOnStatus) throw std::runtime_error("status hook");
    }
    std::vector<std::string> m_statuses;
    bool m_bAbortOnStatus = false;
    bool m_bThrowOnStatus = false;
};

class ZipFileTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
    std::string PathOf(const std::string& strName) const { return (m_folder.Path() / strName).string(); }
    // Returns the full path, ready to be handed to the functions under test. Tests also call it
    // again on an existing name to put old content back.
    std::string Write(const std::string& strName, const std::string& strData) const {
        return m_folder.Write(strName, strData).string();
    }
    // Counts the direct entries of the folder, so a temporary file left beside the target raises
    // the number.
    size_t FileCount() const {
        return size_t(std::distance(fs::directory_iterator(m_folder.Path()), fs::directory_iterator()));
    }
    testsupport::CTempFolder m_folder{"zip"};
};

// zlib's one-call memory decompression, as the store container reads compressed entries.
std::optional<std::string> Uncompress(const std::string& strStream, size_t nExpected) {
    // The spare byte gives a real buffer even when nothing is expected. It also shows a stream
    // that is one byte too long, as the result then has n + 1 bytes; longer ones fail in
    // uncompress.
    std::string out(nExpected + 1, '\0');
    // On entry the room in the buffer, on return the number of bytes written.
    uLongf nOut = uLongf(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &nOut,
                   reinterpret_cast<const Bytef*>(strStream.data()), uLong(strStream.size())) != Z_OK)
        return std::nullopt;
    out.resize(nOut);
    return out;
}

TEST_F(ZipFileTest, OutputIsABareZlibStreamThatOthersRead) {
    // Nothing, a single byte, the neighbours of 4096 and a full megabyte.
    const std::vector<size_t> sizes = {0, 1, 4095, 4096, 4097, 1 << 20};
    std::vector<std::string> args;
    std::string strExpected;
    for (size_t n : sizes) {
        const std::string strData = Mixed(n, unsigned(n));
        const std::string strIn = Write("in" + std::to_string(n), strData);
        // -1 is zlib's default level, 0 stores without compressing and 9 compresses hardest. All
        // must give a stream that any zlib reader accepts.
        for (int nLevel : {-1, 0, 9}) {
            SCOPED_TRACE(std::to_string(n) + " bytes, level " + std::to_string(nLevel));
            const std::string strOut = PathOf("out" + std::to_string(n) + "_" + std::to_string(nLevel));
            CRecordingZip zip;
            ASSERT_EQ(zip.Compress(strIn.c_str(), strOut.c_str(), nLevel), 1);
            // One operation reports exactly one status.
            EXPECT_EQ(zip.m_statuses, std::vector<std::string>{"OK"});
            EXPECT_EQ(zip.Progress(), 100);
            const std::string strStream = ReadFile(strOut);
            EXPECT_EQ(Uncompress(strStream, n), strData);

            const std::string strBack = strOut + ".back";
            ASSERT_EQ(zip.Decompress(strOut.c_str(), strBack.c_str()), 1);
            EXPECT_EQ(ReadFile(strBack), strData);
            args.push_back(strOut);
            // Expected lines grow in the same order as the arguments, one for each size and level,
            // so the whole listing can be compared at once.
            strExpected += std::to_string(n) + " " + MD5BufferText(strData.data(), n) + "\n";
        }
    }
    // zlib.decompress accepts neither a gzip wrapper nor raw deflate data, and it checks the
    // Adler-32. Its success shows that the files have the bare zlib format.
    auto listing = testsupport::PythonOutput(
        "import sys, zlib, hashlib\n"
        "for p in sys.argv[1:]:\n"
        "    d = zlib.decompress(open(p, \"rb\").read())\n"
        "    print(len(d), hashlib.md5(d).hexdigest())\n",
        args);
    ASSERT_TRUE(listing);
    EXPECT_EQ(*listing, strExpected);
}

TEST_F(ZipFileTest, EmptyFileGivesTheStreamOfNothingAndBack) {
    const std::string strIn = Write("empty", "");
    CZipFile zip;
    // Before any operation nothing is outstanding, which counts as complete.
    EXPECT_EQ(zip.Progress(), 100);
    ASSERT_EQ(zip.Compress(strIn.c_str(), PathOf("empty.z").c_str(), 6), 1);
    const std::string strStream = ReadFile(PathOf("empty.z"));
    // Two bytes of header, two for the empty final block and four of checksum.
    EXPECT_EQ(strStream.size(), 8u);  // header and Adler-32
    EXPECT_EQ(Uncompress(strStream, 0), "");
    // The old content makes sure that an empty result still replaces the target instead of leaving
    // it alone.
    Write("back", "stale");
    ASSERT_EQ(zip.Decompress(PathOf("empty.z").c_str(), PathOf("back").c_str()), 1);
    EXPECT_EQ(ReadFile(PathOf("back")), "");
}

TEST_F(ZipFileTest, BadStreamsFailAndLeaveTheTargetAsItWas) {
    const std::string strData = Mixed(200000);
    const std::string strIn = Write("data", strData);
    CZipFile packer;
    ASSERT_EQ(packer.Compress(strIn.c_str(), PathOf("good.z").c_str(), 6), 1);
    const std::string strStream = ReadFile(PathOf("good.z"));
    struct Case {
        const char* pszName;
        std::string strInput;
    };
    // Without its last byte the stream still yields all its data, but the checksum is incomplete.
    // The operation must therefore hold back the target until the end of the stream has been
    // verified. An empty file is no stream either, unlike the 8-byte stream of empty data.
    const std::initializer_list<Case> cases = {
        {"not a zlib stream", "this is plain text, not a zlib stream"},
        {"cut in half", strStream.substr(0, strStream.size() / 2)},
        {"last byte missing", strStream.substr(0, strStream.size() - 1)},
        {"empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string strBad = Write("bad", c.strInput);
        const std::string strTarget = Write("target", "the bytes that were there");
        CRecordingZip zip;
        EXPECT_EQ(zip.Decompress(strBad.c_str(), strTarget.c_str()), 0);
        EXPECT_EQ(zip.m_statuses, std::vector<std::string>{"error"});
        EXPECT_EQ(ReadFile(strTarget), "the bytes that were there");
        EXPECT_EQ(FileCount(), 4u);  // data, good.z, bad, target: nothing left behind
    }
}

TEST_F(ZipFileTest, FilesThatCannotBeOpenedFailWithoutStatus) {
    const std::string strIn = Write("in", "abc");
    CRecordingZip zip;
    // A source or target that can't be opened ends the call before the operation proper, so the
    // hook hears nothing. Only the result 0 tells the caller.
    EXPECT_EQ(zip.Compress(PathOf("missing").c_str(), PathOf("out").c_str(), 6), 0);
    EXPECT_EQ(zip.Compress(strIn.c_str(), PathOf("no/such/folder/out").c_str(), 6), 0);
    EXPECT_TRUE(zip.m_statuses.empty());
    EXPECT_FALSE(fs::exists(PathOf("out")));
    // A level zlib does not know is an error of the operation.
    EXPECT_EQ(zip.Compress(strIn.c_str(), PathOf("out").c_str(), 10), 0);
    EXPECT_EQ(zip.m_statuses, std::vector<std::string>{"error"});
    EXPECT_FALSE(fs::exists(PathOf("out")));
    // A folder opens but cannot be read: an error, not an empty input.
    zip.m_statuses.clear();
    EXPECT_EQ(zip.Compress(m_folder.Path().c_str(), PathOf("out").c_str(), 6), 0);
    EXPECT_EQ(zip.m_statuses, std::vector<std::string>{"error"});
    EXPECT_FALSE(fs::exists(PathOf("out")));
    // Ordinary failures leave no trace line, whether they had a status or not; exceptions do, as a
    // later test shows.
    EXPECT_EQ(Trace(), "");
}

TEST_F(ZipFileTest, ReplacedTargetKeepsItsPermissions) {
    const std::string strIn = Write("in", Mixed(5000));
    const std::string strOut = Write("out", "old");
    // The target is replaced rather than written in place, so its permissions have to be carried
    // over to the new file.
    fs::permissions(strOut, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    CZipFile zip;
    ASSERT_EQ(zip.Compress(strIn.c_str(), strOut.c_str(), 6), 1);
    EXPECT_EQ(fs::status(strOut).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Compressing a file onto itself works, as the input is read before the target is replaced.
    ASSERT_EQ(zip.Decompress(strOut.c_str(), strOut.c_str()), 1);
    // The same size and default seed give the same bytes as the input at the top.
    EXPECT_EQ(ReadFile(strOut), Mixed(5000));
}

TEST_F(ZipFileTest, AbortFromTheStatusHookFailsTheOperation) {
    const std::string strIn = Write("in", Mixed(10000));
    const std::string strOut = Write("out", "old");
    CRecordingZip zip;
    zip.m_bAbortOnStatus = true;
    // The hook runs while the target is still untouched, so an abort set there turns even a
    // finished compression into a failure.
    EXPECT_EQ(zip.Compress(strIn.c_str(), strOut.c_str(), 6), 0);
    EXPECT_EQ(ReadFile(strOut), "old");
    // The flag is cleared by the next operation.
    zip.m_bAbortOnStatus = false;
    EXPECT_EQ(zip.Compress(strIn.c_str(), strOut.c_str(), 6), 1);
}

// The input is a FIFO, so that the other thread knows the operation has begun and waits for
// input when it sets the flag. Nothing is written: the reader may be gone by then.
TEST_F(ZipFileTest, AbortFromAnotherThreadStopsTheOperation) {
    const std::string strFifo = PathOf("fifo");
    ASSERT_TRUE(platformtest::MakeFifo(strFifo));
    const std::string strOut = Write("out", "old");
    CRecordingZip zip;
    int nResult = -1;
    // Opening a FIFO for reading waits until someone opens it for writing, so the worker can't get
    // past its input before the block below.
    std::thread worker([&] { nResult = zip.Compress(strFifo.c_str(), strOut.c_str(), 6); });
    {
        std::ofstream fifo(strFifo, std::ios::binary);  // opens once the reader has
        // Set before the stream is closed at the end of the block. Closing gives the reader its
        // end of input, and by then the flag is there to be seen.
        zip.Abort();
    }
    // The result and the statuses are written by the worker, so they may be read only after the
    // join.
    worker.join();
    EXPECT_EQ(nResult, 0);
    // An abort has a status of its own, apart from "error".
    EXPECT_EQ(zip.m_statuses, std::vector<std::string>{"abort"});
    EXPECT_EQ(ReadFile(strOut), "old");
    EXPECT_EQ(FileCount(), 2u);
}

TEST_F(ZipFileTest, ExceptionsAreTracedAndLeaveTheTarget) {
    const std::string strIn = Write("in", "some bytes");
    const std::string strOut = Write("out", "old");
    CRecordingZip zip;
    zip.m_bThrowOnStatus = true;
    EXPECT_EQ(zip.Compress(strIn.c_str(), strOut.c_str(), 3), 0);
    // The input is no zlib stream, so the hook is called for the error and throws there. The
    // exception is caught and traced just as after a successful compression.
    EXPECT_EQ(zip.Decompress(strIn.c_str(), strOut.c_str()), 0);
    // Each line names the operation, both paths and the level, which is 0 for decompression.
    EXPECT_EQ(Trace(), "C compress( " + strIn + ", " + strOut + ", 3)\n" + "C decompress( " + strIn +
                           ", " + strOut + ", 0)\n");
    EXPECT_EQ(ReadFile(strOut), "old");
    EXPECT_EQ(FileCount(), 2u);
}

TEST_F(ZipFileTest, OutputLimitRefusesWhatInflatesPastIt) {
    // A megabyte of zeros packs into about a kilobyte: the limit must hold the output, not
    // the input.
    const std::string strIn = Write("in", std::string(1 << 20, '\0'));
    const std::string strPacked = PathOf("packed");
    CZipFile zip;
    ASSERT_EQ(zip.Compress(strIn.c_str(), strPacked.c_str(), 9), 1);
    const std::string strOut = Write("out", "old");
    struct Case {
        uint64_t nLimit;
        int nExpect;
    };
    // The limit is inclusive: 1,048,576 bytes pass with a limit of 1 << 20 and fail with one less.
    // Zero means no limit. 4096 is more than the packed file but less than its content, so it must
    // fail.
    for (auto [nLimit, nExpect] : std::initializer_list<Case>{
             {(1 << 20) - 1, 0}, {1 << 20, 1}, {0, 1}, {4096, 0}}) {
        SCOPED_TRACE(nLimit);
        CZipFile limited;
        limited.SetOutputLimit(nLimit);
        EXPECT_EQ(limited.Decompress(strPacked.c_str(), strOut.c_str()), nExpect);
        if (nExpect) {
            EXPECT_EQ(fs::file_size(strOut), uint64_t(1) << 20);
        } else {
            EXPECT_EQ(ReadFile(strOut), "old");  // a refusal leaves the target
        }
        // A successful case has replaced the target by a megabyte of zeros; the next one needs the
        // old bytes again to show a refusal.
        Write("out", "old");
    }
    EXPECT_EQ(FileCount(), 3u);
}

// Into memory: the same bytes as into a file, the same limit, bad or cut streams refused and
// told apart from the limit.
TEST_F(ZipFileTest, InflatingIntoMemoryGivesTheBytesAndKeepsTheLimit) {
    const std::string strData = Mixed(3 << 20, 7);
    const std::string strPacked = PathOf("packed");
    ASSERT_EQ(CZipFile().Compress(Write("in", strData).c_str(), strPacked.c_str(), 6), 1);
    const std::string strZeros = PathOf("zeros");
    ASSERT_EQ(
        CZipFile().Compress(Write("z", std::string(1 << 20, '\0')).c_str(), strZeros.c_str(), 9),
        1);
    struct Case {
        // A pointer, so that the loop can tell by address which of the two files is meant and pick
        // the expected bytes.
        const std::string* pPacked;
        uint64_t nLimit;
        int nExpect;
    };
    for (auto [pPacked, nLimit, nExpect] :
         std::initializer_list<Case>{{&strPacked, 0, 1},
                                     {&strPacked, strData.size(), 1},
                                     {&strPacked, strData.size() - 1, 0},
                                     {&strZeros, 1 << 20, 1},
                                     {&strZeros, (1 << 20) - 1, 0},
                                     {&strZeros, 4096, 0}}) {
        SCOPED_TRACE(nLimit);
        CZipFile zip;
        zip.SetOutputLimit(nLimit);
        // Starts with foreign bytes: success has to replace them, not append to them, and a
        // refusal has to leave the buffer empty.
        CInflatedBytes out(5, 'x');
        EXPECT_EQ(zip.DecompressToMemory(pPacked->c_str(), out), nExpect);
        // All the refusals in this table are caused by the limit, so the flag must be set for
        // exactly those.
        EXPECT_EQ(zip.LimitReached(), nExpect == 0);
        if (nExpect) {
            const std::string strExpected =
                pPacked == &strPacked ? strData : std::string(1 << 20, '\0');
            // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes of data.
            EXPECT_TRUE(std::string(out.begin(), out.end()) == strExpected);
        } else {
            EXPECT_TRUE(out.empty());
        }
    }
    // A cut stream, bytes that are no stream, an empty file and a missing one: refused, not
    // at the limit.
    const std::string strWhole = ReadFile(strPacked);
    // No limit is set for these, and each fails for a reason of its own. LimitReached has to stay
    // false so that a caller can tell damaged input from output that is too large.
    for (const std::string& strBad :
         {Write("cut", strWhole.substr(0, strWhole.size() / 2)), Write("junk", "not deflate"),
          Write("empty", ""), PathOf("missing")}) {
        SCOPED_TRACE(strBad);
        CZipFile zip;
        CInflatedBytes out;
        EXPECT_EQ(zip.DecompressToMemory(strBad.c_str(), out), 0);
        EXPECT_FALSE(zip.LimitReached());
        EXPECT_TRUE(out.empty());
    }
}

// For large files the length is divided by 100 first, as consumed * 100 would overflow 32 bits:
// 10,000,100 / 100 = 100,001, and 5,000,000 / 100,001 gives 49. A length below 100 would make that
// divisor zero, which the cases 0 of 0 and 0 of 1 cover. Results are rounded down, so 100 appears
// only when everything is consumed or there is nothing to do.
TEST_F(ZipFileTest, ProgressStaysInside32BitArithmetic) {
    struct Case {
        uint64_t nConsumed, nLength;
        int nExpect;
    };
    for (auto [nConsumed, nLength, nExpect] : std::initializer_list<Case>{
             {0, 0, 100},
             {0, 1, 0},
             {0, 5000, 0},
             {2500, 5000, 50},
             {9999999, 10000000, 99},
             {10000000, 10000000, 100},
             {5000000, 10000100, 49},  // 5000000 / 100001
             {3000000000u, 4000000000u, 75},
             {4000000000u, 4000000000u, 100},
         }) {
        SCOPED_TRACE(std::to_string(nConsumed) + " of " + std::to_string(nLength));
        EXPECT_EQ(ZipProgress(nConsumed, nLength), nExpect);
    }
}

}  // namespace
