/*
 * Turns the browser's events into calls on the view's services, and the main frame's and scripts'
 * page operations into calls on the browser, both through interfaces, so this code needs no
 * display. One view at a time is registered as the current one, and Get makes it on demand through
 * a maker that has to be installed beforehand. While the first-page switch is on, navigations
 * reach neither the address box nor the visit history. Page operations answer 0 or nothing without
 * a document, and an exception there ends as the same answer. The caption is built apart from the
 * view, from facts its caller gathers.
 */
#include "app/html/HtmlView.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/image/Jpeg.h"
#include "base/text/TextTools.h"

namespace {

CMHtmlView* g_pHtmlView = nullptr;
std::function<void()> g_fnMakeView;
std::atomic<bool> g_bFirstPage{true};
CHtmlFrameHooks g_frameHooks;

// The engine zooms text by factor; sizes 0 to 4 as the smallest to the largest of five steps.
constexpr double kTextZoom[] = {0.7, 0.85, 1.0, 1.2, 1.45};

// "%s" by "%s": the two texts in order; a format without two leaves the rest out.
std::string FormatTwo(const std::string& strFormat, const std::string& a, const std::string& b) {
    std::string out;
    const std::string* args[] = {&a, &b};
    size_t nArg = 0;
    for (size_t i = 0; i < strFormat.size(); ++i) {
        if (strFormat[i] == '%' && i + 1 < strFormat.size() && strFormat[i + 1] == 's') {
            // The pair is skipped even when both texts are used up, so a third "%s" vanishes.
            // There is no escape: "%%s" gives a percent sign followed by the text.
            if (nArg < 2) out += *args[nArg++];
            ++i;
            continue;
        }
        out += strFormat[i];
    }
    return out;
}

// Takes off one leading underscore at most: "_anna" gives "anna", "__anna" gives "_anna", and an
// empty name stays empty.
std::string WithoutUnderscore(const std::string& strName) {
    return !strName.empty() && strName[0] == '_' ? strName.substr(1) : strName;
}

}  // namespace

void SetHtmlFrameHooks(CHtmlFrameHooks hooks) { g_frameHooks = std::move(hooks); }
const CHtmlFrameHooks& HtmlFrameHooks() { return g_frameHooks; }

bool FirstPageSwitch() { return g_bFirstPage.load(); }
void SetFirstPageSwitch(bool bOn) { g_bFirstPage = bOn; }

CMHtmlView::CMHtmlView(IHtmlBrowser& browser, IHtmlViewServices& services)
    : m_browser(browser), m_services(services) {
    // The view made last is the one Get answers.
    g_pHtmlView = this;
}

CMHtmlView::~CMHtmlView() {
    // An older view that goes after a newer one was made must not unregister the newer one.
    if (g_pHtmlView == this) g_pHtmlView = nullptr;
}

CMHtmlView* CMHtmlView::Get() {
    // The maker is taken out before it runs, so a Get from inside it finds none and answers null
    // instead of recursing. It also means one run per SetMaker: if no view came of it, later calls
    // answer null until a new maker is set.
    if (!g_pHtmlView && g_fnMakeView) std::exchange(g_fnMakeView, {})();
    return g_pHtmlView;
}

void CMHtmlView::SetMaker(std::function<void()> fnMake) { g_fnMakeView = std::move(fnMake); }

// The identification lines are not added here: the web process adds them to every request to
// the community server, so a navigation never has to be stopped and repeated.
void CMHtmlView::OnBeforeNavigate2(const std::string& strUrl) {
    if (FirstPageSwitch()) {
        m_services.Trace("Ref " + strUrl + "\n");
        return;
    }
    m_services.SetAddressBox(strUrl);
}

// The engine asks about a frame's navigation as about the page's, with no frame named: only
// the page's own navigation reaches this point.
void CMHtmlView::OnNavigateComplete2(const std::string& strUrl) {
    if (!FirstPageSwitch()) m_services.AddVisit(strUrl);
}

void CMHtmlView::OnStatusTextChange(const std::string& strText) { m_services.SetStatusText(strText); }

void CMHtmlView::OnProgressChange(int32_t nProgress, int32_t nMax) {
    // Guards the calls below: the program's services call the two progress hooks without a test of
    // their own.
    if (!m_services.HasFrameBar()) return;
    // A negative position means the load is over; the web view sends -1 then.
    if (nProgress < 0) {
        m_services.ShowProgress(false);
        return;
    }
    m_services.ShowProgress(true);
    m_services.SetProgress(nProgress, nMax);
}

void CMHtmlView::OnDownloadBegin() { m_services.ShowBusyAnimation(true); }
void CMHtmlView::OnDownloadComplete() { m_services.ShowBusyAnimation(false); }

// The entry keeps its address as its title until the page has one.
void CMHtmlView::OnDocumentComplete(const std::string& strUrl) {
    const std::string strTitle = m_browser.Title();
    if (!strTitle.empty()) m_services.ChgLastVisitTitle(strUrl, strTitle);
    m_services.UpdateMainCaption();
    m_services.ShowBusyAnimation(false);
}

