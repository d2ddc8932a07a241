// Skinned controls on the test display: push buttons drawn from the strip in each state and
// clicked by mouse and keys, static texts that show the dialog's tile through themselves, the
// link static's navigation, the hover tip, and the swap of a loaded template's controls.
#include <gtest/gtest.h>
#include <wx/settings.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/testing/AppHooksFakes.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/dialogs/DialogTemplate_ui.h"
#include "ui/toolkit/tips/HoverTipWnd_ui.h"
#include "ui/toolkit/controls/LinkStatic_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinDialogControls_ui.h"
#include "ui/toolkit/skin/SkinStatic_ui.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

// A piece is 8 wide, so the strip of twelve pieces measures 96 × 10.
constexpr int kSub = 8;         // "BUTSUBWIDTH"
constexpr int kStripCy = 10;
// A shift by anything but a multiple of 7 across or 5 down changes the tile colour that a test
// reads, so a wrong tile origin shows.
constexpr int kTileCx = 7, kTileCy = 5;

// Piece k of the strip has its own colour.
uint16_t PieceColour(int k) { return Pack565(uint8_t(20 * k + 10), uint8_t(240 - 20 * k), 40); }
// Pixel (x, y) of the tile has its own colour.
uint16_t TileColour(int x, int y) { return Pack565(uint8_t(30 * x), uint8_t(40 * y), 200); }

// Packing to 16 bits drops the low bits of each channel, so a rendered pixel must be compared with
// this unpacked colour and not with the numbers given to Pack565.
wxColour Shown(uint16_t w) { return wxColour(Red565(w), Green565(w), Blue565(w)); }

// Builds a 16-bit picture whose pixel (x, y), counted from the top, is colour(x, y). Rows are
// stored bottom up, so row 0 of the 5 high tile goes to stored row 4. DIB rows are padded to a
// multiple of 4 bytes: the tile's 7 pixels take 14 bytes but a stride of 16, so the offset must
// use the stride and not 2 * cx.
template <class F>
StyleDIB Picture(int cx, int cy, F colour) {
    DIBHandle h = DIBCreate(cx, cy, 16);
    uint8_t* pBits = DIBBits(h.Lock());
    size_t nStride = size_t(DIBRowBytes(cx, 16));
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x)
            dib::Put16(pBits + size_t(cy - 1 - y) * nStride + size_t(2 * x), colour(x, y));
    return std::make_shared<const DIBHandle>(std::move(h));
}

// Puts a picture into the shared style state under its number n, which must be an index within
// m_pictures. Both pairs of size fields get the picture's full size.
void SetPicture(int n, StyleDIB pDIB, int cx, int cy) {
    CStyleSubPicture& pic = UIStyleState().m_pictures[size_t(n)];
    pic.m_pDIB = std::move(pDIB);
    pic.cx = pic.m_nWidth = cx;
    pic.cy = pic.m_nHeight = cy;
}

// A small style: the strip of 12 pieces, the four arrow frames and the dialog tile.
void LoadTestStyle(bool bTile) {
    // Resetting first lets a test call this again half way, to turn tiling on or off, without
    // settings from before lingering.
    ResetUIStyleDefaults();
    SetStyleMetric(SM_BUTSUBWIDTH, kSub);
    // The minimum of 16 gives a button with an empty label exactly two middle pieces.
    SetStyleMetric(SM_MINBUTWIDTH, 2 * kSub);
    // Dividing x by the piece width makes each piece one flat colour, so any pixel inside it tells
    // which piece was drawn. Twelve pieces are four states of three.
    SetPicture(44, Picture(12 * kSub, kStripCy, [](int x, int) { return PieceColour(x / kSub); }),
               12 * kSub, kStripCy);
    // The arrow frames are 6 × 6 and reuse the colours of pieces 0 to 3.
    SetPicture(58, Picture(4 * 6, 6, [](int x, int) { return PieceColour(x / 6); }), 24, 6);
    SetPicture(16, Picture(kTileCx, kTileCy, TileColour), kTileCx, kTileCy);
    // The tile picture is there either way, so this switch alone decides whether it shows.
    UIStyleState().m_switches[SS_TILEDIALOGS] = bTile;
    // Pure blue and pure red occur in none of the test pictures, so background and text can be
    // told from them.
    SetStyleColor(SC_DIALOGBK, StyleRGB(0, 0, 255));
    SetStyleColor(SC_DIALOGTEXT, StyleRGB(255, 0, 0));
}

