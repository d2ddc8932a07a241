/*
 * Converts between 1252 and UTF-16 text through the platform layer; AnsiToWide cuts its input
 * beforehand, WideToAnsi its result, whose byte count is what is limited.
 */
#include "base/text/WideText.h"

#include <algorithm>

#include "platform/text/Text1252.h"

namespace {
constexpr size_t kWideMax = 1023;
constexpr size_t kAnsiMax = 2047;
}  // namespace

std::u16string AnsiToWide(std::string_view text) {
    // 1252 gives one UTF-16 unit per byte.
    return platform::AnsiToUtf16(text.substr(0, std::min(text.size(), kWideMax)));
}

std::string WideToAnsi(std::u16string_view text) {
    std::string strAnsi = platform::Utf16ToAnsi(text);
    if (strAnsi.size() > kAnsiMax) strAnsi.resize(kAnsiMax);
    return strAnsi;
}
