/*
 * Puts the view's logic on a real web view: toolkit events and engine signals become calls on
 * CMHtmlView, and what that asks of IHtmlBrowser becomes calls on the engine. A new window begins
 * by loading a blank page; until that ends, its events are held back from the view and navigation
 * requests queue up, to go out in order afterwards. Snapshots and saving have asynchronous
 * answers, so they run the main loop until these arrive. Since the window may close meanwhile, a
 * shared link, emptied by the destructor, tells waits and callbacks whether it still lives.
 */
#include "app/html/HtmlView_ui.h"

#include <cairo.h>
#include <wx/filedlg.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "app/html/ExternalDispatch.h"
#include "app/html/HtmlWebContext_ui.h"
#include "app/html/MainCaption.h"
#include "app/html/MainView.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/shell/HtmlExternal.h"
#include "platform/text/Text1252.h"
#include "platform/web/WebEngine_ui.h"
#include "spaces/VisitHistory.h"

namespace {

constexpr guint kCreationLoadLimitMs = 10000;

// The view's logic works with ANSI texts, the toolkit and the engine with Unicode; FromWx and ToWx
// convert at the border.
std::string FromWx(const wxString& text) { return platform::Utf8ToAnsi(text.utf8_string()); }
wxString ToWx(const std::string& strAnsi) {
    return wxString::FromUTF8(platform::AnsiToUtf8(strAnsi));
}

// Null for a missing view and also for one without a native backend, so callers test the result
// alone.
WebKitWebView* Native(wxWebView* pView) {
    return pView ? static_cast<WebKitWebView*>(pView->GetNativeBackend()) : nullptr;
}

// The engine's functions; a view exists, so the engine is open.
const platform::CWebKitApi& WebKit() { return *platform::WebKit(); }

// Runs the main loop until the engine's answer came. The loop may close the window that waits
// (the user or the session's end): false then, and the caller touches nothing of it. The link
// is a copy: the window's own goes with it.
template <typename Done>
bool WaitFor(std::shared_ptr<CMHtmlViewWnd*> pLink, Done fnDone) {
    // A null context is fine here: GLib takes it as the default one. TRUE lets the iteration sleep
    // until something happens, so the wait doesn't spin. The link is tested before fnDone, which
    // may therefore read the window's members.
    GMainContext* pContext = g_main_context_get_thread_default();
    while (*pLink && !fnDone()) g_main_context_iteration(pContext, TRUE);
    // True means both that the window lives and that fnDone held, as the loop has no other way
    // out.
    return *pLink != nullptr;
}

class CHtmlViewServices : public IHtmlViewServices {
public:
    void Trace(const std::string& strLine) override { DebugLogText(strLine.c_str()); }
    void SetAddressBox(const std::string& strUrl) override {
        // A hook the frame has not installed makes this call do nothing.
        if (HtmlFrameHooks().m_fnSetAddressBox) HtmlFrameHooks().m_fnSetAddressBox(strUrl);
    }
    // The address also stands in as the title, until OnDocumentComplete or OnTitleChange brings
    // the page's own.
    void AddVisit(const std::string& strUrl) override { ::AddVisit(strUrl, strUrl); }
    void ChgLastVisitTitle(const std::string& strUrl, const std::string& strTitle) override {
        ::ChgLastVisitTitle(strUrl, strTitle);
    }
    void SetStatusText(const std::string& strText) override { ShellPort()->SetStatusText(strText); }
    bool HasFrameBar() override {
        // Both hooks are required, because ShowProgress and SetProgress call theirs untested and
        // an empty std::function throws. Callers ask here first, as OnProgressChange does.
        return HtmlFrameHooks().m_fnShowProgress && HtmlFrameHooks().m_fnSetProgress;
    }
    void ShowProgress(bool bShow) override { HtmlFrameHooks().m_fnShowProgress(bShow); }
    void SetProgress(int32_t nProgress, int32_t nMax) override {
        HtmlFrameHooks().m_fnSetProgress(nProgress, nMax);
    }
    void ShowBusyAnimation(bool bOn) override {
        if (HtmlFrameHooks().m_fnShowBusyAnimation) HtmlFrameHooks().m_fnShowBusyAnimation(bOn);
    }
    void UpdateMainCaption() override { ::UpdateMainCaption(); }
};

// A post of a page's top frame, from the program's web-process extension with the address of
// the frame that posted. Only the pages the external object serves reach it, and only while
// the view shows them: a message without that address, or with another, does nothing.
gboolean OnExternalMessage(WebKitWebView*, WebKitUserMessage* pMessage, gpointer pData) {
    const platform::CWebKitApi& api = WebKit();
    const char* pszName = api.user_message_get_name(pMessage);
    // FALSE leaves a message of another name to other handlers. From here on the message is ours:
    // TRUE ends its handling even when it is refused.
    if (!pszName || std::string(pszName) != kExternalMessage) return FALSE;
    CExternalDispatch* pDispatch = CExternalDispatch::Get();
    GVariant* pParams = api.user_message_get_parameters(pMessage);
    if (!pDispatch) return TRUE;
    const char* pszFrame = nullptr;
    const char* pszText = nullptr;
    // The type is tested first because g_variant_get requires a matching format. "&s" lends
    // pointers into the variant, so they must not be freed or kept beyond the message.
    if (pParams && g_variant_is_of_type(pParams, G_VARIANT_TYPE("(ss)")))
        g_variant_get(pParams, "(&s&s)", &pszFrame, &pszText);
    const std::string strShown = static_cast<wxWebView*>(pData)->GetCurrentURL().utf8_string();
    if (!pszFrame || !pszText || !ExternalAllowedFor(pszFrame) || !ExternalAllowedFor(strShown)) {
        DebugLogText("W HtmlView page message refused\n");
        return TRUE;
    }
    // No value means the text could not be read as a call; an empty list would be a different
    // answer.
    std::optional<std::vector<std::string>> texts = ReadExternalMessage(pszText);
    if (!texts) {
        DebugLogText("W HtmlView page message refused\n");
        return TRUE;
    }
    pDispatch->Invoke(*texts);
    return TRUE;
}

void OnMouseTarget(WebKitWebView*, WebKitHitTestResult* pHit, guint, gpointer pData) {
    auto* pLink = static_cast<std::shared_ptr<CMHtmlViewWnd*>*>(pData);
    // The signal's data is a heap copy of the shared link: the first star reaches the copy, the
    // second the window pointer, which is null once the window is gone.
    if (!**pLink || (**pLink)->CreationLoading()) return;
    // Off a link the address is null and an empty text goes out, which clears the status text of
    // the link left behind.
    const char* pszUri = WebKit().hit_test_result_context_is_link(pHit)
                             ? WebKit().hit_test_result_get_link_uri(pHit)
                             : nullptr;
    (**pLink)->View().OnStatusTextChange(pszUri ? platform::Utf8ToAnsi(pszUri) : std::string());
}

void OnProgress(GObject* pObject, GParamSpec*, gpointer pData) {
    auto* pLink = static_cast<std::shared_ptr<CMHtmlViewWnd*>*>(pData);
    if (!**pLink || (**pLink)->CreationLoading()) return;
    // The engine counts from 0.0 to 1.0 and the view gets hundredths: 0.426 becomes 43 of 100.
    const double dProgress =
        WebKit().web_view_get_estimated_load_progress(reinterpret_cast<WebKitWebView*>(pObject));
    (**pLink)->View().OnProgressChange(int32_t(std::lround(dProgress * 100)), 100);
}

void FreeLinkData(gpointer pData) { delete static_cast<std::shared_ptr<CMHtmlViewWnd*>*>(pData); }

// The link outlives its window: the window empties it when it goes, and a signal or idle call
// that comes later finds no window.
gboolean EndCreationLoadLater(gpointer pData) {
    // Serves both the idle call after the blank page and the creation's timer. Whichever comes
    // second finds the creation load ended and does nothing. G_SOURCE_REMOVE makes each a single
    // shot, and removing the source frees its copy of the link.
    auto* pLink = static_cast<std::shared_ptr<CMHtmlViewWnd*>*>(pData);
    if (**pLink) (**pLink)->EndCreationLoad();
    return G_SOURCE_REMOVE;
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer pData) {
    auto* pLink = static_cast<std::shared_ptr<CMHtmlViewWnd*>*>(pData);
    if (!**pLink) return;
    // The blank page's load is not the user's: its end releases the waiting requests and shows no
    // animation or progress.
    if ((**pLink)->CreationLoading()) {
        // The program's requests wait for this end; they go out from the loop, not from
        // within the engine's signal.
        if (event == WEBKIT_LOAD_FINISHED)
            g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &EndCreationLoadLater,
                            new std::shared_ptr<CMHtmlViewWnd*>(*pLink), &FreeLinkData);
        return;
    }
    if (event == WEBKIT_LOAD_STARTED) (**pLink)->View().OnDownloadBegin();
    // The engine reports the finish after a failed load too, so the animation and the progress bar
    // end either way. The -1 hides the bar.
    if (event == WEBKIT_LOAD_FINISHED) {
        (**pLink)->View().OnDownloadComplete();
        (**pLink)->View().OnProgressChange(-1, 100);
    }
}

