#pragma once

// What the pages of the program's web views post to the program: the external object's calls
// and window.close, from the web-process extension (webext/PageExtension.cpp) that every web
// process of the engine's shared context loads. Only a page's top frame posts, each post with
// the frame's address; a view takes a post only when that address and the address it shows are
// both allowed for it. Every view of the program that takes posts takes them here.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

class wxWebView;

struct CPagePosts {
    // Whether a page at the address may post to the view.
    std::function<bool(const std::string& strUrl)> m_fnAllowed;
    // The checked texts of a window.external call (each in the program's 8-bit text).
    std::function<void(const std::vector<std::string>& texts)> m_fnExternal;
    // window.close: "1" and the return value as UTF-8 text, or "0"; none: the view ignores it.
    std::function<void(const std::string& strReturn)> m_fnClose;
};

// Loads the extension into the web processes (once) and hands the view's posts over until the
// view is destroyed. False when the engine is missing.
bool ConnectPagePosts(wxWebView& view, CPagePosts posts);

// The folder the program's web-process extensions are loaded from: "webext" beside the
// executable, else the build tree's; empty when neither holds them.
std::string WebExtensionFolder();
// The start data the extensions get in each new web process (a floating GVariant, or null);
// the HTML view's identification lines. Set from the main thread, before or after the engine
// opened.
void SetWebExtensionsConfig(GVariant* (*fnConfig)());
// Once the engine is open, before its first web process starts: every web process of the
// shared context loads the extensions. ConnectPagePosts calls it.
void WebExtensionsInit();
