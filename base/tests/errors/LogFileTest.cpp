/*
 * Checks log files against real files on disk, mostly by comparing a file's whole content with a
 * string built by hand. Tests on the fixture run on a manual clock in UTC, which makes the stamps,
 * the day change and the length of waits exact numbers. Settings name the log folder and switch
 * logs on, so a test sets them before it opens a log. Failures are read back from the trace log,
 * which has to be captured before the step that fails. The thread test stands outside the fixture
 * and installs its own settings reader.
 */
#include "base/errors/LogFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/sync/SpinLock.h"
#include "base/program/Version.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/threads/Clock.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/testing/HostControl.h"

namespace {

using namespace reporttest;
namespace fs = std::filesystem;
using std::chrono::seconds;

// 2025-01-02 03:04:05 UTC.
const platform::WallClock::time_point kWall{seconds(1735787045)};
// The leading line end belongs to the constant, so text placed at offset 1700 has its start line
// at 1701. That is why the expected offsets below are one more than the places.
constexpr char kOldStart[] = "\nTessarand Q7 (Jan 01 2025) started 01/01/25, 10:00:00\n";

// n bytes of lines of 49 letters and a line end.
std::string Filler(size_t n) {
    // Line ends fall on offsets 49, 99, 149 and so on, so each multiple of 50 begins a line. A cut
    // at 2600 therefore leaves whole lines.
    std::string text(n, 'a');
    for (size_t i = 49; i < n; i += 50) text[i] = '\n';
    return text;
}

// Overwrites instead of inserting, so the total size and all other offsets stay as they were. This
// holds while nAt plus the part's length fits in the text; past that the text would grow and the
// size limits in the cases would no longer match.
std::string Place(std::string text, size_t nAt, const std::string& part) {
    text.replace(nAt, part.size(), part);
    return text;
}

// The defaults are the manual clock's starting wall time. The build date is asked for at run time,
// so the length of this line must not be written into a test as a number.
std::string NewStartLine(const char* pszDate = "01/02/25", const char* pszTime = "03:04:05") {
    return std::string("\nTessarand Q7 (") + BuildDate() + ") started " + pszDate + ", " +
           pszTime + "\n";
}

class LogFileTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // The log's start day is taken from the manual clock, which already exists here because
        // members are built before SetUp runs. Stamps leave out the date as long as this day
        // lasts.
        KeepLogStartDay();
    }
    fs::path LogPath(const char* pszName) const { return m_logs.Path() / pszName; }

    // Order matters: m_scopedClock is given m_clock, so it has to be declared after it and is
    // destroyed before it.
    CUtcZone m_utc;
    platform::CManualClock m_clock{100000, kWall};
    platform::CScopedClock m_scopedClock{m_clock};
};

// ---- trimming ----

