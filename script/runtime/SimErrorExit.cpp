// The error exits that instructions leave through when their operands do not fit, and the
// values that stand in for the result afterwards.
#include <cstring>

#include "base/AppHooks.h"
#include "base/Format.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/OpDescriptor.h"
#include "script/runtime/SimError.h"
#include "script/runtime/StringHeader.h"

namespace {

// Static blocks carry the static header in front of their data and no size word.
struct alignas(16) CStaticMembers {
    uint32_t m_nPad = 0;
    int32_t m_nHeader = int32_t(0xC0000000);
    CPoly m_member;
};
struct alignas(16) CStaticCell {
    uint32_t m_nPad = 0;
    int32_t m_nHeader = int32_t(0xC0000000);
    uint64_t m_nCell = 0;
};
CStaticMembers g_placeholderMembers;
CStaticCell g_emptyComCell;

constexpr uint32_t kPlaceholderClass = 1;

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
            value.TypeError(kPolyNumber);
            return 0;
    }
}

}  // namespace

CPoly PlaceholderInstance() {
    return CPoly::Instance(&g_placeholderMembers.m_member, kPlaceholderClass);
}

CPoly PolyDefaultValue(RuntimeThread& thread, uint32_t nResultType) {
    uint32_t nTag = nResultType & ~(kResultPrimitive | kResultAnyType | kResultVariadic);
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
        default:
            return {};
    }
}

CPoly ArgErrorExit(RuntimeThread& thread, const CArgCheck& check, const CPoly* pArgs,
                   uint32_t nArgs) {
    RecordErrorLocation(thread);
    RunTimeError(
        ArgErrorText(check.m_pszName, check.m_pszHelp, check.m_pMasks, check.m_nMasks, pArgs, nArgs)
            .c_str());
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
    RunTimeError(BinaryOpErrorText(d.m_pszName, d.m_pszHelp, d.m_nLeftMask, d.m_nRightMask, left,
                                   right)
                     .c_str());
}

CPoly UnaryOpErrorExit(RuntimeThread& thread, EOpDesc desc, const CPoly& value) {
    const COpDescriptor& d = OpDesc(desc);
    RecordErrorLocation(thread);
    RunTimeError(UnaryOpErrorText(d.m_pszName, d.m_pszHelp, d.m_nRightMask, value).c_str());
    return PolyDefaultValue(thread, d.m_nResult);
}

CPoly OpFloatError(RuntimeThread& thread, EOpDesc desc, uint32_t nStatus, const CPoly& left,
                   const CPoly& right) {
    // SSE arithmetic runs with every exception masked and keeps no state to reset; the caller
    // names the fault.
    RecordErrorLocation(thread);
    const char* pszFault = (nStatus & kFloatZeroDivide) ? "FLOAT DIVIDE BY ZERO"
                           : (nStatus & kFloatOverflow) ? "FLOAT OVERFLOW"
                           : (nStatus & kFloatUnderflow) ? "FLOAT UNDERFLOW"
                                                         : "FLOAT INVALID OPERATION";
    char text[256];
    BufPrintFN(text, sizeof text, "%s in function '%s'\nParameters: %g (%d), %g\nResult: %g",
               pszFault, OpDesc(desc).m_pszName, ReportNumber(left),
               int(left.IntValue()), ReportNumber(right), 0.0);
    RunTimeError(text);
    return CPoly::Real(0.0);
}
