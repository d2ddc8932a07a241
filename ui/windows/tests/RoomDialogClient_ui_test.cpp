// The demo room dialog in the started client: the client's real start on a fresh base folder,
// the demo script run on a script thread opens a dialog with one item of every kind over the
// main frame, and a click on its exit button hands the button's value back to the script.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "app/frame/MainFrame_ui.h"
#include "app/html/HtmlView.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/windows/roomdialog/RoomDialog_ui.h"
#include "ui/windows/roomdialog/RoomDlgItems_ui.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

namespace {

bool RunUntil(const std::function<bool()>& fnDone) { return toolkittest::RunLoopUntil(fnDone); }

TEST(RoomDialogClientUi, TheDemoDialogRunsInTheStartedClient) {
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base("roomdlg-client");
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
    [&] {
        ASSERT_NE(RoomDlgManager(), nullptr);
        std::ifstream in(std::string(TESS_WINDOWS_FIXTURES) + "/RoomDialogDemo.act");
        std::stringstream demo;
        demo << in.rdbuf();
        const std::string strDemo = demo.str();
        ASSERT_FALSE(strDemo.empty());
        ASSERT_NE(ScriptPort()->ExecStringOnThread(strDemo.c_str(), uint32_t(strDemo.size())), 0);

        // The dialog opens over the main frame with its ten items, its run waiting.
        CRoomDialog* pDialog = nullptr;
        EXPECT_TRUE(RunUntil([&] {
            pDialog = RoomDlgManager()->Find(0);
            return pDialog && pDialog->ItemCount() == 10 && pDialog->RunEvent();
        }));
        ASSERT_NE(pDialog, nullptr);
        auto* pDialogWnd = dynamic_cast<CRoomDialogWnd*>(pDialog->Window());
        ASSERT_NE(pDialogWnd, nullptr);
        EXPECT_EQ(pDialogWnd->GetParent(), pWnd);
        EXPECT_TRUE(RunUntil([&] { return pDialogWnd->IsShownOnScreen(); }));
        auto* pButton = dynamic_cast<CSkinButton*>(RoomDlgControlWindow(*pDialog->Item(9)));
        ASSERT_NE(pButton, nullptr);
        EXPECT_EQ(pButton->GetLabel(), "Finish");
        // The button's value reaches the script, which closes the dialog for it.
        pButton->Click();
        EXPECT_TRUE(RunUntil([] { return !ShellPort()->RoomDlgAlive(0); }));
    }();

    pWnd->Destroy();
    wxTheApp->Yield();
    AppUIExit();
    AppExit();
    ReleaseStartHooks();
    SetFirstPageSwitch(true);
    platform::SetMainThreadId(nPreviousMain);
    platform::SetBaseFolder({});
}

}  // namespace
