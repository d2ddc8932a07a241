// The view's window hands its mouse to the view's mouse: a right click opens the view's menu
// through the popup host at the screen point, the window keeps the cursor it set, captures the
// mouse for a drag, and takes dropped addresses.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <string>
#include <vector>

#include "app/view/TessarandView_ui.h"
#include "app/view/ViewMenu.h"
#include "app/view/ViewPort.h"
#include "base/program/AppHooks.h"
#include "base/testing/ShellPortFake.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"

namespace {

TEST(ViewMouseUiTest, TheWindowHandsItsMouseToTheView) {
    toolkittest::CPopupMenuHooksFake popup;
    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "view");
    auto* pWnd = new CTessarandViewWnd(pFrame);
    pFrame->SetClientSize(400, 300);
    pWnd->SetSize(pFrame->GetClientSize());
    pFrame->Show();
    wxTheApp->Yield();

    // Nothing lies under an empty scene: the view's menu with "go there" greyed.
    wxMouseEvent up(wxEVT_RIGHT_UP);
    up.SetPosition({30, 40});
    up.SetEventObject(pWnd);
    pWnd->GetEventHandler()->ProcessEvent(up);
    const std::vector<std::string> calls = popup.TakeCalls();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], "Begin 14");
    EXPECT_EQ(calls[1], "AddItemRes 794 794 1 0");
    const wxPoint screen = pWnd->wxWindow::ClientToScreen(wxPoint(30, 40));
    EXPECT_EQ(calls.back(), "Track " + std::to_string(screen.x) + " " + std::to_string(screen.y));
    EXPECT_EQ(pWnd->Menu().MenuPoint().x, 30);

    pWnd->SetCursor(EViewCursor::Grab);
    EXPECT_EQ(pWnd->CurrentCursor(), EViewCursor::Grab);
    EXPECT_GT(pWnd->EdgeWidth(), 0);
    pWnd->BeginCapture();
    EXPECT_TRUE(pWnd->HasCapture());
    pWnd->EndCapture();
    EXPECT_FALSE(pWnd->HasCapture());
    EXPECT_NE(pWnd->GetDropTarget(), nullptr);
    EXPECT_EQ(CViewMouse::Get(), &pWnd->Mouse());

    pFrame->Destroy();
    wxTheApp->Yield();
    EXPECT_EQ(CViewMouse::Get(), nullptr);
}

}  // namespace
