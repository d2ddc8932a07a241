/*
 * Sends one blocking HTTP GET through a table of libcurl functions, and looks up host names
 * through the system. WebGet first makes sure that curl is there and the URL is plain http, then
 * sets up a handle, while AppendBody gathers the answer up to the caller's limit. Smart pointers
 * own the curl objects, so early returns free them.
 */
#include "platform/web/WebRequest.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>

#include "platform/web/CurlApi.h"
#include "platform/text/Text1252.h"

namespace platform {
namespace {

struct CBodySink {
    std::string* m_pBody;
    size_t m_nMax;
    bool m_bFull = false;
};

// Short reads of the server are joined here; once the limit is reached the transfer stops.
size_t AppendBody(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& sink = *static_cast<CBodySink*>(pUser);
    size_t n = nSize * nCount;
    // With a limit of 100 and 90 bytes held, a block of 25 adds 10 and returns 0, which curl takes
    // as a write error; m_bFull lets WebGet tell that from a real failure. A block of exactly 10
    // is accepted whole.
    size_t nRoom = sink.m_nMax - sink.m_pBody->size();
    sink.m_pBody->append(pData, n < nRoom ? n : nRoom);
    if (sink.m_pBody->size() < sink.m_nMax) return n;
    sink.m_bFull = true;
    return n == nRoom ? n : 0;
}

bool IsHttpUrl(const std::string& strUtf8) {
    std::unique_ptr<CURLU, CCurlFree> url(Curl().m_pUrl());
    // With no flags curl does not guess a scheme, so a URL without one is refused.
    if (!url || Curl().m_pUrlSet(url.get(), CURLUPART_URL, strUtf8.c_str(), 0) != CURLUE_OK)
        return false;
    char* pScheme = nullptr;
    if (Curl().m_pUrlGet(url.get(), CURLUPART_SCHEME, &pScheme, 0) != CURLUE_OK) return false;
    bool bHttp = std::string(pScheme) == "http";
    Curl().m_pFree(pScheme);
    return bHttp;
}

}  // namespace

CWebAnswer WebGet(const std::string& strUrl, const std::vector<std::string>& headers,
                  size_t nMaxBody) {
    CWebAnswer answer;
    if (!CurlApi()) return answer;
    std::string strUtf8 = AnsiToUtf8(strUrl);
    if (!IsHttpUrl(strUtf8)) return answer;
    std::unique_ptr<CURL, CCurlFree> curl(Curl().m_pEasyInit());
    if (!curl) return answer;
    std::unique_ptr<curl_slist, CCurlFree> list;
    for (const std::string& h : headers) {
        // On a filled list this returns the same head, so the old pointer is released first;
        // otherwise reset would free the list it is about to hold.
        curl_slist* pNext = Curl().m_pSlistAppend(list.get(), h.c_str());
        if (!pNext) return answer;
        (void)list.release();
        list.reset(pNext);
    }
    CBodySink sink{&answer.m_strBody, nMaxBody};
    CURL* c = curl.get();
    Curl().m_pEasySetopt(c, CURLOPT_URL, strUtf8.c_str());
    Curl().m_pEasySetopt(c, CURLOPT_PROTOCOLS_STR, "http");
    Curl().m_pEasySetopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    Curl().m_pEasySetopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    Curl().m_pEasySetopt(c, CURLOPT_MAXREDIRS, 10L);
    Curl().m_pEasySetopt(c, CURLOPT_HTTPHEADER, list.get());
    Curl().m_pEasySetopt(c, CURLOPT_NOSIGNAL, 1L);
    Curl().m_pEasySetopt(c, CURLOPT_CONNECTTIMEOUT, kWebConnectTimeoutSeconds);
    // Less than 1 byte a second for kWebStallSeconds ends the transfer; the total time has no
    // limit.
    Curl().m_pEasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().m_pEasySetopt(c, CURLOPT_LOW_SPEED_TIME, kWebStallSeconds);
    Curl().m_pEasySetopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
    Curl().m_pEasySetopt(c, CURLOPT_WRITEDATA, &sink);
    // Set before the transfer, so it stays true when the connection fails.
    answer.m_bSent = true;
    CURLcode rc = Curl().m_pEasyPerform(c);
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && sink.m_bFull)) {
        // A status line that came before the failure still counts; a body cut short does not.
        answer.m_strBody.clear();
    }
    Curl().m_pEasyGetinfo(c, CURLINFO_RESPONSE_CODE, &answer.m_nStatus);
    return answer;
}

std::string HostName() {
    char name[256] = {};
    // One byte short of the zeroed buffer, so a cut name still ends in a zero.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::string HostNameOfAddress(uint32_t nAddress) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = nAddress;
    char host[NI_MAXHOST] = {};
    // NI_NAMEREQD makes a missing name an error; without it the address would come back as digits.
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr,
                    0, NI_NAMEREQD) != 0)
        return {};
    return host;
}

}  // namespace platform
