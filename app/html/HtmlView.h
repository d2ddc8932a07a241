#pragma once

// The HTML view of the main window: its browser's events (navigations, status text, progress,
// loads), its page operations for the main frame and scripts, and the external object's gate.
// This is the logic without a display; the web view (HtmlView_ui) hands its events here and does
// what IHtmlBrowser asks. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ports/ShellPort.h"

// The browser under the view.
class IHtmlBrowser {
public:
    virtual ~IHtmlBrowser() = default;
    // Whether a document is shown (false before the first page and after a failed load).
    virtual bool HasDocument() = 0;
    // The shown page as 24-bit rows, top-down, blue green red, unpadded; false without one.
    virtual bool Snapshot(std::vector<uint8_t>& rows, int32_t& nWidth, int32_t& nHeight) = 0;
    // Runs JavaScript in the page; its result, or nothing when it failed.
    virtual std::optional<CHtmlScriptValue> RunScript(const std::string& strCode) = 0;
    virtual void SetTextZoom(double dFactor) = 0;
    // The page saved as one file that the user picks; false when cancelled or failed.
    virtual bool SaveAs() = 0;
    virtual bool Print() = 0;
    // The page's selection to the clipboard.
    virtual void Copy() {}
    // The desktop's page set-up dialog; its choice holds for every later print of the program.
    // False when there is no engine to print with.
    virtual bool PageSetup() { return false; }
    virtual std::string Title() = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Navigate(const std::string& strUrl) = 0;
    // The loading stopped, the page loaded again, and the shown page's address.
    virtual void Stop() = 0;
    virtual void Reload() = 0;
    virtual std::string Url() = 0;
    // The web processes told the current identification lines (after a log-in).
    virtual void RefreshHeaders() = 0;
};

// What the view's events reach in the rest of the program.
class IHtmlViewServices {
public:
    virtual ~IHtmlViewServices() = default;
    virtual void Trace(const std::string& strLine) = 0;
    // The sprite panel's address box, when it exists.
    virtual void SetAddressBox(const std::string& strUrl) = 0;
    virtual void AddVisit(const std::string& strUrl) = 0;
    virtual void ChgLastVisitTitle(const std::string& strUrl, const std::string& strTitle) = 0;
    virtual void SetStatusText(const std::string& strText) = 0;
    // The frame bar's progress control: nothing (false) without a main frame or frame bar.
    virtual bool HasFrameBar() = 0;
    virtual void ShowProgress(bool bShow) = 0;
    virtual void SetProgress(int32_t nProgress, int32_t nMax) = 0;
    virtual void ShowBusyAnimation(bool bOn) = 0;
    virtual void UpdateMainCaption() = 0;
};

// What the main frame offers the view: its frame bar's progress control, the sprite panel's busy
// animation and address box. Unset members are parts the frame does not have (yet).
struct CHtmlFrameHooks {
    std::function<void(bool bShow)> m_fnShowProgress;
    std::function<void(int32_t nProgress, int32_t nMax)> m_fnSetProgress;
    std::function<void(bool bOn)> m_fnShowBusyAnimation;
    std::function<void(const std::string& strUrl)> m_fnSetAddressBox;
};
// Installs the frame's hooks (empty ones take them out); main thread.
void SetHtmlFrameHooks(CHtmlFrameHooks hooks);
const CHtmlFrameHooks& HtmlFrameHooks();

// The first-page switch: 1 until the main frame opens the start page or the offline page; while
// it is 1 navigations are only traced.
bool FirstPageSwitch();
void SetFirstPageSwitch(bool bOn);

class CMHtmlView {
public:
    CMHtmlView(IHtmlBrowser& browser, IHtmlViewServices& services);
    ~CMHtmlView();
    CMHtmlView(const CMHtmlView&) = delete;
    CMHtmlView& operator=(const CMHtmlView&) = delete;

    // The main view's HTML view, null while there is none. The main view makes its HTML view
    // at the first use: the first call that finds none runs fnMake (main thread).
    static CMHtmlView* Get();
    static void SetMaker(std::function<void()> fnMake);

    // ---- browser events ----
    // A navigation about to start (of the page or of one of its frames).
    void OnBeforeNavigate2(const std::string& strUrl);
    // The page's own navigation has started showing the address: a top-level navigation,
    // which enters the visit history (a frame's never does).
    void OnNavigateComplete2(const std::string& strUrl);
    void OnStatusTextChange(const std::string& strText);
    void OnProgressChange(int32_t nProgress, int32_t nMax);
    void OnDownloadBegin();
    void OnDownloadComplete();
    void OnDocumentComplete(const std::string& strUrl);
    // The engine may learn the page's title after the document is complete: it names the
    // page's history entry and the caption then.
    void OnTitleChange(const std::string& strUrl, const std::string& strTitle);

    // ---- page operations (0 or nothing without a document) ----
    // The page's picture as a JPEG file of quality 90: the writer's result.
    int DocToJpgFile(const std::string& strFile);
    // Always JavaScript, whatever language is asked.
    std::optional<CHtmlScriptValue> ExecScript(const std::string& strCode,
                                               const std::string& strLanguage);
    // Text sizes 0 (smallest) to 4 (largest).
    void SetFont(int32_t nSize);
    int SaveAs();
    int Print();

    IHtmlBrowser& Browser() { return m_browser; }

private:
    IHtmlBrowser& m_browser;
    IHtmlViewServices& m_services;
};

// The main view's save-as command: the HTML view's page saved; 0 without one.
int MainViewSaveAs();

// The caption of the main window from the view mode and the user's place.
struct CCaptionFacts {
    bool bBrowser = false;
    std::string strPageTitle;
    bool bRoom = false;
    bool bVisiting = false;
    std::string strUserName;
    std::string strVisitTarget;
    bool bStudio = false;
    std::string strSpaceName;
};
std::string BuildMainCaption(const CCaptionFacts& facts);

// The caption strings.
inline constexpr uint32_t kCaptionStrStudio = 127;
inline constexpr uint32_t kCaptionStrNoRoom = 997;
inline constexpr uint32_t kCaptionStrHome = 1116;
inline constexpr uint32_t kCaptionStrVisiting = 1117;
inline constexpr size_t kCaptionMax = 32000;
inline constexpr size_t kCaptionSpaceNameMax = 64;
