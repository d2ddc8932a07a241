/*
 * Feeds short texts to the room description scanner and to the value readers built on it, and
 * compares tokens, line numbers, values and error reports with fixed expectations. Scan sets the
 * text, ScanToken moves one token on, and Token or TokenText shows where the scanner stands. The
 * number, vector, colour and word readers start from the current token, so a ScanToken has to come
 * before them. Error boxes end up in m_reports, which TakeReports hands out as plain texts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktop/ProcessNotice.h"
#include "platform/testing/NoticeListener.h"
#include "rooms/tests/RoomDescTestUtil.h"

namespace {

using roomstest::CRoomDescTest;

// Turns the token stream into plain strings, so a whole scan compares with one list and a mismatch
// prints readably.
class RoomDescLexTest : public CRoomDescTest {
protected:
    // Every token of the text up to the end, as "kind" or "kind:value".
    std::vector<std::string> Tokens(const std::string& strText) {
        Scan(strText);
        std::vector<std::string> out;
        // The cap of 100 keeps a scanner that fails to reach the end from looping for ever; a
        // longer text would be cut without notice.
        for (int i = 0; i < 100 && m_room.ScanToken() != kTokEnd; ++i) out.push_back(Describe());
        return out;
    }
    // Describes the token last scanned. Keywords and plain characters fall out of the switch: a
    // keyword gets its table text, the rest a bare number, which for a character such as '.' is
    // its code, 46.
    std::string Describe() {
        const CRoomToken& t = Token();
        switch (t.nKind) {
            case kTokInt:
                return "int:" + std::to_string(t.nInt);
            case kTokReal:
                return "real:" + m_room.TokenText();
            case kTokName:
                return "name:" + std::string(Symbols.Text(t.nAtom));
            case kTokString:
                return "str:" + std::string(t.pszText, size_t(t.nLength));
            case kTokNewline:
                return "nl";
            default:
                break;
        }
        if (IsRoomKeyword(t.nKind)) return std::string("kw:") + RoomKeywordText(t.nKind);
        return "tok:" + std::to_string(t.nKind);
    }
};

TEST_F(RoomDescLexTest, LiteralsAndOperators) {
    struct Case {
        const char* pszText;
        std::vector<std::string> expect;
    };
    const std::string k300(300, 'q');
    // The number cases sit on their limits. Seven decimal digits still make an int, eight make a
    // real; hex, binary and octal go by 32 bits, so 0xFFFFFFFF is int -1 while 33 binary ones
    // become the real 8589934591. In "0xg" the bare prefix gives 0 and the g a name; in "1east"
    // the e starts no exponent and goes to the name.
    for (const Case& c : std::initializer_list<Case>{
             {"12345678", {"real:12345678"}},
             {"1234567", {"int:1234567"}},
             {"007", {"int:7"}},
             {"0.5 5. 1e3 2E-2", {"real:0.5", "real:5", "real:1000", "real:0.02"}},
             {".5", {"tok:46", "int:5"}},
             {"0xFFFFFFFF", {"int:-1"}},
             {"0x100000000", {"real:4294967296"}},
             {"0b ", {"int:0"}},
             {"0xg", {"int:0", "name:g"}},
             {"0b111111111111111111111111111111111", {"real:8589934591"}},
             {"0b11111111111111111111111111111111", {"int:-1"}},
             {"0o17 0O7", {"int:15", "int:7"}},
             {"0o77777777777", {"real:8589934591"}},
             {"1east", {"int:1", "name:east"}},
             {"wall WALL Wall", {"kw:WALL", "kw:WALL", "kw:WALL"}},
             {"Wall1 x_2", {"name:Wall1", "name:x_2"}},
             {"\"a b\" \"\"", {"str:a b", "str:"}},
             {":= = != <= < >= > ** * ! : / \\ ,",
              {"tok:269", "tok:263", "tok:264", "tok:267", "tok:265", "tok:268", "tok:266",
               "tok:273", "tok:42", "tok:33", "tok:58", "tok:47", "tok:92", "tok:44"}},
             {"a // note\nb /* x\ny */ c", {"name:a", "nl", "name:b", "name:c"}},
             {"\xE9", {"tok:233"}},
         }) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(Tokens(c.pszText), c.expect);
    }
    EXPECT_TRUE(TakeReports().empty());
}

