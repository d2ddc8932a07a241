/*
 * Checks how errors become message boxes, trace lines and return values. A test sets global flags
 * such as ShowInternal, BoxesForced, ZombieMode and ExitSystem, calls one reporting function and
 * then compares the recorded boxes, the captured trace and the result. The boxes go to a fake
 * toolkit that hands back prepared answers, so what follows an answer can be tested too. As the
 * flags and the box list are shared by the rows of a table, each loop sets or clears what it
 * depends on before the call. The last parts cover exception names, texts from a resource pack and
 * wide text conversion.
 */
#include "base/errors/ErrorReport.h"

#include <gtest/gtest.h>

#include <csignal>

#include "base/text/WideText.h"
#include "base/testing/ScriptPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/process/LastError.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"

namespace {

using namespace reporttest;

using ErrorReportTest = ReportTest;

// ---- AppMessageBox ----

TEST_F(ErrorReportTest, AppMessageBoxDecisionTable) {
    // Neither value can be mistaken for a real one in the table: the box answers are positive, and
    // the types of the boxes shown are not zero.
    constexpr int kRaise = -1;
    constexpr uint32_t kNoBox = 0;
    struct Case {
        const char* pszText;
        const char* pszFile;
        bool bShowInternal;
        bool bForced;
        int nAnswer;  // what the box answers
        const char* pszCaption;
        const char* pszBoxText;
        uint32_t nType;  // kNoBox: none shown
        int nResult;     // kRaise: the fatal program exception
    };
    const char* pszFile = "C:\\src\\Ovutil.cpp";
    // A leading '?' gives the caption "Information" and ':' gives "Warning"; otherwise the caption
    // names the file without its folders, and the line. A '.' next asks for an OK box in place of
    // abort, retry and ignore. These marks are cut from the text, so "?.info" shows "info". With
    // neither ShowInternal nor BoxesForced there is no box: a text with the dot returns IDABORT
    // and one without it raises. Answering IDABORT in a box raises as well.
    for (const Case& c : std::initializer_list<Case>{
             {".point", pszFile, true, false, IDOK, "Error in Ovutil.cpp(10)", "point", kAppOkBox, IDOK},
             {".point", pszFile, false, true, IDOK, "Error in Ovutil.cpp(10)", "point", kAppOkBox, IDOK},
             {".point", pszFile, false, false, IDOK, nullptr, nullptr, kNoBox, IDABORT},
             {"?.info", pszFile, true, false, IDOK, "Information", "info", kAppOkBox, IDOK},
             {":.warn", pszFile, true, false, IDOK, "Warning", "warn", kAppOkBox, IDOK},
             {"?.info", pszFile, false, false, IDOK, nullptr, nullptr, kNoBox, IDABORT},
             {"?ask", pszFile, true, false, IDRETRY, "Information", "ask", kAppAbortRetryIgnoreBox, IDRETRY},
             {":warn", pszFile, false, true, IDIGNORE, "Warning", "warn", kAppAbortRetryIgnoreBox, IDIGNORE},
             {"plain", pszFile, true, false, IDIGNORE, "Error in Ovutil.cpp(10)", "plain", kAppAbortRetryIgnoreBox, IDIGNORE},
             {"plain", nullptr, true, false, IDRETRY, "Error", "plain", kAppAbortRetryIgnoreBox, IDRETRY},
             {"plain", pszFile, true, false, IDABORT, "Error in Ovutil.cpp(10)", "plain", kAppAbortRetryIgnoreBox, kRaise},
             {"plain", pszFile, false, true, IDABORT, "Error in Ovutil.cpp(10)", "plain", kAppAbortRetryIgnoreBox, kRaise},
             {"plain", pszFile, false, false, IDOK, nullptr, nullptr, kNoBox, kRaise},
             {"?ask", pszFile, false, false, IDOK, nullptr, nullptr, kNoBox, kRaise}}) {
        SCOPED_TRACE(std::string(c.pszText) + " internal " + std::to_string(c.bShowInternal) +
                     " forced " + std::to_string(c.bForced) + " answer " +
                     std::to_string(c.nAnswer));
        m_boxes.clear();
        RecordBoxes({c.nAnswer});
        ShowInternal = c.bShowInternal;
        BoxesForced = c.bForced;
        if (c.nResult == kRaise) {
            try {
                AppMessageBox(c.pszText, c.pszFile, 10);
                ADD_FAILURE() << "no exception";
            } catch (const CFatalAppException& e) {
                EXPECT_EQ(e.Code(), 0xE06D7361u);
                EXPECT_STREQ(e.File(), "Ovutil");
                EXPECT_EQ(e.Line(), 1547);
            }
        } else {
            EXPECT_EQ(AppMessageBox(c.pszText, c.pszFile, 10), c.nResult);
        }
        // Checked after both branches, since a row that raises may have shown its box first, as
        // with "plain" answered by IDABORT.
        if (c.nType == kNoBox) {
            EXPECT_TRUE(m_boxes.empty());
            continue;
        }
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].strCaption, c.pszCaption);
        EXPECT_EQ(m_boxes[0].strText, c.pszBoxText);
        EXPECT_EQ(m_boxes[0].nType, c.nType);
    }
}

