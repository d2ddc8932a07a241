// The interpreter: every instruction is a label of one function, and each ends by jumping to the
// label in the next cell. Script calls and returns change only ip, sp and fp, so the native
// stack does not grow with script code; slow paths call ordinary functions that return.
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/program/AppHooks.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/ForStep.h"
#include "script/runtime/FusedCompare.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ModConst.h"
#include "script/runtime/SimCompare.h"
#include "script/runtime/SimGlue.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/SimArrayOrder.h"
#include "script/runtime/SimProfile.h"

namespace {

const void* const* g_pLabels = nullptr;

inline CPoly* Global(RuntimeThread& thread, int64_t nOffset) {
    return sim::SlotAt(thread.m_pGlobalPage, nOffset);
}

inline const CCell* Displaced(const CCell* ip, int64_t nBytes) {
    return reinterpret_cast<const CCell*>(reinterpret_cast<const char*>(ip) + nBytes);
}

// One compare of a fused AND condition when its operands are numbers (= and != take any pair):
// its answer in bHolds; false leaves it to FusedAndSlow.
[[gnu::always_inline]] inline bool FusedCompareFast(CPoly* fp, uint64_t nPacked, const CCell& right,
                                                   bool& bHolds) {
    const CPoly& a = *sim::SlotAt(fp, int32_t(uint32_t(nPacked >> 32)));
    // A REAL slot ordered against a REAL constant, the usual loop condition of REAL code: the
    // operator below Eq and the right operand's kind tested at once.
    if (a.m_nTag == kPolyReal && (nPacked & 0x1C) == uint64_t(EFusedRight::Real) << 3) {
        double x = a.RealValue(), y = right.m_dReal;
        auto cmp = EFusedCmp(nPacked & 3);
        bHolds = cmp == EFusedCmp::Lt   ? x < y
                 : cmp == EFusedCmp::Le ? x <= y
                 : cmp == EFusedCmp::Gt ? x > y
                                        : x >= y;
        return true;
    }
    CPoly b;
    switch (EFusedRight((nPacked >> 3) & 3)) {
        case EFusedRight::Local:
            PolyCopy(b, *sim::SlotAt(fp, right.m_nInt));
            break;
        case EFusedRight::Int:
            b = CPoly::Int(int32_t(right.m_nInt));
            break;
        default:
            b = CPoly::Real(right.m_dReal);
            break;
    }
    auto cmp = EFusedCmp(nPacked & 7);
    if (cmp == EFusedCmp::Eq || cmp == EFusedCmp::Ne) {
        bool bEqual = a.m_nTag == kPolyInt && b.m_nTag == kPolyInt ? a.m_nWord1 == b.m_nWord1
                                                                   : PolyEqual(a, b);
        bHolds = bEqual == (cmp == EFusedCmp::Eq);
        return true;
    }
    if (a.m_nTag == kPolyInt && b.m_nTag == kPolyInt) {
        int32_t x = a.IntValue(), y = b.IntValue();
        bHolds = cmp == EFusedCmp::Lt   ? x < y
                 : cmp == EFusedCmp::Le ? x <= y
                 : cmp == EFusedCmp::Gt ? x > y
                                        : x >= y;
        return true;
    }
    if (!ArithIsNumber(a) || !ArithIsNumber(b)) return false;
    double x = ArithNumber(a), y = ArithNumber(b);
    bHolds = cmp == EFusedCmp::Lt   ? x < y
             : cmp == EFusedCmp::Le ? x <= y
             : cmp == EFusedCmp::Gt ? x > y
                                    : x >= y;
    return true;
}

// a + b, a - b or a * b of two numbers as the operators' instructions compute them: an INT pair
// in 64 bits (INT when it fits, else the exact REAL), else doubles; false: not two numbers.
template <EOpDesc kOp>
inline bool NumberOp(const CPoly& a, const CPoly& b, CPoly& r) {
    // Two REALs, the common case of REAL code, with one test.
    if (((a.m_nTag ^ kPolyReal) | (b.m_nTag ^ kPolyReal)) == 0) {
        double x = a.RealValue(), y = b.RealValue();
        r = CPoly::Real(kOp == EOpDesc::Add ? x + y : kOp == EOpDesc::Sub ? x - y : x * y);
        return true;
    }
    if (a.m_nTag == kPolyInt && b.m_nTag == kPolyInt) {
        int64_t x = a.IntValue(), y = b.IntValue();
        r = ArithIntOrReal(kOp == EOpDesc::Add ? x + y : kOp == EOpDesc::Sub ? x - y : x * y);
        return true;
    }
    if (!ArithIsNumber(a) || !ArithIsNumber(b)) return false;
    double x = ArithNumber(a), y = ArithNumber(b);
    r = CPoly::Real(kOp == EOpDesc::Add ? x + y : kOp == EOpDesc::Sub ? x - y : x * y);
    return true;
}

// One operator of a fused sequence taken the general way, as its own instruction at pCell would:
// sp[1] op sp[0] into sp[1], reported from that cell. Gives the new top.
CPoly* GeneralBinary(RuntimeThread& t, EOpDesc desc, CPoly* sp, CPoly* fp, const CCell* pCell) {
    CPoly r;
    bool bDone = desc == EOpDesc::Add   ? NumberOp<EOpDesc::Add>(sp[1], sp[0], r)
                 : desc == EOpDesc::Sub ? NumberOp<EOpDesc::Sub>(sp[1], sp[0], r)
                                        : NumberOp<EOpDesc::Mul>(sp[1], sp[0], r);
    if (!bDone) {
        t.m_pStackMark = sp;
        t.m_pCurFrame = fp;
        t.m_pCurCell = pCell + 1;
        if (desc == EOpDesc::Add && sp[0].m_nTag == kPolyString && sp[1].m_nTag == kPolyString)
            r = ArithConcat(t, sp[1], sp[0]);
        else
            r = ArithBinary(t, desc, sp[1], sp[0]);
    }
    PolyCopy(sp[1], r);
    return sp + 1;
}

// The OpInc or OpDec of a fused element's index, as that instruction at pCell would: the top
// value stepped by nStep (1 or -1), reported from that cell.
void StepIndexAt(RuntimeThread& t, const CCell* pCell, CPoly* sp, CPoly* fp, int64_t nStep) {
    bool bUp = nStep > 0;
    if (sp->m_nTag == kPolyInt && int32_t(sp->m_nWord1) != (bUp ? INT32_MAX : INT32_MIN)) {
        sp->m_nWord1 = uint64_t(int64_t(int32_t(sp->m_nWord1)) + (bUp ? 1 : -1));
        return;
    }
    t.m_pStackMark = sp;
    t.m_pCurFrame = fp;
    t.m_pCurCell = pCell + 1;
    CPoly r = ArithUnary(t, bUp ? EOpDesc::Inc : EOpDesc::Dec, *sp);
    PolyCopy(*sp, r);
}

}  // namespace

