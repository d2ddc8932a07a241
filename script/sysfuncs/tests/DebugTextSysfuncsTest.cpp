// The clipboard, debug output, the trace log and its copy, resource strings, and the disabled
// profile-string and environment functions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/LogFile.h"
#include "base/sync/SpinLock.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Clock.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/DebugTextSysfuncs.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/host/DebugTextSysfuncs.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;

CPoly I(int32_t n) { return CPoly::Int(n); }
// Takes its length from strlen and so ends at the first zero byte. The overload for std::string
// below passes the stored length and keeps such bytes.
CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }
CPoly S(const std::string& s) { return CPoly::String(s.data(), uint32_t(s.size())); }
const CPoly kTrue = CPoly::Bool(1);
const CPoly kFalse = CPoly::Bool(0);

// A value of another type gives a marker text, so a comparison fails readably and no characters
// are read from something that is not a string.
std::string Text(const CPoly& s) {
    if (s.Tag() != kPolyString) return "<not a string>";
    return {s.Chars(), s.Length()};
}

// Reads in binary mode, so line ends arrive as they are in the file. A file that cannot be opened
// gives an empty text.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text without the log's "-- hh:mm:ss:" header lines.
std::string WithoutTimeHeaders(std::string strText) {
    // After an erase n stays where it is, since the text that moved up may start with another
    // header. Otherwise it goes on by one character.
    for (size_t n = 0; (n = strText.find("-- ", n)) != std::string::npos;) {
        size_t nEnd = strText.find(":\n", n + 3);
        // A header is "-- ", eight characters of time, a colon and a line end, so the colon lies
        // 11 characters after the start. The second test allows only digits and colons up to the
        // line end, so a logged text that merely begins with "-- " is kept.
        bool bHeader = nEnd != std::string::npos && nEnd - n == 11 &&
                       strText.find_first_not_of("0123456789:", n + 3) == nEnd + 1;
        if (bHeader)
            strText.erase(n, nEnd + 2 - n);
        else
            ++n;
    }
    return strText;
}

// Gives each test its own program folder, which holds the trace log, the copies and the resource
// strings, and a second folder that lies outside it. Log checks go through OpenTraceLog, which
// notes how long the file already is, and Logged, which returns what came after that.
class DebugTextSysfuncs : public sysfunctest::CRegisteredSysfuncTest {
protected:
    void SetUp() override {
        CRegisteredSysfuncTest::SetUp();
        platform::SetBaseFolder(m_program.Path());
    }
    void TearDown() override {
        // The log and the resource pack are closed while the temporary folder still exists: the
        // folder members are destroyed only after TearDown.
        CloseProgramLog(EProgramLog::Error);
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        CRegisteredSysfuncTest::TearDown();
    }
    // Opens the trace log anew and answers its file.
    fs::path OpenTraceLog() {
        // Closing first makes the open below a new one, even if a log is already open.
        CloseProgramLog(EProgramLog::Error);
        OpenProgramLog(EProgramLog::Error);
        fs::path path = ErrorLogFile()->Path();
        // Opening may already have written to the file, so its present length marks where the
        // entries of the test begin.
        m_nLogStart = ReadFile(path).size();
        return path;
    }
    // What the trace log received since it was opened (its start line left out).
    std::string Logged(const fs::path& path) { return ReadFile(path).substr(m_nLogStart); }

    testsupport::CTempFolder m_program{"program"};
    testsupport::CTempFolder m_outside{"outside"};
    size_t m_nLogStart = 0;
};

TEST_F(DebugTextSysfuncs, DebugLogWritesTheTextAndALineEndUnlessTold) {
    // A frozen clock: no time header comes between entries.
    platform::CManualClock clock;
    platform::CScopedClock scoped(clock);
    fs::path log = OpenTraceLog();
    CallByName("DebugLog", {I(5)});
    EXPECT_EQ(Logged(log), "5\n");
    // FALSE leaves the line end out, so "cd" lands on the same line as "ab". TRUE and NIL both
    // write it.
    CallByName("DebugLog", {S("ab"), kFalse});
    CallByName("DebugLog", {S("cd"), kTrue});
    CallByName("DebugLog", {S("ef"), CPoly::Nil()});
    EXPECT_EQ(Logged(log), "5\nabcd\nef\n");
    EXPECT_TRUE(Errors().empty());

    // A flag of another type is the type error and counts as FALSE.
    sysfunctest::CIgnoredBoxes boxes;
    CallByName("DebugLog", {S("gh"), I(1)});
    std::string strLogged = Logged(log);
    // The text comes last and has no line end, which shows that the flag counted as FALSE. Only
    // the end is compared, so anything the type error itself may log does not matter.
    EXPECT_TRUE(strLogged.ends_with("\ngh")) << strLogged;
    EXPECT_EQ(boxes.Take().size(), 1u);
}

