/*
 * Drives a compiler object through its error reporting and checks what comes out: message texts,
 * error counts, boxes, editor requests and trace lines. A test builds a compiler over a short text
 * with MakeCompiler, reads tokens so that there is a place to report, then calls Message, often
 * inside Run, which turns an ended compilation into a false result. The fixture gathers the output
 * in m_messages, m_boxes and m_requests, so loops that count messages clear them first. The last
 * tests store option blocks in a temporary registry and check what CompilerReadOptions accepts.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "base/settings/Registry.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

using namespace compilertest;

class Diagnostics : public CCompilerTest {};

// With the options MakeCompiler supplies, level 3 is dropped and level 2 is counted; once the
// option falls to 0, level 1 is dropped as well. A dropped message leaves no trace line either.
TEST_F(Diagnostics, TheWarningOptionDropsHigherLevels) {
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    p->NextToken();
    p->Message(3, "LOCAL '%s' declared, but not used", "y");
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(p->m_nErrors, 0u);
    EXPECT_EQ(Trace(), "");
    p->Message(2, "two");
    EXPECT_EQ(p->m_nErrors, 1u);
    p->m_aOptions[kOptWarning] = 0;
    p->Message(1, "one");
    EXPECT_EQ(p->m_nErrors, 1u);
    EXPECT_FALSE(p->Run([&] { p->Message(kMsgFatal, "fatal"); }));
    EXPECT_EQ(p->m_nErrors, 2u) << "levels below 0 are always reported";
}

TEST_F(Diagnostics, LevelsChooseThePrefixAndWhatIsCounted) {
    struct Case {
        int nLevel;
        const char* pszText;
        uint32_t nCounted;
        size_t nBoxes;
    };
    // Level 0 has nothing before the line number, levels 1, 3 and 4 have a colon and level 5 a
    // question mark. Levels 0, 1 and 3 are counted and show a box; 4 and 5 are reported without
    // either.
    for (const Case& c : std::initializer_list<Case>{
             {0, "(1): m", 1, 1},
             {1, ":(1): m", 1, 1},
             {3, ":(1): m", 1, 1},
             {4, ":(1): m", 0, 0},
             {5, "?(1): m", 0, 0},
         }) {
        SCOPED_TRACE(c.nLevel);
        m_messages.clear();
        m_boxes.clear();
        CompilerOptionBlock options = kUserOptionDefaults;
        // The option is raised to the highest level in the table, because a lower value would drop
        // the last cases and leave m_messages empty.
        options[kOptWarning] = 5;
        std::unique_ptr<CCompiler> p = MakeCompiler("x", options);
        p->NextToken();
        EXPECT_TRUE(p->Run([&] { p->Message(c.nLevel, "m"); }));
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].strText, c.pszText);
        EXPECT_EQ(p->m_nErrors, c.nCounted);
        EXPECT_EQ(m_boxes.size(), c.nBoxes);
    }
}

TEST_F(Diagnostics, AWarningWithoutQuietShowsABoxAndAsksForTheEditorOnce) {
    std::unique_ptr<CCompiler> p = MakeCompiler("a b\nc d\n");
    p->m_nKind = 2;
    p->m_nName = Symbols.Add("MyFunc");
    bool bOk = p->Run([&] {
        // Two tokens put the reader just behind b, at offset 3 of the text, which is the position
        // the editor request carries below.
        p->NextToken();
        p->NextToken();
        p->Message(1, "first %d", 1);
        p->NextToken();  // end of line
        p->NextToken();
        p->Message(2, "second");
    });
    EXPECT_TRUE(bOk) << "warnings do not end the compilation";
    EXPECT_EQ(p->m_nErrors, 2u);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].strText, "MyFunc(1): first 1");
    EXPECT_EQ(m_boxes[0].strCaption, "Warning");
    ASSERT_EQ(m_requests.size(), 1u);
    EXPECT_EQ(m_requests[0].m_nKind, 2u);
    EXPECT_EQ(m_requests[0].m_nLine, 1);
    EXPECT_EQ(m_requests[0].m_strText, ":MyFunc(1): first 1");
    EXPECT_EQ(m_requests[0].m_nLineStart, 0);
    EXPECT_EQ(m_requests[0].m_nPosition, 3);
    EXPECT_TRUE(p->m_bOwnCopy) << "the text is copied before a box is shown";
    // The message text keeps its leading colon while the box text drops it. The related code is
    // the line being read, so the second message quotes c d.
    EXPECT_EQ(Trace(),
              ":MyFunc(1): first 1, related Code: a b\n"
              "Warning: MyFunc(1): first 1\n"
              ":MyFunc(2): second, related Code: c d\n"
              "Warning: MyFunc(2): second\n");
}

TEST_F(Diagnostics, NegativeRefreshKeepsTheEditorClosed) {
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    // A negative value stops the request but not the box, so the two outputs are decided
    // separately.
    p->m_aOptions[kOptRefresh] = -1;
    p->NextToken();
    p->Message(1, "m");
    EXPECT_TRUE(m_requests.empty());
    EXPECT_EQ(m_boxes.size(), 1u);
}

// In quiet mode a counted message ends the compilation even at levels 1 and 2, which otherwise
// return to the caller. The flag behind the call proves that Message did not return.
TEST_F(Diagnostics, QuietEndsAtTheFirstCountedErrorWithoutABox) {
    for (int nLevel : {0, 1, 2}) {
        SCOPED_TRACE(nLevel);
        m_messages.clear();
        CompilerOptionBlock options = kUserOptionDefaults;
        options[kOptQuiet] = 1;
        std::unique_ptr<CCompiler> p = MakeCompiler("x", options);
        bool bReachedSecond = false;
        EXPECT_FALSE(p->Run([&] {
            p->NextToken();
            p->Message(nLevel, "first");
            bReachedSecond = true;
        }));
        EXPECT_FALSE(bReachedSecond);
        EXPECT_EQ(p->m_nErrors, 1u);
        EXPECT_EQ(m_messages.size(), 1u) << "the ending is not reported again";
    }
    // Boxes and requests are not cleared in the loop, so these checks cover all three levels at
    // once.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_requests.empty());
}

// The box has to be shown before the compilation is abandoned, since nothing behind the fatal
// Message runs.
TEST_F(Diagnostics, AFatalErrorEndsTheCompilationAfterItsBox) {
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    EXPECT_FALSE(p->Run([&] {
        p->NextToken();
        p->Message(kMsgFatal, "bad %s", "thing");
        ADD_FAILURE() << "not reached";
    }));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "(1): bad thing");
    EXPECT_TRUE(m_boxes[0].strCaption.starts_with("Error in Compiler.cpp("));
    EXPECT_EQ(m_boxes[0].nType, kAppOkBox);
    EXPECT_EQ(m_messages.size(), 1u);
}

// Run catches an exception that leaves its callback and turns it into an internal message with a
// dot in front. The line is given as 1 although no token has been read.
TEST_F(Diagnostics, AnExceptionInsideAnEntryIsReportedOnce) {
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    EXPECT_FALSE(p->Run([] { throw std::runtime_error("boom"); }));
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].nLevel, kMsgInternal);
    EXPECT_EQ(m_messages[0].strText, ".(1): boom");
    // A program exception that follows a report is the report's own ending.
    EXPECT_FALSE(p->Run([] { RaiseAppCppException("Elsewhere.cpp", 12); }));
    EXPECT_EQ(m_messages.size(), 1u);
    // Before any report it is named.
    std::unique_ptr<CCompiler> pFresh = MakeCompiler("x");
    EXPECT_FALSE(pFresh->Run([] { RaiseAppCppException("Elsewhere.cpp", 12); }));
    // Both compilers report into the same m_messages, so the fresh one's message is the second
    // entry, while its own error count starts from 0.
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1].nLevel, kMsgInternal);
    EXPECT_EQ(pFresh->m_nErrors, 1u);
}

// The prefix ":(1): " takes 6 characters. With 502 more the text has 508 and is stored whole; with
// 503 it has 509, and the mark and a line feed bring it to 511, the size to which the text of 600
// is cut as well.
TEST_F(Diagnostics, ALongTextIsCutAndEndsWithTheMark) {
    std::string strError;
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    p->SetErrorText(&strError);
    p->NextToken();
    p->Message(1, "%s", std::string(600, 'y').c_str());
    EXPECT_EQ(strError.size(), 511u);
    EXPECT_TRUE(strError.ends_with("yyy>\n"));
    EXPECT_TRUE(strError.starts_with(":(1): yyy"));
    strError.clear();
    p->Message(1, "%s", std::string(503, 'y').c_str());  // 509 characters in all
    EXPECT_EQ(strError.size(), 511u);
    EXPECT_TRUE(strError.ends_with("y>\n"));
    // The string is not cleared before this call, so the size of 508 also shows that a message
    // replaces the earlier text and is not added to it.
    p->Message(1, "%s", std::string(502, 'y').c_str());
    EXPECT_EQ(strError.size(), 508u);
    EXPECT_TRUE(strError.ends_with("yy"));
}

TEST_F(Diagnostics, AtALineEndTheLineThatEndedIsNamedWithoutCode) {
    std::unique_ptr<CCompiler> p = MakeCompiler("a\nb;c");
    p->NextToken();
    p->NextToken();  // the line feed
    p->Message(1, "m");
    EXPECT_EQ(m_messages.back().strText, ":(1): m");
    p->NextToken();
    p->NextToken();  // ";" ends a statement, not a line
    p->Message(1, "m");
    EXPECT_EQ(m_messages.back().strText, ":(2): m");
    p->NextToken();
    p->NextToken();  // the end of the text
    p->Message(1, "m");
    EXPECT_EQ(m_messages.back().strText, ":(2): m");
    EXPECT_EQ(Trace().find("related"), std::string::npos);
}

// The class stands before the entity name with a blank between them, and the entity name is cut to
// 31 of its 40 characters.
TEST_F(Diagnostics, ThePrefixNamesClassAndEntityCut) {
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    p->m_nClass = Symbols.Add("Chair");
    p->m_nName = Symbols.Add(std::string(40, 'n').c_str());
    p->NextToken();
    p->Message(1, "m");
    EXPECT_EQ(m_messages.back().strText, ":Chair " + std::string(31, 'n') + "(1): m");
}

// A name directly followed by ( or { becomes a token that includes the bracket, and the bracket
// then comes again as its own token; after m[ no separate bracket follows. Strings show their
// length first, so 'str' begins with (3).
TEST_F(Diagnostics, TokenTextsOfEveryKind) {
    std::vector<CTok> tokens =
        Lex("\n 7 1.5 #a name f( n{ m[ 'str' #'tr' = != < > <= >= := << >> ++ -- += <<= >>= ) ");
    std::vector<std::string> texts;
    for (const CTok& tok : tokens) texts.push_back(tok.strText);
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "end of line", "7",    "1.5",  "#a",       "name",     "f(",   "(",
                         "n{",          "{",    "m[",   "(3)'str'", "(2)#'tr'", "=",    "!=",
                         " < ",         " > ",  " <= ", " >= ",     ":=",       " << ", " >> ",
                         " ++ ",        " -- ", " += ", " <<= ",    " >>= ",    ")"}));
    std::unique_ptr<CCompiler> p = MakeCompiler("");
    p->NextToken();
    EXPECT_EQ(p->TokenText(), "end of buffer");
    p->m_nToken = 300;
    EXPECT_EQ(p->TokenText(), "token type 300");
}

TEST_F(Diagnostics, NameTables) {
    EXPECT_STREQ(SourceTypeName(4), "ON");
    EXPECT_STREQ(SourceTypePrefix(4), "ON ");
    EXPECT_STREQ(SourceTypeName(6), "TEMPLATE");
    EXPECT_STREQ(SourceTypeName(7), "unknown SourceType");
    EXPECT_EQ(Atom2SourceType(kAtomMethod), kSourceOn);
    EXPECT_EQ(Atom2SourceType(kAtomPosture), kSourcePosture);
    EXPECT_EQ(SourceType2Atom(kSourceAction), uint32_t(kAtomAction));
    EXPECT_EQ(SourceType2Atom(9), 0u);
    EXPECT_EQ(Atom2SourceType(kAtomEnd), 0u);
    // The failed atom lookup is the one call that writes to the trace; the unknown numbers given
    // to SourceTypeName and SourceType2Atom are answered silently.
    EXPECT_EQ(Trace(), "Unknown for Atom2SourceType(): 'END'\n");
    EXPECT_STREQ(VarKindName(5), "LABEL");
    EXPECT_STREQ(VarKindName(0), "UNKNOWN");
    // The bits set at 23 to 25 do not take part in the lookup, so 35 is still found as INT.
    EXPECT_EQ(AstKindName(35 | (3u << 24) | (1u << 23)), "INT");
    EXPECT_EQ(AstKindName(8), "|");
    EXPECT_EQ(AstKindName(72), "COLORINT");
    // The unknown number is printed in hexadecimal: 73 is 0x49.
    EXPECT_EQ(AstKindName(73), "Unknown AST ID '49'");
    EXPECT_EQ(AstNodeName(nullptr), "EMPTY");
}

// A suggestion is a known name made of the same letters, whatever their case, order or repeats.
// Lfett has a second t and still leads to Left, and PerlYHm has one e against the two in MyHelper.
// RepleH lacks m and y, so nothing is suggested.
TEST_F(Diagnostics, SuggestionsNameACandidateOfTheSameLetters) {
    std::vector<std::string> sysfuncs = {"Left", "Out", "PRandom"};
    std::vector<std::string> stored = {"Tuo", "MyHelper"};
    CompilerNameListHook prev = SetCompilerNameListHook(
        [&](ENameList list, const std::function<bool(std::string_view)>& fnOffer) {
            const std::vector<std::string>& names =
                list == ENameList::SystemFunctions ? sysfuncs : stored;
            // The callback returns false when it wants no more names, so the enumeration has to
            // stop there.
            for (const std::string& name : names)
                if (!fnOffer(name)) return;
        });
    struct Case {
        const char* pszName;
        std::string message;
    };
    // UOT fits both Out and the stored Tuo; the system function is the one named.
    for (const Case& c : std::initializer_list<Case>{
             {"tuo", "Function tuo invalid"},  // stored: no suggestion
             {"UOT", "Function UOT invalid, may be 'Out'"},
             {"Lfett", "Function Lfett invalid, may be 'Left'"},
             {"RepleH", "Function RepleH invalid"},
             {"PerlYHm", "Function PerlYHm invalid, may be 'MyHelper'"},
         }) {
        SCOPED_TRACE(c.pszName);
        std::unique_ptr<CCompiler> p = MakeCompiler("x");
        p->NextToken();
        EXPECT_FALSE(p->Run([&] { p->ReportInvalidFunction(c.pszName); }));
        EXPECT_EQ(LastMessage(), c.message);
    }
    std::unique_ptr<CCompiler> p = MakeCompiler("x");
    std::string_view parts[] = {"Head", "Neck"};
    EXPECT_FALSE(p->Run([&] { p->ReportUnknownPart("kcen", parts); }));
    EXPECT_EQ(LastMessage(), "Unknown PART 'kcen', may be 'Neck'");
    // The hook refers to the two local name lists, so it must be replaced before they go out of
    // scope.
    SetCompilerNameListHook(std::move(prev));
}

// The stored options: a block whose switches are not all 0 or 1 is replaced as a whole.
class CompilerOptions : public CCompilerTest {
protected:
    // The registry is closed after the path has changed, so that the next access opens it from the
    // temporary folder. Each test has its own fixture object and therefore starts with a new
    // folder.
    void SetUp() override {
        CCompilerTest::SetUp();
        const char* p = getenv("TESSARAND_CONFIG");
        m_strSavedConfig = p ? p : "";
        setenv("TESSARAND_CONFIG", m_config.Path().c_str(), 1);
        platform::CloseRegistry();
    }
    // The old path must be back before the options are read again. CompilerReadOptions fills
    // globals, and without this call later tests would inherit the values stored here.
    void TearDown() override {
        platform::CloseRegistry();
        setenv("TESSARAND_CONFIG", m_strSavedConfig.c_str(), 1);
        CompilerReadOptions();
        CCompilerTest::TearDown();
    }
    // Writes each value as four bytes, lowest first, so 9 becomes 09 00 00 00. A failed
    // ASSERT_TRUE leaves this function but not the calling test.
    static void Store(const CompilerOptionBlock& block) {
        std::vector<uint8_t> raw;
        for (int32_t n : block)
            for (int i = 0; i < 4; ++i) raw.push_back(uint8_t(uint32_t(n) >> (8 * i)));
        ASSERT_TRUE(RegPutBinary("Settings", "CompilerOptions", raw));
    }
    testsupport::CTempFolder m_config{"config"};
    std::string m_strSavedConfig;
};

TEST_F(CompilerOptions, AnInvalidDebugValueGivesTheDefaultsWithATraceLine) {
    // The 2 at index 7 is the one value other than 0 and 1, and it is enough to discard the other
    // twelve.
    CompilerOptionBlock stored = {1, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0};
    Store(stored);
    CompilerReadOptions();
    EXPECT_EQ(CompilerUserOptions, kUserOptionDefaults);
    EXPECT_EQ(Trace(), "CompilerInit() found RegData INISettings 'CompilerOptions' corrupted\n");
}

TEST_F(CompilerOptions, WarningAndEarlyFuncAreTakenAsStored) {
    CompilerOptionBlock stored = {9, 7, 0, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0};
    Store(stored);
    CompilerReadOptions();
    EXPECT_EQ(CompilerUserOptions, stored);
    EXPECT_EQ(Trace(), "");
    EXPECT_TRUE(IsDebugMode());
    // The same read also fills the blocks for run-time and string compilation. The refresh value
    // of -1 is the negative setting that keeps the editor closed.
    EXPECT_EQ(CompilerRunTimeOptions, kRunTimeTextOptions);
    EXPECT_EQ(CompilerStringOptions[kOptByCopy], 0);
    EXPECT_EQ(CompilerStringOptions[kOptRefresh], -1);
}

TEST_F(CompilerOptions, MissingOrShortBlocksGiveTheDefaultsSilently) {
    CompilerReadOptions();
    EXPECT_EQ(CompilerUserOptions, kUserOptionDefaults);
    // 48 bytes make twelve values, where the blocks stored above have thirteen. Zeros would pass
    // as switches, so it is the length that rejects the block.
    std::vector<uint8_t> shortBlock(48, 0);
    ASSERT_TRUE(RegPutBinary("Settings", "CompilerOptions", shortBlock));
    CompilerReadOptions();
    EXPECT_EQ(CompilerUserOptions, kUserOptionDefaults);
    EXPECT_EQ(Trace(), "");
}

TEST_F(CompilerOptions, TheDebugSettingDecidesDebug) {
    // Of these values "1" alone turns debugging on; other text counts as off and is not an error.
    for (auto [pszValue, nExpect] : std::initializer_list<std::pair<const char*, int32_t>>{
             {"1", 1}, {"0", 0}, {"yes", 0}, {"", 0}}) {
        SCOPED_TRACE(pszValue);
        ASSERT_TRUE(RegPutProductString("Settings", "Debug", pszValue));
        CompilerReadOptions();
        EXPECT_EQ(CompilerUserOptions[kOptDebug], nExpect);
    }
}

}  // namespace
