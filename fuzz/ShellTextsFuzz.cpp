// GUID texts come from files, registry keys and peers; URLs from pages and scripts; shortcut
// files from the disk. The first byte picks the buffer sizes, the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/shell/ShellWeb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    size_t nHost = pData[0] & 15, nPath = pData[0] >> 4;
    std::string text(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    platform::GUID guid;
    if (StringToGUID(text.c_str(), guid) == kResultOk) {
        // What parsed writes back in the standard form and parses to the same GUID.
        char back[kGuidTextLength + 1];
        platform::GUID again;
        if (GUIDToString(guid, back) != kResultOk || StringToGUID(back, again) != kResultOk ||
            !(again == guid))
            abort();
    } else if (!(guid == platform::GUID{})) {
        abort();
    }

    // Buffers of exactly the sizes, so that the sanitizer sees any write beyond them.
    std::vector<char> host(nHost), path(nPath);
    if (SplitURL(text.c_str(), host.data(), nHost, path.data(), nPath) == 1) {
        if (nHost && std::strlen(host.data()) >= nHost) abort();
        if (nPath && std::strlen(path.data()) >= nPath) abort();
    }
    SetCommunityHost("community.example");
    (void)IsLocalServerURL(text.c_str());

    if (std::optional<std::string> url = ParseInternetShortcut(text)) {
        if (url->size() > text.size()) abort();
    }
    return 0;
}
