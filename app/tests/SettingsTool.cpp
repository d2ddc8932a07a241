// Writes settings through the settings layer before a client's first start, for the tests that
// drive the real client, into the store TESSARAND_CONFIG names:
//   tess_settings SECTION NAME VALUE... [--user KEYNAME SECTION NAME VALUE...]
// Each triple before "--user" is written product-wide (a new user's settings are copied from
// there). "--user" makes the local user's settings as the client's first activation of a new
// user does (the product's copied, the spaces list excepted, a host identifier of its own, the
// new-user mark) and writes the triples after it there, where the spaces list ("SPID\{...}")
// lives. A value "dword:N" is written as the number N, one "hex:..." (product-wide only) as
// those bytes.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings/Registry.h"
#include "platform/crypto/Guid.h"
#include "platform/storage/RegistryStore.h"

namespace {

// The bytes of a "hex:" value; nothing for an odd or foreign digit.
std::optional<std::vector<uint8_t>> HexBytes(std::string_view hex) {
    if (hex.size() % 2) return std::nullopt;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        unsigned nByte = 0;
        if (std::sscanf(std::string(hex.substr(i, 2)).c_str(), "%2x", &nByte) != 1)
            return std::nullopt;
        bytes.push_back(uint8_t(nByte));
    }
    return bytes;
}

bool Put(const std::string& strKey, const char* pszSection, const char* pszName,
         std::string_view value) {
    if (value.starts_with("hex:")) {
        // Binary values go below the product's settings only.
        const std::optional<std::vector<uint8_t>> bytes = HexBytes(value.substr(4));
        return bytes && strKey == RegProductBasePath() + "\\" + pszSection &&
               RegPutBinary(pszSection, pszName, *bytes);
    }
    if (!value.starts_with("dword:")) return RegPutStringKey(strKey, pszName, value);
    const std::string strNumber(value.substr(6));
    char* pEnd = nullptr;
    const unsigned long nValue = std::strtoul(strNumber.c_str(), &pEnd, 0);
    return !strNumber.empty() && pEnd && *pEnd == 0 &&
           RegPutDWordKey(strKey, pszName, uint32_t(nValue));
}

}  // namespace

int main(int argc, char** argv) {
    std::string strBase = RegProductBasePath();
    int nExit = 0;
    int i = 1;
    for (; i + 2 < argc || (i + 1 < argc && std::string_view(argv[i]) == "--user");) {
        if (std::string_view(argv[i]) == "--user") {
            strBase = RegUsersPath() + "\\" + argv[i + 1];
            if (!RegCopyKey(RegProductBasePath(), strBase) ||
                !RegPutStringKey(strBase + "\\Settings", "HostID",
                                 platform::GuidToText(platform::NewGuid())) ||
                !RegPutStringKey(strBase + "\\Settings", "NewUser", "1")) {
                std::fprintf(stderr, "tess_settings: user %s not made\n", argv[i + 1]);
                nExit = 1;
            }
            i += 2;
            continue;
        }
        if (!Put(strBase + "\\" + argv[i], argv[i], argv[i + 1], argv[i + 2])) {
            std::fprintf(stderr, "tess_settings: %s %s not written\n", argv[i], argv[i + 1]);
            nExit = 1;
        }
        i += 3;
    }
    if (i != argc || argc < 2) {
        std::fprintf(stderr, "usage: tess_settings SECTION NAME VALUE... "
                             "[--user KEYNAME SECTION NAME VALUE...]\n");
        nExit = 2;
    }
    platform::CloseRegistry();
    return nExit;
}
