// The code generator's dispatch, constants, operators, variables and assignments.
#include "script/compiler/CodeGen.h"

#include <bit>
#include <vector>

#include "base/math/CalendarTime.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/OpFamilies.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/Expression.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/CharStringTable.h"
#include "script/runtime/Extern.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/Poly.h"
#include "script/runtime/ScriptClass.h"

namespace {

constexpr uint32_t kPragmaCellCount = 9;
constexpr uint32_t kPragmaTime = 10;
// These are the bit patterns of doubles. Binary compares a literal's bits with them, so a factor
// that differs in the last bit is multiplied the ordinary way.
constexpr uint64_t kPiBits = 0x400921FB54442D18ull;
constexpr uint64_t kDegToRadBits = 0x3F91DF46A2529D39ull;
constexpr uint64_t kRadToDegBits = 0x404CA5DC1A63C1F8ull;

bool IsInt(const CTreeNode* p) { return p && p->Is(kAstInt); }
bool IsReal(const CTreeNode* p) { return p && p->Is(kAstReal); }
bool IsIntK(const CTreeNode* p, int32_t k) { return IsInt(p) && p->Int() == k; }
// Comparing bits rather than values keeps 0.0 and -0.0 apart: a literal -0.0 does not take the
// short form meant for 0.0. A null or non-REAL node answers false.
bool IsRealBits(const CTreeNode* p, uint64_t nBits) {
    return IsReal(p) && std::bit_cast<uint64_t>(p->Real()) == nBits;
}
bool IsRealD(const CTreeNode* p, double d) { return IsRealBits(p, std::bit_cast<uint64_t>(d)); }
// The INT or REAL literal 1 (-1 with nSign -1).
bool IsUnit(const CTreeNode* p, int32_t nSign) { return IsIntK(p, nSign) || IsRealD(p, nSign); }

uint32_t NodeType(const CTreeNode* p) { return (p->Word() & kNodeTypeMask) >> kNodeTypeShift; }

uint64_t OffsetCell(int32_t n) { return IntCell(n); }

}  // namespace

// This option gates the short and fused instructions. Without it the same trees compile to the
// general instructions with their operands, so a new short form needs a general counterpart.
bool CCodeGen::SCode() const { return m_c.m_aOptions[kOptSCode] != 0; }

// The index n counts from 0 whatever number the family's first name carries: local 0 becomes
// OpPushLoc1 itself. From FamilyLength on, or without short code, the general instruction takes
// nOperand, which must address the same slot.
void CCodeGen::EmitSlot(EOp shortFirst, uint32_t n, EOp general, uint64_t nOperand) {
    if (SCode() && n < FamilyLength(shortFirst))
        m_w.Emit(Family(shortFirst, n));
    else
        m_w.Emit(general, {nOperand});
}

// nDims must be at least 1, since nDims - 1 would wrap for 0. ArrayGet and ArrayPut return before
// this call when ArrayIndexes answers 0.
void CCodeGen::EmitArrayAccess(EOp first, uint32_t nDims) {
    if (nDims <= FamilyLength(first)) {
        m_w.Emit(Family(first, nDims - 1));
        return;
    }
    // The machine indexes at most four dimensions at once.
    std::string strName = CompilerOpName(first);
    // The family's first name ends in a single digit, so dropping one character and appending
    // nDims names the instruction that would be needed.
    strName.pop_back();  // the family's number
    strName += std::to_string(nDims);
    m_c.Message(kMsgFatal, "No instruction for '%s'", strName.c_str());
}

// ---- dispatch ----

void CCodeGen::Value(const CTreeNode* p) {
    // Emits code meant to leave the node's result on the stack, where Effect is for nodes whose
    // result is not wanted. Operands come back through here, so the emitted order follows the
    // recursion over the tree.
    if (!p) {
        m_c.Message(kMsgFatal, "Code generation failed for expression null pointer");
        return;
    }
    switch (p->Kind()) {
        case kAstAbs:
        case kAstNot:
        case kAstBitNot:
        case kAstNeg:
            Unary(p);
            return;
        case kAstAnd:
        case kAstOr:
        case kAstBitAnd:
        case kAstBitXor:
        case kAstBitOr:
        case kAstAdd:
        case kAstSub:
        case kAstMul:
        case kAstDiv:
        case kAstPow:
        case kAstMod:
        case kAstShl:
        case kAstShr:
        case kAstGt:
        case kAstLt:
        case kAstEq:
        case kAstGe:
        case kAstNe:
        case kAstLe:
            Binary(p);
            return;
        case kAstInt:
        case kAstReal:
        case kAstString:
        case kAstNil:
        case kAstBool:
        case kAstSymbol:
        case kAstSelf:
        case kAstPointer:
        case kAstColor:
        case kAstColorInt:
        case kAstVector:
        case kAstArray:
        case kAstClass:
        case kAstReference:
            Constant(p);
            return;
        case kAstLocal:
        case kAstArgument:
        case kAstGlobal:
        case kAstSMember:
        case kAstExtern:
        case kAstMember:
        case kAstArrayElement:
            PushVariable(p);
            return;
        case kAstAssign:
            AssignExpr(p);
            return;
        case kAstPostInc:
        case kAstPostDec:
            PostStep(p, p->Kind() == kAstPostInc);
            return;
        case kAstSyscall:
            // The false here and in the call cases below says that the result is wanted. Effect
            // passes true for the same kinds.
            Syscall(p, false);
            return;
        case kAstCall:
        case kAstSSend:
        case kAstParentSend:
            RoutineCall(p, false);
            return;
        case kAstSend:
            Send(p, false);
            return;
        case kAstVerify:
            VerifyNode(p, false);
            return;
        case kAstMutex:
            // Gives no value: the node does not stand as a statement, which Mutex reports.
            Mutex(p);
            return;
        case kAstPragma:
            // Count is read before the push is emitted, so the constant does not include the cells
            // of its own instruction.
            if (uint32_t(p->Int()) == kPragmaCellCount) {
                m_w.PushInt(int32_t(m_w.Count()));
                return;
            }
            // LocalTimeNow runs while compiling and its result becomes an operand, so each run of
            // this code pushes the same moment.
            if (uint32_t(p->Int()) == kPragmaTime) {
                // The time value CompileTime() and the time functions give, not the Unix seconds.
                m_w.Emit(EOp::OpPushReal, {RealCell(double(LocalTimeNow()))});
                return;
            }
            break;
        default:
            break;
    }
    m_c.Message(kMsgFatal, "No code found for expression '%s'", AstKindName(p->Word()).c_str());
}

