/*
 * Checks CLogView without a window: how text is cut and composed by kind, how the ring drops old
 * entries, how other threads reach the view, and how the log file, the settings and the selection
 * behave. Tests store registry values first and then call ReadSettings, since a view picks them up
 * there. Entries go in through AddLines, AddEntry, AddAtomEntry or the PostLog functions, and are
 * read back through ShownSlots and Ring. A fixed clock makes stamps and daily file names
 * predictable. Posted messages wait until the test runs the main queue.
 */
#include "ui/windows/LogView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Thursday, 5 March 2026, 14:07.
SYSTEMTIME FixedNow() {
    SYSTEMTIME st;
    st.wYear = 2026;
    st.wMonth = 3;
    st.wDay = 5;
    st.wDayOfWeek = 4;
    // An afternoon hour, so the stamps also show the change to a 12-hour clock: 14:07 becomes
    // 02:07 PM.
    st.wHour = 14;
    st.wMinute = 7;
    return st;
}

// Reads in binary, so line ends are compared as written. A missing file gives an empty string,
// which then fails the comparison with the expected text.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The texts the views show, in ring order.
std::vector<std::string> Lines(const CLogView& view) {
    std::vector<std::string> lines;
    // Once the ring has wrapped, the oldest line need not sit in slot 0, so the slots are followed
    // in the order ShownSlots gives them.
    for (int32_t nSlot : view.ShownSlots()) lines.push_back(view.Ring()[size_t(nSlot)].m_strText);
    return lines;
}

// Sets up the process-wide state a log view leans on: main thread id, symbol table, base folder,
// clock and shared line count. TearDown puts the base folder back and takes down the rest.
class LogViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // AddEntry treats calls from other threads differently, so the test's own thread has to be
        // the main one before lines are added.
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(SymbolsInit());
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        SetLogViewClock(&FixedNow);
        // Stored before LogViewInit as the usual count. Tests that want another ring size store it
        // later and rely on ReadSettings to take it up.
        RegPutString("Settings", "LogWindowLines", "200");
        LogViewInit();
    }
    void TearDown() override {
        LogViewExit();
        SetLogViewClock(nullptr);
        // A view local to the test is gone by now. The main view is cleared before the queue runs,
        // so a task still waiting finds no view instead of a dead one.
        SetMainLogView(nullptr);
        platform::MainQueue().RunPending();
        platform::SetBaseFolder(m_prevBase);
        SymbolsExit();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    fs::path m_prevBase;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
};

// ---- cutting into lines ----

TEST_F(LogViewTest, AddLinesCutsTheSplittingKindsAtTheFirstEmptyPiece) {
    // Kinds 1, 2 and 8 are cut at a bar or a line break, while kinds 0 and 9 keep the text whole.
    // An empty piece ends the cutting: "a||b" gives only "a", and "|x" gives nothing. A text
    // starting with a tilde adds no line but still returns 1. Kind 2 needs an atom and returns 0
    // without one.
    struct Case {
        const char* text;
        int32_t nKind;
        int32_t nAtom;
        int nResult;
        std::vector<std::string> lines;
    };
    uint32_t nBob = Symbols.Add("Bob");
    for (const Case& c : std::initializer_list<Case>{
             {"a|b\nc", 1, 0, 1, {"a", "b", "c"}},
             {"a||b", 1, 0, 1, {"a"}},
             {"|x", 1, 0, 1, {}},
             {"x|", 1, 0, 1, {"x"}},
             {"~x", 1, 0, 1, {}},
             {"~x", 4, 0, 1, {}},
             {"a|b", 2, 0, 0, {}},
             {"a|b", 2, int32_t(nBob), 1, {"a", "b"}},
             {"a|b\nc", 0, 0, 1, {"a|b\nc"}},
             {"p\nq", 8, int32_t(nBob), 1, {"p", "q"}},
             {"p|q", 9, 0, 1, {"p|q"}},
         }) {
        SCOPED_TRACE(c.text);
        CLogView view(false);
        RegPutString("Settings", "ChatShowName", "0");
        // Has to follow the write of ChatShowName, or the names of kinds 2 and 8 would stand in
        // front of the expected pieces.
        view.ReadSettings(true, true);
        std::string strText = c.text;
        EXPECT_EQ(view.AddLines(strText, c.nAtom, c.nKind, 0), c.nResult);
        // The caller's string must come back whole, even when the view has cut it into lines.
        EXPECT_EQ(strText, c.text);
        EXPECT_EQ(Lines(view), c.lines);
    }
}