// Draws into a white bitmap of the window's client size and returns the pixels, so a test need not
// wait for a paint event. A pixel that is still white was not drawn by the control.
wxImage Rendered(wxWindow* pWnd, const std::function<void(wxDC&)>& render) {
    wxSize size = pWnd->GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    {
        // The DC keeps the bitmap selected. The block ends before the conversion so that the
        // bitmap is released by then.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        render(dc);
    }
    return bmp.ConvertToImage();
}

wxColour SkinDialogControlsAt(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

// Hands a mouse event straight to the window's handler, without a pointer or the display server.
// The handlers have run when this returns, so a check can follow at once. The default point lies
// inside the controls it is sent to; tests pass x = 100 or 200 for a point outside.
void Send(wxWindow* pWnd, wxEventType type, wxPoint pt = wxPoint(2, 2)) {
    wxMouseEvent event(type);
    event.SetPosition(pt);
    event.SetEventObject(pWnd);
    pWnd->GetEventHandler()->ProcessEvent(event);
}

// The same for keys. Only the key code and the source are filled in; no modifier is set.
void SendKey(wxWindow* pWnd, wxEventType type, int nKey) {
    wxKeyEvent event(type);
    event.m_keyCode = nKey;
    event.SetEventObject(pWnd);
    pWnd->GetEventHandler()->ProcessEvent(event);
}

// Gives each test a shown frame, a panel 400 wide and the list of button ids clicked. Tests create
// their controls with new and never delete them, because windows belong to their parent and go
// with the frame.
class SkinControlsUi : public ::testing::Test {
protected:
    void SetUp() override {
        // The style comes before the windows, so a control made in a test finds its metrics and
        // pictures.
        LoadTestStyle(false);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "Skin", wxPoint(0, 0), wxSize(400, 300));
        m_pPanel = new wxPanel(m_pFrame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        m_pFrame->Show();
        // Command events climb from a control to its parents, so this one handler collects the id
        // of each clicked button in order.
        m_pPanel->Bind(wxEVT_BUTTON, [this](wxCommandEvent& e) { m_clicks.push_back(e.GetId()); });
    }
    void TearDown() override {
        m_pFrame->Destroy();
        // The style state outlives the fixture, so it is put back for the next test.
        ResetUIStyleDefaults();
    }
    wxFrame* m_pFrame = nullptr;
    wxPanel* m_pPanel = nullptr;
    std::vector<int> m_clicks;
};

// Buttons narrower than their drawing are widened row by row: a row on the right keeps its
// right edge and its gap, a centred one its centre, one on the left its left edge; a row that
// fits stays as it is.
TEST_F(SkinControlsUi, NarrowButtonRowsAreWidenedInPlace) {
    auto make = [&](int nId, const char* pszLabel, int x, int y, int cx) {
        return new CSkinButton(m_pPanel, nId, pszLabel, wxPoint(x, y), wxSize(cx, 20));
    };
    // OK spans 250 to 270 and Cancel 280 to 340. The gap of 10 and the right edge of 340 are what
    // the row must keep.
    CSkinButton* pOk = make(1, "OK", 250, 100, 20);
    CSkinButton* pCancel = make(2, "A longer label", 280, 100, 60);
    // This one spans 180 to 220, so its middle is that of the 400 wide panel.
    CSkinButton* pCentred = make(3, "Centred", 180, 150, 40);
    CSkinButton* pLeft = make(4, "Left", 10, 200, 20);
    CSkinButton* pWide = make(5, "Wide", 100, 250, 200);
    // Checks the starting point: a button that already fits would stay as it is, and the
    // expectations below would prove nothing.
    for (CSkinButton* p : {pOk, pCancel, pCentred, pLeft})
        ASSERT_GT(p->GetBestSize().x, p->GetSize().x) << p->GetLabel();
    FitSkinButtons(m_pPanel);

    // Best widths depend on the font, so the expected places are worked out from them. With 50 for
    // OK and 100 for Cancel, Cancel would start at 340 - 100 = 240 and OK at 240 - 10 - 50 = 180.
    const int cxOk = pOk->GetBestSize().x, cxCancel = pCancel->GetBestSize().x;
    EXPECT_EQ(pCancel->GetRect(), wxRect(340 - cxCancel, 100, cxCancel, 20));
    EXPECT_EQ(pOk->GetRect(), wxRect(340 - cxCancel - 10 - cxOk, 100, cxOk, 20));
    const int cxCentred = pCentred->GetBestSize().x;
    EXPECT_EQ(pCentred->GetRect(), wxRect((400 - cxCentred) / 2, 150, cxCentred, 20));
    EXPECT_EQ(pLeft->GetRect(), wxRect(10, 200, pLeft->GetBestSize().x, 20));
    EXPECT_EQ(pWide->GetRect(), wxRect(100, 250, 200, 20));
}

TEST_F(SkinControlsUi, ButtonDrawsTheStateColumnWhereTheLayoutPutsIt) {
    auto* pButton = new CSkinButton(m_pPanel, 1234, "", wxPoint(10, 10), wxSize(60, kStripCy));
    // The left piece at 0, two middle pieces (the minimum width), the right piece at 16 + 8.
    auto check = [&](int nColumn, const char* pszWhat) {
        SCOPED_TRACE(pszWhat);
        wxImage image = Rendered(pButton, [&](wxDC& dc) { pButton->Render(dc); });
        // nColumn is the state's first piece in the strip. The left piece covers 0 to 8, the
        // middle ones 8 to 24 and the right one 24 to 32. The samples lie near the ends of those
        // spans, and the last, at x = 33, just past the drawing.
        EXPECT_EQ(SkinDialogControlsAt(image, 1, 1), Shown(PieceColour(nColumn)));
        EXPECT_EQ(SkinDialogControlsAt(image, kSub + 1, 5), Shown(PieceColour(nColumn + 1)));
        EXPECT_EQ(SkinDialogControlsAt(image, 2 * kSub + 7, 8), Shown(PieceColour(nColumn + 1)));
        EXPECT_EQ(SkinDialogControlsAt(image, 3 * kSub, 1), Shown(PieceColour(nColumn + 2)));
        EXPECT_EQ(SkinDialogControlsAt(image, 4 * kSub - 1, 9), Shown(PieceColour(nColumn + 2)));
        EXPECT_EQ(SkinDialogControlsAt(image, 4 * kSub + 1, 1), wxColour(0, 0, 255));   // "DIALOGBK" beyond
    };
    check(0, "normal");
    Send(pButton, wxEVT_ENTER_WINDOW);
    EXPECT_EQ(pButton->DrawState(), uint32_t(kButHot));
    check(3, "hot");
    Send(pButton, wxEVT_LEFT_DOWN);
    check(6, "pressed");
    Send(pButton, wxEVT_MOTION, wxPoint(100, 2));   // dragged off: no longer pressed
    check(0, "dragged off");
    Send(pButton, wxEVT_LEFT_UP, wxPoint(100, 2));
    EXPECT_TRUE(m_clicks.empty());
    pButton->Enable(false);
    check(9, "disabled");
    // Pressed would win over disabled in the drawing, so a press on a disabled button must not set
    // that bit.
    Send(pButton, wxEVT_LEFT_DOWN);
    EXPECT_EQ(pButton->DrawState(), uint32_t(kButDisabled));
}

TEST_F(SkinControlsUi, ButtonTilesFromItsCornerAndArrowShowsOneFrame) {
    LoadTestStyle(true);
    // At (13, 9) the button's corner falls on tile pixel (6, 4) counted from the panel. Expecting
    // (x % 7, y % 5) therefore shows that the tile starts at the button's own corner. The samples
    // lie to the right of the pieces, which end at 32.
    auto* pButton = new CSkinButton(m_pPanel, 1234, "", wxPoint(13, 9), wxSize(60, 20));
    wxImage image = Rendered(pButton, [&](wxDC& dc) { pButton->Render(dc); });
    for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{40, 1}, {45, 12}, {59, 19}}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(SkinDialogControlsAt(image, x, y), Shown(TileColour(x % kTileCx, y % kTileCy)));
    }
    // Under "TRANSPDIALOGBUT" the key colour of the strip shows the background; the text is
    // "BUTTONTEXT" and stays in the text's rectangle (from the left, text width + 2 pieces).
    UIStyleState().m_switches[SS_TRANSPDIALOGBUT] = true;
    // Equals PieceColour(0), so only the left piece of the normal state turns see-through and the
    // tile shows at (1, 1).
    SetStyleColor(SC_TRANSPARENT, StyleRGB(10, 240, 40));   // piece 0
    SetStyleColor(SC_BUTTONTEXT, StyleRGB(0, 255, 0));
    pButton->SetLabel("OK");
    image = Rendered(pButton, [&](wxDC& dc) { pButton->Render(dc); });
    EXPECT_EQ(SkinDialogControlsAt(image, 1, 1), Shown(TileColour(1, 1)));
    wxScreenDC dc;
    dc.SetFont(pButton->GetFont());
    const int cxRect = std::max(dc.GetTextExtent("OK").x, 2 * kSub) + 2 * kSub;
    // Only pixels of exact green count, so the shapes and softened edges of the letters do not
    // matter. A few must lie inside the rectangle, and a single one outside fails the test.
    int nInside = 0, nOutside = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            (x < cxRect ? nInside : nOutside) += SkinDialogControlsAt(image, x, y) == wxColour(0, 255, 0);
    EXPECT_GT(nInside, 5);
    EXPECT_EQ(nOutside, 0);

    // "->" draws a quarter of sub-picture 58, frame 1 while hot, at its own size only.
    auto* pArrow = new CSkinButton(m_pPanel, 1235, "->", wxPoint(13, 40), wxSize(60, 20));
    // Being hot selects frame 1, which has the colour of piece 1. The frame ends at 6, so pixel
    // (6, 0) shows the tile again.
    Send(pArrow, wxEVT_ENTER_WINDOW);
    wxImage arrow = Rendered(pArrow, [&](wxDC& dc) { pArrow->Render(dc); });
    EXPECT_EQ(SkinDialogControlsAt(arrow, 0, 0), Shown(PieceColour(1)));
    EXPECT_EQ(SkinDialogControlsAt(arrow, 5, 5), Shown(PieceColour(1)));
    EXPECT_EQ(SkinDialogControlsAt(arrow, 6, 0), Shown(TileColour(6, 0)));
}

