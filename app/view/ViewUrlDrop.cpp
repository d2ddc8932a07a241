/*
 * Holds a dragged address from OnDragEnter until the drop, and turns the drop into a thing of the
 * room or a two-item menu. m_held is the shared state: while it is empty the drag shows the base
 * effect and the drop falls to the base handling. When the menu opens, OnDrop returns with m_held
 * and m_point still set, because OnURLDropCommand needs both.
 */
#include "app/view/ViewUrlDrop.h"

#include <cctype>
#include <vector>

#include "base/ports/ToolkitPort.h"
#include "base/shell/ShellWeb.h"
#include "script/sysfuncs/shell/PopupMenuHost.h"

namespace {

constexpr std::string_view kHttp = "HTTP://";

// Only the text is raised to upper case, so kHttp itself must stay in capitals.
bool HasHttpStart(const std::string& strText) {
    if (strText.size() < kHttp.size()) return false;
    for (size_t i = 0; i < kHttp.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(strText[i])) != kHttp[i]) return false;
    return true;
}

// A NUL would end the address early wherever it is taken as a C string: what was dragged would
// silently become a shorter address, perhaps another host.
bool HasNul(const std::string& strText) { return strText.find('\0') != std::string::npos; }

}  // namespace

bool AcceptsDroppedText(const std::string& strText) {
    return HasHttpStart(strText) && strText.find('?') == std::string::npos && !HasNul(strText);
}

std::optional<std::pair<std::string, std::string>> SplitDroppedUrl(const std::string& strUrl) {
    if (!HasHttpStart(strUrl) || HasNul(strUrl)) return std::nullopt;
    const size_t nSlash = strUrl.find('/', kHttp.size());
    const size_t nHost = (nSlash == std::string::npos ? strUrl.size() : nSlash) - kHttp.size();
    const size_t nPath = nSlash == std::string::npos ? 0 : strUrl.size() - nSlash;
    if (nHost > kDroppedUrlPartMax || nPath > kDroppedUrlPartMax) return std::nullopt;
    std::vector<char> host(kDroppedUrlPartMax + 1), path(kDroppedUrlPartMax + 1);
    if (!SplitURL(strUrl.c_str(), host.data(), host.size(), path.data(), path.size()))
        return std::nullopt;
    return std::pair<std::string, std::string>{host.data(), path.data()};
}

EDropEffect CViewUrlDrop::OnDragEnter(const std::optional<std::string>& text) {
    // Emptied first, so a refused drag can't leave the previous one's address behind.
    m_held.reset();
    if (m_fnVisiting()) return EDropEffect::Base;
    try {
        if (!text || !AcceptsDroppedText(*text)) return EDropEffect::Base;
        m_held = *text;
        return EDropEffect::Link;
    } catch (...) {
        m_held.reset();
        m_services.Trace("C CTessarandView::OnDragEnter\n");
        return EDropEffect::None;
    }
}

EDropEffect CViewUrlDrop::OnDragOver() { return m_held ? EDropEffect::Link : EDropEffect::Base; }

bool CViewUrlDrop::OnDrop(const CUIPoint& at) {
    // Visiting is asked again here, since it may have begun after the drag entered.
    if (!m_held || m_fnVisiting()) {
        m_held.reset();
        return false;
    }
    const std::optional<std::pair<std::string, std::string>> parts = SplitDroppedUrl(*m_held);
    if (!parts) {
        m_held.reset();
        return true;
    }
    // The path's characters after its slash.
    const size_t nPathChars = parts->second.empty() ? 0 : parts->second.size() - 1;
    // "/a" has one character after the slash and is placed directly; "/ab" has two and opens the
    // menu.
    if (m_services.UrlDownload() && nPathChars >= 2) {
        m_point = at;
        std::shared_ptr<IToolkitPort> pMenu = ToolkitPort();
        // A menu that doesn't begin ends the drop, yet true keeps the base handling from taking
        // it.
        if (!pMenu->PopupMenuBegin(this, kMenuSinkView)) {
            m_held.reset();
            return true;
        }
        pMenu->PopupMenuAddItemRes(kCmdUrlLink, kCmdUrlLink, false, false);
        pMenu->PopupMenuAddItemRes(kCmdUrlDownload, kCmdUrlDownload, false, false);
        const CUIPoint screen = m_services.CursorScreenPos().value_or(at);
        pMenu->PopupMenuTrack(screen.x, screen.y);
        return true;
    }
    m_services.AddUrlThing(*m_held, at, 1);
    m_held.reset();
    return true;
}

int CViewUrlDrop::OnURLDropCommand(uint32_t nCommand) {
    // Taken out before the choice is looked at, so any other command discards the address and a
    // second command finds nothing.
    std::optional<std::string> url = std::exchange(m_held, std::nullopt);
    if (!url) return 1;
    if (nCommand == kCmdUrlLink)
        m_services.AddUrlThing(*url, m_point, 1);
    else if (nCommand == kCmdUrlDownload)
        m_services.AddUrlThing(*url, m_point, 0);
    return 1;
}
