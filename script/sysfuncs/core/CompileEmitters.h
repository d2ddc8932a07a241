#pragma once

// The records of the functions that exist only at compile time (pi, IsWinNT, PCount,
// DeclareGlobal, Verify ...), each with its emitter, and the internal records that the PCount
// and ParamGet emitters call.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> CompileEmitterTable();
