#pragma once

// The calling thread's exit hook, the time of day, the language of string sets, the sound
// module's focus and factors, the thread's dynamic memory, the system's memory and the display's
// capabilities for scripts.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> MachineSysfuncTable();
