/*
 * Checks that the ways to an MD5 digest agree: a whole buffer, piecewise updates, a file and a
 * byte reader. The RFC suite and the md5sum tool supply independent answers, and the other tests
 * compare one route with another. Failures differ by route: the buffer and file functions answer
 * null and leave a trace line, while the stream function lets the reader's exception through.
 */
#include "base/crypt/MD5.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/tests/ReportTestUtil.h"
#include "platform/files/File.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;

// Captures the trace from the start, so tests can show that success writes nothing and failure
// exactly one line.
class MD5Test : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
    testsupport::CTempFolder m_folder{"md5"};
};

// Reproducible data that repeats after 251 bytes, starting 7, 138, 18. The period does not line up
// with MD5's 64-byte blocks, so a block that is skipped or hashed twice changes the digest.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + 7) % 251);
    return s;
}

// The test suite of RFC 1321.
TEST_F(MD5Test, DigestsOfTheRfcSuite) {
    struct Case {
        std::string strIn;
        const char* pszDigest;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strIn);
        EXPECT_EQ(MD5BufferText(c.strIn.data(), c.strIn.size()), c.pszDigest);

        // Fed a byte at a time, the object gives the same, and starts anew after FinalText.
        CMD5 md5;
        // For the empty text the loop makes no Update call at all, and FinalText must still give
        // the digest of the empty message.
        for (char ch : c.strIn) md5.Update(&ch, 1);
        EXPECT_EQ(md5.FinalText(), c.pszDigest);
        md5.Update(c.strIn.data(), c.strIn.size());
        EXPECT_EQ(md5.FinalText(), c.pszDigest);

        uint8_t out[16];
        // Success is reported by returning the output pointer itself.
        ASSERT_EQ(MD5Buffer(c.strIn.data(), c.strIn.size(), out), out);
        EXPECT_EQ(MD5Text(std::to_array(out)), c.pszDigest);

        CMemoryReader reader({reinterpret_cast<const uint8_t*>(c.strIn.data()), c.strIn.size()});
        EXPECT_EQ(MD5StreamText(reader), c.pszDigest);
    }
}

TEST_F(MD5Test, TextHasTwoLowerCaseDigitsPerByte) {
    // The first and last bytes are below 0x10, so losing a leading zero at either end would
    // shorten the text from its 32 digits.
    platform::Md5Bytes digest = {0x0a, 0x00, 0xff, 0x10, 0x01, 0xab, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a};
    EXPECT_EQ(MD5Text(digest), "0a00ff1001ab0000000000000000000a");
    // A digest that begins with the byte 0x0A and holds 0x09.
    EXPECT_EQ(MD5BufferText("144", 3), "0a09c8844ba8f0936c20bd791130d6b6");
}

TEST_F(MD5Test, FileDigestsEqualTheBufferAndMd5sum) {
    // The sizes cover an empty file, the values around 1024, where reading in blocks of that size
    // could slip by one, and a longer file with an incomplete last kilobyte.
    for (size_t n : {size_t(0), size_t(1023), size_t(1024), size_t(1025), size_t(5000)}) {
        SCOPED_TRACE(n);
        const std::string strData = Bytes(n);
        const std::string strPath = m_folder.Write("f" + std::to_string(n), strData).string();
        uint8_t fromFile[16], fromBuffer[16];
        ASSERT_EQ(MD5File(strPath.c_str(), fromFile), fromFile);
        ASSERT_EQ(MD5Buffer(strData.data(), n, fromBuffer), fromBuffer);
        const std::string strText = MD5Text(std::to_array(fromFile));
        EXPECT_EQ(strText, MD5Text(std::to_array(fromBuffer)));
        std::string strSum;
        ASSERT_EQ(testsupport::CommandOutput("md5sum '" + strPath + "'", &strSum), 0);
        // md5sum prints the 32 digits first and the file name after them.
        EXPECT_EQ(strSum.substr(0, 32), strText);
    }
    EXPECT_EQ(Trace(), "");
}

TEST_F(MD5Test, UnreadableFileGivesNullAZeroedOutputAndATraceLine) {
    const std::string strMissing = (m_folder.Path() / "missing").string();
    const std::string strFolder = m_folder.Path().string();
    // A file that a writer holds without sharing is not read under it.
    const std::string strWritten = m_folder.Write("written", "abc").string();
    // Lives until the end of the test, so the exclusive hold lasts through the whole loop.
    platform::File writer(strWritten, platform::File::modeWrite | platform::File::shareExclusive);
    for (const std::string& strPath : {strMissing, strFolder, strWritten}) {
        SCOPED_TRACE(strPath);
        // Starts a new capture for each path, so the comparison below sees one line and not the
        // sum of the rounds.
        CaptureTrace();
        uint8_t out[16];
        // Filling the output with 0xAA first proves that the zeros found later were written by
        // MD5File.
        memset(out, 0xAA, sizeof out);
        EXPECT_EQ(MD5File(strPath.c_str(), out), nullptr);
        EXPECT_EQ(MD5Text(std::to_array(out)), std::string(32, '0'));
        EXPECT_EQ(Trace(), "C CS " + strPath + "\n");
    }
}

TEST_F(MD5Test, BufferFailureGivesNullAndATraceLine) {
    uint8_t out[16];
    // One byte at a null address is a failure. Its trace line carries no path, unlike that of a
    // file.
    EXPECT_EQ(MD5Buffer(nullptr, 1, out), nullptr);
    EXPECT_EQ(Trace(), "C CS\n");
    // An empty block may come without an address.
    EXPECT_EQ(MD5Buffer(nullptr, 0, out), out);
    EXPECT_EQ(MD5Text(std::to_array(out)), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(MD5Test, StreamReadsEverythingLeftAndPassesErrorsOn) {
    // A reader that gives a few bytes at a time, then fails.
    class CFailingReader : public CByteReader {
    public:
        size_t Read(void* pBuf, size_t nCount) override {
            // Calls 0, 1 and 2 deliver up to 7 bytes each and the fourth throws, so the error
            // strikes when part of the data has already been hashed.
            if (m_nCalls++ == 3) throw std::runtime_error("read fault");
            memset(pBuf, 'x', std::min<size_t>(nCount, 7));
            return std::min<size_t>(nCount, 7);
        }
        int m_nCalls = 0;
    } failing;
    EXPECT_THROW(MD5StreamText(failing), std::runtime_error);

    const std::string strData = Bytes(3000);
    CMemoryReader reader({reinterpret_cast<const uint8_t*>(strData.data()), strData.size()});
    uint8_t skip[1000];
    // Moves the reader on by 1000 of its 3000 bytes. The digest must cover the remaining 2000 and
    // not rewind.
    reader.Read(skip, sizeof skip);
    EXPECT_EQ(MD5StreamText(reader), MD5BufferText(strData.data() + 1000, 2000));
}

}  // namespace
