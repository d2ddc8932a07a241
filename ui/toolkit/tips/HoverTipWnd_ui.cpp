/*
 * Passes mouse movements to m_track, which decides when the one-shot timer starts anew; when the
 * timer fires, a tip popup opens at the pointer's last point. Leaving the control, its destroy
 * event and the destructor each stop the timer and close the tip.
 */
#include "ui/toolkit/tips/HoverTipWnd_ui.h"

wxIMPLEMENT_DYNAMIC_CLASS(CHoverTipWnd, CSkinButton);

wxBEGIN_EVENT_TABLE(CHoverTipWnd, CSkinButton)
    EVT_MOTION(CHoverTipWnd::OnMotion)
    EVT_LEAVE_WINDOW(CHoverTipWnd::OnLeave)
    EVT_TIMER(wxID_ANY, CHoverTipWnd::OnHoverTimer)
    EVT_WINDOW_DESTROY(CHoverTipWnd::OnDestroy)
wxEND_EVENT_TABLE()

void CHoverTipWnd::Init() { m_timer.SetOwner(this); }

CHoverTipWnd::~CHoverTipWnd() {
    m_timer.Stop();
    CloseTip();
}

void CHoverTipWnd::Render(wxDC& dc) {
    if (GetId() == kSilentHoverControl) return;
    CSkinButton::Render(dc);
}

// The weak reference turns null if the popup was destroyed elsewhere, so it is not destroyed
// twice.
void CHoverTipWnd::CloseTip() {
    if (m_pTip) m_pTip->Destroy();
    m_pTip = nullptr;
}

void CHoverTipWnd::OnMotion(wxMouseEvent& event) {
    wxPoint pt = event.GetPosition();
    // StartOnce on a running timer restarts the full wait.
    if (m_track.Move({pt.x, pt.y}, !m_strTip.empty())) m_timer.StartOnce(CHoverTrack::kHoverMs);
    event.Skip();
}

void CHoverTipWnd::OnLeave(wxMouseEvent& event) {
    m_track.Leave();
    m_timer.Stop();
    CloseTip();
    event.Skip();
}

void CHoverTipWnd::OnHoverTimer(wxTimerEvent&) {
    CPointL pt;
    if (!m_track.Hover(pt)) return;
    // At most one tip is open: the old one goes before the next is made.
    CloseTip();
    wxPoint ptScreen = ClientToScreen(wxPoint(pt.x, pt.y));
    auto* pTip = new CToolTipWnd;
    pTip->SetText(m_strTip);
    if (!pTip->ShowAt(ptScreen.x, ptScreen.y)) {
        pTip->Destroy();
        return;
    }
    m_pTip = pTip;
}

void CHoverTipWnd::OnDestroy(wxWindowDestroyEvent& event) {
    // Destroy events of child windows travel up to here as well; only the control's own one
    // counts.
    if (event.GetWindow() == this) {
        m_track.Leave();
        m_timer.Stop();
        CloseTip();
    }
    event.Skip();
}
