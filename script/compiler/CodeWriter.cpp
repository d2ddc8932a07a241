/*
 * Appends a routine's instructions to the compiler's code buffer, a cell for the instruction and
 * one for each operand, then replaces common sequences with fused instructions. Begin reserves the
 * header, Emit and Branch append, FinishJump and SetTarget fill displacements left open, and
 * CopyTo hands the finished cells to a Routine. The fusers rewrite the tail of the code without
 * changing its cell count, zeroing spare cells, so displacements and line entries already set stay
 * right. They share m_nBarrier, the latest known landing place, and m_nLastInstr; a sequence that
 * something lands inside is left alone.
 */
#include "script/compiler/CodeWriter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>

#include "script/compiler/Compiler.h"
#include "script/compiler/CompilerOps.h"
#include "script/compiler/OpFamilies.h"
#include "script/compiler/Routine.h"
#include "script/runtime/ForStep.h"
#include "script/runtime/FusedCompare.h"
#include "script/runtime/ModConst.h"
#include "script/runtime/StoreResultForms.h"

namespace {

// The numbered forms are contiguous in the list, so the writer reaches them by distance.
static_assert(uint32_t(EOp::OpJumpBack64) - uint32_t(EOp::OpJumpBack1) == 63);
// FinishJump computes a short jump as OpJumpFwd3 plus a distance, so a form inserted or reordered
// in this range would silently change where jumps go.
static_assert(uint32_t(EOp::OpJumpFwd64) - uint32_t(EOp::OpJumpFwd3) == 61);
static_assert(uint32_t(EOp::OpPushNil8) - uint32_t(EOp::OpPushNil) == 7);

// Counted in cells from the jump's own cell to its target. FinishJump measures from the operand,
// one cell later, hence its comparison with kLongestSkip - 1.
constexpr uint32_t kLongestSkip = 62;  // OpSkip3 ... OpSkip62 replace a forward OpJump
constexpr uint32_t kLongestJumpBack = 64;
constexpr uint32_t kMostNilsInOneCell = 8;
// Line-table value for a line at which no code begins. RecordLine writes it into the gaps and
// FinishJump steps over it when it corrects entries.
constexpr uint16_t kNoLine = 0xFFFF;

// An instruction's cell holds an address and not the EOp number. OpAt turns it back with
// OpFromAddress, which is how the fusers recognise what was emitted before.
uint64_t OpCell(EOp op) { return AddressCell(OpAddress(op)); }

EOp CallOp(ECallForm form) {
    switch (form) {
        case ECallForm::Self:
            return EOp::OpCallSelf;
        case ECallForm::Parent:
            return EOp::OpCallParent;
        default:
            return EOp::OpCall;
    }
}

// The call's argument bytes: a method call also carries SELF.
uint64_t CallBytes(ECallForm form, uint32_t nArgs) {
    return ArgBytes(nArgs + (form == ECallForm::Function ? 0 : 1));
}

// Reports a wrong use of the writer by throwing std::logic_error. Callers with no instruction to
// name pass EOp::Count; the range check keeps such a value from indexing kOpInfo.
[[noreturn]] void Misuse(const char* pszWhat, EOp op) {
    std::string strText = std::string("code writer: ") + pszWhat;
    if (uint32_t(op) < kOpCount) strText += std::string(" ") + kOpInfo[uint32_t(op)].m_pszName;
    throw std::logic_error(strText);
}

// The index of the displacement among the instruction's operands.
bool IsRealPush(EOp op) {
    // These are the instructions PushReal can emit: its own constants and the two general forms.
    // FuseStoreResult asks this before it overwrites a recorded constant push, so a constant added
    // to PushReal's table belongs here too, or its store falls back to the form that keeps the
    // push.
    static constexpr EOp kPushes[] = {
        EOp::OpPushReal,          EOp::OpPushRealF,         EOp::OpPushRealMinus10,
        EOp::OpPushRealMinus1,    EOp::OpPushRealMinusHalf, EOp::OpPushReal0,
        EOp::OpPushRealHalf,      EOp::OpPushReal1,         EOp::OpPushReal2,
        EOp::OpPushRealPi,        EOp::OpPushReal4,         EOp::OpPushReal10,
        EOp::OpPushReal100};
    return std::find(std::begin(kPushes), std::end(kPushes), op) != std::end(kPushes);
}

// m_pszOperands has one letter for each operand, so the position of 'j' is the operand's index. If
// 'j' is the third letter the result is 2, and the displacement lies in cell nInstr + 1 + 2.
uint32_t DisplacementOperand(EOp op) {
    const char* pszKinds = kOpInfo[uint32_t(op)].m_pszOperands;
    const char* pJ = std::strchr(pszKinds, 'j');
    if (!pJ) Misuse("no displacement in", op);
    return uint32_t(pJ - pszKinds);
}

}  // namespace

// Must run on an empty buffer and before anything is emitted: the header fills the first
// kCodeEntryCell cells, and CopyTo later writes into it at fixed places.
void CCodeWriter::Begin(uint32_t nLocals) {
    if (m_c.m_nCodeUsed != 0) Misuse("block begun twice", EOp::Count);
    m_nLocals = nLocals;
    uint64_t* pCells = m_c.CodeCells(kCodeEntryCell);
    pCells[kCodeRoutineCell] = 0;
    // For now just the bytes of the locals. The depth of temporaries is known once all code is
    // written, so CopyTo writes this cell again with both sizes.
    pCells[kCodeSizesCell] = uint64_t(nLocals) * kValueSize;
    // A barrier of 0 is not above any cell, so nothing blocks fusing until a jump lands. The
    // remembered cells would otherwise refer to the previous block's code.
    m_nBarrier = m_nNilRunEnd = m_nNilRun = m_nLastInstr = m_nPrevInstr = 0;
    m_realRight = {};
    m_nHeld = 0;
    m_nMostHeld = 0;
}

uint32_t CCodeWriter::Count() const { return m_c.m_nCodeUsed; }

std::span<const CCell> CCodeWriter::Code() const {
    return {m_c.m_codeBuf.As<const CCell>(), m_c.m_nCodeUsed};
}

// Throws on a cell outside the code, where OpAt answers EOp::Count. Use this for cells that must
// exist and OpAt to probe for a pattern.
uint64_t& CCodeWriter::CellAt(uint32_t nCell) {
    if (nCell >= Count()) Misuse("no such cell", EOp::Count);
    return m_c.m_codeBuf.As<uint64_t>()[nCell];
}

// Reads the cell as an instruction address, so the answer has a meaning for the first cell of an
// instruction and not for an operand. Past the end it gives EOp::Count, which matches no pattern,
// so the fusers can look ahead without checking the length first.
EOp CCodeWriter::OpAt(uint32_t nCell) const {
    if (nCell >= Count()) return EOp::Count;
    return OpFromAddress(m_c.m_codeBuf.As<const CCell>()[nCell].m_pOp);
}

// Appends one complete instruction and returns the index of its first cell. The operand count must
// agree with the instruction's row, since the readers here step over an instruction by that count.
uint32_t CCodeWriter::Emit(EOp op, std::initializer_list<uint64_t> operands) {
    if (uint32_t(op) >= kOpCount) Misuse("no instruction", op);
    if (operands.size() != OpOperandCount(op)) Misuse("wrong operand count for", op);
    uint32_t nCell = Count();
    uint64_t* pCells = m_c.CodeCells(uint32_t(1 + operands.size()));
    pCells[0] = OpCell(op);
    std::copy(operands.begin(), operands.end(), pCells + 1);
    // Keeps the starts of the last two instructions. Looking backwards alone cannot tell an
    // operand cell from an instruction, so the fusers compare their position with these before
    // they trust OpAt.
    m_nPrevInstr = m_nLastInstr;
    m_nLastInstr = nCell;
    Account(op, operands.begin());
    return nCell;
}

