#pragma once

// What the machine's own files share: the frame-header layout, the state saved before native
// code, the call-site resolution and the slow paths the interpreter calls.
#include <cstdint>
#include <string>

#include "script/runtime/CharStringTable.h"
#include "script/runtime/Extern.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimExec.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/SimMethod.h"
#include "script/runtime/SimMul.h"
#include "script/runtime/StringHeader.h"

struct CExceptionRecord;

namespace sim {

inline constexpr uint32_t kHeaderTag0 = 0x80000000;  // {argument bytes, return cell}
inline constexpr uint32_t kHeaderTag1 = 0x80000001;  // {frame serial, code block}
inline constexpr uint32_t kHeaderTag2 = 0x80000002;  // {0, caller's frame}
inline constexpr uint32_t kHeaderSlots = kFrameHeaderSize / kValueSize;
// Code operands below this are atoms: a call site waiting to be resolved by name.
inline constexpr uint64_t kAtomLimit = 0x10000;

inline CPoly* SlotAt(CPoly* fp, int64_t nOffset) {
    return reinterpret_cast<CPoly*>(reinterpret_cast<char*>(fp) + nOffset);
}
inline uint32_t FrameBytes(const CPoly* fp) { return fp[0].m_nWord2; }
inline const CCell* FrameReturn(const CPoly* fp) {
    return reinterpret_cast<const CCell*>(uintptr_t(fp[0].m_nWord1));
}
inline const CCell* FrameCode(const CPoly* fp) {
    return reinterpret_cast<const CCell*>(uintptr_t(fp[1].m_nWord1));
}
inline CPoly* FrameCaller(const CPoly* fp) {
    return reinterpret_cast<CPoly*>(uintptr_t(fp[2].m_nWord1));
}
inline uint32_t CodeLocalBytes(const CCell* pCode) {
    return uint32_t(pCode[kCodeSizesCell].m_nWord);
}
inline uint32_t CodeTempBytes(const CCell* pCode) {
    return uint32_t(pCode[kCodeSizesCell].m_nWord >> 32);
}

const CRoutineHooks& RoutineHooks();

// Writes a rewritten code cell: operands first, the instruction cell last.
inline void StoreCell(CCell* pCell, uint64_t nWord) {
    __atomic_store_n(&pCell->m_nWord, nWord, __ATOMIC_RELEASE);
}
inline uint64_t LoadCell(const CCell* pCell) {
    return __atomic_load_n(&pCell->m_nWord, __ATOMIC_RELAXED);
}
// Whether a cell that another thread may rewrite holds the instruction.
inline bool CellIsOp(const CCell* pCell, EOp op) {
    return LoadCell(pCell) == uint64_t(uintptr_t(OpAddress(op)));
}

// The bytes of the passed values from a call's byte cell, plain (bytes + bias) or packed
// (passed | inserted << 16): the number is the same in both, so it can be read even while another
// thread rewrites the cell.
inline uint32_t PassedBytes(uint64_t nBytesCell) {
    if (nBytesCell >> 16) return uint32_t(nBytesCell & 0xFFFF);
    return uint32_t(nBytesCell) - kArgBytesBias;
}

// A direct call site is [instruction][target][byte cell]. The target is the callee's first cell,
// or its name atom while unresolved. A thread rewrites a site only while it holds the target cell,
// taken by exchanging it with kCallSiteBusy (an atom, so that other threads go to the slow path),
// and publishes the new target last with release order. The plain and padded instructions read
// the byte cell the same way (PassedBytes and the inserted bytes above bit 16), so a site's
// instruction cell may change under a reader without harm.
inline constexpr uint64_t kCallSiteBusy = 0;
inline uint64_t TakeCallSite(CCell* pCall) {
    uint64_t nTarget = __atomic_exchange_n(&pCall[1].m_nWord, kCallSiteBusy, __ATOMIC_ACQ_REL);
    // The rewrites after the exchange are not seen before it.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    return nTarget;
}
inline void PutCallSite(CCell* pCall, uint64_t nTarget) { StoreCell(&pCall[1], nTarget); }
// The callee and byte cell of a resolved site, read consistently: the byte cell counts when the
// target reads the same before and after it (a rewrite in between is seen by the second read).
// False when the site is unresolved, held, or changed meanwhile.
inline bool ReadCallSite(const CCell* pCall, const CCell*& pEntry, uint64_t& nBytesCell) {
    uint64_t nTarget = __atomic_load_n(&pCall[1].m_nWord, __ATOMIC_ACQUIRE);
    if (nTarget < kAtomLimit) return false;
    nBytesCell = LoadCell(&pCall[2]);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    if (LoadCell(&pCall[1]) != nTarget) return false;
    pEntry = reinterpret_cast<const CCell*>(uintptr_t(nTarget));
    return true;
}

// Raises the value-stack overflow fault.
[[noreturn]] void RaiseStackOverflow(RuntimeThread& thread);
// Raises the access violation {0 read, nAddress} at nIp: where a missing object would have been
// read. Callers pass their own return address, so that the report names their caller.
[[noreturn]] void RaiseReadFault(uintptr_t nAddress, uintptr_t nIp);
// Whether a frame of pCode with nExtraBytes pushed before it fits below sp; updates the lowest
// position reached.
inline bool StackFits(RuntimeThread& thread, CPoly* sp, size_t nExtraBytes, const CCell* pCode) {
    size_t nNeed = nExtraBytes + kFrameHeaderSize + CodeLocalBytes(pCode) + CodeTempBytes(pCode);
    if (size_t(reinterpret_cast<char*>(sp) - reinterpret_cast<char*>(thread.m_pStackLimit)) < nNeed)
        return false;
    CPoly* pLow = SlotAt(sp, -int64_t(nNeed));
    if (pLow < thread.m_pStackLow) thread.m_pStackLow = pLow;
    return true;
}

// Resolves the call at pCall by name (after its callee was replaced, or while its operand still
// holds an atom): sp addresses the passed values, SELF included for the method forms, followed
// by the NILs the call inserted when nFrameBytes (the byte count of the frame that the stub of
// the removed callee pRemoved, its entry cell, left) says so; 0 and null from the call itself.
// Patches the site and answers where to continue: the call again (also when another thread holds
// the site), or after it with a NIL result in place of the passed values when nothing was found.
// (sp comes back by value, so that the interpreter's sp never has its address taken and stays in a
// register.)
struct CResume {
    const CCell* m_pIp;
    CPoly* m_pSp;
};
CResume ResolveCallSite(RuntimeThread& thread, CCell* pCall, CPoly* sp, uint32_t nFrameBytes,
                        const CCell* pRemoved);
// Waits while the thread is suspended.
void SuspendPoint(RuntimeThread& thread);
// Raises the illegal-instruction exception when an interrupt is waiting for the thread.
void InterruptPoint(RuntimeThread& thread);
// Opens a TRY area page when the thread has none.
void EnsureTryArea(RuntimeThread& thread);
// ParamGet on a frame: parameter n counted from nFirst; NIL outside the argument area.
CPoly ParamGet(CPoly* fp, CPoly& n, uint32_t nFirst);
// The reference values of the four reference instructions.
CPoly MakeFrameRef(RuntimeThread& thread, CPoly* fp, int64_t nOffset, uint32_t nKind);
CPoly MakeGlobalRef(RuntimeThread& thread, int64_t nOffset);
// The return cell of native entries and thread bodies.
const CCell* EntryReturnCell();
// Runs a code block without arguments as a new level; the thread body's top level with bThreadTop.
int SimRunLevel(RuntimeThread& thread, const CCell* pCode, bool bThreadTop);
// What the filter decided for an exception in a level: resume in the TRY record with the INT
// value, or (no record) end the entry, or pass the exception on to the entry's caller.
struct CExceptionDecision {
    const CTryRecord* m_pTry = nullptr;
    int32_t m_nValue = 0;
    bool m_bPassOn = false;
};
// Thrown where a script thread must end at once: every level passes it on, and the thread's
// top level ends there.
struct CScriptThreadEnd {};
// The exception filter of native entries, run on the faulting thread while its machine state is
// still that of the fault (unwinding touches neither the value stack nor the record).
CExceptionDecision SimException(RuntimeThread& thread, const CExceptionRecord& record);
// A report text with one or two names filled in.
std::string Format(const char* pszFormat, const char* pszA, const char* pszB = "");

// The bridges' check of a handler's result in debug builds: a normalised value of the tag the
// bridge stands for (kBridgeAnyTag: of any tag). A mismatch is a fault of the handler: it is
// written to the error output with the handler's address, and the program aborts.
inline constexpr uint32_t kBridgeAnyTag = 0xFFFFFFFF;
void BridgeResultCheck(SysfuncHandler pHandler, uint32_t nTag, const CPoly& result);

}  // namespace sim
