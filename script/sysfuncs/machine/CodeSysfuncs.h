#pragma once

#include <span>

#include "script/sysfuncs/core/Sysfunc.h"

// The system functions that look at the routines running on the calling thread (CodeLine,
// CodeName, CodeClass, CodeType, CodePCount, CodeParamGet, CodeLocalGet, CodeLocalNames,
// CodeArgNames, CodeSelf), Secs and the collector controls (Collect, CollectCount, CollectLock,
// CollectUnlock).
std::span<SysfuncRecord> CodeSysfuncTable();
