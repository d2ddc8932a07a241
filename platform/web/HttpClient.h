#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The script HTTP client on libcurl: one synchronous request per call, each with its own
// handle, failures in the internet library's error numbers that scripts test for.
namespace platform {

// Error numbers of the internet library as scripts see them through GetLastError.
inline constexpr uint32_t kInetErrorTimeout = 12002;
inline constexpr uint32_t kInetErrorInternal = 12004;
inline constexpr uint32_t kInetErrorNameNotResolved = 12007;
inline constexpr uint32_t kInetErrorConnectionAborted = 12030;
inline constexpr uint32_t kInetErrorConnectionReset = 12031;
inline constexpr uint32_t kInetErrorCannotConnect = 12029;
inline constexpr uint32_t kInetErrorHeaderNotFound = 12150;
inline constexpr uint32_t kInetErrorInvalidServerResponse = 12152;
inline constexpr uint32_t kInetErrorSecureFailure = 12175;

// The agent text every request names itself with; servers of the community key on it.
inline constexpr const char kHttpAgent[] =
    "Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0; velto application server)";

// Option numbers of the process-wide option table whose values the client applies.
inline constexpr uint32_t kInetOptionConnectTimeout = 2;
inline constexpr uint32_t kInetOptionSendTimeout = 5;
inline constexpr uint32_t kInetOptionReceiveTimeout = 6;

// The raw bytes of an option; nothing for one never set (the time-outs always have a value).
std::optional<std::string> InternetOption(uint32_t nOption);
// Stores the bytes; a time-out takes its first four bytes, lowest first, as milliseconds and
// refuses fewer.
bool SetInternetOption(uint32_t nOption, const std::string& bytes);

struct CHttpTarget {
    std::string m_strServer;
    std::string m_strObject;
    bool m_bSecure = false;  // port 443 and TLS, else port 80
    // The connect, send and receive limits of this request alone; 0 takes the option table's.
    uint32_t m_nTimeoutMs = 0;
};

// How much of the body a GET or POST takes, decided once the headers are in.
struct CHttpBodyLimit {
    std::optional<uint64_t> m_nLength;  // the caller's length; else the Content-Length header
    uint64_t m_nCap = 0;                // never more than this, whatever the server says
};

struct CHttpAnswer {
    bool m_bSent = false;          // a reply (status and headers) came
    uint32_t m_nError = 0;         // the internet library's number of the failure, 0 for none
    std::string m_strStatusLine;   // "HTTP/1.1 200 OK"
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_strBody;
};

// GET (or POST of *pBody) reading the body as limit says: without a length and without a
// Content-Length header nothing is read and m_nError is 12150; a body longer than the cap is
// not taken (12030) and nothing above the cap is ever allocated.
CHttpAnswer HttpFetch(const CHttpTarget& target, const std::string* pBody,
                      const CHttpBodyLimit& limit);
// HEAD: the status and headers only.
CHttpAnswer HttpHead(const CHttpTarget& target);

// The header of a query level of the internet library (1 Content-Type, 5 Content-Length,
// 9 Date, 11 Last-Modified, 19 the status code, 20 the status text ...); nothing when the
// answer lacks it or the level is unknown.
std::optional<std::string> HttpQueryHeader(const CHttpAnswer& answer, uint32_t nQuery);

// A header line of a reply as the server sent it (a status line starts the headers anew).
void AddHttpHeaderLine(CHttpAnswer& answer, std::string_view line);

// A line of the cookie store (domain, subdomains, path, secure, expiry, name, value, by tabs)
// as "name=value" when it is to be sent to host and path at the time nNow; else nothing.
std::optional<std::string> HttpCookieLineFor(std::string_view line, const std::string& strHost,
                                             const std::string& strPath, bool bSecure,
                                             int64_t nNow);

// The cookies the client keeps for a URL, joined as a Cookie header joins them ("a=1; b=2").
std::string HttpCookiesFor(const std::string& strUrl);
// Connection routes "host:port:connect-host:connect-port" that send a server name elsewhere
// without changing the request; for tests that serve on the loopback address.
void SetHttpConnectTo(std::vector<std::string> routes);

// Where the cookies are kept: "cookies.txt" of the base folder unless set (empty undoes it).
std::filesystem::path HttpCookieFile();
void SetHttpCookieFile(const std::filesystem::path& file);

}  // namespace platform