void CCodeGen::Effect(const CTreeNode* p) {
    // Emits a node as a statement. Kinds with a statement form go to it directly, which spares
    // pushing a result just to drop it; the others go through Value and a pop.
    if (!p) {
        m_c.Message(kMsgFatal, "Code generation failed for expression null pointer");
        return;
    }
    switch (p->Kind()) {
        case kAstAssign:
        case kAstAssigns:
            Assign(AstChild(m_c, p, 2), AstChild(m_c, p, 3));
            return;
        case kAstPostInc:
        case kAstPostDec: {
            // The old value is not wanted: the step alone.
            const CTreeNode* pTarget = AstChild(m_c, p, 2);
            // i++ becomes the assignment i := i + 1, and Binary turns an addition of the literal 1
            // into OpInc. The target node hangs in both places without a copy, so code that works
            // on one must not alter it; the cast merely fits AstNew2's parameter.
            CTreeNode* pStep = AstNew2(m_c, p->Kind() == kAstPostInc ? kAstAdd : kAstSub,
                                       const_cast<CTreeNode*>(pTarget), AstNewInt(m_c, 1));
            Assign(pTarget, pStep);
            return;
        }
        case kAstSyscall:
            Syscall(p, true);
            return;
        case kAstCall:
        case kAstSSend:
        case kAstParentSend:
            RoutineCall(p, true);
            return;
        case kAstSend:
            Send(p, true);
            return;
        case kAstAction:
            Action(p);
            return;
        case kAstMutex:
            Mutex(p);
            return;
        case kAstVerify:
            VerifyNode(p, true);
            return;
        default:
            Value(p);
            // The pop takes away the value just computed, so that a statement leaves the stack as
            // deep as it found it.
            m_w.Emit(EOp::OpPop);
            return;
    }
}

// Emits a test of p and a jump taken when its truth equals bJumpIf, and answers the cell of that
// jump. Short code is tried in steps: two compares under AND, then a direct compare and branch,
// and last a plain value with a jump on it, which the writer may still fuse.
uint32_t CCodeGen::Condition(const CTreeNode* p, bool bJumpIf) {
    // NOT costs no instruction: the jump's sense is turned instead. NOT (a > b) with a jump on
    // false is compiled as a > b with a jump on true, and a double NOT turns it back.
    if (p && p->Is(kAstNot)) return Condition(AstChild(m_c, p, 2), !bJumpIf);
    if (p && p->Is(kAstAnd) && SCode()) {
        // Two compares of locals joined by AND branch in one instruction. Both are evaluated,
        // as AND evaluates both of its operands.
        int32_t aInts[2] = {};
        // The entries of rights point into aInts and aReals, so these arrays must stay alive until
        // FuseAndBranch returns. An entry left empty says that this side has no constant on its
        // right.
        double aReals[2] = {};
        CCodeWriter::CRightConst rights[2];
        for (uint32_t i = 0; i < 2; ++i) {
            const CTreeNode* pCompare = AstChild(m_c, p, 2 + i);
            // The header word must be exactly that of its kind, with no further bits set. The
            // range test relies on the compare kinds lying together from kAstGt to kAstLe; another
            // kind placed between them in the enumeration would pass it.
            if (!pCompare || pCompare->Word() != AstNodeWord(pCompare->Kind()) ||
                pCompare->Kind() < kAstGt || pCompare->Kind() > kAstLe)
                continue;
            const CTreeNode* pRight = AstChild(m_c, pCompare, 3);
            if (IsInt(pRight)) {
                aInts[i] = pRight->Int();
                rights[i].pInt = &aInts[i];
            } else if (IsReal(pRight)) {
                aReals[i] = pRight->Real();
                rights[i].pReal = &aReals[i];
            }
        }
        // The plain code is emitted in full first. FuseAndBranch then gets its first cell, the
        // jump's cell and the constants, which is what it needs to look back over what was
        // written.
        uint32_t nFirst = m_w.Count();
        Value(p);
        uint32_t nCell = m_w.Branch(bJumpIf ? EOp::OpJumpIfTrue : EOp::OpJumpIfFalse);
        return m_w.FuseAndBranch(nFirst, nCell, rights);
    }
    // An equality with a literal is kept out when short code is on, because Equal has tests of its
    // own for literals: x = 5 becomes OpIsInt, and the jump on it is fused further down. An
    // inequality with a literal stays in.
    if (p && p->Word() == AstNodeWord(p->Kind()) && p->Kind() >= kAstGt && p->Kind() <= kAstLe &&
        !(p->Kind() == kAstEq && SCode() &&
          (AstChild(m_c, p, 3)->IsLiteral() || AstChild(m_c, p, 2)->IsLiteral()))) {
        // Compare and branch at once. The negated form keeps the operator's answer for pairs
        // without order: neither branch of an ordered compare is taken for them.
        // The ordered compares also branch against 0 and against a constant operand.
        static constexpr struct {
            EAstKind kind;
            EOp opIf;
            EOp opIfNot;
            // EOp::Count in the two equality rows means that no such form exists. These two fields
            // are read for ordered compares alone, so Count does not reach the writer from here.
            EOp opIfZero;
            EOp opIfK;
        } kBranches[] = {
            {kAstGt, EOp::OpBranchGt, EOp::OpBranchLe, EOp::OpBranchGt0, EOp::OpBranchGtK},
            {kAstLt, EOp::OpBranchLt, EOp::OpBranchGe, EOp::OpBranchLt0, EOp::OpBranchLtK},
            {kAstGe, EOp::OpBranchGe, EOp::OpBranchLt, EOp::OpBranchGe0, EOp::OpBranchGeK},
            {kAstLe, EOp::OpBranchLe, EOp::OpBranchGt, EOp::OpBranchLe0, EOp::OpBranchLeK},
            {kAstEq, EOp::OpBranchEq, EOp::OpBranchNe, EOp::Count, EOp::Count},
            {kAstNe, EOp::OpBranchNe, EOp::OpBranchEq, EOp::Count, EOp::Count},
        };
        for (const auto& branch : kBranches) {
            if (branch.kind != p->Kind()) continue;
            bool bOrdered = p->Kind() != kAstEq && p->Kind() != kAstNe;
            // Take a > b with a jump on false and a NaN in a. The compare is false, so the jump is
            // due, yet OpBranchLe would not be taken either. Leaving the loop compiles the compare
            // as a value and jumps on that, which gives the right answer.
            if (bOrdered && !bJumpIf) break;  // a NaN must not take the negated branch
            const CTreeNode* pRight = AstChild(m_c, p, 3);
            uint32_t nFirst = m_w.Count();
            if (bOrdered && SCode() && IsInt(pRight)) {
                // Against an INT literal the constant rides in the branch: 0 has forms of its
                // own, any other k an operand cell.
                int32_t k = pRight->Int();
                // The literal is not pushed, so the stack holds the left operand alone. x > 0 ends
                // in OpBranchGt0 without an operand, and x > 7 in OpBranchGtK with 7 in its cell.
                // FuseBranch gets null for both constants because the branch already carries the
                // number.
                Value(AstChild(m_c, p, 2));
                uint32_t nCell = k == 0 ? m_w.Branch(branch.opIfZero)
                                        : m_w.Branch(branch.opIfK, {IntCell(k)});
                return m_w.FuseBranch(nFirst, nCell, nullptr, nullptr);
            }
            Value(AstChild(m_c, p, 2));
            Value(AstChild(m_c, p, 3));
            uint32_t nCell = m_w.Branch(bJumpIf ? branch.opIf : branch.opIfNot);
            if (!SCode()) return nCell;
            // A local against a local or a constant compares and branches in one instruction.
            int32_t nInt = IsInt(pRight) ? pRight->Int() : 0;
            // With short code on, an INT can get here from kAstNe alone: ordered compares took the
            // path above, and kAstEq with a literal was kept out before the loop. The pointers are
            // null when there is no constant, since 0 is itself a possible operand.
            double dReal = IsReal(pRight) ? pRight->Real() : 0.0;
            return m_w.FuseBranch(nFirst, nCell, IsInt(pRight) ? &nInt : nullptr,
                                  IsReal(pRight) ? &dReal : nullptr);
        }
    }
    // Everything without a direct branch ends here, such as a call, a variable, an equality with a
    // literal in short code, or an ordered compare that must jump on false. The start is noted so
    // that the writer can fuse what Value emits.
    uint32_t nFirst = m_w.Count();
    Value(p);
    uint32_t nCell = m_w.Branch(bJumpIf ? EOp::OpJumpIfTrue : EOp::OpJumpIfFalse);
    if (!SCode()) return nCell;
    // x = 0 of a slot: its test and the jump on it are one instruction.
    if (p && p->Is(kAstEq)) {
        // Getting the same cell back is taken to mean that nothing was fused, so the next fusion
        // is tried on the jump as it stands. The test of a slot goes first because it also takes
        // in the push before the compare.
        uint32_t nFused = m_w.FuseZeroBranch(nFirst, nCell);
        // Any other value's test for 0 or 1 and the jump on it are one instruction.
        return nFused != nCell ? nFused : m_w.FuseStackCompareBranch(nCell);
    }
    // A plain compare that arrives here is an ordered one with a jump on false, since the loop
    // returned for the other cases. Anything else keeps its separate jump.
    if (!p || p->Word() != AstNodeWord(p->Kind()) || p->Kind() < kAstGt || p->Kind() > kAstLe)
        return nCell;
    // A compare kept as a value, of a local against a local or a constant, and the jump on it
    // are one instruction.
    int32_t nInt = 0;
    double dReal = 0.0;
    CCodeWriter::CRightConst right;
    const CTreeNode* pRight = AstChild(m_c, p, 3);
    if (IsInt(pRight)) {
        nInt = pRight->Int();
        right.pInt = &nInt;
    } else if (IsReal(pRight)) {
        dReal = pRight->Real();
        right.pReal = &dReal;
    }
    uint32_t nFused = m_w.FuseCompareBranch(nFirst, nCell, right);
    // Any other operands: the compare and the jump on it are one instruction.
    return nFused != nCell ? nFused : m_w.FuseStackCompareBranch(nCell);
}

