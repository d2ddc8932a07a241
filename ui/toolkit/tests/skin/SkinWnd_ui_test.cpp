// The skinned non-client area on an undecorated frame (Xvfb): the content panel at the
// SkinNcCalcSize rectangle, the drags that presses start, the close button's press and release,
// and a real caption drag handed to the window manager (GTK moves the window itself when no
// window manager runs).
#include "ui/toolkit/skin/SkinWnd_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <vector>

#include "platform/desktop/WindowDrag_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using namespace toolkittest;

// A 300 × 200 undecorated frame at (40, 30) with a full caption (C 24, B 4, S 6) and its
// minimise, maximise and close buttons 10 × 10 at R.right − 50, − 35 and − 20.
class SkinFrame : public ::testing::Test {
protected:
    // The style, its pictures and its caption-button metrics go in before the area is made,
    // because the caption height, borders and button places the tests expect come from them.
    void SetUp() override {
        InstallStyleObjects();
        InstallSkinStyle();
        InstallCaptionButtons();
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "", wxPoint(40, 30), wxSize(300, 200),
                               wxBORDER_NONE);
        // The tests change m_state after this, and the presses that follow must obey the new
        // flags.
        m_pArea = std::make_unique<CSkinNcArea>(m_pFrame, m_state);
        // Counts the close requests and vetoes them, so the frame outlives each one and TearDown()
        // can destroy it.
        m_pFrame->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
            ++m_nCloses;
            event.Veto();
        });
        m_pFrame->Show();
        Settle();
    }
    void TearDown() override {
        // The area was built on the frame's pointer, so it goes first. Destroy() of a top-level
        // window puts off the deletion, and Settle() gives the event loop its turn before the
        // style is reset.
        m_pArea.reset();
        m_pFrame->Destroy();
        Settle();
        ResetUIStyleDefaults();
    }
    // Runs fn with a drag starter that notes the zone and answers true, so that no real drag
    // begins. The starter is static, shared by the areas, and the lambda refers to the local
    // vector; the previous one must therefore be back before this returns.
    std::vector<ENcDrag> RecordDrags(const std::function<void()>& fn) {
        std::vector<ENcDrag> drags;
        CSkinNcArea::DragStarter previous =
            CSkinNcArea::SetDragStarter([&](wxTopLevelWindow*, ENcDrag drag, wxPoint) {
                drags.push_back(drag);
                return true;
            });
        fn();
        CSkinNcArea::SetDragStarter(previous);
        return drags;
    }

    NcSkinState m_state;
    wxFrame* m_pFrame = nullptr;
    std::unique_ptr<CSkinNcArea> m_pArea;
    int m_nCloses = 0;
};

TEST_F(SkinFrame, ContentLiesAtTheCalcSizeRectangle) {
    // From B 4, C 24 and S 6: the width is 300 − 2 · 4 = 292 and the height 200 − 24 − 6 = 170. At
    // 320 × 220 the same sums give 312 and 190.
    EXPECT_EQ(m_pArea->Content()->GetRect(), wxRect(4, 24, 292, 170));
    m_pFrame->SetSize(320, 220);
    Settle();
    EXPECT_EQ(m_pArea->Content()->GetRect(), wxRect(4, 24, 312, 190));
}

