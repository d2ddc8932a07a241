// Native entries: native code running script code on the calling thread, one level each.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "base/errors/AppException.h"
#include "base/errors/CrashReport.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/StackScan.h"
#include "base/ports/ScriptPort.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimInternal.h"

namespace sim {

namespace {

CRoutineHooks g_hooks;
CCell g_entryReturn[2];

}  // namespace

const CRoutineHooks& RoutineHooks() { return g_hooks; }

const CCell* EntryReturnCell() {
    static const bool bReady = [] {
        g_entryReturn[0].m_pOp = OpAddress(EOp::OpEntryReturn);
        g_entryReturn[1].m_pOp = OpAddress(EOp::OpThreadReturn);
        return true;
    }();
    (void)bReady;
    return g_entryReturn;
}

void RaiseStackOverflow(RuntimeThread& thread) {
    (void)thread;
    CExceptionRecord record;
    record.m_nCode = 0xC00000FD;
    record.m_nIp = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    record.m_nSp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    CaptureStackCodes(record, record.m_nSp, false);
    throw CAppException(record);
}

void RaiseReadFault(uintptr_t nAddress, uintptr_t nIp) {
    CExceptionRecord record;
    record.m_nCode = 0xC0000005;
    record.m_nParams = 2;
    record.m_aParams[0] = 0;
    record.m_aParams[1] = nAddress;
    record.m_nIp = nIp;
    throw CAppException(record);
}

void EnsureTryArea(RuntimeThread& thread) {
    if (!thread.m_pTryArea)
        thread.m_pTryArea = std::make_unique<CTryRecord[]>(kTryLevels * kTryRecordsPerLevel);
}

namespace {

std::string AtomName(uint32_t nAtom) { return GetAtomText(nAtom); }

}  // namespace

// A report text with one or two names filled in.
std::string Format(const char* pszFormat, const char* pszA, const char* pszB) {
    char text[512];
    std::snprintf(text, sizeof text, pszFormat, pszA, pszB);
    return text;
}

namespace {

// Reports at the call site that ip stands on.
void ReportAt(RuntimeThread& thread, const std::string& strText) {
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
    ScriptPort()->RunTimeError(strText.c_str());
}

}  // namespace

CResume ResolveCallSite(RuntimeThread& thread, CCell* pCall, CPoly* sp, uint32_t nFrameBytes,
                        const CCell* pRemoved) {
    // The kind of call never changes at a site, only plain against padded.
    bool bSelf = CellIsOp(pCall, EOp::OpCallSelf) || CellIsOp(pCall, EOp::OpCallSelfPad);
    bool bParent = CellIsOp(pCall, EOp::OpCallParent) || CellIsOp(pCall, EOp::OpCallParentPad);
    bool bMethod = bSelf || bParent;
    EOp plain = bSelf ? EOp::OpCallSelf : bParent ? EOp::OpCallParent : EOp::OpCall;
    EOp padded = bSelf ? EOp::OpCallSelfPad : bParent ? EOp::OpCallParentPad : EOp::OpCallPad;

    uint32_t nPassedBytes = PassedBytes(LoadCell(&pCall[2]));
    if (nFrameBytes > nPassedBytes + kArgBytesBias) {
        // Back to the values as passed: they move up over the NILs the call inserted.
        CPoly* pTo = SlotAt(sp, nFrameBytes - kArgBytesBias - nPassedBytes);
        std::memmove(static_cast<void*>(pTo), sp, nPassedBytes);
        sp = pTo;
    }
    uint32_t nPassed = nPassedBytes / kValueSize;
    // The call pushes SELF again when it runs anew.
    CResume again = {pCall, bMethod ? sp + 1 : sp};

    uint64_t nTarget = TakeCallSite(pCall);
    if (nTarget == kCallSiteBusy) {
        // Another thread rewrites the site.
        platform::SleepMs(10);
        return again;
    }
    if (nTarget >= kAtomLimit && nTarget != uint64_t(uintptr_t(pRemoved))) {
        // Resolved by another thread since this one looked. (Only a site that still names the
        // removed callee is rewritten: so a target never returns to a value a reader saw.)
        PutCallSite(pCall, nTarget);
        return again;
    }
    // A removed callee's code still names it.
    const CCell* pOld = reinterpret_cast<const CCell*>(uintptr_t(nTarget));
    uint32_t nAtom = nTarget < kAtomLimit ? uint32_t(nTarget)
                     : g_hooks.m_fnName   ? g_hooks.m_fnName(pOld - kCodeEntryCell)
                                          : 0;
    // No hold lasts across the lookup (which may compile) or the report: the site stands by name
    // meanwhile, so that script code they run on this thread never meets a site it holds.
    StoreCell(&pCall[2], nPassedBytes + kArgBytesBias);
    StoreCell(&pCall[0], uint64_t(uintptr_t(OpAddress(plain))));
    PutCallSite(pCall, nAtom);

    const CCell* pCode = nullptr;
    if (bMethod) {
        if (g_hooks.m_fnMethod) pCode = g_hooks.m_fnMethod(sp[0], nAtom, bParent);
    } else if (g_hooks.m_fnFunction) {
        pCode = g_hooks.m_fnFunction(nAtom);
    }
    if (!pCode) {
        // The site keeps the name and resolves it again at its next run.
        std::string strClass = bMethod && g_hooks.m_fnClassName ? g_hooks.m_fnClassName(sp[0]) : "";
        if (bSelf)
            ReportAt(thread, Format("Method '%s' invalid for class '%s'", AtomName(nAtom).c_str(),
                                    strClass.c_str()));
        else if (bParent)
            ReportAt(thread, Format("Method '%s' invalid for parent class '%s'",
                                    AtomName(nAtom).c_str(), strClass.c_str()));
        else
            ReportAt(thread, Format("Routine '%s' invalid", AtomName(nAtom).c_str()));
        CPoly* pResult = sp + nPassed - 1;
        *pResult = CPoly{};
        return {pCall + 3, pResult};
    }
    // Bound only when the site still stands by this name; else the call runs as the site says.
    nTarget = TakeCallSite(pCall);
    if (nTarget != nAtom) {
        if (nTarget != kCallSiteBusy) PutCallSite(pCall, nTarget);
        return again;
    }
    uint32_t nParams =
        (g_hooks.m_fnParamCount ? g_hooks.m_fnParamCount(pCode) : 0) + (bMethod ? 1 : 0);
    bool bPad = nParams > nPassed;
    StoreCell(&pCall[2], bPad ? nPassedBytes | (uint64_t((nParams - nPassed) * kValueSize) << 16)
                              : nPassedBytes + kArgBytesBias);
    StoreCell(&pCall[0], uint64_t(uintptr_t(OpAddress(bPad ? padded : plain))));
    PutCallSite(pCall, uint64_t(uintptr_t(pCode + kCodeEntryCell)));
    return again;
}

CPoly ParamGet(CPoly* fp, CPoly& n, uint32_t nFirst) {
    int64_t nIndex = int64_t(n.AsInt()) + nFirst;
    uint32_t nCount = ArgCount(FrameBytes(fp));
    if (nIndex < int64_t(nFirst) || nIndex >= int64_t(nCount)) return {};
    return fp[kHeaderSlots + nIndex];
}

// References pack {slot, frame position, serial, kind}, so that a use can check that the
// activation that made them still lives.
namespace {
constexpr uint64_t kSerialMask = 0xFFFFFFF;
}

CPoly MakeFrameRef(RuntimeThread& thread, CPoly* fp, int64_t nOffset, uint32_t nKind) {
    uint64_t nSlot = uint16_t(int16_t(nOffset / int64_t(kValueSize)));
    if (nKind == 3) nSlot = uint16_t(nOffset / int64_t(kValueSize));
    uint64_t nPos = uint64_t(thread.m_pStackTop - fp) & 0x3FFFF;
    uint64_t nSerial = fp[1].m_nWord2 & kSerialMask;
    CPoly ref = CPoly::Pointer(0, kAtomRef);
    ref.m_nWord1 = nSlot | (nPos << 16) | (nSerial << 34) | (uint64_t(nKind) << 62);
    return ref;
}

CPoly MakeGlobalRef(RuntimeThread& thread, int64_t nOffset) {
    CPoly ref = CPoly::Pointer(0, kAtomRef);
    ref.m_nWord1 = uint64_t(nOffset / kValueSize) & 0xFFFF;
    ref.m_nWord1 |= (uint64_t(thread.m_nSerial) & kSerialMask) << 34 | uint64_t(1) << 62;
    return ref;
}

}  // namespace sim

