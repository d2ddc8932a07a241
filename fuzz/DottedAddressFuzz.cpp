// Dotted address texts come from peers, settings and scripts. A text that parses must print
// back as itself, and the two ways of reading it must agree.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/net/Socket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view strText(reinterpret_cast<const char*>(data), size);
    uint32_t nAddress = 0;
    bool bValid = platform::ParseDottedAddress(strText, nAddress);
    uint32_t nPlain = platform::DottedToAddress(strText);
    if (bValid) {
        if (nPlain != nAddress) abort();
        if (platform::AddressToDotted(nAddress) != strText) abort();
    } else if (nPlain != platform::kNoAddress) {
        abort();
    }
    return 0;
}