// ---- constants ----

void CCodeGen::Constant(const CTreeNode* p) {
    // Emits the push of a literal or the building of a composite value. COLOR, VECTOR and array
    // elements may be full expressions, so these cases can call back into Value.
    switch (p->Kind()) {
        case kAstInt:
            m_w.PushInt(p->Int());
            break;
        case kAstReal:
            m_w.PushReal(p->Real());
            break;
        case kAstString:
            StringConst(p);
            break;
        case kAstNil:
            m_w.PushNil();
            break;
        case kAstBool:
            m_w.Emit(p->Int() ? EOp::OpPushTrue : EOp::OpPushFalse);
            break;
        case kAstSymbol:
            // Atom 0 has an instruction without an operand; Equal makes the same distinction with
            // OpIsSym0.
            if (p->m_aWord[2])
                m_w.Emit(EOp::OpPushSym, {p->m_aWord[2]});
            else
                m_w.Emit(EOp::OpPushSym0);
            break;
        case kAstSelf:
            m_w.Emit(EOp::OpPushSelf);
            break;
        case kAstPointer:
            // The second word is stored only when it is not 0, which saves an operand cell in the
            // shorter form.
            if (p->m_aWord[3])
                m_w.Emit(EOp::OpPushPtr2, {p->m_aWord[2], p->m_aWord[3]});
            else
                m_w.Emit(EOp::OpPushPtr, {p->m_aWord[2]});
            break;
        case kAstColor:
        case kAstColorInt:
            ColorConst(p);
            return;
        case kAstVector:
            VectorConst(p);
            return;
        case kAstArray: {
            uint32_t nCount = p->m_aWord[2];
            if (nCount == 0) {
                m_w.Emit(EOp::OpArrayBuild0);
                break;
            }
            std::vector<CTreeNode*> items(nCount);
            AstArguments(m_c, AstChild(m_c, p, 3), nCount, items.data());
            // Elements are pushed from last to first, so the first one lies on top when
            // OpArrayBuild runs: {a, b, c} pushes c, b, a. Side effects inside the elements
            // therefore happen in that order too.
            for (uint32_t i = nCount; i-- > 0;) Value(items[i]);
            m_w.Emit(EOp::OpArrayBuild, {nCount});
            return;
        }
        case kAstClass:
            ClassConst(p);
            return;
        case kAstReference:
            Reference(p);
            return;
        default:
            break;
    }
}