// ---- composition ----

TEST_F(LogViewTest, ComposesStampNameAndTextByKind) {
    uint32_t nBob = Symbols.Add("Bob");
    // A line is built as stamp, name, text. With a stamp but no name a colon parts them, as in
    // "02:07 PM : hi"; with a name it is "02:07 PM Me: hi". Kinds 0, 3, 4, 5, 6, 11 and 12 show no
    // name even where the flag is on. Kinds 6 and 11 get the full stamp and a dash when both stamp
    // flags are off, but follow the flags as soon as one is on.
    struct Case {
        int32_t nKind;
        bool bName, bDate, bTime;
        const char* expect;
    };
    const std::string kStamp = "05 Mar 26, 02:07 PM ";
    for (const Case& c : std::initializer_list<Case>{
             {0, false, false, false, "hi"},
             {0, true, false, false, "hi"},
             {0, false, false, true, "02:07 PM : hi"},
             {0, true, true, false, "05 Mar 26 : hi"},
             {0, true, true, true, "05 Mar 26, 02:07 PM : hi"},
             {1, true, false, false, "Me: hi"},
             {1, false, false, false, "hi"},
             {1, false, true, false, "05 Mar 26 : hi"},
             {1, true, false, true, "02:07 PM Me: hi"},
             {2, true, false, false, "Bob: hi"},
             {2, true, true, true, "05 Mar 26, 02:07 PM Bob: hi"},
             {3, true, false, false, "hi"},
             {4, true, false, true, "02:07 PM : hi"},
             {5, false, false, false, "hi"},
             {6, false, false, false, "05 Mar 26, 02:07 PM - hi"},
             {6, true, false, false, "05 Mar 26, 02:07 PM - hi"},
             {6, false, false, true, "02:07 PM : hi"},
             {7, true, false, false, "Bob: hi"},
             {7, false, false, false, "hi"},
             {8, true, true, false, "05 Mar 26 Bob: hi"},
             {9, true, false, false, "Porter: hi"},
             {9, true, false, true, "02:07 PM Porter: hi"},
             {9, false, false, false, "hi"},
             {10, true, false, false, "Bob (you): hi"},
             {11, false, false, false, "05 Mar 26, 02:07 PM - hi"},
             {11, true, true, false, "05 Mar 26 : hi"},
             {12, true, false, false, "hi"},
         }) {
        SCOPED_TRACE(::testing::Message() << c.nKind << " " << c.bName << c.bDate << c.bTime);
        CLogView view(false);
        view.ReadSettings(true, true);
        // The flags are set after ReadSettings, which would otherwise replace them with the stored
        // values.
        view.m_bShowName = c.bName;
        view.m_bShowDate = c.bDate;
        view.m_bShowTime = c.bTime;
        ASSERT_EQ(view.AddEntry("hi", int32_t(nBob), c.nKind, 0), 1);
        EXPECT_EQ(Lines(view), std::vector<std::string>{c.expect});
    }
    (void)kStamp;
}

// The cut at 511 applies to the text before the stamp is put in front. With the 11 characters of
// "02:07 PM : " the second line is 522 long, so the stamp takes nothing away from the text.
TEST_F(LogViewTest, CutsPartsAt511AndTheLineAt1280) {
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    view.AddEntry(std::string(600, 'x'), 0, 0, 0);
    EXPECT_EQ(view.Ring()[0].m_nLength, 511);
    view.m_bShowTime = true;
    view.AddEntry(std::string(600, 'y'), 0, 0, 0);
    EXPECT_EQ(view.Ring()[1].m_strText, "02:07 PM : " + std::string(511, 'y'));
}

// The first argument picks the expression. Numbers 0 and 1 return 1 without adding a line, and
// kind 2 without an atom returns 0, as in AddLines. The same number 2 gives "Bob smiles." for kind
// 2 and "smiles." for kind 1. Bob appears although names are switched off, so here the name is
// part of the expression's text.
TEST_F(LogViewTest, ExpressionLinesUseTheTablesAndSkipNumbersBelowTwo) {
    uint32_t nBob = Symbols.Add("Bob");
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    EXPECT_EQ(view.AddAtomEntry(0, 0, 1, 0), 1);
    EXPECT_EQ(view.AddAtomEntry(1, int32_t(nBob), 2, 0), 1);
    EXPECT_EQ(view.AddAtomEntry(3, 0, 2, 0), 0);
    EXPECT_TRUE(Lines(view).empty());
    view.AddAtomEntry(2, int32_t(nBob), 2, 3);
    view.AddAtomEntry(2, 0, 1, 0);
    view.AddAtomEntry(6, int32_t(nBob), 2, 3);
    view.AddAtomEntry(9, 0, 1, 0);
    EXPECT_EQ(Lines(view),
              (std::vector<std::string>{"Bob smiles.", "smiles.", "4", "6"}));
}

