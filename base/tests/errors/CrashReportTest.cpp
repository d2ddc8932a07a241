// The crash report as the catch sites of program exceptions use it; hardware faults are tested
// in child processes by crash_test.
#include "base/errors/CrashReport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/tests/ReportTestUtil.h"
#include "platform/process/ModuleTable.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"

namespace {

using namespace reporttest;

class CrashReportTest : public ReportTest {
protected:
    // The base set-up comes first. This thread is then registered as the main one, which is why
    // the reports below end in "MainThread", and the trace is captured for Trace() to read.
    void SetUp() override {
        ReportTest::SetUp();
        platform::SetMainThreadId(platform::CurrentThreadId());
        CaptureTrace();
    }
};

// Makes a record without an address or stack codes, so its report says "at 0" and has no stack
// lines. The parameter count is 2 even when the caller passes none; both are then reported as
// zero.
CExceptionRecord Record(uint32_t nCode, uintptr_t nParam0 = 0, uintptr_t nParam1 = 0) {
    CExceptionRecord record;
    record.m_nCode = nCode;
    record.m_nParams = 2;
    record.m_aParams[0] = nParam0;
    record.m_aParams[1] = nParam1;
    return record;
}

__attribute__((noinline)) CExceptionRecord RaiseAndCatch() {
    try {
        RaiseAppCppException("Ovtest", 77);
    } catch (const CAppException& e) {
        return e.Record();
    }
    return {};
}

TEST_F(CrashReportTest, ProgramExceptionListsFileAndLine) {
    CExceptionRecord record = RaiseAndCatch();
    EXPECT_EQ(ReportException(record), kExceptionContinueSearch);
    std::vector<std::string> lines = SplitLines(Trace());
    // Six lines are fixed: the head, two parameters, the site, the second place in brackets and
    // the closing name. The seventh is the least the stack walk must give.
    ASSERT_GE(lines.size(), 7u) << Trace();

    char szIp[32];
    snprintf(szIp, sizeof szIp, "%lx", static_cast<unsigned long>(record.m_nIp));
    EXPECT_EQ(lines[0], std::string("TROLM Exception e06d7360 at ") + szIp + " (0)");
    std::optional<SParam> file = ParseParam(lines[1], '0');
    ASSERT_TRUE(file) << lines[1];
    EXPECT_EQ(file->strText, "Ovtest");
    // The first parameter is the address of the file name. The line shows it in hex and in decimal
    // and then the text found there, so all three are checked against the one record.
    EXPECT_EQ(std::stoull(file->strHex, nullptr, 16), record.m_aParams[0]);
    EXPECT_EQ(std::stoll(file->strDec), int64_t(record.m_aParams[0]));
    EXPECT_EQ(lines[2], "1: 0000004D 77 ");

    // The site: module, section and offset as the module table gives them.
    char path[512];
    uint32_t nSection = 0, nOffset = 0;
    ASSERT_TRUE(platform::FindAddressModule(record.m_nIp, path, sizeof path, nSection, nOffset));
    char szPlace[64];
    snprintf(szPlace, sizeof szPlace, " %04X:%08X ", nSection, nOffset);
    EXPECT_EQ(lines[3], szPlace + std::string(path));
    EXPECT_EQ(lines[4], "(0000:00000000 )");

    // The stack lines lie between the five opening lines and the name at the end, so a report of 9
    // lines has 3 of them, at indexes 5 to 7.
    size_t nStack = lines.size() - 6;
    EXPECT_EQ(nStack, record.m_nStackCodes);
    EXPECT_GE(nStack, 1u);
    EXPECT_LE(nStack, 16u);
    for (size_t i = 5; i < 5 + nStack; ++i) {
        std::optional<SPlace> place = ParseStackLine(lines[i]);
        ASSERT_TRUE(place) << lines[i];
        EXPECT_TRUE(place->strPath.starts_with("/")) << lines[i];
    }
    EXPECT_EQ(lines.back(), "velto C++ Exception in MainThread");
    EXPECT_EQ(ReportNesting, kReportNestingStart);
}

TEST_F(CrashReportTest, ResultByErrorModeDebuggerAndZombieMode) {
    struct Case { uint32_t nCode; uint32_t nErrorMode; uint32_t nDebugger; uint32_t nZombie; int nResult; };
    // An ErrorMode with bit 0 set (1 or 3) passes the exception on. With mode 0 the handler runs,
    // unless the Debugger flag is set for a hardware code such as 0xC0000005. Zombie mode cancels
    // that exception, and the flag makes no difference to the program's own code 0xE06D7360.
    for (auto [nCode, nErrorMode, nDebugger, nZombie, nResult] : std::initializer_list<Case>{
             {0xC0000005, 1, 0, 0, kExceptionContinueSearch},
             {0xC0000005, 0, 0, 0, kExceptionExecuteHandler},
             {0xC0000005, 0, 1, 0, kExceptionContinueSearch},
             {0xC0000005, 0, 1, 1, kExceptionExecuteHandler},
             {0xE06D7360, 0, 1, 0, kExceptionExecuteHandler},
             {0xE06D7362, 1, 1, 0, kExceptionContinueSearch},
             {0xE06D7363, 3, 0, 0, kExceptionContinueSearch}}) {
        SCOPED_TRACE(std::to_string(nCode) + " mode " + std::to_string(nErrorMode) + " debugger " +
                     std::to_string(nDebugger) + " zombie " + std::to_string(nZombie));
        ErrorMode = nErrorMode;
        Debugger = nDebugger;
        ZombieMode = nZombie;
        EXPECT_EQ(ReportException(Record(nCode)), nResult);
        // The nesting count must come back to its start after each report, or the next one would
        // be taken for a report inside a report.
        EXPECT_EQ(ReportNesting, kReportNestingStart);
    }
}

TEST_F(CrashReportTest, ShowInternalAsksToContinueOnlyForContinuableCodes) {
    struct Case { uint32_t nCode; int nAnswer; const char* pszText; uint32_t nType; int nResult; };
    // Only the breakpoint can be continued, so only its text ends in "Continue?" and only there
    // does the answer matter: IDYES resumes execution and IDNO passes the exception on. The other
    // two rows get a box of another type and are passed on after IDOK.
    for (auto [nCode, nAnswer, pszText, nType, nResult] : std::initializer_list<Case>{
             {0x80000003, IDYES, "BREAKPOINT in MainThread\nContinue?", 0x11024, kExceptionContinueExecution},
             {0x80000003, IDNO, "BREAKPOINT in MainThread\nContinue?", 0x11024, kExceptionContinueSearch},
             {0xC0000005, IDOK, "ACCESS VIOLATION ON READ FROM in MainThread", 0x11010, kExceptionContinueSearch},
             {0xE06D7361, IDOK, "velto Exception in MainThread", 0x11010, kExceptionContinueSearch}}) {
        SCOPED_TRACE(pszText);
        m_boxes.clear();
        RecordBoxes({nAnswer});
        ShowInternal = 1;
        EXPECT_EQ(ReportException(Record(nCode)), nResult);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].strText, pszText);
        EXPECT_EQ(m_boxes[0].strCaption, "Exception");
        EXPECT_EQ(m_boxes[0].nType, nType);
        EXPECT_EQ(ReportNesting, kReportNestingStart);
    }
}