void CMHtmlView::OnTitleChange(const std::string& strUrl, const std::string& strTitle) {
    if (strTitle.empty()) return;
    m_services.ChgLastVisitTitle(strUrl, strTitle);
    m_services.UpdateMainCaption();
}

// Takes the browser's picture, turns it into the row layout the JPEG writer wants and passes on
// the writer's result. Whatever goes wrong before that, an exception included, answers 0.
int CMHtmlView::DocToJpgFile(const std::string& strFile) {
    try {
        if (!m_browser.HasDocument()) return 0;
        std::vector<uint8_t> top;
        int32_t nWidth = 0, nHeight = 0;
        if (!m_browser.Snapshot(top, nWidth, nHeight) || nWidth <= 0 || nHeight <= 0) return 0;
        // The writer takes bottom-up rows padded to 4 bytes.
        const size_t nRow = size_t(nWidth) * 3;
        // Rounds up to a multiple of 4: a width of 5 gives rows of 15 bytes, padded to 16.
        const size_t nPadded = (nRow + 3) & ~size_t(3);
        // The copy below trusts the sizes, so a buffer shorter than they promise is refused here.
        if (top.size() < nRow * size_t(nHeight)) return 0;
        // The vector starts zeroed, which leaves the padding bytes at 0.
        std::vector<uint8_t> rows(nPadded * size_t(nHeight));
        // With a height of 3, the top row y = 0 lands in row 2, the last of the buffer.
        for (int32_t y = 0; y < nHeight; ++y)
            std::copy_n(&top[nRow * size_t(y)], nRow, &rows[nPadded * size_t(nHeight - 1 - y)]);
        return JpegEncode24(rows.data(), nWidth, nHeight, strFile.c_str(), 90);
    } catch (...) {
        m_services.Trace("C DocToJpgFile\n");
        return 0;
    }
}

std::optional<CHtmlScriptValue> CMHtmlView::ExecScript(const std::string& strCode,
                                                       const std::string& /*strLanguage*/) {
    try {
        // One place of the 1024 belongs to the terminator. A longer script is cut, not refused, so
        // callers have to stay within 1023 characters.
        if (!m_browser.HasDocument()) return std::nullopt;
        // The code went through a buffer of 1024 wide characters.
        return m_browser.RunScript(strCode.substr(0, 1023));
    } catch (...) {
        m_services.Trace("C ExecScript\n");
        return std::nullopt;
    }
}

void CMHtmlView::SetFont(int32_t nSize) {
    try {
        if (!m_browser.HasDocument()) return;
        // The clamp keeps the index inside the table: -1 zooms by 0.7 and 9 by 1.45.
        m_browser.SetTextZoom(kTextZoom[std::clamp(nSize, 0, 4)]);
    } catch (...) {
        m_services.Trace("C SetFont\n");
    }
}

int CMHtmlView::SaveAs() {
    try {
        if (!m_browser.HasDocument()) return 0;
        return m_browser.SaveAs() ? 1 : 0;
    } catch (...) {
        m_services.Trace("C CMHtmlView::SaveAs\n");
        return 0;
    }
}

int CMHtmlView::Print() {
    try {
        if (!m_browser.HasDocument()) return 0;
        return m_browser.Print() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int MainViewSaveAs() {
    // This may make the view, as the first use of it.
    CMHtmlView* pView = CMHtmlView::Get();
    try {
        return pView ? pView->SaveAs() : 0;
    } catch (...) {
        DebugLogText("C CMainView::SaveAs\n");
        return 0;
    }
}

// The cases are tested in order of precedence: browser mode wins over the room facts, and without
// a room neither the visit nor the studio counts.
std::string BuildMainCaption(const CCaptionFacts& facts) {
    std::string strCaption;
    if (facts.bBrowser) {
        strCaption = facts.strPageTitle;
    } else if (!facts.bRoom) {
        return LoadResourceString(kCaptionStrNoRoom).value_or("");
    } else if (facts.bVisiting) {
        strCaption = FormatTwo(LoadResourceString(kCaptionStrVisiting).value_or("%s %s"),
                               WithoutUnderscore(facts.strUserName),
                               WithoutUnderscore(facts.strVisitTarget));
    } else {
        // The cut comes before the underscore goes, so a 70-character name with a leading
        // underscore leaves 63 characters, not 64.
        const std::string strWhere =
            facts.bStudio ? LoadResourceString(kCaptionStrStudio).value_or("")
                          : WithoutUnderscore(facts.strSpaceName.substr(0, kCaptionSpaceNameMax));
        strCaption = FormatTwo(LoadResourceString(kCaptionStrHome).value_or("%s %s"),
                               WithoutUnderscore(facts.strUserName), strWhere);
    }
    // Matters mostly for browser mode, where the page chooses the length of its title.
    return strCaption.substr(0, kCaptionMax);
}
