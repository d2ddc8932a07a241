#pragma once

// The code generator of expressions, assignments and calls: walks the folded tree of one routine
// and writes its cells through the code writer. Every expression leaves one value; an
// assignment statement leaves none. The statement generator builds on it (Value, Effect,
// Condition, Assign); the writer counts the temporaries from the rows of what it writes.
#include <cstdint>
#include <functional>
#include <string>

#include "script/compiler/CodeWriter.h"
#include "script/runtime/MachineLayout.h"

class CCompiler;
struct CTreeNode;

// What the generator reads of a system-function record beyond the parser's facts: the handler it
// calls (none: the error "Unknown calling info"), the capability class and the argument masks.
struct CSysfuncCallFacts {
    const void* m_pHandler = nullptr;
    uint8_t m_nClass = 0;
    uint32_t m_aArgMasks[10] = {};
    std::string m_strSignature;  // for the messages about calls
};
CSysfuncCallFacts CodeGenSysfuncCall(const void* pRecord);

// Result-mask bits of system-function records that select the call form.
inline constexpr uint32_t kSysResultVarArgs = 0x80000000;
inline constexpr uint32_t kSysResultPrimitive = 0x40000000;
inline constexpr uint32_t kSysResultAny = 0x01000000;
inline constexpr uint32_t kSysMaxUnbounded = 0xFF;
inline constexpr uint8_t kCapRestricted = 0x80;
inline constexpr uint8_t kCapLateCall = 0x40;
inline constexpr uint8_t kCapAction = 0x20;

class CCodeGen {
public:
    CCodeGen(CCompiler& c, CCodeWriter& w) : m_c(c), m_w(w) {}

    // The node's value on the stack.
    void Value(const CTreeNode* p);
    // The node as a statement: an assignment stores, a call drops its result (or uses its
    // statement form), anything else is computed and dropped.
    void Effect(const CTreeNode* p);
    // Jumps when the node's value is bJumpIf: the index of the branch instruction, whose target
    // the caller sets with CCodeWriter::SetTarget.
    uint32_t Condition(const CTreeNode* p, bool bJumpIf);
    // target := value as a statement.
    void Assign(const CTreeNode* pTarget, const CTreeNode* pValue);
    // The variable's value (LOCAL, ARGUMENT, GLOBAL, SMEMBER, EXTERN, MEMBER, element).
    void PushVariable(const CTreeNode* p);
    // The value on top goes into the variable (a CATCH target) as an assignment stores it; a
    // LOCAL is marked assigned. The caller has noted the value with CCodeWriter::Hold.
    void Store(const CTreeNode* pTarget) {
        MarkAssigned(pTarget);
        StoreVariable(pTarget);
    }
    // A LOCAL slot is read without a push (a RETURN of the slot): marked, with the warning
    // when nothing was assigned to it before.
    void NoteLocalRead(uint32_t nSlot) { ReadLocal(nSlot); }

    // The OR of the capability classes of everything the routine calls.
    uint8_t Capabilities() const { return m_nCaps; }
    CCodeWriter& Writer() { return m_w; }

private:
    // The array access of nDims indexes, from the family that begins with first; more indexes
    // than the family has end the compilation.
    void EmitArrayAccess(EOp first, uint32_t nDims);
    bool SCode() const;
    // Under SCODE and n within the family that begins with shortFirst its member n; else the
    // general instruction.
    void EmitSlot(EOp shortFirst, uint32_t n, EOp general, uint64_t nOperand);

    void Constant(const CTreeNode* p);
    void StringConst(const CTreeNode* p);
    void ColorConst(const CTreeNode* p);
    void VectorConst(const CTreeNode* p);
    void Unary(const CTreeNode* p);
    void Binary(const CTreeNode* p);
    void Equal(const CTreeNode* pLeft, const CTreeNode* pRight);
    // The operator just written over a local and a local or REAL literal pushed from nFirst on
    // becomes its fused form.
    void FuseLocalOperands(uint32_t nFirst, const CTreeNode* pRight);
    // Tells the writer of a REAL literal on the right of the operator at nOp, pushed from nPush,
    // whose left operand was written from nLeft on.
    void NoteRealRight(uint32_t nLeft, uint32_t nPush, uint32_t nOp, const CTreeNode* pRight);
    void Shift(const CTreeNode* p);
    void AssignExpr(const CTreeNode* p);
    void PostStep(const CTreeNode* p, bool bInc);
    void StoreVariable(const CTreeNode* pTarget);
    bool AssignInPlace(const CTreeNode* pTarget, int32_t nSlot, const CTreeNode* pValue);
    bool AssignOperator(int32_t nSlot, const CTreeNode* pTarget, const CTreeNode* pValue);
    void AssignConstToSlot(int32_t nSlot, const CTreeNode* pTarget, const CTreeNode* pValue);
    void IncLoc(int32_t nSlot, bool bInc);
    void Trace(const CTreeNode* pTarget);
    void ReadLocal(uint32_t nSlot);
    void MarkAssigned(const CTreeNode* pTarget);
    void ArrayGet(const CTreeNode* p);
    void ArrayPut(const CTreeNode* p);
    uint32_t ArrayIndexes(const CTreeNode* p, bool bPut);
    void ClassConst(const CTreeNode* p);
    void Reference(const CTreeNode* p);
    void Mutex(const CTreeNode* p);
    void VerifyNode(const CTreeNode* p, bool bStatement);

    // Calls; bStatement: the call stands as a statement and drops its value itself.
    void Syscall(const CTreeNode* p, bool bStatement);
    void RoutineCall(const CTreeNode* p, bool bStatement);
    void Send(const CTreeNode* p, bool bStatement);
    void Action(const CTreeNode* p);
    // The routine of a called name as the EARLYFUNC mode looks it up (may be none); reports a
    // name the mode requires to exist.
    const Routine* EarlyRoutine(uint32_t nAtom);
    // Pushes the arguments of a call from the last to the first, with nMissing NILs first:
    // the count of values pushed.
    uint32_t PushArguments(const CTreeNode* const* ppArgs, uint32_t nArgs, uint32_t nMissing);
    void TraceResult(uint32_t nAtom);
    // After a call: its result traced under nAtom with bTrace, followed by the profiler's
    // resume under nAtom with bProfile, and dropped by a statement.
    void CallResult(bool bTrace, bool bProfile, uint32_t nAtom, bool bStatement);

    CCompiler& m_c;
    CCodeWriter& m_w;
    uint32_t m_nAssignBits = 0;  // one bit per assignment expression; set: the result is wanted
    uint8_t m_nCaps = 0;
};

// The byte word of a call that passes nPassed values to a routine of nParams > nPassed
// parameters, once the machine pads it: 16 n | 16 (p - n) << 16.
uint32_t PaddedCallWord(uint32_t nPassed, uint32_t nParams);

// A LOCAL slot's frame offset and an argument's (0-based, SELF counting in ON methods).
constexpr int32_t LocalSlotOffset(int32_t nSlot) { return LocalOffset(1) * (nSlot + 1); }
constexpr int32_t ArgumentOffset(uint32_t nArg) { return ArgOffset(nArg); }

// Compiles each line of the source as an expression statement of one FUNCTION body and ends it
// with RETURN NIL: how the generator's tests try expressions one per line. Runs
// inside CCompiler::Run after PrepareEntry(kSourceFunction); the block's cell 1 holds the
// locals' and temporaries' bytes after it.
void CodeGenExpressionLines(CCompiler& c, CCodeWriter& w);
