/*
 * Opens wxWidgets' web view library and WebKitGTK at run time and hands out views, event types and
 * engine functions from tables of bound symbols. The wxWebView table also records whether a
 * backend is available, and OpenWebView is the gate that view creation and WebKit() pass before
 * they call anything. The WebKit table is asked for after that gate, so the engine is already
 * mapped by then. Event types skip the backend check, and script messages are built through
 * wxWidgets' run-time class information and delivered straight to the view.
 */
#include "platform/web/WebEngine_ui.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/process/LazyLibrary.h"

namespace platform {

namespace {

// wxWidgets' library of the web view, which brings the engine with it; the name is that of the
// 3.2 series, whose interface does not change within it.
constexpr char kWebViewLibrary[] = "libwx_gtk3u_webview-3.2.so.0";
// This must be the same WebKitGTK library that the web view library links; another name would map
// a second engine beside the one the views run on.
constexpr char kWebKitLibrary[] = "libwebkit2gtk-4.0.so.37";

// The static functions and members are called as the plain functions they are; a member
// function's object comes first.
using IsBackendAvailableFn = bool (*)(const wxString& strBackend);
using NewBareFn = wxWebView* (*)(const wxString& strBackend);
using NewFn = wxWebView* (*)(wxWindow* pParent, wxWindowID id, const wxString& strUrl,
                             const wxPoint& pos, const wxSize& size, const wxString& strBackend,
                             long nStyle, const wxString& strName);

// A bound table with bAvailable false is a valid state: the library opened but its default backend
// cannot be used, so event types work while views cannot be made.
struct CWebViewApi {
    IsBackendAvailableFn isBackendAvailable = nullptr;
    NewBareFn newBare = nullptr;
    NewFn newView = nullptr;
    const char* pszBackendDefault = nullptr;
    // Indexed by EWebViewEvent, so order and count must follow that enum.
    const wxEventTypeTag<wxWebViewEvent>* pEvents[5] = {};
    bool bAvailable = false;
};

// Stops at the first missing symbol. The C++ symbols are mangled names that spell out the
// parameter types, so they must agree with the function pointer types above; the compiler cannot
// check a string.
bool BindWebView(CLazyLibrary& library, CWebViewApi& api) {
    if (!library.Bind(api.isBackendAvailable, "_ZN9wxWebView18IsBackendAvailableERK8wxString") ||
        !library.Bind(api.newBare, "_ZN9wxWebView3NewERK8wxString") ||
        !library.Bind(api.newView,
                      "_ZN9wxWebView3NewEP8wxWindowiRK8wxStringRK7wxPointRK6wxSizeS4_lS4_"))
        return false;
    // The symbol is a char array, so its address is already the text and is kept without a further
    // dereference.
    const char* pszBackend = nullptr;
    if (!library.Bind(pszBackend, "wxWebViewBackendDefault")) return false;
    api.pszBackendDefault = pszBackend;
    // In the order of EWebViewEvent, since the loop stores by position: ScriptMessage has the
    // value 4 and finds the fifth name.
    static const char* const kEventNames[] = {"wxEVT_WEBVIEW_NAVIGATING", "wxEVT_WEBVIEW_NAVIGATED",
                                              "wxEVT_WEBVIEW_LOADED", "wxEVT_WEBVIEW_TITLE_CHANGED",
                                              "wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED"};
    for (size_t i = 0; i < std::size(kEventNames); ++i) {
        const wxEventTypeTag<wxWebViewEvent>* pTag = nullptr;
        if (!library.Bind(pTag, kEventNames[i])) return false;
        api.pEvents[i] = pTag;
    }
    // Asked once and kept. A false answer does not fail the binding, so WebViewEventType can still
    // return the real types.
    api.bAvailable = api.isBackendAvailable(api.pszBackendDefault);
    return true;
}

platform::CLazyApi<CWebViewApi>& WebViewApi() {
    static platform::CLazyApi<CWebViewApi> api(kWebViewLibrary, BindWebView);
    return api;
}

const CWebViewApi* OpenWebView() {
    const CWebViewApi* pApi = WebViewApi().Get();
    return pApi && pApi->bAvailable ? pApi : nullptr;
}

// The member types come from WebKit's headers, but the names are plain strings: one set against
// the wrong member still compiles and is then called with the wrong signature. The first missing
// symbol ends the chain with false.
bool BindWebKit(CLazyLibrary& library, CWebKitApi& api) {
    return library.Bind(api.web_view_get_user_content_manager,
                        "webkit_web_view_get_user_content_manager") &&
           library.Bind(api.user_content_manager_register_script_message_handler,
                        "webkit_user_content_manager_register_script_message_handler") &&
           library.Bind(api.javascript_result_get_js_value,
                        "webkit_javascript_result_get_js_value") &&
           library.Bind(api.jsc_value_to_string, "jsc_value_to_string") &&
           library.Bind(api.web_context_get_default, "webkit_web_context_get_default") &&
           library.Bind(api.web_context_set_web_extensions_directory,
                        "webkit_web_context_set_web_extensions_directory") &&
           library.Bind(api.web_context_set_web_extensions_initialization_user_data,
                        "webkit_web_context_set_web_extensions_initialization_user_data") &&
           library.Bind(api.web_context_send_message_to_all_extensions,
                        "webkit_web_context_send_message_to_all_extensions") &&
           library.Bind(api.user_message_new, "webkit_user_message_new") &&
           library.Bind(api.user_message_get_name, "webkit_user_message_get_name") &&
           library.Bind(api.user_message_get_parameters, "webkit_user_message_get_parameters") &&
           library.Bind(api.web_view_get_snapshot, "webkit_web_view_get_snapshot") &&
           library.Bind(api.web_view_get_snapshot_finish, "webkit_web_view_get_snapshot_finish") &&
           library.Bind(api.web_view_save_to_file, "webkit_web_view_save_to_file") &&
           library.Bind(api.web_view_save_to_file_finish, "webkit_web_view_save_to_file_finish") &&
           library.Bind(api.web_view_get_main_resource, "webkit_web_view_get_main_resource") &&
           library.Bind(api.web_view_get_estimated_load_progress,
                        "webkit_web_view_get_estimated_load_progress") &&
           library.Bind(api.hit_test_result_get_link_uri, "webkit_hit_test_result_get_link_uri") &&
           library.Bind(api.hit_test_result_context_is_link,
                        "webkit_hit_test_result_context_is_link") &&
           library.Bind(api.print_operation_new, "webkit_print_operation_new") &&
           library.Bind(api.print_operation_set_page_setup,
                        "webkit_print_operation_set_page_setup") &&
           library.Bind(api.print_operation_run_dialog, "webkit_print_operation_run_dialog");
}

// The engine's functions are asked only for a view that exists, that is after wxWebView's
// library (which brings the engine) opened.
platform::CLazyApi<CWebKitApi>& WebKitApi() {
    static platform::CLazyApi<CWebKitApi> api(kWebKitLibrary, BindWebKit);
    return api;
}

}  // namespace

bool WebEngineAvailable() { return OpenWebView() != nullptr; }

// RTLD_NOLOAD yields a handle just when the library is mapped already, so this question does not
// load the engine, unlike WebEngineAvailable.
bool WebEngineLoaded() {
    void* pHandle = dlopen(kWebViewLibrary, RTLD_LAZY | RTLD_NOLOAD);
    // The successful dlopen took a reference even so; it is given back, or asking would keep the
    // library mapped.
    if (pHandle) dlclose(pHandle);
    return pHandle != nullptr;
}

wxWebView* NewWebView(wxWindow* pParent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                      long nStyle, const wxString& strName) {
    const CWebViewApi* pApi = OpenWebView();
    if (!pApi) return nullptr;
    return pApi->newView(pParent, id, kWebViewBlankUrl, pos, size, pApi->pszBackendDefault, nStyle,
                         strName);
}

wxWebView* NewWebView() {
    const CWebViewApi* pApi = OpenWebView();
    return pApi ? pApi->newBare(pApi->pszBackendDefault) : nullptr;
}

// Asks the table rather than OpenWebView, so the types are real even without a backend. Without
// the table, all event kinds share one type from wxNewEventType: handlers can be bound to it but
// do not fire.
const wxEventTypeTag<wxWebViewEvent>& WebViewEventType(EWebViewEvent event) {
    if (const CWebViewApi* pApi = WebViewApi().Get()) return *pApi->pEvents[size_t(event)];
    static const wxEventTypeTag<wxWebViewEvent> none(wxNewEventType());
    return none;
}

void SendWebViewScriptMessage(wxWebView& view, const wxString& strMessage) {
    // Made through its class information, as the engine's library defines the class.
    wxObject* pObject = wxCreateDynamicObject("wxWebViewEvent");
    // wxCommandEvent is a base class from wxWidgets' core; a cast to wxWebViewEvent would need
    // that class's type information from the web view library at link time. A null object gives a
    // null cast, and deleting null does nothing.
    auto* pEvent = dynamic_cast<wxCommandEvent*>(pObject);
    if (!pEvent) {
        delete pObject;
        return;
    }
    // The object comes from a default constructor, so type, id and source are set by hand; a
    // handler bound to this view's id would not match otherwise.
    pEvent->SetEventType(WebViewEventType(EWebViewEvent::ScriptMessage));
    pEvent->SetId(view.GetId());
    pEvent->SetEventObject(&view);
    pEvent->SetString(strMessage);
    // Handlers run before this call returns, so the event can be deleted right after it.
    view.HandleWindowEvent(*pEvent);
    delete pEvent;
}

// The gate comes first because it opens the library that brings the engine in.
const CWebKitApi* WebKit() { return OpenWebView() ? WebKitApi().Get() : nullptr; }

}  // namespace platform
