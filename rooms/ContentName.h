#pragma once

// Texture and picture names that arrive from outside (a peer's surface paint, a visited host's
// room file) become look-ups of the content store and file requests, so they are checked once
// here before either sees them.
#include <optional>
#include <string>
#include <string_view>

// Longest name accepted from outside.
inline constexpr size_t kOutsideNameLimit = 255;

// The name as the store may look it up: a drive prefix ("D:\\", "D:/") becomes one backslash, so
// that the rest lies under the base folder as every content path does. Nothing for a name longer
// than 255 characters, with a control character, rooted on the host ('/' or two separators) or
// with a ".." step.
std::optional<std::string> OutsideContentName(std::string_view name);
