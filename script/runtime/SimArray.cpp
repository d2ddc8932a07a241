// Array literals, sizes, growth and element access.
#include "script/runtime/SimArray.h"

#include <cmath>
#include <cstring>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/StringHeader.h"

namespace {

// Result masks for the records below: the kinds of value a call hands back, always with
// kResultPrimitive set. kStoreResult is for the assignment forms, which leave no value.
constexpr uint32_t kAny = kResultPrimitive | kResultAnyType;
constexpr uint32_t kArrayResult = kResultPrimitive | kPolyArray;
constexpr uint32_t kIntResult = kResultPrimitive | kPolyInt;
constexpr uint32_t kStoreResult = kResultPrimitive | kResultNoValue;

// A position is an INT or a REAL, which is rounded (IndexOf). The non-checking "[]" records show
// INT indices in their signatures, as the general tables list them: the a[i] syntax they serve is
// not type-checked by the compiler, and a REAL is taken at run time all the same.
constexpr uint32_t kPos = kPolyNumber;
// One table serves one to four indices: a record takes only as many masks as its count says, so
// ArrayGet with two indices uses the first three, the array and two positions.
constexpr uint32_t kIndexMasks[] = {kPolyArray, kPos, kPos, kPos, kPos};
constexpr uint32_t kRawIndexMasks[] = {kPolyArray, kPolyInt, kPolyInt, kPolyInt, kPolyInt};
// The stores need a table for each number of indices, because the mask for the stored value has to
// follow the last position: at place 2 with one index, at place 5 with four.
constexpr uint32_t kStoreMasks1[] = {kPolyArray, kPos, kPolyMaskAny};
constexpr uint32_t kStoreMasks2[] = {kPolyArray, kPos, kPos, kPolyMaskAny};
constexpr uint32_t kStoreMasks3[] = {kPolyArray, kPos, kPos, kPos, kPolyMaskAny};
constexpr uint32_t kStoreMasks4[] = {kPolyArray, kPos, kPos, kPos, kPos, kPolyMaskAny};
constexpr uint32_t kNumberMasks[] = {kPolyNumber};
constexpr uint32_t kArrayNumberMasks[] = {kPolyArray, kPolyNumber};
constexpr uint32_t kArrayAnyMasks[] = {kPolyArray, kPolyMaskAny};
// ALen and AMax also take NIL, which they treat like an empty array.
constexpr uint32_t kArrayOrNilMasks[] = {kPolyArray | kPolyMaskNil};
constexpr uint32_t kAnyMasks[] = {kPolyMaskAny};
constexpr uint32_t kArrayMasks[] = {kPolyArray};
constexpr uint32_t kFillMasks[] = {kPolyArray, kPolyMaskAny, kPolyNumber, kPolyNumber};
constexpr uint32_t kJoinMasks[] = {kPolyArray, kPolyMaskAny};
constexpr uint32_t kStringResult = kResultPrimitive | kPolyString;

constexpr const char kIndexHelp[] =
    "(array, nOffset, [j, k, l]) element <nOffset> of <array>, non checking\n"
    "see ArrayGet(), ArrayPut()";
constexpr const char kGetHelp[] =
    "(array, nOffset, [j, k, l]) element <nOffset> of <array>, checking\n"
    "see ArrayPut(), ALen(), []";
constexpr const char kStoreHelp[] =
    "(array, nOffset, [j, k, l], x) store <x> as element <nOffset> of <array>\n"
    "see ArrayPut(), ArraySwap()";

// A REAL index is rounded to nearest, ties to even; beyond 32 bits it is far outside any array.
bool IndexOf(const CPoly& value, int32_t& nIndex) {
    // An INT is taken as it stands, negative values included; the range is left to the callers.
    // Any type but INT and REAL gives false and leaves nIndex unwritten.
    if (value.m_nTag == kPolyInt) {
        nIndex = value.IntValue();
        return true;
    }
    if (value.m_nTag != kPolyReal) return false;
    double d = std::nearbyint(value.RealValue());
    // The range is tested before the cast, since converting a double that does not fit is
    // undefined in C++. NaN fails both comparisons and ends as INT32_MIN too. Examples: 2.5 gives
    // 2, 3.5 gives 4, 1e10 gives INT32_MIN, which as an unsigned index is 2147483648.
    nIndex = d >= -2147483648.0 && d <= 2147483647.0 ? int32_t(d) : INT32_MIN;
    return true;
}

// The value must already be known to be an array. One without a head counts as empty, so a bound
// check against this count fails before anyone follows the null head.
uint32_t CountOf(const CPoly& array) {
    const ArrayHead* pHead = array.Head();
    return pHead ? pHead->m_nCount : 0;
}

// A size argument: INT, or a REAL rounded.
bool SizeOf(const CPoly& value, int64_t& nSize) {
    // It shares the rounding of IndexOf, so a REAL beyond 32 bits arrives as INT32_MIN and the
    // callers see a negative size: ArrayCreate(1e10) gives an empty array, while ASize with 1e10
    // ends the script call.
    int32_t n;
    if (!IndexOf(value, n)) return false;
    nSize = n;
    return true;
}

// Growth to a capacity the machine cannot hold ends the script call.
[[noreturn]] void RefuseGrowth() { RaiseAppCppException(__FILE__, __LINE__); }

}  // namespace

