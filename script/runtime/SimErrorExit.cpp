// The error exits that instructions leave through when their operands do not fit, and the
// values that stand in for the result afterwards.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/text/Format.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/OpDescriptor.h"
#include "script/runtime/SimError.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"

namespace {

// Static blocks carry the static header in front of their data and no size word.
struct alignas(16) CStaticMembers {
    uint32_t m_nPad = 0;
    int32_t m_nHeader = int32_t(0xC0000000);
    CPoly m_member;
};
struct alignas(16) CStaticCell {
    // The pad puts the header straight in front of the data: the block starts on a multiple of 16,
    // the header lies at offset 4 and the cell at offset 8. A change in the order or size of these
    // fields would move the header away from the place just below the cell.
    uint32_t m_nPad = 0;
    int32_t m_nHeader = int32_t(0xC0000000);
    uint64_t m_nCell = 0;
};
// One object serves each call of PlaceholderInstance, so placeholder instances share this member
// and a write through one shows in the others.
CStaticMembers g_placeholderMembers;
CStaticCell g_emptyComCell;

constexpr uint32_t kPlaceholderClass = 1;

// Must run before RunTimeError, which is handed only a text: the place of the error travels in
// these two fields of the thread.
void RecordErrorLocation(RuntimeThread& thread) {
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
}

// A number for the floating-point report: NIL as 0, other tags through the type error.
double ReportNumber(CPoly value) {
    switch (value.m_nTag) {
        case kPolyReal:
            return value.RealValue();
        case kPolyInt:
        case kPolyBool:
            return value.IntValue();
        case kPolyNil:
            return 0;
        default:
            // OpFloatError calls this function while it builds its text, so the type error is
            // raised before the floating-point report. If it returns, the operand is printed as 0.
            value.TypeError(kPolyNumber);
            return 0;
    }
}

}  // namespace

CPoly PlaceholderInstance() {
    return CPoly::Instance(&g_placeholderMembers.m_member, kPlaceholderClass);
}

// Takes a declared result type with its flags, strips the flags and picks a value of the type that
// is left. The thread is needed for arrays and vectors, which are allocated here.
CPoly PolyDefaultValue(RuntimeThread& thread, uint32_t nResultType) {
    uint32_t nTag = nResultType & ~(kResultPrimitive | kResultAnyType | kResultVariadic);
    // The flag matters for integers alone: kPolyInt with kResultMinus1 gives -1, while kPolyReal
    // with it gives 0.0. It is cleared in both cases, since a tag that still carried it would
    // match no case of the switch.
    if (nTag & kResultMinus1) {
        nTag &= ~kResultMinus1;
        if (nTag == kPolyInt) return CPoly::Int(-1);
    }
    switch (nTag) {
        case kPolyBool:
            return CPoly::Bool(0);
        case kPolyInt:
            return CPoly::Int(0);
        case kPolyReal:
            return CPoly::Real(0.0);
        case kPolySymbol:
            return CPoly::Symbol(0);
        case kPolyString:
            return CPoly::String(EmptyString(), 0);
        case kPolyArray:
            return CPoly::Array(DynAllocArray(thread, 0));
        case kPolyVector:
            return CPoly::Vector(DynAllocVector(thread));
        case kPolyInstance:
            return PlaceholderInstance();
        case kPolyCom:
            return CPoly::Com(&g_emptyComCell.m_nCell, 0);
        case kPolyColor:
            return CPoly::Color(0);
        case kPolyPointer:
            return CPoly::Pointer(0, 0);
        // A tag that matches no case, such as one for a type not listed here, becomes NIL.
        default:
            return {};
    }
}

// Expects argument 1 at pArgs[0]. Callers that hold the arguments in the opposite order go through
// ArgErrorExitN.
CPoly ArgErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                   uint32_t nArgs) {
    RecordErrorLocation(thread);
    ScriptPort()->RunTimeError(
        ArgErrorText(check.m_pszName, check.m_pszHelp, check.m_pMasks, check.m_nMasks, pArgs, nArgs)
            .c_str());
    return PolyDefaultValue(thread, check.m_nResult);
}

