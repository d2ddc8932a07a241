/*
 * Answers the scripts' questions about a value itself: its type, whether it is empty, its class,
 * and its plain BOOL or INT reading. The handlers work mostly on the two halves of a CPoly, the
 * tag that names the type and the payload word whose meaning depends on that tag. Tests that take
 * any value need no argument check, while the class and pointer functions refuse a wrong tag
 * through ArgErrorExit. Templates stamp out the families that differ in one detail, and
 * TypeSysfuncTable registers the results, chaining the two-argument forms of AsBool and Ptr behind
 * their one-argument rows.
 */
#include <cmath>
#include <iterator>

#include "base/math/Numeric.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/SimError.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"

namespace {

// The result words combine the primitive flag with the tag of the type answered.
constexpr uint32_t kBoolResult = SYSFUNC_PRIMITIVE | kPolyBool;
constexpr uint32_t kIntResult = SYSFUNC_PRIMITIVE | kPolyInt;
constexpr uint32_t kSymbolResult = SYSFUNC_PRIMITIVE | kPolySymbol;
constexpr uint32_t kInstanceMask[] = {kPolyInstance};
constexpr uint32_t kPointerMask[] = {kPolyPointer};
// The second form of AsBool: a number or NIL, and an INT mask (a REAL mask is refused).
constexpr uint32_t kAsBoolMasks[] = {kPolyNumber | kPolyMaskNil, kPolyInt};

// A type test: TRUE when the tag is one of the set.
template <uint32_t nTags>
CPoly SfIsType(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The mask test passes when the tag has no bit outside the set, so IsNumeric takes INT and
    // REAL alike while IsInt refuses a REAL. NIL is turned away first, because a tag without any
    // bits would pass for every set.
    return CPoly::Bool(pArgs[0].m_nTag != kPolyNil && (pArgs[0].m_nTag & ~nTags) == 0);
}

CPoly SfAnyType(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // The raw tag is the answer, the same bits the kPoly masks are made of.
    return CPoly::Int(int32_t(pArgs[0].m_nTag));
}

// Spaces, tabs and line ends count as blank, and so does a text of length 0. The loop goes by the
// stored length, so a zero byte inside the text is a character like any other and makes it not
// blank.
bool IsBlankText(const CPoly& s) {
    const char* p = s.Chars();
    for (uint32_t i = 0; i < s.Length(); ++i)
        if (p[i] != ' ' && p[i] != '\t' && p[i] != '\r' && p[i] != '\n') return false;
    return true;
}

// Only the members the block holds are read: an instance whose class has none, the zeroed
// instance and the shared empty instance are empty without a read beyond their block.
bool IsEmptyInstance(const CPoly& v) {
    // A member counts as filled as soon as it is not NIL: one that holds 0 or an empty string
    // already makes the instance non-empty. Members are not looked into any further.
    uint32_t nCount = InstanceMemberCount(v);
    const CPoly* pMembers = v.Members();
    for (uint32_t i = 0; i < nCount; ++i)
        if (pMembers[i].m_nTag != kPolyNil) return false;
    return true;
}

bool IsEmptyVector(const CPoly& v) {
    // A vector without data counts as empty and must be caught before the components are read.
    const float* p = v.VectorData();
    if (!p) return true;
    // Each component must be smaller than 0.001 in size, so (0.0005, 0, 0) is empty. The
    // comparison is written negated so that a NaN, which fails it, makes the vector non-empty.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(p[i]) < 0.001f)) return false;
    return true;
}

// What counts as empty depends on the tag, because the payload is a number for some types and a
// reference for others. SfEmpty relies on this function for the whole decision.
bool IsEmpty(const CPoly& v) {
    switch (v.m_nTag) {
        case kPolyNil:
            return true;
        case kPolyReal:
            // The high word only: +0.0 is empty, -0.0 is not.
            return (v.m_nWord1 >> 32) == 0;
        case kPolyString:
            return IsBlankText(v);
        // The head pointer is tested before the count is read, so an array value with no block
        // behind it is empty too.
        case kPolyArray:
            return !v.Head() || v.Head()->m_nCount == 0;
        case kPolyVector:
            return IsEmptyVector(v);
        case kPolyInstance:
            return IsEmptyInstance(v);
        // Two levels are looked at: the value may have no cell, or the cell may hold a null
        // pointer. Testing the payload alone would miss the second case.
        case kPolyCom:
            return !v.ComCell() || *v.ComCell() == 0;
        // The remaining types are empty when their whole payload is zero, as with an INT of 0.
        default:
            return v.m_nWord1 == 0;
    }
}

CPoly SfEmpty(RuntimeThread&, CPoly* pArgs, uint32_t) { return CPoly::Bool(IsEmpty(pArgs[0])); }

// The empty value of each type is the one an error leaves for that type: the static empty
// string, a new array and vector, the shared empty instance, the static null COM cell.
CPoly SfAnyEmpty(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    // NIL is its own empty value and is answered before PolyDefaultValue is asked.
    if (pArgs[0].IsNil()) return {};
    return PolyDefaultValue(thread, pArgs[0].m_nTag);
}

CPoly SfAsBool(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    // A REAL is rounded before the test, so 0.4 is FALSE and 0.6 is TRUE. Testing its payload bits
    // instead would make 0.4 TRUE.
    if (x.m_nTag == kPolyReal) return CPoly::Bool(RoundToInt(x.RealValue()) != 0);
    // Other types go by the raw payload and not by their contents, so this is not simply the
    // opposite of Empty, which reads through a string or an array.
    return CPoly::Bool(x.m_nWord1 != 0);
}

// Describes the two-argument form; its record is built from this and chained behind the plain
// AsBool.
const CArgCheck kAsBoolMaskCheck{"AsBool", "", kAsBoolMasks, 2, kBoolResult};

CPoly SfAsBoolMask(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const CPoly& x = pArgs[0];
    // NIL has no bits to test, so with a proper mask it is FALSE. NIL with a mask of another type
    // falls through to the refusal below, which is why the mask's tag is part of this condition.
    if (x.IsNil() && pArgs[1].m_nTag == kPolyInt) return CPoly::Bool(0);
    if (!(x.m_nTag == kPolyInt || x.m_nTag == kPolyReal) || pArgs[1].m_nTag != kPolyInt)
        return ArgErrorExit(thread, SfAsBoolMask, pArgs, 2);
    int32_t n = x.m_nTag == kPolyInt ? x.IntValue() : RoundToInt(x.RealValue());
    // TRUE when the number and the mask share at least one bit: 6 with mask 4 is TRUE, 6 with mask
    // 1 is FALSE. A REAL is rounded first, so 5.6 is tested as 6. A mask of 0 gives FALSE for any
    // number.
    return CPoly::Bool((uint32_t(n) & pArgs[1].Word()) != 0);
}

// The 32-bit payload word as it stands: a BOOL's stored number, a SYMBOL's atom, the low half
// of a REAL.
CPoly SfAsInt(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // No conversion takes place: AsInt(1.0) answers 0, since the low half of that double is all
    // zero bits. Rounding a REAL to INT is the work of RInt.
    return CPoly::Int(int32_t(pArgs[0].Word()));
}

// An instance with a zero payload has no block to read a class from, so it is tested before the
// record is looked up. The callers must be ready for a null result.
const CScriptClass* ClassOf(const CPoly& instance) {
    return instance.m_nWord1 ? ClassRecord(instance.ClassRecord()) : nullptr;
}

const CArgCheck kInstanceClassCheck{"InstanceClass", "", kInstanceMask, 1, kSymbolResult};
const CArgCheck kParentClassCheck{"ParentClass", "", kInstanceMask, 1, kSymbolResult};

CPoly SfInstanceClass(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInstance)
        return ArgErrorExit(thread, kInstanceClassCheck, pArgs, 1);
    const CScriptClass* pClass = ClassOf(pArgs[0]);
    // With no class to name, the answer is the symbol of atom 0 and not an error.
    return CPoly::Symbol(pClass ? pClass->m_nAtom : 0);
}