// Entry n - 1 describes the form with n indices, here and in the next two tables; the number in
// each entry counts the array, the indices and, for stores, the value.
const CArgCheck kArrayGetArgCheck[kArrayMaxIndices] = {
    {"ArrayGet", kGetHelp, kIndexMasks, 2, kAny},
    {"ArrayGet", kGetHelp, kIndexMasks, 3, kAny},
    {"ArrayGet", kGetHelp, kIndexMasks, 4, kAny},
    {"ArrayGet", kGetHelp, kIndexMasks, 5, kAny},
};
const CArgCheck kArrayIndexArgCheck[kArrayMaxIndices] = {
    {"[]", kIndexHelp, kRawIndexMasks, 2, kAny},
    {"[][]", kIndexHelp, kRawIndexMasks, 3, kAny},
    {"[][][]", kIndexHelp, kRawIndexMasks, 4, kAny},
    {"[][][][]", kIndexHelp, kRawIndexMasks, 5, kAny},
};
const CArgCheck kArrayStoreArgCheck[kArrayMaxIndices] = {
    {"[]:=", kStoreHelp, kStoreMasks1, 3, kStoreResult},
    {"[][]:=", kStoreHelp, kStoreMasks2, 4, kStoreResult},
    {"[][][]:=", kStoreHelp, kStoreMasks3, 5, kStoreResult},
    {"[][][][]:=", kStoreHelp, kStoreMasks4, 6, kStoreResult},
};
const CArgCheck kArrayPutArgCheck = {
    "ArrayPut",
    "(array, nOffset, x) <x> stored as element <nOffset> of <array>\nsee ArraySwap(), ArrayGet()",
    kStoreMasks1, 3, kAny};
const CArgCheck kArraySwapArgCheck = {
    "ArraySwap",
    "(array, nOffset, x) element <nOffset> of <array> replaced by <x>\nsee ArrayPut(), "
    "ArrayGet()",
    kStoreMasks1, 3, kAny};
const CArgCheck kArrayBuildArgCheck = {
    "ArrayBuild", "() new empty array\nsee ArrayCreate(), AAdd()", nullptr, 0, kArrayResult};
// A single mask covers arguments of any type; kResultVariadic marks the list as open-ended.
const CArgCheck kArrayBuildNArgCheck = {
    "ArrayBuild", "(x1, ...) new array of the arguments\nsee ArrayCreate(), AAdd()", kAnyMasks, 1,
    kArrayResult | kResultVariadic};
const CArgCheck kArrayCreateArgCheck = {
    "ArrayCreate", "(nSize) new array of <nSize> NIL elements\nsee ArrayBuild(), ASize(), AFill()",
    kNumberMasks, 1, kArrayResult};