TEST_F(DebugTextSysfuncs, DebugLogWithoutTraceLogWritesNothing) {
    CloseProgramLog(EProgramLog::Error);
    CallByName("DebugLog", {S("lost")});
    // Opened only after the call, to show that the text was dropped and not held back for the next
    // log.
    fs::path log = OpenTraceLog();
    EXPECT_EQ(ReadFile(log).find("lost"), std::string::npos);
}

TEST_F(DebugTextSysfuncs, TwoThreadsNeverSplitATextFromItsLineEnd) {
    fs::path log = OpenTraceLog();
    // The threads call the handler through its record, each with its own runtime thread and
    // argument array, so the log is what they share.
    const SysfuncRecord* pRecord = SysfuncLookupName("DebugLog");
    ASSERT_NE(pRecord, nullptr);
    constexpr int kLines = 1000;
    auto logger = [pRecord](char chThread) {
        for (int i = 0; i < kLines; ++i) {
            std::string strText = std::string(1, chThread) + std::to_string(i);
            CPoly args[2] = {S(strText), CPoly::Nil()};
            pRecord->m_pHandler(CurrentRuntimeThread(), args, 2);
        }
    };
    std::thread a(logger, 'A'), b(logger, 'B');
    a.join();
    b.join();
    // The log's own time headers may come between any two entries after a pause.
    std::istringstream lines(WithoutTimeHeaders(Logged(log)));
    std::string strLine;
    int nLines = 0;
    while (std::getline(lines, strLine)) {
        ++nLines;
        // A whole entry is one thread letter followed by digits. Two texts run together, such as
        // "A12B7", or an empty line left by a stray line end would fail here.
        ASSERT_TRUE(strLine.size() >= 2 && (strLine[0] == 'A' || strLine[0] == 'B') &&
                    strLine.find_first_not_of("0123456789", 1) == std::string::npos)
            << "split line: " << strLine;
    }
    // Shows that no entry was lost, beyond none being split.
    EXPECT_EQ(nLines, 2 * kLines);
}

TEST_F(DebugTextSysfuncs, ALineWaitsForTheDebugLogLockAPartDoesNot) {
    platform::CManualClock clock;
    platform::CScopedClock scoped(clock);
    fs::path log = OpenTraceLog();
    const SysfuncRecord* pRecord = SysfuncLookupName("DebugLog");
    ASSERT_NE(pRecord, nullptr);
    // The values are taken by copy, so each thread works on its own arguments.
    auto call = [pRecord](CPoly text, CPoly flag) {
        CPoly args[2] = {text, flag};
        pRecord->m_pHandler(CurrentRuntimeThread(), args, 2);
    };
    // The test holds the lock itself while both kinds of call are made.
    LockMutex(DebugLogLock(), "test", __LINE__);
    // The join below returns only if a text without line end gets written while the lock is held.
    // If it needed the lock, the test would hang here.
    std::thread part([&] { call(S("part"), kFalse); });
    part.join();
    std::atomic<bool> bDone{false};
    std::thread line([&] {
        call(S("line"), CPoly::Nil());
        bDone = true;
    });
    // Gives the second thread time to reach the lock. The log must still end with "part" then, so
    // not even the text of the line was written ahead of its line end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(bDone.load());
    EXPECT_EQ(WithoutTimeHeaders(Logged(log)), "part");
    // The lock has to be released before the join, or both threads would wait for each other.
    UnlockMutex(DebugLogLock());
    line.join();
    EXPECT_EQ(WithoutTimeHeaders(Logged(log)), "partline\n");
}

