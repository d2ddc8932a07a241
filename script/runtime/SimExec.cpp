// Routine resolution and the functions that run code chosen at run time.
#include "script/runtime/SimExec.h"

#include <cstring>
#include <utility>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/ports/ScriptPort.h"
#include "platform/process/HandleTable.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimArrayOrder.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/machine/RunTimeText.h"

namespace {

// The operation of this cell is filled in by StringExecReturnCell, so its address should be taken
// through that function.
CCell g_stringExecReturn;

constexpr uint32_t kAnyResult = kResultPrimitive | kResultAnyType;
constexpr uint32_t kCodeHandleMasks[] = {kPolyPointer};
constexpr uint32_t kStringMasks[] = {kPolyString};
// The first argument must be a symbol; the second entry admits a value of any type for what
// follows it.
constexpr uint32_t kSymbolMasks[] = {kPolySymbol, kPolyMaskAny};

// Reports at the location given; the reports use 128-character buffers.
template <class... Args>
void ReportAt(RuntimeThread& thread, CPoly* pFrame, const CCell* pCell, const char* pszFormat,
              Args... args) {
    char text[128];
    BufPrintFN(text, sizeof text, pszFormat, args...);
    // The location is the caller's choice and need not be the thread's current one. It is set
    // before the report, which receives only the text.
    thread.m_pErrFrame = pFrame;
    thread.m_pErrCell = pCell;
    ScriptPort()->RunTimeError(text);
}

// Without the hook a routine counts as having no parameters, and PadCall then inserts nothing for
// a plain function.
uint32_t ParamCountOf(const CCell* pCode) {
    const CRoutineHooks& hooks = sim::RoutineHooks();
    return hooks.m_fnParamCount ? hooks.m_fnParamCount(pCode) : 0;
}

std::string ClassNameOf(const CPoly& self) {
    const CRoutineHooks& hooks = sim::RoutineHooks();
    return hooks.m_fnClassName ? hooks.m_fnClassName(self) : std::string();
}

// Serves ResolveMethod and ResolveParentMethod: bParent goes to the lookup hook and selects the
// wording of the report. A missing hook is treated like a method that was not found. The empty
// result with a null m_pCode tells the caller that the error was already reported.
CResolvedRoutine ResolveMethodIn(RuntimeThread& thread, const CPoly& self, uint32_t nAtom,
                                 CPoly* pFrame, const CCell* pCell, bool bParent) {
    const CRoutineHooks& hooks = sim::RoutineHooks();
    const CCell* pCode = hooks.m_fnMethod ? hooks.m_fnMethod(self, nAtom, bParent) : nullptr;
    if (!pCode) {
        ReportAt(thread, pFrame, pCell,
                 bParent ? "Method '%s' invalid for parent class '%s'"
                         : "Method '%s' invalid for class '%s'",
                 GetAtomText(nAtom), ClassNameOf(self).c_str());
        return {};
    }
    // The count leaves out SELF; ExecSelfMethodPrepare adds one for it.
    return {pCode, ParamCountOf(pCode)};
}

// Moves nValues values at sp down and puts NIL above them up to nParams, as a padded call does.
sim::CExecCall PadCall(RuntimeThread& thread, CPoly* sp, uint32_t nValues, uint32_t nParams,
                       const CCell* pCode) {
    // With 1 value and 3 parameters, 2 slots are inserted: the value moves to sp - 2 and NIL fills
    // sp - 1 and sp. Surplus values stay in the call; the test also keeps the unsigned subtraction
    // from wrapping when there are more values than parameters.
    uint32_t nInserted = nParams > nValues ? nParams - nValues : 0;
    // The check comes before the move, so nothing is written below sp until the room is known. It
    // is made even when no slot is inserted, because the routine's code is part of the question.
    if (!sim::StackFits(thread, sp, size_t(nInserted) * kValueSize, pCode))
        sim::RaiseStackOverflow(thread);
    CPoly* pNew = sp - nInserted;
    if (nInserted) {
        // Source and target overlap when fewer slots are inserted than values moved, for example 3
        // values moved down by 1; memcpy would not do here.
        std::memmove(static_cast<void*>(pNew), sp, size_t(nValues) * kValueSize);
        for (uint32_t i = 0; i < nInserted; ++i) pNew[nValues + i] = CPoly{};
    }
    return {pCode, pNew, ArgBytes(nValues + nInserted)};
}

// The values at sp replaced by one result.
sim::CExecCall Replaced(CPoly* sp, uint32_t nValues, const CPoly& result) {
    // The result takes the highest slot of the values it replaces: with 3 values that is sp + 2,
    // which pops two slots. With none it is pushed at sp - 1. The null code in the returned call
    // tells the caller that there is nothing to run.
    CPoly* pResult = nValues ? sp + (nValues - 1) : sp - 1;
    *pResult = result;
    return {nullptr, pResult, 0};
}

// SELF of a method's frame, or false after "No SELF available in %s": in any other routine the
// first argument place holds no receiver.
bool SelfOfFrame(RuntimeThread& thread, CPoly* fp, CPoly& self) {
    CRoutineInfo info;
    // A null frame ends the test here, before its code is looked up. Further on, the argument
    // count is tested before the first slot after the header is read, since a frame without
    // arguments has no value of its own there.
    bool bKnown = fp && GetRoutineInfo(sim::FrameCode(fp), info);
    if (bKnown && info.m_nKind == 4 && ArgCount(sim::FrameBytes(fp)) >= 1 &&
        fp[sim::kHeaderSlots].m_nTag == kPolyInstance) {
        self = fp[sim::kHeaderSlots];
        return true;
    }
    // The report names the current location of the thread, not fp. For a frame whose routine is
    // unknown the kind is left empty.
    ReportAt(thread, thread.m_pCurFrame, thread.m_pCurCell, "No SELF available in %s",
             bKnown ? SourceKindName(info.m_nKind) : "");
    return false;
}

}  // namespace

