/*
 * Checks the calculations behind skinned controls: a button's pieces, text rectangle and size, the
 * fills of a frame, the colour rules, the routing of keys and the centring of children. The button
 * tests pass fixed metrics and a table of text widths into the layout, so the expected numbers
 * depend on no font or display. Results are plain values compared directly, except for key
 * routing, which also shows in the calls that a shell fake records.
 */
#include "ui/toolkit/skin/SkinControls.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>

#include "ui/toolkit/testing/ShellHooksFake.h"

namespace {

// Widths from a table; an unknown text measures 10 per character.
class CTableMeasurer : public ISkinTextMeasurer {
public:
    // Fails the test if a layout measures in a font other than SF_BUTTON. "Sixty" gives 60 from
    // the table; a text of two characters that is not in it gives 20.
    int32_t TextWidth(EStyleFont nFont, std::string_view strText) override {
        EXPECT_EQ(nFont, SF_BUTTON);
        auto it = m_widths.find(std::string(strText));
        return it != m_widths.end() ? it->second : int32_t(strText.size()) * 10;
    }
    std::map<std::string, int32_t> m_widths{{"Sixty", 60}, {"Thirty", 30}};
};

// Pieces of the strip are 24 × 22. The 96 × 24 of the arrow picture makes four frames of 24.
CSkinButtonMetrics ButtonMetrics() {
    CSkinButtonMetrics m;
    m.nSubWidth = 24;
    m.nMinWidth = 50;
    m.nStripHeight = 22;
    m.cx58 = 96;
    m.cy58 = 24;
    return m;
}

TEST(SkinButtonLayout, SixtyPixelTextHasThreeMiddlePieces) {
    CTableMeasurer measurer;
    // 60 / 24 rounds up to 3 middle pieces; with the left and the right piece that makes 5.
    CSkinButtonLayout lay = SkinButtonLayout(10, 5, "Sixty", 0, ButtonMetrics(), measurer);
    ASSERT_EQ(lay.pieces.size(), 5u);
    EXPECT_EQ(lay.pieces[0], (CSkinPiece{44, {0, 0, 24, 22}, {10, 5, 34, 27}}));
    // The middle pieces start at 34, 58 and 82. At its full 24 the third would reach 106, past the
    // start of the right piece at 94.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(lay.pieces[i].rcDst.nLeft, 10 + 24 * i);
    EXPECT_EQ(lay.pieces[1].rcSrc, (CRectL{24, 0, 48, 22}));
    // The right piece is placed by the text width, not by the end of the middle pieces: 10 + 24 +
    // 60 = 94.
    EXPECT_EQ(lay.pieces[4], (CSkinPiece{44, {48, 0, 72, 22}, {94, 5, 118, 27}}));
    // The text rectangle covers the text plus one piece on either side, so it ends at 118 with the
    // right piece.
    EXPECT_EQ(lay.rcText, (CRectL{10, 5, 10 + 60 + 48, 27}));
}

TEST(SkinButtonLayout, ShortTextIsLaidOutAtMinimumWidth) {
    CTableMeasurer measurer;
    CSkinButtonLayout lay = SkinButtonLayout(0, 0, "Thirty", 0, ButtonMetrics(), measurer);
    // 50 / 24 rounded up = 3 middle pieces; the right piece at 50 + 24.
    ASSERT_EQ(lay.pieces.size(), 5u);
    EXPECT_EQ(lay.pieces.back().rcDst.nLeft, 74);
    // The size is the text width, raised to at least 50, plus two side pieces and 4: 102 for the
    // 30 wide text and 112 for the 60 wide one.
    EXPECT_EQ(CalcButtonSize("Thirty", ButtonMetrics(), measurer), (CSkinSize{50 + 48 + 4, 22}));
    EXPECT_EQ(CalcButtonSize("Sixty", ButtonMetrics(), measurer), (CSkinSize{60 + 48 + 4, 22}));
}

TEST(SkinButtonLayout, StateColumnsInPriorityOrder) {
    CTableMeasurer measurer;
    struct Case { uint32_t nState; int32_t xLeft; int32_t nArrowFrame; };
    // Each state owns three neighbouring pieces of the strip, so the left piece starts at 72 for
    // hot, 144 for pressed and 216 for disabled. With several bits set, pressed wins over disabled
    // and disabled over hot.
    for (auto [nState, xLeft, nArrowFrame] : std::initializer_list<Case>{
             {0, 0, 0},
             {kButHot, 3 * 24, 1},
             {kButDisabled, 9 * 24, 3},
             {kButDisabled | kButHot, 9 * 24, 3},
             {kButPressed, 6 * 24, 2},
             {kButPressed | kButDisabled | kButHot, 6 * 24, 2}}) {
        SCOPED_TRACE(nState);
        CSkinButtonLayout lay = SkinButtonLayout(0, 0, "Sixty", nState, ButtonMetrics(), measurer);
        EXPECT_EQ(lay.pieces.front().rcSrc.nLeft, xLeft);
        EXPECT_EQ(lay.pieces.back().rcSrc.nLeft, xLeft + 48);
        // The label "->" selects the arrow: one piece from picture 58 and no text. Its frames
        // follow the same priority but are one piece apart, so hot reads from 24 to 48.
        CSkinButtonLayout arrow = SkinButtonLayout(7, 8, "->", nState, ButtonMetrics(), measurer);
        ASSERT_EQ(arrow.pieces.size(), 1u);
        EXPECT_EQ(arrow.pieces[0],
                  (CSkinPiece{58, {nArrowFrame * 24, 0, nArrowFrame * 24 + 24, 24},
                              {7, 8, 31, 32}}));
        EXPECT_FALSE(arrow.bHasText);
    }
}

TEST(SkinButtonLayout, TransparentKeyFollowsSwitch) {
    CTableMeasurer measurer;
    CSkinButtonMetrics m = ButtonMetrics();
    m.bTransparent = true;
    // The loop binds to a member of the temporary layout, which keeps that whole layout alive
    // until the loop ends.
    for (const CSkinPiece& piece : SkinButtonLayout(0, 0, "Sixty", 0, m, measurer).pieces)
        EXPECT_TRUE(piece.bTransparent);
    EXPECT_TRUE(SkinButtonLayout(0, 0, "->", 0, m, measurer).pieces[0].bTransparent);
}

TEST(FrameRectFills, FourFillsOfOnePixel) {
    // The frame covers x 10 to 15 and y 20 to 24. The fills of colour 1 stop one pixel short, at
    // 14 and 23, so the top right and bottom left corners belong to colour 2.
    std::vector<CRectL> fills = FrameRectFills(10, 20, 5, 4);
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0], (CRectL{10, 20, 14, 21}));   // top, colour 1
    EXPECT_EQ(fills[1], (CRectL{10, 20, 11, 23}));   // left, colour 1
    EXPECT_EQ(fills[2], (CRectL{14, 20, 15, 24}));   // right, colour 2
    EXPECT_EQ(fills[3], (CRectL{10, 23, 15, 24}));   // bottom, colour 2
}

