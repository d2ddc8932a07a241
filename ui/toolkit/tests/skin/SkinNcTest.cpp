/*
 * Checks the arithmetic and decisions behind a skinned window frame without creating a window.
 * Sizes() supplies picture sizes, NcMetrics() combines them with the state's flags, and the
 * resulting metrics go into hit testing, client size, button handling and the layouts. Mouse
 * functions return an action code for the caller to carry out, and layouts return lists of pieces
 * whose order matters, since later ones cover earlier ones. In the flags, 1 is the mini caption, 2
 * leaves out minimise and maximise, 4 puts the owner's menu bar in the caption and 8 turns the
 * borders into caption.
 */
#include "ui/toolkit/skin/SkinNc.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// A full caption 48 high, a mini one 30, borders 10 × 10, buttons 24 × 24 (maximise 20 high)
// at the default offsets.
CNcPictureSizes Sizes(int32_t nButTop = 0) {
    CNcPictureSizes s;
    // The 240 wide caption picture is cut into a left part of 96, a middle tile of 48 and a right
    // part of 96.
    s.cx45 = 240; s.cy45 = 48; s.cy46 = 30;
    s.cx37 = 10; s.cy37 = 10;
    // Deliberately narrower than the 96 pixels the mini caption's right part takes, so that
    // stretching shows in the layout test.
    s.cx49 = 83; s.cy49 = 30;
    s.cx50 = 24; s.cy50 = 24; s.cx51 = 24; s.cy51 = 20; s.cx53 = 24; s.cy53 = 24;
    s.cy55 = 10;
    s.nButTop = nButTop;
    s.nCaptionLeftMargin = 5; s.nMiniCaptionLeftMargin = 1;
    s.nCaptionTopMargin = 4; s.nMiniCaptionTopMargin = 2;
    s.nMenuTopMargin = 3;
    return s;
}

// The state stores the owner as a plain pointer, so the owner has to outlive it. A null owner
// means there is no menu bar.
NcSkinState State(uint32_t nFlags, const char* pszCaption = "",
                  ISkinCaptionOwner* pOwner = nullptr) {
    NcSkinState state;
    state.m_nFlags = nFlags;
    state.m_strCaption = pszCaption;
    state.m_pOwner = pOwner;
    return state;
}

// A menu bar whose titles lie left of x 200.
class CFakeOwner : public ISkinCaptionOwner {
public:
    // Takes no notice of y; the limit to the upper half of the caption comes from the hit test.
    // The point arrives in screen coordinates: x 250 is no title, though it is just 150 from the
    // window's left edge.
    bool TitleAt(CPointL pt) override { return pt.x < 200; }
    void DrawMenuBar(CSkinPainter&, const CRectL& rc) override { m_rcBar = rc; }
    // Adding up x shows with one number that the call came, how often and with which point.
    void MenuPress(CPointL pt) override { m_nPresses += pt.x; }
    void MenuHover(CPointL pt) override { m_nHovers += pt.x; }
    bool StaysActive() const override { return m_bStays; }
    bool IsDisabled() const override { return m_bDisabled; }
    CRectL m_rcBar;
    int m_nPresses = 0, m_nHovers = 0;
    bool m_bStays = false, m_bDisabled = false;
};

// The window at (100, 50), 400 × 300.
const CRectL kWnd{100, 50, 500, 350};