const CArgCheck kASizeArgCheck = {
    "ASize",
    "(array, nNewSize) <array> with <nNewSize> elements, new ones NIL\nsee ALen(), ArrayCreate()",
    kArrayNumberMasks, 2, kArrayResult};
const CArgCheck kAAddArgCheck = {
    "AAdd", "(array, x) <x> appended to <array>\nsee ASize(), ADelete()", kArrayAnyMasks, 2, kAny};
const CArgCheck kALenArgCheck = {"ALen",
                                 "(array) number of elements of <array>\nsee AMax(), ASize()",
                                 kArrayOrNilMasks, 1, kIntResult};
const CArgCheck kAMaxArgCheck = {
    "AMax", "(array) index of the last element of <array>\nsee ALen(), ASize()", kArrayOrNilMasks,
    1, kIntResult};

const CArgCheck kACloneShallowArgCheck = {
    "ACloneShallow", "(array) new array with the elements of <array>\nsee ArrayCreate(), AFill()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kADelArgCheck = {
    "ADel", "(array, nOffset) element <nOffset> removed, NIL appended\nsee ADelete(), AIns()",
    kArrayNumberMasks, 2, kArrayResult};
const CArgCheck kADeleteArgCheck = {
    "ADelete", "(array, nOffset) element <nOffset> removed, one element less\nsee ADel(), AIns()",
    kArrayNumberMasks, 2, kArrayResult};
const CArgCheck kAInsArgCheck = {
    "AIns", "(array, nOffset) NIL inserted at <nOffset>, the last element lost\nsee ADel(), AAdd()",
    kArrayNumberMasks, 2, kArrayResult};
// Indexed by the argument count less 2, as SimAFill does: two, three or four arguments.
const CArgCheck kAFillArgCheck[3] = {
    {"AFill", "(array, x, [nOffset, [nCount]]) elements of <array> set to <x>\nsee ArrayCreate()",
     kFillMasks, 2, kArrayResult},
    {"AFill", "(array, x, [nOffset, [nCount]]) elements of <array> set to <x>\nsee ArrayCreate()",
     kFillMasks, 3, kArrayResult},
    {"AFill", "(array, x, [nOffset, [nCount]]) elements of <array> set to <x>\nsee ArrayCreate()",
     kFillMasks, 4, kArrayResult},
};
const CArgCheck kATailArgCheck = {
    "ATail", "(array) the last element of <array>\nsee AMax(), ALen()", kArrayMasks, 1, kAny};
const CArgCheck kJoinArgCheck = {
    "Join", "(arrString, [sSep]) the strings of <arrString> joined by <sSep> or ','\nsee AAdd()",
    kJoinMasks, 2, kStringResult};

// Makes an array with places but no elements. The count is set to 0 explicitly, since
// ArrayBuildFrom and SimArrayCreate rely on the allocator to leave it at the requested size.
CPoly NewArray(RuntimeThread& thread, uint32_t nCapacity) {
    ArrayHead* pHead = DynAllocArray(thread, nCapacity);
    pHead->m_nCount = 0;
    return CPoly::Array(pHead);
}

// pValues must lie where the collector updates it, such as the argument stack, because it is read
// only after the allocation. An empty literal gets kArrayBuildCapacity places with count 0; any
// other is full, so the first AAdd to it has to grow.
CPoly ArrayBuildFrom(RuntimeThread& thread, const CPoly* pValues, uint32_t n) {
    if (n == 0) return NewArray(thread, kArrayBuildCapacity);
    ArrayHead* pHead = DynAllocArray(thread, n);
    // The allocation may have moved what the values refer to: they are read now.
    std::memcpy(static_cast<void*>(pHead->m_pElements), pValues, size_t(n) * kValueSize);
    // A built array is full: its capacity is its count (the block's spare places go unused).
    pHead->m_nCapacity = n;
    return CPoly::Array(pHead);
}

