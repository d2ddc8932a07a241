// The client's entry point: the application's run, then the program's exit steps.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/App.h"
#include "app/busy/WaitWindows.h"
#include "app/frame/OtherPrograms.h"
#include "base/program/ProgramExit.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"

namespace {

bool SameText(const char* psz, const char* pszName) {
    for (; *psz && *pszName; ++psz, ++pszName)
        if (std::tolower(static_cast<unsigned char>(*psz)) !=
            std::tolower(static_cast<unsigned char>(*pszName)))
            return false;
    return *psz == *pszName;
}

// The switches with which a component host starts a server program ("/" or "-", any case).
bool IsAutomationSwitch(const char* pszArg) {
    if (pszArg[0] != '-' && pszArg[0] != '/') return false;
    return SameText(pszArg + 1, "Embedding") || SameText(pszArg + 1, "Automation");
}

}  // namespace

int main(int argc, char** argv) {
    // The client's own helper process: none of the client's start and exit steps run in it.
    if (argc > 1 && std::strcmp(argv[1], kWaitWindowsSwitch) == 0) return RunWaitWindows(argc, argv);
    // A signed command text for the running client: no module of this process starts.
    if (argc > 1 && std::strcmp(argv[1], "--command") == 0)
        return RunCommandFile(argc > 2 ? argv[2] : "");
    for (int i = 1; i < argc; ++i) {
        // Other programs cannot drive this client as a component: no automation server exists.
        if (IsAutomationSwitch(argv[i])) {
            std::printf("tessarand: %s: this client has no automation server; nothing to serve\n",
                        argv[i]);
            ProgramExit();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (built %s)\n", ProgramName(), BuildDate());
            ProgramExit();
            return 0;
        }
    }
    const int nExit = RunClient(argc, argv);
    // The modules end as the application's exit step, first of the program's exit steps, which
    // may still write settings (the symbol dictionary's sizes).
    ProgramExit();
    RegistryExit();
    return nExit;
}
