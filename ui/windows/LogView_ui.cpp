/*
 * Shows the log ring in a scrolled canvas and turns mouse, key and menu events into selection,
 * scrolling and commands. The ring, the selection and the style cache come from the CLogView base;
 * the window adds fonts, a line height and the drawing. New fonts reset the line height,
 * UpdateScrollSizes measures it again and sizes the virtual canvas, and PaintLines puts line n at
 * n times that height and stores this top in the entry. A mouse press finds its slot, measures
 * that line's character edges and then starts the selection, so the edges are there before the
 * base needs them.
 */
#include "ui/windows/LogView_ui.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcscreen.h>
#include <wx/filedlg.h>
#include <wx/menu.h>

#include <algorithm>
#include <filesystem>

#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/FolderSettings.h"
#include "base/text/FontText_ui.h"
#include "base/text/TextTools.h"
#include "platform/files/Path.h"
#include "platform/process/HandleTable.h"
#include "platform/text/Text1252.h"
#include "spaces/vhcall/VhUI.h"
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"
#include "ui/windows/ChatOptionsDlg_ui.h"

namespace {

// Horizontal scrolling moves by this many pixels a step; vertical scrolling by whole lines.
constexpr int kScrollStepX = 8;

// Goes through UTF-8 because FromUTF8 gives an empty string for input that is not valid UTF-8, as
// a lone ANSI byte above 0x7F would be.
wxString Wx(std::string_view s) { return wxString::FromUTF8(platform::AnsiToUtf8(s)); }

// Red sits in the low byte, then green, then blue: 0x0000FF gives pure red and 0xFF0000 pure blue.
wxColour Colour(uint32_t c) { return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// For these kinds PaintLines compares the line's colour as well as its kind before it keeps the
// current style; for other kinds an equal kind is enough.
bool ColourCached(int32_t nKind) { return nKind == 2 || nKind == 7 || nKind == 8 || nKind == 10; }

bool SlotEmpty(const LogEntry& entry) { return entry.m_strText.empty(); }

}  // namespace

CLogViewWnd::CLogViewWnd(wxWindow* pParent, bool bMain)
    : wxScrolledCanvas(pParent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxVSCROLL | wxHSCROLL | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      CLogView(bMain) {
    // wxAutoBufferedPaintDC in OnPaint requires this background style. The system then erases
    // nothing, so PaintLines has to fill the background itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetScrollRate(kScrollStepX, 1);
    Bind(wxEVT_PAINT, &CLogViewWnd::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CLogViewWnd::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CLogViewWnd::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CLogViewWnd::OnLeftUp, this);
    // The capture can be taken away without a button release. Ending the drag here keeps later
    // mouse moves from extending the selection; wx also asserts if a capturing window leaves this
    // event unhandled.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_sel.m_bDragging = false; });
    Bind(wxEVT_CONTEXT_MENU, &CLogViewWnd::OnContextMenu, this);
    Bind(wxEVT_KEY_DOWN, &CLogViewWnd::OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CLogViewWnd::OnKeyUp, this);
    // The virtual width is at least the client width, so a resize has to compute it again. Skip
    // passes the event on to the scrolled window's own size handling.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        UpdateScrollSizes();
        event.Skip();
    });
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnCopy(); }, MenuIdOfCommand(kCmdLogCopy));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnDisplayOptions(); },
         MenuIdOfCommand(kCmdLogDisplayOptions));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnClearAll(); }, MenuIdOfCommand(kCmdLogClearAll));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { OnSaveLogAs(); }, MenuIdOfCommand(kCmdLogSaveAs));
    // Scripts name the window by its handle; the table does not own it.
    m_nHandle = platform::HandleTable().Add(kLogViewWindowClass,
                                            std::shared_ptr<void>(this, [](void*) {}));
    if (bMain) SetMainLogView(this);
}

// The main view may already be unregistered by DestroyWindow; the comparison also keeps a
// different main view in place. A window must not be destroyed while it holds the mouse capture,
// hence the release.
CLogViewWnd::~CLogViewWnd() {
    if (MainLogView() == this) SetMainLogView(nullptr);
    if (m_nHandle) platform::HandleTable().Free(m_nHandle);
    if (HasCapture()) ReleaseMouse();
}

CLogViewWnd* CLogViewWnd::CreateMain(wxWindow* pParent) {
    auto* pView = new CLogViewWnd(pParent, true);  // the parent owns the window
    pView->ReadSettings(true, true);
    return pView;
}

