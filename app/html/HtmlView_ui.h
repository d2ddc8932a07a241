#pragma once

// The HTML view's browser on wxWebView (WebKitGTK): created hidden and sent to "about:blank", no
// context menu, the external object's script and handler, and the engine's events handed to
// CMHtmlView. Every request to the community server gets the client's lines from the
// web-process extension (HtmlWebContext_ui).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/html/HtmlView.h"

class wxWebView;
class wxWebViewEvent;
class wxWindow;

class CMHtmlViewWnd : public IHtmlBrowser {
public:
    // Null when the engine is missing.
    static std::unique_ptr<CMHtmlViewWnd> Create(wxWindow* pParent,
                                                 std::unique_ptr<IHtmlViewServices> pServices);
    ~CMHtmlViewWnd() override;

    wxWebView* Window() const { return m_pBrowser; }
    // The same as a plain window, for callers that must not name the engine's class.
    wxWindow* BrowserWindow() const;
    CMHtmlView& View() { return *m_pView; }

    // IHtmlBrowser
    bool HasDocument() override;
    bool Snapshot(std::vector<uint8_t>& rows, int32_t& nWidth, int32_t& nHeight) override;
    std::optional<CHtmlScriptValue> RunScript(const std::string& strCode) override;
    void SetTextZoom(double dFactor) override;
    bool SaveAs() override;
    bool Print() override;
    void Copy() override;
    bool PageSetup() override;
    std::string Title() override;
    void GoBack() override;
    void GoForward() override;
    void Navigate(const std::string& strUrl) override;
    void Stop() override;
    void Reload() override;
    std::string Url() override;
    void RefreshHeaders() override;

    // For SaveAs without its dialog (tests): the page saved as one MHTML file.
    bool SaveTo(const std::string& strHostPath);

    // True until the engine ended the "about:blank" that the view is made with: neither the
    // creation nor the program's first navigation waits for the web process; that page's
    // events are no page's of the program, and the program's requests wait for its end.
    bool CreationLoading() const { return m_bCreationLoad; }
    // The creation's page ended (or its time limit passed): the waiting requests go out.
    void EndCreationLoad();

private:
    explicit CMHtmlViewWnd(std::unique_ptr<IHtmlViewServices> pServices);
    void Connect();
    void OnNavigating(wxWebViewEvent& event);
    void OnNavigated(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    void OnTitleChanged(wxWebViewEvent& event);
    // Sent now, or kept for the end of the creation's page so that its late events cannot
    // pass for those of the program's page.
    void Request(std::function<void(wxWebView&)> fnRequest);
    // Before a script whose answer is wanted: runs the loop until the creation's page ended.
    // False when the window went meanwhile.
    bool SettleCreationLoad();

    std::unique_ptr<IHtmlViewServices> m_pServices;
    std::unique_ptr<CMHtmlView> m_pView;
    wxWebView* m_pBrowser = nullptr;
    bool m_bLoading = false;
    bool m_bCreationLoad = true;
    std::vector<std::function<void(wxWebView&)>> m_pending;
    // The address asked while the creation's page ends: the view's address already.
    std::string m_strPendingUrl;
    // Cleared when the window goes, for the engine's callbacks that may come later.
    std::shared_ptr<CMHtmlViewWnd*> m_pLink;
};

// The services of the program's own HTML view: the trace log, the visit history, the main
// frame's parts through the shell port.
std::unique_ptr<IHtmlViewServices> MakeHtmlViewServices();

// Sets up a web view of the program as every one is: no context menu, and the posts of
// window.external (from the web-process extension) of allowed pages go to the external object.
void SetUpProgramWebView(wxWebView* pView);