// Applies the stack effect of an instruction to the count of temporaries. Where the effect depends
// on a count, OpCountOperand names the operand that holds it; a negative answer means there is
// none and 0 is passed.
void CCodeWriter::Account(EOp op, const uint64_t* pOperands) {
    int32_t nCount = OpCountOperand(op);
    COpStackEffect effect = OpStackEffect(op, nCount < 0 ? 0 : pOperands[nCount]);
    // What a row pushes besides its one result it pushes before it takes its values: the SELF
    // of a method call lies above the arguments while the call runs, and the call takes it.
    int32_t nBefore = std::max(effect.m_nPush - 1, 0);
    // The order sets the recorded peak. With 2 values held and an effect of 2 pushed and 3 taken,
    // nBefore is 1 and the count goes 2, 3, 0, 1, so the peak is 3. Taking first would bring the
    // count below zero and report an internal error.
    Hold(nBefore);
    Hold(-effect.m_nPop);
    Hold(effect.m_nPush - nBefore);
}

// A guarded Emit for calls: the number of values the instruction takes, worked out from its
// operands, must equal what the caller has pushed. A difference would shift the count of
// temporaries for the rest of the routine, so it is reported as fatal.
uint32_t CCodeWriter::EmitCall(EOp op, uint32_t nValues, std::initializer_list<uint64_t> operands) {
    int32_t nTaken = CallValues(op, {operands.begin(), operands.size()});
    if (nTaken != int32_t(nValues)) {
        // The range of op is checked later, in Emit, so the name lookup needs its own guard.
        std::string strName = uint32_t(op) < kOpCount ? CompilerOpName(op) : std::string("?");
        m_c.Message(kMsgFatal, "Internal error: %s takes %d values, the call passes %u",
                    strName.c_str(), nTaken, nValues);
    }
    return Emit(op, operands);
}

// Extends the NIL push at the end of the code instead of adding a cell, as long as nothing was
// emitted since and the run is shorter than eight. With m_nNilRun at 2, the cell becomes OpPushNil
// + 2, which pushes three. A ninth NIL starts a new cell.
void CCodeWriter::PushNil() {
    // A jump that lands after the run must still find its NIL pushed.
    bool bMerge = m_nNilRun > 0 && m_nNilRun < kMostNilsInOneCell && m_nNilRunEnd == Count() &&
                  m_nBarrier < Count();
    if (bMerge) {
        CellAt(Count() - 1) = OpCell(EOp(uint32_t(EOp::OpPushNil) + m_nNilRun));
        ++m_nNilRun;
        // The merge goes round Emit and so round Account; the additional value has to be counted
        // here.
        Hold(1);
        return;
    }
    Emit(EOp::OpPushNil);
    m_nNilRun = 1;
    m_nNilRunEnd = Count();
}

// Up to eight NILs go through PushNil so that they join a run already at the end: after a run of
// 5, five more fill that cell to 8 and put 2 in a new one. Larger counts take the two-cell
// OpPushNils, and zero emits nothing.
void CCodeWriter::PushNils(uint32_t n) {
    if (n > kMostNilsInOneCell) {
        Emit(EOp::OpPushNils, {n});
        return;
    }
    for (uint32_t i = 0; i < n; ++i) PushNil();
}

// Picks the shortest form: a numbered push for small values of either sign, then the table of
// single constants, and last OpPushInt with the value in a second cell. The fusers tell the
// one-cell and two-cell pushes apart by length and choose their plain or Pad form from it.
void CCodeWriter::PushInt(int32_t k) {
    struct COwnPush {
        int32_t k;
        EOp op;
    };
    static constexpr COwnPush kOwnPushes[] = {
        {90, EOp::OpPushInt90},       {100, EOp::OpPushInt100},
        {180, EOp::OpPushInt180},     {255, EOp::OpPushInt255},
        {256, EOp::OpPushInt256},     {270, EOp::OpPushInt270},
        {360, EOp::OpPushInt360},     {1000, EOp::OpPushInt1000},
        {10000, EOp::OpPushInt10000}, {100000, EOp::OpPushInt100000},
        {1000000, EOp::OpPushInt1000000}, {-100, EOp::OpPushIntM100}};
    if (k >= 0 && uint32_t(k) < FamilyLength(EOp::OpPushInt0)) {
        Emit(Family(EOp::OpPushInt0, uint32_t(k)));
        return;
    }
    // Negated in 64 bits because -k overflows for the smallest int32_t, which here gives
    // 2147483647 and fails the length test. The 32-bit negation below runs for values that passed
    // it: -1 gives index 0, -3 gives index 2.
    if (k < 0 && uint32_t(-int64_t(k) - 1) < FamilyLength(EOp::OpPushIntM1)) {
        Emit(Family(EOp::OpPushIntM1, uint32_t(-k - 1)));
        return;
    }
    for (const COwnPush& own : kOwnPushes) {
        if (own.k == k) {
            Emit(own.op);
            return;
        }
    }
    Emit(EOp::OpPushInt, {IntCell(k)});
}

// Tries a one-cell constant, then a float if the value survives the round trip bit for bit, then
// the full double. 0.25 is exact as a float and takes OpPushRealF; 0.1 is not and takes
// OpPushReal. Both of these need two cells.
void CCodeWriter::PushReal(double d) {
    struct COwnPush {
        double d;
        EOp op;
    };
    static const COwnPush kOwnPushes[] = {
        {-10.0, EOp::OpPushRealMinus10}, {-1.0, EOp::OpPushRealMinus1},
        {-0.5, EOp::OpPushRealMinusHalf}, {0.0, EOp::OpPushReal0},
        {0.5, EOp::OpPushRealHalf},       {1.0, EOp::OpPushReal1},
        {2.0, EOp::OpPushReal2},
        {std::bit_cast<double>(0x400921FB54442D18ull), EOp::OpPushRealPi},
        {4.0, EOp::OpPushReal4},          {10.0, EOp::OpPushReal10},
        {100.0, EOp::OpPushReal100}};
    // Compared by their bits, so that -0.0 and NaNs are never taken for another value.
    uint64_t nBits = RealCell(d);
    // -0.0 differs from the 0.0 entry in its sign bit, so it passes the table and goes out as
    // OpPushRealF with its sign kept.
    for (const COwnPush& own : kOwnPushes) {
        if (RealCell(own.d) == nBits) {
            Emit(own.op);
            return;
        }
    }
    auto f = float(d);
    if (RealCell(double(f)) == nBits)
        Emit(EOp::OpPushRealF, {FloatCell(f)});
    else
        Emit(EOp::OpPushReal, {nBits});
}

// Emits the assert instruction, then a call of nAssertAtom with one argument, then a pop of the
// call's result. The code holds the address of pszText and not its characters, so the text must
// live as long as the code.
void CCodeWriter::Verify(bool bStatement, const char* pszText, uint32_t nAssertAtom) {
    Emit(bStatement ? EOp::OpAssertMsgPop : EOp::OpAssertMsg, {AddressCell(pszText)});
    CallByName(ECallForm::Function, nAssertAtom, 1);
    Emit(EOp::OpPop);
}

// The distance runs from the jump's own cell back to nTarget. At cell 20 with target 17, d is 3
// and the one-cell OpJumpBack1 + 2 is emitted; beyond 64 cells it is OpJump with a negative
// distance in bytes.
void CCodeWriter::JumpBack(uint32_t nTarget) {
    if (nTarget > Count()) Misuse("jump back forwards", EOp::OpJump);
    uint32_t d = Count() - nTarget;
    // The jump would land on itself. The numbered forms begin at one cell, so the general jump
    // with displacement 0 is used, after a message to the user.
    if (d == 0) {
        m_c.Message(1, "Empty endless loop");
        Emit(EOp::OpJump, {0});
    } else if (d > kLongestJumpBack) {
        Emit(EOp::OpJump, {IntCell(-int64_t(d) * kCellSize)});
    } else {
        Emit(EOp(uint32_t(EOp::OpJumpBack1) + d - 1));
    }
}

