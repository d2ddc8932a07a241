/*
 * Answers script queries about the routines active on the calling thread, turns a time text into
 * seconds, and gives scripts a hold on that thread's collector. The activation handlers check
 * their arguments with ArgsFit, then let FindActivation walk the frame chain from m_pCurFrame.
 * They read the outcome from a CActivation: the frame for values, the cell for the line, the
 * routine info for names and kind. An activation that cannot be found is not an error but gives a
 * neutral result, such as symbol 0, -1, NIL or an empty array.
 */
#include "script/runtime/SimIntrospect.h"

#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"

namespace {

// A routine running on the thread: its frame and the cell it stands at (null where the frames
// keep none: the innermost routine of an interrupted level).
struct CActivation {
    CPoly* m_pFrame = nullptr;
    const CCell* m_pCell = nullptr;
    CRoutineInfo m_info;
};

// True for the frame that opened the present native entry or one of the saved outer entries. The
// second loop bound keeps the index below kMaxSavedEntries even when m_nEntries is larger.
bool IsEntryFrame(const RuntimeThread& thread, const CPoly* fp) {
    if (fp == thread.m_pEntryFrame) return true;
    for (uint32_t i = 0; i < thread.m_nEntries && i < kMaxSavedEntries; ++i)
        if (thread.m_entries[i].m_pFrame == fp) return true;
    return false;
}

// Activation n, counted from the routine that called the primitive. An entry frame's caller is
// the routine that was running when native code was called: the walk goes on there.
bool FindActivation(RuntimeThread& thread, CPoly& number, CActivation& found) {
    int32_t n = number.AsInt();
    // Without an entry frame the walk is not tried and m_pCurFrame is not read.
    if (n < 0 || !thread.m_pEntryFrame) return false;
    CPoly* fp = thread.m_pCurFrame;
    const CCell* pCell = thread.m_pCurCell;
    // The cell belongs to the frame reached, so it is taken from the callee before stepping. With
    // n = 2 and A called by B called by C, the first step gives B with A's return cell, the second
    // C with B's return cell.
    for (; fp && n > 0; --n) {
        if (IsEntryFrame(thread, fp)) {
            fp = sim::FrameCaller(fp);
            pCell = nullptr;
        } else {
            pCell = sim::FrameReturn(fp);
            fp = sim::FrameCaller(fp);
        }
    }
    // Fails when the chain ends before n steps or the code has no routine info; the frame and cell
    // in found are set only on success.
    if (!fp || !GetRoutineInfo(sim::FrameCode(fp), found.m_info)) return false;
    found.m_pFrame = fp;
    found.m_pCell = pCell;
    return true;
}

// The m_nKind value of a routine whose argument 0 is SELF.
constexpr uint32_t kKindMethod = 4;

bool IsNumber(const CPoly& value) { return value.m_nTag == kPolyInt || value.m_nTag == kPolyReal; }

// The activation numbers and indexes are INT or REAL; anything else is the argument error.
bool ArgsFit(const CPoly* pArgs, uint32_t nArgs) {
    for (uint32_t i = 0; i < nArgs; ++i)
        if (!IsNumber(pArgs[i])) return false;
    return true;
}

// A new ARRAY of the SYMBOLs of a name table.
CPoly NameArray(RuntimeThread& thread, const uint16_t* pNames, uint32_t nNames) {
    ArrayHead* pHead = DynAllocArray(thread, nNames);
    for (uint32_t i = 0; i < nNames; ++i) pHead->m_pElements[i] = CPoly::Symbol(pNames[i]);
    return CPoly::Array(pHead);
}

}  // namespace

CPoly SfIsRecursive(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    // NIL as the first argument passes although it is no number.
    if (!ArgsFit(pArgs, nArgs) && !pArgs[0].IsNil())
        return ArgErrorExit(thread, SfIsRecursive, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a)) return CPoly::Bool(false);
    const CCell* pCode = sim::FrameCode(a.m_pFrame);
    // Compares code blocks, not names, and goes straight across entry frames, so recursion through
    // native code counts too. With A calling B calling A, activation 0 gives TRUE; activation 1,
    // which is B, gives FALSE.
    for (CPoly* fp = sim::FrameCaller(a.m_pFrame); fp; fp = sim::FrameCaller(fp))
        if (sim::FrameCode(fp) == pCode) return CPoly::Bool(true);
    return CPoly::Bool(false);
}

CPoly SfCodeLine(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeLine, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a) || !a.m_pCell) return CPoly::Int(0);
    bool bCurrent = false;
    int32_t nLine = int32_t(RoutineLineOf(sim::FrameCode(a.m_pFrame), a.m_pCell, bCurrent));
    return CPoly::Int(bCurrent ? nLine : -nLine);
}

CPoly SfCodeName(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeName, pArgs, nArgs);
    CActivation a;
    return CPoly::Symbol(FindActivation(thread, pArgs[0], a) ? a.m_info.m_nName : 0);
}

