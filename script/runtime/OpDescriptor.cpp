/*
 * Holds one constant table that gives, for each operator form, the operand types it accepts, the
 * tag of its default result after an operand error, its name and its help text. Two small builders
 * fill the rows, one for two-operand forms and one for one-operand forms, and the single accessor
 * turns an enum value straight into a row index. The table's order is therefore tied to the order
 * of EOpDesc, and the two must be changed together.
 */
#include "script/runtime/OpDescriptor.h"

#include "script/runtime/Poly.h"

namespace {

constexpr uint32_t kNum = kPolyNumber;
// Masks are ORed tag bits, so a value fits when its tag shares a bit with the mask. This one is
// 0x2 | 0x4 | 0x10 = 0x16, which PolyTypeMaskText prints as " NUM/STRING".
constexpr uint32_t kOrder = kPolyInt | kPolyReal | kPolyString;
constexpr uint32_t kPlus = kPolyInt | kPolyReal | kPolySymbol | kPolyString;

constexpr COpDescriptor Binary(uint32_t nLeft, uint32_t nRight, uint32_t nResult, const char* pszName,
                            const char* pszHelp) {
    return {nLeft, nRight, nResult, pszName, pszHelp, true};
}
// The single operand's mask goes into the right-hand field, where OpDescMask reads it. The left
// mask stays 0, which in a binary row would mean any type, so m_bBinary has to be looked at before
// the left mask is given a meaning.
constexpr COpDescriptor One(uint32_t nMask, uint32_t nResult, const char* pszName,
                            const char* pszHelp) {
    return {0, nMask, nResult, pszName, pszHelp, false};
}

// Several rows share a name: "=" and "-" occur as binary and as one-operand forms, so a row is
// identified by its position and not by its text.
constexpr COpDescriptor kDescriptors[] = {
    Binary(0, 0, kPolyBool, "=", "(x1, x2) TRUE, if <x1> and <x2> are equal"),
    Binary(0, 0, kPolyBool, "!=", "(x1, x2) TRUE, if <x1> and <x2> are not equal"),
    Binary(kOrder, kOrder, kPolyBool, ">=", "(x1, x2) TRUE, if <x1> greater or equal <x2>"),
    Binary(kOrder, kOrder, kPolyBool, "<=", "(x1, x2) TRUE, if <x1> less or equal <x2>"),
    Binary(kOrder, kOrder, kPolyBool, ">", "(x1, x2) TRUE, if <x1> greater <x2>"),
    Binary(kOrder, kOrder, kPolyBool, "<", "(x1, x2) TRUE, if <x1> less <x2>"),
    Binary(kPlus, kPlus, kPolyNil, "+", ""),
    Binary(kNum, kNum, kPolyInt, "-", ""),
    Binary(kNum, kNum, kPolyInt, "*", ""),
    Binary(kNum, kNum, kPolyReal, "/", ""),
    Binary(kNum, kNum, kPolyInt, "%", ""),
    Binary(kNum, kNum, kPolyInt, "Pow()",
        "(nX, nY) <nX> raised to the power of <nY>\nPow(nX, 2) = nX*nX"),
    Binary(kPolyInt, kPolyInt, kPolyInt, "&", "(nX, nY) binary AND"),
    Binary(kPolyInt, kPolyInt, kPolyInt, "^", "(nX, nY) binary XOR"),
    Binary(kPolyInt, kPolyInt, kPolyInt, "|", "(nX, nY) binary OR"),
    Binary(kPolyInt, kPolyInt, kPolyInt, "<<", "(nX, nY) binary shift left of <nX> for <nY> times"),
    Binary(kPolyInt, kPolyInt, kPolyInt, ">>", "(nX, nY) binary shift right of <nX> for <nY> times"),
    Binary(kPolyBool, kPolyBool, kPolyBool, "AND", "(b1, b2) bool AND"),
    Binary(kPolyBool, kPolyBool, kPolyBool, "OR", "(b1, b2) bool OR"),
    One(kNum, kPolyInt, "++", ""),
    One(kNum, kPolyInt, "--", ""),
    One(kNum, kPolyInt, "-", ""),
    One(kNum, kPolyInt, "ABS", ""),
    One(kPolyInt, kPolyInt, "~", ""),
    One(kPolyBool, kPolyBool, "!", ""),
    One(kPolyBool, kPolyBool, "CONDITION", "Bool condition e.g. for a jump"),
    One(kPolyBool, kPolyBool, "=", "(x, b) TRUE, if <x> and BOOL <b> are equal"),
    One(kNum, kPolyBool, "=", "(x, n) TRUE, if <x> and NUMBER <n> are equal"),
    One(kPolyString, kPolyBool, "=", "(x, s) TRUE, if <x> and STRING <s> are equal"),
    One(kPolySymbol, kPolyBool, "=", "(x, sym) TRUE, if <x> and SYMBOL <sym> are equal"),
    One(kPolyPointer, kPolyBool, "=", "(x, ptr) TRUE, if <x> and POINTER <ptr> are equal"),
    One(kOrder, kPolyBool, ">=", "(x, n) TRUE, if <x> greater or equal NUMBER <n>"),
    One(kOrder, kPolyBool, "<=", "(x, n) TRUE, if <x> less or equal NUMBER <n>"),
    One(kOrder, kPolyBool, ">", "(x, n) TRUE, if <x> greater NUMBER <n>"),
    One(kOrder, kPolyBool, "<", "(x, n) TRUE, if <x> less NUMBER <n>"),
    One(kPlus, kPolyNil, "+", ""),
    One(kNum, kPolyInt, "-", ""),
    One(kNum, kPolyInt, "*", ""),
    One(kNum, kPolyInt, "/", ""),
    One(kPolyInt, kPolyInt, "&", ""),
    One(kPolyInt, kPolyInt, "^", ""),
    One(kPolyInt, kPolyInt, "|", ""),
    One(kPolyInt, kPolyInt, "<<", ""),
    One(kPolyInt, kPolyInt, ">>", ""),
    One(kPolyBool, kPolyBool, "AND", ""),
    One(kPolyBool, kPolyBool, "OR", ""),
    One(kPolyInstance, kPolyNil, ".", "get value of exported var in instance"),
};
// Catches a missing or surplus row only. Two swapped rows still compile and would give each
// operator the other's masks and name.
static_assert(sizeof kDescriptors / sizeof kDescriptors[0] == size_t(EOpDesc::Count));

}  // namespace

// desc must be below EOpDesc::Count, as the index is not checked.
const COpDescriptor& OpDesc(EOpDesc desc) { return kDescriptors[size_t(desc)]; }