// Works like SfInstanceClass but answers the parent's atom held in the class record, so the
// parent's own record is not looked up.
CPoly SfParentClass(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyInstance) return ArgErrorExit(thread, kParentClassCheck, pArgs, 1);
    const CScriptClass* pClass = ClassOf(pArgs[0]);
    return CPoly::Symbol(pClass ? pClass->m_nParentAtom : 0);
}

const CArgCheck kPtrNameCheck{"PtrName", "", kPointerMask, 1, kSymbolResult};
const CArgCheck kPtrTagCheck{"PtrTag", "", kPointerMask, 1, kIntResult};
const CArgCheck kPtrValCheck{"PtrVal", "", kPointerMask, 1, kIntResult};

// The shared front of PtrName, PtrTag and PtrVal: it refuses anything but a pointer under the name
// in Check, so the small functions given as Fn can read the pointer's parts without a test of
// their own.
template <const CArgCheck& Check, CPoly (*Fn)(const CPoly& ptr)>
CPoly SfPointerPart(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    if (pArgs[0].m_nTag != kPolyPointer) return ArgErrorExit(thread, Check, pArgs, 1);
    return Fn(pArgs[0]);
}

// PtrName and PtrTag read the same class word, here as a symbol and in the next function as an
// INT.
CPoly PtrClassSymbol(const CPoly& p) { return CPoly::Symbol(p.PtrClass()); }
CPoly PtrClassNumber(const CPoly& p) { return CPoly::Int(int32_t(p.PtrClass())); }
// A handle, or the plain number the pointer was made of.
CPoly PtrValueNumber(const CPoly& p) { return CPoly::Int(int32_t(p.PtrValue())); }

}  // namespace

