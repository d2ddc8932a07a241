#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/process/HandleTable.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Routine.h"
#include "script/compiler/tests/CompilerTestUtil.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/PtrDescriber.h"

namespace {

using namespace compilertest;

class Pragma : public CCompilerTest {
protected:
    void SetUp() override {
        CCompilerTest::SetUp();
        // The compiler starts after the base fixture and stops before it, so its whole life lies
        // inside that of the base state. The assertion fails the test at once when the start does
        // not answer 1.
        ASSERT_EQ(CompilerInit(), 1);
    }
    void TearDown() override {
        CompilerExit();
        CCompilerTest::TearDown();
    }
    // Runs PRAGMA over the text (what follows the keyword); the operation, or -1 when the
    // compilation ended.
    int Parse(CCompiler& c) {
        int nOperation = -1;
        if (!c.Run([&] { nOperation = c.ParsePragma(); })) return -1;
        return nOperation;
    }
};

TEST_F(Pragma, OptionsChangeAtOnce) {
    std::unique_ptr<CCompiler> p = MakeCompiler(
        " WARNING 4\n EARLYFUNC 2\n STRICT FALSE\n QUIET TRUE\n REFRESH TRUE\n debug true\n");
    // Six lines take six calls on one compiler. Each call has to stop on the end of its own line,
    // or the next would start in the wrong place. The lower-case last line shows that neither the
    // word nor its value depends on case.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(Parse(*p), 0);
        EXPECT_EQ(p->m_nToken, kTokEndOfLine);
    }
    EXPECT_EQ(p->m_aOptions[kOptWarning], 4);
    EXPECT_EQ(p->m_aOptions[kOptEarlyFunc], 2);
    EXPECT_EQ(p->m_aOptions[kOptStrict], 0);
    EXPECT_EQ(p->m_aOptions[kOptQuiet], 1);
    EXPECT_EQ(p->m_aOptions[kOptRefresh], 1);
    EXPECT_EQ(p->m_aOptions[kOptDebug], 1);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(Pragma, OutOfRangeValuesAreReportedAndKeepTheOption) {
    struct Case {
        const char* pszText;
        const char* pszMessage;
    };
    // A bad value gives a level 1 message and operation 0, and the compilation goes on. FOLDCONST
    // 1 shows that a number does not stand for TRUE, and WARNING -1 that the sign is read as part
    // of the value.
    for (const Case& c : std::initializer_list<Case>{
             {"WARNING 6", "Expected 0 - 5 for PRAGMA WARNING, got: 6"},
             {"WARNING -1", "Expected 0 - 5 for PRAGMA WARNING, got: -1"},
             {"EARLYFUNC 3", "Expected 0 - 2 for PRAGMA EARLYFUNC, got: 3"},
             {"FOLDCONST 1", "Expected TRUE/FALSE for PRAGMA FOLDCONST, got: 1"},
             {"STRINGSET maybe", "Expected TRUE/FALSE for PRAGMA STRINGSET, got: maybe"},
             {"42", "Syntax error for PRAGMA"},
         }) {
        SCOPED_TRACE(c.pszText);
        std::unique_ptr<CCompiler> p = MakeCompiler(c.pszText);
        EXPECT_EQ(Parse(*p), 0);
        EXPECT_EQ(LastMessage(), c.pszMessage);
        EXPECT_EQ(m_messages.back().nLevel, 1);
        // Comparing the whole block also catches a value that was written to the wrong option.
        EXPECT_EQ(p->m_aOptions, kUserOptionDefaults);
    }
}

TEST_F(Pragma, ARealForWarningIsRoundedWithTheWarning) {
    std::unique_ptr<CCompiler> p = MakeCompiler("WARNING 2.6");
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(p->m_aOptions[kOptWarning], 3);
    EXPECT_EQ(LastMessage(), "Warning: REAL 2.600, where INT was expected, goes to 3");
    p = MakeCompiler("WARNING xx");
    // A word where a number must stand ends the compilation, hence -1, while a number out of range
    // only gets a message and answers 0.
    EXPECT_EQ(Parse(*p), -1);
    EXPECT_EQ(LastMessage(), "Expected numeric value for INT, got: xx");
}

TEST_F(Pragma, TraceAndCopyPragmasBecomeNodeOperations) {
    struct Case {
        const char* pszText;
        int nOperation;
    };
    // Each word has a pair of operations, the odd one for TRUE and the next even one for FALSE.
    // The last row has neither value, so it yields 0, no operation.
    for (const Case& c : std::initializer_list<Case>{{"TRACE TRUE", 1},
                                                     {"TRACE FALSE", 2},
                                                     {"TRACEASSIGN TRUE", 3},
                                                     {"TRACEASSIGN FALSE", 4},
                                                     {"TRACERESULT TRUE", 5},
                                                     {"TRACERESULT FALSE", 6},
                                                     {"BYCOPY TRUE", 7},
                                                     {"BYCOPY FALSE", 8},
                                                     {"BYCOPY 1", 0}}) {
        SCOPED_TRACE(c.pszText);
        std::unique_ptr<CCompiler> p = MakeCompiler(c.pszText);
        EXPECT_EQ(Parse(*p), c.nOperation);
        EXPECT_EQ(p->m_aOptions, kUserOptionDefaults) << "they act where they stand in the code";
    }
}

TEST_F(Pragma, TracePragmasAreRefusedInAClass) {
    std::unique_ptr<CCompiler> p = MakeCompiler("TRACE TRUE extra\nnext");
    // The kind has to be set before Parse, which decides by it whether TRACE is allowed.
    p->m_nKind = kSourceClass;
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(LastMessage(), "PRAGMA 'TRACE' not available in CLASS");
    EXPECT_EQ(p->m_nToken, kTokEndOfLine) << "the rest of the line is skipped";
}

TEST_F(Pragma, AssertFuncNamesTheFunctionOrRestoresAssert) {
    // The second line gives no name and so brings back the default atom. The third line is there
    // to show that the missing name is not looked for beyond the end of the line.
    std::unique_ptr<CCompiler> p = MakeCompiler("ASSERTFUNC MyCheck\nASSERTFUNC\nxx");
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_STREQ(GetAtomText(p->m_nAssertFunc), "MyCheck");
    EXPECT_EQ(p->m_nToken, kTokEndOfLine);
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(p->m_nAssertFunc, uint32_t(kAtomAssert));
    EXPECT_EQ(p->m_nToken, kTokEndOfLine);
    p->NextToken();
    EXPECT_EQ(p->TokenText(), "xx") << "no line was skipped";
}

TEST_F(Pragma, SetLineRenumbersTheLines) {
    std::unique_ptr<CCompiler> p = MakeCompiler("SETLINE 100\nx");
    EXPECT_EQ(Parse(*p), 0);
    p->NextToken();
    p->Message(1, "here");
    EXPECT_EQ(m_messages.back().strText, ":(101): here");
}

TEST_F(Pragma, StringSetSetsTranslationsAside) {
    std::unique_ptr<CCompiler> p = MakeCompiler("STRINGSET FALSE\nSTRINGSET TRUE\n");
    // Set by hand, as if a string set with three translations had been declared. FALSE moves the
    // count of 3 from active to aside, and TRUE moves it back.
    p->m_bStringSetDeclared = true;
    p->m_nActiveTranslations = 3;
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(p->m_nActiveTranslations, 0u);
    EXPECT_EQ(p->m_nAsideTranslations, 3u);
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(p->m_nActiveTranslations, 3u);
    EXPECT_TRUE(m_messages.empty());
    CompilerOptionBlock options = kUserOptionDefaults;
    options[kOptWarning] = 3;
    // This new compiler has no string set declared, so TRUE has nothing to bring back and only
    // leaves a message.
    p = MakeCompiler("StringSet TRUE", options);
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(LastMessage(), "No STRINGSET declared");
}

TEST_F(Pragma, UnknownWordsListTheValidOnes) {
    std::unique_ptr<CCompiler> p = MakeCompiler("LOUD TRUE");
    EXPECT_EQ(Parse(*p), 0);
    EXPECT_EQ(LastMessage(),
              "Unknown command for PRAGMA: 'LOUD', valid are:\nMESSAGEBOX\nSETLINE\nEARLYFUNC\n"
              "FOLDFUNC\nFOLDCONST\nSTRICT\nQUIET\nWARNING\nDEBUG\nSCODE\nSTRINGSET\nQOUT\nTRACE\n"
              "TRACEASSIGN\nTRACERESULT\nBYCOPY\nASSERTFUNC\nREFRESH");
}

TEST_F(Pragma, MessageBoxShowsTheToken) {
    std::unique_ptr<CCompiler> p = MakeCompiler("MESSAGEBOX \"hello\"\n");
    EXPECT_EQ(Parse(*p), 0);
    // An assertion, because the lines below read the first box and there must be one.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "(5)'hello'");
    EXPECT_EQ(m_boxes[0].strCaption, "PRAGMA MESSAGEBOX");
    EXPECT_EQ(p->m_nToken, kTokEndOfLine);
}

TEST_F(Pragma, RoutineHandlesPrintTheRoutineTheyName) {
    PtrDescribeFn fnDescribe = FindPtrDescriber(kAtomRoutineHandle);
    ASSERT_NE(fnDescribe, nullptr) << "CompilerInit registers it";
    struct Case {
        uint32_t nKind;
        const char* pszExpect;
    };
    // Every row sets the class name, yet only the method may print it. Kind 0 leaves just the bare
    // word, without the name.
    for (const Case& c : std::initializer_list<Case>{{kRoutineFunction, "Routine FUNCTION Walk"},
                                                     {kRoutineAction, "Routine ACTION Walk"},
                                                     {kRoutineMethod, "Routine ON Chair Walk"},
                                                     {0, "Routine"}}) {
        auto pRoutine = std::make_shared<Routine>();
        pRoutine->m_nKind = c.nKind;
        pRoutine->m_nName = Symbols.Add("Walk");
        pRoutine->m_nClass = Symbols.Add("Chair");
        CPoly handle = NewPointer(kAtomRoutineHandle, pRoutine);
        char szBuf[256];
        EXPECT_EQ(fnDescribe(handle, kAtomRoutineHandle, szBuf, sizeof szBuf), 1);
        EXPECT_STREQ(szBuf, c.pszExpect);
        // The handle's number is in the first word of the value. Freeing it in each pass keeps the
        // rows from leaving entries in the shared handle table.
        platform::HandleTable().Free(uint32_t(handle.m_nWord1));
    }
    char szBuf[256];
    // Handle 0 names no routine, so the describer has to manage without a record and print the
    // bare word.
    fnDescribe(CPoly::Pointer(0, kAtomRoutineHandle), kAtomRoutineHandle, szBuf, sizeof szBuf);
    EXPECT_STREQ(szBuf, "Routine");
}

}  // namespace
