// The F2 key's command line comes from the settings, the path from a thing's file. Input:
// command line, NUL, path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/view/ViewKeys.h"
#include "platform/desktop/Launcher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nNul = input.find('\0');
    const std::string strCommand(input.substr(0, nNul));
    const std::string strPath(nNul == std::string_view::npos ? std::string_view()
                                                             : input.substr(nNul + 1));
    const std::vector<std::string> split = platform::SplitCommandLine(strCommand);
    const std::vector<std::string> args = F2Command(strCommand, strPath);
    // The path never adds or splits an argument, and an argument without "%s" stays as it was.
    if (args.size() != split.size()) abort();
    for (size_t i = 0; i < args.size(); ++i) {
        if (split[i].find("%s") == std::string::npos && args[i] != split[i]) abort();
        if (split[i] == "%s" && args[i] != strPath) abort();
    }
    return 0;
}
