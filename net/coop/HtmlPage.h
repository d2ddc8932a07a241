#pragma once

// Page addresses of the HTML windows (dialogs and cooperation windows): what a window loads for
// an address, what a host may make a visitor's window load, and the page-map key of an address.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The result of a navigation without an address.
inline constexpr int32_t kResultInvalidArg = int32_t(0x80070057u);  // E_INVALIDARG

// Longest page-map key.
inline constexpr size_t kPageKeyMax = 32000;

// The URL a window loads for an address, into strUrl: "http://" and "https://" (any case) and
// "about:blank" (any case) unchanged; an address without a colon is a page of the program's
// "HTML\" folder; anything else is a file path. Files become file URLs of their host paths.
// kResultInvalidArg without an address, else 0.
int32_t HtmlNavigateUrl(const char* pszAddress, std::string& strUrl);

// The URL a window opened at a host's request loads: only web pages ("http://", "https://") and
// pages under the program's "HTML\" folder (no "..", no absolute path, no drive); anything else
// is "about:blank", with a trace line, so that a host can never have a visitor's local files
// shown (and read back by the page).
std::string HostPageUrl(const char* pszAddress);

// Whether a page of a host-requested window may go on to this URL (a link or a script of the
// page): web pages, "about:blank" and the file URLs of files under the "HTML" folder.
bool IsHostPageUrlAllowed(std::string_view url);

// The page-map key of an address: the text between its last "/" or "\" and its last "." after
// that (or its end), cut to kPageKeyMax characters and upper-cased.
std::string PageStemKey(std::string_view address);

// The program's folder of HTML pages on the host (the base folder's "HTML").
std::filesystem::path HtmlPageFolder();
