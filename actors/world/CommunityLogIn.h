#pragma once

// The community log-in: the log-in page's URL, the signed log-in command text that makes the
// client online, the header lines of every later community request, and the probe that finds the
// local IPv4 address under which the client reaches the community host. Main thread, except
// CommunityRequestHeaders, which any thread may read.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr size_t kLogInCommandMax = 2047;
inline constexpr size_t kLogInNickNameMax = 32;
inline constexpr size_t kLogInHouseMax = 64;
inline constexpr size_t kLogInLanguageMax = 2;
inline constexpr size_t kCommunityHostMax = 511;
inline constexpr int32_t kProbeTimeoutMs = 30000;
inline constexpr uint16_t kProbeDefaultPort = 80;
inline constexpr uint16_t kDefaultPorterPort = 9793;
inline constexpr uint16_t kDefaultTransferPort = 9795;
inline constexpr char kInfoHeaderName[] = "velto-Info: ";
inline constexpr char kCommunityHeaderMark[] = "velto-";

// Resource strings of the log-in.
inline constexpr uint32_t kLogInStrProbing = 867;
inline constexpr uint32_t kLogInStrOnline = 1018;
inline constexpr uint32_t kLogInStrLoggingIn = 1019;

// The fields of a log-in command text.
struct CLogInCommand {
    uint32_t m_dwAddress = 0;  // network order
    std::string m_strNickName;
    std::string m_strHouse;
    std::string m_strLanguage;
    uint32_t m_dwAddress2 = 0;
    std::string m_strTicket;
    uint32_t m_dwFlags = 0;
    std::optional<std::string> m_info;
};

// Reads the "|"-separated command text (at most kLogInCommandMax characters count). Separators
// before the first and after the last field are ignored; the fields between are read by their
// position, so an empty one never shifts those after it, and an empty or missing field among the
// first six refuses the text. An empty info field counts as none.
std::optional<CLogInCommand> ParseLogInCommand(std::string_view text);

// The address (network order) as the community server takes it: its four bytes in network
// order read as a little-endian word, in radix 32 with the digits 0-9 and a-v.
std::string LocalAddrTextOf(uint32_t dwAddress);

// The host of a server URL: the text after a leading "http://" (any case) up to the next "/",
// at most kCommunityHostMax characters; empty without that prefix.
std::string CommunityHostOf(std::string_view url);

// At start-up: the probe goes to the community host (empty until a log-in) on port 80, enabled.
void InitHttpRoute();
// At the end: the headers hold the client line alone again and the cached address goes.
void CommunityLogInExit();
// Where the probe connects, and whether it runs at all (the options and tests set them).
void SetHttpRoute(const std::string& strHost, uint16_t nPort, bool bEnabled);

// The log-in page's URL; records the community host and logs that the log-in starts. The URL
// carries the user's ticket: it is never traced.
std::string BuildLogInURL();
// Opens the log-in page in the browser view; 1.
int OwnerLogIn();
// The verified log-in command text: headers rebuilt, the user made active, the client online
// (ClientOnline of Actor.h); 1 on success, 0 otherwise.
int OwnerProcessLogIn(std::string_view text);

// The local address text, probed once and then cached; false when the probe is off or fails.
bool GetLocalAddrText(std::string& strOut);
// Forgets the cached address, so that the next call probes again (the 3D view's idle work).
void ClearLocalAddrText();

// The header lines of community requests; any thread.
std::string CommunityRequestHeaders();
// The headers a navigation to a community URL carries: the caller's own when they already begin
// with "velto-", else the caller's followed by the community request headers.
std::string CommunityHeadersFor(const std::string& strCallerHeaders);