// The cut-off part is not lost but scanned as a token of its own: 300 letters give 255 and 45, 103
// digits give 100 and 3.
TEST_F(RoomDescLexTest, LongRunsSplit) {
    // A word is cut after 255 characters; a number after 100.
    std::vector<std::string> words = Tokens(std::string(300, 'Q'));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], "name:" + std::string(255, 'Q'));
    EXPECT_EQ(words[1], "name:" + std::string(45, 'Q'));
    std::vector<std::string> numbers = Tokens(std::string(103, '1'));
    ASSERT_EQ(numbers.size(), 2u);
    EXPECT_EQ(numbers[1], "int:111");
}

// A keyword's token number is 279 plus its position here, so a word put in the middle would shift
// the number of each one after it. GROUP at index 59 is 338, SOLO at index 98 is 377.
TEST_F(RoomDescLexTest, TheKeywordTableInOrder) {
    const char* kGolden[] = {
        "ROOM",     "MATERIAL",  "USING",     "TO",         "VERTEX",    "TEXTURE",  "LIGHT",
        "START",    "PICTURE",   "DOOR",      "ACTOR",      "POLYGON",   "WALL",     "ZBUF",
        "FLOOR",    "CEILING",   "WALKAREA",  "SIGN",       "PAINT",     "STRETCH",  "CYCLE",
        "FSHORTEN", "SHADED",    "LUX",       "PICFILE",    "SIZE",      "AT",       "AREA",
        "TVSCREEN", "POS",       "TILE",      "SMAP",       "SCALE",     "W",        "H",
        "AMBIENT",  "NOSMAP",    "DIFF",      "RESOLUTION", "FACE",      "PHASE",    "BACKGROUND",
        "FRUSTUM",  "WINDOW",    "SPRITE",    "IN",         "TRANSP",    "SET",      "ORIGIN",
        "PALIDX",   "RGB",       "CONTROLS",  "LINE",       "MESH",      "PLANE",    "BOX",
        "PYRAMID",  "CYLINDER",  "SPHERE",    "GROUP",      "END",       "ENDGROUP", "MAP",
        "PLANAR",   "CYLINDRIC", "ORGANIC",   "SOLID",      "SURFACE",   "ROTATE",   "CAST",
        "NOCULL",   "TRIGGER",   "COMMON",    "INIT",       "NOCLIMB",   "CAMERA",   "UP",
        "IWALL",    "REGION",    "SEES",      "WIDTH",      "NOBLOCK",   "BLOCK",    "DIR",
        "DRAG",     "PATH",      "DISTLIGHT", "CHECKER",    "SHELVES",   "NEAR",     "REGTRIG",
        "EXIT",     "ARCROOM",   "STAIRCASE", "REG",        "SNDSOURCE", "TOREG",    "SPACE",
        "SOLO"};
    static_assert(std::size(kGolden) == 99);
    for (int i = 0; i < 99; ++i) {
        SCOPED_TRACE(kGolden[i]);
        std::string strLower = kGolden[i];
        for (char& c : strLower) c = char(tolower(c));
        Scan(strLower);
        EXPECT_EQ(m_room.ScanToken(), 279 + i);
        EXPECT_EQ(m_room.TokenText(), kGolden[i]);
    }
    EXPECT_EQ(kKwRoom, 279);
    EXPECT_EQ(kKwMaterial, 280);
    EXPECT_EQ(kKwGroup, 338);
    EXPECT_EQ(kKwStaircase, 372);
    EXPECT_EQ(kKwSolo, 377);
    EXPECT_EQ(RoomKeywordText(278), nullptr);
    EXPECT_EQ(RoomKeywordText(378), nullptr);
}