void CCodeGen::StringConst(const CTreeNode* p) {
    uint32_t nLength = p->m_aWord[3];
    std::string_view text = StrHandleText(m_c, p->Int(), nLength);
    if (nLength == 0) {
        m_w.Emit(EOp::OpPushStrEmpty);
    } else if (nLength == 1) {
        // The unsigned cast keeps codes above 127 from becoming negative where char is signed.
        // PushCharOp answers EOp::Count for a character without its own instruction, and that one
        // is pushed by the address of its text in the CharString table.
        auto ch = uint8_t(text[0]);
        EOp op = PushCharOp(ch);
        if (op != EOp::Count)
            m_w.Emit(op);
        else
            m_w.Emit(EOp::OpPushChar, {AddressCell(CharString(ch))});
    } else {
        // The instruction holds the address of the characters, not the characters themselves, so
        // the text behind the handle must live as long as the compiled code.
        m_w.Emit(m_c.m_aOptions[kOptByCopy] ? EOp::OpPushStrCopy : EOp::OpPushStr,
                 {AddressCell(text.data()), nLength});
    }
}

void CCodeGen::ColorConst(const CTreeNode* p) {
    uint32_t nColor = 0;
    if (p->Kind() == kAstColor) {
        const CTreeNode* pPart[3] = {AstChild(m_c, p, 2), AstChild(m_c, p, 3), AstChild(m_c, p, 4)};
        // The colour is computed here only when all three parts are INT literals. A REAL literal
        // or any expression leaves the work to OpMakeColor, with the parts pushed in the order R,
        // G, B, unlike the elements of arrays and vectors.
        if (!SCode() || !IsInt(pPart[0]) || !IsInt(pPart[1]) || !IsInt(pPart[2])) {
            for (const CTreeNode* pOne : pPart) Value(pOne);
            m_w.Emit(EOp::OpMakeColor);
            return;
        }
        static constexpr const char* kOverflow[3] = {"COLOR R value overflow\nMax value is %u",
                                                     "COLOR G value overflow\nMax value is %u",
                                                     "COLOR B value overflow\nMax value is %u"};
        for (uint32_t i = 0; i < 3; ++i) {
            // As an unsigned number a negative part is huge: -1 becomes 4294967295, is reported
            // and ends as 255, not as 0.
            auto n = uint32_t(pPart[i]->Int());
            if (n > 255) {
                m_c.Message(2, kOverflow[i], 255u);
                n = 255;
            }
            // R goes into the lowest byte, G into the next and B above it: the parts 1, 2, 3 give
            // 0x030201.
            nColor |= n << (8 * i);
        }
    } else {
        const CTreeNode* pValue = AstChild(m_c, p, 2);
        if (!SCode() || !IsInt(pValue)) {
            Value(pValue);
            m_w.Emit(EOp::OpToColor);
            return;
        }
        // Taken as unsigned for the same reason as the parts above: -1 is over the limit, is
        // reported and becomes 0xFFFFFF, which is then pushed as white.
        nColor = uint32_t(pValue->Int());
        if (nColor > 0xFFFFFF) {
            m_c.Message(2, "COLOR value overflow\nMax value is 0x%x", 0xFFFFFFu);
            nColor = 0xFFFFFF;
        }
    }
    // Tested after the limits were applied, so a colour that was cut down can take a short form as
    // well: the parts 300, 300, 300 end as OpPushColorWhite.
    if (nColor == 0)
        m_w.Emit(EOp::OpPushColorBlack);
    else if (nColor == 0xFFFFFF)
        m_w.Emit(EOp::OpPushColorWhite);
    else
        m_w.Emit(EOp::OpPushColor, {nColor});
}

void CCodeGen::VectorConst(const CTreeNode* p) {
    const CTreeNode* pPart[3] = {AstChild(m_c, p, 2), AstChild(m_c, p, 3), AstChild(m_c, p, 4)};
    bool bLiteral =
        SCode() && pPart[0]->IsLiteral() && pPart[1]->IsLiteral() && pPart[2]->IsLiteral();
    if (!bLiteral) {
        // Pushed from z to x, so that x lies on top when OpMakeVector runs. Evaluation of the
        // parts follows the same reversed order.
        for (uint32_t i = 3; i-- > 0;) Value(pPart[i]);
        m_w.Emit(EOp::OpMakeVector);
        return;
    }
    float f[3] = {};
    for (uint32_t i = 0; i < 3; ++i) {
        if (IsInt(pPart[i])) {
            f[i] = float(pPart[i]->Int());
        } else if (IsReal(pPart[i])) {
            f[i] = float(pPart[i]->Real());
        } else {
            // A literal of another type, such as a string, is reported while compiling. Without
            // short code, or beside a part that is not a literal, the same element is pushed and
            // left to OpMakeVector.
            m_c.Message(kMsgFatal, "Type error: %s is not a valid VECTOR{} element",
                        PolyTypeName(NodeType(pPart[i])));
            return;
        }
    }
    struct CUnit {
        float x, y, z;
        EOp op;
    };
    static constexpr CUnit kUnits[] = {
        {0, 0, 0, EOp::OpPushVecZero},  {1, 0, 0, EOp::OpPushVecX},
        {0, 1, 0, EOp::OpPushVecY},     {0, 0, 1, EOp::OpPushVecZ},
        {-1, 0, 0, EOp::OpPushVecNegX}, {0, -1, 0, EOp::OpPushVecNegY},
        {0, 0, -1, EOp::OpPushVecNegZ},
    };
    EOp op = EOp::OpPushVector;
    for (const CUnit& unit : kUnits) {
        // Bits are compared, so a vector with -0.0 in it matches no unit and is pushed in full
        // with its sign kept. The units differ from each other, so at most one matches and the
        // loop needs no early end.
        if (std::bit_cast<uint32_t>(f[0]) == std::bit_cast<uint32_t>(unit.x) &&
            std::bit_cast<uint32_t>(f[1]) == std::bit_cast<uint32_t>(unit.y) &&
            std::bit_cast<uint32_t>(f[2]) == std::bit_cast<uint32_t>(unit.z))
            op = unit.op;
    }
    if (op == EOp::OpPushVector)
        m_w.Emit(op, {FloatCell(f[0]), FloatCell(f[1]), FloatCell(f[2])});
    else
        m_w.Emit(op);
}

void CCodeGen::ClassConst(const CTreeNode* p) {
    // The class must already be in the class table and have at least one member when the
    // expression is compiled; otherwise a message is given and no instruction is emitted.
    uint32_t nAtom = p->m_aWord[2];
    const CScriptClass* pClass = ClassTable.GetClass(nAtom);
    if (!pClass) {
        m_c.ReportInvalidClass(GetAtomText(nAtom));
        return;
    }
    if (pClass->MemberCount() == 0) {
        m_c.Message(kMsgFatal, "Class '%s' has no members and can't be instantiated",
                    GetAtomText(nAtom));
        return;
    }
    // The flag is read once, while compiling, so a later change does not alter the form chosen
    // here. The operand is the address of the class object, which must therefore stay valid for as
    // long as this code can run.
    m_w.Emit(pClass->m_nFlag.load() ? EOp::OpNewInstanceChecked : EOp::OpNewInstance,
             {AddressCell(pClass)});
}

