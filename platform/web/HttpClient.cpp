/*
 * Every GET, POST and HEAD goes through Perform, which sets up a curl handle, lets OnHeader and
 * OnBody fill one CHttpAnswer during the transfer, and turns curl's result into an error number.
 * CExchange carries the state those two callbacks share with Perform. The option table and the
 * connection routes are process-wide under g_optionMutex, and the cookie file's path is under
 * g_cookieMutex. HttpCookiesFor sends nothing: it loads the cookie file into a handle of its own
 * and picks the lines that fit a URL.
 */
#include "platform/web/HttpClient.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "platform/web/CurlApi.h"
#include "platform/files/Path.h"

namespace platform {
namespace {

using CurlPtr = std::unique_ptr<CURL, CCurlFree>;
using ListPtr = std::unique_ptr<curl_slist, CCurlFree>;

// ---- the option table ----

std::mutex g_optionMutex;
// Built at the first call, so the defaults are there before any read or write. The lock is not
// taken here: callers hold g_optionMutex for as long as they use the reference.
std::map<uint32_t, std::string>& Options() {
    static std::map<uint32_t, std::string> options = [] {
        std::map<uint32_t, std::string> m;
        auto put = [&](uint32_t n, uint32_t nMillis) {
            std::string bytes(4, '\0');
            // Lowest byte first, the form SetInternetOption takes: 60000 is 0xEA60 and becomes the
            // bytes 60 EA 00 00.
            for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char((nMillis >> (8 * i)) & 0xFF);
            m[n] = bytes;
        };
        // The internet library's defaults.
        put(kInetOptionConnectTimeout, 60000);
        put(kInetOptionSendTimeout, 30000);
        put(kInetOptionReceiveTimeout, 30000);
        return m;
    }();
    return options;
}

// The options that must hold four bytes. SetInternetOption keeps that rule, and TimeoutMillis
// relies on it.
bool IsTimeout(uint32_t n) {
    return n == kInetOptionConnectTimeout || n == kInetOptionSendTimeout ||
           n == kInetOptionReceiveTimeout;
}

uint32_t TimeoutMillis(uint32_t nOption) {
    std::lock_guard lock(g_optionMutex);
    // The index operator would add an empty entry for an unknown number, so this is for the three
    // time-outs, which Options() fills in from the start.
    const std::string& b = Options()[nOption];
    uint32_t n = 0;
    // The step through uint8_t matters where char is signed: the byte EA would otherwise widen to
    // FFFFFFEA and spoil the upper bytes. 60 EA 00 00 gives 0x60 | 0xEA00 = 60000.
    for (size_t i = 0; i < 4 && i < b.size(); ++i) n |= uint32_t(uint8_t(b[i])) << (8 * i);
    return n;
}

std::vector<std::string> g_connectTo;  // guarded by g_optionMutex

std::mutex g_cookieMutex;
std::filesystem::path g_cookieFile;  // guarded by g_cookieMutex

// ---- a request ----

struct CExchange {
    CHttpAnswer* m_pAnswer;
    const CHttpBodyLimit* m_pLimit = nullptr;  // null: HEAD
    // Set by DecideLimit. If it is still false after the transfer, no body bytes arrived, and
    // Perform makes the decision itself.
    bool m_bLimitKnown = false;
    // How many body bytes to keep; meaningful once m_bLimitKnown is set.
    uint64_t m_nTake = 0;
    // Why a callback broke off the transfer. 0 together with curl's write error means the body was
    // cut on purpose because enough had been read.
    uint32_t m_nStopError = 0;
};

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    return s.substr(i);
}

size_t OnHeader(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& ex = *static_cast<CExchange*>(pUser);
    size_t n = nSize * nCount;
    AddHttpHeaderLine(*ex.m_pAnswer, std::string_view(pData, n));
    // Curl ends the transfer when the count returned differs from the count given, so lines that
    // are ignored still count as taken.
    return n;
}

// Compares names without regard to case and returns the first match, so of several Set-Cookie
// headers only the first is found. The pointer leads into answer.m_headers and is good only until
// that list changes.
const std::string* FindHeader(const CHttpAnswer& answer, std::string_view name) {
    for (const auto& [key, value] : answer.m_headers)
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
            }))
            return &value;
    return nullptr;
}