// Recognises an instruction on a local slot in both of its shapes: the general one with the offset
// in a second cell, and the numbered one that carries the slot in the instruction. Returns the
// offset and the cells occupied; the outputs are not set when it returns false. nFamily is the
// length of the numbered range.
bool CCodeWriter::SlotOf(uint32_t nCell, EOp general, uint32_t nFamily, int64_t& nOffset,
                         uint32_t& nCells) const {
    EOp op = OpAt(nCell);
    auto first = EOp(uint32_t(general) + 1);  // the numbered forms follow the general one
    if (op == general && nCell + 1 < Count()) {
        nOffset = m_c.m_codeBuf.As<const CCell>()[nCell + 1].m_nInt;
        nCells = 2;
        return true;
    }
    if (op >= first && uint32_t(op) < uint32_t(first) + nFamily) {
        // Slots count from 1: the first numbered form stands for LocalOffset(1).
        nOffset = LocalOffset(uint32_t(op) - uint32_t(first) + 1);
        nCells = 1;
        return true;
    }
    return false;
}

// True for a push of a local or a parameter that fits in one cell. The general OpPushLoc is
// refused although its offset is known, because the fusers expect the next instruction at nCell +
// 1 and have no room for another cell.
bool CCodeWriter::SlotPush(uint32_t nCell, int64_t& nOffset) const {
    uint32_t nCells = 0;
    if (SlotOf(nCell, EOp::OpPushLoc, FamilyLength(EOp::OpPushLoc1), nOffset, nCells))
        return nCells == 1;
    EOp op = OpAt(nCell);
    // For an instruction before OpPushParam1 the unsigned difference wraps to a huge number, so
    // one comparison covers both ends of the range. Parameters count from 0, unlike locals.
    uint32_t nParam = uint32_t(op) - uint32_t(EOp::OpPushParam1);
    if (nParam >= FamilyLength(EOp::OpPushParam1)) return false;
    nOffset = ArgOffset(nParam);
    return true;
}

// slot += k, with nPush at the push of k. The cells [push][OpAddLoc][offset] become
// [OpAddLocInt][k][offset]; with a two-cell push there are four cells, and the Pad form leaves the
// last one dead. The caller answers for k being what nPush pushes, as the check here covers just
// the length, the final instruction and the barrier.
void CCodeWriter::FuseAddConstant(uint32_t nPush, int32_t k) {
    uint32_t nCells = Count() - nPush;
    if (m_nBarrier > nPush || (nCells != 3 && nCells != 4) ||
        OpAt(Count() - 2) != EOp::OpAddLoc)
        return;
    uint64_t nOffset = CellAt(Count() - 1);
    CellAt(nPush) = OpCell(nCells == 3 ? EOp::OpAddLocInt : EOp::OpAddLocIntPad);
    CellAt(nPush + 1) = IntCell(k);
    CellAt(nPush + 2) = nOffset;
    if (nCells == 4) CellAt(nPush + 3) = 0;
}

// Merges the step at the bottom of a counting loop, its limit test and the jump back into one
// instruction, which goes straight to the body. The head is left in place for the entry into the
// loop. Every part is checked first, and any mismatch leaves the loop as it was.
void CCodeWriter::FuseForStep(uint32_t nHead, uint32_t nBranch, uint32_t nStep,
                              const int32_t* pLimit, bool bDown) {
    uint32_t nEnd = Count();
    const CCell* pCells = m_c.m_codeBuf.As<const CCell>();
    // The head: the index pushed, the limit pushed (one or two cells), the branch out to here.
    int64_t nSlot = 0, nStepSlot = 0;
    uint32_t nPushCells = 0, nStepCells = 0;
    if (!SlotOf(nHead, EOp::OpPushLoc, FamilyLength(EOp::OpPushLoc1), nSlot, nPushCells)) return;
    uint32_t nLimitCells = nBranch - nHead - nPushCells;
    // An upward loop must leave on greater and a downward one on less, and the branch must lead
    // exactly to the end of the code. Its displacement therefore has to be set before this call.
    if ((nLimitCells != 1 && nLimitCells != 2) ||
        OpAt(nBranch) != (bDown ? EOp::OpBranchLt : EOp::OpBranchGt) ||
        pCells[nBranch + 1].m_nInt != int64_t(nEnd - nBranch) * int64_t(kCellSize))
        return;
    // Without a literal, the limit is a slot's one-cell push, alone or with OpInc or OpDec.
    int32_t nLimit = pLimit ? *pLimit : 0;
    if (!pLimit) {
        uint32_t nLimitPush = nHead + nPushCells;
        CForLimitSlot limit;
        if (!SlotPush(nLimitPush, limit.m_nSlotOffset)) return;
        if (nLimitCells == 2) {
            EOp step = OpAt(nLimitPush + 1);
            if (step != EOp::OpInc && step != EOp::OpDec) return;
            // A limit such as slot + 1 or slot - 1 is kept as the slot's offset and an addend, so
            // the step reads the slot again each time round.
            limit.m_nAdd = step == EOp::OpInc ? 1 : -1;
        }
        if (!ForLimitSlotFits(limit)) return;
        nLimit = PackForLimitSlot(limit);
    }
    // The step of the same slot and the jump back to the head; nothing lands inside them.
    EOp step = bDown ? EOp::OpDecLoc : EOp::OpIncLoc;
    // Landing on nStep itself is allowed, since the fused instruction starts there. The slot
    // stepped must be the slot the head compares.
    if (m_nBarrier > nStep ||
        !SlotOf(nStep, step, FamilyLength(EOp(uint32_t(step) + 1)), nStepSlot, nStepCells) ||
        nStepSlot != nSlot)
        return;
    uint32_t nJump = nStep + nStepCells;
    EOp jump = OpAt(nJump);
    // The numbered jump must reach exactly back to nHead and be the last cell. With nHead at 10
    // and nJump at 31 this asks for the form of distance 21.
    bool bShort = jump >= EOp::OpJumpBack1 && jump <= EOp::OpJumpBack64 &&
                  uint32_t(jump) - uint32_t(EOp::OpJumpBack1) + 1 == nJump - nHead &&
                  nJump + 1 == nEnd;
    bool bLong = jump == EOp::OpJump && nJump + 2 == nEnd &&
                 pCells[nJump + 1].m_nInt == -int64_t(nJump - nHead) * int64_t(kCellSize);
    // The fused step needs two cells and has a Pad form for three. A numbered step with a short
    // jump gives 2, and one general part gives 3; a general step with a long jump gives 4, for
    // which there is no form.
    if (!(bShort || bLong) || nEnd - nStep > 3) return;
    // Both distances count from the head, the second to the cell after the exit branch. With nHead
    // 10, nBranch 12 and nStep 30 they are 20 and 4. Limit, distances and slot share one cell, so
    // ForStepFits has to agree before packing.
    CForStep packed{nLimit, nStep - nHead, nBranch + 2 - nHead, nSlot};
    if (!ForStepFits(packed)) return;
    bool bPad = nEnd - nStep == 3;
    if (pLimit)
        CellAt(nStep) = OpCell(bDown ? (bPad ? EOp::OpForDownPad : EOp::OpForDown)
                                     : (bPad ? EOp::OpForUpPad : EOp::OpForUp));
    else
        CellAt(nStep) = OpCell(bDown ? (bPad ? EOp::OpForDownLPad : EOp::OpForDownL)
                                     : (bPad ? EOp::OpForUpLPad : EOp::OpForUpL));
    CellAt(nStep + 1) = PackForStep(packed);
    if (bPad) CellAt(nStep + 2) = 0;
}

