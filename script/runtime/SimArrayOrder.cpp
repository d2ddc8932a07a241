// Array sorts, duplicate removal, scanning, shuffling and random choice.
#include "script/runtime/SimArrayOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/math/Numeric.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/SimSpecial.h"

namespace {

// Orders, thins out, searches, shuffles and maps the elements of a script array, and draws random
// ones. The array handlers check the tag of pArgs[0] first and then work on the live element store
// through ElementsOf, so sorting and shuffling change the caller's array and return that same
// array. Calling a routine per element exists twice behind one gate, EvalCode: EvalNative loops
// and calls the routine itself, while AEvalStart and AEvalContinue do one element per step and
// keep their progress in script stack slots. Those two must agree on the slot layout.
constexpr uint32_t kArrayResult = kResultPrimitive | kPolyArray;
constexpr uint32_t kIntResult = kResultPrimitive | kPolyInt;
constexpr uint32_t kAnyResult = kResultPrimitive | kResultAnyType;
// One mask per argument position, so the length of each table matches the argument count in the
// records that use it.
constexpr uint32_t kArrayMasks[] = {kPolyArray};
constexpr uint32_t kArrayAnyMasks[] = {kPolyArray, kPolyMaskAny};
constexpr uint32_t kAnyMasks[] = {kPolyMaskAny};

constexpr const char kShakeHelp[] =
    "(array) <array> with its elements in random order\nsee ARandom(), ASortInt()";

using Comparator = int (*)(const CPoly&, const CPoly&);

// The elements in use, or an empty span for an array without a store.
std::span<CPoly> ElementsOf(const CPoly& array) {
    // The span covers m_nCount elements, not the capacity. It points straight into the store, so
    // take it again after anything that can run script code or change the array.
    ArrayHead* pHead = array.Head();
    if (!pHead || !pHead->m_pElements) return {};
    return {pHead->m_pElements, pHead->m_nCount};
}

// In place, without allocating. The comparators are strict weak orders: elements of other types
// order by tag and compare equal among themselves.
CPoly SortArray(RuntimeThread& thread, const CArgCheck& check, CPoly* pArgs, Comparator compare) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, check, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    // std::sort is not stable: elements that compare equal, such as two strings differing only in
    // case under ASortStri, may end in either order.
    if (elements.size() > 1)
        std::sort(elements.begin(), elements.end(),
                  [compare](const CPoly& a, const CPoly& b) { return compare(a, b) < 0; });
    return pArgs[0];
}

// After the sort: NIL elements and all but the first of every run of equal elements of the sort's
// type go; the survivors move to the front unchanged (their own tags) and the count falls.
CPoly SortArrayUnique(RuntimeThread& thread, const CArgCheck& check, CPoly* pArgs,
                      Comparator compare, uint32_t nTag) {
    CPoly array = SortArray(thread, check, pArgs, compare);
    // SortArray hands back the argument error's result when pArgs[0] is no ARRAY; that passes
    // through untouched.
    if (array.m_nTag != kPolyArray) return array;
    std::span<CPoly> elements = ElementsOf(array);
    // nKept never passes the element being read, so writing survivors into the same store is
    // sound. Example for ASortIntUnique: sorted 1, 1, 3, 3 keeps 1, skips 1, moves 3 to index 1,
    // skips 3; nKept ends at 2.
    uint32_t nKept = 0;
    for (const CPoly& element : elements) {
        if (element.m_nTag == kPolyNil) continue;
        // Both tags are tested because the comparator calls elements of other types equal among
        // themselves. Without the test, two different strings in an ASortIntUnique array would
        // collapse into one.
        if (nKept && element.m_nTag == nTag && elements[nKept - 1].m_nTag == nTag &&
            compare(elements[nKept - 1], element) == 0)
            continue;
        elements[nKept++] = element;
    }
    // The span still has the old length here, so the places between the new and old count are
    // cleared to NIL before the count falls. In the example above these are indexes 2 and 3.
    for (uint32_t i = nKept; i < elements.size(); ++i) elements[i] = CPoly{};
    // An array without a store gives an empty span and may have no head, hence the guard.
    if (!elements.empty()) array.Head()->m_nCount = nKept;
    return array;
}

// Unlike ==, this finds a NaN with the same bits and tells 0.0 from -0.0.
bool SameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

// NextRandom modulo count, for a count of at least one.
uint32_t DrawIndex(uint32_t nCount) { return NextRandom() % nCount; }

}  // namespace

