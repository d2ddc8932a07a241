/*
 * Shows web pages in a skinned modeless window that serves either an HTML dialog or a cooperation
 * record, told apart by whether m_pDlg or m_hCoopWindow is set. Both openers build the window and
 * then create and show it, and OnInitDialog makes the browser before the first navigation. Page
 * messages go from the view's script handler through OnPageMessage to a record or to the current
 * dialog. The window owns itself, so outside holders reach it through a shared link that its
 * destructor clears.
 */
#include "net/HtmlDlgWnd_ui.h"

#include <wx/webview.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/shell/HtmlExternal.h"
#include "net/coop/CoopWindow.h"
#include "net/coop/HtmlPage.h"
#include "platform/text/Text1252.h"
#include "platform/web/WebEngine_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"

namespace {

wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}

// The record owns its view; the window owns itself. The view reaches the window while it lives.
class CCoopHtmlView : public CCoopWindowView {
public:
    explicit CCoopHtmlView(const CCoopViewRequest& request) : m_request(request) {}
    ~CCoopHtmlView() override { Destroy(); }

    bool Open(const std::string& strTitle, const std::string& strUrl, int32_t nWidth,
              int32_t nHeight) override {
        CHtmlDlgWnd* pWnd = CHtmlDlgWnd::OpenForCoop(m_request, strTitle, strUrl, nWidth, nHeight);
        if (!pWnd) return false;
        m_pLink = pWnd->Link();
        return true;
    }
    bool Exec(const std::string& strText) override {
        // The link can outlive the window. A null inside it means that the window is gone, and the
        // call then answers false.
        CHtmlDlgWnd* pWnd = m_pLink ? *m_pLink : nullptr;
        return pWnd && pWnd->ExecScript(strText) == 1;
    }
    void Destroy() override {
        // The pointer is taken and the link dropped before the window is destroyed, so a second
        // call, such as the destructor's after an explicit Destroy, does nothing.
        CHtmlDlgWnd* pWnd = m_pLink ? *m_pLink : nullptr;
        m_pLink.reset();
        if (pWnd) pWnd->DestroyNow();
    }

private:
    CCoopViewRequest m_request;
    std::shared_ptr<CHtmlDlgWnd*> m_pLink;
};

}  // namespace

CHtmlDlgWnd::CHtmlDlgWnd(std::shared_ptr<CTROLMHtmlDlg> pDlg, const CHtmlDlgWndSpec& spec)
    : CveltoDialog(kHtmlDlgTemplate, nullptr), m_spec(spec), m_pDlg(std::move(pDlg)) {
    BindEvents();
}

CHtmlDlgWnd::CHtmlDlgWnd(const CCoopViewRequest& request, const CHtmlDlgWndSpec& spec)
    : CveltoDialog(kHtmlDlgTemplate, nullptr),
      m_spec(spec),
      m_hCoopWindow(request.hWindow),
      m_bHostPage(request.bHostRequested) {
    BindEvents();
}

void CHtmlDlgWnd::BindEvents() {
    // Holders share this one cell instead of copying the window's address, so clearing it once in
    // the destructor reaches all of them.
    m_pLink = std::make_shared<CHtmlDlgWnd*>(this);
    Bind(wxEVT_BUTTON, &CHtmlDlgWnd::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_SIZE, &CHtmlDlgWnd::OnSized, this);
}

CHtmlDlgWnd::~CHtmlDlgWnd() {
    *m_pLink = nullptr;
    // Covers a window that goes without DestroyNow. After DestroyNow the members are already empty
    // and the dialog is not told twice.
    Detach();
}

bool CHtmlDlgWnd::CreateAndShow() {
    if (!Create()) {
        // Dialog and handle are dropped before Destroy, so the destructor's Detach finds no dialog
        // and does not report WindowGone for a window that failed to open.
        m_pDlg.reset();
        m_hCoopWindow = 0;
        Destroy();
        return false;
    }
    Show();
    return true;
}

CHtmlDlgWnd* CHtmlDlgWnd::OpenForDialog(const std::shared_ptr<CTROLMHtmlDlg>& pDlg,
                                        const CHtmlDlgWndSpec& spec) {
    // The window owns itself from here on: wx deletes it once it is destroyed.
    auto* pWnd = new CHtmlDlgWnd(pDlg, spec);
    return pWnd->CreateAndShow() ? pWnd : nullptr;
}

