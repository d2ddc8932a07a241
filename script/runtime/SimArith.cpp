// The slow paths of the operator instructions: everything but the INT cases they compute inline.
// Floating point runs with every exception masked, so REAL arithmetic gives infinities and NaN
// and never traps; the integer cases that would trap on the processor are decided here instead.
#include "script/runtime/SimArith.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/program/AppHooks.h"
#include "base/math/Numeric.h"
#include "base/ports/ScriptPort.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimError.h"
#include "script/runtime/StringHeader.h"

namespace {

constexpr uint32_t kRoLMasks[] = {kPolyNumber, kPolyNumber};
constexpr uint32_t kExpMasks[] = {kPolyNumber};
const CArgCheck kRoLCheck = {"RoL", "(nTimes, nBin) <nBin> rotated left by <nTimes> bits",
                             kRoLMasks, 2, kPolyInt | kResultPrimitive};
const CArgCheck kExpCheck = {"Exp", "(nExponent) e raised to the power of <nExponent>", kExpMasks,
                             1, kPolyReal | kResultPrimitive};

bool IsText(const CPoly& v) { return v.m_nTag == kPolyString || v.m_nTag == kPolySymbol; }

// INT as it is, a REAL rounded to 32 bits (out of range: the integer indefinite).
int32_t RoundedInt(const CPoly& v) {
    return v.m_nTag == kPolyInt ? v.IntValue() : RoundToInt(v.RealValue());
}

int32_t LowWord(const CPoly& v) {
    return v.m_nTag == kPolyInt ? v.IntValue() : ArithRealLowWord(v.RealValue());
}

// The characters of a STRING, or the name of a SYMBOL ("#" for an invalid atom).
CStringSpan TextOf(const CPoly& v) {
    if (v.m_nTag == kPolyString) return {v.Length() ? v.Chars() : "", v.Length()};
    uint32_t nLength = 0;
    const char* pszName = Symbols.TextAndLength(v.Atom(), nLength);
    return {pszName, nLength};
}

// The joined text written into pChars, as a STRING.
CPoly Joined(char* pChars, CStringSpan a, CStringSpan b) {
    std::memcpy(pChars, a.m_pChars, a.m_nLength);
    std::memcpy(pChars + a.m_nLength, b.m_pChars, b.m_nLength);
    return CPoly::String(pChars, a.m_nLength + b.m_nLength);
}

// A new heap string of left's text followed by right's.
CPoly Concatenate(RuntimeThread& thread, const CPoly& left, const CPoly& right) {
    uint64_t nTotal = uint64_t(TextOf(left).m_nLength) + TextOf(right).m_nLength;
    if (nTotal > uint64_t(std::numeric_limits<int32_t>::max()))
        OutOfDynamicMemory(thread, 0, uintptr_t(nTotal), 0);
    // Most joins fit in the committed heap, where nothing is collected and the operands stay
    // where they are; holding them as roots cost as much as the copy.
    if (char* pChars = DynTryAllocString(thread, int32_t(nTotal)))
        return Joined(pChars, TextOf(left), TextOf(right));
    // The allocation may collect: the operands are read again from roots afterwards.
    CPolyRoot rootLeft(thread, left);
    CPolyRoot rootRight(thread, right);
    char* pChars = DynAllocString(thread, int32_t(nTotal));
    return Joined(pChars, TextOf(*rootLeft), TextOf(*rootRight));
}

// x to the power n: square-and-multiply in extended precision for the small non-negative INT
// exponents, else 2 to the (n log2 x), which gives NaN for negative bases.
CPoly Power(RuntimeThread& thread, const CPoly& left, const CPoly& right) {
    long double x = ArithNumber(left);
    if (right.m_nTag == kPolyInt && uint32_t(right.IntValue()) <= 0xFFFF) {
        uint32_t n = uint32_t(right.IntValue());
        if (n == 0 && x == 0) return OpFloatError(thread, EOpDesc::Pow, kFloatInvalid, left, right);
        long double result = 1.0L;
        for (long double square = x; n; n >>= 1, square *= square)
            if (n & 1) result *= square;
        return CPoly::Real(double(result));
    }
    long double n = ArithNumber(right);
    return CPoly::Real(double(std::exp2(n * std::log2(x))));
}

CPoly Remainder(RuntimeThread& thread, const CPoly& left, const CPoly& right) {
    if (left.m_nTag == kPolyInt && right.m_nTag == kPolyInt) {
        int32_t a = left.IntValue(), b = right.IntValue();
        if (b == 0) return OpFloatError(thread, EOpDesc::Mod, kFloatZeroDivide, left, right);
        // The processor's division traps on INT_MIN % -1; the remainder is 0.
        if (b == -1) return CPoly::Int(0);
        return CPoly::Int(a % b);
    }
    // The partial-remainder loop's complete result: truncating, with the dividend's sign.
    return CPoly::Real(std::fmod(ArithNumber(left), ArithNumber(right)));
}

int32_t ShiftedInt(int32_t n, int32_t nCount, bool bLeft) {
    uint32_t nBy = uint32_t(nCount) & 31;
    return bLeft ? int32_t(uint32_t(n) << nBy) : n >> nBy;
}

// The operator applied, or false when the operand types do not fit it.
bool Apply(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right,
           CPoly& result) {
    bool bInts = left.m_nTag == kPolyInt && right.m_nTag == kPolyInt;
    bool bNumbers = ArithIsNumber(left) && ArithIsNumber(right);
    switch (desc) {
        case EOpDesc::Add:
            if (bInts) {
                result = ArithIntOrReal(int64_t(left.IntValue()) + right.IntValue());
            } else if (bNumbers) {
                result = CPoly::Real(ArithNumber(left) + ArithNumber(right));
            } else if (IsText(left) && IsText(right)) {
                result = Concatenate(thread, left, right);
            } else {
                return false;
            }
            return true;
        case EOpDesc::Sub:
            if (!bNumbers) return false;
            result = bInts ? ArithIntOrReal(int64_t(left.IntValue()) - right.IntValue())
                           : CPoly::Real(ArithNumber(left) - ArithNumber(right));
            return true;
        case EOpDesc::Mul:
            if (!bNumbers) return false;
            result = bInts ? ArithIntOrReal(int64_t(left.IntValue()) * right.IntValue())
                           : CPoly::Real(ArithNumber(left) * ArithNumber(right));
            return true;
        case EOpDesc::Div:
            if (!bNumbers) return false;
            result = CPoly::Real(ArithNumber(left) / ArithNumber(right));
            return true;
        case EOpDesc::Mod:
            if (!bNumbers) return false;
            result = Remainder(thread, left, right);
            return true;
        case EOpDesc::Pow:
            if (!bNumbers) return false;
            result = Power(thread, left, right);
            return true;
        case EOpDesc::BitAnd:
        case EOpDesc::BitXor:
        case EOpDesc::BitOr: {
            if (!bNumbers) return false;
            uint32_t a = uint32_t(LowWord(left)), b = uint32_t(LowWord(right));
            uint32_t n = desc == EOpDesc::BitAnd ? a & b : desc == EOpDesc::BitXor ? a ^ b : a | b;
            result = CPoly::Int(int32_t(n));
            return true;
        }
        case EOpDesc::Shl:
        case EOpDesc::Shr:
            if (!bNumbers) return false;
            result =
                CPoly::Int(ShiftedInt(RoundedInt(left), RoundedInt(right), desc == EOpDesc::Shl));
            return true;
        case EOpDesc::BoolAnd:
        case EOpDesc::BoolOr:
            if (left.m_nTag != kPolyBool || right.m_nTag != kPolyBool) return false;
            result = CPoly::Bool(desc == EOpDesc::BoolAnd ? ArithTruthAnd(left.Word(), right.Word())
                                                          : left.Word() | right.Word());
            return true;
        default:
            return false;
    }
}

bool ApplyUnary(EOpDesc desc, const CPoly& v, CPoly& result) {
    if (desc == EOpDesc::Not) {
        if (v.m_nTag != kPolyBool) return false;
        // Any non-zero truth word is TRUE, so only 0 turns into TRUE.
        result = CPoly::Bool(v.Word() == 0);
        return true;
    }
    if (!ArithIsNumber(v)) return false;
    bool bInt = v.m_nTag == kPolyInt;
    int64_t n = v.IntValue();
    double d = bInt ? 0.0 : v.RealValue();
    switch (desc) {
        case EOpDesc::Inc:
            result = bInt ? ArithIntOrReal(n + 1) : CPoly::Real(d + 1.0);
            return true;
        case EOpDesc::Dec:
            result = bInt ? ArithIntOrReal(n - 1) : CPoly::Real(d - 1.0);
            return true;
        case EOpDesc::Neg:
            result = bInt ? ArithIntOrReal(-n) : CPoly::Real(-d);
            return true;
        case EOpDesc::Abs:
            result = bInt ? ArithIntOrReal(n < 0 ? -n : n) : CPoly::Real(std::fabs(d));
            return true;
        case EOpDesc::BitNot:
            result = CPoly::Int(int32_t(~uint32_t(LowWord(v))));
            return true;
        default:
            return false;
    }
}

void RecordErrorLocation(RuntimeThread& thread) {
    thread.m_pErrFrame = thread.m_pCurFrame;
    thread.m_pErrCell = thread.m_pCurCell;
}

}  // namespace

