#include "app/tests/GuestsHouse_ui.h"

#include <wx/app.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/world/ActorChoiceDlg.h"
#include "app/AppWindows_ui.h"
#include "app/ClientStart.h"
#include "app/Startup.h"
#include "app/chat/UserSelDlg.h"
#include "app/drag/DragDrop_ui.h"
#include "app/frame/FrameBar_ui.h"
#include "app/frame/FrameCommands.h"
#include "app/frame/MainFrame_ui.h"
#include "app/html/HtmlView.h"
#include "app/html/MainView_ui.h"
#include "app/view/TessarandView_ui.h"
#include "app/view/ViewFrame.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "media/video/VideoView.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "platform/web/WebEngine_ui.h"
#include "script/runtime/Poly.h"
#include "script/sysfuncs/machine/RunTimeText.h"
#include "spaces/User.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

namespace guestshouse {

// What a sample of the frame inside the view's margins shows: how many colours, and the share
// of the most frequent one. A view that draws only its background shows one.
struct CViewColours {
    size_t nColours = 0;
    double dTopShare = 1.0;
};
CViewColours ViewColours(CTessarandViewWnd& view) {
    const CViewFrame& frame = ViewFrame();
    const wxImage image = view.BackingImage();
    std::map<uint32_t, int> counts;
    int nSamples = 0;
    for (int32_t y = 2; y < frame.nHeight; y += std::max(1, frame.nHeight / 60))
        for (int32_t x = 2; x < frame.nWidth; x += std::max(1, frame.nWidth / 80), ++nSamples) {
            const int32_t px = frame.nLeftOffset + x, py = frame.nTopOffset + y;
            if (!image.IsOk() || px >= image.GetWidth() || py >= image.GetHeight()) continue;
            ++counts[uint32_t(image.GetRed(px, py)) | uint32_t(image.GetGreen(px, py)) << 8 |
                     uint32_t(image.GetBlue(px, py)) << 16];
        }
    CViewColours colours;
    colours.nColours = counts.size();
    int nTop = 0;
    for (const auto& [colour, n] : counts) nTop = std::max(nTop, n);
    if (nSamples) colours.dTopShare = double(nTop) / nSamples;
    return colours;
}
bool ShowsARoom(const CViewColours& c) { return c.nColours >= 8 && c.dTopShare <= 0.9; }

bool RunUntil(const std::function<bool()>& fnDone) { return toolkittest::RunLoopUntil(fnDone); }

std::unique_ptr<CGuestsHouse>& House() {
    static std::unique_ptr<CGuestsHouse> pHouse;
    return pHouse;
}
bool g_bTried = false;

// The start page, the offline command and the user choice answered with the shipped guest; the
// house's fields set as the steps get there.
void Enter(CGuestsHouse& house) {
    platform::SetBaseFolder(house.base.Path() / "home");
    house.nPreviousMain = platform::MainThreadId();
    platform::SetMainThreadId(platform::CurrentThreadId());

    // The client's start gives the modules' drag-and-drop start the desktop's side first.
    InstallDesktopDrag();
    house.bDragInstalled = true;
    std::string strError;
    CStartupOptions options = ClientStartupOptions();
    options.m_bCopyShippedContent = true;
    ASSERT_TRUE(AppInit(options, strError)) << strError;
    WriteArtItems();
    AppUIStartup();
    house.bStarted = true;
    auto* pWnd = new CMainFrameWnd;
    house.pWnd = pWnd;
    pWnd->Frame().RestorePlacement(DesktopRect());
    pWnd->Show();
    // The frame stands without the web engine: it opens with the start page's view.
    EXPECT_FALSE(platform::WebEngineLoaded());
    // The start's last step. The first page's load moves the frame bar's progress bar, which
    // goes once the page is there.
    auto* pGauge = dynamic_cast<wxGauge*>(pWnd->FrameBar()->Control(kProgressBarId));
    ASSERT_NE(pGauge, nullptr);
    EXPECT_EQ(pGauge->GetValue(), 0);
    CMainFrame::PostCommand(kCmdOpenStartPage);
    CMHtmlViewWnd* pHtml = pWnd->MainViewWnd()->HtmlView();
    ASSERT_NE(pHtml, nullptr);
    house.pHtml = pHtml;
    EXPECT_TRUE(RunUntil([&] { return pHtml->Title() == "Welcome to Tessarand"; }))
        << pHtml->Title().c_str();
    EXPECT_TRUE(RunUntil([&] { return !pWnd->FrameBar()->Model().ProgressVisible(); }));
    EXPECT_EQ(pGauge->GetValue(), pGauge->GetRange()) << "the whole page";
    EXPECT_FALSE(pGauge->IsShown());
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeBrowser);
    EXPECT_EQ(pHtml->Url().rfind("file://", 0), 0u) << "the copied page: " << pHtml->Url();

