/*
 * Checks two ways of carrying binary data as text: a 6-bit text in memory with its byte count in
 * front, and uuencoded lines passed from a reader to a writer. Small helpers do the encoding and
 * decoding, so that the tests compare plain strings. The two differ on bad input: the 6-bit calls
 * refuse it and leave the output untouched, while uudecoding keeps the bytes decoded so far,
 * returns 0 and writes a trace line.
 */
#include "base/text/TextEncoders.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/tests/ReportTestUtil.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;

// The standard fixes the sequence of mt19937 for a seed, so a failing case fails again with the
// same bytes.
std::string RandomBytes(size_t n, unsigned nSeed) {
    std::mt19937 random(nSeed);
    std::string s(n, '\0');
    for (char& ch : s) ch = char(random());
    return s;
}

// Encoded6BitLength leaves out the NUL, hence the extra byte. The 0x7f filler makes a missing
// terminator visible before it is popped off.
std::string Encode(const std::string& strData) {
    std::string strText(Encoded6BitLength(strData.size()) + 1, '\x7f');
    EXPECT_EQ(Encode6Bit(strData.data(), strData.size(), strText.data(), strText.size()), 1);
    EXPECT_EQ(strText.back(), '\0');
    strText.pop_back();
    return strText;
}

TEST(TextEncodersTest, SixBitTextOfKnownBytes) {
    struct Case {
        std::string strData;
        std::string strText;
    };
    // The first four characters are the byte count in hex digits, lowest first, each added to '0'.
    // 18 is 0x12 and gives "2100"; in 0x0fa0 the digits 10 and 15 become ':' and '?'. Each started
    // group of three bytes takes four characters, so 0x1234 = 4660 bytes need 1554 groups.
    for (const Case& c : std::initializer_list<Case>{
             {std::string(3, '\0'), "3000    "},
             {"", "0000"},
             {std::string(1, '\0'), "1000    "},
             // 0x08 0x30 0x1C: the values 2, 3, 0, 28 -> 'm', 'n', ' ', '<'
             {"\x08\x30\x1c", "3000mn <"},
             // 0x1C 0x0F 0xFC: 7, 0, 63, 60 -> 'l', ' ', '_', 'o'
             {"\x1c\x0f\xfc", "3000l _o"},
             {std::string(18, '\xff'), "2100" + std::string(24, '_')},
             {std::string(0x1234, '\0'), "4321" + std::string(4 * 1554, ' ')},
             {std::string(0x0fa0, '\0'), "0:?0" + std::string(4 * 1334, ' ')},
         }) {
        SCOPED_TRACE(c.strText.substr(0, 8));
        EXPECT_EQ(Encode(c.strData), c.strText);
        const std::string strText = Encode(c.strData);
        // The spare 0xEE byte shows that neither padding nor a NUL is written behind the data.
        std::vector<uint8_t> back(c.strData.size() + 1, 0xEE);
        EXPECT_EQ(Decode6Bit(strText.c_str(), back.data(), back.size()), int(c.strData.size()));
        EXPECT_EQ(std::string(back.begin(), back.end() - 1), c.strData);
        EXPECT_EQ(back.back(), 0xEE);
    }
}

TEST(TextEncodersTest, SixBitCharactersAvoidQuotesHashAndBackslash) {
    struct Case {
        int nValue;
        char ch;
    };
    for (auto [nValue, ch] : std::initializer_list<Case>{
             {0, ' '}, {1, '!'}, {2, 'm'}, {3, 'n'}, {4, '$'}, {7, 'l'}, {59, '['}, {60, 'o'}, {63, '_'}}) {
        SCOPED_TRACE(nValue);
        EXPECT_EQ(Encode6BitChar(nValue), ch);
    }
    for (int v = 0; v < 64; ++v) {
        char ch = Encode6BitChar(v);
        EXPECT_TRUE(ch != '"' && ch != '#' && ch != '\'' && ch != '\\') << v;
    }
}

TEST(TextEncodersTest, SixBitRoundTrips) {
    // Sizes 1 to 4 cover every remainder of a three-byte group, and kMax6BitLength is the largest
    // count accepted.
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(4), size_t(100), kMax6BitLength}) {
        SCOPED_TRACE(n);
        const std::string strData = RandomBytes(n, unsigned(n));
        const std::string strText = Encode(strData);
        EXPECT_EQ(strText.size(), Encoded6BitLength(n));
        // The exact capacity: the last group writes only the bytes the count asks for.
        std::vector<uint8_t> back(n + 8, 0xEE);
        EXPECT_EQ(Decode6Bit(strText.c_str(), back.data(), n), int(n));
        EXPECT_EQ(std::string(back.begin(), back.begin() + long(n)), strData);
        EXPECT_EQ(std::vector<uint8_t>(back.begin() + long(n), back.end()), std::vector<uint8_t>(8, 0xEE));
    }
}