TEST_F(ErrorReportTest, AppMessageBoxTracesRunsTheScriptHookAndAddsTheCallStackSummary) {
    CaptureTrace();
    RecordBoxes();
    ShowInternal = 1;
    int nLogAll = 0;
    auto script = std::make_shared<basetest::CScriptPortFake>();
    script->m_fnLogAll = [&] { ++nLogAll; };
    CScopedPort<IScriptPort> guard(&InstallScriptPort, script);
    size_t nRoom = 0;
    // The script gets the text with its leading dot, and the number of characters left for its
    // summary. It returns more than fits, so that the cut is tested as well.
    script->m_fnAnalyzeCallStack = [&](const char* pszText, size_t nGiven) {
        EXPECT_STREQ(pszText, ".bad value");
        nRoom = nGiven;
        return std::string(" [main: Foo(3)]") + std::string(400, '!');
    };
    EXPECT_EQ(AppMessageBox(".bad value", "/src/base/Registry.cpp", 42), IDOK);
    const std::string strCaption = "Error in Registry.cpp(42)";
    // The caption may have 383 characters in all. "Error in Registry.cpp(42)" takes 25 and "
    // [main: Foo(3)]" takes 15, so 343 of the 400 exclamation marks remain. The room announced to
    // the script is 383 - 25 = 358, which is the same 15 + 343.
    const std::string strFull = strCaption + " [main: Foo(3)]" + std::string(383 - 15 - 25, '!');
    EXPECT_EQ(nRoom, 383u - strCaption.size());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strCaption, strFull);
    EXPECT_EQ(nLogAll, 1);
    // The trace line carries the caption as cut, with the summary, but the text without its dot.
    EXPECT_EQ(Trace(), strFull + ": bad value\n");
}

TEST_F(ErrorReportTest, ZombieModeAnswersYesSoNothingIsRaised) {
    CaptureTrace();
    RecordBoxes();
    int nBeeps = 0;
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnBeep, [&] { ++nBeeps; });
    ShowInternal = 1;
    ZombieMode = 1;
    // ShowInternal alone would show a box here. Zombie mode beeps instead and answers IDYES, which
    // isn't an abort, so no exception follows. The trace then has two lines, one for the error
    // itself and one for the box that wasn't shown.
    EXPECT_EQ(AppMessageBox("plain", "Sys", 5), IDYES);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(nBeeps, 1);
    EXPECT_EQ(Trace(), "Error in Sys(5): plain\nMessageBox(): Caption: Error in Sys(5) Text: plain\n");
}

// ---- ShowMessageBox and the frame timer ----

TEST_F(ErrorReportTest, ShowMessageBoxStopsTheFrameTimerMeanwhile) {
    std::vector<int> ticks;
    bool bRunning = true;
    // The fake remembers the last switch, so that code asking whether the timer runs sees the
    // effect of its own stop.
    m_shell.Set(&basetest::CShellPortFake::m_fnSetMainTick, [&](int nOn) {
        ticks.push_back(nOn);
        bRunning = nOn != 0;
        return 1;
    });
    m_shell.Set(&basetest::CShellPortFake::m_fnMainTickRunning, [&] { return bRunning; });
    RecordBoxes({IDNO});
    bool bAllowedDuringBox = true;
    // The flag is sampled while the box is open; once QuestionBox returns it is true again and
    // would show nothing.
    m_toolkit.Set(&basetest::CToolkitPortFake::m_fnMessageBox,
                  [&](const std::string&, const std::string&, uint32_t) {
                      bAllowedDuringBox = MainTimerAllowed;
                      return IDNO;
                  });
    EXPECT_EQ(QuestionBox("Sure?"), IDNO);
    EXPECT_FALSE(bAllowedDuringBox);
    EXPECT_TRUE(MainTimerAllowed);
    EXPECT_EQ(ticks, (std::vector<int>{0, 1}));

    // While the program exits the timer stays off.
    ticks.clear();
    // The timer was started again by the first box, so this one has something to stop. The list
    // then holds only the 0: the restart is left out and the flag stays false.
    ExitSystem = 1;
    ShowMessageBox("t", "c", MB_OK);
    EXPECT_EQ(ticks, (std::vector<int>{0}));
    EXPECT_FALSE(MainTimerAllowed);
}