// The caption covers y 50 to 97 and the borders are 10 wide. Beside the caption the borders count
// as top corners, so y 90 at the right edge is still top right, while y 200 is plain right. With
// flag 8 the same border points are caption, and the client area stays as it is.
TEST(SkinNcHitTest, ZonesTimesFlags) {
    CFakeOwner owner;
    struct Case { uint32_t nFlags; bool bOwner; CPointL pt; int32_t nExpect; };
    // Buttons: minimise x 431..455, maximise 451.. (overlaps, minimise first), close 471..495.
    for (auto [nFlags, bOwner, pt, nExpect] : std::initializer_list<Case>{
             {0, false, {435, 55}, kHitMinButton},
             {0, false, {460, 55}, kHitMaxButton},
             {0, false, {460, 72}, kHitCaption},        // below the maximise button's own height
             {0, false, {480, 55}, kHitClose},
             {2, false, {435, 55}, kHitCaption},        // no minimise/maximise buttons
             {2, false, {480, 55}, kHitClose},
             {0, false, {300, 50}, kHitCaption},        // the top edge is caption
             {0, false, {102, 60}, kHitTopLeft},
             {0, false, {498, 90}, kHitTopRight},
             {0, false, {102, 200}, kHitLeft},
             {0, false, {498, 200}, kHitRight},
             {0, false, {300, 200}, kHitClient},
             {0, false, {300, 345}, kHitBottom},
             {0, false, {102, 345}, kHitBottomLeft},
             {0, false, {498, 345}, kHitBottomRight},
             {8, false, {102, 60}, kHitCaption},
             {8, false, {498, 60}, kHitCaption},
             {8, false, {102, 200}, kHitCaption},
             {8, false, {498, 200}, kHitCaption},
             {8, false, {300, 345}, kHitCaption},
             {8, false, {102, 345}, kHitCaption},
             {8, false, {300, 200}, kHitClient},
             {4, true, {150, 60}, kHitMenu},            // a title in the upper half
             {4, true, {150, 74}, kHitCaption},         // lower half of sub-picture 45
             {4, true, {250, 60}, kHitCaption},         // no title there
             {4, false, {150, 60}, kHitCaption},        // flag 4 without an owner
             {0, true, {150, 60}, kHitCaption},         // an owner without flag 4
         }) {
        SCOPED_TRACE(testing::Message() << nFlags << " " << pt.x << "," << pt.y);
        NcSkinState state = State(nFlags, "", bOwner ? &owner : nullptr);
        // The menu zone is the upper half of the caption, 48 / 2 = 24 pixels: y 60 is inside it,
        // and y 74 = 50 + 24 is the first line below.
        EXPECT_EQ(SkinNcHitTest(pt, kWnd, state, false, NcMetrics(nFlags, Sizes())), nExpect);
    }
}

// The same two points are client and bottom left corner when the window is not minimised; here
// they are caption, and the close button still answers.
TEST(SkinNcHitTest, MinimisedWindowIsCaptionExceptItsButtons) {
    NcSkinState state = State(0);
    CNcMetrics m = NcMetrics(0, Sizes());
    EXPECT_EQ(SkinNcHitTest({300, 200}, kWnd, state, true, m), kHitCaption);
    EXPECT_EQ(SkinNcHitTest({102, 345}, kWnd, state, true, m), kHitCaption);
    EXPECT_EQ(SkinNcHitTest({480, 55}, kWnd, state, true, m), kHitClose);
}

// At y 47 the points lie above the window's top of 50, so a button has to be recognised even
// outside the window rectangle. With the full caption the close button covers 47 to 70, which
// makes 71 caption; with the mini caption it covers 50 to 73.
TEST(SkinNcHitTest, ButtonTopRaisesFullCaptionButtonsAndOnlyMiniMinMax) {
    struct Case { uint32_t nFlags; CPointL pt; int32_t nExpect; };
    // "NCBUTTOP" 3: the buttons start 3 pixels above the window top.
    for (auto [nFlags, pt, nExpect] : std::initializer_list<Case>{
             {0, {435, 47}, kHitMinButton},
             {0, {460, 47}, kHitMaxButton},
             {0, {480, 47}, kHitClose},
             {0, {480, 71}, kHitCaption},   // the close button ends 3 pixels higher too
             {1, {435, 47}, kHitMinButton},
             {1, {460, 47}, kHitMaxButton},
             {1, {480, 47}, kHitCaption},   // the mini caption's close button stays at R.top
             {1, {480, 73}, kHitClose},
         }) {
        SCOPED_TRACE(testing::Message() << nFlags << " " << pt.x << "," << pt.y);
        NcSkinState state = State(nFlags);
        EXPECT_EQ(SkinNcHitTest(pt, kWnd, state, false, NcMetrics(nFlags, Sizes(3))), nExpect);
    }
}

