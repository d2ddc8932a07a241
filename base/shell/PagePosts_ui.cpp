/*
 * Takes the messages that web pages post through the web-process extension and hands them to the
 * view's callbacks. WebExtensionsInit hooks the engine's shared context once, so that it learns
 * the extension's folder and start data; ConnectPagePosts then attaches one view's callbacks to
 * its native view. Each message passes OnUserMessage, which checks its name, its form and both
 * addresses before a callback runs. The callbacks are shared between the native signal and the
 * window, which empties them when it is destroyed.
 */
#include "base/shell/PagePosts_ui.h"

#include <wx/stdpaths.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "base/errors/LogFile.h"
#include "base/shell/HtmlExternal.h"
#include "platform/web/WebEngine_ui.h"

namespace {

constexpr char kExtensionFile[] = "libtessarand_pages.so";

// Stays false while the engine is missing, so a later call can still connect; once true, it
// prevents a second handler.
bool g_bConnected = false;
// Called each time the context asks for its extensions, so the data is built fresh and a function
// set later still takes effect.
GVariant* (*g_fnConfig)() = nullptr;

bool HoldsExtension(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / kExtensionFile, ec);
}

// Connected after every other handler, wx's own included: the last folder and data set win.
void OnInitializeExtensions(WebKitWebContext* pContext, gpointer) {
    const std::string strFolder = WebExtensionFolder();
    // Without a folder the context keeps what other handlers have set.
    if (strFolder.empty()) return;
    const platform::CWebKitApi& api = *platform::WebKit();
    api.web_context_set_web_extensions_directory(pContext, strFolder.c_str());
    if (g_fnConfig)
        api.web_context_set_web_extensions_initialization_user_data(pContext, g_fnConfig());
}

// The view's posts; the view's destruction empties them, as the engine may still deliver a
// message while the native view outlives the window.
struct CPostsLink {
    std::shared_ptr<CPagePosts> pPosts;
};

// GLib calls this when the signal handler goes; the shared callbacks live on while the window's
// handler still holds them.
void FreePostsLink(gpointer pData, GClosure*) { delete static_cast<CPostsLink*>(pData); }

gboolean OnUserMessage(WebKitWebView* pView, WebKitUserMessage* pMessage, gpointer pData) {
    const platform::CWebKitApi& api = *platform::WebKit();
    const char* pszName = api.user_message_get_name(pMessage);
    if (!pszName) return FALSE;
    const bool bExternal = std::string(pszName) == kExternalMessage;
    if (!bExternal && std::string(pszName) != kPageCloseMessage) return FALSE;
    // A copy, because a callback may destroy the view, which empties the shared set while one of
    // its functions is still running.
    const CPagePosts posts = *static_cast<CPostsLink*>(pData)->pPosts;
    GVariant* pParams = api.user_message_get_parameters(pMessage);
    const char* pszFrame = nullptr;
    const char* pszText = nullptr;
    // Another type leaves both pointers null and is refused below. The texts are borrowed from the
    // message and must not be freed.
    if (pParams && g_variant_is_of_type(pParams, G_VARIANT_TYPE("(ss)")))
        g_variant_get(pParams, "(&s&s)", &pszFrame, &pszText);
    const char* pszShown = api.web_view_get_uri(pView);
    // A view already destroyed has no m_fnAllowed, so its late messages end here. TRUE marks a
    // refused message as handled, whereas FALSE above leaves foreign names to other handlers.
    if (!posts.m_fnAllowed || !pszFrame || !pszText || !pszShown || !posts.m_fnAllowed(pszFrame) ||
        !posts.m_fnAllowed(pszShown)) {
        DebugLogText("W web view page message refused\n");
        return TRUE;
    }
    if (!bExternal) {
        if (posts.m_fnClose) posts.m_fnClose(pszText);
        return TRUE;
    }
    std::optional<std::vector<std::string>> texts = ReadExternalMessage(pszText);
    if (!texts) {
        DebugLogText("W web view page message refused\n");
        return TRUE;
    }
    if (posts.m_fnExternal) posts.m_fnExternal(*texts);
    return TRUE;
}

}  // namespace

std::string WebExtensionFolder() {
    const std::filesystem::path exe(wxStandardPaths::Get().GetExecutablePath().utf8_string());
    // The folder counts only if the library is in it: for /opt/app/prog that is /opt/app/webext.
    if (const std::filesystem::path beside = exe.parent_path() / "webext"; HoldsExtension(beside))
        return beside.string();
#ifdef TESS_WEBEXT_DIR
    if (HoldsExtension(TESS_WEBEXT_DIR)) return TESS_WEBEXT_DIR;
#endif
    return {};
}

void SetWebExtensionsConfig(GVariant* (*fnConfig)()) { g_fnConfig = fnConfig; }

void WebExtensionsInit() {
    const platform::CWebKitApi* pApi = platform::WebKit();
    if (g_bConnected || !pApi) return;
    g_bConnected = true;
    g_signal_connect_after(pApi->web_context_get_default(), "initialize-web-extensions",
                           G_CALLBACK(OnInitializeExtensions), nullptr);
}

bool ConnectPagePosts(wxWebView& view, CPagePosts posts) {
    auto* pNative = static_cast<WebKitWebView*>(view.GetNativeBackend());
    if (!pNative || !platform::WebKit()) return false;
    WebExtensionsInit();
    auto pPosts = std::make_shared<CPagePosts>(std::move(posts));
    g_signal_connect_data(pNative, "user-message-received", G_CALLBACK(OnUserMessage),
                          new CPostsLink{pPosts}, FreePostsLink, GConnectFlags(0));
    wxWebView* pView = &view;
    view.Bind(wxEVT_DESTROY, [pView, pPosts](wxWindowDestroyEvent& event) {
        event.Skip();
        // Destroy events of child windows also travel up to this handler, and those must not empty
        // the posts.
        if (event.GetEventObject() == pView) *pPosts = CPagePosts();
    });
    return true;
}
