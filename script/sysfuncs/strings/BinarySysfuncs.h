#pragma once

// Values to little-endian byte strings and back (Bin2W ... Vector2Bin), and the string builders
// CHR, Space, DynAlloc and Replicate.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> BinarySysfuncTable();
