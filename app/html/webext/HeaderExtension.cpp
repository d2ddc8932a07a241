// The web-process extension of the program's web views: every request to the community server
// (page loads, form posts, sub-resources and redirects) gets the client's identification lines,
// unless the request already carries a header of the client's own. The program hands the
// community host and the lines over when a web process starts and again whenever they change.
// It runs inside WebKit's web process: no logging of the lines, which carry log-in data.
#include <webkit2/webkit-web-extension.h>

#include <mutex>
#include <string>

#include "app/html/CommunityRequest.h"

namespace {

// The web process's main thread is the only one that calls in; the guard keeps a late message
// and a request apart all the same.
std::mutex g_lock;
std::string g_strHost;   // guarded by g_lock
std::string g_strLines;  // guarded by g_lock

void TakeConfig(GVariant* pConfig) {
    if (!pConfig || !g_variant_is_of_type(pConfig, G_VARIANT_TYPE("(ss)"))) return;
    const char* pszHost = nullptr;
    const char* pszLines = nullptr;
    g_variant_get(pConfig, "(&s&s)", &pszHost, &pszLines);
    std::lock_guard<std::mutex> guard(g_lock);
    g_strHost = pszHost ? pszHost : "";
    g_strLines = pszLines ? pszLines : "";
}

struct CHasOwn {
    bool bFound = false;
};

void NoteOwnHeader(const char* pszName, const char*, gpointer pData) {
    if (pszName && IsCommunityHeaderName(pszName)) static_cast<CHasOwn*>(pData)->bFound = true;
}

gboolean OnSendRequest(WebKitWebPage*, WebKitURIRequest* pRequest, WebKitURIResponse* pRedirect,
                       gpointer) {
    SoupMessageHeaders* pHeaders = webkit_uri_request_get_http_headers(pRequest);
    const char* pszUri = webkit_uri_request_get_uri(pRequest);
    if (!pHeaders || !pszUri) return FALSE;
    std::string strHost, strLines;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        strHost = g_strHost;
        strLines = g_strLines;
    }
    const auto fields = HeaderFieldsOf(strLines);
    if (!IsCommunityRequest(pszUri, strHost)) {
        // A redirect keeps the headers of the request it came from: the lines never follow it
        // to another host.
        if (pRedirect)
            for (const auto& field : fields) soup_message_headers_remove(pHeaders, field.first.c_str());
        return FALSE;
    }
    CHasOwn own;
    soup_message_headers_foreach(pHeaders, NoteOwnHeader, &own);
    if (own.bFound && !pRedirect) return FALSE;
    for (const auto& field : fields)
        soup_message_headers_replace(pHeaders, field.first.c_str(), field.second.c_str());
    return FALSE;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* pPage, gpointer) {
    g_signal_connect(pPage, "send-request", G_CALLBACK(OnSendRequest), nullptr);
}

gboolean OnUserMessage(WebKitWebExtension*, WebKitUserMessage* pMessage, gpointer) {
    const char* pszName = webkit_user_message_get_name(pMessage);
    if (!pszName || std::string(pszName) != "tessarand-headers") return FALSE;
    TakeConfig(webkit_user_message_get_parameters(pMessage));
    return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* pExtension, GVariant* pUserData) {
    TakeConfig(pUserData);
    g_signal_connect(pExtension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
    g_signal_connect(pExtension, "user-message-received", G_CALLBACK(OnUserMessage), nullptr);
}
