// The web-process extension of the program's web views: every request to the community server
// (page loads, form posts, sub-resources and redirects) gets the client's identification lines,
// unless the request already carries a header of the client's own. The program hands the
// community host and the lines over when a web process starts and again whenever they change.
// It runs inside WebKit's web process: no logging of the lines, which carry log-in data.
//
// It also gives each page's top frame its window.external. The engine's script message handlers
// answer every frame alike, a frame of another site inside a page included; this poster is
// defined in the top frame's own window only (which a frame of another site cannot reach), and
// each message goes to the view with the address of the frame that posted it, for the program
// to check.
#include <webkit2/webkit-web-extension.h>

#include <mutex>
#include <string>

#include "app/html/CommunityRequest.h"
#include "base/shell/HtmlExternal.h"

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

// The page and frame a poster posts for; either may go before the poster.
struct CPoster {
    GWeakRef page;
    GWeakRef frame;
};

void FreePoster(gpointer pData) {
    auto* pPoster = static_cast<CPoster*>(pData);
    g_weak_ref_clear(&pPoster->page);
    g_weak_ref_clear(&pPoster->frame);
    delete pPoster;
}

void Post(const char* pszText, gpointer pData) {
    auto* pPoster = static_cast<CPoster*>(pData);
    auto* pPage = static_cast<WebKitWebPage*>(g_weak_ref_get(&pPoster->page));
    auto* pFrame = static_cast<WebKitFrame*>(g_weak_ref_get(&pPoster->frame));
    const char* pszUri = pFrame ? webkit_frame_get_uri(pFrame) : nullptr;
    if (pPage && pFrame && pszUri && pszText && webkit_frame_is_main_frame(pFrame) &&
        std::string(pszText).size() <= kExternalMaxBytes) {
        webkit_web_page_send_message_to_view(
            pPage,
            webkit_user_message_new(kExternalMessage, g_variant_new("(ss)", pszUri, pszText)),
            nullptr, nullptr, nullptr);
    }
    if (pFrame) g_object_unref(pFrame);
    if (pPage) g_object_unref(pPage);
}

void OnWindowObjectCleared(WebKitScriptWorld* pWorld, WebKitWebPage* pPage, WebKitFrame* pFrame,
                           gpointer) {
    if (!webkit_frame_is_main_frame(pFrame)) return;
    JSCContext* pContext = webkit_frame_get_js_context_for_script_world(pFrame, pWorld);
    if (!pContext) return;
    auto* pPoster = new CPoster;
    g_weak_ref_init(&pPoster->page, pPage);
    g_weak_ref_init(&pPoster->frame, pFrame);
    JSCValue* pPost = jsc_value_new_function(pContext, nullptr, G_CALLBACK(Post), pPoster,
                                             FreePoster, G_TYPE_NONE, 1, G_TYPE_STRING);
    JSCValue* pHandler = jsc_value_new_object(pContext, nullptr, nullptr);
    jsc_value_object_set_property(pHandler, "postMessage", pPost);
    JSCValue* pInstaller = jsc_context_evaluate(pContext, kExternalInstaller, -1);
    if (pInstaller && jsc_value_is_function(pInstaller)) {
        JSCValue* pResult =
            jsc_value_function_call(pInstaller, JSC_TYPE_VALUE, pHandler, G_TYPE_NONE);
        if (pResult) g_object_unref(pResult);
    }
    jsc_context_clear_exception(pContext);
    if (pInstaller) g_object_unref(pInstaller);
    g_object_unref(pHandler);
    g_object_unref(pPost);
    g_object_unref(pContext);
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
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), nullptr);
}
