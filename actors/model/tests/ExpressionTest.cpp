// The expression payload: built from a face editor's file, turned back into posture text, and
// refused when a peer sends something else.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "actors/model/Expression.h"
#include "actors/model/FaceControls.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The default of -2 writes the real size of the name. Any other value, -1 included, goes into the
// length word as given, so a case can make the word disagree with the bytes behind it. No NUL is
// appended; callers add it where the payload should have one.
Bytes Payload(const std::string& strName, const std::string& strNumbers, int32_t nLength = -2) {
    if (nLength == -2) nLength = int32_t(strName.size());
    Bytes b(4);
    // Low byte first: a length of 4 becomes 4, 0, 0, 0. The cast to unsigned makes -1 come out as
    // four 0xff bytes.
    for (int i = 0; i < 4; ++i) b[size_t(i)] = uint8_t(uint32_t(nLength) >> (8 * i));
    b.insert(b.end(), strName.begin(), strName.end());
    b.insert(b.end(), strNumbers.begin(), strNumbers.end());
    return b;
}

// A face editor's file: the four eye lines, then every muscle with a value.
std::string FaceFile(const char* pszName) {
    std::string s = std::string("POSTURE \"") + pszName + "\"\r\n";
    s += "300 10 0 _eye_l\r\n305 350 0 _eye_r\r\n20 0 0 _eyel_l\r\n-5 0 0 _eyel_r\r\n";
    for (size_t i = kFaceFirstMuscleRow; i < kFaceControls.size(); ++i) {
        char sz[64];
        // Quarter steps are exact in two decimals, so the text has no rounding in it: row 6 gives
        // 6 / 4 - 3 = -1.50 and row 23 gives 2.75.
        std::snprintf(sz, sizeof sz, "\t%s %.2f\r\n", kFaceControls[i].m_pszName,
                      double(i) / 4 - 3);
        s += sz;
    }
    return s;
}

// Returns just the bytes E2B reports as written. A result of -1 becomes an empty vector, which is
// how the cases below express a refusal.
Bytes E2BOf(const std::string& strName, const std::string& strText, size_t nCapacity = 1009) {
    Bytes out(nCapacity);
    int32_t n = E2B(strName.c_str(), strText.c_str(), out.data(), out.size());
    out.resize(n < 0 ? 0 : size_t(n));
    return out;
}

// The text of a payload given exactly its bytes; "<0>" when it is refused.
std::string TextOf(const Bytes& payload, size_t nText = 1023, size_t nName = 255) {
    Bytes exact = payload;
    // The buffers start full of 'x', so the NUL that ends the returned text has to come from the
    // call and not from zeroed memory.
    std::vector<char> text(nText, 'x'), name(nName, 'x');
    int n = PosturePayloadToText(exact.data(), exact.size(), text.data(), text.size(),
                                 name.data(), name.size());
    if (n == 0) return "<0>";
    EXPECT_EQ(n, 1);
    return text.data();
}

// A payload holds numbers without names, and a value gets its name from its position. Moving a row
// in the table would therefore give the values of existing payloads to other controls, which is
// why names are checked here at fixed indices.
TEST(Expression, FaceControlTableRows) {
    EXPECT_STREQ(kFaceControls[3].m_pszName, "_eye_r");
    EXPECT_EQ(kFaceControls[4].m_kind, EFaceControl::Twist);
    EXPECT_TRUE(kFaceControls[4].m_bInverted);
    EXPECT_EQ(kFaceControls[2].m_fMinimum, 265);
    EXPECT_STREQ(kFaceControls[10].m_pszName, "jawopen");
    EXPECT_STREQ(kFaceControls[23].m_pszName, "chinout");
    EXPECT_EQ(kFaceControls[23].m_fMaximum, 2);
}

// The round trip is exact because E2B keeps the spelling of a number ("-1.50" stays "-1.50") and
// FaceFile uses the line ends and tabs that the way back writes. The payload has 12 eye values and
// 18 muscle values.
TEST(Expression, AFaceFileTravelsAndComesBackAsTheSameText) {
    std::string strFile = FaceFile("Grin");
    Bytes payload = E2BOf("Grin", strFile);
    // The golden bytes: length word, name, the numbers with "|", a NUL for the last one.
    std::string strExpected =
        "300|10|0|305|350|0|20|0|0|-5|0|0|-1.50|-1.25|-1.00|-0.75|-0.50|-0.25|0.00|0.25|0.50|"
        "0.75|1.00|1.25|1.50|1.75|2.00|2.25|2.50|2.75";
    Bytes golden = Payload("Grin", strExpected);
    golden.push_back(0);
    EXPECT_EQ(payload, golden);
    EXPECT_EQ(TextOf(payload), strFile);
}