int32_t ArithRealLowWord(double d) {
    double whole = std::nearbyint(d);
    // [-2^63, 2^63): inside the 64-bit range; the rest (and NaN) is the indefinite 2^63.
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return 0;
    return int32_t(uint32_t(uint64_t(int64_t(whole))));
}

CPoly ArithConcat(RuntimeThread& thread, const CPoly& left, const CPoly& right) {
    return Concatenate(thread, left, right);
}

CPoly ArithBinary(RuntimeThread& thread, EOpDesc desc, CPoly left, CPoly right) {
    CPoly result;
    if (Apply(thread, desc, left, right, result)) return result;
    return BinaryOpErrorExit(thread, desc, left, right);
}

void ArithToSlot(RuntimeThread& thread, EOpDesc desc, CPoly* pSlot, CPoly value, bool bReversed) {
    CPoly left = bReversed ? value : *pSlot;
    CPoly right = bReversed ? *pSlot : value;
    CPoly result;
    if (Apply(thread, desc, left, right, result))
        *pSlot = result;
    else
        BinaryOpCheckExit(thread, desc, left, right);
}

CPoly ArithUnary(RuntimeThread& thread, EOpDesc desc, CPoly value) {
    CPoly result;
    if (ApplyUnary(desc, value, result)) return result;
    return UnaryOpErrorExit(thread, desc, value);
}

