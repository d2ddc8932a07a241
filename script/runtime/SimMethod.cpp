// The slow paths of the cached method call: resolving the method for the receiver's class, the
// COM fallback, the receiver error and the stub of a removed method.
#include "script/runtime/SimMethod.h"

#include <atomic>
#include <cstring>
#include <string>

#include "base/program/AppHooks.h"
#include "base/ports/ScriptPort.h"
#include "platform/threads/Clock.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"

namespace {

std::atomic<SysfuncHandler> g_pComCall{nullptr};

constexpr const char* kComCallName = "ComCall";
constexpr const char* kComCallHelp = "(com, symMethodName, ...)";
constexpr const char* kMethodCallName = ".()";
constexpr const char* kMethodCallHelp = "Call (exported) method for instance";

}  // namespace

SysfuncHandler SetComCallHandler(SysfuncHandler pHandler) {
    return g_pComCall.exchange(pHandler, std::memory_order_acq_rel);
}

namespace sim {

namespace {

// Puts the site back as the compiler wrote it (cell 2 held): the method's name atom, read back
// from the resolved routine, and the plain byte count.
void ResetSite(const CCell* pSite) {
    CCell* pCells = const_cast<CCell*>(pSite);
    uint64_t nMethod = pCells[2].m_nWord;
    if (nMethod >= kAtomLimit) {
        const CRoutineHooks& hooks = RoutineHooks();
        uint32_t nAtom = hooks.m_fnName ? hooks.m_fnName(pCells[2].m_pCode - kCodeEntryCell) : 0;
        StoreCell(&pCells[2], nAtom);
    }
    StoreCell(&pCells[3], PassedBytes(pCells[3].m_nWord) + kArgBytesBias);
}

// The method's name atom of a reset site (0 should a reset have failed half-way).
uint32_t SiteAtom(const CCell* pSite) {
    uint64_t nMethod = pSite[2].m_nWord;
    return nMethod < kAtomLimit ? uint32_t(nMethod) : 0;
}

// Holds cell 2 until it is put back; an exception on the way leaves the site unresolved.
class CSiteHold {
public:
    explicit CSiteHold(const CCell* pSite) : m_pSite(pSite) {}
    ~CSiteHold() {
        if (m_pSite) PutMethodSite(m_pSite, kMethodSiteUnresolved);
    }
    CSiteHold(const CSiteHold&) = delete;
    CSiteHold& operator=(const CSiteHold&) = delete;
    void Put(uint64_t nState) {
        PutMethodSite(m_pSite, nState);
        m_pSite = nullptr;
    }

private:
    const CCell* m_pSite;
};

// Removes the passed values and leaves the result in their place, after the call's four cells.
CMethodStep ContinueWith(const CCell* pSite, CPoly* sp, uint32_t nPassedBytes,
                         const CPoly& result) {
    CPoly* pResult = SlotAt(sp, nPassedBytes) - 1;
    *pResult = result;
    return {pSite + 4, pResult, 0};
}

void ReportAtSite(RuntimeThread& thread, const std::string& strText) {
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
    ScriptPort()->RunTimeError(strText.c_str());
}

// Lookups of the methods of call sites whose receivers change class, per thread: what cell 2 of
// a site held (the name atom, or the entry resolved for another class) and the receiver's class
// record give the method's entry and parameter count without the source lock and the routine
// hooks. An answer counts only while the method generation it was found in is current.
struct CMethodCacheEntry {
    uint64_t m_nGeneration;
    uint64_t m_nMethod;
    const CCell* m_pCode;
    uint32_t m_nRecord;
    uint32_t m_nParams;
};
constexpr uint32_t kMethodCacheBits = 6;
thread_local CMethodCacheEntry t_methodCache[1u << kMethodCacheBits];

CMethodCacheEntry& MethodCacheSlot(uint64_t nMethod, uint32_t nRecord) {
    uint64_t nMix = nMethod * 0x9E3779B97F4A7C15u ^ uint64_t(nRecord) * 0xC2B2AE3D27D4EB4Fu;
    return t_methodCache[nMix >> (64 - kMethodCacheBits)];
}

// Enters the method found for the receiver's class at a site the caller holds: the site keeps
// it for the next calls (unless another thread filled it meanwhile) and missing parameters are
// passed as NIL.
CMethodStep EnterMethod(RuntimeThread& thread, const CCell* pSite, CPoly* sp, const CCell* pCode,
                        uint32_t nParams, uint32_t nPassedBytes, uint64_t nNow) {
    uint32_t nNeeded = (nParams + 1) * kValueSize;
    uint32_t nInserted = nNeeded > nPassedBytes ? nNeeded - nPassedBytes : 0;
    uint64_t nKey = MethodSiteKey(sp->ClassRecord());
    const CCell* pEntry = pCode + kCodeEntryCell;
    if (nNow == kMethodSiteUnresolved) {
        CCell* pCells = const_cast<CCell*>(pSite);
        StoreCell(&pCells[2], uint64_t(uintptr_t(pEntry)));
        if (nInserted) {
            StoreCell(&pCells[3], nPassedBytes | uint64_t(nInserted) << 16);
            PutMethodSite(pSite, uint64_t(-int64_t(nKey)));
        } else {
            StoreCell(&pCells[3], nPassedBytes + kArgBytesBias);
            PutMethodSite(pSite, nKey);
        }
    } else if (nNow != kMethodSiteBusy) {
        PutMethodSite(pSite, nNow);
    }

    if (nInserted) {
        if (!StackFits(thread, sp, nInserted, pCode)) RaiseStackOverflow(thread);
        CPoly* pNew = SlotAt(sp, -int64_t(nInserted));
        std::memmove(static_cast<void*>(pNew), sp, nPassedBytes);
        for (CPoly* p = SlotAt(pNew, nPassedBytes); p < SlotAt(sp, nPassedBytes); ++p) *p = CPoly{};
        sp = pNew;
    }
    return {pEntry, sp, nPassedBytes + nInserted + kArgBytesBias};
}

// The receiver is an INSTANCE and the site is held (nState is what it held).
CMethodStep CallInstanceMethod(RuntimeThread& thread, const CCell* pSite, CPoly* sp,
                               uint64_t nState) {
    uint32_t nRecord = sp->ClassRecord();
    uint64_t nMethod = pSite[2].m_nWord;
    CMethodCacheEntry& slot = MethodCacheSlot(nMethod, nRecord);
    if (sp->m_nWord1 && slot.m_nMethod == nMethod && slot.m_nRecord == nRecord &&
        slot.m_nGeneration == MethodGeneration()) {
        // Nothing is compiled, so the site stays held until it is rewritten.
        return EnterMethod(thread, pSite, sp, slot.m_pCode, slot.m_nParams,
                           PassedBytes(pSite[3].m_nWord), kMethodSiteUnresolved);
    }
    uint64_t nGeneration = MethodGeneration();
    uint32_t nAtom = 0, nPassedBytes = 0;
    {
        CSiteHold hold(pSite);
        if (nState != kMethodSiteUnresolved) ResetSite(pSite);
        nAtom = SiteAtom(pSite);
        nPassedBytes = PassedBytes(pSite[3].m_nWord);
        // Looking up may compile the method: no other thread waits on the site meanwhile.
        hold.Put(kMethodSiteUnresolved);
    }
    CScriptClass* pClass = sp->m_nWord1 ? ClassRecord(nRecord) : nullptr;
    const CCell* pCode = pClass ? pClass->GetMethod(nAtom) : nullptr;
    if (!pCode) {
        std::string strClass = pClass ? pClass->GetName() : std::string();
        ReportAtSite(thread, Format("Method '%s' invalid for class '%s'", GetAtomText(nAtom),
                                    strClass.c_str()));
        return ContinueWith(pSite, sp, nPassedBytes, CPoly{});
    }
    const CRoutineHooks& hooks = RoutineHooks();
    uint32_t nParams = hooks.m_fnParamCount ? hooks.m_fnParamCount(pCode) : 0;
    if (nAtom) slot = {nGeneration, nMethod, pCode, nRecord, nParams};

    // Keep the result for the next calls, unless another thread holds or filled the site since.
    return EnterMethod(thread, pSite, sp, pCode, nParams, nPassedBytes, TakeMethodSite(pSite));
}

// The receiver is a COM value: ComCall (com, #method, arguments...) in place of the call.
CMethodStep CallComMethod(RuntimeThread& thread, const CCell* pSite, CPoly* sp) {
    uint64_t nState = TakeMethodSite(pSite);
    if (nState == kMethodSiteBusy) {
        platform::SleepMs(10);
        return {pSite, sp, 0};
    }
    uint32_t nAtom = 0, nPassedBytes = 0;
    {
        // The site is not held across the call: the object may run anything, this site included.
        CSiteHold hold(pSite);
        if (nState != kMethodSiteUnresolved) ResetSite(pSite);
        nAtom = SiteAtom(pSite);
        nPassedBytes = PassedBytes(pSite[3].m_nWord);
    }
    CPoly* pLow = sp - 1;
    if (pLow < thread.m_pStackLimit) RaiseStackOverflow(thread);
    if (pLow < thread.m_pStackLow) thread.m_pStackLow = pLow;
    CPoly com = *sp;
    *sp = CPoly::Symbol(nAtom);
    *pLow = com;
    thread.m_pStackMark = pLow;
    uint32_t nValues = nPassedBytes / kValueSize + 1;
    CPoly result;
    if (SysfuncHandler pHandler = g_pComCall.load(std::memory_order_acquire)) {
        result = pHandler(thread, pLow, nValues);
#ifndef NDEBUG
        BridgeResultCheck(pHandler, kBridgeAnyTag, result);
#endif
    } else {
        // No automation object can be reached: what ComCall reports for an empty COM value.
        ReportAtSite(thread, Format("Arg error in sysfunc '%s'\n%s", kComCallName, kComCallHelp));
    }
    return ContinueWith(pSite, sp, nPassedBytes, result);
}

}  // namespace

CMethodStep MethodCallSlow(RuntimeThread& thread, const CCell* pSite, CPoly* sp, uint64_t nState) {
    if (sp->m_nTag == kPolyInstance) {
        if (nState != kMethodSiteBusy) return CallInstanceMethod(thread, pSite, sp, nState);
        platform::SleepMs(10);
        return {pSite, sp, 0};
    }
    if (sp->m_nTag == kPolyCom) return CallComMethod(thread, pSite, sp);
    static const uint32_t kMasks[] = {kPolyInstance};
    CPoly result =
        ArgErrorExit(thread, {kMethodCallName, kMethodCallHelp, kMasks, 1, kPolyNil}, sp, 1);
    return ContinueWith(pSite, sp, PassedBytes(LoadCell(&pSite[3])), result);
}

bool IsMethodCallReturn(const CCell* pReturn) {
    // A site of three cells has its call instruction three cells back; a method call site has its
    // cache state there, which is never an instruction's address.
    uint64_t nBack3 = LoadCell(pReturn - 3);  // read once: a site's form may change meanwhile
    for (EOp op : {EOp::OpCall, EOp::OpCallSelf, EOp::OpCallParent, EOp::OpCallPad,
                   EOp::OpCallSelfPad, EOp::OpCallParentPad})
        if (nBack3 == uint64_t(uintptr_t(OpAddress(op)))) return false;
    return CellIsOp(pReturn - 4, EOp::OpCallMethod);
}

CPoly* MethodSiteStub(const CCell* pSite, CPoly* sp, uint32_t nFrameBytes) {
    // The frame knows how many NILs the call inserted; the site may already say otherwise.
    uint32_t nPassedBytes = PassedBytes(LoadCell(&pSite[3]));
    uint32_t nValueBytes = nFrameBytes - kArgBytesBias;
    if (nValueBytes > nPassedBytes) {
        CPoly* pTo = SlotAt(sp, nValueBytes - nPassedBytes);
        std::memmove(static_cast<void*>(pTo), sp, nPassedBytes);
        sp = pTo;
    }
    uint64_t nState = TakeMethodSite(pSite);
    while (nState == kMethodSiteBusy) {
        platform::SleepMs(10);
        nState = TakeMethodSite(pSite);
    }
    CSiteHold hold(pSite);
    if (nState != kMethodSiteUnresolved) ResetSite(pSite);
    return sp;
}

}  // namespace sim
