/*
 * Draws the grid of room cards in a tool window and turns mouse, scroll and idle events into calls
 * on the shared room functions. The frame loads the entries, registers callbacks for redraw,
 * layout and minimising, and owns the grid. RecalcLayout stores the scroll position, ranges and
 * visible cell counts, which painting, hit testing and scrolling then read, so it has to run after
 * each change of size or entries. The tooltip is driven by polling from RoomsIdle, not by mouse
 * events. g_pFrame holds the single open frame and is null while none is open.
 */
#include "spaces/ui/RoomsWnd_ui.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/utils.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/image/DibTools_ui.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/settings/WndPlacement_ui.h"
#include "base/text/TextTools.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Clock.h"
#include "spaces/User.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/dialogs/ScrollCode_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/tips/ToolTipWnd_ui.h"
#include "ui/toolkit/text/TextWrap_ui.h"

namespace {

constexpr char kPlacementName[] = "HouseWindowLayout";
constexpr int32_t kFrameX = 100;
constexpr int32_t kFrameY = 100;
// The initial outer size is three cells across and two down plus 15 pixels each way;
// CreateRoomsWindow applies the stored placement afterwards.
constexpr int32_t kFrameWidth = 3 * kRoomCellWidth + 15;
constexpr int32_t kFrameHeight = 2 * kRoomCellHeight + 15;

// Set by the frame's constructor; cleared by its destructor, or earlier by RoomsToolWndOpenClose.
CRoomsFrame* g_pFrame = nullptr;

wxString ToWx(std::string_view text) { return wxString::FromUTF8(platform::AnsiToUtf8(text)); }

wxColour Colour(EStyleColor n) { return StyleWxColour(StyleColor(n)); }

EStyleFont FontOf(ERoomFont font) {
    switch (font) {
        case ERoomFont::Name:
            return SF_ROOMNAME;
        case ERoomFont::Owner:
            return SF_USERNAME;
        case ERoomFont::Visitor:
            return SF_VISITORNAME;
        case ERoomFont::Legend:
            return SF_TOOLTIP;
    }
    // Reached only by a value outside the enumeration.
    return SF_ROOMNAME;
}

void UseFont(wxDC& dc, EStyleFont n) {
    const wxFont& font = StyleWxFont(n);
    dc.SetFont(font.IsOk() ? font : *wxNORMAL_FONT);
}

// Leaves the measured font selected in the DC, so drawing code has to select its own font again
// afterwards, as DrawTextCut does.
int32_t TextWidth(wxDC& dc, ERoomFont font, std::string_view text) {
    UseFont(dc, FontOf(font));
    return dc.GetTextExtent(ToWx(text)).x;
}

// A style picture drawn with the style's transparent colour left out.
void PaintPicture(wxDC& dc, int32_t nPicture, const CRectL& rc) {
    const CStyleSubPicture& picture = StylePicture(nPicture);
    if (!picture.m_pDIB) return;
    PaintDIBTransparent(dc, rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop,
                        *picture.m_pDIB, 0, 0, StyleColor(SC_TRANSPARENT));
}

// One line cut with an ellipsis to the rectangle, without a background.
void DrawTextCut(wxDC& dc, std::string_view text, const CRectL& rc, EStyleFont font,
                 EStyleColor colour) {
    const int nWidth = rc.nRight - rc.nLeft;
    if (nWidth <= 0) return;
    UseFont(dc, font);
    dc.SetTextForeground(Colour(colour));
    // Ellipsize measures with the DC's current font, so UseFont has to come before it.
    const wxString line =
        wxControl::Ellipsize(ToWx(text), dc, wxELLIPSIZE_END, nWidth, wxELLIPSIZE_FLAGS_NONE);
    wxDCClipper clip(dc, wxRect(rc.nLeft, rc.nTop, nWidth, rc.nBottom - rc.nTop));
    dc.DrawText(line, rc.nLeft, rc.nTop);
}

// The text broken at blanks into lines that fit the rectangle's width.
void DrawTextWrapped(wxDC& dc, const std::string& strText, const CRectL& rc) {
    UseFont(dc, SF_TOOLTIP);
    dc.SetTextForeground(Colour(SC_ROOMNAME));
    const int nWidth = rc.nRight - rc.nLeft;
    const std::vector<wxString> lines = WrapText(dc, ToWx(strText), nWidth);
    // Wrapping limits the width only; lines that run past the bottom of the rectangle are cut off
    // by the clip.
    wxDCClipper clip(dc, wxRect(rc.nLeft, rc.nTop, nWidth, rc.nBottom - rc.nTop));
    int y = rc.nTop;
    for (const wxString& l : lines) {
        dc.DrawText(l, rc.nLeft, y);
        y += dc.GetTextExtent(l).y;
    }
}

}  // namespace