TEST_F(CrashReportTest, AfterAFatalReportNothingIsWritten) {
    // The value 2 makes the report return at once with the handler's result, before a trace line
    // is written. It leaves the nesting count as it was.
    ExitSystem = 2;
    EXPECT_EQ(ReportException(Record(0xC0000005)), kExceptionExecuteHandler);
    EXPECT_EQ(Trace(), "");
    EXPECT_EQ(ReportNesting, kReportNestingStart);
}

// A report inside a report is marked; one more level returns at once without a report.
TEST_F(CrashReportTest, NestedReportsAreMarkedAndTheThirdIsSkipped) {
    ShowInternal = 1;
    // Boxes are shown only while there is a main view, and the nesting in this test happens inside
    // the box.
    MainViewWindow = 1;
    int nDepth = 0;
    std::vector<int> innerResults;
    // The first box starts a second report, whose own box starts a third. The third shows no box,
    // so nDepth stops at 2.
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                  [&](const std::string&, const std::string&, uint32_t) {
                      int nMe = ++nDepth;
                      if (nMe == 1) innerResults.push_back(ReportException(Record(0x80000003)));
                      if (nMe == 2) innerResults.push_back(ReportException(Record(0xC0000096)));
                      return IDNO;
                  });
    EXPECT_EQ(ReportException(Record(0xC0000005)), kExceptionContinueSearch);
    // The innermost result comes first, because push_back gets its value only after the nested
    // call has returned. The skipped third report thus gives kExceptionExecuteHandler, and the
    // second, answered with IDNO, gives kExceptionContinueSearch.
    EXPECT_EQ(innerResults, (std::vector<int>{kExceptionExecuteHandler, kExceptionContinueSearch}));
    EXPECT_EQ(ReportNesting, kReportNestingStart);
    std::vector<std::string> names;
    for (const std::string& line : SplitLines(Trace()))
        if (line.find(" in ") != std::string::npos || line.starts_with("Exception in"))
            names.push_back(line);
    // The outer name is written before its box opens, so it precedes the lines of the inner
    // report. The privileged code 0xC0000096 of the third report must not appear at all.
    EXPECT_EQ(names, (std::vector<std::string>{
                         "ACCESS VIOLATION ON READ FROM in MainThread",
                         "Exception in TROLM Exception()!",
                         "BREAKPOINT in MainThread in TROLM Exception()!"}));
}

