/*
 * Fetches a page by plain HTTP GET through libcurl and looks up host names through the system
 * resolver. WebGet converts the address to UTF-8, lets IsHttpUrl refuse what is not http, builds
 * the header list and runs one blocking transfer whose data AppendBody collects up to the caller's
 * limit. Failures are reported through the returned values: an answer left at its defaults or
 * without a body, or an empty name.
 */
#include "platform/WebRequest.h"

#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/Text1252.h"

namespace platform {
namespace {

struct CCurlFree {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
    void operator()(curl_slist* p) const { curl_slist_free_all(p); }
    void operator()(CURLU* p) const { curl_url_cleanup(p); }
};

// curl_global_init is not thread-safe; the first request of any thread runs it once.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by WebGet and AppendBody for one transfer. m_bFull lets WebGet tell a stop at the limit
// from a real write failure.
struct CBodySink {
    std::string* m_pBody;
    size_t m_nMax;
    bool m_bFull = false;
};

// Short reads of the server are joined here; once the limit is reached the transfer stops.
size_t AppendBody(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& sink = *static_cast<CBodySink*>(pUser);
    size_t n = nSize * nCount;
    size_t nRoom = sink.m_nMax - sink.m_pBody->size();
    sink.m_pBody->append(pData, n < nRoom ? n : nRoom);
    // With a limit of 10 and 8 bytes held, a piece of 2 fills the body and is accepted, so a body
    // of exactly 10 ends normally. A piece of 5 adds 2 bytes and returns 0, which libcurl reports
    // as CURLE_WRITE_ERROR.
    if (sink.m_pBody->size() < sink.m_nMax) return n;
    sink.m_bFull = true;
    return n == nRoom ? n : 0;
}

bool IsHttpUrl(const std::string& strUtf8) {
    std::unique_ptr<CURLU, CCurlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, strUtf8.c_str(), 0) != CURLUE_OK)
        return false;
    char* pScheme = nullptr;
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &pScheme, 0) != CURLUE_OK) return false;
    bool bHttp = std::string(pScheme) == "http";
    curl_free(pScheme);
    return bHttp;
}

}  // namespace

CWebAnswer WebGet(const std::string& strUrl, const std::vector<std::string>& headers,
                  size_t nMaxBody) {
    CWebAnswer answer;
    InitCurlOnce();
    std::string strUtf8 = AnsiToUtf8(strUrl);
    if (!IsHttpUrl(strUtf8)) return answer;
    std::unique_ptr<CURL, CCurlFree> curl(curl_easy_init());
    if (!curl) return answer;
    std::unique_ptr<curl_slist, CCurlFree> list;
    for (const std::string& h : headers) {
        curl_slist* pNext = curl_slist_append(list.get(), h.c_str());
        // On failure the old list is still owned by the pointer and is freed on return. On success
        // the result already contains the old nodes, so ownership is released before reset, which
        // would otherwise free them.
        if (!pNext) return answer;
        (void)list.release();
        list.reset(pNext);
    }
    CBodySink sink{&answer.m_strBody, nMaxBody};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, strUtf8.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kWebConnectTimeoutSeconds);
    // Gives up when less than one byte per second arrives for the stall time. No limit is set on
    // the whole transfer, so a slow one may go on.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kWebStallSeconds);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    answer.m_bSent = true;
    CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.m_bFull)) {
        // A status line that came before the failure still counts; a body cut short does not.
        answer.m_strBody.clear();
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.m_nStatus);
    return answer;
}

std::string HostName() {
    // One byte less is offered to gethostname, so a cut name still ends in a zero.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string HostNameOfAddress(uint32_t nAddress) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    // Stored unchanged, so the address must already be in network byte order.
    sa.sin_addr.s_addr = nAddress;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes an address without a name fail instead of coming back as digits.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host,
                    nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return host;
}

}  // namespace platform
