// The code generator's assignments: statements, their in-place forms on LOCAL slots and
// arguments, assignment expressions, POST++/POST-- and the traces of assignments.
#include <bit>

#include "script/compiler/CodeGen.h"
#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/Diagnostics.h"
#include "script/compiler/NameResolve.h"
#include "script/compiler/OpFamilies.h"
#include "script/compiler/SharedNames.h"
#include "script/compiler/SyntaxTree.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/CharStringTable.h"
#include "script/runtime/Extern.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/SimProfile.h"

namespace {

// m_nAssignBits keeps one bit for each assignment expression being generated, so this limit must
// not exceed its width in bits.
constexpr uint32_t kMostAssignExpressions = 32;

bool IsInt(const CTreeNode* p) { return p && p->Is(kAstInt); }
bool IsReal(const CTreeNode* p) { return p && p->Is(kAstReal); }
// Compares the bit patterns, not the values: -0.0 does not match 0.0, so a negative zero is not
// stored through the instruction for plain zero.
bool IsRealD(const CTreeNode* p, double d) {
    return IsReal(p) && std::bit_cast<uint64_t>(p->Real()) == std::bit_cast<uint64_t>(d);
}
// Accepts the integer or the real form of nSign, so x + 1 and x + 1.0 both reach IncLoc.
bool IsUnit(const CTreeNode* p, int32_t nSign) {
    return (IsInt(p) && p->Int() == nSign) || IsRealD(p, nSign);
}
// The node word takes part in the comparison, so LOCAL 2 and argument 2 are different variables
// although their index is the same. A null node matches nothing, which lets AssignOperator pass
// the missing second operand of a unary operator.
bool SameVariable(const CTreeNode* pA, const CTreeNode* pB) {
    return pA && pB && pA->Word() == pB->Word() && pA->m_aWord[2] == pB->m_aWord[2];
}
// An argument as a negative slot number: LocalSlotOffset gives its frame offset.
constexpr int32_t ArgumentSlot(uint32_t nArg) {
    // With a frame header of h cells, argument 0 becomes slot -h - 1 and argument 5 becomes slot
    // -h - 6. The result is below zero for every argument, which is how IncLoc and
    // AssignConstToSlot keep arguments away from the numbered instruction forms.
    return -int32_t(nArg) - int32_t(kFrameHeaderSize / kValueSize) - 1;
}
// Stops the build when the frame layout and ArgumentSlot no longer agree; otherwise each in-place
// form on an argument would address the wrong cell.
static_assert(LocalSlotOffset(ArgumentSlot(0)) == ArgumentOffset(0) &&
              LocalSlotOffset(ArgumentSlot(5)) == ArgumentOffset(5));
uint64_t Off(int32_t nSlot) { return IntCell(LocalSlotOffset(nSlot)); }

}  // namespace

