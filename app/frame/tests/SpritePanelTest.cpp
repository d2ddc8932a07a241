// The sprite panel's logic without its window: the layout, the paint plan, the mouse and the
// scope's click rules.
#include "app/frame/SpritePanel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes down what the panel asks of its window, in order and with the tip's text and place.
// Redraws are only counted, so they do not get in the way when tests compare the list of calls.
class CRecordingPanelWindow : public ISpritePanelWindow {
public:
    void Redraw() override { ++m_nRedraws; }
    void CaptureMouse() override { m_calls.push_back("capture"); }
    void ReleaseMouse() override { m_calls.push_back("release"); }
    void TrackLeave() override { m_calls.push_back("track leave"); }
    void TrackHover() override { m_calls.push_back("track hover"); }
    void CancelTracking() override { m_calls.push_back("cancel tracking"); }
    // The fixed shift by (1000, 500) makes a screen position easy to tell from a client position
    // in the recorded tip.
    CPointL ClientToScreen(CPointL pt) override { return {pt.x + 1000, pt.y + 500}; }
    void OpenTip(const std::string& strText, CPointL pt) override {
        m_calls.push_back("tip " + strText + " " + std::to_string(pt.x) + "," +
                          std::to_string(pt.y));
    }
    void CloseTip() override { m_calls.push_back("close tip"); }

    std::vector<std::string> m_calls;
    int m_nRedraws = 0;
};

constexpr CSkinSize kStatus{60, 20};  // the status row is at least 25 high

TEST(SpritePanelLayout, FollowsTheAnimationAndScopeSettings) {
    struct Case {
        bool bWaitAnim;
        bool bSmallScope;
        int32_t nLimit;
        CRectL rcScope;
        std::optional<CRectL> rcAnim;
    };
    // Client 800 × 79: content 54 and the status row 25.
    for (const Case& c : std::initializer_list<Case>{
             {true, false, 678, {678, 0, 750, 54}, CRectL{750, 0, 800, 54}},
             {false, false, 728, {728, 0, 800, 54}, std::nullopt},
             {false, true, 760, {760, 12, 800, 42}, std::nullopt}}) {
        SCOPED_TRACE(std::to_string(c.bWaitAnim) + std::to_string(c.bSmallScope));
        const CPanelMetrics m = c.bSmallScope ? CPanelMetrics{.nScopeWidth = 40, .nScopeHeight = 30}
                                              : CPanelMetrics{};
        // The scope sits left of the animation, or at the right edge without one, and items may
        // reach up to its left side. The small scope is centred in the content height: (54 - 30) /
        // 2 = 12, so it runs from 12 to 42.
        const CPanelLayout layout = PanelLayout(m, c.bWaitAnim, {800, 79}, kStatus);
        EXPECT_EQ(layout.nItemLimit, c.nLimit);
        EXPECT_EQ(layout.rcScope, c.rcScope);
        EXPECT_EQ(layout.rcAnim, c.rcAnim);
        // The rectangle begins right of the status field and is 120 high, so it reaches well below
        // the 79 of the client area.
        EXPECT_EQ(layout.rcAddress, (CRectL{60, 54, 800, 174})) << "at the status width";
    }
    // A status height of 20 is raised to 25, while 30 is used as it is.
    EXPECT_EQ(PanelBarSize(CPanelMetrics{}, kStatus), (CSkinSize{32767, 54 + 25}));
    EXPECT_EQ(PanelBarSize(CPanelMetrics{}, {60, 30}), (CSkinSize{32767, 54 + 30}));
    // A tall panel row counts too.
    EXPECT_EQ(PanelContentHeight(CPanelMetrics{.nPanelHeight = 60}), 75);
}

