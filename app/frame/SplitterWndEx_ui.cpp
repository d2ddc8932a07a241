/*
 * Puts real windows on the splitter model and lets the mouse drag the bars between them. The
 * window list and the model's child list share one index, so each addition goes to both.
 * Operations change the model first and then call RecalcLayout, which computes the rectangles,
 * moves, shows or hides the windows and requests a repaint. Dragging follows the same path by
 * changing an ideal size on each mouse move. The frame's version also limits the sizes before each
 * layout and, while painting a bar, passes its position to the skinned border.
 */
#include "app/frame/SplitterWndEx_ui.h"

#include <wx/dcclient.h>
#include <wx/frame.h>

#include <algorithm>

#include "app/frame/FrameBar.h"
#include "base/image/DibTools_ui.h"
#include "base/ports/ShellPort.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

wxRect WxRect(const CRectL& rc) {
    return {rc.nLeft, rc.nTop, rc.nRight - rc.nLeft, rc.nBottom - rc.nTop};
}
bool Inside(const CRectL& rc, wxPoint pt) {
    return pt.x >= rc.nLeft && pt.x < rc.nRight && pt.y >= rc.nTop && pt.y < rc.nBottom;
}

}  // namespace

CSplitterWndEx::~CSplitterWndEx() {
    // wxWidgets does not allow a window to be destroyed while it still holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
}

bool CSplitterWndEx::Create(wxWindow* pParent, wxWindowID id) {
    // On failure no handler is bound. wxCLIP_CHILDREN keeps the splitter's own painting from
    // drawing over the panes.
    if (!wxWindow::Create(pParent, id, wxDefaultPosition, wxDefaultSize,
                          wxBORDER_NONE | wxCLIP_CHILDREN))
        return false;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSplitterWndEx::OnPaint, this);
    Bind(wxEVT_SIZE, &CSplitterWndEx::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CSplitterWndEx::OnMouse, this);
    Bind(wxEVT_LEFT_UP, &CSplitterWndEx::OnMouse, this);
    Bind(wxEVT_LEFT_DCLICK, &CSplitterWndEx::OnMouse, this);
    Bind(wxEVT_MOTION, &CSplitterWndEx::OnMouse, this);
    // wxWidgets expects a window that captures the mouse to handle the loss of that capture.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSplitterWndEx::OnCaptureLost, this);
    return true;
}

// Records the window without laying it out; it gets its place at the next RecalcLayout, for
// example on a size event.
void CSplitterWndEx::AddPane(wxWindow* pWnd, int32_t nRow, int32_t nCol) {
    pWnd->SetId(PaneId(nRow, nCol));
    m_model.AddChild(PaneId(nRow, nCol), true);
    m_windows.push_back(pWnd);
}

// The view keeps its own id, which must not equal a pane's, because the model finds panes by id
// alone.
void CSplitterWndEx::AddView(wxWindow* pWnd) {
    pWnd->Hide();
    m_model.AddChild(pWnd->GetId(), false);
    m_windows.push_back(pWnd);
}

wxWindow* CSplitterWndEx::GetPane(int32_t nRow, int32_t nCol) const {
    const int32_t n = m_model.PaneAt(nRow, nCol);
    return n < 0 ? nullptr : m_windows[size_t(n)];
}

// Stores the values without a new layout, so several can be set before one RecalcLayout.
void CSplitterWndEx::SetColumnInfo(int32_t nCol, int32_t nIdeal, int32_t nMin) {
    m_model.m_cols[size_t(nCol)].nIdealSize = nIdeal;
    m_model.m_cols[size_t(nCol)].nMinSize = nMin;
}

void CSplitterWndEx::SetRowInfo(int32_t nRow, int32_t nIdeal, int32_t nMin) {
    m_model.m_rows[size_t(nRow)].nIdealSize = nIdeal;
    m_model.m_rows[size_t(nRow)].nMinSize = nMin;
}

