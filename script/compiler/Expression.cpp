// The expression parser and its type checks and constant folding. Folding computes with the
// runtime's own rules (SimCompare.h, SimArith.h), so that a folded expression gives what the
// instructions would give; only the INT division that comes out exact stays an INT.
#include "script/compiler/Expression.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "script/compiler/Compiler.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/Routine.h"
#include "script/compiler/Token.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/FixedSymbols.h"
#include "script/runtime/Instructions.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimArith.h"
#include "script/runtime/SimCompare.h"
#include "script/sysfuncs/core/Sysfunc.h"

namespace {

// Null until SetCompilerRoutineLookup installs a lookup. Call tests for that and then stores the
// function's atom in the call node instead of a Routine address. It is a plain global that is read
// without a lock, so exchange it only while nothing compiles.
CompilerRoutineLookup g_fnRoutineLookup;

// Element stores the index expressions in words 3 to 6 of an array element node, one word for each
// dimension. Raising this limit therefore needs a larger node as well.
constexpr uint32_t kMaxDims = 4;
// Parentheses, brackets and prefix operators nest by recursion; text from scripts must not be
// able to exhaust the native stack.
constexpr uint32_t kMaxNesting = 256;
// As a record's maximum argument count this value means no upper limit, so SysfuncCall neither
// moves to the next record nor cuts arguments when it meets it.
constexpr uint32_t kVariadic = 255;
// Two STRING literals join while their lengths add up to less than this.
constexpr uint32_t kMaxJoinedLength = 8000;
// Only these types can be ordered with < > <= >=. A BOOL or a SYMBOL can still be tested with ==
// and !=.
constexpr uint32_t kOrderTags = kPolyInt | kPolyReal | kPolyString;
constexpr uint32_t kPlusTags = kPolyInt | kPolyReal | kPolySymbol | kPolyString;
constexpr uint32_t kTextTags = kPolySymbol | kPolyString;

// Every fold except the negation of number literals asks this first. With the option off, the
// operands go straight to the type checks and an operator node is built.
bool Folding(const CCompiler& c) { return c.m_aOptions[kOptFoldConst] != 0; }

bool IsInt(const CTreeNode* p) { return p->Is(kAstInt); }
bool IsReal(const CTreeNode* p) { return p->Is(kAstReal); }
bool IsBoolLit(const CTreeNode* p) { return p->Is(kAstBool); }
bool IsStringLit(const CTreeNode* p) { return p->Is(kAstString); }
bool IsNilLit(const CTreeNode* p) { return p->Is(kAstNil); }
bool IsNumberLit(const CTreeNode* p) { return IsInt(p) || IsReal(p); }
// Every 32-bit INT has an exact double, so nothing is lost when INT and REAL literals meet in one
// fold.
double NumberOf(const CTreeNode* p) { return IsInt(p) ? double(p->Int()) : p->Real(); }
// Negative zero compares equal to 0.0, so a literal -0.0 counts as zero here too.
bool IsZero(const CTreeNode* p) {
    return (IsInt(p) && p->Int() == 0) || (IsReal(p) && p->Real() == 0.0);
}
bool IsOne(const CTreeNode* p) {
    return (IsInt(p) && p->Int() == 1) || (IsReal(p) && p->Real() == 1.0);
}

// Sets an INT or REAL literal node to a number, making a new node when the kind changes size.
CTreeNode* IntInto(CCompiler& c, CTreeNode* p, int32_t n) {
    if (IsInt(p) || IsReal(p)) {
        AstRewrite(p, kAstInt);  // a REAL node has room for an INT
        p->SetInt(n);
        return p;
    }
    return AstNewInt(c, n);
}
CTreeNode* RealInto(CCompiler& c, CTreeNode* p, double d) {
    // An INT node is too small to hold a double, so only a node that is already REAL is reused.
    // Callers must go on with the returned pointer, because it may be a new node.
    if (IsReal(p)) {
        p->SetReal(d);
        return p;
    }
    return AstNewReal(c, d);
}
// An exact integer result: INT when it fits in 32 bits, else the REAL of it.
CTreeNode* WideInto(CCompiler& c, CTreeNode* p, int64_t n) {
    // The cast to 32 bits and back tells whether the value survives. 2147483647 + 1 arrives as
    // 2147483648, comes back as -2147483648, differs, and so becomes the REAL 2147483648.0.
    return n == int32_t(n) ? IntInto(c, p, int32_t(n)) : RealInto(c, p, double(n));
}

// A literal that folding drops gives back its string.
void Drop(CCompiler& c, const CTreeNode* p) {
    if (IsStringLit(p)) StrHandleRelease(c, p->Int());
}

std::string Describe(const CTreeNode* p) { return AstKindName(p->Word()); }

// Callers pass INT, REAL or STRING literals only: whatever is not a number is read as a string
// handle in word 2 with its length in word 3. A view without data is replaced by an empty text, so
// the value never holds a null pointer.
CPoly LiteralValue(const CCompiler& c, const CTreeNode* p) {
    if (IsInt(p)) return CPoly::Int(p->Int());
    if (IsReal(p)) return CPoly::Real(p->Real());
    std::string_view text = StrHandleText(c, p->Int(), p->m_aWord[3]);
    return CPoly::String(text.data() ? text.data() : "", uint32_t(text.size()));
}

EOpDesc CompareDesc(EAstKind op) {
    switch (op) {
        case kAstGt:
            return EOpDesc::Gt;
        case kAstLt:
            return EOpDesc::Lt;
        case kAstGe:
            return EOpDesc::Ge;
        case kAstLe:
            return EOpDesc::Le;
        case kAstEq:
            return EOpDesc::Eq;
        default:
            return EOpDesc::Ne;
    }
}

bool IsEquality(EAstKind op) { return op == kAstEq || op == kAstNe; }

// The type is a mask of everything the expression may yield, and one shared bit is enough to pass:
// INT or STRING passes a check for INT and is left to run time. A mask of 0, which is NIL, fails
// every check. The literal format takes one argument and the other format takes two, the second
// being the node kind, so the two texts cannot be swapped.
void CheckTags(CCompiler& c, const CTreeNode* p, uint32_t nTags, const char* pszLiteral,
               const char* pszOther) {
    uint32_t nType = AstType(c, p);
    if (nType & (nTags | kTypeAny)) return;
    if (p->IsLiteral())
        c.Message(kMsgError, pszLiteral, TypeText(nType).c_str());
    else
        c.Message(kMsgError, pszOther, TypeText(nType).c_str(), Describe(p).c_str());
}

// A recursive descent parser with one method for each precedence level, from Assignment, which
// binds loosest, down to Primary. On entry the current token is the first of the operand, and on
// return it is the first one that does not belong to it. Each binary level collects its operands
// in a loop, which makes it left associative, and hands each pair to its Fold method.
class CExprParser {
public:
    explicit CExprParser(CCompiler& c) : m_c(c) {}

