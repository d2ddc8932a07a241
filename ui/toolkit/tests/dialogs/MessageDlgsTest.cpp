/*
 * Runs the problem and info dialogs from scripts and checks their set-up, their answers and what
 * they do to the rest of the program. Calls to the shell, the sounds and the popup menu end in
 * fakes that record them as text lines, so a test can compare their order with the moment the
 * dialog is up. Whether a dialog or a system box appears depends on the style, which the fixture
 * loads and some tests take away again. Later tests come in through the hooks for base code, and
 * the last one calls from a worker thread while the test's own thread serves the main queue.
 */
#include "ui/toolkit/dialogs/MessageDlgs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <initializer_list>
#include <thread>

#include "base/image/Dib.h"
#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/process/LastError.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"
#include "ui/toolkit/ToolkitPortImpl.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/MessageDialogsView.h"
#include "ui/toolkit/testing/MediaHooksFake.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgRun;
using toolkittest::CDlgStep;

// Fixture that joins the message dialogs to recording fakes. The toolkit fake and the list of
// recorded boxes are inherited from the base class.
class MessageDlgsTest : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        CaptureTrace();
        platform::LoadResourcePack("en");
        platform::MainThreadId();  // this thread runs the dialogs
        InstallMessageDialogs();
        // The file functions reach the toolkit's own dialogs, as its port shows them.
        auto pToolkit = std::make_shared<CToolkitPort>();
        // The three hooks hold the port by shared pointer, so it lives as long as one of them
        // does, beyond the end of SetUp.
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnAskOverwriteFile,
                      [pToolkit](const std::string& strSource, const std::string& strTarget,
                                 intptr_t nValue) {
                          return pToolkit->AskOverwriteFile(strSource, strTarget, nValue);
                      });
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnFileDialogProblem,
                      [pToolkit](const std::string& strText) {
                          return pToolkit->FileDialogProblem(strText);
                      });
        m_toolkit.Set(&basetest::CToolkitPortFake::m_fnInfoQuestion,
                      [pToolkit](const std::string& strText) {
                          return pToolkit->InfoQuestion(strText);
                      });
        // The earlier hook is kept, because this one captures the fixture and has to be replaced
        // before the fixture goes.
        m_prevOpen = SetDialogShellOpen([this](const char* psz) {
            m_events.Record("ShellOpen", psz);
            return 1;
        });
        m_shell.Set(&basetest::CShellPortFake::m_fnMainFrameNavigate,
                    [this](const std::string& strUrl, bool bBrowser) {
                        // The flag is recorded as a number, so the expected lines end in 1 for
                        // true.
                        m_events.Record("Navigate", strUrl, int(bBrowser));
                    });
        m_shell.Set(&basetest::CShellPortFake::m_fnSetMainTick, [this](int nOn) {
            m_events.Record("SetMainTick", nOn);
            return 1;
        });
        // Tests start with a loaded style; those about the time before it call LoadStyle(false)
        // themselves.
        LoadStyle(true);
    }
    void TearDown() override {
        LoadStyle(false);
        RemoveMessageDialogs();
        SetDialogShellOpen(std::move(m_prevOpen));
        platform::UnloadResourcePack();
        ReportTest::TearDown();
    }

    // The style's button strip stands for a loaded style.
    static void LoadStyle(bool bLoaded) {
        // Only the presence of the picture matters here, so a tiny empty one is enough.
        UIStyleState().m_pictures[44].m_pDIB =
            bLoaded ? std::make_shared<const DIBHandle>(DIBCreate(4, 4, 24)) : nullptr;
    }
    // A script step that notes that the dialog is up.
    CDlgStep Up() {
        // Writes into the same list as the shell fakes, which is what makes the order of dialog
        // and outside calls visible.
        return CDlgStep::Check([this](toolkittest::CScriptedView&) { m_events.Record("dialog"); });
    }
    CDlgRun OnlyRun() {
        std::vector<CDlgRun> runs = m_runner->Runs();
        EXPECT_EQ(runs.size(), 1u);
        // A failed EXPECT does not stop the function, so an empty list must not reach front().
        return runs.empty() ? CDlgRun() : runs.front();
    }

    testsupport::CRegistryScope m_registry;
    toolkittest::CScriptedRunnerScope m_runner;
    toolkittest::CMediaHooksFake m_media;
    toolkittest::CPopupMenuHooksFake m_popup;
    toolkittest::CMessageDialogsView m_dialogs;
    // Declared before the shell fake, whose hooks write to it, and therefore destroyed after it.
    basetest::CCallRecorder m_events;
    DialogShellOpen m_prevOpen;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
};