// Chooses the store by the kind of target. Constants going to a GLOBAL or EXTERN are carried in
// the instruction itself, members and elements go over the stack, and LOCAL slots and arguments
// try the in-place forms first. All successful paths meet at the end, where the target is marked
// and, if asked for, traced.
void CCodeGen::Assign(const CTreeNode* pTarget, const CTreeNode* pValue) {
    if (!pTarget || !pValue) {
        m_c.Message(kMsgFatal, "Code generation failed for expression null pointer");
        return;
    }
    bool bGlobal = pTarget->Is(kAstGlobal);
    switch (pTarget->Kind()) {
        case kAstGlobal:
        case kAstExtern: {
            // The two kinds address differently: a GLOBAL by its offset, an EXTERN by the address
            // of its cell. nWhere has to be paired with the matching instruction set, which is why
            // each choice below tests bGlobal again.
            uint64_t nWhere = bGlobal ? GlobalOffset(pTarget->m_aWord[2])
                                      : AddressCell(ExternCell(pTarget->m_aWord[2]));
            if (pValue->Is(kAstNil)) {
                m_w.Emit(bGlobal ? EOp::OpSetGlobalNil : EOp::OpExternSetNil, {nWhere});
            } else if (pValue->Is(kAstBool)) {
                m_w.Emit(pValue->Int() ? (bGlobal ? EOp::OpSetGlobalTrue : EOp::OpExternSetTrue)
                                       : (bGlobal ? EOp::OpSetGlobalFalse : EOp::OpExternSetFalse),
                         {nWhere});
            } else if (IsInt(pValue)) {
                m_w.Emit(bGlobal ? EOp::OpSetGlobalInt : EOp::OpExternSetInt,
                         {IntCell(pValue->Int()), nWhere});
            } else if (pValue->Is(kAstSymbol) && pValue->m_aWord[2] == 0) {
                m_w.Emit(bGlobal ? EOp::OpSetGlobalSym0 : EOp::OpExternSetEmptySymbol, {nWhere});
            } else if (pValue->Is(kAstSymbol)) {
                m_w.Emit(bGlobal ? EOp::OpSetGlobalSym : EOp::OpExternSetSymbol,
                         {pValue->m_aWord[2], nWhere});
            } else if (IsReal(pValue)) {
                m_w.Emit(bGlobal ? EOp::OpSetGlobalReal : EOp::OpExternSetReal,
                         {RealCell(pValue->Real()), nWhere});
            } else {
                Value(pValue);
                StoreVariable(pTarget);
            }
            break;
        }
        case kAstSMember:
        case kAstMember:
        case kAstArrayElement:
            Value(pValue);
            StoreVariable(pTarget);
            break;
        case kAstLocal:
        case kAstArgument: {
            int32_t nSlot = pTarget->Is(kAstLocal) ? int32_t(pTarget->m_aWord[2])
                                                   : ArgumentSlot(pTarget->m_aWord[2]);
            // AssignInPlace can refuse safely for the code stream: AssignOperator returns false
            // only before it has emitted anything, so the ordinary path below does not repeat half
            // of a computation.
            if (!SCode() || !AssignInPlace(pTarget, nSlot, pValue)) {
                Value(pValue);
                // Taken after the value and before the store, so that FuseStoreResult is given the
                // instruction that ended the value and not the store itself.
                uint32_t nLast = m_w.LastInstr();
                StoreVariable(pTarget);
                if (SCode()) m_w.FuseStoreResult(nLast);
            }
            break;
        }
        default:
            m_c.Message(kMsgFatal, "Not a lvalue: %s", AstKindName(pTarget->Word()).c_str());
            return;
    }
    // Comes after the value's code, so a read of the same variable inside the value is handled
    // before this assignment marks it. The fatal paths above return early and mark nothing.
    MarkAssigned(pTarget);
    if (m_c.m_aOptions[kOptTraceAssign]) Trace(pTarget);
}

// The in-place forms; false: the value is computed and stored as usual.
bool CCodeGen::AssignInPlace(const CTreeNode* pTarget, int32_t nSlot, const CTreeNode* pValue) {
    // For a = (b = v) with b a LOCAL, the inner assignment is generated first and then b is copied
    // to a, with no trip over the stack. Longer chains unwind by recursion through Assign. An
    // inner target of another kind is left as an ordinary value.
    if (pValue->Is(kAstAssign)) {
        const CTreeNode* pInner = AstChild(m_c, pValue, 2);
        if (pInner && pInner->Is(kAstLocal)) {
            Assign(pInner, AstChild(m_c, pValue, 3));
            pValue = pInner;
        }
    }
    // The second test demands the plain word of the kind: an operator node whose word carries
    // anything more goes to AssignConstToSlot, which computes and stores it.
    if (pValue->Kind() <= kAstShr && pValue->Word() == AstNodeWord(pValue->Kind()))
        return AssignOperator(nSlot, pTarget, pValue);
    AssignConstToSlot(nSlot, pTarget, pValue);
    return true;
}

// Bit 0 of m_nAssignBits says that the innermost assignment expression still needs its result. The
// push form then supplies it in the same instruction as the step.
void CCodeGen::IncLoc(int32_t nSlot, bool bInc) {
    bool bPush = (m_nAssignBits & 1) != 0;
    EOp general = bInc ? (bPush ? EOp::OpIncLocPush : EOp::OpIncLoc)
                       : (bPush ? EOp::OpDecLocPush : EOp::OpDecLoc);
    // Relies on the order of the EOp enumeration: each of the four general instructions must be
    // directly followed by its own numbered family. Inserting an opcode between them would emit
    // the wrong instruction.
    EOp first = EOp(uint32_t(general) + 1);  // the numbered forms follow the general one
    if (nSlot >= 0 && uint32_t(nSlot) < FamilyLength(first))
        m_w.Emit(Family(first, uint32_t(nSlot)));
    else
        m_w.Emit(general, {Off(nSlot)});
    if (bPush) {
        // The result is on the stack now. Without clearing the bit, AssignExpr would push the
        // variable a second time.
        m_nAssignBits &= ~1u;
    }
}