// Used by both ways into the function: CodeExecPrepare for the instruction and SimCodeExec for a
// native call. The three descriptions below are shared in the same manner, so a change shows in
// both.
const CArgCheck kCodeExecArgCheck = {
    "CodeExec",
    "(CodeHandle) result of executing <CodeHandle>\nsee StringCompile(), GetCode(), "
    "CodeExecThread(), StringExec(), FunctionExec()",
    kCodeHandleMasks, 1, kAnyResult};
const CArgCheck kStringExecArgCheck = {
    "StringExec",
    "(s) result of executing <s> after compiling\nif <s> starts with '.', it is treated as a "
    "statement instead of an expression\nsee StringCompile(), FunctionExec(), CodeExec()",
    kStringMasks, 1, kAnyResult};
const CArgCheck kFunctionExecArgCheck = {
    "FunctionExec",
    "(symFunction, ...) result of Function <symFunction> called with the arguments\nsee "
    "ExecSelfMethod(), StringExec(), CodeExec()",
    kSymbolMasks, 2, kAnyResult | kResultVariadic};
const CArgCheck kExecSelfMethodArgCheck = {
    "ExecSelfMethod",
    "(symMethod, ...) result of method <symMethod> of SELF called with the arguments\nsee "
    "FunctionExec(), StringExec(), CodeExec()",
    kSymbolMasks, 2, kAnyResult | kResultVariadic};

// Null code gives a null pointer of the same class, without an entry behind it; CodeHandleCode and
// CodeHandleShare read that as no code. Otherwise the handle holds a share of pOwner, which keeps
// the code alive as long as the handle does.
CPoly NewCodeHandle(const CCell* pCode, std::shared_ptr<const void> pOwner) {
    if (!pCode) return CPoly::Pointer(0, kAtomCodeHandle);
    auto pHandle = std::make_shared<CCodeHandle>();
    pHandle->m_pCode = pCode;
    pHandle->m_pOwner = std::move(pOwner);
    return NewPointer(kAtomCodeHandle, std::move(pHandle));
}