// Same clean-up as FreeLinkData, in the form that signal closures call when they are disconnected.
void FreeLink(gpointer pData, GClosure*) { FreeLinkData(pData); }

}  // namespace

void SetUpProgramWebView(wxWebView* pView) {
    if (!pView) return;
    pView->EnableContextMenu(false);
    // window.external comes from the web-process extension, which names the frame that posts;
    // no script message handler, which any frame of the page could post to.
    if (WebKitWebView* pNative = Native(pView))
        g_signal_connect(pNative, "user-message-received", G_CALLBACK(OnExternalMessage), pView);
}

std::unique_ptr<IHtmlViewServices> MakeHtmlViewServices() {
    return std::make_unique<CHtmlViewServices>();
}

// Members are initialised in the order of their declaration, so the class has to declare
// m_pServices before m_pView, which takes a reference to it. CMHtmlView's constructor merely
// stores the reference to this still unfinished object and calls nothing on it.
CMHtmlViewWnd::CMHtmlViewWnd(std::unique_ptr<IHtmlViewServices> pServices)
    : m_pServices(std::move(pServices)),
      m_pView(std::make_unique<CMHtmlView>(*this, *m_pServices)),
      m_pLink(std::make_shared<CMHtmlViewWnd*>(this)) {}

CMHtmlViewWnd::~CMHtmlViewWnd() {
    *m_pLink = nullptr;
    // Disconnecting by function drops the handlers whatever their data is, and with them the link
    // copies they own.
    if (WebKitWebView* pNative = Native(m_pBrowser)) {
        g_signal_handlers_disconnect_matched(pNative, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(&OnMouseTarget), nullptr);
        g_signal_handlers_disconnect_matched(pNative, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(&OnProgress), nullptr);
        g_signal_handlers_disconnect_matched(pNative, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                             reinterpret_cast<gpointer>(&OnLoadChanged), nullptr);
    }
}

