#pragma once

// Handlers of the system functions that look at the routines running on the calling thread
// (activation 0 is the running routine, 1 its caller, ...), and of Secs and the collector
// controls. pArgs[0] is the first argument.
#include <cstdint>

#include "script/runtime/SimMachine.h"

CPoly SfCodeLine(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeClass(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeType(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodePCount(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeParamGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeLocalGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeArgNames(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeLocalNames(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCodeSelf(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// TRUE when the routine of activation n (NIL: 0, the caller) runs further up the chain too.
CPoly SfIsRecursive(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfSecs(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCollect(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCollectCount(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCollectLock(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SfCollectUnlock(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