// The decimal value of a header read as at most 32 characters.
std::optional<uint64_t> DecimalOf(const std::string& text) {
    std::string_view v(text.data(), std::min<size_t>(text.size(), 32));
    uint64_t n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // Reading stops at the first character that is no digit, so "120 bytes" gives 120. Text that
    // does not start with a digit, and a number too large for 64 bits, give nothing.
    if (ec != std::errc()) return std::nullopt;
    return n;
}

// Decides at the first body bytes how many to take; the buffer grows as bytes arrive, so a
// length announced by the server allocates nothing by itself.
bool DecideLimit(CExchange& ex) {
    ex.m_bLimitKnown = true;
    const CHttpBodyLimit& limit = *ex.m_pLimit;
    if (limit.m_nLength) {
        // The caller's length makes the Content-Length header irrelevant. A length of 100 with a
        // cap of 64 gives a take of 64, and OnBody then refuses a longer body instead of cutting
        // it.
        ex.m_nTake = std::min(*limit.m_nLength, limit.m_nCap);
        return true;
    }
    const std::string* pLength = FindHeader(*ex.m_pAnswer, "Content-Length");
    std::optional<uint64_t> nLength = pLength ? DecimalOf(*pLength) : std::nullopt;
    if (!nLength) {
        ex.m_nStopError = kInetErrorHeaderNotFound;
        return false;
    }
    // Refused on the announced length alone, before a single body byte is stored.
    if (*nLength > limit.m_nCap) {
        ex.m_nStopError = kInetErrorConnectionAborted;
        return false;
    }
    ex.m_nTake = *nLength;
    return true;
}

size_t OnBody(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& ex = *static_cast<CExchange*>(pUser);
    size_t n = nSize * nCount;
    // A HEAD request has no limit; anything that still arrives is dropped and counted as taken.
    if (!ex.m_pLimit) return n;
    if (!ex.m_bLimitKnown && !DecideLimit(ex)) return 0;
    std::string& body = ex.m_pAnswer->m_strBody;
    // Cannot wrap below zero, because the append below never lets the body grow past m_nTake.
    uint64_t nRoom = ex.m_nTake - body.size();
    // Where the cap (not the caller's length) ends the take, a body going past it is refused.
    bool bCapped = !ex.m_pLimit->m_nLength || *ex.m_pLimit->m_nLength > ex.m_pLimit->m_nCap;
    // With length 100 and cap 64, a first piece of 40 bytes leaves room for 24. A next piece of 30
    // is refused with 12030, while one of exactly 24 is kept.
    if (bCapped && n > nRoom) {
        ex.m_nStopError = kInetErrorConnectionAborted;
        return 0;
    }
    body.append(pData, size_t(std::min<uint64_t>(n, nRoom)));
    // A capped body that is just full lets the transfer run on, since only a further byte shows
    // that it is too long. An uncapped one ends here, and Perform turns the resulting write error
    // into success.
    if (body.size() < ex.m_nTake || bCapped) return n;
    return 0;  // all that was asked for: stop here
}

// Called for failures that no callback explained. Results without a case become 12004, for
// instance too many redirects when a server sends an eleventh one.
uint32_t InetErrorOf(CURLcode rc) {
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return kInetErrorNameNotResolved;
        case CURLE_COULDNT_CONNECT:
            return kInetErrorCannotConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return kInetErrorTimeout;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return kInetErrorSecureFailure;
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
            return kInetErrorInvalidServerResponse;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        // The connection closed before the announced number of bytes had arrived.
        case CURLE_PARTIAL_FILE:
            return kInetErrorConnectionReset;
        default:
            return kInetErrorInternal;
    }
}