// Lets the instruction at nOp write its result straight into a local slot when the store is the
// last instruction and directly follows it. Tries the widest replacement first: product and
// constant together, then the constant, then the operator alone.
void CCodeWriter::FuseStoreResult(uint32_t nOp) {
    // An element read and stored to a slot: the store's one-cell OpPopLoc goes into the read.
    EOp get = OpAt(nOp);
    if (get == EOp::OpArrayGetLL || get == EOp::OpArrayGetLKL) {
        uint32_t nPop = nOp + 1 + OpOperandCount(get);
        int64_t nSlot = 0;
        uint32_t nPopCells = 0;
        if (m_nBarrier > nOp || m_nLastInstr != nPop || nPop + 1 != Count() ||
            !SlotOf(nPop, EOp::OpPopLoc, FamilyLength(EOp::OpPopLoc1), nSlot, nPopCells) ||
            nPopCells != 1)
            return;
        CellAt(nOp) =
            OpCell(get == EOp::OpArrayGetLL ? EOp::OpArrayGetLLToLoc : EOp::OpArrayGetLKLToLoc);
        // The cell of the store becomes the operand for the slot, so the length fits without a Pad
        // form. This is why a two-cell OpPopLoc is refused above.
        CellAt(nPop) = uint64_t(nSlot);
        m_nLastInstr = nOp;
        return;
    }
    // A jump that lands on the store must still find it.
    uint32_t nStore = nOp + 1;
    if (m_nBarrier > nOp || nStore >= Count() || m_nLastInstr != nStore) return;
    int64_t nOffset = 0;
    uint32_t nCells = 0;
    if (!SlotOf(nStore, EOp::OpPopLoc, FamilyLength(EOp::OpPopLoc1), nOffset, nCells) ||
        nStore + nCells != Count())
        return;
    EOp op = OpAt(nOp);
    for (const CStoreResultForm& form : kStoreResultForms) {
        if (form.m_op != op) continue;
        uint32_t nPush = m_realRight.m_nPush;
        // m_realRight remembers the constant pushed as the right operand of an operator. It is
        // used just when it belongs to this operator and the push still ends where the operator
        // begins; anything else falls through to the plain form below.
        if (form.m_real != EOp::Count && m_realRight.m_nOp == nOp && m_nBarrier <= nPush &&
            nPush < nOp && IsRealPush(OpAt(nPush)) &&
            nPush + 1 + OpOperandCount(OpAt(nPush)) == nOp) {
            // Must come before the cells are rewritten: FuseAffineStore also takes in the product
            // to the left, and it changes nothing when it returns false.
            if (FuseAffineStore(form, nOffset)) return;
            // The constant's push goes too: [off][constant], then the operator's distance or dead.
            uint32_t nAll = Count() - nPush;
            CellAt(nPush) = OpCell(nAll == 3   ? form.m_real
                                   : nAll == 4 ? form.m_realPad
                                               : form.m_realPad2);
            CellAt(nPush + 1) = uint64_t(nOffset);
            CellAt(nPush + 2) = RealCell(m_realRight.m_dReal);
            for (uint32_t n = nPush + 3; n < Count(); ++n) CellAt(n) = 0;
            // Four cells arise in two ways: a one-cell push with a two-cell store puts the
            // operator at distance 1, a two-cell push with a one-cell store at distance 2. For
            // three or five cells the distance is fixed, so it is recorded only here.
            if (nAll == 4) CellAt(nPush + 3) = IntCell(int32_t(nOp - nPush));
            m_nLastInstr = nPush;
            return;
        }
        // The operands stay on the stack; just the operator and the store merge. [op][store]
        // becomes [fused][offset], with a dead third cell if the store had two.
        CellAt(nOp) = OpCell(nCells == 1 ? form.m_fused : form.m_fusedPad);
        CellAt(nOp + 1) = uint64_t(nOffset);
        if (nCells == 2) CellAt(nOp + 2) = 0;
        m_nLastInstr = nOp;
        return;
    }
}

// Returns false with the code untouched when the left operand is not exactly one fused product
// with a real constant.
bool CCodeWriter::FuseAffineStore(const CStoreResultForm& form, int64_t nOffset) {
    // slot := a * k1 + k2 or a * k1 - k2: the product's fused form, the push of k2, the operator
    // and the store. [off][a][k1][k2][the product's and the operator's cells], the rest dead.
    static constexpr EOp kAdd[] = {EOp::OpMulAddToLoc6, EOp::OpMulAddToLoc7, EOp::OpMulAddToLoc8,
                                   EOp::OpMulAddToLoc9};
    static constexpr EOp kSub[] = {EOp::OpMulSubToLoc6, EOp::OpMulSubToLoc7, EOp::OpMulSubToLoc8,
                                   EOp::OpMulSubToLoc9};
    uint32_t nLeft = m_realRight.m_nLeft, nPush = m_realRight.m_nPush;
    EOp product = OpAt(nLeft);
    if ((form.m_op != EOp::OpAdd && form.m_op != EOp::OpSub) || m_nBarrier > nLeft ||
        (product != EOp::OpMulLR && product != EOp::OpMulLRPad) ||
        nLeft + 1 + OpOperandCount(product) != nPush)
        return false;
    // The product has 3 or 4 cells, the push of k2 1 or 2, the operator 1 and the store 1 or 2: 6
    // to 9 in all, which is why nAll - 6 indexes the tables.
    uint32_t nAll = Count() - nLeft;
    // Read before the rewrite, because the slot's offset takes the cell of a and moves both values
    // one cell on.
    uint64_t nA = CellAt(nLeft + 1), nK1 = CellAt(nLeft + 2);
    uint32_t nMulCell = nPush - 1 - nLeft, nOpCell = m_realRight.m_nOp - nLeft;
    CellAt(nLeft) = OpCell((form.m_op == EOp::OpAdd ? kAdd : kSub)[nAll - 6]);
    CellAt(nLeft + 1) = uint64_t(nOffset);
    CellAt(nLeft + 2) = nA;
    CellAt(nLeft + 3) = nK1;
    CellAt(nLeft + 4) = RealCell(m_realRight.m_dReal);
    // The last operand packs the places, counted from nLeft, where the multiplication and the
    // operator stood. A three-cell product and a one-cell push give 2 and 4, stored as 2 | 4 << 8
    // = 1026.
    CellAt(nLeft + 5) = IntCell(int32_t(nMulCell | nOpCell << 8));
    for (uint32_t n = nLeft + 6; n < Count(); ++n) CellAt(n) = 0;
    m_nLastInstr = nLeft;
    return true;
}

// a % k with k known: [push][OpMod] becomes [OpModK][packed k], and a two-cell push leaves a dead
// cell for the Pad form. The left operand stays on the stack. For k of zero nothing is packed and
// the plain OpMod remains to deal with it.
void CCodeWriter::FuseModConstant(uint32_t nPush, int32_t k) {
    uint32_t nCells = Count() - nPush;
    if (k == 0 || m_nBarrier > nPush || (nCells != 2 && nCells != 3) ||
        OpAt(Count() - 1) != EOp::OpMod || m_nLastInstr != Count() - 1)
        return;
    CellAt(nPush) = OpCell(nCells == 2 ? EOp::OpModK : EOp::OpModKPad);
    CellAt(nPush + 1) = PackModConst(k);
    if (nCells == 3) CellAt(nPush + 2) = 0;
    m_nLastInstr = nPush;
}

// Works like FuseModConstant for and, or and xor, with k stored as it is. Zero needs no exception
// here.
void CCodeWriter::FuseBitConstant(uint32_t nPush, int32_t k) {
    static constexpr struct {
        EOp op, fused, fusedPad;
    } kForms[] = {{EOp::OpBitAnd, EOp::OpBitAndK, EOp::OpBitAndKPad},
                  {EOp::OpBitOr, EOp::OpBitOrK, EOp::OpBitOrKPad},
                  {EOp::OpBitXor, EOp::OpBitXorK, EOp::OpBitXorKPad}};
    uint32_t nCells = Count() - nPush;
    if (m_nBarrier > nPush || (nCells != 2 && nCells != 3) || m_nLastInstr != Count() - 1) return;
    for (const auto& form : kForms) {
        if (form.op != OpAt(Count() - 1)) continue;
        CellAt(nPush) = OpCell(nCells == 2 ? form.fused : form.fusedPad);
        CellAt(nPush + 1) = IntCell(k);
        if (nCells == 3) CellAt(nPush + 2) = 0;
        m_nLastInstr = nPush;
        return;
    }
}