// Leaves a name that can be printed in check whatever the outcome, so the exits ignore the return
// value. False means a null handler or one without a description; the result type is then that of
// an empty CArgCheck.
bool GetSysfuncCheck(SysfuncHandler pHandler, CArgCheck& check) {
    check = {};
    check.m_pszName = "?";
    if (!pHandler || !SysfuncArgCheck(pHandler, check)) {
        // Drops whatever the failed lookup may have written, so that a half-filled description is
        // not used.
        check = {};
        check.m_pszName = "?";
        return false;
    }
    // A description that was found may still lack a name or help text; the report functions then
    // get "?" and "" in place of null.
    if (!check.m_pszName) check.m_pszName = "?";
    if (!check.m_pszHelp) check.m_pszHelp = "";
    return true;
}

CPoly ArgErrorExit(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly* pArgs,
                   uint32_t nArgs) {
    CArgCheck check;
    GetSysfuncCheck(pHandler, check);
    return ArgErrorExit(thread, check, pArgs, nArgs);
}

CPoly ArgErrorExitN(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                    uint32_t nArgs) {
    // The first argument lies deepest: number them from there.
    std::vector<CPoly> inOrder(pArgs, pArgs + nArgs);
    // For a call f(a, b, c) pArgs holds c, b, a. Turned round, a comes first and is reported as
    // argument 1. The work is done on a copy, so the caller's values keep their order.
    std::reverse(inOrder.begin(), inOrder.end());
    return ArgErrorExit(thread, check, inOrder.data(), nArgs);
}

CPoly ArgErrorExitN(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly* pArgs,
                    uint32_t nArgs) {
    CArgCheck check;
    GetSysfuncCheck(pHandler, check);
    return ArgErrorExitN(thread, check, pArgs, nArgs);
}

CPoly PtrClassErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly& value,
                        uint32_t nArg, uint32_t nExpectedClass) {
    RecordErrorLocation(thread);
    ScriptPort()->RunTimeError(
        PtrClassErrorText(nArg, check.m_pszName, check.m_pszHelp, value, nExpectedClass).c_str());
    return PolyDefaultValue(thread, check.m_nResult);
}

CPoly PtrClassErrorExit(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly& value,
                        uint32_t nArg, uint32_t nExpectedClass) {
    CArgCheck check;
    GetSysfuncCheck(pHandler, check);
    return PtrClassErrorExit(thread, check, value, nArg, nExpectedClass);
}

// Unlike the other exits, this one may return one of its operands: where the routine's result is
// an array, the caller gets back the array whose bound was missed.
CPoly ArrayBoundErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly& array,
                          int32_t nIndex, uint32_t nSize) {
    // The array is read after the report, which may run script code that collects.
    CPolyRoot kept(thread, array);
    RecordErrorLocation(thread);
    ScriptPort()->RunTimeError(
        ArrayBoundErrorText(check.m_pszName, check.m_pszHelp, nIndex, nSize).c_str());
    // kResultAnyType stays in for the test below. The other two flags must go, or an array result
    // declared as kPolyArray | kResultPrimitive would fail the comparison with kPolyArray.
    uint32_t nResult = check.m_nResult & ~(kResultPrimitive | kResultVariadic);
    if ((nResult & 0xFFFF) == kResultNoValue) return {};
    if (nResult & kResultAnyType) return {};
    // The array itself stands in for an array result; any other type gets its default rather
    // than an array address under another tag.
    if (nResult == kPolyArray && kept.Value().m_nTag == kPolyArray) return kept.Value();
    return PolyDefaultValue(thread, nResult);
}