void CCodeGen::Reference(const CTreeNode* p) {
    // MakeRef gets a name, not a resolved variable, so the symbol is looked up here, and its kind
    // decides both the record case and how the operand is worked out.
    uint32_t nAtom = p->m_aWord[2];
    const CSymbol* pSymbol = SymbolFind(m_c, nAtom);
    if (!pSymbol) {
        m_c.Message(kMsgFatal, "MakeRef() couldn't find variable '%s'", GetAtomText(nAtom));
        return;
    }
    ERecordCase recordCase;
    uint64_t nOperand;
    switch (pSymbol->m_nKind) {
        case kSymLocal:
            recordCase = ERecordCase::Local;
            // A reference can be read or written where the compiler does not see it. Marking the
            // local as used and assigned keeps ReadLocal from reporting a missing initialisation
            // after the reference was taken.
            m_c.m_pScratch->m_aLocals[pSymbol->m_nValue] |= kNameUsed | kNameAssigned;
            nOperand = OffsetCell(LocalSlotOffset(int32_t(pSymbol->m_nValue)));
            break;
        case kSymArg:
            recordCase = ERecordCase::Argument;
            // In an ON method the arguments lie one place further on: the symbol value 0 uses
            // ArgumentOffset(1) there and ArgumentOffset(0) elsewhere.
            nOperand =
                OffsetCell(ArgumentOffset(pSymbol->m_nValue + (m_c.m_nKind == kSourceOn ? 1 : 0)));
            break;
        case kSymSMember:
            recordCase = ERecordCase::Member;
            nOperand = MemberOffset(pSymbol->m_nValue);
            break;
        case kSymGlobal:
            recordCase = ERecordCase::Global;
            nOperand = GlobalOffset(pSymbol->m_nValue);
            break;
        default:
            m_c.Message(kMsgFatal,
                        "MakeRef() currently supports only SMEMBER, GLOBAL, LOCAL variables and "
                        "arguments");
            return;
    }
    // The result is used without a test, so the record forms must contain "MakeRef" for each of
    // the four cases set above. A new case in the switch needs its entry there first.
    m_w.Emit(FindRecordForm("MakeRef", recordCase)->m_op, {nOperand});
}

void CCodeGen::Mutex(const CTreeNode* p) {
    // Word 4 names the EXTERN variable, and words 2 and 3 together hold the address of the mutex
    // function. The checks run before anything is emitted, so a refused node adds no code.
    uint32_t nAtom = p->m_aWord[4];
    const CSymbol* pSymbol = SymbolFind(m_c, nAtom);
    if (!pSymbol) {
        m_c.Message(kMsgFatal, "Mutex couldn't find EXTERN variable '%s'", GetAtomText(nAtom));
        return;
    }
    if (pSymbol->m_nKind != kSymExtern) {
        m_c.Message(kMsgFatal, "Mutex needs an EXTERN variable for thread synchronization");
        return;
    }
    // A line number of 0 marks a node that does not stand as a statement. This is how a mutex
    // reached through Value, which expects a result, is told apart.
    if (p->Line() == 0) {
        m_c.Message(kMsgFatal, "Mutex functions can only be used as statements");
        return;
    }
    // OpFromAddress turns the function's address back into an instruction number. An address that
    // belongs to no instruction gives a number at or above kOpCount, which is refused below.
    EOp op = OpFromAddress(reinterpret_cast<const void*>(uintptr_t(p->Wide(2))));
    if (uint32_t(op) >= kOpCount) {
        m_c.Message(kMsgFatal, "No code found for expression '%s'", AstKindName(p->Word()).c_str());
        return;
    }
    m_w.Emit(op, {AddressCell(ExternCell(pSymbol->m_nValue))});
}

void CCodeGen::VerifyNode(const CTreeNode* p, bool bStatement) {
    // Words 2 and 3: the handle and length of the argument's source text; bit 31 of the length
    // word: the check stands as a statement.
    Value(AstChild(m_c, p, 4));
    // The flag in bit 31 must be masked off before the word serves as a length, or the text would
    // seem over two billion characters long.
    uint32_t nLength = p->m_aWord[3] & ~kCountStatement;
    bool bAsStatement = bStatement || (p->m_aWord[3] & kCountStatement) != 0;
    std::string_view text = StrHandleText(m_c, p->Int(), nLength);
    // The cases match StringConst: an empty text needs no lookup, and a single character comes
    // from the CharString table. Verify is given just the pointer.
    const char* pszText = nLength == 0   ? ""
                          : nLength == 1 ? CharString(uint8_t(text[0]))
                                         : text.data();
    // Word 5: the ASSERTFUNC of the place the check was written.
    m_w.Verify(bAsStatement, pszText, p->m_aWord[5] ? p->m_aWord[5] : m_c.m_nAssertFunc);
    if (bAsStatement && !bStatement) {
        // Stands as a statement yet asked for a value: nothing is left, so push its BOOL.
        m_w.Emit(EOp::OpPushTrue);
    }
}

// ---- operators ----

void CCodeGen::Unary(const CTreeNode* p) {
    // The table is indexed by the distance from kAstAbs, so its order must match the enumeration:
    // abs, not, bit-not, neg. A kind inserted among them would shift the instructions after it.
    Value(AstChild(m_c, p, 2));
    static constexpr EOp kOps[] = {EOp::OpAbs, EOp::OpNot, EOp::OpBitNot, EOp::OpNeg};
    m_w.Emit(kOps[p->Kind() - kAstAbs]);
}