using namespace sim;

CRoutineHooks SetRoutineHooks(CRoutineHooks hooks) {
    CRoutineHooks previous = std::move(g_hooks);
    g_hooks = std::move(hooks);
    NewMethodGeneration();  // lookups and parameter counts come from the hooks
    return previous;
}

CPoly* RefSlot(RuntimeThread& thread, const CPoly& ref) {
    if (ref.m_nTag != kPolyPointer || ref.PtrClass() != kAtomRef) return nullptr;
    uint64_t w = ref.m_nWord1;
    uint32_t nKind = uint32_t(w >> 62);
    uint64_t nSerial = (w >> 34) & kSerialMask;
    if (nKind == 1) {
        uint32_t nIndex = uint32_t(w & 0xFFFF);
        if (nSerial != (thread.m_nSerial & kSerialMask) || nIndex >= kGlobalSlots ||
            !thread.m_pGlobalPage)
            return nullptr;
        return &thread.m_pGlobalPage[nIndex];
    }
    if (nKind != 2 && nKind != 3) return nullptr;
    if (!thread.m_pStackTop) return nullptr;
    uint64_t nPos = (w >> 16) & 0x3FFFF;
    CPoly* fp = thread.m_pStackTop - nPos;
    CPoly* sp = thread.m_pStackMark ? thread.m_pStackMark : thread.m_pStackTop;
    if (nPos < kHeaderSlots || fp < sp || fp[0].m_nTag != kHeaderTag0 ||
        (fp[1].m_nWord2 & kSerialMask) != nSerial)
        return nullptr;
    if (nKind == 2) {
        int32_t nSlot = int16_t(uint16_t(w & 0xFFFF));
        int32_t nArgs = int32_t(ArgCount(FrameBytes(fp)));
        int32_t nLocals = int32_t(CodeLocalBytes(FrameCode(fp)) / kValueSize);
        bool bArg = nSlot >= int32_t(kHeaderSlots) && nSlot < int32_t(kHeaderSlots) + nArgs;
        bool bLocal = nSlot < 0 && -nSlot <= nLocals;
        if (!bArg && !bLocal) return nullptr;
        return fp + nSlot;
    }
    const CPoly& self = fp[kHeaderSlots];
    if (ArgCount(FrameBytes(fp)) == 0 || self.m_nTag != kPolyInstance || !self.m_nWord1)
        return nullptr;
    uint32_t nIndex = uint32_t(w & 0xFFFF);
    const char* pData = reinterpret_cast<const char*>(self.Members());
    int32_t nKindHeader;
    std::memcpy(&nKindHeader, pData - 4, 4);
    uint32_t nMembers = 1;  // static member blocks hold one value
    if (nKindHeader == 4) {
        uint32_t nSize;
        std::memcpy(&nSize, pData - 8, 4);
        nMembers = (nSize - kBlockHeaderSize) / kValueSize;
    }
    if (nIndex >= nMembers) return nullptr;
    return self.Members() + nIndex;
}