TEST_F(SkinControlsUi, RealPointerAndKeysClickAndMoveTheFocus) {
    auto* pFirst = new CSkinButton(m_pPanel, 1301, "First", wxPoint(20, 20), wxSize(80, 24));
    auto* pSecond = new CSkinButton(m_pPanel, 1302, "Second", wxPoint(20, 60), wxSize(80, 24));
    // The display server's events arrive a little later, and later still on a busy machine.
    auto settleUntil = [](auto done, int nMaxSteps = 400) {
        for (int i = 0; i < nMaxSteps && !done(); ++i) {
            wxYield();
            wxMilliSleep(5);
        }
    };
    m_pFrame->Raise();
    settleUntil([&] { return m_pFrame->IsShownOnScreen(); });
    wxUIActionSimulator sim;
    sim.MouseMove(pFirst->ClientToScreen(wxPoint(10, 10)));
    // A condition that is never true makes this a fixed wait of about 100 ms, time for the
    // pointer's move to arrive before the click.
    settleUntil([] { return false; }, 20);
    sim.MouseClick();
    // Click and focus may arrive at different moments, so the wait is for both.
    settleUntil([&] { return !m_clicks.empty() && wxWindow::FindFocus() == pFirst; });
    EXPECT_EQ(m_clicks, std::vector<int>{1301});
    EXPECT_EQ(wxWindow::FindFocus(), pFirst);
    sim.Char(WXK_TAB);   // the tab order goes on to the second button
    settleUntil([&] { return wxWindow::FindFocus() == pSecond; });
    EXPECT_EQ(wxWindow::FindFocus(), pSecond);
    sim.Char(' ');
    settleUntil([&] { return m_clicks.size() >= 2; });
    EXPECT_EQ(m_clicks, (std::vector<int>{1301, 1302}));
}

