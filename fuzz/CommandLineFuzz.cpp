// Command lines and search patterns come from scripts. Input: pattern, NUL, name; the whole
// input is also split as a command line.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/files/FolderList.h"
#include "platform/desktop/Launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t nTotal = 0;
    for (const std::string& arg : platform::SplitCommandLine(input)) {
        // Quotes only group; they never reach an argument, and nothing is added.
        if (arg.find('"') != std::string::npos) abort();
        nTotal += arg.size();
    }
    if (nTotal > size) abort();

    size_t nNul = input.find('\0');
    std::string_view pattern = input.substr(0, nNul);
    std::string_view name =
        nNul == std::string_view::npos ? std::string_view() : input.substr(nNul + 1);
    platform::MatchFileName(pattern, name);
    // Every text matches itself ('*' and '?' match themselves too) and "*" matches all.
    if (!platform::MatchFileName(pattern, pattern) || !platform::MatchFileName("*", name)) abort();
    return 0;
}