namespace {

// The state of the interrupted level that a native entry saves, put back when the entry ends.
struct CLevelState {
    CLevelState(RuntimeThread& thread, bool bAppend)
        : m_thread(thread),
          m_bAppend(bAppend),
          m_pStackMark(thread.m_pStackMark),
          m_pEntryFrame(thread.m_pEntryFrame),
          m_pCurFrame(thread.m_pCurFrame),
          m_pCurCell(thread.m_pCurCell),
          m_nTryLevel(thread.m_nTryLevel),
          m_nTryCount(thread.m_nTryCount),
          m_nTryUnrecorded(thread.m_nTryUnrecorded),
          m_nBudget(thread.m_reportBudget),
          m_nExecShares(thread.m_execShares.size()) {}
    ~CLevelState() {
        RuntimeThread& t = m_thread;
        // The level's CodeExec frames are gone, however it ended.
        if (t.m_execShares.size() > m_nExecShares) t.m_execShares.resize(m_nExecShares);
        t.m_pStackMark = m_pStackMark;
        t.m_pEntryFrame = m_pEntryFrame;
        t.m_pCurFrame = m_pCurFrame;
        t.m_pCurCell = m_pCurCell;
        t.m_nTryLevel = m_nTryLevel;
        t.m_nTryCount = m_nTryCount;
        t.m_nTryUnrecorded = m_nTryUnrecorded;
        if (m_bAppend) {
            --t.m_nEntries;
            t.m_reportBudget = m_nBudget;
        }
    }
    CLevelState(const CLevelState&) = delete;
    CLevelState& operator=(const CLevelState&) = delete;

