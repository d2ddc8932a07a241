// The demo room dialog in the started client: the client's real start on a fresh base folder,
// the demo script run on a script thread opens a dialog with one item of every kind over the
// main frame; its knob slider dragged to the right end stores the new position in
// the script's variable and hands it to the slider's routine, and a click on its exit button
// hands the button's value back to the script.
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
#include "script/runtime/Poly.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "ui/windows/painter/PainterDlg_ui.h"
#include "base/ports/UIFuncTypes.h"
#include "ui/windows/roomdialog/KnobSlider_ui.h"
#include "ui/windows/roomdialog/RoomDialog_ui.h"
#include "ui/windows/roomdialog/RoomDlgItems_ui.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

namespace {

bool RunUntil(const std::function<bool()>& fnDone) { return toolkittest::RunLoopUntil(fnDone); }

void Settle() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
}

// DictExternGet of the key through the demo's own FUNCTION.
CPoly CallExtern(const char* pszKey) {
    CPoly key = CPoly::Symbol(Symbols.Add(pszKey));
    CPoly result;
    if (!ScriptPort()->CallFunction(Symbols.Add("DemoExtern"), result, 1, &key)) return CPoly::Int(-1);
    return result;
}

// The client's real start on a fresh base folder with its main frame shown, and its end.
class CStartedClient {
public:
    CStartedClient() {
        platform::SetBaseFolder(m_base.Path() / "home");
        m_nPreviousMain = platform::MainThreadId();
        platform::SetMainThreadId(platform::CurrentThreadId());
        std::string strError;
        CStartupOptions options = ClientStartupOptions();
        options.m_bCopyShippedContent = true;
        m_bStarted = AppInit(options, strError);
        EXPECT_TRUE(m_bStarted) << strError;
        if (!m_bStarted) return;
        WriteArtItems();
        AppUIStartup();
        m_pWnd = new CMainFrameWnd;
        m_pWnd->Frame().RestorePlacement(DesktopRect());
        m_pWnd->Show();
    }
    ~CStartedClient() {
        if (m_bStarted) {
            m_pWnd->Destroy();
            wxTheApp->Yield();
            AppUIExit();
            AppExit();
            ReleaseStartHooks();
        }
        SetFirstPageSwitch(true);
        platform::SetMainThreadId(m_nPreviousMain);
        platform::SetBaseFolder({});
    }
    bool Started() const { return m_bStarted; }
    CMainFrameWnd* Frame() const { return m_pWnd; }

private:
    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"roomdlg-client"};
    uint32_t m_nPreviousMain = 0;
    bool m_bStarted = false;
    CMainFrameWnd* m_pWnd = nullptr;
};

