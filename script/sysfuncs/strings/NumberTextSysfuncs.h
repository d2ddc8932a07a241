#pragma once

// Strings of the string allocator (StrAlloc, StrAllocDup, StrFree), padding and AsString, and
// integers to and from texts in the bases 32, 16, 8 and 2.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> NumberTextSysfuncTable();
