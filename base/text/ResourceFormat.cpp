/*
 * Fills a translated message in a single pass over its format, replacing "%s" by the next given
 * text.
 */
#include "base/text/ResourceFormat.h"

#include "base/text/TextTools.h"

std::string FormatResourceTexts(uint32_t nFormat, const char* pszDefault,
                                std::initializer_list<std::string_view> texts) {
    const std::string strFormat = LoadResourceString(nFormat).value_or(pszDefault);
    std::string out;
    auto next = texts.begin();
    for (size_t i = 0; i < strFormat.size(); ++i) {
        if (strFormat[i] == '%' && i + 1 < strFormat.size()) {
            if (strFormat[i + 1] == 's') {
                // Once the texts run out, "%s" is dropped. An inserted text is not scanned, so its
                // own "%" stays.
                if (next != texts.end()) out += *next++;
                ++i;
                continue;
            }
            if (strFormat[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        // Other sequences such as "%d" and a final "%" are copied unchanged.
        out += strFormat[i];
    }
    return out;
}