TEST_F(MessageDlgsTest, ProblemDlgShowsTheComposedTextWithItsControls) {
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    // The first number picks a resource string, and the two texts fill its gaps: "notes" and
    // ".txt" become notes.txt in the message.
    ProblemDlg(820, "notes", ".txt");
    CDlgRun run = OnlyRun();
    EXPECT_EQ(run.m_nTemplate, kProblemDlgTemplate);
    EXPECT_EQ(run.m_nResult, kDlgOK);
    EXPECT_FALSE(run.m_bUnfinished);
    const toolkittest::CViewState& v = run.m_afterInit;
    EXPECT_EQ(v.Control(kIdProblemText).m_strText,
              "There is already a file named notes.txt.\nPlease choose another name.");
    EXPECT_FALSE(v.Control(kIdProblemHelp).m_bShown);  // no help key
    EXPECT_FALSE(v.Control(kIdNoWarnBox).m_bShown);    // no no-warn key
    EXPECT_TRUE(v.HasNote("MakeTopmost"));
    // The popup menu's capture ends before the skinned set-up; the problem sound is played
    // once and released when the dialog goes.
    EXPECT_EQ(v.m_notes.front(), "SkinnedSetUp");
    EXPECT_EQ(m_popup.Calls(), std::vector<std::string>{"EndCapture"});
    EXPECT_EQ(m_media.Calls(), (std::vector<std::string>{"PlaySlotSound 5 0", "FreeSlotSound 5"}));
    EXPECT_EQ(v.m_strPicture, "PROBLEM");
    EXPECT_EQ(v.m_notes.back(), "Picture PROBLEM");  // the last step
}

// Only the first character of the stored value decides: 1xyz silences, while a leading space or an
// empty text does not.
TEST_F(MessageDlgsTest, NoWarnValueSilencesOnlyWhenItBeginsWithOne) {
    struct Case {
        const char* pszValue;  // null: no value
        bool bSilenced;
    };
    for (const Case& c : std::initializer_list<Case>{{"1", true},
                                                     {"1xyz", true},
                                                     {"0", false},
                                                     {"", false},
                                                     {nullptr, false},
                                                     {" 1", false}}) {
        SCOPED_TRACE(c.pszValue ? c.pszValue : "(missing)");
        // Every case gets its own key, so a value stored by one case cannot affect the next. A
        // missing value and an empty one are separate cases.
        std::string strKey = std::string("NoWarnTest") + (c.pszValue ? c.pszValue : "missing");
        if (c.pszValue) RegPutString(kNoWarnSection, strKey, c.pszValue);
        EXPECT_EQ(IsMessageSilenced(strKey), c.bSilenced);
        size_t nBefore = m_runner->RunCount();
        // The script serves ProblemDlg. InfoDlg finds none left, and its run is counted all the
        // same, which makes two.
        if (!c.bSilenced) m_runner->AddScript({CDlgStep::Press(kIdOK)});
        ProblemDlg(820, "a", "b", strKey.c_str());
        InfoDlg(820, "a", "b", strKey.c_str());
        EXPECT_EQ(m_runner->RunCount() - nBefore, c.bSilenced ? 0u : 2u);
    }
}

