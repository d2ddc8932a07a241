#include "script/runtime/SimMul.h"

#include <cmath>
#include <limits>

#include "script/runtime/OpDescriptor.h"
#include "script/runtime/SimError.h"

namespace {

// The processor's conversion gives the lowest integer for NaN and values out of range.
int64_t RoundToInt64(double x) {
    double whole = std::nearbyint(x);
    if (whole >= -9223372036854775808.0 && whole < 9223372036854775808.0) return int64_t(whole);
    return std::numeric_limits<int64_t>::min();
}

double NumberOf(const CPoly& value) {
    return value.m_nTag == kPolyReal ? value.RealValue() : double(value.IntValue());
}

}  // namespace

namespace sim {

CPoly MulSlow(RuntimeThread& thread, const CPoly& left, const CPoly& right) {
    if ((left.m_nTag & kPolyNumber) && (right.m_nTag & kPolyNumber))
        return CPoly::Real(NumberOf(left) * NumberOf(right));
    return BinaryOpErrorExit(thread, EOpDesc::Mul, left, right);
}

CPoly MulByConstSlow(RuntimeThread& thread, const CPoly& value, double factor) {
    if (value.m_nTag & kPolyNumber) return CPoly::Real(NumberOf(value) * factor);
    return UnaryOpErrorExit(thread, EOpDesc::MulConst, value);
}

CPoly NegSlow(RuntimeThread& thread, const CPoly& value) {
    if (value.m_nTag != kPolyReal) return UnaryOpErrorExit(thread, EOpDesc::Neg, value);
    CPoly result = value;
    result.m_nWord1 ^= kRealSignBit;
    return result;
}

CPoly AbsSlow(RuntimeThread& thread, const CPoly& value) {
    if (value.m_nTag != kPolyReal) return UnaryOpErrorExit(thread, EOpDesc::Abs, value);
    CPoly result = value;
    result.m_nWord1 &= ~kRealSignBit;
    return result;
}

CPoly BitNotSlow(RuntimeThread& thread, const CPoly& value) {
    if (value.m_nTag != kPolyReal) return UnaryOpErrorExit(thread, EOpDesc::BitNot, value);
    return CPoly::Int(int32_t(~uint32_t(uint64_t(RoundToInt64(value.RealValue())))));
}

}  // namespace sim
