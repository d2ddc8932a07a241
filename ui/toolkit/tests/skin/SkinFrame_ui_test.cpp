// The skinned frame with its menu bar, the status bar, the drop-down windows and the
// owner-drawn popup on the display (Xvfb): creation by name, the status bar's size, texts and
// painting, a click on a title opening its drop-down where the rules place it and a click on an
// item calling the handler, the caption's menu bar in pixels, and the owner-drawn popup's
// pictures and tracking.
#include "ui/toolkit/skin/SkinFrame_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinMenu_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"
#include "ui/toolkit/tests/ScriptValueTestUtil.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using namespace toolkittest;

// Style colours carry red in the low byte, while the pixel checks below read red in the high byte.
// kRed set as 0x0000FF is therefore expected as 0xFF0000 in an image.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00;   // red in the low byte

// A 300 × 200 frame at (40, 30) with a full caption 24 high whose menu bar starts at y 16.
class SkinFrameWnd : public CScriptValueTest {
protected:
    // Styles, colours and menus are installed before the frame is created and shown. What is
    // replaced globally here, such as the drag starter, is put back in TearDown.
    void SetUp() override {
        CScriptValueTest::SetUp();
        InstallStyleObjects();
        InstallSkinStyle();
        InstallCaptionButtons();
        SetStyleColor(SC_MAINMENUBORDERL, kRed);
        SetStyleColor(SC_MAINMENUBORDERD, kBlue);
        SetStyleColor(SC_CAPTIONTEXT, kGreen);
        InstallSkinMenus();
        // The starter only counts and reports success, so a press on the caption never begins a
        // real window move on the display, and tests can tell whether one was asked for.
        m_prevDrag = CSkinNcArea::SetDragStarter([this](wxTopLevelWindow*, ENcDrag, wxPoint) {
            ++m_nDrags;
            return true;
        });
        m_nGetMainMenu = Symbols.Add("__GetMainMenu");
        m_script.m_sources = {m_nGetMainMenu};
        m_script.m_fnAnswer = [this](uint32_t nAtom, uint32_t nArgs, const CPoly* pArgs) {
            m_calls.push_back(CallText(nAtom, nArgs, pArgs));
            if (nAtom != m_nGetMainMenu) return CPoly::Nil();
            if (nArgs == 0) return Arr({Str("File"), Str("Edit")});
            return Arr({Str("Open"), Str("opened"), Str("Close"), Str("closed")});
        };
        // The position matters to the tests: MenuHover takes screen points, so they add 40 and 30
        // to points inside the frame.
        m_pFrame = new CveltoFrameWnd(nullptr, wxID_ANY, "Frame", wxPoint(40, 30), wxSize(300, 200));
        m_pFrame->Show();
        Settle();
    }
    void TearDown() override {
        // An open drop-down is a child window of the frame, so it is closed first. Destroying a
        // top-level window is deferred by wxWidgets, and Settle lets that finish before the menus
        // and styles it uses are removed.
        CloseDropMenuRoot();
        m_pFrame->Destroy();
        Settle();
        CSkinNcArea::SetDragStarter(m_prevDrag);
        RemoveSkinMenus();
        ResetUIStyleDefaults();
        CScriptValueTest::TearDown();
    }
    // The caption drawn as the frame paints it.
    wxImage Caption() {
        // Painting also lays out the menu bar, so tests call this for its side effect: title
        // rectangles, the hot state and the drop-down top are only current after a call.
        wxBitmap bmp(300, 200, 24);
        {
            // The inner scope ends the memory DC, which releases the bitmap, before the bitmap is
            // converted to an image.
            wxMemoryDC mem(bmp);
            DF(mem, 300, 200, m_pFrame->Skin(), SkinText(m_pFrame->GetTitle()));
        }
        return bmp.ConvertToImage();
    }
    wxPoint Centre(const CRectL& rc) const {
        return {(rc.nLeft + rc.nRight) / 2, (rc.nTop + rc.nBottom) / 2};
    }
    CDropMenuWnd* DropWindow() const {
        // Only shown windows count, since a closed one may stay in the child list until its
        // deferred deletion.
        for (wxWindow* pChild : m_pFrame->GetChildren())
            if (auto* pWnd = dynamic_cast<CDropMenuWnd*>(pChild); pWnd && pWnd->IsShown()) return pWnd;
        return nullptr;
    }