TEST_F(MessageDlgsTest, BeforeTheStyleLoadsASystemBoxIsShownEvenWhenSilenced) {
    RecordBoxes();
    LoadStyle(false);
    // The stored value would silence a dialog, but without a style the boxes appear even so: the
    // style is looked at before the key.
    RegPutString(kNoWarnSection, "NoWarnStudioTip", "1");
    ProblemDlg(820, "a", ".b", "NoWarnStudioTip");
    InfoDlg(572, "pic", nullptr, "NoWarnStudioTip");
    EXPECT_EQ(m_runner->RunCount(), 0u);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].strText,
              "There is already a file named a.b.\nPlease choose another name.");
    EXPECT_EQ(m_boxes[0].strCaption, "Tessarand");
    EXPECT_EQ(m_boxes[0].nType, MB_OK | MB_ICONERROR);
    // The null second text adds nothing to the message. The icon is the other thing that tells the
    // two boxes apart.
    EXPECT_EQ(m_boxes[1].strText, "pic already exists. Replace it?");
    EXPECT_EQ(m_boxes[1].nType, MB_OK | kBoxIconInformation);
}

TEST_F(MessageDlgsTest, ZombieModeShowsNothingAndAnswersOne) {
    RecordBoxes();
    ZombieMode = 1;
    auto pDone = std::make_shared<CDoneEvent>();
    CProblemDlg dlg;
    dlg.m_strText = "Lost wall";
    // The event has to be signalled even though nothing is shown, or a thread waiting on it would
    // hang.
    dlg.m_hDoneEvent = pDone;
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_TRUE(pDone->IsSignalled());
    ProblemDlg(820);
    EXPECT_EQ(m_runner->RunCount(), 0u);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(m_events.Calls().empty());  // the master tick is left alone
    // The class logs one line with its text. The function logs its call first, with null for
    // arguments left out, and then its own skip line; no further line from the class follows, so
    // it stops before running a dialog.
    EXPECT_EQ(Trace(),
              "ZomMode: Skipping CProblemDlg Lost wall\n"
              "ProblemDlg 820 'null' 'null' 'null' 'null'\n"
              "ZomMode: Skipping ProblemDlg\n");
}

TEST_F(MessageDlgsTest, ProblemOkStoresTheTickedNoWarnValueCancelNever) {
    struct Case {
        const char* pszName;
        std::vector<CDlgStep> steps;
        int nResult;
        const char* pszStored;
    };
    int n = 0;
    // A vector, not an initializer_list, because the steps are moved out of the cases and the
    // elements of an initializer_list are const.
    for (Case& c : std::vector<Case>{
             {"OK ticked", {CDlgStep::Tick(kIdNoWarnBox), CDlgStep::Press(kIdOK)}, 1, "1"},
             {"OK unticked", {CDlgStep::Press(kIdOK)}, 1, "none"},
             {"Cancel ticked",
              {CDlgStep::Tick(kIdNoWarnBox), CDlgStep::Press(kIdCancel)},
              2,
              "none"},
             {"close box ticked", {CDlgStep::Tick(kIdNoWarnBox), CDlgStep::Close()}, 2, "none"}}) {
        SCOPED_TRACE(c.pszName);
        std::string strKey = "NoWarnCase" + std::to_string(n++);
        m_runner->AddScript(std::move(c.steps));
        CProblemDlg dlg;
        dlg.m_strNoWarnKey = strKey;
        dlg.m_hDoneEvent = std::make_shared<CDoneEvent>();
        EXPECT_EQ(dlg.DoModal(), c.nResult);
        // The dialog has already ended, so Wait returns at once and gives the result, which the
        // event keeps.
        EXPECT_EQ(dlg.m_hDoneEvent->Wait(), c.nResult);
        // The default "none" tells a value that was not written from one written as 0. Closing the
        // window counts as Cancel and stores nothing either.
        EXPECT_EQ(RegGetString(kNoWarnSection, strKey, "none"), c.pszStored);
        EXPECT_TRUE(m_runner->LastRun().m_afterInit.Control(kIdNoWarnBox).m_bShown);
    }
}

