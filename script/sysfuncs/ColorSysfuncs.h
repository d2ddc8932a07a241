#pragma once

#include <span>

#include "script/runtime/FixedSymbols.h"
#include "script/sysfuncs/Sysfunc.h"

// The colour components (GetRValue ... PutBValue) and the thread priorities
// (SetThreadPriority, GetThreadPriority, SetInitThreadPriority, GetInitThreadPriority). All are
// VM primitives. A COLOR is an immediate value: a changed component yields a new colour.
std::span<SysfuncRecord> ColorSysfuncTable();
// THREAD_PRIORITY_IDLE ... THREAD_PRIORITY_TIME_CRITICAL: the levels scripts store.
std::span<FixedSymbolRecord> ThreadPriorityConstants();