// Merges the pushes of two operands with the branch that compares them. Returns the cell where the
// branch now starts: nFirst after fusing, nBranch otherwise. Call it before SetTarget and pass on
// the returned cell, since fusing clears the displacement and distances count from the start of
// the instruction.
uint32_t CCodeWriter::FuseBranch(uint32_t nFirst, uint32_t nBranch, const int32_t* pInt,
                                 const double* pReal) {
    struct CForms {
        EOp branch;  // the branch that stands after the pushes
        // EOp::Count in a column means that the branch has no such form; the test after the
        // selection then leaves the code alone.
        EOp local, constant, real, realPad;
    };
    static constexpr CForms kForms[] = {
        {EOp::OpBranchLt, EOp::OpBranchLtLL, EOp::Count, EOp::OpBranchLtLR, EOp::OpBranchLtLRPad},
        {EOp::OpBranchLe, EOp::OpBranchLeLL, EOp::Count, EOp::OpBranchLeLR, EOp::OpBranchLeLRPad},
        {EOp::OpBranchGt, EOp::OpBranchGtLL, EOp::Count, EOp::OpBranchGtLR, EOp::OpBranchGtLRPad},
        {EOp::OpBranchGe, EOp::OpBranchGeLL, EOp::Count, EOp::OpBranchGeLR, EOp::OpBranchGeLRPad},
        {EOp::OpBranchEq, EOp::OpBranchEqLL, EOp::OpBranchEqLK, EOp::Count, EOp::Count},
        {EOp::OpBranchNe, EOp::OpBranchNeLL, EOp::OpBranchNeLK, EOp::Count, EOp::Count},
        {EOp::OpBranchLtK, EOp::Count, EOp::OpBranchLtLK, EOp::Count, EOp::Count},
        {EOp::OpBranchLeK, EOp::Count, EOp::OpBranchLeLK, EOp::Count, EOp::Count},
        {EOp::OpBranchGtK, EOp::Count, EOp::OpBranchGtLK, EOp::Count, EOp::Count},
        {EOp::OpBranchGeK, EOp::Count, EOp::OpBranchGeLK, EOp::Count, EOp::Count},
        {EOp::OpBranchLt0, EOp::Count, EOp::OpBranchLtL0, EOp::Count, EOp::Count},
        {EOp::OpBranchLe0, EOp::Count, EOp::OpBranchLeL0, EOp::Count, EOp::Count},
        {EOp::OpBranchGt0, EOp::Count, EOp::OpBranchGtL0, EOp::Count, EOp::Count},
        {EOp::OpBranchGe0, EOp::Count, EOp::OpBranchGeL0, EOp::Count, EOp::Count},
    };
    EOp branch = OpAt(nBranch);
    int64_t nLeft = 0, nRight = 0;
    // Nothing may land inside the sequence, and the left operand is a local of its own push.
    if (m_nBarrier > nFirst || nBranch + 1 + OpOperandCount(branch) != Count() ||
        !SlotPush(nFirst, nLeft))
        return nBranch;
    const CForms* pForms = nullptr;
    for (const CForms& forms : kForms)
        if (forms.branch == branch) pForms = &forms;
    if (!pForms) return nBranch;
    uint32_t nRightFirst = nFirst + 1;
    uint32_t nRightLength = nBranch - nRightFirst;
    EOp fused = EOp::Count;
    uint64_t nSecond = 0;
    // [push][branch][k][displacement] keeps its four cells as [fused][left][k][displacement]. With
    // the constant inside the branch, any cell between push and branch would be something else, so
    // there must be none.
    if (OpOperandCount(branch) == 2) {
        // The K branch: its constant rides in its first operand.
        if (nRightLength != 0) return nBranch;
        fused = pForms->constant;
        nSecond = CellAt(nBranch + 1);
    } else if (pForms->constant != EOp::Count && pForms->local == EOp::Count) {
        if (nRightLength != 0) return nBranch;  // the zero branch
        fused = pForms->constant;
    } else if (nRightLength == 1 && SlotPush(nRightFirst, nRight)) {
        // A slot on the right is tried before the literals. pInt and pReal describe the push at
        // nRightFirst, so the caller passes them when that push is a constant.
        fused = pForms->local;
        nSecond = uint64_t(nRight);
    } else if (pInt && nRightLength == 1) {
        fused = pForms->constant;
        nSecond = IntCell(*pInt);
    } else if (pReal && (nRightLength == 1 || nRightLength == 2)) {
        fused = nRightLength == 1 ? pForms->real : pForms->realPad;
        nSecond = RealCell(*pReal);
    }
    uint32_t nEnd = Count();
    // The chosen form must fill exactly the cells that are there. A shorter one would leave cells
    // to be run as instructions, a longer one would run past the end.
    if (fused == EOp::Count || nFirst + 1 + OpOperandCount(fused) != nEnd) return nBranch;
    // The operands in order, the displacement (set later) after them, dead cells to the end.
    uint32_t nCell = nFirst;
    CellAt(nCell++) = OpCell(fused);
    CellAt(nCell++) = uint64_t(nLeft);
    // The zero branches have two operands, the slot and the displacement, and no second value to
    // write.
    if (OpOperandCount(fused) >= 3) CellAt(nCell++) = nSecond;
    CellAt(nCell++) = 0;
    while (nCell < nEnd) CellAt(nCell++) = 0;
    m_nLastInstr = nFirst;
    return nFirst;
}

// Reads one comparison, a slot's push, the right operand's push and the compare, starting at
// nCell, and describes it in two operand words. On success nCell moves past the compare, so that
// FuseAndBranch can read the next one from there. The code is not changed.
bool CCodeWriter::FusedCompareAt(uint32_t nFirst, uint32_t& nCell, const CRightConst& right,
                                 uint64_t& nPacked, uint64_t& nRight) const {
    static constexpr struct {
        EOp op;
        EFusedCmp cmp;
    } kCompares[] = {{EOp::OpLt, EFusedCmp::Lt}, {EOp::OpLe, EFusedCmp::Le},
                     {EOp::OpGt, EFusedCmp::Gt}, {EOp::OpGe, EFusedCmp::Ge},
                     {EOp::OpEq, EFusedCmp::Eq}, {EOp::OpNe, EFusedCmp::Ne}};
    CFusedCompare c;
    int64_t nSlot = 0;
    if (!SlotPush(nCell, c.m_nLeft)) return false;
    uint32_t nPush = nCell + 1;
    EOp push = OpAt(nPush);
    if (push == EOp::Count) return false;
    // The push itself decides first: a slot on the right wins over the constants in right, which
    // describe a literal at this place.
    if (SlotPush(nPush, nSlot)) {
        c.m_right = EFusedRight::Local;
        nRight = uint64_t(nSlot);
    } else if (right.pInt) {
        c.m_right = EFusedRight::Int;
        nRight = IntCell(*right.pInt);
    } else if (right.pReal) {
        c.m_right = EFusedRight::Real;
        nRight = RealCell(*right.pReal);
    } else {
        return false;
    }
    uint32_t nOp = nPush + 1 + OpOperandCount(push);
    if (nOp >= Count()) return false;
    EOp op = OpAt(nOp);
    bool bFound = false;
    for (const auto& compare : kCompares) {
        if (compare.op != op) continue;
        c.m_cmp = compare.cmp;
        bFound = true;
    }
    // Counted from the start of the whole sequence, not of this comparison. For the second
    // comparison of an and the number is therefore larger, and FusedCompareFits decides whether it
    // can be packed.
    c.m_nOpCell = nOp - nFirst;
    if (!bFound || !FusedCompareFits(c)) return false;
    nPacked = PackFusedCompare(c);
    nCell = nOp + 1;
    return true;
}

// Handles "a < b and c < d" before a conditional jump. Two comparisons with one-cell pushes take 6
// cells, OpBoolAnd one and the jump two: 9, the shortest form; each two-cell constant adds one.
// Returns the cell to give to SetTarget, as FuseBranch does.
uint32_t CCodeWriter::FuseAndBranch(uint32_t nFirst, uint32_t nBranch,
                                    const CRightConst (&rights)[2]) {
    EOp jump = OpAt(nBranch);
    if (m_nBarrier > nFirst || (jump != EOp::OpJumpIfTrue && jump != EOp::OpJumpIfFalse) ||
        nBranch + 2 != Count() || nBranch == 0 || OpAt(nBranch - 1) != EOp::OpBoolAnd)
        return nBranch;
    uint64_t aOperands[4] = {};
    uint32_t nCell = nFirst;
    // Both comparisons are read into aOperands before any cell is written, so a failure in the
    // second leaves the code whole.
    for (uint32_t i = 0; i < 2; ++i)
        if (!FusedCompareAt(nFirst, nCell, rights[i], aOperands[2 * i], aOperands[2 * i + 1]))
            return nBranch;
    uint32_t nLength = Count() - nFirst;
    if (nCell != nBranch - 1 || nLength < kFusedAndMinCells || nLength > kFusedAndMaxCells)
        return nBranch;
    // One instruction serves both kinds of jump; the sense rides as a flag in the first
    // comparison's word.
    if (jump == EOp::OpJumpIfFalse) aOperands[0] |= PackFusedCompare({.m_bIfFalse = true});
    auto fused = EOp(uint32_t(EOp::OpBranchAnd9) + nLength - kFusedAndMinCells);
    nCell = nFirst;
    CellAt(nCell++) = OpCell(fused);
    for (uint64_t nOperand : aOperands) CellAt(nCell++) = nOperand;
    while (nCell < nFirst + nLength) CellAt(nCell++) = 0;  // the displacement, dead cells
    m_nLastInstr = nFirst;
    return nFirst;
}