TEST_F(ErrorReportTest, BoxesNeedTheMainViewAndNoZombieMode) {
    CaptureTrace();
    RecordBoxes();
    struct Case { uintptr_t nView; uint32_t nZombie; bool bShown; };
    // The three rows are a shown box, no main view, and a view in zombie mode. A box that can't be
    // shown answers IDYES and is traced instead, while the shown one returns the recorded IDOK and
    // leaves no trace; hence two lines at the end.
    for (auto [nView, nZombie, bShown] : std::initializer_list<Case>{
             {1, 0, true}, {0, 0, false}, {1, 1, false}}) {
        SCOPED_TRACE(nView * 10 + nZombie);
        m_boxes.clear();
        MainViewWindow = nView;
        ZombieMode = nZombie;
        int nAnswer = QuestionBox("Go on?");
        EXPECT_EQ(m_boxes.size(), bShown ? 1u : 0u);
        EXPECT_EQ(nAnswer, bShown ? IDOK : IDYES);
        if (bShown) {
            EXPECT_EQ(m_boxes[0].strCaption, "Question");
            EXPECT_EQ(m_boxes[0].nType, 0x12024u);
        }
    }
    EXPECT_EQ(Trace(), "MessageBox(): Caption: Question Text: Go on?\n"
                       "MessageBox(): Caption: Question Text: Go on?\n");
}

// ---- file and storage errors ----

TEST_F(ErrorReportTest, AppErrorBoxTexts) {
    struct Case { const char* pszName; uint32_t nError; uint32_t nLastError; bool bOkOnly; const char* pszText; };
    // A given error number is used as it is; zero falls back to the last system error, as in the
    // second row, where 5 comes from there. If both are zero, the text is "File Error". Without a
    // name its line is left out, and the unknown number 7777 is shown with no message after it.
    for (const Case& c : std::initializer_list<Case>{
             {"a.txt", 2, 0, false, "a.txt:\n2:\nThe file was not found."},
             {"a.txt", 0, 5, true, "a.txt:\n5:\nAccess is denied."},
             {nullptr, 0, 0, false, "File Error"},
             {nullptr, 7777, 0, false, "7777:\n"}}) {
        SCOPED_TRACE(c.pszText);
        m_boxes.clear();
        RecordBoxes({c.bOkOnly ? IDOK : IDIGNORE});
        // Cleared for each row because AppErrorBox sets the flag and leaves it set. That is also
        // how the box appears without ShowInternal.
        BoxesForced = false;
        platform::SetLastError(c.nLastError);
        EXPECT_EQ(AppErrorBox(c.pszName, "Tool", 7, c.nError, c.bOkOnly), c.bOkOnly ? IDOK : IDIGNORE);
        EXPECT_TRUE(BoxesForced);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].strText, c.pszText);
        EXPECT_EQ(m_boxes[0].strCaption, "Error in Tool(7)");
        EXPECT_EQ(m_boxes[0].nType, c.bOkOnly ? kAppOkBox : kAppAbortRetryIgnoreBox);
    }
    platform::SetLastError(0);
}