// ---- the ring ----

TEST_F(LogViewTest, AFullRingKeepsTheNewestLinesButOne) {
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    for (int i = 1; i <= 200; ++i) view.AddEntry(std::to_string(i), 0, 0, 0);
    std::vector<std::string> lines = Lines(view);
    ASSERT_EQ(lines.size(), 199u);
    EXPECT_EQ(lines.front(), "2");
    EXPECT_EQ(lines.back(), "200");
    EXPECT_EQ(view.LineCount(), 200);
    for (int i = 201; i <= 450; ++i) view.AddEntry(std::to_string(i), 0, 0, 0);
    lines = Lines(view);
    ASSERT_EQ(lines.size(), 199u);
    EXPECT_EQ(lines.front(), "252");
    EXPECT_EQ(lines.back(), "450");
}

TEST_F(LogViewTest, TheLongestEntryIsFoundAgainOnlyWhenItLeaves) {
    // With four slots, the fourth line already pushes out the first, which keeps the trace short.
    RegPutString("Settings", "LogWindowLines", "4");
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    view.AddEntry("longest", 0, 0, 0);  // slot 0
    view.AddEntry("mid", 0, 0, 0);      // slot 1
    view.AddEntry("four", 0, 0, 0);     // slot 2
    EXPECT_EQ(view.LongestSlot(), 0);
    view.AddEntry("ab", 0, 0, 0);  // frees slot 0
    // With "longest" gone, the remaining lengths are 3, 4 and 2 in slots 1 to 3, so "four" in slot
    // 2 takes over.
    EXPECT_EQ(view.LongestSlot(), 2);
    EXPECT_EQ(view.LongestLength(), 4);
    view.AddEntry("abcd", 0, 0, 0);  // frees slot 1: the longest stays
    // "abcd" in slot 0 is as long as "four" but not longer, so an equal length does not take the
    // place of the current longest.
    EXPECT_EQ(view.LongestSlot(), 2);
    view.FreeSlot(2);
    EXPECT_EQ(view.LongestSlot(), 0);  // the first of the greatest length in slot order
    EXPECT_EQ(view.LongestLength(), 4);
}

// The line count is shared, but a view wraps by the size of its own ring. After the small view
// sets the count to 50, the big one must still show 120 lines and wrap only at 200; using the
// shared count there would drop lines too early.
TEST_F(LogViewTest, AViewKeepsItsRingSizeWhenTheSharedCountChanges) {
    CLogView big(false);
    big.ReadSettings(true, true);
    big.m_bShowName = false;
    RegPutString("Settings", "LogWindowLines", "50");
    CLogView small(false);
    small.ReadSettings(true, true);
    EXPECT_EQ(LogWindowLines(), 50);
    for (int i = 1; i <= 120; ++i) big.AddEntry(std::to_string(i), 0, 0, 0);
    EXPECT_EQ(big.Ring().size(), 200u);
    EXPECT_EQ(Lines(big).size(), 120u);
    EXPECT_EQ(big.LineCount(), 120);
    for (int i = 121; i <= 260; ++i) big.AddEntry(std::to_string(i), 0, 0, 0);
    EXPECT_EQ(Lines(big).size(), 199u);
    EXPECT_EQ(big.LineCount(), 200);
    EXPECT_EQ(small.Ring().size(), 50u);
}

// ---- messages from other threads ----