// Turns an addition, subtraction or multiplication whose left operand is a slot into one
// instruction that reads its operands itself. [push a][push b][op] becomes [fused][a][b]; with a
// real constant on the right the third cell holds its value, and a two-cell push leaves a dead
// cell.
void CCodeWriter::FuseLocalOperands(uint32_t nFirst, const double* pReal) {
    static constexpr struct {
        EOp op, local, real, realPad;
    } kForms[] = {{EOp::OpAdd, EOp::OpAddLL, EOp::OpAddLR, EOp::OpAddLRPad},
                  {EOp::OpSub, EOp::OpSubLL, EOp::OpSubLR, EOp::OpSubLRPad},
                  {EOp::OpMul, EOp::OpMulLL, EOp::OpMulLR, EOp::OpMulLRPad}};
    uint32_t nOp = Count() - 1;
    int64_t nLeft = 0, nRight = 0;
    if (m_nBarrier > nFirst || nOp <= nFirst + 1 || m_nLastInstr != nOp || !SlotPush(nFirst, nLeft))
        return;
    for (const auto& form : kForms) {
        if (form.op != OpAt(nOp)) continue;
        uint32_t nRightCells = nOp - nFirst - 1;
        if (nRightCells == 1 && SlotPush(nFirst + 1, nRight)) {
            CellAt(nFirst) = OpCell(form.local);
            CellAt(nFirst + 1) = uint64_t(nLeft);
            CellAt(nFirst + 2) = uint64_t(nRight);
        } else if (pReal && (nRightCells == 1 || nRightCells == 2)) {
            CellAt(nFirst) = OpCell(nRightCells == 1 ? form.real : form.realPad);
            CellAt(nFirst + 1) = uint64_t(nLeft);
            CellAt(nFirst + 2) = RealCell(*pReal);
            if (nRightCells == 2) CellAt(nFirst + 3) = 0;
        } else if (!FuseProductOperand(nFirst, nOp, nLeft)) {
            return;
        }
        m_nLastInstr = nFirst;
        return;
    }
}

// Returns false without a change for a multiplication as the outer operator, or when the right
// side is more than that one product.
bool CCodeWriter::FuseProductOperand(uint32_t nFirst, uint32_t nOp, int64_t nLeft) {
    // a + b * c or a - b * c, the product already fused: a's push, the product, the operator.
    static constexpr struct {
        EOp product, add, sub;
    } kForms[] = {{EOp::OpMulLL, EOp::OpAddMulLL, EOp::OpSubMulLL},
                  {EOp::OpMulLR, EOp::OpAddMulLR, EOp::OpSubMulLR},
                  {EOp::OpMulLRPad, EOp::OpAddMulLRPad, EOp::OpSubMulLRPad}};
    EOp op = OpAt(nOp);
    if (op != EOp::OpAdd && op != EOp::OpSub) return false;
    for (const auto& form : kForms) {
        if (OpAt(nFirst + 1) != form.product ||
            nFirst + 2 + OpOperandCount(form.product) != nOp)
            continue;
        uint64_t nB = CellAt(nFirst + 2), nC = CellAt(nFirst + 3);
        // [push a][product][b][c][op] becomes [fused][a][b][c][0]. The slot of a takes the
        // product's instruction cell, and b and c stay where they were.
        CellAt(nFirst) = OpCell(op == EOp::OpAdd ? form.add : form.sub);
        CellAt(nFirst + 1) = uint64_t(nLeft);
        CellAt(nFirst + 2) = nB;
        CellAt(nFirst + 3) = nC;
        for (uint32_t n = nFirst + 4; n <= nOp; ++n) CellAt(n) = 0;
        return true;
    }
    return false;
}

// slot += b * c or slot -= b * c, with nValue at the fused product.
// [product][b][c][OpAddLoc][slot] becomes [fused][slot][b][c][0].
void CCodeWriter::FuseProductToSlot(uint32_t nValue) {
    static constexpr struct {
        EOp product, add, sub;
    } kForms[] = {{EOp::OpMulLL, EOp::OpAddLocMulLL, EOp::OpSubLocMulLL},
                  {EOp::OpMulLR, EOp::OpAddLocMulLR, EOp::OpSubLocMulLR},
                  {EOp::OpMulLRPad, EOp::OpAddLocMulLRPad, EOp::OpSubLocMulLRPad}};
    uint32_t nOp = Count() - 2;
    EOp op = OpAt(nOp);
    if (m_nBarrier > nValue || m_nLastInstr != nOp || (op != EOp::OpAddLoc && op != EOp::OpSubLoc))
        return;
    for (const auto& form : kForms) {
        if (OpAt(nValue) != form.product || nValue + 1 + OpOperandCount(form.product) != nOp)
            continue;
        // All three are read first: the slot moves to the front and overwrites b.
        uint64_t nSlot = CellAt(nOp + 1), nB = CellAt(nValue + 1), nC = CellAt(nValue + 2);
        CellAt(nValue) = OpCell(op == EOp::OpAddLoc ? form.add : form.sub);
        CellAt(nValue + 1) = nSlot;
        CellAt(nValue + 2) = nB;
        CellAt(nValue + 3) = nC;
        for (uint32_t n = nValue + 4; n < Count(); ++n) CellAt(n) = 0;
        m_nLastInstr = nValue;
        return;
    }
}

// The single-comparison counterpart of FuseAndBranch. [push][push][compare][jump][displacement]
// becomes [OpBranchCmp5][packed][right][displacement][0]; a two-cell constant selects the next
// form. Returns the cell for SetTarget.
uint32_t CCodeWriter::FuseCompareBranch(uint32_t nFirst, uint32_t nBranch,
                                        const CRightConst& right) {
    EOp jump = OpAt(nBranch);
    if (m_nBarrier > nFirst || (jump != EOp::OpJumpIfTrue && jump != EOp::OpJumpIfFalse) ||
        nBranch + 2 != Count())
        return nBranch;
    uint64_t nPacked = 0, nRight = 0;
    uint32_t nCell = nFirst;
    uint32_t nLength = Count() - nFirst;
    if (!FusedCompareAt(nFirst, nCell, right, nPacked, nRight) || nCell != nBranch ||
        nLength < kFusedCmpMinCells || nLength > kFusedCmpMaxCells)
        return nBranch;
    if (jump == EOp::OpJumpIfFalse) nPacked |= PackFusedCompare({.m_bIfFalse = true});
    nCell = nFirst;
    CellAt(nCell++) = OpCell(EOp(uint32_t(EOp::OpBranchCmp5) + nLength - kFusedCmpMinCells));
    CellAt(nCell++) = nPacked;
    CellAt(nCell++) = nRight;
    while (nCell < nFirst + nLength) CellAt(nCell++) = 0;  // the displacement, dead cells
    m_nLastInstr = nFirst;
    return nFirst;
}

