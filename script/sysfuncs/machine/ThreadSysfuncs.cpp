/*
 * Lets scripts start, pause, wait for and stop script threads, use REF pointers, raise exceptions
 * and set the last-error code. SfThread hands out a POINTER of class THREAD_HANDLE, which the
 * other thread calls take back. Suspend and resume read its number through ThreadHandleOf without
 * testing the class, while wait, exit code, times and terminate go through LiveThreadHandle, where
 * 0 means there is no usable thread. DeRef and AssignRef share RefTarget, which reports a wrong
 * type or class but throws for a REF without a slot.
 */
#include "script/sysfuncs/machine/ThreadSysfuncs.h"

#include <cmath>

#include "base/errors/AppException.h"
#include "platform/process/LastError.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArray.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"

namespace {

// The access-violation code an invalid REF is raised with, as a dereference would have faulted.
constexpr uint32_t kAccessViolation = 0xC0000005;

uint32_t ThreadHandleOf(const CPoly& handle) {
    // The class is not tested; anything but a POINTER names no thread.
    return handle.m_nTag == kPolyPointer ? handle.PtrValue() : 0;
}

CPoly SfThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& name = pArgs[0];
    // A STRING names a FUNCTION only when its symbol exists already.
    uint32_t nAtom = name.m_nTag == kPolyString   ? Symbols.Find(name.Chars(), name.Length())
                     : name.m_nTag == kPolySymbol ? name.Atom()
                                                  : 0;
    // A name without a symbol, or an argument of another type, arrives as atom 0, and
    // StartFunctionThread decides what comes of it.
    int64_t nHandle = StartFunctionThread(nAtom);
    // The result is a POINTER even on failure: -1 is cut to 32 bits and becomes 0xFFFFFFFF. A
    // script has to compare the value, as there is no NIL to test for.
    return CPoly::Pointer(uint32_t(nHandle), kAtomThreadHandle);
}

CPoly SfSuspendThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // An argument that is no POINTER goes on as handle 0, so no type error is raised here and the
    // result is what SimSuspendThread answers for 0.
    return CPoly::Int(SimSuspendThread(ThreadHandleOf(pArgs[0])));
}

CPoly SfResumeThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(SimResumeThread(ThreadHandleOf(pArgs[0])));
}

CPoly SfThreadCount(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(ThreadCount()); }
CPoly SfStackSize(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(StackSize()); }
CPoly SfIsMainThread(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Bool(IsMainThread()); }
CPoly SfCanThrow(RuntimeThread& thread, CPoly*, uint32_t) {
    // Counts for the calling thread only, since the counter belongs to its RuntimeThread.
    return CPoly::Bool(thread.m_nTryCount != 0);
}

// The slot a REF names; a wrong type or class is reported (the value becomes 0) and gives null;
// a stale or forged REF is raised as the access violation its use would have been.
CPoly* RefTarget(RuntimeThread& thread, CPoly& ref, bool bWrite) {
    if (ref.m_nTag != kPolyPointer) {
        ref.TypeError(kPolyPointer);
        return nullptr;
    }
    // The class is read only after the tag has shown that the value is a POINTER.
    if (ref.PtrClass() != kAtomRef) {
        ref.PtrClassError(kAtomRef);
        return nullptr;
    }
    CPoly* pSlot = RefSlot(thread, ref);
    if (!pSlot) {
        CExceptionRecord record;
        record.m_nCode = kAccessViolation;
        // A Windows access violation carries two parameters: the kind of access, 0 for a read and
        // 1 for a write, and the address. DeRef therefore raises it with 0 and AssignRef with 1,
        // and the REF's own word stands in for the address.
        record.m_nParams = 2;
        record.m_aParams[0] = bWrite ? 1 : 0;
        record.m_aParams[1] = uintptr_t(ref.m_nWord1);
        // No instruction really faulted, so a return address on the current call path serves as
        // the place of the exception.
        record.m_nIp = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        throw CAppException(record);
    }
    return pSlot;
}

CPoly SfDeRef(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly* pSlot = RefTarget(thread, pArgs[0], false);
    // Gives a copy of the slot, so later changes to the variable do not reach the result. After a
    // reported type or class error it is an empty CPoly.
    return pSlot ? *pSlot : CPoly{};
}

