/*
 * Gives the drop-down menus and the owner-drawn popup their wxWidgets windows. InstallSkinMenus
 * fills a desk with functions that create, measure and place drop-downs; their windows paint the
 * rows and pass mouse events on to CDropMenu, which decides what happens. PresentOwnerDrawMenu
 * takes another path: it builds rows from a model, opens popup levels and runs a nested event loop
 * until a command is chosen or the menu is dismissed. RemoveSkinMenus closes an open drop-down and
 * puts the former desk back, so it belongs after an install.
 */
#include "ui/toolkit/skin/SkinMenu_ui.h"

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/evtloop.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>
#include <utility>

#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Can be null before a top window exists, so callers need an answer for that: no view is created,
// Track returns 0, and the check mark gets a fixed width.
wxWindow* MenuOwnerWindow() {
    if (CveltoFrameWnd* pMain = MainSkinFrame()) return pMain;
    return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

wxRect WxRect(const CRectL& rc) {
    // CRectL stores exclusive edges and wxRect a size: (4, 26, 121, 48) becomes a 117 by 22
    // rectangle at (4, 26).
    return {int(rc.nLeft), int(rc.nTop), int(rc.nRight - rc.nLeft), int(rc.nBottom - rc.nTop)};
}

void FillRect(wxDC& dc, const wxRect& rc, EStyleColor nColour) {
    // DrawRectangle would outline the area with the current pen, so the pen is made transparent to
    // leave a plain fill.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(StyleWxColour(StyleColor(nColour))));
    dc.DrawRectangle(rc);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

// Drawn in the width the menu was measured with.
void DrawCheck(wxWindow* pWnd, wxDC& dc, int x, const wxRect& rcRow) {
    const int nSide = DropMenuCheckWidth();
    // Centred in the row: a mark of 13 in a row of 22 starts 4 below the row's top.
    wxRect rc(x, rcRow.y + (rcRow.height - nSide) / 2, nSide, nSide);
    wxRendererNative::Get().DrawCheckMark(pWnd, dc, rc, wxCONTROL_CHECKED);
}

// A small triangle pointing right, in the text colour, centred in the row at x.
void DrawSubmenuArrow(wxDC& dc, int x, const wxRect& rcRow, const wxColour& colour) {
    // The height is a third of the row, held between 3 and 8. A row of 24 gives 8, so the points
    // lie 5 above and 5 below the middle, with the tip 5 to the right.
    const int h = std::max(3, std::min(rcRow.height / 3, 8));
    const int y = rcRow.y + rcRow.height / 2;
    wxPoint points[3] = {{x, y - h / 2 - 1}, {x + h / 2 + 1, y}, {x, y + h / 2 + 1}};
    dc.SetPen(wxPen(colour));
    dc.SetBrush(wxBrush(colour));
    dc.DrawPolygon(3, points);
    dc.SetBrush(wxNullBrush);
    dc.SetPen(wxNullPen);
}

// The window of one drop-down; its window is deleted when the program next idles, after the
// event that closed it has finished.
class CDropMenuView : public IDropMenuView {
public:
    explicit CDropMenuView(CDropMenuWnd* pWnd) : m_pWnd(pWnd) {}
    ~CDropMenuView() override {
        // Detached first, so that events raised by the release or the hiding find no menu to go
        // to; the CDropMenu is about to be destroyed.
        m_pWnd->Detach();
        if (m_pWnd->HasCapture()) m_pWnd->ReleaseMouse();
        m_pWnd->Hide();
        // The membership test keeps the window from being listed, and so deleted, twice.
        if (!wxPendingDelete.Member(m_pWnd)) wxPendingDelete.Append(m_pWnd);
    }
    void Repaint() override {
        m_pWnd->Refresh(false);
        // Paints at once instead of waiting for the event loop to get to the refreshed area.
        m_pWnd->Update();
    }
    void SetCapture(bool bCapture) override {
        // wxWidgets expects captures and releases to be paired, and asserts on a release by a
        // window that does not hold the mouse, so the actual state is tested first.
        if (bCapture && !m_pWnd->HasCapture()) m_pWnd->CaptureMouse();
        if (!bCapture && m_pWnd->HasCapture()) m_pWnd->ReleaseMouse();
    }

private:
    CDropMenuWnd* m_pWnd;
};

}  // namespace

// ---- the drop-down window ----

CDropMenuWnd::CDropMenuWnd(wxWindow* pOwner, CDropMenu& menu, const CRectL& rcScreen)
    : wxPopupWindow(pOwner, wxBORDER_NONE), m_pMenu(&menu) {
    // The paint handler covers the whole client area, so the system need not erase the background
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(wxCURSOR_ARROW));
    SetSize(WxRect(rcScreen));
    Bind(wxEVT_PAINT, &CDropMenuWnd::OnPaint, this);
    Bind(wxEVT_MOTION, &CDropMenuWnd::OnMotion, this);
    Bind(wxEVT_LEFT_DOWN, &CDropMenuWnd::OnLeftDown, this);
    // wxWidgets reports the second press of a quick pair as a double click instead of another
    // left-down, so both go to the same handler.
    Bind(wxEVT_LEFT_DCLICK, &CDropMenuWnd::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CDropMenuWnd::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDropMenuWnd::OnCaptureLost, this);
}

