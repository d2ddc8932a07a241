/*
 * Feeds short texts to the compiler's tokenizer and checks token kinds, values, texts, line counts
 * and messages. Some tests collect all tokens through Lex, which answers false when a fatal
 * message ended the reading; others call NextToken themselves to look at the compiler's token
 * fields between two steps. Each token overwrites these fields, so a value has to be checked or
 * copied before the next call. Calls that are expected to end the compilation go through Run or
 * Lex, which turn that into a return value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

using namespace compilertest;

// Needs no state of its own; it only gives these tests their name.
class Lexer : public CCompilerTest {};

// Whether a number is INT or REAL depends on its digits. 32 binary ones fill an INT and give -1,
// while 33 give the REAL 2^33 - 1 = 8589934591. Ten octal sevens are still INT, eleven are REAL.
// Decimals turn REAL above 2147483647, but also beyond ten digits: 00000000001 is REAL although
// its value is 1. An exponent too large for a double gives infinity.
TEST_F(Lexer, NumbersTakeTheKindTheirDigitsAllow) {
    struct Case {
        std::string in;
        int32_t nKind;
        // Serves both kinds, as a double holds each 32-bit integer exactly.
        double dValue;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"0b" + std::string(32, '1'), kTokInt, -1},
             {"0b" + std::string(33, '1'), kTokReal, 8589934591.0},
             {"0B101", kTokInt, 5},
             {"0xFFFFFFFF", kTokInt, -1},
             {"0x100000000", kTokReal, 4294967296.0},
             {"0x7fffffff", kTokInt, 2147483647},
             {"0o7777777777", kTokInt, 1073741823},
             {"0o77777777777", kTokReal, 8589934591.0},
             {"2147483647", kTokInt, 2147483647},
             {"2147483648", kTokReal, 2147483648.0},
             {"9999999999", kTokReal, 9999999999.0},
             {"0000000001", kTokInt, 1},
             {"00000000001", kTokReal, 1},
             {"15e2", kTokReal, 1500},
             {"15E+2", kTokReal, 1500},
             {"25e-1", kTokReal, 2.5},
             {".5", kTokReal, 0.5},
             {"1.", kTokReal, 1},
             {"0.1", kTokReal, 0.1},
             {"1e999", kTokReal, HUGE_VAL},
         }) {
        SCOPED_TRACE(c.in);
        std::unique_ptr<CCompiler> p = MakeCompiler(c.in);
        ASSERT_TRUE(p->Run([&] { p->NextToken(); }));
        EXPECT_EQ(p->m_nToken, c.nKind);
        // INT and REAL tokens leave their value in different fields, so only the one that belongs
        // to the kind is compared.
        if (c.nKind == kTokInt)
            EXPECT_EQ(p->m_nTokenValue, int32_t(c.dValue));
        else
            EXPECT_EQ(p->m_dToken, c.dValue);
        // A second read shows that no character of the number was left over as another token.
        p->NextToken();
        EXPECT_EQ(p->m_nToken, kTokEndOfText) << "the whole number is one token";
    }
}

// Tries all 100 forms from 0.0 to 9.9 and demands exact equality with std::stod. Computing the
// fraction as b * 0.1 would not do: 3 * 0.1 gives 0.30000000000000004, not the double nearest to
// 0.3.
TEST_F(Lexer, DigitPointDigitIsTheNearestDouble) {
    for (int a = 0; a <= 9; ++a)
        for (int b = 0; b <= 9; ++b) {
            std::string strText = std::to_string(a) + "." + std::to_string(b);
            std::unique_ptr<CCompiler> p = MakeCompiler(strText);
            p->NextToken();
            EXPECT_EQ(p->m_dToken, std::stod(strText)) << strText;
        }
}

// In 15e2 the e starts an exponent because a digit follows. Here an l follows, so the number ends
// at 15 and the e belongs to the name.
TEST_F(Lexer, AnExponentWithoutDigitsStaysForTheNextToken) {
    std::vector<CTok> tokens = Lex("15elf");
    EXPECT_EQ(tokens, (std::vector<CTok>{{kTokInt, "15"}, {kTokName, "elf"}}));
}

// The limit counts characters, not digits: "1." with 98 zeros has 100 characters and fails
// although only 99 of them are digits.
TEST_F(Lexer, NumbersOfMoreThan99CharactersEndTheCompilation) {
    std::vector<CTok> tokens;
    EXPECT_TRUE(Lex(std::string(99, '7'), tokens));
    tokens.clear();
    EXPECT_FALSE(Lex(std::string(100, '7'), tokens));
    EXPECT_EQ(LastMessage(), "Numeric const: len overflow\nMax len is 99");
    EXPECT_EQ(m_messages.back().nLevel, kMsgFatal);
    m_messages.clear();
    EXPECT_FALSE(Lex("1." + std::string(98, '0'), tokens));
    EXPECT_EQ(LastMessage(), "Numeric const: len overflow\nMax len is 99");
}

// With the dictionary full a new name cannot be an atom: one message ends the compilation,
// instead of every such name standing for atom 0 and clashing with the others.
TEST_F(Lexer, NamesThatFindNoRoomEndTheCompilation) {
    // Large enough for "full", eight hex digits and the closing zero, 13 bytes in all.
    char name[16];
    // Runs until the table reports itself full instead of a fixed number of times, since keywords
    // and other names already take some of the room.
    for (uint32_t i = 0; Symbols.Count() < CAtomTable::kMaxAtoms; ++i) {
        std::snprintf(name, sizeof name, "full%x", i);
        ASSERT_NE(Symbols.Add(name), 0u);
    }
    std::vector<CTok> tokens;
    // The first text holds more than one new name, yet exactly one message may come, as the first
    // name without room ends the reading.
    for (const char* pszText : {"x := newname1 + newname2", "#newsymbol"}) {
        m_messages.clear();
        tokens.clear();
        EXPECT_FALSE(Lex(pszText, tokens)) << pszText;
        ASSERT_EQ(m_messages.size(), 1u) << pszText;
        EXPECT_EQ(m_messages[0].nLevel, kMsgFatal);
    }
    EXPECT_EQ(LastMessage(), "No room for the symbol's name");
    m_messages.clear();
    // Looking up an existing atom needs no room, so old names and keywords work on in a full
    // table.
    EXPECT_TRUE(Lex("full1 := IF", tokens)) << "names already in still resolve";
}

// Covers the delimiters and the ways to join pieces. Only double quotes read escapes; in single
// quotes and brackets a backslash is plain text. A bracket string may also end at the line end,
// and /' '/ may run over several lines.
TEST_F(Lexer, StringsReadEscapesAndJoins) {
    struct Case {
        std::string in;
        std::string expect;
    };
    // Digits behind a backslash are decimal: \65 is 'A'. A leading zero ends the escape at once,
    // so \066 is a zero byte followed by the text 66, five characters with the "AB" before it. The
    // expected literal is split there because C++ would read \066 as one octal escape.
    for (const Case& c : std::initializer_list<Case>{
             {R"("\x41\x4a\x7")", "AJ\x07"},
             {R"("\65\66\066")", std::string("AB\0"
                                             "66",
                                             5)},
             {R"("\a\b\f\n\r\t\v\\\"")", "\a\b\f\n\r\t\v\\\""},
             {R"("ab"  "cd")", "abcd"},
             {"\"ab\" \\\n  \"cd\"", "abcd"},
             {"\"ab\\\ncd\"", "abcd"},
             {"\"ab\\\r\ncd\"", "abcd"},
             {R"('a\n"')", "a\\n\""},
             {"[a \"b\" 'c']", "a \"b\" 'c'"},
             {"[ab\r\n", "ab"},
             {"/'a\nb'/", "a\nb"},
         }) {
        SCOPED_TRACE(c.in);
        std::unique_ptr<CCompiler> p = MakeCompiler(c.in);
        ASSERT_TRUE(p->Run([&] { p->NextToken(); }));
        EXPECT_EQ(p->m_nToken, kTokString);
        // Built from pointer and length, since a string with a zero byte inside would be cut short
        // if read up to its terminator.
        EXPECT_EQ(std::string(p->m_pszTokenText, size_t(p->m_nTokenLen)), c.expect);
    }
}

// A zero byte in the text must not end the string; the length field tells its true size.
TEST_F(Lexer, ZeroEscapeKeepsTheLengthOfTheString) {
    std::unique_ptr<CCompiler> p = MakeCompiler(R"("a\0b")");
    p->NextToken();
    EXPECT_EQ(p->m_nTokenLen, 3);
    EXPECT_EQ(std::string(p->m_pszTokenText, 3), std::string("a\0b", 3));
}

// The join crosses one line break, so the line counter, which starts at 0, must stand at 1 once
// the joined string is read. Otherwise later messages would name the wrong line.
TEST_F(Lexer, JoinsCountTheirLines) {
    std::unique_ptr<CCompiler> p = MakeCompiler("\"a\" \\\n\"b\" vv");
    p->NextToken();
    EXPECT_EQ(std::string(p->m_pszTokenText), "ab");
    EXPECT_EQ(p->m_nLine, 1);
    p->NextToken();
    EXPECT_EQ(p->TokenText(), "vv");
}

TEST_F(Lexer, TextBehindAJoiningBackslashIsIgnoredWithANote) {
    CompilerOptionBlock options = kUserOptionDefaults;
    // Raised to 5 so that a note of level 4 gets through.
    options[kOptWarning] = 5;
    std::unique_ptr<CCompiler> p = MakeCompiler("\"abc\" \\ x\n\"d\"", options);
    p->NextToken();
    EXPECT_EQ(std::string(p->m_pszTokenText), "abcd");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].nLevel, 4);
    // The message quotes the string read so far, which at this point is only the first piece.
    EXPECT_EQ(LastMessage(), "Non empty char behind \\. Escape char intended?: abc");
    EXPECT_TRUE(m_boxes.empty()) << "level 4 is only logged";
}

// Each of these errors is fatal. The decimal escape fails from 256 on, an unknown escape is named
// by its character code (113 is 'q', 120 is 'x'), and a string without its closing quote fails at
// the line end as well as at the end of the text.
TEST_F(Lexer, MalformedStringsEndTheCompilation) {
    struct Case {
        std::string in;
        std::string message;
    };
    for (const Case& c : std::initializer_list<Case>{
             {R"("a\300")",
              "String const: \\digit overflow\nMax value is 255\nuse \"\" to separate"},
             {R"("a\256")",
              "String const: \\digit overflow\nMax value is 255\nuse \"\" to separate"},
             {R"("a\q")", "String const: unrecognized \\char: Chr(113)"},
             {R"("a\xg")", "String const: unrecognized \\char: Chr(120)"},
             {"\"abc\nd\"", "Missing '\"'"},
             {"\"abc", "Missing '\"'"},
             {"\"abc\\", "Missing '\"'"},
             {"'abc\n'", "Missing '"},
             {"\"" + std::string(7999, 'x') + "\"", "String too big\nMax len is 7998"},
             {"[" + std::string(7999, 'x') + "]", "String too big\nMax len is 7998"},
         }) {
        // Cut to 20 characters so that the cases of 8001 characters do not flood the output.
        SCOPED_TRACE(c.in.substr(0, 20));
        m_messages.clear();
        std::vector<CTok> tokens;
        EXPECT_FALSE(Lex(c.in, tokens));
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(m_messages.back().nLevel, kMsgFatal);
    }
    // The other side of both limits: 7998 characters and the escape \255 are still accepted.
    std::vector<CTok> tokens;
    EXPECT_TRUE(Lex("\"" + std::string(7998, 'x') + "\"", tokens));
    EXPECT_TRUE(Lex(R"("\255")", tokens));
}

// Unlike an unclosed quote, a missing end of a comment or of a /' string is only a message of
// level 1. The open part swallows the rest of the text, so the name before it is the only token.
TEST_F(Lexer, UnclosedCommentsAndLongStringsEndInTheEndOfText) {
    struct Case {
        std::string in;
        std::string message;
        int nLevel;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"vv /* never\nclosed", "Missing '*/'", 1},
             {"vv /' never\nclosed", "Missing '/", 1},
         }) {
        SCOPED_TRACE(c.in);
        m_messages.clear();
        std::vector<CTok> tokens;
        EXPECT_TRUE(Lex(c.in, tokens)) << "the compilation goes on";
        EXPECT_EQ(tokens, (std::vector<CTok>{{kTokName, "vv"}}));
        EXPECT_EQ(LastMessage(), c.message);
        EXPECT_EQ(m_messages.back().nLevel, c.nLevel);
    }
}

