#pragma once

// Writes a routine's threaded code into the compiler's code buffer: the block's first two cells,
// instructions with their operand cells, jumps and their patching, the line table, the merging
// of NIL pushes and the calls by name. The buffer ends the compilation beyond its 32768 cells.
// Cell indexes count from cell 0 of the block; displacements count bytes from the instruction's
// own cell.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "script/runtime/Instructions.h"

class CCompiler;
struct Routine;

// Operand cells as the list encodes them.
inline uint64_t IntCell(int64_t n) { return uint64_t(n); }
inline uint64_t RealCell(double d) { return std::bit_cast<uint64_t>(d); }
inline uint64_t FloatCell(float f) { return std::bit_cast<uint32_t>(f); }
inline uint64_t AddressCell(const void* p) { return uint64_t(uintptr_t(p)); }

// Which routine a call reaches: a FUNCTION, a method of SELF's class, of its parent class.
enum class ECallForm : uint8_t { Function, Self, Parent };

class CCodeWriter {
public:
    explicit CCodeWriter(CCompiler& compiler) : m_c(compiler) {}

    // Starts the block of an empty buffer: cell 0 (the routine, set when the block is copied
    // out) and cell 1 (the locals' and temporaries' bytes, also set then).
    void Begin(uint32_t nLocals);
    // The index of the next cell.
    uint32_t Count() const;
    std::span<const CCell> Code() const;
    uint64_t& CellAt(uint32_t nCell);
    // The instruction in the cell, EOp::Count for none.
    EOp OpAt(uint32_t nCell) const;

    // One instruction and its operand cells, as many as the list gives it; its cell's index.
    uint32_t Emit(EOp op, std::initializer_list<uint64_t> operands = {});
    // A call instruction that takes nValues values: one whose stack effect differs is an
    // internal error that ends the compilation.
    uint32_t EmitCall(EOp op, uint32_t nValues, std::initializer_list<uint64_t> operands = {});
    // A NIL push: one more NIL in the push just written when that one holds fewer than 8 and no
    // jump lands after it, else a new OpPushNil.
    void PushNil();
    // n NIL values for missing arguments: merged pushes up to 8, OpPushNils beyond.
    void PushNils(uint32_t n);
    // An INT constant: its own push for -16 to 16, 90, 100, 180, 255, 256, 270, 360, 1000,
    // 10000, 100000, 1000000 and -100, else OpPushInt.
    void PushInt(int32_t k);
    // A REAL constant: its own push for -10, -1, -0.5, 0, 0.5, 1, 2, pi, 4, 10 and 100 (the
    // exact doubles), OpPushRealF for a value a float holds exactly, else OpPushReal. -0.0 keeps
    // its sign.
    void PushReal(double d);
    // The assertion: the value on top is checked, and on failure the assertion FUNCTION is called
    // with the text. The machine skips the six cells at once when the check holds, so they are
    // written together: OpVerify or OpVerifyStmt [text], OpCallByName [atom] [one value],
    // OpDrop. As a value the check leaves the BOOL, as a statement nothing.
    void Verify(bool bStatement, const char* pszText, uint32_t nAssertAtom);

    // ---- jumps ----
    // The cell below which nothing may be removed: the last place a jump target was fixed.
    uint32_t Barrier() const { return m_nBarrier; }
    // Notes that a jump lands at the next cell.
    void MarkTarget() { m_nBarrier = Count(); }
    // A jump to the cell at nTarget, at or before the next cell: OpJumpBack1 ... 64, OpJump
    // beyond; a jump to itself warns "Empty endless loop".
    void JumpBack(uint32_t nTarget);
    // OpJump with its operand holding nLink (the previous jump of a chain) until it is finished;
    // the index of the operand cell.
    uint32_t JumpForward(uint32_t nLink = 0);
    // Finishes the forward jump whose operand is at nOperand, to the next cell: OpJump with its
    // displacement for 62 cells and more, OpSkip3 ... 62 over a dead operand cell, and for a jump
    // over nothing OpSkip (the compiler's OpSkip2) when a target lies at or after it, else both
    // cells are taken back. The barrier moves to the next cell unless the OpSkip is written.
    void FinishJump(uint32_t nOperand);
    // Finishes every jump of a chain (operand cells linked from nHead until nEnd).
    void FinishChain(uint32_t nHead, uint32_t nEnd);
    // A conditional branch, OpTry or OpJump with its constant operands before the displacement,
    // which stays 0 until SetTarget; the index of the instruction's cell.
    uint32_t Branch(EOp op, std::initializer_list<uint64_t> constants = {});
    // The displacement of the instruction at nInstr, to the cell at nTarget. A THROW resumes two
    // cells after the target of its OpTry.
    void SetTarget(uint32_t nInstr, uint32_t nTarget);

