#include "script/runtime/testing/Assembler.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace testasm {

namespace {

const CTestRoutine* RoutineOf(const CCell* pCode) {
    return static_cast<const CTestRoutine*>(pCode[kCodeRoutineCell].m_pOp);
}

// The constant pushes, the assertion message and the retagging primitives: false for others.
// The assertion message counts what its failure path leaves before the handler's call.
bool ConstStackEffect(EOp op, const CCell* pOperands, int& nEffect) {
    if (op == EOp::OpMakeColor || op == EOp::OpMakeVector) {
        nEffect = -2;
        return true;
    }
    if (op == EOp::OpToColor || op == EOp::OpRenewZeroVector || op == EOp::OpSetLocStrCopy) {
        nEffect = 0;
        return true;
    }
    if (op < EOp::OpPushNil || op > EOp::OpPtr2) return false;
    if (op > EOp::OpPushNil && op <= EOp::OpPushNil8)
        nEffect = 1 + int(op) - int(EOp::OpPushNil);
    else if (op == EOp::OpPushNils)
        nEffect = int(pOperands[0].m_nInt);
    else if (op == EOp::OpPtr2)
        nEffect = -1;
    else if (op == EOp::OpAssertMsgPop || op == EOp::OpReal || op == EOp::OpPtr)
        nEffect = 0;
    else
        nEffect = 1;
    return true;
}

// Jumps, comparisons, tests, compare-and-branch, trace glue and profiling.
bool CompareStackEffect(EOp op, int& nEffect) {
    std::string_view name = kOpInfo[uint32_t(op)].m_pszName;
    if (op >= EOp::OpBranchLe && op <= EOp::OpBranchNe)
        nEffect = -2;
    else if (op >= EOp::OpBranchGtK && op <= EOp::OpBranchGe0)
        nEffect = -1;
    else if (op >= EOp::OpEq && op <= EOp::OpGe)
        nEffect = -1;
    else if (op == EOp::OpJumpIfFalse || op == EOp::OpJumpIfTrue)
        nEffect = -1;
    else if (op == EOp::OpTraceResult)
        nEffect = 2;
    else if (op >= EOp::OpTraceLoc && op <= EOp::OpTraceMem)
        nEffect = 3;
    else if (op == EOp::OpTraceElem)
        nEffect = 1;
    else if (name.starts_with("OpJump") || name.starts_with("OpIs") || op == EOp::OpNot ||
             name.starts_with("OpProfile"))
        nEffect = 0;
    else
        return false;
    return true;
}

// Primitive calls and native-call bridges: the arguments go, the result (if any) comes.
bool BridgeStackEffect(EOp op, const CCell* pOperands, int& nEffect) {
    // The method call: the receiver and arguments go, the result comes.
    if (op == EOp::OpCallMethod) {
        nEffect = 1 - int(ArgCount(uint32_t(pOperands[2].m_nWord)));
        return true;
    }
    if (op < EOp::OpCallPrim0 || op > EOp::OpCallNativeVarStmt) return false;
    if (op <= EOp::OpCallPrim10)
        nEffect = 1 - (int(op) - int(EOp::OpCallPrim0));
    else if (op <= EOp::OpCallPrimVoid10)
        nEffect = -(int(op) - int(EOp::OpCallPrimVoid0));
    else if (op == EOp::OpCallPrimVar || (op >= EOp::OpCallNativeNil && op <= EOp::OpCallNativeAny))
        nEffect = 1 - int(pOperands[1].m_nInt);
    else if (op == EOp::OpCallPrimVarVoid || op == EOp::OpCallNativeStmt ||
             op == EOp::OpCallNativeStmtReal)
        nEffect = -int(pOperands[1].m_nInt);
    else if (op == EOp::OpCallNativeVarStmt)
        nEffect = -int(pOperands[0].m_nInt);
    else
        nEffect = 1 - int(pOperands[0].m_nInt);
    return true;
}

// Code-execution primitives and array access: what is left after the call or the access.
bool ExecStackEffect(EOp op, const CCell* pOperands, int& nEffect) {
    if (op < EOp::OpCodeExec || op > EOp::OpArrayPutKeep) return false;
    if (op == EOp::OpFunctionExec || op == EOp::OpExecSelfMethod || op == EOp::OpArrayBuild)
        nEffect = 1 - int(pOperands[0].m_nInt);
    else if (op == EOp::OpArrayBuild0 || op == EOp::OpNewEmptyArray)
        nEffect = 1;
    else if (op >= EOp::OpArrayGet1 && op <= EOp::OpArrayGet4)
        nEffect = -(1 + int(op) - int(EOp::OpArrayGet1));
    else if (op >= EOp::OpArrayGetChecked1 && op <= EOp::OpArrayGetChecked4)
        nEffect = -(1 + int(op) - int(EOp::OpArrayGetChecked1));
    else if (op >= EOp::OpArrayPut1 && op <= EOp::OpArrayPut4)
        nEffect = -(3 + int(op) - int(EOp::OpArrayPut1));
    else if (op == EOp::OpArrayPutKeep)
        nEffect = -2;
    else
        nEffect = 0;
    return true;
}

// The change in stack depth of an instruction (calls: what is left after the return).
int StackEffect(EOp op, const CCell* pOperands) {
    std::string_view name = kOpInfo[uint32_t(op)].m_pszName;
    if (int nEffect = 0; ConstStackEffect(op, pOperands, nEffect)) return nEffect;
    if (op == EOp::OpMul) return -1;
    if (int nEffect = 0; CompareStackEffect(op, nEffect)) return nEffect;
    if (int nEffect = 0; BridgeStackEffect(op, pOperands, nEffect)) return nEffect;
    if (int nEffect = 0; ExecStackEffect(op, pOperands, nEffect)) return nEffect;
    switch (op) {
        case EOp::OpCall:
        case EOp::OpCallPad:
            return 1 - int(ArgCount(uint32_t(pOperands[1].m_nWord)));
        case EOp::OpCallSelf:
        case EOp::OpCallParent:
            return 1 - int(ArgCount(uint32_t(pOperands[1].m_nWord))) + 1;
        case EOp::OpThrow:
        case EOp::OpPop:
        case EOp::OpPopLoc:
        case EOp::OpPopGlobal:
        case EOp::OpAdd:
        case EOp::OpSub:
        case EOp::OpCallPrimVoid1:
            return -1;
        case EOp::OpPop2:
        case EOp::OpCallPrim2:
            return -2 + (op == EOp::OpCallPrim2 ? 1 : 0);
        case EOp::OpCallPrim0:
        case EOp::OpDup:
        case EOp::OpCanThrow:
        case EOp::OpPCountF:
        case EOp::OpPCountM:
        case EOp::OpPushNil:
        case EOp::OpPushInt:
        case EOp::OpPushLoc:
        case EOp::OpRefGlobal:
        case EOp::OpRefMember:
        case EOp::OpRefParam:
        case EOp::OpRefLocal:
        case EOp::OpNewInstance:
        case EOp::OpNewInstanceChecked:
        case EOp::OpExternPush:
            return 1;
        case EOp::OpMemberSet:
            return -2;
        case EOp::OpExternAssign:
            return -1;
        case EOp::OpExternPushTraced:
            return 3;
        default:
            break;
    }
    if (name.starts_with("OpPushParam") || name.starts_with("OpPushGlobal")) return 1;
    // Arithmetic: two operands leave one; the local-slot forms push a slot or pop an operand.
    for (std::string_view binary : {"OpDiv", "OpMod", "OpPow", "OpBitAnd", "OpBitXor", "OpBitOr",
                                    "OpShl", "OpShr", "OpBoolAnd", "OpBoolOr", "OpRoL", "OpAddLoc",
                                    "OpAddLocR", "OpSubLoc", "OpSubLocR", "OpMulLoc", "OpDivLoc",
                                    "OpDivLocR", "OpShlLoc", "OpShrLoc", "OpAndLoc", "OpOrLoc",
                                    "OpXorLoc", "OpBoolAndLoc", "OpBoolOrLoc"})
        if (name == binary) return -1;
    if (name.starts_with("OpPushLoc") || name.starts_with("OpPushMem") ||
        name.starts_with("OpIncLocPush") || name.starts_with("OpDecLocPush"))
        return 1;
    if (name.starts_with("OpPopLoc") || name.starts_with("OpPopMem")) return -1;
    return 0;
}

}  // namespace