// Destroy deletes a child window, so nothing may touch the object after that call. The destructor
// repeats the main view check and then finds nothing left to clear.
void CLogViewWnd::DestroyWindow() {
    if (MainLogView() == this) SetMainLogView(nullptr);
    Hide();
    Destroy();
}

// ---- fonts, sizes and painting ----

void CLogViewWnd::FontsChanged(bool bRedraw) {
    const int nDpi = wxScreenDC().GetPPI().y;
    for (ELogFont which : {ELogFont::Normal, ELogFont::Underlined, ELogFont::Italic})
        m_fonts[size_t(which)] =
            FontFromLogFont(LogViewFontRecord(FontFace(), FontPoints(), which, nDpi));
    // A negative height means "not measured". UpdateScrollSizes measures only then, so without
    // this reset the lines would keep the old font's spacing.
    m_nLineHeight = -1;
    UpdateScrollSizes();
    if (bRedraw) Redraw();
}

// Does nothing until FontsChanged has made the fonts. One vertical scroll unit is one line, so
// scroll positions are line numbers: 200 lines of 16 pixels give a virtual height of 3200 and 200
// steps.
void CLogViewWnd::UpdateScrollSizes() {
    if (!m_fonts[0].IsOk()) return;
    // The underlined font sets the height for lines of every style. At least 1, because
    // LinesChanged divides by it and a scroll rate of 0 would turn vertical scrolling off.
    if (m_nLineHeight < 0) m_nLineHeight = std::max(1, GetFontHeight(Font(ELogFont::Underlined)));
    const int32_t nLines = LineCount();
    int nWidth = GetClientSize().x;
    if (LongestSlot() >= 0) {
        const std::string& strLongest = Ring()[size_t(LongestSlot())].m_strText;
        // The longest line is measured in italic whatever its own style is; the client width is
        // the lower limit.
        nWidth = std::max(nWidth, GetTextWidth(Font(ELogFont::Italic), strLongest).x);
    }
    SetScrollRate(kScrollStepX, m_nLineHeight);
    SetVirtualSize(nWidth, nLines * m_nLineHeight);
}

void CLogViewWnd::LinesChanged() {
    UpdateScrollSizes();
    if (m_bAutoScroll && m_nLineHeight > 0) {
        const int nBottom = GetVirtualSize().y - GetClientSize().y;
        Scroll(0, std::max(0, (nBottom + m_nLineHeight - 1) / m_nLineHeight));
    }
    Refresh(true);
}

void CLogViewWnd::Redraw() {
    Refresh(true);
    // Paints before returning, so a drag shows its selection at each move instead of when the
    // queue next runs empty.
    Update();
}

void CLogViewWnd::SetTitle(const std::string& strText) { SetLabel(Wx(strText)); }

void CLogViewWnd::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    // Shifts the origin by the scroll position, which lets PaintLines draw in canvas coordinates.
    DoPrepareDC(dc);
    PaintLines(dc);
}

