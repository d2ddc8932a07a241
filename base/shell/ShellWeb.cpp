/*
 * Holds a set of small web and shell helpers: GUID texts, opening and splitting URLs, writing and
 * reading link files, and a web request whose answer goes to a script routine. Most of them stand
 * alone and report failure by their return value, 0, null or E_FAIL. The request is the exception:
 * StartHtmlAsk only checks its input and starts a detached thread, and htmlask_thread fetches the
 * page and calls the routine later. HasHttpPrefix and CopyCut are shared, so the URL functions
 * agree on what counts as a prefix and how a text is cut.
 */
#include "base/shell/ShellWeb.h"
#include "base/errors/CrashReport.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/ShellPort.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "platform/web/WebRequest.h"

namespace {

constexpr char kModule[] = "Misctool";
constexpr std::string_view kHttpPrefix = "HTTP://";
// What the shell's link names were widened into.
constexpr size_t kMaxShortcutName = 260;
constexpr std::string_view kShortcutSection = "[InternetShortcut]";
// Of an internet shortcut only the first two lines count; a bigger file is not read further.
constexpr size_t kMaxShortcutRead = 64 * 1024;

bool HasHttpPrefix(std::string_view url) {
    return url.size() >= kHttpPrefix.size() &&
           platform::AnsiCompareNoCase(url.substr(0, kHttpPrefix.size()), kHttpPrefix) == 0;
}

// Copies as much of text as fits with its NUL; nothing at all without room.
void CopyCut(std::string_view text, char* pszOut, size_t nSize) {
    // A size of 0 must leave here, as nSize - 1 below would wrap around to a huge number.
    if (!pszOut || nSize == 0) return;
    // With room for 4, "abcdef" becomes "abc" and a NUL.
    size_t n = text.size() < nSize - 1 ? text.size() : nSize - 1;
    std::memcpy(pszOut, text.data(), n);
    pszOut[n] = '\0';
}

// Any other character counts as 0, so callers cannot tell it from a real zero.
int HexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return 0;
}

// Reads one byte of a GUID text: hyphens before it are skipped; false at the text's end.
bool ReadGuidByte(const char*& p, uint8_t& byte) {
    while (*p == '-') ++p;
    // The first character is tested before the second, so nothing behind the NUL is read.
    if (p[0] == '\0' || p[1] == '\0') return false;
    // "3F" gives 3 << 4 | 15 = 63.
    byte = uint8_t(HexValue(p[0]) << 4 | HexValue(p[1]));
    p += 2;
    return true;
}

// Desktop-entry values keep one line: the escapes of the format for what would break it.
std::string DesktopEntryValue(std::string_view text) {
    // The backslash is doubled as well, or a backslash followed by "n" in the text would be read
    // back as a line break. A raw line break would end the value and let the rest pass as a new
    // key.
    std::string out;
    for (char ch : text) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += ch;
        }
    }
    return out;
}

}  // namespace

// The caller's buffer must hold kGuidTextLength characters and the NUL; its size is not passed and
// cannot be checked.
int32_t GUIDToString(const platform::GUID& guid, char* pszOut) {
    if (!pszOut) {
        DebugLogText("C GUIDToString\n");
        return E_FAIL;
    }
    std::string strText = platform::GuidToText(guid);
    std::memcpy(pszOut, strText.c_str(), kGuidTextLength + 1);
    return kResultOk;
}

// The same text, but the buffer comes back as the result, so the call can stand inside an
// expression.
char* GUIDToString2(const platform::GUID& guid, char* pszOut) {
    if (!pszOut) {
        DebugLogText("C GUIDToString2\n");
        return nullptr;
    }
    GUIDToString(guid, pszOut);
    return pszOut;
}

int32_t StringToGUID(const char* pszText, platform::GUID& guid) {
    // Cleared first, and filled only after the whole text has been read, so every failure leaves
    // an all-zero GUID.
    guid = {};
    if (!pszText) {
        DebugLogText("C StringToGUID\n");
        return E_FAIL;
    }
    const char* p = pszText;
    if (*p++ != '{') return E_FAIL;
    uint8_t bytes[16];
    // Sixteen bytes are read in the order of the text. Hyphens may stand before any of them, not
    // only at the usual places, but not before the closing brace.
    for (uint8_t& byte : bytes)
        if (!ReadGuidByte(p, byte)) return E_FAIL;
    if (*p != '}') return E_FAIL;
    // The three numbers are written most significant byte first.
    guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
                 bytes[3];
    guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    // The last eight bytes are single bytes and keep the order of the text.
    std::memcpy(guid.Data4, bytes + 8, 8);
    return kResultOk;
}

int ShellOpen(const char* pszFileOrUrl) {
    if (!pszFileOrUrl) return 0;
    // 1 means that the desktop's opener was started, not that it could open the target.
    return platform::StartProgram({platform::kOpenHelper, pszFileOrUrl}) == 0 ? 1 : 0;
}

int NavigateMainView(const char* pszUrl, int bBrowserMode) {
    // A null URL is passed on as an empty one, and the answer is 1 in every case.
    ShellPort()->MainFrameNavigate(pszUrl ? pszUrl : "", bBrowserMode != 0);
    return 1;
}

int NavigateMainViewBrowser(const char* pszUrl) { return NavigateMainView(pszUrl, 1); }

