// Hardware faults and uncaught exceptions in a child program: the report lines in its trace log
// and how it ends by ErrorMode.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/tests/ReportTestUtil.h"
#include "testsupport/Subprocess.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace reporttest;
namespace fs = std::filesystem;
using testsupport::CChildEnd;

// Runs the child with the sanitizers' own fault handling off, so that its handlers are ours.
CChildEnd RunChild(const std::string& strCase, const fs::path& folder, char cErrorMode) {
    return testsupport::RunProgram(
        {TESS_CRASH_CHILD, strCase, folder.string(), std::string(1, cErrorMode)},
        {{"ASAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                          "handle_abort=0:detect_leaks=0:allow_user_segv_handler=1"},
         {"UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
                           "handle_abort=0"}});
}

// Section numbers and names of an ELF file, as readelf lists them.
std::map<unsigned, std::string> SectionNames(const fs::path& file) {
    std::map<unsigned, std::string> names;
    std::string strCommand = "readelf -SW '" + file.string() + "'";
    FILE* pipe = popen(strCommand.c_str(), "r");
    if (!pipe) return names;
    char line[512];
    while (fgets(line, sizeof line, pipe)) {
        // "  [16] .text  PROGBITS ..."
        unsigned nNumber = 0;
        char szName[256];
        const char* pOpen = strchr(line, '[');
        if (pOpen && sscanf(pOpen, "[ %u] %255s", &nNumber, szName) == 2) names[nNumber] = szName;
    }
    pclose(pipe);
    return names;
}

class CrashTest : public ::testing::Test {
protected:
    // The report lines after the run's start line.
    std::vector<std::string> Report() const {
        std::vector<std::string> lines = SplitLines(ReadFile(m_folder.Path() / "Q7Error.Log"));
        size_t nStart = 0;
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].starts_with("Tessarand Q7 (")) nStart = i + 1;
        std::vector<std::string> report;
        for (size_t i = nStart; i < lines.size(); ++i)
            if (!lines[i].starts_with("-- ")) report.push_back(lines[i]);
        return report;
    }

    testsupport::CTempFolder m_folder{"crash"};
    fs::path m_child = fs::canonical(TESS_CRASH_CHILD);
};

// A null write in the main thread: the whole report, then the system's handling (the process
// dies of SIGSEGV) under ErrorMode 1, or the end by the handler under ErrorMode 0.
TEST_F(CrashTest, NullWriteIsReportedAndEndsByErrorMode) {
    struct Case { char cMode; bool bSignaled; int nValue; };
    for (auto [cMode, bSignaled, nValue] : std::initializer_list<Case>{
             {'1', true, SIGSEGV}, {'0', false, 128 + SIGSEGV}}) {
        SCOPED_TRACE(cMode);
        fs::remove(m_folder.Path() / "Q7Error.Log");
        CChildEnd end = RunChild("write-null", m_folder.Path(), cMode);
        EXPECT_EQ(end.bSignaled, bSignaled);
        EXPECT_EQ(end.nValue, nValue);

        std::vector<std::string> lines = Report();
        ASSERT_GE(lines.size(), 6u);
        // "TROLM Exception c0000005 at IP (FPU IP)"
        std::string_view head = lines[0];
        ASSERT_TRUE(head.starts_with("TROLM Exception c0000005 at ")) << lines[0];
        head.remove_prefix(28);
        size_t nSpace = head.find(' ');
        ASSERT_NE(nSpace, std::string_view::npos);
        EXPECT_TRUE(IsHex(head.substr(0, nSpace), 1, false)) << lines[0];
        EXPECT_TRUE(head.substr(nSpace).starts_with(" (") && head.ends_with(")")) << lines[0];
        EXPECT_EQ(lines[1], "0: 00000001 1 ");
        EXPECT_EQ(lines[2], "1: 00000000 0 ");
        ASSERT_TRUE(lines[3].starts_with(" "));
        std::optional<SPlace> site = ParsePlace(std::string_view(lines[3]).substr(1));
        ASSERT_TRUE(site) << lines[3];
        EXPECT_EQ(fs::path(site->strPath), m_child);
        EXPECT_EQ(SectionNames(m_child)[site->nSection], ".text");
        EXPECT_TRUE(lines[4].starts_with("(") && lines[4].ends_with(")")) << lines[4];
        EXPECT_TRUE(ParsePlace(lines[4].substr(1, lines[4].size() - 2) + "x")) << lines[4];
        size_t nStack = lines.size() - 6;
        EXPECT_GE(nStack, 1u);
        EXPECT_LE(nStack, 16u);
        bool bInChild = false;
        for (size_t i = 5; i < 5 + nStack; ++i) {
            std::optional<SPlace> place = ParseStackLine(lines[i]);
            ASSERT_TRUE(place) << lines[i];
            bInChild = bInChild || fs::path(place->strPath) == m_child;
        }
        EXPECT_TRUE(bInChild);
        EXPECT_EQ(lines.back(), "ACCESS VIOLATION ON WRITE TO in MainThread");
    }
}