    // Offline from the start: no question, the offline page, then the choice of a local user.
    std::vector<std::string> offered;
    auto answerGuest = [&](CModalDlgWnd& dlg) {
        auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kUserSelListId));
        if (!pList) return;
        for (unsigned n = 0; n < pList->GetCount(); ++n)
            offered.push_back(pList->GetString(n).utf8_string());
        pList->SetSelection(pList->FindString("Guest"));
        toolkittest::ClickButton(dlg, wxID_OK);
    };
    // The dialogs are answered once their modal loops show them, inside the command: the user
    // choice with the guest; a choice of an actor would be cancelled, but the own actor the
    // frame made needs none.
    bool bAnswered = false;
    int nActorChoices = 0;
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (CModalDlgWnd* pDlg = toolkittest::ShownDialog(kUserSelTemplate); pDlg && !bAnswered) {
            bAnswered = true;
            answerGuest(*pDlg);
        }
        if (CModalDlgWnd* pDlg = toolkittest::ShownDialog(kActorChoiceTemplate)) {
            ++nActorChoices;
            toolkittest::ClickButton(*pDlg, wxID_CANCEL);
        }
    });
    answer.Start(50);
    // The user's way there: the shipped scripts' menu bar, its "Work offline" item handled.
    EXPECT_EQ(pWnd->MenuBar().m_titles,
              (std::vector<std::string>{"File", "View", "Go", "Room", "Help"}));
    const std::string strChoice =
        "__MainMenuHandler(" + std::to_string(kCmdWorkOffline) + ", NIL, 0)";
    CPoly result;
    EXPECT_TRUE(ExecString(strChoice.c_str(), uint32_t(strChoice.size() + 1), result));
    EXPECT_TRUE(RunUntil([] { return UserProfileActive.load(); }));
    EXPECT_EQ(offered, std::vector<std::string>{"Guest"});
    EXPECT_TRUE(WorksOffline());
    EXPECT_EQ(ActiveUser().m_strName, "Guest");
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeRoom);
    EXPECT_EQ(pWnd->MainViewWnd()->View().Mode(), kViewModeRoom);
    CTessarandViewWnd* pView = pWnd->ViewWnd();
    ASSERT_NE(pView, nullptr);
    house.pView = pView;
    // The room's surfaces and the own actor, not only the room's plain colour.
    EXPECT_TRUE(RunUntil([&] { return ShowsARoom(ViewColours(*pView)); }))
        << ViewColours(*pView).nColours << " colours, the most frequent on "
        << ViewColours(*pView).dTopShare * 100 << " % of the view";
    answer.Stop();
    EXPECT_EQ(nActorChoices, 0);
    house.bInHouse = true;
}

}  // namespace guestshouse

bool ViewShowsARoom(CTessarandViewWnd& view) {
    return guestshouse::ShowsARoom(guestshouse::ViewColours(view));
}

CGuestsHouse* GuestsHouse() {
    std::unique_ptr<CGuestsHouse>& pHouse = guestshouse::House();
    if (!guestshouse::g_bTried) {
        guestshouse::g_bTried = true;
        pHouse = std::make_unique<CGuestsHouse>();
        guestshouse::Enter(*pHouse);
    }
    return pHouse && pHouse->bInHouse ? pHouse.get() : nullptr;
}

void StartToRoomUi::TearDownTestSuite() {
    std::unique_ptr<CGuestsHouse> pHouse = std::move(guestshouse::House());
    if (!pHouse) return;
    if (pHouse->pWnd) {
        pHouse->pWnd->Destroy();
        wxTheApp->Yield();
        EXPECT_EQ(VideoView(), nullptr);
    }
    if (pHouse->bStarted) {
        if (UserProfileActive.load()) LogoutUser();
        AppUIExit();
        AppExit();
    }
    if (pHouse->bDragInstalled) RemoveDesktopDrag();
    if (pHouse->bStarted) {
        ReleaseStartHooks();
        SetFirstPageSwitch(true);
        SetWorksOffline(false);
    }
    platform::SetMainThreadId(pHouse->nPreviousMain);
    platform::SetBaseFolder({});
}
