// Message formats come from the resource packs, which translators write. The first byte picks
// the room and how many arguments there are; the format and the arguments follow, split at NULs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/toolkit/dialogs/MessageText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    size_t nRoom = size_t(pData[0] & 63) * 16;
    size_t nArgs = pData[0] >> 6;
    std::string text(reinterpret_cast<const char*>(pData + 1), nSize - 1);
    std::vector<std::string> parts;
    size_t nStart = 0;
    for (size_t n; (n = text.find('\0', nStart)) != std::string::npos; nStart = n + 1)
        parts.push_back(text.substr(nStart, n - nStart));
    parts.push_back(text.substr(nStart));
    std::vector<const char*> args;
    for (size_t i = 1; i < parts.size() && args.size() < nArgs; ++i)
        args.push_back(parts[i].c_str());
    std::string strOut = FormatMessageArgs(parts[0], args, nRoom);
    // The result always fits its room.
    if (nRoom > 0 && strOut.size() >= nRoom) abort();
    return 0;
}
