// trolm code FILE: the threaded code of each entity of a source file as a listing, or the member
// slots of a CLASS.
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "script/compiler/Akasha.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Disasm.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/core/ScriptSystem.h"
#include "tools/trolm/Trolm.h"
#include "tools/trolm/TrolmSession.h"
#include "tools/trolm/TrolmSource.h"

namespace {

// A store of the file's entities in the base folder, opened as the program's store; none when
// the file holds no FUNCTION (a store cannot be opened without one). Its own file name leaves a
// store of that folder alone.
void OpenFileStore(CTrolmSession& session, const char* pszFile) {
    std::filesystem::path storeFile = session.Home() / "TROLMCODE.AKA";
    std::error_code ec;
    CAkasha creator;
    creator.CreateNew(storeFile, std::filesystem::absolute(pszFile, ec));
    bool bUsable = creator.IsOpen() && creator.ListCount(kSourceFunction) > 0;
    creator.Close();
    std::string strError;
    if (bUsable) ScriptSystemOpenStore(storeFile, "", strError);
}

}  // namespace

int TrolmCode(CTrolmSession& session, std::span<char* const> args) {
    std::string strSource;
    if (!TrolmReadSource("code", args, strSource)) return kTrolmUsage;
    // As for "run", the file's entities stand in a source store of their own, so that a class
    // used before its CLASS text, or a method of SELF that comes later, is found there.
    OpenFileStore(session, args[0]);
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
