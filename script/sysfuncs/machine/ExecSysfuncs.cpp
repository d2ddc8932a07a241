#include "script/sysfuncs/machine/ExecSysfuncs.h"

#include "script/runtime/SimExec.h"

// Records from what the instructions' argument errors name; variadic where the result says so.
std::span<SysfuncRecord> ExecSysfuncTable() {
    static SysfuncRecord table[] = {
        SysfuncMake({.handler = SimCodeExec, .check = &kCodeExecArgCheck, .cls = CAP_EXEC}),
        SysfuncMake({.handler = SimStringExec, .check = &kStringExecArgCheck, .cls = CAP_EXEC}),
        SysfuncMake({.handler = SimFunctionExec,
                     .check = &kFunctionExecArgCheck,
                     .cls = CAP_EXEC,
                     .min = 1,
                     .max = kSysfuncVariadic}),
        SysfuncMake({.handler = SimExecSelfMethod,
                     .check = &kExecSelfMethodArgCheck,
                     .cls = CAP_EXEC,
                     .min = 1,
                     .max = kSysfuncVariadic}),
    };
    return table;
}