CPoly SfAssignRef(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // After a reported type or class error nothing is stored, yet the value is still returned as
    // the result.
    if (CPoly* pSlot = RefTarget(thread, pArgs[0], true)) *pSlot = pArgs[1];
    return pArgs[1];
}

// The system's answer to a handle that names nothing.
constexpr uint32_t kErrorInvalidHandle = 6;

// The thread a handle argument names: a POINTER of class THREAD_HANDLE whose handle is live.
// Another type or class is reported; an unknown handle is the system's invalid handle. 0 then.
uint32_t LiveThreadHandle(SysfuncHandler pHandler, CPoly& handle) {
    if (handle.m_nTag != kPolyPointer) {
        handle.TypeError(kPolyPointer);
        return 0;
    }
    if (handle.PtrClass() != kAtomThreadHandle) {
        SysfuncPtrClassError(pHandler, handle, kAtomThreadHandle);
        return 0;
    }
    uint32_t nHandle = handle.PtrValue();
    if (!SimThreadExists(nHandle)) {
        // Set only for a POINTER of the right class whose thread is unknown. A wrong type or class
        // leaves through its own report above and does not set this code.
        platform::SetLastError(kErrorInvalidHandle);
        return 0;
    }
    return nHandle;
}

CPoly SfWaitThread(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    uint32_t nHandle = LiveThreadHandle(SfWaitThread, pArgs[0]);
    // Only a number limits the wait; -1 is the system's own "for ever".
    uint32_t nMilliseconds = kWaitInfinite;
    // A REAL is rounded, so 250.0 waits 250 milliseconds, and -1 turns into 0xFFFFFFFF when cast.
    // NIL and other types leave the wait without a limit.
    if (pArgs[1].m_nTag == kPolyInt || pArgs[1].m_nTag == kPolyReal)
        nMilliseconds = uint32_t(sysfuncs::RoundedIntArg(pArgs[1]));
    // Tested after the timeout has been read, so a bad handle does not keep the second argument
    // from being converted.
    if (!nHandle) return CPoly::Int(kWaitFailed);
    return CPoly::Int(SimWaitThread(thread, nHandle, nMilliseconds));
}

CPoly SfGetExitCodeThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    uint32_t nHandle = LiveThreadHandle(SfGetExitCodeThread, pArgs[0]);
    // The 32 bits of the exit code are read as signed, so a thread that ended with 0xFFFFFFFF also
    // gives -1, the answer for an unusable handle.
    return CPoly::Int(nHandle ? int32_t(SimThreadExitCode(nHandle)) : -1);
}

CPoly SfGetThreadTimes(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CScriptThreadTimes times;
    // Anything but a POINTER, NIL included, asks for the calling thread.
    bool bKnown = false;
    if (pArgs[0].m_nTag != kPolyPointer) {
        bKnown = SimCurrentThreadTimes(thread, times);
    } else if (uint32_t nHandle = LiveThreadHandle(SfGetThreadTimes, pArgs[0])) {
        bKnown = SimThreadTimes(nHandle, times);
    }
    // A bad handle, or times that cannot be had, gives an empty array, so a script should check
    // the length before reading an element.
    if (!bKnown) return ArrayBuildFrom(thread, nullptr, 0);
    // The order is part of the script interface: the help text numbers these entries 0 to 3.
    CPoly values[] = {CPoly::Real(double(times.m_nCreation)), CPoly::Real(double(times.m_nExit)),
                      CPoly::Real(double(times.m_nKernel)), CPoly::Real(double(times.m_nUser))};
    return ArrayBuildFrom(thread, values, 4);
}

// The original rewrote the thread's registers; here the thread is asked to raise the same
// exception at its next safe point.
CPoly SfTerminateThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    uint32_t nHandle = LiveThreadHandle(SfTerminateThread, pArgs[0]);
    // TRUE means only that the request was accepted; the thread may still be running, and
    // WaitThread tells when it has ended. The second argument the table allows is not used.
    return CPoly::Bool(nHandle && SimInterruptThread(nHandle));
}

CPoly SfRaiseException(RuntimeThread&, CPoly* pArgs, uint32_t) {
    uint32_t nCode = pArgs[0].AsSymbolOrInt();
    uint32_t nFlags = pArgs[1].AsSymbolOrInt();
    // The handler has no return statement, so it depends on SimRaiseException never coming back.
    SimRaiseException(nCode, nFlags);
}