    RuntimeThread& m_thread;
    bool m_bAppend;
    CPoly* m_pStackMark;
    CPoly* m_pEntryFrame;
    CPoly* m_pCurFrame;
    const CCell* m_pCurCell;
    uint32_t m_nTryLevel, m_nTryCount, m_nTryUnrecorded;
    int32_t m_nBudget;
    size_t m_nExecShares;
};

// The record of a pending exception; a C++ exception that did not come through the raise
// functions counts as the compiler's code and is never caught by TRY.
CExceptionRecord RecordOf(const std::exception_ptr& pending) {
    try {
        std::rethrow_exception(pending);
    } catch (const CAppException& e) {
        return e.Record();
    } catch (...) {
        CExceptionRecord record;
        record.m_nCode = kCppException;
        record.m_nFlags = kExceptionNonContinuable;
        return record;
    }
}

// Runs the filter on the exception. A fault while the filter reports is filtered in turn, with
// the budget the faulting report took, so that the nested reports get shorter and stop.
CExceptionDecision FilterException(RuntimeThread& t, std::exception_ptr& pending) {
    for (;;) {
        try {
            return SimException(t, RecordOf(pending));
        } catch (const CScriptThreadEnd&) {
            throw;
        } catch (const CProgramEnd&) {
            throw;
        } catch (...) {
            pending = std::current_exception();
        }
    }
}

// Runs pCode as a new level of the calling thread: nValues values from pValues (the first
// nearest the header), NIL up to nParams. bAppend is decided by whether script code runs.
int EnterLevel(RuntimeThread& t, const CCell* pCode, uint32_t nParams, uint32_t nValues,
               const CPoly* pValues, CPoly* pResult, const CCell* pReturnCell) {
    if (!t.m_bMachine) NewRuntimeThread();
    bool bAppend = t.m_pEntryFrame != nullptr;
    if (bAppend && t.m_nEntries >= kMaxSavedEntries) {
        // The saved levels are full: a further one would overwrite the record.
        t.m_pErrFrame = t.m_pCurFrame;
        t.m_pErrCell = t.m_pCurCell;
        ScriptPort()->RunTimeError(
            "Too many nested script calls from native code, max is 17 levels");
        return 0;
    }
    uint32_t nTotal = nValues > nParams ? nValues : nParams;
    CPoly* sp = t.m_pStackMark ? t.m_pStackMark : t.m_pStackTop;
    if (!StackFits(t, sp, size_t(nTotal) * kValueSize, pCode)) return 0;

    // Whichever way the level ends (returned, ended, or an exception passed on), the
    // interrupted level is back as it was.
    CLevelState saved(t, bAppend);
    t.m_reportBudget = 3;
    t.m_nTryLevel = saved.m_nTryLevel + 1;
    t.m_nTryCount = 0;
    t.m_nTryUnrecorded = 0;
    if (bAppend) t.m_entries[t.m_nEntries++] = {saved.m_pEntryFrame, saved.m_pStackMark};

    sp -= nTotal;
    for (uint32_t i = 0; i < nTotal; ++i) sp[i] = i < nValues ? pValues[i] : CPoly{};
    CPoly* fp = sp - kHeaderSlots;
    fp[0] = {kHeaderTag0, ArgBytes(nTotal), uint64_t(uintptr_t(pReturnCell))};
    fp[1] = {kHeaderTag1, ++t.m_nFrameSerial, uint64_t(uintptr_t(pCode))};
    fp[2] = {kHeaderTag2, 0, uint64_t(uintptr_t(saved.m_pCurFrame))};
    sp = SlotAt(fp, -int64_t(CodeLocalBytes(pCode)));
    for (CPoly* p = sp; p < fp; ++p) *p = CPoly{};
    t.m_pEntryFrame = fp;
    t.m_pStackMark = sp;

    const CCell* ip = pCode + kCodeEntryCell;
    for (;;) {
        std::exception_ptr pending;
        try {
            if (CPoly* pEnd = SimInterpret(t, ip, sp, fp)) {
                if (pResult) *pResult = *pEnd;
                return 1;
            }
            return 0;
        } catch (const CScriptThreadEnd&) {
            throw;
        } catch (const CProgramEnd&) {
            throw;
        } catch (...) {
            pending = std::current_exception();
        }
        CExceptionDecision decision = FilterException(t, pending);
        if (decision.m_bPassOn) std::rethrow_exception(pending);
        if (!decision.m_pTry) return 0;
        // Resume in the CATCH with the value, from this entry, so that the native stack is back
        // where the level began. TRYs without a record lie inside the one caught.
        t.m_nTryUnrecorded = 0;
        sp = decision.m_pTry->m_pStack - 1;
        *sp = CPoly::Int(decision.m_nValue);
        fp = decision.m_pTry->m_pFrame;
        ip = decision.m_pTry->m_pCatch + 2;
        t.m_pStackMark = sp;
    }
}

uint32_t ParamCount(const CCell* pCode) {
    return RoutineHooks().m_fnParamCount ? RoutineHooks().m_fnParamCount(pCode) : 0;
}

}  // namespace