// The waiter blocks until the dialog ends or finds the event already signalled, whichever comes
// first, so the test does not depend on how the threads are timed.
TEST_F(MessageDlgsTest, CancelTellsAWaitingThreadTheResult) {
    auto pDone = std::make_shared<CDoneEvent>();
    int nSeen = 0;
    std::thread waiter([&] { nSeen = pDone->Wait(); });
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    CProblemDlg dlg;
    dlg.m_hDoneEvent = pDone;
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
    // The result is written by the other thread, so it may be read only after the join.
    waiter.join();
    EXPECT_EQ(nSeen, kDlgCancel);
}

TEST_F(MessageDlgsTest, MasterTickStopsForTheDialogAndStartsAfterIt) {
    // The note in the script marks the time when the dialog is open; it must fall between the stop
    // and the restart of the tick.
    m_runner->AddScript({Up(), CDlgStep::Press(kIdOK)});
    CProblemDlg dlg;
    dlg.DoModal();
    EXPECT_EQ(m_events.Calls(),
              (std::vector<std::string>{"SetMainTick 0", "dialog", "SetMainTick 1"}));
}

TEST_F(MessageDlgsTest, HelpKeyGivesTheHelpButtonItsAddress) {
    RegPutString(kHelpSection, "BadPortHelp", "http://help.example/ports");
    // The note after the help button can only be recorded if that press left the dialog open.
    m_runner->AddScript({CDlgStep::Press(kIdProblemHelp), Up(), CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdProblemHelp), CDlgStep::Press(kIdOK)});
    ProblemDlg(820, nullptr, nullptr, nullptr, "BadPortHelp");
    // No address is stored under this key, so the button stays hidden. The script presses it
    // anyway, and no second Navigate line may come of it.
    ProblemDlg(820, nullptr, nullptr, nullptr, "NoSuchHelp");
    std::vector<CDlgRun> runs = m_runner->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].m_afterInit.Control(kIdProblemHelp).m_bShown);
    EXPECT_FALSE(runs[1].m_afterInit.Control(kIdProblemHelp).m_bShown);
    // The help opens in the main view and the dialog stays until OK.
    EXPECT_EQ(m_events.Calls(), (std::vector<std::string>{
                                    "SetMainTick 0", "Navigate http://help.example/ports 1",
                                    "dialog", "SetMainTick 1", "SetMainTick 0", "SetMainTick 1"}));
    EXPECT_EQ(runs[0].m_nResult, kDlgOK);
}

TEST_F(MessageDlgsTest, ActivationRepaintsThePicture) {
    m_runner->AddScript({CDlgStep::Activate(), CDlgStep::Press(kIdOK)});
    CProblemDlg dlg;
    dlg.DoModal();
    // Read from the state at the end, since the activation comes after the set-up.
    EXPECT_TRUE(OnlyRun().m_atEnd.HasNote("RedrawPicture"));
}

