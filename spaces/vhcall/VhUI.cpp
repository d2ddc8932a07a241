/*
 * Keeps the set of window callbacks that the script handlers call, turns a script's file filter
 * into the platform's form, and puts the quick-help page on disk before showing it. The callbacks
 * live in one unlocked variable, so installing and using them belongs on the main thread. Until a
 * set is installed its members are empty, and callers must test one before calling it.
 */
#include "spaces/vhcall/VhUI.h"

#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "base/errors/LogFile.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "spaces/SpacesPortImpl.h"

namespace {

CVhUIWindows g_windows;

constexpr char kQuickHelpType[] = "HLP";
constexpr char kQuickHelpName[] = "142";

}  // namespace

CVhUIWindows SetVhUIWindows(CVhUIWindows windows) { return std::exchange(g_windows, std::move(windows)); }

const CVhUIWindows& VhUIWindows() { return g_windows; }

// Splits at each bar, then walks the pieces in pairs. "(*.*) |*.*||" gives "(*.*) ", "*.*" and two
// empty pieces; the empty pair is skipped and "(*.*) |*.*" remains.
std::string VhFileDlgFilter(const std::string& strFilter) {
    std::vector<std::string> parts;
    size_t nStart = 0;
    while (nStart <= strFilter.size()) {
        const size_t nBar = strFilter.find('|', nStart);
        const size_t nEnd = nBar == std::string::npos ? strFilter.size() : nBar;
        parts.push_back(strFilter.substr(nStart, nEnd - nStart));
        if (nBar == std::string::npos) break;
        nStart = nBar + 1;
    }
    std::string strOut;
    for (size_t i = 0; i < parts.size(); i += 2) {
        const std::string& strText = parts[i];
        const std::string strPattern = i + 1 < parts.size() ? parts[i + 1] : std::string();
        // The empty pairs that end the list.
        if (strText.empty() && strPattern.empty()) continue;
        if (!strOut.empty()) strOut += '|';
        strOut += strText + '|' + (strPattern.empty() ? strText : strPattern);
    }
    return strOut;
}

std::filesystem::path VhQuickHelpPath() { return platform::BaseFolder() / "HTML" / "quickhelp.hta"; }

bool VhOpenQuickHelp() {
    const std::filesystem::path page = VhQuickHelpPath();
    std::error_code ec;
    std::filesystem::remove(page, ec);
    // The is_symlink test catches a dangling link, which exists reports as absent and the write
    // below would follow.
    if (std::filesystem::exists(page, ec) || std::filesystem::is_symlink(page, ec)) {
        DebugLogF("F Del %s\n", page.string().c_str());
        return false;
    }
    const std::optional<std::string> data = platform::ResourceData(kQuickHelpType, kQuickHelpName);
    if (!data) return false;
    std::filesystem::create_directories(page.parent_path(), ec);
    {
        std::ofstream out(page, std::ios::binary | std::ios::trunc);
        out.write(data->data(), std::streamsize(data->size()));
        if (!out) return false;
    }
    if (!std::filesystem::exists(page, ec)) return false;
    return g_windows.m_fnShowQuickHelp && g_windows.m_fnShowQuickHelp(page);
}

void CSpacesPortImpl::OpenQuickHelp() { VhOpenQuickHelp(); }