    CScriptHostHooksFake m_script;
    CSkinNcArea::DragStarter m_prevDrag;
    CveltoFrameWnd* m_pFrame = nullptr;
    std::vector<std::string> m_calls;
    uint32_t m_nGetMainMenu = 0;
    int m_nDrags = 0;
};

TEST_F(SkinFrameWnd, CreatableByNameWithTheSkinOfAMenuFrame) {
    // Creation by class name gives an object without a window, so Create has to follow before it
    // can be used.
    auto* pFrame = dynamic_cast<CveltoFrameWnd*>(wxCreateDynamicObject("CveltoFrameWnd"));
    ASSERT_NE(pFrame, nullptr);
    ASSERT_TRUE(pFrame->Create(nullptr, wxID_ANY, "Named"));
    EXPECT_EQ(pFrame->Skin().m_nFlags, kNcOwnerMenu);
    EXPECT_EQ(pFrame->Skin().m_pOwner, pFrame);
    EXPECT_EQ(pFrame->GetTitle(), "Named");
    EXPECT_FALSE(pFrame->HasFlag(wxCAPTION));
    auto* pBar = dynamic_cast<CveltoStatusBar*>(wxCreateDynamicObject("CveltoStatusBar"));
    ASSERT_NE(pBar, nullptr);
    ASSERT_TRUE(pBar->Create(pFrame));
    // The bar is given the frame as parent but ends up inside the frame's content window, and the
    // frame then knows it as its status bar.
    EXPECT_EQ(pBar->GetParent(), pFrame->Content());
    EXPECT_EQ(pFrame->StatusBarWnd(), pBar);
    // TearDown destroys only m_pFrame, so this second frame is destroyed here, and its status bar
    // goes with it as a child.
    pFrame->Destroy();
    Settle();
}

TEST_F(SkinFrameWnd, StatusBarSizeTextsAndPaneCalls) {
    auto* pBar = new CveltoStatusBar(m_pFrame);
    Settle();
    // The strip is 16 high: 18, whatever is asked.
    for (auto [nLength, bHorz] : {std::pair{-1, true}, {5, false}, {4000, true}})
        EXPECT_EQ(pBar->CalcFixedLayout(nLength, bHorz), wxSize(32767, 18));
    // The bar takes the bottom 18 rows of the content and the client window gets the rest: with a
    // content height of 170 the bar would start at 152 and the client would be 152 high.
    const wxSize content = m_pFrame->Content()->GetClientSize();
    EXPECT_EQ(pBar->GetRect(), wxRect(0, content.y - 18, content.x, 18));
    EXPECT_EQ(m_pFrame->Client()->GetRect(), wxRect(0, 0, content.x, content.y - 18));

    EXPECT_TRUE(pBar->SetStatusText("first", 0));
    // The pane number does not select a text of its own: writing to pane 3 replaces what was
    // written to pane 0.
    EXPECT_TRUE(pBar->SetStatusText("second", 3, 1));
    EXPECT_EQ(pBar->StatusText(), "second");
    const uint32_t ids[2] = {1, 2};
    EXPECT_TRUE(pBar->SetIndicators(ids, 2));
    // The rectangle starts with recognisable values because the call is expected to leave it
    // untouched.
    wxRect rc(1, 2, 3, 4);
    pBar->GetItemRect(1, &rc);
    EXPECT_EQ(rc, wxRect(1, 2, 3, 4));
}

