// Whole source files, compiled as an import compiles them: each entity through the statement
// and expression parsers and the code generator, and its code listed, as trolm code does. The
// compiler must end every file and never fault, whatever it is given.
#include <stdio.h>
#include <stdlib.h>

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/ScriptSystemFuzzStart.h"
#include "script/compiler/Disasm.h"
#include "script/compiler/Routine.h"
#include "tools/trolm/TrolmSource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartScriptSystemOnce();
    // The listings are made, not printed.
    static const bool bQuiet = freopen("/dev/null", "w", stdout) != nullptr;
    if (!bQuiet) abort();
    const std::string strText(reinterpret_cast<const char*>(data), size);
    TrolmCompileEntities(strText, [](CCompiler&, Routine& routine) {
        std::span<const CCell> cells(routine.Code(), routine.m_nCodeCells);
        std::span<const uint16_t> lines(routine.m_pLines.get(), routine.m_nLineCount);
        std::string strListing = DisassembleCode(cells, lines, CDisasmNames{});
        if (strListing.empty() && !cells.empty()) abort();
    });
    return 0;
}