CPointL CDropMenuWnd::ScreenPoint(const wxMouseEvent& event) const {
    // Under capture the position may lie outside this window. Screen coordinates let the menu
    // compare it with the rectangles of its parent and child.
    const wxPoint pt = ClientToScreen(event.GetPosition());
    return {pt.x, pt.y};
}

void CDropMenuWnd::PaintItems(wxDC& dc) {
    const wxSize size = GetClientSize();
    const wxRect rcClient(size);
    PaintStyleBackgroundAt(dc, rcClient, {0, 0}, StyleSwitch(SS_TILEMENUS), SC_MENUBK);
    DrawStyleFrame(dc, {0, 0, size.x, size.y}, SC_MENUBORDERL, SC_MENUBORDERD);
    // A detached window can still be asked to paint before it is deleted; it then shows just
    // background and frame.
    if (!m_pMenu) return;
    const int32_t nCheck = DropMenuCheckWidth();
    const CDropMenuSize& ms = m_pMenu->Size();
    const std::vector<CDropMenuItem>& items = m_pMenu->Items();
    dc.SetFont(DropMenuFont());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    for (int32_t k = 0; k < int32_t(items.size()); ++k) {
        const CDropMenuItem& item = items[size_t(k)];
        // The same rectangles are computed here as for hit testing, so a row is drawn where it
        // reacts.
        const wxRect rcText = WxRect(DropMenuTextRect(ms, k, nCheck));
        if (item.m_bSeparator) {
            // Two lines of one pixel, dark above light, form a groove in the middle of the row. A
            // row from 4 to 26 has them at y = 15 and 16.
            const int y = rcText.y + rcText.height / 2;
            FillRect(dc, wxRect(rcText.x, y, rcText.width, 1), SC_MENUBORDERD);
            FillRect(dc, wxRect(rcText.x, y + 1, rcText.width, 1), SC_MENUBORDERL);
            continue;
        }
        // The hot item starts at -2, which matches no row, so nothing is highlighted until the
        // mouse has been over a row.
        const bool bHot = k == m_pMenu->HotItem();
        if (bHot) FillRect(dc, WxRect(DropMenuHotRect(ms, k, nCheck)), SC_MENUSELBK);
        // Disabled wins over hot for the text, though a hot disabled row still gets the selected
        // background.
        const EStyleColor nText =
            item.Disabled() ? SC_MENUGRAYTEXT : bHot ? SC_MENUSELTEXT : SC_MENUTEXT;
        const wxColour textColour = StyleWxColour(StyleColor(nText));
        dc.SetTextForeground(textColour);
        {
            // Drawn as measured: no mnemonic markers taken out, which would shift the rest.
            wxDCClipper clip(dc, rcText);
            const wxString text = SkinWxText(item.m_strText);
            // Centres the text by its own height: 14 in a row of 22 starts 4 down. An empty label
            // is measured as "A".
            const int cy = dc.GetTextExtent(text.empty() ? wxString("A") : text).y;
            dc.DrawText(text, rcText.x, rcText.y + (rcText.height - cy) / 2);
        }
        // The mark takes precedence, so a checked row that has a submenu shows no arrow.
        if (item.Checked())
            DrawCheck(this, dc, 2, rcText);
        else if (item.m_bSubMenu)
            DrawSubmenuArrow(dc, rcText.GetRight() + 1 - nCheck, rcText, textColour);
    }
}