// ---- the grid ----

CRoomsWnd::CRoomsWnd(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, pParent->GetClientSize(),
               wxHSCROLL | wxVSCROLL | wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE) {
    // OnPaint covers the whole client area from a bitmap, so the system need not erase the
    // background first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CRoomsWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CRoomsWnd::OnSize, this);
    Bind(wxEVT_LEFT_UP, &CRoomsWnd::OnButtonUp, this);
    Bind(wxEVT_RIGHT_UP, &CRoomsWnd::OnButtonUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CRoomsWnd::OnDoubleClick, this);
    Bind(wxEVT_MOTION, &CRoomsWnd::OnMotion, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CRoomsWnd::OnScroll, this);
}

// The tip is created without the grid as its parent, so it has to be closed here.
CRoomsWnd::~CRoomsWnd() { CloseTooltip(); }

void CRoomsWnd::RecalcLayout() {
    try {
        const wxSize client = GetClientSize();
        // The old scroll position goes in and the one that suits the new size comes back, so both
        // must be stored again.
        const CRoomsScroll s = RoomsRecalcLayout(client.x, client.y, m_nScrollX, m_nScrollY);
        m_nScrollX = s.nScrollX;
        m_nScrollY = s.nScrollY;
        m_nRangeX = s.nRangeX;
        m_nRangeY = s.nRangeY;
        m_nVisCols = s.nVisCols;
        m_nVisRows = s.nVisRows;
        // A thumb of one cell: the bar's positions run over 0 .. range.
        if (s.bHorzBar)
            SetScrollbar(wxHORIZONTAL, m_nScrollX, kRoomCellWidth, m_nRangeX + kRoomCellWidth);
        else
            SetScrollbar(wxHORIZONTAL, 0, 0, 0);
        if (s.bVertBar)
            SetScrollbar(wxVERTICAL, m_nScrollY, kRoomCellHeight, m_nRangeY + kRoomCellHeight);
        else
            SetScrollbar(wxVERTICAL, 0, 0, 0);
    } catch (const std::exception&) {
        // The exception stops here, so it doesn't travel out through the event handler; the values
        // stored so far stay.
        DebugLogF("C RecalcLayout %d %d\n", kRoomCellWidth, kRoomCellHeight);
    }
}

void CRoomsWnd::ScrollBy(int nOrient, int nCode, int32_t nThumb) {
    const bool bHorz = nOrient == wxHORIZONTAL;
    const int32_t nCell = bHorz ? kRoomCellWidth : kRoomCellHeight;
    const int32_t nRange = bHorz ? m_nRangeX : m_nRangeY;
    // A reference to the member of the chosen axis: the assignments below change the grid's scroll
    // position directly.
    int32_t& nPos = bHorz ? m_nScrollX : m_nScrollY;
    if (nCode == kScrollThumbPosition || nCode == kScrollThumbTrack) {
        // A thumb drag gives the position in pixels and isn't rounded to a cell.
        nPos = nThumb;
    } else {
        // Line steps move by one cell: the position is counted in cells.
        int32_t nCells = nPos / nCell;
        // A page is one cell less than what is visible, but at least one, so the value handed on
        // as nPage - 1 can't go below 0. With four visible columns nPage is 3 and 2 is passed.
        const int32_t nPage = std::max(1, (bHorz ? m_nVisCols : m_nVisRows) - 1);
        CalcScrollPos(nCode, 0, &nCells, 0, nRange / nCell, nPage - 1);
        // The division by nCell drops a remainder, so the bottom takes nRange itself. With a range
        // of two and a half cells, counting in cells reaches two at most, and the last half cell
        // would stay out of view.
        nPos = nCode == kScrollBottom ? nRange : nCells * nCell;
    }
    // Also limits thumb positions, which come unchecked from the event. The range must not be
    // negative, as std::clamp needs its lower bound to be no greater than its upper one.
    nPos = std::clamp(nPos, 0, nRange);
    SetScrollPos(nOrient, nPos);
    Refresh(false);
}

void CRoomsWnd::OnScroll(wxScrollWinEvent& event) {
    // The event's position matters for the two thumb codes only; ScrollBy ignores it for the
    // others.
    ScrollBy(event.GetOrientation(), ScrollCodeOf(event), event.GetPosition());
}

