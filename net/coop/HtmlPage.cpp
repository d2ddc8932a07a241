/*
 * Turns page addresses into the URLs that HTML windows load and tests the URLs a host-requested
 * window may move to. HtmlNavigateUrl takes local file paths as well, while HostPageUrl and
 * IsHostPageUrlAllowed hold the window to web pages, the blank page and the program's page folder:
 * the first for the opening address, the second for later URLs, which it turns back into paths.
 * PageStemKey only makes a lookup key, and no state is kept between calls.
 */
#include "net/coop/HtmlPage.h"

#include <cstring>
#include <optional>

#include "base/errors/LogFile.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace {

bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           platform::AnsiCompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

bool IsWebUrl(std::string_view url) {
    return StartsNoCase(url, "http://") || StartsNoCase(url, "https://");
}

bool IsBlank(std::string_view url) { return platform::AnsiCompareNoCase(url, "about:blank") == 0; }

constexpr char kPageFolder[] = "HTML";

// The percent-decoded path of a "file://" URL, nothing for another URL or a bad escape.
std::optional<std::string> FileUrlPath(std::string_view url) {
    if (!StartsNoCase(url, "file://")) return std::nullopt;
    std::string_view rest = url.substr(7);
    // "file://localhost/..." and "file:///..." alike.
    if (StartsNoCase(rest, "localhost/")) rest.remove_prefix(9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i) {
        char ch = rest[i];
        // Only a raw mark ends the path; an escaped one, such as %23, is decoded below and stays
        // in the name.
        if (ch == '?' || ch == '#') break;
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (i + 2 >= rest.size()) return std::nullopt;
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = hex(rest[i + 1]), lo = hex(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For %20 this is 2 * 16 + 0 = 32, a space.
        out += char(hi * 16 + lo);
        i += 2;
    }
    // A decoded %00 would end the path early in file calls that take C strings.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

}  // namespace

std::filesystem::path HtmlPageFolder() { return platform::HostPath(kPageFolder); }

int32_t HtmlNavigateUrl(const char* pszAddress, std::string& strUrl) {
    if (!pszAddress) return kResultInvalidArg;
    std::string_view address(pszAddress);
    // A secure web address is a web address too: taken as a file path it could never load.
    if (IsWebUrl(address) || IsBlank(address)) {
        strUrl = address;
        return 0;
    }
    if (address.find(':') == std::string_view::npos) {
        strUrl =
            platform::FileUrlOf(platform::HostPath(std::string(kPageFolder) + "\\" + pszAddress));
        return 0;
    }
    strUrl = platform::FileUrlOf(platform::HostPath(address));
    return 0;
}

std::string HostPageUrl(const char* pszAddress) {
    std::string_view address = pszAddress ? pszAddress : "";
    if (IsWebUrl(address)) return std::string(address);
    if (!address.empty() && address.find(':') == std::string_view::npos) {
        if (std::optional<std::filesystem::path> page =
                platform::ResolveUnder(HtmlPageFolder(), address))
            return platform::FileUrlOf(*page);
    }
    // A null or empty address ends here too, and so does "about:blank" itself, because it holds a
    // colon.
    DebugLogF("W HtmlPage refused %.200s\n", std::string(address).c_str());
    return "about:blank";
}

bool IsHostPageUrlAllowed(std::string_view url) {
    if (IsWebUrl(url) || IsBlank(url)) return true;
    std::optional<std::string> path = FileUrlPath(url);
    if (!path) return false;
    std::filesystem::path folder = HtmlPageFolder().lexically_normal();
    std::filesystem::path file = std::filesystem::path(*path).lexically_normal();
    // Below the folder after "." and ".." went; a link inside the folder may still point out.
    std::error_code ec;
    std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    std::filesystem::path realFolder = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    auto rel = real.lexically_relative(realFolder);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

std::string PageStemKey(std::string_view address) {
    size_t nStart = address.find_last_of("/\\");
    nStart = nStart == std::string_view::npos ? 0 : nStart + 1;
    size_t nEnd = address.find_last_of('.');
    if (nEnd == std::string_view::npos || nEnd < nStart) nEnd = address.size();
    std::string key(address.substr(nStart, std::min(nEnd - nStart, kPageKeyMax)));
    for (char& ch : key) ch = char(platform::AnsiUpper(uint8_t(ch)));
    return key;
}
