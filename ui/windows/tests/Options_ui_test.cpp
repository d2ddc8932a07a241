// The options dialog as a user meets it, on the client's real start with the shipped content
// and style: opened from the menu the shipped scripts build, over the main frame; each of its
// fifteen topics shows its page inside the placeholder with nothing cut, in English and German (a
// screenshot of each is written beside the test's output); the font button's choice is stored by
// OK; the chat page's date switch and OK reach the main log
// view's next line and the settings store; the sound page's volume reaches the sound module and
// the voice pages keep their codec equal.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/choice.h>
#include <wx/imagpng.h>
#include <wx/slider.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame_ui.h"
#include "base/errors/LogFile.h"
#include "base/ports/WindowsPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/FontText_ui.h"
#include "media/SoundFX.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/testing/WindowImage_ui.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/windows/LogView.h"
#include "ui/windows/options/OptionsDlg_ui.h"
#include "ui/windows/options/OptionsGeneral.h"
#include "ui/windows/options/OptionsMedia.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

namespace {

bool RunUntil(const std::function<bool()>& fnDone) { return toolkittest::RunLoopUntil(fnDone); }

// Gives the toolkit ten short rounds, at least 20 ms of sleep in all, to deliver queued events and
// layout. It waits for no condition, so a state that may take longer needs RunUntil.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
    }
}

// Thursday, 5 March 2026, 14:07.
SYSTEMTIME FixedNow() {
    SYSTEMTIME st;
    st.wYear = 2026;
    st.wMonth = 3;
    st.wDay = 5;
    // SYSTEMTIME counts weekdays from Sunday as 0, so Thursday is 4.
    st.wDayOfWeek = 4;
    st.wHour = 14;
    st.wMinute = 7;
    return st;
}

// Starts the client in a temporary folder and shows its main frame for each test. The options
// dialog is modal, so the call that opens it blocks the test body. A test therefore hands its
// clicks and checks to WhenShown first, then opens the dialog; the timer runs them inside the
// modal loop, ClickOk ends that loop, and the body goes on to check what was stored.
class OptionsUi : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before AppInit, so that the start finds its files under this test's own folder.
        platform::SetBaseFolder(m_base.Path() / "home");
        m_nPreviousMain = platform::MainThreadId();
        // The thread running the test takes the main thread's part; the earlier id is kept for
        // TearDown to put back.
        platform::SetMainThreadId(platform::CurrentThreadId());
        std::string strError;
        CStartupOptions options = ClientStartupOptions();
        options.m_bCopyShippedContent = true;
        // A failure here leaves SetUp and skips the test body, but googletest still calls
        // TearDown, which is why the frame is tested for null there.
        ASSERT_TRUE(AppInit(options, strError)) << strError;
        WriteArtItems();
        AppUIStartup();
        // With the clock held still, the date that a log line carries is known in advance.
        SetLogViewClock(&FixedNow);
        m_pFrame = new CMainFrameWnd;
        m_pFrame->Frame().RestorePlacement(DesktopRect());
        m_pFrame->Show();
        Settle();
    }
    // Undoes SetUp from the window down to the base folder. The timer stops first, so that no tick
    // runs a test's actions during the shutdown.
    void TearDown() override {
        m_timer.Stop();
        if (m_pFrame) m_pFrame->Destroy();
        // wxWidgets defers the deletion of a destroyed top-level window, so events are run once
        // more before the UI is shut down.
        wxTheApp->Yield();
        SetLogViewClock(nullptr);
        AppUIExit();
        AppExit();
        ReleaseStartHooks();
        platform::SetMainThreadId(m_nPreviousMain);
        platform::SetBaseFolder({});
    }
    // Runs act once the dialog's modal loop shows it (a guard closes it after 60 s).
    void WhenShown(std::function<void(COptionsDlg&)> act) {
        // The function is copied into the handler, because the parameter is gone by the time a
        // tick comes. What the test's lambda holds by reference stays alive, since the test body
        // is blocked in the modal call meanwhile.
        m_timer.Bind(wxEVT_TIMER, [this, act](wxTimerEvent&) {
            COptionsDlg* pDlg = RunningOptionsDlg();
            // Ticks that come before the dialog is up in its modal loop are passed over, and the
            // next one looks again. The flag is not reset, so a test can use WhenShown once.
            if (!pDlg || !pDlg->IsModal() || !pDlg->IsShown() || m_bActed) return;
            // Flag and timer are settled before the actions run: these pump events through Settle,
            // and a further tick would otherwise enter them a second time.
            m_bActed = true;
            m_timer.Stop();
            act(*pDlg);
        });
        m_timer.Start(50);
    }
    void LookAtEveryTopic(const std::string& strLang);
    // Sends OK's button event straight to the button, from where it travels up to the dialog as a
    // real click's would. The modal loop then ends and the call that opened the dialog returns.
    static void ClickOk(COptionsDlg& dlg) {
        wxWindow* pOk = dlg.FindWindow(wxID_OK);
        ASSERT_NE(pOk, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
        click.SetEventObject(pOk);
        pOk->GetEventHandler()->ProcessEvent(click);
    }

    // Members are destroyed after TearDown, so the registry scope and the folder are still there
    // while AppExit runs.
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"options-ui"};
    uint32_t m_nPreviousMain = 0;
    CMainFrameWnd* m_pFrame = nullptr;
    wxTimer m_timer;
    // Tells the test body that its checks really ran; without it, a dialog that never came up
    // would go unnoticed.
    bool m_bActed = false;
};