// Replaces the element store but keeps the head, so every value that refers to this array sees the
// larger store. The array must have a head, nCapacity must not be below its count, and pArray must
// be a slot the collector updates. The count stays as it is, and the places above it are left for
// the caller to fill.
void ArrayGrow(RuntimeThread& thread, CPoly* pArray, uint64_t nCapacity) {
    // Tested on the full 64-bit value, before the cast to 32 bits below could cut a huge capacity
    // down to a small one.
    if (nCapacity >= kArrayCapacityLimit) RefuseGrowth();
    CPoly* pStore = DynAllocValues(thread, uint32_t(nCapacity) * kValueSize);
    // The head is fetched after the allocation, which may collect and move it.
    ArrayHead* pHead = pArray->Head();
    std::memcpy(static_cast<void*>(pStore), pHead->m_pElements,
                size_t(pHead->m_nCount) * kValueSize);
    pHead->m_pElements = pStore;
    pHead->m_nCapacity = uint32_t(nCapacity);
}

// The common path of all element reads and writes. It returns a pointer to the addressed place, or
// null with *pErrorResult holding what the error report gave back. pArgs holds the array, then
// nIndices positions, then the value for stores; nIndices runs from 1 to kArrayMaxIndices. The
// pointer leads into the element store, so it must be used before anything allocates or grows the
// array.
CPoly* ArrayElementSlot(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                        uint32_t nIndices, uint32_t nArgs, CPoly* pErrorResult) {
    bool bTypes = pArgs[0].m_nTag == kPolyArray;
    int32_t aIndex[kArrayMaxIndices];
    // All positions are converted before any element is touched, so a wrong type in a later index
    // is reported even when an earlier index is out of bounds.
    for (uint32_t k = 0; k < nIndices; ++k)
        if (!IndexOf(pArgs[1 + k], aIndex[k])) bTypes = false;
    if (!bTypes) {
        // The culprit is searched with positions as numbers: a REAL index is no error, whatever
        // the record shows.
        uint32_t aMasks[kArrayMaxIndices + 2];
        // For a store with two indices (nIndices 2, nArgs 4) this gives array, number, number,
        // any.
        for (uint32_t i = 0; i < nArgs && i < kArrayMaxIndices + 2; ++i)
            aMasks[i] = i == 0 ? kPolyArray : i <= nIndices ? kPolyNumber : kPolyMaskAny;
        // A local copy keeps the name, help text and result type of the record and changes only
        // the masks, so the shared constant record stays untouched.
        CArgCheck numbers = check;
        numbers.m_pMasks = aMasks;
        numbers.m_nMasks = nArgs < kArrayMaxIndices + 2 ? nArgs : kArrayMaxIndices + 2;
        *pErrorResult = ArgErrorExit(thread, numbers, pArgs, nArgs);
        return nullptr;
    }
    CPoly array = pArgs[0];
    // One level for each index. For a[2][0] the first pass checks 2 against the outer count, finds
    // an array there and steps into it; the second pass checks 0 against the inner count and
    // returns that place.
    for (uint32_t k = 0;; ++k) {
        uint32_t nCount = CountOf(array);
        // The unsigned comparison catches negative indices as well: -1 becomes 4294967295. An
        // array without a head has count 0 and stops here, so the head below is never null.
        if (uint32_t(aIndex[k]) >= nCount) {
            *pErrorResult = ArrayBoundErrorExit(thread, check, array, aIndex[k], nCount);
            return nullptr;
        }
        CPoly* pElement = &array.Head()->m_pElements[aIndex[k]];
        if (k + 1 == nIndices) return pElement;
        // More indices follow, so this element has to be an array itself; the report gets its
        // actual type and the index where the descent stopped.
        if (pElement->m_nTag != kPolyArray) {
            *pErrorResult =
                ArrayNestErrorExit(thread, check, pElement->m_nTag, uint32_t(aIndex[k]));
            return nullptr;
        }
        PolyCopy(array, *pElement);
    }
}

CPoly ArrayElementGet(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                      uint32_t nIndices) {
    CPoly result;
    // The argument count is one more than the indices, for the array itself; result is filled only
    // when no place was found.
    CPoly* pElement = ArrayElementSlot(thread, check, pArgs, nIndices, nIndices + 1, &result);
    return pElement ? *pElement : result;
}

