// Number and GUID texts arrive from files, settings and peers.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text/Format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);  // terminated copy
    const char* pStart = text.c_str();

    const char* pEnd = nullptr;
    const double value = StrToDouble(pStart, &pEnd);
    if (pEnd < pStart || pEnd > pStart + strlen(pStart)) abort();
    if (pEnd == pStart && value != 0) abort();

    platform::GUID guid;
    if (DecodeGUIDText(pStart, guid)) {
        // Encoding gives back the text read, with its digits in upper case.
        char encoded[kGuidTextSize];
        EncodeGUIDText(guid, encoded);
        for (int i = 0; i < 26; ++i) {
            char ch = pStart[i];
            if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
            if (encoded[i] != ch) abort();
        }
        platform::GUID again;
        if (!DecodeGUIDText(encoded, again) || !(again == guid)) abort();
    }
    return 0;
}