// Handles v = v op e, v = e op v and the unary v = op v, where v is the target itself. When
// neither operand is the target it returns false with nothing emitted, and Assign computes the
// value in the usual way.
bool CCodeGen::AssignOperator(int32_t nSlot, const CTreeNode* pTarget, const CTreeNode* pValue) {
    const CTreeNode* pA = AstChild(m_c, pValue, 2);
    // Kinds below kAstAnd are the unary ones; their node has no second operand to fetch.
    const CTreeNode* pB = pValue->Kind() >= kAstAnd ? AstChild(m_c, pValue, 3) : nullptr;
    bool bA = SameVariable(pA, pTarget);
    bool bB = SameVariable(pB, pTarget);
    // The slot forms read the target without pushing it through Value, so the read of a LOCAL has
    // to be reported to ReadLocal here.
    auto readTarget = [&] {
        if (pTarget->Is(kAstLocal)) ReadLocal(pTarget->m_aWord[2]);
    };
    // e then the slot form (which pops e).
    auto withOperand = [&](const CTreeNode* pE, EOp op) {
        if (bA || bB) readTarget();
        // Marks where the operand's code begins, so that FuseProductToSlot can examine the operand
        // together with the slot instruction after it.
        uint32_t nValue = m_w.Count();
        Value(pE);
        m_w.Emit(op, {Off(nSlot)});
        if (SCode()) m_w.FuseProductToSlot(nValue);
        return true;
    };
    auto oneCell = [&](EOp op) {
        readTarget();
        m_w.Emit(op, {Off(nSlot)});
        return true;
    };
    switch (pValue->Kind()) {
        case kAstNot:
            return bA && oneCell(EOp::OpNotLoc);
        case kAstBitNot:
            return bA && oneCell(EOp::OpBitNotLoc);
        case kAstAbs:
            return bA && oneCell(EOp::OpAbsLoc);
        case kAstNeg:
            return bA && oneCell(EOp::OpNegLoc);
        case kAstAdd:
            // Must be tested before the forms with an operand, which would also match x + x but
            // push x first.
            if (bA && bB) return oneCell(EOp::OpDoubleLoc);
            if ((bA && IsUnit(pB, 1)) || (bB && IsUnit(pA, 1))) {
                readTarget();
                IncLoc(nSlot, true);
                return true;
            }
            // Adding -1 is a decrement: x = x + -1 and x = -1 + x both become IncLoc with bInc
            // false.
            if ((bA && IsUnit(pB, -1)) || (bB && IsUnit(pA, -1))) {
                readTarget();
                IncLoc(nSlot, false);
                return true;
            }
            // Units have been dealt with above, so this sees constants such as 5. The code is
            // first emitted as push and add, then FuseAddConstant gets the position of the push
            // and the constant to merge them.
            if (bA && pB->Is(kAstInt)) {
                uint32_t nPush = m_w.Count();
                withOperand(pB, EOp::OpAddLoc);
                m_w.FuseAddConstant(nPush, pB->Int());
                return true;
            }
            if (bA) return withOperand(pB, EOp::OpAddLoc);
            // Addition keeps its operand order: v + e uses OpAddLoc and e + v uses OpAddLocR.
            // Multiplication below needs no such pair and uses OpMulLoc for both sides.
            if (bB) return withOperand(pA, EOp::OpAddLocR);
            return false;
        case kAstSub:
            if (bA && bB) {
                readTarget();
                // Works on a copy of the operand node, retagged as the integer 0, so the tree
                // stays unchanged and AssignConstToSlot can pick the shortest form for the slot.
                CTreeNode zero = *pA;
                zero.m_aWord[0] = AstNodeWord(kAstInt);
                zero.SetInt(0);
                AssignConstToSlot(nSlot, pTarget, &zero);
                return true;
            }
            // The sign turns round: x - 1 decrements and x - -1 increments, since bInc is true
            // exactly when pB is -1. The case 1 - x is not a step and falls to OpSubLocR.
            if (bA && (IsUnit(pB, 1) || IsUnit(pB, -1))) {
                readTarget();
                IncLoc(nSlot, IsUnit(pB, -1));
                return true;
            }
            if (bA) return withOperand(pB, EOp::OpSubLoc);
            if (bB) return withOperand(pA, EOp::OpSubLocR);
            return false;
        case kAstMul:
            if (bA) return withOperand(pB, EOp::OpMulLoc);
            if (bB) return withOperand(pA, EOp::OpMulLoc);
            return false;
        case kAstDiv:
            if (bA && bB) {
                readTarget();
                CTreeNode one = *pA;
                one.m_aWord[0] = AstNodeWord(kAstInt);
                one.SetInt(1);
                AssignConstToSlot(nSlot, pTarget, &one);
                return true;
            }
            if (bA) return withOperand(pB, EOp::OpDivLoc);
            if (bB) return withOperand(pA, EOp::OpDivLocR);
            return false;
        case kAstAnd:
        case kAstOr:
        case kAstBitAnd:
        case kAstBitOr: {
            if (bA && bB) {
                readTarget();
                return true;
            }
            // The same instruction serves both operand orders, so x & e and e & x both push e and
            // end in OpAndLoc.
            EOp op = pValue->Kind() == kAstAnd      ? EOp::OpBoolAndLoc
                     : pValue->Kind() == kAstOr     ? EOp::OpBoolOrLoc
                     : pValue->Kind() == kAstBitAnd ? EOp::OpAndLoc
                                                    : EOp::OpOrLoc;
            if (bA) return withOperand(pB, op);
            if (bB) return withOperand(pA, op);
            return false;
        }
        case kAstBitXor:
            if (bA && bB) {
                readTarget();
                m_w.Emit(EOp::OpSetLocZero, {Off(nSlot)});
                return true;
            }
            if (bA) return withOperand(pB, EOp::OpXorLoc);
            if (bB) return withOperand(pA, EOp::OpXorLoc);
            return false;
        case kAstShl:
        case kAstShr: {
            // Only a target on the left can be shifted in place; for x = 2 << x the value is
            // computed and stored normally.
            if (!bA) return false;
            bool bLeft = pValue->Kind() == kAstShl;
            if (IsInt(pB)) {
                readTarget();
                int32_t k = pB->Int();
                // A shift by zero changes nothing, so no shift instruction is emitted, yet the
                // assignment counts as done.
                if (k == 0) return true;
                // These counts have instructions of their own. Any other constant, such as 5 or a
                // negative one, travels as an operand: x << 5 gives OpShlLocBy with 5 first and
                // the slot offset second, the reverse of the operand order of OpSetLocInt.
                if ((k >= 1 && k <= 4) || k == 8 || k == 16 || k == 24)
                    m_w.Emit(ShiftByConstant(bLeft, true, k), {Off(nSlot)});
                else
                    m_w.Emit(bLeft ? EOp::OpShlLocBy : EOp::OpShrLocBy, {IntCell(k), Off(nSlot)});
                return true;
            }
            return withOperand(pB, bLeft ? EOp::OpShlLoc : EOp::OpShrLoc);
        }
        default:
            return false;
    }
}