TEST_F(Lexer, NestedOpenersAreLevelThree) {
    CompilerOptionBlock options = kUserOptionDefaults;
    options[kOptWarning] = 3;
    std::vector<CTok> tokens;
    EXPECT_TRUE(Lex("/* a /* b */ vv /' c /' d'/", tokens, options));
    EXPECT_EQ(tokens, (std::vector<CTok>{{kTokName, "vv"}, {kTokString, "(7)' c /' d'"}}));
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[0].strText, ":(1): Next '/*' before '*/'");
    EXPECT_EQ(m_messages[1].strText, ":(1): Next /' before '/");
}

TEST_F(Lexer, CommentsAndContinuationsCountLines) {
    std::unique_ptr<CCompiler> p = MakeCompiler("/* a\nb\n*/ xx // y\n zz \\ w\n q;r");
    std::vector<std::pair<std::string, int>> seen;
    for (p->NextToken(); p->m_nToken != kTokEndOfText; p->NextToken())
        seen.push_back({p->TokenText(), p->m_nLine});
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<std::string, int>>{
            {"xx", 2}, {"end of line", 3}, {"zz", 3}, {"q", 4}, {"end of line", 4}, {"r", 4}}));
    EXPECT_EQ(p->m_nLine, 5) << "the end of the text counts a line, once";
    // Reading on at the end must be harmless: the token stays the same and the line is not counted
    // again.
    p->NextToken();
    EXPECT_EQ(p->m_nToken, kTokEndOfText);
    EXPECT_EQ(p->m_nLine, 5);
}