void CRoomsWnd::OnSize(wxSizeEvent& event) {
    // The visible cell counts have to be current before the repaint, because OnPaint builds its
    // plan from them.
    RecalcLayout();
    Refresh(false);
    event.Skip();
}

void CRoomsWnd::PaintCard(wxDC& dc, RoomsWndEntry& entry, int32_t x, int32_t y) {
    // The layout decides where everything goes and measures text through the callback, on the same
    // DC and with the same fonts that draw it below.
    const CRoomCardLayout card = LayoutRoomCard(
        entry, x, y, RoomsVisitorFontHeight(),
        [&dc](ERoomFont font, std::string_view text) { return TextWidth(dc, font, text); });
    PaintPicture(dc, kRoomPicCard, card.rcCard);
    if (card.nMode == kRoomModeOpen) {
        PaintPicture(dc, kRoomPicOpenStrip, card.rcStrip);
    } else {
        PaintPicture(dc, kRoomPicClosedStrip, card.rcStrip);
        // The mode is used as an offset from kRoomPicModeFirst, so the mode pictures must be
        // stored in the order of the mode codes.
        PaintPicture(dc, kRoomPicModeFirst + card.nMode, card.rcModeIcon);
    }
    PaintPicture(dc, kRoomPicIcon1, card.rcIcon1);
    PaintPicture(dc, kRoomPicIcon2, card.rcIcon2);
    DrawTextCut(dc, entry.m_strName, card.rcName, SF_ROOMNAME, SC_ROOMNAME);
    if (card.rcOwner) {
        // Centred between the icons.
        UseFont(dc, SF_USERNAME);
        const std::string strOwner = ActiveUser().m_strName;
        const int32_t nWidth = dc.GetTextExtent(ToWx(strOwner)).x;
        // Half of the spare width goes to the left: a name 60 wide in a space of 100 moves right
        // by 20. A name wider than the space keeps the left edge and is cut with an ellipsis.
        CRectL rc = *card.rcOwner;
        const int32_t nSpace = rc.nRight - rc.nLeft;
        if (nWidth < nSpace) rc.nLeft += (nSpace - nWidth) / 2;
        DrawTextCut(dc, strOwner, rc, SF_USERNAME, SC_USERNAME);
    }
    // Each line carries the index of its visitor, which isn't checked here: it must come from a
    // layout of this same entry.
    for (const auto& [nIndex, rc] : card.lines)
        DrawTextCut(dc, entry.m_visitors[size_t(nIndex)].m_strNickName, rc, SF_VISITORNAME,
                    SC_USERNAME);
    // The two paging marks appear only where the layout has set a rectangle for them.
    if (card.rcBack) DrawTextCut(dc, "<<", *card.rcBack, SF_VISITORNAME, SC_USERNAME);
    if (card.rcForward) DrawTextCut(dc, ">>", *card.rcForward, SF_VISITORNAME, SC_USERNAME);
}

// The legend explains the two card icons with the same resource strings that serve as tooltips for
// their hot spots; a missing string leaves its text empty.
void CRoomsWnd::PaintLegend(wxDC& dc, int32_t x, int32_t y) {
    const CRoomLegendLayout legend = LayoutRoomLegend(x, y);
    PaintPicture(dc, kRoomPicIcon1, legend.rcIcon1);
    DrawTextWrapped(dc, LoadResourceString(RoomHotTooltip(kRoomHotLog)).value_or(""),
                    legend.rcText1);
    PaintPicture(dc, kRoomPicIcon2, legend.rcIcon2);
    DrawTextWrapped(dc, LoadResourceString(RoomHotTooltip(kRoomHotSettings)).value_or(""),
                    legend.rcText2);
}