std::string UrlOf(const CHttpTarget& target) {
    // The parts are joined as plain text, so a port written in m_strServer reaches the URL as it
    // stands. An empty object becomes "/".
    std::string strObject = target.m_strObject.empty() || target.m_strObject[0] != '/'
                                ? "/" + target.m_strObject
                                : target.m_strObject;
    return std::string(target.m_bSecure ? "https://" : "http://") + target.m_strServer + strObject;
}

CHttpAnswer Perform(const CHttpTarget& target, const char* pszVerb, const std::string* pBody,
                    const CHttpBodyLimit* pLimit) {
    CHttpAnswer answer;
    // CurlApi has to answer before Curl() may be used; on the first request this is also what
    // loads the library.
    CurlPtr curl(CurlApi() ? Curl().m_pEasyInit() : nullptr);
    if (!curl) {
        answer.m_nError = kInetErrorInternal;
        return answer;
    }
    CURL* c = curl.get();
    // Only the accept type is added; curl's Expect header, and the form content type it gives
    // a POST, are taken away.
    ListPtr headers(Curl().m_pSlistAppend(nullptr, "Accept: */*"));
    for (const char* pszRemoved : {"Expect:", "Content-Type:"}) {
        if (!headers) break;
        // A name with a colon and no value tells curl to leave that header out. A failed append
        // returns null and leaves the list intact, so the old pointer stays. A successful one
        // returns the same head, which is why it is released before the reset: resetting directly
        // would free the list still in use.
        curl_slist* pNext = Curl().m_pSlistAppend(headers.get(), pszRemoved);
        if (pNext) (void)headers.release(), headers.reset(pNext);
    }
    std::string strUrl = UrlOf(target);
    // Curl gets the address of this local, and the callbacks run inside m_pEasyPerform, so it
    // outlives every use.
    CExchange ex{&answer, pLimit};
    Curl().m_pEasySetopt(c, CURLOPT_URL, strUrl.c_str());
    Curl().m_pEasySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, as the desktop's internet library followed them.
    Curl().m_pEasySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    // Keeps a redirect from leading to another kind of URL, such as a file or ftp one.
    Curl().m_pEasySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Curl().m_pEasySetopt(c, CURLOPT_MAXREDIRS, 10L);
    Curl().m_pEasySetopt(c, CURLOPT_USERAGENT, kHttpAgent);
    Curl().m_pEasySetopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Keeps curl from using signals for its time-outs, which would be unsafe in a process with
    // several threads.
    Curl().m_pEasySetopt(c, CURLOPT_NOSIGNAL, 1L);
    // Certificates and host names are always checked.
    Curl().m_pEasySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().m_pEasySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    Curl().m_pEasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                         long(target.m_nTimeoutMs ? target.m_nTimeoutMs
                                                  : TimeoutMillis(kInetOptionConnectTimeout)));
    // Sending and receiving stall limits: no progress for that long ends the request.
    long nStall = long((target.m_nTimeoutMs ? target.m_nTimeoutMs
                                            : std::max(TimeoutMillis(kInetOptionSendTimeout),
                                                       TimeoutMillis(kInetOptionReceiveTimeout))) +
                       999) /
                  1000;
    // Less than one byte a second over the whole stall time ends the request with a time-out.
    // There is no limit on the total time, so a slow but steady transfer may go on.
    Curl().m_pEasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl counts this in whole seconds, so milliseconds were rounded up: 1500 becomes 2. The
    // minimum of 1 is needed because 0 would turn the stall check off.
    Curl().m_pEasySetopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, nStall));
    Curl().m_pEasySetopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().m_pEasySetopt(c, CURLOPT_HEADERDATA, &ex);
    Curl().m_pEasySetopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().m_pEasySetopt(c, CURLOPT_WRITEDATA, &ex);
    // No content decoding asked for, so the body is the server's bytes.
    {
        std::lock_guard lock(g_cookieMutex);
        // The path is worked out here because HttpCookieFile takes the same mutex and would
        // deadlock if called under this lock.
        std::string strCookies =
            (g_cookieFile.empty() ? BaseFolder() / "cookies.txt" : g_cookieFile).string();
        // Naming a file also switches on curl's cookie handling; a file that does not exist yet is
        // no error.
        Curl().m_pEasySetopt(c, CURLOPT_COOKIEFILE, strCookies.c_str());
        // Curl writes the jar when the handle is cleaned up, which happens as Perform returns.
        // Cookies of this reply are therefore in the file for the caller's next request.
        Curl().m_pEasySetopt(c, CURLOPT_COOKIEJAR, strCookies.c_str());
    }
    if (std::strcmp(pszVerb, "HEAD") == 0) {
        Curl().m_pEasySetopt(c, CURLOPT_NOBODY, 1L);
    } else if (pBody) {
        // When it follows a 301, 302 or 303, curl changes the POST into a GET without the body.
        Curl().m_pEasySetopt(c, CURLOPT_POST, 1L);
        // Curl keeps this pointer and copies nothing, so *pBody must stay unchanged until the
        // transfer ends. The size is given separately because the body may contain zero bytes.
        Curl().m_pEasySetopt(c, CURLOPT_POSTFIELDS, pBody->data());
        Curl().m_pEasySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(pBody->size()));
    }
    // Tests send a server name to the loopback server through this.
    ListPtr connectTo;
    {
        std::lock_guard lock(g_optionMutex);
        // Appending copies the text, so a later SetHttpConnectTo does not disturb this request
        // once the lock is released.
        for (const std::string& strTo : g_connectTo) {
            curl_slist* pNext = Curl().m_pSlistAppend(connectTo.get(), strTo.c_str());
            if (pNext) (void)connectTo.release(), connectTo.reset(pNext);
        }
    }
    if (connectTo) Curl().m_pEasySetopt(c, CURLOPT_CONNECT_TO, connectTo.get());
    CURLcode rc = Curl().m_pEasyPerform(c);
    // Judged by the status line and not by rc, so a reply that broke off in its body still counts
    // as sent.
    answer.m_bSent = !answer.m_strStatusLine.empty();
    // OnBody never ran for an empty body, so the length rule is applied here. Without a caller's
    // length, an empty reply lacking Content-Length ends as 12150, while "Content-Length: 0"
    // succeeds.
    if (pLimit && rc == CURLE_OK && !ex.m_bLimitKnown && !DecideLimit(ex)) rc = CURLE_WRITE_ERROR;
    if (rc == CURLE_WRITE_ERROR && ex.m_nStopError == 0 && pLimit) rc = CURLE_OK;  // took enough
    if (rc == CURLE_OK) return answer;
    // A callback's own reason goes first; curl only knows a write error, which InetErrorOf would
    // report as 12004.
    answer.m_nError = ex.m_nStopError ? ex.m_nStopError : InetErrorOf(rc);
    // A failed request never hands out part of a body. The headers stay if a reply came, so
    // HttpQueryHeader can still be asked about it.
    answer.m_strBody.clear();
    if (!answer.m_bSent) answer.m_headers.clear();
    return answer;
}

}  // namespace

