#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The array functions of the machine: literals, sizes, and element access with one to four
// indices (the variant chains of "[]", ArrayGet and "[]:="); also PostureToJointArr, a row of
// the actor table, until that table lands.
std::span<SysfuncRecord> ArraySysfuncTable();
