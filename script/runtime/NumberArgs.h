#pragma once

// How conversions read numbers from script values and give sizes back.
#include <cmath>
#include <cstdint>

#include "base/math/Numeric.h"
#include "script/runtime/Poly.h"

namespace sim {

// An INT as it is; a REAL rounded to nearest (ties to even), beyond 32 bits INT_MIN.
inline int32_t RoundedInt(const CPoly& value) {
    return value.m_nTag == kPolyReal ? RoundToInt(value.RealValue()) : value.IntValue();
}

// Rounded to nearest (ties to even); NaN and values beyond 64 bits give INT64_MIN, the
// processor's integer-indefinite value.
inline int64_t RoundedInt64(double d) {
    double whole = std::nearbyint(d);
    if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) return INT64_MIN;
    return int64_t(whole);
}

// An unsigned size or position: an INT below 2^31, else the REAL of its exact value.
inline CPoly IntOrReal(uint64_t n) {
    if (n < 0x80000000u) return CPoly::Int(int32_t(n));
    return CPoly::Real(double(n));
}

}  // namespace sim