std::unique_ptr<CMHtmlViewWnd> CMHtmlViewWnd::Create(wxWindow* pParent,
                                                     std::unique_ptr<IHtmlViewServices> pServices) {
    // Without the engine there is no window at all, so callers have to expect null.
    if (!platform::WebEngineAvailable()) return nullptr;
    HtmlWebContextInit();
    std::unique_ptr<CMHtmlViewWnd> pWnd(new CMHtmlViewWnd(std::move(pServices)));
    // Hidden and on "about:blank": the program opens its own start page.
    pWnd->m_pBrowser = platform::NewWebView();
    pWnd->m_pBrowser->Hide();
    if (!pWnd->m_pBrowser->Create(pParent, kHtmlViewId, platform::kWebViewBlankUrl,
                                  wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, kHtmlViewName)) {
        delete pWnd->m_pBrowser;
        return nullptr;
    }
    // Comes after Create, as the native view that the signals attach to does not exist earlier.
    pWnd->Connect();
    return pWnd;
}

// Joins two sources: the toolkit's events bring navigations, finished loads and titles, while the
// engine's signals bring the hovered link, the progress and the raw load states.
void CMHtmlViewWnd::Connect() {
    SetUpProgramWebView(m_pBrowser);
    using platform::EWebViewEvent;
    using platform::WebViewEventType;
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::Navigating), &CMHtmlViewWnd::OnNavigating,
                     this);
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::Navigated), &CMHtmlViewWnd::OnNavigated, this);
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::Loaded), &CMHtmlViewWnd::OnLoaded, this);
    m_pBrowser->Bind(WebViewEventType(EWebViewEvent::TitleChanged), &CMHtmlViewWnd::OnTitleChanged,
                     this);
    WebKitWebView* pNative = Native(m_pBrowser);
    // Each of the three signals gets its own heap copy of the link, which FreeLink deletes when
    // the handler is disconnected. The window pointer itself is not used as data, since it could
    // dangle.
    g_signal_connect_data(pNative, "mouse-target-changed", G_CALLBACK(OnMouseTarget),
                          new std::shared_ptr<CMHtmlViewWnd*>(m_pLink), FreeLink, GConnectFlags(0));
    g_signal_connect_data(pNative, "notify::estimated-load-progress", G_CALLBACK(OnProgress),
                          new std::shared_ptr<CMHtmlViewWnd*>(m_pLink), FreeLink, GConnectFlags(0));
    g_signal_connect_data(pNative, "load-changed", G_CALLBACK(OnLoadChanged),
                          new std::shared_ptr<CMHtmlViewWnd*>(m_pLink), FreeLink, GConnectFlags(0));
    // A web process that never answers holds the program's first requests this long, once.
    g_timeout_add_full(G_PRIORITY_DEFAULT, kCreationLoadLimitMs, &EndCreationLoadLater,
                       new std::shared_ptr<CMHtmlViewWnd*>(m_pLink), &FreeLinkData);
}