CPoly ArithUnarySlot(RuntimeThread& thread, EOpDesc desc, CPoly* pSlot) {
    CPoly result;
    if (!ApplyUnary(desc, *pSlot, result)) return UnaryOpErrorExit(thread, desc, *pSlot);
    *pSlot = result;
    return result;
}

CPoly ArithShiftBy(RuntimeThread& thread, bool bLeft, CPoly value, int64_t nCount) {
    if (!ArithIsNumber(value))
        return UnaryOpErrorExit(thread, bLeft ? EOpDesc::ShlConst : EOpDesc::ShrConst, value);
    return CPoly::Int(ShiftedInt(RoundedInt(value), int32_t(nCount & 31), bLeft));
}

void ArithShiftSlotBy(RuntimeThread& thread, bool bLeft, CPoly* pSlot, int64_t nCount) {
    if (!ArithIsNumber(*pSlot)) {
        UnaryOpErrorExit(thread, bLeft ? EOpDesc::ShlConst : EOpDesc::ShrConst, *pSlot);
        return;
    }
    *pSlot = CPoly::Int(ShiftedInt(RoundedInt(*pSlot), int32_t(nCount & 31), bLeft));
}

void ArithDoubleSlot(RuntimeThread& thread, CPoly* pSlot) {
    CPoly x = *pSlot;
    if (x.m_nTag == kPolyInt)
        *pSlot = ArithIntOrReal(2 * int64_t(x.IntValue()));
    else if (x.m_nTag == kPolyReal)
        // A multiplication also doubles subnormals, which raising the exponent field would not.
        *pSlot = CPoly::Real(x.RealValue() * 2.0);
    else if (IsText(x))
        *pSlot = Concatenate(thread, x, x);
    else
        UnaryOpErrorExit(thread, EOpDesc::AddConst, x);
}

CPoly ArithRoL(RuntimeThread& thread, const CPoly* pArgs) {
    if (!ArithIsNumber(pArgs[0]) || !ArithIsNumber(pArgs[1]))
        return ArgErrorExit(thread, kRoLCheck, pArgs, 2);
    uint32_t nBin = uint32_t(RoundedInt(pArgs[1]));
    int nTimes = int(uint32_t(RoundedInt(pArgs[0])) & 31);
    return CPoly::Int(int32_t(std::rotl(nBin, nTimes)));
}

CPoly ArithExp(RuntimeThread& thread, const CPoly* pArgs) {
    if (!ArithIsNumber(pArgs[0])) return ArgErrorExit(thread, kExpCheck, pArgs, 1);
    return CPoly::Real(double(std::exp((long double)ArithNumber(pArgs[0]))));
}

const CArgCheck& RoLArgCheck() { return kRoLCheck; }
const CArgCheck& ExpArgCheck() { return kExpCheck; }

void ArithNotImplemented(RuntimeThread& thread, const char* pszText) {
    RecordErrorLocation(thread);
    ScriptPort()->RunTimeError(pszText);
}
