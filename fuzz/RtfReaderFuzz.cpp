// A rich text file from anywhere is read into paragraphs and runs: no crash, no unbounded
// output, and the text it yields is always valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/windows/roomdialog/RichTextReader.h"

namespace {

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = uint8_t(s[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string strError;
    std::optional<CRichTextDoc> doc = ReadRichText(in, &strError);
    if (!doc) {
        if (strError.empty() || !in.starts_with("{\\rtf")) __builtin_trap();
        return 0;
    }
    if (doc->m_paragraphs.empty()) __builtin_trap();
    const std::string strText = doc->PlainText();
    // Every input byte yields at most one character of at most three bytes, plus the breaks.
    if (strText.size() > 4 * size + 4) __builtin_trap();
    if (!ValidUtf8(strText)) __builtin_trap();
    if (!doc->m_bRich && in.starts_with("{\\rtf")) __builtin_trap();
    return 0;
}
