#pragma once

// The constant instructions' pieces outside the interpreter: the operands they decode, the
// pushes that allocate, and the system functions Real and Ptr, which run as instructions.
#include <bit>
#include <cstdint>
#include <limits>

#include "base/math/Numeric.h"
#include "script/runtime/Instructions.h"
#include "script/runtime/Poly.h"
#include "script/runtime/SimError.h"

struct RuntimeThread;

namespace sim {

// A float operand: its 32-bit image in the low half of the cell, widened exactly.
inline double FloatOperand(const CCell& cell) {
    return double(std::bit_cast<float>(uint32_t(cell.m_nWord)));
}

// A characters operand: the address of NUL-terminated characters that never move.
inline const char* CharsOperand(const CCell& cell) { return static_cast<const char*>(cell.m_pOp); }

// A new vector block holding x, y, z. May collect.
float* NewVector(RuntimeThread& thread, float x, float y, float z);
// A new heap string holding a copy of the characters (the static empty string for none). May
// collect; the characters must not lie in the value heap.
// A component of a colour or vector literal: a REAL rounded (to nearest, ties to even, or to
// single precision), any other tag read as INT.
inline uint32_t LiteralByte(const CPoly& value) {
    int32_t n = value.m_nTag == kPolyReal ? RoundToInt(value.RealValue()) : value.IntValue();
    return uint32_t(n) & 0xFF;
}
inline float LiteralFloat(const CPoly& value) {
    if (value.m_nTag != kPolyReal) return float(value.IntValue());
    // Beyond the float range the conversion is not defined in C++: such values become infinite.
    double d = value.RealValue();
    constexpr double kMax = std::numeric_limits<float>::max();
    if (d > kMax) return std::numeric_limits<float>::infinity();
    if (d < -kMax) return -std::numeric_limits<float>::infinity();
    return float(d);
}
CPoly NewStringCopy(RuntimeThread& thread, const char* pChars, uint32_t nLength);

}  // namespace sim

// What the argument errors of Real, Ptr (n) and Ptr (n, sym) name; the system-function records
// take their name, masks and help text from here.
extern const CArgCheck kRealArgCheck;
extern const CArgCheck kPtrArgCheck;
extern const CArgCheck kPtr2ArgCheck;

// The handlers of Real, Ptr (n) and Ptr (n, sym) (pArgs[0] is argument 1). The instructions call
// them for everything but their INT case.
// INT and REAL give the REAL of the same value.
CPoly SimReal(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// POINTER {n, 0}; a REAL n is rounded to nearest, ties to even, and beyond the INT range gives
// 0x80000000.
CPoly SimPtr(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
// POINTER {n, the low word of sym}; sym is an INT or a SYMBOL.
CPoly SimPtr2(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