TEST(SkinNcGeometry, MetricsAndClientRectangle) {
    CNcMetrics full = NcMetrics(0, Sizes());
    // C is the caption height, L the width of the left part and Rp that of the right part.
    EXPECT_EQ(full.C, 48);
    EXPECT_EQ(full.L, 96);
    EXPECT_EQ(full.Rp, 96);
    CNcMetrics mini = NcMetrics(1, Sizes());
    EXPECT_EQ(mini.C, 30);
    EXPECT_EQ(mini.L, 30);
    EXPECT_EQ(mini.Rp, 96);
    // Flags 3 are mini caption without minimise and maximise, which needs a right part of just 35
    // instead of 96.
    EXPECT_EQ(NcMetrics(3, Sizes()).Rp, 35);
    // The borders come off left, right and bottom, the caption height off the top: 100 + 10, 50 +
    // 48, 500 - 10, 350 - 10.
    EXPECT_EQ(SkinNcCalcSize(kWnd, full), (CRectL{110, 98, 490, 340}));
    EXPECT_EQ(SkinNcCalcSize(kWnd, mini), (CRectL{110, 80, 490, 340}));
    // Size calculation uses the style's sizes as they are; painting falls back to 4.
    CNcPictureSizes none;
    CNcMetrics empty = NcMetrics(0, none);
    // With sizes of zero nothing is taken off, so the client area is the whole window.
    EXPECT_EQ(SkinNcCalcSize(kWnd, empty), kWnd);
    EXPECT_EQ(empty.PaintB(), 4);
    EXPECT_EQ(empty.PaintS(), 4);
}

// Press and release are judged separately, each by its own point. A press on a button returns
// None, so default handling does not start a drag there; the action follows from the release.
TEST(SkinNcButtons, PressAndReleaseRules) {
    CNcMetrics m = NcMetrics(0, Sizes());
    NcSkinState state = State(0);
    const CPointL close{480, 55}, outside{300, 60}, minimise{435, 55}, maximise{460, 55};
    EXPECT_EQ(SkinNcLButtonDown(close, kWnd, state, false, m), ENcAction::None);
    // Pressed inside and released outside: nothing closes.
    EXPECT_EQ(SkinNcLButtonUp(outside, kWnd, state, false, m), ENcAction::Default);
    // No new press comes before this call: the point of release alone selects the action.
    EXPECT_EQ(SkinNcLButtonUp(close, kWnd, state, false, m), ENcAction::PostClose);
    EXPECT_EQ(SkinNcLButtonDown(minimise, kWnd, state, false, m), ENcAction::None);
    EXPECT_EQ(SkinNcLButtonUp(minimise, kWnd, state, false, m), ENcAction::PostMinimise);
    EXPECT_EQ(SkinNcLButtonUp(maximise, kWnd, state, false, m), ENcAction::PostMaximise);
    // The flag before the metrics turns maximise into restore, and a press on the caption into
    // Restore instead of Default.
    EXPECT_EQ(SkinNcLButtonUp(maximise, kWnd, state, true, m), ENcAction::PostRestore);
    EXPECT_EQ(SkinNcLButtonDown(outside, kWnd, state, true, m), ENcAction::Restore);
    EXPECT_EQ(SkinNcLButtonDown(outside, kWnd, state, false, m), ENcAction::Default);
    // Without minimise and maximise buttons their places are caption.
    NcSkinState plain = State(2);
    // The metrics are still those made for flags 0, so it is the state's own flag 2 that removes
    // the buttons.
    EXPECT_EQ(SkinNcLButtonDown(minimise, kWnd, plain, false, m), ENcAction::Default);
    EXPECT_EQ(SkinNcLButtonUp(minimise, kWnd, plain, false, m), ENcAction::Default);
    EXPECT_EQ(SkinNcLButtonUp(close, kWnd, plain, false, m), ENcAction::PostClose);
    // A double click on the caption does not maximise; a right click opens nothing.
    EXPECT_EQ(SkinNcLButtonDblClk(kHitCaption), ENcAction::None);
    EXPECT_EQ(SkinNcLButtonDblClk(kHitBottom), ENcAction::Default);
    EXPECT_EQ(SkinNcRButton(kHitCaption), ENcAction::None);
}

// The top edge has no drag of its own because it hit-tests as caption and therefore moves the
// window. Client area, close button and menu start no drag.
TEST(SkinNcButtons, DragsByHitCode) {
    struct Case { int32_t nHit; ENcDrag drag; };
    for (auto [nHit, drag] : std::initializer_list<Case>{
             {kHitCaption, ENcDrag::Move}, {kHitLeft, ENcDrag::Left}, {kHitRight, ENcDrag::Right},
             {kHitTopLeft, ENcDrag::TopLeft}, {kHitTopRight, ENcDrag::TopRight},
             {kHitBottom, ENcDrag::Bottom}, {kHitBottomLeft, ENcDrag::BottomLeft},
             {kHitBottomRight, ENcDrag::BottomRight}, {kHitClient, ENcDrag::None},
             {kHitClose, ENcDrag::None}, {kHitMenu, ENcDrag::None}}) {
        SCOPED_TRACE(nHit);
        EXPECT_EQ(NcDragFor(nHit), drag);
    }
}