// Every topic of the pack's language, each page with a screenshot named after both.
void OptionsUi::LookAtEveryTopic(const std::string& strLang) {
    ASSERT_TRUE(platform::LoadResourcePack(strLang));
    const std::filesystem::path shots = std::filesystem::path(TESS_TEST_OUTPUT) / "options";
    std::filesystem::create_directories(shots);
    ASSERT_FALSE(LoadedStylePath().empty());
    // The handler list belongs to the whole process and owns its entries, so a second test must
    // not add another PNG handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    WhenShown([&](COptionsDlg& dlg) {
        EXPECT_EQ(dlg.GetParent(), m_pFrame);
        EXPECT_TRUE(dlg.Ready());
        EXPECT_EQ(dlg.ShownPage(), nullptr);  // no item is selected by the dialog itself
        // Fatal, because the tests address topics by their index from 0, up to 14 for the service
        // page.
        ASSERT_EQ(dlg.ItemCount(), 15u);
        const wxRect rcPage = dlg.PageRect();
        const wxSize client = dlg.Client()->GetClientSize();
        EXPECT_TRUE(wxRect(client).Contains(rcPage));
        // The tree's texts fit it.
        wxTreeCtrl* pTree = dlg.Tree();
        ASSERT_NE(pTree, nullptr);
        // No page is shown yet, so this checks the dialog's own controls; each page is checked in
        // the loop.
        toolkittest::ExpectNothingCut(dlg.Client(), true, true);
        for (size_t nItem = 0; nItem < dlg.ItemCount(); ++nItem) {
            SCOPED_TRACE(nItem);
            dlg.SelectItem(nItem);
            Settle();
            COptionsPageWnd* pPage = dlg.ShownPage();
            ASSERT_NE(pPage, nullptr);
            EXPECT_EQ(pPage, dlg.ItemPage(nItem));
            EXPECT_EQ(pPage->GetRect(), rcPage);
            // Only the selected page shows.
            for (size_t n = 0; n < dlg.ItemCount(); ++n) {
                if (dlg.ItemPage(n) != pPage) {
                    EXPECT_FALSE(dlg.ItemPage(n)->IsShown()) << n;
                }
            }
            toolkittest::ExpectNothingCut(pPage, true, true);
            wxTreeItemId id = pTree->GetSelection();
            wxRect rcText;
            ASSERT_TRUE(pTree->GetBoundingRect(id, rcText, true));
            // GetRight is the last pixel inside the rectangle. In a tree 200 wide, a text at 20
            // with width 180 ends at 199 and fits; one pixel more fails.
            EXPECT_LE(rcText.GetRight(), pTree->GetClientSize().x - 1)
                << pTree->GetItemText(id).utf8_string();
            // Files count from 1: item 0 in English is saved as en-page-1.png, item 14 as
            // en-page-15.png.
            platformtest::WindowImage(&dlg).SaveFile(
                (shots / (strLang + "-page-" + std::to_string(nItem + 1) + ".png")).string(),
                wxBITMAP_TYPE_PNG);
        }
        ClickOk(dlg);
    });
    // Blocks until the lambda above has clicked OK, and then returns 1.
    EXPECT_EQ(WindowsPort()->OptionsDlg(), 1);
    EXPECT_TRUE(m_bActed);
    EXPECT_EQ(RunningOptionsDlg(), nullptr);
}

TEST_F(OptionsUi, EveryTopicShowsItsPageInsideThePlaceholderWithNothingCut) {
    LookAtEveryTopic("en");
}

TEST_F(OptionsUi, EveryGermanTopicShowsItsPageWithNothingCut) {
    LookAtEveryTopic("de");
    // TearDown leaves the language pack alone, so English is put back here for later tests. A
    // fatal failure in the helper only leaves the helper, so this line is still reached.
    platform::LoadResourcePack("en");
}