TEST_F(SkinControlsUi, PaintsBeforeAnyStyleWithTheDefaultBackground) {
    // SetUp has already loaded the test style; this drops it and its pictures again.
    ResetUIStyleDefaults();
    UIStyleState().m_switches[SS_TILEDIALOGS] = true;   // on, but there is no tile
    auto* pButton = new CSkinButton(m_pPanel, 1, "OK", wxPoint(0, 0), wxSize(60, 20));
    auto* pStatic = new CSkinStatic(m_pPanel, 2, "Text", wxPoint(0, 30), wxSize(60, 20));
    const wxColour grey(206, 206, 206);
    // Without the strip the button is a framed box over its whole control.
    wxImage button = Rendered(pButton, [&](wxDC& dc) { pButton->Render(dc); });
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    // The lower right and upper left corners both have the frame colour, so the box spans the full
    // 60 × 20.
    EXPECT_EQ(SkinDialogControlsAt(button, 59, 19), frame);
    EXPECT_EQ(SkinDialogControlsAt(button, 0, 0), frame);
    EXPECT_EQ(SkinDialogControlsAt(Rendered(pStatic, [&](wxDC& dc) { pStatic->Render(dc); }), 59, 19), grey);
    // Without a strip there is no strip height to take, yet the button must still ask for some
    // height.
    EXPECT_GT(pButton->GetBestSize().y, 0);
}

