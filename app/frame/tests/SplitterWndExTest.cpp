/*
 * Checks how the splitter shares out its space, using the model alone and no window. Each test
 * adds children with pane ids, sets ideal sizes and lets Layout turn a client size into one
 * rectangle per child. Hiding a column or switching a view exchanges ids, while a child keeps its
 * index; the tests therefore hold on to indexes and look at where the ids went. The row tests at
 * the end add the step that limits a wanted size before the next layout.
 */
#include <gtest/gtest.h>

#include "app/frame/SplitterWndEx.h"

namespace {

int32_t Width(const CRectL& rc) { return rc.nRight - rc.nLeft; }
int32_t Height(const CRectL& rc) { return rc.nBottom - rc.nTop; }

// One row of two panes (the main view and the video pane) in a 600 × 400 client area, the left
// column wanted 350 wide.
struct HorSplit {
    // Has to stay the first member: the two indexes below are set by adding children to it, and
    // members are initialised in the order of their declaration.
    CSplitterModel model{1, 2};
    size_t nLeft = model.AddChild(PaneId(0, 0));
    size_t nRight = model.AddChild(PaneId(0, 1));
    HorSplit() { model.m_cols[0].nIdealSize = 350; }
};

TEST(SplitterModelTest, HidingTheRightColumnLeavesOneColumnOverTheWholeWidth) {
    HorSplit s;
    CSplitLayout before = s.model.Layout(600, 400);
    const int32_t nRightWidth = Width(before.panes[s.nRight]);
    EXPECT_EQ(Width(before.panes[s.nLeft]), 350);
    // The border takes 2 on each side and the bar between the columns 7, which leaves 600 - 4 -
    // 350 - 7 = 239 for the right pane.
    EXPECT_EQ(nRightWidth, 600 - 2 * 2 - 350 - 7);

    // The second argument is the active child, -1 for none; the result is the child to activate,
    // again -1 for none.
    EXPECT_EQ(s.model.HideColumn(1, -1), -1);
    EXPECT_EQ(s.model.m_nCols, 1);
    EXPECT_EQ(s.model.m_nHiddenCol, 1);
    EXPECT_EQ(s.model.m_children[s.nRight].nId, kFirstPaneId + 2) << "the spare id of row 0";
    EXPECT_FALSE(s.model.m_children[s.nRight].bVisible);
    CSplitLayout hidden = s.model.Layout(600, 400);
    // With one column left there is no bar, so only the border comes off: 596.
    EXPECT_EQ(Width(hidden.panes[s.nLeft]), 600 - 2 * 2);
    EXPECT_TRUE(hidden.colBars.empty());
    EXPECT_EQ(Width(hidden.panes[s.nRight]), 0);

    s.model.ShowColumn();
    EXPECT_EQ(s.model.m_nCols, 2);
    EXPECT_EQ(s.model.m_nHiddenCol, -1);
    EXPECT_EQ(s.model.m_children[s.nLeft].nId, PaneId(0, 0));
    EXPECT_EQ(s.model.m_children[s.nRight].nId, PaneId(0, 1));
    EXPECT_TRUE(s.model.m_children[s.nRight].bVisible);
    CSplitLayout after = s.model.Layout(600, 400);
    EXPECT_EQ(after.panes[s.nLeft], before.panes[s.nLeft]);
    EXPECT_EQ(after.panes[s.nRight], before.panes[s.nRight]);
}

// Hiding a column that is not the last moves the panes right of it one column to the left, and
// showing it puts every pane back where it was.
TEST(SplitterModelTest, HidingAMiddleColumnMovesTheRestLeftAndBack) {
    CSplitterModel model(2, 3);
    // Children are added row by row, so the child of row r and column c has index 3 * r + c. The
    // checks below rely on that.
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c) model.AddChild(PaneId(r, c));
    model.m_cols[0].nIdealSize = 100;
    model.m_cols[1].nIdealSize = 150;
    const CSplitLayout before = model.Layout(600, 400);

    // In row 1, for example, child 3 keeps column 0, child 4 goes to the spare column 3, and child
    // 5 moves from column 2 to column 1.
    model.HideColumn(1, -1);
    for (int32_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(model.m_children[size_t(3 * r + 0)].nId, PaneId(r, 0));
        EXPECT_EQ(model.m_children[size_t(3 * r + 1)].nId, PaneId(r, 3)) << "the spare id";
        EXPECT_EQ(model.m_children[size_t(3 * r + 2)].nId, PaneId(r, 1));
    }
    // Its size entry moves behind the two visible columns, so ShowColumn can give the column its
    // old width back.
    EXPECT_EQ(model.m_cols[2].nIdealSize, 150) << "the hidden column's width is kept";

    model.ShowColumn();
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(model.m_children[i].nId, PaneId(int32_t(i / 3), int32_t(i % 3))) << i;
    const CSplitLayout after = model.Layout(600, 400);
    EXPECT_EQ(after.panes, before.panes);
}

