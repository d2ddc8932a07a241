/*
 * Converts UTF-16 text to a code page through iconv, one character at a time. WideToCodePage looks
 * up the charset name, opens one converter for the whole call and feeds it the one or two units
 * that CharUnits measures. A result over the byte limit is given up, not cut short.
 */
#include "platform/text/WideText.h"

#include <iconv.h>

namespace platform {
namespace {

const char* CharsetOf(uint32_t nCodePage) {
    switch (nCodePage) {
        case 0:
        case 1252: return "WINDOWS-1252";
        case 1:
        case 850: return "CP850";
        case 437: return "CP437";
        case 65001: return "UTF-8";
        default: return nullptr;
    }
}

// One character's units: a surrogate pair takes two, anything else one.
size_t CharUnits(std::u16string_view units, size_t i) {
    // The pair D83D DE00 gives 2 and so costs at most one cDefault; a lone surrogate gives 1 and
    // fails to convert. The length is checked before the second unit is read.
    char16_t u = units[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000)
        return 2;
    return 1;
}

}  // namespace

std::optional<std::string> WideToCodePage(std::u16string_view units, uint32_t nCodePage,
                                          char cDefault, size_t nMax) {
    const char* pszCharset = CharsetOf(nCodePage);
    if (!pszCharset) return std::nullopt;
    iconv_t cd = iconv_open(pszCharset, "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // Character by character, so that one the code page lacks costs only itself.
    for (size_t i = 0; i < units.size();) {
        size_t n = CharUnits(units, i);
        char in[4];
        for (size_t k = 0; k < n; ++k) {
            // UTF-16LE wants the low byte first whatever the host's byte order: U+00E9 becomes E9
            // 00.
            in[2 * k] = char(units[i + k] & 0xFF);
            in[2 * k + 1] = char(units[i + k] >> 8);
        }
        char buf[8];
        char* pIn = in;
        size_t nIn = 2 * n;
        char* pOut = buf;
        size_t nOut = sizeof buf;
        // Resets the converter, so that a character that failed leaves no state behind for the
        // next.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &pIn, &nIn, &pOut, &nOut) == size_t(-1) || nIn != 0)
            out.push_back(cDefault);
        else
            out.append(buf, size_t(pOut - buf));
        // Exactly nMax bytes still pass.
        if (out.size() > nMax) {
            iconv_close(cd);
            return std::nullopt;
        }
        i += n;
    }
    iconv_close(cd);
    return out;
}

}  // namespace platform
