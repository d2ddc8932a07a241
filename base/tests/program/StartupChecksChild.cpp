// The program of the system library's tests.
//   ovsys_child checks OUT   runs the start-up checks and writes what they left to OUT
//   ovsys_child              runs the start-up checks and, at its end, the program update
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/program/StartupChecks.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"
#include "platform/testing/HostControl.h"

namespace {

bool ClassesFilled() {
    for (int ch = 0; ch < 256; ++ch)
        if (LocaleCharClass[size_t(ch)] != platform::AnsiCharClass(uint8_t(ch))) return false;
    return LocaleCharClass['A'] != 0;
}

int Checks(const char* pszOut) {
    uintptr_t nBefore = platformtest::AccessFaultHandler();
    RegistryInit();
    StartupChecks();
    uintptr_t nAfter = platformtest::AccessFaultHandler();
    std::ofstream out(pszOut);
    out << "base=" << platform::BaseFolder().string() << "\n"
        << "PathName=" << RegGetProductString("Directories", "PathName", "<missing>") << "\n"
        << "trace=" << (ErrorLogFile() ? 1 : 0) << "\n"
        << "ErrorMode=" << ErrorMode.load() << "\n"
        << "filter=" << (nAfter != nBefore ? 1 : 0) << "\n"
        << "terminate=" << (std::get_terminate() == &OVterminate ? 1 : 0) << "\n"
        << "classes=" << (ClassesFilled() ? 1 : 0) << "\n"
        << "program="
        << (ProgramFilePath() == std::filesystem::read_symlink("/proc/self/exe") ? 1 : 0) << "\n";
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "checks") == 0) return Checks(argv[2]);
    RegistryInit();
    StartupChecks();
    SelfUpdate();
    RegistryExit();
    return 0;
}
