// The web-process extension that gives each page's top frame of the program's web views its
// window.external, and reports the top frame's window.close with its return value. The engine's
// script message handlers answer every frame alike, a frame of another site inside a page
// included; these posters are defined in the top frame's own window only (which a frame of
// another site cannot reach), and each message goes to the view with the address of the frame
// that posted it, for the program to check.
#include <webkit2/webkit-web-extension.h>

#include <string>

#include "base/shell/HtmlExternal.h"

namespace {

// The page and frame a poster posts for, and the message it sends; either may go before the
// poster.
struct CPoster {
    GWeakRef page;
    GWeakRef frame;
    const char* pszMessage;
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
            webkit_user_message_new(pPoster->pszMessage, g_variant_new("(ss)", pszUri, pszText)),
            nullptr, nullptr, nullptr);
    }
    if (pFrame) g_object_unref(pFrame);
    if (pPage) g_object_unref(pPage);
}

// Runs the installer with a poster object (its postMessage sends the message).
void Install(JSCContext* pContext, WebKitWebPage* pPage, WebKitFrame* pFrame,
             const char* pszInstaller, const char* pszMessage) {
    auto* pPoster = new CPoster;
    g_weak_ref_init(&pPoster->page, pPage);
    g_weak_ref_init(&pPoster->frame, pFrame);
    pPoster->pszMessage = pszMessage;
    JSCValue* pPost = jsc_value_new_function(pContext, nullptr, G_CALLBACK(Post), pPoster,
                                             FreePoster, G_TYPE_NONE, 1, G_TYPE_STRING);
    JSCValue* pHandler = jsc_value_new_object(pContext, nullptr, nullptr);
    jsc_value_object_set_property(pHandler, "postMessage", pPost);
    JSCValue* pInstaller = jsc_context_evaluate(pContext, pszInstaller, -1);
    if (pInstaller && jsc_value_is_function(pInstaller)) {
        JSCValue* pResult =
            jsc_value_function_call(pInstaller, JSC_TYPE_VALUE, pHandler, G_TYPE_NONE);
        if (pResult) g_object_unref(pResult);
    }
    jsc_context_clear_exception(pContext);
    if (pInstaller) g_object_unref(pInstaller);
    g_object_unref(pHandler);
    g_object_unref(pPost);
}

void OnWindowObjectCleared(WebKitScriptWorld* pWorld, WebKitWebPage* pPage, WebKitFrame* pFrame,
                           gpointer) {
    if (!webkit_frame_is_main_frame(pFrame)) return;
    JSCContext* pContext = webkit_frame_get_js_context_for_script_world(pFrame, pWorld);
    if (!pContext) return;
    Install(pContext, pPage, pFrame, kExternalInstaller, kExternalMessage);
    Install(pContext, pPage, pFrame, kPageCloseInstaller, kPageCloseMessage);
    g_object_unref(pContext);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension*,
                                                                               GVariant*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(OnWindowObjectCleared), nullptr);
}