TEST(SpritePanelPaint, PlacesItemsUpToTheLimit) {
    CRecordingPanelWindow window;
    CSpritePanelModel panel(window);
    // Only the first item has a caption, so the plan can be checked with and without one.
    for (int i = 0; i < 15; ++i) panel.AddItem(i, i % 4, i == 0 ? "Home" : "", "tip", 0, false);
    panel.SetStatusSize(kStatus);
    panel.Layout(true, {800, 79});
    panel.BarSize();
    ASSERT_EQ(panel.ItemLimit(), 678);
    const CPanelPaintPlan plan = panel.PlanPaint({4, 32}, {800, 79});
    // Item i starts at 15 + 50 * i: item 12 at 615 still fits, item 13 at 665 does not. The button
    // is 24 wide and stands in the middle of its 50, with 13 on either side.
    ASSERT_EQ(plan.buttons.size(), 13u) << "the 14th starts beyond 650";
    EXPECT_EQ(plan.buttons.front().rcButton, (CRectL{28, 3, 52, 35})) << "x 15 + 13, 24 wide";
    EXPECT_EQ(plan.buttons.back().rcButton.nLeft, 615 + 13);
    EXPECT_EQ(plan.overflowAt, (CPointL{669, -7}));
    EXPECT_EQ(plan.buttons.front().rcCaption, (CRectL{15, 35, 65, 50}));
    EXPECT_EQ(plan.buttons[1].rcCaption, CRectL{}) << "no caption";
    EXPECT_EQ(plan.rcStatus, (CRectL{0, 54, 60, 79}));
    // PlanPaint also stores each button's rectangle in its item, and the hit test works on these.
    // Items that were not placed keep the kPanelUnpainted mark.
    EXPECT_EQ(panel.Item(12)->m_rcButton.nLeft, 628);
    EXPECT_EQ(panel.Item(13)->m_rcButton.nLeft, kPanelUnpainted) << "never painted";
}

TEST(SpritePanelPaint, GapsNullEntriesPicturesAndHighlights) {
    CRecordingPanelWindow window;
    CSpritePanelModel panel(window);
    panel.AddItem(1, 0, "", "", 0, false);
    // A null entry keeps its index but takes no room, so code that walks the items must expect
    // one.
    panel.Items().push_back(nullptr);
    panel.AddItem(2, -1, "", "", 0, false);  // a gap
    // The strip has only 4 pictures, so number 99 falls back to picture 0.
    panel.AddItem(3, 99, "", "", 0, false);
    panel.AddItem(4, 2, "", "", 0, false);
    // States 1 and 3, hovered and latched, are drawn highlighted; the pressed state 2 is not.
    panel.Item(0)->m_nState = 1;
    panel.Item(3)->m_nState = 2;
    panel.Item(4)->m_nState = 3;
    panel.Layout(true, {800, 79});
    const CPanelPaintPlan plan = panel.PlanPaint({4, 32}, {800, 79});
    ASSERT_EQ(plan.buttons.size(), 3u);
    EXPECT_FALSE(plan.overflowAt);
    struct Want {
        size_t nIndex;
        int32_t nPicture;
        bool bHighlighted;
        int32_t nLeft;
    };
    // The first item takes 50 and the gap 15, so the next button stands at 28 + 50 + 15 = 93 and
    // the last one at 143. The indexes 0, 3 and 4 still count the null entry and the gap.
    const std::vector<Want> wanted = {{0, 0, true, 28}, {3, 0, false, 28 + 50 + 15},
                                      {4, 2, true, 28 + 100 + 15}};
    for (size_t i = 0; i < wanted.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plan.buttons[i].nIndex, wanted[i].nIndex);
        EXPECT_EQ(plan.buttons[i].nPicture, wanted[i].nPicture);
        EXPECT_EQ(plan.buttons[i].bHighlighted, wanted[i].bHighlighted);
        EXPECT_EQ(plan.buttons[i].rcButton.nLeft, wanted[i].nLeft);
    }
}

class SpritePanelMouse : public ::testing::Test {
protected:
    // Script calls are recorded as "atom(argument)", with nothing between the parentheses when
    // there is no argument. The inactive flag and the warn function are read at each call, so a
    // test can change them halfway.
    SpritePanelMouse() {
        m_panel.m_fnCall = [this](uint32_t nAtom, std::optional<int32_t> nArg) {
            m_scriptCalls.push_back(std::to_string(nAtom) + "(" +
                                    (nArg ? std::to_string(*nArg) : "") + ")");
        };
        m_panel.m_fnPanelInactive = [this] { return m_bInactive; };
        m_panel.m_fnWarnFunc = [this] { return m_nWarn; };
        m_panel.SetHandler(77);
        m_panel.AddItem(10, 0, "", "first", 0, false);
        m_panel.AddItem(20, 1, "", "second", 0, false);
        m_panel.Layout(true, {800, 79});
        // Without this step no item has a button rectangle and the mouse would hit nothing.
        m_panel.PlanPaint({4, 32}, {800, 79});
    }

