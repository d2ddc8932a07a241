#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The records of the instance functions and the shared variables (EXTERN, GLOBAL, their
// dictionaries and the mutexes, which the compiler turns into instructions).
std::span<SysfuncRecord> ClassSysfuncTable();
