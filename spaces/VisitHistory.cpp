/*
 * Keeps the pages opened in the HTML view in a list, with one iterator on the current entry and
 * one on the entry added last; either equals end() when there is none. Adding a visit cuts off the
 * entries ahead of the current one and appends. Navigating moves the current iterator, raises the
 * skip flag and asks the shell to show the page, and the next AddVisit uses that flag up instead
 * of adding. The free functions work on one shared history. The visit notice and the open-page
 * dialog keep no state in it.
 */
#include "spaces/VisitHistory.h"

#include <iterator>
#include <vector>

#include "actors/world/CommunityLogIn.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/WaitCursor.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "platform/web/WebRequest.h"
#include "spaces/FolderChoice.h"
#include "spaces/QfSpace.h"
#include "spaces/SpacesPortImpl.h"

namespace {

constexpr char kTitleCutMark[] = "...";
constexpr size_t kServerUrlMax = 1024;
constexpr char kNoticeSection[] = "Communication";
constexpr char kNoticeValue[] = "ASNotify";
constexpr char kNoticeDefault[] = "/as.dll?vnotify2";
constexpr char kPageFolderSection[] = "Directories";
constexpr char kPageFolderValue[] = "QFOpen";

// Counts bytes: a title of 64 stays as it is, while one of 65 becomes its first 64 plus the mark,
// 67 in all.
std::string CutTitle(const std::string& strTitle) {
    if (strTitle.size() <= kVisitTitleMax) return strTitle;
    return strTitle.substr(0, kVisitTitleMax) + kTitleCutMark;
}

bool IsHttpAddress(const std::string& strUrl) {
    constexpr std::string_view kPrefix = "http://";
    if (strUrl.size() <= kPrefix.size()) return false;
    for (size_t i = 0; i < kPrefix.size(); ++i)
        if ((strUrl[i] | 0x20) != kPrefix[i]) return false;
    return true;
}

// The request header text as header lines, one per line of the text.
std::vector<std::string> HeaderLines(const std::string& strText) {
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < strText.size()) {
        size_t nEnd = strText.find('\n', nStart);
        if (nEnd == std::string::npos) nEnd = strText.size();
        std::string strLine = strText.substr(nStart, nEnd - nStart);
        // Takes CRLF as well as LF line ends and drops blank lines: "A: 1", CRLF, CRLF, "B: 2"
        // gives two lines, "A: 1" and "B: 2".
        if (!strLine.empty() && strLine.back() == '\r') strLine.pop_back();
        if (!strLine.empty()) lines.push_back(std::move(strLine));
        nStart = nEnd + 1;
    }
    return lines;
}

// The folder of a chosen file, its separator kept.
std::string FolderOf(const std::string& strPath) {
    // Either separator counts and the last one wins: "C:\web\a.htm" gives "C:\web\", a bare file
    // name gives an empty folder.
    const size_t nSep = strPath.find_last_of("\\/");
    return nSep == std::string::npos ? std::string() : strPath.substr(0, nSep + 1);
}

}  // namespace

// ---- the history ----

void CVisitHistory::SetLimit(int32_t nLimit) { m_nLimit = nLimit < 1 ? 1 : nLimit; }

int CVisitHistory::AddVisit(const std::string& strLocation, const std::string& strTitle) {
    // Used up by one call, whatever location it brings; the list and the position stay as Navigate
    // left them.
    if (m_bSkipNext) {
        m_bSkipNext = false;
        return 0;
    }
    CVisitEntry entry{strLocation, CutTitle(strTitle)};
    // With A, B, C in the list and the position on A, adding D leaves A, D. Without a current
    // entry nothing is cut off.
    if (m_current != m_entries.end()) {
        // A new page after moving back: the pages ahead of it are no longer reachable.
        for (auto it = std::next(m_current); it != m_entries.end();) {
            // Erasing invalidates the iterator, so m_lastAdded lets go of the entry first and does
            // not dangle should the push_back below throw.
            if (it == m_lastAdded) m_lastAdded = m_entries.end();
            it = m_entries.erase(it);
        }
    }
    m_entries.push_back(std::move(entry));
    m_current = std::prev(m_entries.end());
    // Both iterators now point to the last entry, and the limit is at least 1, so trimming from
    // the front cannot remove it.
    m_lastAdded = m_current;
    while (m_entries.size() > size_t(m_nLimit)) m_entries.pop_front();
    return 1;
}

int CVisitHistory::ChgLastVisitTitle(const std::string& strLocation, const std::string& strTitle) {
    // Goes by the entry added last, not the current one; the location check keeps a late title off
    // another page's entry.
    if (m_lastAdded != m_entries.end() && m_lastAdded->m_strLocation == strLocation)
        m_lastAdded->m_strTitle = strTitle;
    return 1;
}

int CVisitHistory::Navigate(int32_t nDirection) {
    // Stepping from end() is undefined, so this test has to come before the moves.
    if (m_current == m_entries.end()) return 0;
    if (nDirection == kVisitForward)
        ++m_current;
    else if (nDirection == kVisitBack)
        m_current = m_current == m_entries.begin() ? m_entries.end() : std::prev(m_current);
    // A step past either end leaves no current entry: the answer is still 1, but the shell is not
    // asked and the skip flag is not raised.
    if (m_current == m_entries.end()) return 1;
    // The page the view opens now must not come back as a new visit.
    m_bSkipNext = true;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    if (nDirection == kVisitForward)
        pShell->HtmlViewGoForward();
    else if (nDirection == kVisitBack)
        pShell->HtmlViewGoBack();
    else
        pShell->MainFrameNavigate(m_current->m_strLocation, true);
    return 1;
}