// The value to store follows the last index, at pArgs[nIndices + 1]. On an error nothing is
// written and the result is false, the error's own value being dropped.
bool ArrayElementPut(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                     uint32_t nIndices) {
    CPoly result;
    CPoly* pElement = ArrayElementSlot(thread, check, pArgs, nIndices, nIndices + 2, &result);
    if (!pElement) return false;
    PolyCopy(*pElement, pArgs[nIndices + 1]);
    return true;
}

// The element count is the one the allocator sets for the requested size. A size of the wrong type
// is reported, but a negative or too large one is not.
CPoly SimArrayCreate(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int64_t nSize;
    if (!SizeOf(pArgs[0], nSize)) return ArgErrorExit(thread, kArrayCreateArgCheck, pArgs, 1);
    // Refused sizes give an empty array without places.
    if (nSize < 0 || nSize >= kArrayCapacityLimit) return NewArray(thread, 0);
    return CPoly::Array(DynAllocArray(thread, uint32_t(nSize)));
}

CPoly SimArrayBuild(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    return ArrayBuildFrom(thread, pArgs, nArgs);
}

// Resizes in place and returns the same array. Shrinking lowers only the count and keeps the store
// and its capacity; growing beyond the capacity goes through ArrayGrow, which may move the head,
// so it is read again from pArgs[0].
CPoly SimASize(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    int64_t nSize;
    if (pArgs[0].m_nTag != kPolyArray || !SizeOf(pArgs[1], nSize))
        return ArgErrorExit(thread, kASizeArgCheck, pArgs, 2);
    // Unlike ArrayCreate, a negative size ends the script call here. An array without a head is
    // returned unchanged by the next line, as there is nothing to resize.
    if (nSize < 0) RefuseGrowth();
    if (!pArgs[0].Head()) return pArgs[0];
    if (uint64_t(nSize) > pArgs[0].Head()->m_nCapacity)
        ArrayGrow(thread, &pArgs[0], ArraySizeCapacity(uint64_t(nSize)));
    ArrayHead* pHead = pArgs[0].Head();
    // Places above the old count can still hold values from before a shrink, so they must be
    // cleared: [1, 2, 3] sized to 1 and back to 3 gives [1, NIL, NIL]. When shrinking, the loop
    // does nothing.
    for (uint32_t i = pHead->m_nCount; i < uint32_t(nSize); ++i) pHead->m_pElements[i] = CPoly{};
    pHead->m_nCount = uint32_t(nSize);
    return pArgs[0];
}

// The result is the appended value, not the array. An array without a head is reported as an
// argument error, since there is no head to hang a store on.
CPoly SimAAdd(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray || !pArgs[0].Head())
        return ArgErrorExit(thread, kAAddArgCheck, pArgs, 2);
    const ArrayHead* pHead = pArgs[0].Head();
    if (pHead->m_nCount >= pHead->m_nCapacity)
        ArrayGrow(thread, &pArgs[0], ArrayAppendCapacity(pHead->m_nCount));
    // Head and value are both read from the argument slots after the possible growth, because
    // growing may collect and move what they refer to.
    ArrayHead* pGrown = pArgs[0].Head();
    pGrown->m_pElements[pGrown->m_nCount++] = pArgs[1];
    return pArgs[1];
}

CPoly SimALen(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag == kPolyNil) return CPoly::Int(0);
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kALenArgCheck, pArgs, 1);
    return CPoly::Int(int32_t(CountOf(pArgs[0])));
}

// The last index is the count less 1, so NIL and an empty array both give -1, and a loop from 0 to
// AMax does not run for them.
CPoly SimAMax(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag == kPolyNil) return CPoly::Int(-1);
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kAMaxArgCheck, pArgs, 1);
    return CPoly::Int(int32_t(CountOf(pArgs[0])) - 1);
}