TEST_F(SkinFrameWnd, EmptyStatusTextPaintsOnlyTheBackground) {
    auto* pBar = new CveltoStatusBar(m_pFrame);
    Settle();
    const wxSize size = pBar->GetClientSize();
    // Paints into a fresh bitmap by calling PaintBar directly, so the result does not depend on
    // when the window system sends a paint event.
    auto paint = [&] {
        wxBitmap bmp(size.x, size.y, 24);
        {
            wxMemoryDC mem(bmp);
            pBar->PaintBar(mem);
        }
        return bmp.ConvertToImage();
    };
    auto count = [&](const wxImage& image, uint32_t rgb) {
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) n += PixelRgb(image, x, y) == rgb;
        return n;
    };
    const int nAll = size.x * size.y;
    // The tile has a single colour, so counting its pixels tells whether anything else was drawn:
    // an empty text must leave all of them.
    UIStyleState().m_switches[SS_TILEPANEL] = true;
    pBar->SetStatusText("");
    EXPECT_EQ(count(paint(), kTile.rgb), nAll) << "the tile everywhere";
    pBar->SetStatusText("Status text");
    wxImage withText = paint();
    // Some pixels must now differ, and the loop below shows that none of them lie in the first 100
    // columns, where the text may not start.
    EXPECT_LT(count(withText, kTile.rgb), nAll);
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(PixelRgb(withText, x, y), kTile.rgb) << "left of the text offset";
    UIStyleState().m_switches[SS_TILEPANEL] = false;
    SetStyleColor(SC_DIALOGBK, kRed);
    pBar->SetStatusText("");
    EXPECT_EQ(count(paint(), 0xFF0000), nAll) << "\"DIALOGBK\" without the tile";
}

TEST_F(SkinFrameWnd, ClickOnATitleOpensItsDropDownAndAnItemCallsTheHandler) {
    // Fetches the titles from the script and makes this frame the main one.
    m_pFrame->InstallMenuBar();
    EXPECT_EQ(MainSkinFrame(), m_pFrame);
    ASSERT_EQ(m_pFrame->MenuBar().m_titles, (std::vector<std::string>{"File", "Edit"}));
    Caption();   // lays the bar out
    const CRectL rcTitle = m_pFrame->MenuBar().m_rcTitles[1];
    ASSERT_GT(rcTitle.nRight, rcTitle.nLeft);
    // Hovering the title makes it hot, which records the drop-down top.
    m_pFrame->MenuHover({40 + Centre(rcTitle).x, 30 + Centre(rcTitle).y});
    EXPECT_EQ(m_pFrame->MenuBar().m_nHotTitle, 1);
    // The second painting is needed: the drop-down top is recorded only when a hot title is drawn,
    // and the hover has only just made it hot.
    Caption();
    const int32_t nDropTop = m_pFrame->MenuBar().m_nDropDownTop;
    // Drops the call that fetched the titles, so the list starts with what the press causes.
    m_calls.clear();
    // SendMouse takes a point inside the window, unlike MenuHover, so no frame position is added
    // here.
    SendMouse(m_pFrame, wxEVT_LEFT_DOWN, Centre(rcTitle));
    Settle();
    EXPECT_EQ(m_nDrags, 0) << "a press on a title starts no window drag";
    EXPECT_EQ(m_calls, (std::vector<std::string>{"__GetMainMenu 1"}));
    CDropMenuWnd* pDrop = DropWindow();
    ASSERT_NE(pDrop, nullptr);
    const wxPoint ptFrame = m_pFrame->GetScreenPosition();
    EXPECT_EQ(pDrop->GetScreenPosition(),
              wxPoint(ptFrame.x + rcTitle.nLeft - 2, ptFrame.y + nDropTop - 6));
    ASSERT_NE(DropMenuRoot(), nullptr);
    EXPECT_EQ(pDrop->GetSize(), wxSize(DropMenuRoot()->Size().cx, DropMenuRoot()->Size().cy));

    // The second row: motion, then the release.
    const int y = 4 + DropMenuRoot()->Size().nRowHeight * 3 / 2;
    SendMouse(pDrop, wxEVT_MOTION, {20, y});
    SendMouse(pDrop, wxEVT_LEFT_UP, {20, y});
    Settle();
    EXPECT_EQ(DropMenuRoot(), nullptr);
    EXPECT_EQ(DropWindow(), nullptr);
    // The list was not cleared after the press, so it holds both calls in order. "closed" is the
    // value paired with the second item's text.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"__GetMainMenu 1", "__MainMenuHandler closed NIL 1"}));
}