void CDropMenuWnd::OnPaint(wxPaintEvent&) {
    // A wxPaintDC must be created in a paint handler even if little is drawn, or on Windows the
    // area stays invalid and paint events keep coming.
    wxPaintDC dc(this);
    CMemDC mem(dc);
    PaintItems(mem.DC());
}

// Each call may close the menu: the window is then detached and is not touched again.
void CDropMenuWnd::OnMotion(wxMouseEvent& event) {
    if (m_pMenu) m_pMenu->OnMouseMove(ScreenPoint(event));
}

void CDropMenuWnd::OnLeftDown(wxMouseEvent& event) {
    if (m_pMenu) m_pMenu->OnLeftDown(ScreenPoint(event));
}

void CDropMenuWnd::OnLeftUp(wxMouseEvent& event) {
    if (m_pMenu) m_pMenu->OnLeftUp(ScreenPoint(event));
}

// wxWidgets requires a window that captures the mouse to handle this event.
void CDropMenuWnd::OnCaptureLost(wxMouseCaptureLostEvent&) {
    if (m_pMenu) m_pMenu->OnCaptureLost();
}

// The menus are installed before the main frame exists: the width asked then (without a
// window, the classic 13) is kept for every later measurement and painting.
int32_t DropMenuCheckWidth() {
    static const int32_t s_nWidth = [] {
        wxWindow* pWnd = MenuOwnerWindow();
        return pWnd ? std::max(wxRendererNative::Get().GetCheckMarkSize(pWnd).x, 1) : 13;
    }();
    return s_nWidth;
}

const wxFont& DropMenuFont() {
    // Just the fallback is kept for the program's lifetime; the style is asked for its own font on
    // each call.
    static const wxFont s_desktop = [] {
        wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        return font.IsOk() ? font : *wxNORMAL_FONT;
    }();
    return StyleFontOr(SF_MENU, s_desktop);
}

// ---- the owner-drawn popup menu ----

COwnerDrawMenu::COwnerDrawMenu(const CPopupMenuModel& model, wxWindow* pOwner)
    : m_bColorSet(model.m_bColorSet), m_pOwner(pOwner) {
    // Rows come first because SetTitle inserts its row in front of them. The shift does no harm,
    // as rows find their texts through nData and not through their position.
    BuildRows(model);
    if (!model.m_strTitle.empty()) SetTitle(model.m_strTitle);
}

COwnerDrawMenu::~COwnerDrawMenu() = default;

void COwnerDrawMenu::BuildRows(const CPopupMenuModel& model) {
    for (const CPopupMenuItem& item : model.m_items) {
        CRow row;
        row.nCommand = item.m_nCommand;
        row.bGrey = item.m_bGrey;
        row.bChecked = item.m_bChecked;
        row.bSeparator = item.m_bSeparator;
        row.pSubMenu = item.m_pSubMenu;
        m_texts.push_back(item.m_strText);
        m_pictures.push_back(item.m_nPicture);
        // Taken after the push, so it is the text's index plus one: the first item has 1 and its
        // text is m_texts[0]. This keeps 0 free for the title. Separators push a text and a
        // picture too, which keeps both lists in step.
        row.nData = uint32_t(m_texts.size());
        m_rows.push_back(std::move(row));
    }
}

// Measures the title once, for MeasureItem to use later, and puts its row at the front. A further
// call would add a second title row.
void COwnerDrawMenu::SetTitle(const std::string& strTitle) {
    m_strTitle = strTitle;
    CWxMenuMeasurer measurer(m_pOwner ? m_pOwner->GetFont() : *wxNORMAL_FONT);
    m_titleSize = {measurer.TextWidth(SF_POPUPMENUTITLE, strTitle),
                   measurer.TextHeight(SF_POPUPMENUTITLE, strTitle)};
    m_nTitleCharHeight = measurer.TextHeight(SF_POPUPMENUTITLE, "");
    CRow title;
    title.nData = 0;
    title.bGrey = true;
    m_rows.insert(m_rows.begin(), title);
}