void CRoomsWnd::OnPaint(wxPaintEvent&) {
    // Must be created before any return: a paint handler that makes no wxPaintDC can leave the
    // area invalid, and paint events then keep coming.
    wxPaintDC dc(this);
    try {
        const std::vector<CRoomPaintCell> cells =
            RoomsPaintPlan(m_nScrollX, m_nScrollY, m_nVisCols, m_nVisRows);
        const wxSize size = GetClientSize();
        if (size.x <= 0 || size.y <= 0) return;
        // Everything is drawn into this bitmap and copied to the window in one go, so half-painted
        // cards never show.
        wxBitmap bmp(size.x, size.y);
        wxMemoryDC mem(bmp);
        mem.SetBackground(wxBrush(Colour(SC_ROOMWNDBK)));
        mem.Clear();
        mem.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        // Without the card picture the style cannot show cards: only the background.
        if (StylePicture(kRoomPicCard).m_pDIB) {
            std::vector<RoomsWndEntry>& entries = RoomsEntries().m_entries;
            for (const CRoomPaintCell& cell : cells) {
                // A negative entry index marks the cell that holds the legend.
                if (cell.nEntry >= 0)
                    PaintCard(mem, entries[size_t(cell.nEntry)], cell.x, cell.y);
                else
                    PaintLegend(mem, cell.x, cell.y);
            }
        }
        // A bitmap must be out of its memory DC before it is drawn through another one.
        mem.SelectObject(wxNullBitmap);
        dc.DrawBitmap(bmp, 0, 0);
    } catch (const std::exception&) {
        DebugLogText("C CRoomsWnd::OnPaint\n");
    }
}

// Acts on release for both buttons: on a visitor's line either one opens the menu, and on the
// other hot spots either one counts as a click.
void CRoomsWnd::OnButtonUp(wxMouseEvent& event) {
    const CRoomHit hit = HitTest(event.GetPosition());
    if (hit.nEntry < 0) return;
    if (hit.nCode == kRoomHotVisitor) {
        CloseTooltip();
        m_nMenuLine = hit.nLine;
        // The menu is placed in screen coordinates, while hit testing works in client ones.
        const wxPoint screen = ClientToScreen(event.GetPosition());
        RoomsVisitorMenu(hit.nEntry, hit.nLine, screen.x, screen.y);
        return;
    }
    if (IsRoomHotCode(hit.nCode)) RoomsClick(hit);
}

void CRoomsWnd::OnDoubleClick(wxMouseEvent& event) {
    const CRoomHit hit = HitTest(event.GetPosition());
    // Off the hot spots a double click enters the space, as its name does.
    if (hit.nEntry >= 0 && hit.nCode == kRoomHotCard) RoomsClick({hit.nEntry, kRoomHotName, -1});
}

// Only the cursor changes here; the tooltip's timing belongs to HoverStep.
void CRoomsWnd::OnMotion(wxMouseEvent& event) {
    const CRoomHit hit = HitTest(event.GetPosition());
    const bool bHot = hit.nEntry >= 0 && IsRoomHotCode(hit.nCode);
    SetCursor(wxCursor(bHot ? wxCURSOR_HAND : wxCURSOR_ARROW));
    event.Skip();
}

// Polls the pointer rather than waiting for motion, so the tip can open while the mouse rests and
// close once it has left the grid.
void CRoomsWnd::HoverStep(uint32_t nNow) {
    const wxPoint pt = ScreenToClient(wxGetMousePosition());
    CRoomHit hit;
    // Outside the client area the hit keeps its default value, which tells the hover logic that
    // nothing is under the pointer.
    if (GetClientRect().Contains(pt)) hit = HitTest(pt);
    const CRoomsHover::CStep step = m_hover.Step(hit, nNow);
    // Closing comes before opening, because a single step may ask for both.
    if (step.bClose) CloseTooltip();
    if (!step.openText) return;
    auto* pTip = new CToolTipWnd;
    pTip->SetText(LoadResourceString(*step.openText).value_or(""));
    const wxPoint screen = wxGetMousePosition();
    // A tip that couldn't be shown is deleted and never stored in m_pTip. Closed tells the hover
    // logic that no tip is up, so its state matches the screen.
    if (!pTip->ShowAt(screen.x, screen.y)) {
        delete pTip;
        m_hover.Closed();
        return;
    }
    m_pTip = pTip;
}

// May be called with no tip open. Clearing the pointer keeps a second call from destroying the
// same window again.
void CRoomsWnd::CloseTooltip() {
    if (m_pTip) m_pTip->Destroy();
    m_pTip = nullptr;
    m_hover.Closed();
}

// ---- the frame ----

