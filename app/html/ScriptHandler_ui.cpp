/*
 * Registers a named script message handler on a view's WebKit content manager and forwards what
 * pages post to it as a wxWebView script message. The view's raw pointer is the signal's user
 * data, so the connection must end when the view is destroyed.
 */
#include "app/html/ScriptHandler_ui.h"

#include <string>

#include "platform/web/WebEngine_ui.h"

namespace {

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* pResult, gpointer pData) {
    auto* pView = static_cast<wxWebView*>(pData);
    const platform::CWebKitApi& api = *platform::WebKit();
    gchar* pszText = api.jsc_value_to_string(api.javascript_result_get_js_value(pResult));
    const wxString strText = wxString::FromUTF8(pszText ? pszText : "");
    // The engine's string belongs to the caller and is freed once wxString has copied it; a null
    // one becomes empty text.
    g_free(pszText);
    platform::SendWebViewScriptMessage(*pView, strText);
}

}  // namespace

bool AddScriptHandler(wxWebView& view, const char* pszName) {
    auto* pNative = static_cast<WebKitWebView*>(view.GetNativeBackend());
    const platform::CWebKitApi* pApi = platform::WebKit();
    if (!pNative || !pApi) return false;
    WebKitUserContentManager* pManager = pApi->web_view_get_user_content_manager(pNative);
    if (!pApi->user_content_manager_register_script_message_handler(pManager, pszName))
        return false;
    // The detail after "::" limits the callback to messages posted under this name.
    const std::string strSignal = std::string("script-message-received::") + pszName;
    g_signal_connect(pManager, strSignal.c_str(), G_CALLBACK(OnScriptMessage), &view);
    // A message that the engine delivers while the view is being destroyed finds no handler.
    wxWebView* pView = &view;
    view.Bind(wxEVT_DESTROY, [pView, pManager](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows can propagate up to this handler, so only the view's own
        // event disconnects.
        if (event.GetEventObject() == pView)
            g_signal_handlers_disconnect_by_data(pManager, pView);
    });
    return true;
}