TEST_F(ErrorReportTest, StgErrorTexts) {
    struct Case { uint32_t nCode; const char* pszName; const char* pszText; };
    // Only the code 0x800300FC looks at the name, so the "x" beside 0x80030070 doesn't show. It
    // reports one forbidden character, and not by position: "a!b/c" names '/' although '!' stands
    // before it. A name without such characters is reported with its length, here 41. Codes not in
    // the list are printed in hex.
    for (const Case& c : std::initializer_list<Case>{
             {0x80030002, nullptr, "File not found"},
             {0x80030070, "x", "There is insufficient disk space to complete operation"},
             {0x800300FB, nullptr, "The file is not a valid compound file"},
             {0x800300FF, nullptr, "Unsupported value(s) specified in grfMode"},
             {0x80030108, nullptr, "Illegal operation called on object with extant marshallings"},
             {0x00030200, nullptr, "The underlying file was converted to compound file format"},
             {0x800300FC, "a:b", "Invalid name (contains ':')"},
             {0x800300FC, "a!b/c", "Invalid name (contains '/')"},
             {0x800300FC, "a\\b", "Invalid name (contains '\\')"},
             {0x800300FC, "a name that is far too long for a storage", "Invalid name (41 is too long)"},
             {0x800300FC, nullptr, "No name given"},
             {0x80031234, nullptr, "Unknown error 0x80031234"}}) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(StgErrorText(c.nCode, c.pszName), c.pszText);
    }
}

TEST_F(ErrorReportTest, StgErrorBoxReportsFailuresOnly) {
    RecordBoxes({IDIGNORE, IDOK});
    // Zero and 0x00030200 have the top bit clear, which marks success in a storage result code, so
    // both return 1 with no box and without setting BoxesForced.
    EXPECT_EQ(StgErrorBox(0, "s", "Stg", 1, true), 1);
    EXPECT_EQ(StgErrorBox(0x00030200, "s", "Stg", 1, true), 1);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(BoxesForced);

    // A failure returns 0 whatever the box answers, here IDIGNORE and then IDOK. The last argument
    // works the opposite way to that of AppErrorBox: true gives the box with abort, retry and
    // ignore, and false the OK box.
    EXPECT_EQ(StgErrorBox(0x800300FC, "a:b", "C:\\x\\Stg.cpp", 12, true), 0);
    EXPECT_TRUE(BoxesForced);
    EXPECT_EQ(StgErrorBox(0x80030005, nullptr, "Stg", 13, false), 0);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].strText, "Storage 'a:b':\nInvalid name (contains ':')");
    EXPECT_EQ(m_boxes[0].strCaption, "Error in Stg.cpp(12)");
    EXPECT_EQ(m_boxes[0].nType, kAppAbortRetryIgnoreBox);
    EXPECT_EQ(m_boxes[1].strText, "Storage:\nAccess denied");
    EXPECT_EQ(m_boxes[1].nType, kAppOkBox);
}

TEST(ValidNameText, Rules) {
    struct Case { const char* pszName; bool bValid; };
    for (auto [pszName, bValid] : std::initializer_list<Case>{
             {"Stream", true}, {"", false}, {nullptr, false}, {"a/b", false}, {"a\\b", false},
             {"a:b", false}, {"a!b", false}, {"0123456789012345678901234567890", true},
             {"01234567890123456789012345678901", false}, {"\x05" "Summary", true}}) {
        SCOPED_TRACE(pszName ? pszName : "null");
        EXPECT_EQ(IsValidNameText(pszName), bValid);
    }
}

// ---- exception names ----

TEST(ExceptionNames, Table) {
    struct Case { uint32_t nCode; uintptr_t nParam0; const char* pszName; };
    // For 0xC0000005 the first parameter chooses the name: 0 is a read and 1 a write. The two
    // illegal instruction codes share one name, and a code outside the table gets "UNKNOWN
    // Exception" rather than null.
    for (auto [nCode, nParam0, pszName] : std::initializer_list<Case>{
             {0x80000001, 0, "GUARD PAGE VIOLATION"},
             {0x80000003, 0, "BREAKPOINT"},
             {0xC0000005, 0, "ACCESS VIOLATION ON READ FROM"},
             {0xC0000005, 1, "ACCESS VIOLATION ON WRITE TO"},
             {0xC000001D, 0, "ILLEGAL INSTRUCTION"},
             {0xC000001E, 0, "ILLEGAL INSTRUCTION"},
             {0xC000008E, 0, "FLOAT DIVIDE BY ZERO"},
             {0xC0000094, 0, "INTEGER DIVIDE BY ZERO"},
             {0xC0000095, 0, "INTEGER_OVERFLOW"},
             {0xC00000FD, 0, "STACK OVERFLOW"},
             {0xC000013A, 0, "CONTROL C EXIT"},
             {0xE06D7360, 0, "velto C++ Exception"},
             {0xE06D7361, 0, "velto Exception"},
             {0xE06D7362, 0, "TROLM Exception"},
             {0xE06D7363, 0, "C++ Exception"},
             {0x12345678, 0, "UNKNOWN Exception"}}) {
        SCOPED_TRACE(pszName);
        CExceptionRecord record;
        record.m_nCode = nCode;
        record.m_nParams = 2;
        record.m_aParams[0] = nParam0;
        EXPECT_STREQ(ExceptionName(record), pszName);
    }
}