// A name token tells what comes behind it, even across a blank: foo (1) gives "foo(". The
// parenthesis and the brace still follow as tokens of their own, but the bracket directly behind a
// name is already consumed. The second bracket in a[1][2] follows no name and so is a token.
// RETURN is exempt, because a parenthesis behind it opens a value and not an argument list.
TEST_F(Lexer, NamesLookAtWhatFollowsThem) {
    std::vector<CTok> tokens = Lex("foo (1) a[1][2] C{ RETURN (xx) THROW(yy) b  cc");
    EXPECT_EQ(tokens, (std::vector<CTok>{{kTokName, "foo("},
                                         {'(', "("},
                                         {kTokInt, "1"},
                                         {')', ")"},
                                         {kTokNameBracket, "a["},
                                         {kTokInt, "1"},
                                         {']', "]"},
                                         {'[', "["},
                                         {kTokInt, "2"},
                                         {']', "]"},
                                         {kTokNameBrace, "C{"},
                                         {'{', "{"},
                                         {kTokName, "RETURN"},
                                         {'(', "("},
                                         {kTokName, "xx"},
                                         {')', ")"},
                                         {kTokName, "THROW("},
                                         {'(', "("},
                                         {kTokName, "yy"},
                                         {')', ")"},
                                         {kTokName, "b"},
                                         {kTokName, "cc"}}));
    std::unique_ptr<CCompiler> p = MakeCompiler("RETURN (xx)");
    p->NextToken();
    EXPECT_EQ(uint32_t(p->m_nTokenValue), kAtomReturn);
    // For this name token the field holds a character, not a length.
    EXPECT_EQ(p->m_nTokenLen, ' ') << "RETURN is not taken for a call";
}

