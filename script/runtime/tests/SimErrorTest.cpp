/*
 * Checks how a failure in a script or in native code becomes a log text, a message box, a raised
 * exception or a caught value. SimErrorTest sends the Error log to a temporary folder, so a test
 * can assemble routines, run them with SimCallFunction and search what was logged since SetUp.
 * ErrorExitTest calls the error exits directly and records their reports, and ExceptionFilterTest
 * throws exceptions out of native functions that a routine calls. Those functions take no context
 * of their own, so several get their input from globals that must be set before the script runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/testing/MachinePortFake.h"
#include "script/runtime/tests/SimOpsFixture.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "testsupport/TempFolder.h"

namespace {

using simopstest::EmitTryReturningCaught;
using testasm::CAssembler;
using testasm::CTestRoutine;

// Reads in binary so that line ends arrive as written. A file that cannot be opened gives an empty
// text, not an error.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class SimErrorTest : public simopstest::CSimMachineTest {
protected:
    void SetUp() override {
        CSimMachineTest::SetUp();
        // Installed before the log is created, so that the log's folder is the temporary one.
        // Other settings get the caller's default, or an empty text when that is null.
        m_previousReader = SetSettingsReader(
            [this](const char* pszSection, const char* pszName, const char* pszDef) -> std::string {
                if (std::string(pszSection) == "Directories" && std::string(pszName) == "DebugLog")
                    return m_logs.Path().string();
                return pszDef ? pszDef : "";
            });
        SetProgramLog(
            EProgramLog::Error,
            std::make_shared<CLogFile>("trace.log", kLogNoStamp, true, kLogMaxAtOpen,
                                       kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning, false));
        // Whatever the log holds after being opened is skipped, so Trace returns only what the
        // test itself caused.
        m_nTraceStart = ReadText(m_logs.Path() / "trace.log").size();
    }
    void TearDown() override {
        // A test may have left this pointing at m_entryFrame, which goes away with the fixture; it
        // is cleared before the machine is taken down.
        m_pThread->m_pEntryFrame = nullptr;
        SetProgramLog(EProgramLog::Error, nullptr);
        // The reader installed in SetUp captures this, so the previous one must be back before the
        // fixture is destroyed.
        SetSettingsReader(std::move(m_previousReader));
        CSimMachineTest::TearDown();
    }

    std::string Trace() const {
        return ReadText(m_logs.Path() / "trace.log").substr(m_nTraceStart);
    }
    // Boxes are shown and answered with nAnswer; their types are kept.
    void AnswerBoxes(int nAnswer) {
        ShowInternal = 1;
        MainViewWindow = 1;
        // The type is recorded along with the texts, because several tests tell a notice box from
        // an error box, or a question from a plain report, by that number alone.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                      [this, nAnswer](const std::string& strText, const std::string& strCaption,
                                      uint32_t nType) {
                          m_shown.push_back({strText, strCaption, nType});
                          return nAnswer;
                      });
    }
    struct CShown {
        std::string m_strText;
        std::string m_strCaption;
        uint32_t m_nType;
    };
    testsupport::CTempFolder m_logs{"logs"};
    SettingsReader m_previousReader;
    size_t m_nTraceStart = 0;
    std::vector<CShown> m_shown;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    // DecisionTable uses the address of this frame to make RTError take a script as running; no
    // routine is executed on it.
    CPoly m_entryFrame[3];
};

// A leading dot marks a notice. With a script running, a notice never raises, and an error raises
// when its box is answered with Abort or is not shown at all; Retry and Ignore are handed back to
// the caller. With no script running nothing raises, errors get the notice box too, and the text
// in the box keeps its dot.
TEST_F(SimErrorTest, DecisionTable) {
    struct Case {
        bool bRunning;
        const char* pszMessage;
        bool bShow;
        int nAnswer;
        bool bRaises;
        int nResult;
        uint32_t nBoxType;  // 0: no box
        const char* pszBoxText;
    };
    const Case cases[] = {
        {true, ".notice", true, IDOK, false, IDOK, kRtNoticeBox, "notice"},
        {true, ".notice", false, IDOK, false, kNoBox, 0, ""},
        {true, "failed", true, IDRETRY, false, IDRETRY, kRtErrorBox, "failed"},
        {true, "failed", true, IDIGNORE, false, IDIGNORE, kRtErrorBox, "failed"},
        {true, "failed", true, IDABORT, true, 0, kRtErrorBox, "failed"},
        {true, "failed", false, IDOK, true, 0, 0, ""},
        {false, ".notice", true, IDOK, false, IDOK, kRtNoticeBox, ".notice"},
        {false, "failed", true, IDOK, false, IDOK, kRtNoticeBox, "failed"},
        {false, "failed", false, IDOK, false, kNoBox, 0, ""},
        {false, ".notice", false, IDOK, false, kNoBox, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszMessage) + (c.bRunning ? " running" : " idle") +
                     (c.bShow ? " shown" : " hidden") + " " + std::to_string(c.nAnswer));
        m_shown.clear();
        AnswerBoxes(c.nAnswer);
        ShowInternal = c.bShow ? 1 : 0;
        // A non-null entry frame is what tells RTError that a script is running.
        m_pThread->m_pEntryFrame = c.bRunning ? m_entryFrame : nullptr;
        bool bRaised = false;
        int nResult = 0;
        // Any exception counts as a raise here. Its type is not checked, and nResult then means
        // nothing, which is why it is compared only when the case does not raise.
        try {
            nResult = RTError(c.pszMessage);
        } catch (...) {
            bRaised = true;
        }
        EXPECT_EQ(bRaised, c.bRaises);
        if (!c.bRaises) {
            EXPECT_EQ(nResult, c.nResult);
        }
        if (c.nBoxType == 0) {
            EXPECT_TRUE(m_shown.empty());
        } else {
            ASSERT_EQ(m_shown.size(), 1u);
            EXPECT_EQ(m_shown[0].m_nType, c.nBoxType);
            EXPECT_EQ(m_shown[0].m_strText, c.pszBoxText);
            // rfind with position 0 tests for a prefix, so what follows it in the caption is left
            // open.
            EXPECT_EQ(m_shown[0].m_strCaption.rfind("RT Error::", 0), 0u);
        }
    }
}

TEST_F(SimErrorTest, NoticeIsLoggedWithoutItsDot) {
    m_pThread->m_pEntryFrame = m_entryFrame;
    EXPECT_EQ(RTError(".Too many nested TRY, max is 21 levels"), kNoBox);
    // The third colon belongs to the separator: the header is empty behind 'RT Error::' because no
    // location was recorded, and ': ' then introduces the text without its dot.
    EXPECT_NE(Trace().find("RT Error::: Too many nested TRY, max is 21 levels\n"),
              std::string::npos)
        << Trace();
    // The log line gets one line end whether or not the text brings its own.
    RTError(".ends with a newline\n");
    EXPECT_NE(Trace().find(": ends with a newline\n"), std::string::npos);
    EXPECT_EQ(Trace().find(": ends with a newline\n\n"), std::string::npos);
}

TEST_F(SimErrorTest, WithoutTraceLogErrorsAreShownFromThenOn) {
    // Without the log an error would leave no mark, so the first one switches ShowInternal on. No
    // entry frame is set, so both errors return the box's answer instead of raising.
    SetProgramLog(EProgramLog::Error, nullptr);
    MainViewWindow = 1;
    int nBoxes = 0;
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                  [&](const std::string&, const std::string&, uint32_t) {
                      ++nBoxes;
                      return IDOK;
                  });
    EXPECT_EQ(RTError("first"), IDOK);
    EXPECT_EQ(ShowInternal.load(), 1u);
    EXPECT_EQ(RTError("second"), IDOK);
    EXPECT_EQ(nBoxes, 2);
}

// Lines start at cells 3, 6 and 10 (indexes from the code block's start, after the entry
// cell); the recorded cell is the one after the failing instruction.
TEST_F(SimErrorTest, RoutineLineOfAtTheLineTableBoundaries) {
    CAssembler a(Atom("lines"), 0, 0);
    // An OpPushNil takes one cell, so the three lines cover cells 3 to 5, 6 to 9, and 10 and 11.
    a.Line().Op(EOp::OpPushNil).Op(EOp::OpPushNil).Op(EOp::OpPushNil);
    a.Line().Op(EOp::OpPushNil).Op(EOp::OpPushNil).Op(EOp::OpPushNil).Op(EOp::OpPushNil);
    a.Line().Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    const CTestRoutine& r = m_table->Install(a.Finish());
    ASSERT_EQ(r.m_lines, (std::vector<uint16_t>{3, 6, 10}));
    const CCell* pCode = r.Code();
    const char* pBase = reinterpret_cast<const char*>(pCode);
    struct Case {
        intptr_t nOffset;
        uint32_t nLine;
    };
    const Case cases[] = {{0, 0},  {4, 0},  {8, 0},  {24, 0},  {32, 1},      {36, 0},      {48, 1},
                          {56, 2}, {80, 2}, {88, 3}, {200, 3}, {0x7FFF0, 3}, {0x7FFF8, 0}, {-8, 0}};
    for (auto [nOffset, nLine] : cases) {
        SCOPED_TRACE(nOffset);
        bool bCurrent = false;
        EXPECT_EQ(RoutineLineOf(pCode, reinterpret_cast<const CCell*>(pBase + nOffset), bCurrent),
                  nLine);
        if (nLine) {
            EXPECT_TRUE(bCurrent);
        }
    }
    // Starts as true so that the check below proves the function clears it when there is no code.
    bool bCurrent = true;
    EXPECT_EQ(RoutineLineOf(nullptr, pCode + 3, bCurrent), 0u);
    EXPECT_FALSE(bCurrent);
}

TEST_F(SimErrorTest, HeaderNamesTheRoutineLineAndOldMark) {
    CAssembler a(Atom("worker"), 0, 0);
    a.Line().Op(EOp::OpPushNil);
    a.Line().Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    const CTestRoutine& r = m_table->Install(a.Finish());
    CPoly frame[3];
    // The reporter finds the routine through the second value of the frame, whose first word holds
    // the code address.
    frame[1].m_nWord1 = uintptr_t(r.Code());
    m_pThread->m_pErrFrame = frame;
    m_pThread->m_pErrCell = r.Code() + r.m_lines[1] + 1;
    RTError(".first");
    // Reporting uses up the recorded location. If it stayed, the next report without a location of
    // its own would name this routine.
    EXPECT_EQ(m_pThread->m_pErrFrame, nullptr);
    EXPECT_NE(Trace().find("RT Error::FUNCTION worker(2): first\n"), std::string::npos) << Trace();

    CAssembler b(Atom("worker"), 0, 0);
    b.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    m_table->Install(b.Finish());
    m_pThread->m_pErrFrame = frame;
    m_pThread->m_pErrCell = r.Code() + r.m_lines[1] + 1;
    RTError(".again");
    EXPECT_NE(Trace().find("RT Error::FUNCTION worker(2) OLD: again\n"), std::string::npos)
        << Trace();
}

TEST_F(SimErrorTest, ArgumentErrorTexts) {
    // The three parameters take an INT, a STRING or NIL, and, with mask 0, any valid tag.
    const uint32_t masks[] = {kPolyInt, kPolyString | kPolyMaskNil, 0};
    struct Case {
        std::vector<CPoly> args;
        const char* pszText;
    };
    // The first argument that does not match is the one named. NIL is allowed for argument 2, yet
    // the text speaks of STRING alone. When nothing is wrong with the arguments, as in the last
    // case, the text falls back to a general one without a number.
    const Case cases[] = {
        {{CPoly::Int(1), CPoly::Int(2)},
         "Arg 2 for sysfunc 'Fn' has type INT instead of STRING\nhelp"},
        {{CPoly::Bool(1), CPoly::Int(2)},
         "Arg 1 for sysfunc 'Fn' has type BOOL instead of INT\nhelp"},
        {{CPoly::Int(1), CPoly::Nil(), CPoly{0x7777, 0, 0}},
         "Arg 3 for sysfunc 'Fn' has wrong type ?"},
        {{CPoly::Int(1), CPoly::Nil(), CPoly::Int(3)}, "Arg error for sysfunc 'Fn'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        std::string strText =
            ArgErrorText("Fn", "help", masks, 3, c.args.data(), uint32_t(c.args.size()));
        // The type names come from the value layer; only the invalid tag's name is not fixed.
        if (std::string(c.pszText).ends_with("wrong type ?"))
            EXPECT_EQ(strText.rfind("Arg 3 for sysfunc 'Fn' has wrong type ", 0), 0u) << strText;
        else
            EXPECT_EQ(strText, c.pszText);
    }
}

// For '+' a STRING and an INT are each allowed, so neither operand can be blamed alone and the
// text names the mismatch between them. A negative index is printed as unsigned with the signed
// value behind it, so -1 appears as 4294967295 (-1), while 5 is printed once.
TEST_F(SimErrorTest, OperatorErrorTexts) {
    CPoly text = CPoly::String("a", 1);
    EXPECT_EQ(BinaryOpErrorText("-", "INT - INT", kPolyNumber, kPolyNumber, text, CPoly::Int(1)),
              "Arg 1 for sysfunc '-' has type STRING instead of NUM\nINT - INT");
    EXPECT_EQ(BinaryOpErrorText("-", "d", kPolyNumber, kPolyNumber, CPoly::Int(1), text),
              "Arg 2 for sysfunc '-' has type STRING instead of NUM\nd");
    EXPECT_EQ(BinaryOpErrorText("+", "d", kPolyNumber | kPolyString, kPolyNumber | kPolyString,
                                text, CPoly::Int(1)),
              "Arg 1<->2 mismatch for '+' with type STRING and INT\nd");
    EXPECT_EQ(UnaryOpErrorText("NOT", "d", kPolyBool, CPoly::Int(1)),
              "Arg for 'NOT' has type INT instead of BOOL\nd");
    EXPECT_EQ(UnaryOpErrorText("NOT", "d", 0, CPoly::Int(1)), "Arg error for 'NOT'");
    EXPECT_EQ(ArrayBoundErrorText("ArrayGet", "h", -1, 3),
              "Sysfunc 'ArrayGet' with 4294967295 (-1) for array of size 3\nh");
    EXPECT_EQ(ArrayBoundErrorText("ArrayGet", "h", 5, 3),
              "Sysfunc 'ArrayGet' with 5 for array of size 3\nh");
    EXPECT_EQ(ArrayNestErrorText("ArrayGet", kPolyInt, 2),
              "Sysfunc 'ArrayGet':\nINT instead of ARRAY at [2]");
    EXPECT_EQ(MemberNotFoundText("x", "Box"), "Member 'x' not found / exported for class 'Box'");
}

}  // namespace

namespace {

// The -1 reaches the script only when the report does not raise, for example after a box answered
// with Ignore.
CPoly FailDeep(RuntimeThread&, CPoly*, uint32_t) {
    ScriptPort()->RunTimeError("deep failure");
    return CPoly::Int(-1);
}

// outer(3) calls mid(11) on its line 1, mid calls inner() on its line 2, and inner fails in
// native code on its line 2: the script call ends and the trace shows the three routines.
TEST_F(SimErrorTest, CallStackOfAFailureThreeCallsDeep) {
    CAssembler inner(Atom("inner"), 0, 0);
    inner.Line().Op(EOp::OpPushNil).Op(EOp::OpPop);
    inner.Line().Op(EOp::OpPushNil).Op(EOp::OpPop).Op(EOp::OpCallPrim0).Handler(FailDeep);
    inner.Op(EOp::OpRetTop);
    m_table->Install(inner.Finish());
    CAssembler mid(Atom("mid"), 1, 0);
    mid.Line().Op(EOp::OpPushNil).Op(EOp::OpPop);
    // mid calls by name, so inner must be installed under that name before the script runs.
    mid.Line().Call(EOp::OpCall, Atom("inner"), 0).Op(EOp::OpRetTop);
    m_table->Install(mid.Finish());
    CAssembler outer(Atom("outer"), 1, 0);
    outer.Line().Op(EOp::OpPushInt).Int(11).Call(EOp::OpCall, Atom("mid"), 1).Op(EOp::OpRetTop);
    m_table->Install(outer.Finish());

    // The registered record names the handler the failing instruction calls.
    static SysfuncRecord records[] = {
        SysfuncMake({.name = "FailDeep", .handler = FailDeep, .result = kPolyInt, .help = ""})};
    SysfuncRegisterTable(records);

    CPoly arg = CPoly::Int(3);
    CPoly result = CPoly::Int(42);
    // 0 means that the script call ended early. The caller gets control back normally and the
    // entry frame is cleared.
    EXPECT_EQ(SimCallFunction(Atom("outer"), result, 1, &arg, *m_pThread), 0);
    EXPECT_EQ(m_pThread->m_pEntryFrame, nullptr);
    const std::string expected =
        "CallStack:\n"
        "    Line    1 of FUNCTION outer(3)\n"
        "    Line    2 of FUNCTION mid(11)\n"
        "    Line    2 of FUNCTION inner()\n"
        "Call to sysfunc 'FailDeep'\n"
        "RT Error:: in FUNCTION inner(2) : FailDeep\n"
        "RT Error:: in FUNCTION inner(2) : FailDeep: deep failure\n";
    EXPECT_NE(Trace().find(expected), std::string::npos) << Trace();
}

// Endless recursion overflows the value stack: the report lists the outermost and innermost
// frames and says how many it left out, instead of thousands of lines.
TEST_F(SimErrorTest, CallStackOfAStackOverflowIsBounded) {
    CAssembler rec(Atom("rec"), 0, 0);
    // The routine has one line and no way to stop, so each level adds a frame and the listed
    // frames read 'Line    1'.
    rec.Line().Call(EOp::OpCall, Atom("rec"), 0).Op(EOp::OpRetTop);
    m_table->Install(rec.Finish());
    CPoly result;
    EXPECT_EQ(SimCallFunction(Atom("rec"), result, 0, nullptr, *m_pThread), 0);
    std::string strTrace = Trace();
    size_t nFrameLines = 0;
    // The search resumes one character after the last match, so it moves on even though the
    // matches are identical.
    for (size_t nAt = 0; (nAt = strTrace.find("Line    1", nAt)) != std::string::npos; ++nAt)
        ++nFrameLines;
    EXPECT_EQ(nFrameLines, 16u) << strTrace.substr(0, 4000);
    size_t nLeftOut = strTrace.find("    ... ");
    ASSERT_NE(nLeftOut, std::string::npos);
    // The count itself, not the conversion's letter.
    size_t nCount = std::strtoul(strTrace.c_str() + nLeftOut + 8, nullptr, 10);
    EXPECT_GT(nCount, 0u) << strTrace.substr(nLeftOut, 40);
    EXPECT_NE(strTrace.find(" frames left out\n", nLeftOut), std::string::npos);
    EXPECT_LT(strTrace.size(), 8000u);
}

TEST_F(SimErrorTest, CallStackWithoutScriptRunningIsEmpty) {
    // The heading goes to the log even when no frames follow, while the returned text stays empty.
    EXPECT_EQ(ScriptPort()->AnalyzeCallStack("\n", 383), "");
    EXPECT_EQ(Trace(), "CallStack:\n");
}

}  // namespace

#include "script/runtime/SimIntrospect.h"

namespace {

// ReplaceProbe is a plain handler without access to the fixture, so the test lends it the routine
// table here and takes it back at the end.
testasm::CTestRoutineTable* g_pTable = nullptr;

// Replaces the running "probe" by a new version.
CPoly ReplaceProbe(RuntimeThread&, CPoly*, uint32_t) {
    // Adds the same name as the running routine, so installing the result replaces the name's code
    // while the old code is still being executed.
    CAssembler b(Symbols.Add("probe"), 3, 0);
    b.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    g_pTable->Install(b.Finish());
    return {};
}

TEST_F(SimErrorTest, IntrospectionOfTheRunningRoutines) {
    g_pTable = m_table.get();
    // Emits a call of one introspection function for the given activation and keeps the result in
    // a global. Activation 0 is the routine making the call, 1 its caller, and so on outwards.
    auto store = [](CAssembler& a, SysfuncHandler pHandler, int64_t nActivation, int nGlobal) {
        a.Op(EOp::OpPushInt).Int(nActivation).Op(EOp::OpCallPrim1).Handler(pHandler);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(nGlobal));
    };
    CAssembler probe(Atom("probe"), 3, 0);
    probe.Line();
    store(probe, SfCodePCount, 0, 0);
    store(probe, SfCodeName, 0, 1);
    probe.Line();
    store(probe, SfCodeLine, 0, 2);
    store(probe, SfCodeName, 1, 3);
    store(probe, SfCodeName, 2, 4);
    store(probe, SfCodePCount, 2, 5);
    store(probe, SfCodeType, 0, 6);
    probe.Line().Op(EOp::OpCallPrim0).Handler(ReplaceProbe).Op(EOp::OpPop);
    // From here on the name probe belongs to other code, so the line of activation 0 comes back
    // negative: 3 becomes -3. Its caller was not replaced and keeps a positive line.
    store(probe, SfCodeLine, 0, 7);
    store(probe, SfCodeLine, 1, 8);
    probe.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    m_table->Install(probe.Finish());
    CAssembler outer(Atom("outer"), 0, 0);
    outer.Line().Op(EOp::OpPushInt).Int(5).Call(EOp::OpCall, Atom("probe"), 1);
    outer.Op(EOp::OpRetTop);
    m_table->Install(outer.Finish());

    CPoly result;
    ASSERT_EQ(SimCallFunction(Atom("outer"), result, 0, nullptr, *m_pThread), 1);
    const CPoly* g = m_pThread->m_pGlobalPage;
    EXPECT_EQ(g[0], CPoly::Int(3));  // called with one argument, two NIL added
    EXPECT_EQ(g[1], CPoly::Symbol(Atom("probe")));
    EXPECT_EQ(g[2], CPoly::Int(2));
    EXPECT_EQ(g[3], CPoly::Symbol(Atom("outer")));
    EXPECT_EQ(g[4], CPoly::Symbol(0));  // beyond the outermost routine
    // The outermost routine is activation 1, so asking for 2 gives -1 as the parameter count and
    // symbol 0 as the name.
    EXPECT_EQ(g[5], CPoly::Int(-1));
    EXPECT_EQ(g[6], CPoly::Symbol(Atom("FUNCTION")));
    EXPECT_EQ(g[7], CPoly::Int(-3));  // replaced while it runs
    EXPECT_EQ(g[8], CPoly::Int(1));
    g_pTable = nullptr;
}

TEST_F(SimErrorTest, SecsReadsHoursMinutesAndSeconds) {
    struct Case {
        const char* pszText;
        int32_t nSecs;
    };
    // 23:59:59 is 23 * 3600 + 59 * 60 + 59 = 86399. The digits are read by position and the
    // separators are not checked, so 10-20-30 gives 37230. 1:02:03 is one character short and
    // gives 0, as does the empty text.
    for (auto [pszText, nSecs] :
         {Case{"23:59:59", 86399}, Case{"00:00:00", 0}, Case{"01:02:03", 3723}, Case{"1:02:03", 0},
          Case{"", 0}, Case{"10-20-30", 37230}}) {
        SCOPED_TRACE(pszText);
        CPoly text = CPoly::String(pszText, uint32_t(std::strlen(pszText)));
        EXPECT_EQ(SfSecs(*m_pThread, &text, 1), CPoly::Int(nSecs));
    }
    // An argument that is no string gives 0 as well, without an error being raised.
    CPoly number = CPoly::Int(5);
    EXPECT_EQ(SfSecs(*m_pThread, &number, 1), CPoly::Int(0));
}

TEST_F(SimErrorTest, CollectUnlockWithoutLockHoldsCollectionBack) {
    // An allocation comes first because the collection calls below need a heap to work on.
    ASSERT_NE(DynAllocArray(*m_pThread, 1), nullptr);  // the heap exists
    uint32_t nBefore = m_pThread->m_nCollections;
    // The lock count may fall below zero, and -1 holds collections back just as a lock would:
    // SfCollect leaves the count of collections unchanged. The following lock brings it to 0, and
    // the next SfCollect runs.
    EXPECT_EQ(SfCollectUnlock(*m_pThread, nullptr, 0), CPoly::Int(-1));
    SfCollect(*m_pThread, nullptr, 0);
    EXPECT_EQ(SfCollectCount(*m_pThread, nullptr, 0), CPoly::Int(int32_t(nBefore)));
    EXPECT_EQ(SfCollectLock(*m_pThread, nullptr, 0), CPoly::Int(0));
    SfCollect(*m_pThread, nullptr, 0);
    EXPECT_EQ(SfCollectCount(*m_pThread, nullptr, 0), CPoly::Int(int32_t(nBefore + 1)));
}

}  // namespace

namespace {

// A run-time error in native code called inside TRY lands in the CATCH with 100000; a notice
// does not end the script.
TEST_F(SimErrorTest, TryCatchesARunTimeErrorAs100000) {
    CAssembler a(Atom("guarded"), 0, 0);
    // If the handler returned normally, the routine would go on to push 1, so a result of 100000
    // can only have come through the CATCH.
    EmitTryReturningCaught(a, [&] { a.Op(EOp::OpCallPrim0).Handler(FailDeep).Op(EOp::OpPop); });
    a.Op(EOp::OpPushInt).Int(1).Op(EOp::OpRetTop);
    m_table->Install(a.Finish());
    CPoly result;
    ASSERT_EQ(SimCallFunction(Atom("guarded"), result, 0, nullptr, *m_pThread), 1);
    EXPECT_EQ(result, CPoly::Int(100000));
    // Catching the error does not keep it out of the log.
    EXPECT_NE(Trace().find(": deep failure\n"), std::string::npos) << Trace();
}

}  // namespace

#include "script/runtime/OpDescriptor.h"

namespace {

// The exits called directly, with the reports recorded instead of raised; each records where
// the instruction stood (unless it says otherwise) and leaves the stated value.
class ErrorExitTest : public SimErrorTest {
protected:
    void SetUp() override {
        SimErrorTest::SetUp();
        // The capture takes the place of the reporting that would raise. It clears the recorded
        // frame after storing it, as a real report does, so that a stale location cannot pass for
        // one recorded by the next exit.
        m_pReports = std::make_unique<testasm::CRunTimeErrorCapture>([this](const char* pszText) {
            m_reports.push_back({pszText, m_pThread->m_pErrFrame});
            m_pThread->m_pErrFrame = nullptr;
        });
        // An exit copies the current frame into the error location. m_frame serves as a
        // recognisable address, which OnlyReport compares later.
        m_pThread->m_pCurFrame = m_frame;
        m_pThread->m_pCurCell = m_cells + 1;
    }
    void TearDown() override {
        // The capture's lambda uses this fixture, so it is removed first; after that the thread's
        // pointers into the fixture's arrays are cleared.
        m_pReports.reset();
        m_pThread->m_pCurFrame = nullptr;
        m_pThread->m_pCurCell = nullptr;
        SimErrorTest::TearDown();
    }
    // The one report made, and that it was made at the recorded location.
    std::string OnlyReport(bool bLocated = true) {
        // Clears the list after taking the report, so one test can call this after each exit. An
        // empty list returns an empty text, since back() must not be called on it.
        EXPECT_EQ(m_reports.size(), 1u);
        if (m_reports.empty()) return {};
        CReport report = m_reports.back();
        m_reports.clear();
        EXPECT_EQ(report.m_pFrame, bLocated ? m_frame : nullptr);
        return report.m_strText;
    }

    struct CReport {
        std::string m_strText;
        CPoly* m_pFrame;
    };
    std::vector<CReport> m_reports;
    std::unique_ptr<testasm::CRunTimeErrorCapture> m_pReports;
    CPoly m_frame[3];
    CCell m_cells[4] = {};
    // One argument each of INT, STRING or NIL, and any number. The tests that pass a smaller count
    // use just the first of them.
    const uint32_t m_masks[3] = {kPolyInt, kPolyString | kPolyMaskNil, kPolyNumber};
};

TEST_F(ErrorExitTest, ArgumentExitsNumberTheCulpritFromTheFirstArgument) {
    CArgCheck check{"Fn", "help", m_masks, 3, kPolyInt | kResultPrimitive};
    struct Case {
        bool bVariadic;
        std::vector<CPoly> stack;  // as on the value stack: [0] is the top
        const char* pszText;
    };
    const CPoly one = CPoly::Int(1), text = CPoly::String("s", 1);
    // The same stack gives different culprits depending on the direction of counting. With {text,
    // text, one} the fixed form finds STRING as argument 1, where INT is wanted. The variadic form
    // takes the values from the far end, finds INT and STRING in place, and names argument 3,
    // which is the top.
    const Case cases[] = {
        // fixed: the top is argument 1
        {false, {one, one, one}, "Arg 2 for sysfunc 'Fn' has type INT instead of STRING\nhelp"},
        {false, {text, text, one}, "Arg 1 for sysfunc 'Fn' has type STRING instead of INT\nhelp"},
        {false,
         {one, CPoly::Nil(), text},
         "Arg 3 for sysfunc 'Fn' has type STRING instead of NUM\nhelp"},
        {false, {one, text, one}, "Arg error for sysfunc 'Fn'"},
        // variadic: the top is the last argument
        {true, {one, one, one}, "Arg 2 for sysfunc 'Fn' has type INT instead of STRING\nhelp"},
        {true, {text, text, one}, "Arg 3 for sysfunc 'Fn' has type STRING instead of NUM\nhelp"},
        {true, {one, text, text}, "Arg 1 for sysfunc 'Fn' has type STRING instead of INT\nhelp"},
        {true, {one, text, one}, "Arg error for sysfunc 'Fn'"},
        // beyond the masks only the tag is tested
        {true, {CPoly{0x7777, 0, 0}, one, text, one}, "Arg 4 for sysfunc 'Fn' has wrong type "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        uint32_t nArgs = uint32_t(c.stack.size());
        CPoly result = c.bVariadic ? ArgErrorExitN(*m_pThread, check, c.stack.data(), nArgs)
                                   : ArgErrorExit(*m_pThread, check, c.stack.data(), nArgs);
        // The check declares an INT result, so the exit leaves 0 and the script can go on if the
        // report does not raise.
        EXPECT_EQ(result, CPoly::Int(0));
        std::string strText = OnlyReport();
        EXPECT_EQ(strText.substr(0, std::strlen(c.pszText)), c.pszText);
        // A text ending in a space stops before the name of an invalid tag, which is not laid down
        // here, so that case is compared only up to this point.
        if (!std::string(c.pszText).ends_with(' ')) {
            EXPECT_EQ(strText, c.pszText);
        }
    }
}

TEST_F(ErrorExitTest, OperatorExitsNameTheFailingOperand) {
    struct Case {
        EOpDesc desc;
        CPoly left, right;
        const char* pszText;
        CPoly result;
    };
    const CPoly text = CPoly::String("a", 1);
    // The value left behind depends on the operator: 0 for '-' and '&', NIL for '+' and FALSE for
    // '>'. When both operands of '&' are wrong, the report names the second. The '>' case reports
    // the BOOL on the left, although the right operand is acceptable.
    const Case cases[] = {
        {EOpDesc::Sub, text, CPoly::Int(1),
         "Arg 1 for sysfunc '-' has type STRING instead of NUM\n", CPoly::Int(0)},
        {EOpDesc::Sub, CPoly::Int(1), text,
         "Arg 2 for sysfunc '-' has type STRING instead of NUM\n", CPoly::Int(0)},
        {EOpDesc::BitAnd, CPoly::Real(1), CPoly::Real(2),
         "Arg 2 for sysfunc '&' has type REAL instead of INT\n(nX, nY) binary AND", CPoly::Int(0)},
        {EOpDesc::Add, text, CPoly::Int(1), "Arg 1<->2 mismatch for '+' with type STRING and INT\n",
         CPoly::Nil()},
        {EOpDesc::Gt, CPoly::Bool(1), CPoly::Int(1),
         "Arg 1 for sysfunc '>' has type BOOL instead of NUM/STRING\n(x1, x2) TRUE, if <x1> "
         "greater <x2>",
         CPoly::Bool(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(BinaryOpErrorExit(*m_pThread, c.desc, c.left, c.right), c.result);
        EXPECT_EQ(OnlyReport(), c.pszText);
        // This form makes the same report as the one above but leaves no value to check.
        BinaryOpCheckExit(*m_pThread, c.desc, c.left, c.right);
        EXPECT_EQ(OnlyReport(), c.pszText);
    }
    struct FloatCase {
        EOpDesc desc;
        uint32_t nStatus;
        CPoly left, right;
        const char* pszText;
    };
    // The program's formatter writes %g in fixed point.
    for (const FloatCase& c : {
             FloatCase{EOpDesc::Mod, kFloatZeroDivide, CPoly::Int(7), CPoly::Int(0),
                       "FLOAT DIVIDE BY ZERO in function '%'\nParameters: 7.000000 (7), "
                       "0.000000\nResult: 0.000000"},
             FloatCase{EOpDesc::Pow, kFloatInvalid, CPoly::Nil(), CPoly::Int(0),
                       "FLOAT INVALID OPERATION in function 'Pow()'\nParameters: 0.000000 (0), "
                       "0.000000\nResult: 0.000000"},
             FloatCase{EOpDesc::Mul, kFloatOverflow, CPoly::Int(-3), CPoly::Real(2.5),
                       "FLOAT OVERFLOW in function '*'\nParameters: -3.000000 (-3), "
                       "2.500000\nResult: 0.000000"},
             FloatCase{EOpDesc::Div, kFloatUnderflow, CPoly::Int(1), CPoly::Int(2),
                       "FLOAT UNDERFLOW in function '/'\nParameters: 1.000000 (1), "
                       "2.000000\nResult: 0.000000"},
         }) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(OpFloatError(*m_pThread, c.desc, c.nStatus, c.left, c.right), CPoly::Real(0.0));
        EXPECT_EQ(OnlyReport(), c.pszText);
    }
    EXPECT_EQ(UnaryOpErrorExit(*m_pThread, EOpDesc::Not, CPoly::Int(1)), CPoly::Bool(0));
    EXPECT_EQ(OnlyReport(), "Arg for '!' has type INT instead of BOOL\n");
}

TEST_F(ErrorExitTest, PointerClassExitNamesBothClassesAndTheValue) {
    CArgCheck check{"FileRead", "help", m_masks, 3, kPolyString};
    // The value is printed in lower-case hexadecimal, so 0x12AB appears as 0x12ab. Both class
    // atoms are turned back into their names.
    CPoly value = CPoly::Pointer(0x12AB, Atom("FILE"));
    CPoly result = PtrClassErrorExit(*m_pThread, check, value, 2, Atom("ACTOR"));
    EXPECT_EQ(result.m_nTag, kPolyString);
    // The declared result is a STRING, so the script receives an empty one and not NIL.
    EXPECT_EQ(result.Length(), 0u);
    EXPECT_EQ(OnlyReport(),
              "Arg 2 for sysfunc 'FileRead' has PTR 'FILE' instead of 'ACTOR', value is: 0x12ab\n"
              "help");
}

TEST_F(ErrorExitTest, ArrayExitsLeaveTheArrayNilOrNothing) {
    ArrayHead* pHead = DynAllocArray(*m_pThread, 3);
    ASSERT_NE(pHead, nullptr);
    CPoly array = CPoly::Array(pHead);
    struct Case {
        uint32_t nResult;
        CPoly expect;
    };
    // A function declared to return an array leaves the given array itself, so a script that
    // assigns the result keeps its data. A result of any type or of no value becomes NIL, and an
    // INT result becomes 0. The kResultPrimitive bit does not change this.
    for (auto [nResult, expect] :
         {Case{kPolyArray | kResultPrimitive, array}, Case{kResultAnyType | kResultPrimitive, {}},
          Case{kResultNoValue | kResultPrimitive, {}}, Case{kPolyInt, CPoly::Int(0)}}) {
        SCOPED_TRACE(nResult);
        CArgCheck check{"ArrayGet", "h", m_masks, 2, nResult};
        EXPECT_EQ(ArrayBoundErrorExit(*m_pThread, check, array, -1, 3), expect);
        EXPECT_EQ(OnlyReport(), "Sysfunc 'ArrayGet' with 4294967295 (-1) for array of size 3\nh");
        // An index above the size is printed once; the unsigned and signed pair appears only for
        // the negative index above.
        EXPECT_EQ(ArrayBoundErrorExit(*m_pThread, check, array, 7, 3), expect);
        EXPECT_EQ(OnlyReport(), "Sysfunc 'ArrayGet' with 7 for array of size 3\nh");
    }
    CArgCheck check{"ArrayGet", "h", m_masks, 2, kResultAnyType};
    EXPECT_EQ(ArrayNestErrorExit(*m_pThread, check, kPolyString, 1), CPoly::Nil());
    EXPECT_EQ(OnlyReport(), "Sysfunc 'ArrayGet':\nSTRING instead of ARRAY at [1]");
}

TEST_F(ErrorExitTest, MemberNotFoundLeavesTheLocationToItsCaller) {
    MemberNotFoundError("size", "Box");
    // false asks for a report without a frame: this function does not record the location, so its
    // caller has to do that.
    EXPECT_EQ(OnlyReport(false), "Member 'size' not found / exported for class 'Box'");
}

// The body does not run in this test. The function's address is what the handler exits use to look
// up the registered record.
CPoly Restricted(RuntimeThread&, CPoly*, uint32_t) { return {}; }

TEST_F(ErrorExitTest, HandlerExitsFindTheRegisteredRecord) {
    // Without a record the function has no name and the result is NIL.
    CPoly one = CPoly::Int(1);
    // This call has to come before the registration below, since afterwards the lookup would find
    // a record with a name and a STRING result.
    EXPECT_EQ(ArgErrorExit(*m_pThread, Restricted, &one, 1), CPoly::Nil());
    EXPECT_EQ(OnlyReport(), "Arg error for sysfunc '?'");

    static const uint32_t masks[] = {kPolyString};
    static const CArgCheck check{"getenv", "(sName)", masks, 1, kPolyString | kResultPrimitive};
    static SysfuncRecord records[] = {SysfuncMake({.handler = Restricted, .check = &check})};
    // From here on the exits find the name, the help text and the result type through the
    // handler's address, so a wrong argument leaves a STRING instead of NIL.
    SysfuncRegisterTable(records);
    CPoly result = ArgErrorExitN(*m_pThread, Restricted, &one, 1);
    EXPECT_EQ(result.m_nTag, kPolyString);
    EXPECT_EQ(OnlyReport(), "Arg 1 for sysfunc 'getenv' has type INT instead of STRING\n(sName)");
    // An INT is passed where a pointer is wanted. It has no class name, so the text shows empty
    // quotes and the value 0x1.
    EXPECT_EQ(PtrClassErrorExit(*m_pThread, Restricted, one, 1, Atom("FILE")).m_nTag, kPolyString);
    EXPECT_EQ(OnlyReport(),
              "Arg 1 for sysfunc 'getenv' has PTR '' instead of 'FILE', value is: 0x1\n(sName)");

    // The restricted report names the call with its first argument, at the recorded location.
    CPoly name = CPoly::String("HOME", 4);
    EXPECT_EQ(RestrictedPrimitiveExit(*m_pThread, Restricted, &name, 1).m_nTag, kPolyString);
    EXPECT_EQ(OnlyReport(), "Attempt to call Sysfunc 'getenv(HOME)'");
    // Without arguments, away from a developer's machine, the attempt is only logged.
    RestrictedPrimitiveExit(*m_pThread, Restricted, nullptr, 0);
    EXPECT_TRUE(m_reports.empty());
    // The layer only logged it: the next report must not take its location.
    EXPECT_EQ(m_pThread->m_pErrFrame, nullptr);
}

}  // namespace

namespace {

// Fails through an argument exit, which records the location, so the report names routine and line
// in its header. FailDeep goes through the port instead and gets a call stack. With no masks and
// no arguments the text is the general one.
CPoly FailHere(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CArgCheck check{"Probe", "", nullptr, 0, kPolyInt};
    return ArgErrorExit(thread, check, pArgs, 0);
}

// The recorded cell is the one after the instruction cell, so an error at the first
// instruction of a line names that line, not the one before.
TEST_F(SimErrorTest, ErrorAtTheFirstInstructionOfALineNamesThatLine) {
    CAssembler a(Atom("first"), 0, 0);
    a.Line().Op(EOp::OpPushNil).Op(EOp::OpPop);
    a.Line().Op(EOp::OpCallPrim0).Handler(FailHere).Op(EOp::OpRetTop);
    m_table->Install(a.Finish());
    CPoly result;
    EXPECT_EQ(SimCallFunction(Atom("first"), result, 0, nullptr, *m_pThread), 0);
    EXPECT_NE(Trace().find("RT Error::FUNCTION first(2): Arg error for sysfunc 'Probe'\n"),
              std::string::npos)
        << Trace();
}

struct CEditRequest {
    uint32_t nKind, nName, nClass;
    int32_t nLine;
    std::string strNote;
    int32_t nPos1, nPos2;
    bool operator==(const CEditRequest&) const = default;
};

// With ShowInternal the report asks the source editor to open the routine at the line: with the
// message where the location is recorded, with the title where the call stack is analysed.
TEST_F(SimErrorTest, SourceEditorIsAskedToOpenTheFailingLine) {
    std::vector<CEditRequest> requests;
    // The hook refers to the local vector, so it has to be removed before the test ends.
    SetSrcEditRequestHook([&](uint32_t nKind, uint32_t nName, uint32_t nClass, int32_t nLine,
                              const char* pszNote, int32_t nPos1, int32_t nPos2) {
        requests.push_back({nKind, nName, nClass, nLine, pszNote, nPos1, nPos2});
    });
    CAssembler a(Atom("edited"), 0, 0);
    a.Line().Op(EOp::OpPushNil).Op(EOp::OpPop);
    a.Line().Op(EOp::OpCallPrim0).Handler(FailHere).Op(EOp::OpPop);
    a.Line().Op(EOp::OpCallPrim0).Handler(FailDeep).Op(EOp::OpRetTop);
    m_table->Install(a.Finish());

    CPoly result;
    SimCallFunction(Atom("edited"), result, 0, nullptr, *m_pThread);
    EXPECT_TRUE(requests.empty()) << "not without ShowInternal";

    // Answering Ignore lets the script go on after the first error, so it reaches the second and
    // still returns 1.
    AnswerBoxes(IDIGNORE);
    ASSERT_EQ(SimCallFunction(Atom("edited"), result, 0, nullptr, *m_pThread), 1);
    uint32_t nName = Atom("edited");
    EXPECT_EQ(requests, (std::vector<CEditRequest>{
                            {2, nName, 0, 2, "Arg error for sysfunc 'Probe'", -1, -1},
                            {2, nName, 0, 3, "\n", -1, -1},
                        }));

    // A routine made from a macro has no source to open.
    requests.clear();
    CAssembler m(Atom("macro"), 0, 0);
    m.Line().Op(EOp::OpCallPrim0).Handler(FailHere).Op(EOp::OpRetTop);
    std::unique_ptr<CTestRoutine> macro = m.Finish();
    // The mark is set between Finish and Install, because Install takes over the routine.
    macro->m_bMacro = true;
    m_table->Install(std::move(macro));
    SimCallFunction(Atom("macro"), result, 0, nullptr, *m_pThread);
    EXPECT_TRUE(requests.empty());
    // The report is still made and the header says MACRO; only the request to the editor is left
    // out.
    EXPECT_NE(Trace().find("RT Error::FUNCTION macro(1)MACRO: Arg error for sysfunc 'Probe'\n"),
              std::string::npos)
        << Trace();
    SetSrcEditRequestHook(nullptr);
}

}  // namespace

namespace {

std::vector<uint32_t> g_levelNames;  // the FUNCTION each entry primitive runs, in turn

CPoly EnterNext(RuntimeThread& thread, CPoly*, uint32_t) {
    // The name is removed before the call, because the script started here may itself call
    // EnterNext and must find the following name in front. The list must hold one name for each
    // such call; front() of an empty list is undefined.
    uint32_t nAtom = g_levelNames.front();
    g_levelNames.erase(g_levelNames.begin());
    CPoly result;
    SimCallFunction(nAtom, result, 0, nullptr, thread);
    return result;
}

// outer -> (native) -> mid1 -> mid2 -> (native) -> probe: the activations count outwards
// through both entries, the innermost interrupted level first.
TEST_F(SimErrorTest, ActivationsContinueInTheCallersOfNativeEntries) {
    auto store = [](CAssembler& a, SysfuncHandler pHandler, int64_t nActivation, int nGlobal) {
        a.Op(EOp::OpPushInt).Int(nActivation).Op(EOp::OpCallPrim1).Handler(pHandler);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(nGlobal));
    };
    CAssembler probe(Atom("probe"), 0, 0);
    probe.Line();
    // Asks for activations 0 to 4 although only four routines are active, so the last answer must
    // be symbol 0.
    for (int i = 0; i < 5; ++i) store(probe, SfCodeName, i, i);
    store(probe, SfCodeLine, 1, 5);
    store(probe, SfCodeLine, 2, 6);
    store(probe, SfCodeLine, 3, 7);
    probe.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    m_table->Install(probe.Finish());
    CAssembler mid2(Atom("mid2"), 0, 0);
    mid2.Line().Op(EOp::OpCallPrim0).Handler(EnterNext).Op(EOp::OpRetTop);
    m_table->Install(mid2.Finish());
    CAssembler mid1(Atom("mid1"), 0, 0);
    mid1.Line().Op(EOp::OpPushNil).Op(EOp::OpPop);
    mid1.Line().Call(EOp::OpCall, Atom("mid2"), 0).Op(EOp::OpRetTop);
    m_table->Install(mid1.Finish());
    CAssembler outer(Atom("outer"), 0, 0);
    outer.Line().Op(EOp::OpCallPrim0).Handler(EnterNext).Op(EOp::OpRetTop);
    m_table->Install(outer.Finish());

    // outer's native call starts mid1, and mid2's native call starts probe, so the names stand in
    // the order in which the entries are made.
    g_levelNames = {Atom("mid1"), Atom("probe")};
    CPoly result;
    ASSERT_EQ(SimCallFunction(Atom("outer"), result, 0, nullptr, *m_pThread), 1);
    const CPoly* g = m_pThread->m_pGlobalPage;
    EXPECT_EQ(g[0], CPoly::Symbol(Atom("probe")));
    EXPECT_EQ(g[1], CPoly::Symbol(Atom("mid2")));
    EXPECT_EQ(g[2], CPoly::Symbol(Atom("mid1")));
    EXPECT_EQ(g[3], CPoly::Symbol(Atom("outer")));
    EXPECT_EQ(g[4], CPoly::Symbol(0));
    EXPECT_EQ(g[5], CPoly::Int(0));  // the interrupted routine keeps no cell
    EXPECT_EQ(g[6], CPoly::Int(2));  // mid1 called mid2 on its line 2
    EXPECT_EQ(g[7], CPoly::Int(0));
}

TEST_F(SimErrorTest, ArgumentAndLocalNamesOfAnActivation) {
    // Gives probe 2 parameters and 3 locals, and outer below none and 1, so a mix-up of the two
    // name lists or of the two activations shows in the results.
    CAssembler probe(Atom("probe"), 2, 3);
    probe.Names({uint16_t(Atom("a")), uint16_t(Atom("b"))},
                {uint16_t(Atom("xLoc")), uint16_t(Atom("yLoc")), uint16_t(Atom("zLoc"))});
    int nGlobal = 0;
    // Globals 0 to 2 receive the parameter names of activations 0, 1 and 2, and globals 3 to 5 the
    // names of the locals. Activation 2 does not exist.
    for (SysfuncHandler pHandler : {SfCodeArgNames, SfCodeLocalNames}) {
        for (int64_t nActivation : {0, 1, 2}) {
            probe.Op(EOp::OpPushInt).Int(nActivation).Op(EOp::OpCallPrim1).Handler(pHandler);
            probe.Op(EOp::OpPopGlobal).Int(GlobalOffset(nGlobal++));
        }
    }
    probe.Op(EOp::OpPushNil).Op(EOp::OpRetTop);
    m_table->Install(probe.Finish());
    CAssembler outer(Atom("outer"), 0, 1);
    outer.Names({}, {uint16_t(Atom("w"))});
    outer.Op(EOp::OpPushInt).Int(1).Call(EOp::OpCall, Atom("probe"), 1).Op(EOp::OpRetTop);
    m_table->Install(outer.Finish());

    CPoly result;
    ASSERT_EQ(SimCallFunction(Atom("outer"), result, 0, nullptr, *m_pThread), 1);
    auto names = [&](int nGlobal) {
        std::vector<std::string> texts;
        const CPoly& array = m_pThread->m_pGlobalPage[nGlobal];
        EXPECT_EQ(array.m_nTag, kPolyArray);
        // Returns early because Head() has no meaning for a value that is not an array.
        if (array.m_nTag != kPolyArray) return texts;
        for (uint32_t i = 0; i < array.Head()->m_nCount; ++i) {
            const CPoly& element = array.Head()->m_pElements[i];
            EXPECT_EQ(element.m_nTag, kPolySymbol);
            texts.push_back(GetAtomText(element.Atom()));
        }
        return texts;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(0), (Names{"a", "b"}));
    // outer has no parameters, and the answer is an empty array and not NIL, the same as for an
    // activation that does not exist.
    EXPECT_EQ(names(1), Names{});
    EXPECT_EQ(names(2), Names{});  // beyond the last activation
    EXPECT_EQ(names(3), (Names{"xLoc", "yLoc", "zLoc"}));
    EXPECT_EQ(names(4), (Names{"w"}));
    EXPECT_EQ(names(5), Names{});
    // Each call made an array of its own.
    EXPECT_NE(m_pThread->m_pGlobalPage[1].Head(), m_pThread->m_pGlobalPage[2].Head());
}

}  // namespace

#include <csignal>

namespace {

// The faults a native function raises in these tests, and the line of the program exception.
uint32_t g_nRaiseCode = 0;
int g_nRaiseLine = 0;

CPoly SimErrorRaiseProgram(RuntimeThread&, CPoly*, uint32_t) {
    // The raise must stay on the line directly below this statement: __LINE__ + 1 is the number
    // the report is later expected to contain, so nothing may be put between the two.
    g_nRaiseLine = __LINE__ + 1;
    RaiseAppCppException(__FILE__, __LINE__);
}

// Throws an exception with whatever code g_nRaiseCode holds, so one handler serves for machine
// faults and other codes. The instruction address is that of the caller, the place in the machine
// where the handler would have returned.
CPoly RaiseCode(RuntimeThread&, CPoly*, uint32_t) {
    CExceptionRecord record;
    record.m_nCode = g_nRaiseCode;
    record.m_nIp = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    throw CAppException(record);
}

class ExceptionFilterTest : public SimErrorTest {
protected:
    void TearDown() override {
        // Tests here set Debugger, which decides whether exceptions leave the machine, so it must
        // not carry over to the next test.
        Debugger = 0;
        SimErrorTest::TearDown();
    }
    // "raiser" calls the handler on its line 2, inside a TRY when bTry; its result is what the
    // CATCH received, or 1 when nothing was thrown.
    void InstallRaiser(SysfuncHandler pHandler, bool bTry) {
        CAssembler a(Atom("raiser"), 0, 0);
        a.Line();
        auto call = [&] { a.Line().Op(EOp::OpCallPrim0).Handler(pHandler).Op(EOp::OpPop); };
        if (bTry)
            EmitTryReturningCaught(a, call);
        else
            call();
        a.Op(EOp::OpPushInt).Int(1).Op(EOp::OpRetTop);
        m_table->Install(a.Finish());
    }
    int Run(CPoly& result) {
        return SimCallFunction(Atom("raiser"), result, 0, nullptr, *m_pThread);
    }
    static std::string Name(uint32_t nCode) {
        CExceptionRecord record;
        record.m_nCode = nCode;
        // The name is written into this local buffer, and the std::string result is made before
        // the buffer goes away.
        char name[128];
        return ExceptionName(record, name, sizeof name);
    }
    static size_t Count(const std::string& strText, const std::string& strPart) {
        size_t n = 0;
        for (size_t at = strText.find(strPart); at != std::string::npos;
             at = strText.find(strPart, at + 1))
            ++n;
        return n;
    }
};

std::vector<std::string> LinesOf(const std::string& strText) {
    std::vector<std::string> lines;
    std::stringstream in(strText);
    // getline drops the line ends, and a final line end does not produce an extra empty line.
    for (std::string strLine; std::getline(in, strLine);) lines.push_back(strLine);
    return lines;
}

TEST_F(ExceptionFilterTest, ReportOfAProgramExceptionWithoutTry) {
    InstallRaiser(SimErrorRaiseProgram, false);
    AnswerBoxes(IDOK);
    // Starts as 7 to show that a script ended by an exception does not write its result.
    CPoly result = CPoly::Int(7);
    EXPECT_EQ(Run(result), 0);
    EXPECT_EQ(result, CPoly::Int(7));
    EXPECT_EQ(m_pThread->m_pEntryFrame, nullptr);

    std::vector<std::string> lines = LinesOf(Trace());
    ASSERT_GE(lines.size(), 7u) << Trace();
    std::string strName = Name(kAppCppException);
    EXPECT_EQ(lines[0].rfind("RT Exception::" + strName + " at ", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(" (0)")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("0: ") && lines[1].ends_with(std::string(" ") + __FILE__))
        << lines[1];
    char line[64];
    std::snprintf(line, sizeof line, "1: %08X %d ", g_nRaiseLine, g_nRaiseLine);
    EXPECT_EQ(lines[2], line);
    EXPECT_EQ(lines[3].rfind(" 00", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("interp_test"), std::string::npos) << lines[3];
    EXPECT_EQ(lines[4], "(0000:00000000 )");
    EXPECT_EQ(lines[5], "CallStack:");
    EXPECT_EQ(lines[6], "    Line    2 of FUNCTION raiser()");
    // The native return addresses found when it was raised: the test's own code among them.
    size_t nReturns = 0;
    for (size_t i = 7; i < lines.size(); ++i)
        if (lines[i].starts_with(".") && lines[i].find("interp_test") != std::string::npos)
            ++nReturns;
    EXPECT_GE(nReturns, 1u);
    EXPECT_LE(nReturns, 16u);

    ASSERT_EQ(m_shown.size(), 1u);
    EXPECT_EQ(m_shown[0].m_nType, 0x11010u);
    EXPECT_EQ(m_shown[0].m_strText, strName + " in MainThread");
    // The box gives the exception and thread in its text, and the routine with its line in the
    // caption.
    EXPECT_EQ(m_shown[0].m_strCaption, "RT Exception:: in FUNCTION raiser(2)");
}

// Codes below the error severity ask whether to go on. The raise cannot be resumed where it
// happened: Yes goes on in the level's TRY with the code, and without one ends the entry.
TEST_F(ExceptionFilterTest, ContinueQuestionForCodesBelowErrorSeverity) {
    struct Case {
        uint32_t nCode;
        bool bTry;
        int nAnswer;
        uint32_t nBox;
        const char* pszOutcome;  // "caught", "ended" or "passed on"
    };
    // Only 0x80000001 leads to the question; 0x80000003 is below error severity too but gets the
    // plain box. Yes ends an entry that has no TRY, whereas No passes the exception on. With a TRY
    // the CATCH receives the code in the cases tested, whatever the answer.
    const Case cases[] = {
        {0x80000001, true, IDYES, 0x11024, "caught"},
        {0x80000001, false, IDYES, 0x11024, "ended"},
        {0x80000001, true, IDNO, 0x11024, "caught"},
        {0x80000001, false, IDNO, 0x11024, "passed on"},
        {0x80000003, false, IDYES, 0x11010, "passed on"},
        {0xC0000005, false, IDYES, 0x11010, "passed on"},
        {0xC0000005, true, IDYES, 0x11010, "caught"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nCode) + (c.bTry ? " TRY " : " ") +
                     std::to_string(c.nAnswer));
        g_nRaiseCode = c.nCode;
        InstallRaiser(RaiseCode, c.bTry);
        m_shown.clear();
        AnswerBoxes(c.nAnswer);
        // With Debugger set, an exception that is not settled here leaves SimCallFunction, which
        // is how 'passed on' can be seen.
        Debugger = 1;
        CPoly result;
        std::string strOutcome;
        try {
            strOutcome = Run(result) ? "caught" : "ended";
        } catch (const CAppException& e) {
            EXPECT_EQ(e.Code(), c.nCode);
            strOutcome = "passed on";
        }
        EXPECT_EQ(strOutcome, c.pszOutcome);
        if (strOutcome == "caught") {
            // The code arrives as a signed INT, so 0x80000001 is -2147483647.
            EXPECT_EQ(result, CPoly::Int(int32_t(c.nCode)));
        }
        ASSERT_EQ(m_shown.size(), 1u);
        EXPECT_EQ(m_shown[0].m_nType, c.nBox);
        std::string strTitle = Name(c.nCode) + " in MainThread";
        if (c.nBox == 0x11024) strTitle += "\nContinue?";
        EXPECT_EQ(m_shown[0].m_strText, strTitle);
        // However the case ends, no entry frame and no TRY level may be left, or the next script
        // would start on the remains of this one.
        EXPECT_EQ(m_pThread->m_pEntryFrame, nullptr);
        EXPECT_EQ(m_pThread->m_nTryLevel, 0u);
    }
}

// With Debugger set a fault of the machine is reported and passed on: through the native code
// that made the entry, into the level that called it, whose TRY takes it. Zombie mode and the
// program's own codes keep it in the entry.
TEST_F(ExceptionFilterTest, DebuggerPassesMachineFaultsOnToTheCaller) {
    g_nRaiseCode = 0xC0000005;
    InstallRaiser(RaiseCode, false);
    CAssembler outer(Atom("outer"), 0, 0);
    // raiser has no TRY of its own. The one in outer lies on the far side of the native function
    // EnterNext, so it can take the fault only if the inner entry passes it on.
    EmitTryReturningCaught(outer,
                           [&] { outer.Op(EOp::OpCallPrim0).Handler(EnterNext).Op(EOp::OpPop); });
    outer.Op(EOp::OpPushInt).Int(1).Op(EOp::OpRetTop);
    m_table->Install(outer.Finish());

    struct Case {
        uint32_t nDebugger, nZombie, nCode;
        CPoly expect;
        size_t nReports;
    };
    // When the fault is passed on, both levels report it, which makes 2 reports, and outer returns
    // the code. Otherwise the inner entry ends after 1 report, EnterNext returns normally and
    // outer goes on to return 1.
    for (auto [nDebugger, nZombie, nCode, expect, nReports] :
         {Case{1, 0, 0xC0000005, CPoly::Int(int32_t(0xC0000005)), 2},
          Case{0, 0, 0xC0000005, CPoly::Int(1), 1}, Case{1, 1, 0xC0000005, CPoly::Int(1), 1},
          Case{1, 0, kAppCppException, CPoly::Int(1), 1}}) {
        SCOPED_TRACE(std::to_string(nDebugger) + " " + std::to_string(nZombie) + " " +
                     std::to_string(nCode));
        Debugger = nDebugger;
        ZombieMode = nZombie;
        g_nRaiseCode = nCode;
        // Filled again for each case, because EnterNext removes the name it uses.
        g_levelNames = {Atom("raiser")};
        // The trace grows over the cases, so the reports of this case are the difference between
        // two counts.
        size_t nBefore = Count(Trace(), "RT Exception::");
        CPoly result;
        ASSERT_EQ(SimCallFunction(Atom("outer"), result, 0, nullptr, *m_pThread), 1);
        EXPECT_EQ(result, expect);
        EXPECT_EQ(Count(Trace(), "RT Exception::") - nBefore, nReports);
        EXPECT_EQ(m_pThread->m_nEntries, 0u);
    }
    ZombieMode = 0;
}

// A fault during the report gets the short report; a fault during that one none.
TEST_F(ExceptionFilterTest, FaultsDuringTheReportShortenIt) {
    InstallRaiser(SimErrorRaiseProgram, false);
    int nAnalyses = 0, nBoxes = 0;
    auto pPort = std::make_shared<testasm::CMachinePortFake>();
    // Raises in the middle of the full report, at the point where the call stack is analysed,
    // which makes the machine fall back to the short one.
    pPort->m_fnAnalyzeCallStack = [&](const char*, size_t) -> std::string {
        ++nAnalyses;
        RaiseAppCppException(__FILE__, __LINE__);
    };
    // Puts the raising port in place for this scope; the guard has to live until the script has
    // ended.
    CScopedPort<IScriptPort> guard(&InstallScriptPort, pPort);
    ShowInternal = 1;
    MainViewWindow = 1;
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                  [&](const std::string&, const std::string&, uint32_t) -> int {
                      ++nBoxes;
                      // The short report reaches the message box and fails there in turn. A single
                      // box and a single analysis show that neither step is tried again.
                      RaiseAppCppException(__FILE__, __LINE__);
                  });
    CPoly result;
    EXPECT_EQ(Run(result), 0);
    EXPECT_EQ(nAnalyses, 1);
    EXPECT_EQ(nBoxes, 1);
    std::string strTrace = Trace();
    // One title comes from the full report that broke off and one from the short report. A third
    // would mean that the fault in the box was reported as well.
    EXPECT_EQ(Count(strTrace, "RT Exception::"), 2u) << strTrace;
    EXPECT_EQ(Count(strTrace, Name(kAppCppException) + " in MainThread in SimException()!\n"), 1u)
        << strTrace;
}

TEST_F(ExceptionFilterTest, ExitingOrThreadEndCodeEndsTheEntryWithoutReport) {
    InstallRaiser(SimErrorRaiseProgram, true);
    // With ExitSystem at 2 the entry ends quietly, past the TRY in the routine. A value of 1
    // behaves differently: the next test expects an abort for it.
    ExitSystem = 2;
    CPoly result;
    EXPECT_EQ(Run(result), 0) << "not even a TRY takes it";
    // Reset so that the second half depends on the exception code alone.
    ExitSystem = 0;
    g_nRaiseCode = 0xC000001E;
    InstallRaiser(RaiseCode, true);
    EXPECT_EQ(Run(result), 0);
    EXPECT_EQ(Trace().find("RT Exception::"), std::string::npos) << Trace();
}

TEST_F(ExceptionFilterTest, ExceptionWhileExitingRaisesAbort) {
    InstallRaiser(SimErrorRaiseProgram, false);
    // The statement runs in a child process, so neither the abort nor the change to ExitSystem
    // reaches this one. The log is a file, which lets the parent read the line that the child
    // wrote before it ended.
    EXPECT_EXIT(
        {
            ExitSystem = 1;
            CPoly result;
            Run(result);
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_NE(Trace().find("Sim: raise(SIGABRT) (ExitSystem: 1)\n"), std::string::npos) << Trace();
}

TEST_F(ExceptionFilterTest, CallStackOverflowOnTheMainThreadRaisesAbort) {
    // An entry count one above kMaxSavedEntries cannot be valid, so the analysis must stop before
    // it walks the saved entries. It is called directly here, on the main thread, where the answer
    // is to end the process.
    EXPECT_EXIT(
        {
            m_pThread->m_nEntries = kMaxSavedEntries + 1;
            AnalyzeScriptCallStack("\n", 383);
        },
        testing::KilledBySignal(SIGABRT), "");
    EXPECT_NE(Trace().find("CallStack overflow detected: raise(SIGABRT)\n"), std::string::npos)
        << Trace();
}

// Atomic, because the script thread writes it while the test runs on another thread.
std::atomic<bool> g_bReached{false};

// Damages the entry count of its own thread and then reports an error, so that the analysis made
// for the report meets the bad count. On a script thread the report does not return.
CPoly BreakEntries(RuntimeThread& thread, CPoly*, uint32_t) {
    thread.m_nEntries = kMaxSavedEntries + 1;
    ScriptPort()->RunTimeError("analysed");
    return {};
}

CPoly MarkReached(RuntimeThread&, CPoly*, uint32_t) {
    g_bReached = true;
    return {};
}

TEST_F(ExceptionFilterTest, CallStackOverflowEndsAScriptThread) {
    CAssembler body(Atom("body"), 0, 0);
    // MarkReached comes directly after the damaging call, so the flag would be set if the thread
    // went on after the report.
    body.Op(EOp::OpCallPrim0).Handler(BreakEntries).Op(EOp::OpPop);
    body.Op(EOp::OpCallPrim0).Handler(MarkReached).Op(EOp::OpRetTop);
    m_table->Install(body.Finish());
    g_bReached = false;
    ASSERT_GT(StartFunctionThread(Atom("body")), 0);
    // Both checks below need the thread to be finished: the flag could otherwise still change and
    // the log line might not be written yet.
    SimJoinThreads();
    EXPECT_FALSE(g_bReached);
    EXPECT_NE(Trace().find("CallStack overflow detected: _endthread()\n"), std::string::npos)
        << Trace();
}

}  // namespace