std::optional<std::string> InternetOption(uint32_t nOption) {
    std::lock_guard lock(g_optionMutex);
    // Looked up with find, so that asking for an unset option does not create it.
    auto it = Options().find(nOption);
    if (it == Options().end()) return std::nullopt;
    return it->second;
}

bool SetInternetOption(uint32_t nOption, const std::string& bytes) {
    if (IsTimeout(nOption) && bytes.size() < 4) return false;
    std::lock_guard lock(g_optionMutex);
    // Bytes after the fourth are cut off a time-out; other options are stored whole, whatever
    // their length.
    Options()[nOption] = IsTimeout(nOption) ? bytes.substr(0, 4) : bytes;
    return true;
}

CHttpAnswer HttpFetch(const CHttpTarget& target, const std::string* pBody,
                      const CHttpBodyLimit& limit) {
    // The pointer alone decides the verb: an empty but present body is still sent as a POST.
    return Perform(target, pBody ? "POST" : "GET", pBody, &limit);
}

CHttpAnswer HttpHead(const CHttpTarget& target) {
    // The null limit makes OnBody drop data and Perform skip the length rule, so a HEAD reply
    // without Content-Length is no error.
    return Perform(target, "HEAD", nullptr, nullptr);
}

std::optional<std::string> HttpQueryHeader(const CHttpAnswer& answer, uint32_t nQuery) {
    static const std::map<uint32_t, const char*> kNames = {
        {0, "MIME-Version"},
        {1, "Content-Type"},
        {2, "Content-Transfer-Encoding"},
        {3, "Content-ID"},
        {4, "Content-Description"},
        {5, "Content-Length"},
        {6, "Content-Language"},
        {7, "Allow"},
        {8, "Public"},
        {9, "Date"},
        {10, "Expires"},
        {11, "Last-Modified"},
        {12, "Message-ID"},
        {13, "URI"},
        {14, "Derived-From"},
        {15, "Cost"},
        {16, "Link"},
        {17, "Pragma"},
        {23, "Connection"},
        {24, "Accept"},
        {25, "Accept-Charset"},
        {26, "Accept-Encoding"},
        {27, "Accept-Language"},
        {28, "Authorization"},
        {29, "Content-Encoding"},
        {30, "Forwarded"},
        {31, "From"},
        {32, "If-Modified-Since"},
        {33, "Location"},
        {34, "Orig-URI"},
        {35, "Referer"},
        {36, "Retry-After"},
        {37, "Server"},
        {38, "Title"},
        {39, "User-Agent"},
        {40, "WWW-Authenticate"},
        {41, "Proxy-Authenticate"},
        {42, "Accept-Ranges"},
        {43, "Set-Cookie"},
        {44, "Cookie"},
    };
    if (!answer.m_bSent) return std::nullopt;
    // The status line: "HTTP/1.1 200 OK".
    std::istringstream status(answer.m_strStatusLine);
    std::string strVersion, strCode, strText;
    // "HTTP/1.1 404 Not Found" splits into "HTTP/1.1", "404" and the rest " Not Found", whose
    // leading blank Trim removes. A status line without a text gives an empty string, not nothing.
    status >> strVersion >> strCode;
    std::getline(status, strText);
    switch (nQuery) {
        case 18:
            return strVersion;
        case 19:
            return strCode;
        case 20:
            return Trim(strText);
        default:
            break;
    }
    auto it = kNames.find(nQuery);
    if (it == kNames.end()) return std::nullopt;
    const std::string* pValue = FindHeader(answer, it->second);
    if (!pValue) return std::nullopt;
    return *pValue;
}