TEST_F(SkinControlsUi, ClicksAndKeysSendTheButtonsId) {
    auto* pButton = new CSkinButton(m_pPanel, 1234, "&Go", wxPoint(10, 10), wxSize(60, 20));
    Send(pButton, wxEVT_LEFT_DOWN);
    Send(pButton, wxEVT_LEFT_UP);
    EXPECT_EQ(m_clicks, std::vector<int>{1234});
    SendKey(pButton, wxEVT_KEY_DOWN, WXK_SPACE);
    EXPECT_EQ(pButton->DrawState() & kButPressed, uint32_t(kButPressed));
    SendKey(pButton, wxEVT_KEY_UP, WXK_SPACE);
    // Return clicks on the key going down, while the space bar clicks on its release. The space
    // release that follows has no press and adds nothing, so mouse, space and Return make three
    // clicks.
    SendKey(pButton, wxEVT_KEY_DOWN, WXK_RETURN);
    SendKey(pButton, wxEVT_KEY_UP, WXK_SPACE);   // no press before it
    EXPECT_EQ(m_clicks, (std::vector<int>{1234, 1234, 1234}));
    EXPECT_TRUE(pButton->AcceptsFocus());
    // Made without a size it takes the drawing's: the text's width (at least the minimum)
    // plus two pieces and 4, as high as the strip.
    wxScreenDC dc;
    dc.SetFont(pButton->GetFont());
    // The first label is measured without its marker, as "Go". A text of 16 or less gives 16 + 16
    // + 4 = 36, a wider one its own width plus 20.
    for (auto [pszLabel, pszShown] : std::initializer_list<std::pair<const char*, const char*>>{
             {"&Go", "Go"}, {"A much longer label", "A much longer label"}}) {
        SCOPED_TRACE(pszLabel);
        auto* pSized = new CSkinButton(m_pPanel, wxID_ANY, pszLabel);
        int cxText = std::max(dc.GetTextExtent(pszShown).x, 2 * kSub);
        EXPECT_EQ(pSized->GetSize(), wxSize(cxText + 2 * kSub + 4, kStripCy));
    }
}

TEST_F(SkinControlsUi, StaticShowsTheTileAlignedToTheDialog) {
    LoadTestStyle(true);
    // The static lies at (13, 9) in this panel and at (17, 15) in the frame. Its corner falls on
    // tile pixel (3, 0) counted from the frame and on (6, 4) counted from the panel, so the two
    // origins cannot be confused.
    auto* pInner = new wxPanel(m_pPanel, wxID_ANY, wxPoint(4, 6), wxSize(200, 100));
    auto* pStatic = new CSkinStatic(pInner, 1116, "", wxPoint(13, 9), wxSize(50, 30));
    // ptOffset is the static's corner as seen from the point where the tile is expected to start.
    auto tileAt = [&](wxPoint ptOffset) {
        wxImage image = Rendered(pStatic, [&](wxDC& dc) { pStatic->Render(dc); });
        for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{0, 0}, {3, 4}, {49, 29}}) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(SkinDialogControlsAt(image, x, y), Shown(TileColour((ptOffset.x + x) % kTileCx,
                                                        (ptOffset.y + y) % kTileCy)));
        }
    };
    tileAt(wxPoint(4 + 13, 6 + 9));      // from the frame's client origin
    // The static already exists here, so a mark set later must still change its next drawing.
    MarkDialogTileOrigin(pInner);
    tileAt(wxPoint(13, 9));              // from the marked content panel

    // Without tiling the static is "DIALOGBK", and its text is "DIALOGTEXT".
    LoadTestStyle(false);
    pStatic->SetLabel("Hello");
    wxImage image = Rendered(pStatic, [&](wxDC& dc) { pStatic->Render(dc); });
    EXPECT_EQ(SkinDialogControlsAt(image, 49, 29), wxColour(0, 0, 255));
    int nText = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 50; ++x) nText += SkinDialogControlsAt(image, x, y) == wxColour(255, 0, 0);
    EXPECT_GT(nText, 5);
}

