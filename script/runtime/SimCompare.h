#pragma once

// The equality and order of script values. The comparison instructions, the compiler's constant
// folding and sorting all use these, so that a comparison gives the same answer wherever it is
// made.
#include <cstdint>
#include <cstring>

#include "script/runtime/OpDescriptor.h"
#include "script/runtime/Poly.h"

struct RuntimeThread;
union CCell;

// Two strings are equal with the same length and the same bytes; case matters.
bool StrEqual(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
// Bytes compare as unsigned values and the first difference decides; without one the shorter
// string orders first. -1, 0 or 1.
int StrOrder(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
// StrOrder of two STRING values, as PolyOrder orders them.
inline int StrOrderOf(const CPoly& a, const CPoly& b) {
    return StrOrder(a.Chars(), a.Length(), b.Chars(), b.Length());
}
// StrOrder with A-Z taken as a-z and no other byte changed, so "_" orders before both cases.
int StrOrderNoCase(const char* pA, uint32_t nA, const char* pB, uint32_t nB);

// The compiler folds comparisons of constant strings with these, so that a folded comparison
// answers as the instruction would at run time.
bool StrFoldGt(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
bool StrFoldGe(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
bool StrFoldLt(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
bool StrFoldLe(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
bool StrFoldEq(const char* pA, uint32_t nA, const char* pB, uint32_t nB);
bool StrFoldNe(const char* pA, uint32_t nA, const char* pB, uint32_t nB);

// The equality of "=": an INT equals a REAL of the same number; two REALs only with the same 64
// bits (0.0 and -0.0 differ, a NaN equals its own image); STRINGs by content; INSTANCE, COM and
// POINTER by both payload words, other types by the first (so ARRAYs and VECTORs are equal only
// as the same object). Values of other different types are never equal; two NILs are.
bool PolyEqual(const CPoly& a, const CPoly& b);

// The order of "<" and its kin: INT with INT as signed numbers, any mix with REAL as doubles
// (a NaN against anything is unordered), STRING with STRING by StrOrder. Any other pair has no
// order: the operators report it as a type error.
enum class EPolyOrder : uint8_t { Less, Equal, Greater, Unordered, Invalid };
EPolyOrder PolyOrder(const CPoly& a, const CPoly& b);
// Whether the order satisfies the comparison of desc: Lt, Le, Gt, Ge or their constant forms.
// An unordered or invalid pair satisfies none.
bool OrderHolds(EPolyOrder order, EOpDesc desc);

namespace sim {

// The slow paths of the comparison instructions. Each is called after the instruction saved its
// state, reports through the operator error exits, and answers what the instruction goes on
// with.

// OpLt and its kin on a pair the INT path did not take: the BOOL result. A pair without order
// is reported, and FALSE stands in for the result.
CPoly CompareSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right);
// The two-value ordered branches: whether to branch. A pair without order is reported, both
// values are gone and the branch is not taken.
bool BranchCompareSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right);
// The constant forms on an x that is no INT: a REAL against n as doubles; any other type is
// reported and the branch is not taken.
bool BranchConstSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& x, int32_t n);
// The zero forms on an x that is no INT: a REAL by its upper 32 bits as a signed integer, so
// that -0.0 is below 0 and the smallest subnormals count as 0; any other type is reported and
// the branch is not taken.
bool BranchZeroSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& x);
// A fused condition of nCompares compares (OpBranchCmp5, 6 or OpBranchAnd9...11 at ip,
// FusedCompare.h) where a compare found an operand that is no number: the sequence it stands
// over, step by step, with the values pushed below sp and each report made from its compare's
// cell. Whether to branch.
bool FusedConditionSlow(RuntimeThread& thread, const CCell* ip, CPoly* sp, CPoly* fp,
                        uint32_t nCompares);
// A conditional jump found no BOOL: the "CONDITION" report.
void ConditionError(RuntimeThread& thread, const CPoly& value);
// OpNot found no BOOL: the "!" report; the value stays.
void NotError(RuntimeThread& thread, const CPoly& value);

// The tests of the top value against constants: another type gives FALSE, never an error.
inline uint64_t RealBits(double d) {
    uint64_t n;
    std::memcpy(&n, &d, sizeof n);
    return n;
}
// INT n, or a REAL with exactly the double image of n.
inline bool IsExactNumber(const CPoly& v, int32_t n) {
    return v.m_nTag == kPolyInt    ? v.IntValue() == n
           : v.m_nTag == kPolyReal ? v.m_nWord1 == RealBits(double(n))
                                   : false;
}
// INT 0, or a REAL whose upper 32 bits are 0: +0.0 is zero, -0.0 is not.
inline bool IsZeroNumber(const CPoly& v) {
    return v.m_nTag == kPolyInt    ? v.m_nWord1 == 0
           : v.m_nTag == kPolyReal ? (v.m_nWord1 >> 32) == 0
                                   : false;
}
// INT n, or a REAL whose difference from n is 0.
inline bool IsIntConst(const CPoly& v, int32_t n) {
    return v.m_nTag == kPolyInt    ? v.IntValue() == n
           : v.m_nTag == kPolyReal ? v.RealValue() - double(n) == 0.0
                                   : false;
}
// A REAL with exactly the image of d, or an INT whose difference from d is 0.
inline bool IsRealConst(const CPoly& v, double d) {
    return v.m_nTag == kPolyReal  ? v.m_nWord1 == RealBits(d)
           : v.m_nTag == kPolyInt ? double(v.IntValue()) - d == 0.0
                                  : false;
}
// A STRING of one character c.
inline bool IsCharString(const CPoly& v, uint8_t c) {
    return v.m_nTag == kPolyString && v.Length() == 1 && uint8_t(v.Chars()[0]) == c;
}

}  // namespace sim