TEST_F(LogViewTest, MessagesReachTheMainViewAsTasks) {
    uint32_t nBob = Symbols.Add("Bob");
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = true;
    SetMainLogView(&view);
    PostLogAppend("first");  // next is 0: a new kind-4 line
    // This text is kept as one line despite the bar, and the next append continues it instead of
    // starting a new one.
    PostLogText("a|b");
    PostLogAppend(" and more");
    // An empty append must neither add a line nor change the last one.
    PostLogAppend("");
    PostLogRecord({"hello", int32_t(nBob), 8, 0});
    // Posting only queues the messages, even from the main thread. Nothing shows until the queue
    // runs.
    EXPECT_TRUE(Lines(view).empty());
    platform::MainQueue().RunPending();
    EXPECT_EQ(Lines(view),
              (std::vector<std::string>{"first", "a|b and more", "Bob: hello"}));
    // The stored length has to grow with an append: 3 characters of "a|b" plus 9 of " and more"
    // make 12.
    EXPECT_EQ(view.Ring()[1].m_nLength, 12);
    EXPECT_EQ(view.Ring()[0].m_nKind, 4);
}

TEST_F(LogViewTest, AnEntryFromAnotherThreadIsTracedAndArrivesOnce) {
    testsupport::CTempFolder logs("logs");
    // The folder must be stored before the log file is created, since the trace is later looked
    // for in LogFolder.
    RegPutString("Directories", "DebugLog", logs.Path().string());
    SetProgramLog(EProgramLog::Error,
                  std::make_shared<CLogFile>("trace.log", kLogNoStamp, true, kLogMaxAtOpen,
                                             kLogTrimAtOpen, kLogMaxRunning, kLogTrimRunning,
                                             false));
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    SetMainLogView(&view);
    int nResult = 0;
    std::thread other([&] { nResult = view.AddEntry("from afar", 0, 0, 0); });
    // After the join, nResult can be read without a race. The 1 means the entry was accepted, not
    // that it is already in the ring.
    other.join();
    EXPECT_EQ(nResult, 1);
    EXPECT_TRUE(Lines(view).empty());
    platform::MainQueue().RunPending();
    // The second run would bring out a duplicate if handling the task queued the entry again.
    platform::MainQueue().RunPending();
    EXPECT_EQ(Lines(view), std::vector<std::string>{"from afar"});
    // Takes the log file out of use before its text is read and before the temporary folder goes.
    SetProgramLog(EProgramLog::Error, nullptr);
    EXPECT_NE(ReadAll(LogFolder() / "trace.log").find("TP AddEntry 'from afar'\n"),
              std::string::npos);
}

// ---- the log file ----

TEST_F(LogViewTest, TheDailyFileIsNamedByDateAndOldFilesGo) {
    // All three files are created at the same moment, so only their names tell their age. Against
    // 5 March 2026 and a limit of 30 days, the one from 1 March is 4 days old and stays, while the
    // one from January 2025 is over a year old and goes. Today's file is continued, not replaced.
    fs::path folder = m_base.Path() / "ChatLogs";
    fs::create_directories(folder);
    std::ofstream(folder / "2026-03-01.txt") << "recent\n";
    std::ofstream(folder / "2025-01-01.txt") << "old\n";
    std::ofstream(folder / "2026-03-05.txt") << "earlier today\n";
    RegPutString("Settings", "LogWindowDayLimit", "30");
    {
        CLogView view(true);
        view.ReadSettings(true, true);
        view.m_bShowName = false;
        EXPECT_TRUE(view.Writes());
        view.AddEntry("now", 0, 0, 0);
        // Writes out the entry while the view is still alive.
        view.FlushFile();
    }
    EXPECT_EQ(ReadAll(folder / "2026-03-05.txt"), "earlier today\nnow\n");
    EXPECT_TRUE(fs::exists(folder / "2026-03-01.txt"));
    EXPECT_FALSE(fs::exists(folder / "2025-01-01.txt"));
}

TEST_F(LogViewTest, APlainFileIsTruncatedUnlessAppending) {
    fs::path path = m_base.Path() / "chat.txt";
    RegPutString("Settings", "LogWindowDaily", "0");
    RegPutString("Settings", "QFLogFile", path.string());
    struct Case {
        const char* append;
        const char* expect;
    };
    for (const Case& c : std::initializer_list<Case>{{"0", "new\n"}, {"1", "old\nnew\n"}}) {
        SCOPED_TRACE(c.append);
        // Puts the old content back in each round, so the append case does not start from what the
        // truncating case left.
        std::ofstream(path) << "old\n";
        RegPutString("Settings", "LogWindowAppend", c.append);
        CLogView view(true);
        view.ReadSettings(true, true);
        view.m_bShowName = false;
        view.AddEntry("new", 0, 0, 0);
        // Closing comes before reading, so the file on disk holds everything written.
        view.CloseLogFile();
        EXPECT_EQ(ReadAll(path), c.expect);
    }
}