TEST_F(Lexer, NamesIgnoreCaseAndTakeAccentedLetters) {
    // The literals are split because a C++ hex escape takes all hex digits that follow, and the e
    // would become part of it.
    std::unique_ptr<CCompiler> p = MakeCompiler(
        "Gr\xF6\xDF"
        "e_2 GR\xD6\xDF"
        "E_2");
    p->NextToken();
    uint32_t nFirst = uint32_t(p->m_nTokenValue);
    p->NextToken();
    EXPECT_EQ(uint32_t(p->m_nTokenValue), nFirst);
    // The atom keeps the spelling it was first entered with; the second one only finds it.
    EXPECT_STREQ(GetAtomText(nFirst),
                 "Gr\xF6\xDF"
                 "e_2");
}

// Inside a parameter list each plain name becomes an argument and is numbered from 0. A name
// followed by a parenthesis is left as an ordinary name and not counted.
TEST_F(Lexer, ParameterListsDeclareTheirNames) {
    std::unique_ptr<CCompiler> p = MakeCompiler("a, b, f(");
    // Set before the first token is read, as the declaring happens during reading.
    p->m_bInParamList = true;
    std::vector<CTok> tokens;
    for (p->NextToken(); p->m_nToken != kTokEndOfText; p->NextToken())
        tokens.push_back({p->m_nToken, p->TokenText()});
    EXPECT_EQ(tokens, (std::vector<CTok>{{kTokParam, "arg a (0):"},
                                         {',', ","},
                                         {kTokParam, "arg b (1):"},
                                         {',', ","},
                                         {kTokName, "f("},
                                         {'(', "("}}));
    EXPECT_EQ(p->m_nArgCount, 2u);
    EXPECT_STREQ(p->ParamName(1), "b");
}