// Draws the used slots from First() onwards, in view or not, and leaves clipping to the device
// context. As a side effect it refreshes every entry's m_nTop.
void CLogViewWnd::PaintLines(wxDC& dc) {
    if (m_nLineHeight < 0) UpdateScrollSizes();
    const int nLineHeight = std::max(1, m_nLineHeight);
    const wxSize total = GetVirtualSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The fill covers the whole canvas, or the client area where that is larger. The transparent
    // pen keeps an outline from being drawn around it.
    dc.DrawRectangle(0, 0, std::max(total.x, GetClientSize().x),
                     std::max(total.y, GetClientSize().y));
    const wxFont previous = dc.GetFont();
    dc.SetFont(Font(ELogFont::Normal));
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(*wxWHITE);
    // The cache describes the device context, so it starts afresh with each paint. Kind 0 stands
    // for the black on white normal font just set; lines of that kind at the top are drawn without
    // asking LogKindStyle.
    m_nCacheKind = 0;
    m_nCacheColor = -1;
    std::vector<LogEntry>& ring = Ring();
    const int32_t nSize = int32_t(ring.size());
    for (int32_t n = 0; n < nSize; ++n) {
        // Wraps round the ring: with 100 slots and First() at 98, n = 0 to 3 visits slots 98, 99,
        // 0 and 1.
        const int32_t nSlot = (First() + n) % nSize;
        LogEntry& entry = ring[size_t(nSlot)];
        if (SlotEmpty(entry)) {
            // Takes away the top left by a line that was in this slot before.
            entry.m_nTop = -1;
            continue;
        }
        // Fonts and colours change only where the kind (or a cached colour) changes.
        if (entry.m_nKind != m_nCacheKind ||
            (ColourCached(entry.m_nKind) && entry.m_nColor != m_nCacheColor)) {
            const CLogStyle style = LogKindStyle(entry.m_nKind, entry.m_nColor);
            dc.SetFont(Font(style.m_font));
            dc.SetTextForeground(Colour(style.m_nText));
            dc.SetTextBackground(Colour(style.m_nBack));
            if (entry.m_nKind == 2 || entry.m_nKind == 7) m_nCacheColor = entry.m_nColor;
            m_nCacheKind = entry.m_nKind;
        }
        entry.m_nTop = n * nLineHeight;
        dc.DrawText(Wx(entry.m_strText), 0, entry.m_nTop);
        if (nSlot != m_sel.m_nSlot || !m_sel.HasRange()) continue;
        const wxColour text = dc.GetTextForeground();
        const wxColour back = dc.GetTextBackground();
        // The selected part is drawn a second time over the line with text and background colours
        // swapped; the solid background mode covers the glyphs beneath.
        dc.SetTextForeground(back);
        dc.SetTextBackground(text);
        dc.DrawText(Wx(SelectedText()), m_sel.m_nStartX, entry.m_nTop);
        // The swap has to be undone, because the next line of the same kind reuses the colours
        // without setting them.
        dc.SetTextForeground(text);
        dc.SetTextBackground(back);
    }
    dc.SetFont(previous);
}

// ---- selection ----

int32_t CLogViewWnd::ScrollY() const { return CalcUnscrolledPosition(wxPoint(0, 0)).y; }

// Stores in entry i the distance from the line's start to the right edge of character i, for
// example 7, 14, 18 for three characters 7, 7 and 4 pixels wide. It uses the font PaintLines would
// choose, so the edges match what is drawn. nSlot must be a valid ring index.
void CLogViewWnd::MeasureLine(int32_t nSlot) {
    const LogEntry& entry = Ring()[size_t(nSlot)];
    wxClientDC dc(this);
    dc.SetFont(Font(LogKindStyle(entry.m_nKind, entry.m_nColor).m_font));
    wxArrayInt widths;
    dc.GetPartialTextExtents(Wx(entry.m_strText), widths);
    // Edges cover at most kLogEdgesMax characters and pixels.
    int32_t n = 0;
    for (; n < int32_t(widths.size()) && n < kLogEdgesMax && widths[size_t(n)] <= kLogEdgesMax; ++n)
        m_sel.m_anEdges[size_t(n)] = widths[size_t(n)];
    m_sel.m_nEdges = n;
}

void CLogViewWnd::OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    ClearSelection();
    // Entry tops are canvas coordinates, so the scroll offset is added to the mouse position. A
    // press that hits no line just removes the old selection.
    const int32_t nSlot = HitSlot(event.GetY() + ScrollY());
    if (nSlot < 0) {
        Redraw();
        return;
    }
    // With the capture, moves and the release still arrive when the pointer leaves the window.
    if (!HasCapture()) CaptureMouse();
    MeasureLine(nSlot);
    BeginSelection(nSlot, event.GetX(), ScrollY());
    Redraw();
}

void CLogViewWnd::OnMotion(wxMouseEvent& event) {
    if (!m_sel.m_bDragging || m_sel.m_nSlot < 0) return;
    // Measured again at each move, so the edges fit the line's present text and font.
    MeasureLine(m_sel.m_nSlot);
    DragSelection(event.GetX());
    Redraw();
}

void CLogViewWnd::OnLeftUp(wxMouseEvent&) {
    // Ends the drag but leaves the range, which painting and copying go on using.
    m_sel.m_bDragging = false;
    if (HasCapture()) ReleaseMouse();
}

// ---- keys ----

