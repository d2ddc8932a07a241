#pragma once

// The arithmetic of the script machine beyond the INT cases that instructions compute inline:
// mixed and REAL operands, INT overflow continuing in REAL, string and symbol concatenation,
// the bit operations on rounded REALs, and the operand errors with what stands in for a result.
// Every family of instructions that computes with operators calls these.
//
// The callers have saved their state (SAVE) first: these may allocate, collect and report. A
// string result is made after both operands were put into roots, so the operands may be stack
// slots or plain copies; a stack slot the caller reads again afterwards holds the moved value.
#include <cstdint>

#include "script/runtime/OpDescriptor.h"
#include "script/runtime/Poly.h"
#include "script/runtime/RuntimeThread.h"

struct CArgCheck;

// A binary operator on two values: the result, or after the report of an operand error the
// default of the operator's result type. desc is one of the binary descriptors Add, Sub, Mul,
// Div, Mod, Pow, BitAnd, BitXor, BitOr, Shl, Shr, BoolAnd, BoolOr.
CPoly ArithBinary(RuntimeThread& thread, EOpDesc desc, CPoly left, CPoly right);
// The same into a slot (x := x op v, or x := v op x with bReversed): on an operand error the
// report names the operands in operator order and the slot keeps its value.
void ArithToSlot(RuntimeThread& thread, EOpDesc desc, CPoly* pSlot, CPoly value, bool bReversed);

// Two texts (STRING or SYMBOL) joined as "+" joins them: a new heap string.
CPoly ArithConcat(RuntimeThread& thread, const CPoly& left, const CPoly& right);
inline CPoly ArithAdd(RuntimeThread& t, CPoly left, CPoly right) {
    return ArithBinary(t, EOpDesc::Add, left, right);
}
inline CPoly ArithSub(RuntimeThread& t, CPoly left, CPoly right) {
    return ArithBinary(t, EOpDesc::Sub, left, right);
}
inline CPoly ArithMul(RuntimeThread& t, CPoly left, CPoly right) {
    return ArithBinary(t, EOpDesc::Mul, left, right);
}
inline CPoly ArithDiv(RuntimeThread& t, CPoly left, CPoly right) {
    return ArithBinary(t, EOpDesc::Div, left, right);
}
inline CPoly ArithMod(RuntimeThread& t, CPoly left, CPoly right) {
    return ArithBinary(t, EOpDesc::Mod, left, right);
}
inline CPoly ArithPow(RuntimeThread& t, CPoly left, CPoly right) {
    return ArithBinary(t, EOpDesc::Pow, left, right);
}

// One operand: Inc "++", Dec "--", Neg "-", Abs "ABS", BitNot "~", Not "!". The result, or after
// the report the default of the descriptor's result type.
CPoly ArithUnary(RuntimeThread& thread, EOpDesc desc, CPoly value);
// The same in place: the slot's new value, or after an operand error (the slot keeps its value)
// the default of the descriptor's result type.
CPoly ArithUnarySlot(RuntimeThread& thread, EOpDesc desc, CPoly* pSlot);

// A shift by a count from the code ("<<" or ">>" with a constant right operand).
CPoly ArithShiftBy(RuntimeThread& thread, bool bLeft, CPoly value, int64_t nCount);
void ArithShiftSlotBy(RuntimeThread& thread, bool bLeft, CPoly* pSlot, int64_t nCount);
// x + x in place ("+" with the one-operand descriptor): INT overflow gives REAL, a REAL is
// doubled, a STRING or SYMBOL repeated.
void ArithDoubleSlot(RuntimeThread& thread, CPoly* pSlot);

// The REAL arithmetic the instructions do inline: INT or REAL, and its value as a double.
inline bool ArithIsNumber(const CPoly& v) { return v.m_nTag == kPolyInt || v.m_nTag == kPolyReal; }
inline double ArithNumber(const CPoly& v) {
    return v.m_nTag == kPolyInt ? double(v.IntValue()) : v.RealValue();
}

// An INT result computed in 64 bits: the INT, or the exact REAL when it leaves the 32-bit range.
inline CPoly ArithIntOrReal(int64_t n) {
    return n == int32_t(n) ? CPoly::Int(int32_t(n)) : CPoly::Real(double(n));
}
// The INT sum or difference, the same way.
inline CPoly ArithIntSum(int32_t a, int32_t b) { return ArithIntOrReal(int64_t(a) + b); }

// The INT results of the operators for two INTs, where an INT pair decides them: false leaves
// the pair to the REAL case (a sum or difference out of range, any quotient).
inline bool ArithIntAddTo(int32_t a, int32_t b, CPoly& r) {
    int32_t n;
    if (__builtin_add_overflow(a, b, &n)) return false;
    r = CPoly::Int(n);
    return true;
}
inline bool ArithIntSubTo(int32_t a, int32_t b, CPoly& r) {
    int32_t n;
    if (__builtin_sub_overflow(a, b, &n)) return false;
    r = CPoly::Int(n);
    return true;
}
inline bool ArithIntMulTo(int32_t a, int32_t b, CPoly& r) {
    r = ArithIntOrReal(int64_t(a) * b);
    return true;
}
inline bool ArithIntDivTo(int32_t, int32_t, CPoly&) { return false; }

// A REAL rounded to nearest (ties to even) as the bit operations take it: to 64 bits, the low
// 32 used; out of range and NaN give the integer indefinite, whose low word is 0.
int32_t ArithRealLowWord(double d);
// BOOL AND of two truth words. Words are kept as they are, and any non-zero word is TRUE, so
// two TRUE words whose bits do not meet still give TRUE (1).
inline uint32_t ArithTruthAnd(uint32_t a, uint32_t b) {
    uint32_t n = a & b;
    return n || !a || !b ? n : 1;
}

// The system functions that are instructions: pArgs[0] is argument 1, the top of the stack.
// RoL(nTimes, nBin): nBin rotated left by nTimes modulo 32; REALs are rounded.
CPoly ArithRoL(RuntimeThread& thread, const CPoly* pArgs);
// Exp(nExponent): REAL e raised to the argument.
CPoly ArithExp(RuntimeThread& thread, const CPoly* pArgs);
// What their records say, for the argument errors and the records themselves.
const CArgCheck& RoLArgCheck();
const CArgCheck& ExpArgCheck();

// "OpModLoc() not implemented" and the like: the run-time error at the saved location.
void ArithNotImplemented(RuntimeThread& thread, const char* pszText);