const void* OpAddress(EOp op) {
    if (!g_pLabels) SimInterpret(CurrentRuntimeThread(), nullptr, nullptr, nullptr);
    return uint32_t(op) < kOpCount ? g_pLabels[uint32_t(op)] : nullptr;
}

EOp OpFromAddress(const void* pOp) {
    // The labels by address, searched by halves: a start-up checks every instruction and the
    // compiler and listings look up every cell they read. Equal addresses keep the lower number.
    using Row = std::pair<uintptr_t, uint32_t>;
    static const std::array<Row, kOpCount> kByAddress = [] {
        std::array<Row, kOpCount> rows{};
        for (uint32_t i = 0; i < kOpCount; ++i)
            rows[i] = {reinterpret_cast<uintptr_t>(OpAddress(EOp(i))), i};
        std::sort(rows.begin(), rows.end());
        return rows;
    }();
    uintptr_t nAddress = reinterpret_cast<uintptr_t>(pOp);
    auto it = std::lower_bound(kByAddress.begin(), kByAddress.end(), Row{nAddress, 0});
    return it != kByAddress.end() && it->first == nAddress ? EOp(it->second) : EOp::Count;
}

CPoly* SimInterpret(RuntimeThread& t, const CCell* ip, CPoly* sp, CPoly* fp) {
    using namespace sim;
    static const void* const kLabels[] = {
#define SCRIPT_OP(name, operands, alias, sysfunc, pop, push, flow) &&L_##name,
#include "script/runtime/Instructions.inc"
#undef SCRIPT_OP
    };
    if (!ip) {
        g_pLabels = kLabels;
        return nullptr;
    }

// A numbered family of instructions is written once, as a macro of its shape whose N is the
// member's number, and expanded for every member of the list; each expansion is a label of its
// own, since the label address is what names the instruction.

// Dispatch to the instruction in the current cell; record the machine state before native code.
// The cell is read as an atomic word (a plain load on this host): another thread may rewrite a
// call site's or a removed routine's instruction cell meanwhile.
#define NEXT() goto* __atomic_load_n(&ip->m_pOp, __ATOMIC_RELAXED)
#define SAVE()           \
    t.m_pStackMark = sp; \
    t.m_pCurFrame = fp;  \
    t.m_pCurCell = ip + 1
// Calls and backward jumps honour a suspend request. The thread's word is found once, so that
// each check reads one word.
#define SUSPEND_REQUESTED() (pSuspend->load(std::memory_order_relaxed) != 0)
    const std::atomic<int32_t>* const pSuspend = t.m_pSuspendCount;

    const CCell* pEntry = nullptr;  // the callee's first cell
    const CCell* pReturn = nullptr;
    uint32_t nBytes = 0;
    uint64_t nBytesCell = 0;  // a call site's byte cell
    uint32_t nArgs = 0;
    uint32_t nVariant = 0;    // which of the conditional jumps
    int64_t nDisp = 0;        // a fused branch's displacement
    bool bStoreEval = false;  // AEvalA rather than AEval
    CPoly vResult;
    CPoly vThrown;

    NEXT();

    // Calls. The site is read as a whole (ReadCallSite): another thread may rewrite it. The
    // method forms push SELF and share the rest; each keeps a label of its own, since the label
    // address is what names the instruction.
#define SIM_CALL_WITH_SELF(name)     \
    L_##name:                        \
    --sp;                            \
    PolyCopy(*sp, fp[kHeaderSlots]); \
    sp->m_nTag = kPolyInstance;      \
    goto CallSite;
    SIM_CALL_WITH_SELF(OpCallSelf) SIM_CALL_WITH_SELF(OpCallParent)
    SIM_CALL_WITH_SELF(OpCallSelfPad) SIM_CALL_WITH_SELF(OpCallParentPad)
#undef SIM_CALL_WITH_SELF
L_OpCallPad:
    if (!ReadCallSite(ip, pEntry, nBytesCell)) goto ResolveSite;
    goto CallRead;
L_OpCall:
CallSite:
    if (!ReadCallSite(ip, pEntry, nBytesCell)) goto ResolveSite;
CallRead : {
    pReturn = ip + 3;
    if (!(nBytesCell >> 16)) {
        nBytes = uint32_t(nBytesCell);
        goto DoCall;
    }
    // The callee declares more parameters than the call passes: one NIL for each.
    uint32_t nPassed = uint32_t(nBytesCell & 0xFFFF);
    uint32_t nInserted = uint32_t(nBytesCell >> 16);
    if (!StackFits(t, sp, nInserted, pEntry - kCodeEntryCell)) goto Overflow;
    CPoly* pNew = SlotAt(sp, -int64_t(nInserted));
    std::memmove(static_cast<void*>(pNew), sp, nPassed);
    for (CPoly* p = SlotAt(pNew, nPassed); p < SlotAt(pNew, nPassed + nInserted); ++p) *p = CPoly{};
    sp = pNew;
    nBytes = nPassed + nInserted + kArgBytesBias;
    goto DoCall;
}
DoCall : {
    const CCell* pCode = pEntry - kCodeEntryCell;
    if (!StackFits(t, sp, 0, pCode)) goto Overflow;
    if (SUSPEND_REQUESTED()) {
        SAVE();
        SuspendPoint(t);
    }
    CPoly* pFrame = sp - kHeaderSlots;
    pFrame[0] = {kHeaderTag0, nBytes, uint64_t(uintptr_t(pReturn))};
    pFrame[1] = {kHeaderTag1, ++t.m_nFrameSerial, uint64_t(uintptr_t(pCode))};
    pFrame[2] = {kHeaderTag2, 0, uint64_t(uintptr_t(fp))};
    fp = pFrame;
    sp = SlotAt(fp, -int64_t(CodeLocalBytes(pCode)));
    for (CPoly* p = sp; p < fp; ++p) *p = CPoly{};
    ip = pEntry;
    NEXT();
}
ResolveSite:
    SAVE();
    {
        CResume resume = ResolveCallSite(t, const_cast<CCell*>(ip), sp, 0, nullptr);
        ip = resume.m_pIp;
        sp = resume.m_pSp;
    }
    NEXT();
Overflow:
    SAVE();
    RaiseStackOverflow(t);

L_OpStubFunction:
    // Old code started directly by native code, or run by a code-execution instruction (a saved
    // handle), runs on: only a call site can be re-resolved.
    if (fp == t.m_pEntryFrame || IsExecReturn(FrameReturn(fp))) {
        ++ip;
        NEXT();
    }
    goto Stub;
L_OpStubMethod:
    // The same for old method code.
    if (fp == t.m_pEntryFrame || IsExecReturn(FrameReturn(fp))) {
        ++ip;
        NEXT();
    }
    goto Stub;
Stub : {
    if (IsMethodCallReturn(FrameReturn(fp))) goto MethodStub;
    CCell* pCall = const_cast<CCell*>(FrameReturn(fp) - 3);
    uint32_t nFrameBytes = FrameBytes(fp);
    const CCell* pRemoved = FrameCode(fp) + kCodeEntryCell;
    sp = fp + kHeaderSlots;
    fp = FrameCaller(fp);
    ip = pCall;
    SAVE();
    CResume resume = ResolveCallSite(t, pCall, sp, nFrameBytes, pRemoved);
    ip = resume.m_pIp;
    sp = resume.m_pSp;
    NEXT();
}

    // Returns: the result goes to fp + the argument bytes, which becomes the top.
L_OpRetNil:
    vResult = CPoly{};
    goto DoReturn;
L_OpRetSelf:
    PolyCopy(vResult, fp[kHeaderSlots]);
    vResult.m_nTag = kPolyInstance;
    goto DoReturn;
L_OpRetInPlace:
    PolyCopy(vResult, *SlotAt(fp, FrameBytes(fp)));
    goto DoReturn;
L_OpRetTop:
    PolyCopy(vResult, *sp);
    goto DoReturn;
L_OpRetSlot:
    PolyCopy(vResult, *SlotAt(fp, ip[1].m_nInt));
    goto DoReturn;
#define SIM_RET_LOC(N)         \
    L_OpRetLoc##N:             \
    PolyCopy(vResult, fp[-N]); \
    goto DoReturn;
SIM_RET_LOC(1) SIM_RET_LOC(2) SIM_RET_LOC(3) SIM_RET_LOC(4) SIM_RET_LOC(5) SIM_RET_LOC(6)
SIM_RET_LOC(7) SIM_RET_LOC(8) SIM_RET_LOC(9) SIM_RET_LOC(10) SIM_RET_LOC(11) SIM_RET_LOC(12)
SIM_RET_LOC(13) SIM_RET_LOC(14) SIM_RET_LOC(15) SIM_RET_LOC(16)
#undef SIM_RET_LOC
L_OpRetFalse:
    vResult = CPoly::Bool(0);
    goto DoReturn;
L_OpRetTrue:
    vResult = CPoly::Bool(1);
    goto DoReturn;
DoReturn : {
    if (!t.m_execShares.empty()) ReleaseExecShares(t, fp);
    CPoly* pResult = SlotAt(fp, FrameBytes(fp));
    ip = FrameReturn(fp);
    fp = FrameCaller(fp);
    PolyCopy(*pResult, vResult);
    sp = pResult;
    NEXT();
}

    // TRY and THROW.
L_OpTry : {
    EnsureTryArea(t);
    if (t.m_nTryLevel == 0) t.m_nTryLevel = 1;
    if (t.m_nTryCount >= kTryRecordsPerLevel || t.m_nTryUnrecorded) {
        // The TRY runs on without a record; its ENDTRY drops nothing.
        ++t.m_nTryUnrecorded;
        SAVE();
        t.m_pErrFrame = fp;
        t.m_pErrCell = ip + 1;
        ScriptPort()->RunTimeError(".Too many nested TRY, max is 21 levels");
        ip += 2;
        NEXT();
    }
    CTryRecord& record = t.m_pTryArea[(t.m_nTryLevel - 1) * kTryRecordsPerLevel + t.m_nTryCount++];
    record = {sp, fp, Displaced(ip, ip[1].m_nInt)};
    ip += 2;
    NEXT();
}
L_OpThrow:
    PolyCopy(vThrown, *sp++);
    goto DoThrow;
L_OpThrowNil:
    vThrown = CPoly{};
    goto DoThrow;
DoThrow : {
    if (t.m_nTryCount == 0) {
        // No TRY at this level: the entry ends quietly.
        SAVE();
        t.m_reportBudget = 0;
        return nullptr;
    }
    const CTryRecord& record =
        t.m_pTryArea[(t.m_nTryLevel - 1) * kTryRecordsPerLevel + t.m_nTryCount - 1];
    // TRYs without a record lie inside the one caught: the THROW leaves them all.
    t.m_nTryUnrecorded = 0;
    sp = record.m_pStack - 1;
    PolyCopy(*sp, vThrown);
    fp = record.m_pFrame;
    ip = record.m_pCatch + 2;
    NEXT();
}
L_OpEndTry:
    if (t.m_nTryUnrecorded) {
        --t.m_nTryUnrecorded;
    } else if (t.m_nTryCount) {
        sp = t.m_pTryArea[(t.m_nTryLevel - 1) * kTryRecordsPerLevel + --t.m_nTryCount].m_pStack;
    }
    ++ip;
    NEXT();
L_OpEndTryKeep:
    if (t.m_nTryCount)
        sp = t.m_pTryArea[(t.m_nTryLevel - 1) * kTryRecordsPerLevel + --t.m_nTryCount].m_pStack - 1;
    ++ip;
    NEXT();
L_OpCanThrow:
    *--sp = CPoly::Bool(t.m_nTryCount != 0);
    ++ip;
    NEXT();

    // Stack.
L_OpNop:
    ++ip;
    NEXT();
L_OpSkip:
    ip += 2;
    NEXT();
L_OpPop:
    ++sp;
    ++ip;
    NEXT();
L_OpPop2:
    sp += 2;
    ++ip;
    NEXT();
L_OpDup:
    --sp;
    PolyCopy(sp[0], sp[1]);
    ++ip;
    NEXT();

    // Parameters and references.
L_OpPushParam:
    --sp;
    PolyCopy(*sp, *SlotAt(fp, ip[1].m_nInt));
    ip += 2;
    NEXT();
#define SIM_PUSH_PARAM(N)                    \
    L_OpPushParam##N:                        \
    --sp;                                    \
    PolyCopy(*sp, fp[kHeaderSlots + N - 1]); \
    ++ip;                                    \
    NEXT();
SIM_PUSH_PARAM(1) SIM_PUSH_PARAM(2) SIM_PUSH_PARAM(3) SIM_PUSH_PARAM(4) SIM_PUSH_PARAM(5)
SIM_PUSH_PARAM(6) SIM_PUSH_PARAM(7) SIM_PUSH_PARAM(8)
#undef SIM_PUSH_PARAM
L_OpParamGetF:
    SAVE();
    *sp = ParamGet(fp, *sp, 0);
    ++ip;
    NEXT();
L_OpParamGetM:
    SAVE();
    *sp = ParamGet(fp, *sp, 1);
    ++ip;
    NEXT();
L_OpPCountF:
    *--sp = CPoly::Int(int32_t(ArgCount(FrameBytes(fp))));
    ++ip;
    NEXT();
L_OpPCountM:
    *--sp = CPoly::Int(int32_t(ArgCount(FrameBytes(fp))) - 1);
    ++ip;
    NEXT();
L_OpRefGlobal:
    *--sp = MakeGlobalRef(t, ip[1].m_nInt);
    ip += 2;
    NEXT();
L_OpRefMember:
    *--sp = MakeFrameRef(t, fp, ip[1].m_nInt, 3);
    ip += 2;
    NEXT();
L_OpRefParam:
    *--sp = MakeFrameRef(t, fp, ip[1].m_nInt, 2);
    ip += 2;
    NEXT();
L_OpRefLocal:
    *--sp = MakeFrameRef(t, fp, ip[1].m_nInt, 2);
    ip += 2;
    NEXT();

    // GLOBAL variables.
L_OpPushGlobal:
    PolyCopy(*--sp, *Global(t, ip[1].m_nInt));
    ip += 2;
    NEXT();
#define SIM_PUSH_GLOBAL(N)                   \
    L_OpPushGlobal##N:                       \
    PolyCopy(*--sp, t.m_pGlobalPage[N - 1]); \
    ++ip;                                    \
    NEXT();
SIM_PUSH_GLOBAL(1) SIM_PUSH_GLOBAL(2) SIM_PUSH_GLOBAL(3) SIM_PUSH_GLOBAL(4) SIM_PUSH_GLOBAL(5)
SIM_PUSH_GLOBAL(6) SIM_PUSH_GLOBAL(7) SIM_PUSH_GLOBAL(8) SIM_PUSH_GLOBAL(9) SIM_PUSH_GLOBAL(10)
SIM_PUSH_GLOBAL(11) SIM_PUSH_GLOBAL(12) SIM_PUSH_GLOBAL(13) SIM_PUSH_GLOBAL(14) SIM_PUSH_GLOBAL(15)
SIM_PUSH_GLOBAL(16)
#undef SIM_PUSH_GLOBAL
L_OpCopyGlobalLoc:
    PolyCopy(*SlotAt(fp, ip[2].m_nInt), *Global(t, ip[1].m_nInt));
    ip += 3;
    NEXT();
L_OpPopGlobal:
    PolyCopy(*Global(t, ip[1].m_nInt), *sp++);
    ip += 2;
    NEXT();
L_OpSetGlobalNil:
    *Global(t, ip[1].m_nInt) = CPoly{};
    ip += 2;
    NEXT();
L_OpSetGlobalTrue:
    *Global(t, ip[1].m_nInt) = CPoly::Bool(1);
    ip += 2;
    NEXT();
L_OpSetGlobalFalse:
    *Global(t, ip[1].m_nInt) = CPoly::Bool(0);
    ip += 2;
    NEXT();
L_OpSetGlobalInt:
    *Global(t, ip[2].m_nInt) = CPoly::Int(int32_t(ip[1].m_nInt));
    ip += 3;
    NEXT();
L_OpSetGlobalReal:
    *Global(t, ip[2].m_nInt) = CPoly::Real(ip[1].m_dReal);
    ip += 3;
    NEXT();
L_OpSetGlobalSym:
    *Global(t, ip[2].m_nInt) = CPoly::Symbol(uint32_t(ip[1].m_nWord));
    ip += 3;
    NEXT();
L_OpSetGlobalSym0:
    *Global(t, ip[1].m_nInt) = CPoly::Symbol(0);
    ip += 2;
    NEXT();

    // The instruction families, one file each.
#include "script/runtime/SimOpsConst.inc"
#include "script/runtime/SimOpsLocal.inc"
#include "script/runtime/SimOpsArith.inc"
#include "script/runtime/SimOpsMul.inc"
#include "script/runtime/SimOpsClass.inc"
#include "script/runtime/SimOpsExtern.inc"
#include "script/runtime/SimOpsJump.inc"
#include "script/runtime/SimOpsCall.inc"
#include "script/runtime/SimOpsGlue.inc"
#include "script/runtime/SimOpsExec.inc"

    // Return cells of native entries and thread bodies: the level is done.
L_OpEntryReturn:
    SAVE();
    return sp;
L_OpThreadReturn:
    // A thread's top level discards its result.
    *sp = CPoly{};
    SAVE();
    return sp;
#undef NEXT
#undef SAVE
#undef SUSPEND_REQUESTED
}