void CLogViewWnd::OnKeyDown(wxKeyEvent& event) {
    const int nKey = event.GetKeyCode();
    int nLines = 0;
    // A page is the number of whole lines in view, 31 for 500 pixels at 16 a line, and at least 1
    // so that the keys still move a very low window.
    const int nPage = std::max(1, GetClientSize().y / std::max(1, m_nLineHeight));
    switch (nKey) {
    case WXK_PAGEUP: nLines = -nPage; break;
    case WXK_PAGEDOWN: nLines = nPage; break;
    case WXK_UP: nLines = -1; break;
    case WXK_DOWN: nLines = 1; break;
    // The four scroll keys are not skipped; otherwise the scrolled window's own key handling could
    // move the view a second time.
    default: event.Skip(); break;
    }
    if (nLines) {
        int x = 0, y = 0;
        GetViewStart(&x, &y);
        // GetViewStart answers in scroll units, which are lines here. The -1 leaves the horizontal
        // position alone.
        Scroll(-1, std::max(0, y + nLines));
    }
    // Keys typed in the log steer the 3-D view as well.
    ShellPort()->ViewKeyDown(uint32_t(nKey), 1, 0);
}

void CLogViewWnd::OnKeyUp(wxKeyEvent& event) {
    event.Skip();
    ShellPort()->ViewKeyUp(uint32_t(event.GetKeyCode()), 1, 0);
}

// ---- commands ----

void CLogViewWnd::OnCopy() {
    // Without a range the clipboard keeps what it holds.
    if (!m_sel.HasRange()) return;
    ToolkitPort()->PutOnClipboard(SelectedText());
}

std::unique_ptr<wxMenu> CLogViewWnd::ContextMenu() {
    std::unique_ptr<wxMenu> pMenu = LoadMenuTemplatePopup(kMenuLogContext, 0);
    if (!pMenu) return nullptr;
    const int nCopy = MenuIdOfCommand(kCmdLogCopy);
    if (pMenu->FindItem(nCopy)) {
        // If the string resource is missing, the item keeps the template's own text.
        if (std::optional<std::string> text = LoadResourceString(kStrLogCopy))
            pMenu->SetLabel(nCopy, Wx(*text));
        pMenu->Enable(nCopy, m_sel.HasRange());
    }
    return pMenu;
}

void CLogViewWnd::OnContextMenu(wxContextMenuEvent& event) {
    std::unique_ptr<wxMenu> pMenu = ContextMenu();
    if (!pMenu) return;
    wxPoint pt = event.GetPosition();
    // A menu opened from the keyboard may carry wxDefaultPosition, which is a marker and must not
    // be converted; PopupMenu then opens at the pointer.
    pt = pt == wxDefaultPosition ? wxDefaultPosition : ScreenToClient(pt);
    // Returns after the menu has closed, so pMenu may own it until the end of this method.
    PopupMenu(pMenu.get(), pt);
}

void CLogViewWnd::OnDisplayOptions() {
    ShellPort()->SetRoomMode();
    CChatOptionsDlg dlg(*this, this);
    // The flags are taken over and stored on OK alone; cancelling leaves them as they were.
    if (dlg.ShowModal() != wxID_OK) return;
    m_bShowName = dlg.m_bShowName;
    m_bShowDate = dlg.m_bShowDate;
    m_bShowTime = dlg.m_bShowTime;
    StoreDisplayFlags();
}

void CLogViewWnd::OnClearAll() {
    ShellPort()->SetRoomMode();
    if (!ToolkitPort()->Question(kStrLogClearAsk)) return;
    ClearAll();
    Redraw();
}

void CLogViewWnd::OnSaveLogAs() {
    std::string strFolder = GetDirSetting("MainLog", nullptr, false);
    const std::string strFilter =
        VhFileDlgFilter(LoadResourceString(kStrLogSaveFilter).value_or(""));
    wxFileDialog dlg(this, wxEmptyString,
                     wxString::FromUTF8(platform::HostPath(strFolder).string()), wxEmptyString,
                     Wx(strFilter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK) return;
    std::string strPath = platform::Utf8ToAnsi(dlg.GetPath().utf8_string());
    // "chat" becomes "chat.TXT", while "chat.log" keeps its extension.
    if (std::filesystem::path(strPath).extension().empty()) strPath += ".TXT";
    // The folder is stored under the key read above, so the next dialog starts there. This happens
    // before the save and does not depend on its result.
    PutDirSettingOfPath("MainLog", strPath.c_str());
    SaveLogAs(strPath);
}

// ---- the maker ----

namespace {

wxWindow* MakeMainLogView(wxWindow* pParent) { return CLogViewWnd::CreateMain(pParent); }

// The windows port makes the main view through this once the library is linked.
[[maybe_unused]] const bool g_bMakerRegistered = (SetLogViewWindowMaker(MakeMainLogView), true);

}  // namespace
