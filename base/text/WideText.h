#pragma once

#include <string>
#include <string_view>

// Conversions between the program's 1252 text and UTF-16 for callers that need wide text.
// Each returns its own string (no shared buffer), cut as the original's buffers cut it.

// At most 1023 characters.
std::u16string AnsiToWide(std::string_view text);
// At most 2047 bytes.
std::string WideToAnsi(std::u16string_view text);
