// The client's entry point: the application's run, then the program's exit steps.
#include <cstdio>
#include <cstring>

#include "app/App.h"
#include "app/busy/WaitWindows.h"
#include "base/program/ProgramExit.h"
#include "base/program/Version.h"
#include "base/settings/Registry.h"

int main(int argc, char** argv) {
    // The client's own helper process: none of the client's start and exit steps run in it.
    if (argc > 1 && std::strcmp(argv[1], kWaitWindowsSwitch) == 0) return RunWaitWindows(argc, argv);
    for (int i = 1; i < argc; ++i) {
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
