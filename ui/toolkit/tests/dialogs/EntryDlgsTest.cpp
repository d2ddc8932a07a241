/*
 * Checks the scroll position arithmetic and runs the entry, overwrite and option dialogs with
 * scripted input in place of a user. A test queues one script for each dialog it expects, in the
 * order they open, and then makes the call that opens them. The runner keeps a record of each run
 * with the state after set-up, the state at the end and the result, which the test reads
 * afterwards. The overwrite tests work on real files in the test's own folder, because the
 * question depends on what exists there.
 */
#include "ui/toolkit/dialogs/EntryDlgs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "base/image/Dib.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/File.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/MessageDialogsView.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgRun;
using toolkittest::CDlgStep;

// A line moves the position by 1 and a page by nPage + 1, so 50 with a page of 10 goes up to 39
// and 5 goes down to 16. Both stop at the ends of the range. Thumb requests take nThumb as it is,
// even outside the range (500 with a maximum of 100), and unknown codes such as 8 and -1 change
// nothing.
TEST(CalcScrollPos, MovesByRequest) {
    struct Case {
        int nCode;
        int32_t nThumb, nPos, nMin, nMax, nPage;
        int32_t nExpect;
    };
    for (const Case& c : std::initializer_list<Case>{
             {kScrollLineUp, 0, 5, 0, 100, 10, 4},
             {kScrollLineUp, 0, 0, 0, 100, 10, 0},
             {kScrollLineDown, 0, 100, 0, 100, 10, 100},
             {kScrollLineDown, 0, 7, 0, 100, 10, 8},
             {kScrollPageUp, 0, 50, 0, 100, 10, 39},
             {kScrollPageUp, 0, 5, 0, 100, 10, 0},
             {kScrollPageDown, 0, 5, 0, 100, 10, 16},
             {kScrollPageDown, 0, 95, 0, 100, 10, 100},
             {kScrollThumbPosition, 500, 5, 0, 100, 10, 500},
             {kScrollThumbTrack, -3, 5, 0, 100, 10, -3},
             {kScrollTop, 0, 50, 3, 100, 10, 3},
             {kScrollBottom, 0, 50, 3, 100, 10, 100},
             {8, 70, 50, 0, 100, 10, 50},
             {-1, 70, 50, 0, 100, 10, 50},
             // No overflow at the ends of the integer range.
             {kScrollPageDown, 0, INT32_MAX - 1, 0, INT32_MAX, 10, INT32_MAX},
             {kScrollPageUp, 0, INT32_MIN + 1, INT32_MIN, 0, 10, INT32_MIN}}) {
        SCOPED_TRACE(::testing::Message() << c.nCode << " at " << c.nPos);
        int32_t nPos = c.nPos;
        // The position is read and written through the pointer, so each case works on its own
        // copy.
        CalcScrollPos(c.nCode, c.nThumb, &nPos, c.nMin, c.nMax, c.nPage);
        EXPECT_EQ(nPos, c.nExpect);
    }
    CalcScrollPos(kScrollTop, 0, nullptr, 0, 1, 1);  // no position, nothing to do
}

// Fixture that gives the dialogs their English texts, the message dialogs and a loaded style. The
// runner is a member, so it is in place before SetUp and still there after TearDown.
class EntryDlgsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        platform::LoadResourcePack("en");
        InstallMessageDialogs();
        // A picture in this slot counts as a loaded style. Without it ProblemDlg shows a system
        // box instead of a dialog, and the report in the rename test would not reach the runner.
        UIStyleState().m_pictures[44].m_pDIB =
            std::make_shared<const DIBHandle>(DIBCreate(4, 4, 24));
    }
    // Undoes SetUp in reverse order, the base class last. The style state outlives the fixture, so
    // the slot has to be emptied for later tests.
    void TearDown() override {
        UIStyleState().m_pictures[44].m_pDIB = nullptr;
        RemoveMessageDialogs();
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }
    // Ends in a slash, so that file names can be appended directly.
    std::string Folder() const { return m_logs.Path().string() + "/"; }
    std::string MakeFile(const std::string& strName) const {
        std::string strPath = Folder() + strName;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete when the path is returned.
        std::ofstream(strPath) << "content";
        return strPath;
    }

    toolkittest::CScriptedRunnerScope m_runner;
    toolkittest::CMessageDialogsView m_dialogs;
};

