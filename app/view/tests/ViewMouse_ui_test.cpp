// The view's window hands its mouse to the view's mouse: a right click opens the view's menu
// through the popup host at the screen point, the window keeps the cursor it set, captures the
// mouse for a drag, and takes dropped addresses. A thing dragged out of the view with the button
// held reaches another program's window through the desktop's drag and drop.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/drag/DragDrop.h"
#include "app/drag/DragDrop_ui.h"
#include "app/view/tests/ViewMouseFake.h"

#include "app/view/TessarandView_ui.h"
#include "app/view/ViewMenu.h"
#include "app/view/ViewPort.h"
#include "base/program/AppHooks.h"
#include "base/testing/ShellPortFake.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/PopupMenuHooksFake.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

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

// The view's mouse over a real window and the real drag: pointer, capture and the desktop's
// drag and drop are the X server's; only the scene is a fake with one thing under the cursor.
class CRealPointerServices : public viewtest::CMouseServicesFake {
public:
    CRealPointerServices(wxWindow& wnd, std::string strFile) : m_wnd(wnd), m_strFile(std::move(strFile)) {}
    CViewRect ClientRect() override {
        const wxSize size = m_wnd.GetClientSize();
        return {0, 0, size.x, size.y};
    }
    void CaptureMouse() override {
        if (!m_wnd.HasCapture()) m_wnd.CaptureMouse();
    }
    void ReleaseMouse() override {
        if (m_wnd.HasCapture()) m_wnd.ReleaseMouse();
    }
    bool DesktopDropAt(int32_t x, int32_t y) override {
        const wxPoint at = m_wnd.ClientToScreen(wxPoint(x, y));
        return DragOutByDesktop(at.x, at.y);
    }
    bool DragOut(void*, int32_t x, int32_t y, const CUIPoint& press) override {
        ++nDragOuts;
        const wxPoint at = m_wnd.ClientToScreen(wxPoint(x, y));
        return DragFileOut(at.x, at.y, m_strFile, press.x, press.y) != 0;
    }
    int nDragOuts = 0;

private:
    wxWindow& m_wnd;
    std::string m_strFile;
};

TEST(ViewMouseUiTest, AThingDraggedOntoAnotherProgramArrivesThereAsItsFile) {
    const char* pszDisplay = std::getenv("DISPLAY");
    ASSERT_NE(pszDisplay, nullptr);
    testsupport::CTempFolder folder("drag-out");
    const std::filesystem::path file = folder.Path() / "crate.txt";
    { std::ofstream(file) << "a crate"; }
    const std::filesystem::path got = folder.Path() / "got.txt";

    InstallDesktopDrag();
    DragDropInit();
    ASSERT_TRUE(DragDropReady());
    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "view", wxPoint(10, 10), wxSize(300, 300));
    auto* pWnd = new wxWindow(pFrame, wxID_ANY);
    pFrame->Show();
    viewtest::CFakeGroup thing{100, false, false, {10, 0, 20}};
    CRealPointerServices services(*pWnd, file.string());
    services.item = CViewPick{2, &thing, {}};
    services.cursor = EViewCursor::Grab;
    CViewMouse mouse(services);
    pWnd->Bind(wxEVT_LEFT_DOWN, [&](wxMouseEvent& e) { mouse.OnLButtonDown(0, e.GetX(), e.GetY()); });
    pWnd->Bind(wxEVT_LEFT_UP, [&](wxMouseEvent& e) { mouse.OnLButtonUp(0, e.GetX(), e.GetY()); });
    pWnd->Bind(wxEVT_MOTION, [&](wxMouseEvent& e) { mouse.OnMouseMove(0, e.GetX(), e.GetY()); });
    wxTheApp->Yield();
    const wxRect view = pWnd->GetScreenRect();
    ASSERT_GT(view.width, 100);

    // Another program's window to the right of the view, taking files the way file managers do.
    const int xTarget = view.GetRight() + 100, yTarget = view.y;
    const std::string strReceive = std::string("python3 '") + TESS_APP_TESTS_DIR +
                                   "/xdnd.py' receive '" + pszDisplay + "' " +
                                   std::to_string(xTarget) + " " + std::to_string(yTarget) +
                                   " 250 250 '" + got.string() + "'";
    int nReceived = -1;
    std::thread receiver([&] { nReceived = std::system(strReceive.c_str()); });
    const std::filesystem::path ready = got.string() + ".ready";
    EXPECT_TRUE(toolkittest::RunLoopUntil([&] { return std::filesystem::exists(ready); }, 20));

    // Pressed over the thing, moved within the view, out over the other window, released there.
    const int x0 = view.x + 100, y0 = view.y + 100, xt = xTarget + 100, yt = yTarget + 100;
    const std::string strMoves =
        "xdotool mousemove --sync " + std::to_string(x0) + " " + std::to_string(y0) +
        " sleep 0.3 mousedown 1 sleep 0.3 mousemove " + std::to_string(x0 + 40) + " " +
        std::to_string(y0) + " sleep 0.3 mousemove " + std::to_string(xt) + " " +
        std::to_string(yt) + " sleep 0.5 mousemove " + std::to_string(xt + 10) + " " +
        std::to_string(yt + 10) + " sleep 0.5 mousemove " + std::to_string(xt + 20) + " " +
        std::to_string(yt + 20) + " sleep 0.5 mouseup 1";
    int nMoved = -1;
    bool bMoved = false;
    std::thread pointer([&] {
        nMoved = std::system(strMoves.c_str());
        bMoved = true;
    });
    EXPECT_TRUE(toolkittest::RunLoopUntil([&] { return std::filesystem::exists(got); }, 30));
    toolkittest::RunLoopUntil([&] { return bMoved; }, 10);
    pointer.join();
    receiver.join();
    EXPECT_EQ(nMoved, 0);
    EXPECT_EQ(nReceived, 0);
    std::ifstream in(got, std::ios::binary);
    const std::string strGot((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(strGot.substr(0, strGot.find_last_not_of(std::string("\r\n\0", 3)) + 1), "file://" + file.string());
    EXPECT_EQ(services.nDragOuts, 1);
    EXPECT_EQ(mouse.Dragged(), nullptr);
    EXPECT_EQ(thing.pos.x, 10.0f) << "the thing went back";

    pFrame->Destroy();
    wxTheApp->Yield();
    DragDropExit();
    RemoveDesktopDrag();
}

}  // namespace