void AddHttpHeaderLine(CHttpAnswer& answer, std::string_view lineView) {
    std::string line(lineView);
    // A new status line (after an interim 100 reply) starts the headers afresh.
    if (line.rfind("HTTP/", 0) == 0) {
        // Each followed redirect brings a status line too, so the answer ends up with the headers
        // of the last reply only.
        answer.m_strStatusLine = Trim(line);
        answer.m_headers.clear();
        return;
    }
    if (size_t nColon = line.find(':'); nColon != std::string::npos)
        answer.m_headers.emplace_back(Trim(line.substr(0, nColon)), Trim(line.substr(nColon + 1)));
}

// Expects strHost in lower case and without a port, as HttpCookiesFor prepares it; only the
// cookie's own domain is lowered here.
std::optional<std::string> HttpCookieLineFor(std::string_view line, const std::string& strHost,
                                             const std::string& strPath, bool bSecure,
                                             int64_t nNow) {
    std::vector<std::string> fields;
    for (size_t nAt = 0;;) {
        size_t nTab = line.find('\t', nAt);
        // Empty fields are kept, so a cookie with an empty value, whose line ends in a tab, still
        // has seven.
        fields.emplace_back(line.substr(nAt, nTab == std::string_view::npos ? nTab : nTab - nAt));
        if (nTab == std::string_view::npos) break;
        nAt = nTab + 1;
    }
    if (fields.size() != 7) return std::nullopt;
    std::string strDomain = fields[0];
    // Curl marks cookies hidden from page scripts with this ten-character prefix; without removing
    // it their domain would match no host.
    if (strDomain.rfind("#HttpOnly_", 0) == 0) strDomain.erase(0, 10);
    std::transform(strDomain.begin(), strDomain.end(), strDomain.begin(),
                   [](char ch) { return char(std::tolower(uint8_t(ch))); });
    if (!strDomain.empty() && strDomain[0] == '.') strDomain.erase(0, 1);
    bool bTail = fields[1] == "TRUE";
    bool bDomain =
        strHost == strDomain ||
        (bTail && !strDomain.empty() && strHost.size() > strDomain.size() &&
         strHost.compare(strHost.size() - strDomain.size(), strDomain.size(), strDomain) == 0 &&
         strHost[strHost.size() - strDomain.size() - 1] == '.');
    if (!bDomain || strPath.rfind(fields[2], 0) != 0) return std::nullopt;
    if (fields[3] == "TRUE" && !bSecure) return std::nullopt;
    long long nExpires = std::atoll(fields[4].c_str());
    // An expiry of 0 marks a session cookie, which has no end date. A cookie expiring exactly at
    // nNow still passes.
    if (nExpires != 0 && nExpires < nNow) return std::nullopt;
    return fields[5] + "=" + fields[6];
}

