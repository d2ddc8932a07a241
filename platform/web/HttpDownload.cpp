/*
 * Fetches one object over plain HTTP and writes its body into the caller's file during the
 * transfer. HttpDownload builds the URL and the handle, then curl calls OnBody and OnProgress on
 * the same thread until m_pEasyPerform returns. Both work on one CDownload, whose m_bStopped tells
 * a stop wanted by the caller from a real failure, as curl reports an error for either. Redirects
 * are not followed: such a reply is saved like any other.
 */
#include "platform/web/HttpDownload.h"

#include <algorithm>
#include <exception>
#include <memory>

#include "platform/web/CurlApi.h"

namespace platform {
namespace {

using CurlPtr = std::unique_ptr<CURL, CCurlFree>;
using ListPtr = std::unique_ptr<curl_slist, CCurlFree>;
using UrlPtr = std::unique_ptr<CURLU, CCurlFree>;

// Lives on HttpDownload's stack for one transfer and owns none of what it points to.
struct CDownload {
    CURL* m_pCurl = nullptr;
    File* m_pFile = nullptr;
    const CHttpDownloadCalls* m_pCalls = nullptr;
    bool m_bTotalTold = false;
    bool m_bStopped = false;
};

void TellTotal(CDownload& dl) {
    if (dl.m_bTotalTold) return;
    // Set so that the second call, made after the transfer for the sake of empty bodies, does not
    // report the total twice.
    dl.m_bTotalTold = true;
    // Curl also gives -1 for a length the server did not announce, so a failed query and an
    // unknown length look the same to the caller.
    curl_off_t nLength = -1;
    if (Curl().m_pEasyGetinfo(dl.m_pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &nLength) !=
        CURLE_OK)
        nLength = -1;
    if (dl.m_pCalls->m_fnTotal) dl.m_pCalls->m_fnTotal(nLength < 0 ? -1 : int64_t(nLength));
}

// The body as curl hands it over, taken block by block: each block is asked for before it is
// taken, and the blocks taken go to the file in one write. Returning less than was given ends
// the transfer with a write error.
size_t OnBody(char* pData, size_t nSize, size_t nCount, void* pUser) {
    auto& dl = *static_cast<CDownload*>(pUser);
    const size_t n = nSize * nCount;
    TellTotal(dl);
    size_t nTake = 0;
    while (nTake < n) {
        // Asked once per block: 1300 bytes make blocks of 512, 512 and 276. If the third answer is
        // false, the first 1024 bytes are still written and reported before the transfer ends.
        if (dl.m_pCalls->m_fnGoOn && !dl.m_pCalls->m_fnGoOn()) {
            dl.m_bStopped = true;
            break;
        }
        nTake += std::min(kHttpDownloadBlock, n - nTake);
    }
    try {
        // An exception must not pass through curl's C code, so a failed write becomes a short
        // count, which ends the transfer and comes out as ReadFailed.
        if (nTake != 0) dl.m_pFile->Write(pData, nTake);
    } catch (const std::exception&) {
        return 0;
    }
    // Reached only after the write succeeded, so the sizes reported add up to what the file took.
    if (dl.m_pCalls->m_fnWritten)
        for (size_t nAt = 0; nAt < nTake; nAt += kHttpDownloadBlock)
            dl.m_pCalls->m_fnWritten(std::min(kHttpDownloadBlock, nTake - nAt));
    return dl.m_bStopped ? 0 : n;
}

// Asked while curl waits too (connecting, a stalled reply), so that a stop never waits for the
// next block.
int OnProgress(void* pUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& dl = *static_cast<CDownload*>(pUser);
    // Without a test to ask, the download simply goes on. The test may be called several times
    // between two blocks, so it should not count its calls as blocks.
    if (!dl.m_pCalls->m_fnGoOn || dl.m_pCalls->m_fnGoOn()) return 0;
    dl.m_bStopped = true;
    // Any value but 0 makes curl abort the transfer.
    return 1;
}

// The object as a request path: a leading "/" added, and every byte that could end or split the
// request line (controls, blanks, bytes beyond ASCII) percent-encoded.
std::string PathOf(const std::string& strObject) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string strPath;
    if (strObject.empty() || strObject[0] != '/') strPath += '/';
    for (char ch : strObject) {
        // Made unsigned first, since a negative char would miss the range test and give a wrong
        // index into kHex.
        const auto by = uint8_t(ch);
        // "a b" becomes "/a%20b" and the byte E9 becomes "%E9". A "%" passes unchanged, so an
        // object that is already encoded is not encoded twice.
        if (by <= 0x20 || by >= 0x7F) {
            strPath += '%';
            strPath += kHex[by >> 4];
            strPath += kHex[by & 15];
        } else {
            strPath += ch;
        }
    }
    return strPath;
}

// The URL's parts set one by one, so that the server name can only name a host.
UrlPtr UrlOf(const CHttpDownloadTarget& target) {
    UrlPtr url(Curl().m_pUrl());
    if (!url) return nullptr;
    std::string strPath = PathOf(target.m_strObject);
    std::string strQuery;
    // Split at the first "?", so "/x?a=1" gives the path "/x" and the query "a=1"; further
    // question marks stay in the query.
    if (size_t nQuery = strPath.find('?'); nQuery != std::string::npos) {
        strQuery = strPath.substr(nQuery + 1);
        strPath.resize(nQuery);
    }
    const std::string strPort = std::to_string(target.m_nPort);
    // These characters could end the host or bring in a user name, port or path. The colon is
    // among them, so the port comes from m_nPort alone. Any refusal returns null, which
    // HttpDownload reports as ConnectFailed.
    if (target.m_strServer.empty() ||
        target.m_strServer.find_first_of("/@:?#\\ ") != std::string::npos ||
        Curl().m_pUrlSet(url.get(), CURLUPART_SCHEME, "http", 0) != CURLUE_OK ||
        Curl().m_pUrlSet(url.get(), CURLUPART_HOST, target.m_strServer.c_str(), 0) != CURLUE_OK ||
        Curl().m_pUrlSet(url.get(), CURLUPART_PORT, strPort.c_str(), 0) != CURLUE_OK ||
        Curl().m_pUrlSet(url.get(), CURLUPART_PATH, strPath.c_str(), 0) != CURLUE_OK)
        return nullptr;
    // A lone "?" at the end leaves an empty query, which is not set.
    if (!strQuery.empty() &&
        Curl().m_pUrlSet(url.get(), CURLUPART_QUERY, strQuery.c_str(), 0) != CURLUE_OK)
        return nullptr;
    return url;
}

bool IsConnectFailure(CURLcode rc) {
    switch (rc) {
        case CURLE_URL_MALFORMAT:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
            return true;
        default:
            return false;
    }
}

}  // namespace

