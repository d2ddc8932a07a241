#pragma once

// The HTML window (template 494): a skinned modeless dialog without owner whose client area is
// one web view (control 1270). It shows the HTML dialogs of scripts and the pages of the
// cooperation sessions. Its pages reach the program through window.external.SendMsg.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/coop/CoopWindowView.h"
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
    // The window of a cooperation record (its position the template's), shown; null when it
    // cannot be made.
    static CHtmlDlgWnd* OpenForCoop(const CCoopViewRequest& request, const std::string& strTitle,
                                    const std::string& strUrl, int32_t nWidth, int32_t nHeight);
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
    // Whether a host asked for the window: its pages are held to the web and the program's
    // HTML folder.
    bool HostRequested() const { return m_bHostPage; }
    // The cooperation record's handle; 0 for an HTML dialog's window.
    uint32_t CoopWindow() const { return m_hCoopWindow; }
    // Cleared when the window object goes, for whoever keeps the window without owning it.
    std::shared_ptr<CHtmlDlgWnd*> Link() const { return m_pLink; }

private:
    CHtmlDlgWnd(std::shared_ptr<CTROLMHtmlDlg> pDlg, const CHtmlDlgWndSpec& spec);
    CHtmlDlgWnd(const CCoopViewRequest& request, const CHtmlDlgWndSpec& spec);
    void BindEvents();
    // The outer size; -1 keeps that side.
    void Resize(int32_t cx, int32_t cy);
    bool CreateAndShow();

    void MakeBrowser();
    // What a page's SendMsg posted.
    void OnPageMessage(const std::vector<std::string>& texts);
    // Whether a close request may close the window.
    bool ConfirmClose();
    // Forgets the dialog or record before the window goes.
    void Detach();

    void OnScriptMessage(wxWebViewEvent& event);
    void OnLoaded(wxWebViewEvent& event);
    void OnNavigating(wxWebViewEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnSized(wxSizeEvent& event);
    void OnClientSized(wxSizeEvent& event);

    CHtmlDlgWndSpec m_spec;
    std::shared_ptr<CTROLMHtmlDlg> m_pDlg;
    uint32_t m_hCoopWindow = 0;
    bool m_bHostPage = false;
    wxWebView* m_pBrowser = nullptr;
    bool m_bSetUp = false;
    std::shared_ptr<CHtmlDlgWnd*> m_pLink;
};

// The maker the network's windowed start installs for the HTML dialogs.
IHtmlDlgWnd* MakeHtmlDlgWnd(const std::shared_ptr<CTROLMHtmlDlg>& pDlg,
                            const CHtmlDlgWndSpec& spec);
// The view of a cooperation record on this window: the factory the same start installs.
std::unique_ptr<CCoopWindowView> MakeCoopHtmlView(const CCoopViewRequest& request);
