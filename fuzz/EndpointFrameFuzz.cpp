// The endpoint reads request frames from any program of the user, and its callers read answers:
// both readers take bytes as they come. A whole frame must decode to what encodes back to the
// same bytes; every cut of it must ask for more.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/desktop/MessageEndpoint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    platform::ProcessMessage msg;
    size_t nUsed = 0;
    if (platform::DecodeProcessMessage(bytes, msg, nUsed) == platform::EFrameRead::eWhole) {
        if (nUsed > size || msg.strText.size() > platform::kEndpointMaxText) abort();
        std::vector<uint8_t> again = platform::EncodeProcessMessage(msg);
        if (again.size() != nUsed || !std::equal(again.begin(), again.end(), data)) abort();
        size_t nCut = 0;
        platform::ProcessMessage cut;
        if (platform::DecodeProcessMessage(bytes.first(nUsed - 1), cut, nCut) !=
            platform::EFrameRead::eNeedMore)
            abort();
    }
    platform::EndpointAnswer answer;
    if (platform::DecodeEndpointAnswer(bytes, answer, nUsed) == platform::EFrameRead::eWhole) {
        std::vector<uint8_t> again = platform::EncodeEndpointAnswer(answer);
        if (again.size() != nUsed || !std::equal(again.begin(), again.end(), data)) abort();
    }
    return 0;
}