TEST_F(OptionsUi, TheMenuItemOpensTheDialogAndTheChatDateReachesTheLogView) {
    // The shipped menu bar's View drop-down offers the item.
    auto menuItem = [](int n) {
        CPoly item;
        const std::string strExpr = "ArrayGet(__GetMainMenu(1), " + std::to_string(n) + ")";
        // The length passed counts the terminating zero.
        EXPECT_TRUE(ExecString(strExpr.c_str(), uint32_t(strExpr.size() + 1), item));
        return std::string(item.AsText());
    };
    EXPECT_EQ(menuItem(4), "Options...");
    EXPECT_EQ(menuItem(5), std::to_string(kCmdOptions));
    ASSERT_TRUE(RunUntil([] { return MainLogView() != nullptr; }));
    ASSERT_EQ(RegGetString("Settings", "ChatShowDate", "0"), "0");
    // Added while the date is off, to compare with the line added after OK.
    MainLogView()->AddLines("before", 0, 4, 0);
    WhenShown([&](COptionsDlg& dlg) {
        EXPECT_EQ(dlg.GetParent(), m_pFrame);
        dlg.SelectItem(2);  // the chat topic
        Settle();
        COptionsPageWnd* pPage = dlg.ShownPage();
        ASSERT_NE(pPage, nullptr);
        EXPECT_EQ(pPage->Page().Template(), kTplOptionsChat);
        auto* pDate = dynamic_cast<wxCheckBox*>(pPage->FindWindow(kOptChatDate));
        ASSERT_NE(pDate, nullptr);
        EXPECT_FALSE(pDate->GetValue());
        // wxCheckBox::SetValue sends no event, so the page has to read the box's state itself when
        // OK comes.
        pDate->SetValue(true);
        ClickOk(dlg);
    });
    // The same handler a choice in the menu reaches; it returns once the dialog is closed.
    const std::string strChoice = "__MainMenuHandler(" + std::to_string(kCmdOptions) + ", NIL, 0)";
    CPoly result;
    EXPECT_TRUE(ExecString(strChoice.c_str(), uint32_t(strChoice.size() + 1), result));
    EXPECT_TRUE(m_bActed);
    EXPECT_EQ(RegGetString("Settings", "ChatShowDate"), "1");
    CLogView* pView = MainLogView();
    ASSERT_NE(pView, nullptr);
    EXPECT_TRUE(pView->m_bShowDate);
    pView->AddLines("after", 0, 4, 0);
    std::vector<std::string> lines;
    // The shown slots are indices into the view's ring of lines, so the texts are collected in the
    // order shown.
    for (int32_t nSlot : pView->ShownSlots()) lines.push_back(pView->Ring()[size_t(nSlot)].m_strText);
    ASSERT_GE(lines.size(), 2u);
    // Lines already in the log are not given a date afterwards; only the new last line carries 05
    // Mar 26.
    EXPECT_EQ(lines[lines.size() - 2].find("05 Mar 26"), std::string::npos) << lines[lines.size() - 2];
    EXPECT_NE(lines.back().find("05 Mar 26"), std::string::npos) << lines.back();
}

// The chat page's font button: the chooser's font becomes the page's text, stored by OK only.
TEST_F(OptionsUi, TheChosenLogFontIsStoredByOk) {
    RegPutString("Fonts", "LogWndFont", "Arial,9");
    int nAsked = 0;
    // Stands in for the font chooser: it expects the stored size 9 and answers with the same face
    // at 14. Only the size is checked later, as the face is whatever the toolkit made of Arial.
    SetFontDialogSeam([&](const wxFont& initial) -> std::optional<wxFont> {
        ++nAsked;
        EXPECT_EQ(initial.GetPointSize(), 9);
        return wxFont(wxFontInfo(14).FaceName(initial.GetFaceName()));
    });
    WhenShown([&](COptionsDlg& dlg) {
        dlg.SelectItem(2);
        Settle();
        COptionsPageWnd* pPage = dlg.ShownPage();
        ASSERT_NE(pPage, nullptr);
        wxWindow* pButton = pPage->FindWindow(kOptChatFont);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, kOptChatFont);
        click.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(click);
        // Nothing is stored while the dialog runs.
        EXPECT_EQ(RegGetString("Fonts", "LogWndFont"), "Arial,9");
        ClickOk(dlg);
    });
    EXPECT_EQ(Options(), 1);
    EXPECT_TRUE(m_bActed);
    EXPECT_EQ(nAsked, 1);
    const std::string strFont = RegGetString("Fonts", "LogWndFont");
    EXPECT_NE(strFont.find(",14"), std::string::npos) << strFont;
    // The seam's lambda refers to the local counter, so it must be removed before the test
    // returns.
    SetFontDialogSeam(nullptr);
}

