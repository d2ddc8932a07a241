/*
 * Switches one pane between the room view and the HTML view, giving orders through
 * IMainViewWindows and reading the program's state through IMainViewServices. SetMode makes the
 * whole change with room painting suppressed, while OnSize and OnMove place the current mode's
 * view again. The scope picture is a global that outlives a switch: SetMode makes it only when
 * there is none.
 */
#include "app/html/MainView.h"

#include "base/ports/ShellPort.h"

namespace {

CMainView* g_pMainView = nullptr;
DIBHandle g_hScope;

}  // namespace

// A client area of 0, 0, 800, 600 gives -2, -2, 802, 602.
CViewRect RoomViewRect(const CViewRect& client) {
    return {client.nLeft - 2, client.nTop - 2, client.nRight + 2, client.nBottom + 2};
}

DIBHandle& ScopePicture() { return g_hScope; }
void DiscardScopePicture() { DIBFree(g_hScope); }

CMainView::CMainView(IMainViewWindows& windows, IMainViewServices& services)
    : m_windows(windows), m_services(services) {
    g_pMainView = this;
}

CMainView::~CMainView() {
    // Only the registered view clears the pointer, so destroying an older one leaves a newer one
    // in place.
    if (g_pMainView == this) g_pMainView = nullptr;
}

CMainView* CMainView::Get() { return g_pMainView; }

int32_t CMainView::ScopeWidth() { return m_services.ScopeWidth(); }
// A width of 150 gives 112.5, cut to 112.
int32_t CMainView::ScopeHeight() { return int32_t(double(ScopeWidth()) * 0.75); }

void CMainView::OnCreate() {
    m_nMode = kViewModeRoom;
    m_windows.PlaceRoomView(RoomViewRect(m_windows.ClientRect()));
    m_windows.ShowRoomView(true);
    m_windows.ShowHtmlView(false);
}

void CMainView::PlaceCurrent(const CViewRect& client) {
    if (m_nMode != kViewModeBrowser) {
        m_windows.PlaceRoomView(RoomViewRect(client));
        return;
    }
    m_windows.PlaceHtmlView(client);
}

void CMainView::OnSize() {
    PlaceCurrent(m_windows.ClientRect());
    // In browser mode the hidden room view keeps the scope's size, whatever size the pane takes.
    if (m_nMode == kViewModeBrowser) m_windows.RoomViewSized(ScopeWidth(), ScopeHeight());
}

void CMainView::OnMove() { PlaceCurrent(m_windows.ClientRect()); }

int CMainView::SetMode(int32_t nMode) {
    const CViewRect client = m_windows.ClientRect();
    // Nothing is painted while the views change places.
    const bool bNoPaint = m_windows.RoomNoPaint();
    // The earlier state is put back at the end, so a suppression that was already on outlasts the
    // switch.
    m_windows.SetRoomNoPaint(true);
    m_nMode = nMode != 0 ? kViewModeRoom : kViewModeBrowser;
    m_windows.ShowScope(false);
    if (m_nMode == kViewModeRoom) {
        m_windows.SetRoomFixedMode(m_services.FixedModeSetting());
        m_windows.ShowHtmlView(false);
        m_windows.PlaceRoomView(RoomViewRect(client));
        m_windows.ShowRoomView(true);
    } else {
        m_services.DeleteAllBalloons();
        m_windows.SetRoomFixedMode(false);
        m_windows.HideRoomScrollBars();
        if (!ScopePicture() && m_services.CanRenderScope()) {
            ScopePicture() = DIBCreate(ScopeWidth(), ScopeHeight(), 16);
            // A picture that could not be rendered is dropped at once, so the next switch to the
            // browser tries again.
            if (ScopePicture() && !m_services.RenderScope(ScopePicture())) DiscardScopePicture();
        }
        m_windows.SizeRoomView(ScopeWidth(), ScopeHeight());
        m_windows.ShowRoomView(false);
        m_windows.PlaceHtmlView(client);
        m_windows.ShowHtmlView(true);
    }
    m_windows.ShowScope(true);
    if (m_nMode == kViewModeBrowser) m_windows.RoomViewSized(ScopeWidth(), ScopeHeight());
    m_windows.SetRoomNoPaint(bNoPaint);
    return 1;
}
