#pragma once

// The web engine's shared context of the program's web views: the program's web-process
// extensions (base/shell/PagePosts_ui.h) load into every web process, and the HTML view's one
// keeps told the community host and the client's identification lines.
#include <webkit2/webkit2.h>

// The host and lines as the extensions' start data (a floating "(ss)"); what the web processes
// were told is kept for HtmlWebContextRefresh.
GVariant* HtmlWebExtensionsConfig();
// Once, before the first web view loads a page; also hands the start data over.
void HtmlWebContextInit();
// Tells the running web processes the current host and lines when they changed since the last
// time (the log-in sets new lines).
void HtmlWebContextRefresh();