TEST_F(LogFileTest, TrimAtOpenKeepsFromTheFirstStartLineAfterTheTrimOffset) {
    struct Case {
        const char* pszName;
        std::string strContent;
        size_t nKeptFrom;  // npos: untouched
    };
    // An X stands where the line end should be, so this is no proper line start. The log still
    // keeps from 1801, the byte after the X, because the part ') started ' is enough to find the
    // line.
    const std::string strBroken = "XTessarand Q7 (Jan 01 2025) started 01/01/25, 10:00:00\n";
    // The log below opens with a maximum of 2000 and a trim offset of 1500. A start line at 1200
    // is thus passed over in favour of the one at 2500, and exactly 2000 bytes are left alone.
    // Without a start line the running offset 2600 is used: 3000 bytes keep their last 400, while
    // 2400 bytes keep nothing. In the block case, 1500 + 2047 = 3547 lies inside the line placed
    // at 3540.
    const std::initializer_list<Case> cases = {
        {"start line after the offset", Place(Filler(3000), 1700, kOldStart), 1701},
        {"the first one at or after the offset",
         Place(Place(Filler(3000), 1200, kOldStart), 2500, kOldStart), 2501},
        {"only ') started ' found", Place(Filler(3000), 1800, strBroken), 1801},
        // The line crosses the end of the first 2047-byte block; its ") started " part lies in
        // the second one.
        {"start line across a block end", Place(Filler(5000), 3540, kOldStart), 3541},
        {"no start line: from the running trim offset", Filler(3000), 2600},
        {"no start line, shorter than the running offset", Filler(2400), 2400},
        {"not above the size at open", Place(Filler(2000), 1700, kOldStart), std::string::npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_logs.Write("trim.log", c.strContent);
        // The four numbers are the maximum and trim offset at opening, then the maximum and trim
        // offset while running. A running maximum of 1000000 keeps the second kind of trimming out
        // of this test.
        CLogFile log("trim.log", kLogNoStamp, false, 2000, 1500, 1000000, 2600, false);
        std::string strExpect =
            c.nKeptFrom == std::string::npos ? c.strContent : c.strContent.substr(c.nKeptFrom);
        // Read while the log object is still alive: the start line has to be in the file without a
        // close. It comes after the trimmed text, so it is not itself a candidate for the cut.
        EXPECT_EQ(ReadFile(LogPath("trim.log")), strExpect + NewStartLine());
    }
}

TEST_F(LogFileTest, TrimWhileRunningOnTheFirstEntryAfterOpening) {
    struct Case {
        const char* pszName;
        std::string strContent;
        size_t nKeptFrom;  // in content + start line
    };
    // By the time of the first entry the file also holds this run's start line. In the second case
    // that line's leading line end is at 3500, so the kept text begins at 3501. In the third, 2000
    // bytes plus one start line stay below the running maximum of 3000.
    const std::initializer_list<Case> cases = {
        {"start line in the old text", Place(Filler(3500), 1800, kOldStart), 1801},
        // Only this run's own start line lies after the running offset.
        {"only the new start line", Filler(3500), 3501},
        {"not above the running size", Filler(2000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_logs.Write("run.log", c.strContent);
        // The limits are turned round against the test above: 1000000 at opening prevents a trim
        // there, so a cut can come from the running limits 3000 and 1000 alone. The entry is
        // written after the trim and is therefore whole at the end.
        CLogFile log("run.log", kLogNoStamp, false, 1000000, 0, 3000, 1000, false);
        log.Write("entry\n");
        std::string strAll = c.strContent + NewStartLine();
        EXPECT_EQ(ReadFile(LogPath("run.log")), strAll.substr(c.nKeptFrom) + "entry\n");
    }
}

TEST_F(LogFileTest, CreatedAnewDropsTheOldTextAppendedKeepsIt) {
    m_logs.Write("new.log", "old text\n");
    m_logs.Write("kept.log", "old text\n");
    // The old text has 9 bytes and the opening maximum is 10, so it is the create flag that drops
    // it and not a trim.
    CLogFile fresh("new.log", kLogNoStamp, true, 10, 0, 1000000, 0, false);
    CLogFile kept("kept.log", kLogNoStamp, false, 1000, 0, 1000000, 0, false);
    EXPECT_EQ(ReadFile(LogPath("new.log")), NewStartLine());
    EXPECT_EQ(ReadFile(LogPath("kept.log")), "old text\n" + NewStartLine());
}

// ---- stamps ----

TEST_F(LogFileTest, HeaderLineOnlyAfterMoreThan500Ms) {
    CLogFile log("head.log", kLogHeaderStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                 kLogMaxRunning, kLogTrimRunning, false);
    struct Step { uint64_t nAdvance; const char* pszText; };
    // The gap is counted from the previous entry, not from the last header: d comes 700 ms after
    // b's header but 500 ms after c, and gets none. Exactly 500 ms is still too short. By e the
    // clock has moved 1702 ms in all, hence 03:04:06.
    for (auto [nAdvance, pszText] : std::initializer_list<Step>{
             {0, "a\n"}, {501, "b\n"}, {200, "c\n"}, {500, "d\n"}, {501, "e\n"}}) {
        m_clock.Advance(nAdvance);
        log.Write(pszText);
    }
    EXPECT_EQ(ReadFile(LogPath("head.log")),
              NewStartLine() + "a\n-- 03:04:05:\nb\nc\nd\n-- 03:04:06:\ne\n");
}

TEST_F(LogFileTest, StampsCarryTheDateOnceALaterDayBegan) {
    // 03:04:05 plus 20:55:54 gives 23:59:59, one second before the day changes.
    m_clock.SetWall(kWall + std::chrono::hours(20) + std::chrono::minutes(55) + seconds(54));
    KeepLogStartDay();  // 23:59:59 on the 2nd
    CLogFile prefixed("prefix.log", kLogPrefixStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                      kLogMaxRunning, kLogTrimRunning, false);
    CLogFile headed("header.log", kLogHeaderStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                    kLogMaxRunning, kLogTrimRunning, false);
    prefixed.Write("x\n");
    // This second crosses midnight for both logs. It is also longer than 500 ms, so the headed log
    // writes a header before its very first entry.
    m_clock.Advance(1000);
    prefixed.Write("y\n");
    headed.Write("z\n");
    // The start day stays forgotten, even if the clock goes back.
    m_clock.SetWall(kWall);
    prefixed.Write("w\n");
    EXPECT_EQ(ReadFile(LogPath("prefix.log")),
              NewStartLine("01/02/25", "23:59:59") +
                  "23:59:59 x\n01/03/25 at 00:00:00 y\n01/02/25 at 03:04:05 w\n");
    EXPECT_EQ(ReadFile(LogPath("header.log")),
              NewStartLine("01/02/25", "23:59:59") + "-- 01/03/25 at 00:00:00:\nz\n");
}

TEST_F(LogFileTest, CloseWritesTheExitLineAndEndsStamps) {
    CLogFile log("close.log", kLogPrefixStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                 kLogMaxRunning, kLogTrimRunning, false);
    log.Write("a\n");
    log.Close();
    // Close does not make the object unusable: a later entry is still appended, but without its
    // stamp. The exit line carries the date even on the start day.
    log.Write("late\n");
    EXPECT_EQ(ReadFile(LogPath("close.log")),
              NewStartLine() + "03:04:05 a\nExit 01/02/25 at 03:04:05\nlate\n");
}

// The date in the name follows the clock at each entry, not the moment of opening. The new day's
// file gets neither a start line nor an exit line in the old one, since the start line is written
// on construction. A name without a dot has the date put at its end.
TEST_F(LogFileTest, DailyLogPutsTheDateBeforeTheExtensionAndMovesOnAtMidnight) {
    CLogFile dotted("Day.LOG", kLogNoStamp, false, kLogMaxAtOpen, kLogTrimAtOpen,
                    kLogMaxRunning, kLogTrimRunning, true);
    CLogFile plain("Daily", kLogNoStamp, false, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                   kLogTrimRunning, true);
    dotted.Write("first\n");
    EXPECT_EQ(dotted.Path(), LogPath("Day20250102.LOG").string());
    EXPECT_EQ(plain.Path(), LogPath("Daily20250102").string());
    m_clock.Advance(24 * 3600 * 1000);
    dotted.Write("second\n");
    EXPECT_EQ(ReadFile(LogPath("Day20250102.LOG")), NewStartLine() + "first\n");
    EXPECT_EQ(ReadFile(LogPath("Day20250103.LOG")), "second\n");
}

TEST_F(LogFileTest, CopyFileOverwritesTheTarget) {
    CLogFile log("copy.log", kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    log.Write("entry\n");
    fs::path target = m_logs.Write("copy-of.log", "something else, longer than the log itself");
    EXPECT_TRUE(log.CopyFile(target));
    EXPECT_EQ(ReadFile(target), NewStartLine() + "entry\n");
    // A missing parent folder is not created for the copy; the call returns false.
    EXPECT_FALSE(log.CopyFile(m_logs.Path() / "missing" / "x.log"));
}

// ---- the trace log ----

TEST_F(LogFileTest, DebugLogFCutsLongTextsWithAMarker) {
    CaptureTrace();
    // A cut text keeps 1021 bytes and gains the marker and a line end, 1023 in all. A text of
    // exactly 1021 bytes passes whole and gets no line end added, so the next message follows it
    // on the same line. A null format is reported as text instead of being passed on to the
    // formatting.
    std::string strLong(1100, 'x');
    DebugLogF("%s", strLong.c_str());
    EXPECT_EQ(Trace(), std::string(1021, 'x') + ">\n");
    std::string strFits(1021, 'y');
    DebugLogF("%s", strFits.c_str());
    DebugLogF(nullptr);
    EXPECT_EQ(Trace(), std::string(1021, 'x') + ">\n" + strFits + "caught in DebugLogF()\n");
}

TEST_F(LogFileTest, WriteFCutsAt448Bytes) {
    CaptureTrace();
    CLogFile log("wf.log", kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    // The formatted text would be 503 bytes. It is cut to 445 and ended by the marker and a line
    // end, 447 bytes, which leaves one of the 448 for the terminator. The null format writes
    // nothing to this log and is reported in the trace log.
    log.WriteF("%s %d\n", std::string(500, 'q').c_str(), 7);
    log.WriteF("%s %d\n", "short", 7);
    log.WriteF(nullptr);
    EXPECT_EQ(ReadFile(LogPath("wf.log")),
              NewStartLine() + std::string(445, 'q') + ">\nshort 7\n");
    EXPECT_EQ(Trace(), "caught in CLogFile::WriteF() (bad pszFormat)\n");
}

// CaptureTrace is deliberately not called here. The calls return 0, no descriptor exists, and the
// folder stays empty, so a switched-off log does not even create its file.
TEST_F(LogFileTest, NothingIsWrittenWhileTheTraceLogIsOff) {
    EXPECT_EQ(DebugLogText("text\n"), 0);
    EXPECT_EQ(DebugLogF("%d\n", 1), 0);
    EXPECT_EQ(TraceLogDescriptor(), -1);
    EXPECT_TRUE(fs::is_empty(m_logs.Path()));
}

TEST_F(LogFileTest, TraceLogOpensBySettings) {
    testsupport::CTempFolder temp("systemp");
    testsupport::CTempFolder chosen("chosen");
    const char* pszOldTmp = getenv("TMPDIR");
    // Copied at once, because a later setenv may invalidate the pointer getenv returned. After
    // that the pointer serves only to tell a variable that was set from one that was not.
    std::string strOldTmp = pszOldTmp ? pszOldTmp : "";
    setenv("TMPDIR", temp.Path().c_str(), 1);
    struct Case { std::string strFolder; const char* pszErrorLog; fs::path expect; };
    // A dash as the folder leaves the choice to ErrorLog: 0 opens nothing, 1 opens the log in the
    // system's temporary folder. A named folder opens the log there even with ErrorLog at 0. An
    // empty expected path stands for no log at all.
    for (const Case& c : std::initializer_list<Case>{
             {"-", "0", {}},
             {"-", "1", temp.Path() / "Q7Error.Log"},
             {chosen.Path().string(), "0", chosen.Path() / "Q7Error.Log"},
             {"", "0", platform::BaseFolder() / "Q7Error.Log"}}) {
        SCOPED_TRACE(c.strFolder + " " + c.pszErrorLog);
        SetSetting("Directories\\DebugLog", c.strFolder);
        SetSetting("Settings\\ErrorLog", c.pszErrorLog);
        OpenErrorLogBySettings();
        std::shared_ptr<CLogFile> pLog = ErrorLogFile();
        if (c.expect.empty()) {
            EXPECT_EQ(pLog, nullptr);
            EXPECT_TRUE(fs::is_empty(temp.Path()));
            continue;
        }
        ASSERT_NE(pLog, nullptr);
        EXPECT_EQ(pLog->Path(), c.expect.string());
        EXPECT_GE(TraceLogDescriptor(), 0);
        // Closing ends both the exit line and the descriptor, so the next round starts with no
        // trace log open.
        CloseProgramLog(EProgramLog::Error);
        EXPECT_EQ(ReadFile(c.expect), NewStartLine() + "Exit 01/02/25 at 03:04:05\n");
        EXPECT_EQ(TraceLogDescriptor(), -1);
        fs::remove(c.expect);
    }
    if (pszOldTmp)
        setenv("TMPDIR", strOldTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST_F(LogFileTest, SwitchLogFilesOpensAndClosesByTheSettings) {
    m_logs.Write("Q7Net.LOG", "from an earlier run\n");
    SetSetting("Settings\\NetLog", "1");
    SetSetting("Settings\\SleepLog", "1");
    // Compares the settings with the logs that are open. The net log is created anew, which drops
    // the earlier run's text, and the transfer log stays closed because its setting was not
    // switched on.
    SwitchLogFiles();
    ASSERT_NE(NetLogFile(), nullptr);
    ASSERT_NE(SleepLogFile(), nullptr);
    EXPECT_EQ(XferLogFile(), nullptr);
    NetLogFile()->Write("net entry\n");
    EXPECT_EQ(ReadFile(LogPath("Q7Net.LOG")), NewStartLine() + "03:04:05 net entry\n");

    SetSetting("Settings\\NetLog", "0");
    // Only the changed setting has an effect: the net log gets its exit line and its pointer
    // becomes null, while the sleep log stays open.
    SwitchLogFiles();
    EXPECT_EQ(NetLogFile(), nullptr);
    EXPECT_NE(SleepLogFile(), nullptr);
    EXPECT_EQ(ReadFile(LogPath("Q7Net.LOG")),
              NewStartLine() + "03:04:05 net entry\nExit 01/02/25 at 03:04:05\n");
}

TEST_F(LogFileTest, LockWaitsWriteIntoTheSleepLog) {
    // Recorded lock waits outlive a single test, so they are cleared before and after; otherwise
    // waits from elsewhere could mix with this one.
    ResetLockWaits();
    OpenProgramLog(EProgramLog::Sleep);
    LockWait("Waiter.cpp", 42);
    std::string strLog = ReadFile(LogPath("Q7Sleep.LOG"));
    // The leading line end in the searched text makes sure that the entry begins a line of its own
    // and is not glued to the one before.
    EXPECT_NE(strLog.find("\n03:04:05 Waiter.cpp, 42, 01/02/25 03:04 AM\n"), std::string::npos)
        << strLog;
    ResetLockWaits();
}

// ---- threads and faults ----

TEST(LogFileThreads, EightThreadsLoseNoLine) {
    testsupport::CTempFolder folder("threads");
    // The reader holds a reference to the local folder, so the previous reader has to be put back
    // before this test returns.
    SettingsReader previous = SetSettingsReader(
        [&](const char*, const char* pszName, const char* pszDef) -> std::string {
            return std::string(pszName) == "DebugLog" ? folder.Path().string() : pszDef;
        });
    constexpr int kThreads = 8;
    constexpr int kLines = 150;
    {
        // One log object is shared by all eight threads. The inner block ends its life before the
        // file is read.
        CLogFile log("many.log", kLogPrefixStamp, true, kLogMaxAtOpen, kLogTrimAtOpen,
                     kLogMaxRunning, kLogTrimRunning, false);
        std::vector<std::thread> threads;
        std::atomic<int> nReady{0};
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&log, &nReady, t] {
                // All start at once, so that entries meet.
                ++nReady;
                while (nReady < kThreads) std::this_thread::yield();
                for (int i = 0; i < kLines; ++i)
                    log.Write(("thread " + std::to_string(t) + " line " + std::to_string(i) +
                               "\n").c_str());
            });
        for (std::thread& thread : threads) thread.join();
    }
    std::multiset<std::string> seen;
    for (const std::string& line : SplitLines(ReadFile(folder.Path() / "many.log"))) {
        // Cuts off the stamp, which differs with the real clock, and skips the start line, which
        // has no such text. A multiset keeps duplicates, so a line written twice raises the total
        // above 8 * 150 = 1200, and two lines run together fail the count for each of them.
        size_t nAt = line.find("thread ");
        if (nAt != std::string::npos) seen.insert(line.substr(nAt));
    }
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i)),
                      1u);
    SetSettingsReader(std::move(previous));
}

TEST_F(LogFileTest, OpenFailureIsReportedInTheTraceLog) {
    CaptureTrace();
    SetSetting("Directories\\DebugLog", (m_logs.Path() / "missing").string());
    std::string strPath = (m_logs.Path() / "missing" / "x.LOG").string();
    CLogFile log("x.LOG", kLogPrefixStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    std::string strText = strPath + ":\n2:\nThe file was not found.";
    // One failure leaves two traces: the error itself with its place number, then the message box
    // with the same text. The text is made of the path, the error code and its description. The
    // constructor does not throw.
    EXPECT_EQ(Trace(), "Error in Ovutil(3625): " + strText + "\nMessageBox(): Caption: " +
                           "Error in Ovutil(3625) Text: " + strText + "\n");
    EXPECT_TRUE(BoxesForced);
}

// A file in place of the log folder: the path is not found (3), where a missing folder reports
// the file (2).
TEST_F(LogFileTest, AFileInPlaceOfTheFolderIsReportedAsAPathNotFound) {
    CaptureTrace();
    fs::path notFolder = m_logs.Write("plain", "x");
    SetSetting("Directories\\DebugLog", notFolder.string());
    CLogFile log("x.LOG", kLogPrefixStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    std::string strText = (notFolder / "x.LOG").string() + ":\n3:\nThe path was not found.";
    EXPECT_EQ(Trace(), "Error in Ovutil(3625): " + strText + "\nMessageBox(): Caption: " +
                           "Error in Ovutil(3625) Text: " + strText + "\n");
}

// A log created anew while another writer holds its file is refused and empties nothing.
TEST_F(LogFileTest, ARefusedCreateLeavesTheHeldFileAlone) {
    CaptureTrace();
    m_logs.Write("held.LOG", "another writer's text\n");
    // The hold must be won before the file is emptied; truncating as part of the open would
    // destroy the other writer's text even though the open is then refused with code 32.
    platform::File holder(LogPath("held.LOG").string(),
                          platform::File::modeReadWrite | platform::File::shareExclusive);
    CLogFile log("held.LOG", kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    EXPECT_EQ(ReadFile(LogPath("held.LOG")), "another writer's text\n");
    EXPECT_NE(Trace().find("Error in Ovutil(3625): " + LogPath("held.LOG").string() + ":\n32:\n"),
              std::string::npos)
        << Trace();
}

// The trace log's own failure goes to a plain box; a trace line written meanwhile on the same
// thread is dropped, and the log works again once its file can be opened.
TEST_F(LogFileTest, TraceLogFailureUsesAPlainBoxAndRecovers) {
    CaptureTrace();
    RecordBoxes();
    // Replaces the box function so that a trace line is written while the box for the first
    // failure is still up. Without a guard against re-entry that line would fail too and raise
    // another box; the count of one below shows it does not.
    m_toolkit.Set(
        &basetest::CToolkitPortFake::m_fnMessageBox,
        [this](const std::string& strText, const std::string& strCaption, uint32_t nType) {
            m_boxes.push_back({strText, strCaption, nType});
            DebugLogText("nested\n");
            return IDOK;
        });
    // Takes the trace file away together with its folder, so the next trace line cannot open it.
    // Neither that line nor the nested one is kept for later: after the recovery the file holds
    // 'after' alone.
    fs::remove_all(m_logs.Path());
    DebugLogText("lost\n");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strCaption, "Unable to DebugLog");
    // The box is an OK box: its text does not carry the marker that asks for one.
    EXPECT_EQ(m_boxes[0].strText, TracePath().string() + ":\n2:\nThe file was not found.");
    EXPECT_EQ(m_boxes[0].nType, kAppOkBox);
    fs::create_directories(m_logs.Path());
    DebugLogText("after\n");
    EXPECT_EQ(ReadFile(TracePath()), "after\n");
}

// A fault inside an entry is reported; the log takes entries again afterwards.
TEST_F(LogFileTest, FaultInsideAWriteIsReportedAndTheLogRecovers) {
    CaptureTrace();
    CLogFile log("busy.log", kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    // Another writer holds the file, so the entry waits; the wait fails.
    platform::File holder(LogPath("busy.log").string(),
                          platform::File::modeReadWrite | platform::File::shareExclusive);
    // The wait for the file uses the main tick when that is running, which carries this exception
    // into the middle of Write. Write reports it and throws CFatalAppException in its place.
    // Whatever Write holds must be released on that path, or the entry after the recovery could
    // not go through.
    m_shell->m_fnSetMainTick = [](int) -> int { throw std::runtime_error("timer"); };
    m_shell->m_fnMainTickRunning = [] { return true; };
    EXPECT_THROW(log.Write("lost\n"), CFatalAppException);
    EXPECT_EQ(Trace(), "Error in Ovutil(3977): caught in CLogFile::Write()\n");
    m_shell->m_fnSetMainTick = nullptr;
    m_shell->m_fnMainTickRunning = nullptr;
    holder.Close();
    log.Write("after\n");
    EXPECT_EQ(ReadFile(LogPath("busy.log")), NewStartLine() + "after\n");
}

// A file another writer holds is waited for in 10-ms rounds, up to 1000 of them.
TEST_F(LogFileTest, LockedFileIsRetriedThenReported) {
    CaptureTrace();
    CLogFile log("held.log", kLogNoStamp, true, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    platform::File holder(LogPath("held.log").string(),
                          platform::File::modeReadWrite | platform::File::shareExclusive);
    uint64_t nSlept = m_clock.SleptMs();
    log.Write("lost\n");
    // 1000 rounds of 10 ms, counted on the manual clock. The difference is taken so that sleep
    // before the entry does not count.
    EXPECT_EQ(m_clock.SleptMs() - nSlept, 10000u);
    std::string strText = LogPath("held.log").string() + ":\n32:\nThe file is in use by another process.";
    EXPECT_EQ(Trace(), "Error in Ovutil(3833): " + strText + "\nMessageBox(): Caption: " +
                           "Error in Ovutil(3833) Text: " + strText + "\n");
}

// Only another writer's hold is waited for: an error that waiting cannot mend is reported at
// once, on every entry.
TEST_F(LogFileTest, PermanentOpenErrorsAreNotRetried) {
    struct Case {
        const char* pszWhat;
        std::string strName;
        const char* pszCode;
    };
    fs::create_directory(m_logs.Path() / "folder.log");
    const Case cases[] = {
        {"a folder at the name", "folder.log", ":\n5:\n"},
        {"a name too long", std::string(300, 'n') + ".log", ":\n206:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CaptureTrace();
        CLogFile log(c.strName.c_str(), kLogNoStamp, false, kLogMaxAtOpen, kLogTrimAtOpen,
                     kLogMaxRunning, kLogTrimRunning, false);
        uint64_t nSlept = m_clock.SleptMs();
        log.Write("lost\n");
        EXPECT_EQ(m_clock.SleptMs() - nSlept, 0u);
        EXPECT_NE(Trace().find("Error in Ovutil(3833): " + LogPath(c.strName.c_str()).string() +
                               c.pszCode),
                  std::string::npos)
            << Trace();
    }
}

// A named pipe at a log's name is no log: refused at once, by the log and by the output the
// fault handler keeps, instead of waiting for a reader that never comes.
TEST_F(LogFileTest, NamedPipeAtTheNameIsRefusedWithoutBlocking) {
    CaptureTrace();
    // Opening a pipe for writing normally blocks until some reader opens it, so a plain open here
    // would hang the test. Both the constructor (3625) and the entry (3833) must report code 5
    // instead.
    ASSERT_TRUE(platformtest::MakeFifo(LogPath("pipe.log")));
    CLogFile log("pipe.log", kLogNoStamp, false, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    log.Write("lost\n");
    std::string strPipe = LogPath("pipe.log").string();
    EXPECT_NE(Trace().find("Error in Ovutil(3625): " + strPipe + ":\n5:\n"), std::string::npos)
        << Trace();
    EXPECT_NE(Trace().find("Error in Ovutil(3833): " + strPipe + ":\n5:\n"), std::string::npos)
        << Trace();

    ASSERT_TRUE(platformtest::MakeFifo(LogPath("Q7Error.Log")));
    // Lets go of the captured trace log, so that OpenErrorLogBySettings has to open the pipe's
    // name itself. Afterwards there is no descriptor, and the pipe has been neither replaced nor
    // removed.
    SetProgramLog(EProgramLog::Error, nullptr);
    SetSetting("Settings\\ErrorLog", "1");
    OpenErrorLogBySettings();
    EXPECT_EQ(TraceLogDescriptor(), -1);
    EXPECT_TRUE(fs::is_fifo(LogPath("Q7Error.Log")));
}

// A log grown to gigabytes is trimmed by what lies near its end, not read through in small steps:
// the tail begins at the last start line, and the file is small again.
TEST_F(LogFileTest, HugeLogIsTrimmedFromItsEnd) {
    // The cast makes the shift 64 bits wide; 4 GiB does not fit in 32 bits, so file offsets are
    // tested beyond that range too.
    constexpr uint64_t kHuge = uint64_t(4) << 30;
    fs::path path = m_logs.Write("huge.log", "");
    fs::resize_file(path, kHuge);  // sparse: no disk space taken
    {
        platform::File file(path.string(), platform::File::modeReadWrite);
        file.SeekToEnd();
        std::string strTail = std::string(kOldStart) + "last entry\n";
        file.Write(strTail.data(), strTail.size());
    }
    auto tStart = std::chrono::steady_clock::now();
    CLogFile log("huge.log", kLogNoStamp, false, kLogMaxAtOpen, kLogTrimAtOpen, kLogMaxRunning,
                 kLogTrimRunning, false);
    auto elapsed = std::chrono::steady_clock::now() - tStart;
    // The kept text begins at the start line itself, so the constant's leading line end is dropped
    // along with the gigabytes before it.
    EXPECT_EQ(ReadFile(path), std::string(kOldStart).substr(1) + "last entry\n" + NewStartLine());
    // Not a timing test: a run through four gigabytes takes minutes, this a moment.
    EXPECT_LT(elapsed, std::chrono::seconds(30));

    // Without any start line near the end, the tail is the running maximum's worth.
    fs::resize_file(path, kHuge);
    CLogFile again("huge.log", kLogNoStamp, false, kLogMaxAtOpen, kLogTrimAtOpen,
                   kLogMaxRunning, kLogTrimRunning, false);
    EXPECT_EQ(fs::file_size(path), kLogMaxRunning + NewStartLine().size());
}

}  // namespace