TEST_F(SkinFrame, PressesStartTheDragOfTheirZone) {
    struct Case { int x, y; uint32_t nFlags; std::vector<ENcDrag> expect; };
    // With the frame 300 wide, the minimise button covers x 250 to 259 and the close button x 280
    // to 289, both from y 0 to 9, so x 255 and 285 at y 3 fall inside them.
    for (const Case& c : std::initializer_list<Case>{
             {100, 10, 0, {ENcDrag::Move}},
             {0, 10, 0, {ENcDrag::TopLeft}},
             {299, 10, 0, {ENcDrag::TopRight}},
             {1, 100, 0, {ENcDrag::Left}},
             {298, 100, 0, {ENcDrag::Right}},
             {150, 197, 0, {ENcDrag::Bottom}},
             {1, 197, 0, {ENcDrag::BottomLeft}},
             {298, 197, 0, {ENcDrag::BottomRight}},
             {1, 100, kNcFixedSize, {ENcDrag::Move}},
             {298, 197, kNcFixedSize, {ENcDrag::Move}},
             {255, 3, 0, {}},                         // minimise button: acts on release
             {255, 3, kNcNoMinMax, {ENcDrag::Move}},  // no buttons: caption
             {285, 3, 0, {}}}) {                      // close button
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " flags " << c.nFlags);
        m_state.m_nFlags = c.nFlags;
        EXPECT_EQ(RecordDrags([&] {
                      SendMouse(m_pFrame, wxEVT_LEFT_DOWN, wxPoint(c.x, c.y));
                      // The release lies over the content, away from the buttons, so a press on
                      // minimise or close comes to nothing.
                      SendMouse(m_pFrame, wxEVT_LEFT_UP, wxPoint(100, 100));
                  }),
                  c.expect);
    }
    // A double click and the right button start nothing.
    EXPECT_TRUE(RecordDrags([&] {
                    SendMouse(m_pFrame, wxEVT_LEFT_DCLICK, wxPoint(100, 10));
                    SendMouse(m_pFrame, wxEVT_RIGHT_DOWN, wxPoint(100, 10));
                    SendMouse(m_pFrame, wxEVT_RIGHT_UP, wxPoint(100, 10));
                }).empty());
    // Lets queued events arrive first, so that a close that was posted rather than sent would be
    // counted too.
    Settle();
    EXPECT_EQ(m_nCloses, 0);
}

TEST_F(SkinFrame, CloseActsOnAReleaseInsideItsButton) {
    const wxPoint ptClose(285, 3);
    // The recorder is here to keep a real drag from starting; its result is not used.
    RecordDrags([&] {
        SendMouse(m_pFrame, wxEVT_LEFT_DOWN, ptClose);
        SendMouse(m_pFrame, wxEVT_LEFT_UP, wxPoint(150, 100));
    });
    Settle();
    EXPECT_EQ(m_nCloses, 0);
    RecordDrags([&] {
        SendMouse(m_pFrame, wxEVT_LEFT_DOWN, ptClose);
        SendMouse(m_pFrame, wxEVT_LEFT_UP, ptClose);
    });
    Settle();
    EXPECT_EQ(m_nCloses, 1);
}

TEST_F(SkinFrame, ACaptionDragMovesTheWindow) {
    wxPoint ptStart = m_pFrame->GetScreenPosition();
    int nStarted = 0;
    // Setting null is the way to get hold of the current starter, which the wrapper below must
    // call to start the real drag.
    CSkinNcArea::DragStarter previous = CSkinNcArea::SetDragStarter(nullptr);
    CSkinNcArea::SetDragStarter([&](wxTopLevelWindow* p, ENcDrag drag, wxPoint pt) {
        // Adds 1 when the real starter reports success, so the count shows both that it was called
        // and that it worked.
        nStarted += previous(p, drag, pt);
        return true;
    });
    wxUIActionSimulator simulator;
    // 100, 10 within the frame is plain caption: above C 24 and left of the buttons.
    simulator.MouseMove(ptStart.x + 100, ptStart.y + 10);
    Settle();
    simulator.MouseDown();
    Settle();
    // Five steps of 6 and 4 pixels add up to the 30, 20 by which the frame must have moved. Each
    // is followed by Settle() so that the moves are handled one by one.
    for (int i = 1; i <= 5; ++i) {
        simulator.MouseMove(ptStart.x + 100 + 6 * i, ptStart.y + 10 + 4 * i);
        Settle();
    }
    simulator.MouseUp();
    Settle();
    // The wrapper refers to locals of this test, so it must not stay installed after them.
    CSkinNcArea::SetDragStarter(previous);
    EXPECT_EQ(nStarted, 1);
    EXPECT_EQ(m_pFrame->GetScreenPosition(), ptStart + wxPoint(30, 20));
}

TEST(WindowDrag, NeedsAShownWindow) {
    wxFrame* pFrame = new wxFrame(nullptr, wxID_ANY, "", wxDefaultPosition, wxSize(50, 50),
                                  wxBORDER_NONE);
    // A null window and a frame that was never shown are both refused with false.
    EXPECT_FALSE(platform::BeginWindowDrag(nullptr, platform::EWindowDrag::Move, 0, 0));
    EXPECT_FALSE(platform::BeginWindowDrag(pFrame, platform::EWindowDrag::Move, 0, 0));
    pFrame->Destroy();
}

}  // namespace
