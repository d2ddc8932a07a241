/*
 * Decides equality and order of script values, and answers the comparison instructions when their
 * fast paths do not apply. The string compares are the base; PolyEqual and PolyOrder build on
 * them, and OrderHolds turns an order into yes or no for one operator. The slow paths in sim go
 * that way too, but pass operands without an order to an error exit before they answer.
 * FusedConditionSlow replays whole compares on the script stack and joins their BOOLs.
 */
#include "script/runtime/SimCompare.h"

#include "script/runtime/FusedCompare.h"
#include "script/runtime/Instructions.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"

namespace {

// Texts compared here are mostly short and differ early: a byte loop over the first ones beats
// the library call, which costs more than the whole compare at these lengths.
constexpr uint32_t kShortText = 16;

}  // namespace

// Different lengths settle it before a character is read. Two empty strings are equal without
// either address being used, so a null address with length 0 is allowed.
bool StrEqual(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    if (nA != nB) return false;
    if (nA <= kShortText) {
        for (uint32_t i = 0; i < nA; ++i)
            if (pA[i] != pB[i]) return false;
        return true;
    }
    return std::memcmp(pA, pB, nA) == 0;
}

// The common prefix is compared in two parts: up to 16 bytes in the loop, the rest by memcmp,
// which also takes bytes as unsigned, so both parts agree above 127. With lengths 20 and 30 the
// loop takes 16 bytes and memcmp 4.
int StrOrder(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    uint32_t nCommon = nA < nB ? nA : nB;
    uint32_t nShort = nCommon < kShortText ? nCommon : kShortText;
    for (uint32_t i = 0; i < nShort; ++i)
        if (pA[i] != pB[i]) return uint8_t(pA[i]) < uint8_t(pB[i]) ? -1 : 1;
    // A zeroed STRING has no characters at all: never hand its null address to memcmp.
    int nOrder = nCommon > nShort ? std::memcmp(pA + nShort, pB + nShort, nCommon - nShort) : 0;
    // memcmp promises only the sign of its result, so it is reduced to -1 or 1 here.
    if (nOrder) return nOrder < 0 ? -1 : 1;
    return nA < nB ? -1 : nA > nB ? 1 : 0;
}