TEST_F(SkinControlsUi, StaticsWrapAndOnlyTheLinkKeepsItsAmpersands) {
    // The plain static turns the doubled ampersand into one, while the link shows its text as
    // given.
    auto* pStatic = new CSkinStatic(m_pPanel, 1, "Fish && Chips", wxPoint(0, 0), wxSize(400, 20));
    auto* pLink = new CLinkStatic(m_pPanel, 2, "Fish && Chips", wxPoint(0, 40), wxSize(400, 20));
    wxMemoryDC dc;
    EXPECT_EQ(pStatic->Lines(dc), std::vector<std::string>{"Fish & Chips"});
    EXPECT_EQ(pLink->Lines(dc), std::vector<std::string>{"Fish && Chips"});
    // The width is taken from the text as shown, with one ampersand, and leaves 2 pixels to spare.
    // "Chips" no longer fits and moves to a second line.
    pStatic->SetSize(wxSize(dc.GetTextExtent("Fish &").x + 2, 40));
    EXPECT_EQ(pStatic->Lines(dc), (std::vector<std::string>{"Fish &", "Chips"}));
    EXPECT_FALSE(pStatic->AcceptsFocus());
}

TEST_F(SkinControlsUi, LinkStaticNavigatesInBrowserModeOnlyWithATarget) {
    basetest::CNavigateHookFake navigate;
    auto* pLink = new CLinkStatic(m_pPanel, 1036, "Visit us", wxPoint(10, 10), wxSize(100, 20));
    // A click without a target must not reach the hook. Checking that here also ties the one call
    // below to the second click.
    Send(pLink, wxEVT_LEFT_DOWN);
    EXPECT_TRUE(navigate.TakeCalls().empty());
    pLink->SetLinkTarget("http://www.example.org/x?a=1");
    Send(pLink, wxEVT_LEFT_DOWN);
    EXPECT_EQ(navigate.TakeCalls(), std::vector<std::string>{"http://www.example.org/x?a=1 1"});
}

TEST_F(SkinControlsUi, HoverTipOpensAfterTheTimerAndClosesOnLeave) {
    auto* pTip = new CHoverTipWnd(m_pPanel, 1071, "Tip", wxPoint(10, 10), wxSize(60, kStripCy));
    // Delivers the timer event by hand, so the tip opens without waiting out the delay.
    auto fire = [&] {
        wxTimerEvent event(pTip->HoverTimer());
        pTip->GetEventHandler()->ProcessEvent(event);
    };
    Send(pTip, wxEVT_MOTION, wxPoint(5, 5));
    EXPECT_FALSE(pTip->HoverTimer().IsRunning());   // no tip text: nothing armed
    pTip->SetTipText("Turns the view");
    Send(pTip, wxEVT_MOTION, wxPoint(5, 5));
    EXPECT_TRUE(pTip->HoverTimer().IsRunning());
    EXPECT_TRUE(pTip->HoverTimer().IsOneShot());
    fire();
    // Stops the test when no tip has opened, since the next lines go through this pointer.
    ASSERT_NE(pTip->TipWindow(), nullptr);
    EXPECT_EQ(pTip->TipWindow()->Text(), "Turns the view");
    // The tip's left edge follows the last movement, which was at x = 5 in the control.
    wxPoint ptScreen = pTip->ClientToScreen(wxPoint(5, 5));
    EXPECT_EQ(pTip->TipWindow()->GetPosition().x, ptScreen.x);
    EXPECT_FALSE(pTip->Track().HoverArmed());
    // The next hover replaces the open tip; leaving closes it.
    CToolTipWnd* pFirst = pTip->TipWindow();
    // The first hover used up the tracking, so another movement has to arm it before the timer can
    // open a tip again.
    Send(pTip, wxEVT_MOTION, wxPoint(6, 5));
    fire();
    EXPECT_NE(pTip->TipWindow(), nullptr);
    EXPECT_NE(pTip->TipWindow(), pFirst);
    Send(pTip, wxEVT_LEAVE_WINDOW);
    EXPECT_EQ(pTip->TipWindow(), nullptr);
    EXPECT_FALSE(pTip->HoverTimer().IsRunning());
    // Its movements still reach the button's rules: dragged off, the press shows no more.
    Send(pTip, wxEVT_LEFT_DOWN);
    EXPECT_EQ(pTip->DrawState() & kButPressed, uint32_t(kButPressed));
    Send(pTip, wxEVT_MOTION, wxPoint(200, 5));
    EXPECT_EQ(pTip->DrawState() & kButPressed, 0u);
    Send(pTip, wxEVT_LEFT_UP, wxPoint(200, 5));
    // The press before this one was released at x = 200, outside the control, and is no click.
    // Only this pair counts, hence a single 1071.
    Send(pTip, wxEVT_LEFT_DOWN);
    Send(pTip, wxEVT_LEFT_UP);
    EXPECT_EQ(m_clicks, std::vector<int>{1071});

    // Control 1070 leaves its place as it was.
    auto* pSilent = new CHoverTipWnd(m_pPanel, kSilentHoverControl, "Tip", wxPoint(10, 40),
                                     wxSize(60, kStripCy));
    // The white is the bitmap's own background, so it shows that this control draws nothing, not
    // even the dialog's background.
    wxImage image = Rendered(pSilent, [&](wxDC& dc) { pSilent->Render(dc); });
    EXPECT_EQ(SkinDialogControlsAt(image, 1, 1), wxColour(255, 255, 255));
}

