/*
 * Shows the transfer monitor: a frame with one scrolling view that draws the own circle and the
 * peers around it, and opens progress windows from a peer's menu. Job notices arrive through
 * PostNotice, which queues a task for the main thread; the task finds the view through g_pFrame,
 * and the view updates its model, lays it out and repaints. g_pFrame is set while the frame is
 * built and cleared before it is destroyed, so late tasks find null. The reference taken for an
 * added job ends up in an item or is released on the spot.
 */
#include "net/XferMon_ui.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/settings/WndPlacement_ui.h"
#include "base/text/FontText_ui.h"
#include "base/text/TextTools.h"
#include "platform/text/Text1252.h"
#include "platform/threads/TaskQueue.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"
#include "spaces/User.h"
#include "ui/toolkit/dialogs/ModalDlg.h"
#include "ui/toolkit/dialogs/ScrollCode_ui.h"
#include "ui/toolkit/style/DialogBackground_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

constexpr int32_t kFrameX = 100;
constexpr int32_t kFrameY = 100;
constexpr int32_t kFrameWidth = 400;
constexpr int32_t kFrameHeight = 500;
constexpr double kArrowLength = 7.0;
constexpr double kArrowHalfWidth = 2.5;

// Null means no monitor is open. PostNotice may run on a transfer thread, so it reads this only
// inside the queued task.
CXferMonFrame* g_pFrame = nullptr;

// The program's strings are 8-bit text; FromUTF8 would reject characters above 127 that had not
// been converted first.
wxString ToWx(std::string_view text) { return wxString::FromUTF8(platform::AnsiToUtf8(text)); }

wxColour Colour(EStyleColor n) { return StyleWxColour(StyleColor(n)); }

void UseFont(wxDC& dc, const wxFont& font) { dc.SetFont(font.IsOk() ? font : *wxNORMAL_FONT); }

// The text centred in the 100 by 100 square around the point; its rectangle.
CXferMonRect DrawCentred(wxDC& dc, const std::string& strText, int32_t x, int32_t y) {
    const wxString text = ToWx(strText);
    const wxSize size = dc.GetTextExtent(text);
    const int32_t nLeft = x - size.x / 2;
    const int32_t nTop = y - size.y / 2;
    wxDCClipper clip(dc, wxRect(x - kXferMonHalfSize, y - kXferMonHalfSize, 2 * kXferMonHalfSize,
                                2 * kXferMonHalfSize));
    dc.DrawText(text, nLeft, nTop);
    // The rectangle is cut to the same square as the drawing, so hidden parts of a long name take
    // no clicks: a text 160 wide at x 125 would span 45 to 205, but 75 to 175 is returned.
    return {std::max(nLeft, x - kXferMonHalfSize), std::max(nTop, y - kXferMonHalfSize),
            std::min(nLeft + size.x, x + kXferMonHalfSize),
            std::min(nTop + size.y, y + kXferMonHalfSize)};
}

// How far from its centre, along the unit direction, a node's outline lies.
double EdgeDistance(bool bCircle, double ux, double uy) {
    if (bCircle) return kXferMonHalfSize;
    // The ray leaves the square through the side its larger component points at: 50 along an axis,
    // about 70.7 on a diagonal. A unit direction never has both components zero, so the division
    // holds.
    return kXferMonHalfSize / std::max(std::abs(ux), std::abs(uy));
}

// A filled head whose point is at tip, pointing along the unit direction.
void DrawArrowHead(wxDC& dc, double tipX, double tipY, double ux, double uy) {
    // The two rear corners lie off the base along the perpendicular (-uy, ux). For a tip at (100,
    // 100) pointing right the base is at x 93, and the corners round to (93, 103) and (93, 98).
    const double baseX = tipX - ux * kArrowLength;
    const double baseY = tipY - uy * kArrowLength;
    const wxPoint points[3] = {wxPoint(int(std::lround(tipX)), int(std::lround(tipY))),
                               wxPoint(int(std::lround(baseX - uy * kArrowHalfWidth)),
                                       int(std::lround(baseY + ux * kArrowHalfWidth))),
                               wxPoint(int(std::lround(baseX + uy * kArrowHalfWidth)),
                                       int(std::lround(baseY - ux * kArrowHalfWidth)))};
    dc.DrawPolygon(3, points);
}

