// The client's entry point. It runs the start-up that exists so far and ends.
#include <cstdio>
#include <cstring>

#include "base/ImageConv.h"
#include "base/Jpeg.h"
#include "base/MisctoolText.h"
#include "base/OVSys.h"
#include "base/ProgramExit.h"
#include "base/Registry.h"
#include "base/Version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s (built %s)\n", ProgramName(), BuildDate());
            ProgramExit();
            return 0;
        }
    }
    SysLibInit();
    RegistryInit();
    JpegInit();
    ImageConvInit();
    // The base folder, the trace log, and the fault handlers and terminate hook that write the
    // crash report there.
    StartupChecks();
    ThousandsSeparatorFromLocale();
    // The exit steps may still write settings (the symbol dictionary's sizes).
    ProgramExit();
    RegistryExit();
    return 0;
}