// OK (default, with a mnemonic and a tool tip), Cancel, a right-aligned static, a text field, a
// panel holding a static and a disabled button with a font of its own, and a check box that stays.
const char* const kSkinDialogControlsTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="4711">
    <title>Swap</title>
    <size>300,200</size>
    <object class="wxStaticText" name="1116"><label>Name:</label><pos>10,10</pos><size>100,20</size><style>wxALIGN_RIGHT</style></object>
    <object class="wxTextCtrl" name="1117"><pos>120,10</pos><size>100,20</size></object>
    <object class="wxPanel" name="1200">
      <pos>10,40</pos><size>200,60</size>
      <object class="wxStaticText" name="1201"><label>Inner</label><pos>5,5</pos><size>60,16</size></object>
      <object class="wxButton" name="1202"><label>-&gt;</label><pos>100,5</pos><size>40,20</size><enabled>0</enabled><font><size>17</size></font></object>
    </object>
    <object class="wxCheckBox" name="1300"><label>Keep</label><pos>10,110</pos><size>100,20</size></object>
    <object class="wxButton" name="1"><label>&amp;OK</label><pos>10,150</pos><size>80,24</size><default>1</default><tooltip>Says yes</tooltip></object>
    <object class="wxButton" name="2"><label>Cancel</label><pos>100,150</pos><size>80,24</size></object>
  </object>
</resource>)";

// wxWidgets wants top-level windows closed with Destroy, which puts off the deletion until pending
// events are handled. The default deleter of unique_ptr would delete the dialog at once.
struct SkinDialogControlsDialogCloser {
    void operator()(wxDialog* p) const { p->Destroy(); }
};
using SkinDialogControlsDialogPtr = std::unique_ptr<wxDialog, SkinDialogControlsDialogCloser>;

// What a swap has to keep, gathered in one value; only cls may change. The defaulted comparison
// covers every member, so a field added here is checked as well.
struct CControlFacts {
    wxString name, label, cls, tip;
    int nId;
    wxRect rc;
    bool bEnabled;
    bool operator==(const CControlFacts&) const = default;
};

// Lists the controls depth first, with a parent right before its children: 1200, then 1201 and
// 1202. Siblings come in window order, which is also the tab order, so comparing two lists index
// by index checks the order too.
std::vector<CControlFacts> Facts(wxWindow* pParent) {
    std::vector<CControlFacts> facts;
    for (wxWindow* p : pParent->GetChildren()) {
        facts.push_back({p->GetName(), p->GetLabel(), p->GetClassInfo()->GetClassName(),
                         p->GetToolTipText(), p->GetId(), p->GetRect(), p->IsThisEnabled()});
        for (const CControlFacts& f : Facts(p)) facts.push_back(f);
    }
    return facts;
}