void PostNotice(uint32_t nMessage, const CXferNotice& notice) {
    // The item's reference is taken here, while the sender still holds the job.
    if (nMessage == kMsgXferJobAdded) notice.pJob->m_nRefs.fetch_add(1);
    // The notice is captured by copy because the sender's own may be gone when the task runs. The
    // added job's reference has one end on each path: the view takes it, the task releases it when
    // there is no view, or the code below releases it when posting fails.
    auto task = [nMessage, notice] {
        CXferMonView* pView = g_pFrame ? g_pFrame->View() : nullptr;
        if (!pView) {
            if (nMessage == kMsgXferJobAdded) ReleaseXferMonJob(notice.pJob, notice.nKind);
            return;
        }
        if (nMessage == kMsgXferJobAdded)
            pView->JobAdded(notice);
        else
            pView->JobRemoved(notice);
    };
    // Posted, not sent: a transfer thread never waits for the main thread, which may be joining
    // it at the exit.
    if (!platform::MainQueue().Post(task, nMessage) && nMessage == kMsgXferJobAdded)
        ReleaseXferMonJob(notice.pJob, notice.nKind);
}

}  // namespace

// ---- the view ----

CXferMonView::CXferMonView(wxWindow* pParent)
    : wxWindow(pParent, wxID_ANY, wxDefaultPosition, pParent->GetClientSize(),
               wxHSCROLL | wxVSCROLL | wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE) {
    // The buffered paint DC needs this style; it also stops a separate background erase, which
    // would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CXferMonView::OnPaint, this);
    Bind(wxEVT_SIZE, &CXferMonView::OnSize, this);
    Bind(wxEVT_LEFT_UP, &CXferMonView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CXferMonView::OnMotion, this);
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP,
          wxEVT_SCROLLWIN_LINEDOWN, wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN,
          wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CXferMonView::OnScroll, this);
    // The model is filled before Relayout, which ends in Update and may paint at once.
    m_model.Fill();
    Relayout();
}

// The search goes by job address through all nodes, not by name, since Fill and the notice each
// bring their own key and the two need not agree.
void CXferMonView::JobAdded(const CXferNotice& notice) {
    for (const auto& pNode : m_model.Nodes()) {
        for (const auto& pItem : pNode->m_items) {
            if (pItem->m_pJob != notice.pJob) continue;
            // Shown already (the fill found it): the notice's reference is not needed.
            ReleaseXferMonJob(notice.pJob, notice.nKind);
            return;
        }
    }
    m_model.AddItem(notice.strKey, notice.strItem, notice.pJob, notice.nKind);
    Relayout();
}

void CXferMonView::JobRemoved(const CXferNotice& notice) {
    // Removing an item also closes its progress window. A notice for a job not shown here changes
    // nothing, so the repaint is skipped.
    if (m_model.RemoveItem(notice)) Relayout();
}

void CXferMonView::Relayout() {
    const wxSize client = GetClientSize();
    const CXferMonLayout layout = m_model.Layout(client.x, client.y);
    // With a thumb of 1 the last position is the range less 1, hence the added 1: a canvas of 250
    // gives range 251 and positions 0 to 250. A range of 0 removes the bar.
    if (layout.bHorzBar)
        SetScrollbar(wxHORIZONTAL, layout.nScrollX, 1, layout.nCanvasWidth + 1);
    else
        SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    if (layout.bVertBar)
        SetScrollbar(wxVERTICAL, layout.nScrollY, 1, layout.nCanvasHeight + 1);
    else
        SetScrollbar(wxVERTICAL, 0, 0, 0);
    // No erase is needed, as OnPaint covers the whole client area. Update paints now, so the hit
    // rectangles match the new positions before the next mouse event.
    Refresh(false);
    Update();
}