// WALL1 is the current token when ReadWord runs, yet the text is "Wall1", because both spellings
// share one atom. This holds as long as Symbols met no other spelling of the word before.
TEST_F(RoomDescLexTest, LabelsIgnoreCaseAsOneAtom) {
    Scan("Wall1 WALL1");
    m_room.ScanToken();
    uint32_t nFirst = Token().nAtom;
    m_room.ScanToken();
    EXPECT_EQ(Token().nAtom, nFirst);
    ASSERT_EQ(m_room.ReadWord(0), 1);
    EXPECT_STREQ(m_room.DescText(), "Wall1") << "the spelling the atom was first made under";
}

TEST_F(RoomDescLexTest, AMissingQuoteIsReportedAndTheStringStillMade) {
    Scan("x \"open\nnext");
    m_room.ScanToken();
    EXPECT_EQ(m_room.ScanToken(), kTokString);
    EXPECT_STREQ(Token().pszText, "open");
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].strText, "Missing \xB4\"\xB4");
    EXPECT_EQ(m_reports[0].strTitle, "Room Description error on line 1: ");
    EXPECT_EQ(m_reports[0].nType, MB_OK | MB_ICONERROR);
    EXPECT_EQ(m_room.ScanToken(), kTokNewline);
    EXPECT_EQ(m_room.ScanToken(), kTokName);
    EXPECT_EQ(Line(), 2);
}

// 40000 characters are cut to 31999, which with the closing zero makes 32000. Skipping runs on to
// the closing quote, so the word behind it is scanned as usual.
TEST_F(RoomDescLexTest, AStringLongerThanTheBufferIsCutAndReported) {
    Scan("\"" + std::string(40000, 's') + "\" after");
    EXPECT_EQ(m_room.ScanToken(), kTokString);
    EXPECT_EQ(Token().nLength, 31999);
    EXPECT_EQ(std::string(Token().pszText).size(), 31999u);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"String too long (max 31999)!"});
    EXPECT_EQ(m_room.ScanToken(), kTokName) << "the rest of the string is skipped";
}

TEST_F(RoomDescLexTest, CommentsLinesAndTheEnd) {
    Scan("/* a\nb\nc */ x\n/* never closed\n");
    EXPECT_EQ(m_room.ScanToken(), kTokName);
    EXPECT_EQ(Line(), 3);
    EXPECT_EQ(m_room.ScanToken(), kTokNewline);
    EXPECT_EQ(Line(), 4);
    EXPECT_EQ(m_room.ScanToken(), kTokEnd);
    EXPECT_EQ(Line(), 5) << "no extra count at an end inside a comment";
    EXPECT_EQ(m_room.ScanToken(), kTokEnd);
    EXPECT_EQ(m_room.ScanToken(), kTokEnd);
    EXPECT_EQ(Line(), 7) << "each further end counts one line";
    EXPECT_TRUE(TakeReports().empty());
}

// PushBackToken makes the next ScanToken return the current token again. A second call in a row
// adds nothing: b comes back, not a, and c follows.
TEST_F(RoomDescLexTest, PushBackIsOneDeep) {
    Scan("a b c");
    m_room.ScanToken();
    m_room.ScanToken();
    m_room.PushBackToken();
    m_room.PushBackToken();
    EXPECT_EQ(m_room.ScanToken(), kTokName);
    EXPECT_EQ(m_room.TokenText(), "b");
    EXPECT_EQ(m_room.ScanToken(), kTokName);
    EXPECT_EQ(m_room.TokenText(), "c");
    Scan(",;, ;tail");
    m_room.SkipSeparators();
    EXPECT_EQ(m_room.TokenText(), "tail");
}