TEST(ExceptionNames, BufferNamesTheAddressOfAnAccessViolation) {
    CExceptionRecord record;
    record.m_nCode = 0xC0000005;
    record.m_nParams = 2;
    record.m_aParams[0] = 1;
    record.m_aParams[1] = 16;
    char buf[80];
    // The returned name is the plain one; only the buffer gets the details. The address comes from
    // the second parameter, 16 printed as 0x10, and the code follows in brackets.
    EXPECT_STREQ(ExceptionName(record, buf, sizeof buf), "ACCESS VIOLATION ON WRITE TO");
    EXPECT_STREQ(buf, "ACCESS VIOLATION ON WRITE TO 0x10 (0xc0000005)");
    // The parameters are still set from before, so this shows that the address is added for access
    // violations only.
    record.m_nCode = 0xC00000FD;
    ExceptionName(record, buf, sizeof buf);
    EXPECT_STREQ(buf, "STACK OVERFLOW (0xc00000fd)");
    record.m_nCode = 0x1234;
    // A size of 12 leaves 11 characters and the closing zero, so the text is cut within the name.
    ExceptionName(record, buf, 12);
    EXPECT_STREQ(buf, "UNKNOWN Exc");
}

// ---- the error family ----

class ErrorFamilyTest : public ReportTest {
protected:
    // The base folder has to be set and the strings written before the pack is loaded from there.
    // Number 4999 is left out on purpose, as the tests need one without a string.
    void SetUp() override {
        ReportTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
        m_base.Write("res/en/strings.txt",
                     "5001\tCannot open %s\n"
                     "5002\t%s and %s\n"
                     "5003\tNumber %d\n"
                     "5004\tWrong kind %d\n"
                     "5005\tToo many %s %s %s\n"
                     "5006\tPlain text\n"
                     "5007\tWrites %n\n");
        std::string strError;
        ASSERT_TRUE(platform::LoadResourcePack("en", &strError)) << strError;
        CaptureTrace();
        RecordBoxes();
    }
    // Undone in reverse, with the base class last. The folder itself is a member and goes away
    // after this, when nothing points to it any more.
    void TearDown() override {
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        ReportTest::TearDown();
    }
    testsupport::CTempFolder m_base{"base"};
};