    CTreeNode* Assignment();
    CTreeNode* List(uint32_t& nCount);

private:
    CTreeNode* Or();
    CTreeNode* And();
    CTreeNode* Bitwise();
    CTreeNode* Comparison();
    CTreeNode* Shift();
    CTreeNode* AddSub();
    CTreeNode* MulDiv();
    CTreeNode* Unary();
    CTreeNode* UnaryOperand();
    CTreeNode* Postfix();
    CTreeNode* Primary();

    // The Fold methods receive two finished operands and answer the node that replaces them: an
    // operand, often rewritten in place, or a new node. Once an operand has been passed in, the
    // caller must use only the result.
    CTreeNode* FoldBoolean(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight);
    CTreeNode* FoldBitwise(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight);
    CTreeNode* FoldCompare(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight);
    CTreeNode* FoldShift(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight);
    CTreeNode* FoldAddSub(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight);
    CTreeNode* FoldMulDiv(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight);

    CTreeNode* StringLiteral(bool bTranslatable);
    CTreeNode* Call(uint32_t nAtom);
    CTreeNode* SysfuncCall(const void* pRecord, uint32_t nAtom, CTreeNode* pList, uint32_t nArgs);
    CTreeNode* Access(CTreeNode* pObject);
    CTreeNode* Element(CTreeNode* pArray, uint32_t nName);
    CTreeNode* Constructor(uint32_t nAtom);
    // After "(": the arguments up to ")"; false when the ")" is missing (not consumed).
    bool Arguments(CTreeNode*& pList, uint32_t& nCount);
    CTreeNode* CallNode(EAstKind kind, int64_t nTarget, CTreeNode* pList, uint32_t nCount);

