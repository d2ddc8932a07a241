#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The compiler's trace and warning switches, per-thread profiling of script routines, and the
// name lists of GLOBAL and EXTERN variables and of the two dictionaries.
std::span<SysfuncRecord> ProfileSysfuncTable();
// The named constants scripts read, create and delete at run time.
std::span<SysfuncRecord> FixedSymbolSysfuncTable();