int SplitURL(const char* pszUrl, char* pszHost, size_t nHostSize, char* pszPath, size_t nPathSize) {
    if (!pszUrl) return 0;
    std::string_view url(pszUrl);
    if (!HasHttpPrefix(url)) return 0;
    url.remove_prefix(kHttpPrefix.size());
    size_t nSlash = url.find('/');
    // Without a slash the whole rest is the host and the path becomes empty; substr would throw if
    // it started at npos.
    if (nSlash == std::string_view::npos) nSlash = url.size();
    CopyCut(url.substr(0, nSlash), pszHost, nHostSize);
    CopyCut(url.substr(nSlash), pszPath, nPathSize);
    return 1;
}

int IsLocalServerURL(const char* pszUrl) {
    std::string strHost = CommunityHost();
    if (strHost.empty() || !pszUrl) return 0;
    std::string_view url(pszUrl);
    if (HasHttpPrefix(url)) url.remove_prefix(kHttpPrefix.size());
    // The whole authority must be the host: a prefix would let "host.evil.net" pass.
    std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    return platform::AnsiCompareNoCase(authority, strHost) == 0 ? 1 : 0;
}

int32_t CreateShortcut(const char* pszTarget, const char* pszShortcut, const char* pszDescription) {
    if (!pszTarget || !pszShortcut || std::strlen(pszShortcut) > kMaxShortcutName) return E_FAIL;
    // Host paths are UTF-8 already.
    std::string strTarget = std::filesystem::absolute(platform::HostPath(pszTarget)).string();
    std::string entry =
        "[Desktop Entry]\nType=Link\nName=" +
        DesktopEntryValue(platform::AnsiToUtf8(pszDescription ? pszDescription : "")) +
        "\nURL=" + DesktopEntryValue(platform::FileUrlOf(strTarget)) + "\n";
    std::filesystem::path file = platform::HostPath(pszShortcut);
    std::error_code ec;
    // Written beside it and renamed, so that a failed write never leaves half an entry.
    std::filesystem::path temp = file;
    // The suffix is added to the full name, so both files lie in the same folder and the rename
    // can replace the old entry in one step.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // A file that could not be opened fails here too. The flush brings out buffered write
        // errors before the rename, and the end of the block closes the file.
        if (!out.write(entry.data(), std::streamsize(entry.size())) || !out.flush()) {
            std::filesystem::remove(temp, ec);
            return E_FAIL;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return E_FAIL;
    }
    return kResultOk;
}

std::optional<std::string> ParseInternetShortcut(std::string_view text) {
    // Each call takes one line off the front of text, without its CR and LF; after the last line
    // it gives empty ones.
    auto takeLine = [&text]() {
        size_t nEnd = text.find('\n');
        std::string_view line = text.substr(0, nEnd);
        text.remove_prefix(nEnd == std::string_view::npos ? text.size() : nEnd + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };
    if (!takeLine().starts_with(kShortcutSection)) return std::nullopt;
    std::string_view second = takeLine();
    // The text after "URL=": whatever the first four characters are, as the format reads it.
    return std::string(second.size() > 4 ? second.substr(4) : std::string_view{});
}

char* ReadInternetShortcut(const char* pszFile, char* pszOut, size_t nSize) {
    if (!pszFile) return nullptr;
    std::ifstream in(platform::HostPath(pszFile), std::ios::binary);
    if (!in) return nullptr;
    std::string text(kMaxShortcutRead, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // A file shorter than the buffer sets the stream's fail state, so the number of bytes read is
    // used and not the state.
    text.resize(size_t(in.gcount()));
    std::optional<std::string> url = ParseInternetShortcut(text);
    if (!url) return nullptr;
    CopyCut(*url, pszOut, nSize);
    return pszOut;
}

int StartHtmlAsk(const char* pszUrl, uint32_t nRoutine, int32_t nValue) {
    if (!pszUrl || !*pszUrl || nRoutine == 0) return 0;
    auto record = std::make_unique<CHtmlAskRecord>(CHtmlAskRecord{pszUrl, nRoutine, nValue});
    try {
        // The thread owns the record from here on. It is detached, so 1 only says that the request
        // was started; its outcome reaches the caller through the script routine alone.
        std::thread(htmlask_thread, std::move(record)).detach();
    } catch (const std::system_error&) {
        return 0;
    }
    return 1;
}

int htmlask_thread(std::unique_ptr<CHtmlAskRecord> record) {
    // It parses what a server sent and calls a script routine: a fault here is reported.
    CCrashThreadGuard guard;
    try {
        // Without the prefix the routine is never called, although StartHtmlAsk has answered 1;
        // the same holds for a request that could not be sent.
        if (!record || !HasHttpPrefix(record->m_strUrl)) return 0;
        platform::CWebAnswer answer = platform::WebGet(
            record->m_strUrl, {"Accept: text/*", "User-Agent: velto Browser"}, kHtmlAskMaxBody);
        if (!answer.m_bSent) return 0;
        CHtmlAskValue value;
        value.m_nStatus = int32_t(answer.m_nStatus);
        // The routine gets the status for any answer but the body only for 200 to 299, so a 404
        // arrives as a number without text.
        if (answer.m_nStatus >= 200 && answer.m_nStatus <= 299) {
            value.m_bText = true;
            value.m_strText = std::move(answer.m_strBody);
        }
        ScriptPort()->CallHtmlAskRoutine(record->m_nRoutine, value, record->m_nValue);
    } catch (...) {
        DebugLogText("C htmlask_thread\n");
    }
    return 0;
}

std::string GetComputerNameSetting() {
    std::string strName = platform::HostName();
    // An empty name is reported but still returned, so callers have to expect it.
    if (strName.empty()) AppError(kModule, __LINE__, 111);
    return strName;
}