TEST(RoomDialogClientUi, TheDemoDialogRunsInTheStartedClient) {
    CStartedClient client;
    ASSERT_TRUE(client.Started());
    CMainFrameWnd* pWnd = client.Frame();
    [&] {
        ASSERT_NE(RoomDlgManager(), nullptr);
        std::ifstream in(std::string(TESS_WINDOWS_FIXTURES) + "/RoomDialogDemo.act");
        std::stringstream demo;
        demo << in.rdbuf();
        const std::string strDemo = demo.str();
        ASSERT_FALSE(strDemo.empty());
        ASSERT_NE(ScriptPort()->ExecStringOnThread(strDemo.c_str(), uint32_t(strDemo.size())), 0);

        // The dialog opens over the main frame with its eleven items, its run waiting.
        CRoomDialog* pDialog = nullptr;
        EXPECT_TRUE(RunUntil([&] {
            pDialog = RoomDlgManager()->Find(0);
            return pDialog && pDialog->ItemCount() == 11 && pDialog->RunEvent();
        }));
        ASSERT_NE(pDialog, nullptr);
        auto* pDialogWnd = dynamic_cast<CRoomDialogWnd*>(pDialog->Window());
        ASSERT_NE(pDialogWnd, nullptr);
        EXPECT_EQ(pDialogWnd->GetParent(), pWnd);
        EXPECT_TRUE(RunUntil([&] { return pDialogWnd->IsShownOnScreen(); }));

        // The knob, at 3 of 0..10, dragged to the groove's right end and let go there.
        CKnobSlider* pSlider = nullptr;
        for (wxWindow* pChild : pDialogWnd->Canvas()->GetChildren())
            if (auto* p = dynamic_cast<CKnobSlider*>(pChild)) pSlider = p;
        ASSERT_NE(pSlider, nullptr);
        EXPECT_EQ(pSlider->Position(), 3);
        EXPECT_TRUE(RunUntil([&] { return pSlider->IsShownOnScreen(); }));
        const CKnobGeometry& g = pSlider->Geometry();
        const int y = g.m_nHeight / 2;
        auto mouse = [&](wxEventType type, int x) {
            wxMouseEvent event(type);
            event.SetPosition(wxPoint(x, y));
            event.m_leftDown = type != wxEVT_LEFT_UP;
            event.SetEventObject(pSlider);
            pSlider->GetEventHandler()->ProcessEvent(event);
            Settle();
        };
        mouse(wxEVT_LEFT_DOWN, g.KnobX(3) + g.m_nKnobWidth / 2);
        EXPECT_TRUE(pSlider->Dragging());
        for (int dx : {40, 120, 260}) mouse(wxEVT_MOTION, g.KnobX(3) + dx);
        EXPECT_EQ(pSlider->Position(), 10);
        EXPECT_EQ(CallExtern("demoMoved"), CPoly::Nil()) << "nothing reported while dragging";
        mouse(wxEVT_LEFT_UP, g.KnobX(3) + 260);
        EXPECT_FALSE(pSlider->Dragging());
        EXPECT_EQ(CallExtern("demoMoved"), CPoly::Int(10));

        auto* pButton = dynamic_cast<CSkinButton*>(RoomDlgControlWindow(*pDialog->Item(10)));
        ASSERT_NE(pButton, nullptr);
        EXPECT_EQ(pButton->GetLabel(), "Finish");
        // The button's value reaches the script, which closes the dialog for it.
        pButton->Click();
        EXPECT_TRUE(RunUntil([] { return !ShellPort()->RoomDlgAlive(0); }));
        // The script's variable holds the maximum the slider stored.
        EXPECT_TRUE(RunUntil([] { return CallExtern("demoLevel") == CPoly::Int(10); }));
    }();

}

CPoly Sf(const char* pszName, std::vector<CPoly> args) {
    const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
    EXPECT_NE(pRecord, nullptr) << pszName;
    CPoly result = CPoly::Symbol(777);
    if (pRecord) SimCallSysfunc(*pRecord, result, uint32_t(args.size()), args.data());
    return result;
}

// UIPainter and UIXferMon through the real shell port: each opens its window, reports it open,
// activates it and closes it; UIHouse reaches the rooms window's opener.
TEST(RoomDialogClientUi, TheToolWindowFunctionsReachTheirWindows) {
    CStartedClient client;
    ASSERT_TRUE(client.Started());
    struct Case {
        const char* pszFunction;
        EUIToolWnd wnd;
    };
    for (auto [pszFunction, wnd] : std::initializer_list<Case>{{"UIPainter", EUIToolWnd::Painter},
                                                              {"UIXferMon", EUIToolWnd::XferMon}}) {
        SCOPED_TRACE(pszFunction);
        EXPECT_EQ(Sf(pszFunction, {}), CPoly::Bool(0));
        EXPECT_EQ(Sf(pszFunction, {CPoly::Bool(1)}), CPoly::Bool(0));
        EXPECT_TRUE(RunUntil([&] { return ShellPort()->ToolWndIsOpen(wnd); }));
        EXPECT_EQ(Sf(pszFunction, {}), CPoly::Bool(1));
        // Open already: activated.
        EXPECT_EQ(Sf(pszFunction, {CPoly::Bool(1)}), CPoly::Bool(1));
        EXPECT_TRUE(ShellPort()->ToolWndIsOpen(wnd));
        EXPECT_EQ(Sf(pszFunction, {CPoly::Bool(0)}), CPoly::Bool(1));
        EXPECT_TRUE(RunUntil([&] { return !ShellPort()->ToolWndIsOpen(wnd); }));
    }
    EXPECT_EQ(ThePainter(), nullptr);
    // The rooms window shows a logged-in user's house; without a user it stays closed.
    ASSERT_FALSE(UserProfileActive.load());
    EXPECT_EQ(Sf("UIHouse", {CPoly::Bool(1)}), CPoly::Bool(0));
    EXPECT_FALSE(ShellPort()->ToolWndIsOpen(EUIToolWnd::House));
}

}  // namespace
