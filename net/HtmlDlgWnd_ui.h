#pragma once

// The HTML window (template 494): a skinned modeless dialog without owner whose client area is
// one web view (control 1270). It shows the HTML dialogs of scripts and the pages of the
// cooperation sessions. Its pages reach the program through window.external.SendMsg.
#include <cstdint>
#include <memory>
#include <string>

#include "net/coop/HtmlDlg.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

class wxWebView;
class wxWebViewEvent;

inline constexpr uint32_t kHtmlDlgTemplate = 494;
inline constexpr int kHtmlDlgBrowser = 1270;

class CHtmlDlgWnd : public CveltoDialog, public IHtmlDlgWnd {
public:
    // The window of an HTML dialog, shown; null when it cannot be made.
    static CHtmlDlgWnd* OpenForDialog(const std::shared_ptr<CTROLMHtmlDlg>& pDlg,
                                      const CHtmlDlgWndSpec& spec);
    ~CHtmlDlgWnd() override;

    // Set-up steps after the skinned dialog's own.
    bool OnInitDialog() override;
    using CveltoDialog::OnInitDialog;

    // IHtmlDlgWnd
    void SetCaption(const std::string& strTitle) override;
    int32_t Navigate(const char* pszAddress) override;
    void PlaceTopmost(int32_t x, int32_t y, int32_t cx, int32_t cy) override;
    void DestroyNow() override;

    // Brings the window to the front and runs the text in its page; the result is dropped. 1.
    int32_t ExecScript(const std::string& strText);

    wxWebView* Browser() const { return m_pBrowser; }
    // Whether the page was requested by a host, whose pages are held to the web and the
    // program's HTML folder.
    bool HostRequested() const { return m_bHostPage; }

protected:
    CHtmlDlgWnd(std::shared_ptr<CTROLMHtmlDlg> pDlg, const CHtmlDlgWndSpec& spec,
                bool bHostPage);

    // What a page's SendMsg posts; one text goes to the current dialog's soul, from an HTML
    // dialog's page only.
    virtual void OnPageMessage(const std::vector<std::string>& texts);
    // After a page loaded.
    virtual void OnPageLoaded(const std::string& strUrl);
    // Whether a close request may close the window.
    virtual bool ConfirmClose();
    // Forgets the dialog (or record) before the window goes.
    virtual void Detach();

    CHtmlDlgWndSpec m_spec;

private:
    void MakeBrowser();
    void OnScriptMessage(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    void OnNavigating(wxWebViewEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSized(wxSizeEvent& event);
    void OnClientSized(wxSizeEvent& event);

    std::shared_ptr<CTROLMHtmlDlg> m_pDlg;
    wxWebView* m_pBrowser = nullptr;
    bool m_bHostPage;
    bool m_bSetUp = false;
};

// The maker the network's windowed start installs for the HTML dialogs.
IHtmlDlgWnd* MakeHtmlDlgWnd(const std::shared_ptr<CTROLMHtmlDlg>& pDlg, const CHtmlDlgWndSpec& spec);
