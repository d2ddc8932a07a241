// The client's run in a build without windows: the modules start and end, nothing is shown.
#include <cstdio>
#include <string>

#include "app/App.h"
#include "app/ExitApp.h"
#include "app/Startup.h"
#include "base/errors/CrashReport.h"

int RunClient(int, char**) {
    std::string strError;
    try {
        CStartupOptions options;
        options.m_bCopyShippedContent = true;
        if (!AppInit(options, strError)) std::fprintf(stderr, "tessarand: %s\n", strError.c_str());
        ExitApp();
    } catch (const CProgramEnd&) {
        // The crash report is written; the program ends through its exit steps all the same.
        return 1;
    }
    return 0;
}

int RunWaitWindows(int, char**) {
    std::fprintf(stderr, "tessarand: this build has no windows\n");
    return 1;
}