// Takes more than constants: variables are copied cell to cell, and computed values end in the
// general branch near the bottom. AssignOperator also comes here with the constants it folds.
void CCodeGen::AssignConstToSlot(int32_t nSlot, const CTreeNode* pTarget, const CTreeNode* pValue) {
    uint64_t nOff = Off(nSlot);
    // The numbered forms of a slot's family, when it has one for this slot.
    auto low = [nSlot](EOp first) { return nSlot >= 0 && uint32_t(nSlot) < FamilyLength(first); };
    switch (pValue->Kind()) {
        case kAstNil:
            m_w.Emit(EOp::OpSetLocNil, {nOff});
            return;
        case kAstSelf:
            m_w.Emit(EOp::OpSetLocSelf, {nOff});
            return;
        case kAstLocal:
            // A LOCAL assigned to itself produces a message and no code; an argument assigned to
            // itself is dropped without a message.
            if (SameVariable(pValue, pTarget)) {
                m_c.Message(2, "LOCAL '%s': self assign", m_c.LocalName(pValue->m_aWord[2]));
                return;
            }
            ReadLocal(pValue->m_aWord[2]);
            m_w.Emit(EOp::OpCopyLoc, {Off(int32_t(pValue->m_aWord[2])), nOff});
            return;
        case kAstArgument:
            if (SameVariable(pValue, pTarget)) return;
            // Arguments share OpCopyLoc with LOCAL slots because both are addressed by a frame
            // offset.
            m_w.Emit(EOp::OpCopyLoc, {IntCell(ArgumentOffset(pValue->m_aWord[2])), nOff});
            return;
        case kAstGlobal:
            m_w.Emit(EOp::OpCopyGlobalLoc, {GlobalOffset(pValue->m_aWord[2]), nOff});
            return;
        case kAstExtern:
            m_w.Emit(EOp::OpExternToLocal, {AddressCell(ExternCell(pValue->m_aWord[2])), nOff});
            return;
        case kAstSMember:
            m_w.Emit(EOp::OpCopyMemLoc, {MemberOffset(pValue->m_aWord[2]), nOff});
            return;
        default:
            break;
    }
    if (pValue->Is(kAstBool)) {
        bool bTrue = pValue->Int() != 0;
        EOp first = bTrue ? EOp::OpSetLocTrue1 : EOp::OpSetLocFalse1;
        if (low(first))
            m_w.Emit(Family(first, uint32_t(nSlot)));
        else
            m_w.Emit(bTrue ? EOp::OpSetLocTrue : EOp::OpSetLocFalse, {nOff});
    } else if (IsInt(pValue)) {
        // The order of the tests matters. In a low slot 0 and 1 take forms without operands and
        // other integers take OpSetLocInt1's family, so -1 there is an operand. OpSetLocMinusOne
        // is reached only by slots outside that family, arguments included.
        int32_t k = pValue->Int();
        if (k == 0 && low(EOp::OpSetLocZero1))
            m_w.Emit(Family(EOp::OpSetLocZero1, uint32_t(nSlot)));
        else if (k == 1 && low(EOp::OpSetLocOne1))
            m_w.Emit(Family(EOp::OpSetLocOne1, uint32_t(nSlot)));
        else if (low(EOp::OpSetLocInt1))
            m_w.Emit(Family(EOp::OpSetLocInt1, uint32_t(nSlot)), {IntCell(k)});
        else if (k == 0)
            m_w.Emit(EOp::OpSetLocZero, {nOff});
        else if (k == 1)
            m_w.Emit(EOp::OpSetLocOne, {nOff});
        else if (k == -1)
            m_w.Emit(EOp::OpSetLocMinusOne, {nOff});
        else
            m_w.Emit(EOp::OpSetLocInt, {nOff, IntCell(k)});
    } else if (pValue->Is(kAstSymbol)) {
        if (pValue->m_aWord[2])
            m_w.Emit(EOp::OpSetLocSym, {nOff, pValue->m_aWord[2]});
        else
            m_w.Emit(EOp::OpSetLocSym0, {nOff});
    } else if (IsReal(pValue)) {
        // Because IsRealD compares bits, -0.0 takes the last form with its full value and keeps
        // its sign.
        if (IsRealD(pValue, 0.0))
            m_w.Emit(EOp::OpSetLocReal0, {nOff});
        else if (IsRealD(pValue, 1.0))
            m_w.Emit(EOp::OpSetLocReal1, {nOff});
        else
            m_w.Emit(EOp::OpSetLocReal, {nOff, RealCell(pValue->Real())});
    } else if (pValue->Is(kAstString)) {
        // The length is tested before text[0] is read, so an empty string is never indexed. A
        // single character uses the shared entry of the character table; the cast to uint8_t keeps
        // codes above 127 from becoming negative indexes. Longer strings put the address of their
        // text into the code, so that text must live as long as the code does.
        uint32_t nLength = pValue->m_aWord[3];
        std::string_view text = StrHandleText(m_c, pValue->Int(), nLength);
        if (nLength == 0)
            m_w.Emit(EOp::OpSetLocStrEmpty, {nOff});
        else if (nLength == 1 && text[0] == ' ')
            m_w.Emit(EOp::OpSetLocStrSpace, {nOff});
        else if (nLength == 1)
            m_w.Emit(EOp::OpSetLocChar, {nOff, AddressCell(CharString(uint8_t(text[0])))});
        else if (m_c.m_aOptions[kOptByCopy])
            m_w.Emit(EOp::OpSetLocStrCopy, {nOff, AddressCell(text.data()), nLength});
        else
            m_w.Emit(EOp::OpSetLocStr, {nOff, AddressCell(text.data()), nLength});
    } else if (pValue->Is(kAstPointer)) {
        // The second word is written only when it is not zero, which saves an operand in the
        // common form.
        if (pValue->m_aWord[3])
            m_w.Emit(EOp::OpSetLocPtr2, {nOff, pValue->m_aWord[2], pValue->m_aWord[3]});
        else
            m_w.Emit(EOp::OpSetLocPtr, {nOff, pValue->m_aWord[2]});
    } else if (pValue->Word() & (kNodeExpression | kNodeLiteral) || pValue->Kind() <= kAstLe) {
        // Other constants and every computed value (calls, members, elements, folded
        // literals of another type word): computed and stored.
        Value(pValue);
        // Same sequence as the ordinary path in Assign. SCode() needs no test here because Assign
        // enters the in-place forms only when it is on.
        uint32_t nLast = m_w.LastInstr();
        StoreVariable(pTarget);
        m_w.FuseStoreResult(nLast);
    } else {
        m_c.Message(kMsgFatal, "Unknown %s for assign to %s", AstKindName(pValue->Word()).c_str(),
                    AstKindName(pTarget->Word()).c_str());
    }
}

