#pragma once

// The multiplication instructions' pieces outside the interpreter: the constant factors and the
// path of the constant multiplications for REAL operands and operand errors. The general
// multiplication and the sign instructions take the arithmetic's paths (SimArith.h).
#include <bit>
#include <cstdint>

#include "script/runtime/Poly.h"

struct RuntimeThread;

namespace sim {

inline constexpr double kPi = std::bit_cast<double>(uint64_t(0x400921FB54442D18));
inline constexpr double kDegToRad = std::bit_cast<double>(uint64_t(0x3F91DF46A2529D39));
inline constexpr double kRadToDeg = std::bit_cast<double>(uint64_t(0x404CA5DC1A63C1F8));

// Everything but an INT: REAL x * factor, or the operand error of "*" (OpDouble, OpHalf,
// OpMul10, OpMulPi, OpMulDToR, OpMulRToD).
CPoly MulByConstSlow(RuntimeThread& thread, const CPoly& value, double factor);

}  // namespace sim