CPoly SfSetLastError(RuntimeThread&, CPoly* pArgs, uint32_t) {
    platform::SetLastError(pArgs[0].AsSymbolOrInt());
    return {};
}

constexpr auto& Row = SysfuncRangeRecord;

}  // namespace

std::span<SysfuncRecord> ThreadSysfuncTable() {
    // Built once and kept for the life of the program, so the span stays valid. SysfuncFixedRecord
    // takes a single argument count, while Row takes a minimum that may be lower than the number
    // of types: WaitThread needs 1 of 2, and GetThreadTimes needs none, which then means the
    // calling thread.
    static SysfuncRecord table[] = {
        SysfuncFixedRecord("Thread", SfThread, 1, {kPolySymbolString}, kPolyPointer,
                           "(ActionName) starts the FUNCTION on a new script thread; the thread "
                           "handle, -1 when no thread could be started"),
        SysfuncFixedRecord("SuspendThread", SfSuspendThread, 1, {kPolyPointer}, kPolyInt,
                           "(ThreadHandle) suspends the thread; the previous suspend count, -1 on "
                           "failure, see ResumeThread"),
        SysfuncFixedRecord("ResumeThread", SfResumeThread, 1, {kPolyPointer}, kPolyInt,
                           "(ThreadHandle) resumes the thread; the previous suspend count, -1 on "
                           "failure, see SuspendThread"),
        SysfuncFixedRecord("ThreadCount", SfThreadCount, 0, {}, kPolyInt,
                           "() the number of threads running script code"),
        SysfuncFixedRecord("StackSize", SfStackSize, 0, {}, kPolyInt,
                           "() the stack size used by the calling thread"),
        SysfuncFixedRecord("IsMainThread", SfIsMainThread, 0, {}, kPolyBool,
                           "() TRUE on the main thread"),
        SysfuncFixedRecord("CanThrow", SfCanThrow, 0, {}, kPolyBool,
                           "() TRUE when a TRY is active. Otherwise a THROW would end the thread"),
        SysfuncFixedRecord("DeRef", SfDeRef, 1, {kPolyPointer}, SYSFUNC_ANY,
                           "(refVar) the value the reference refers to, see AssignRef"),
        SysfuncFixedRecord("AssignRef", SfAssignRef, 2, {kPolyPointer, kPolyMaskAny}, SYSFUNC_ANY,
                           "(refVar, x) stores x where the reference refers to; x, see DeRef"),
        Row("WaitThread", SfWaitThread, 1, {kPolyPointer, kPolyNumber}, kPolyInt, 0,
            "(ThreadHandle, [nMilliseconds]) result of waiting on <ThreadHandle>\nto terminate / "
            "for <nMilliseconds>\nsee SuspendThread(), GetExitCodeThread(), GetThreadTimes(), "
            "WaitActorsUpdated(),\nWaitSpritesUpdated(), ActorUpdate(), Sleep(), WIN SDK "
            "WaitForSingleObject"),
        Row("GetThreadTimes", SfGetThreadTimes, 0, {kPolyMaskAny}, kPolyArray, 0,
            "([ThreadHandle]) array of following times for current / specified thread:\n0: when "
            "the thread was created\n1: when the thread was destroyed\n2: time the thread has "
            "spent in kernel mode\n3: time the thread has spent in user mode\nonly WIN NT!\nsee "
            "WIN SDK, GetExitCodeThread()"),
        Row("GetExitCodeThread", SfGetExitCodeThread, 1, {kPolyPointer}, kPolyInt, 0,
            "(ThreadHandle) exit code of thread <ThreadHandle>\n##STILL_ACTIVE: thread still "
            "active, -1: Invalid <ThreadHandle>\nsee WIN SDK, GetThreadTimes()"),
        Row("__TerminateThread", SfTerminateThread, 1, {kPolyPointer, kPolyMaskAny}, kPolyBool, 0,
            ""),
        Row("RaiseException", SfRaiseException, 1, {kPolyMaskAny, kPolyMaskAny}, kPolyNil,
            CAP_SYSTEM, "(nExceptionCode, [nExceptionFlags]) raises an exception\nsee WIN SDK"),
        Row("SetLastError", SfSetLastError, 1, {kPolyMaskAny}, kPolyNil, 0,
            "(nError) sets last-error for current thread to <nError>\nsee GetLastError(), WIN "
            "SDK"),
    };
    return table;
}