    // ---- fused forms ----
    // Written over the cells of the sequence they stand for, so that cell counts stay; a jump
    // target inside the sequence leaves it as it is.
    // The INT constant k pushed at nPush and OpAddLoc after it, the last cells written, become
    // OpAddLocInt [k][off] (OpAddLocIntPad with a dead cell after a two-cell push).
    void FuseAddConstant(uint32_t nPush, int32_t k);
    // A counting FOR to the INT literal *pLimit: the head at nHead (the index's push, the limit's
    // push, the branch out at nBranch, already aimed at the next cell) and the step at nStep (the
    // index's OpIncLoc or OpDecLoc and the jump back, the last cells written) become OpForUp or
    // OpForDown over the step's cells, when the cells have exactly that shape. Without *pLimit,
    // a limit pushed from a slot (with OpInc or OpDec after it) makes OpForUpL or OpForDownL.
    void FuseForStep(uint32_t nHead, uint32_t nBranch, uint32_t nStep, const int32_t* pLimit,
                     bool bDown);
    // OpAdd, OpSub, OpMul or OpDiv at nOp and the store of its result to a frame slot right
    // after it (OpPopLoc1...16 or OpPopLoc, the last cells written) become OpAddToLoc ... [off]
    // (the Pad form with a dead cell after OpPopLoc's two cells).
    void FuseStoreResult(uint32_t nOp);
    // The INT constant k (not 0) pushed at nPush and OpMod after it, the last cells written,
    // become OpModK [k and its multiplier] (OpModKPad with a dead cell after a two-cell push).
    void FuseModConstant(uint32_t nPush, int32_t k);
    // The same for OpBitAnd, OpBitOr and OpBitXor: OpBitAndK [k] ... (Pad after a two-cell
    // push).
    void FuseBitConstant(uint32_t nPush, int32_t k);
    // A compare-and-branch at nBranch, the last cells written, whose operands were pushed from
    // nFirst on: a local or parameter (one-cell push) and a second one, the INT constant *pInt
    // (one-cell push, OpBranchEq/Ne), the REAL constant *pReal, or the constant of a K or zero
    // branch become OpBranchLtLL ... OpBranchGeLRPad over the same cells. The instruction's cell,
    // to aim with SetTarget: nFirst when fused, else nBranch.
    uint32_t FuseBranch(uint32_t nFirst, uint32_t nBranch, const int32_t* pInt,
                        const double* pReal);
    // OpAdd, OpSub or OpMul, the last cell written, whose operands were pushed from nFirst on: a
    // local and a second local or the REAL constant *pReal become OpAddLL ... OpMulLRPad over the
    // same cells; OpAdd or OpSub of a local and such a product becomes OpAddMulLL ...
    // OpSubMulLRPad.
    void FuseLocalOperands(uint32_t nFirst, const double* pReal);
    // OpAddLoc or OpSubLoc, the last cells written, of a product fused from nValue on (OpMulLL,
    // OpMulLR, OpMulLRPad) becomes OpAddLocMulLL ... OpSubLocMulLRPad over the same cells.
    void FuseProductToSlot(uint32_t nValue);
    // The operator at nOp, the last cells written, has the REAL constant d on its right, pushed
    // from nPush on, and its left operand from nLeft on: a store of its result to a slot takes the
    // push (and a product of a local and a REAL constant on the left) into its fused form.
    void NoteRealRight(uint32_t nLeft, uint32_t nPush, uint32_t nOp, double d) {
        m_realRight = {nLeft, nPush, nOp, d};
    }
    // The constant on the right of a compare, if it is one.
    struct CRightConst {
        const int32_t* pInt = nullptr;
        const double* pReal = nullptr;
    };
    // `a OP b AND c OP d` pushed from nFirst on, OpBoolAnd, and OpJumpIfTrue or OpJumpIfFalse at
    // nBranch (the last cells written), each compare a local against a local or a constant:
    // OpBranchAnd9...11 over the same cells. The instruction's cell, as FuseBranch.
    uint32_t FuseAndBranch(uint32_t nFirst, uint32_t nBranch, const CRightConst (&rights)[2]);
    // `a OP b` pushed from nFirst on as a value and OpJumpIfTrue or OpJumpIfFalse at nBranch
    // (the last cells written), a local or parameter against a second one or a constant:
    // OpBranchCmp5 or 6 over the same cells. The instruction's cell, as FuseBranch.
    uint32_t FuseCompareBranch(uint32_t nFirst, uint32_t nBranch, const CRightConst& right);
    // A slot's one-cell push at nFirst, OpIsZero and OpJumpIfTrue or OpJumpIfFalse at nBranch
    // (the last cells written): OpJumpIfZeroL or OpJumpUnlessZeroL over the same cells. The
    // instruction's cell, as FuseBranch.
    uint32_t FuseZeroBranch(uint32_t nFirst, uint32_t nBranch);
    // OpArrayGet1 or OpArrayPut1, the last cell written, whose index and array were pushed from
    // nFirst on: an index of a slot's one-cell push, of a one-cell INT push, or of a slot's push
    // and OpInc or OpDec, and an array of a slot's one-cell push become OpArrayGetLL ...
    // OpArrayPutLKL over the same cells. A store whose value is a slot's one-cell push, the
    // instruction at nValueLast right before the index, takes it in: OpArrayPutLLL, LLKL.
    void FuseArrayElement(uint32_t nFirst, uint32_t nValueLast);
    // OpLt, OpLe, OpGt or OpGe and OpJumpIfFalse at nBranch after it (the last cells written):
    // OpBranchNotLt ... OpBranchNotGe over the same cells, OpBranchNotLtL ... when a slot's
    // one-cell push came right before the compare; OpIsZero or OpIsOne and OpJumpIfTrue or
    // OpJumpIfFalse: OpJumpIfZero ... OpJumpUnlessOne. The instruction's cell, as FuseBranch.
    uint32_t FuseStackCompareBranch(uint32_t nBranch);
    // The first cell of the instruction written last.
    uint32_t LastInstr() const { return m_nLastInstr; }

