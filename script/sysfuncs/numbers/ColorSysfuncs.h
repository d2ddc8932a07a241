#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The colour components (GetRValue ... PutBValue) and the thread priorities
// (SetThreadPriority, GetThreadPriority, SetInitThreadPriority, GetInitThreadPriority). All are
// VM primitives. A COLOR is an immediate value: a changed component yields a new colour.
std::span<SysfuncRecord> ColorSysfuncTable();
