// The client's entry point. It runs the start-up that exists so far and ends.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/ExitApp.h"
#include "app/Startup.h"
#include "base/errors/CrashReport.h"
#include "base/program/ProgramExit.h"
#include "base/settings/Registry.h"
#include "base/program/Version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (built %s)\n", ProgramName(), BuildDate());
            ProgramExit();
            return 0;
        }
    }
    std::string strError;
    int nExit = 0;
    try {
        if (!AppInit({}, strError)) std::fprintf(stderr, "tessarand: %s\n", strError.c_str());
        // The client's own shut-down: its states, settings, exit actions and follow-up program,
        // with the modules' exits.
        ExitApp();
    } catch (const CProgramEnd&) {
        // The crash report is written; the program ends through its exit steps all the same.
        nExit = 1;
    }
    // The modules end as the application's exit step, first of the program's exit steps, which
    // may still write settings (the symbol dictionary's sizes).
    ProgramExit();
    RegistryExit();
    return nExit;
}
