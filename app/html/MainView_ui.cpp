#include "app/html/MainView_ui.h"

#include <wx/webview.h>

#include "app/frame/ScopeWnd_ui.h"
#include "app/view/TessarandView_ui.h"
#include "base/errors/LogFile.h"

namespace {

wxRect ToWx(const CViewRect& rect) {
    return {rect.nLeft, rect.nTop, rect.nRight - rect.nLeft, rect.nBottom - rect.nTop};
}

}  // namespace

CMainViewWnd::CMainViewWnd(wxWindow* pParent, wxWindowID id)
    : wxWindow(pParent, id, wxDefaultPosition, wxDefaultSize,
               wxFULL_REPAINT_ON_RESIZE | wxCLIP_CHILDREN),
      m_pServices(MakeMainViewServices()) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_pView = std::make_unique<CMainView>(*this, *m_pServices);
    m_pRoom = new CTessarandViewWnd(this);
    m_pRoom->SetId(kRoomViewId);
    m_pRoom->SetName(kRoomViewName);
    CMHtmlView::SetMaker([this] { HtmlView(); });
    m_pView->OnCreate();
    Bind(wxEVT_SIZE, &CMainViewWnd::OnSized, this);
    Bind(wxEVT_MOVE, &CMainViewWnd::OnMoved, this);
    Bind(wxEVT_MENU, &CMainViewWnd::OnSaveAs, this, kMainViewSaveAsCmd);
}

CMainViewWnd::~CMainViewWnd() {
    if (!m_bHtmlTried) CMHtmlView::SetMaker({});
    // The logic goes before its windows, which wx destroys after this.
    m_pView.reset();
    m_pHtml.reset();
}

CMHtmlViewWnd* CMainViewWnd::HtmlView() {
    if (m_bHtmlTried) return m_pHtml.get();
    m_bHtmlTried = true;
    CMHtmlView::SetMaker({});
    m_pHtml = CMHtmlViewWnd::Create(this, MakeHtmlViewServices());
    // Made while the browser is shown already: it takes its place.
    if (m_pHtml && m_pView && m_pView->Mode() == kViewModeBrowser) {
        m_pHtml->Window()->SetSize(GetClientSize());
        m_pHtml->Window()->Show();
    }
    return m_pHtml.get();
}

void CMainViewWnd::OnInitialUpdate() { m_pRoom->InitialUpdate(); }

int CMainViewWnd::SaveAs() {
    if (!m_pHtml) return 0;
    try {
        return m_pHtml->View().SaveAs();
    } catch (...) {
        DebugLogText("C CMainView::SaveAs\n");
        return 0;
    }
}

void CMainViewWnd::OnSaveAs(wxCommandEvent&) { SaveAs(); }

void CMainViewWnd::OnSized(wxSizeEvent& event) {
    event.Skip();
    m_pView->OnSize();
}

void CMainViewWnd::OnMoved(wxMoveEvent& event) {
    event.Skip();
    m_pView->OnMove();
}

CViewRect CMainViewWnd::ClientRect() {
    const wxSize size = GetClientSize();
    return {0, 0, size.x, size.y};
}

void CMainViewWnd::PlaceRoomView(const CViewRect& rect) { m_pRoom->SetSize(ToWx(rect)); }

void CMainViewWnd::SizeRoomView(int32_t cx, int32_t cy) { m_pRoom->SetSize(cx, cy); }

void CMainViewWnd::ShowRoomView(bool bShow) {
    m_pRoom->Show(bShow);
    // Frames drawn while the browser was shown never reached the window: once the switch is
    // done, the room view shows the whole frame again.
    if (bShow) m_pRoom->CallAfter([pRoom = m_pRoom] { pRoom->View().PaintView(true); });
}

void CMainViewWnd::RoomViewSized(int32_t cx, int32_t cy) { m_pRoom->View().OnSize(cx, cy); }

void CMainViewWnd::HideRoomScrollBars() {
    m_pRoom->SetScrollbar(wxHORIZONTAL, 0, 0, 0);
    m_pRoom->SetScrollbar(wxVERTICAL, 0, 0, 0);
}

bool CMainViewWnd::RoomNoPaint() { return m_pRoom->View().NoPaint(); }
void CMainViewWnd::SetRoomNoPaint(bool bOn) { m_pRoom->View().SetNoPaint(bOn); }
void CMainViewWnd::SetRoomFixedMode(bool bOn) { m_pRoom->View().SetFixedMode(bOn, false); }

void CMainViewWnd::PlaceHtmlView(const CViewRect& rect) {
    if (CMHtmlViewWnd* pHtml = HtmlView()) pHtml->Window()->SetSize(ToWx(rect));
}

void CMainViewWnd::ShowHtmlView(bool bShow) {
    // A view not made yet is hidden already.
    if (!bShow && !m_pHtml) return;
    if (CMHtmlViewWnd* pHtml = HtmlView()) pHtml->Window()->Show(bShow);
}

// The sprite panel's scope belongs to the panel, which the main frame makes.
void CMainViewWnd::ShowScope(bool bShow) {
    if (CScopeWnd* pScope = CScopeWnd::Get()) pScope->Show(bShow);
}
