// Scripts hand HTTPParseURL any text: only an http address splits, and its parts are bounded
// pieces of the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/vhcall/VhCallNet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string strServer = "x", strObject = "y";
    if (!SplitScriptHttpUrl(text, strServer, strObject)) return 0;
    if (text.size() < 7 || text.find("://") == std::string_view::npos) abort();
    if (strServer.size() > 1024 || strObject.size() > 1024 || strObject.empty()) abort();
    if (strObject[0] != '/' || strServer.find('/') != std::string::npos) abort();
    if (text.substr(7, strServer.size()) != strServer) abort();
    // The object is the rest from the first "/" (cut), or "/" alone.
    const std::string_view rest = text.substr(7 + strServer.size());
    if (rest.empty() ? strObject != "/" : rest.substr(0, strObject.size()) != strObject) {
        if (strServer.size() < 1024) abort();
    }
    return 0;
}
