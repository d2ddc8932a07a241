/*
 * Builds runnable threaded code cell by cell and serves it to the machine through a table of
 * routines. The emitters append a value to m_cells and, in step, its kind to m_ops, so that Finish
 * can tell instructions from operands. Jumps are written with distance 0 and a fixup; Finish
 * patches them, works out the stack depth and puts the header cells in front. CTestRoutineTable
 * then owns the routine, and its hooks find it by name or, from code, through the record address
 * in the header.
 */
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

// The change in stack depth of an instruction, from the list (calls: what is left after the
// return).
int StackEffect(EOp op, const CCell* pOperands) {
    int32_t nCount = OpCountOperand(op);
    return OpStackEffect(op, nCount < 0 ? 0 : pOperands[nCount].m_nWord).Net();
}

}  // namespace

CAssembler::CAssembler(uint32_t nName, uint32_t nParams, uint32_t nLocals)
    : m_nName(nName), m_nParams(nParams), m_nLocals(nLocals) {
    // Code begins with a no-op cell that the stub of a replaced routine takes over.
    Op(EOp::OpNop);
}

int CAssembler::NewLabel() {
    // SIZE_MAX marks a label not yet bound; Finish throws if a jump still aims at one.
    m_labels.push_back(SIZE_MAX);
    return int(m_labels.size() - 1);
}

CAssembler& CAssembler::Bind(int nLabel) {
    // Distances are worked out in Finish, so a label may be bound after the jumps to it.
    m_labels.at(size_t(nLabel)) = m_cells.size();
    return *this;
}

CAssembler& CAssembler::Line() {
    // Line starts count the header cells too, whereas labels and fixups index m_cells.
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
    // Going through uint32_t keeps the upper half zero for negative floats too: -1.0f becomes
    // 0xBF800000.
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
    // Taken before Op appends, so the size is the index of the instruction's own cell.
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
    // This address points into the callee's m_code, so the callee must outlive the code made here.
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
        // Counted from the instruction cell: a jump at cell 4 to a label at cell 7 stores 3 *
        // kCellSize, one back from 7 to 4 stores -3 * kCellSize.
        m_cells[fixup.m_nOpCell + fixup.m_nOperand].m_nInt =
            (int64_t(nTarget) - int64_t(fixup.m_nOpCell)) * int64_t(kCellSize);
    }
    // The most values the code holds above its locals, along the cells in order.
    int nDepth = 0, nMost = 0;
    // Cells are taken in order and branches are not followed; each instruction must have exactly
    // its OpOperandCount operands, or the walk loses step.
    for (size_t i = 0; i < m_cells.size();) {
        EOp op = m_ops[i];
        uint32_t nOperands = OpOperandCount(op);
        // What a call pushes: SELF and the header besides the arguments already counted.
        // The method call on a COM value pushes it again for ComCall.
        if ((op >= EOp::OpCall && op <= EOp::OpCallParentPad) || op == EOp::OpCallMethod)
            nMost = std::max(nMost, nDepth + 1);
        nDepth += StackEffect(op, &m_cells[i + 1]);
        // A count below zero is raised to zero, so it cannot hide what later instructions push.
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
    // Moving the unique_ptr leaves the record in place, so this address still holds after Install.
    routine->m_code[kCodeRoutineCell].m_pOp = routine.get();
    // The low half is the bytes of the locals, the high half those of the temporaries: with 2
    // locals and a depth of 2, both hold 2 * kValueSize.
    routine->m_code[kCodeSizesCell].m_nWord =
        uint64_t(m_nLocals * kValueSize) | uint64_t(uint32_t(nMost) * kValueSize) << 32;
    std::copy(m_cells.begin(), m_cells.end(), routine->m_code.begin() + kCodeEntryCell);
    return routine;
}

CTestRoutineTable::CTestRoutineTable() {
    CRoutineHooks hooks;
    // The hooks capture this, so the destructor must take them out before the table goes.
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
        // A replaced or removed routine still answers from its own record, but is no longer the
        // one found under its name.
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
    // Tables whose lifetimes overlap must end in reverse order, as each puts back the hooks it
    // found.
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
    // Only the pointer moves, so entry addresses held by direct calls stay valid and lead to the
    // stub.
    m_replaced.push_back(std::move(found->second));
    m_current.erase(found);
}

const CTestRoutine* CTestRoutineTable::Find(uint32_t nName) const {
    auto found = m_current.find(nName);
    return found == m_current.end() ? nullptr : found->second.get();
}

}  // namespace testasm