CAssembler::CAssembler(uint32_t nName, uint32_t nParams, uint32_t nLocals)
    : m_nName(nName), m_nParams(nParams), m_nLocals(nLocals) {
    // Code begins with a no-op cell that the stub of a replaced routine takes over.
    Op(EOp::OpNop);
}

int CAssembler::NewLabel() {
    m_labels.push_back(SIZE_MAX);
    return int(m_labels.size() - 1);
}

CAssembler& CAssembler::Bind(int nLabel) {
    m_labels.at(size_t(nLabel)) = m_cells.size();
    return *this;
}

CAssembler& CAssembler::Line() {
    m_lines.push_back(uint16_t(m_cells.size() + kCodeEntryCell));
    return *this;
}

CAssembler& CAssembler::Op(EOp op) {
    CCell cell;
    cell.m_pOp = OpAddress(op);
    m_cells.push_back(cell);
    m_ops.push_back(op);
    return *this;
}

CAssembler& CAssembler::Int(int64_t n) {
    CCell cell;
    cell.m_nInt = n;
    m_cells.push_back(cell);
    m_ops.push_back(EOp::Count);
    return *this;
}

CAssembler& CAssembler::Real(double d) {
    CCell cell;
    cell.m_dReal = d;
    m_cells.push_back(cell);
    m_ops.push_back(EOp::Count);
    return *this;
}

