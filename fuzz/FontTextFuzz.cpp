// Font texts come from the settings, which users and other programs may edit. Any text gives a
// font: a face of 1 to 64 characters, and a written form of it reads back as the same style.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/FontText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (int nDpi : {0, 96, 2000}) {
        CLogFont font = ParseFontText(input, nDpi);
        if (font.m_strFace.empty() || font.m_strFace.size() > kFontFaceMax) abort();
        if (font.m_strFace.find(',') != std::string::npos) abort();
        CLogFont back = ParseFontText(FontTextOf(font, 10), 72);
        if (back.m_bItalic != font.m_bItalic || back.m_bUnderline != font.m_bUnderline) abort();
        if (back.m_strFace != font.m_strFace || back.m_nHeight != -10) abort();
    }
    return 0;
}