CHtmlDlgWnd* CHtmlDlgWnd::OpenForCoop(const CCoopViewRequest& request, const std::string& strTitle,
                                      const std::string& strUrl, int32_t nWidth, int32_t nHeight) {
    CHtmlDlgWndSpec spec;
    spec.m_strTitle = strTitle;
    // An empty address leaves m_address unset, and OnInitDialog then neither maps a page nor
    // navigates.
    if (!strUrl.empty()) spec.m_address = strUrl;
    spec.m_nWidth = nWidth;
    spec.m_nHeight = nHeight;
    auto* pWnd = new CHtmlDlgWnd(request, spec);
    return pWnd->CreateAndShow() ? pWnd : nullptr;
}

void CHtmlDlgWnd::Detach() {
    m_hCoopWindow = 0;
    // The member is emptied before the call, so a Detach reached again from WindowGone finds
    // nothing to do. The local pointer keeps the dialog alive until the call returns.
    if (std::shared_ptr<CTROLMHtmlDlg> pDlg = std::exchange(m_pDlg, nullptr)) pDlg->WindowGone();
}

void CHtmlDlgWnd::MakeBrowser() {
    wxWindow* pClient = Client();
    if (!pClient) return;
    m_pBrowser =
        platform::NewWebView(pClient, kHtmlDlgBrowser, wxPoint(0, 0), pClient->GetClientSize());
    if (!m_pBrowser) return;
    m_pBrowser->EnableContextMenu(false);
    // The script is added only when its message handler was accepted. Injected at document start,
    // it is in place before the page's own scripts run.
    if (m_pBrowser->AddScriptMessageHandler(kExternalHandler))
        m_pBrowser->AddUserScript(kExternalUserScript, wxWEBVIEW_INJECT_AT_DOCUMENT_START);
    using platform::EWebViewEvent;
    using platform::WebViewEventType;
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::ScriptMessage), &CHtmlDlgWnd::OnScriptMessage,
                     this);
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::Loaded), &CHtmlDlgWnd::OnLoaded, this);
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::Navigating), &CHtmlDlgWnd::OnNavigating, this);
    pClient->Bind(wxEVT_SIZE, &CHtmlDlgWnd::OnClientSized, this);
}

bool CHtmlDlgWnd::OnInitDialog() {
    // The flag is set before any set-up step, so a repeated call, even one made during set-up,
    // does not build a second browser.
    if (m_bSetUp) return true;
    m_bSetUp = true;
    CveltoDialog::OnInitDialog();
    SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    // -1 keeps what the template gave.
    if (m_spec.m_nLeft != -1) Move(m_spec.m_nLeft, m_spec.m_nTop);
    Resize(m_spec.m_nWidth, m_spec.m_nHeight);
    SetCaption(m_spec.m_strTitle);
    MakeBrowser();
    // The page is mapped to its record before it is loaded, because OnLoaded and OnPageMessage
    // find the record by the page's key.
    if (m_hCoopWindow && m_spec.m_address)
        CoopPageMapSet(PageStemKey(*m_spec.m_address), m_hCoopWindow);
    if (m_spec.m_address) Navigate(m_spec.m_address->c_str());
    if (m_pDlg) m_pDlg->SetWindow(this);
    return true;
}

void CHtmlDlgWnd::SetCaption(const std::string& strTitle) {
    SetTitle(wxString::From8BitData(strTitle.c_str()));
    Refresh(true);
    Update();
}

int32_t CHtmlDlgWnd::Navigate(const char* pszAddress) {
    std::string strUrl;
    // For a host's page a null address is refused here and HostPageUrl forms the rest. For other
    // pages HtmlNavigateUrl judges the address, and its nonzero result goes back to the caller
    // with nothing loaded.
    if (m_bHostPage) {
        if (!pszAddress) return kResultInvalidArg;
        strUrl = HostPageUrl(pszAddress);
    } else if (int32_t nResult = HtmlNavigateUrl(pszAddress, strUrl); nResult != 0) {
        return nResult;
    }
    if (m_pBrowser) m_pBrowser->LoadURL(ToWx(strUrl));
    return 0;
}

void CHtmlDlgWnd::PlaceTopmost(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    SetWindowStyleFlag(GetWindowStyleFlag() | wxSTAY_ON_TOP);
    Move(x, y);
    Resize(cx, cy);
    Raise();
}

// A skinned dialog has no resizing border, and GTK then takes a new size only as the client
// size: the outer size asked for less what the window adds around its client area.
void CHtmlDlgWnd::Resize(int32_t cx, int32_t cy) {
    const wxSize now = GetSize();
    // With an outer size of 400 by 300 and a client area of 390 by 270 the frame is 10 by 30.
    // Asking for 500 by -1 then sets a client size of 490 by 270, which keeps the height.
    const wxSize frame = now - GetClientSize();
    const int nWidth = cx == -1 ? now.x : cx;
    const int nHeight = cy == -1 ? now.y : cy;
    SetClientSize(std::max(0, nWidth - frame.x), std::max(0, nHeight - frame.y));
    NcArea().LayoutContent();
}

