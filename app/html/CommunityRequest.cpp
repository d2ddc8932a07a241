/*
 * Matches request addresses against a host and turns a block of text lines into header pairs,
 * using plain text scans. The public functions share no state; the pairs returned own copies of
 * their text, so they outlive the input views.
 */
#include "app/html/CommunityRequest.h"

#include <cstddef>

namespace {

char Lower(char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; }

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

bool IsTokenChar(char ch) {
    const unsigned char c = static_cast<unsigned char>(ch);
    return c > 0x20 && c < 0x7F && ch != ':';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

bool IsCommunityRequest(std::string_view uri, std::string_view host) {
    constexpr std::string_view kHttp = "http://";
    if (host.empty() || uri.size() < kHttp.size()) return false;
    if (!EqualNoCase(uri.substr(0, kHttp.size()), kHttp)) return false;
    uri.remove_prefix(kHttp.size());
    // The whole authority must be the host: a prefix would let "host.evil.net" or
    // "host@evil.net" pass.
    return EqualNoCase(uri.substr(0, uri.find_first_of("/?#")), host);
}

std::vector<std::pair<std::string, std::string>> HeaderFieldsOf(std::string_view lines) {
    std::vector<std::pair<std::string, std::string>> fields;
    while (!lines.empty()) {
        size_t nEnd = lines.find('\n');
        std::string_view line = lines.substr(0, nEnd);
        // The last line may lack a line feed; npos + 1 would wrap to 0, remove nothing and loop
        // forever.
        lines.remove_prefix(nEnd == std::string_view::npos ? lines.size() : nEnd + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const size_t nColon = line.find(':');
        // Only the first colon splits, so "A: b:c" gives "A" and "b:c".
        if (nColon == 0 || nColon == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, nColon);
        bool bName = true;
        for (char ch : name) bName = bName && IsTokenChar(ch);
        const std::string_view value = Trimmed(line.substr(nColon + 1));
        bool bValue = true;
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // values would be dropped.
        for (char ch : value) bValue = bValue && (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t');
        if (!bName || !bValue) continue;
        fields.emplace_back(std::string(name), std::string(value));
    }
    return fields;
}

bool IsCommunityHeaderName(std::string_view name) {
    return name.substr(0, kCommunityHeaderPrefix.size()) == kCommunityHeaderPrefix;
}