void CXferMonView::ScrollBy(int nOrient, int nCode, int32_t nThumb) {
    const bool bHorz = nOrient == wxHORIZONTAL;
    // A reference into the model, so the assignment below moves the offset OnPaint reads. Node
    // positions are canvas coordinates and do not change, so no new layout is needed.
    int32_t& nPos = bHorz ? m_model.m_nScrollX : m_model.m_nScrollY;
    nPos = XferMonScroll(nCode, nThumb, nPos,
                         bHorz ? m_model.m_nCanvasWidth : m_model.m_nCanvasHeight);
    SetScrollPos(nOrient, nPos);
    Refresh(false);
    Update();
}

void CXferMonView::OnScroll(wxScrollWinEvent& event) {
    // The event's position matters for the thumb events only; the other codes step from the
    // model's own offset.
    ScrollBy(event.GetOrientation(), ScrollCodeOf(event), event.GetPosition());
}

void CXferMonView::OnSize(wxSizeEvent& event) {
    Relayout();
    event.Skip();
}

void CXferMonView::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    try {
        const wxSize client = GetClientSize();
        // Canvas coordinates less these offsets give client coordinates; all drawing below uses
        // the latter.
        const int32_t sx = m_model.m_nScrollX;
        const int32_t sy = m_model.m_nScrollY;
        PaintStyleBackgroundAt(dc, wxRect(client), wxPoint(0, 0), StyleSwitch(SS_TILEXFERMON),
                               SC_XMBACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxColour line = Colour(SC_XMLINES);
        dc.SetPen(wxPen(line, 1));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetTextForeground(Colour(SC_XMHOUSE));

        // The own circle sits in the middle of the canvas: 125 - (-75) is 200, the middle of a
        // client 400 wide.
        const int32_t ox = m_model.m_nCanvasWidth / 2 - sx;
        const int32_t oy = m_model.m_nCanvasHeight / 2 - sy;
        UseFont(dc, CreateFontFromSetting("SmallerFont", "Arial,*10"));
        dc.DrawCircle(ox, oy, kXferMonHalfSize);
        DrawCentred(dc, ActiveUser().m_strName, ox, oy);

        UseFont(dc, StyleWxFont(SF_XFERMON));
        for (const auto& pNode : m_model.Nodes()) {
            XferMonNode& node = *pNode;
            const int32_t x = node.m_nX - sx;
            const int32_t y = node.m_nY - sy;
            const bool bCircle = (node.m_nKind & kXferKindUser) != 0;
            // Set again for each node, because the arrow heads of the one before leave a filled
            // brush that would paint over this outline.
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            if (bCircle)
                dc.DrawCircle(x, y, kXferMonHalfSize);
            else
                dc.DrawRectangle(x - kXferMonHalfSize, y - kXferMonHalfSize, 2 * kXferMonHalfSize,
                                 2 * kXferMonHalfSize);
            // Stored in client coordinates with the scrolling already applied, so NodeAt can take
            // mouse positions as they come. It holds until the next scroll or layout, and both
            // repaint.
            node.m_rcHit = DrawCentred(dc, node.m_strName, x, y);
            const double dx = x - ox;
            const double dy = y - oy;
            const double dLength = std::hypot(dx, dy);
            // A node exactly on the own centre has no direction, and dividing by its length would
            // fail.
            if (dLength <= 0) continue;
            const double ux = dx / dLength;
            const double uy = dy / dLength;
            const double dFrom = kXferMonHalfSize;
            const double dTo = dLength - EdgeDistance(bCircle, ux, uy);
            // Distances run from the own centre. A circle 150 away gives dTo 100, so the line
            // covers 50 to 100; at 100 away dTo is 50, the outlines touch, and there is no line or
            // arrow.
            if (dTo <= dFrom) continue;
            const double x0 = ox + ux * dFrom, y0 = oy + uy * dFrom;
            const double x1 = ox + ux * dTo, y1 = oy + uy * dTo;
            dc.DrawLine(int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1)),
                        int(std::lround(y1)));
            dc.SetBrush(wxBrush(line));
            // An outgoing job puts a head at the peer's end, pointing at the peer; an incoming one
            // puts a head at the own end with the direction reversed. A node with both bits gets
            // both.
            if ((node.m_nKind & kXferKindOut) != 0) DrawArrowHead(dc, x1, y1, ux, uy);
            if ((node.m_nKind & kXferKindIn) != 0) DrawArrowHead(dc, x0, y0, -ux, -uy);
        }
    } catch (const std::exception&) {
        // The exception ends here instead of passing into the event loop; whatever was drawn
        // before it stays.
        DebugLogText("C CXferMonView::OnPaint\n");
    }
}

