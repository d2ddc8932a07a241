#pragma once

// The external object of the HTML windows' pages. A user script put into every page defines
// window.external.SendMsg(...) (and any name beginning "sen"), which posts its texts to the
// window as one JSON array of strings through the view's script message handler. What a page posts is
// outside input: it is read here with a checked reader before anything acts on it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The name of the script message handler the user script posts to.
inline constexpr char kExternalHandler[] = "tessarandExternal";
// The user script, put into every page at its document start.
extern const char kExternalUserScript[];

// Bounds of one message: more arguments or a longer message is refused whole.
inline constexpr size_t kExternalMaxArgs = 8;
inline constexpr size_t kExternalMaxBytes = 65536;

// The texts of a posted message (UTF-8 JSON: an array of strings, blanks around the parts
// allowed), each in the program's 8-bit text; nothing for anything else.
std::optional<std::vector<std::string>> ReadExternalMessage(std::string_view message);
