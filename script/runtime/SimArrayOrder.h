#pragma once

// Array sorts in place, duplicate removal, scanning for a value, shuffling, random choice and
// the per-element calls of AEval and AEvalA. pArgs[0] is argument 1, the array.
#include <cstdint>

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
