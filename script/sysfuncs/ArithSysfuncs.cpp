#include "script/sysfuncs/ArithSysfuncs.h"

#include "script/runtime/SimArith.h"
#include "script/runtime/SimError.h"

namespace {

// Native callers reach the same code as the instructions OpRoL and OpExp.
CPoly SfRoL(RuntimeThread& thread, CPoly* pArgs, uint32_t) { return ArithRoL(thread, pArgs); }
CPoly SfExp(RuntimeThread& thread, CPoly* pArgs, uint32_t) { return ArithExp(thread, pArgs); }

// A VM primitive's record from what its instruction checks: name, masks, result and help.
SysfuncRecord PrimitiveRecord(const CArgCheck& check, SysfuncHandler pHandler) {
    SysfuncRecord record = SysfuncFixedRecord(check.m_pszName, pHandler, uint8_t(check.m_nMasks),
                                              {}, check.m_nResult, check.m_pszHelp);
    for (uint32_t i = 0; i < check.m_nMasks; ++i) record.m_aArgMasks[i] = check.m_pMasks[i];
    return record;
}

}  // namespace

std::span<SysfuncRecord> ArithSysfuncTable() {
    static SysfuncRecord table[] = {
        PrimitiveRecord(RoLArgCheck(), SfRoL),
        PrimitiveRecord(ExpArgCheck(), SfExp),
    };
    return table;
}