const CArgCheck kASortIntArgCheck = {
    "ASortInt",
    "(array) <array> sorted ascending by its integers\nsee ASortIntUnique(), ASortStr()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kASortIntUniqueArgCheck = {
    "ASortIntUnique",
    "(array) <array> sorted ascending by its integers, each value once\nsee ASortInt()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kASortStrArgCheck = {
    "ASortStr", "(array) <array> sorted ascending by its strings, case sensitive\nsee ASortStri()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kASortStriArgCheck = {
    "ASortStri",
    "(array) <array> sorted ascending by its strings, ignoring case\nsee ASortStriUnique(), "
    "ASortStr()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kASortStriUniqueArgCheck = {
    "ASortStriUnique",
    "(array) <array> sorted ascending by its strings ignoring case, each string once\nsee "
    "ASortStri()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kASortSymbolArgCheck = {
    "ASortSymbol",
    "(array) <array> sorted ascending by the names of its symbols, ignoring case\nsee ASortStri()",
    kArrayMasks, 1, kArrayResult};
const CArgCheck kAScanArgCheck = {
    "AScan", "(array, x) index of the first element of <array> equal to <x>, or -1\nsee ArrayGet()",
    kArrayAnyMasks, 2, kIntResult};
// AShake and ArrayShake share help text, masks and result; only the reported name differs.
const CArgCheck kAShakeArgCheck = {"AShake", kShakeHelp, kArrayMasks, 1, kArrayResult};
const CArgCheck kArrayShakeArgCheck = {"ArrayShake", kShakeHelp, kArrayMasks, 1, kArrayResult};
const CArgCheck kARandomIndexArgCheck = {
    "ARandomIndex", "(array) random index of <array>, or -1 for an empty array\nsee ARandom()",
    kArrayMasks, 1, kIntResult};
const CArgCheck kARandomArgCheck = {
    "ARandom",
    "(array) random element of <array>, or NIL for an empty array\nsee ARandomIndex(), "
    "PRandom()",
    kArrayMasks, 1, kAnyResult};
const CArgCheck kPRandomArgCheck = {
    "PRandom", "(x1, ...) one of the arguments chosen at random\nsee ARandom(), Random()",
    kAnyMasks, 1, kAnyResult | kResultVariadic};

CPoly SimASortInt(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArray(thread, kASortIntArgCheck, pArgs, CompareInts);
}
CPoly SimASortIntUnique(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArrayUnique(thread, kASortIntUniqueArgCheck, pArgs, CompareInts, kPolyInt);
}
CPoly SimASortStr(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArray(thread, kASortStrArgCheck, pArgs, CompareStrings);
}
CPoly SimASortStri(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArray(thread, kASortStriArgCheck, pArgs, CompareStringsNoCase);
}
// Of strings that differ only in case, one survives, and which spelling that is depends on where
// the unstable sort put it.
CPoly SimASortStriUnique(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArrayUnique(thread, kASortStriUniqueArgCheck, pArgs, CompareStringsNoCase,
                           kPolyString);
}
CPoly SimASortSymbol(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArray(thread, kASortSymbolArgCheck, pArgs, CompareSymbolNames);
}

// The tag of x, the value searched for, picks the rule. INT and REAL can match each other; other
// types match only their own tag.
bool ScanMatches(const CPoly& element, const CPoly& x) {
    switch (x.m_nTag) {
        case kPolyInt:
            if (element.m_nTag == kPolyInt) return element.IntValue() == x.IntValue();
            // The INT widens to double exactly, so INT 3 matches REAL 3.0 but not 3.5.
            return element.m_nTag == kPolyReal && SameBits(element.RealValue(), x.IntValue());
        case kPolyReal: {
            // The range test must come before the cast, since converting an out-of-range double to
            // int32_t is undefined. A NaN fails the range test. 3.0 matches INT 3, while 3.5 fails
            // because 3.5 != 3.0.
            double d = x.RealValue();
            if (element.m_nTag == kPolyReal) return SameBits(element.RealValue(), d);
            // Only a whole REAL within the INT range equals an INT.
            return element.m_nTag == kPolyInt && d >= -2147483648.0 && d <= 2147483647.0 &&
                   d == double(int32_t(d)) && element.IntValue() == int32_t(d);
        }
        case kPolyString:
            // Equal lengths are required first, so memcmp stays inside both strings. The
            // comparison is bytewise and therefore case sensitive.
            return element.m_nTag == kPolyString && element.Length() == x.Length() &&
                   std::memcmp(element.Chars(), x.Chars(), x.Length()) == 0;
        case kPolyNil:
            return element.m_nTag == kPolyNil;
        case kPolyBool:
        case kPolySymbol:
        case kPolyColor:
            return element.m_nTag == x.m_nTag && element.Word() == x.Word();
        // Compared by the value's own word, without visiting elements: two separate arrays with
        // equal contents are not matched by content.
        case kPolyArray:
        case kPolyVector:
            return element.m_nTag == x.m_nTag && element.m_nWord1 == x.m_nWord1;
        default:
            return element.m_nTag == x.m_nTag && element.m_nWord1 == x.m_nWord1 &&
                   element.m_nWord2 == x.m_nWord2;
    }
}