TEST_F(MessageDlgsTest, InfoDlgSetUpByMode) {
    struct Case {
        const char* pszName;
        int32_t bQuestion, bWarning, bTip, bDisableYes, bCloseOnly;
        const char* pszHelp;
        const char* pszCaption;
        const char* pszOk;  // null: untouched
        bool bOkShown, bOkEnabled;
        const char* pszCancel;  // null: untouched
        const char* pszPicture;
    };
    // Shows which mode wins when several are set. A question keeps No on its second button even
    // with a help address; without the question the address turns that button into Help. Close
    // only hides OK and names the second button Close. A tip replaces the warning picture but
    // keeps the caption Notice.
    for (const Case& c : std::initializer_list<Case>{
             {"question", 1, 0, 0, 0, 0, "", "Question", "Yes", true, true, "No", "QMARK"},
             {"disable yes", 1, 0, 0, 1, 0, "", "Question", "Yes", true, false, "No", "QMARK"},
             {"question with help", 1, 0, 0, 0, 0, "h.htm", "Question", "Yes", true, true, "No",
              "QMARK"},
             {"help", 0, 1, 0, 0, 0, "h.htm", "Notice", nullptr, true, true, "Help", "WARN"},
             {"tip", 0, 1, 1, 0, 0, "", "Notice", nullptr, true, true, nullptr, "TIP"},
             {"close only", 0, 1, 0, 0, 1, "", "Notice", nullptr, false, true, "Close", "WARN"}}) {
        SCOPED_TRACE(c.pszName);
        // OK is pressed even where it is disabled or hidden. The result is not checked here, only
        // the state after set-up.
        m_runner->AddScript({CDlgStep::Press(kIdOK)});
        CInfoDlg dlg;
        dlg.m_bQuestion = c.bQuestion;
        dlg.m_bWarning = c.bWarning;
        dlg.m_bTip = c.bTip;
        dlg.m_bDisableYes = c.bDisableYes;
        dlg.m_bCloseOnly = c.bCloseOnly;
        dlg.m_strHelp = c.pszHelp;
        dlg.m_strText = "Text";
        dlg.DoModal();
        toolkittest::CViewState v = m_runner->LastRun().m_afterInit;
        EXPECT_EQ(v.m_strCaption, c.pszCaption);
        EXPECT_EQ(v.Control(kIdInfoText).m_strText, "Text");
        // A label the dialog has not set reads as empty in the scripted view, which is how null in
        // the table is compared.
        EXPECT_EQ(v.Control(kIdOK).m_strText, c.pszOk ? c.pszOk : "");
        EXPECT_EQ(v.Control(kIdOK).m_bShown, c.bOkShown);
        EXPECT_EQ(v.Control(kIdOK).m_bEnabled, c.bOkEnabled);
        EXPECT_EQ(v.Control(kIdCancel).m_strText, c.pszCancel ? c.pszCancel : "");
        // No key was given, so there is nothing to store and the box is hidden in every mode.
        EXPECT_FALSE(v.Control(kIdNoWarnBox).m_bShown);
        EXPECT_EQ(v.m_strPicture, c.pszPicture);
    }
}

TEST_F(MessageDlgsTest, InfoHelpButtonOpensTheHelpAndStaysOpen) {
    // With a help address neither Cancel nor the close box ends the dialog. Both open the help,
    // hence two ShellOpen lines, and only the OK at the end finishes it.
    m_runner->AddScript(
        {CDlgStep::Press(kIdCancel), Up(), CDlgStep::Close(), CDlgStep::Press(kIdOK)});
    CInfoDlg dlg;
    dlg.m_bQuestion = 1;
    dlg.m_strHelp = "docs\\help.htm";
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(m_events.Calls(), (std::vector<std::string>{"ShellOpen docs\\help.htm", "dialog",
                                                          "ShellOpen docs\\help.htm"}));
    EXPECT_EQ(OnlyRun().m_atEnd.Control(kIdCancel).m_strText, "No");
}