// The checks stand between the typing steps, which shows that OK is switched again after each
// change of the text, in both directions, and not just once at set-up.
TEST_F(EntryDlgsTest, FileNameEntryEnablesOkOnlyForValidNames) {
    m_runner->AddScript(
        {CDlgStep::Type(kIdEntryEdit, "*"), CDlgStep::Check([](toolkittest::CScriptedView& v) {
             EXPECT_FALSE(v.Control(kIdOK).m_bEnabled) << "*";
         }),
         CDlgStep::Type(kIdEntryEdit, "hall"), CDlgStep::Check([](toolkittest::CScriptedView& v) {
             EXPECT_TRUE(v.Control(kIdOK).m_bEnabled) << "hall";
         }),
         CDlgStep::Type(kIdEntryEdit, "a/b"), CDlgStep::Check([](toolkittest::CScriptedView& v) {
             EXPECT_FALSE(v.Control(kIdOK).m_bEnabled) << "a/b";
         }),
         CDlgStep::Type(kIdEntryEdit, "hall.txt"), CDlgStep::Press(kIdOK)});
    CTextEntryDlg dlg;
    // Turns on the check for file names; without it the text is free, as the next test shows.
    dlg.m_bFileName = 1;
    dlg.m_strPrompt = "Name of the file";
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(dlg.m_strText, "hall.txt");
    CDlgRun run = m_runner->LastRun();
    // In this mode the set-up returns false and the focus is on the entry. With free text it
    // returns true.
    EXPECT_FALSE(run.m_bInitResult);
    EXPECT_EQ(run.m_afterInit.m_nFocus, kIdEntryEdit);
    // No text was set beforehand, so OK starts disabled.
    EXPECT_FALSE(run.m_afterInit.Control(kIdOK).m_bEnabled);
    EXPECT_EQ(run.m_afterInit.Control(1124).m_strText, "Name of the file");
    // The title used when the caller sets no caption.
    EXPECT_EQ(run.m_afterInit.m_strTitle, "Enter a name");
}

TEST_F(EntryDlgsTest, TextEntryKeepsItsCaptionAndFreeText) {
    // The same characters that block OK for a file name are accepted here, since m_bFileName is
    // not set.
    m_runner->AddScript({CDlgStep::Type(kIdEntryEdit, "a*b/c"), CDlgStep::Press(kIdOK)});
    CTextEntryDlg dlg;
    dlg.m_strCaption = "Outfit";
    dlg.m_strText = "old";
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(dlg.m_strText, "a*b/c");
    CDlgRun run = m_runner->LastRun();
    EXPECT_TRUE(run.m_bInitResult);
    EXPECT_EQ(run.m_afterInit.m_strTitle, "Outfit");
    EXPECT_EQ(run.m_afterInit.Control(kIdEntryEdit).m_strText, "old");
    EXPECT_TRUE(run.m_afterInit.Control(kIdOK).m_bEnabled);
    // A second dialog on the same runner. Its script is queued after the first run has ended, and
    // LastRun then gives the newer record.
    CEntryPasswordDlg password;
    password.m_strPrompt = "Password of the house";
    m_runner->AddScript({CDlgStep::Type(kIdEntryEdit, "secret"), CDlgStep::Press(kIdOK)});
    EXPECT_EQ(password.DoModal(), kDlgOK);
    EXPECT_EQ(password.m_strPassword, "secret");
    CDlgRun pw = m_runner->LastRun();
    EXPECT_EQ(pw.m_nTemplate, 366u);
    EXPECT_EQ(pw.m_afterInit.Control(1094).m_strText, "Password of the house");
    EXPECT_EQ(pw.m_afterInit.m_nFocus, kIdEntryEdit);
    EXPECT_TRUE(pw.m_afterInit.HasNote("BringToFront"));
}

// The answer 1 means that the caller may write to the path, 0 that it must not. A missing file
// gives 1 at once, so no script is queued and no run may appear.
TEST_F(EntryDlgsTest, MissingFileNeedsNoQuestion) {
    std::string strFile = Folder() + "none.txt";
    EXPECT_EQ(AskOverwriteFile(strFile, 0), 1);
    EXPECT_EQ(strFile, Folder() + "none.txt");
    EXPECT_EQ(m_runner->RunCount(), 0u);
}