TEST(ClassifyCtlColour, DialogRules) {
    // The answers used in the table. plain and opaque differ only in the fourth member; tiled also
    // sets the first and takes the null brush.
    const CCtlColour edit{false, SC_EDITBK, SC_EDITTEXT, false, ECtlBrush::Edit};
    const CCtlColour plain{false, SC_DIALOGBK, SC_DIALOGTEXT, false, ECtlBrush::Background};
    const CCtlColour opaque{false, SC_DIALOGBK, SC_DIALOGTEXT, true, ECtlBrush::Background};
    const CCtlColour tiled{true, SC_DIALOGBK, SC_DIALOGTEXT, true, ECtlBrush::Null};
    struct Case { ECtlKind kind; const char* pszClass; bool bReadOnly; bool bTile; bool bChild;
                  CCtlColour expect; };
    // Edits and list boxes keep the edit colours with or without a tile. A read-only edit falls
    // back to the dialog's colours, and a track bar arrives as a Static that only its class name
    // tells apart.
    for (const Case& c : std::initializer_list<Case>{
             {ECtlKind::Edit, "Edit", false, false, false, edit},
             {ECtlKind::Edit, "Edit", false, true, false, edit},
             {ECtlKind::ListBox, "ListBox", false, true, false, edit},
             {ECtlKind::Edit, "Edit", true, false, false, plain},
             {ECtlKind::Edit, "Edit", true, true, false, plain},
             {ECtlKind::Static, "msctls_trackbar32", false, true, false, plain},
             {ECtlKind::Static, "Static", false, false, false, opaque},
             {ECtlKind::Static, "Static", false, true, false, tiled},
             {ECtlKind::Button, "Button", false, true, false, tiled},
             {ECtlKind::Dialog, "#32770", false, false, false, opaque},
             // The child window has no read-only or track-bar rule.
             {ECtlKind::Edit, "Edit", true, true, true, tiled},
             {ECtlKind::Static, "msctls_trackbar32", false, false, true, opaque},
             {ECtlKind::ListBox, "ListBox", false, true, true, edit}}) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << c.pszClass << c.bReadOnly << c.bTile
                                        << c.bChild);
        EXPECT_EQ(ClassifyCtlColour(c.kind, c.pszClass, c.bReadOnly, c.bTile, c.bChild),
                  c.expect);
    }
}