TEST_F(MessageDlgsTest, InfoNoWarnBoxByMode) {
    // Stored before the first case, whose dialog must therefore end without a step from its script
    // and answer 1.
    RegPutString(kNoWarnSection, "MissTexNoWarn", "1");
    struct Case {
        const char* pszName;
        const char* pszKey;
        int32_t bCloseOnly;
        std::vector<CDlgStep> steps;
        int nResult;
        const char* pszStored;
        bool bShown;  // whether a dialog was set up with its picture
    };
    int n = 0;
    // In the normal mode only OK stores the tick. In close-only mode OK is not offered, so closing
    // has to store it, though the result is still 2.
    for (Case& c :
         std::vector<Case>{{"silenced", "MissTexNoWarn", 0, {}, 1, "1", false},
                           {"OK ticked",
                            "K",
                            0,
                            {CDlgStep::Tick(kIdNoWarnBox), CDlgStep::Press(kIdOK)},
                            1,
                            "1",
                            true},
                           {"Cancel ticked",
                            "K",
                            0,
                            {CDlgStep::Tick(kIdNoWarnBox), CDlgStep::Press(kIdCancel)},
                            2,
                            "none",
                            true},
                           {"close-only closed ticked",
                            "K",
                            1,
                            {CDlgStep::Tick(kIdNoWarnBox), CDlgStep::Close()},
                            2,
                            "1",
                            true},
                           {"close-only unticked", "K", 1, {CDlgStep::Close()}, 2, "none", true}}) {
        SCOPED_TRACE(c.pszName);
        std::string strKey = c.pszKey;
        // The silenced case keeps the key stored above; the others become K0 to K3, so that a
        // stored 1 does not silence the next case.
        if (strKey == "K") strKey += std::to_string(n++);
        m_runner->AddScript(std::move(c.steps));
        CInfoDlg dlg;
        dlg.m_strNoWarnKey = strKey;
        dlg.m_bCloseOnly = c.bCloseOnly;
        EXPECT_EQ(dlg.DoModal(), c.nResult);
        EXPECT_EQ(RegGetString(kNoWarnSection, strKey, "none"), c.pszStored);
        CDlgRun run = m_runner->LastRun();
        // The silenced case has no steps at all, so this also shows that its dialog ended by
        // itself.
        EXPECT_FALSE(run.m_bUnfinished);
        EXPECT_TRUE(run.m_afterInit.Control(kIdNoWarnBox).m_bShown);
        // The picture is set late in the set-up. A silenced dialog leaves before that, so its
        // picture name stays empty.
        EXPECT_EQ(!run.m_afterInit.m_strPicture.empty(), c.bShown);
    }
}

TEST_F(MessageDlgsTest, InfoDlgIsAClosableWarningWithoutNoWarnBox) {
    m_runner->AddScript({Up(), CDlgStep::Close()});
    // The function is given a key, yet the box stays hidden. It runs the dialog in close-only
    // mode, which is why OK is hidden and the script ends with Close.
    InfoDlg(572, "Me", nullptr, "UnknownVisNoWarn", "help");
    toolkittest::CViewState v = OnlyRun().m_afterInit;
    EXPECT_EQ(v.Control(kIdInfoText).m_strText, "Me already exists. Replace it?");
    EXPECT_EQ(v.m_strCaption, "Notice");
    EXPECT_FALSE(v.Control(kIdOK).m_bShown);
    EXPECT_FALSE(v.Control(kIdNoWarnBox).m_bShown);
    // The master tick keeps running.
    EXPECT_EQ(m_events.Calls(), std::vector<std::string>{"dialog"});
}

// Unlike ProblemDlg, this call does not fall back to a system box when no style is loaded, so the
// scripted run must exist and the list of boxes must stay empty.
TEST_F(MessageDlgsTest, FileProblemShowsFileAndSystemTextEvenBeforeTheStyle) {
    LoadStyle(false);
    RecordBoxes();
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    // The expected text is built from the same code, so the test does not depend on how the system
    // words the error.
    uint32_t nCode = platform::SystemErrorFromErrno(EACCES);
    platform::FileException error(platform::EFileCause::AccessDenied, nCode, "/base/x.ROM");
    FileProblemDlg(&error, "x.ROM");
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(OnlyRun().m_afterInit.Control(kIdProblemText).m_strText,
              "The file x.ROM could not be used:\n" + platform::SystemErrorText(nCode));
}

TEST_F(MessageDlgsTest, BaseHooksShowTheToolkitsDialogs) {
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    // These base functions reach the toolkit through the hooks set in SetUp, so each call checks
    // the hook and the dialog together.
    ShowProblemDlg("Could not copy");
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    EXPECT_EQ(AskInfoQuestion("Replace?"), IDOK);
    m_runner->AddScript({CDlgStep::Press(kIdCancel)});
    EXPECT_EQ(AskInfoQuestion("Replace?"), IDCANCEL);
    m_runner->AddScript({CDlgStep::Close()});
    // Closing the window gives the same answer as Cancel, so a caller needs to test only for IDOK.
    EXPECT_EQ(AskInfoQuestion("Replace?"), IDCANCEL);
    std::vector<CDlgRun> runs = m_runner->Runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].m_nTemplate, kProblemDlgTemplate);
    EXPECT_EQ(runs[0].m_afterInit.Control(kIdProblemText).m_strText, "Could not copy");
    EXPECT_EQ(runs[1].m_nTemplate, kInfoDlgTemplate);
    EXPECT_EQ(runs[1].m_afterInit.Control(kIdInfoText).m_strText, "Replace?");
    EXPECT_EQ(runs[1].m_afterInit.Control(kIdOK).m_strText, "Yes");
    // A missing target needs no question.
    EXPECT_EQ(AskOverwriteFile("a", (m_logs.Path() / "missing.txt").string().c_str(), 0), 1);
    EXPECT_EQ(m_runner->RunCount(), 4u);
}