TEST(SkinNcOwner, PressHoverAndActivation) {
    CFakeOwner owner;
    NcSkinState state = State(4, "", &owner);
    SkinNcOwnerPress(state, {7, 0});
    SkinNcMouseMove(state, {11, 0});
    EXPECT_EQ(owner.m_nPresses, 7);
    EXPECT_EQ(owner.m_nHovers, 11);
    // The result is the state to paint. StaysActive keeps the frame active though the window is
    // being deactivated, and IsDisabled makes it inactive even on activation.
    EXPECT_FALSE(SkinNcActivateState(state, false));
    owner.m_bStays = true;
    EXPECT_TRUE(SkinNcActivateState(state, false));
    owner.m_bDisabled = true;   // disabled wins
    EXPECT_FALSE(SkinNcActivateState(state, true));
    // Without an owner there is nobody to ask, and the requested state is returned.
    NcSkinState alone = State(3);
    EXPECT_TRUE(SkinNcActivateState(alone, true));
}

// The return value tells whether the caption changed, so a caller can skip repainting for equal
// text.
TEST(SkinSetText, EqualTextChangesNothing) {
    NcSkinState state = State(3, "Options");
    EXPECT_FALSE(SkinSetText(state, "Options"));
    EXPECT_TRUE(SkinSetText(state, "Settings"));
    EXPECT_EQ(state.m_strCaption, "Settings");
    EXPECT_EQ(CaptionText(state, "window"), "Settings");
    NcSkinState empty = State(3);
    // An empty caption falls back to the window text, which is cut to 1023 characters.
    EXPECT_EQ(CaptionText(empty, std::string(2000, 'x')).size(), 1023u);
}

TEST(CaptionLayout, FullCaptionTilesLeftAndRight) {
    CNcMetrics m = NcMetrics(0, Sizes());
    CCaptionLayout lay = CaptionLayout(400, m, false);
    // Middle tiles at 96, 144, ... 384, then the left piece, then the right piece at 304.
    ASSERT_EQ(lay.pieces.size(), 9u);
    for (size_t i = 0; i < 7; ++i) {
        int32_t x = 96 + int32_t(i) * 48;
        EXPECT_EQ(lay.pieces[i], (CSkinPiece{45, {96, 0, 144, 48}, {x, 0, x + 48, 48}}));
    }
    EXPECT_EQ(lay.pieces[7], (CSkinPiece{45, {0, 0, 96, 48}, {0, 0, 96, 48}}));
    EXPECT_EQ(lay.pieces[8], (CSkinPiece{45, {144, 0, 240, 48}, {304, 0, 400, 48}}));
    // Text starts after the left part, its margin of 5 and 2 more, and ends where the right part
    // begins at 400 - 96.
    EXPECT_EQ(lay.rcText, (CRectL{96 + 5 + 2, 4, 304, 48}));
    EXPECT_FALSE(lay.rcMenuBar);
}

// At width 150 the right part starts at 150 - 96 = 54 and overlaps the left one, which reaches to
// 96. Being last in the list, it wins.
TEST(CaptionLayout, NarrowWindowGetsRightPieceOverLeft) {
    CNcMetrics m = NcMetrics(0, Sizes());
    CCaptionLayout lay = CaptionLayout(150, m, false);
    ASSERT_EQ(lay.pieces.size(), 4u);   // two tiles (96, 144), left, right at 54
    EXPECT_EQ(lay.pieces[2].rcDst, (CRectL{0, 0, 96, 48}));
    EXPECT_EQ(lay.pieces[3].rcDst, (CRectL{54, 0, 150, 48}));
}