    // ---- line table ----
    // A statement of the 0-based line starts at the next cell. Only a line beyond the last one
    // recorded is entered; lines skipped on the way read 0xFFFF.
    void RecordLine(uint32_t nLine);
    std::span<const uint16_t> Lines() const;

    // ---- calls ----
    // A call that holds the routine's name atom in its code operand; the machine resolves it at
    // its first run and rewrites it into the direct or padded call. nArgs does not count SELF.
    uint32_t CallByName(ECallForm form, uint32_t nAtom, uint32_t nArgs);
    // A direct call of a compiled routine's code block.
    uint32_t Call(ECallForm form, const CCell* pCallee, uint32_t nArgs);

    // ---- temporaries ----
    // Every instruction written changes the values held above the locals by its row's stack
    // effect, so the most held comes from the list. Hold is for what no row says: a value that
    // arrives with a jump (the one a THROW leaves at its CATCH). Going below zero is an internal
    // error that ends the compilation.
    void Hold(int32_t nValues);
    uint32_t MostHeld() const { return m_nMostHeld; }

    // Copies the block and the line table into the routine, cell 0 addressing it; the number of
    // cells.
    uint32_t CopyTo(Routine& routine) const;

private:
    // The push of the local at nLeft, a fused product and the operator at nOp, from nFirst on:
    // a + b * c or a - b * c. False: not that sequence.
    bool FuseProductOperand(uint32_t nFirst, uint32_t nOp, int64_t nLeft);
    // The store of the noted operator's result to the slot at nOffset, when its left operand is a
    // product of a local and a REAL constant: OpMulAddToLoc6 ... OpMulSubToLoc9.
    bool FuseAffineStore(const struct CStoreResultForm& form, int64_t nOffset);
    // The frame offset of the slot that the instruction at nCell reads (OpPushLoc...) or steps
    // (OpIncLoc..., OpDecLoc...), with its cells; false for any other instruction.
    bool SlotOf(uint32_t nCell, EOp general, uint32_t nFamily, int64_t& nOffset,
                uint32_t& nCells) const;
    // The frame offset of the slot that the one-cell push at nCell reads: OpPushLoc1...16 or
    // OpPushParam1...8; false for any other instruction.
    bool SlotPush(uint32_t nCell, int64_t& nOffset) const;
    // The INT of the one-cell push at nCell (OpPushInt0..., OpPushIntM1...); false for any other.
    bool OneCellInt(uint32_t nCell, int32_t& k) const;
    // One compare of FuseAndBranch from nCell on, which moves past it.
    bool FusedCompareAt(uint32_t nFirst, uint32_t& nCell, const CRightConst& right,
                        uint64_t& nPacked, uint64_t& nRight) const;
    // The row's stack effect, its count operand read from the operand cells.
    void Account(EOp op, const uint64_t* pOperands);

    CCompiler& m_c;
    uint32_t m_nLocals = 0;
    uint32_t m_nBarrier = 0;
    uint32_t m_nLastInstr = 0;
    uint32_t m_nPrevInstr = 0;  // the instruction written before the last one
    struct CRealRight {
        uint32_t m_nLeft = 0, m_nPush = 0, m_nOp = ~0u;
        double m_dReal = 0.0;
    } m_realRight;
    uint32_t m_nNilRunEnd = 0;  // the cell after the last NIL push
    uint32_t m_nNilRun = 0;     // the values it pushes
    int32_t m_nHeld = 0;
    uint32_t m_nMostHeld = 0;
};
