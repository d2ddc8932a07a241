#pragma once

// Which web requests carry the client's identification lines, and the lines as header fields.
// Shared by the program and its web-process extension (which links nothing else of the
// program), so plain standard C++ only.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Header names beginning with this mark are the client's own: a request that already carries
// one is left as it is.
inline constexpr std::string_view kCommunityHeaderPrefix = "velto-";

// Whether the request address goes to the community server: "http://" (any case) followed by
// exactly the host (host and port, without regard to case) and then "/", "?", "#" or the end.
// An empty host matches nothing, so that nothing is sent before a server is known.
bool IsCommunityRequest(std::string_view uri, std::string_view host);

// The "Name: value" lines (each ending in CR LF or LF) as name and value pairs; a line without
// a colon, with an empty name or with a name that holds a blank or control character is
// dropped, so that no line can smuggle a second header or a request line.
std::vector<std::pair<std::string, std::string>> HeaderFieldsOf(std::string_view lines);

// Whether a header name begins with the client's mark.
bool IsCommunityHeaderName(std::string_view name);