// Emits the left operand, the right operand and the operator, after trying shorter forms for
// literals. nFirst marks where the operands begin, and the writer's fusions use it to replace the
// finished sequence, so nothing else may be emitted in between.
void CCodeGen::Binary(const CTreeNode* p) {
    const CTreeNode* pLeft = AstChild(m_c, p, 2);
    const CTreeNode* pRight = AstChild(m_c, p, 3);
    EOp op = EOp::Count;
    uint32_t nFirst = m_w.Count();
    switch (p->Kind()) {
        case kAstAdd:
            // Adding 1 or 1.0 becomes OpInc, and adding -1 becomes OpDec. The same is tried with
            // the literal on the left, since the order does not matter for a sum.
            if (IsUnit(pRight, 1) || IsUnit(pRight, -1)) {
                Value(pLeft);
                m_w.Emit(IsUnit(pRight, 1) ? EOp::OpInc : EOp::OpDec);
                return;
            }
            if (IsUnit(pLeft, 1) || IsUnit(pLeft, -1)) {
                Value(pRight);
                m_w.Emit(IsUnit(pLeft, 1) ? EOp::OpInc : EOp::OpDec);
                return;
            }
            op = EOp::OpAdd;
            break;
        case kAstSub:
            Value(pLeft);
            // The left operand is already emitted, as each path needs it. x - 1 gives OpDec and x
            // - -1 gives OpInc; a literal on the left, as in 1 - x, has no such form and is
            // subtracted in the ordinary way.
            if (IsUnit(pRight, 1) || IsUnit(pRight, -1)) {
                m_w.Emit(IsUnit(pRight, 1) ? EOp::OpDec : EOp::OpInc);
                return;
            }
            {
                uint32_t nRight = m_w.Count();
                Value(pRight);
                NoteRealRight(nFirst, nRight, m_w.Emit(EOp::OpSub), pRight);
            }
            FuseLocalOperands(nFirst, pRight);
            return;
        case kAstMul: {
            // Moving a numeric literal to the right lets one pass over the factors serve both ways
            // of writing it: 2 * x emits x and then OpDouble. A literal has no side effects, so
            // evaluating it second changes nothing.
            if (IsInt(pLeft) || IsReal(pLeft)) std::swap(pLeft, pRight);
            Value(pLeft);
            struct CFactor {
                bool bInt;
                uint64_t nBits;  // the INT, or the double's bits
                EOp op;
            };
            static constexpr CFactor kFactors[] = {
                {true, 2, EOp::OpDouble},
                {true, 10, EOp::OpMul10},
                {false, kPiBits, EOp::OpMulPi},
                {false, kDegToRadBits, EOp::OpMulDToR},
                {false, kRadToDegBits, EOp::OpMulRToD},
                {false, std::bit_cast<uint64_t>(0.5), EOp::OpHalf},
                {false, std::bit_cast<uint64_t>(2.0), EOp::OpDouble},
                {false, std::bit_cast<uint64_t>(10.0), EOp::OpMul10},
            };
            // INT and REAL factors are kept apart: x * 2 and x * 2.0 have separate entries that
            // both give OpDouble, while x * 3 matches none and is multiplied by OpMul.
            for (const CFactor& factor : kFactors) {
                if (factor.bInt ? IsIntK(pRight, int32_t(factor.nBits))
                                : IsRealBits(pRight, factor.nBits)) {
                    m_w.Emit(factor.op);
                    return;
                }
            }
            // A literal that is no number, as in x * "abc", is refused while compiling instead of
            // being left to OpMul.
            if (pRight->IsLiteral() && !IsInt(pRight) && !IsReal(pRight) &&
                (pRight->Kind() != kAstInt && pRight->Kind() != kAstReal)) {
                m_c.Message(kMsgFatal, "Arg for sysfunc * has type %s instead of NUMBER",
                            PolyTypeName(NodeType(pRight)));
                return;
            }
            uint32_t nRight = m_w.Count();
            Value(pRight);
            NoteRealRight(nFirst, nRight, m_w.Emit(EOp::OpMul), pRight);
            FuseLocalOperands(nFirst, pRight);
            return;
        }
        case kAstDiv:
            op = EOp::OpDiv;
            break;
        case kAstMod:
            op = EOp::OpMod;
            break;
        case kAstPow:
            op = EOp::OpPow;
            break;
        case kAstBitAnd:
            op = EOp::OpBitAnd;
            break;
        case kAstBitXor:
            op = EOp::OpBitXor;
            break;
        case kAstBitOr:
            op = EOp::OpBitOr;
            break;
        case kAstAnd:
            op = EOp::OpBoolAnd;
            break;
        case kAstOr:
            op = EOp::OpBoolOr;
            break;
        case kAstShl:
        case kAstShr:
            Shift(p);
            return;
        case kAstGt:
            op = EOp::OpGt;
            break;
        case kAstLt:
            op = EOp::OpLt;
            break;
        case kAstGe:
            op = EOp::OpGe;
            break;
        case kAstLe:
            op = EOp::OpLe;
            break;
        case kAstNe:
            op = EOp::OpNe;
            break;
        case kAstEq:
            Equal(pLeft, pRight);
            return;
        default:
            break;
    }
    // The operators that only chose an instruction above meet here. The left operand is evaluated
    // first, and AND and OR are no exception: both sides are computed and nothing is skipped.
    Value(pLeft);
    uint32_t nRight = m_w.Count();
    Value(pRight);
    uint32_t nOp = m_w.Emit(op);
    // Subtraction and multiplication do the same in their own cases, so of the operators that get
    // here just + is left. The note is made before the fusion, while nRight and nOp still name the
    // cells as they were emitted.
    if (op == EOp::OpAdd) NoteRealRight(nFirst, nRight, nOp, pRight);
    if (op == EOp::OpAdd) FuseLocalOperands(nFirst, pRight);
    // A remainder by an INT literal multiplies instead of dividing.
    if (op == EOp::OpMod && SCode() && IsInt(pRight)) m_w.FuseModConstant(nRight, pRight->Int());
    // So does a bit operation with an INT literal: the constant rides in the instruction.
    if ((op == EOp::OpBitAnd || op == EOp::OpBitOr || op == EOp::OpBitXor) && SCode() &&
        IsInt(pRight))
        m_w.FuseBitConstant(nRight, pRight->Int());
}

void CCodeGen::NoteRealRight(uint32_t nLeft, uint32_t nPush, uint32_t nOp,
                             const CTreeNode* pRight) {
    // The writer is told where the left operand, the push and the operator begin, together with
    // the number, and only for a REAL literal in short code. Callers can thus pass any right
    // operand.
    if (SCode() && IsReal(pRight)) m_w.NoteRealRight(nLeft, nPush, nOp, pRight->Real());
}

void CCodeGen::FuseLocalOperands(uint32_t nFirst, const CTreeNode* pRight) {
    if (!SCode()) return;
    // Null says that there is no REAL constant on the right; an INT literal is passed as null too.
    // The pointer refers to a local variable, which lives until the call returns.
    double dReal = IsReal(pRight) ? pRight->Real() : 0.0;
    m_w.FuseLocalOperands(nFirst, IsReal(pRight) ? &dReal : nullptr);
}

