#include "app/html/ScriptHandler_ui.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <string>

namespace {

void OnScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* pResult, gpointer pData) {
    auto* pView = static_cast<wxWebView*>(pData);
    gchar* pszText = jsc_value_to_string(webkit_javascript_result_get_js_value(pResult));
    wxWebViewEvent event(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, pView->GetId(),
                         pView->GetCurrentURL(), "", wxWEBVIEW_NAV_ACTION_NONE);
    event.SetEventObject(pView);
    event.SetString(wxString::FromUTF8(pszText ? pszText : ""));
    g_free(pszText);
    pView->HandleWindowEvent(event);
}

}  // namespace

bool AddScriptHandler(wxWebView& view, const char* pszName) {
    auto* pNative = static_cast<WebKitWebView*>(view.GetNativeBackend());
    if (!pNative) return false;
    WebKitUserContentManager* pManager = webkit_web_view_get_user_content_manager(pNative);
    if (!webkit_user_content_manager_register_script_message_handler(pManager, pszName))
        return false;
    const std::string strSignal = std::string("script-message-received::") + pszName;
    g_signal_connect(pManager, strSignal.c_str(), G_CALLBACK(OnScriptMessage), &view);
    // A message that the engine delivers while the view is being destroyed finds no handler.
    wxWebView* pView = &view;
    view.Bind(wxEVT_DESTROY, [pView, pManager](wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() == pView)
            g_signal_handlers_disconnect_by_data(pManager, pView);
    });
    return true;
}