// This and the wrappers below only pair a record with its number of indices: record n - 1 goes
// with n. A mismatch would make the reports show the wrong signature.
CPoly SimArrayGet(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayGetArgCheck[0], pArgs, 1);
}
CPoly SimArrayGet2(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayGetArgCheck[1], pArgs, 2);
}
CPoly SimArrayGet3(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayGetArgCheck[2], pArgs, 3);
}
CPoly SimArrayGet4(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayGetArgCheck[3], pArgs, 4);
}
// The unchecked forms check as well: an index past the end would read outside the array.
CPoly SimArrayIndex(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayIndexArgCheck[0], pArgs, 1);
}
CPoly SimArrayIndex2(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayIndexArgCheck[1], pArgs, 2);
}
CPoly SimArrayIndex3(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayIndexArgCheck[2], pArgs, 3);
}
CPoly SimArrayIndex4(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return ArrayElementGet(thread, kArrayIndexArgCheck[3], pArgs, 4);
}
// The store forms yield no value, so the outcome of ArrayElementPut is ignored; an error has been
// reported by then and the array is unchanged.
CPoly SimArrayStore(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    ArrayElementPut(thread, kArrayStoreArgCheck[0], pArgs, 1);
    return {};
}
CPoly SimArrayStore2(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    ArrayElementPut(thread, kArrayStoreArgCheck[1], pArgs, 2);
    return {};
}
CPoly SimArrayStore3(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    ArrayElementPut(thread, kArrayStoreArgCheck[2], pArgs, 3);
    return {};
}
CPoly SimArrayStore4(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    ArrayElementPut(thread, kArrayStoreArgCheck[3], pArgs, 4);
    return {};
}

// Returns the value just stored, or the error's result if the place could not be found.
CPoly SimArrayPut(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly result;
    CPoly* pElement = ArrayElementSlot(thread, kArrayPutArgCheck, pArgs, 1, 3, &result);
    if (!pElement) return result;
    PolyCopy(*pElement, pArgs[2]);
    return pArgs[2];
}

CPoly SimArraySwap(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    CPoly result;
    CPoly* pElement = ArrayElementSlot(thread, kArraySwapArgCheck, pArgs, 1, 3, &result);
    if (!pElement) return result;
    // The old element must be saved before the slot is overwritten, as it is the result.
    CPoly old;
    PolyCopy(old, *pElement);
    PolyCopy(*pElement, pArgs[2]);
    return old;
}

namespace {

// The offset argument of ADel, ADelete and AIns inside the array, or false.
bool OffsetIn(const CPoly& array, const CPoly& offset, uint32_t& nOffset) {
    int32_t n;
    // A negative offset turns into a large unsigned number and fails the same comparison as one
    // past the end.
    if (!IndexOf(offset, n) || uint32_t(n) >= CountOf(array)) return false;
    nOffset = uint32_t(n);
    return true;
}

// Tests types only. The callers report a wrong type as an argument error, but take a well-typed
// offset outside the array as a request to change nothing.
bool ArrayAndNumber(const CPoly* pArgs) {
    int32_t n;
    return pArgs[0].m_nTag == kPolyArray && IndexOf(pArgs[1], n);
}

// Moves the elements after nOffset one place down over it; the last place keeps its value.
ArrayHead* ShiftDown(const CPoly& array, uint32_t nOffset) {
    // nOffset must be below the count, as OffsetIn ensures; otherwise the length below would wrap
    // around. The ranges overlap, hence memmove. Offset 1 in [a, b, c, d] moves two elements and
    // leaves [a, c, d, d], and the caller deals with the doubled last place.
    ArrayHead* pHead = array.Head();
    CPoly* p = pHead->m_pElements;
    std::memmove(static_cast<void*>(p + nOffset), p + nOffset + 1,
                 size_t(pHead->m_nCount - nOffset - 1) * kValueSize);
    return pHead;
}

}  // namespace

