// Placements saved from and applied to frames on the test display, and the small window
// functions.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/panel.h>

#include <chrono>
#include <functional>
#include <thread>

#include "base/settings/Registry.h"
#include "base/settings/WndPlacement_ui.h"
#include "testsupport/RegistryScope.h"

namespace {

// The X server answers moves and resizes asynchronously.
bool WaitFor(const std::function<bool()>& done) {
    // Tests the condition before the deadline, so a state already reached returns at once. After
    // three seconds it gives up and returns false.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        // Lets wxWidgets handle pending events. Without it the frame would not learn its new
        // geometry while this loop runs.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Gives each test a registry of its own and a visible frame that starts at a known place and size.
class WndPlacementUi : public testing::Test {
protected:
    void SetUp() override {
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Placement", wxPoint(100, 120), wxSize(300, 200));
        m_pFrame->Show();
        SettleAt(wxRect(100, 120, 300, 200));
    }
    void TearDown() override {
        // Destroy does not delete a frame at once but queues it, so events are processed once more
        // before the next test.
        m_pFrame->Destroy();
        wxTheApp->Yield(true);
    }
    void SettleAt(const wxRect& rc) {
        m_pFrame->SetSize(rc);
        WaitFor([&] { return m_pFrame->GetRect() == rc; });
    }
    // Wayland does not let a program place its own top-level windows, so the tests check positions
    // only elsewhere. Sizes are checked everywhere.
    bool PositionApplies() const {
        return wxGetDisplayInfo().type != wxDisplayType::wxDisplayWayland;
    }
    // The rectangle is given as left, top, right and bottom edges, unlike wxRect, which holds a
    // width and height.
    void Store(const CRectL& rc) {
        CWndPlacement placement;
        placement.m_rcNormalPosition = rc;
        ASSERT_TRUE(SaveWndPlacement("Test", placement));
    }

    testsupport::CRegistryScope m_registry;
    // Not a smart pointer: wxWidgets deletes the frame after the Destroy call in TearDown.
    wxFrame* m_pFrame = nullptr;
};

TEST_F(WndPlacementUi, SavedPlacementComesBack) {
    wxRect saved = m_pFrame->GetRect();
    ASSERT_TRUE(SaveWndPlacement(*m_pFrame, "Test"));
    std::optional<CWndPlacement> stored = ReadWndPlacement("Test");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->m_nLength, 44u);
    EXPECT_EQ(stored->m_nShowCmd, kShowNormal);
    // The right edge is x + width, for example 100 + 300 = 400. wxRect::GetRight() would give one
    // less.
    EXPECT_EQ(stored->m_rcNormalPosition,
              (CRectL{saved.x, saved.y, saved.x + saved.width, saved.y + saved.height}));

    // Moves the frame away and shrinks it first, so that the load has something to restore.
    SettleAt(wxRect(400, 300, 200, 150));
    EXPECT_EQ(LoadWndPlacement(*m_pFrame, "Test", false), 1);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->GetSize() == saved.GetSize(); }));
    // Repeats the condition just waited for, because a failure here prints both sizes.
    EXPECT_EQ(m_pFrame->GetSize(), saved.GetSize());
    if (PositionApplies()) {
        EXPECT_TRUE(WaitFor([&] { return m_pFrame->GetPosition() == saved.GetPosition(); }));
        EXPECT_EQ(m_pFrame->GetPosition(), saved.GetPosition());
    }
    EXPECT_TRUE(m_pFrame->IsShown());
}

TEST_F(WndPlacementUi, TinyRectangleOpensAtTheLeastSize) {
    // A rectangle of 10 by 10, to be widened to 100 by 100 with its top left corner kept.
    Store({50, 60, 60, 70});
    EXPECT_EQ(LoadWndPlacement(*m_pFrame, "Test", true), 1);
    EXPECT_TRUE(WaitFor([&] { return m_pFrame->GetSize() == wxSize(100, 100); }));
    EXPECT_EQ(m_pFrame->GetSize(), wxSize(100, 100));
    if (PositionApplies()) {
        EXPECT_EQ(m_pFrame->GetPosition(), wxPoint(50, 60));
    }
}

TEST_F(WndPlacementUi, OutsideTheDesktopLeavesTheWindow) {
    wxRect before = m_pFrame->GetRect();
    wxRect display = wxDisplay(0u).GetGeometry();
    // GetRight() is the last column inside the display, so one more is the first outside it. The
    // stored rectangle starts another ten pixels on.
    int nRight = display.GetRight() + 1;
    Store({nRight + 10, 100, nRight + 400, 400});
    // The result is 1 although the frame must not move: it says that a placement was stored, not
    // that it was applied.
    EXPECT_EQ(LoadWndPlacement(*m_pFrame, "Test", false), 1);
    wxTheApp->Yield(true);
    EXPECT_EQ(m_pFrame->GetRect(), before);
}

TEST_F(WndPlacementUi, NothingStoredGivesZero) {
    wxRect before = m_pFrame->GetRect();
    EXPECT_EQ(LoadWndPlacement(*m_pFrame, "Test", false), 0);
    // Three bytes cannot be a placement, so a value of the wrong size counts as nothing stored.
    ASSERT_TRUE(RegPutBinary("WndPlacement", "Test", std::array<uint8_t, 3>{1, 2, 3}));
    EXPECT_EQ(LoadWndPlacement(*m_pFrame, "Test", false), 0);
    wxTheApp->Yield(true);
    EXPECT_EQ(m_pFrame->GetRect(), before);
}

TEST_F(WndPlacementUi, DialogItemsByIdAndClientRectangles) {
    auto* pButton = new wxButton(m_pFrame, 1234, "OK", wxPoint(10, 10));
    EnableDlgItem(m_pFrame, 1234, false);
    EXPECT_FALSE(pButton->IsEnabled());
    EnableDlgItem(m_pFrame, 1234, true);
    EXPECT_TRUE(pButton->IsEnabled());
    // An unknown id and a null parent must be ignored, leaving both the button and the frame
    // enabled.
    EnableDlgItem(m_pFrame, 4321, false);
    EnableDlgItem(nullptr, 1234, false);
    EXPECT_TRUE(pButton->IsEnabled());
    EXPECT_TRUE(m_pFrame->IsEnabled());

    wxPoint origin = m_pFrame->ClientToScreen(wxPoint(0, 0));
    wxPoint topLeft;
    wxPoint bottomRight;
    // The rectangle is built from the screen position of the client area's origin, so the answer
    // does not depend on where the frame stands. The second corner is the offset plus the size: 5
    // + 30 = 35 and 7 + 40 = 47.
    RectScreenToClient(*m_pFrame, wxRect(origin.x + 5, origin.y + 7, 30, 40), &topLeft,
                       &bottomRight);
    EXPECT_EQ(topLeft, wxPoint(5, 7));
    EXPECT_EQ(bottomRight, wxPoint(35, 47));
}

TEST(WindowToolsUi, ScreenSizeIsThePrimaryDisplay) {
    wxSize size = ScreenSize();
    // Display 0 is taken as the primary one, and its full geometry is expected, not the work area
    // without panels.
    EXPECT_EQ(size, wxDisplay(0u).GetGeometry().GetSize());
    EXPECT_GT(size.GetWidth(), 0);
    EXPECT_GT(size.GetHeight(), 0);
}

}  // namespace
