/*
 * Turns the argument checks of the code-execution instructions into system function records, so
 * names, masks, results and help have a single source. ExecRecord does the conversion and the
 * table keeps the results.
 */
#include "script/sysfuncs/machine/ExecSysfuncs.h"

#include "script/runtime/SimExec.h"

namespace {

// A record from what the instruction's argument errors name; variadic when the result says so.
SysfuncRecord ExecRecord(const CArgCheck& check, SysfuncHandler pHandler) {
    bool bVariadic = (check.m_nResult & SYSFUNC_VARARGS) != 0;
    SysfuncRecord record = SysfuncFixedRecord(check.m_pszName, pHandler, uint8_t(check.m_nMasks),
                                              {}, check.m_nResult, check.m_pszHelp);
    // The record was created with an empty mask list, so the masks are copied in here.
    for (uint32_t i = 0; i < check.m_nMasks; ++i) record.m_aArgMasks[i] = check.m_pMasks[i];
    // Replaces the fixed count: at least one argument, no fixed upper limit.
    if (bVariadic) {
        record.m_nMinArgs = 1;
        record.m_nMaxArgs = kSysfuncVariadic;
    }
    record.m_nClass = CAP_EXEC;
    return record;
}

}  // namespace

std::span<SysfuncRecord> ExecSysfuncTable() {
    static SysfuncRecord table[] = {
        ExecRecord(kCodeExecArgCheck, SimCodeExec),
        ExecRecord(kStringExecArgCheck, SimStringExec),
        ExecRecord(kFunctionExecArgCheck, SimFunctionExec),
        ExecRecord(kExecSelfMethodArgCheck, SimExecSelfMethod),
    };
    return table;
}