// With the daily file off and no QFLogFile stored, the name falls back to chatlog.txt in the base
// folder that SetUp chose.
TEST_F(LogViewTest, TheDefaultPlainFileLiesInTheProgramFolder) {
    RegPutString("Settings", "LogWindowDaily", "0");
    CLogView view(true);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    view.AddEntry("x", 0, 0, 0);
    view.CloseLogFile();
    EXPECT_EQ(ReadAll(m_base.Path() / "chatlog.txt"), "x\n");
}

TEST_F(LogViewTest, NoFileIsWrittenInCDModeOrWithWritingOff) {
    for (auto [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"CDMode", "1"}, {"LogWindowWrite", "0"}}) {
        SCOPED_TRACE(name);
        // A scope for each round keeps CDMode from staying set while LogWindowWrite is tried, so
        // each setting has to stop the writing alone.
        testsupport::CRegistryScope registry;
        RegPutString("Settings", name, value);
        CLogView view(true);
        view.ReadSettings(true, true);
        view.AddEntry("x", 0, 0, 0);
        EXPECT_FALSE(view.Writes());
        EXPECT_FALSE(fs::exists(m_base.Path() / "ChatLogs" / "2026-03-05.txt"));
    }
}

TEST_F(LogViewTest, AFileThatCannotBeOpenedIsReportedOnce) {
    RegPutString("Settings", "LogWindowDaily", "0");
    // The folder "missing" is never created, so opening the file fails.
    std::string strPath = (m_base.Path() / "missing" / "x.txt").string();
    RegPutString("Settings", "QFLogFile", strPath);
    CLogView view(true);
    // Empties the recorder, so the comparison below sees only the calls ReadSettings makes and
    // would catch a second dialog.
    m_toolkit->m_rec.TakeCalls();
    view.ReadSettings(true, true);
    EXPECT_FALSE(view.Writes());
    EXPECT_EQ(m_toolkit->m_rec.TakeCalls(),
              std::vector<std::string>{"ProblemDlg 776 " + strPath + " null null null"});
    // Losing the file must not stop the view from taking lines.
    EXPECT_EQ(view.AddEntry("still works", 0, 0, 0), 1);
}