void CCodeGen::Shift(const CTreeNode* p) {
    bool bLeft = p->Kind() == kAstShl;
    const CTreeNode* pCount = AstChild(m_c, p, 3);
    Value(AstChild(m_c, p, 2));
    if (SCode() && IsInt(pCount)) {
        int32_t k = pCount->Int();
        // A shift by 0 emits nothing more and leaves the left value as it is.
        if (k == 0) return;
        if ((k >= 1 && k <= 4) || k == 8 || k == 16 || k == 24) {
            m_w.Emit(ShiftByConstant(bLeft, false, k));
            return;
        }
        // Seen as unsigned, a negative count is above 31 as well: -1 is reported as 4294967295.
        // The message does not stop the compilation, and the count goes into the instruction
        // unchanged.
        if (uint32_t(k) > 31)
            m_c.Message(2, bLeft ? "%u used for '<<' (max is 31)" : "%u used for '>>' (max is 31)",
                        uint32_t(k));
        m_w.Emit(bLeft ? EOp::OpShlBy : EOp::OpShrBy, {IntCell(k)});
        return;
    }
    // A count that is not an INT literal, or any count without short code, is pushed like another
    // operand and gets no range message here.
    Value(pCount);
    m_w.Emit(bLeft ? EOp::OpShl : EOp::OpShr);
}

// In short code a literal on either side is not pushed but built into the test, so x = 5 and 5 = x
// give the same instructions. With literals on both sides the right one goes into the test and the
// left one is pushed.
void CCodeGen::Equal(const CTreeNode* pLeft, const CTreeNode* pRight) {
    const CTreeNode* pLit = nullptr;
    if (SCode()) {
        if (pRight->IsLiteral()) {
            Value(pLeft);
            pLit = pRight;
        } else if (pLeft->IsLiteral()) {
            Value(pRight);
            pLit = pLeft;
        }
    }
    if (!pLit) {
        Value(pLeft);
        Value(pRight);
        m_w.Emit(EOp::OpEq);
        return;
    }
    if (pLit->Is(kAstNil)) {
        m_w.Emit(EOp::OpIsNil);
    } else if (pLit->Is(kAstBool)) {
        m_w.Emit(pLit->Int() ? EOp::OpIsTrue : EOp::OpIsFalse);
    } else if (IsInt(pLit)) {
        switch (pLit->Int()) {
            case 0:
                m_w.Emit(EOp::OpIsZero);
                break;
            case 1:
                m_w.Emit(EOp::OpIsOne);
                break;
            case 32:
                m_w.Emit(EOp::OpIs32);
                break;
            case -1:
                m_w.Emit(EOp::OpIsMinusOne);
                break;
            default:
                m_w.Emit(EOp::OpIsInt, {IntCell(pLit->Int())});
        }
    } else if (pLit->Is(kAstSymbol)) {
        if (pLit->m_aWord[2])
            m_w.Emit(EOp::OpIsSym, {pLit->m_aWord[2]});
        else
            m_w.Emit(EOp::OpIsSym0);
    } else if (IsReal(pLit)) {
        // These tests compare bits, so -0.0 is not taken for 0.0 and goes to OpIsReal with its own
        // bits as operand.
        if (IsRealD(pLit, 0.0))
            m_w.Emit(EOp::OpIsReal0);
        else if (IsRealD(pLit, 1.0))
            m_w.Emit(EOp::OpIsReal1);
        else if (IsRealD(pLit, -1.0))
            m_w.Emit(EOp::OpIsRealMinus1);
        else
            m_w.Emit(EOp::OpIsReal, {RealCell(pLit->Real())});
    } else if (pLit->Is(kAstString)) {
        // The same lengths are told apart as in StringConst. A single character is compared by its
        // code, taken as unsigned, and a longer text by address and length, so its characters must
        // outlive the compiled code.
        uint32_t nLength = pLit->m_aWord[3];
        std::string_view text = StrHandleText(m_c, pLit->Int(), nLength);
        if (nLength == 0)
            m_w.Emit(EOp::OpIsStrEmpty);
        else if (nLength == 1 && text[0] == ' ')
            m_w.Emit(EOp::OpIsStrSpace);
        else if (nLength == 1)
            m_w.Emit(EOp::OpIsChar, {uint8_t(text[0])});
        else
            m_w.Emit(EOp::OpIsStr, {AddressCell(text.data()), nLength});
    } else if (pLit->Is(kAstPointer)) {
        if (pLit->m_aWord[2])
            m_w.Emit(EOp::OpIsPtr2, {pLit->m_aWord[2], pLit->m_aWord[3]});
        else
            m_w.Emit(EOp::OpIsPtr, {0});
    } else {
        EAstKind kind = pLit->Kind();
        bool bKnown = kind == kAstSelf || kind == kAstColor || kind == kAstColorInt ||
                      kind == kAstVector || kind == kAstArray || kind == kAstClass;
        // An unexpected kind is reported but still compiled by the two lines below, which work for
        // any value.
        if (!bKnown) m_c.Message(0, "Unknown const type %u\n", uint32_t(kind));
        // The other side is on the stack already, so pushing the literal completes the pair for
        // OpEq. A literal written on the left thus ends up as the second operand, which makes no
        // difference to an equality.
        Value(pLit);
        m_w.Emit(EOp::OpEq);
    }
}

// ---- variables ----

void CCodeGen::ReadLocal(uint32_t nSlot) {
    if (nSlot >= kMaxLocals) return;
    uint16_t& nEntry = m_c.m_pScratch->m_aLocals[nSlot];
    // The mark follows the order in which code is generated, not the order in which it runs. A
    // local that is set further down in a loop but read at its top is reported too, hence the
    // "Maybe". Each such read is reported until an assignment is seen.
    if (!(nEntry & kNameAssigned))
        m_c.Message(2, "LOCAL '%s': Maybe no init before usage", m_c.LocalName(nSlot));
    nEntry |= kNameUsed;
}

void CCodeGen::MarkAssigned(const CTreeNode* pTarget) {
    // The kind is tested first because word 2 is a slot number for a local but refers to a child
    // node for a member or an array element. StoreVariable does not set this mark itself.
    if (pTarget->Is(kAstLocal) && pTarget->m_aWord[2] < kMaxLocals)
        m_c.m_pScratch->m_aLocals[pTarget->m_aWord[2]] |= kNameAssigned;
}