void CXferMonView::OnMotion(wxMouseEvent& event) {
    const bool bOver = m_model.NodeAt(event.GetX(), event.GetY()) != nullptr;
    // The link cursor over a peer.
    SetCursor(wxCursor(bOver ? wxCURSOR_HAND : wxCURSOR_ARROW));
    event.Skip();
}

void CXferMonView::OnLeftUp(wxMouseEvent& event) {
    try {
        XferMonNode* pNode = m_model.NodeAt(event.GetX(), event.GetY());
        if (!pNode) {
            event.Skip();
            return;
        }
        NodeMenu(*pNode, event.GetPosition());
    } catch (const std::exception&) {
        DebugLogText("C XM:LBU\n");
    }
}

void CXferMonView::NodeMenu(XferMonNode& node, const wxPoint& ptClient) {
    CPopupMenuHost* pHost = PopupMenuHost();
    if (!pHost || !pHost->Begin(kMenuSinkFunction, nullptr)) return;
    // The jobs as they are now: notices handled while the menu is up may take items away.
    std::vector<XferJob*> jobs;
    // Commands count from 1, so that 0 can mean nothing was chosen; command n stands for jobs[n -
    // 1].
    uint32_t nCommand = 1;
    for (const auto& pItem : node.m_items) {
        jobs.push_back(pItem->m_pJob);
        pHost->AddItem(pItem->m_strText, nCommand++, false, false);
    }
    const wxPoint screen = ClientToScreen(ptClient);
    const uint32_t nChosen = pHost->TrackAligned(0, screen.x, screen.y);
    if (nChosen == 0 || nChosen > jobs.size()) return;
    // The node and its items may have been destroyed while the menu was up, so node is not touched
    // after tracking. The saved job address is only compared, never followed, to find the item
    // again; a job that has ended gives none.
    XferMonItem* pItem = nullptr;
    for (const auto& pCandidate : m_model.Nodes())
        for (const auto& pEntry : pCandidate->m_items)
            if (pEntry->m_pJob == jobs[nChosen - 1]) pItem = pEntry.get();
    if (!pItem) return;
    try {
        OpenProgressWindow(*pItem);
    } catch (const std::exception&) {
        DebugLogF("C XM:SCM %d, pJob %p\n", int(nChosen), static_cast<void*>(pItem));
    }
}

void CXferMonView::OpenProgressWindow(XferMonItem& item) {
    // An item has at most one progress window; choosing it again raises the open one.
    if (item.m_pProgress) {
        item.m_pProgress->BringToFront();
        return;
    }
    // The window may outlive the item, so it gets a weak pointer to the self pointer. If the item
    // is gone the lock fails; if it is being destroyed the pointer reads null. Otherwise the reset
    // lets a later choice open a new window.
    std::weak_ptr<XferMonItem*> self = item.m_pSelf;
    wxWindow* pOwner = wxGetTopLevelParent(this);
    item.m_pProgress = ShellPort()->OpenXferProgress(
        item.m_nKind, item.m_pJob, static_cast<void*>(pOwner), [self] {
            if (std::shared_ptr<XferMonItem*> p = self.lock(); p && *p) (*p)->m_pProgress.reset();
        });
}

// ---- the frame ----