// Calls the port directly, without the base hook. Question takes the number of a resource string
// and answers true for OK only; No and closing the window both give false.
TEST_F(MessageDlgsTest, ToolkitPortAsksTheQuestionOfAResourceString) {
    CToolkitPort port;
    struct Case {
        const char* pszName;
        CDlgStep step;
        bool bConfirmed;
    };
    for (const Case& c : std::initializer_list<Case>{{"yes", CDlgStep::Press(kIdOK), true},
                                                     {"no", CDlgStep::Press(kIdCancel), false},
                                                     {"closed", CDlgStep::Close(), false}}) {
        SCOPED_TRACE(c.pszName);
        // The cases are const here, so the step is copied into the script.
        m_runner->AddScript({c.step});
        EXPECT_EQ(port.Question(940), c.bConfirmed);
        CDlgRun run = m_runner->LastRun();
        EXPECT_EQ(run.m_nTemplate, kInfoDlgTemplate);
        EXPECT_EQ(run.m_afterInit.Control(kIdInfoText).m_strText,
                  "Do you really want to remove this piece of furniture?");
        EXPECT_EQ(run.m_afterInit.Control(kIdOK).m_strText, "Yes");
    }
}

TEST_F(MessageDlgsTest, CallsFromWorkersRunTheirDialogsOnTheMainThread) {
    std::filesystem::path existing = m_logs.Path() / "there.txt";
    std::ofstream(existing) << "x";
    // One script for each of the worker's four calls. They are queued before the thread starts, so
    // the runner is not changed while dialogs are running.
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    m_runner->AddScript({CDlgStep::Press(kIdOK)});
    // Both start at -1, which is none of the expected answers, so a call that gave nothing back
    // would be noticed.
    int nAsked = -1, nOverwrite = -1;
    std::atomic<bool> bDone = false;
    uint32_t nWorker = 0;
    // The worker's dialogs run on the test's thread, and their answers must come back before the
    // worker can go on. The test's thread therefore serves the main queue until bDone is set as
    // the worker's last step.
    std::thread worker([&] {
        nWorker = platform::CurrentThreadId();
        ProblemDlg(820, "a", ".b");
        ShowProblemDlg("text");
        nAsked = AskInfoQuestion("Replace?");
        nOverwrite = AskOverwriteFile("src", existing.string().c_str(), 1);
        bDone = true;
    });
    while (!bDone) platform::MainQueue().RunPending();
    // Joining before the loop has finished would block both threads: the worker waiting for a
    // dialog, this thread for the worker.
    worker.join();
    EXPECT_EQ(nAsked, IDOK);
    EXPECT_EQ(nOverwrite, 1);
    std::vector<CDlgRun> runs = m_runner->Runs();
    ASSERT_EQ(runs.size(), 4u);
    for (const CDlgRun& run : runs) EXPECT_TRUE(run.m_bOnMainThread) << run.m_nTemplate;
    // The runs are in the order of the calls, so the last one is the overwrite question.
    EXPECT_EQ(runs[3].m_nTemplate, 391u);
    // The file functions cannot take a new name, so no rename is offered.
    EXPECT_FALSE(runs[3].m_afterInit.Control(1168).m_bShown);
    // The log line is written by the caller before the dialog.
    EXPECT_EQ(Trace(), "ProblemDlg 820 'a' '.b' 'null' 'null'\n");
}

}  // namespace
