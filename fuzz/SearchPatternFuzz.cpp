// Search patterns and file names come from scripts and folders. A match must end, and the
// rules must agree with themselves: "*" and "*.*" take every name, a name matches itself.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/files/FolderSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    std::string_view input(reinterpret_cast<const char*>(pData), nSize);
    size_t nSplit = input.find('\n');
    std::string_view pattern = input.substr(0, nSplit);
    std::string_view name =
        nSplit == std::string_view::npos ? std::string_view() : input.substr(nSplit + 1);
    platform::MatchSearchName(pattern, name);
    if (!platform::MatchSearchName("*", name) || !platform::MatchSearchName("*.*", name)) abort();
    bool bPlain = pattern.find_first_of("*?") == std::string_view::npos && !pattern.ends_with('.');
    if (bPlain && !platform::MatchSearchName(pattern, pattern)) abort();
    return 0;
}