// An assignment used as a value must leave one value on the stack. Members and elements with
// several indexes duplicate the value before storing it, an element with one index uses a storing
// instruction that keeps it, and the rest assign first and push the variable afterwards.
void CCodeGen::AssignExpr(const CTreeNode* p) {
    const CTreeNode* pTarget = AstChild(m_c, p, 2);
    const CTreeNode* pValue = AstChild(m_c, p, 3);
    if (!pTarget || !pValue) {
        m_c.Message(kMsgFatal, "Code generation failed for expression null pointer");
        return;
    }
    // Word 2 of an element node is the array and the indexes start at word 3, ended by a zero or
    // after four. With words 3 and 4 set and word 5 zero, nDims is 2.
    uint32_t nDims = 0;
    if (pTarget->Is(kAstArrayElement))
        while (nDims < 4 && pTarget->m_aWord[3 + nDims] != 0) ++nDims;
    if (pTarget->Is(kAstMember) || nDims > 1) {
        // The value twice: one is stored, one remains.
        uint32_t nStart = m_w.Count();
        Value(pValue);
        EOp op = m_w.OpAt(nStart);
        // The value came out as a single instruction without operands, so the instruction is
        // repeated in place of an OpDup. OpPushNil to OpPushNil8 are excluded and take OpDup.
        if (m_w.Count() == nStart + 1 && OpOperandCount(op) == 0 && op != EOp::OpPushNil &&
            (op < EOp::OpPushNil || op > EOp::OpPushNil8)) {
            m_w.Emit(op);
        } else {
            m_w.Emit(EOp::OpDup);
        }
        StoreVariable(pTarget);
        // This path does not go through Assign, so the mark and the trace are repeated here.
        MarkAssigned(pTarget);
        if (m_c.m_aOptions[kOptTraceAssign]) Trace(pTarget);
        return;
    }
    if (nDims == 1) {
        // The push order is part of the contract with OpArrayPutKeep: value, then index, then
        // array on top. It also means that the value's side effects happen before those of the
        // index.
        Value(pValue);
        Value(AstChild(m_c, pTarget, 3));
        Value(AstChild(m_c, pTarget, 2));
        m_w.Emit(EOp::OpArrayPutKeep);
        return;
    }
    // Tested before the shift: with 32 expressions open the outermost one's bit is at the top, and
    // a 33rd would push it out of the word.
    if (m_nAssignBits & (1u << (kMostAssignExpressions - 1))) {
        m_c.Message(kMsgFatal, "more than 32 recursive assignment expressions");
        return;
    }
    // Opens a level of its own, so an assignment nested in the value can clear its bit without
    // touching this one. With one expression open the bits go from 1 to 11 and return to 1 at the
    // end.
    m_nAssignBits = m_nAssignBits << 1 | 1;
    Assign(pTarget, pValue);
    // The bit is still set when no instruction has left the result, as IncLoc's push forms do;
    // then it is read back from the variable.
    if (m_nAssignBits & 1) PushVariable(pTarget);
    m_nAssignBits >>= 1;
}