TEST_F(ErrorFamilyTest, TraceLinesBoxTextsAndCaptions) {
    struct Case {
        std::function<int()> fnReport;
        const char* pszTrace;
        const char* pszText;
        const char* pszCaption;
    };
    const char* pszError = "Tessarand encountered an Error";
    // Each row reports once and expects one trace line and one box. The AppError functions put the
    // file and line above the text, while the others show the text alone under a plain caption.
    // Where the number has no string, or the string doesn't suit the arguments, the text becomes
    // the code followed by the arguments. So 5003 with 77 gives "Number 77", but 5001, which wants
    // a string, gives "Error code 5001 with 1".
    for (const Case& c : std::vector<Case>{
             {[] { return AppError("Registry", 12, 5006); }, "AppError Registry 12 5006\n",
              "File Registry, Line 12\nPlain text", pszError},
             {[] { return AppError("Registry", 12, 4999); }, "AppError Registry 12 4999\n",
              "File Registry, Line 12, Error code 4999", pszError},
             {[] { return AppErrorStr("Cmap", 3, "no map"); }, "AppError Cmap 3 no map\n",
              "File Cmap, Line 3\nno map", pszError},
             {[] { return ErrorCode(5006); }, "ErrorCode 5006\n", "Plain text", "Tessarand"},
             {[] { return ErrorCode(4999); }, "ErrorCode 4999\n", "Error code 4999", "Tessarand"},
             {[] { return ErrorStr("a.bmp", 5001); }, "ErrorStr a.bmp 5001\n", "Cannot open a.bmp", "Tessarand"},
             {[] { return ErrorStr("a.bmp", 4999); }, "ErrorStr a.bmp 4999\n", "Error code 4999 with a.bmp", "Tessarand"},
             {[] { return ErrorStr2("x", "y", 5002); }, "ErrorStr2 x y 5002\n", "x and y", "Tessarand"},
             {[] { return ErrorStr2("x", "y", 4999); }, "ErrorStr2 x y 4999\n", "Error code 4999 with x y", "Tessarand"},
             {[] { return ErrorNum(77, 5003); }, "ErrorNum 77 5003\n", "Number 77", "Tessarand"},
             {[] { return ErrorNum(77, 4999); }, "ErrorNum 77 4999\n", "Error code 4999 with 77", "Tessarand"},
             // A string whose conversions do not match the arguments is not used as a format.
             {[] { return ErrorStr("a.bmp", 5004); }, "ErrorStr a.bmp 5004\n", "Error code 5004 with a.bmp", "Tessarand"},
             {[] { return ErrorStr2("x", "y", 5005); }, "ErrorStr2 x y 5005\n", "Error code 5005 with x y", "Tessarand"},
             {[] { return ErrorNum(1, 5007); }, "ErrorNum 1 5007\n", "Error code 5007 with 1", "Tessarand"},
             {[] { return ErrorNum(1, 5001); }, "ErrorNum 1 5001\n", "Error code 5001 with 1", "Tessarand"}}) {
        SCOPED_TRACE(c.pszTrace);
        m_boxes.clear();
        // Moves the start of the captured trace to the present end of the file, so that Trace()
        // returns only what this row writes.
        m_nTraceStart = ReadFile(TracePath()).size();
        c.fnReport();
        EXPECT_EQ(Trace(), c.pszTrace);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].strText, c.pszText);
        EXPECT_EQ(m_boxes[0].strCaption, c.pszCaption);
        EXPECT_EQ(m_boxes[0].nType, kErrorBox);
    }
}

TEST_F(ErrorFamilyTest, BoxTextsAreCutAt519Characters) {
    std::string strLong(600, 'z');
    AppErrorStr("F", 1, strLong.c_str());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "File F, Line 1\n" + std::string(519 - 15, 'z'));
}

TEST_F(ErrorFamilyTest, NoBoxInZombieMode) {
    ZombieMode = 1;
    // The call returns 0, and the trace has the error's own line but none for the missing box,
    // unlike QuestionBox in zombie mode.
    EXPECT_EQ(ErrorCode(5006), 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Trace(), "ErrorCode 5006\n");
}

TEST_F(ErrorFamilyTest, FatalAppErrorShowsItsBox) {
    // Its abort is tested by crash_test; here SIGABRT is ignored so that the box can be seen.
    auto fnPrevious = std::signal(SIGABRT, SIG_IGN);
    // This returns only because the signal is raised and ignored; std::abort would end the process
    // even so.
    FatalAppError("OVSys", 9, 5006);
    // Put back before the checks, since a failing ASSERT leaves the test at once and the signal
    // would stay ignored for later tests.
    std::signal(SIGABRT, fnPrevious);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].strText, "File OVSys, Line 9\nPlain text");
    EXPECT_EQ(m_boxes[0].strCaption, "Tessarand encountered a Fatal Error");
    EXPECT_EQ(Trace(), "FatalAppError OVSys 9 5006\n");
}

// ---- wide text ----

TEST(WideText, ConversionsAreCutAndOwnTheirResult) {
    // Both results are held before either is compared, so a buffer shared between calls would show
    // up. The texts are longer than the limits of 1023 wide and 2047 narrow characters, and the
    // rest is dropped.
    std::u16string wide = AnsiToWide(std::string(1500, 'a'));
    std::string ansi = WideToAnsi(std::u16string(3000, u'b'));
    EXPECT_EQ(wide, std::u16string(1023, u'a'));
    EXPECT_EQ(ansi, std::string(2047, 'b'));
    // The byte 0x80 is the euro sign in Windows code page 1252, while in Latin-1 it would be a
    // control character; the pair of checks fixes the code page in both directions.
    EXPECT_EQ(AnsiToWide("\x80uro"), u"\u20acuro");
    EXPECT_EQ(WideToAnsi(u"\u20acuro"), "\x80uro");
}

}  // namespace