    CCompiler& m_c;
    // Counts the Unary calls now active. A parser object lives for one expression or list, so the
    // count starts at 0 each time, even after a fatal error cut the previous one short.
    uint32_t m_nDepth = 0;
};

CTreeNode* CExprParser::Assignment() {
    CTreeNode* pLeft = Or();
    if (m_c.m_nToken == kTokAssign) {
        m_c.NextToken();
        // The right side recurses into Assignment, so a = b = c is stored as a = (b = c).
        return AstNew2(m_c, kAstAssign, pLeft, Assignment());
    }
    if (m_c.m_nToken != kTokCompound) return pLeft;
    // The token value of a compound assignment is its operator character. The shifts are known by
    // a single '<' or '>', which stand for <<= and >>=.
    char chOp = char(m_c.m_nTokenValue);
    EAstKind op;
    switch (chOp) {
        case '%':
            op = kAstMod;
            break;
        case '&':
            op = kAstBitAnd;
            break;
        case '*':
            op = kAstMul;
            break;
        case '+':
            op = kAstAdd;
            break;
        case '-':
            op = kAstSub;
            break;
        case '/':
            op = kAstDiv;
            break;
        case '<':
            op = kAstShl;
            break;
        case '>':
            op = kAstShr;
            break;
        case '^':
            op = kAstBitXor;
            break;
        case '|':
            op = kAstBitOr;
            break;
        default: {
            char szOp[2] = {chOp, 0};
            m_c.Message(kMsgFatal, "Combined assign %s= not supported", szOp);
            return pLeft;
        }
    }
    m_c.NextToken();
    CTreeNode* pValue = Assignment();
    // Only the right side is checked here. += also takes text, the other arithmetic forms need a
    // number, and the bit and shift forms need an INT.
    if (op == kAstAdd)
        CheckPlus(m_c, pValue);
    else if (op == kAstMod || op == kAstMul || op == kAstSub || op == kAstDiv)
        CheckNumber(m_c, pValue);
    else
        CheckInt(m_c, pValue);
    // a += b becomes a = a + b, and the same node for a serves as target and as operand. The
    // result is no longer a strict tree, so a pass that rewrites one use in place changes the
    // other one too.
    return AstNew2(m_c, kAstAssign, pLeft, AstNew2(m_c, op, pLeft, pValue));
}

CTreeNode* CExprParser::List(uint32_t& nCount) {
    CTreeNode* pList = Assignment();
    nCount = 1;
    while (m_c.m_nToken == ',') {
        m_c.NextToken();
        // AstAppendArgument may answer a different list head, so its result has to replace pList.
        // nCount must stay in step with the list, because AstArguments later unpacks the list by
        // that count.
        pList = AstAppendArgument(m_c, pList, Assignment());
        ++nCount;
    }
    return pList;
}

// ---- OR and AND ----

CTreeNode* CExprParser::Or() {
    CTreeNode* pLeft = And();
    // OR and AND are ordinary name tokens known by their atoms, not token kinds of their own, so
    // the token kind has to be tested before its value is read as an atom.
    while (m_c.m_nToken == kTokName && uint32_t(m_c.m_nTokenValue) == kAtomOr) {
        m_c.NextToken();
        pLeft = FoldBoolean(kAstOr, pLeft, And());
    }
    return pLeft;
}

CTreeNode* CExprParser::And() {
    CTreeNode* pLeft = Bitwise();
    while (m_c.m_nToken == kTokName && uint32_t(m_c.m_nTokenValue) == kAtomAnd) {
        m_c.NextToken();
        pLeft = FoldBoolean(kAstAnd, pLeft, Bitwise());
    }
    return pLeft;
}

CTreeNode* CExprParser::FoldBoolean(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight) {
    if (Folding(m_c)) {
        // A fold needs two BOOL literals. TRUE OR f() stays an instruction, so the right operand
        // is still checked for its type and kept in the tree.
        if (IsBoolLit(pLeft) && IsBoolLit(pRight)) {
            uint32_t a = pLeft->m_aWord[2], b = pRight->m_aWord[2];
            pLeft->m_aWord[2] = op == kAstOr ? a | b : a & b;
            return pLeft;
        }
        // !a OR !b is !(a AND b), and !a AND !b is !(a OR b).
        if (pLeft->Is(kAstNot) && pRight->Is(kAstNot)) {
            EAstKind inner = op == kAstOr ? kAstAnd : kAstOr;
            // The left NOT node is kept and gets the joined operands as its child, which saves one
            // NOT. No check is needed on this path, because UnaryOperand checked each operand for
            // BOOL before it built the NOT node.
            CTreeNode* pInner =
                AstNew2(m_c, inner, AstChild(m_c, pLeft, 2), AstChild(m_c, pRight, 2));
            AstSetChild(m_c, pLeft, 2, pInner);
            return pLeft;
        }
    }
    CheckBool(m_c, pLeft);
    CheckBool(m_c, pRight);
    return AstNew2(m_c, op, pLeft, pRight);
}

// ---- & ^ | ----

CTreeNode* CExprParser::Bitwise() {
    // & ^ and | share one level and group from the left, unlike in C: 1 | 2 & 2 is (1 | 2) & 2,
    // which gives 2, where C gives 3. Comparisons bind tighter, so a & b == c is read as a & (b ==
    // c).
    CTreeNode* pLeft = Comparison();
    for (;;) {
        EAstKind op;
        if (m_c.m_nToken == '&')
            op = kAstBitAnd;
        else if (m_c.m_nToken == '^')
            op = kAstBitXor;
        else if (m_c.m_nToken == '|')
            op = kAstBitOr;
        else
            return pLeft;
        m_c.NextToken();
        pLeft = FoldBitwise(op, pLeft, Comparison());
    }
}

CTreeNode* CExprParser::FoldBitwise(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight) {
    if (Folding(m_c) && pLeft->IsLiteral() && pRight->IsLiteral()) {
        if (IsInt(pLeft) && IsInt(pRight)) {
            // The operation works on the raw words as unsigned values, so negative INTs combine
            // bit by bit, and the left node is kept as the result.
            uint32_t a = pLeft->m_aWord[2], b = pRight->m_aWord[2];
            pLeft->m_aWord[2] = op == kAstBitAnd ? a & b : op == kAstBitXor ? a ^ b : a | b;
            return pLeft;
        }
        std::string strOp = AstKindName(AstNodeWord(op));
        m_c.Message(kMsgError, "Type error: %s %s %s instead of INT %s INT",
                    Describe(pLeft).c_str(), strOp.c_str(), Describe(pRight).c_str(),
                    strOp.c_str());
        // After the message the node is built all the same, so that parsing can go on and report
        // further errors in the same text.
        return AstNew2(m_c, op, pLeft, pRight);
    }
    CheckInt(m_c, pLeft);
    CheckInt(m_c, pRight);
    return AstNew2(m_c, op, pLeft, pRight);
}

// ---- comparisons ----

CTreeNode* CExprParser::Comparison() {
    // Equality and ordering share one level, unlike in C: a == b < c is read as (a == b) < c.
    CTreeNode* pLeft = Shift();
    for (;;) {
        EAstKind op;
        switch (m_c.m_nToken) {
            case kTokEqual:
                op = kAstEq;
                break;
            case kTokNotEqual:
                op = kAstNe;
                break;
            case kTokLess:
                op = kAstLt;
                break;
            case kTokGreater:
                op = kAstGt;
                break;
            case kTokLessEqual:
                op = kAstLe;
                break;
            case kTokGreaterEqual:
                op = kAstGe;
                break;
            default:
                return pLeft;
        }
        m_c.NextToken();
        pLeft = FoldCompare(op, pLeft, Shift());
    }
}

CTreeNode* CExprParser::FoldCompare(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight) {
    if (Folding(m_c) && pLeft->IsLiteral() && pRight->IsLiteral()) {
        EOpDesc desc = CompareDesc(op);
        // Three outcomes are possible: 0 or 1 is the folded answer, a type error is reported here,
        // and -1 without an error leaves the comparison to CheckCompare and the run time.
        int nResult = -1;  // -1: no fold
        bool bTypeError = false;
        if (IsNumberLit(pLeft) && IsNumberLit(pRight)) {
            CPoly a = LiteralValue(m_c, pLeft), b = LiteralValue(m_c, pRight);
            if (IsEquality(op))
                nResult = PolyEqual(a, b) == (op == kAstEq);
            else
                nResult = OrderHolds(PolyOrder(a, b), desc);
        } else if (IsStringLit(pLeft) && IsStringLit(pRight)) {
            CPoly a = LiteralValue(m_c, pLeft), b = LiteralValue(m_c, pRight);
            auto pA = reinterpret_cast<const char*>(uintptr_t(a.m_nWord1));
            auto pB = reinterpret_cast<const char*>(uintptr_t(b.m_nWord1));
            // Each operator has its own runtime string comparison. Picking the function by
            // operator makes the folded answer follow the same rule as the instruction.
            bool (*fn)(const char*, uint32_t, const char*, uint32_t) = op == kAstGt   ? StrFoldGt
                                                                       : op == kAstGe ? StrFoldGe
                                                                       : op == kAstLt ? StrFoldLt
                                                                       : op == kAstLe ? StrFoldLe
                                                                       : op == kAstEq ? StrFoldEq
                                                                                      : StrFoldNe;
            nResult = fn(pA, a.m_nWord2, pB, b.m_nWord2);
        } else if (IsEquality(op) && (IsNilLit(pLeft) || IsNilLit(pRight))) {
            // NIL equals only NIL: NIL == NIL folds to TRUE and "a" != NIL folds to TRUE. An
            // ordering with NIL fails this test and ends as a type error further down.
            nResult = (IsNilLit(pLeft) && IsNilLit(pRight)) == (op == kAstEq);
        } else if (IsEquality(op) && pLeft->Word() == pRight->Word() &&
                   (IsBoolLit(pLeft) || pLeft->Is(kAstSymbol))) {
            // Both kinds keep their value in word 2, the truth value or the atom, so comparing the
            // words is enough.
            nResult = (pLeft->m_aWord[2] == pRight->m_aWord[2]) == (op == kAstEq);
        } else if (!(IsEquality(op) && pLeft->Word() == pRight->Word())) {
            // Literals of the same other kind (arrays, vectors ...) are compared at run time.
            bTypeError = true;
        }
        if (bTypeError) {
            m_c.Message(kMsgError, "Type error: %s %s %s", Describe(pLeft).c_str(),
                        AstKindName(AstNodeWord(op)).c_str(), Describe(pRight).c_str());
            return AstNew2(m_c, op, pLeft, pRight);
        }
        if (nResult >= 0) {
            // The right first: the newer entry is popped, and then the left one can be.
            Drop(m_c, pRight);
            Drop(m_c, pLeft);
            return AstNewBool(m_c, nResult != 0);
        }
    }
    CheckCompare(m_c, op, pLeft, pRight);
    return AstNew2(m_c, op, pLeft, pRight);
}

// ---- << >> ----

CTreeNode* CExprParser::Shift() {
    CTreeNode* pLeft = AddSub();
    for (;;) {
        EAstKind op;
        if (m_c.m_nToken == kTokShiftLeft)
            op = kAstShl;
        else if (m_c.m_nToken == kTokShiftRight)
            op = kAstShr;
        else
            return pLeft;
        m_c.NextToken();
        pLeft = FoldShift(op, pLeft, AddSub());
    }
}

CTreeNode* CExprParser::FoldShift(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight) {
    if (Folding(m_c) && pLeft->IsLiteral() && pRight->IsLiteral()) {
        if (IsInt(pRight) && IsNumberLit(pLeft)) {
            // A REAL on the left is first converted to INT by the compilation's own rule, while a
            // REAL shift count is a type error.
            int32_t n = IsInt(pLeft) ? pLeft->Int() : m_c.IntFromReal(pLeft->Real());
            // The count is taken modulo 32, as the instructions take it.
            uint32_t nBy = uint32_t(pRight->Int()) & 31;
            // The left shift is done unsigned because shifting bits out of a signed value is not
            // defined in every language version. The right shift keeps the sign: -8 >> 1 is -4.
            // With the count masked, 1 << 33 shifts by 1 and gives 2.
            int32_t nResult = op == kAstShl ? int32_t(uint32_t(n) << nBy) : n >> nBy;
            return IntInto(m_c, pLeft, nResult);
        }
        m_c.Message(kMsgError, "Type error: %s %s %s", Describe(pLeft).c_str(),
                    AstKindName(AstNodeWord(op)).c_str(), Describe(pRight).c_str());
        return AstNew2(m_c, op, pLeft, pRight);
    }
    CheckInt(m_c, pLeft);
    CheckInt(m_c, pRight);
    return AstNew2(m_c, op, pLeft, pRight);
}

// ---- + - ----

CTreeNode* CExprParser::AddSub() {
    CTreeNode* pLeft = MulDiv();
    for (;;) {
        EAstKind op;
        if (m_c.m_nToken == '+')
            op = kAstAdd;
        else if (m_c.m_nToken == '-')
            op = kAstSub;
        else
            return pLeft;
        m_c.NextToken();
        pLeft = FoldAddSub(op, pLeft, MulDiv());
    }
}

CTreeNode* CExprParser::FoldAddSub(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight) {
    bool bAdd = op == kAstAdd;
    if (Folding(m_c)) {
        if (IsInt(pRight)) {
            int32_t r = pRight->Int();
            if (r == 0) return pLeft;
            if (IsInt(pLeft)) {
                // The sum is formed in 64 bits, where two INTs cannot overflow, and WideInto then
                // decides between INT and REAL.
                int64_t n = bAdd ? int64_t(pLeft->Int()) + r : int64_t(pLeft->Int()) - r;
                return WideInto(m_c, pLeft, n);
            }
            if (IsReal(pLeft))
                return RealInto(m_c, pLeft, bAdd ? pLeft->Real() + r : pLeft->Real() - r);
        } else if (IsReal(pRight)) {
            double x = pRight->Real();
            if (x == 0.0) return pLeft;
            if (IsReal(pLeft))
                return RealInto(m_c, pLeft, bAdd ? pLeft->Real() + x : pLeft->Real() - x);
            if (IsInt(pLeft)) {
                double l = double(pLeft->Int());
                // The result goes into the right node, because that is the one with room for a
                // REAL.
                return RealInto(m_c, pRight, bAdd ? l + x : l - x);
            }
        }
        if (IsStringLit(pLeft) && IsStringLit(pRight)) {
            uint32_t nLeft = pLeft->m_aWord[3], nRight = pRight->m_aWord[3];
            // Lengths 4000 and 3999 add up to 7999 and are joined now. With 4000 and 4000 the
            // limit is reached, and the + is left to run time.
            if (bAdd && nLeft + nRight < kMaxJoinedLength) {
                pLeft->SetInt(StrHandleJoin(m_c, pLeft->Int(), nLeft, pRight->Int(), nRight));
                // The length must change together with the handle, because the text is later
                // fetched by both. A stale length would cut the joined string.
                pLeft->m_aWord[3] = nLeft + nRight;
                return pLeft;
            }
            if (!bAdd) m_c.Message(kMsgError, "Strings cannot be substracted");
        }
        // With a zero on the left, 0 + x is x itself and 0 - x becomes a negation. This comes
        // after the literal cases, so x is not a number literal here.
        if (IsZero(pLeft)) {
            if (bAdd) return pRight;
            CheckNumber(m_c, pRight);
            return AstNew1(m_c, kAstNeg, pRight);
        }
    }
    if (bAdd) {
        CheckPlusCombination(m_c, pLeft, pRight);
    } else {
        CheckNumber(m_c, pLeft);
        CheckNumber(m_c, pRight);
    }
    return AstNew2(m_c, op, pLeft, pRight);
}

// ---- * / % ----

CTreeNode* CExprParser::MulDiv() {
    CTreeNode* pLeft = Unary();
    for (;;) {
        EAstKind op;
        if (m_c.m_nToken == '*')
            op = kAstMul;
        else if (m_c.m_nToken == '/')
            op = kAstDiv;
        else if (m_c.m_nToken == '%')
            op = kAstMod;
        else
            return pLeft;
        m_c.NextToken();
        pLeft = FoldMulDiv(op, pLeft, Unary());
    }
}

CTreeNode* CExprParser::FoldMulDiv(EAstKind op, CTreeNode* pLeft, CTreeNode* pRight) {
    if (Folding(m_c)) {
        if (IsInt(pRight)) {
            int32_t r = pRight->Int();
            if (r == 0) {
                // Multiplying by zero is legal and folds silently. Division and modulo report an
                // error, and the zero literal then stands in for the result so that parsing can
                // continue.
                if (op != kAstMul) m_c.Message(kMsgError, "Divide by 0 error");
                Drop(m_c, pLeft);
                return pRight;
            }
            if (r == 1) {
                if (op != kAstMod) return pLeft;
                Drop(m_c, pLeft);
                return IntInto(m_c, pRight, 0);
            }
            if (IsInt(pLeft)) {
                int64_t l = pLeft->Int();
                switch (op) {
                    case kAstMod:
                        // In 64 bits INT_MIN % -1 is 0, as the instruction gives it.
                        return IntInto(m_c, pLeft, int32_t(l % r));
                    case kAstDiv:
                        // An exact quotient stays INT: 6 / 2 gives 3, while 7 / 2 gives the REAL
                        // 3.5. INT_MIN / -1 is exact too, but 2147483648 does not fit, so WideInto
                        // makes it a REAL.
                        if (l % r == 0) return WideInto(m_c, pLeft, l / r);
                        return RealInto(m_c, pLeft, double(l) / double(r));
                    default:
                        // The product of two 32-bit values fits in 64 bits, so it is complete
                        // before WideInto looks at its size.
                        return WideInto(m_c, pLeft, l * r);
                }
            }
            if (IsReal(pLeft)) {
                double l = pLeft->Real();
                return RealInto(m_c, pLeft,
                                op == kAstMul   ? l * r
                                : op == kAstDiv ? l / r
                                                : std::fmod(l, double(r)));
            }
            // Division by a constant turns into multiplication by its reciprocal: x / 4 becomes x
            // * 0.25. r is neither 0 nor 1 here. The INT node has no room for the reciprocal, so a
            // new REAL node is made, and op has to change with it, since the checks and the node
            // below use both.
            if (op == kAstDiv) {
                op = kAstMul;
                pRight = AstNewReal(m_c, 1.0 / double(r));
            }
        } else if (IsReal(pRight)) {
            double x = pRight->Real();
            if (x == 0.0) {
                if (op != kAstMul) m_c.Message(kMsgError, "Divide by 0.0 error");
                Drop(m_c, pLeft);
                return IntInto(m_c, pRight, 0);
            }
            if (x == 1.0) {
                if (op != kAstMod) return pLeft;
                Drop(m_c, pLeft);
                return IntInto(m_c, pRight, 0);
            }
            if (IsNumberLit(pLeft)) {
                double l = NumberOf(pLeft);
                double d = op == kAstMul ? l * x : op == kAstDiv ? l / x : std::fmod(l, x);
                // The result is REAL and needs a REAL node. If the left literal is an INT, the
                // right one is known to be REAL and takes the value.
                return IsReal(pLeft) ? RealInto(m_c, pLeft, d) : RealInto(m_c, pRight, d);
            }
            if (op == kAstDiv) {
                op = kAstMul;
                // Same reciprocal step as for an INT divisor, but this node already is a REAL and
                // can be overwritten.
                pRight->SetReal(1.0 / x);
            }
        }
        if (IsZero(pLeft)) {
            Drop(m_c, pRight);
            return pLeft;
        }
        if (op == kAstMul && IsOne(pLeft)) return pRight;
    }
    CheckNumber(m_c, pLeft);
    CheckNumber(m_c, pRight);
    return AstNew2(m_c, op, pLeft, pRight);
}

// ---- prefix and postfix ----

CTreeNode* CExprParser::Unary() {
    // Parentheses, brackets, argument lists and prefix operators all lead back through here, so
    // this one counter bounds their combined depth. The test comes before the recursion, and the
    // fatal message ends the compilation.
    if (m_nDepth >= kMaxNesting)
        m_c.Message(kMsgFatal, "Expression nested too deeply (max is %u)", kMaxNesting);
    ++m_nDepth;
    CTreeNode* p = UnaryOperand();
    --m_nDepth;
    return p;
}

CTreeNode* CExprParser::UnaryOperand() {
    // A prefix operator takes a Postfix as its operand, so it binds looser than '.', a call or ++,
    // and tighter than any binary operator: -a.b negates the member, and !a == b compares !a with
    // b.
    switch (m_c.m_nToken) {
        case '!': {
            m_c.NextToken();
            CTreeNode* p = Postfix();
            if (Folding(m_c)) {
                if (IsBoolLit(p)) {
                    p->m_aWord[2] = p->m_aWord[2] ? 0 : 1;
                    return p;
                }
                // A double negation gives back the inner operand, which was checked for BOOL when
                // the first NOT was built.
                if (p->Is(kAstNot)) return AstChild(m_c, p, 2);
            }
            CheckBool(m_c, p);
            return AstNew1(m_c, kAstNot, p);
        }
        case '-': {
            m_c.NextToken();
            CTreeNode* p = Postfix();
            // Literals are negated whether or not constants are folded.
            if (IsInt(p)) {
                // 2147483648 does not fit in an INT, and negating INT_MIN in 32 bits would
                // overflow, so the result of this one value is written as a REAL. The constant
                // here is negative.
                if (p->Int() == INT32_MIN) return AstNewReal(m_c, -2147483648.0);
                p->SetInt(-p->Int());
                return p;
            }
            if (IsReal(p)) {
                p->SetReal(-p->Real());
                return p;
            }
            CheckNumber(m_c, p);
            return AstNew1(m_c, kAstNeg, p);
        }
        case '~': {
            m_c.NextToken();
            CTreeNode* p = Postfix();
            if (Folding(m_c) && IsInt(p)) {
                p->SetInt(~p->Int());
                return p;
            }
            CheckInt(m_c, p);
            return AstNew1(m_c, kAstBitNot, p);
        }
        // A prefix + leaves no node and makes no type check: the operand is returned as it is.
        case '+':
            m_c.NextToken();
            return Postfix();
        case kTokIncrement:
        case kTokDecrement: {
            EAstKind op = m_c.m_nToken == kTokIncrement ? kAstAdd : kAstSub;
            m_c.NextToken();
            CTreeNode* p = Postfix();
            CheckNumber(m_c, p);
            // ++x becomes x = x + 1 and uses the node of x twice, as a compound assignment does.
            // The value of the expression is that of the assignment, after the change.
            return AstNew2(m_c, kAstAssign, p, AstNew2(m_c, op, p, AstNewInt(m_c, 1)));
        }
        default:
            return Postfix();
    }
}

CTreeNode* CExprParser::Postfix() {
    CTreeNode* p = Primary();
    while (m_c.m_nToken == '.') p = Access(p);
    // Tested once after the member chain, so a.b++ changes the member b, and nothing can be
    // chained behind the ++. Unlike the prefix form this is a node of its own and not a rewritten
    // assignment.
    if (m_c.m_nToken == kTokIncrement || m_c.m_nToken == kTokDecrement) {
        EAstKind op = m_c.m_nToken == kTokIncrement ? kAstPostInc : kAstPostDec;
        CheckNumber(m_c, p);
        m_c.NextToken();
        p = AstNew1(m_c, op, p);
    }
    return p;
}

// ---- primaries ----

CTreeNode* CExprParser::Primary() {
    CCompiler& c = m_c;
    CTreeNode* p = nullptr;
    // Cases that end with break still have their last token current, and the NextToken at the
    // bottom consumes it. Cases that return have already consumed theirs. Mixing the two up would
    // skip a token or read one twice.
    switch (c.m_nToken) {
        case '(':
            c.NextToken();
            p = Assignment();
            if (c.m_nToken == ')')
                c.NextToken();
            else
                c.Message(1, "Missing ')'");
            return p;
        case '{': {
            c.NextToken();
            uint32_t nCount = 0;
            // An empty {} is valid and gives an array node with count 0 and a null list. The test
            // is needed because List always parses at least one expression.
            CTreeNode* pList = c.m_nToken == '}' ? nullptr : List(nCount);
            if (c.m_nToken != '}') c.Message(kMsgFatal, "Missing '}' behind '{'");
            c.NextToken();
            p = AstNew(c, kAstArray);
            p->m_aWord[2] = nCount;
            AstSetChild(c, p, 3, pList);
            return p;
        }
        case '!':
        case '-':
        case '+':
        case '~':
            return Unary();
        case kTokInt:
            p = AstNewInt(c, c.m_nTokenValue);
            break;
        case kTokReal:
            p = AstNewReal(c, c.m_dToken);
            break;
        case kTokSymbol:
            p = AstNew(c, kAstSymbol);
            p->m_aWord[2] = uint32_t(c.m_nTokenValue);
            break;
        case kTokString:
        case kTokTransString:
            p = StringLiteral(c.m_nToken == kTokTransString);
            break;
        case kTokFixedSymbol: {
            int32_t nValue = 0;
            // An unknown name is reported and the literal 0 takes its place, so the rest of the
            // expression can still be parsed.
            if (!FixedSymbolValue(uint32_t(c.m_nTokenValue), &nValue))
                c.Message(kMsgError, "Undefined ##%s",
                          std::string(FixedSymbols.Text(uint32_t(c.m_nTokenValue))).c_str());
            p = AstNewInt(c, nValue);
            break;
        }
        case kTokNameBrace:
            return Constructor(uint32_t(c.m_nTokenValue));
        case kTokNameBracket: {
            uint32_t nAtom = uint32_t(c.m_nTokenValue);
            return Element(ResolveName(c, nAtom), nAtom);
        }
        case kTokName: {
            auto nAtom = uint32_t(c.m_nTokenValue);
            // For a name token m_nTokenLen holds '(' when a call follows, whereas for a string it
            // is the text length. The test comes before the reserved names, so TRUE followed by
            // '(' is parsed as a call.
            if (c.m_nTokenLen == '(') return Call(nAtom);
            switch (nAtom) {
                case kAtomTrue:
                case kAtomFalse:
                    p = AstNewBool(c, nAtom == kAtomTrue);
                    break;
                case kAtomNil:
                    p = AstNew(c, kAstNil);
                    break;
                case kAtomSelf:
                case kAtomParent:
                    // SELF and PARENT have a meaning only inside an ON method. Elsewhere the error
                    // is reported and the node is still built, which keeps the parse going.
                    if (c.m_nKind != kSourceOn)
                        c.Message(kMsgError,
                                  nAtom == kAtomSelf ? "No SELF available in %s"
                                                     : "No PARENT available in %s",
                                  SourceTypeName(c.m_nKind));
                    c.m_nObjectContext = 1;
                    p = AstNew(c, nAtom == kAtomSelf ? kAstSelf : kAstParent);
                    break;
                default:
                    p = ResolveName(c, nAtom);
                    break;
            }
            break;
        }
        default:
            c.Message(kMsgFatal, "Unexpected token '%s'", c.TokenText().c_str());
            return AstNew(c, kAstNil);
    }
    c.NextToken();
    return p;
}

CTreeNode* CExprParser::StringLiteral(bool bTranslatable) {
    CCompiler& c = m_c;
    std::string_view text(c.m_pszTokenText, uint32_t(c.m_nTokenLen));
    // A string marked as translatable asks for a translation once a STRINGSET was declared. A
    // plain string does so only while there are active translations.
    bool bTranslate = bTranslatable ? c.m_bStringSetDeclared : c.m_nActiveTranslations != 0;
    if (bTranslate) {
        uint32_t nTotal = std::max(c.m_nActiveTranslations, c.m_nAsideTranslations);
        if (c.m_nTranslatable < nTotal && c.m_nTranslatable < kMaxStringSetEntries) {
            // Translations are matched by position, not by text: the third string to get here
            // takes entry 2. The counter moves on even when the entry has no text and the written
            // string is kept, otherwise all later strings would get the wrong entry.
            const CStringSetEntry& entry = c.m_pScratch->m_aStringSet[c.m_nTranslatable++];
            if (entry.m_pszText) text = std::string_view(entry.m_pszText, entry.m_nLength);
        } else {
            c.Message(1, "No string translation found in StringSet '%s'",
                      GetAtomText(c.m_nStringSetName));
            // Clearing the count ends the search for plain strings, so they do not repeat this
            // message. Strings marked as translatable still look for an entry.
            c.m_nActiveTranslations = 0;
        }
    }
    // The node has to be made before the next token is read, because the text may still point at
    // the current token.
    return AstNewString(c, text);
}

// Starts at the name token and leaves the token behind the ")" current. When the ")" is missing
// the parsed arguments are still handed out, and the caller decides how serious that is: Call ends
// the compilation, Access only reports it.
bool CExprParser::Arguments(CTreeNode*& pList, uint32_t& nCount) {
    CCompiler& c = m_c;
    c.NextToken();  // "("
    uint32_t nCallPos = c.m_nPos;
    c.NextToken();
    pList = nullptr;
    nCount = 0;
    if (c.m_nToken != ')') pList = List(nCount);
    // Calls among the arguments have set their own positions.
    c.m_nCallPos = nCallPos;
    c.m_nCallEnd = c.m_nTokenStart;
    if (c.m_nToken != ')') return false;
    c.NextToken();
    return true;
}

// The 64-bit target has two forms told apart by sign: the address of a Routine or sysfunc record,
// or the negated atom when nothing was found. An unknown function with atom 57 is stored as -57
// and has to be looked up by name later.
CTreeNode* CExprParser::CallNode(EAstKind kind, int64_t nTarget, CTreeNode* pList,
                                 uint32_t nCount) {
    CTreeNode* p = AstNew(m_c, kind);
    p->SetWide(kCallTarget, uint64_t(nTarget));
    p->m_aWord[kCallCount] = nCount;
    AstSetChild(m_c, p, kCallList, pList);
    return p;
}

CTreeNode* CExprParser::Call(uint32_t nAtom) {
    CCompiler& c = m_c;
    std::string strName = GetAtomText(nAtom);
    CTreeNode* pList;
    uint32_t nCount;
    if (!Arguments(pList, nCount))
        c.Message(kMsgFatal, "Missing ')' behind function name '%s'", strName.c_str());
    // Sysfuncs are looked up first, so a script function with the same name is not reached by a
    // plain call.
    if (const void* pRecord = CompilerSysfuncLookup(nAtom))
        return SysfuncCall(pRecord, nAtom, pList, nCount);
    if (nAtom == c.m_nName && c.m_nKind == kSourceFunction) c.Message(5, "Recursion");
    const Routine* pRoutine = g_fnRoutineLookup ? g_fnRoutineLookup(nAtom) : nullptr;
    int64_t nTarget = pRoutine ? int64_t(reinterpret_cast<uintptr_t>(pRoutine)) : -int64_t(nAtom);
    return CallNode(kAstCall, nTarget, pList, nCount);
}

CTreeNode* CExprParser::SysfuncCall(const void* pRecord, uint32_t nAtom, CTreeNode* pList,
                                    uint32_t nArgs) {
    CCompiler& c = m_c;
    CSysfuncFacts facts = CompilerSysfuncFacts(pRecord);
    // Captures the record and its facts by reference, so a message describes the record the loop
    // below has reached and not the one it started with.
    auto report = [&](int nLevel, const char* pszFormat) {
        std::string strSignature = CompilerSysfuncSignature(pRecord);
        c.Message(nLevel, pszFormat, GetAtomText(nAtom), strSignature.c_str(), facts.m_pszHelp);
    };
    if (nArgs < facts.m_nMinArgs) report(kMsgError, "Missing arguments for sysfunc '%s'\n%s\n%s");
    // Records for the same name are chained by argument count. If the first takes at most 2 and
    // the next at most 4, a call with 3 arguments moves on to the next.
    while (facts.m_nMaxArgs < nArgs && facts.m_nMaxArgs != kVariadic) {
        if (facts.m_pNext) {
            pRecord = facts.m_pNext;
            facts = CompilerSysfuncFacts(pRecord);
            continue;
        }
        report(1, "Too many arguments for sysfunc '%s'\n%s\n%s");
        // At the end of the chain the surplus is cut off: of 5 arguments for a maximum of 3, the
        // first 3 are put in a new list. Setting nArgs to the maximum is also what ends the loop.
        std::vector<CTreeNode*> items(nArgs);
        AstArguments(c, pList, nArgs, items.data());
        nArgs = facts.m_nMaxArgs;
        pList = AstMakeArguments(c, items.data(), nArgs);
    }
    // The folder runs when function folding is on, and also when the record has no handler, since
    // then nothing could be called at run time.
    if ((c.m_aOptions[kOptFoldFunc] || !facts.m_bHandler) && facts.m_bFolder) {
        CTreeNode* pSlot = pList;
        // The folder or emitter puts the call's result node in place of the argument list.
        if (static_cast<const SysfuncRecord*>(pRecord)->m_pFolder(c, pSlot, nArgs)) return pSlot;
        // A declining folder may have rewritten the arguments.
        pList = pSlot;
    }
    return CallNode(kAstSyscall, int64_t(reinterpret_cast<uintptr_t>(pRecord)), pList, nArgs);
}

// Resolves one '.' step. A method of SELF or PARENT is looked up now, since the class is known,
// while for any other object the method atom is stored for run time. A name without "(" is a
// member. Postfix calls this again for each further '.'.
CTreeNode* CExprParser::Access(CTreeNode* pObject) {
    CCompiler& c = m_c;
    c.NextToken();  // "."
    auto nAtom = uint32_t(c.m_nTokenValue);
    bool bSelf = pObject->Is(kAstSelf);
    if (c.m_nToken == kTokName && c.m_nTokenLen == '(') {
        std::string strName = GetAtomText(nAtom);
        CTreeNode* pList;
        uint32_t nCount;
        bool bClosed = Arguments(pList, nCount);
        if (!bClosed) c.Message(1, "Missing ')' behind method name '%s'", strName.c_str());
        c.m_nObjectContext = 1;
        if (bSelf) {
            if (c.m_nKind == kSourceOn && nAtom == c.m_nName) c.Message(5, "Recursion");
            // The search begins at the class being compiled and covers its ancestors. A miss is
            // not an error here: the atom goes into the node instead.
            const Routine* pRoutine = ClassMethodLookup(c.m_nClass, nAtom);
            int64_t nTarget =
                pRoutine ? int64_t(reinterpret_cast<uintptr_t>(pRoutine)) : -int64_t(nAtom);
            return CallNode(kAstSSend, nTarget, pList, nCount);
        }
        if (pObject->Is(kAstParent)) {
            // PARENT starts the search one class higher, which lets an overriding method call the
            // one it replaces. Unlike for SELF, a missing parent or method is reported at once.
            const CScriptClass* pClass = ClassTable.FindClass(c.m_nClass);
            uint32_t nParent = pClass ? pClass->m_nParentAtom : 0;
            const Routine* pRoutine = nullptr;
            if (!nParent)
                c.Message(kMsgError, "No Parent for class '%s'", GetAtomText(c.m_nClass));
            else if (!(pRoutine = ClassMethodLookup(nParent, nAtom)))
                c.Message(kMsgError, "Method '%s' '%s' invalid", GetAtomText(nParent),
                          strName.c_str());
            return CallNode(
                kAstParentSend,
                pRoutine ? int64_t(reinterpret_cast<uintptr_t>(pRoutine)) : -int64_t(nAtom), pList,
                nCount);
        }
        CTreeNode* p = AstNew(c, kAstSend);
        AstSetChild(c, p, kSendObject, pObject);
        p->m_aWord[kSendCount] = nCount;
        AstSetChild(c, p, kSendList, pList);
        p->m_aWord[kSendMethod] = nAtom;
        return p;
    }
    if (c.m_nToken != kTokName && c.m_nToken != kTokNameBracket) {
        c.Message(kMsgFatal, "Expected MEMBER/METHOD name after '.', got: %s",
                  c.TokenText().c_str());
        return pObject;
    }
    CTreeNode* pMember;
    if (bSelf) {
        // A member of SELF is resolved against the class being compiled, while a member of another
        // object is kept as object and atom.
        pMember = ResolveSelfMember(c, nAtom);
    } else {
        c.m_nObjectContext = 1;
        pMember = AstNew(c, kAstMember);
        AstSetChild(c, pMember, 2, pObject);
        pMember->m_aWord[3] = nAtom;
    }
    // Here the bracket was read together with the name, and Element moves past it itself, so
    // NextToken must not be called first.
    if (c.m_nToken == kTokNameBracket) return Element(pMember, nAtom);
    c.NextToken();
    return pMember;
}

// a[1,2] and a[1][2] give the same node, because a comma and a "][" both just move to the next
// dimension.
CTreeNode* CExprParser::Element(CTreeNode* pArray, uint32_t nName) {
    CCompiler& c = m_c;
    c.NextToken();  // the bracket was read with the name
    CTreeNode* p = AstNew(c, kAstArrayElement);
    AstSetChild(c, p, 2, pArray);
    for (uint32_t nDim = 0;; ++nDim) {
        // Tested before the index is stored, so a fifth index ends the compilation instead of
        // being written past the last dimension word.
        if (nDim == kMaxDims)
            c.Message(kMsgFatal, "Array '%s' has too many dims (max is %u)", GetAtomText(nName),
                      kMaxDims);
        AstSetChild(c, p, 3 + nDim, Assignment());
        if (c.m_nToken == ',') {
            c.NextToken();
            continue;
        }
        if (c.m_nToken != ']') c.Message(kMsgFatal, "Unexpected token '%s'", c.TokenText().c_str());
        c.NextToken();
        if (c.m_nToken != '[') return p;
        c.NextToken();
    }
}

CTreeNode* CExprParser::Constructor(uint32_t nAtom) {
    CCompiler& c = m_c;
    c.NextToken();  // "{"
    c.NextToken();
    uint32_t nCount = 0;
    CTreeNode* pList = c.m_nToken == '}' ? nullptr : List(nCount);
    if (c.m_nToken == '}')
        c.NextToken();
    else
        c.Message(1, "Missing '}' behind '{'");
    // The list is unpacked into a vector so that the Vector and Color forms can check and place
    // each argument by index. The list itself is kept for the class form at the end.
    std::vector<CTreeNode*> items(nCount);
    AstArguments(c, pList, nCount, items.data());
    if (nAtom == kAtomVector) {
        if (nCount != 0 && nCount != 3)
            c.Message(kMsgError, "Reserved Vector{} needs 0 or 3 args, got %u", nCount);
        CTreeNode* p = AstNew(c, kAstVector);
        if (nCount == 3) {
            for (uint32_t i = 0; i < 3; ++i) {
                CheckNumber(c, items[i]);
                AstSetChild(c, p, 2 + i, items[i]);
            }
        } else {
            // Vector{} uses one zero node for all three components, so changing one of them in
            // place would change all three. A wrong count also ends here after its error and
            // yields the zero vector.
            CTreeNode* pZero = AstNewReal(c, 0.0);
            for (uint32_t i = 0; i < 3; ++i) AstSetChild(c, p, 2 + i, pZero);
        }
        return p;
    }
    if (nAtom == kAtomColor) {
        if (nCount == 3) {
            CTreeNode* p = AstNew(c, kAstColor);
            for (uint32_t i = 0; i < 3; ++i) {
                CheckInt(c, items[i]);
                AstSetChild(c, p, 2 + i, items[i]);
            }
            return p;
        }
        // One argument is taken as a whole colour value and none stands for 0. Any other count
        // that is not 3 is reported and then treated like none.
        if (nCount > 1)
            c.Message(kMsgError, "Reserved Color{} needs 0, 1 or 3 args, got %u", nCount);
        CTreeNode* pValue = nCount == 1 ? items[0] : AstNewInt(c, 0);
        CheckInt(c, pValue);
        return AstNew1(c, kAstColorInt, pValue);
    }
    // Any other name is taken as a class. Only its atom is stored, and whether the class exists is
    // not checked here.
    CTreeNode* p = AstNew(c, kAstClass);
    p->m_aWord[2] = nAtom;
    p->m_aWord[3] = nCount;
    AstSetChild(c, p, 4, pList);
    return p;
}

}  // namespace

