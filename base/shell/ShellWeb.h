#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/Guid.h"

// The tool library's (Misctool) functions for the shell and the web: GUID texts, opening documents
// and pages, URLs, shortcut files, the asynchronous web request of scripts and the computer's name.

// The platform's result codes these functions answer.
inline constexpr int32_t kResultOk = 0;                      // S_OK
inline constexpr int32_t E_FAIL = int32_t(0x80004005u);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
inline constexpr size_t kGuidTextLength = 38;

// Writes the GUID text into pszOut (room for kGuidTextLength + 1). 0, or E_FAIL with the trace
// "C GUIDToString\n" when there is no buffer.
int32_t GUIDToString(const platform::GUID& guid, char* pszOut);
// The same, answering the buffer, or null with the trace "C GUIDToString2\n".
char* GUIDToString2(const platform::GUID& guid, char* pszOut);
// Lenient: "{", 32 hex digits with any hyphens before a byte, "}"; other characters in a digit's
// place count as 0. E_FAIL with the GUID zeroed when the braces are not where they belong.
int32_t StringToGUID(const char* pszText, platform::GUID& guid);

// Hands a file or URL to the desktop's opener as one argument: 1 when it could be started.
int ShellOpen(const char* pszFileOrUrl);
// Shows the URL in the main frame (browser mode first with the flag); always 1.
int NavigateMainView(const char* pszUrl, int bBrowserMode);
int NavigateMainViewBrowser(const char* pszUrl);

// Only "HTTP://" in any case: the host up to the first "/" and the path from it, each cut to its
// buffer (sizes count the terminating NUL). 0 for any other URL, else 1.
int SplitURL(const char* pszUrl, char* pszHost, size_t nHostSize, char* pszPath, size_t nPathSize);
// 1 when the URL's authority (after a leading "HTTP://" when present, up to "/", "?", "#" or the
// end) is the community host, without regard to case; 0 while that host is empty.
int IsLocalServerURL(const char* pszUrl);

// Writes a desktop link entry (Type=Link) at the shortcut path: the target as a file:// URL, the
// description as its name. kResultOk or E_FAIL.
int32_t CreateShortcut(const char* pszTarget, const char* pszShortcut, const char* pszDescription);
// The URL of an internet shortcut's text: its first line begins with "[InternetShortcut]", the
// URL is its second line after "URL=" (lines end with CR LF or LF). Nothing for any other text.
std::optional<std::string> ParseInternetShortcut(std::string_view text);
// Reads the shortcut file; the URL cut to the buffer and the buffer answered, or null.
char* ReadInternetShortcut(const char* pszFile, char* pszOut, size_t nSize);

// A web request of a script: the URL (owned), the routine's atom and the value handed back.
struct CHtmlAskRecord {
    std::string m_strUrl;
    uint32_t m_nRoutine = 0;
    int32_t m_nValue = 0;
};
// The request's answer is the first this many bytes of the body at most.
inline constexpr size_t kHtmlAskMaxBody = 4000;
// 0 without a URL or routine; else starts htmlask_thread on a worker thread of its own and
// answers 1 when the thread could be created.
int StartHtmlAsk(const char* pszUrl, uint32_t nRoutine, int32_t nValue);
// Performs the GET and calls the routine with the answer and the value; an URL that is not
// http:// is dropped without a call. Always 0.
int htmlask_thread(std::unique_ptr<CHtmlAskRecord> record);

// The machine's name; AppError with string 111 and "" when it cannot be read.
std::string GetComputerNameSetting();