CXferMonFrame::CXferMonFrame(wxWindow* pOwner, const wxString& title) {
    Create(pOwner, wxID_ANY, title, wxPoint(kFrameX, kFrameY), wxSize(kFrameWidth, kFrameHeight),
           wxCAPTION | wxSYSTEM_MENU | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxCLIP_CHILDREN |
               (pOwner ? wxFRAME_FLOAT_ON_PARENT : 0));
    // Set before the sink goes in, so that tasks queued from then on can find the frame.
    g_pFrame = this;
    // The sink first, then the fill: a job that enters between is shown once (its notice finds
    // it there).
    SetXferNoticeSink(PostNotice);
    m_pView = new CXferMonView(Client());
    Client()->Bind(wxEVT_SIZE, &CXferMonFrame::OnClientSize, this);
    Bind(wxEVT_MOVE, &CXferMonFrame::OnMoveOrSize, this);
    Bind(wxEVT_SIZE, &CXferMonFrame::OnMoveOrSize, this);
    Bind(wxEVT_CLOSE_WINDOW, &CXferMonFrame::OnClose, this);
}

CXferMonFrame::~CXferMonFrame() {
    // Destruction can come after a new monitor was opened, since closing clears g_pFrame at once
    // and Destroy may delete later. The test keeps the old frame from removing the new one's sink.
    if (g_pFrame == this) {
        g_pFrame = nullptr;
        SetXferNoticeSink(nullptr);
    }
    // The view and its items go with the children; every job reference is released there.
}

void CXferMonFrame::Maximize(bool bMaximize) {
    // A request to maximise is ignored; only the way back is passed on.
    if (!bMaximize) CveltoFrameWnd::Maximize(false);
}

void CXferMonFrame::OnClientSize(wxSizeEvent& event) {
    // The new size reaches the view as its own size event, which lays the nodes out again.
    m_pView->SetSize(Client()->GetClientSize());
    event.Skip();
}

void CXferMonFrame::OnMoveOrSize(wxEvent& event) {
    // The placement is saved as it changes, so closing needs no saving step.
    if (m_bSavePlacement) SaveWndPlacement(*this, kXferMonPlacement);
    event.Skip();
}

// The close event is not skipped: the call below destroys the frame itself, along the same path as
// closing it from the program.
void CXferMonFrame::OnClose(wxCloseEvent&) { XferMonToolWndOpenClose(false); }

CXferMonFrame* OpenXferMonitor() {
    // There is at most one monitor; an open one is returned as it is, without being raised.
    if (g_pFrame) return g_pFrame;
    const wxString title = ToWx(LoadResourceString(kIdsXferMonTitle).value_or(""));
    auto* pFrame = new CXferMonFrame(MainSkinFrame(), title);
    pFrame->EnablePlacementSaving();
    // Applied before Show, so the window does not appear at its default place and then jump.
    LoadWndPlacement(*pFrame, kXferMonPlacement, false);
    pFrame->SetTitle(title);
    pFrame->Show();
    return pFrame;
}

CXferMonFrame* XferMonitor() { return g_pFrame; }

bool XferMonToolWndIsOpen() { return g_pFrame != nullptr; }

void XferMonToolWndOpenClose(bool bOpen) {
    if (bOpen) {
        OpenXferMonitor();
        return;
    }
    if (!g_pFrame) return;
    // The local copy is needed because the global is cleared before Destroy. Tasks already queued
    // then find no frame and release their references, and XferMonToolWndIsOpen answers false at
    // once.
    CXferMonFrame* pFrame = g_pFrame;
    // No notices from now on; the items' references go with the view.
    g_pFrame = nullptr;
    SetXferNoticeSink(nullptr);
    pFrame->Destroy();
}

void XferMonToolWndActivate() {
    if (!g_pFrame) return;
    // Raising does not restore a minimised window, so that comes first.
    if (g_pFrame->IsIconized() && !g_pFrame->IsMaximized()) g_pFrame->Iconize(false);
    g_pFrame->Raise();
}
