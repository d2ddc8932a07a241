#pragma once

#include <optional>
#include <string>

class wxWindow;

// The tool library's (Misctool) functions that show windows: the modal HTML dialog and full-screen
// video.

// The HTML dialog's window.returnValue as text when it closed, nothing when the page left it
// undefined or null.
using HtmlDialogReturn = std::optional<std::string>;

// Shows the page at the URL in a modal dialog with a web view. With pReturn the page's
// window.returnValue when the dialog closes is handed back. 1 when the page could be shown, 0
// when no web view can be made or the URL is longer than the shell took (520 characters).
int ShowHTMLDialogFile(wxWindow* pParent, const char* pszUrl, const void* pIgnored,
                       HtmlDialogReturn* pReturn);

// Plays the video full-screen with the sound effects suspended and waits for its end: 1 when it
// played to the end, 0 on any media error. The sound effects are resumed on every path.
int PlayAVIFullScreen(const char* pszFile);
