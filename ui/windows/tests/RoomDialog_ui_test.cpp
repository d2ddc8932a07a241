// The room dialog's window under Xvfb on the shipped style: placed and sized over the main
// frame, a run from a script thread ended by a click on its exit item, the problem box through
// the manager.
#include "ui/windows/roomdialog/RoomDialog_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <vector>
#include <climits>
#include <memory>
#include <thread>

#include "base/ports/WindowsPort.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/shell/ShellCalls.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/windows/WindowsPortImpl.h"
#include "ui/windows/roomdialog/RoomDlgManager.h"

namespace {

// An exit item: its release ends the run with the item's value.
class CExitItem : public CRoomDlgItem {
public:
    // The rectangle goes to the base class, which hit-tests and paints with it. The value is a
    // shared pointer taken from the request, so the run's result is the very value the test put
    // in.
    explicit CExitItem(const CRoomDlgItemDesc& desc)
        : CRoomDlgItem(desc.m_rect), m_value(desc.m_value) {}
    int Paint(const CRoomDlgPicture& picture) override {
        ++m_nPaints;
        return picture.m_pBits != nullptr;
    }
    // The result goes into the record before the run is ended, because ending the run lets the
    // waiting thread go on and read it.
    void OnButtonUp(uint32_t, int32_t, int32_t) override {
        m_pDialog->Record()->SetResult(m_value);
        m_pDialog->EndRun();
    }
    CRoomDlgValue m_value;
    int m_nPaints = 0;
};

// Runs the window events and the tasks other threads queued for the main thread until the
// condition holds. Reaching the limit is not reported, so callers check the outcome themselves
// afterwards.
void Pump(const std::function<bool()>& fnDone,
          std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!fnDone() && std::chrono::steady_clock::now() < until) {
        // With true a nested call simply returns, where a plain Yield would complain about the
        // recursion.
        wxTheApp->Yield(true);
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class RoomDialogUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        // A known position and a size well above the dialog's default leave room to check the
        // centring.
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(900, 700));
        m_pFrame->Show();
        wxTheApp->SetTopWindow(m_pFrame);
        InstallWindowsOwnPort();
        ASSERT_EQ(RoomDialogInit(), 1);
        // Set after RoomDialogInit, so that the exit items are made whatever maker was in place
        // before. The old maker is kept for TearDown.
        m_prevItems = SetRoomDlgItemMaker([](const CRoomDlgItemDesc& desc) {
            return std::make_unique<CExitItem>(desc);
        });
    }
    void TearDown() override {
        RoomDialogExit();
        SetRoomDlgItemMaker(m_prevItems);
        InstallWindowsPort(nullptr);
        wxTheApp->SetTopWindow(nullptr);
        m_pFrame->Destroy();
        // The condition is never true, so this pumps for the whole 100 ms. wxWidgets deletes a
        // destroyed frame only later, from the event loop, and that should happen before the style
        // is stopped.
        Pump([] { return false; }, std::chrono::milliseconds(100));
        spacestest::StopSpacesOnShippedStyle();
    }

    // The slot must belong to an open dialog with a real window, since neither lookup is checked
    // here.
    static CRoomDialogWnd& Window(int32_t nSlot) {
        return *dynamic_cast<CRoomDialogWnd*>(RoomDlgManager()->Find(nSlot)->Window());
    }

    testsupport::CRegistryScope m_registry;
    // As a member the folder outlives TearDown, so it is still there while the spaces opened from
    // it are being stopped.
    testsupport::CTempFolder m_base{"roomdlg-ui"};
    wxFrame* m_pFrame = nullptr;
    RoomDlgItemMaker m_prevItems;
};

// The selection lists' bullet takes the size of the style's room-dialog item picture.
TEST_F(RoomDialogUi, TheBulletRectangleComesFromTheStyle) {
    const CStyleSubPicture& bullet = StylePicture(24);
    // Without this check a missing picture of size 0 would match an empty rectangle and the test
    // would pass for nothing.
    EXPECT_GT(bullet.m_nWidth, 0);
    EXPECT_EQ(RoomDlgBulletRect(), (std::array<int32_t, 4>{0, 0, bullet.m_nWidth,
                                                           bullet.m_nHeight}));
}

