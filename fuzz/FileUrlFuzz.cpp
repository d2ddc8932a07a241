// Scripts hand ExecFile any text; its scheme decides whether the path guard sees it, and a file
// URL becomes the path that the guard checks.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/sysfuncs/host/ProgramExecSysfuncs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string strScheme = UrlScheme(text);
    // A scheme is the lower-cased text before the first ':'.
    if (!strScheme.empty()) {
        if (text.size() <= strScheme.size() || text[strScheme.size()] != ':') abort();
        for (size_t i = 0; i < strScheme.size(); ++i)
            if (std::tolower(uint8_t(text[i])) != strScheme[i]) abort();
    }
    std::optional<std::string> path = FileUrlPath(text);
    // Only a file URL of this machine has a path, and it is never longer than the URL.
    if (path && (strScheme != "file" || path->size() > text.size())) abort();
    return 0;
}