TEST_F(SkinFrameWnd, CaptionShowsTheTitlesAndTheHotFrame) {
    // The window text shares the caption's colour and its left edge with the bar.
    m_pFrame->SetTitle("");
    m_pFrame->InstallMenuBar();
    Caption();
    const CRectL rc0 = m_pFrame->MenuBar().m_rcTitles[0];
    const CRectL rc1 = m_pFrame->MenuBar().m_rcTitles[1];
    EXPECT_EQ(rc0.nLeft, m_pFrame->MenuBar().m_rcMenuBar.nLeft);
    EXPECT_EQ(rc1.nLeft, rc0.nRight + 4);
    m_pFrame->MenuHover({40 + Centre(rc0).x, 30 + Centre(rc0).y});
    wxImage image = Caption();
    // Text pixels in each title, none in the gap between them.
    auto greens = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(24, y1); ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t rgb = PixelRgb(image, x, y);
                n += (rgb >> 8 & 0xFF) > 0xA0 && (rgb >> 16) < 0x60 && (rgb & 0xFF) < 0x60;
            }
        return n;
    };
    EXPECT_GT(greens(rc0.nLeft, rc0.nRight, rc0.nTop, rc0.nBottom), 5);
    EXPECT_GT(greens(rc1.nLeft, rc1.nRight, rc1.nTop, rc1.nBottom), 5);
    // The gap is 4 wide; its first 2 columns belong to the hot title's frame, so only the other 2
    // are examined.
    EXPECT_EQ(greens(rc0.nRight + 2, rc1.nLeft, 0, 24), 0);
    // The raised frame: red top-left, blue bottom-right (as far as the caption reaches).
    EXPECT_EQ(PixelRgb(image, rc0.nLeft - 2, rc0.nTop - 2), 0xFF0000u);
    EXPECT_EQ(PixelRgb(image, rc0.nLeft + 3, rc0.nTop - 2), 0xFF0000u);
    // The frame ends 2 beyond the title's right edge, and that end is exclusive, so its last
    // column is nRight + 1.
    EXPECT_EQ(PixelRgb(image, rc0.nRight + 1, rc0.nTop + 1), 0x0000FFu);
    EXPECT_EQ(PixelRgb(image, rc1.nLeft + 3, rc1.nTop - 2), 0x000000u) << "no frame on title 1";
}

TEST_F(SkinFrameWnd, TickClearsTheHotTitleOnceThePointerLeavesTheBar) {
    m_pFrame->InstallMenuBar();
    Caption();
    const CRectL rc0 = m_pFrame->MenuBar().m_rcTitles[0];
    m_pFrame->MenuHover({40 + Centre(rc0).x, 30 + Centre(rc0).y});
    Caption();
    // The tick does nothing unless a hot title was really drawn, so without this check the test
    // could fail for the wrong reason.
    ASSERT_TRUE(MenuBarHot().m_bHotDrawn);
    // The frame moves under the pointer (moving the real pointer would disturb other tests
    // on the display): the pointer then lies 36 below the client's top.
    const wxPoint ptPointer = wxGetMousePosition();
    // Puts the pointer at 50, 60 inside the frame. Less the 24 of the caption that is y 36 in the
    // client, and any y above 0 there counts as off the bar.
    m_pFrame->Move(ptPointer.x - 50, ptPointer.y - 60);
    Settle();
    m_pFrame->MenuBarTick();
    EXPECT_EQ(m_pFrame->MenuBar().m_nHotTitle, -1);
}

// ---- the owner-drawn popup ----

