/*
 * Builds the log-in page's URL, turns a log-in command text into an active user, and keeps the
 * header lines that later community requests carry. OwnerLogIn opens the URL from BuildLogInURL,
 * which also records the community host and may probe for the local address. OwnerProcessLogIn
 * parses the command, replaces the headers, activates the user and sets the online state from the
 * outcome. Route settings and the cached address live in g_route without a lock, while the headers
 * sit behind g_headerLock. The host has to be recorded before the probe, which falls back on it
 * when no probe host is set.
 */
#include "actors/world/CommunityLogIn.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "actors/world/ActionLists.h"
#include "actors/world/Actor.h"
#include "base/crypt/UrlEncrypt.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/math/CalendarTime.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/program/AppConstants.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/text/TextCut.h"
#include "base/text/TextEncode.h"
#include "base/text/TextTools.h"
#include "platform/net/Socket.h"
#include "platform/net/TimedConnect.h"

namespace {

constexpr size_t kServerUrlMax = 1024;
constexpr int32_t kLogKindNotice = 3;
constexpr int32_t kLogKindPlain = 0;
constexpr int32_t kKeyEscape = 0x1B;
constexpr uint32_t kUserFlagAuto = 0x40;

struct CRoute {
    std::string strProbeHost;
    uint16_t nProbePort = kProbeDefaultPort;
    bool bProbeEnabled = true;
    // Holds the probe's last good answer; empty means that no address is cached and the next
    // request probes.
    std::string strLocalAddr;
};
CRoute g_route;  // main thread

std::mutex g_headerLock;
std::string g_strHeaders = kClientRequestHeader;  // guarded by g_headerLock

std::string UrlEncoded(const std::string& strText) {
    // An encoded byte can take three characters ("%20" for a space), so three times the length
    // plus one always holds the result: 10 bytes for a 3-byte text. The resize then cuts the
    // buffer to the length written.
    std::string strOut(strText.size() * 3 + 1, '\0');
    strOut.resize(URLEncodeBuf(strOut.data(), strOut.size(), strText.data(), strText.size()));
    return strOut;
}

// A resource text with its one "%s" replaced, never used as a format of its own.
std::string ResourceWith(uint32_t nId, const std::string& strArg) {
    std::string strText = LoadResourceString(nId).value_or("");
    if (size_t nAt = strText.find("%s"); nAt != std::string::npos) strText.replace(nAt, 2, strArg);
    return strText;
}

uint32_t ProductPort(const char* pszName, uint32_t nDefault) {
    const std::string strValue =
        RegGetProductString("Communication", pszName, std::to_string(nDefault));
    // Text that doesn't begin with a number reads as 0; the default applies through the registry
    // call, not here.
    return uint32_t(std::strtoul(strValue.c_str(), nullptr, 10));
}

// Header lines end at CR LF: a line break inside the server's text would start a header of its
// own in every later request.
std::string WithoutLineBreaks(std::string_view text) {
    std::string strOut;
    for (char ch : text)
        if (ch != '\r' && ch != '\n') strOut += ch;
    return strOut;
}

void SetHeaders(std::string strHeaders) {
    // The whole block is swapped under the lock, so a reader on another thread gets either the old
    // lines or the new ones, not a mixture.
    std::lock_guard lock(g_headerLock);
    g_strHeaders = std::move(strHeaders);
}

// Shows the probe's progress on the main frame for as long as it runs.
class CProbeDisplay {
public:
    // Bound to the object's life, so that the cursor, status text and progress indicator are put
    // back on whichever path the probe ends, an exception included. Copying is deleted because a
    // second destructor would end the display twice.
    explicit CProbeDisplay(const std::string& strHost) {
        ToolkitPort()->ShowBusyCursor(true);
        std::shared_ptr<IShellPort> pShell = ShellPort();
        pShell->SetStatusText(LoadResourceString(kLogInStrProbing).value_or("") + strHost);
        pShell->ShowProgressIndicator(true);
    }
    ~CProbeDisplay() {
        std::shared_ptr<IShellPort> pShell = ShellPort();
        pShell->SetStatusText({});
        pShell->ShowProgressIndicator(false);
        ToolkitPort()->ShowBusyCursor(false);
    }
    CProbeDisplay(const CProbeDisplay&) = delete;
    CProbeDisplay& operator=(const CProbeDisplay&) = delete;
};

}  // namespace