TEST_F(CrashReportTest, OtherThreadsAreNamedSo) {
    // This thread's id differs from the one SetUp registered. The join makes sure that the report
    // is complete before the trace is read.
    std::thread other([] { ReportException(Record(0xC0000094)); });
    other.join();
    EXPECT_EQ(SplitLines(Trace()).back(), "INTEGER DIVIDE BY ZERO in Thread");
}

TEST_F(CrashReportTest, OtherCppExceptionsAreReportedAsCppException) {
    int nResult = -2;
    try {
        throw std::runtime_error("library");
    } catch (...) {
        // There is a current exception only inside the handler, so the record and the report are
        // both asked for here. A library exception brings no record of its own: the one made for
        // it has no address, parameters or stack codes, which leaves the four lines expected
        // below.
        EXPECT_EQ(CurrentExceptionRecord().m_nCode, kCppException);
        EXPECT_FALSE(CurrentExceptionRecord().Continuable());
        nResult = ReportCurrentException();
    }
    EXPECT_EQ(nResult, kExceptionContinueSearch);
    EXPECT_EQ(Trace(), "TROLM Exception e06d7363 at 0 (0)\n"
                       " 0000:00000000 \n"
                       "(0000:00000000 )\n"
                       "C++ Exception in MainThread\n");
}

TEST_F(CrashReportTest, FilterShowsTheNoticeThenReports) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    // Copied while the pack is loaded, to compare with the text that the filter shows.
    // ShowInternal isn't set here, so the notice is the only box.
    std::string strNotice = *platform::ResourceString(1038);
    RecordBoxes();
    EXPECT_EQ(ExceptionFilter(Record(0xC0000005, 1, 16)), kExceptionContinueSearch);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, strNotice);
    EXPECT_EQ(m_boxes[0].strCaption, "Exception");
    EXPECT_EQ(m_boxes[0].nType, 0x11010u);
    std::vector<std::string> lines = SplitLines(Trace());
    // Five opening lines and the name, as this record has no stack codes. Parameter 0 is 1, which
    // selects "WRITE TO", and parameter 1 is 16, printed as 00000010 in hex.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "TROLM Exception c0000005 at 0 (0)");
    EXPECT_EQ(lines[1], "0: 00000001 1 ");
    EXPECT_EQ(lines[2], "1: 00000010 16 ");
    EXPECT_EQ(lines[5], "ACCESS VIOLATION ON WRITE TO in MainThread");
    platform::UnloadResourcePack();
}

TEST(CrashReportInstall, ErrorModeBit1KeepsTheFilterOut) {
    // The value 3 has bits 0 and 1 set; bit 1 is the one that stops the installation. There is no
    // fixture to reset the global, so the test puts back 1 itself.
    ErrorMode = 3;
    EXPECT_FALSE(InstallExceptionFilter());
    ErrorMode = 1;
}

}  // namespace