// The copy gets its own store of the source's capacity, not just its count, so it keeps the same
// room to grow. The values are copied as they are, so nested arrays are shared with the source.
CPoly SimACloneShallow(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray)
        return ArgErrorExit(thread, kACloneShallowArgCheck, pArgs, 1);
    const ArrayHead* pSource = pArgs[0].Head();
    uint32_t nCapacity = pSource ? pSource->m_nCapacity : 0;
    ArrayHead* pHead = DynAllocArray(thread, nCapacity);
    pSource = pArgs[0].Head();  // the allocation may have moved it
    pHead->m_nCount = 0;
    if (pSource) {
        pHead->m_nCount = pSource->m_nCount;
        std::memcpy(static_cast<void*>(pHead->m_pElements), pSource->m_pElements,
                    size_t(pSource->m_nCount) * kValueSize);
    }
    return CPoly::Array(pHead);
}

CPoly SimADel(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArrayAndNumber(pArgs)) return ArgErrorExit(thread, kADelArgCheck, pArgs, 2);
    uint32_t nOffset;
    if (!OffsetIn(pArgs[0], pArgs[1], nOffset)) return pArgs[0];
    ArrayHead* pHead = ShiftDown(pArgs[0], nOffset);
    // Clears the duplicate that ShiftDown leaves at the end; the count stays the same, so [a, b,
    // c, d] without offset 1 becomes [a, c, d, NIL].
    pHead->m_pElements[pHead->m_nCount - 1] = CPoly{};
    return pArgs[0];
}

CPoly SimADelete(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArrayAndNumber(pArgs)) return ArgErrorExit(thread, kADeleteArgCheck, pArgs, 2);
    uint32_t nOffset;
    if (!OffsetIn(pArgs[0], pArgs[1], nOffset)) return pArgs[0];
    // Dropping the count hides the duplicate last place: [a, b, c, d] without offset 1 becomes [a,
    // c, d]. The capacity is kept for later appends.
    --ShiftDown(pArgs[0], nOffset)->m_nCount;
    return pArgs[0];
}

CPoly SimAIns(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (!ArrayAndNumber(pArgs)) return ArgErrorExit(thread, kAInsArgCheck, pArgs, 2);
    uint32_t nOffset;
    if (!OffsetIn(pArgs[0], pArgs[1], nOffset)) return pArgs[0];
    ArrayHead* pHead = pArgs[0].Head();
    CPoly* p = pHead->m_pElements;
    // The length leaves out the last element, so nothing is written past the count: NIL inserted
    // at 1 in [a, b, c, d] gives [a, NIL, b, c].
    std::memmove(static_cast<void*>(p + nOffset + 1), p + nOffset,
                 size_t(pHead->m_nCount - nOffset - 1) * kValueSize);
    p[nOffset] = CPoly{};
    return pArgs[0];
}

CPoly SimAFill(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    if (nArgs < 2) nArgs = 2;
    if (nArgs > 4) nArgs = 4;
    const CArgCheck& check = kAFillArgCheck[nArgs - 2];
    // The defaults for omitted arguments: start at element 0 and fill to the end.
    int32_t nOffset = 0, nCount = -1;
    if (pArgs[0].m_nTag != kPolyArray || (nArgs > 2 && !IndexOf(pArgs[2], nOffset)) ||
        (nArgs > 3 && !IndexOf(pArgs[3], nCount)))
        return ArgErrorExit(thread, check, pArgs, nArgs);
    uint32_t nSize = CountOf(pArgs[0]);
    // A negative offset counts from the end: with 5 elements, -2 starts at 3. The sum is done in
    // 64 bits, so an offset still before the start shows up as negative and leaves the array
    // unchanged.
    int64_t nFrom = nOffset < 0 ? int64_t(nSize) + nOffset : nOffset;
    if (nFrom < 0 || nFrom >= int64_t(nSize)) return pArgs[0];
    // The count compares unsigned: a negative one fills to the end.
    uint32_t nFill = nSize - uint32_t(nFrom);
    // With 5 elements and offset 1, four places remain: a count of 2 fills two, a count of 9 or -1
    // fills all four, and 0 fills none.
    if (uint32_t(nCount) < nFill) nFill = uint32_t(nCount);
    CPoly* p = pArgs[0].Head()->m_pElements + nFrom;
    for (uint32_t i = 0; i < nFill; ++i) p[i] = pArgs[1];
    return pArgs[0];
}