CPoly SimAScan(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kAScanArgCheck, pArgs, 2);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    for (uint32_t i = 0; i < elements.size(); ++i)
        if (ScanMatches(elements[i], pArgs[1])) return CPoly::Int(int32_t(i));
    return CPoly::Int(-1);
}

CPoly SimAShake(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kAShakeArgCheck, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    if (elements.size() < 2) return pArgs[0];
    // Each place in turn swaps with a randomly drawn place, which may be itself.
    for (CPoly& element : elements)
        std::swap(element, elements[DrawIndex(uint32_t(elements.size()))]);
    return pArgs[0];
}

CPoly SimARandomIndex(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kARandomIndexArgCheck, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    // The empty case must be decided before DrawIndex, which would otherwise take a remainder by
    // zero.
    return CPoly::Int(elements.empty() ? -1 : int32_t(DrawIndex(uint32_t(elements.size()))));
}

CPoly SimARandom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kARandomArgCheck, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    return elements.empty() ? CPoly{} : elements[DrawIndex(uint32_t(elements.size()))];
}

CPoly SimPRandom(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    // No arguments gives NIL, again keeping zero away from DrawIndex; a single argument is
    // returned without using up a random number.
    if (nArgs == 0) return CPoly{};
    if (nArgs == 1) return pArgs[0];
    return pArgs[DrawIndex(nArgs)];
}

namespace {

constexpr uint32_t kEvalMasks[] = {kPolyArray, kPolyPointer};

const CArgCheck& EvalCheck(bool bStore) { return bStore ? kAEvalAArgCheck : kAEvalArgCheck; }

// Without a registered hook the count is 0, so EvalCode reports the routine and calls nothing.
uint32_t ParamCountOf(const CCell* pCode) {
    const CRoutineHooks& hooks = sim::RoutineHooks();
    return hooks.m_fnParamCount ? hooks.m_fnParamCount(pCode) : 0;
}

// The code to call for every element, or null with *pResult set: an argument error's result,
// or the array itself when nothing is to be called (no element, no code, a routine not of one
// parameter, which is reported).
const CCell* EvalCode(RuntimeThread& thread, const CPoly* pArgs, bool bStore, CPoly* pResult) {
    const CArgCheck& check = EvalCheck(bStore);
    if (pArgs[0].m_nTag != kPolyArray || pArgs[1].m_nTag != kPolyPointer) {
        *pResult = ArgErrorExit(thread, check, pArgs, 2);
        return nullptr;
    }
    if (pArgs[1].PtrClass() != kAtomCodeHandle) {
        *pResult = PtrClassErrorExit(thread, check, pArgs[1], 2, kAtomCodeHandle);
        return nullptr;
    }
    *pResult = pArgs[0];
    // Emptiness is tested before the routine is looked at, so an empty array comes back without a
    // report even if the routine takes the wrong number of parameters.
    if (ElementsOf(pArgs[0]).empty()) return nullptr;
    const CCell* pCode = CodeHandleCode(pArgs[1]);
    if (!pCode) return nullptr;
    if (ParamCountOf(pCode) != 1) {
        char text[64];
        BufPrintFN(text, sizeof text, "Function for %s() must have 1 argument", check.m_pszName);
        thread.m_pErrFrame = thread.m_pCurFrame;
        thread.m_pErrCell = thread.m_pCurCell;
        ScriptPort()->RunTimeError(text);
        return nullptr;
    }
    return pCode;
}

// Element i, or NIL when the routine has shortened the array below it.
CPoly ElementOrNil(const CPoly& array, uint32_t i) {
    std::span<CPoly> elements = ElementsOf(array);
    return i < elements.size() ? elements[i] : CPoly{};
}

// Drops the value when the routine has shortened the array to i elements or fewer.
void StoreIfPresent(const CPoly& array, uint32_t i, const CPoly& value) {
    std::span<CPoly> elements = ElementsOf(array);
    if (i < elements.size()) elements[i] = value;
}

CPoly EvalNative(RuntimeThread& thread, CPoly* pArgs, bool bStore) {
    CPoly result;
    const CCell* pCode = EvalCode(thread, pArgs, bStore, &result);
    if (!pCode) return result;
    // The argument slots are roots: the array is read there again after every call.
    uint32_t n = uint32_t(ElementsOf(pArgs[0]).size());
    // n is fixed before the first call: elements appended by the routine are not visited. If the
    // first call cuts 5 elements to 2, calls 3 to 5 receive NIL, and AEvalA stores nothing for
    // them.
    for (uint32_t i = 0; i < n; ++i) {
        // Argument and result are held as roots because the routine runs script code between
        // reading the element and storing the result.
        CPolyRoot argument(thread, ElementOrNil(pArgs[0], i));
        CPolyRoot value(thread, CPoly{});
        SimCallRoutine(pCode, value.Value(), 1, &argument.Value(), thread);
        if (bStore) StoreIfPresent(pArgs[0], i, *value);
    }
    return pArgs[0];
}

// Indexed by bStore. The ops are filled in by AEvalReturnCell, so take the cells from there.
CCell g_aevalReturn[2];

}  // namespace