TEST_F(SkinControlsUi, SwapKeepsIdsRectanglesAndTabOrder) {
    SkinDialogControlsDialogPtr dlg(new wxDialog);
    std::string strError;
    ASSERT_TRUE(LoadDialogTemplateXml(dlg.get(), m_pFrame, 4711, kSkinDialogControlsTemplate, &strError)) << strError;
    // Read before the swap, because afterwards id 1202 belongs to a different window.
    wxFont innerFont = dlg->FindWindow(1202)->GetFont();
    std::vector<CControlFacts> before = Facts(dlg.get());
    SkinDialogControls(dlg.get());
    std::vector<CControlFacts> after = Facts(dlg.get());
    // The loop below reads both lists with one index, so unequal lengths must end the test here.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].name);
        // Only buttons and static texts change their class; the text field, the panel and the
        // check box keep theirs.
        const wxString cls = before[i].cls == "wxButton"       ? "CSkinButton"
                             : before[i].cls == "wxStaticText" ? "CSkinStatic"
                                                               : before[i].cls;
        CControlFacts expect = before[i];
        expect.cls = cls;
        EXPECT_EQ(after[i], expect);
    }
    // Alignment, font and the default item are not part of the facts above, so they are checked
    // one by one.
    EXPECT_TRUE(dlg->FindWindow(1116)->HasFlag(wxALIGN_RIGHT));
    EXPECT_EQ(dlg->FindWindow(1202)->GetFont(), innerFont);
    // The dialog must name the new button as its default, since the one it named before has been
    // replaced.
    EXPECT_EQ(dlg->GetDefaultItem(), dlg->FindWindow(wxID_OK));
    EXPECT_EQ(dlg->FindWindow(wxID_OK)->GetToolTipText(), "Says yes");
    EXPECT_EQ(dlg->FindWindow(1202)->GetParent()->GetId(), 1200);

    // Again: nothing more to swap.
    SkinDialogControls(dlg.get());
    EXPECT_EQ(Facts(dlg.get()), after);

    // Escape clicks Cancel; Enter the focused button, else the default one.
    std::vector<int> ids;
    // The handler does not call Skip, so the dialog's own handling of these buttons does not
    // follow and only the ids are recorded.
    dlg->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { ids.push_back(e.GetId()); });
    wxWindow* pText = dlg->FindWindow(1117);
    wxWindow* pCancel = dlg->FindWindow(wxID_CANCEL);
    SendKey(dlg.get(), wxEVT_CHAR_HOOK, WXK_ESCAPE);   // from the dialog itself
    // Sends the key to the dialog but names the focused control as its source, as when the key
    // comes up from that control.
    auto hook = [&](wxWindow* pFocus, int nKey) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = nKey;
        event.SetEventObject(pFocus);
        dlg->GetEventHandler()->ProcessEvent(event);
    };
    hook(pText, WXK_ESCAPE);
    hook(pText, WXK_RETURN);
    hook(pCancel, WXK_RETURN);
    hook(pText, 'A');
    // Five keys make four clicks. Escape gives Cancel from the dialog and from the text field,
    // Return gives OK from the text field and Cancel from the Cancel button, and 'A' clicks
    // nothing.
    EXPECT_EQ(ids, (std::vector<int>{wxID_CANCEL, wxID_CANCEL, wxID_OK, wxID_CANCEL}));
}

TEST_F(SkinControlsUi, ASwappedOkButtonEndsTheModalLoopWithItsId) {
    SkinDialogControlsDialogPtr dlg(new wxDialog);
    ASSERT_TRUE(LoadDialogTemplateXml(dlg.get(), m_pFrame, 4711, kSkinDialogControlsTemplate));
    SkinDialogControls(dlg.get());
    auto* pOk = wxDynamicCast(dlg->FindWindow(wxID_OK), CSkinButton);
    ASSERT_NE(pOk, nullptr);
    // ShowModal returns only when its loop ends, so the click is queued beforehand and runs inside
    // that loop. Sent directly, it would come before there is a loop to end.
    dlg->CallAfter([pOk] {
        Send(pOk, wxEVT_LEFT_DOWN);
        Send(pOk, wxEVT_LEFT_UP);
    });
    // If the click did not end the loop, this call would not return and the test would hang
    // instead of failing.
    EXPECT_EQ(dlg->ShowModal(), wxID_OK);
}

TEST_F(SkinControlsUi, LinkStaticTakesTheStaticsPlace) {
    SkinDialogControlsDialogPtr dlg(new wxDialog);
    ASSERT_TRUE(LoadDialogTemplateXml(dlg.get(), m_pFrame, 4711, kSkinDialogControlsTemplate));
    SkinDialogControls(dlg.get());
    // Taken before the exchange, while 1201 is still the skinned static.
    wxRect rc = dlg->FindWindow(1201)->GetRect();
    // The control sits inside panel 1200, so the search must go below the dialog's direct
    // children, and the link must get that same parent.
    CLinkStatic* pLink = SubclassLinkStatic(dlg.get(), 1201);
    ASSERT_NE(pLink, nullptr);
    EXPECT_EQ(dlg->FindWindow(1201), pLink);
    EXPECT_EQ(pLink->GetRect(), rc);
    EXPECT_EQ(pLink->GetLabel(), "Inner");
    EXPECT_EQ(pLink->GetParent()->GetId(), 1200);
    // A second call finds the link already in place and returns it unchanged; an id that the
    // dialog does not have gives null.
    EXPECT_EQ(SubclassLinkStatic(dlg.get(), 1201), pLink);
    EXPECT_EQ(SubclassLinkStatic(dlg.get(), 9999), nullptr);
}

}  // namespace
