#pragma once

// libcurl's functions for the HTTP clients of the host layer, taken from the library on the first
// request (platform/process/LazyLibrary.h), and the deleters of its handles.
#include <curl/curl.h>

namespace platform {

struct CCurlApi {
    decltype(&::curl_global_init) m_pGlobalInit = nullptr;
    decltype(&::curl_easy_init) m_pEasyInit = nullptr;
    decltype(&::curl_easy_cleanup) m_pEasyCleanup = nullptr;
    decltype(&::curl_easy_setopt) m_pEasySetopt = nullptr;
    decltype(&::curl_easy_perform) m_pEasyPerform = nullptr;
    decltype(&::curl_easy_getinfo) m_pEasyGetinfo = nullptr;
    decltype(&::curl_slist_append) m_pSlistAppend = nullptr;
    decltype(&::curl_slist_free_all) m_pSlistFreeAll = nullptr;
    decltype(&::curl_url) m_pUrl = nullptr;
    decltype(&::curl_url_set) m_pUrlSet = nullptr;
    decltype(&::curl_url_get) m_pUrlGet = nullptr;
    decltype(&::curl_url_cleanup) m_pUrlCleanup = nullptr;
    decltype(&::curl_free) m_pFree = nullptr;
};

// The functions, with curl_global_init run once; null when the library cannot be opened or
// lacks one of them (every request then fails as if curl could not start).
const CCurlApi* CurlApi();
// The functions once CurlApi answered them: for the code that runs after a handle was made.
const CCurlApi& Curl();

struct CCurlFree {
    void operator()(CURL* p) const { Curl().m_pEasyCleanup(p); }
    void operator()(curl_slist* p) const { Curl().m_pSlistFreeAll(p); }
    void operator()(CURLU* p) const { Curl().m_pUrlCleanup(p); }
};

}  // namespace platform