// Each minus in front flips the sign and a plus changes nothing, so "+-+2.5" is -2.5. The sign is
// applied after rounding, which is why -2.6 is reported as 2.600000 becoming 3 and still yields
// -3. As an int 0x80000000 already is -2147483648, and the minus leaves it so.
TEST_F(RoomDescLexTest, NumbersWithSignRuns) {
    struct Case {
        const char* pszText;
        char cReader;  // d, f, i
        double dExpect;
        int nResult;
        std::vector<std::string> reports;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"--3", 'i', 3, 1, {}},
             {"+-+2.5", 'f', -2.5, 1, {}},
             {"- 7", 'd', -7, 1, {}},
             {"2.6", 'i', 3, 1, {"Warning: double 2.600000, where int was expected, becomes 3"}},
             {"-2.6", 'i', -3, 1, {"Warning: double 2.600000, where int was expected, becomes 3"}},
             {"x", 'd', 0, 0, {"Expected numeric value for double"}},
             {"-,", 'f', 0, 0, {"Expected numeric value for float"}},
             {"\"1\"", 'i', 0, 0, {"Expected numeric value for int"}},
             {"-0x80000000", 'i', -2147483648.0, 1, {}},
         }) {
        SCOPED_TRACE(c.pszText);
        Scan(c.pszText);
        m_room.ScanToken();
        // Starting at 99 shows that a failing reader still writes: the failure cases expect 0, not
        // the old value.
        double dGot = 99;
        int nResult = 0;
        if (c.cReader == 'd') nResult = m_room.ReadDouble(dGot);
        if (c.cReader == 'f') {
            float f = 99;
            nResult = m_room.ReadFloat(f);
            dGot = f;
        }
        if (c.cReader == 'i') {
            int32_t n = 99;
            nResult = m_room.ReadInt(n);
            dGot = n;
        }
        EXPECT_EQ(nResult, c.nResult);
        EXPECT_EQ(dGot, c.dExpect);
        EXPECT_EQ(TakeReports(), c.reports);
    }
}

// A name in place of a number means "keep the default" and counts as success, so the result is 1
// both times.
TEST_F(RoomDescLexTest, ANameKeepsTheDefault) {
    Scan("x -4");
    double d = 0;
    m_room.ScanToken();
    EXPECT_EQ(m_room.ReadDoubleOr(d, 25000.0), 1);
    EXPECT_EQ(d, 25000.0);
    m_room.ScanToken();
    EXPECT_EQ(m_room.ReadDoubleOr(d, 25000.0), 1);
    EXPECT_EQ(d, -4.0);
}

// Two numbers are x and z, with y set to 0. A third is read only if a comma follows the second:
// "10 20, 30" gives y = 20, while "10, 20 30" stops at two and leaves the 30 to be scanned next.
TEST_F(RoomDescLexTest, VectorForms) {
    struct Case {
        const char* pszText;
        CVector expect;
        std::string strNext;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"10, 20", {10, 0, 20}, "end-of-buffer"},
             {"10 20, 30", {10, 20, 30}, "end-of-buffer"},
             {"10, 20 30", {10, 0, 20}, "30"},
             {"1,2,3 tail", {1, 2, 3}, "tail"},
             {"-1 -2\n", {-1, 0, -2}, "NewLine"},
         }) {
        SCOPED_TRACE(c.pszText);
        Scan(c.pszText);
        m_room.ScanToken();
        CVector v;
        ASSERT_EQ(m_room.ReadVector(v), 1);
        EXPECT_EQ(v.x, c.expect.x);
        EXPECT_EQ(v.y, c.expect.y);
        EXPECT_EQ(v.z, c.expect.z);
        m_room.ScanToken();
        EXPECT_EQ(m_room.TokenText(), c.strNext);
    }
    Scan("1, x");
    m_room.ScanToken();
    CVector v;
    EXPECT_EQ(m_room.ReadVector(v), 0);
    EXPECT_EQ(TakeReports(), std::vector<std::string>{"Expected numeric value for float"});
}

// The first number goes to the lowest byte, and commas are optional. Numbers are cut to their low
// eight bits instead of refused, so 256, -1, 511 become 00, FF, FF and give 0xFFFF00.
TEST_F(RoomDescLexTest, ColoursPackThreeBytes) {
    for (const char* pszText : {"1, 2, 3", "1 2 3", "1,2 3", ", 1, 2, 3"}) {
        SCOPED_TRACE(pszText);
        Scan(pszText);
        m_room.ScanToken();
        int32_t n = 0;
        ASSERT_EQ(m_room.ReadColour(n), 1);
        EXPECT_EQ(n, 0x030201);
    }
    Scan("256 -1 511");
    m_room.ScanToken();
    int32_t n = 0;
    ASSERT_EQ(m_room.ReadColour(n), 1);
    EXPECT_EQ(n, 0xFFFF00);
}