int StrOrderNoCase(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    // Only ASCII capitals change, 'Z' (90) to 'z' (122), so the order does not depend on the
    // locale.
    auto Fold = [](char c) { return uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    uint32_t nCommon = nA < nB ? nA : nB;
    for (uint32_t i = 0; i < nCommon; ++i) {
        uint8_t a = Fold(pA[i]), b = Fold(pB[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return nA < nB ? -1 : nA > nB ? 1 : 0;
}

// Fold in these six names means constant folding, not letter case: "a" and "A" differ in all of
// them.
bool StrFoldGt(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    return StrOrder(pA, nA, pB, nB) > 0;
}
bool StrFoldGe(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    return StrOrder(pA, nA, pB, nB) >= 0;
}
bool StrFoldLt(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    return StrOrder(pA, nA, pB, nB) < 0;
}
bool StrFoldLe(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    return StrOrder(pA, nA, pB, nB) <= 0;
}
bool StrFoldEq(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    return StrEqual(pA, nA, pB, nB);
}
bool StrFoldNe(const char* pA, uint32_t nA, const char* pB, uint32_t nB) {
    return !StrEqual(pA, nA, pB, nB);
}

// A double holds every INT exactly, so the mixed compares lose nothing. The relation is not
// transitive: INT 0 equals both REAL 0.0 and REAL -0.0, yet those two differ by their images.
bool PolyEqual(const CPoly& a, const CPoly& b) {
    if (a.m_nTag != b.m_nTag) {
        if (a.m_nTag == kPolyInt && b.m_nTag == kPolyReal)
            return double(a.IntValue()) == b.RealValue();
        if (a.m_nTag == kPolyReal && b.m_nTag == kPolyInt)
            return a.RealValue() == double(b.IntValue());
        return false;
    }
    switch (a.m_nTag) {
        case kPolyString:
            return StrEqual(a.Chars(), a.Length(), b.Chars(), b.Length());
        case kPolyInstance:
        case kPolyCom:
        case kPolyPointer:
            return a.m_nWord1 == b.m_nWord1 && a.m_nWord2 == b.m_nWord2;
        default:
            // Values are normalised: an INT's word is sign-extended, a REAL's is its image.
            return a.m_nWord1 == b.m_nWord1;
    }
}

namespace {

// A NaN fails all three tests and so comes out as Unordered; integers always stop at one of them.
template <class T>
EPolyOrder OrderOf(T a, T b) {
    if (a < b) return EPolyOrder::Less;
    if (a > b) return EPolyOrder::Greater;
    if (a == b) return EPolyOrder::Equal;
    return EPolyOrder::Unordered;
}

double NumberOf(const CPoly& v) {
    return v.m_nTag == kPolyInt ? double(v.IntValue()) : v.RealValue();
}

}  // namespace

EPolyOrder PolyOrder(const CPoly& a, const CPoly& b) {
    if (a.m_nTag == kPolyInt && b.m_nTag == kPolyInt) return OrderOf(a.IntValue(), b.IntValue());
    bool bNumbers = (a.m_nTag == kPolyInt || a.m_nTag == kPolyReal) &&
                    (b.m_nTag == kPolyInt || b.m_nTag == kPolyReal);
    if (bNumbers) return OrderOf(NumberOf(a), NumberOf(b));
    if (a.m_nTag == kPolyString && b.m_nTag == kPolyString)
        return OrderOf(StrOrder(a.Chars(), a.Length(), b.Chars(), b.Length()), 0);
    return EPolyOrder::Invalid;
}

// Ge is not the negation of Lt: with a NaN both are false. Code that inverts a condition must
// therefore invert the answer, not swap the operator.
bool OrderHolds(EPolyOrder order, EOpDesc desc) {
    switch (desc) {
        case EOpDesc::Lt:
        case EOpDesc::LtConst:
            return order == EPolyOrder::Less;
        case EOpDesc::Le:
        case EOpDesc::LeConst:
            return order == EPolyOrder::Less || order == EPolyOrder::Equal;
        case EOpDesc::Gt:
        case EOpDesc::GtConst:
            return order == EPolyOrder::Greater;
        case EOpDesc::Ge:
        case EOpDesc::GeConst:
            return order == EPolyOrder::Greater || order == EPolyOrder::Equal;
        default:
            return false;
    }
}

namespace sim {

CPoly CompareSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right) {
    EPolyOrder order = PolyOrder(left, right);
    if (order != EPolyOrder::Invalid) return CPoly::Bool(OrderHolds(order, desc));
    // The result place must be filled, or the code after the comparison would take the value
    // below it for the BOOL.
    return BinaryOpErrorExit(thread, desc, left, right);
}

// A branch leaves no BOOL on the stack, so after the report nothing has to stand in for a result;
// false only means no jump.
bool BranchCompareSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& left, const CPoly& right) {
    EPolyOrder order = PolyOrder(left, right);
    if (order != EPolyOrder::Invalid) return OrderHolds(order, desc);
    BinaryOpCheckExit(thread, desc, left, right);
    return false;
}

bool BranchConstSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& x, int32_t n) {
    if (x.m_nTag == kPolyInt) return OrderHolds(OrderOf(x.IntValue(), n), desc);
    if (x.m_nTag == kPolyReal) return OrderHolds(OrderOf(x.RealValue(), double(n)), desc);
    UnaryOpErrorExit(thread, desc, x);
    return false;
}

bool BranchZeroSlow(RuntimeThread& thread, EOpDesc desc, const CPoly& x) {
    if (x.m_nTag == kPolyInt) return OrderHolds(OrderOf(x.IntValue(), 0), desc);
    // The upper half carries the sign, the exponent and the top mantissa bits: 0.5 gives
    // 0x3FE00000, above 0, and -2.0 gives 0xC0000000, below 0.
    if (x.m_nTag == kPolyReal) return OrderHolds(OrderOf(int32_t(x.m_nWord1 >> 32), 0), desc);
    UnaryOpErrorExit(thread, desc, x);
    return false;
}

bool FusedConditionSlow(RuntimeThread& thread, const CCell* ip, CPoly* sp, CPoly* fp,
                        uint32_t nCompares) {
    // Indexed by m_cmp, so the order here must match the values of EFusedCmp; Eq and Ne never
    // reach the table.
    static constexpr EOpDesc kDescs[] = {EOpDesc::Lt, EOpDesc::Le, EOpDesc::Gt, EOpDesc::Ge};
    CPoly* s = sp;
    for (uint32_t i = 0; i < nCompares; ++i) {
        // Each compare takes two cells after the instruction's own: the packed word and the right
        // operand. The first uses ip[1] and ip[2], the second ip[3] and ip[4].
        CFusedCompare c = UnpackFusedCompare(ip[1 + 2 * i].m_nWord);
        const CCell& right = ip[2 + 2 * i];
        s -= 2;
        PolyCopy(s[1], *SlotAt(fp, c.m_nLeft));
        if (c.m_right == EFusedRight::Local)
            PolyCopy(s[0], *SlotAt(fp, right.m_nInt));
        else if (c.m_right == EFusedRight::Int)
            s[0] = CPoly::Int(int32_t(right.m_nInt));
        else
            s[0] = CPoly::Real(right.m_dReal);
        if (c.m_cmp == EFusedCmp::Eq || c.m_cmp == EFusedCmp::Ne) {
            s[1] = CPoly::Bool(PolyEqual(s[1], s[0]) == (c.m_cmp == EFusedCmp::Eq));
        } else {
            // CompareSlow may report, so the state is saved first. The mark stands at the lower
            // operand, which keeps both values clear of any script level started below it.
            thread.m_pStackMark = s;
            thread.m_pCurFrame = fp;
            thread.m_pCurCell = ip + c.m_nOpCell + 1;
            s[1] = CompareSlow(thread, kDescs[uint32_t(c.m_cmp)], s[1], s[0]);
        }
        // Two operands become one BOOL, now at s[0]. After two compares the first result is at sp
        // - 1 and the second at sp - 2, which is s.
        ++s;
    }
    // BOOLs: the compares leave nothing else, a report FALSE.
    bool bTrue = nCompares == 1 ? s[0].Word() != 0 : ArithTruthAnd(s[1].Word(), s[0].Word()) != 0;
    // The first compare's word holds the sense of the jump for the whole condition: with
    // m_bIfFalse set, a false condition branches and a true one goes on.
    return bTrue != UnpackFusedCompare(ip[1].m_nWord).m_bIfFalse;
}

void ConditionError(RuntimeThread& thread, const CPoly& value) {
    UnaryOpErrorExit(thread, EOpDesc::Condition, value);
}

void NotError(RuntimeThread& thread, const CPoly& value) {
    UnaryOpErrorExit(thread, EOpDesc::Not, value);
}

}  // namespace sim