TEST_F(SkinFrameWnd, OwnerDrawnPictureBeyondTheSheetDrawsTheFirst) {
    // Two 8 × 8 pictures side by side: red, then blue (5-6-5).
    UIStyleState().m_menuPics.m_pDIB =
        SolidPicture(16, 8, [](int32_t x) -> uint16_t { return x < 8 ? 0xF800 : 0x001F; });
    // Valid picture indexes are 0 and 1. The item "Beyond" asks for 5 and has to fall back to
    // picture 0, the red one.
    UIStyleState().m_menuPics.m_nCount = 2;
    UIStyleState().m_menuPics.m_nHeight = 8;
    SetStyleMetric(SM_MENUPICWIDTH, 8);
    SetStyleMetric(SM_MENUPICHEIGHT, 8);
    CPopupMenuModel model;
    model.m_items.push_back({"Second", 11, false, false, false, 1, nullptr});
    model.m_items.push_back({"Beyond", 12, false, false, false, 5, nullptr});
    COwnerDrawMenu menu(model, m_pFrame);
    ASSERT_EQ(menu.Rows().size(), 2u);
    // The expected values end in F8, not FF, because a full 5-bit channel of 31 becomes 31 * 8 =
    // 248.
    for (auto [nRow, rgb] : {std::pair{0, 0x0000F8u}, {1, 0xF80000u}}) {
        SCOPED_TRACE(nRow);
        const COwnerDrawMenu::CRow& row = menu.Rows()[size_t(nRow)];
        const CSkinSize size = menu.MeasureItem(row);
        wxBitmap bmp(size.cx, size.cy, 24);
        {
            wxMemoryDC mem(bmp);
            menu.DrawItem(mem, row, wxRect(0, 0, size.cx, size.cy), false);
        }
        wxImage image = bmp.ConvertToImage();
        // Column 3 lies within the 8-wide picture, and half the row's height meets it wherever the
        // row centres it.
        EXPECT_EQ(PixelRgb(image, 3, size.cy / 2), rgb);
    }
}

TEST_F(SkinFrameWnd, OwnerDrawnTitleComesFirstAndTrackingAnswersTheChoice) {
    CPopupMenuModel model;
    model.m_strTitle = "Things";
    model.m_items.push_back({"Take", 21, false, false, false, -1, nullptr});
    model.m_items.push_back({"Grey", 22, true, false, false, -1, nullptr});
    COwnerDrawMenu menu(model, m_pFrame);
    ASSERT_EQ(menu.Rows().size(), 3u);
    // The title takes row 0 with data 0, so the items' data starts at 1.
    EXPECT_EQ(menu.Rows()[0].nData, 0u);
    EXPECT_EQ(menu.Rows()[1].nData, 1u);
    // Each y is 3 into its row: the title's height is skipped for "Take", and the height of "Take"
    // as well for "Grey".
    const int yTake = menu.MeasureItem(menu.Rows()[0]).cy + 3;
    const int yGrey = yTake + menu.MeasureItem(menu.Rows()[1]).cy;
    auto track = [&](std::vector<std::pair<wxEventType, wxPoint>> events) {
        // Track does not return until the menu ends, so the events are queued beforehand and are
        // delivered from the event loop that runs inside it.
        wxTheApp->CallAfter([this, events] {
            for (wxWindow* pChild : m_pFrame->GetChildren())
                if (auto* pPopup = dynamic_cast<wxPopupWindow*>(pChild); pPopup && pPopup->IsShown())
                    for (auto [type, pt] : events) SendMouse(pPopup, type, pt);
        });
        return menu.Track(200, 150);
    };
    // The answer is the command number of the chosen item, not its row.
    EXPECT_EQ(track({{wxEVT_MOTION, {10, yTake}}, {wxEVT_LEFT_UP, {10, yTake}}}), 21u);
    // Releases on the title and on the grey item leave the menu open, so the press far outside is
    // what ends the tracking, with 0 for no choice.
    EXPECT_EQ(track({{wxEVT_LEFT_UP, {10, 2}}, {wxEVT_LEFT_UP, {10, yGrey + 2}},
                     {wxEVT_LEFT_DOWN, {-300, -300}}}),
              0u) << "title and grey items choose nothing; a click outside cancels";
}

}  // namespace
