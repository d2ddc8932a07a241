/*
 * Checks which text lines and which dialog calls come out of the problem dialog functions. A call
 * first writes its line to the captured trace; whether a dialog call follows depends on an
 * installed fake and on ZombieMode. The fixture starts the capture before each test, so a test can
 * compare the whole trace or just the part added since a remembered length. Ready-made text takes
 * another path: an installed hook receives it in place of the trace.
 */
#include "ui/toolkit/dialogs/ProblemDlg.h"

#include <gtest/gtest.h>

#include "base/tests/ReportTestUtil.h"
#include "base/testing/AppHooksFakes.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using platform::EFileCause;
using platform::FileException;

class ProblemDlgTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
    }
};

TEST_F(ProblemDlgTest, WithoutDialogsEachCallOnlyWritesItsLine) {
    struct Case {
        // ProblemDlg and InfoDlg share this signature, so one table drives both. A call through a
        // pointer gets no default arguments, which is why each row gives all five.
        void (*fnDlg)(int32_t, const char*, const char*, const char*, const char*);
        int32_t nString;
        const char* a;
        const char* b;
        const char* k;
        const char* h;
        // A null pointer prints as 'null' and an empty string as '', so the line keeps the two
        // apart.
        const char* pszLine;
    };
    for (const Case& c : std::initializer_list<Case>{
             {&ProblemDlg, 745, "Hall", nullptr, nullptr, nullptr,
              "ProblemDlg 745 'Hall' 'null' 'null' 'null'\n"},
             {&ProblemDlg, 0, nullptr, nullptr, nullptr, nullptr,
              "ProblemDlg 0 'null' 'null' 'null' 'null'\n"},
             {&ProblemDlg, 12, "a", "b", "BadPortNoWarn", "BadPortHelp",
              "ProblemDlg 12 'a' 'b' 'BadPortNoWarn' 'BadPortHelp'\n"},
             {&InfoDlg, 533, "wood", "", "MissTexNoWarn", nullptr,
              "InfoDlg 533 'wood' '' 'MissTexNoWarn' 'null'\n"},
             {&InfoDlg, -1, nullptr, nullptr, nullptr, "help",
              "InfoDlg -1 'null' 'null' 'null' 'help'\n"}}) {
        SCOPED_TRACE(c.pszLine);
        // The trace grows from row to row, so each row compares only the text after this mark.
        size_t nStart = Trace().size();
        c.fnDlg(c.nString, c.a, c.b, c.k, c.h);
        EXPECT_EQ(Trace().substr(nStart), c.pszLine);
    }
}

TEST_F(ProblemDlgTest, FileProblemLineNamesCauseAndFile) {
    // The line shows the cause as a number, here 5, and leaves out the 13. The second call's own
    // text replaces the file name from the exception.
    FileException error(EFileCause::AccessDenied, 13, "/base/rooms/Hall.ROM");
    FileProblemDlg(&error);
    FileProblemDlg(&error, "Hall");
    FileProblemDlg(nullptr, "never");  // nothing at all without an exception
    EXPECT_EQ(Trace(),
              "FileProblemDlg  cause 5, file '/base/rooms/Hall.ROM'\n"
              "FileProblemDlg  cause 5, file 'Hall'\n");
}

TEST_F(ProblemDlgTest, InstalledDialogsGetTheCallAfterTheLine) {
    // Constructing the fake is enough to install it.
    toolkittest::CProblemDlgFake dialogs;
    FileException error(EFileCause::DiskFull, 28, "x.srf");
    ProblemDlg(745, "Hall", nullptr, "NoWarnStudioTip", nullptr);
    InfoDlg(1, nullptr, nullptr, nullptr, nullptr);
    FileProblemDlg(&error);
    FileProblemDlg(nullptr);
    EXPECT_EQ(dialogs.Calls(), (std::vector<std::string>{
                                   "ProblemDlg 745 Hall null NoWarnStudioTip null",
                                   "InfoDlg 1 null null null null",
                                   "FileProblemDlg 13 x.srf"}));
    EXPECT_EQ(Trace(),
              "ProblemDlg 745 'Hall' 'null' 'NoWarnStudioTip' 'null'\n"
              "InfoDlg 1 'null' 'null' 'null' 'null'\n"
              "FileProblemDlg  cause 13, file 'x.srf'\n");
}

TEST_F(ProblemDlgTest, ZombieModeLogsAndSkipsTheDialogs) {
    toolkittest::CProblemDlgFake dialogs;
    // The fake is installed as well, so the empty call list shows that the mode does the skipping.
    // The usual line still comes first, followed by the skip line.
    ZombieMode = 1;
    FileException error(EFileCause::FileNotFound, 2, "gone.txt");
    ProblemDlg(7);
    InfoDlg(8);
    FileProblemDlg(&error);
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(Trace(),
              "ProblemDlg 7 'null' 'null' 'null' 'null'\n"
              "ZomMode: Skipping ProblemDlg\n"
              "InfoDlg 8 'null' 'null' 'null' 'null'\n"
              "ZomMode: Skipping InfoDlg\n"
              "FileProblemDlg  cause 2, file 'gone.txt'\n"
              "ZomMode: Skipping FileProblemDlg\n");
}

TEST_F(ProblemDlgTest, ReadyTextGoesToTheProblemTextHook) {
    ProblemDlgText("Bad wall 3");
    EXPECT_EQ(Trace(), "ProblemDlg: Bad wall 3\n");
    // From here the hook takes the text and the trace must stay as it was.
    basetest::CFileDialogHooksFake dialogs;
    ProblemDlgText("Bad wall 4");
    EXPECT_EQ(Trace(), "ProblemDlg: Bad wall 3\n");
    EXPECT_EQ(dialogs.Problems(), std::vector<std::string>{"Bad wall 4"});
}

}  // namespace