TEST_F(DebugTextSysfuncs, DebugCopyFileCopiesTheLogInsideTheProgramFolderOnly) {
    // Without a trace log there is nothing to copy.
    CloseProgramLog(EProgramLog::Error);
    std::string strTarget = ProgramFolder() + "copy.log";
    EXPECT_EQ(CallByName("DebugCopyFile", {S(strTarget)}), kFalse);
    EXPECT_FALSE(fs::exists(m_program.Path() / "copy.log"));

    fs::path log = OpenTraceLog();
    CallByName("DebugLog", {S("copied line")});
    // The log stays open during the copy, and both files must be equal at this point, before
    // anything more is logged.
    EXPECT_EQ(CallByName("DebugCopyFile", {S(strTarget)}), kTrue);
    EXPECT_EQ(ReadFile(m_program.Path() / "copy.log"), ReadFile(log));
    EXPECT_NE(ReadFile(log).find("copied line\n"), std::string::npos);
    // The log goes on after its copy.
    CallByName("DebugLog", {S("after")});
    EXPECT_NE(Logged(log).find("after\n"), std::string::npos);

    // Two different reasons to refuse: a path outside the program folder, and an .exe inside it.
    for (std::string strPath : {(m_outside.Path() / "copy.log").string(),
                                ProgramFolder() + "copy.exe"}) {
        SCOPED_TRACE(strPath);
        // Cleared in each round, so the single error counted below belongs to this path.
        m_errors.clear();
        EXPECT_THROW(CallByName("DebugCopyFile", {S(strPath)}), CScriptException);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0], ".Attempt to write file '" + strPath + "'");
    }
    // The refusal must come before a file is created, so neither target may exist.
    EXPECT_FALSE(fs::exists(m_outside.Path() / "copy.log"));
    EXPECT_FALSE(fs::exists(m_program.Path() / "copy.exe"));

    m_errors.clear();
    // An argument of the wrong type is reported and answered with FALSE; unlike a refused path it
    // does not throw.
    EXPECT_EQ(CallByName("DebugCopyFile", {I(3)}), kFalse);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].starts_with("Arg 1 for sysfunc 'DebugCopyFile' has type INT"))
        << Errors()[0];
}

TEST_F(DebugTextSysfuncs, OutputDebugStringWritesOneLineToStandardError) {
    testing::internal::CaptureStderr();
    CallByName("OutputDebugString", {S("first")});
    CallByName("OutputDebugString", {I(42)});
    // A text that already ends its line gets no second line end.
    CallByName("OutputDebugString", {S("ends\n")});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first\n42\nends\n");
}

TEST_F(DebugTextSysfuncs, DisabledFunctionsOnlyReport) {
    // Removed first, so that the variable could only be found at the end if the putenv call had
    // set it.
    unsetenv("TESS_PUTENV_PROBE");
    struct Case { const char* pszName; std::vector<CPoly> args; CPoly expect; std::string strReport; };
    // The functions that read answer an empty string, those that write answer FALSE.
    const CPoly kEmpty = S("");
    for (const Case& c : std::vector<Case>{
             {"GetProfileString", {S("a"), S("b"), S("c")}, kEmpty,
              "Attempt to call Sysfunc 'GetProfileString(a)'"},
             {"WriteProfileString", {S("a"), S("b"), S("c")}, kFalse,
              "Attempt to call Sysfunc 'WriteProfileString(a)'"},
             {"GetPrivateProfileString", {S("sec"), S("b"), S("c"), S("x.ini")}, kEmpty,
              "Attempt to call Sysfunc 'GetPrivateProfileString(sec)'"},
             {"WritePrivateProfileString", {S("sec"), S("b"), I(1), S("x.ini")}, kFalse,
              "Attempt to call Sysfunc 'WritePrivateProfileString(sec)'"},
             {"putenv", {S("TESS_PUTENV_PROBE=1")}, kFalse,
              "Attempt to call Sysfunc 'putenv(TESS_PUTENV_PROBE=1)'"}}) {
        SCOPED_TRACE(c.pszName);
        m_errors.clear();
        CPoly result = CallWith(c.pszName, c.args);
        // The type is compared first, because the text of a string result is checked apart from
        // the other values.
        EXPECT_EQ(result.Tag(), c.expect.Tag());
        if (c.expect.Tag() == kPolyString)
            EXPECT_EQ(Text(result), "");
        else
            EXPECT_EQ(result, c.expect);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.strReport});
    }
    // The report alone would not prove that nothing happened, so the environment and the file are
    // looked at as well.
    EXPECT_EQ(std::getenv("TESS_PUTENV_PROBE"), nullptr);
    EXPECT_FALSE(fs::exists(m_program.Path() / "x.ini"));
    for (const char* pszName : {"ClipboardGet", "GetProfileString", "putenv"})
        EXPECT_EQ(SysfuncLookupName(pszName)->m_nClass & CAP_DISABLED, CAP_DISABLED) << pszName;
}

