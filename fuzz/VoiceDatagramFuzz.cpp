// Voice datagrams come from any peer that reaches the voice port. A datagram that reads must
// write back to the same bytes, and reading never goes past the input.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "media/voice/VoiceProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    std::string strWhy;
    std::optional<CVoiceDatagram> d = VoiceRead(bytes, &strWhy);
    if (!d) {
        if (strWhy.empty()) abort();
        return 0;
    }
    const std::vector<uint8_t> written = VoiceWrite(*d);
    if (written.size() != size || !std::equal(written.begin(), written.end(), data)) abort();
    return 0;
}