int CVisitHistory::CanNavigate(int32_t nBack) const {
    if (m_entries.empty()) return 0;
    if (nBack) return m_current != m_entries.begin() ? 1 : 0;
    return m_current != std::prev(m_entries.end()) ? 1 : 0;
}

void CVisitHistory::Clear() {
    m_entries.clear();
    // clear() invalidates iterators to the entries, so both positions are set back to end().
    m_current = m_entries.end();
    m_lastAdded = m_entries.end();
    m_bSkipNext = false;
}

std::optional<size_t> CVisitHistory::CurrentIndex() const {
    if (m_current == m_entries.end()) return std::nullopt;
    return size_t(
        std::distance(m_entries.cbegin(), std::list<CVisitEntry>::const_iterator(m_current)));
}

// The pointer holds until the entry is erased by a trim, a cut or Clear.
const CVisitEntry* CVisitHistory::LastAdded() const {
    return m_lastAdded == m_entries.end() ? nullptr : &*m_lastAdded;
}

CVisitHistory& VisitHistory() {
    static CVisitHistory history;
    return history;
}

int AddVisit(const std::string& strLocation, const std::string& strTitle) {
    try {
        CVisitHistory& history = VisitHistory();
        // The option is read again here, so a changed limit takes effect with the next visit that
        // is added.
        history.SetLimit(SpaceOptions().m_nMaxNumVisit);
        return history.AddVisit(strLocation, strTitle);
    } catch (...) {
        DebugLogText("C AddVisit\n");
        return 0;
    }
}

int ChgLastVisitTitle(const std::string& strLocation, const std::string& strTitle) {
    try {
        VisitHistory().ChgLastVisitTitle(strLocation, strTitle);
    } catch (...) {
        DebugLogText("C ChgLastVisitTitle\n");
    }
    return 1;
}

int NavigateVisitHistory(int32_t nDirection) { return VisitHistory().Navigate(nDirection); }

int CanNavigateVisitHistory(int32_t nBack) { return VisitHistory().CanNavigate(nBack); }

void VisitHistoryExit() { VisitHistory().Clear(); }

// ---- the visit notice ----

std::string VisitNoticeUrl(const std::string& strQuery) {
    char szServer[kServerUrlMax];
    GetServerURL(szServer, sizeof szServer);
    // Joined without a separator or escaping, so the query brings its own: with the default path,
    // "&n=5" ends the address in "/as.dll?vnotify2&n=5".
    return szServer + SettingsRead(kNoticeSection, kNoticeValue, kNoticeDefault) + strQuery;
}

int NotifyVisitServer(const std::string& strQuery) {
    try {
        if (ShellPort()->VisitNoticesSuppressed()) return 0;
        CWaitCursor wait;
        const std::string strUrl = VisitNoticeUrl(strQuery);
        if (!IsHttpAddress(strUrl)) return 0;
        const platform::CWebAnswer answer =
            platform::WebGet(strUrl, HeaderLines(CommunityRequestHeaders()), kVisitReplyMax);
        if (!answer.m_bSent || answer.m_strBody.empty()) return 0;
        // Looks at the very last byte read: "ok*" gives 1, but the same text followed by a line
        // break gives 0.
        return answer.m_strBody.back() == '*' ? 1 : 0;
    } catch (...) {
        DebugLogText("C NotifyVisitServer\n");
        return 0;
    }
}

bool CSpacesPortImpl::NotifyVisitServer(const std::string& strQuery) {
    // The leading :: picks the free function; without it the name would find this member, which
    // would call itself.
    return ::NotifyVisitServer(strQuery) == 1;
}

// ---- the open-page dialog ----

bool COpenPageDlg::OnInitDialog(IDialogView& view) {
    view.SkinnedSetUp();
    view.SetText(kIdOpenPageEdit, m_strPage);
    return true;
}

void COpenPageDlg::OnButton(int nId, IDialogView& view) {
    if (nId != kIdOpenPageBrowse) return;
    COpenFileRequest request;
    request.m_strTitle = LoadResourceString(kStrOpenPageTitle).value_or("");
    request.m_strFolder = RegGetString(kPageFolderSection, kPageFolderValue, "");
    request.m_strPattern = "*.HTM";
    request.m_strDefaultExt = ".HTM";
    const std::string strPath = ChooseOpenFile(request);
    if (strPath.empty()) return;
    view.SetText(kIdOpenPageEdit, strPath);
    RegPutString(kPageFolderSection, kPageFolderValue, FolderOf(strPath));
}

void COpenPageDlg::OnOK(IDialogView& view) {
    // A typed or browsed path reaches m_strPage here, so a dialog closed without OK leaves the
    // caller's page unchanged.
    m_strPage = view.Text(kIdOpenPageEdit);
    if (m_bNavigate) ShellPort()->MainFrameNavigate(m_strPage, true);
    view.End(kDlgOK);
}