// The sound page's master volume moved and OK: the sound module plays at it and it is stored;
// the voice page's codec slider moves the advanced page's list with it.
TEST_F(OptionsUi, TheSoundVoiceAndServicePagesReachTheirModulesFromTheMenu) {
    RegPutString("Settings", "Sounds", "1");
    WhenShown([&](COptionsDlg& dlg) {
        // Selects a topic and returns its page. Fatal assertions need a function returning void,
        // so a missing page is only noted here and each caller asserts on the result.
        auto pageOf = [&](size_t nItem, uint32_t nTemplate) {
            dlg.SelectItem(nItem);
            Settle();
            COptionsPageWnd* pPage = dlg.ShownPage();
            EXPECT_NE(pPage, nullptr);
            if (pPage) {
                EXPECT_EQ(pPage->Page().Template(), nTemplate);
            }
            return pPage;
        };
        // wxSlider::SetValue sends no event either, so the slider event a user's move would cause
        // is built by hand, with the position in it.
        auto move = [](COptionsPageWnd* pPage, int nId, int nPos) {
            auto* pSlider = dynamic_cast<wxSlider*>(pPage->FindWindow(nId));
            ASSERT_NE(pSlider, nullptr);
            pSlider->SetValue(nPos);
            wxCommandEvent scroll(wxEVT_SLIDER, nId);
            scroll.SetEventObject(pSlider);
            scroll.SetInt(nPos);
            pSlider->GetEventHandler()->ProcessEvent(scroll);
        };
        COptionsPageWnd* pSnd = pageOf(7, kTplOptionsSnd);
        ASSERT_NE(pSnd, nullptr);
        auto* pSounds = dynamic_cast<wxCheckBox*>(pSnd->FindWindow(kOptSndSounds));
        ASSERT_NE(pSounds, nullptr);
        pSounds->SetValue(true);
        move(pSnd, kOptSndMasterVolume, 35);
        COptionsPageWnd* pVoice = pageOf(9, kTplOptionsVoice);
        ASSERT_NE(pVoice, nullptr);
        move(pVoice, kOptVoiceCodec, 3);
        COptionsPageWnd* pAdv = pageOf(10, kTplOptionsVoiceAdv0);
        ASSERT_NE(pAdv, nullptr);
        auto* pList = dynamic_cast<wxChoice*>(pAdv->FindWindow(kOptVoiceAdvCodec));
        ASSERT_NE(pList, nullptr);
        EXPECT_EQ(pList->GetCount(), 7u);
        // The slider's position is the list's index, and the two agree while the dialog is still
        // open, before OK.
        EXPECT_EQ(pList->GetSelection(), 3);
        // Show internal is off: the service page's debug buttons are hidden.
        COptionsPageWnd* pSvc = pageOf(14, kTplOptionsService);
        ASSERT_NE(pSvc, nullptr);
        for (int nId : {kOptSvcCommand, kOptSvcMonitor}) {
            // The buttons must exist and be hidden; a missing one would be a different failure.
            ASSERT_NE(pSvc->FindWindow(nId), nullptr);
            EXPECT_FALSE(pSvc->FindWindow(nId)->IsShown()) << nId;
        }
        auto* pNetLog = dynamic_cast<wxCheckBox*>(pSvc->FindWindow(kOptSvcNetLog));
        ASSERT_NE(pNetLog, nullptr);
        pNetLog->SetValue(true);
        ClickOk(dlg);
    });
    const std::string strChoice = "__MainMenuHandler(" + std::to_string(kCmdOptions) + ", NIL, 0)";
    CPoly result;
    EXPECT_TRUE(ExecString(strChoice.c_str(), uint32_t(strChoice.size() + 1), result));
    EXPECT_TRUE(m_bActed);
    // Slider position 35 is played as 0.35, within a tolerance of 0.01.
    EXPECT_NEAR(SoundFXGetMasterVolume(), 0.35, 0.01);
    std::vector<uint8_t> raw(4);
    ASSERT_TRUE(RegGetBinary("Settings", "MasterVolume", raw));
    // Compared byte for byte, so the stored form itself is held fixed, not just the volume it
    // gives.
    EXPECT_EQ(raw, (std::vector<uint8_t>{0x33, 0x33, 0xB3, 0x3E}));
    EXPECT_EQ(RegGetString("Settings", "Sounds"), "1");
    EXPECT_TRUE(std::filesystem::exists(platform::BaseFolder() / "Q7Net.LOG"));
    // Closes the log that the service page's box opened, before the fixture's folder holding it
    // goes.
    CloseProgramLog(EProgramLog::Net);
}

}  // namespace