CAssembler& CAssembler::Handler(SysfuncHandler pHandler) {
    CCell cell;
    cell.m_pOp = reinterpret_cast<const void*>(pHandler);
    m_cells.push_back(cell);
    m_ops.push_back(EOp::Count);
    return *this;
}

CAssembler& CAssembler::Float(float f) {
    return Int(int64_t(std::bit_cast<uint32_t>(f)));
}

CAssembler& CAssembler::Chars(const char* pChars) {
    CCell cell;
    cell.m_pOp = pChars;
    m_cells.push_back(cell);
    m_ops.push_back(EOp::Count);
    return *this;
}

CAssembler& CAssembler::Jump(EOp op, int nLabel) {
    m_fixups.push_back({m_cells.size(), nLabel, 1});
    return Op(op).Int(0);
}

CAssembler& CAssembler::Jump(EOp op, int64_t n, int nLabel) {
    m_fixups.push_back({m_cells.size(), nLabel, 2});
    return Op(op).Int(n).Int(0);
}

CAssembler& CAssembler::Call(EOp op, uint32_t nAtom, uint32_t nValues) {
    return Op(op).Int(nAtom).Int(ArgBytes(nValues));
}

CAssembler& CAssembler::Call(EOp op, const CTestRoutine& callee, uint32_t nValues) {
    Op(op);
    CCell cell;
    cell.m_pCode = callee.Entry();
    m_cells.push_back(cell);
    m_ops.push_back(EOp::Count);
    return Int(ArgBytes(nValues));
}

CAssembler& CAssembler::Names(std::vector<uint16_t> argNames, std::vector<uint16_t> localNames) {
    m_argNames = std::move(argNames);
    m_localNames = std::move(localNames);
    return *this;
}

std::unique_ptr<CTestRoutine> CAssembler::Finish() {
    for (const CFixup& fixup : m_fixups) {
        size_t nTarget = m_labels.at(size_t(fixup.m_nLabel));
        if (nTarget == SIZE_MAX) throw std::logic_error("unbound label");
        m_cells[fixup.m_nOpCell + fixup.m_nOperand].m_nInt =
            (int64_t(nTarget) - int64_t(fixup.m_nOpCell)) * int64_t(kCellSize);
    }
    // The most values the code holds above its locals, along the cells in order.
    int nDepth = 0, nMost = 0;
    for (size_t i = 0; i < m_cells.size();) {
        EOp op = m_ops[i];
        uint32_t nOperands = OpOperandCount(op);
        // What a call pushes: SELF and the header besides the arguments already counted.
        // The method call on a COM value pushes it again for ComCall.
        if ((op >= EOp::OpCall && op <= EOp::OpCallParentPad) || op == EOp::OpCallMethod)
            nMost = std::max(nMost, nDepth + 1);
        nDepth += StackEffect(op, &m_cells[i + 1]);
        nDepth = std::max(nDepth, 0);
        nMost = std::max(nMost, nDepth);
        i += 1 + nOperands;
    }
    auto routine = std::make_unique<CTestRoutine>();
    routine->m_nName = m_nName;
    routine->m_nParams = m_nParams;
    routine->m_nLocals = m_nLocals;
    routine->m_lines = m_lines;
    routine->m_argNames = m_argNames;
    routine->m_localNames = m_localNames;
    routine->m_code.resize(kCodeEntryCell + m_cells.size());
    routine->m_code[kCodeRoutineCell].m_pOp = routine.get();
    routine->m_code[kCodeSizesCell].m_nWord =
        uint64_t(m_nLocals * kValueSize) | uint64_t(uint32_t(nMost) * kValueSize) << 32;
    std::copy(m_cells.begin(), m_cells.end(), routine->m_code.begin() + kCodeEntryCell);
    return routine;
}