    CRecordingPanelWindow m_window;
    CSpritePanelModel m_panel{m_window};
    std::vector<std::string> m_scriptCalls;
    bool m_bInactive = false;
    uint32_t m_nWarn = 0;
};

TEST_F(SpritePanelMouse, HitTestReachesBelowTheButtonButNeverAnUnpaintedItem) {
    // Item 0's button is (28, 3) to (52, 35); the caption row adds 15.
    EXPECT_EQ(m_panel.HitTest(28, 3), m_panel.Item(0));
    // The area ends at 35 + 15 = 50, which is itself outside: 49 still hits and 50 does not. The
    // left edge, 28, is inside.
    EXPECT_EQ(m_panel.HitTest(40, 49), m_panel.Item(0)) << "14 below the button";
    EXPECT_EQ(m_panel.HitTest(40, 50), nullptr);
    EXPECT_EQ(m_panel.HitTest(27, 10), nullptr);
    EXPECT_EQ(m_panel.HitTest(80, 10), m_panel.Item(1));
    m_panel.AddItem(30, 0, "", "", 0, false);
    EXPECT_EQ(m_panel.Item(2)->m_rcButton.nLeft, kPanelUnpainted);
    // The item was added after the last paint plan, and even the x value of its mark must not find
    // it.
    EXPECT_EQ(m_panel.HitTest(kPanelUnpainted, 0), nullptr);
}

TEST_F(SpritePanelMouse, APressAndAReleaseElsewhereCallTheHandler) {
    m_panel.OnMouseMove(40, 10);
    // The item's state follows the mouse: 0 at rest, 1 hovered, 2 pressed. A latched item stays at
    // 3 and a disabled one at -1.
    EXPECT_EQ(m_panel.Item(0)->m_nState, 1);
    m_panel.OnLeftDown(40, 10);
    EXPECT_EQ(m_panel.Item(0)->m_nState, 2);
    EXPECT_TRUE(m_panel.Pressing());
    // While the mouse is captured the hovered item stays.
    m_panel.OnMouseMove(300, 10);
    EXPECT_EQ(m_panel.Hovered(), m_panel.Item(0));
    // The release takes no position: it acts on the item that was pressed, although the mouse is
    // at 300 by now. The handler 77 gets that item's number, 10, and the panel then forgets the
    // hovered item.
    m_panel.OnLeftUp();
    EXPECT_EQ(m_scriptCalls, std::vector<std::string>{"77(10)"});
    EXPECT_EQ(m_panel.Item(0)->m_nState, 0);
    EXPECT_EQ(m_panel.Hovered(), nullptr);
    // Tracking is requested once, on entering the item; the move during the capture adds nothing
    // to the list.
    EXPECT_EQ(m_window.m_calls,
              (std::vector<std::string>{"track leave", "track hover", "capture", "release",
                                        "close tip"}));
}

TEST_F(SpritePanelMouse, LatchedAndDisabledItems) {
    m_panel.Item(0)->m_nState = 3;
    m_panel.Item(1)->m_nState = -1;
    // Two rounds show that a latched item calls the handler on every click and that no move, press
    // or release takes its state away.
    for (int i = 0; i < 2; ++i) {
        m_panel.OnMouseMove(40, 10);
        m_panel.OnLeftDown(40, 10);
        m_panel.OnLeftUp();
        EXPECT_EQ(m_panel.Item(0)->m_nState, 3) << "latched stays";
    }
    EXPECT_EQ(m_scriptCalls, (std::vector<std::string>{"77(10)", "77(10)"}));
    m_panel.OnMouseMove(80, 10);
    EXPECT_EQ(m_panel.Item(1)->m_nState, -1);
    m_panel.OnLeftDown(80, 10);
    EXPECT_FALSE(m_panel.Pressing()) << "a disabled item takes no press";
    EXPECT_EQ(m_panel.Item(1)->m_nState, -1);
}

