#include "app/html/HtmlWebContext_ui.h"

#include <string>

#include "actors/world/CommunityLogIn.h"
#include "app/html/HtmlView.h"
#include "base/program/AppHooks.h"
#include "base/shell/PagePosts_ui.h"
#include "platform/web/WebEngine_ui.h"

namespace {

constexpr char kConfigMessage[] = "tessarand-headers";

// What the web processes were told last (main thread).
std::string g_strToldHost;
std::string g_strToldLines;

// No server while the first-page switch is on: the first pages go out plain.
std::string CurrentHost() { return FirstPageSwitch() ? std::string() : CommunityHost(); }

}  // namespace

GVariant* HtmlWebExtensionsConfig() {
    g_strToldHost = CurrentHost();
    g_strToldLines = CommunityRequestHeaders();
    return g_variant_new("(ss)", g_strToldHost.c_str(), g_strToldLines.c_str());
}

void HtmlWebContextInit() {
    SetWebExtensionsConfig(HtmlWebExtensionsConfig);
    WebExtensionsInit();
}

void HtmlWebContextRefresh() {
    // No engine yet: the first web process starts with what is current then.
    if (!platform::WebEngineLoaded()) return;
    const platform::CWebKitApi* pApi = platform::WebKit();
    if (!pApi) return;
    if (g_strToldHost == CurrentHost() && g_strToldLines == CommunityRequestHeaders()) return;
    pApi->web_context_send_message_to_all_extensions(
        pApi->web_context_get_default(),
        pApi->user_message_new(kConfigMessage, HtmlWebExtensionsConfig()));
}