void CHtmlDlgWnd::DestroyNow() {
    // The dialog is told while the window still exists. wx puts off deleting a top-level window,
    // so this may be called from the window's own event handlers.
    Detach();
    Hide();
    Destroy();
}

int32_t CHtmlDlgWnd::ExecScript(const std::string& strText) {
    Raise();
    if (m_pBrowser) m_pBrowser->RunScript(ToWx(strText));
    // The answer is 1 with or without a browser, so the Exec of a cooperation view fails only when
    // its window is gone.
    return 1;
}

void CHtmlDlgWnd::OnPageMessage(const std::vector<std::string>& texts) {
    // Two texts are a page address and a command for the record mapped to that page. The message
    // is dropped when no record has the key.
    if (texts.size() == 2) {
        if (std::shared_ptr<CCoopWindow> pRecord = CoopPageMapFind(PageStemKey(texts[0])))
            CoopWindowOnCommand(pRecord->Handle(), texts[1]);
        return;
    }
    // A cooperation page's one text would reach a dialog of this program's own scripts.
    if (texts.size() != 1 || !m_pDlg) return;
    if (std::shared_ptr<CTROLMHtmlDlg> pCurrent = CurrentHtmlDlg()) pCurrent->CallByName(texts[0]);
}

bool CHtmlDlgWnd::ConfirmClose() {
    // A cooperation record decides for its own window. A window with neither record nor dialog may
    // close at once.
    if (m_hCoopWindow) return CoopWindowConfirmClose(m_hCoopWindow);
    if (!m_pDlg) return true;
    // The soul may close the dialog itself while it is asked.
    std::shared_ptr<CTROLMHtmlDlg> pDlg = m_pDlg;
    return pDlg->AllowsClose();
}

void CHtmlDlgWnd::OnScriptMessage(wxWebViewEvent& event) {
    std::optional<std::vector<std::string>> texts =
        ReadExternalMessage(event.GetString().utf8_string());
    if (!texts) {
        DebugLogText("W HtmlDlg page message refused\n");
        return;
    }
    OnPageMessage(*texts);
}

// A cooperation page reports once, after its first document, that it is ready.
void CHtmlDlgWnd::OnLoaded(wxWebViewEvent& event) {
    if (!m_hCoopWindow) return;
    const std::string strUrl = platform::Utf8ToAnsi(event.GetURL().utf8_string());
    std::shared_ptr<CCoopWindow> pRecord = CoopPageMapFind(PageStemKey(strUrl));
    // The record is found by the address of the page that loaded, so a page that is not in the map
    // reports nothing.
    if (pRecord && !pRecord->m_bReadySent) CoopWindowOnCommand(pRecord->Handle(), "_R");
}

void CHtmlDlgWnd::OnNavigating(wxWebViewEvent& event) {
    if (!m_bHostPage) return;
    const std::string strUrl = event.GetURL().utf8_string();
    // Navigate checks only the addresses the program passes in. This check also meets the links
    // followed inside the page, and the veto keeps the present page.
    if (IsHostPageUrlAllowed(strUrl)) return;
    DebugLogF("W HtmlDlg host page refused %.200s\n", strUrl.c_str());
    event.Veto();
}

void CHtmlDlgWnd::OnCancel(wxCommandEvent&) {
    if (!ConfirmClose()) return;
    DestroyNow();
}

void CHtmlDlgWnd::OnSized(wxSizeEvent& event) {
    // Skip lets the dialog's other size handling run too; without it the event would end here.
    event.Skip();
    if (m_pDlg) Raise();
}

void CHtmlDlgWnd::OnClientSized(wxSizeEvent& event) {
    event.Skip();
    // The browser gets its size by hand and would keep the old one if it did not follow the client
    // area.
    if (m_pBrowser && Client()) m_pBrowser->SetSize(Client()->GetClientSize());
}

IHtmlDlgWnd* MakeHtmlDlgWnd(const std::shared_ptr<CTROLMHtmlDlg>& pDlg,
                            const CHtmlDlgWndSpec& spec) {
    return CHtmlDlgWnd::OpenForDialog(pDlg, spec);
}

std::unique_ptr<CCoopWindowView> MakeCoopHtmlView(const CCoopViewRequest& request) {
    return std::make_unique<CCoopHtmlView>(request);
}