TEST_F(EntryDlgsTest, FileExistsQuestionTextsAndAnswers) {
    std::string strPath = MakeFile("notes.txt");
    struct Case {
        int32_t nKind;
        int nButton;
        int nExpect;
        const char* pszText;
    };
    // The answers are 1 and 0, not the dialog's own result codes. The kind picks the wording: 1
    // asks a plain yes or no, 0 also speaks of another name.
    for (const Case& c : std::initializer_list<Case>{
             {1, kIdOK, 1,
              "A file named notes.txt is already in this folder.\nDo you want to replace it?"},
             {0, kIdCancel, 0,
              "The file notes.txt exists already.\nReplace it, keep it, or give the new file "
              "another name?"}}) {
        SCOPED_TRACE(c.nKind);
        m_runner->AddScript({CDlgStep::Press(c.nButton)});
        std::string strFile = strPath;
        EXPECT_EQ(AskOverwriteFile(strFile, c.nKind), c.nExpect);
        // The path is passed by reference and a rename changes it; OK and Cancel must leave it
        // alone.
        EXPECT_EQ(strFile, strPath);
        CDlgRun run = m_runner->LastRun();
        EXPECT_EQ(run.m_nTemplate, 391u);
        EXPECT_EQ(run.m_afterInit.Control(1170).m_strText, c.pszText);
        EXPECT_EQ(run.m_afterInit.m_strCaption, "File exists");
        // This button starts the rename and is offered for both kinds here.
        EXPECT_TRUE(run.m_afterInit.Control(1168).m_bShown);
        EXPECT_EQ(run.m_afterInit.m_strPicture, "QMARK");
    }
}

TEST_F(EntryDlgsTest, ReplacingMakesAReadOnlyFileWritable) {
    std::string strPath = MakeFile("locked.txt");
    // A return value of 0 stands for success.
    ASSERT_EQ(platform::SetFileWritable(strPath, false), 0u);
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    std::string strFile = strPath;
    // Agreeing to replace also lifts the write protection, since the caller's own write would
    // otherwise still fail.
    EXPECT_EQ(AskOverwriteFile(strFile, 0), 1);
    std::optional<platform::CFileStat> stat = platform::FileStatOf(strPath);
    ASSERT_TRUE(stat);
    EXPECT_TRUE(stat->m_bOwnerWrite);
}

TEST_F(EntryDlgsTest, RenameStaysInTheFolderAndRefusesTakenNames) {
    std::string strPath = MakeFile("notes.txt");
    MakeFile("taken.txt");
    // The scripts follow the order of opening: the question, a first entry, the report about the
    // taken name, a second entry. The question's script has a single step, as the accepted rename
    // ends that dialog by itself.
    m_runner->AddScript({CDlgStep::Press(1168)});
    // Only the last part of the typed path is used, so this means taken.txt in the file's own
    // folder, which exists and is refused.
    m_runner->AddScript(
        {CDlgStep::Type(kIdEntryEdit, "elsewhere/taken.txt"), CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});  // the problem report
    // Both kinds of slash separate folders: what remains is new.txt, which is free.
    m_runner->AddScript(
        {CDlgStep::Type(kIdEntryEdit, "other\\dir/new.txt"), CDlgStep::Press(kIdOK)});
    std::string strFile = strPath;
    EXPECT_EQ(AskOverwriteFile(strFile, 0), 1);
    EXPECT_EQ(strFile, Folder() + "new.txt");
    std::vector<CDlgRun> runs = m_runner->Runs();
    ASSERT_EQ(runs.size(), 4u);
    // Runs are kept as they end: the entries and the report end before the question.
    EXPECT_EQ(runs[0].m_nTemplate, 218u);
    EXPECT_EQ(runs[0].m_afterInit.m_strTitle, "New file name");
    EXPECT_EQ(runs[0].m_afterInit.Control(kIdEntryEdit).m_strText, "notes.txt");
    EXPECT_EQ(runs[1].m_nTemplate, kProblemDlgTemplate);
    EXPECT_EQ(runs[1].m_afterInit.Control(kIdProblemText).m_strText,
              "There is already a file named taken.txt.\nPlease choose another name.");
    EXPECT_EQ(runs[2].m_nTemplate, 218u);
    // After a refusal the entry offers the original name again, not the refused one.
    EXPECT_EQ(runs[2].m_afterInit.Control(kIdEntryEdit).m_strText, "notes.txt");
    EXPECT_EQ(runs[3].m_nTemplate, 391u);
    EXPECT_EQ(runs[3].m_nResult, kDlgOK);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "new.txt"));  // only named, not made
}

// The question's script has a second step for after the entry has been cancelled. It can only take
// effect if the question is still open, and its Cancel then gives the answer 0 with the path
// unchanged.
TEST_F(EntryDlgsTest, CancelledRenameKeepsTheQuestionOpen) {
    std::string strPath = MakeFile("notes.txt");
    m_runner->AddScript({CDlgStep::Press(1168), CDlgStep::Press(kIdCancel)});
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});  // the entry
    std::string strFile = strPath;
    EXPECT_EQ(AskOverwriteFile(strFile, 0), 0);
    EXPECT_EQ(strFile, strPath);
    EXPECT_EQ(m_runner->RunCount(), 2u);
}