CRoomsFrame::CRoomsFrame(wxWindow* pOwner, const std::string& strCaption) {
    // Floating above the parent needs a parent, so that style is added only with an owner.
    Create(pOwner, wxID_ANY, ToWx(strCaption), wxPoint(kFrameX, kFrameY),
           wxSize(kFrameWidth, kFrameHeight),
           wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxCLIP_CHILDREN |
               (pOwner ? wxFRAME_FLOAT_ON_PARENT : 0));
    g_pFrame = this;
    {
        // The visitor font's height must be known before any card is laid out. "Ag" has both an
        // ascender and a descender, and the inner block releases the DC before the grid is
        // created.
        wxClientDC dc(this);
        UseFont(dc, SF_VISITORNAME);
        SetRoomsVisitorFontHeight(dc.GetTextExtent("Ag").y);
    }
    m_pGrid = new CRoomsWnd(Client());
    Client()->Bind(wxEVT_SIZE, &CRoomsFrame::OnClientSize, this);
    Bind(wxEVT_MOVE, &CRoomsFrame::OnMoveOrSize, this);
    Bind(wxEVT_SIZE, &CRoomsFrame::OnMoveOrSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &CRoomsFrame::OnClose, this);
    // The entries are loaded before the callbacks are registered, and the layout comes last so
    // that it counts them.
    LoadRoomsEntries();
    CRoomsFrameCalls calls;
    // The callbacks hold this frame's pointer, so they must be withdrawn no later than its
    // destruction.
    calls.m_fnRedraw = [this] { m_pGrid->Refresh(false); };
    calls.m_fnRecalcLayout = [this] { m_pGrid->RecalcLayout(); };
    calls.m_fnMinimize = [this] { Iconize(true); };
    SetRoomsFrameCalls(std::move(calls));
    m_pGrid->RecalcLayout();
}

CRoomsFrame::~CRoomsFrame() {
    // Clears the global only while it still points to this frame.
    if (g_pFrame == this) g_pFrame = nullptr;
    SetRoomsFrameCalls(std::nullopt);
}

void CRoomsFrame::Maximize(bool bMaximize) {
    // A request to maximise is dropped; one to leave the maximised state is passed on.
    if (!bMaximize) CveltoFrameWnd::Maximize(false);
}

void CRoomsFrame::OnClientSize(wxSizeEvent& event) {
    // Resizing the grid raises its own size event, which recalculates the layout.
    m_pGrid->SetSize(Client()->GetClientSize());
    event.Skip();
}

void CRoomsFrame::OnMoveOrSize(wxEvent& event) {
    // Off during construction, so the first move and size events don't overwrite the stored
    // placement.
    if (m_bSavePlacement) SaveWndPlacement(*this, kPlacementName);
    event.Skip();
}

void CRoomsFrame::OnClose(wxCloseEvent&) {
    // Written only when the window is closed through a close event; RoomsToolWndOpenClose leaves
    // the setting as it is.
    RegPutString("Settings", "HouseWnd", "0");
    Destroy();
}

CRoomsFrame* RoomsFrame() { return g_pFrame; }

CRoomsFrame* CreateRoomsWindow() {
    if (!UserProfileActive) return nullptr;
    // An open frame is returned as it is, neither raised nor retitled.
    if (g_pFrame) return g_pFrame;
    const std::string strCaption = RoomsCaption();
    auto* pFrame = new CRoomsFrame(MainSkinFrame(), strCaption);
    // Saving is on before the placement is loaded, so move and size events raised by the loading
    // are saved as well.
    pFrame->EnablePlacementSaving();
    LoadWndPlacement(*pFrame, kPlacementName, false);
    pFrame->SetTitle(ToWx(strCaption));
    pFrame->Show();
    return pFrame;
}

bool RoomsToolWndIsOpen() { return g_pFrame != nullptr; }

void RoomsToolWndOpenClose(bool bOpen) {
    if (bOpen) {
        CreateRoomsWindow();
    } else if (g_pFrame) {
        // wxWidgets deletes a top-level window later, from the idle loop. The global and the
        // callbacks are withdrawn first, so RoomsToolWndIsOpen answers false at once and nothing
        // reaches the closing frame.
        CRoomsFrame* pFrame = g_pFrame;
        g_pFrame = nullptr;
        SetRoomsFrameCalls(std::nullopt);
        pFrame->Destroy();
    }
}

void RoomsToolWndActivate() {
    if (!g_pFrame) return;
    if (g_pFrame->IsIconized() && !g_pFrame->IsMaximized()) g_pFrame->Iconize(false);
    g_pFrame->Raise();
}

void RoomsIdle(bool bFrameForeground) {
    if (!g_pFrame) return;
    if (bFrameForeground)
        g_pFrame->Grid()->HoverStep(platform::TickCount());
    else
        g_pFrame->Grid()->CloseTooltip();
}

void RoomsCloseTooltip() {
    if (g_pFrame) g_pFrame->Grid()->CloseTooltip();
}

// Nothing to prepare: the frame is made on demand by CreateRoomsWindow.
void RoomsUIInit() {}

void RoomsUIExit() { RoomsToolWndOpenClose(false); }