// The argument 1 asks for upper case; with 0 a keyword still comes out in its table spelling. A
// number is no word: the result is 0 and the text empty, without a report.
TEST_F(RoomDescLexTest, WordsAndTheirTexts) {
    Scan("Mixed \"Str ing\" texture 5");
    m_room.ScanToken();
    ASSERT_EQ(m_room.ReadWord(1), 1);
    EXPECT_STREQ(m_room.DescText(), "MIXED");
    m_room.ScanToken();
    ASSERT_EQ(m_room.ReadWord(0), 1);
    EXPECT_STREQ(m_room.DescText(), "Str ing");
    m_room.ScanToken();
    ASSERT_EQ(m_room.ReadWord(0), 1);
    EXPECT_STREQ(m_room.DescText(), "TEXTURE");
    m_room.ScanToken();
    EXPECT_EQ(m_room.ReadWord(1), 0);
    EXPECT_STREQ(m_room.DescText(), "");
    EXPECT_TRUE(TakeReports().empty());
}

TEST_F(RoomDescLexTest, TokenTexts) {
    struct Case {
        const char* pszText;
        int nSkip;
        const char* pszExpect;
    };
    for (const Case& c : std::initializer_list<Case>{{"\n", 0, "NewLine"},
                                                     {"", 0, "end-of-buffer"},
                                                     {"42", 0, "42"},
                                                     {"2.5", 0, "2.5"},
                                                     {"0x100000000", 0, "4294967296"},
                                                     {"Hall", 0, "Hall"},
                                                     {"\"Text\"", 0, "Text"},
                                                     {"=", 0, "="},
                                                     {"!=", 0, "!="},
                                                     {"<", 0, " < "},
                                                     {">", 0, " > "},
                                                     {"<=", 0, " <= "},
                                                     {">=", 0, " >= "},
                                                     {":=", 0, ":="},
                                                     {"**", 0, "**"},
                                                     {"sprite", 0, "SPRITE"},
                                                     {";", 0, ";"}}) {
        SCOPED_TRACE(c.pszText);
        Scan(c.pszText);
        m_room.ScanToken();
        EXPECT_EQ(m_room.TokenText(), c.pszExpect);
    }
    Scan("x");
    EXPECT_EQ(m_room.TokenText(), "errtok");
}

TEST_F(RoomDescLexTest, EditorsHearTheLineBeforeTheBox) {
    std::filesystem::path folder = platform::RuntimeNoticeFolder("rdedit");
    platformtest::CNoticeListener first(folder, "a");
    platformtest::CNoticeListener second(folder, "b");
    ASSERT_TRUE(first.Listening() && second.Listening());
    std::vector<platform::ProcessMessage> heard;
    // Both listeners are read at the moment the box opens, so two messages prove that the notice
    // went out first; reading them after ReportError would not show the order. The lambda refers
    // to locals, so no report may come once the body is left.
    m_fnOnBox = [&] {
        for (auto* pListener : {&first, &second})
            if (auto msg = pListener->Receive()) heard.push_back(*msg);
    };
    Scan("\n\n\nx");
    for (int i = 0; i < 4; ++i) m_room.ScanToken();
    m_room.ReportError("Unknown vertex %s at %.1f", "Q", 2.5);
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].strText, "Unknown vertex Q at 2.5");
    EXPECT_EQ(m_reports[0].strTitle, "Room Description error on line 4: ");
    ASSERT_EQ(heard.size(), 2u);
    for (const platform::ProcessMessage& msg : heard) {
        EXPECT_EQ(msg.nMessage, 1114u);
        EXPECT_EQ(msg.nParam, 4);
        EXPECT_EQ(msg.strText, "");
    }
}

// 1023 characters and the closing zero make up the 1024; a longer text is cut, not dropped.
TEST_F(RoomDescLexTest, ReportsAreCutAt1024) {
    Scan("");
    m_room.ReportError("%s", std::string(5000, 'r').c_str());
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_EQ(m_reports[0].strText.size(), 1023u);
}

}  // namespace