void CMHtmlViewWnd::OnNavigating(wxWebViewEvent& event) {
    // Skip lets the toolkit go on to further handlers; the same holds for the three handlers
    // below.
    event.Skip();
    // Otherwise the blank page would show up in the trace or the address box.
    if (m_bCreationLoad) return;
    // New lines after a log-in reach the web processes before this request goes out.
    HtmlWebContextRefresh();
    m_pView->OnBeforeNavigate2(FromWx(event.GetURL()));
}

void CMHtmlViewWnd::OnTitleChanged(wxWebViewEvent& event) {
    event.Skip();
    if (m_bCreationLoad) return;
    m_pView->OnTitleChange(FromWx(event.GetURL()), FromWx(event.GetString()));
}

void CMHtmlViewWnd::OnNavigated(wxWebViewEvent& event) {
    event.Skip();
    // Keeps the blank page out of the visit history.
    if (m_bCreationLoad) return;
    m_pView->OnNavigateComplete2(FromWx(event.GetURL()));
}

void CMHtmlViewWnd::OnLoaded(wxWebViewEvent& event) {
    event.Skip();
    if (m_bCreationLoad) return;
    m_pView->OnDocumentComplete(FromWx(event.GetURL()));
}

bool CMHtmlViewWnd::HasDocument() {
    WebKitWebView* pNative = Native(m_pBrowser);
    return pNative && WebKit().web_view_get_main_resource(pNative) != nullptr;
}