TEST_F(DebugTextSysfuncs, ClipboardGetReportsWithoutArgumentAndReadsNothing) {
    bool bTouched = false;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    // The assignment both marks the call and gives the answer true.
    toolkit.Set(&basetest::CToolkitPortFake::m_fnPutOnClipboard,
                [&](const std::string&) { return bTouched = true; });
    // The log must be open before the call, since on most machines the report can be found only
    // there.
    fs::path log = OpenTraceLog();
    m_errors.clear();
    CPoly result = CallByName("ClipboardGet", {});
    EXPECT_EQ(Text(result), "");
    // Away from the developers' machines the report is a trace line only.
    if (IsDeveloperMachine(ComputerName()))
        EXPECT_EQ(Errors(), std::vector<std::string>{"Attempt to call Sysfunc 'ClipboardGet()'"});
    else
        EXPECT_NE(Logged(log).find("Attempt to call Sysfunc 'ClipboardGet()'\n"),
                  std::string::npos);
    EXPECT_FALSE(bTouched);
}

TEST_F(DebugTextSysfuncs, ClipboardPutNeedsTheToolkitsClipboard) {
    std::vector<std::string> texts;
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    toolkit.Set(&basetest::CToolkitPortFake::m_fnPutOnClipboard, [&](const std::string& strText) {
        texts.push_back(strText);
        return true;
    });
    // An empty text is still handed to the toolkit, and the INT 12 arrives as the text "12".
    EXPECT_EQ(CallByName("ClipboardPut", {S("")}), kTrue);
    EXPECT_EQ(CallByName("ClipboardPut", {I(12)}), kTrue);
    EXPECT_EQ(texts, (std::vector<std::string>{"", "12"}));

    // With no clipboard function the call fails: it answers FALSE and shows a box, which is caught
    // here so that it can be compared.
    toolkit->m_fnPutOnClipboard = nullptr;
    sysfunctest::CIgnoredBoxes boxes;
    EXPECT_EQ(CallByName("ClipboardPut", {S("x")}), kFalse);
    EXPECT_EQ(boxes.Take(), std::vector<std::string>{"Failed to open clipboard"});
}

TEST_F(DebugTextSysfuncs, LoadStringKeeps254CharactersAndGivesEmptyForMissing) {
    std::string strLong(300, 'x');
    // Index 253 is the 254th character, so the "y" must be the last one that is kept. A cut one
    // character too early or too late would not end in it.
    strLong[253] = 'y';
    // Each line of the file is a number, a tab and the text. The folder name "zz" is the one the
    // pack is loaded by.
    m_program.Write("res/zz/strings.txt", "10\tHello\n11\t" + strLong + "\n");
    ASSERT_TRUE(platform::LoadResourcePack("zz"));
    struct Case { CPoly id; std::string strExpect; };
    // A REAL id of 10.2 finds string 10. The ids 12 and -1 do not exist and give an empty text.
    for (const Case& c : std::vector<Case>{{I(10), "Hello"},
                                           {CPoly::Real(10.2), "Hello"},
                                           {I(11), strLong.substr(0, 254)},
                                           {I(12), ""},
                                           {I(-1), ""}}) {
        SCOPED_TRACE(c.id.AsText());
        EXPECT_EQ(Text(CallByName("LoadString", {c.id})), c.strExpect);
    }
    // A missing string is an ordinary answer and not an error.
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
