/*
 * Implements the script functions that start, suspend, resume and query threads, and those that
 * read or write through a REF. ThreadSysfuncTable ties each handler to its name, argument count,
 * type masks, result and help text; handlers index pArgs directly, so an index must stay below the
 * count in the handler's row. Thread handles travel as POINTER values, and both REF functions go
 * through RefTarget, which answers a slot, reports a wrong type or throws.
 */
#include "script/sysfuncs/ThreadSysfuncs.h"

#include "base/AppException.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"

namespace {

// The access-violation code an invalid REF is raised with, as a dereference would have faulted.
constexpr uint32_t kAccessViolation = 0xC0000005;

// Only the tag decides: a POINTER of another class still gives its value, while an INT holding the
// same number gives 0.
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
    // nAtom is 0 for a STRING without a symbol and for other types; StartFunctionThread is called
    // even then, and its result becomes the handle.
    int64_t nHandle = StartFunctionThread(nAtom);
    // The cast keeps the low 32 bits, so a result of -1 is returned as a POINTER holding
    // 0xFFFFFFFF, not as an INT.
    return CPoly::Pointer(uint32_t(nHandle), kAtomThreadHandle);
}

CPoly SfSuspendThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(SimSuspendThread(ThreadHandleOf(pArgs[0])));
}

CPoly SfResumeThread(RuntimeThread&, CPoly* pArgs, uint32_t) {
    return CPoly::Int(SimResumeThread(ThreadHandleOf(pArgs[0])));
}

CPoly SfThreadCount(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(ThreadCount()); }
CPoly SfStackSize(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Int(StackSize()); }
CPoly SfIsMainThread(RuntimeThread&, CPoly*, uint32_t) { return CPoly::Bool(IsMainThread()); }
CPoly SfCanThrow(RuntimeThread& thread, CPoly*, uint32_t) {
    return CPoly::Bool(thread.m_nTryCount != 0);
}

// The slot a REF names; a wrong type or class is reported (the value becomes 0) and gives null;
// a stale or forged REF is raised as the access violation its use would have been.
CPoly* RefTarget(RuntimeThread& thread, CPoly& ref, bool bWrite) {
    // The tag is tested before the class, because a class is only meaningful for a POINTER.
    if (ref.m_nTag != kPolyPointer) {
        ref.TypeError(kPolyPointer);
        return nullptr;
    }
    if (ref.PtrClass() != kAtomRef) {
        ref.PtrClassError(kAtomRef);
        return nullptr;
    }
    CPoly* pSlot = RefSlot(thread, ref);
    if (!pSlot) {
        CExceptionRecord record;
        record.m_nCode = kAccessViolation;
        // An access violation carries two parameters, the kind of access and the address. A failed
        // AssignRef therefore records 1 and the REF's m_nWord1, a failed DeRef 0 and the same
        // word.
        record.m_nParams = 2;
        record.m_aParams[0] = bWrite ? 1 : 0;
        record.m_aParams[1] = uintptr_t(ref.m_nWord1);
        // No instruction really faulted, so the return address stands in for the faulting one.
        record.m_nIp = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
        throw CAppException(record);
    }
    return pSlot;
}

CPoly SfDeRef(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly* pSlot = RefTarget(thread, pArgs[0], false);
    // Null means a type or class error was already reported, since a REF without a slot throws
    // instead; the script then gets a default CPoly. Otherwise it gets a copy of the slot's value.
    return pSlot ? *pSlot : CPoly{};
}

CPoly SfAssignRef(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // After a reported error nothing is stored, yet x is still the result.
    if (CPoly* pSlot = RefTarget(thread, pArgs[0], true)) *pSlot = pArgs[1];
    return pArgs[1];
}

}  // namespace

std::span<SysfuncRecord> ThreadSysfuncTable() {
    // The returned span points into this array, so it must be static; it is built on the first
    // call, and later calls answer the same records.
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
    };
    return table;
}