// Asks the engine for a picture, waits for the callback and repacks its 32-bit pixels into tight
// 24-bit rows. The sizes may already be written when the answer is false, so callers have to test
// the answer first.
bool CMHtmlViewWnd::Snapshot(std::vector<uint8_t>& rows, int32_t& nWidth, int32_t& nHeight) {
    WebKitWebView* pNative = Native(m_pBrowser);
    if (!pNative) return false;
    struct CWait {
        bool bDone = false;
        bool bAbandoned = false;
        cairo_surface_t* pSurface = nullptr;
    };
    // Shared between this method and the callback, because either may finish first: if the window
    // closes during the wait, the method returns while the callback still has to write its answer
    // somewhere.
    auto pWait = std::make_shared<CWait>();
    // The visible region is what the window shows at the moment, not the whole length of the page.
    WebKit().web_view_get_snapshot(
        pNative, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* pObject, GAsyncResult* pResult, gpointer pData) {
            auto* pHeld = static_cast<std::shared_ptr<CWait>*>(pData);
            (*pHeld)->pSurface = WebKit().web_view_get_snapshot_finish(
                reinterpret_cast<WebKitWebView*>(pObject), pResult, nullptr);
            (*pHeld)->bDone = true;
            // Nobody waits any longer, so the surface has no other owner to free it.
            if ((*pHeld)->bAbandoned && (*pHeld)->pSurface)
                cairo_surface_destroy((*pHeld)->pSurface);
            delete pHeld;
        },
        new std::shared_ptr<CWait>(pWait));
    if (!WaitFor(m_pLink, [&] { return pWait->bDone; })) {
        // The answer may still come: its callback frees the surface it finds unclaimed.
        pWait->bAbandoned = true;
        return false;
    }
    cairo_surface_t* pSurface = pWait->pSurface;
    // The engine could not make a picture. Past this point the surface belongs to this method, and
    // the branches below all lead to the one destroy call at the end.
    if (!pSurface) return false;
    bool bOk = false;
    // Cairo gives direct access to the pixels of image surfaces; another kind ends as false.
    if (cairo_surface_get_type(pSurface) == CAIRO_SURFACE_TYPE_IMAGE) {
        // Cairo asks for this before its pixel memory is read directly, so that pending drawing
        // has arrived there.
        cairo_surface_flush(pSurface);
        nWidth = cairo_image_surface_get_width(pSurface);
        nHeight = cairo_image_surface_get_height(pSurface);
        // Rows may be longer than four bytes per pixel times the width, so the source position
        // counts in strides.
        const int nStride = cairo_image_surface_get_stride(pSurface);
        const unsigned char* pData = cairo_image_surface_get_data(pSurface);
        const cairo_format_t format = cairo_image_surface_get_format(pSurface);
        if (pData && nWidth > 0 && nHeight > 0 &&
            (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24)) {
            rows.resize(size_t(nWidth) * size_t(nHeight) * 3);
            for (int y = 0; y < nHeight; ++y) {
                for (int x = 0; x < nWidth; ++x) {
                    // Native-endian 0xAARRGGBB words.
                    const uint32_t px =
                        *reinterpret_cast<const uint32_t*>(pData + size_t(y) * size_t(nStride) + size_t(x) * 4);
                    // The target has no padding: at width 10, the pixel x = 2, y = 3 starts at
                    // byte (30 + 2) * 3 = 96.
                    uint8_t* pOut = &rows[(size_t(y) * size_t(nWidth) + size_t(x)) * 3];
                    // The low byte is blue: 0xFF112233 is stored as 33 22 11, and the alpha byte
                    // is dropped.
                    pOut[0] = uint8_t(px);
                    pOut[1] = uint8_t(px >> 8);
                    pOut[2] = uint8_t(px >> 16);
                }
            }
            bOk = true;
        }
    }
    cairo_surface_destroy(pSurface);
    return bOk;
}

// The toolkit hands back the result as text, so its type is read off the text: true and false
// become booleans, a complete finite number becomes a number, and the rest stays text. A script
// that returns the string "12" therefore yields the number 12.
std::optional<CHtmlScriptValue> CMHtmlViewWnd::RunScript(const std::string& strCode) {
    // The script's answer is wanted now: it waits for the creation's page and what was asked
    // before it.
    if (!SettleCreationLoad()) return std::nullopt;
    wxString result;
    if (!m_pBrowser->RunScript(ToWx(strCode), &result)) return std::nullopt;
    const std::string strResult = FromWx(result);
    if (strResult == "true") return CHtmlScriptValue(true);
    if (strResult == "false") return CHtmlScriptValue(false);
    if (!strResult.empty()) {
        char* pEnd = nullptr;
        const double d = std::strtod(strResult.c_str(), &pEnd);
        // The whole text has to be consumed: "12px" stops at the p and stays text. "inf" and "nan"
        // do parse, but are not finite and stay text as well.
        if (pEnd && *pEnd == '\0' && std::isfinite(d)) return CHtmlScriptValue(d);
    }
    return CHtmlScriptValue(strResult);
}

