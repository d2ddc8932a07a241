/*
 * Gives the windows their drawing data: font texts from the settings, the shared 5-6-5 picture
 * header and the system metrics, which stay 0 until they are read.
 */
#include "app/AppDrawing.h"

#include "base/image/Dib.h"
#include "base/settings/Registry.h"

CSystemMetrics SystemMetrics;

std::array<std::string, size_t(EAppFont::Count)> AppFontTexts() {
    std::array<std::string, size_t(EAppFont::Count)> texts;
    for (size_t i = 0; i < kAppFonts.size(); ++i) {
        std::string strText = RegGetString("Fonts", kAppFonts[i].key);
        // An empty stored text counts as unset and gives the default.
        texts[i] = strText.empty() ? std::string(kAppFonts[i].def) : strText;
    }
    return texts;
}

const std::array<uint8_t, kHeader565Size>& Header565() {
    // Built once, on the first call; the three four-byte masks after the 40-byte header make up
    // the 52 bytes.
    static const std::array<uint8_t, kHeader565Size> header = [] {
        std::array<uint8_t, kHeader565Size> bytes{};
        CDIBInfoHeader info;
        info.biBitCount = 16;
        info.biCompression = BI_BITFIELDS;
        info.Write(bytes.data());
        dib::Put32(bytes.data() + 40, kMask565Red);
        dib::Put32(bytes.data() + 44, kMask565Green);
        dib::Put32(bytes.data() + 48, kMask565Blue);
        return bytes;
    }();
    return header;
}

bool IsNewUser() { return RegGetString("Settings", "NewUser", "0") == "1"; }