CPoly SimATail(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kATailArgCheck, pArgs, 1);
    uint32_t nCount = CountOf(pArgs[0]);
    // An empty array has no last element and gives NIL without an error.
    return nCount ? pArgs[0].Head()->m_pElements[nCount - 1] : CPoly{};
}

// Works in two passes: the first checks every element and adds up the lengths, the second copies
// into a string of exactly that size. Only element 0 is checked up front, as an argument error; a
// wrong type further on gets a message with its index.
CPoly SimJoin(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs) {
    uint32_t nCount = pArgs[0].m_nTag == kPolyArray ? CountOf(pArgs[0]) : 0;
    if (pArgs[0].m_nTag != kPolyArray ||
        (nCount && pArgs[0].Head()->m_pElements[0].m_nTag != kPolyString)) {
        // Element 0 stands for the strings.
        CPoly shown[2] = {nCount ? pArgs[0].Head()->m_pElements[0] : pArgs[0],
                          nArgs > 1 ? pArgs[1] : CPoly{}};
        const uint32_t aMasks[] = {kPolyString, kPolyMaskAny};
        CArgCheck check = kJoinArgCheck;
        // For an array whose first element is no string, the report shows that element against a
        // STRING mask; for an argument that is no array at all, it shows the argument against the
        // usual record.
        if (pArgs[0].m_nTag == kPolyArray)
            check.m_pMasks = aMasks;
        else
            shown[0] = pArgs[0];
        return ArgErrorExit(thread, check, shown, nArgs > 1 ? 2 : 1);
    }
    if (nCount == 0) return CPoly::String(EmptyString(), 0);
    const CPoly* pElements = pArgs[0].Head()->m_pElements;
    // A single string is returned as it is, without a copy; the separator plays no part.
    if (nCount == 1) return pElements[0];
    // A separator that is missing or not a STRING is replaced by a comma, which is why its length
    // is 1 below.
    bool bSep = nArgs > 1 && pArgs[1].m_nTag == kPolyString;
    uint64_t nSep = bSep ? pArgs[1].Length() : 1;
    // Separators stand only between elements: "ab" and "c" with the default need 1 * (2 - 1) + 2 +
    // 1 = 4 characters. The sum is kept in 64 bits so that it can be compared with the 32-bit
    // string limit before it is narrowed.
    uint64_t nTotal = nSep * (nCount - 1);
    for (uint32_t i = 0; i < nCount; ++i) {
        if (pElements[i].m_nTag != kPolyString) {
            char text[256];
            BufPrintFN(text, sizeof text, "Sysfunc 'Join':\n%s instead of STRING at [%u]",
                       PolyTypeName(pElements[i].m_nTag), i);
            // Sets the error location to the current frame and cell before the report is made.
            thread.m_pErrFrame = thread.m_pCurFrame;
            thread.m_pErrCell = thread.m_pCurCell;
            ScriptPort()->RunTimeError(text);
            return CPoly::String(EmptyString(), 0);
        }
        nTotal += pElements[i].Length();
    }
    if (nTotal > uint64_t(INT32_MAX)) OutOfDynamicMemory(thread, 0, uintptr_t(nTotal), 0);
    if (nTotal == 0) return CPoly::String(EmptyString(), 0);
    char* pOut = DynAllocString(thread, int32_t(nTotal));
    // The allocation may have moved the strings: everything is read again.
    pElements = pArgs[0].Head()->m_pElements;
    // The separator may be a heap string too, so its characters are fetched only now, after the
    // allocation.
    const char* pSep = bSep ? pArgs[1].Chars() : ",";
    char* q = pOut;
    for (uint32_t i = 0; i < nCount; ++i) {
        if (i) {
            std::memcpy(q, pSep, nSep);
            q += nSep;
        }
        std::memcpy(q, pElements[i].Chars(), pElements[i].Length());
        q += pElements[i].Length();
    }
    return CPoly::String(pOut, uint32_t(nTotal));
}
