#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The array functions of the machine: literals, sizes, and element access with one to four
// indices (the variant chains of "[]", ArrayGet and "[]:=").
std::span<SysfuncRecord> ArraySysfuncTable();
