#pragma once

// Code chosen at run time, run on the calling thread: routines resolved by name, code handles
// and text compiled on the spot. CodeExec, StringExec, FunctionExec and ExecSelfMethod are
// instructions of their own (they move control within the machine); their handlers below go
// through a native entry instead, for native callers.
#include <cstdint>
#include <functional>
#include <memory>

#include "script/runtime/Instructions.h"
#include "script/runtime/SimError.h"

// What a CODE_HANDLE names: a code block and whatever keeps it alive (the routine that owns it).
// The handle table's entry shares that ownership, so code that a handle names is never freed
// under it.
struct CCodeHandle {
    const CCell* m_pCode = nullptr;
    std::shared_ptr<const void> m_pOwner;
};
// A POINTER of class CODE_HANDLE naming the code; POINTER 0 of the class for no code, NIL when
// the handle table is full.
CPoly NewCodeHandle(const CCell* pCode, std::shared_ptr<const void> pOwner);
// The code block of a CODE_HANDLE: null for the value 0; a stale or forged handle is raised as
// the access violation 0xC0000005 {0 read, the value}, where the code would have been read.
const CCell* CodeHandleCode(const CPoly& handle);
// The same with a share of the code's owner, which keeps the code while it is held.
CCodeHandle CodeHandleShare(const CPoly& handle);

// Whether a frame of the thread's call chain runs the code block: code that its own thread still
// runs must outlive a release made from within it.
bool CodeRunsOnThread(const RuntimeThread& thread, const CCell* pCode);

// A routine found by name: its code block and parameter count (SELF not counted), or null and 0
// after the report ("Routine '%s' invalid", "Method '%s' invalid for class '%s'", "Method '%s'
// invalid for parent class '%s'"), recorded at the frame and cell given.
struct CResolvedRoutine {
    const CCell* m_pCode = nullptr;
    uint32_t m_nParams = 0;
};
CResolvedRoutine ResolveFunction(RuntimeThread& thread, uint32_t nAtom, CPoly* pFrame,
                                 const CCell* pCell);
CResolvedRoutine ResolveMethod(RuntimeThread& thread, const CPoly& self, uint32_t nAtom,
                               CPoly* pFrame, const CCell* pCell);
CResolvedRoutine ResolveParentMethod(RuntimeThread& thread, const CPoly& self, uint32_t nAtom,
                                     CPoly* pFrame, const CCell* pCell);

// What the argument errors of the four functions name; the records are made from these.
extern const CArgCheck kCodeExecArgCheck;
extern const CArgCheck kStringExecArgCheck;
extern const CArgCheck kFunctionExecArgCheck;
extern const CArgCheck kExecSelfMethodArgCheck;

// The handlers (pArgs[0] is argument 1: the handle, the text, or the symbol followed by the
// arguments).
CPoly SimCodeExec(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimStringExec(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimFunctionExec(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimExecSelfMethod(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

namespace sim {

// The slot of a StringExec's text, above the frame of the compiled code while it runs, is a
// fourth header slot {cell after the StringExec}: never taken for a value, and its low bits
// give the frame base as the other header tags do.
inline constexpr uint32_t kHeaderTag3 = 0x80000003;

// What an instruction of this family calls: the code block, the new top (the arguments, padded
// with NIL to the parameter count) and their byte count. A null code block means that the
// values were already replaced by the result at the new top.
struct CExecCall {
    const CCell* m_pCode;
    CPoly* m_pSp;
    uint32_t m_nBytes;
};
// The machine state is saved; sp addresses the instruction's values. CodeExec's frame holds a
// share of its code until it returns (ReleaseExecShares).
CExecCall CodeExecPrepare(RuntimeThread& thread, CPoly* sp);
// Drops the shares of the returning frame and of any frame below it that was left by a throw.
void ReleaseExecShares(RuntimeThread& thread, const CPoly* fp);
CExecCall FunctionExecPrepare(RuntimeThread& thread, CPoly* sp, uint32_t nValues);
CExecCall ExecSelfMethodPrepare(RuntimeThread& thread, CPoly* sp, CPoly* fp, uint32_t nValues);
// The text's temporary code, or null after an argument error or a failed compile (the text's
// slot then holds the result).
const CCell* StringExecPrepare(RuntimeThread& thread, CPoly* sp);
// The return cell of StringExec's code.
const CCell* StringExecReturnCell();
// Whether a frame with this return cell was entered by CodeExec, FunctionExec, ExecSelfMethod
// or StringExec rather than through a call site: such code, like code entered from native code,
// runs on past the stub of a removed routine instead of having a site re-resolved.
bool IsExecReturn(const CCell* pReturn);
// A static string (a constant of some routine's code) is copied into the thread's heap, so that
// the value outlives the code.
void CopyStaticString(RuntimeThread& thread, CPoly& value);
// After the code returned: a static string result is copied into the heap (it may lie in the
// temporary code), the code is freed, and the result is answered.
CPoly StringExecFinish(RuntimeThread& thread, CPoly* pResult, const CCell* pCode);
// Frees text code that will not run.
void StringExecDiscard(const CCell* pCode);

}  // namespace sim
