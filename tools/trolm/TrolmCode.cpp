// trolm code FILE: the threaded code of each entity of a source file as a listing, or the member
// slots of a CLASS.
#include <cstdio>
#include <span>
#include <string>

#include "script/compiler/Disasm.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimError.h"
#include "tools/trolm/Trolm.h"
#include "tools/trolm/TrolmSource.h"

int TrolmCode(CTrolmSession&, std::span<char* const> args) {
    std::string strSource;
    if (!TrolmReadSource("code", args, strSource)) return kTrolmUsage;
    bool bOk = TrolmCompileEntities(strSource, [](CCompiler&, Routine& routine) {
        std::span<const CCell> cells(routine.Code(), routine.m_nCodeCells);
        std::span<const uint16_t> lines(routine.m_pLines.get(), routine.m_nLineCount);
        // The block is in no routine table: its own name comes from the record.
        CDisasmNames names;
        names.m_fnRoutine = [&](const CCell* pCode) -> std::string {
            if (pCode == routine.Code()) return GetAtomText(routine.m_nName);
            CRoutineInfo info;
            return GetRoutineInfo(pCode, info) ? GetAtomText(info.m_nName) : "?";
        };
        std::fputs(DisassembleCode(cells, lines, names).c_str(), stdout);
    });
    return bOk ? kTrolmOk : kTrolmFailed;
}