// Returns the bare address and holds no share of the owner beyond the call. A caller that runs the
// code, during which the handle may be freed, needs CodeHandleShare instead.
const CCell* CodeHandleCode(const CPoly& handle) {
    if (handle.PtrValue() == 0) return nullptr;
    std::shared_ptr<CCodeHandle> pHandle =
        platform::HandleTable().Get<CCodeHandle>(handle.PtrValue(), kAtomCodeHandle);
    // A nonzero handle that the table does not know raises a read fault, as a bad address would,
    // with the handle's value and the place this function was called from. The raise must not
    // return: the next statement follows the pointer.
    if (!pHandle || !pHandle->m_pCode)
        sim::RaiseReadFault(handle.PtrValue(),
                            reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    return pHandle->m_pCode;
}

// Returns a copy of the handle's contents, owner included, so the code outlives the handle for as
// long as the copy is held. A null handle gives an empty copy.
CCodeHandle CodeHandleShare(const CPoly& handle) {
    if (handle.PtrValue() == 0) return {};
    std::shared_ptr<CCodeHandle> pHandle =
        platform::HandleTable().Get<CCodeHandle>(handle.PtrValue(), kAtomCodeHandle);
    if (!pHandle || !pHandle->m_pCode)
        sim::RaiseReadFault(handle.PtrValue(),
                            reinterpret_cast<uintptr_t>(__builtin_return_address(0)));
    return *pHandle;
}

// Walks from the current frame outward through the callers. Code that has been prepared but has no
// frame yet is not found.
bool CodeRunsOnThread(const RuntimeThread& thread, const CCell* pCode) {
    for (const CPoly* fp = thread.m_pCurFrame; fp; fp = sim::FrameCaller(fp))
        if (sim::FrameCode(fp) == pCode) return true;
    return false;
}

CResolvedRoutine ResolveFunction(RuntimeThread& thread, uint32_t nAtom, CPoly* pFrame,
                                 const CCell* pCell) {
    const CRoutineHooks& hooks = sim::RoutineHooks();
    const CCell* pCode = hooks.m_fnFunction ? hooks.m_fnFunction(nAtom) : nullptr;
    if (!pCode) {
        ReportAt(thread, pFrame, pCell, "Routine '%s' invalid", GetAtomText(nAtom));
        return {};
    }
    return {pCode, ParamCountOf(pCode)};
}

CResolvedRoutine ResolveMethod(RuntimeThread& thread, const CPoly& self, uint32_t nAtom,
                               CPoly* pFrame, const CCell* pCell) {
    return ResolveMethodIn(thread, self, nAtom, pFrame, pCell, false);
}

CResolvedRoutine ResolveParentMethod(RuntimeThread& thread, const CPoly& self, uint32_t nAtom,
                                     CPoly* pFrame, const CCell* pCell) {
    return ResolveMethodIn(thread, self, nAtom, pFrame, pCell, true);
}

namespace sim {

// Either returns a call for the instruction to enter or, with null code, leaves the finished
// result on the stack. The tag is tested before the pointer class, which has a meaning for
// pointers alone.
CExecCall CodeExecPrepare(RuntimeThread& thread, CPoly* sp) {
    if (sp->m_nTag != kPolyPointer)
        return Replaced(sp, 1, ArgErrorExit(thread, kCodeExecArgCheck, sp, 1));
    if (sp->PtrClass() != kAtomCodeHandle)
        return Replaced(sp, 1,
                        PtrClassErrorExit(thread, kCodeExecArgCheck, *sp, 1, kAtomCodeHandle));
    CCodeHandle code = CodeHandleShare(*sp);
    // A null handle is no error: the result is NIL and no code runs.
    if (!code.m_pCode) return Replaced(sp, 1, CPoly{});
    // The handle itself is the argument area.
    CExecCall call = PadCall(thread, sp, 1, ParamCountOf(code.m_pCode), code.m_pCode);
    // The frame is built just below the arguments. Shares of frames at or below it were left
    // by a throw: those frames are gone.
    const CPoly* pFrame = call.m_pSp - kHeaderSlots;
    ReleaseExecShares(thread, pFrame);
    // The share lasts until ReleaseExecShares is called for this frame or one above it. It is
    // added after the stale ones are gone, which keeps the lowest frame at the back of the list.
    thread.m_execShares.push_back({pFrame, std::move(code.m_pOwner)});
    return call;
}

// With shares of frames at 900, 700 and 500 and fp at 700, those of 500 and 700 are released and
// that of 900 stays. Looking at the back alone is enough because the list runs from high to low.
void ReleaseExecShares(RuntimeThread& thread, const CPoly* fp) {
    // Frames lie below their callers: the innermost share has the lowest frame.
    while (!thread.m_execShares.empty() && thread.m_execShares.back().m_pFrame <= fp)
        thread.m_execShares.pop_back();
}

CExecCall FunctionExecPrepare(RuntimeThread& thread, CPoly* sp, uint32_t nValues) {
    // The symbol on top is argument 1.
    if (nValues == 0 || sp->m_nTag != kPolySymbol)
        return Replaced(sp, nValues, ArgErrorExit(thread, kFunctionExecArgCheck, sp, nValues));
    CResolvedRoutine routine =
        ResolveFunction(thread, sp->Atom(), thread.m_pCurFrame, thread.m_pCurCell);
    // ResolveFunction has reported the error by now; NIL takes the place of the symbol and its
    // arguments.
    if (!routine.m_pCode) return Replaced(sp, nValues, CPoly{});
    // The symbol is not passed on. For a symbol and one value, and a routine of 3 parameters,
    // PadCall gets 1 value at sp + 1 and moves it to sp - 1; NIL then fills sp and sp + 1, so the
    // symbol's slot is reused.
    return PadCall(thread, sp + 1, nValues - 1, routine.m_nParams, routine.m_pCode);
}

CExecCall ExecSelfMethodPrepare(RuntimeThread& thread, CPoly* sp, CPoly* fp, uint32_t nValues) {
    if (nValues == 0 || sp->m_nTag != kPolySymbol)
        return Replaced(sp, nValues, ArgErrorExit(thread, kExecSelfMethodArgCheck, sp, nValues));
    CPoly self;
    if (!SelfOfFrame(thread, fp, self)) return Replaced(sp, nValues, CPoly{});
    // The atom must be read before SELF overwrites the symbol's slot below.
    uint32_t nAtom = sp->Atom();
    // SELF takes the symbol's place, nearest the frame header.
    *sp = self;
    CResolvedRoutine routine =
        ResolveMethod(thread, self, nAtom, thread.m_pCurFrame, thread.m_pCurCell);
    if (!routine.m_pCode) return Replaced(sp, nValues, CPoly{});
    // nValues already counts SELF, which replaced the symbol, so the parameter count needs one
    // more. A method of 2 parameters called with one argument has 2 values for 3 places and gets
    // one NIL.
    return PadCall(thread, sp, nValues, routine.m_nParams + 1, routine.m_pCode);
}

const CCell* StringExecPrepare(RuntimeThread& thread, CPoly* sp) {
    if (sp->m_nTag != kPolyString) {
        *sp = ArgErrorExit(thread, kStringExecArgCheck, sp, 1);
        return nullptr;
    }
    const CCell* pCode = StringExecCompile(sp->Chars(), sp->Length());
    if (!pCode) *sp = CPoly{};
    return pCode;
}

const CCell* StringExecReturnCell() {
    // The initialiser of a local static runs once, even when several threads arrive together, so
    // the operation is set before the address is first handed out.
    static const bool bReady = [] {
        g_stringExecReturn.m_pOp = OpAddress(EOp::OpStringExecReturn);
        return true;
    }();
    (void)bReady;
    return &g_stringExecReturn;
}

bool IsExecReturn(const CCell* pReturn) {
    // The text's return cell is static; any other lies in a code block after the instruction, at
    // cell 3 or later. A call site's operands (a code address, a byte count, a cache state) are
    // never an instruction's address.
    if (pReturn == StringExecReturnCell()) return true;
    // So are the per-element returns of AEval and AEvalA, which no cell precedes.
    if (pReturn == AEvalReturnCell(false) || pReturn == AEvalReturnCell(true)) return true;
    // OpCodeExec is directly followed by its return cell, while the other two have one operand
    // cell in between and are looked for two cells back. The static cells must be ruled out first,
    // as these reads go below pReturn.
    return CellIsOp(pReturn - 1, EOp::OpCodeExec) || CellIsOp(pReturn - 2, EOp::OpFunctionExec) ||
           CellIsOp(pReturn - 2, EOp::OpExecSelfMethod);
}

// Replaces a non-empty static string by a copy in the thread's dynamic memory and leaves other
// values as they are. The length is saved first because the assignment overwrites the value it is
// read from.
void CopyStaticString(RuntimeThread& thread, CPoly& value) {
    if (value.m_nTag == kPolyString && value.Length() &&
        StringHeader(value.Chars()) == kStringStatic) {
        uint32_t nLength = value.Length();
        char* pCopy = DynAllocString(thread, int32_t(nLength));
        std::memcpy(pCopy, value.Chars(), nLength);
        value = CPoly::String(pCopy, nLength);
    }
}

CPoly StringExecFinish(RuntimeThread& thread, CPoly* pResult, const CCell* pCode) {
    // Must come before the code is freed: a static string in the result may belong to that code.
    // The copy allocates, so pResult should be a slot the collector knows, such as the root
    // SimStringExec passes.
    CopyStaticString(thread, *pResult);
    StringExecDiscard(pCode);
    return *pResult;
}

void StringExecDiscard(const CCell* pCode) {
    if (pCode) StringExecFree(pCode);
}

}  // namespace sim

using namespace sim;

// The native counterpart of CodeExecPrepare: it makes the same tests but runs the code to its end
// through SimCallRoutine before it returns.
CPoly SimCodeExec(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& handle = pArgs[0];
    if (handle.m_nTag != kPolyPointer) return ArgErrorExit(thread, kCodeExecArgCheck, pArgs, 1);
    if (handle.PtrClass() != kAtomCodeHandle)
        return PtrClassErrorExit(thread, kCodeExecArgCheck, handle, 1, kAtomCodeHandle);
    // The share keeps the code while it runs, whoever frees the handle meanwhile.
    CCodeHandle code = CodeHandleShare(handle);
    CPoly result;
    // The handle is passed as the single argument, as the instruction does. With a null handle
    // nothing is called and the result stays NIL.
    if (code.m_pCode) SimCallRoutine(code.m_pCode, result, 1, pArgs, thread);
    return result;
}

CPoly SimStringExec(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // The text stays in its slot, a root, while it compiles.
    const CCell* pCode = StringExecPrepare(thread, pArgs);
    // StringExecPrepare has put the result over the text in this slot.
    if (!pCode) return pArgs[0];
    // The temporary code goes however the run ends.
    struct CDiscard {
        const CCell* m_pCode;
        // Covers an exception that leaves SimRunCode. After a normal run m_pCode is null and the
        // destructor frees nothing.
        ~CDiscard() { StringExecDiscard(m_pCode); }
    } discard{pCode};
    CPolyRoot result(thread, CPoly{});
    SimRunCode(pCode, result.Value(), thread);
    // StringExecFinish frees the code itself; without this line the destructor would free it a
    // second time.
    discard.m_pCode = nullptr;
    return StringExecFinish(thread, &result.Value(), pCode);
}

CPoly SimFunctionExec(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (nArgs == 0 || pArgs[0].m_nTag != kPolySymbol)
        return ArgErrorExit(thread, kFunctionExecArgCheck, pArgs, nArgs);
    CResolvedRoutine routine =
        ResolveFunction(thread, pArgs[0].Atom(), thread.m_pCurFrame, thread.m_pCurCell);
    CPoly result;
    // The symbol is skipped, so the routine sees one value fewer than nArgs. After a failed
    // lookup, which was already reported, the result is NIL.
    if (routine.m_pCode) SimCallRoutine(routine.m_pCode, result, nArgs - 1, pArgs + 1, thread);
    return result;
}

CPoly SimExecSelfMethod(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (nArgs == 0 || pArgs[0].m_nTag != kPolySymbol)
        return ArgErrorExit(thread, kExecSelfMethodArgCheck, pArgs, nArgs);
    // SELF of the script routine that called native code.
    CPoly self;
    if (!SelfOfFrame(thread, thread.m_pCurFrame, self)) return {};
    CResolvedRoutine routine =
        ResolveMethod(thread, self, pArgs[0].Atom(), thread.m_pCurFrame, thread.m_pCurCell);
    CPoly result;
    if (!routine.m_pCode) return result;
    // A copy lets SELF take the symbol's place without a change to the caller's arguments;
    // ExecSelfMethodPrepare overwrites the stack slot instead.
    std::vector<CPoly> values(pArgs, pArgs + nArgs);
    values[0] = self;
    // The count leaves out SELF although the array begins with it: for a symbol and the value 7,
    // nArgs is 2, the array holds SELF and 7, and the count passed is 1.
    SimCallMethod(routine.m_pCode, result, nArgs - 1, values.data(), thread);
    return result;
}
