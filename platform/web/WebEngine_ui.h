#pragma once

// The web engine (WebKitGTK behind wxWebView), opened on its first use: a start that shows no
// page yet does not map the engine's hundred-odd libraries. The program's code names the engine's
// classes for their declarations only; whatever would tie it to the libraries (their functions,
// their event types) is taken from them here once they are open.
#include <webkit2/webkit2.h>
#include <wx/event.h>
#include <wx/webview.h>

namespace platform {

// Opens the engine once; false when it is missing (said once on standard error) or has no
// backend on this system.
bool WebEngineAvailable();
// Whether the engine's library is mapped already (by a first use or by a program that links it).
bool WebEngineLoaded();

// A web view made as wxWebView::New makes it: with a parent, created on "about:blank"; without
// one, to be created by its caller. Null without the engine.
wxWebView* NewWebView(wxWindow* pParent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long nStyle = 0,
                      const wxString& strName = "wxWebView");
wxWebView* NewWebView();

// The address the engine's views are made on.
inline constexpr char kWebViewBlankUrl[] = "about:blank";

enum class EWebViewEvent { Navigating, Navigated, Loaded, TitleChanged, ScriptMessage };
// The engine's event type; one no event carries while the engine is missing.
const wxEventTypeTag<wxWebViewEvent>& WebViewEventType(EWebViewEvent event);

// A script message event as the engine sends it, for a handler registered past wxWebView.
void SendWebViewScriptMessage(wxWebView& view, const wxString& strMessage);

// The engine's own functions that the program calls beside wxWebView's.
struct CWebKitApi {
    decltype(&::webkit_web_view_get_user_content_manager) web_view_get_user_content_manager;
    decltype(&::webkit_user_content_manager_register_script_message_handler)
        user_content_manager_register_script_message_handler;
    decltype(&::webkit_javascript_result_get_js_value) javascript_result_get_js_value;
    decltype(&::jsc_value_to_string) jsc_value_to_string;
    decltype(&::webkit_web_context_get_default) web_context_get_default;
    decltype(&::webkit_web_context_set_web_extensions_directory)
        web_context_set_web_extensions_directory;
    decltype(&::webkit_web_context_set_web_extensions_initialization_user_data)
        web_context_set_web_extensions_initialization_user_data;
    decltype(&::webkit_web_context_send_message_to_all_extensions)
        web_context_send_message_to_all_extensions;
    decltype(&::webkit_user_message_new) user_message_new;
    decltype(&::webkit_user_message_get_name) user_message_get_name;
    decltype(&::webkit_user_message_get_parameters) user_message_get_parameters;
    decltype(&::webkit_web_view_get_snapshot) web_view_get_snapshot;
    decltype(&::webkit_web_view_get_snapshot_finish) web_view_get_snapshot_finish;
    decltype(&::webkit_web_view_save_to_file) web_view_save_to_file;
    decltype(&::webkit_web_view_save_to_file_finish) web_view_save_to_file_finish;
    decltype(&::webkit_web_view_get_main_resource) web_view_get_main_resource;
    decltype(&::webkit_web_view_get_estimated_load_progress) web_view_get_estimated_load_progress;
    decltype(&::webkit_hit_test_result_get_link_uri) hit_test_result_get_link_uri;
    decltype(&::webkit_hit_test_result_context_is_link) hit_test_result_context_is_link;
    decltype(&::webkit_print_operation_new) print_operation_new;
    decltype(&::webkit_print_operation_set_page_setup) print_operation_set_page_setup;
    decltype(&::webkit_print_operation_run_dialog) print_operation_run_dialog;
};
// Null without the engine.
const CWebKitApi* WebKit();

}  // namespace platform