EHttpDownload HttpDownload(const CHttpDownloadTarget& target, File& file,
                           const CHttpDownloadCalls& calls) {
    CurlPtr curl(CurlApi() ? Curl().m_pEasyInit() : nullptr);
    if (!curl) return EHttpDownload::NoLibrary;
    CURL* c = curl.get();
    UrlPtr url = UrlOf(target);
    if (!url) return EHttpDownload::ConnectFailed;
    ListPtr headers(Curl().m_pSlistAppend(nullptr, "Accept: */*"));
    if (!headers) return EHttpDownload::NoLibrary;
    CDownload dl{c, &file, &calls};
    // Curl uses the URL handle and the header list below without copying them, so both must live
    // until m_pEasyPerform returns.
    Curl().m_pEasySetopt(c, CURLOPT_CURLU, url.get());
    Curl().m_pEasySetopt(c, CURLOPT_PROTOCOLS_STR, "http");
    Curl().m_pEasySetopt(c, CURLOPT_USERAGENT, target.m_strAgent.c_str());
    Curl().m_pEasySetopt(c, CURLOPT_HTTPHEADER, headers.get());
    Curl().m_pEasySetopt(c, CURLOPT_NOSIGNAL, 1L);
    Curl().m_pEasySetopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(target.m_nTimeoutMs));
    Curl().m_pEasySetopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up to whole seconds, 1500 ms to 2, and at least 1 because 0 would switch the stall
    // check off.
    Curl().m_pEasySetopt(c, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, long((target.m_nTimeoutMs + 999) / 1000)));
    if (!target.m_strUser.empty() && !target.m_strPassword.empty()) {
        Curl().m_pEasySetopt(c, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        Curl().m_pEasySetopt(c, CURLOPT_USERNAME, target.m_strUser.c_str());
        Curl().m_pEasySetopt(c, CURLOPT_PASSWORD, target.m_strPassword.c_str());
    }
    Curl().m_pEasySetopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().m_pEasySetopt(c, CURLOPT_WRITEDATA, &dl);
    Curl().m_pEasySetopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Curl().m_pEasySetopt(c, CURLOPT_XFERINFODATA, &dl);
    // Curl leaves out the progress calls by default; without this OnProgress would never run and a
    // stalled transfer could not be stopped.
    Curl().m_pEasySetopt(c, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = Curl().m_pEasyPerform(c);
    // Tested before rc, because a stop reaches curl as a write error or an abort and would
    // otherwise be reported as ReadFailed.
    if (dl.m_bStopped) return EHttpDownload::Stopped;
    if (rc == CURLE_OK) {
        // OnBody may not have run for an empty body, so the total is told here if it has not been
        // yet.
        TellTotal(dl);
        return EHttpDownload::Complete;
    }
    return IsConnectFailure(rc) ? EHttpDownload::ConnectFailed : EHttpDownload::ReadFailed;
}

}  // namespace platform
