#pragma once

// The web engine's shared context of the program's web views: it loads the program's
// web-process extension into every web process and keeps it told the community host and the
// client's identification lines.
#include <string>

// Once, before the first web view loads a page.
void HtmlWebContextInit();
// Tells the running web processes the current host and lines when they changed since the last
// time (the log-in sets new lines).
void HtmlWebContextRefresh();
// The folder the extension is loaded from: "webext" beside the executable, else the build
// tree's; empty when neither holds it.
std::string HtmlWebExtensionFolder();