// With a palette index the style's dialog tile lies under the items while the style tiles its
// dialogs; without tiling the palette colour does.
TEST_F(RoomDialogUi, APaletteIndexShowsTheStylesTileWhileTheStyleTiles) {
    CRoomDlgOpen open;
    // INT_MAX as left and top means that no position is given, and -1 for the other two leaves the
    // size to the dialog.
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    const int32_t nSlot = WindowsPort()->RoomDlgOpen(open).value_or(-1);
    ASSERT_GE(nSlot, 0);
    CRoomDialog& dialog = *RoomDlgManager()->Find(nSlot);
    dialog.SetBackgroundColour(12);
    // A reference into the shared style state: each assignment below changes the switch for the
    // whole program, so the old value is put back at the end.
    bool& bTile = UIStyleState().m_switches[SS_TILEDIALOGS];
    const bool bWas = bTile;
    bTile = false;
    dialog.RebuildBackground();
    // The picture points at the dialog's pixels and copies nothing. The comparison after the
    // second rebuild reads through the same pointer, so it relies on the rebuild filling the same
    // buffer.
    const CRoomDlgPicture picture = dialog.Picture();
    // Rows are stored bottom up with two bytes a pixel, low byte first: y = 0 reads the last row
    // in memory, and the bytes 0x1F, 0x00 give 0x001F.
    auto pixel = [&](int32_t x, int32_t y) {
        const uint8_t* p = picture.m_pBits + size_t(picture.m_nHeight - 1 - y) * picture.m_nStride +
                           size_t(x) * 2;
        return uint16_t(p[0] | p[1] << 8);
    };
    EXPECT_EQ(pixel(7, 9), RoomDlgPaletteColour(12));
    bTile = true;
    const std::optional<CRoomDlgSource> tile = RoomDlgStyleTile();
    ASSERT_TRUE(tile.has_value()) << "the shipped style has a dialog tile";
    dialog.RebuildBackground();
    // Sized by the stride, so memcmp covers whole rows, including any bytes past the last pixel.
    std::vector<uint8_t> expected(picture.m_nStride * size_t(picture.m_nHeight));
    TileRoomDlgSource({expected.data(), picture.m_nStride, picture.m_nWidth, picture.m_nHeight},
                      *tile);
    EXPECT_EQ(std::memcmp(expected.data(), picture.m_pBits, expected.size()), 0);
    bTile = bWas;
}

TEST_F(RoomDialogUi, WithoutPositionTheClientIs450By300CentredOverTheFrame) {
    CRoomDlgOpen open;
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    open.m_strCaption = "Tessarand Dialog";
    const std::optional<int32_t> slot = WindowsPort()->RoomDlgOpen(open);
    ASSERT_TRUE(slot.has_value());
    CRoomDialogWnd& wnd = Window(*slot);
    Pump([&] { return wnd.IsShownOnScreen(); });
    EXPECT_EQ(wnd.Canvas()->GetClientSize(), wxSize(450, 300));
    EXPECT_TRUE(WindowsPort()->RoomDlgAlive(*slot));
    const wxRect frame = m_pFrame->GetScreenRect(), dialog = wnd.GetScreenRect();
    // The centres are compared on the outer rectangles. The tolerance of 2 takes up the rounding
    // when odd sizes are halved.
    EXPECT_NEAR(dialog.x + dialog.width / 2, frame.x + frame.width / 2, 2);
    EXPECT_NEAR(dialog.y + dialog.height / 2, frame.y + frame.height / 2, 2);
    // Placed: the outer window at the position.
    open.m_rect = {60, 70, 260, 170};
    // The rectangle holds left, top, right and bottom: 260 - 60 and 170 - 70 give the client size
    // of 200 by 100.
    const std::optional<int32_t> placed = WindowsPort()->RoomDlgOpen(open);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(Window(*placed).Canvas()->GetClientSize(), wxSize(200, 100));
}