TEST_F(CrashTest, EachFaultIsNamed) {
    struct Case { const char* pszCase; const char* pszName; int nSignal; };
    for (auto [pszCase, pszName, nSignal] : std::initializer_list<Case>{
             {"read-null", "ACCESS VIOLATION ON READ FROM in MainThread", SIGSEGV},
             {"divide-by-zero", "INTEGER DIVIDE BY ZERO in MainThread", SIGFPE},
             {"illegal", "ILLEGAL INSTRUCTION in MainThread", SIGILL},
             {"thread-write-null", "ACCESS VIOLATION ON WRITE TO in Thread", SIGSEGV},
             {"stack-overflow", "STACK OVERFLOW in Thread", SIGSEGV}}) {
        SCOPED_TRACE(pszCase);
        fs::remove(m_folder.Path() / "Q7Error.Log");
        CChildEnd end = RunChild(pszCase, m_folder.Path(), '1');
        EXPECT_TRUE(end.bSignaled);
        EXPECT_EQ(end.nValue, nSignal);
        std::vector<std::string> lines = Report();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), pszName);
        // The stack walk finds the faulting function's callers, also after an overflow.
        size_t nStack = 0;
        for (const std::string& line : lines) nStack += ParseStackLine(line) ? 1 : 0;
        EXPECT_GE(nStack, 1u);
        EXPECT_LE(nStack, 16u);
    }
}

// With the Debugger flag a hardware fault goes on to the system's handling even under
// ErrorMode 0.
TEST_F(CrashTest, DebuggerFlagPassesHardwareFaultsOn) {
    CChildEnd end = RunChild("debugger", m_folder.Path(), '0');
    EXPECT_TRUE(end.bSignaled);
    EXPECT_EQ(end.nValue, SIGSEGV);
    EXPECT_EQ(Report().back(), "ACCESS VIOLATION ON WRITE TO in MainThread");
}

TEST_F(CrashTest, WhileExitingTheReportAbortsAndAfterAFatalOneWritesNothing) {
    CChildEnd end = RunChild("exit-system-1", m_folder.Path(), '1');
    EXPECT_TRUE(end.bSignaled);
    EXPECT_EQ(end.nValue, SIGABRT);
    EXPECT_EQ(Report(), std::vector<std::string>{"Sys: raise(SIGABRT) (ExitSystem: 1)"});

    fs::remove(m_folder.Path() / "Q7Error.Log");
    end = RunChild("exit-system-2", m_folder.Path(), '1');
    EXPECT_FALSE(end.bSignaled);
    EXPECT_EQ(end.nValue, 128 + SIGSEGV);
    EXPECT_EQ(Report(), std::vector<std::string>{});
}

// An exception nobody catches reaches the terminate hook, which reports it through the filter
// and ends with the handler that was there before (the C++ runtime's: abort).
TEST_F(CrashTest, UncaughtProgramExceptionIsReportedByTheTerminateHook) {
    CChildEnd end = RunChild("uncaught", m_folder.Path(), '1');
    EXPECT_TRUE(end.bSignaled);
    EXPECT_EQ(end.nValue, SIGABRT);
    std::vector<std::string> lines = Report();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "OVterminate()");
    EXPECT_TRUE(lines[1].starts_with("MessageBox(): Caption: Exception Text: ")) << lines[1];
    size_t nAt = 0;
    while (nAt < lines.size() && !lines[nAt].starts_with("TROLM Exception ")) ++nAt;
    ASSERT_LT(nAt + 2, lines.size());
    EXPECT_TRUE(lines[nAt].starts_with("TROLM Exception e06d7360 at "));
    std::optional<SParam> file = ParseParam(lines[nAt + 1], '0');
    ASSERT_TRUE(file) << lines[nAt + 1];
    EXPECT_EQ(file->strText, "Ovtest");
    EXPECT_EQ(lines[nAt + 2], "1: 00000021 33 ");
    EXPECT_EQ(lines.back(), "velto C++ Exception in MainThread");
}

TEST_F(CrashTest, FatalAppErrorEndsWithSigabrt) {
    CChildEnd end = RunChild("fatal-app-error", m_folder.Path(), '1');
    EXPECT_TRUE(end.bSignaled);
    EXPECT_EQ(end.nValue, SIGABRT);
    EXPECT_EQ(Report(), std::vector<std::string>{"FatalAppError OVSys 9 4999"});
}

}  // namespace
