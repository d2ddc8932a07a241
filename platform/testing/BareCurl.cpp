/*
 * Fetches one URL with a fresh curl handle and streams the body into a file through a stdio
 * callback.
 */
#include "platform/testing/BareCurl.h"

#include <cstdio>
#include <memory>

#include "platform/web/CurlApi.h"

namespace platform::testing {

namespace {

// curl expects the count in bytes; a smaller one than it offered ends the transfer with an error.
size_t ToFile(char* pData, size_t nSize, size_t nCount, void* pFile) {
    return std::fwrite(pData, nSize, nCount, static_cast<std::FILE*>(pFile)) * nSize;
}

}  // namespace

bool BareCurlFetchToFile(const std::string& strUrl, const std::string& strPath) {
    if (!CurlApi()) return false;
    std::unique_ptr<CURL, CCurlFree> curl(Curl().m_pEasyInit());
    if (!curl) return false;
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile) return false;
    Curl().m_pEasySetopt(curl.get(), CURLOPT_URL, strUrl.c_str());
    Curl().m_pEasySetopt(curl.get(), CURLOPT_WRITEFUNCTION, ToFile);
    Curl().m_pEasySetopt(curl.get(), CURLOPT_WRITEDATA, pFile);
    const CURLcode rc = Curl().m_pEasyPerform(curl.get());
    // Closing comes first, so the file is closed even after a failed transfer, and a failed last
    // flush counts as failure.
    return std::fclose(pFile) == 0 && rc == CURLE_OK;
}

}  // namespace platform::testing
