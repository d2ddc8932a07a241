#pragma once

// Script arrays: literals, sizes, growth and element access with one to four indices. The
// literal and the element getters and setters are instructions; every function also has a
// handler of the one signature (pArgs[0] is argument 1, the array) for native callers and the
// system-function records.
#include <cstdint>

#include "script/runtime/DynMemory.h"
#include "script/runtime/SimError.h"

// No array reaches this many element places: growth to it is refused.
inline constexpr uint32_t kArrayCapacityLimit = 0xFFFFFF;
// The capacity of the empty literal {}.
inline constexpr uint32_t kArrayBuildCapacity = 128;
// Growth rounds capacities to this step, and beyond kArrayGrowthLarge elements grows by it.
inline constexpr uint32_t kArrayGrowthStep = 128;
inline constexpr uint32_t kArrayGrowthLarge = 65536;
// The most indices of an element expression; the compiler reports others with these texts.
inline constexpr uint32_t kArrayMaxIndices = 4;
inline constexpr const char kArrayDimGetError[] = "DIM %u not valid for []";
inline constexpr const char kArrayDimPutError[] = "DIM %u not valid for []:=";

// The capacity an appended element grows a full array of nCount elements to.
constexpr uint32_t ArrayAppendCapacity(uint32_t nCount) {
    uint32_t nCapacity =
        nCount <= kArrayGrowthLarge ? 2 * nCount + kArrayGrowthStep : nCount + kArrayGrowthLarge;
    return nCapacity / kArrayGrowthStep * kArrayGrowthStep;
}
// The capacity a size beyond the capacity grows to.
constexpr uint64_t ArraySizeCapacity(uint64_t nSize) {
    return (nSize + kArrayGrowthStep - 1) / kArrayGrowthStep * kArrayGrowthStep;
}

// What the argument and index errors name, per number of indices (from 1): the checking getters
// "ArrayGet", the unchecked getters "[]" … "[][][][]", and the stores "[]:=" … "[][][][]:=".
extern const CArgCheck kArrayGetArgCheck[kArrayMaxIndices];
extern const CArgCheck kArrayIndexArgCheck[kArrayMaxIndices];
extern const CArgCheck kArrayStoreArgCheck[kArrayMaxIndices];
extern const CArgCheck kArrayPutArgCheck;
extern const CArgCheck kArraySwapArgCheck;
extern const CArgCheck kArrayBuildArgCheck;
extern const CArgCheck kArrayBuildNArgCheck;
extern const CArgCheck kArrayCreateArgCheck;
extern const CArgCheck kASizeArgCheck;
extern const CArgCheck kAAddArgCheck;
extern const CArgCheck kALenArgCheck;
extern const CArgCheck kAMaxArgCheck;
extern const CArgCheck kACloneShallowArgCheck;
extern const CArgCheck kADelArgCheck;
extern const CArgCheck kADeleteArgCheck;
extern const CArgCheck kAInsArgCheck;
// AFill with 2, 3 and 4 arguments.
extern const CArgCheck kAFillArgCheck[3];
extern const CArgCheck kATailArgCheck;
extern const CArgCheck kJoinArgCheck;

// A new array of count 0 with the given capacity (elements NIL).
CPoly NewArray(RuntimeThread& thread, uint32_t nCapacity);
// The literal {x1, …, xn}: pValues[0] is x1. The values must be roots (stack slots): they are
// read after the allocation. n = 0 gives the empty literal.
CPoly ArrayBuildFrom(RuntimeThread& thread, const CPoly* pValues, uint32_t n);
// Gives the array (a root or stack slot, re-read afterwards) a new element store of nCapacity
// places holding its elements. A capacity at or beyond the limit is refused: an exception that
// ends the script call.
void ArrayGrow(RuntimeThread& thread, CPoly* pArray, uint64_t nCapacity);

// The element slot that pArgs[0] (the array) and the nIndices indices after it select. Every
// index is checked against its array's count, and every element on the way must be an ARRAY.
// On an error: null after the report, and *pErrorResult holds what replaces the arguments
// (check.m_nResult decides; nArgs arguments are named).
CPoly* ArrayElementSlot(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                        uint32_t nIndices, uint32_t nArgs, CPoly* pErrorResult);
// The element, or the error's result.
CPoly ArrayElementGet(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                      uint32_t nIndices);
// Stores pArgs[nIndices + 1] at the element; false after an error.
bool ArrayElementPut(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                     uint32_t nIndices);

// The handlers.
CPoly SimArrayCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayBuild(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimASize(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimAAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimALen(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimAMax(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayGet(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayGet2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayGet3(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayGet4(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayIndex(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayIndex2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayIndex3(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayIndex4(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayStore(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayStore2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayStore3(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayStore4(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArrayPut(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimArraySwap(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimACloneShallow(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimADel(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimADelete(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimAIns(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// nArgs 2, 3 or 4 (the handler of each AFill record).
CPoly SimAFill(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
CPoly SimATail(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// An element after the first that is no STRING: "Sysfunc 'Join':\n%s instead of STRING at [%u]",
// and the empty string.
CPoly SimJoin(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