// The records are statics because the span returned points at them, and they stay writable because
// the chain links are filled in after they are built.
std::span<SysfuncRecord> TypeSysfuncTable() {
    static SysfuncRecord asBoolMask =
        SysfuncMake({.handler = SfAsBoolMask, .check = &kAsBoolMaskCheck});
    // The two-argument form of Ptr, chained after the one-argument row: it takes the head's name
    // and help when registered.
    static SysfuncRecord ptr2 = [] {
        SysfuncRecord record = SysfuncMake({.handler = SimPtr2, .check = &kPtr2ArgCheck});
        // Both are cleared after SysfuncMake has built the record, so the row carries no name or
        // help of its own to set against the head's.
        record.m_pszName = record.m_pszHelp = nullptr;
        return record;
    }();
    static SysfuncRecord table[] = {
        SysfuncMake({.name = "AnyType",
                     .handler = SfAnyType,
                     .args = {kPolyMaskAny},
                     .result = kIntResult}),
        SysfuncMake({.name = "AnyEmpty",
                     .handler = SfAnyEmpty,
                     .args = {kPolyMaskAny},
                     .result = SYSFUNC_PRIMITIVE | SYSFUNC_ANY}),
        SysfuncMake(
            {.name = "Empty", .handler = SfEmpty, .args = {kPolyMaskAny}, .result = kBoolResult}),
        SysfuncMake({.name = "IsNumeric",
                     .handler = SfIsType<kPolyNumber>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsBool",
                     .handler = SfIsType<kPolyBool>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsInt",
                     .handler = SfIsType<kPolyInt>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsReal",
                     .handler = SfIsType<kPolyReal>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsSymbol",
                     .handler = SfIsType<kPolySymbol>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsString",
                     .handler = SfIsType<kPolyString>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsArray",
                     .handler = SfIsType<kPolyArray>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsPointer",
                     .handler = SfIsType<kPolyPointer>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsInstance",
                     .handler = SfIsType<kPolyInstance>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsVector",
                     .handler = SfIsType<kPolyVector>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsColor",
                     .handler = SfIsType<kPolyColor>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake({.name = "IsCom",
                     .handler = SfIsType<kPolyCom>,
                     .args = {kPolyMaskAny},
                     .result = kBoolResult}),
        SysfuncMake(
            {.name = "AsBool", .handler = SfAsBool, .args = {kPolyMaskAny}, .result = kBoolResult}),
        SysfuncMake(
            {.name = "AsInt", .handler = SfAsInt, .args = {kPolyMaskAny}, .result = kIntResult}),
        SysfuncMake(
            {.handler = SfPointerPart<kPtrNameCheck, PtrClassSymbol>, .check = &kPtrNameCheck}),
        SysfuncMake(
            {.handler = SfPointerPart<kPtrTagCheck, PtrClassNumber>, .check = &kPtrTagCheck}),
        SysfuncMake(
            {.handler = SfPointerPart<kPtrValCheck, PtrValueNumber>, .check = &kPtrValCheck}),
        SysfuncMake({.handler = SfInstanceClass, .check = &kInstanceClassCheck}),
        SysfuncMake({.handler = SfParentClass, .check = &kParentClassCheck}),
        SysfuncMake({.handler = SimReal, .check = &kRealArgCheck}),
        SysfuncMake({.handler = SimPtr, .check = &kPtrArgCheck, .next = &ptr2}),
    };
    // Row 15 is the plain AsBool. The link goes by position, so a row added or removed above it
    // means changing this index too. Ptr needs no such care, as its row names its successor
    // directly.
    table[15].m_pNext = &asBoolMask;
    return table;
}
