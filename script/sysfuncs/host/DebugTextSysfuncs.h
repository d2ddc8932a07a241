#pragma once

// The clipboard, debug output, the trace log and its copy, resource strings, and the disabled
// profile-string and environment functions of scripts.
#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

struct SpinMutex;

std::span<SysfuncRecord> DebugTextSysfuncTable();
// The debug-log lock: DebugLog holds it across a text and its line end, DebugCopyFile across the
// copy of the trace log.
SpinMutex& DebugLogLock();