CSkinSize COwnerDrawMenu::MeasureItem(const CRow& row) const {
    const COwnerDrawMetrics m = OwnerDrawMetricsFromStyle(DropMenuCheckWidth());
    // Must come before the lookups below: nData - 1 would wrap around for the title's 0 and index
    // far outside m_texts.
    if (row.nData == 0) return OwnerDrawTitleSize(m_titleSize, m);
    // The width of 0 leaves the level's width to the other rows.
    if (row.bSeparator) return {0, 6};
    const std::string& strText = m_texts[row.nData - 1];
    CWxMenuMeasurer measurer(m_pOwner ? m_pOwner->GetFont() : *wxNORMAL_FONT);
    const CSkinSize text{measurer.TextWidth(SF_POPUPMENUITEM, strText),
                         measurer.TextHeight(SF_POPUPMENUITEM, strText)};
    return OwnerDrawItemSize(text, m_pictures[row.nData - 1] >= 0, m);
}

void COwnerDrawMenu::DrawItem(wxDC& dc, const CRow& row, const wxRect& rc, bool bSelected) const {
    const COwnerDrawMetrics m = OwnerDrawMetricsFromStyle(DropMenuCheckWidth());
    const wxFont& fallback = m_pOwner ? m_pOwner->GetFont() : *wxNORMAL_FONT;
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (row.nData == 0) {
        FillRect(dc, rc, SC_POPUPMENUTITLEBK);
        // A frame is drawn only for a border of exactly 1. The title has the dark colour first and
        // items the light one, so the two look sunken and raised. GetRight and GetBottom are
        // inclusive in wxWidgets, hence the + 1.
        if (m.nBorder == 1)
            DrawStyleFrame(dc, {rc.x, rc.y, rc.GetRight() + 1, rc.GetBottom() + 1}, SC_ITEMRECTD,
                           SC_ITEMRECTL);
        dc.SetFont(StyleFontOr(SF_POPUPMENUTITLE, fallback));
        dc.SetTextForeground(StyleWxColour(StyleColor(SC_POPUPMENUTITLETEXT)));
        wxRect rcText = rc;
        // The same inset that OwnerDrawTitleSize adds to the width, so the measured text fits.
        rcText.x += m.nCheckWidth + 8;
        rcText.width -= m.nCheckWidth + 8;
        dc.DrawLabel(SkinWxText(m_strTitle), rcText, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        return;
    }
    const COwnerDrawColours colours = OwnerDrawColours(m_bColorSet, bSelected, row.bGrey);
    FillRect(dc, rc, colours.nBack);
    if (row.bSeparator) {
        // One pixel high and inset by 2 on both sides.
        FillRect(dc, wxRect(rc.x + 2, rc.y + rc.height / 2, rc.width - 4, 1), colours.nText);
        return;
    }
    if (m.nBorder == 1)
        DrawStyleFrame(dc, {rc.x, rc.y, rc.GetRight() + 1, rc.GetBottom() + 1}, SC_ITEMRECTL,
                       SC_ITEMRECTD);
    const int32_t nPicture = m_pictures[row.nData - 1];
    const bool bPicture = nPicture >= 0;
    // The picture replaces the check mark, so a checked item with a picture is drawn without its
    // mark.
    if (bPicture) {
        const CStylePictureSheet& sheet = StyleMenuPictures();
        CDCPictureSurface surface(dc);
        surface.DrawPicture(rc.x, rc.y + (rc.height - m.nPicHeight) / 2, m.nPicWidth,
                            m.nPicHeight, sheet.m_pDIB,
                            OwnerDrawPictureX(nPicture, m.nPicWidth, sheet.m_nCount), 0, true);
    } else if (row.bChecked) {
        DrawCheck(m_pOwner, dc, rc.x, rc);
    }
    dc.SetFont(StyleFontOr(SF_POPUPMENUITEM, fallback));
    dc.SetTextForeground(StyleWxColour(StyleColor(colours.nText)));
    wxRect rcText = rc;
    const int32_t nLeft = OwnerDrawTextLeft(bPicture, m);
    // The left edge moves and the width shrinks by the same amount, which keeps the right edge in
    // place.
    rcText.x += nLeft;
    rcText.width -= nLeft;
    dc.DrawLabel(SkinWxText(m_texts[row.nData - 1]), rcText, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    if (row.pSubMenu)
        DrawSubmenuArrow(dc, rc.GetRight() - 8, rc, StyleWxColour(StyleColor(colours.nText)));
}

// One open level of an owner-drawn menu; the first level holds the mouse and routes the
// events of all levels by screen position.
class COwnerDrawPopup : public wxPopupWindow {
public:
    // A submenu's level owns its menu; the first level shows the caller's.
    COwnerDrawPopup(wxWindow* pOwner, const COwnerDrawMenu& menu,
                    std::unique_ptr<COwnerDrawMenu> pOwned, wxPoint ptScreen)
        : wxPopupWindow(pOwner, wxBORDER_NONE), m_pOwned(std::move(pOwned)), m_pMenu(&menu) {
        // wxAutoBufferedPaintDC in OnPaint depends on this style.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        int cx = 0, cy = 0;
        for (const COwnerDrawMenu::CRow& row : m_pMenu->Rows()) {
            const CSkinSize size = m_pMenu->MeasureItem(row);
            // Records the running height before each row and once more after the last, giving one
            // entry more than there are rows. Heights of 15, 23 and 6 give 0, 15, 38 and 44, so
            // row i lies between entries i and i + 1.
            m_tops.push_back(cy);
            cx = std::max(cx, int(size.cx));
            cy += size.cy;
        }
        m_tops.push_back(cy);
        // The minimum keeps a menu without rows from getting an empty window.
        SetSize(ptScreen.x, ptScreen.y, std::max(cx, 20), std::max(cy, 4));
        Bind(wxEVT_PAINT, &COwnerDrawPopup::OnPaint, this);
    }

    // The row under a screen point, -1 for none.
    int RowAt(wxPoint ptScreen) const {
        if (!GetScreenRect().Contains(ptScreen)) return -1;
        const int y = ScreenToClient(ptScreen).y;
        // Rows differ in height, so they are searched rather than computed. Writing i + 1 < size
        // avoids unsigned wrap-around.
        for (size_t i = 0; i + 1 < m_tops.size(); ++i)
            if (y >= m_tops[i] && y < m_tops[i + 1]) return int(i);
        return -1;
    }
    wxRect RowRect(int nRow) const {
        return {0, m_tops[size_t(nRow)], GetClientSize().x,
                m_tops[size_t(nRow) + 1] - m_tops[size_t(nRow)]};
    }
    void SetHot(int nRow) {
        // Mouse moves within a row would otherwise repaint the level each time.
        if (nRow == m_nHot) return;
        m_nHot = nRow;
        Refresh(false);
    }
    const COwnerDrawMenu& Menu() const { return *m_pMenu; }
    int m_nHot = -1;
    int m_nParentRow = -1;   // the row of the level before that opened this one

private:
    void OnPaint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        for (size_t i = 0; i < m_pMenu->Rows().size(); ++i)
            m_pMenu->DrawItem(dc, m_pMenu->Rows()[i], RowRect(int(i)), int(i) == m_nHot);
    }

    // Empty for the first level, whose menu belongs to the caller and must outlive this window.
    // For a submenu, m_pMenu points at the object held here.
    std::unique_ptr<COwnerDrawMenu> m_pOwned;
    const COwnerDrawMenu* m_pMenu;
    std::vector<int> m_tops;
};

namespace {

// The levels of a tracked owner-drawn menu and its nested loop.
class COwnerDrawTracker : public wxEvtHandler {
public:
    COwnerDrawTracker(wxWindow* pOwner, COwnerDrawPopup* pRoot) : m_pOwner(pOwner) {
        m_levels.push_back(pRoot);
        // Bound on the first level alone, because it holds the mouse and so receives the events
        // meant for deeper levels too.
        pRoot->Bind(wxEVT_MOTION, &COwnerDrawTracker::OnMotion, this);
        pRoot->Bind(wxEVT_LEFT_DOWN, &COwnerDrawTracker::OnLeftDown, this);
        pRoot->Bind(wxEVT_LEFT_UP, &COwnerDrawTracker::OnLeftUp, this);
        // The right button's release chooses as well, so an item can be picked with either button.
        pRoot->Bind(wxEVT_RIGHT_UP, &COwnerDrawTracker::OnLeftUp, this);
        pRoot->Bind(wxEVT_MOUSE_CAPTURE_LOST, &COwnerDrawTracker::OnCaptureLost, this);
    }

    // Blocks in a nested event loop until End leaves it, then closes the levels from the deepest
    // up. The result is 0 if nothing was chosen.
    uint32_t Run() {
        m_levels.front()->Show();
        m_levels.front()->CaptureMouse();
        wxGUIEventLoop loop;
        // Lets End reach the loop, which is a local here; the pointer is cleared again before the
        // loop goes out of scope.
        m_pLoop = &loop;
        loop.Run();
        m_pLoop = nullptr;
        // The mouse may already have been lost, which is one of the ways the loop ends.
        if (m_levels.front()->HasCapture()) m_levels.front()->ReleaseMouse();
        while (!m_levels.empty()) CloseLevel();
        return m_nChosen;
    }

private:
    void CloseLevel() {
        COwnerDrawPopup* pLevel = m_levels.back();
        // Leaves the list before it is hidden, so Find no longer considers it.
        m_levels.pop_back();
        pLevel->Hide();
        pLevel->Destroy();
    }
    // The deepest level under the point and its row.
    std::pair<size_t, int> Find(wxPoint ptScreen) const {
        // Counts down from the deepest level, because a submenu may lie over its parent. The test
        // comes before the decrement, so the unsigned index stops cleanly after 0.
        for (size_t i = m_levels.size(); i-- > 0;) {
            const int nRow = m_levels[i]->RowAt(ptScreen);
            if (nRow >= 0) return {i, nRow};
            // A point on this window but on no row ends the search; going on would hit a row
            // hidden beneath it.
            if (m_levels[i]->GetScreenRect().Contains(ptScreen)) return {i, -1};
        }
        return {m_levels.size(), -1};
    }
    static bool Selectable(const COwnerDrawMenu::CRow& row) {
        // The title is excluded by its nData of 0 as well as by being grey.
        return row.nData != 0 && !row.bGrey && !row.bSeparator;
    }
    wxPoint ScreenPoint(const wxMouseEvent& event) const {
        // Positions are relative to the first level even when the pointer is over a deeper one,
        // since the events are bound there.
        return m_levels.front()->ClientToScreen(event.GetPosition());
    }
    void End(uint32_t nChosen) {
        m_nChosen = nChosen;
        if (m_pLoop && m_pLoop->IsRunning()) m_pLoop->Exit();
    }

    void OnMotion(wxMouseEvent& event) {
        auto [nLevel, nRow] = Find(ScreenPoint(event));
        // Outside the rows the highlight and the open submenus stay, so the pointer may leave the
        // menu for a moment without closing anything.
        if (nLevel >= m_levels.size() || nRow < 0) return;
        COwnerDrawPopup* pLevel = m_levels[nLevel];
        const COwnerDrawMenu::CRow& row = pLevel->Menu().Rows()[size_t(nRow)];
        // A row that cannot be chosen clears its level's highlight.
        pLevel->SetHot(Selectable(row) ? nRow : -1);
        // The submenu of this row is already open, and rebuilding it on each move would lose its
        // state.
        if (nLevel + 1 < m_levels.size() && m_levels[nLevel + 1]->m_nParentRow == nRow) return;
        while (m_levels.size() > nLevel + 1) CloseLevel();
        if (!row.pSubMenu || row.bGrey) return;
        const wxRect rc = pLevel->RowRect(nRow);
        const wxPoint pt = pLevel->ClientToScreen(wxPoint(rc.GetRight() + 2, rc.y));
        auto pMenu = std::make_unique<COwnerDrawMenu>(*row.pSubMenu, m_pOwner);
        // Taken before the pointer is moved into the constructor call, whose arguments are
        // evaluated in no fixed order. The reference stays valid because the menu object itself
        // does not move.
        const COwnerDrawMenu& menu = *pMenu;
        auto* pChild = new COwnerDrawPopup(m_pOwner, menu, std::move(pMenu), pt);
        pChild->m_nParentRow = nRow;
        pChild->Show();
        m_levels.push_back(pChild);
    }
    void OnLeftDown(wxMouseEvent& event) {
        // A press outside all levels dismisses the menu; one inside waits for the release.
        if (Find(ScreenPoint(event)).first >= m_levels.size()) End(0);
    }
    void OnLeftUp(wxMouseEvent& event) {
        auto [nLevel, nRow] = Find(ScreenPoint(event));
        // A release outside the rows leaves the menu open.
        if (nLevel >= m_levels.size() || nRow < 0) return;
        const COwnerDrawMenu::CRow& row = m_levels[nLevel]->Menu().Rows()[size_t(nRow)];
        // A row with a submenu is not a command itself, so releasing on it changes nothing.
        if (Selectable(row) && !row.pSubMenu) End(row.nCommand);
    }
    void OnCaptureLost(wxMouseCaptureLostEvent&) { End(0); }

    wxWindow* m_pOwner;
    std::vector<COwnerDrawPopup*> m_levels;
    wxGUIEventLoop* m_pLoop = nullptr;
    uint32_t m_nChosen = 0;
};

}  // namespace

uint32_t COwnerDrawMenu::Track(int32_t x, int32_t y) {
    wxWindow* pOwner = m_pOwner ? m_pOwner : MenuOwnerWindow();
    if (!pOwner) return 0;
    // Kept because submenus opened later get the tracker's owner, and drawing a check mark needs a
    // window from this menu too.
    if (!m_pOwner) m_pOwner = pOwner;
    // Passes no ownership, since this menu is the caller's and lives until Run has closed the
    // levels.
    auto* pRoot = new COwnerDrawPopup(pOwner, *this, nullptr, wxPoint(x, y));
    COwnerDrawTracker tracker(pOwner, pRoot);
    return tracker.Run();
}

// Returns once the menu has closed. Command 0 cannot be told from a dismissal: both give nullopt.
// The last parameter is not used.
std::optional<uint32_t> PresentOwnerDrawMenu(const CPopupMenuModel& model, int32_t x, int32_t y,
                                             uint32_t) {
    COwnerDrawMenu menu(model, MenuOwnerWindow());
    const uint32_t nChosen = menu.Track(x, y);
    if (nChosen == 0) return std::nullopt;
    return nChosen;
}

// ---- installation ----

namespace {

// Room for a single desk: a second install without a removal in between would overwrite the one to
// be restored.
CDropMenuDesk g_prevDesk;

}  // namespace

void InstallSkinMenus() {
    CDropMenuDesk desk;
    desk.m_nCheckWidth = DropMenuCheckWidth();
    desk.m_fnCreateView = [](CDropMenu& menu, const CRectL& rc) -> std::unique_ptr<IDropMenuView> {
        wxWindow* pOwner = MenuOwnerWindow();
        // The drop-down then works without a window; CDropMenu tests its view before using it.
        if (!pOwner) return nullptr;
        auto* pWnd = new CDropMenuWnd(pOwner, menu, rc);
        pWnd->Show();
        return std::make_unique<CDropMenuView>(pWnd);
    };
    // The check mark's width is fixed at installation, while the font and the gap are asked for at
    // each measurement.
    desk.m_fnMeasure = [nCheck = desk.m_nCheckWidth](const std::vector<CDropMenuItem>& items) {
        CWxMenuMeasurer measurer(DropMenuFont());
        return MeasureDropMenu(items, measurer, nCheck, StyleMetric(SM_MENUITEMGAP));
    };
    desk.m_fnMainTitleAt = [](CPointL pt) {
        CveltoFrameWnd* pMain = MainSkinFrame();
        // With no main frame there is no title, so -1 makes a main menu close when the pointer
        // goes above it.
        return pMain ? pMain->MenuBarHitTest(pt) : -1;
    };
    desk.m_fnMainOrigin = [] {
        CveltoFrameWnd* pMain = MainSkinFrame();
        // Without a main frame the origin is (0, 0), and relative positions count as screen
        // positions.
        const wxPoint pt = pMain ? pMain->GetScreenPosition() : wxPoint();
        return CPointL{pt.x, pt.y};
    };
    g_prevDesk = SetDropMenuDesk(std::move(desk));

    // The popup-menu host's presenter is the windowed port's.
    InstallToolkitWindowsPort();
}

void RemoveSkinMenus() {
    // Closed before the desk is exchanged, so that the open tree does not go on with a desk other
    // than the one it was opened with.
    CloseDropMenuRoot();
    // The stored desk is moved out here, so a second removal without a new install would not
    // restore it again.
    SetDropMenuDesk(std::move(g_prevDesk));
}
