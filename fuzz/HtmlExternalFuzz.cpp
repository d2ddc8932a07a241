// What a page posts through window.external.SendMsg: the reader takes a JSON array of at most
// eight strings and nothing else, and never reads past the message.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/shell/HtmlExternal.h"
#include "net/coop/HtmlPage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto texts = ReadExternalMessage(text);
    if (texts) {
        if (texts->size() > kExternalMaxArgs) abort();
        for (const std::string& s : *texts) {
            if (s.size() > text.size() || s.find('\0') != std::string::npos) abort();
            // A page-map key of a page's text stays within its bounds.
            if (PageStemKey(s).size() > s.size()) abort();
        }
    }
    return 0;
}