void CCodeGen::PushVariable(const CTreeNode* p) {
    // For a member or an array element this word is the object or the array, not a slot, so those
    // two cases read the node's words themselves.
    uint32_t n = p->m_aWord[2];
    switch (p->Kind()) {
        case kAstLocal:
            ReadLocal(n);
            // Local 0 gives OpPushLoc1, while a slot past the family's end gives OpPushLoc with
            // its offset.
            EmitSlot(EOp::OpPushLoc1, n, EOp::OpPushLoc, OffsetCell(LocalSlotOffset(int32_t(n))));
            break;
        case kAstArgument:
            // The number in the node is used as it stands, unlike in Reference, where the symbol's
            // value is moved by one for an ON method.
            EmitSlot(EOp::OpPushParam1, n, EOp::OpPushParam, OffsetCell(ArgumentOffset(n)));
            break;
        case kAstGlobal:
            EmitSlot(EOp::OpPushGlobal1, n, EOp::OpPushGlobal, GlobalOffset(n));
            break;
        case kAstSMember:
            // This family is numbered from 0, so member 0 gives OpPushMem0, where local 0 gives
            // OpPushLoc1. The index passed is zero-based in both cases.
            EmitSlot(EOp::OpPushMem0, n, EOp::OpPushMem, MemberOffset(n));
            break;
        case kAstExtern:
            m_w.Emit(EOp::OpExternPush, {AddressCell(ExternCell(n))});
            break;
        case kAstMember:
            Value(AstChild(m_c, p, 2));
            m_w.Emit(EOp::OpMemberGet, {p->m_aWord[3]});
            return;
        case kAstArrayElement:
            ArrayGet(p);
            return;
        default:
            m_c.Message(kMsgFatal, "Unknown lvalue %s", AstKindName(p->Word()).c_str());
            return;
    }
}

void CCodeGen::StoreVariable(const CTreeNode* pTarget) {
    // The value to store must be on the stack before this is called. Slots take it straight from
    // there, while a member or an array element first has its object or its indexes pushed above
    // it.
    uint32_t n = pTarget->m_aWord[2];
    switch (pTarget->Kind()) {
        case kAstLocal:
            EmitSlot(EOp::OpPopLoc1, n, EOp::OpPopLoc, OffsetCell(LocalSlotOffset(int32_t(n))));
            break;
        case kAstArgument:
            // Arguments share the store instruction of the locals, and the offset alone tells them
            // apart. They have no short forms for a store, although reading them does.
            m_w.Emit(EOp::OpPopLoc, {OffsetCell(ArgumentOffset(n))});
            break;
        case kAstGlobal:
            m_w.Emit(EOp::OpPopGlobal, {GlobalOffset(n)});
            break;
        case kAstSMember:
            EmitSlot(EOp::OpPopMem0, n, EOp::OpPopMem, MemberOffset(n));
            break;
        case kAstExtern:
            m_w.Emit(EOp::OpExternAssign, {AddressCell(ExternCell(n))});
            break;
        case kAstMember:
            Value(AstChild(m_c, pTarget, 2));
            m_w.Emit(EOp::OpMemberSet, {pTarget->m_aWord[3]});
            break;
        case kAstArrayElement:
            ArrayPut(pTarget);
            return;
        default:
            m_c.Message(kMsgFatal, "Not a lvalue: %s", AstKindName(pTarget->Word()).c_str());
            return;
    }
}

// ---- arrays ----

uint32_t CCodeGen::ArrayIndexes(const CTreeNode* p, bool bPut) {
    // Words 3 to 6 hold the indexes, and the first 0 among them ends the list. The limit of 4
    // keeps the scan from reading past them.
    uint32_t nDims = 0;
    while (nDims < 4 && p->m_aWord[3 + nDims] != 0) ++nDims;
    if (nDims == 0) {
        m_c.Message(kMsgFatal, bPut ? "DIM %u not valid for []:=" : "DIM %u not valid for []",
                    nDims);
        return 0;
    }
    // The indexes go from last to first and the array comes after them: a[i, j] pushes j, i, a.
    // The array is then on top with the first index right below it, and for a store the value lies
    // beneath them all.
    for (uint32_t i = nDims; i-- > 0;) Value(AstChild(m_c, p, 3 + i));
    Value(AstChild(m_c, p, 2));
    return nDims;
}

void CCodeGen::ArrayGet(const CTreeNode* p) {
    // Marks where the indexes begin, for the fusion at the end. The ~0u passed there stands in the
    // place where ArrayPut names the last instruction of its value, which a read does not have.
    uint32_t nFirst = m_w.Count();
    uint32_t nDims = ArrayIndexes(p, false);
    if (nDims == 0) return;
    // With the debug option a read uses the family of checked instructions. ArrayPut uses one
    // family in either mode.
    EOp first = m_c.m_aOptions[kOptDebug] ? EOp::OpArrayGetChecked1 : EOp::OpArrayGet1;
    EmitArrayAccess(first, nDims);
    // One index and the array from slots: the element is read in one instruction.
    if (SCode()) m_w.FuseArrayElement(nFirst, ~0u);
}

void CCodeGen::ArrayPut(const CTreeNode* p) {
    uint32_t nFirst = m_w.Count();
    // This must be read before ArrayIndexes emits anything. At this point the last instruction is
    // still the one that ended the value to be stored; afterwards it would belong to the array.
    uint32_t nValueLast = m_w.LastInstr();
    uint32_t nDims = ArrayIndexes(p, true);
    if (nDims == 0) return;
    EmitArrayAccess(EOp::OpArrayPut1, nDims);
    if (SCode()) m_w.FuseArrayElement(nFirst, nValueLast);
}

// Compiles a text of one expression per line into a routine that answers nil. Each line is parsed,
// its source line recorded, and its code emitted as a statement, so no line leaves a value on the
// stack for the next.
void CodeGenExpressionLines(CCompiler& c, CCodeWriter& w) {
    w.Begin(0);
    CCodeGen gen(c, w);
    c.NextToken();
    for (;;) {
        while (c.m_nToken == kTokEndOfLine) c.NextToken();
        if (c.m_nToken == kTokEndOfText) break;
        // Taken before parsing, because the parser moves on through the text and m_nLine with it.
        // It is recorded before Effect emits, so that the line belongs to the code that follows.
        auto nLine = uint32_t(c.m_nLine);
        CTreeNode* pNode = ParseExpression(c);
        c.ExpectEndOfLine();
        w.RecordLine(nLine);
        gen.Effect(pNode);
    }
    w.Emit(EOp::OpRetNil);
    // Written last, when the number of locals and the greatest stack depth are final. The low 32
    // bits hold the bytes for the locals and the high 32 bits those for the stack: 3 locals and a
    // depth of 5 give 3 * kValueSize below and 5 * kValueSize above.
    w.CellAt(kCodeSizesCell) =
        uint64_t(c.m_nLocalCount) * kValueSize | uint64_t(w.MostHeld()) * kValueSize << 32;
}