// The list has 256 names, one too many. The first 255 are entered, and the last ends the
// compilation without raising the count.
TEST_F(Lexer, The256thParameterEndsTheCompilation) {
    std::string strList;
    for (int i = 0; i < 256; ++i) strList += "p" + std::to_string(i) + ",";
    std::unique_ptr<CCompiler> p = MakeCompiler(strList);
    p->m_bInParamList = true;
    EXPECT_FALSE(p->Run([&] {
        for (p->NextToken(); p->m_nToken != kTokEndOfText; p->NextToken()) {}
    }));
    EXPECT_EQ(p->m_nArgCount, 255u);
    EXPECT_EQ(LastMessage(), "Maximum count for Args is: 255");
}

TEST_F(Lexer, SymbolsAndFixedSymbols) {
    // Static, so that the registered record outlives this test body.
    static FixedSymbolRecord kConstant{"WM_TEST", 42, ""};
    uint32_t nFixed = RegisterFixedSymbol(kConstant);
    ASSERT_NE(nFixed, 0u);
    // Fixed symbols are found regardless of case and print the registered spelling. A ## with no
    // name directly behind it falls apart into two single # tokens. Each kind of quote behind #
    // gives a translatable string.
    std::vector<CTok> tokens = Lex("#abc ## xx ##wm_test #'t' #\"u\" #[v]");
    EXPECT_EQ(tokens, (std::vector<CTok>{{kTokSymbol, "#abc"},
                                         {kTokSymbol, "#"},
                                         {kTokSymbol, "#"},
                                         {kTokName, "xx"},
                                         {kTokFixedSymbol, "##WM_TEST"},
                                         {kTokTransString, "(1)#'t'"},
                                         {kTokTransString, "(1)#'u'"},
                                         {kTokTransString, "(1)#'v'"}}));
    // An unregistered name behind ## is fatal, and the message repeats it as written.
    for (const char* pszUnknown : {"##nothing", "##END"}) {
        std::vector<CTok> none;
        EXPECT_FALSE(Lex(pszUnknown, none)) << pszUnknown;
        EXPECT_EQ(LastMessage(), "Unknown " + std::string(pszUnknown));
    }
}

// Longer operators must win: <<= may not fall apart into << and =. Spellings with the same meaning
// share a token, = with == and != with <>. All compound assignments share one kind and differ only
// in their text.
TEST_F(Lexer, OperatorsTakeTheLongestMatch) {
    std::vector<CTok> tokens =
        Lex("= == != ! <= <> <<= << < >= >>= >> > := : ++ += -- -= %= &= *= ^= |= /= / ~");
    EXPECT_EQ(tokens, (std::vector<CTok>{{kTokEqual, "="},
                                         {kTokEqual, "="},
                                         {kTokNotEqual, "!="},
                                         {'!', "!"},
                                         {kTokLessEqual, " <= "},
                                         {kTokNotEqual, "!="},
                                         {kTokCompound, " <<= "},
                                         {kTokShiftLeft, " << "},
                                         {kTokLess, " < "},
                                         {kTokGreaterEqual, " >= "},
                                         {kTokCompound, " >>= "},
                                         {kTokShiftRight, " >> "},
                                         {kTokGreater, " > "},
                                         {kTokAssign, ":="},
                                         {':', ":"},
                                         {kTokIncrement, " ++ "},
                                         {kTokCompound, " += "},
                                         {kTokDecrement, " -- "},
                                         {kTokCompound, " -= "},
                                         {kTokCompound, " %= "},
                                         {kTokCompound, " &= "},
                                         {kTokCompound, " *= "},
                                         {kTokCompound, " ^= "},
                                         {kTokCompound, " |= "},
                                         {kTokCompound, " /= "},
                                         {'/', "/"},
                                         {'~', "~"}}));
}