// The first value is the size from the last layout, not the ideal given to SetColumnInfo; the two
// differ when space is short or the column is the last.
std::pair<int32_t, int32_t> CSplitterWndEx::GetColumnInfo(int32_t nCol) const {
    return {m_model.m_cols[size_t(nCol)].nCurSize, m_model.m_cols[size_t(nCol)].nMinSize};
}

std::pair<int32_t, int32_t> CSplitterWndEx::GetRowInfo(int32_t nRow) const {
    return {m_model.m_rows[size_t(nRow)].nCurSize, m_model.m_rows[size_t(nRow)].nMinSize};
}

void CSplitterWndEx::HideColumn(int32_t nCol) {
    int32_t nRow = 0, nActiveCol = 0;
    wxWindow* pActive = GetActivePane(&nRow, &nActiveCol);
    auto it = std::find(m_windows.begin(), m_windows.end(), pActive);
    // An override of GetActivePane may return a window that is not a child here; it then counts as
    // no active pane.
    const int32_t nActive = it == m_windows.end() ? -1 : int32_t(it - m_windows.begin());
    const int32_t nActivate = m_model.HideColumn(nCol, nActive);
    // The focus moves to the neighbour before RecalcLayout hides the column that holds it.
    if (nActivate >= 0) SetActivePane(m_windows[size_t(nActivate)]);
    RecalcLayout();
}

void CSplitterWndEx::ShowColumn() {
    m_model.ShowColumn();
    RecalcLayout();
}

int CSplitterWndEx::SwitchView(int32_t nRow, int32_t nCol, wxWindow* pView) {
    auto it = std::find(m_windows.begin(), m_windows.end(), pView);
    if (it == m_windows.end()) {
        AddView(pView);
        // Adding to the vector can invalidate the iterator, so it is taken again and points at the
        // new last entry.
        it = m_windows.end() - 1;
    }
    if (!m_model.SwitchView(nRow, nCol, int32_t(it - m_windows.begin()))) return 0;
    RecalcLayout();
    return 1;
}

wxWindow* CSplitterWndEx::GetActivePane(int32_t* pRow, int32_t* pCol) {
    wxWindow* pFocus = wxWindow::FindFocus();
    for (size_t i = 0; i < m_windows.size(); ++i) {
        // The offset splits into row and column: id 0xE911 gives 17, which is row 1, column 1.
        const int32_t nId = m_model.m_children[i].nId - kFirstPaneId;
        if (!m_model.m_children[i].bVisible || nId < 0) continue;
        // The focus is often on a control deep inside a pane, so its parents are walked until one
        // is the pane or the splitter is reached.
        for (wxWindow* p = pFocus; p && p != this; p = p->GetParent()) {
            if (p != m_windows[i]) continue;
            if (pRow) *pRow = nId / 16;
            if (pCol) *pCol = nId % 16;
            return m_windows[i];
        }
    }
    return nullptr;
}

void CSplitterWndEx::SetActivePane(wxWindow* pPane) {
    if (pPane) pPane->SetFocus();
}

void CSplitterWndEx::RecalcLayout() {
    const wxSize size = GetClientSize();
    m_layout = m_model.Layout(size.x, size.y);
    Apply();
    Refresh();
}

void CSplitterWndEx::Apply() {
    for (size_t i = 0; i < m_windows.size(); ++i) {
        wxWindow* pWnd = m_windows[i];
        const CSplitChild& child = m_model.m_children[i];
        // The model may have renumbered or swapped children, so the ids are copied back to the
        // windows each time.
        pWnd->SetId(child.nId);
        // A shown window gets its size before Show, so it does not appear at its old place first.
        // A hidden one keeps the size it had.
        if (child.bVisible) pWnd->SetSize(WxRect(m_layout.panes[i]));
        pWnd->Show(child.bVisible);
    }
}