// The old value is pushed before the step, and that is the result. For a LOCAL i holding 5, POST++
// leaves 5 on the stack and 6 in the slot.
void CCodeGen::PostStep(const CTreeNode* p, bool bInc) {
    const CTreeNode* pTarget = AstChild(m_c, p, 2);
    PushVariable(pTarget);
    // The step node refers to the target node itself, so SameVariable recognises it and a LOCAL or
    // argument ends in IncLoc when SCode() is on.
    CTreeNode* pStep =
        AstNew2(m_c, bInc ? kAstAdd : kAstSub, const_cast<CTreeNode*>(pTarget), AstNewInt(m_c, 1));
    // The step is a statement of its own: an enclosing assignment expression's wish for a
    // result is not its.
    uint32_t nSaved = m_nAssignBits;
    // With bit 0 still set, IncLoc would choose its push form, leaving the new value on top of the
    // old one and clearing a bit that belongs to the enclosing expression.
    m_nAssignBits = 0;
    Assign(pTarget, pStep);
    m_nAssignBits = nSaved;
}

// Each traced kind prepares the three arguments of the trace function, which is called by name and
// whose result is dropped, so the stack ends as it began.
void CCodeGen::Trace(const CTreeNode* pTarget) {
    bool bProfile = ProfilingThreads() > 0;
    uint32_t nTrace = PragmaAtom(EPragma::TraceAssign);
    // Leave and resume must stay paired on every way out, which is why the default case emits its
    // own resume before returning.
    if (bProfile) m_w.Emit(EOp::OpProfileLeave, {m_c.m_nName});
    uint32_t n = pTarget->m_aWord[2];
    switch (pTarget->Kind()) {
        case kAstLocal:
            m_w.Emit(EOp::OpTraceLoc,
                     {uint64_t(m_c.m_pScratch->m_aLocals[n] & ~(kNameUsed | kNameAssigned)),
                      Off(int32_t(n))});
            break;
        case kAstArgument: {
            // In an ON method the numbering of arguments is one ahead of the parameter names, so
            // argument 1 is parameter 0. Argument 0 wraps round to a huge unsigned number, fails
            // the range test and is traced with atom 0.
            uint32_t nParam = n - (m_c.m_nKind == kSourceOn ? 1 : 0);
            uint32_t nAtom =
                nParam < kMaxArgs
                    ? uint32_t(m_c.m_pScratch->m_aArgs[nParam] & ~(kNameUsed | kNameAssigned))
                    : 0;
            m_w.Emit(EOp::OpTraceLoc, {nAtom, IntCell(ArgumentOffset(n))});
            break;
        }
        case kAstGlobal:
            m_w.Emit(EOp::OpTraceGlobal, {GlobalName(n), GlobalOffset(n)});
            break;
        case kAstExtern:
            m_w.Emit(EOp::OpExternPushTraced, {ExternName(n), AddressCell(ExternCell(n))});
            break;
        case kAstSMember:
            m_w.Emit(EOp::OpTraceMem, {0, MemberOffset(n)});
            break;
        case kAstMember:
            // The object is evaluated again for the trace, then duplicated so that one copy is
            // left after OpMemberGet has used the other.
            Value(AstChild(m_c, pTarget, 2));
            m_w.Emit(EOp::OpDup);
            m_w.Emit(EOp::OpMemberGet, {pTarget->m_aWord[3]});
            m_w.Emit(EOp::OpTraceElem);
            break;
        default:
            // An element's store leaves nothing to name.
            if (bProfile) m_w.Emit(EOp::OpProfileResume, {m_c.m_nName});
            return;
    }
    m_w.CallByName(ECallForm::Function, nTrace, 3);
    m_w.Emit(EOp::OpPop);
    if (bProfile) m_w.Emit(EOp::OpProfileResume, {m_c.m_nName});
}
