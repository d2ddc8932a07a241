// Other programs drag any text onto the 3-D view: only an "HTTP://" address without a query is
// held, and its host and path are never cut into another address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/view/ViewUrlDrop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool bAccepted = AcceptsDroppedText(text);
    if (bAccepted && text.find('?') != std::string::npos) abort();
    const auto parts = SplitDroppedUrl(text);
    if (!parts) return 0;
    if (parts->first.size() > kDroppedUrlPartMax || parts->second.size() > kDroppedUrlPartMax)
        abort();
    // The parts put together give the address back whole.
    if (text.substr(7) != parts->first + parts->second) abort();
    if (!parts->second.empty() && parts->second[0] != '/') abort();
    return 0;
}