void SetHttpConnectTo(std::vector<std::string> routes) {
    std::lock_guard lock(g_optionMutex);
    g_connectTo = std::move(routes);
}

// Matches a cookie line of curl's list (the file's tab-separated fields) against a URL.
std::string HttpCookiesFor(const std::string& strUrl) {
    if (!CurlApi()) return {};
    size_t nScheme = strUrl.find("://");
    if (nScheme == std::string::npos) return {};
    bool bSecure = strUrl.compare(0, nScheme, "https") == 0;
    std::string strRest = strUrl.substr(nScheme + 3);
    size_t nSlash = strRest.find('/');
    std::string strHost = strRest.substr(0, nSlash);
    std::string strPath = nSlash == std::string::npos ? "/" : strRest.substr(nSlash);
    if (size_t nColon = strHost.find(':'); nColon != std::string::npos) strHost.resize(nColon);
    std::transform(strHost.begin(), strHost.end(), strHost.begin(),
                   [](char ch) { return char(std::tolower(uint8_t(ch))); });
    CurlPtr curl(Curl().m_pEasyInit());
    if (!curl) return {};
    std::string strFile = HttpCookieFile().string();
    // No cookie jar is set on this handle, so cleaning it up writes nothing back to the file.
    Curl().m_pEasySetopt(curl.get(), CURLOPT_COOKIEFILE, strFile.c_str());
    // Loading the file happens when the list is asked for.
    Curl().m_pEasySetopt(curl.get(), CURLOPT_COOKIELIST, "RELOAD");
    curl_slist* pList = nullptr;
    if (Curl().m_pEasyGetinfo(curl.get(), CURLINFO_COOKIELIST, &pList) != CURLE_OK) return {};
    // The list from curl belongs to the caller and is freed here on every way out; with no cookies
    // it is null and the loop does not run.
    ListPtr list(pList);
    std::string strOut;
    int64_t now = int64_t(std::time(nullptr));
    for (curl_slist* p = pList; p; p = p->next) {
        std::optional<std::string> cookie =
            HttpCookieLineFor(p->data, strHost, strPath, bSecure, now);
        if (!cookie) continue;
        if (!strOut.empty()) strOut += "; ";
        strOut += *cookie;
    }
    return strOut;
}

std::filesystem::path HttpCookieFile() {
    std::lock_guard lock(g_cookieMutex);
    return g_cookieFile.empty() ? BaseFolder() / "cookies.txt" : g_cookieFile;
}

void SetHttpCookieFile(const std::filesystem::path& file) {
    std::lock_guard lock(g_cookieMutex);
    // Applies from the next request on; one already set up has handed its path to curl.
    g_cookieFile = file;
}

}  // namespace platform