// A jump on whether a slot is zero: [push][OpIsZero][jump][displacement] becomes
// [fused][slot][displacement][0]. The sense of the jump picks the instruction. The general
// two-cell OpPushLoc does not match, so the length is exactly four.
uint32_t CCodeWriter::FuseZeroBranch(uint32_t nFirst, uint32_t nBranch) {
    EOp jump = OpAt(nBranch);
    int64_t nSlot = 0;
    if (m_nBarrier > nFirst || (jump != EOp::OpJumpIfTrue && jump != EOp::OpJumpIfFalse) ||
        nBranch != nFirst + 2 || nBranch + 2 != Count() || OpAt(nFirst + 1) != EOp::OpIsZero ||
        !SlotPush(nFirst, nSlot))
        return nBranch;
    CellAt(nFirst) =
        OpCell(jump == EOp::OpJumpIfTrue ? EOp::OpJumpIfZeroL : EOp::OpJumpUnlessZeroL);
    CellAt(nFirst + 1) = uint64_t(nSlot);
    CellAt(nFirst + 2) = 0;  // the displacement
    CellAt(nFirst + 3) = 0;
    m_nLastInstr = nFirst;
    return nFirst;
}

// Reads back the value of a numbered push that PushInt chose: OpPushIntM1 + 2 gives -3. Constants
// with an instruction of their own, such as 100, are not recognised, nor is the two-cell
// OpPushInt.
bool CCodeWriter::OneCellInt(uint32_t nCell, int32_t& k) const {
    EOp op = OpAt(nCell);
    uint32_t n = uint32_t(op) - uint32_t(EOp::OpPushInt0);
    if (n < FamilyLength(EOp::OpPushInt0)) {
        k = int32_t(n);
        return true;
    }
    n = uint32_t(op) - uint32_t(EOp::OpPushIntM1);
    if (n < FamilyLength(EOp::OpPushIntM1)) {
        k = -int32_t(n) - 1;
        return true;
    }
    return false;
}

// Merges index and array into an element read or write, with the index's push at nFirst and the
// array's slot push right before the final instruction. [index][array][op] becomes
// [fused][index][array], for a slot or a small integer as index; a slot followed by OpInc or OpDec
// adds a cell that holds the step of 1 or -1.
void CCodeWriter::FuseArrayElement(uint32_t nFirst, uint32_t nValueLast) {
    struct CForms {
        EOp op, slot, constant, stepped;
    };
    static constexpr CForms kForms[] = {
        {EOp::OpArrayGet1, EOp::OpArrayGetLL, EOp::OpArrayGetKL, EOp::OpArrayGetLKL},
        {EOp::OpArrayPut1, EOp::OpArrayPutLL, EOp::OpArrayPutKL, EOp::OpArrayPutLKL}};
    uint32_t nOp = Count() - 1;
    int64_t nArray = 0, nIndex = 0;
    if (m_nBarrier > nFirst || m_nLastInstr != nOp || nOp < nFirst + 2 ||
        !SlotPush(nOp - 1, nArray))
        return;
    for (const CForms& forms : kForms) {
        if (forms.op != OpAt(nOp)) continue;
        uint32_t nIndexCells = nOp - 1 - nFirst;
        int32_t k = 0;
        uint32_t nCell = nFirst;
        if (nIndexCells == 1 && SlotPush(nFirst, nIndex)) {
            CellAt(nCell++) = OpCell(forms.slot);
            CellAt(nCell++) = uint64_t(nIndex);
        } else if (nIndexCells == 1 && OneCellInt(nFirst, k)) {
            CellAt(nCell++) = OpCell(forms.constant);
            CellAt(nCell++) = IntCell(k);
        } else if (nIndexCells == 2 && SlotPush(nFirst, nIndex) &&
                   (OpAt(nFirst + 1) == EOp::OpInc || OpAt(nFirst + 1) == EOp::OpDec)) {
            int32_t nStep = OpAt(nFirst + 1) == EOp::OpInc ? 1 : -1;
            CellAt(nCell++) = OpCell(forms.stepped);
            CellAt(nCell++) = uint64_t(nIndex);
            CellAt(nCell++) = IntCell(nStep);
        } else {
            return;
        }
        CellAt(nCell++) = uint64_t(nArray);
        m_nLastInstr = nFirst;
        // A store of a slot's value at a slot's index: the value's one-cell push, the last
        // instruction before the index, goes into the form.
        int64_t nValue = 0;
        // A constant index has no form that also takes the value. nFirst must be above 0 before
        // nFirst - 1 is looked at, and nValueLast proves that this cell starts an instruction and
        // is not an operand that looks like a push.
        if (forms.op != EOp::OpArrayPut1 || OpAt(nFirst) == forms.constant || nFirst == 0 ||
            m_nBarrier > nFirst - 1 ||
            nValueLast != nFirst - 1 || !SlotPush(nFirst - 1, nValue))
            return;
        // Four cells with a plain index, [fused][value][index][array], and five when a step stands
        // between index and array.
        uint32_t nCells = Count() - (nFirst - 1);
        uint64_t aOperands[4] = {};
        for (uint32_t n = 1; n < nCells - 1; ++n) aOperands[n] = CellAt(nFirst + n);
        aOperands[0] = uint64_t(nValue);
        // The instruction moves one cell back onto the value's push, and the value takes the cell
        // where the instruction stood. Index, step and array keep their cells.
        CellAt(nFirst - 1) = OpCell(nCells == 4 ? EOp::OpArrayPutLLL : EOp::OpArrayPutLLKL);
        for (uint32_t n = 0; n + 1 < nCells; ++n) CellAt(nFirst + n) = aOperands[n];
        m_nLastInstr = nFirst - 1;
        return;
    }
}

// Merges a comparison or test of values on the stack with the jump after it, for operands too
// complex for the other branch fusers. Returns the cell where the branch starts, for SetTarget.
uint32_t CCodeWriter::FuseStackCompareBranch(uint32_t nBranch) {
    static constexpr struct {
        EOp compare, fused;
    } kForms[] = {{EOp::OpLt, EOp::OpBranchNotLt},
                  {EOp::OpLe, EOp::OpBranchNotLe},
                  {EOp::OpGt, EOp::OpBranchNotGt},
                  {EOp::OpGe, EOp::OpBranchNotGe}};
    static constexpr struct {
        EOp fused, slot;
    } kSlotForms[] = {{EOp::OpBranchNotLt, EOp::OpBranchNotLtL},
                      {EOp::OpBranchNotLe, EOp::OpBranchNotLeL},
                      {EOp::OpBranchNotGt, EOp::OpBranchNotGtL},
                      {EOp::OpBranchNotGe, EOp::OpBranchNotGeL}};
    static constexpr struct {
        EOp test, ifTrue, ifFalse;
    } kTests[] = {{EOp::OpIsZero, EOp::OpJumpIfZero, EOp::OpJumpUnlessZero},
                  {EOp::OpIsOne, EOp::OpJumpIfOne, EOp::OpJumpUnlessOne}};
    uint32_t nCompare = nBranch - 1;
    EOp jump = OpAt(nBranch);
    // m_nLastInstr still names the compare because Branch does not record itself there. If it did,
    // this condition would fail for the jump at nBranch.
    if (nBranch == 0 || (jump != EOp::OpJumpIfFalse && jump != EOp::OpJumpIfTrue) ||
        nBranch + 2 != Count() || m_nLastInstr != nCompare || m_nBarrier > nCompare)
        return nBranch;
    for (const auto& test : kTests) {
        if (test.test != OpAt(nCompare)) continue;
        CellAt(nCompare) = OpCell(jump == EOp::OpJumpIfTrue ? test.ifTrue : test.ifFalse);
        CellAt(nBranch) = 0;  // the displacement, from the test's cell
        CellAt(nBranch + 1) = 0;
        return nCompare;
    }
    // The comparisons have fused forms just for leaving when they are false; the tests above have
    // one for either jump.
    if (jump != EOp::OpJumpIfFalse) return nBranch;
    for (const auto& form : kForms) {
        if (form.compare != OpAt(nCompare)) continue;
        // The right operand of a slot's one-cell push goes into the form.
        int64_t nRight = 0;
        // m_nPrevInstr confirms that the cell before the compare is an instruction of its own. The
        // slot's offset then takes the compare's cell, and the branch starts one cell earlier.
        if (nCompare > 0 && m_nBarrier <= nCompare - 1 && m_nPrevInstr == nCompare - 1 &&
            SlotPush(nCompare - 1, nRight)) {
            for (const auto& slot : kSlotForms) {
                if (slot.fused != form.fused) continue;
                CellAt(nCompare - 1) = OpCell(slot.slot);
                CellAt(nCompare) = uint64_t(nRight);
                CellAt(nBranch) = 0;
                CellAt(nBranch + 1) = 0;
                return nCompare - 1;
            }
        }
        CellAt(nCompare) = OpCell(form.fused);
        CellAt(nBranch) = 0;  // the displacement, from the compare's cell
        CellAt(nBranch + 1) = 0;
        return nCompare;
    }
    return nBranch;
}