// An OK with a value out of range keeps the dialog open and puts the focus on the field. Here 5 is
// refused in field 101 (0 to 4), then x in field 1027 (0 to 2), and only the third OK ends the
// dialog.
TEST_F(EntryDlgsTest, MonitorOptionsKeepRangesAndValues) {
    m_runner->AddScript({CDlgStep::Type(101, "5"), CDlgStep::Press(kIdOK),
                         CDlgStep::Check([](toolkittest::CScriptedView& v) {
                             EXPECT_FALSE(v.Ended());
                             EXPECT_EQ(v.m_nFocus, 101);
                         }),
                         CDlgStep::Type(101, "4"), CDlgStep::Type(1027, "x"),
                         CDlgStep::Press(kIdOK), CDlgStep::Type(1027, "2"),
                         CDlgStep::Tick(1191, false), CDlgStep::Tick(1053),
                         CDlgStep::Press(kIdOK)});
    CMonitorOptionsDlg dlg;
    // Slot 9 fills field 101 and slot 24 the box 1191, as the checks on the state after set-up
    // show.
    dlg.m_anValues[9] = 3;
    dlg.m_anValues[24] = 1;
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    CDlgRun run = m_runner->LastRun();
    EXPECT_EQ(run.m_afterInit.Control(101).m_strText, "3");
    EXPECT_EQ(run.m_afterInit.Control(1027).m_strText, "0");
    EXPECT_TRUE(run.m_afterInit.Control(1191).m_bChecked);
    EXPECT_TRUE(run.m_afterInit.HasNote("IntegerRange 101 0..4"));
    EXPECT_TRUE(run.m_afterInit.HasNote("IntegerRange 1027 0..2"));
    EXPECT_TRUE(run.m_atEnd.HasNote("Invalid 101"));
    EXPECT_TRUE(run.m_atEnd.HasNote("Invalid 1027"));
    // Starts as all zeros. Slot 24 is left at 0 on purpose: it was 1 before the run, and unticking
    // 1191 must write the 0 back.
    std::array<int32_t, CMonitorOptionsDlg::kCount> expect{};
    expect[0] = 1;   // 1053
    expect[9] = 4;   // 101
    expect[14] = 2;  // 1027
    EXPECT_EQ(dlg.m_anValues, expect);
}

// The tick on 1053 is valid, but it shares an OK with the refused -1. After the Cancel no slot may
// have changed, so a partly valid input is not stored in part.
TEST_F(EntryDlgsTest, RefusedMonitorOptionsLeaveTheMembers) {
    m_runner->AddScript({CDlgStep::Type(101, "-1"), CDlgStep::Tick(1053), CDlgStep::Press(kIdOK),
                         CDlgStep::Press(kIdCancel)});
    CMonitorOptionsDlg dlg;
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
    EXPECT_EQ(dlg.m_anValues, (std::array<int32_t, CMonitorOptionsDlg::kCount>{}));
}

TEST_F(EntryDlgsTest, IconDialogs) {
    m_runner->AddScript({CDlgStep::Type(kIdEntryEdit, "rooms\\hall2.rdf"), CDlgStep::Press(kIdOK)});
    CRoomRebuildDlg rebuild;
    rebuild.m_strDescriptionFile = "rooms\\hall.rdf";
    EXPECT_EQ(rebuild.DoModal(), kDlgOK);
    EXPECT_EQ(rebuild.m_strDescriptionFile, "rooms\\hall2.rdf");
    CDlgRun r = m_runner->LastRun();
    // The lookup with at() throws when no icon was set for this control, so a missing icon fails
    // the test too.
    EXPECT_EQ(r.m_afterInit.m_icons.at(1089), ESystemIcon::Warning);
    EXPECT_EQ(r.m_afterInit.Control(kIdEntryEdit).m_strText, "rooms\\hall.rdf");

    // The first box may be locked, yet it is ticked and its value of 1 comes back in both rounds.
    // A disabled control must therefore not reset its member. The script ticks only 1057, which
    // sets m_bSecond.
    for (int32_t bEnabled : {0, 1}) {
        m_runner->AddScript({CDlgStep::Tick(1057), CDlgStep::Press(kIdOK)});
        CSpaceEnteredDlg entered;
        entered.m_bFirstEnabled = bEnabled;
        entered.m_bFirst = 1;
        EXPECT_EQ(entered.DoModal(), kDlgOK);
        EXPECT_EQ(entered.m_bFirst, 1);
        EXPECT_EQ(entered.m_bSecond, 1);
        CDlgRun s = m_runner->LastRun();
        EXPECT_EQ(s.m_nTemplate, 407u);
        EXPECT_EQ(s.m_afterInit.m_icons.at(1089), ESystemIcon::Question);
        EXPECT_EQ(s.m_afterInit.Control(1053).m_bEnabled, bEnabled != 0);
        EXPECT_TRUE(s.m_afterInit.Control(1053).m_bChecked);
    }
}

}  // namespace