TEST_F(SpritePanelMouse, TheInactivePanelCallsOnlyTheWarnFunction) {
    m_bInactive = true;
    m_nWarn = 55;
    m_panel.OnMouseMove(40, 10);
    m_panel.OnLeftDown(40, 10);
    EXPECT_EQ(m_panel.Item(0)->m_nState, 0);
    m_panel.OnLeftUp();
    EXPECT_TRUE(m_panel.OnLeftDoubleClick());
    // One call comes from the release and one from the double click, both without an argument. The
    // handler 77 is not called while the panel is inactive.
    EXPECT_EQ(m_scriptCalls, (std::vector<std::string>{"55()", "55()"}));
    m_bInactive = false;
    // On an active panel the double click is reported as not handled, and it calls no script.
    EXPECT_FALSE(m_panel.OnLeftDoubleClick());
}

TEST_F(SpritePanelMouse, HoverShowsTheTipAndLeaveKeepsTheHighlight) {
    m_panel.OnMouseMove(80, 10);
    // Emptied so that the next comparison sees only what the hover causes.
    m_window.m_calls.clear();
    m_panel.OnMouseHover();
    // Item 1's button begins at (78, 3), which is (1078, 503) on the screen; adding (7, 20) gives
    // (1085, 523). An open tip is closed before the new one opens.
    EXPECT_EQ(m_window.m_calls,
              (std::vector<std::string>{"close tip", "tip second 1085,523"}))
        << "the button's top-left on the screen plus (7, 20)";
    m_panel.OnMouseLeave();
    // Leaving the window does not reset the item; only a move to another place does, as the move
    // to 300 below shows.
    EXPECT_EQ(m_panel.Item(1)->m_nState, 1);
    m_window.m_calls.clear();
    m_panel.OnMouseMove(80, 12);
    EXPECT_TRUE(m_window.m_calls.empty()) << "the same item: nothing";
    m_panel.OnMouseMove(300, 12);
    EXPECT_EQ(m_panel.Item(1)->m_nState, 0);
    m_panel.OnMouseMove(40, 10);
    EXPECT_EQ(m_window.m_calls.back(), "track hover") << "armed again after the leave";
    m_panel.OnDestroy();
    EXPECT_EQ(m_window.m_calls.back(), "cancel tracking");
}

TEST(SpritePanelScope, ClickRules) {
    struct Case {
        CScopeClickState s;
        bool bSwitches;
    };
    // An inactive panel, an open studio or a remote entry stops the click even when logged in.
    // Browser mode matters only when logged out, where it stops the click too.
    for (const Case& c : std::initializer_list<Case>{
             {{.bLoggedIn = true}, true},
             {{.bLoggedIn = true, .bBrowserMode = true}, true},
             {{.bInactive = true, .bLoggedIn = true}, false},
             {{.bStudioOpen = true, .bLoggedIn = true}, false},
             {{.bLoggedIn = false, .bBrowserMode = true}, false},
             {{.bLoggedIn = false, .bBrowserMode = false}, true},
             {{.bLoggedIn = true, .bRemoteEntry = true}, false}}) {
        SCOPED_TRACE(std::to_string(c.s.bInactive) + std::to_string(c.s.bStudioOpen) +
                     std::to_string(c.s.bLoggedIn) + std::to_string(c.s.bBrowserMode) +
                     std::to_string(c.s.bRemoteEntry));
        EXPECT_EQ(ScopeClickSwitches(c.s), c.bSwitches);
    }
}

TEST(SpritePanelScope, PaintPlan) {
    // With the first argument false and the second true, the view is hidden and the room picture
    // is painted; with both true it is the browser picture. The scene rectangle is there only once
    // the third argument is true as well.
    EXPECT_TRUE(PlanScopePaint(false, true, true, true).bHideView);
    EXPECT_EQ(PlanScopePaint(false, true, true, true).nPicture, kScopeRoomPicture);
    EXPECT_FALSE(PlanScopePaint(true, false, true, true).bHideView);
    const CScopePaintPlan browser = PlanScopePaint(true, true, true, true);
    EXPECT_EQ(browser.nPicture, kScopeBrowserPicture);
    EXPECT_EQ(browser.rcScene, (CRectL{0, 0, 50, 37})) << "50 wide, 0.75 × 50 truncated";
    EXPECT_FALSE(PlanScopePaint(true, true, false, true).rcScene) << "not created yet";
}

}  // namespace