// ---- hooks ----

const void* CompilerSysfuncLookup(uint32_t nAtom) { return SysfuncLookup(nAtom); }

CSysfuncFacts CompilerSysfuncFacts(const void* pRecord) {
    // A null record gives default facts, so callers can ask without testing first. For a real
    // record, null texts become empty ones, which lets the message formats print them directly.
    if (!pRecord) return {};
    const auto& record = *static_cast<const SysfuncRecord*>(pRecord);
    CSysfuncFacts facts;
    facts.m_pNext = record.m_pNext;
    facts.m_nMinArgs = record.m_nMinArgs;
    facts.m_nMaxArgs = record.m_nMaxArgs;
    facts.m_nResult = record.m_nResult;
    facts.m_bHandler = record.m_pHandler != nullptr;
    facts.m_bFolder = record.m_pFolder != nullptr;
    facts.m_pszName = record.m_pszName ? record.m_pszName : "";
    facts.m_pszHelp = record.m_pszHelp ? record.m_pszHelp : "";
    return facts;
}

const char* CompilerSysfuncName(const void* pRecord) {
    const char* pszName = CompilerSysfuncFacts(pRecord).m_pszName;
    return pszName ? pszName : "";
}

std::string CompilerSysfuncSignature(const void* pRecord) {
    return pRecord ? SysfuncHelpText(*static_cast<const SysfuncRecord*>(pRecord)) : std::string();
}

