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

#include <wx/frame.h>
#include <wx/timer.h>

#include "app/AppWindows_ui.h"
#include "app/drag/DragDrop.h"
#include "app/drag/DragDrop_ui.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerRecords.h"
#include "net/xfer/XferJob.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/windows/dialogs/SmallDialogs.h"
#include "ui/windows/dialogs/XferProgressDlg_ui.h"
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

// Acts on the modal dialog of the template once it is on screen; the started client's own
// events may run a call queued before the dialog's loop, so the answer waits on a timer.
class CDialogAnswer {
public:
    CDialogAnswer(uint32_t nTemplate, std::function<void(CModalDlgWnd&)> act)
        : m_nTemplate(nTemplate), m_act(std::move(act)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            CModalDlgWnd* pDlg = toolkittest::ShownDialog(m_nTemplate);
            if (!pDlg || m_bDone) return;
            m_bDone = true;
            m_timer.Stop();
            m_act(*pDlg);
        });
        m_timer.Start(50);
        toolkittest::ArmModalGuard(m_guard, "dialog " + std::to_string(nTemplate));
    }
    ~CDialogAnswer() {
        m_timer.Stop();
        m_guard.Stop();
    }
    bool Done() const { return m_bDone; }

private:
    uint32_t m_nTemplate;
    std::function<void(CModalDlgWnd&)> m_act;
    bool m_bDone = false;
    wxTimer m_timer;
    wxTimer m_guard;
};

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

// The callers' ports reach the small dialogs and the progress dialog of the started client, a
// peer's warning comes through the main frame's row, and a thing's file dragged out onto a window
// of the client that takes dropped files arrives there.
TEST(RoomDialogClientUi, TheSmallDialogsServeTheirCallersInTheStartedClient) {
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder base("small-dialogs-client");
    platform::SetBaseFolder(base.Path() / "home");
    const uint32_t nPreviousMain = platform::MainThreadId();
    platform::SetMainThreadId(platform::CurrentThreadId());

    InstallDesktopDrag();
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
        EXPECT_TRUE(DragDropReady()) << "the drop source is made with a display";
        base.Write("home/__SoulList.txt", "Base\r\nFoo\n");
        {
            CDialogAnswer answer(kSoulSelTemplate, [](CModalDlgWnd& dlg) {
                dlg.ListSelect(kSoulListId, 0);
                toolkittest::ClickButton(dlg, wxID_OK);
            });
            EXPECT_EQ(ActorsPort()->SoulChoiceDlg(), std::optional<std::string>("SoulBase"));
        }
        {
            CDialogAnswer answer(kAddressSelTemplate, [](CModalDlgWnd& dlg) {
                dlg.ListSelect(kAddressListId, 1);
                toolkittest::ClickButton(dlg, wxID_OK);
            });
            EXPECT_EQ(ShellPort()->AddressChoiceDlg({0x0200000Au, 0x0401A8C0u}),
                      std::optional<size_t>(1));
        }
        std::optional<CActorExportChoice> choice;
        {
            CDialogAnswer answer(kActorExportTemplate, [](CModalDlgWnd& dlg) {
                dlg.SetText(kExportTemplateId, "Ann");
                toolkittest::ClickButton(dlg, wxID_OK);
            });
            choice = ShellPort()->ActorExportDlg();
        }
        ASSERT_TRUE(choice.has_value());
        EXPECT_EQ(choice->m_strTemplate, "Ann");
        EXPECT_TRUE(choice->m_bRedistribute && choice->m_bSounds);

        // A peer's warning: the frame's row shows it unless the routine is here.
        bool bWarned = false;
        {
            CDialogAnswer answer(kWarningTemplate, [&](CModalDlgWnd& dlg) {
                bWarned = dlg.Text(kWarningLinkId) == "http://a/b";
                toolkittest::ClickButton(dlg, wxID_CANCEL);
            });
            ShellPort()->PostPeerRecord(kMsgPeerPackCheck,
                                        PackCheckRecord{{"NoSuchRoutineHere", "Cups", "http://a/b"}});
            EXPECT_TRUE(RunUntil([&] { return answer.Done(); }));
        }
        EXPECT_TRUE(bWarned);

        // The transfer monitor's request opens the job's dialog over the given window.
        XferJob* pJob = NewXferJob();
        pJob->m_nRefs = 1;
        pJob->m_nTotal = 10;
        int nClosed = 0;
        std::shared_ptr<IXferProgressWindow> pProgress = ShellPort()->OpenXferProgress(
            kXferKindUser | kXferKindOut, pJob, pWnd, [&] { ++nClosed; });
        ASSERT_NE(pProgress, nullptr);
        CXferProgressDlg* pDlg = XferProgressDlgOf(pProgress);
        ASSERT_NE(pDlg, nullptr);
        EXPECT_EQ(pDlg->GetParent(), pWnd);
        EXPECT_TRUE(RunUntil([&] { return pDlg->IsShownOnScreen(); }));
        pProgress->Close();
        EXPECT_EQ(nClosed, 1);
        ReleaseXferJob(pJob);

        // A window of the client that takes dropped files gets the path at once.
        auto* pTarget = new wxFrame(pWnd, wxID_ANY, "files", wxPoint(60, 60), wxSize(200, 150));
        pTarget->DragAcceptFiles(true);
        std::vector<std::string> dropped;
        pTarget->Bind(wxEVT_DROP_FILES, [&](wxDropFilesEvent& event) {
            for (int n = 0; n < event.GetNumberOfFiles(); ++n)
                dropped.push_back(event.GetFiles()[n].utf8_string());
        });
        pTarget->Show();
        pTarget->Raise();
        EXPECT_TRUE(RunUntil([&] { return pTarget->IsShownOnScreen(); }));
        const wxPoint centre = pTarget->ClientToScreen(wxPoint(100, 75));
        const std::string strFile = (base.Path() / "home" / "cup.jpg").string();
        EXPECT_EQ(DragFileOut(centre.x, centre.y, strFile, 10, 10), 1);
        EXPECT_TRUE(RunUntil([&] { return !dropped.empty(); }));
        EXPECT_EQ(dropped, std::vector<std::string>{strFile});
        EXPECT_EQ(DragFileOut(-30000, -30000, strFile, 10, 10), 0) << "no window there";
        EXPECT_EQ(DragFileOut(centre.x, centre.y, "", 10, 10), 0) << "no thing";
        pTarget->Destroy();
    }();

    pWnd->Destroy();
    wxTheApp->Yield();
    AppUIExit();
    AppExit();
    RemoveDesktopDrag();
    ReleaseStartHooks();
    SetFirstPageSwitch(true);
    platform::SetMainThreadId(nPreviousMain);
    platform::SetBaseFolder({});
}

}  // namespace