CPoly SfCodeClass(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeClass, pArgs, nArgs);
    CActivation a;
    return CPoly::Symbol(FindActivation(thread, pArgs[0], a) ? a.m_info.m_nClass : 0);
}

CPoly SfCodeType(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeType, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a)) return CPoly::Symbol(0);
    switch (a.m_info.m_nKind) {
        case 1:
            return CPoly::Symbol(Symbols.Add("ACTION"));
        case 2:
            return CPoly::Symbol(Symbols.Add("FUNCTION"));
        case kKindMethod:
            return CPoly::Symbol(Symbols.Add("METHOD"));
        default:
            return CPoly::Symbol(0);
    }
}

CPoly SfCodePCount(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodePCount, pArgs, nArgs);
    CActivation a;
    // -1 keeps a missing activation apart from a routine running without arguments, which gives 0.
    if (!FindActivation(thread, pArgs[0], a)) return CPoly::Int(-1);
    int32_t nCount = int32_t(ArgCount(sim::FrameBytes(a.m_pFrame)));
    if (a.m_info.m_nKind == kKindMethod) --nCount;  // SELF
    return CPoly::Int(nCount);
}

CPoly SfCodeParamGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeParamGet, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a)) return {};
    // For a method the offset 1 steps over SELF, so index 0 is the first real argument, in line
    // with the count SfCodePCount returns.
    return sim::ParamGet(a.m_pFrame, pArgs[1], a.m_info.m_nKind == kKindMethod ? 1 : 0);
}

CPoly SfCodeLocalGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeLocalGet, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a)) return {};
    int32_t n = pArgs[1].AsInt();
    uint32_t nLocals = sim::CodeLocalBytes(sim::FrameCode(a.m_pFrame)) / kValueSize;
    // Script indexes start at 0 but LocalOffset counts from 1. With three locals, 0 to 2 are
    // accepted and index 2 reads LocalOffset(3); other indexes give NIL, so no slot outside the
    // locals is read.
    if (n < 0 || uint32_t(n) >= nLocals) return {};
    return *sim::SlotAt(a.m_pFrame, LocalOffset(uint32_t(n) + 1));
}

CPoly SfCodeArgNames(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeArgNames, pArgs, nArgs);
    CActivation a;
    // The caller gets an array in either case; with a count of 0 the null table is never read.
    if (!FindActivation(thread, pArgs[0], a)) return NameArray(thread, nullptr, 0);
    return NameArray(thread, a.m_info.m_pArgNames, a.m_info.m_nArgNames);
}

CPoly SfCodeLocalNames(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeLocalNames, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a)) return NameArray(thread, nullptr, 0);
    return NameArray(thread, a.m_info.m_pLocalNames, a.m_info.m_nLocalNames);
}

CPoly SfCodeSelf(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (!ArgsFit(pArgs, nArgs)) return ArgErrorExit(thread, SfCodeSelf, pArgs, nArgs);
    CActivation a;
    if (!FindActivation(thread, pArgs[0], a) || a.m_info.m_nKind != kKindMethod) return {};
    CPoly zero = CPoly::Int(0);
    // Offset 0 leaves SELF in the numbering, so index 0 is SELF itself.
    return sim::ParamGet(a.m_pFrame, zero, 0);
}

CPoly SfSecs(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& text = pArgs[0];
    // Text of another length, or a value that is no string, gives 0, the same result as
    // "00:00:00".
    if (text.m_nTag != kPolyString || text.Length() != 8) return CPoly::Int(0);
    const char* c = text.Chars();
    auto digit = [&](int k) { return int32_t(static_cast<unsigned char>(c[k])) - 48; };
    // Characters 2 and 5, the separators, are not looked at. "12:34:56" gives 36000 + 7200 + 1800
    // + 240 + 50 + 6 = 45296.
    return CPoly::Int(36000 * digit(0) + 3600 * digit(1) + 600 * digit(3) + 60 * digit(4) +
                      10 * digit(6) + digit(7));
}

CPoly SfCollect(RuntimeThread& thread, CPoly*, uint32_t) {
    DynCollect(thread);
    return {};
}

CPoly SfCollectCount(RuntimeThread& thread, CPoly*, uint32_t) {
    return CPoly::Int(int32_t(thread.m_nCollections));
}

CPoly SfCollectLock(RuntimeThread& thread, CPoly*, uint32_t) {
    // The lock is a count, so calls nest: two locks from 0 give 2 and need two unlocks to return
    // to 0. Both handlers answer the count after the change.
    ++thread.m_nCollectLock;
    return CPoly::Int(thread.m_nCollectLock);
}

CPoly SfCollectUnlock(RuntimeThread& thread, CPoly*, uint32_t) {
    // Unlike native unlocking this may go below 0; Collect then waits for the locks to balance.
    --thread.m_nCollectLock;
    return CPoly::Int(thread.m_nCollectLock);
}