CompilerRoutineLookup SetCompilerRoutineLookup(CompilerRoutineLookup fnLookup) {
    // Answers the previous lookup so that the caller can put it back later. An empty function
    // switches the lookup off, and calls are then stored by atom.
    return std::exchange(g_fnRoutineLookup, std::move(fnLookup));
}

// ---- parsing ----

CTreeNode* ParseExpression(CCompiler& c) { return CExprParser(c).Assignment(); }

CTreeNode* ParseExpressionList(CCompiler& c, uint32_t& nCount) {
    return CExprParser(c).List(nCount);
}

CTreeNode* ParseCondition(CCompiler& c) {
    CTreeNode* p = ParseExpression(c);
    // A wrong type is only reported, and the expression is returned all the same. The type that
    // may be anything passes and is left to run time.
    CheckBool(c, p);
    return p;
}

// ---- type checks ----

std::string TypeText(uint32_t nType) {
    // The leading space belongs to the text: the message formats write %s directly behind the word
    // before it, as in "Type%s for +", so a text without the space would run into that word.
    if (nType == 0) return " NIL";
    return PolyTypeMaskText(nType & 0x7FF);
}

void CheckBool(CCompiler& c, const CTreeNode* p) {
    CheckTags(c, p, kPolyBool, "Type%s instead of BOOL", "Type%s (from %s) instead of BOOL");
}