TEST(TextEncodersTest, SixBitRefusals) {
    // Large enough for the oversized text, so only the length limit can cause the refusal.
    std::vector<char> out(Encoded6BitLength(kMax6BitLength + 1) + 1, 'x');
    const std::string strBig(kMax6BitLength + 1, 'a');
    EXPECT_EQ(Encode6Bit(strBig.data(), strBig.size(), out.data(), out.size()), 0);
    EXPECT_EQ(out[0], 'x');
    // Room for the text but not its NUL.
    EXPECT_EQ(Encode6Bit("abc", 3, out.data(), 8), 0);
    EXPECT_EQ(out[0], 'x');

    const std::string strText = Encode(RandomBytes(30, 7));  // "E100" and ten groups
    struct Case {
        const char* pszName;
        std::string strText;
        size_t nCapacity;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"one group short", strText.substr(0, strText.size() - 4), 30},
             {"one character short", strText.substr(0, strText.size() - 1), 30},
             {"count beyond the capacity", strText, 29},
             {"count characters cut", "E1", 30},
             {"count of 65535 into a small buffer", "????", 30},
             {"count below zero", "/000", 30},
         }) {
        SCOPED_TRACE(c.pszName);
        std::vector<uint8_t> buf(64, 0xEE);
        EXPECT_EQ(Decode6Bit(c.strText.c_str(), buf.data(), c.nCapacity), -1);
        // Even a text that lacks only its last group leaves the buffer untouched, so the length
        // has to be checked against the count before the first byte is written.
        EXPECT_EQ(buf, std::vector<uint8_t>(64, 0xEE));
    }
    EXPECT_EQ(Decode6Bit(nullptr, out.data(), 10), -1);
}

// ---- uuencoded files ----

class UUEncodeTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
    static std::string EncodeText(const std::string& strData) {
        CMemoryReader in({reinterpret_cast<const uint8_t*>(strData.data()), strData.size()});
        CStringWriter out;
        EXPECT_EQ(UUEncodeFile(in, out), 1);
        return out.Text();
    }
    // Returns the bytes along with the result, because a failed decode has still written the lines
    // before the fault.
    static std::pair<int, std::string> DecodeText(const std::string& strText) {
        CMemoryReader in({reinterpret_cast<const uint8_t*>(strText.data()), strText.size()});
        CStringWriter out;
        int nResult = UUDecodeFile(in, out);
        return {nResult, out.Text()};
    }
    testsupport::CTempFolder m_folder{"uu"};
};

TEST_F(UUEncodeTest, EmptyFileIsOneBlankLine) {
    // A line begins with its byte count plus 32, so the closing line of count 0 is a single blank.
    EXPECT_EQ(EncodeText(""), " \n");
    EXPECT_EQ(DecodeText(" \n"), std::make_pair(1, std::string()));
}

TEST_F(UUEncodeTest, EveryLineEqualsPythonsAndDecodesBack) {
    std::vector<std::string> args;
    std::string strOurs;
    // 44, 45 and 46 lie around a full line of 45 bytes; 91 makes two full lines and one byte.
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(44), size_t(45), size_t(46), size_t(91), size_t(1000)}) {
        SCOPED_TRACE(n);
        const std::string strData = RandomBytes(n, unsigned(n) + 100);
        const std::string strText = EncodeText(strData);
        EXPECT_EQ(DecodeText(strText), std::make_pair(1, strData));
        // The files are passed in the order in which strOurs grows, as the script joins its output
        // in argument order.
        args.push_back(m_folder.Write("in" + std::to_string(n), strData).string());
        strOurs += strText;
    }
    auto theirs = testsupport::PythonOutput(
        "import sys, binascii\n"
        "for p in sys.argv[1:]:\n"
        "    d = open(p, \"rb\").read()\n"
        "    for i in range(0, len(d), 45):\n"
        "        sys.stdout.write(binascii.b2a_uu(d[i:i + 45]).decode(\"latin-1\"))\n"
        "    sys.stdout.write(binascii.b2a_uu(b\"\").decode(\"latin-1\"))\n",
        args);
    // Must stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(theirs);
    EXPECT_EQ(strOurs, *theirs);
    EXPECT_EQ(Trace(), "");
}

TEST_F(UUEncodeTest, ShortInputEndsWithTheTraceLineAfterTheBytesDecoded) {
    const std::string strData = RandomBytes(100, 5);
    const std::string strText = EncodeText(strData);
    // 100 bytes make lines of 45, 45 and 10, then the count-0 line. These offsets are the starts
    // of the second, third and closing line.
    const size_t nLine2 = strText.find('\n') + 1;
    const size_t nLine3 = strText.find('\n', nLine2) + 1;
    const size_t nLine4 = strText.find('\n', nLine3) + 1;
    struct Case {
        const char* pszName;
        std::string strText;
        std::string strDecoded;
    };
    // 'M' is 32 + 45, a count that needs 60 characters. Cutting at nLine4 - 5 removes the newline
    // and the last group of the 10-byte line; none of that line is written, so 90 bytes remain.
    for (const Case& c : std::initializer_list<Case>{
             {"no count-0 line", strText.substr(0, strText.size() - 2), strData},
             {"nothing at all", "", ""},
             // Count 45 with only 8 characters: nothing behind the line is taken for its groups.
             {"line of count 45 with 8 characters", strText.substr(0, nLine2) + "M!!!!!!!\n" + strText.substr(nLine2),
              strData.substr(0, 45)},
             {"last line cut", strText.substr(0, nLine4 - 5), strData.substr(0, 90)},
         }) {
        SCOPED_TRACE(c.pszName);
        // Each row expects exactly one trace line, so capture is started anew for each.
        CaptureTrace();
        EXPECT_EQ(DecodeText(c.strText), std::make_pair(0, c.strDecoded));
        EXPECT_EQ(Trace(), "uuDecode: File too short!\n");
    }
}

}  // namespace
