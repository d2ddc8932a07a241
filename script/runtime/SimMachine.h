#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "script/runtime/Instructions.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

// The script machine: the entries by which native code runs script code, the script threads,
// and what the machine needs of the routine and class tables that live above it.

// The handler of a system function (the system-function layer declares the same type): pArgs[0]
// is argument 1, the top of the value stack.
using SysfuncHandler = CPoly (*)(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// What the machine asks of the routine and class tables. A code block is the routine's code
// (cell 0 the routine, cell 2 the first instruction).
struct CRoutineHooks {
    // The code block of the FUNCTION named by the atom, or null.
    std::function<const CCell*(uint32_t nAtom)> m_fnFunction;
    // The method named by the atom in the class of SELF (or its parent class), or null.
    std::function<const CCell*(const CPoly& self, uint32_t nAtom, bool bParent)> m_fnMethod;
    // A code block's routine name atom and parameter count (SELF not counted).
    std::function<uint32_t(const CCell* pCode)> m_fnName;
    std::function<uint32_t(const CCell* pCode)> m_fnParamCount;
    // The class name of SELF for the method reports.
    std::function<std::string(const CPoly& self)> m_fnClassName;
};
CRoutineHooks SetRoutineHooks(CRoutineHooks hooks);

// Start and end of the runtime on the main thread: 1.
int SimInit();
int SimExit();
// Gives the calling thread its machine (value stack, GLOBAL page) and counts it; idempotent.
RuntimeThread& NewRuntimeThread(size_t nHeapReserve = kHeapReserve);
// Ends the calling thread's machine: exit hook, TRY area, GLOBAL page, count.
void SimThreadEnd(RuntimeThread& thread);
// Takes the exit hook, clears it and runs it as a thread's top level.
void SimRunExitHook(RuntimeThread& thread);

// Native entries: 1 when the routine ran to its RETURN, 0 otherwise. pArgs holds nArgs values,
// the first argument first.
int SimCallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs,
                    RuntimeThread& thread);
// A code block given directly with its parameter count (SELF not counted).
int SimCallRoutine(const CCell* pCode, CPoly& result, uint32_t nArgs, const CPoly* pArgs,
                   RuntimeThread& thread);
// pArgs[0] is SELF, then nArgs arguments.
int SimCallMethod(const CCell* pCode, CPoly& result, uint32_t nArgs, const CPoly* pArgs,
                  RuntimeThread& thread);
int SimRunCode(const CCell* pCode, CPoly& result, RuntimeThread& thread);
// Runs the FUNCTION without arguments; a missing one shows ".Function '%s' invalid", result NIL.
void SimRunFunction(uint32_t nAtom, CPoly& result);

// Calls a system-function handler from native code: the nArgs values go onto the value stack
// (pArgs[0] lowest, where the handler reads argument 1), so that the collector sees them, and
// are taken off again. The handler's complete result.
CPoly SimCallHandler(RuntimeThread& thread, SysfuncHandler pHandler, uint32_t nArgs,
                     const CPoly* pArgs);

// Script threads.
int32_t ThreadCount();
bool IsMainThread();
// Bytes of the calling thread's value stack used at most so far, rounded up to 4096.
int32_t StackSize();
// Starts the FUNCTION on a new thread: the thread handle (class THREAD_HANDLE), -1 when no
// thread could be started, 0 after "Function '%s' invalid".
int64_t StartFunctionThread(uint32_t nAtom);
// DO: starts the ACTION on a new thread that nobody waits for (its handle is given up at once);
// a name without code is the run-time error "Function '%s' invalid".
void StartActionThread(uint32_t nAtom);
// Starts the code block on a new thread, which holds pKeep (the code's owner) until it ends:
// the thread handle, or -1. pszName names the thread in the debug log's failure lines.
int64_t StartCodeThread(const CCell* pCode, std::shared_ptr<const void> pKeep,
                        const char* pszName);
// The previous suspend count, or -1 for a handle that names no script thread.
int32_t SimSuspendThread(uint32_t nHandle);
int32_t SimResumeThread(uint32_t nHandle);
// Waits and results on the threads a THREAD_HANDLE names, as scripts know them.
inline constexpr int32_t kWaitObject0 = 0;
inline constexpr int32_t kWaitTimeout = 258;
inline constexpr int32_t kWaitFailed = -1;
inline constexpr int32_t kStillActive = 259;
inline constexpr uint32_t kWaitInfinite = 0xFFFFFFFF;
// Times of a script thread in 100-ns units: creation and exit as file times (UTC since 1601),
// kernel and user CPU time (taken at its end for an ended thread).
struct CScriptThreadTimes {
    uint64_t m_nCreation = 0;
    uint64_t m_nExit = 0;
    uint64_t m_nKernel = 0;
    uint64_t m_nUser = 0;
};
// True while the handle names a script thread, running or ended.
bool SimThreadExists(uint32_t nHandle);
// Waits until the thread has ended or the milliseconds have passed (kWaitInfinite: no limit):
// kWaitObject0, kWaitTimeout, or kWaitFailed for a handle that names no script thread. An
// interrupt of the waiting thread ends the wait with its exception.
int32_t SimWaitThread(RuntimeThread& caller, uint32_t nHandle, uint32_t nMilliseconds);
// Sleeps; a script thread's sleep ends early with the exception of an interrupt.
void SimSleep(RuntimeThread& thread, uint32_t nMilliseconds);
// kStillActive while it runs, 0 once ended, -1 for a handle that names no script thread.
int64_t SimThreadExitCode(uint32_t nHandle);
// False for a handle that names no script thread, or when the host does not tell.
bool SimThreadTimes(uint32_t nHandle, CScriptThreadTimes& times);
// The calling thread's times (no exit time).
bool SimCurrentThreadTimes(const RuntimeThread& thread, CScriptThreadTimes& times);
// Asks the script thread to raise the illegal-instruction exception (0xC000001D) at its next
// backward jump, call, return or blocking wait of the machine; a thread inside a long native
// call takes it when it returns to script code. False for an ended or unknown thread.
bool SimInterruptThread(uint32_t nHandle);
// Raises a structured exception with the code and flags in the calling thread, filtered by the
// innermost native entry like any fault of the machine.
[[noreturn]] void SimRaiseException(uint32_t nCode, uint32_t nFlags);

// Blocks until every script thread started so far has ended (tests and shutdown).
void SimJoinThreads();
// The priority level (platform::SetThreadPriority) that each script thread started from now on
// takes before its first cell; 0 leaves new threads as the platform starts them. One word read
// without a lock. The setter answers the previous level.
int32_t SetInitThreadPriority(int32_t nLevel);
int32_t InitThreadPriority();

// References (POINTER of class REF): the slot a reference names on the calling thread, or null
// when it is stale, forged or of another thread.
CPoly* RefSlot(RuntimeThread& thread, const CPoly& ref);

// The interpreter. Runs from ip with the given stack and frame until the level's return cell;
// the result slot, or null when a THROW without TRY ended the level.
CPoly* SimInterpret(RuntimeThread& thread, const CCell* ip, CPoly* sp, CPoly* fp);