TEST(Expression, E2BCases) {
    struct Case {
        const char* pszName;
        std::string strName;
        std::string strText;
        Bytes expected;  // empty: -1
    };
    // Longer than the 64 bytes that E2B keeps of a name; the length word then says 64, not 70.
    std::string str70(70, 'n');
    auto with0 = [](Bytes b) {
        b.push_back(0);
        return b;
    };
    // Words that are not numbers drop out, so "3 a" leaves 3. The last two cases differ: a header
    // with nothing behind it is refused, while a header followed by text without numbers still
    // gives the name and the closing NUL.
    const std::vector<Case> cases = {
        {"a long name keeps 64 bytes", str70, "POSTURE x\n1 2", with0(Payload(str70.substr(0, 64), "1|2"))},
        {"no header: every number, the first line's too", "N", "1 2 3 a\r\n4 -.5",
         with0(Payload("N", "1|2|3|4|-.5"))},
        {"header without a line feed", "N", "POSTURE x", {}},
        {"nothing after the header", "N", "posture \"x\"\r\n", {}},
        {"no numbers after the header", "N", "POSTURE x\nabc", with0(Payload("N", ""))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(E2BOf(c.strName, c.strText), c.expected);
    }
}

TEST(Expression, E2BNeverExceedsTheCapacity) {
    std::string strFile = FaceFile("Grin");
    Bytes whole = E2BOf("Grin", strFile);
    // Runs two bytes past the full size, so an exact fit and spare room are both covered.
    for (size_t nCapacity = 0; nCapacity <= whole.size() + 2; ++nCapacity) {
        SCOPED_TRACE(nCapacity);
        Bytes out(nCapacity);
        int32_t n = E2B("Grin", strFile.c_str(), out.data(), out.size());
        // The smallest payload is the length word, the four letters of "Grin" and the NUL: 9
        // bytes.
        if (nCapacity < 4 + 4 + 1) {
            EXPECT_EQ(n, -1);
            continue;
        }
        ASSERT_GT(n, 0);
        EXPECT_LE(size_t(n), nCapacity);
        EXPECT_EQ(out[size_t(n) - 1], 0);
        // Only whole numbers: what came is a prefix of the whole payload's numbers.
        std::string strPart(out.begin() + 8, out.begin() + n - 1);
        // The first 8 bytes are the length word and the name, and the last is the NUL; what
        // remains is the number text.
        std::string strWhole(whole.begin() + 8, whole.end() - 1);
        EXPECT_EQ(strWhole.compare(0, strPart.size(), strPart), 0);
        // A cut is good only in front of a separator. "300|10" may end there because '|' follows
        // in the whole text; "300|1" may not, because '0' follows.
        EXPECT_TRUE(strPart.size() == strWhole.size() || strPart.empty() ||
                    strWhole[strPart.size()] == '|');
        if (nCapacity >= whole.size()) {
            EXPECT_EQ(size_t(n), whole.size());
        }
    }
}

TEST(Expression, PayloadsTurnIntoText) {
    auto with0 = [](Bytes b) {
        b.push_back(0);
        return b;
    };
    // The sizes default to roomy buffers, so just the cases about limits give their own.
    struct Case {
        const char* pszName;
        Bytes payload;
        std::string strText;  // "<0>" refused
        size_t nText = 1023;
        size_t nName = 255;
    };
    // Twelve values fill the four eye lines with three each; whatever is appended to this goes to
    // the muscles.
    const std::string strEyes = "1|2|3|4|5|6|7|8|9|10|11|12";
    const std::string strEyeText =
        "POSTURE \"E\"\r\n1 2 3 _eye_l\r\n4 5 6 _eye_r\r\n7 8 9 _eyel_l\r\n10 11 12 _eyel_r\r\n";
    // In "1|2|3|4|5" the 4 and 5 do not fill a second eye line and are dropped, but a malformed
    // value refuses the whole payload. A line break in a value or a quotation mark in the name
    // would change the structure of the text. The limits include the terminator: "Lon" fits a name
    // buffer of 4 and "Long" does not.
    const std::vector<Case> cases = {
        {"no values: the header alone", with0(Payload("E", "")), "POSTURE \"E\"\r\n"},
        {"an unfinished eye line is left out", with0(Payload("E", "1|2|3|4|5")),
         "POSTURE \"E\"\r\n1 2 3 _eye_l\r\n"},
        {"muscles as far as the values go", with0(Payload("E", strEyes + "|.5|-1")),
         strEyeText + "\teye_l_bs .5\r\n\teye_r_bs -1\r\n"},
        {"without a NUL the received bytes end it", Payload("E", strEyes + "|2"),
         strEyeText + "\teye_l_bs 2\r\n"},
        {"values past the table are not used", with0(Payload("E", strEyes + std::string(
                                                                        "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|9"))),
         TextOf(with0(Payload("E", strEyes + "|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0|0")))},
        {"an empty name", with0(Payload("", "1")), "POSTURE \"\"\r\n"},
        {"a negative name length", with0(Payload("E", "1", -1)), "<0>"},
        {"a name length above 64", with0(Payload(std::string(65, 'n'), "1")), "<0>"},
        {"a name length past the message", Payload("E", "", 2), "<0>"},
        {"shorter than the length word", Bytes{1, 0}, "<0>"},
        {"a value holding a line", with0(Payload("E", "1\r\nJOINT|2")), "<0>"},
        {"an empty value", with0(Payload("E", "1||2")), "<0>"},
        {"a trailing separator", with0(Payload("E", "1|")), "<0>"},
        {"a quotation mark in the name", with0(Payload("E\"x", "1")), "<0>"},
        {"a line feed in the name", with0(Payload("E\nx", "1")), "<0>"},
        {"the name does not fit its buffer", with0(Payload("Long", "1")), "<0>", 1023, 4},
        {"the name just fits", with0(Payload("Lon", "")), "POSTURE \"Lon\"\r\n", 1023, 4},
        {"the text does not fit", with0(Payload("E", strEyes)), "<0>", strEyeText.size()},
        {"the text just fits", with0(Payload("E", strEyes)), strEyeText, strEyeText.size() + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(TextOf(c.payload, c.nText, c.nName), c.strText);
    }
}

}  // namespace
