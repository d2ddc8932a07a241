// Program updates arrive from outside with their signature; the key file may be any file a
// setting names. Input: key, NUL, signature, NUL, data.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/crypto/Signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t nFirst = input.find('\0');
    std::string_view key = input.substr(0, nFirst);
    std::string_view rest =
        nFirst == std::string_view::npos ? std::string_view() : input.substr(nFirst + 1);
    size_t nSecond = rest.find('\0');
    std::string_view signature = rest.substr(0, nSecond);
    std::string_view signedData =
        nSecond == std::string_view::npos ? std::string_view() : rest.substr(nSecond + 1);
    std::string strReason;
    bool bValid = platform::VerifyRsaSha256(signedData, signature, key, &strReason);
    // A refusal always says why.
    if (!bValid && strReason.empty()) abort();
    // Without a key nothing passes.
    if (platform::VerifyRsaSha256(signedData, signature, {}, nullptr)) abort();
    return 0;
}