CTestRoutineTable::CTestRoutineTable() {
    CRoutineHooks hooks;
    hooks.m_fnFunction = [this](uint32_t nAtom) -> const CCell* {
        const CTestRoutine* pRoutine = Find(nAtom);
        return pRoutine ? pRoutine->Code() : nullptr;
    };
    // Methods are found by name alone: the stand-in has no classes.
    hooks.m_fnMethod = [this](const CPoly&, uint32_t nAtom, bool) -> const CCell* {
        const CTestRoutine* pRoutine = Find(nAtom);
        return pRoutine ? pRoutine->Code() : nullptr;
    };
    hooks.m_fnClassName = [](const CPoly&) { return std::string("TestClass"); };
    hooks.m_fnName = [](const CCell* pCode) { return RoutineOf(pCode)->m_nName; };
    hooks.m_fnParamCount = [](const CCell* pCode) { return RoutineOf(pCode)->m_nParams; };
    m_previousHooks = SetRoutineHooks(std::move(hooks));
    m_previousInfo = SetRoutineInfoHook([this](const CCell* pCode, CRoutineInfo& info) {
        const CTestRoutine* pRoutine = RoutineOf(pCode);
        if (!pRoutine) return false;
        const CTestRoutine* pCurrent = Find(pRoutine->m_nName);
        info.m_nKind = pRoutine->m_nKind;
        info.m_nName = pRoutine->m_nName;
        info.m_nClass = pRoutine->m_nClass;
        info.m_bCurrent = pCurrent == pRoutine;
        info.m_pLines = pRoutine->m_lines.data();
        info.m_nLines = uint32_t(pRoutine->m_lines.size());
        info.m_pArgNames = pRoutine->m_argNames.data();
        info.m_nArgNames = uint32_t(pRoutine->m_argNames.size());
        info.m_pLocalNames = pRoutine->m_localNames.data();
        info.m_nLocalNames = uint32_t(pRoutine->m_localNames.size());
        info.m_nCodeCells = uint32_t(pRoutine->m_code.size());
        info.m_bMacro = pRoutine->m_bMacro;
        return true;
    });
}

CTestRoutineTable::~CTestRoutineTable() {
    SetRoutineInfoHook(std::move(m_previousInfo));
    SetRoutineHooks(std::move(m_previousHooks));
}

const CTestRoutine& CTestRoutineTable::Install(std::unique_ptr<CTestRoutine> routine) {
    uint32_t nName = routine->m_nName;
    Remove(nName);
    auto& slot = m_current[nName];
    slot = std::move(routine);
    return *slot;
}

void CTestRoutineTable::Remove(uint32_t nName) {
    auto found = m_current.find(nName);
    if (found == m_current.end()) return;
    // Old code may still run: its first cell becomes the stub, and it is kept.
    __atomic_store_n(&found->second->Code()[kCodeEntryCell].m_nWord,
                     uint64_t(uintptr_t(OpAddress(EOp::OpStubFunction))), __ATOMIC_RELEASE);
    m_replaced.push_back(std::move(found->second));
    m_current.erase(found);
}

const CTestRoutine* CTestRoutineTable::Find(uint32_t nName) const {
    auto found = m_current.find(nName);
    return found == m_current.end() ? nullptr : found->second.get();
}

}  // namespace testasm