std::optional<CLogInCommand> ParseLogInCommand(std::string_view text) {
    // The length limit counts from the start of the raw text, before leading separators are
    // dropped. A NUL inside that range ends the text as well.
    text = text.substr(0, kLogInCommandMax);
    if (size_t nEnd = text.find('\0'); nEnd != std::string_view::npos) text = text.substr(0, nEnd);
    const size_t nFirst = text.find_first_not_of('|');
    if (nFirst == std::string_view::npos) return std::nullopt;
    // Trailing separators go before the split, so a text with six fields followed by "||" gives
    // six fields rather than eight; flags then stay 0 and info stays unset.
    text = text.substr(nFirst, text.find_last_not_of('|') + 1 - nFirst);
    std::vector<std::string_view> fields;
    for (size_t nAt = 0;;) {
        const size_t nBar = text.find('|', nAt);
        // For the last field nBar is npos, and npos as a count takes the rest of the text.
        fields.push_back(text.substr(nAt, nBar == std::string_view::npos ? nBar : nBar - nAt));
        if (nBar == std::string_view::npos) break;
        nAt = nBar + 1;
    }
    constexpr size_t kRequired = 6;
    if (fields.size() < kRequired) return std::nullopt;
    for (size_t i = 0; i < kRequired; ++i)
        if (fields[i].empty()) return std::nullopt;
    CLogInCommand command;
    command.m_dwAddress = platform::DottedToAddress(fields[0]);
    command.m_strNickName = CutText(fields[1], kLogInNickNameMax);
    command.m_strHouse = CutText(fields[2], kLogInHouseMax);
    command.m_strLanguage = CutText(fields[3], kLogInLanguageMax);
    command.m_dwAddress2 = platform::DottedToAddress(fields[4]);
    command.m_strTicket = std::string(fields[5]);
    // Copied into a string first because strtol needs a terminator and a string_view has none. An
    // empty or non-numeric field gives 0 and doesn't refuse the command.
    if (fields.size() > 6)
        command.m_dwFlags = uint32_t(std::strtol(std::string(fields[6]).c_str(), nullptr, 10));
    if (fields.size() > 7 && !fields[7].empty()) command.m_info = std::string(fields[7]);
    return command;
}

std::string LocalAddrTextOf(uint32_t dwAddress) {
    const uint8_t* pBytes = reinterpret_cast<const uint8_t*>(&dwAddress);
    // Putting the word together byte by byte gives the same value whatever the byte order of the
    // machine. Bytes 232, 3, 0, 0 make 232 + 3 * 256 = 1000, which is 31 * 32 + 8 and so becomes
    // "v8".
    uint32_t nValue = uint32_t(pBytes[0]) | uint32_t(pBytes[1]) << 8 | uint32_t(pBytes[2]) << 16 |
                      uint32_t(pBytes[3]) << 24;
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string strText;
    do {
        // Remainders come lowest digit first, hence the insertion at the front. The loop tests at
        // its end so that 0 still yields "0".
        strText.insert(strText.begin(), kDigits[nValue % 32]);
        nValue /= 32;
    } while (nValue);
    return strText;
}