void CMHtmlViewWnd::SetTextZoom(double dFactor) {
    // With the text type, the factor scales the letters and leaves the pictures at their size.
    m_pBrowser->SetZoomType(wxWEBVIEW_ZOOM_TYPE_TEXT);
    m_pBrowser->SetZoomFactor(float(dFactor));
}

// Starts the engine's asynchronous save and waits for its end. The path is UTF-8, as the host's
// file system takes it, not the ANSI of the program's other texts.
bool CMHtmlViewWnd::SaveTo(const std::string& strHostPath) {
    WebKitWebView* pNative = Native(m_pBrowser);
    if (!pNative) return false;
    struct CWait {
        bool bDone = false;
        bool bOk = false;
    };
    // Shared with the callback for the same reason as in Snapshot. No abandoned flag is needed,
    // since the answer holds nothing that must be freed.
    auto pWait = std::make_shared<CWait>();
    GFile* pFile = g_file_new_for_path(strHostPath.c_str());
    WebKit().web_view_save_to_file(
        pNative, pFile, WEBKIT_SAVE_MODE_MHTML, nullptr,
        [](GObject* pObject, GAsyncResult* pResult, gpointer pData) {
            auto* pHeld = static_cast<std::shared_ptr<CWait>*>(pData);
            (*pHeld)->bOk = WebKit().web_view_save_to_file_finish(
                                reinterpret_cast<WebKitWebView*>(pObject), pResult, nullptr) != 0;
            (*pHeld)->bDone = true;
            delete pHeld;
        },
        new std::shared_ptr<CWait>(pWait));
    // Gives up this method's own reference; the running save holds another as long as it needs the
    // file.
    g_object_unref(pFile);
    // The result means something only after the callback ran, so the wait has to stand first.
    return WaitFor(m_pLink, [&] { return pWait->bDone; }) && pWait->bOk;
}

