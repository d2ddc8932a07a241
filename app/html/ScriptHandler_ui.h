#pragma once

// A script message handler on one of the program's web views. wxWebView's own
// AddScriptMessageHandler also runs a script in the page shown and waits for the web process to
// answer: at the main frame's creation that wait is the web process's whole launch, most of the
// client's start. Here the handler is registered only; the user scripts that pages use are put
// into every page anyway.
class wxWebView;

// Registers pszName as window.webkit.messageHandlers.<pszName> of the view's pages; what a page
// posts to it reaches the view as wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED with the message's text,
// as wxWebView's handlers do. False when the engine refused the name (it is taken).
bool AddScriptHandler(wxWebView& view, const char* pszName);