int sim::SimRunLevel(RuntimeThread& thread, const CCell* pCode, bool bThreadTop) {
    if (!bThreadTop) return EnterLevel(thread, pCode, 0, 0, nullptr, nullptr, EntryReturnCell());
    try {
        return EnterLevel(thread, pCode, 0, 0, nullptr, nullptr, EntryReturnCell() + 1);
    } catch (const CScriptThreadEnd&) {
        // The thread ends here, with what its end runs (exit hooks, its machine released).
        return 0;
    }
}

int SimCallFunction(uint32_t nAtom, CPoly& result, uint32_t nArgs, const CPoly* pArgs,
                    RuntimeThread& thread) {
    const CCell* pCode = g_hooks.m_fnFunction ? g_hooks.m_fnFunction(nAtom) : nullptr;
    if (!pCode) {
        try {
            ScriptPort()->RunTimeError(Format("Routine '%s' invalid", GetAtomText(nAtom)).c_str());
        } catch (const CAppException&) {
            // The report raised the script exception instead: the result stays as it was.
            return 0;
        }
        result = CPoly{};
        return 0;
    }
    return EnterLevel(thread, pCode, ParamCount(pCode), nArgs, pArgs, &result, EntryReturnCell());
}

int SimCallRoutine(const CCell* pCode, CPoly& result, uint32_t nArgs, const CPoly* pArgs,
                   RuntimeThread& thread) {
    if (!pCode) return 0;
    return EnterLevel(thread, pCode, ParamCount(pCode), nArgs, pArgs, &result, EntryReturnCell());
}

int SimCallMethod(const CCell* pCode, CPoly& result, uint32_t nArgs, const CPoly* pArgs,
                  RuntimeThread& thread) {
    if (!pCode) return 0;
    return EnterLevel(thread, pCode, ParamCount(pCode) + 1, nArgs + 1, pArgs, &result,
                      EntryReturnCell());
}

int SimRunCode(const CCell* pCode, CPoly& result, RuntimeThread& thread) {
    if (!pCode) return 0;
    return EnterLevel(thread, pCode, 0, 0, nullptr, &result, EntryReturnCell());
}

void SimRunFunction(uint32_t nAtom, CPoly& result) {
    const CCell* pCode = g_hooks.m_fnFunction ? g_hooks.m_fnFunction(nAtom) : nullptr;
    if (!pCode) {
        AppMessageBox(Format(".Function '%s' invalid", GetAtomText(nAtom)).c_str(), __FILE__,
                      __LINE__);
        result = CPoly{};
        return;
    }
    // A FUNCTION that takes parameters gets them as NIL, not whatever lies above the stack.
    EnterLevel(CurrentRuntimeThread(), pCode, ParamCount(pCode), 0, nullptr, &result,
               EntryReturnCell());
}

CPoly SimCallHandler(RuntimeThread& thread, SysfuncHandler pHandler, uint32_t nArgs,
                     const CPoly* pArgs) {
    if (!thread.m_bMachine) NewRuntimeThread();
    CPoly* pSavedMark = thread.m_pStackMark;
    CPoly* sp = pSavedMark ? pSavedMark : thread.m_pStackTop;
    if (size_t(sp - thread.m_pStackLimit) < nArgs) RaiseStackOverflow(thread);
    sp -= nArgs;
    if (sp < thread.m_pStackLow) thread.m_pStackLow = sp;
    for (uint32_t i = 0; i < nArgs; ++i) sp[i] = pArgs[i];
    thread.m_pStackMark = sp;
    struct CRestore {
        RuntimeThread& m_thread;
        CPoly* m_pMark;
        ~CRestore() { m_thread.m_pStackMark = m_pMark; }
    } restore{thread, pSavedMark};
    return pHandler(thread, sp, nArgs);
}
