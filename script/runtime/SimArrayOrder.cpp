// Array sorts, duplicate removal, scanning, shuffling and random choice.
#include "script/runtime/SimArrayOrder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "base/Numeric.h"
#include "script/runtime/SimSpecial.h"

namespace {

constexpr uint32_t kArrayResult = kResultPrimitive | kPolyArray;
constexpr uint32_t kIntResult = kResultPrimitive | kPolyInt;
constexpr uint32_t kAnyResult = kResultPrimitive | kResultAnyType;
constexpr uint32_t kArrayMasks[] = {kPolyArray};
constexpr uint32_t kArrayAnyMasks[] = {kPolyArray, kPolyMaskAny};
constexpr uint32_t kAnyMasks[] = {kPolyMaskAny};

constexpr const char kShakeHelp[] =
    "(array) <array> with its elements in random order\nsee ARandom(), ASortInt()";

using Comparator = int (*)(const CPoly&, const CPoly&);

// The elements in use, or an empty span for an array without a store.
std::span<CPoly> ElementsOf(const CPoly& array) {
    ArrayHead* pHead = array.Head();
    if (!pHead || !pHead->m_pElements) return {};
    return {pHead->m_pElements, pHead->m_nCount};
}

// In place, without allocating. The comparators are strict weak orders: elements of other types
// order by tag and compare equal among themselves.
CPoly SortArray(RuntimeThread& thread, const CArgCheck& check, CPoly* pArgs, Comparator compare) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, check, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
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
    if (array.m_nTag != kPolyArray) return array;
    std::span<CPoly> elements = ElementsOf(array);
    uint32_t nKept = 0;
    for (const CPoly& element : elements) {
        if (element.m_nTag == kPolyNil) continue;
        if (nKept && element.m_nTag == nTag && elements[nKept - 1].m_nTag == nTag &&
            compare(elements[nKept - 1], element) == 0)
            continue;
        elements[nKept++] = element;
    }
    for (uint32_t i = nKept; i < elements.size(); ++i) elements[i] = CPoly{};
    if (!elements.empty()) array.Head()->m_nCount = nKept;
    return array;
}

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
CPoly SimASortStriUnique(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArrayUnique(thread, kASortStriUniqueArgCheck, pArgs, CompareStringsNoCase,
                           kPolyString);
}
CPoly SimASortSymbol(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return SortArray(thread, kASortSymbolArgCheck, pArgs, CompareSymbolNames);
}

bool ScanMatches(const CPoly& element, const CPoly& x) {
    switch (x.m_nTag) {
        case kPolyInt:
            if (element.m_nTag == kPolyInt) return element.IntValue() == x.IntValue();
            return element.m_nTag == kPolyReal && SameBits(element.RealValue(), x.IntValue());
        case kPolyReal: {
            double d = x.RealValue();
            if (element.m_nTag == kPolyReal) return SameBits(element.RealValue(), d);
            // Only a whole REAL within the INT range equals an INT.
            return element.m_nTag == kPolyInt && d >= -2147483648.0 && d <= 2147483647.0 &&
                   d == double(int32_t(d)) && element.IntValue() == int32_t(d);
        }
        case kPolyString:
            return element.m_nTag == kPolyString && element.Length() == x.Length() &&
                   std::memcmp(element.Chars(), x.Chars(), x.Length()) == 0;
        case kPolyNil:
            return element.m_nTag == kPolyNil;
        case kPolyBool:
        case kPolySymbol:
        case kPolyColor:
            return element.m_nTag == x.m_nTag && element.Word() == x.Word();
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
    for (CPoly& element : elements)
        std::swap(element, elements[DrawIndex(uint32_t(elements.size()))]);
    return pArgs[0];
}

CPoly SimARandomIndex(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kARandomIndexArgCheck, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    return CPoly::Int(elements.empty() ? -1 : int32_t(DrawIndex(uint32_t(elements.size()))));
}

CPoly SimARandom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyArray) return ArgErrorExit(thread, kARandomArgCheck, pArgs, 1);
    std::span<CPoly> elements = ElementsOf(pArgs[0]);
    return elements.empty() ? CPoly{} : elements[DrawIndex(uint32_t(elements.size()))];
}

CPoly SimPRandom(RuntimeThread&, CPoly* pArgs, uint32_t nArgs) {
    if (nArgs == 0) return CPoly{};
    if (nArgs == 1) return pArgs[0];
    return pArgs[DrawIndex(nArgs)];
}
