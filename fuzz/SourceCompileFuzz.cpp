// Whole source files, compiled as an import compiles them: each entity through the statement
// and expression parsers and the code generator, and its code listed, as trolm code does. The
// compiler must end every file and never fault, whatever it is given.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "base/AppException.h"
#include "base/Registry.h"
#include "script/compiler/Disasm.h"
#include "script/compiler/Routine.h"
#include "script/sysfuncs/ScriptSystem.h"
#include "tools/trolm/TrolmSource.h"

namespace {

// The modules as trolm starts them, with settings and logs in a folder of their own.
void StartOnce() {
    static bool bStarted = false;
    if (bStarted) return;
    bStarted = true;
    std::string strFolder = (std::filesystem::temp_directory_path() / "fuzz-XXXXXX").string();
    if (!mkdtemp(strFolder.data())) abort();
    static std::string g_strFolder = strFolder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_strFolder, ec);
    });
    setenv("TESSARAND_HOME", strFolder.c_str(), 1);
    setenv("TESSARAND_CONFIG", strFolder.c_str(), 1);
    ZombieMode = 1;
    ShowInternal = 1;
    RegistryInit();
    std::string strError;
    if (!ScriptSystemInit({}, strError)) abort();
    // The listings are made, not printed.
    if (!freopen("/dev/null", "w", stdout)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    const std::string strText(reinterpret_cast<const char*>(data), size);
    TrolmCompileEntities(strText, [](CCompiler&, Routine& routine) {
        std::span<const CCell> cells(routine.Code(), routine.m_nCodeCells);
        std::span<const uint16_t> lines(routine.m_pLines.get(), routine.m_nLineCount);
        std::string strListing = DisassembleCode(cells, lines, CDisasmNames{});
        if (strListing.empty() && !cells.empty()) abort();
    });
    return 0;
}