TEST(SplitterModelTest, HidingTheActivePanesColumnActivatesTheNextColumnsPane) {
    struct Case {
        int32_t nHide, nActiveChild, nExpect;
    };
    for (auto [nHide, nActive, nExpect] : std::initializer_list<Case>{
             {1, 1, 0},    // the last column: the first column's pane
             {0, 0, 1},    // the next column
             {1, 0, -1},   // the active pane stays
             {1, -1, -1},  // no active pane
         }) {
        SCOPED_TRACE(testing::Message() << nHide << " " << nActive);
        // A new splitter for each case, since hiding a column changes the model.
        HorSplit s;
        EXPECT_EQ(s.model.HideColumn(nHide, nActive), nExpect);
    }
}

TEST(SplitterModelTest, SwitchViewExchangesIdsUnlessTheViewIsShown) {
    HorSplit s;
    // A hidden child outside the grid, with an id that belongs to no pane.
    const size_t nOther = s.model.AddChild(0x1234, false);
    // 0 means that the view is already in the pane and nothing was changed; 1 means that the two
    // children exchanged ids and visibility.
    EXPECT_EQ(s.model.SwitchView(0, 1, int32_t(s.nRight)), 0);
    EXPECT_EQ(s.model.m_children[s.nRight].nId, PaneId(0, 1));
    EXPECT_TRUE(s.model.m_children[s.nRight].bVisible);
    EXPECT_FALSE(s.model.m_children[nOther].bVisible);

    EXPECT_EQ(s.model.SwitchView(0, 1, int32_t(nOther)), 1);
    EXPECT_EQ(s.model.m_children[nOther].nId, PaneId(0, 1));
    EXPECT_TRUE(s.model.m_children[nOther].bVisible);
    EXPECT_EQ(s.model.m_children[s.nRight].nId, 0x1234);
    EXPECT_FALSE(s.model.m_children[s.nRight].bVisible);
    const CSplitLayout layout = s.model.Layout(600, 400);
    // The new view takes over the pane's full 239, as the place belongs to the id and not to the
    // child.
    EXPECT_EQ(Width(layout.panes[nOther]), 600 - 4 - 350 - 7);
    EXPECT_EQ(Width(layout.panes[s.nRight]), 0);
}

TEST(FrameSplitterTest, BarsComeFromTheSplitBarPicture) {
    // The bar's width is a third of the picture's, rounded down: 10 gives 3 and 30 gives 10. Its
    // height is taken over as it is. Without a usable size both fall back to 3 and 10.
    EXPECT_EQ(FrameSplitterBars(10, 10), (CSplitBars{3, 10}));
    EXPECT_EQ(FrameSplitterBars(30, 12), (CSplitBars{10, 12}));
    EXPECT_EQ(FrameSplitterBars(0, 0), (CSplitBars{3, 10})) << "a style without the picture";
    EXPECT_EQ(FrameSplitterBars(2, -1), (CSplitBars{3, 10}));
}

// The frame's two rows, 500 high: growing the views' row past what leaves the chat row its
// minimum of 120 is cut back to that.
TEST(FrameSplitterTest, GrowingTheTopRowStopsAtTheChatRowsMinimum) {
    CSplitterModel model(2, 1);
    ApplyFrameSplitterBars(model, FrameSplitterBars(10, 10));
    const size_t nViews = model.AddChild(PaneId(0, 0));
    const size_t nChat = model.AddChild(PaneId(1, 0));
    model.m_rows[0].nIdealSize = 300;
    model.m_rows[0].nMinSize = 50;
    model.m_rows[1].nMinSize = 120;
    model.Layout(400, 500);
    ASSERT_EQ(model.m_rows[0].nCurSize, 300);
    ASSERT_EQ(model.m_rows[1].nCurSize, 500 - 4 - 300 - 10);

    struct Case {
        int32_t nWanted, nExpect;
    };
    for (auto [nWanted, nExpect] : std::initializer_list<Case>{
             {350, 350},  // the chat row keeps 136
             {400, 366},  // cut: the chat row keeps its 120
             {900, 366},
             {20, 50},    // never below the top row's own minimum
         }) {
        SCOPED_TRACE(nWanted);
        model.m_rows[0].nIdealSize = nWanted;
        // The limit is worked out from the current sizes, which the last case's Layout has
        // changed, so both are put back. Together they are 486; less the chat row's 120 that
        // leaves at most 366, so 350 passes and 400 is cut.
        model.m_rows[0].nCurSize = 300;
        model.m_rows[1].nCurSize = 186;
        ClampIdealSizes(model.m_rows, model.m_nRows);
        EXPECT_EQ(model.m_rows[0].nIdealSize, nExpect);
        const CSplitLayout layout = model.Layout(400, 500);
        EXPECT_GE(Height(layout.panes[nChat]), 120);
        EXPECT_EQ(Height(layout.panes[nViews]), nExpect);
    }
}

TEST(FrameSplitterTest, TheBorderBandContinuesBelowTheChatEntry) {
    EXPECT_EQ(BorderBandOffset(300, 24), 339);
}

}  // namespace
