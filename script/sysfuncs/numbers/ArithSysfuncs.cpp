#include "script/sysfuncs/numbers/ArithSysfuncs.h"

#include "script/runtime/SimArith.h"
#include "script/runtime/SimError.h"

namespace {

// Native callers reach the same code as the instructions OpRoL and OpExp.
CPoly SfRoL(RuntimeThread& thread, CPoly* pArgs, uint32_t) { return ArithRoL(thread, pArgs); }
CPoly SfExp(RuntimeThread& thread, CPoly* pArgs, uint32_t) { return ArithExp(thread, pArgs); }

}  // namespace

std::span<SysfuncRecord> ArithSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncPrimitiveRecord(RoLArgCheck(), SfRoL),
        SysfuncPrimitiveRecord(ExpArgCheck(), SfExp),
    };
    return table;
}
