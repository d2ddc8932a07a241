// GUID texts come from scripts (GUIDString2Bin). A text that parses prints back as itself in
// upper case; nothing else parses.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/crypto/Guid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::optional<platform::GUID> guid = platform::GuidFromText(input);
    if (!guid) return 0;
    std::string strUpper(input);
    for (char& ch : strUpper)
        if (ch >= 'a' && ch <= 'f') ch = char(ch - 'a' + 'A');
    if (platform::GuidToText(*guid) != strUpper) abort();
    return 0;
}