// Numbering from 1 leaves 0 for no bar and lets the sign tell rows from columns. Row bars are
// tested first, so they win where two bars cross.
int32_t CSplitterWndEx::BarAt(wxPoint pt) const {
    for (size_t i = 0; i < m_layout.rowBars.size(); ++i)
        if (Inside(m_layout.rowBars[i], pt)) return int32_t(i) + 1;
    for (size_t i = 0; i < m_layout.colBars.size(); ++i)
        if (Inside(m_layout.colBars[i], pt)) return -(int32_t(i) + 1);
    return 0;
}

void CSplitterWndEx::StartTracking(int32_t nBar, wxPoint) {
    m_nTracking = nBar;
    // A second CaptureMouse by the window that already has the capture is an error in wxWidgets,
    // hence the test.
    if (!HasCapture()) CaptureMouse();
}

// The row or column before the bar takes the size up to the mouse.
void CSplitterWndEx::TrackTo(wxPoint pt) {
    if (m_nTracking > 0) {
        const size_t n = size_t(m_nTracking - 1);
        int32_t nStart = m_model.m_cyBorder;
        for (size_t i = 0; i < n; ++i) nStart += m_model.m_rows[i].nCurSize + m_model.m_cySplitterGap;
        // The bar's top edge goes to the mouse. For the second row bar, with a border of 2, a
        // first row of 100 and a gap of 7, nStart is 109, so y = 209 gives an ideal of 100. A
        // result below the row's minimum makes the base layout collapse the row to 0, while
        // CFrameSplitter raises it to the minimum first.
        m_model.m_rows[n].nIdealSize = std::max(pt.y - nStart, 0);
    } else if (m_nTracking < 0) {
        const size_t n = size_t(-m_nTracking - 1);
        int32_t nStart = m_model.m_cxBorder;
        for (size_t i = 0; i < n; ++i) nStart += m_model.m_cols[i].nCurSize + m_model.m_cxSplitterGap;
        m_model.m_cols[n].nIdealSize = std::max(pt.x - nStart, 0);
    }
    RecalcLayout();
}

void CSplitterWndEx::StopTracking() {
    m_nTracking = 0;
    if (HasCapture()) ReleaseMouse();
}

void CSplitterWndEx::OnMouse(wxMouseEvent& event) {
    // Asked on each mouse event, so a drag under way also ends here, and its capture is released,
    // once tracking is no longer allowed.
    if (!TrackingAllowed()) {
        // No tracking and no split cursor: the window's default handling.
        StopTracking();
        SetCursor(wxNullCursor);
        event.Skip();
        return;
    }
    const wxPoint pt = event.GetPosition();
    const wxEventType type = event.GetEventType();
    if (m_nTracking) {
        if (type == wxEVT_MOTION) TrackTo(pt);
        if (type == wxEVT_LEFT_UP) {
            // The release point is applied before StopTracking, because TrackTo reads the bar
            // number that StopTracking clears.
            TrackTo(pt);
            StopTracking();
        }
        // Events during a drag are consumed, and the cursor chosen at its start stays.
        return;
    }
    const int32_t nBar = BarAt(pt);
    SetCursor(nBar > 0 ? wxCursor(wxCURSOR_SIZENS) : nBar < 0 ? wxCursor(wxCURSOR_SIZEWE)
                                                              : wxNullCursor);
    // The second press of a double click arrives as wxEVT_LEFT_DCLICK rather than wxEVT_LEFT_DOWN,
    // so both have to start a drag.
    if (nBar && (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK))
        StartTracking(nBar, pt);
    else
        event.Skip();
}

// The capture is already gone, so ReleaseMouse must not be called. The sizes reached so far stay.
void CSplitterWndEx::OnCaptureLost(wxMouseCaptureLostEvent&) { m_nTracking = 0; }

void CSplitterWndEx::OnSize(wxSizeEvent& event) {
    RecalcLayout();
    event.Skip();
}