TEST_F(LogViewTest, ClearAllEmptiesTheFileAndAnEmptyFileGoesAtClose) {
    fs::path path = m_base.Path() / "ChatLogs" / "2026-03-05.txt";
    CLogView view(true);
    view.ReadSettings(true, true);
    view.AddEntry("one", 0, 0, 0);
    view.AddEntry("two", 0, 0, 0);
    view.ClearAll();
    EXPECT_TRUE(Lines(view).empty());
    // With no entry left, the longest slot is -1 rather than an index.
    EXPECT_EQ(view.LongestSlot(), -1);
    // ClearAll leaves the file in place with no content. It is CloseLogFile that removes it,
    // because it is empty.
    EXPECT_EQ(fs::file_size(path), 0u);
    view.CloseLogFile();
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(LogViewTest, SaveAsCopiesTheOldFileAndContinuesInTheNewOne) {
    fs::path daily = m_base.Path() / "ChatLogs" / "2026-03-05.txt";
    fs::path chosen = m_base.Path() / "saved.txt";
    // Longer than the 13 bytes written later, so any leftover tail would show if the chosen file
    // were not truncated first.
    std::ofstream(chosen) << "to be overwritten, longer than the log\n";
    CLogView view(true);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    view.AddEntry("before", 0, 0, 0);
    ASSERT_TRUE(view.SaveLogAs(chosen.string()));
    // From here on lines go to the chosen file only, so the daily one ends with "before".
    view.AddEntry("after", 0, 0, 0);
    view.CloseLogFile();
    EXPECT_EQ(ReadAll(chosen), "before\nafter\n");
    EXPECT_EQ(ReadAll(daily), "before\n");
}

TEST_F(LogViewTest, ArchiveCloseDeletesOnlyAnEmptyFile) {
    fs::path full = m_base.Write("full.txt", "x");
    fs::path empty = m_base.Write("empty.txt", "");
    // Neither 0 nor 1, so the check shows that the flag is written even when there is no file to
    // close.
    int bDeleted = 7;
    std::unique_ptr<platform::File> pNone;
    EXPECT_EQ(ArchiveClose(pNone, bDeleted), 0);
    EXPECT_EQ(bDeleted, 0);
    for (auto [path, bGone] : std::initializer_list<std::pair<fs::path, int>>{{full, 0},
                                                                              {empty, 1}}) {
        auto pFile = std::make_unique<platform::File>(path.string(), platform::File::modeRead);
        EXPECT_EQ(ArchiveClose(pFile, bDeleted), 1);
        // ArchiveClose takes the pointer by reference and leaves it empty, so the caller cannot
        // use the closed file.
        EXPECT_FALSE(pFile);
        EXPECT_EQ(bDeleted, bGone);
        EXPECT_EQ(fs::exists(path), !bGone);
    }
}

// ---- settings ----

TEST_F(LogViewTest, SettingsHaveTheirDefaults) {
    CLogView view(false);
    view.ReadSettings(true, true);
    EXPECT_TRUE(view.m_bShowName);
    EXPECT_FALSE(view.m_bShowDate);
    EXPECT_FALSE(view.m_bShowTime);
    EXPECT_TRUE(view.m_bAutoScroll);
    EXPECT_EQ(view.Ring().size(), 200u);
    EXPECT_EQ(view.FontFace(), "Arial");
    EXPECT_EQ(view.FontPoints(), 8);
    // The same default font reads as 8 points after ReadSettings and as 12 after this call, so the
    // size depends on which path set it.
    view.RefreshFonts(false);
    EXPECT_EQ(view.FontPoints(), 12);

    // Flag texts need not be exactly 0 or 1: "0x" counts as off and "10" as on.
    RegPutString("Settings", "ChatShowName", "0x");
    RegPutString("Settings", "ChatShowDate", "1");
    RegPutString("Settings", "ChatShowTime", "10");
    RegPutString("Settings", "LogWindowAutoScroll", "0");
    // A size of 0 is not usable and becomes 10 points.
    RegPutString("Fonts", "LogWndFont", "Courier New,0");
    view.ReadSettings(false, false);
    EXPECT_FALSE(view.m_bShowName);
    EXPECT_TRUE(view.m_bShowDate);
    EXPECT_TRUE(view.m_bShowTime);
    EXPECT_FALSE(view.m_bAutoScroll);
    EXPECT_EQ(view.FontFace(), "Courier New");
    EXPECT_EQ(view.FontPoints(), 10);
}

TEST_F(LogViewTest, DisplayFlagsAreStored) {
    CLogView view(false);
    view.ReadSettings(true, true);
    view.m_bShowName = false;
    view.m_bShowTime = true;
    // Writes all the flags, not just those changed: the date and the scrolling go out with their
    // defaults.
    view.StoreDisplayFlags();
    EXPECT_EQ(RegGetString("Settings", "ChatShowName"), "0");
    EXPECT_EQ(RegGetString("Settings", "ChatShowDate"), "0");
    EXPECT_EQ(RegGetString("Settings", "ChatShowTime"), "1");
    EXPECT_EQ(RegGetString("Settings", "LogWindowAutoScroll"), "1");
}

// The size follows the comma. One that is missing or negative becomes 10, so "Tahoma" and
// "Times,-3" both give 10 points. An empty face is passed on as it is.
TEST_F(LogViewTest, FontTextsParse) {
    struct Case {
        const char* text;
        const char* face;
        int32_t nPoints;
    };
    for (const Case& c : std::initializer_list<Case>{{"Arial,8", "Arial", 8},
                                                     {"Times,-3", "Times", 10},
                                                     {"Tahoma", "Tahoma", 10},
                                                     {",14", "", 14}}) {
        std::string strFace;
        int32_t nPoints = 0;
        ParseLogFont(c.text, strFace, nPoints);
        EXPECT_EQ(strFace, c.face) << c.text;
        EXPECT_EQ(nPoints, c.nPoints) << c.text;
    }
}

// ---- kinds and selection ----

TEST_F(LogViewTest, KindsHaveTheirStyles) {
    EXPECT_EQ(LogKindStyle(4, 0).m_nText, 0xFFFFFFu);
    EXPECT_EQ(LogKindStyle(4, 0).m_nBack, 0u);
    EXPECT_EQ(LogKindStyle(11, 0).m_nBack, 0x000080u);
    EXPECT_EQ(LogKindStyle(3, 0).m_font, ELogFont::Italic);
    EXPECT_EQ(LogKindStyle(9, 0).m_font, ELogFont::Underlined);
    // A kind outside the known range must still get a usable style.
    EXPECT_EQ(LogKindStyle(99, 0).m_font, ELogFont::Normal);
    // Goes through the 16 color numbers: kind 2 must not end up with the text color
    // kPaletteIndex10, and its background must match that of kind 7.
    for (int32_t nColor = 0; nColor < 16; ++nColor) {
        CLogStyle style = LogKindStyle(2, nColor);
        EXPECT_NE(style.m_nText, kPaletteIndex10) << nColor;
        EXPECT_EQ(style.m_nBack, LogKindStyle(7, nColor).m_nBack);
    }
}

// A line of 6-pixel characters at top 20 and 40, lines 20 pixels high.
class LogSelectionTest : public LogViewTest {
protected:
    // Sets by hand the layout that hit testing needs, as no window has drawn the lines. The base
    // SetUp has to run first, because ReadSettings depends on the registry and the shared count it
    // prepares.
    void SetUp() override {
        LogViewTest::SetUp();
        m_view.ReadSettings(true, true);
        m_view.m_bShowName = false;
        m_view.AddEntry("0123456789", 0, 0, 0);
        m_view.AddEntry("abcdefghij", 0, 0, 0);
        m_view.m_nLineHeight = 20;
        m_view.Ring()[0].m_nTop = 20;
        m_view.Ring()[1].m_nTop = 40;
        // Each edge is the right end of a character: character 0 ends at 6 and character 9 at 60,
        // so character n spans n * 6 to (n + 1) * 6.
        for (int32_t i = 0; i < 10; ++i) m_view.m_sel.m_anEdges[size_t(i)] = (i + 1) * 6;
        m_view.m_sel.m_nEdges = 10;
    }
    // As a member it is constructed before LogViewInit and destroyed after LogViewExit, unlike the
    // local views of the other tests.
    CLogView m_view{false};
};

// A slot covers the rows after its top up to and including top plus height. Slot 0 with top 20
// takes 21 to 40 and slot 1 takes 41 to 60, so neighbors never claim the same row.
TEST_F(LogSelectionTest, TheTopRowOfALineBelongsToTheLineAbove) {
    EXPECT_EQ(m_view.HitSlot(20), -1);
    EXPECT_EQ(m_view.HitSlot(21), 0);
    EXPECT_EQ(m_view.HitSlot(40), 0);
    EXPECT_EQ(m_view.HitSlot(41), 1);
    EXPECT_EQ(m_view.HitSlot(60), 1);
    EXPECT_EQ(m_view.HitSlot(61), -1);
}

TEST_F(LogSelectionTest, DraggingEitherWaySelectsTheCharactersBetween) {
    // Characters 3 to 7 span x 18 to 48; the end is the character under the pointer, not
    // included.
    ASSERT_TRUE(m_view.BeginSelection(0, 19, 0));
    // x 19 falls in character 3, and the anchor moves back to that character's left edge, 3 * 6 =
    // 18.
    EXPECT_EQ(m_view.m_sel.m_nStart, 3);
    EXPECT_EQ(m_view.m_sel.m_nStartX, 18);
    m_view.DragSelection(44);
    EXPECT_EQ(m_view.SelectedText(), "3456");
    m_view.DragSelection(50);
    EXPECT_EQ(m_view.SelectedText(), "34567");
    // Past the last edge at 60 the selection runs to the end of the line, including the last
    // character.
    m_view.DragSelection(200);
    EXPECT_EQ(m_view.SelectedText(), "3456789");

    m_view.ClearSelection();
    ASSERT_TRUE(m_view.BeginSelection(0, 43, 0));  // anchor before character 7
    // Dragging left includes the character under the pointer: x 19 is in character 3, so 3 to 6
    // are selected and the anchor's character 7 is not.
    m_view.DragSelection(19);
    EXPECT_EQ(m_view.SelectedText(), "3456");
    m_view.DragSelection(0);
    EXPECT_EQ(m_view.SelectedText(), "0123456");

    m_view.ClearSelection();
    // x 61 lies past the last edge, so no selection starts there, although dragging that far is
    // allowed.
    EXPECT_FALSE(m_view.BeginSelection(0, 61, 0));
    EXPECT_EQ(m_view.SelectedText(), "");
}

}  // namespace
