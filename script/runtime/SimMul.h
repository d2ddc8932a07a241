#pragma once

// The multiplication and sign instructions' pieces outside the interpreter: the constant factors
// and the paths for REAL operands and operand errors.
#include <bit>
#include <cstdint>

#include "script/runtime/Poly.h"

struct RuntimeThread;

namespace sim {

inline constexpr double kPi = std::bit_cast<double>(uint64_t(0x400921FB54442D18));
inline constexpr double kDegToRad = std::bit_cast<double>(uint64_t(0x3F91DF46A2529D39));
inline constexpr double kRadToDeg = std::bit_cast<double>(uint64_t(0x404CA5DC1A63C1F8));
inline constexpr uint64_t kRealSignBit = uint64_t(1) << 63;

// An INT result that may not fit in 32 bits: the INT, or the REAL of the exact value.
inline CPoly ProductOf(int64_t n) {
    return n == int32_t(n) ? CPoly::Int(int32_t(n)) : CPoly::Real(double(n));
}

// Everything but two INTs: the REAL product, or the operand error of "*".
CPoly MulSlow(RuntimeThread& thread, const CPoly& left, const CPoly& right);
// Everything but an INT: REAL x * factor, or the operand error of "*" (OpDouble, OpHalf,
// OpMul10, OpMulPi, OpMulDToR, OpMulRToD).
CPoly MulByConstSlow(RuntimeThread& thread, const CPoly& value, double factor);
// Everything but an INT: the REAL with its sign bit inverted, or cleared; or the operand error of
// "-" or "ABS".
CPoly NegSlow(RuntimeThread& thread, const CPoly& value);
CPoly AbsSlow(RuntimeThread& thread, const CPoly& value);
// Everything but an INT: a REAL rounded to the nearest 64-bit integer (ties to even), its low
// word complemented; or the operand error of "~".
CPoly BitNotSlow(RuntimeThread& thread, const CPoly& value);

}  // namespace sim