TEST_F(RoomDialogUi, AScriptThreadsRunEndsByAClickOnTheExitItem) {
    CRoomDlgOpen open;
    open.m_rect = {INT_MAX, INT_MAX, -1, -1};
    const int32_t nSlot = WindowsPort()->RoomDlgOpen(open).value_or(-1);
    ASSERT_GE(nSlot, 0);
    auto pRecord = std::make_shared<CRoomDlgRecord>(nSlot);
    // The items cover x 10 to 60 and 100 to 150, both at y 10 to 40. Each has its own x as value,
    // so the result tells which one was hit.
    for (int32_t x : {10, 100}) {
        CRoomDlgRequest add;
        add.m_pDialog = pRecord;
        add.m_nCode = kRdAddItem;
        add.m_pItem = std::make_shared<CRoomDlgItemDesc>();
        add.m_pItem->m_rect = {x, 10, x + 50, 40};
        add.m_pItem->m_value = std::make_shared<CPoly>(CPoly::Int(x));
        WindowsPort()->RoomDlgRequest(add);
    }
    // The script thread sends its run and waits for the event, as DlgRun does.
    std::atomic<bool> bWaiting = false, bDone = false;
    std::thread worker([&] {
        CRoomDlgRequest run;
        run.m_pDialog = pRecord;
        run.m_nCode = kRdRunThread;
        run.m_pEvent = std::make_shared<CRoomDlgEvent>();
        // The request is carried out on the main thread, which therefore has to pump meanwhile and
        // must not join the worker yet.
        RunOnMainThread([&] { WindowsPort()->RoomDlgRequest(run); }, 1117);
        bWaiting = true;
        run.m_pEvent->Wait();
        bDone = true;
    });
    Pump([&] { return bWaiting.load(); });
    CRoomDialogWnd& wnd = Window(nSlot);
    Pump([&] { return wnd.IsShownOnScreen(); });
    EXPECT_FALSE(bDone.load());
    // The events go straight to the canvas's handler, without a real pointer. The point (120, 20)
    // lies in the second item only, and that item acts on the release.
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
        wxMouseEvent click(type);
        click.SetPosition(wxPoint(120, 20));
        click.SetEventObject(wnd.Canvas());
        wnd.Canvas()->GetEventHandler()->ProcessEvent(click);
    }
    Pump([&] { return bDone.load(); });
    worker.join();
    ASSERT_NE(pRecord->Result(), nullptr);
    EXPECT_EQ(*pRecord->Result(), CPoly::Int(100));
    // The picture was painted with both items in it.
    wnd.Update();
    const CRoomDialog& dialog = *RoomDlgManager()->Find(nSlot);
    EXPECT_FALSE(dialog.Stale());
}

TEST_F(RoomDialogUi, TheProblemBoxShowsAndReturnsOnOk) {
    bool bShown = false;
    // Queued before the request, because the request stays in the box's modal loop until OK is
    // pressed. The callback runs from inside that loop and finds the box among the top-level
    // windows.
    wxTheApp->CallAfter([&] {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* pDlg = dynamic_cast<CModalDlgWnd*>(pWnd); pDlg && pDlg->IsModal()) {
                bShown = true;
                wxWindow* pOk = pDlg->Control(1);
                ASSERT_NE(pOk, nullptr);
                wxCommandEvent click(wxEVT_BUTTON, pOk->GetId());
                click.SetEventObject(pOk);
                pOk->GetEventHandler()->ProcessEvent(click);
                return;
            }
        ADD_FAILURE() << "no problem box is shown";
    });
    CRoomDlgRequest problem;
    problem.m_nCode = kRdProblemThread;
    problem.m_strText = "Something went wrong";
    problem.m_pEvent = std::make_shared<CRoomDlgEvent>();
    // The call comes back only after the box has closed, so the flag and the event can be checked
    // without pumping.
    EXPECT_EQ(WindowsPort()->RoomDlgRequest(problem), 0);
    EXPECT_TRUE(bShown);
    EXPECT_TRUE(problem.m_pEvent->IsSet());
}

}  // namespace