// Returns NIL whatever result type check declares; of check only the name is used.
CPoly ArrayNestErrorExit(RuntimeThread& thread, const CArgCheck& check, uint32_t nElementTag,
                         uint32_t nIndex) {
    RecordErrorLocation(thread);
    ScriptPort()->RunTimeError(ArrayNestErrorText(check.m_pszName, nElementTag, nIndex).c_str());
    return {};
}

// Takes no thread and so records no location. A null name is reported as an empty one.
void MemberNotFoundError(const char* pszMember, const char* pszClass) {
    ScriptPort()->RunTimeError(
        MemberNotFoundText(pszMember ? pszMember : "", pszClass ? pszClass : "").c_str());
}

CPoly RestrictedPrimitiveExit(RuntimeThread& thread, SysfuncHandler pHandler, const CPoly* pArgs,
                              uint32_t nArgs) {
    RecordErrorLocation(thread);
    // Without arguments pArgs is not read, and the form of the call that takes no value is used.
    const CPoly* pFirst = nArgs ? pArgs : nullptr;
    CArgCheck check;
    GetSysfuncCheck(pHandler, check);
    if (pFirst)
        SysfuncRestrictedCallArgs(pHandler, *pFirst);
    else
        SysfuncRestrictedCall(pHandler);
    // Where the layer only logged the attempt, the location must not outlive it.
    thread.m_pErrFrame = nullptr;
    return PolyDefaultValue(thread, check.m_nResult);
}

CPoly BinaryOpErrorExit(RuntimeThread& thread, EOpDesc desc, const CPoly& left,
                        const CPoly& right) {
    BinaryOpCheckExit(thread, desc, left, right);
    return PolyDefaultValue(thread, OpDesc(desc).m_nResult);
}

void BinaryOpCheckExit(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right) {
    const COpDescriptor& d = OpDesc(desc);
    RecordErrorLocation(thread);
    ScriptPort()->RunTimeError(
        BinaryOpErrorText(d.m_pszName, d.m_pszHelp, d.m_nLeftMask, d.m_nRightMask, left, right)
            .c_str());
}

CPoly UnaryOpErrorExit(RuntimeThread& thread, EOpDesc desc, const CPoly& value) {
    const COpDescriptor& d = OpDesc(desc);
    RecordErrorLocation(thread);
    // The single operand is described by the right mask of the descriptor.
    ScriptPort()->RunTimeError(
        UnaryOpErrorText(d.m_pszName, d.m_pszHelp, d.m_nRightMask, value).c_str());
    return PolyDefaultValue(thread, d.m_nResult);
}

CPoly OpFloatError(RuntimeThread& thread, EOpDesc desc, uint32_t nStatus, const CPoly& left,
                   const CPoly& right) {
    // SSE arithmetic runs with every exception masked and keeps no state to reset; the caller
    // names the fault.
    RecordErrorLocation(thread);
    // The first match wins: a status with both the zero-divide and the overflow bit is reported as
    // a divide by zero. A status with none of the three bits is reported as an invalid operation.
    const char* pszFault = (nStatus & kFloatZeroDivide)  ? "FLOAT DIVIDE BY ZERO"
                           : (nStatus & kFloatOverflow)  ? "FLOAT OVERFLOW"
                           : (nStatus & kFloatUnderflow) ? "FLOAT UNDERFLOW"
                                                         : "FLOAT INVALID OPERATION";
    char text[256];
    // For the integers 5 and 0 the second line reads "Parameters: 5 (5), 0". The result shown is
    // the constant 0.0 that is returned below, whatever result type the descriptor declares.
    BufPrintFN(text, sizeof text, "%s in function '%s'\nParameters: %g (%d), %g\nResult: %g",
               pszFault, OpDesc(desc).m_pszName, ReportNumber(left), int(left.IntValue()),
               ReportNumber(right), 0.0);
    ScriptPort()->RunTimeError(text);
    return CPoly::Real(0.0);
}
