/*
 * Hooks WebKit's default context so that newly started web processes get the extension's folder
 * and a pair of strings: the community host and the header lines. CurrentConfig builds the pair
 * and records it in the two told strings. HtmlWebContextRefresh compares those with the current
 * values and messages the running extensions only when one differs. HtmlWebContextInit has to
 * connect the handler first, or a refresh does nothing.
 */
#include "app/html/HtmlWebContext_ui.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "actors/world/CommunityLogIn.h"
#include "app/html/HtmlView.h"
#include "base/program/AppHooks.h"
#include "platform/web/WebEngine_ui.h"

namespace {

constexpr char kExtensionFile[] = "libtessarand_webext.so";
constexpr char kConfigMessage[] = "tessarand-headers";

bool g_bConnected = false;
// What the web processes were told last (main thread).
std::string g_strToldHost;
std::string g_strToldLines;

// The error_code overload makes a missing or unreadable folder count as false instead of throwing.
bool HoldsExtension(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::is_regular_file(folder / kExtensionFile, ec);
}

// No server while the first-page switch is on: the first pages go out plain.
std::string CurrentHost() { return FirstPageSwitch() ? std::string() : CommunityHost(); }

// Records what it hands out, so call it only when the result is really sent; otherwise
// HtmlWebContextRefresh would see no change and stay silent. The variant is returned floating, and
// the WebKit call that receives it takes it over.
GVariant* CurrentConfig() {
    g_strToldHost = CurrentHost();
    g_strToldLines = CommunityRequestHeaders();
    return g_variant_new("(ss)", g_strToldHost.c_str(), g_strToldLines.c_str());
}

// Connected after every other handler, wx's own included: the last folder and data set win.
void OnInitializeExtensions(WebKitWebContext* pContext, gpointer) {
    const std::string strFolder = HtmlWebExtensionFolder();
    if (strFolder.empty()) return;
    const platform::CWebKitApi& api = *platform::WebKit();
    api.web_context_set_web_extensions_directory(pContext, strFolder.c_str());
    api.web_context_set_web_extensions_initialization_user_data(pContext, CurrentConfig());
}

}  // namespace

std::string HtmlWebExtensionFolder() {
    const std::filesystem::path exe(
        wxStandardPaths::Get().GetExecutablePath().utf8_string());
    if (const std::filesystem::path beside = exe.parent_path() / "webext"; HoldsExtension(beside))
        return beside.string();
#ifdef TESS_WEBEXT_DIR
    if (HoldsExtension(TESS_WEBEXT_DIR)) return TESS_WEBEXT_DIR;
#endif
    return {};
}

void HtmlWebContextInit() {
    const platform::CWebKitApi* pApi = platform::WebKit();
    // The flag stays false when the engine is missing, which also keeps HtmlWebContextRefresh from
    // dereferencing a null API table.
    if (g_bConnected || !pApi) return;
    g_bConnected = true;
    g_signal_connect_after(pApi->web_context_get_default(), "initialize-web-extensions",
                           G_CALLBACK(OnInitializeExtensions), nullptr);
}

void HtmlWebContextRefresh() {
    if (!g_bConnected) return;
    if (g_strToldHost == CurrentHost() && g_strToldLines == CommunityRequestHeaders()) return;
    const platform::CWebKitApi& api = *platform::WebKit();
    api.web_context_send_message_to_all_extensions(
        api.web_context_get_default(), api.user_message_new(kConfigMessage, CurrentConfig()));
}