void CheckNumber(CCompiler& c, const CTreeNode* p) {
    CheckTags(c, p, kTypeNumber, "Type%s instead of NUMBER", "Type%s (from %s) instead of NUMBER");
}

void CheckInt(CCompiler& c, const CTreeNode* p) {
    CheckTags(c, p, kPolyInt, "Type%s instead of INT", "Type%s (from %s) instead of INT");
}

void CheckPlus(CCompiler& c, const CTreeNode* p) {
    // Used for the right side of +=, where one operand is judged alone. For a binary +
    // CheckPlusCombination looks at both sides.
    CheckTags(c, p, kPlusTags, "Type%s for +", "Type%s (from %s) for +");
}

// Reports at most one error, and only where the known types rule the comparison out. If a side may
// be anything, only the other side is judged, and for == and != not even that.
void CheckCompare(CCompiler& c, EAstKind op, const CTreeNode* pLeft, const CTreeNode* pRight) {
    uint32_t t = AstType(c, pLeft), u = AstType(c, pRight);
    std::string strOp = AstKindName(AstNodeWord(op));
    bool bEquality = IsEquality(op);
    bool bAnyU = (u & kTypeAny) != 0;
    if (!(t & kTypeAny)) {
        if (!bEquality && !(t & kOrderTags)) {
            c.Message(kMsgError, "Wrong Type%s for %s", TypeText(t).c_str(), strOp.c_str());
            return;
        }
        if (bAnyU) return;
        if (bEquality || (u & kOrderTags)) {
            // The types fit when they share a bit or when both can be numbers: INT < REAL passes,
            // while INT == STRING is reported as a wrong combination.
            if ((t & u) || ((t & kTypeNumber) && (u & kTypeNumber))) return;
            c.Message(kMsgError, "Wrong Type combination%s %s%s", TypeText(t).c_str(),
                      strOp.c_str(), TypeText(u).c_str());
            return;
        }
    } else if (bAnyU || bEquality || (u & kOrderTags)) {
        return;
    }
    // Reached only for an ordering whose right side has a known type that cannot be ordered, such
    // as INT < BOOL. The message therefore names the right type.
    c.Message(kMsgError, "Wrong Type%s for %s", TypeText(u).c_str(), strOp.c_str());
}