// The line start is the offset behind the last separator. The semicolon at offset 1 moves it to 2,
// and the pair \r\n at 3 and 4 moves it to 5, giving a single end-of-line token.
TEST_F(Lexer, LineEndsAndSemicolons) {
    std::unique_ptr<CCompiler> p = MakeCompiler("a;b\r\nc");
    std::vector<std::pair<int32_t, int32_t>> seen;  // token, line start
    for (p->NextToken(); p->m_nToken != kTokEndOfText; p->NextToken())
        seen.push_back({p->m_nToken, p->m_nLineStart});
    EXPECT_EQ(
        seen,
        (std::vector<std::pair<int32_t, int32_t>>{
            {kTokName, 0}, {kTokEndOfLine, 2}, {kTokName, 2}, {kTokEndOfLine, 5}, {kTokName, 5}}));
}

// Signs may be repeated and apply one after the other, so three minus signs give a negative
// number. -2.5 goes to -2 and 3.5 to 4, so halves are not simply rounded away from zero. A REAL
// outside the accepted range gives 0 with the same warning.
TEST_F(Lexer, ReadIntTakesSignsAndRoundsRealsWithAWarning) {
    struct Case {
        std::string in;
        int32_t nExpect;
        std::string message;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"- - -7", -7, ""},
             {"+-2.5", -2, "Warning: REAL -2.500, where INT was expected, goes to -2"},
             {"3.5", 4, "Warning: REAL 3.500, where INT was expected, goes to 4"},
             {"2147483647.0", 0,
              "Warning: REAL 2147483647.000000, where INT was expected, goes to 0"},
         }) {
        SCOPED_TRACE(c.in);
        m_messages.clear();
        std::unique_ptr<CCompiler> p = MakeCompiler(c.in);
        // A start value that no case expects, so that a result which was never written would show.
        int32_t nValue = 99;
        ASSERT_TRUE(p->Run([&] { nValue = p->ReadInt(); }));
        EXPECT_EQ(nValue, c.nExpect);
        EXPECT_EQ(m_messages.empty() ? "" : LastMessage(), c.message);
    }
    // A token that is no number is fatal for both readers, and the message quotes the token behind
    // any signs.
    std::unique_ptr<CCompiler> p = MakeCompiler("'x'");
    EXPECT_FALSE(p->Run([&] { p->ReadInt(); }));
    EXPECT_EQ(LastMessage(), "Expected numeric value for INT, got: (1)'x'");
    p = MakeCompiler("-xx");
    EXPECT_FALSE(p->Run([&] { p->ReadReal(); }));
    EXPECT_EQ(LastMessage(), "Expected numeric value for REAL, got: xx");
    p = MakeCompiler("0.0005");
    double dValue = 0;
    EXPECT_TRUE(p->Run([&] { dValue = p->ReadPositive(); }));
    // A value too small for ReadPositive is replaced by 1 and reported, but the compilation goes
    // on.
    EXPECT_EQ(dValue, 1);
    EXPECT_EQ(LastMessage(), "Number to small, got: 5e-04");
}

// Converts a REAL without reading a token for it, so the source line would say nothing about the
// value. With false the trace holds just the message and its "Warning:" form, with no text of the
// line. 1e12 does not fit an INT and gives 0.
TEST_F(Lexer, AFolderConversionQuotesNoLine) {
    std::unique_ptr<CCompiler> p = MakeCompiler("x := 1");
    p->NextToken();
    EXPECT_EQ(p->IntFromReal(1e12, false), 0);
    EXPECT_EQ(m_messages.back().nLevel, 1);
    EXPECT_EQ(
        Trace(),
        ":(1): Warning: REAL 1000000000000.000000, where INT was expected, goes to 0\n"
        "Warning: (1): Warning: REAL 1000000000000.000000, where INT was expected, goes to 0\n");
}

}  // namespace