TEST(CaptionLayout, MiniCaptionRightPieces) {
    // With minimise and maximise buttons: sub-picture 49 stretched into 96 × 30.
    CCaptionLayout withButtons = CaptionLayout(300, NcMetrics(1, Sizes()), false);
    // The source is 83 wide and the target 96, from 300 - 96 = 204.
    EXPECT_EQ(withButtons.pieces.back(), (CSkinPiece{49, {0, 0, 83, 30}, {204, 0, 300, 30}}));
    EXPECT_EQ(withButtons.rcText, (CRectL{30 + 1 + 2, 2, 204, 30}));
    // Without: the caption picture's own 35-pixel right piece.
    CCaptionLayout plain = CaptionLayout(300, NcMetrics(3, Sizes()), false);
    // Copied unstretched, 78 to 113 onto 265 to 300.
    EXPECT_EQ(plain.pieces.back(), (CSkinPiece{46, {78, 0, 113, 30}, {265, 0, 300, 30}}));
}

TEST(CaptionLayout, MenuBarUnderOwnerFlag) {
    CNcMetrics m = NcMetrics(4, Sizes());
    // The bar has the text's left edge, 96 + 5 + 2, and the lower half of the caption below a
    // margin of 3. Flag 4 alone is not enough: without the last argument there is no bar.
    EXPECT_EQ(CaptionLayout(400, m, true).rcMenuBar, (CRectL{103, 24 + 3, 304, 48}));
    EXPECT_FALSE(CaptionLayout(400, m, false).rcMenuBar);
}

TEST(BorderLayout, SidesCornersAndSplitter) {
    CNcMetrics m = NcMetrics(0, Sizes());
    // H 100: side segments at y 48, 58, ... 88 (y < 90).
    std::vector<CSkinPiece> pieces = BorderLayout(200, 100, m, std::nullopt);
    // Five segments on each side, then four end pieces. The last segment spans 88 to 98 and runs
    // into the corners at 90, which therefore follow it in the list.
    ASSERT_EQ(pieces.size(), 5u * 2 + 4);
    EXPECT_EQ(pieces[0], (CSkinPiece{38, {0, 0, 10, 10}, {0, 48, 10, 58}}));
    EXPECT_EQ(pieces[9], (CSkinPiece{42, {0, 0, 10, 10}, {190, 88, 200, 98}}));
    EXPECT_EQ(pieces[10].rcDst, (CRectL{0, 48, 10, 58}));      // 37
    EXPECT_EQ(pieces[11].rcDst, (CRectL{190, 48, 200, 58}));   // 43
    EXPECT_EQ(pieces[12], (CSkinPiece{39, {0, 0, 10, 10}, {0, 90, 10, 100}}));
    EXPECT_EQ(pieces[13], (CSkinPiece{41, {0, 0, 10, 10}, {190, 90, 200, 100}}));
    struct Case { int32_t y; size_t nExtra; };
    // A splitter at y -1 is still drawn, partly above the window, while -2 adds nothing. Its two
    // pieces are appended after the 14 of the frame, one on each side, 10 high as cy55 says.
    for (auto [y, nExtra] : std::initializer_list<Case>{{-2, 0}, {-1, 2}, {60, 2}}) {
        SCOPED_TRACE(y);
        std::vector<CSkinPiece> withSplitter = BorderLayout(200, 100, m, y);
        EXPECT_EQ(withSplitter.size(), pieces.size() + nExtra);
        if (nExtra) {
            EXPECT_EQ(withSplitter[14].nPicture, 55);
            EXPECT_EQ(withSplitter[14].rcDst, (CRectL{0, y, 10, y + 10}));
            EXPECT_EQ(withSplitter[15].rcDst, (CRectL{190, y, 200, y + 10}));
        }
    }
}

// Both 0 and a negative size are painted as 4. The border size is also the step of the tiling, and
// a step of 0 would never reach the end, so the last check matters by returning at all.
TEST(BorderLayout, NonPositiveBordersPaintFour) {
    CNcPictureSizes s = Sizes();
    s.cx37 = 0;
    s.cy37 = -3;
    CNcMetrics m = NcMetrics(0, s);
    std::vector<CSkinPiece> edge = BottomEdgeLayout(20, 100, m);
    // x 4, 8, 12 (< 16), then the corner at 16; all 4 × 4 at y 96.
    ASSERT_EQ(edge.size(), 4u);
    EXPECT_EQ(edge[0], (CSkinPiece{40, {0, 0, 4, 4}, {4, 96, 8, 100}}));
    EXPECT_EQ(edge[3], (CSkinPiece{41, {0, 0, 4, 4}, {16, 96, 20, 100}}));
    EXPECT_FALSE(BorderLayout(20, 100, m, std::nullopt).empty());
}

}  // namespace