// Returns the cell of the operand, which holds nLink until the target is known. Passing the
// previous result as nLink chains the jumps that share a target, and FinishChain follows them.
uint32_t CCodeWriter::JumpForward(uint32_t nLink) { return Emit(EOp::OpJump, {nLink}) + 1; }

// Makes the jump whose operand is at nOperand land at the present end of the code. With the jump
// at 40 and the end at 43, d is 2 and it becomes OpJumpFwd3; an end at 102 gives the 62-cell form,
// and 103 keeps OpJump with 63 cells in bytes. In the short forms the operand cell stays behind,
// dead.
void CCodeWriter::FinishJump(uint32_t nOperand) {
    uint32_t nJump = nOperand - 1;
    if (nOperand == 0 || OpAt(nJump) != EOp::OpJump) Misuse("no forward jump at", EOp::OpJump);
    uint32_t d = Count() - nOperand;
    if (d > kLongestSkip - 1) {
        CellAt(nOperand) = IntCell(int64_t(Count() - nJump) * kCellSize);
    } else if (d >= 2) {
        CellAt(nJump) = OpCell(EOp(uint32_t(EOp::OpJumpFwd3) + d - 2));  // OpSkip(d + 1)
    } else if (nJump < m_nBarrier) {
        // A jump lands on the jump cell or its operand: keep both, skipping the operand.
        CellAt(nJump) = OpCell(EOp::OpSkip);
        return;
    } else {
        // Nothing follows the jump, so it is removed. Count() shrinks by two, and the remembered
        // constant is forgotten because its cells may no longer match.
        m_c.m_nCodeUsed -= 2;
        m_realRight = {};
        // A line whose only code was the jump begins where the next code will.
        for (uint32_t n = m_c.m_nLineCount; n-- > 0;) {
            uint16_t* pEntry = m_c.LineEntry(n);
            if (*pEntry == kNoLine) continue;
            if (*pEntry <= Count()) break;
            *pEntry = uint16_t(Count());
        }
    }
    // Later code can now be reached from the jump. Moving the barrier here keeps the fusers from
    // joining cells before this point with cells after it.
    m_nBarrier = Count();
}

// Finishes the jumps linked through their operands until the link equals nEnd. When the head is
// the newest jump, dropping it from the end shortens the code before the distances of the older
// ones are measured.
void CCodeWriter::FinishChain(uint32_t nHead, uint32_t nEnd) {
    while (nHead != nEnd) {
        // Read first, because FinishJump overwrites the operand or drops its cell.
        uint32_t nNext = uint32_t(CellAt(nHead));
        FinishJump(nHead);
        nHead = nNext;
    }
}

// Appends a branch with its displacement as the last operand, left at 0 for SetTarget. constants
// must fill all operands before it. Unlike Emit it leaves m_nLastInstr alone, so the instruction
// that made the condition stays visible to FuseStackCompareBranch.
uint32_t CCodeWriter::Branch(EOp op, std::initializer_list<uint64_t> constants) {
    if (uint32_t(op) >= kOpCount) Misuse("no instruction", op);
    uint32_t nDisplacement = DisplacementOperand(op);
    if (constants.size() != nDisplacement || OpOperandCount(op) != nDisplacement + 1)
        Misuse("wrong operand count for", op);
    uint32_t nCell = Count();
    uint64_t* pCells = m_c.CodeCells(1 + nDisplacement + 1);
    pCells[0] = OpCell(op);
    std::copy(constants.begin(), constants.end(), pCells + 1);
    pCells[1 + nDisplacement] = 0;
    Account(op, pCells + 1);
    return nCell;
}

// Writes the signed distance in bytes from the branch's first cell, so it serves both directions:
// a branch at 12 with target 9 gets -3 cells. Fusing a branch moves its start, which is why nInstr
// must be the cell the fuser returned.
void CCodeWriter::SetTarget(uint32_t nInstr, uint32_t nTarget) {
    EOp op = OpAt(nInstr);
    if (op == EOp::Count) Misuse("no instruction at the branch", op);
    CellAt(nInstr + 1 + DisplacementOperand(op)) =
        IntCell((int64_t(nTarget) - int64_t(nInstr)) * kCellSize);
}

// The first position recorded for a line stays; later calls for that line or an earlier one do
// nothing. With three entries and nLine 5, entries 3 and 4 get kNoLine, entry 5 the present cell,
// and the count becomes 6.
void CCodeWriter::RecordLine(uint32_t nLine) {
    if (nLine < m_c.m_nLineCount) return;
    for (uint32_t n = m_c.m_nLineCount; n < nLine; ++n) *m_c.LineEntry(n) = kNoLine;
    *m_c.LineEntry(nLine) = uint16_t(Count());
    m_c.m_nLineCount = nLine + 1;
}

// Empty when no line buffer was ever set up, so a routine without recorded lines is a normal case.
std::span<const uint16_t> CCodeWriter::Lines() const {
    if (!m_c.m_lineBuf.IsSet()) return {};
    return {m_c.m_lineBuf.As<const uint16_t>(), m_c.m_nLineCount};
}

// The operand is the atom of the callee, and the second gives the bytes of the arguments, with
// SELF added for method calls.
uint32_t CCodeWriter::CallByName(ECallForm form, uint32_t nAtom, uint32_t nArgs) {
    return Emit(CallOp(form), {nAtom, CallBytes(form, nArgs)});
}

// Uses the same instructions as CallByName, with the address of the callee's first instruction as
// operand. pCallee points at the start of its cells, so the header is stepped over.
uint32_t CCodeWriter::Call(ECallForm form, const CCell* pCallee, uint32_t nArgs) {
    return Emit(CallOp(form), {AddressCell(pCallee + kCodeEntryCell), CallBytes(form, nArgs)});
}

// Keeps the current and the greatest number of temporaries; negative values release. CopyTo writes
// the greatest into the header.
void CCodeWriter::Hold(int32_t nValues) {
    // Below zero the count of held values is wrong; the largest depth would be too.
    if (m_nHeld + nValues < 0)
        m_c.Message(kMsgFatal, "Internal error: %d temporaries released of %d held", -nValues,
                    m_nHeld);
    m_nHeld += nValues;
    m_nMostHeld = std::max(m_nMostHeld, uint32_t(m_nHeld));
}



// Gives the routine its own copy of cells and lines, and returns the number of cells. The
// displacements of jumps are relative, so they hold at the new address without a change. Begin
// must have run, as the header cells are filled in here.
uint32_t CCodeWriter::CopyTo(Routine& routine) const {
    uint32_t nCells = Count();
    routine.m_pCode = std::make_unique<uint64_t[]>(nCells);
    std::memcpy(routine.m_pCode.get(), m_c.m_codeBuf.As<const uint64_t>(), nCells * kCellSize);
    // The code points back at its routine, so the Routine object must stay at this address while
    // the code is in use.
    routine.m_pCode[kCodeRoutineCell] = AddressCell(&routine);
    // Two sizes in bytes share the cell: the locals in the low 32 bits and the deepest temporaries
    // in the high 32. Three locals and a peak of five give 3 * kValueSize below and 5 * kValueSize
    // above.
    routine.m_pCode[kCodeSizesCell] =
        uint64_t(m_nLocals) * kValueSize | uint64_t(m_nMostHeld) * kValueSize << 32;
    std::span<const uint16_t> lines = Lines();
    routine.m_nLineCount = uint32_t(lines.size());
    routine.m_pLines = std::make_unique<uint16_t[]>(lines.size());
    std::copy(lines.begin(), lines.end(), routine.m_pLines.get());
    return nCells;
}
