#include "platform/web/CurlApi.h"

#include "platform/process/LazyLibrary.h"
#include "platform/net/Socket.h"

namespace platform {

namespace {

// curl_global_init, which is not thread-safe, runs with the binding: once for every thread.
bool BindCurl(CLazyLibrary& library, CCurlApi& api) {
    // OpenSSL writes to libcurl's sockets without MSG_NOSIGNAL: a reset must not end the program.
    IgnoreBrokenPipe();
    return library.Bind(api.m_pGlobalInit, "curl_global_init") &&
           library.Bind(api.m_pEasyInit, "curl_easy_init") &&
           library.Bind(api.m_pEasyCleanup, "curl_easy_cleanup") &&
           library.Bind(api.m_pEasySetopt, "curl_easy_setopt") &&
           library.Bind(api.m_pEasyPerform, "curl_easy_perform") &&
           library.Bind(api.m_pEasyGetinfo, "curl_easy_getinfo") &&
           library.Bind(api.m_pSlistAppend, "curl_slist_append") &&
           library.Bind(api.m_pSlistFreeAll, "curl_slist_free_all") &&
           library.Bind(api.m_pUrl, "curl_url") && library.Bind(api.m_pUrlSet, "curl_url_set") &&
           library.Bind(api.m_pUrlGet, "curl_url_get") &&
           library.Bind(api.m_pUrlCleanup, "curl_url_cleanup") &&
           library.Bind(api.m_pFree, "curl_free") &&
           api.m_pGlobalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
}
CLazyApi<CCurlApi> g_curl(TESS_CURL_SONAME, BindCurl);

}  // namespace

const CCurlApi* CurlApi() { return g_curl.Get(); }

const CCurlApi& Curl() { return g_curl.Bound(); }

}  // namespace platform
