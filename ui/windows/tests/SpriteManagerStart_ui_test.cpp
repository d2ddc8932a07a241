// The sprite manager and the style page in the client's real start with the shipped content and
// style, after the user went offline as the shipped guest (whose option word has the style bit):
// the script function SpriteManager opens the manager over the main frame and its OK answers
// TRUE; the style page made for this user lists the shipped style, selected.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "app/chat/UserSelDlg.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame_ui.h"
#include "app/html/HtmlView.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/WindowsPort.h"
#include "base/program/AppHooks.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/User.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"
#include "ui/windows/options/Options.h"
#include "ui/windows/options/OptionsDisplay.h"
#include "ui/windows/sprites/SpriteManager_ui.h"

namespace spritemanagerstart {

void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(2);
    }
}

TEST(SpriteManagerStartUi, TheScriptOpensTheManagerAndTheStylePageListsTheShippedStyle) {
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base("sprite-start");
    platform::SetBaseFolder(base.Path() / "home");
    const uint32_t nPreviousMain = platform::MainThreadId();
    platform::SetMainThreadId(platform::CurrentThreadId());
    std::string strError;
    CStartupOptions options = ClientStartupOptions();
    options.m_bCopyShippedContent = true;
    ASSERT_TRUE(AppInit(options, strError)) << strError;
    WriteArtItems();
    AppUIStartup();
    auto* pWnd = new CMainFrameWnd;
    pWnd->Frame().RestorePlacement(DesktopRect());
    pWnd->Show();
    Settle();

    // Offline as the shipped guest, the user's way: the menu's item, the guest chosen.
    wxTimer answer;
    bool bGuest = false;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CModalDlgWnd* pDlg = toolkittest::ShownDialog(kUserSelTemplate); pDlg && !bGuest) {
            bGuest = true;
            if (auto* pList = dynamic_cast<wxListBox*>(pDlg->FindWindow(kUserSelListId)))
                pList->SetSelection(pList->FindString("Guest"));
            toolkittest::ClickButton(*pDlg, wxID_OK);
        }
    });
    answer.Start(50);
    const std::string strOffline =
        "__MainMenuHandler(" + std::to_string(kCmdWorkOffline) + ", NIL, 0)";
    CPoly result;
    EXPECT_TRUE(ExecString(strOffline.c_str(), uint32_t(strOffline.size() + 1), result));
    EXPECT_TRUE(toolkittest::RunLoopUntil([] { return UserProfileActive.load(); }));
    answer.Stop();
    EXPECT_NE(SpacesPort()->UserFlags() & kUserFlagStylePage, 0u);

    // The script function: the manager over the main frame, closed with OK.
    bool bSeen = false;
    wxTimer ok;
    ok.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        CGraResPage3* pDlg = RunningSpriteManager();
        if (!pDlg || !pDlg->IsModal() || !pDlg->IsShownOnScreen() || bSeen) return;
        bSeen = true;
        EXPECT_EQ(pDlg->GetParent(), pWnd);
        EXPECT_EQ(pDlg->Skin().m_strCaption, "Sprite Manager");
        toolkittest::ExpectNothingCut(pDlg->Client(), true, true);
        toolkittest::ClickButton(*pDlg, wxID_OK);
    });
    ok.Start(50);
    const std::string strManager = "SpriteManager()";
    CPoly answered;
    EXPECT_TRUE(ExecString(strManager.c_str(), uint32_t(strManager.size() + 1), answered));
    ok.Stop();
    EXPECT_TRUE(bSeen);
    EXPECT_EQ(answered.Tag(), kPolyBool);
    EXPECT_NE(answered.Word(), 0u) << "OK answers TRUE";

    // The style page's rules for this user (its window is looked at in options_ui_test's
    // topics): the shipped style listed and selected.
    COptionsBook book(SpacesPort()->UserFlags(), OptionsPageTable());
    book.CreatePages({});
    auto* pStyle = dynamic_cast<COptionsStyle*>(book.Find("COptionsStyle"));
    ASSERT_NE(pStyle, nullptr);
    EXPECT_NE(std::find(pStyle->Names().begin(), pStyle->Names().end(), "STANDARD"),
              pStyle->Names().end());
    EXPECT_EQ(pStyle->m_strSelected, "STANDARD");

    pWnd->Destroy();
    wxTheApp->Yield();
    if (UserProfileActive.load()) LogoutUser();
    AppUIExit();
    AppExit();
    ReleaseStartHooks();
    SetFirstPageSwitch(true);
    SetWorksOffline(false);
    platform::SetMainThreadId(nPreviousMain);
    platform::SetBaseFolder({});
}

}  // namespace spritemanagerstart
