/*
 * Routes lists of one or two texts to a dialog or a page, and separately decides from an address
 * whether it belongs to the community server or to a file under the base folder. One global
 * dispatcher does the routing: Get returns null before Create and after Delete. Targets that have
 * been set take the place of the built-in lookups. Invoke does not run the address check itself.
 */
#include "app/html/ExternalDispatch.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <memory>
#include <system_error>
#include <utility>

#include "app/html/CommunityRequest.h"
#include "base/program/AppHooks.h"
#include "net/coop/CoopWindow.h"
#include "net/coop/HtmlDlg.h"
#include "net/coop/HtmlPage.h"
#include "platform/files/Path.h"

namespace {

std::unique_ptr<CExternalDispatch> g_pDispatch;

int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// The path of a "file://" URL with its escapes undone; nothing for another URL or a bad escape.
std::optional<std::string> FileUrlPath(const std::string& strUrl) {
    constexpr std::string_view kFile = "file://";
    if (strUrl.compare(0, kFile.size(), kFile) != 0) return std::nullopt;
    std::string_view rest(strUrl);
    rest.remove_prefix(kFile.size());
    // The query and fragment are cut before unescaping, so an escaped "%3F" stays in the path as a
    // question mark.
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            out += rest[i];
            continue;
        }
        if (i + 2 >= rest.size() || HexValue(rest[i + 1]) < 0 || HexValue(rest[i + 2]) < 0)
            return std::nullopt;
        // Two hex digits make one byte: "%41" gives 4 * 16 + 1 = 65, "A".
        out += char(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
        i += 2;
    }
    if (out.empty() || out[0] != '/' || out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

}  // namespace

CExternalDispatch* CExternalDispatch::Get() { return g_pDispatch.get(); }
void CExternalDispatch::Create() {
    // A repeated call keeps the existing object and its targets.
    if (!g_pDispatch) g_pDispatch = std::make_unique<CExternalDispatch>();
}
void CExternalDispatch::Delete() { g_pDispatch.reset(); }

CExternalTargets CExternalDispatch::SetTargets(CExternalTargets targets) {
    // Hands back the previous targets, so a caller can restore them later.
    return std::exchange(m_targets, std::move(targets));
}

void CExternalDispatch::Invoke(const std::vector<std::string>& texts) {
    if (texts.size() == 1) {
        if (texts[0].empty()) return;
        // One text is a dialog method name; without a target and a current dialog, the call does
        // nothing.
        if (m_targets.m_fnCallDialogMethod) {
            m_targets.m_fnCallDialogMethod(texts[0]);
        } else if (std::shared_ptr<CTROLMHtmlDlg> pDlg = CurrentHtmlDlg()) {
            pDlg->CallByName(texts[0]);
        }
        return;
    }
    if (texts.size() != 2 || texts[0].empty() || texts[1].empty()) return;
    // The page map's own key: the upper-case file title of the page's address.
    const std::string strKey = PageStemKey(texts[0]);
    if (m_targets.m_fnSendToPage) {
        m_targets.m_fnSendToPage(strKey, texts[1]);
    } else if (std::shared_ptr<CCoopWindow> pRecord = CoopPageMapFind(strKey)) {
        CoopWindowOnCommand(pRecord->Handle(), texts[1]);
    }
}

bool ExternalAllowedFor(const std::string& strUrl) {
    if (IsCommunityRequest(strUrl, CommunityHost())) return true;
    std::optional<std::string> path = FileUrlPath(strUrl);
    if (!path) return false;
    std::error_code ec;
    // The error_code overload reports file system failures through ec instead of throwing, and
    // each failure refuses the address.
    const std::filesystem::path base = std::filesystem::weakly_canonical(platform::BaseFolder(), ec);
    if (ec || base.empty()) return false;
    const std::filesystem::path page = std::filesystem::weakly_canonical(*path, ec);
    if (ec) return false;
    // Links are resolved first, so a link under the base folder that leads out of it is out.
    auto [itBase, itPage] = std::mismatch(base.begin(), base.end(), page.begin(), page.end());
    // Whole path components are compared: for base "/a/b", page "/a/b/c" uses up the base and
    // passes, while "/a/bc" stops at "b" against "bc" and fails.
    return itBase == base.end();
}
