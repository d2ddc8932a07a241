#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The system functions of script threads, native entries and references: Thread, SuspendThread,
// ResumeThread, ThreadCount, StackSize, IsMainThread, CanThrow, DeRef and AssignRef.
std::span<SysfuncRecord> ThreadSysfuncTable();