std::string CommunityHostOf(std::string_view url) {
    constexpr std::string_view kPrefix = "http://";
    if (url.size() < kPrefix.size()) return {};
    // kPrefix is lower case, so lowering the URL's side is enough. The cast matters: tolower is
    // undefined for a negative char.
    for (size_t i = 0; i < kPrefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return {};
    url.remove_prefix(kPrefix.size());
    return CutText(url.substr(0, url.find('/')), kCommunityHostMax);
}

void InitHttpRoute() {
    g_route.strProbeHost = CommunityHost();
    g_route.nProbePort = kProbeDefaultPort;
    g_route.bProbeEnabled = true;
}

void CommunityLogInExit() {
    SetHeaders(kClientRequestHeader);
    g_route = CRoute{};
}

void SetHttpRoute(const std::string& strHost, uint16_t nPort, bool bEnabled) {
    g_route.strProbeHost = strHost;
    g_route.nProbePort = nPort;
    g_route.bProbeEnabled = bEnabled;
}

std::string BuildLogInURL() {
    char szServer[kServerUrlMax];
    GetServerURL(szServer, sizeof szServer);
    std::string strUrl = szServer;
    // The default path already opens the query with "?", which is why each later part starts with
    // "&"; a path from the settings has to open it too.
    strUrl += SettingsRead("Communication", "ASLogin2", "/as.dll?eclg2");
    const std::string strHost = CommunityHostOf(szServer);
    // Must come before GetLocalAddrText below, which connects to this host when the route names
    // none.
    SetCommunityHost(strHost);

    std::shared_ptr<ISpacesPort> pSpaces = SpacesPort();
    std::shared_ptr<IShellPort> pShell = ShellPort();
    const std::string strUser = pSpaces->UserName();
    const std::string strTicket = pSpaces->LoginTicket();
    // Name and ticket go together: if either is empty, neither is sent, nothing is logged, and the
    // URL says cl=0 instead of cl=2.
    if (!strUser.empty() && !strTicket.empty()) {
        pShell->LogViewAddLines(ResourceWith(kLogInStrLoggingIn, strHost), kLogKindNotice);
        strUrl += "&un=" + UrlEncoded(strUser);
        // Encoded like the name, so that no character of the ticket can end its parameter.
        strUrl += "&is=" + UrlEncoded(strTicket);
        if (pSpaces->UserFlags() & kUserFlagAuto) strUrl += "&a=1";
        strUrl += "&cl=2";
    } else {
        strUrl += "&cl=0";
    }
    strUrl += pShell->GermanUI() ? "&ln=49" : "&ln=01";
    strUrl += "&v=" + std::to_string(pShell->UpdateLevel());
    // A port is sent just when it differs from the default, so an ordinary installation adds
    // neither "&pp" nor "&px".
    if (uint32_t nPort = ProductPort("Q7Port", kDefaultPorterPort); nPort != kDefaultPorterPort)
        strUrl += "&pp=" + std::to_string(nPort);
    if (uint32_t nPort = ProductPort("Q7XFerPort", kDefaultTransferPort);
        nPort != kDefaultTransferPort)
        strUrl += "&px=" + std::to_string(nPort);
    strUrl += "&cg=" + SettingsRead("Settings", "CommunityGroup", "0");
    // Without a cached address this can wait for the probe's whole timeout of 30 seconds. A failed
    // probe leaves the parameter out and the log-in goes on. The text consists of 0-9 and a-v, so
    // it needs no encoding.
    if (std::string strLocal; g_route.bProbeEnabled && GetLocalAddrText(strLocal))
        strUrl += "&in=" + strLocal;
    // Whole hours, truncated toward zero: +5:30 is 5, -3:30 is -3.
    strUrl += "&tz=" + std::to_string(LocalTimeOffsetSeconds() / 3600);
    strUrl += MakeCacheBuster();
    return strUrl;
}

int OwnerLogIn() {
    ShellPort()->MainFrameNavigate(BuildLogInURL(), true);
    return 1;
}

int OwnerProcessLogIn(std::string_view text) {
    try {
        // A missing owner actor or an unreadable command returns before anything changes: headers
        // and online state stay as they were.
        if (!OwnerActor()) return 0;
        std::optional<CLogInCommand> command = ParseLogInCommand(text);
        if (!command) return 0;
        // Starts from the client line again, so the info of an earlier log-in doesn't survive into
        // this one.
        std::string strHeaders = kClientRequestHeader;
        if (command->m_info)
            strHeaders += kInfoHeaderName + WithoutLineBreaks(*command->m_info) + "\r\n";
        // Set before the user is activated, so requests made during activation already carry the
        // new lines. They also stay in place if activation is refused.
        SetHeaders(std::move(strHeaders));

        const int nActive = SpacesPort()->ActivateUser(
            command->m_dwFlags, command->m_strNickName, command->m_strHouse, command->m_dwAddress,
            command->m_strLanguage, command->m_dwAddress2, command->m_strTicket);
        if (!nActive) {
            SetClientOnline(false);
            return 0;
        }
        SetClientOnline(true);
        std::shared_ptr<IShellPort> pShell = ShellPort();
        if (pShell->ViewMode() == kViewModeBrowser) {
            const int32_t nWidth = pShell->FixedViewWidth();
            // Keeps a 4:3 shape: a width of 800 gives a height of 600.
            pShell->SizeMainView(nWidth, int32_t(double(nWidth) * 0.75));
        }
        pShell->RedrawProgressBar();
        // Zombie mode suppresses just this log line; the client is online either way.
        if (!ZombieMode.load())
            pShell->LogViewAddLines(LoadResourceString(kLogInStrOnline).value_or(""),
                                    kLogKindPlain);
        return 1;
    } catch (...) {
        DebugLogText("C OwnerProcessLogIn\n");
        // The exception may come from the view or log calls after the client was set online, so
        // the state is taken back to match the returned 0.
        SetClientOnline(false);
        return 0;
    }
}

bool GetLocalAddrText(std::string& strOut) {
    // Tested before the cache, so switching the probe off also hides an address found earlier.
    if (!g_route.bProbeEnabled) return false;
    if (!g_route.strLocalAddr.empty()) {
        strOut = g_route.strLocalAddr;
        return true;
    }
    // Created after the cached return, so the busy display appears for a real probe and not for a
    // cached answer.
    CProbeDisplay display(g_route.strProbeHost);
    // Before the first log-in the community host is empty too, and the look-up fails.
    const std::string strHost =
        g_route.strProbeHost.empty() ? CommunityHost() : g_route.strProbeHost;
    platform::CConnectWait wait;
    wait.nTimeoutMs = kProbeTimeoutMs;
    // Messages are pumped while the connection is pending, and Escape ends the wait early; the
    // 0x8000 bit of the key state is taken as "held down".
    wait.fnPump = [] { ShellPort()->PumpMessages(); };
    wait.fnAbort = [] { return (ToolkitPort()->KeyState(kKeyEscape) & 0x8000) != 0; };
    uint32_t dwLocal = 0;
    // A failure or abort caches nothing, so the next call tries again.
    if (!platform::ProbeLocalAddress(strHost, g_route.nProbePort, wait, dwLocal)) return false;
    g_route.strLocalAddr = LocalAddrTextOf(dwLocal);
    strOut = g_route.strLocalAddr;
    return true;
}

void ClearLocalAddrText() { g_route.strLocalAddr.clear(); }

std::string CommunityRequestHeaders() {
    std::lock_guard lock(g_headerLock);
    // Returns a copy made while the lock is held; a reference would be read after the lock is
    // gone.
    return g_strHeaders;
}

std::string CommunityHeadersFor(const std::string& strCallerHeaders) {
    // Searching backwards from position 0 can match just at the start, which makes this a
    // case-sensitive prefix test. It keeps the community lines from being added twice.
    if (strCallerHeaders.rfind(kCommunityHeaderMark, 0) == 0) return strCallerHeaders;
    // The two texts are joined without a separator, so non-empty caller headers must already end
    // with a line break.
    return strCallerHeaders + CommunityRequestHeaders();
}