void CSplitterWndEx::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    PaintStyleBackgroundAt(dc, wxRect(size), wxPoint(0, 0), false, SC_DIALOGBK);
    for (const CRectL& rc : m_layout.rowBars) DrawSplitterPart(&dc, ESplitPart::Bar, WxRect(rc));
    for (const CRectL& rc : m_layout.colBars) DrawSplitterPart(&dc, ESplitPart::Bar, WxRect(rc));
    for (size_t i = 0; i < m_windows.size(); ++i) {
        if (!m_model.m_children[i].bVisible) continue;
        wxRect rc = WxRect(m_layout.panes[i]);
        // The frame is drawn just outside the pane, since the pane's window covers its own area. A
        // pane from 2 to 102 with a border of 2 gets a frame from 0 to 104.
        rc.Inflate(m_model.m_cxBorder, m_model.m_cyBorder);
        DrawSplitterPart(&dc, ESplitPart::Border, rc);
    }
}

void CSplitterWndEx::DrawSplitterPart(wxDC* pDC, ESplitPart part, const wxRect& rc) {
    if (!pDC) {
        RefreshRect(rc);
        return;
    }
    // Bars get no drawing of their own here and show the background painted before them.
    if (part == ESplitPart::Border) Draw3DFrame(*pDC, rc, false);
}

// ---- the inner splitter ----

wxWindow* CHorSplitWnd::GetActivePane(int32_t* pRow, int32_t* pCol) {
    if (pRow) *pRow = 0;
    if (pCol) *pCol = 0;
    // An empty function or a null view leads to the keyboard focus, which may lie outside this
    // splitter.
    if (m_fnActiveView)
        if (wxWindow* pView = m_fnActiveView()) return pView;
    return wxWindow::FindFocus();
}

// ---- the frame's splitter ----

CFrameSplitter::CFrameSplitter() : CSplitterWndEx(2, 1) {
    // The style must be loaded before this object is constructed, because the class reads the bar
    // picture's size just here.
    const CStyleSubPicture& bar = StylePicture(kSplitBarPicture);
    ApplyFrameSplitterBars(m_model, FrameSplitterBars(bar.m_nWidth, bar.m_nHeight));
}

void CFrameSplitter::RecalcLayout() {
    ClampIdealSizes(m_model.m_rows, m_model.m_nRows);
    // With the single column set in the constructor this changes nothing, as the clamp needs a
    // following entry.
    ClampIdealSizes(m_model.m_cols, m_model.m_nCols);
    CSplitterWndEx::RecalcLayout();
}

bool CFrameSplitter::TrackingAllowed() {
    return m_hooks.fnChatPaneShown ? m_hooks.fnChatPaneShown() : ShellPort()->ChatPaneShown();
}

void CFrameSplitter::DrawSplitterPart(wxDC* pDC, ESplitPart part, const wxRect& rc) {
    if (!pDC) return CSplitterWndEx::DrawSplitterPart(pDC, part, rc);
    if (part != ESplitPart::Bar) return DrawSplitterBar(*pDC, int(part), rc);
    // The frame's skinned border continues the bar at its height in the frame.
    wxWindow* pFrame = wxGetTopLevelParent(this);
    // The border works in the frame's client coordinates, so the bar's top is converted through
    // screen coordinates. This holds at any nesting depth.
    const int32_t nTop =
        pFrame ? pFrame->ScreenToClient(ClientToScreen(rc.GetTopLeft())).y : rc.y;
    const int32_t nEntry = m_hooks.fnChatEntryHeight ? m_hooks.fnChatEntryHeight() : 0;
    // The offset is set before fnRepaintBorder runs, so the border is drawn to match the bar's
    // present place. A bar top of 400 and an entry height of 24 give 400 + 24 + 15 = 439.
    if (m_hooks.fnSetBorderBand) m_hooks.fnSetBorderBand(BorderBandOffset(nTop, nEntry));
    DrawSplitterBar(*pDC, int(part), rc);
    if (m_hooks.fnRepaintBorder) m_hooks.fnRepaintBorder();
}