TEST(RouteSkinKey, AltShortcutsAndFunctionKeys) {
    toolkittest::CShellHooksFake shell;
    // The function key number is the key code less 0x6F: 0x74 gives 5 and 0x7B gives 12.
    const CSkinKeyMsg f5{false, true, 0x74, 1}, altA{true, false, 'A', 0x20000001};
    // F5 reaches the view and goes on to the dialog.
    EXPECT_FALSE(RouteSkinKey(f5, false));
    EXPECT_EQ(shell.TakeCalls(), std::vector<std::string>{"OnFunctionKey 5"});
    // Alt+A reaches the view only with the setting on; used keys are consumed.
    EXPECT_FALSE(RouteSkinKey(altA, false));
    EXPECT_TRUE(shell.TakeCalls().empty());
    EXPECT_FALSE(RouteSkinKey(altA, true));
    EXPECT_EQ(shell.TakeCalls().size(), 1u);
    // The view's answer decides the result: with 1 the key counts as used and must not go on to
    // the dialog.
    shell.m_nAltKeyResult = 1;
    EXPECT_TRUE(RouteSkinKey(altA, true));
    // This key stops before the view, so the one call counted below belongs to the line above.
    EXPECT_FALSE(RouteSkinKey({true, false, 'A', 0}, true));   // no key data
    EXPECT_EQ(shell.TakeCalls().size(), 1u);
    // F12 and not F13; no view, no routing.
    EXPECT_FALSE(RouteSkinKey({false, true, 0x7B, 1}, false));
    EXPECT_FALSE(RouteSkinKey({false, true, 0x7C, 1}, false));
    EXPECT_EQ(shell.TakeCalls(), std::vector<std::string>{"OnFunctionKey 12"});
    // altA with the setting on reached the view before, so only the missing view can stop it now.
    shell.m_bViewExists = false;
    EXPECT_FALSE(RouteSkinKey(altA, true));
    EXPECT_FALSE(RouteSkinKey(f5, true));
    EXPECT_TRUE(shell.TakeCalls().empty());
}

TEST(CentreChildren, AroundReferenceInWindowOrder) {
    // A 100 × 50 reference at (5, 5); a label before it at (5, 0) and a button after it at
    // (5, 60), in a 300 × 200 window: margins 100 and 75.
    auto children = [] {
        return std::vector<CSkinChild>{{1, {5, 0, 105, 5}},
                                       {kCentreReferenceId, {5, 5, 105, 55}},
                                       {2, {5, 60, 55, 80}}};
    };
    // Each move is a child's index and its new position. In the first row the reference goes from
    // (5, 5) to (100, 75), so child 0 shifts by (95, 70) to (100, 70). Child 2 is placed after the
    // reference has moved, finds no distance left and stays at (5, 60).
    struct Case { const char* pszName; int32_t cx, cy; bool bScroll; bool bWithRef;
                  std::vector<CSkinMove> expect; };
    for (const Case& c : std::initializer_list<Case>{
             {"centred", 300, 200, false, true, {{0, {100, 70}}, {1, {100, 75}}, {2, {5, 60}}}},
             // Too small for two margins of 20: the margins stay 20.
             {"small", 130, 80, false, true, {{0, {20, 15}}, {1, {20, 20}}, {2, {5, 60}}}},
             {"scroll bar", 300, 200, true, true, {}},
             {"no reference", 300, 200, false, false, {}}}) {
        SCOPED_TRACE(c.pszName);
        std::vector<CSkinChild> list = children();
        // Only the id changes and the rectangles stay, so the empty result comes from the missing
        // reference id.
        if (!c.bWithRef) list[1].nId = 3;
        EXPECT_EQ(CentreChildren(list, c.cx, c.cy, c.bScroll), c.expect);
    }
}

}  // namespace