const CArgCheck kAEvalArgCheck = {
    "AEval",
    "(array, CodeHandle) <array> after calling <CodeHandle> with each element\nsee AEvalA(), "
    "GetCode(), CodeExec()",
    kEvalMasks, 2, kArrayResult};
const CArgCheck kAEvalAArgCheck = {
    "AEvalA",
    "(array, CodeHandle) <array> with each element replaced by the result of <CodeHandle> "
    "called with it\nsee AEval(), GetCode(), CodeExec()",
    kEvalMasks, 2, kArrayResult};

CPoly SimAEval(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return EvalNative(thread, pArgs, false);
}
CPoly SimAEvalA(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return EvalNative(thread, pArgs, true);
}

namespace sim {

// Sets up the first step. On entry sp[0] is the array and sp[1] the code handle. A null code in
// the returned step means there is nothing to call, and the result then sits alone at sp + 1, in
// place of the two arguments.
CAEvalStep AEvalStart(RuntimeThread& thread, CPoly* sp, const CCell* pNext, bool bStore) {
    CPoly result;
    const CCell* pCode = EvalCode(thread, sp, bStore, &result);
    if (!pCode) {
        sp[1] = result;
        return {nullptr, sp + 1, pNext};
    }
    if (!StackFits(thread, sp, (kAEvalStateSlots - 1) * kValueSize, pCode))
        RaiseStackOverflow(thread);
    // Array and handle trade places so that the array lies in the uppermost slot, where the final
    // result belongs. EvalCode has ruled out an empty array, so the head exists and n is at least
    // 1.
    CPoly array = sp[0];
    uint32_t n = array.Head()->m_nCount;
    sp[0] = sp[1];
    sp[1] = array;
    // From the returned sp upward the slots are: element, next cell, index, count, handle, array.
    // AEvalContinue reads them as sp[0] to sp[5], so change both together.
    sp[-1] = CPoly::Int(int32_t(n));
    sp[-2] = CPoly::Int(0);
    sp[-3] = {kHeaderTag4, 0, uint64_t(uintptr_t(pNext))};
    sp[-4] = ElementOrNil(array, 0);
    return {pCode, sp - 4, pNext};
}

// Runs after each call, with the routine's result in sp[0], where the element was.
CAEvalStep AEvalContinue(RuntimeThread& thread, CPoly* sp, bool bStore) {
    const CCell* pNext = reinterpret_cast<const CCell*>(uintptr_t(sp[1].m_nWord1));
    const CPoly& array = sp[5];
    uint32_t i = uint32_t(sp[2].IntValue());
    uint32_t n = uint32_t(sp[3].IntValue());
    if (bStore) StoreIfPresent(array, i, sp[0]);
    // With n = 3 the index goes 0, 1, 2; the third return makes it 3 and ends the loop. Moving sp
    // up by 5 drops the state and leaves the array as the one result.
    if (++i >= n) return {nullptr, sp + 5, pNext};
    sp[2] = CPoly::Int(int32_t(i));
    sp[0] = ElementOrNil(array, i);
    thread.m_pCurCell = pNext;
    // The code is looked up from the handle again for each element rather than kept in the state.
    return {CodeHandleCode(sp[4]), sp, pNext};
}

const CCell* AEvalReturnCell(bool bStore) {
    // The static initializer fills both cells once, on the first call; later calls return the same
    // addresses.
    static const bool bReady = [] {
        g_aevalReturn[0].m_pOp = OpAddress(EOp::OpAEvalNext);
        g_aevalReturn[1].m_pOp = OpAddress(EOp::OpAEvalANext);
        return true;
    }();
    (void)bReady;
    return &g_aevalReturn[bStore ? 1 : 0];
}

}  // namespace sim
