// Texts cut to the length of the fixed field they came from or go into.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// At most nMax characters of the text.
inline std::string CutText(std::string_view text, size_t nMax) {
    return std::string(text.substr(0, nMax));
}