bool CMHtmlViewWnd::SaveAs() {
    // MHTML: the one-file form the engine writes.
    wxFileDialog dialog(m_pBrowser->GetParent(), wxEmptyString, wxEmptyString, "page.mht",
                        "MHTML (*.mht)|*.mht", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    // A cancelled dialog and a failed save give the same answer, so CMHtmlView::SaveAs returns 0
    // for both.
    if (dialog.ShowModal() != wxID_OK) return false;
    // Passed on without FromWx, so characters the ANSI code page lacks survive in the file name.
    return SaveTo(dialog.GetPath().utf8_string());
}

namespace {

// The page set-up the user chose, for every print of the program; null until one was chosen.
GtkPageSetup* g_pPageSetup = nullptr;

// GTK answers the topmost widget even when that is no window, hence the type test. With null the
// dialogs open without a parent.
GtkWindow* ToplevelOf(wxWindow* pWindow) {
    GtkWidget* pTop = pWindow ? gtk_widget_get_toplevel(pWindow->GetHandle()) : nullptr;
    return pTop && GTK_IS_WINDOW(pTop) ? GTK_WINDOW(pTop) : nullptr;
}

}  // namespace

bool CMHtmlViewWnd::Print() {
    WebKitWebView* pNative = Native(m_pBrowser);
    // Without the engine's view the toolkit prints in its own way, and the chosen page set-up has
    // no part in it.
    if (!pNative) {
        m_pBrowser->Print();
        return true;
    }
    WebKitPrintOperation* pOperation = WebKit().print_operation_new(pNative);
    if (g_pPageSetup) WebKit().print_operation_set_page_setup(pOperation, g_pPageSetup);
    WebKit().print_operation_run_dialog(pOperation, ToplevelOf(m_pBrowser));
    g_object_unref(pOperation);
    // Says that the dialog was run, not that something was printed: a cancelled dialog counts too.
    return true;
}

bool CMHtmlViewWnd::PageSetup() {
    if (!Native(m_pBrowser)) return false;
    // The dialog starts from the present set-up and returns a reference that the program owns. The
    // old one can be released only afterwards, because the dialog still reads it.
    GtkPageSetup* pChosen =
        gtk_print_run_page_setup_dialog(ToplevelOf(m_pBrowser), g_pPageSetup, nullptr);
    if (g_pPageSetup) g_object_unref(g_pPageSetup);
    g_pPageSetup = pChosen;
    return true;
}

wxWindow* CMHtmlViewWnd::BrowserWindow() const { return m_pBrowser; }

void CMHtmlViewWnd::Copy() {
    // Without a selection the clipboard keeps what it has.
    if (m_pBrowser->CanCopy()) m_pBrowser->Copy();
}

std::string CMHtmlViewWnd::Title() { return FromWx(m_pBrowser->GetCurrentTitle()); }
void CMHtmlViewWnd::GoBack() {
    Request([](wxWebView& browser) { browser.GoBack(); });
}
void CMHtmlViewWnd::GoForward() {
    Request([](wxWebView& browser) { browser.GoForward(); });
}
void CMHtmlViewWnd::Navigate(const std::string& strUrl) {
    // Lets Url answer the address asked for while the blank page is still loading. With two calls
    // in that time the later address counts, although both requests stay queued.
    if (m_bCreationLoad) m_strPendingUrl = strUrl;
    // The closure owns a converted copy, because it may run long after strUrl is gone.
    Request([wxUrl = ToWx(strUrl)](wxWebView& browser) { browser.LoadURL(wxUrl); });
}
void CMHtmlViewWnd::Stop() {
    // What waits for the creation's page has not gone out: stopping it is not sending it.
    m_pending.clear();
    m_strPendingUrl.clear();
    m_pBrowser->Stop();
}
void CMHtmlViewWnd::Reload() {
    Request([](wxWebView& browser) { browser.Reload(); });
}
std::string CMHtmlViewWnd::Url() {
    // Set only during the creation load; EndCreationLoad and Stop empty it, and the engine's own
    // address counts again.
    if (!m_strPendingUrl.empty()) return m_strPendingUrl;
    return FromWx(m_pBrowser->GetCurrentURL());
}

// The gate for going back or forward, navigating and reloading: queued during the creation load,
// run at once after it. Stop, zoom and printing don't pass through here and act immediately.
void CMHtmlViewWnd::Request(std::function<void(wxWebView&)> fnRequest) {
    if (m_bCreationLoad)
        m_pending.push_back(std::move(fnRequest));
    else
        fnRequest(*m_pBrowser);
}

// Called at the blank page's end and again by the timer; the first call does the work and later
// ones return at once.
void CMHtmlViewWnd::EndCreationLoad() {
    if (!m_bCreationLoad) return;
    // Has to be cleared before the requests run: the events of the loads they start would
    // otherwise be swallowed as the blank page's.
    m_bCreationLoad = false;
    m_strPendingUrl.clear();
    std::vector<std::function<void(wxWebView&)>> pending;
    // The queue is moved out first, so a request or a Stop that comes in while these run cannot
    // change the list being walked.
    pending.swap(m_pending);
    for (auto& fnRequest : pending) fnRequest(*m_pBrowser);
}

// False means the window closed during the wait, and the caller must return without touching a
// member, as RunScript does.
bool CMHtmlViewWnd::SettleCreationLoad() {
    if (!m_bCreationLoad) return true;
    // The limit's timer set at the creation ends the wait at the latest.
    return WaitFor(m_pLink, [&] { return !m_bCreationLoad; });
}
void CMHtmlViewWnd::RefreshHeaders() { HtmlWebContextRefresh(); }