// Follows the same pattern as CheckCompare, but here numbers and text must not meet: INT + REAL
// and STRING + SYMBOL pass, INT + STRING is a wrong combination, and a BOOL on either side is
// wrong by itself.
void CheckPlusCombination(CCompiler& c, const CTreeNode* pLeft, const CTreeNode* pRight) {
    uint32_t t = AstType(c, pLeft), u = AstType(c, pRight);
    if (!(t & kTypeAny)) {
        if (!(t & kPlusTags)) {
            c.Message(kMsgError, "Wrong Type%s for +", TypeText(t).c_str());
            return;
        }
        if (u & kTypeAny) return;
        if (u & kPlusTags) {
            bool bMixed =
                ((t & kTypeNumber) && (u & kTextTags)) || ((u & kTypeNumber) && (t & kTextTags));
            if (bMixed)
                c.Message(kMsgError, "Wrong Type combination%s +%s", TypeText(t).c_str(),
                          TypeText(u).c_str());
            return;
        }
    } else if ((u & kTypeAny) || (u & kPlusTags)) {
        return;
    }
    c.Message(kMsgError, "Wrong Type%s for +", TypeText(u).c_str());
}

// ---- methods ----

const Routine* ClassMethodLookup(uint32_t nClass, uint32_t nMethod) {
    CScriptClass* pClass = ClassTable.FindClass(nClass);
    if (!pClass) return nullptr;
    const CCell* pCode = pClass->LookupMethodInAncestors(nMethod);
    if (!pCode) return nullptr;
    return reinterpret_cast<const Routine*>(uintptr_t(pCode[kCodeRoutineCell].m_nWord));
}
