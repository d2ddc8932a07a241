#pragma once

// Array sorts in place, duplicate removal, scanning for a value, shuffling, random choice and
// the per-element calls of AEval and AEvalA. pArgs[0] is argument 1, the array.
#include <cstdint>

#include "script/runtime/Instructions.h"
#include "script/runtime/SimError.h"

extern const CArgCheck kASortIntArgCheck;
extern const CArgCheck kASortIntUniqueArgCheck;
extern const CArgCheck kASortStrArgCheck;
extern const CArgCheck kASortStriArgCheck;
extern const CArgCheck kASortStriUniqueArgCheck;
extern const CArgCheck kASortSymbolArgCheck;
extern const CArgCheck kAScanArgCheck;
extern const CArgCheck kAShakeArgCheck;
extern const CArgCheck kArrayShakeArgCheck;
extern const CArgCheck kARandomIndexArgCheck;
extern const CArgCheck kARandomArgCheck;
extern const CArgCheck kPRandomArgCheck;

// The sorts order elements of other types than the sort's by tag value (NIL, BOOL, INT, REAL,
// SYMBOL, STRING, ARRAY, ...) and never read them as the sort's type. The unique forms then keep
// one of every run of equal elements of the sort's type and drop NIL elements; the count falls,
// the capacity stays, and every element keeps its own tag.
CPoly SimASortInt(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimASortIntUnique(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimASortStr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimASortStri(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimASortStriUnique(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimASortSymbol(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// Whether element equals x as AScan compares: numbers across INT and REAL when the REAL is x
// (or its INT) exactly, STRING by length and bytes, reference types by identity.
bool ScanMatches(const CPoly& element, const CPoly& x);
// (array, x): the index of the first match, -1 for none.
CPoly SimAScan(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// (array): swaps element i with element NextRandom() % count for every i; no draw below two.
CPoly SimAShake(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// (array): NextRandom() % count, or -1 without a draw for an empty array.
CPoly SimARandomIndex(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// (array): the element at NextRandom() % count, or NIL without a draw.
CPoly SimARandom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// (x1, …, xn): NIL for none, x1 without a draw for one, else a drawn argument.
CPoly SimPRandom(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

// AEval and AEvalA (array, CodeHandle): the routine of the handle is called once for each of the
// elements present at the start, a copy of the element its one argument; AEvalA stores each
// result into the element it came from while that element still exists. The array is the
// result. In code these are the instructions OpAEval and OpAEvalA, which call the routine as a
// script call; the handlers serve native callers through native entries.
extern const CArgCheck kAEvalArgCheck;
extern const CArgCheck kAEvalAArgCheck;
CPoly SimAEval(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimAEvalA(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);

namespace sim {

// The loop's state lies between the array and the routine's frame: above the element (the
// argument) a header-marked slot {0x80000004, 0, caller's next cell}, whose low bits give the
// frame base as the frame's own header tags do, then INT i (the element being called for),
// INT n, the handle, and the array, where the result is left.
inline constexpr uint32_t kHeaderTag4 = 0x80000004;
inline constexpr uint32_t kAEvalStateSlots = 5;

// What the instruction does next: call m_pCode (its one argument at m_pSp, returning to the
// loop's return cell), or, for null code, go on at m_pNext with the result at m_pSp.
struct CAEvalStep {
    const CCell* m_pCode;
    CPoly* m_pSp;
    const CCell* m_pNext;
};
// The machine state is saved; sp[0] is the array, sp[1] the handle; pNext the cell after the
// instruction.
CAEvalStep AEvalStart(RuntimeThread& thread, CPoly* sp, const CCell* pNext, bool bStore);
// At the loop's return cell: sp[0] is the routine's result, the state above it.
CAEvalStep AEvalContinue(RuntimeThread& thread, CPoly* sp, bool bStore);
// The loop's return cells (OpAEvalNext, OpAEvalANext).
const CCell* AEvalReturnCell(bool bStore);

}  // namespace sim
