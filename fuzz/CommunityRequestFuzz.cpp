// The web-process extension's rules on what a page and the log-in hand it: a request address
// matched against the community host, and the identification lines split into header fields
// that never carry a line break or an empty name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/html/CommunityRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t nSplit = text.find('|');
    std::string_view host = nSplit == std::string_view::npos ? std::string_view() : text.substr(0, nSplit);
    std::string_view rest = nSplit == std::string_view::npos ? text : text.substr(nSplit + 1);
    // The address can only match when it names the host after "http://".
    if (IsCommunityRequest(rest, host) && rest.size() < host.size() + 7) abort();
    for (const auto& [name, value] : HeaderFieldsOf(rest)) {
        if (name.empty() || name.find_first_of(":\r\n \t") != std::string::npos) abort();
        if (value.find_first_of("\r\n") != std::string::npos) abort();
    }
    return 0;
}
