#pragma once

#include <cstdint>

#include "script/runtime/MachineLayout.h"

// The instructions of the script machine, generated from Instructions.inc.

enum class EOp : uint16_t {
#define SCRIPT_OP(name, operands, alias, sysfunc, pop, push, flow) name,
#include "script/runtime/Instructions.inc"
#undef SCRIPT_OP
    Count
};

inline constexpr uint32_t kOpCount = uint32_t(EOp::Count);

// Where control goes after an instruction: on to the next one, perhaps elsewhere (a displacement
// or a distance in the name), or never on (returns, THROW, the unconditional jumps).
enum class EOpFlow : uint8_t { Next, Jump, End };

// A stack-effect column whose number the count operand gives: the 'n' operand, else the values
// that the 'b' argument bytes stand for.
inline constexpr int8_t kOpVar = -1;

struct COpInfo {
    const char* m_pszName;
    const char* m_pszOperands;  // one kind letter per operand cell
    const char* m_pszAlias;     // the compiler's name where it differs, else ""
    const char* m_pszSysfunc;   // the system function the instruction stands for, else ""
    int8_t m_nPop;              // values taken from the stack, or kOpVar
    int8_t m_nPush;             // values left on it, or kOpVar
    EOpFlow m_flow;
};

inline constexpr COpInfo kOpInfo[] = {
#define SCRIPT_OP(name, operands, alias, sysfunc, pop, push, flow) \
    {#name, operands, alias, sysfunc, pop, push, EOpFlow::flow},
#include "script/runtime/Instructions.inc"
#undef SCRIPT_OP
};
static_assert(sizeof kOpInfo / sizeof kOpInfo[0] == kOpCount);

constexpr uint32_t OpOperandCount(EOp op) {
    uint32_t n = 0;
    for (const char* p = kOpInfo[uint32_t(op)].m_pszOperands; *p; ++p) ++n;
    return n;
}

// The index of the operand that gives a kOpVar column its number, -1 for none.
constexpr int32_t OpCountOperand(EOp op) {
    const char* pszKinds = kOpInfo[uint32_t(op)].m_pszOperands;
    for (char chKind : {'n', 'b'})
        for (int32_t i = 0; pszKinds[i]; ++i)
            if (pszKinds[i] == chKind) return i;
    return -1;
}

// The values the count operand's cell stands for: the count itself, or the values of argument
// bytes (a padded call's packed word carries the bytes passed in its low half).
constexpr uint32_t OpCountValues(EOp op, uint64_t nCell) {
    int32_t nOperand = OpCountOperand(op);
    if (nOperand < 0 || kOpInfo[uint32_t(op)].m_pszOperands[nOperand] == 'n') return uint32_t(nCell);
    if (nCell >> 16) return uint32_t(nCell & 0xFFFF) / kValueSize;
    return ArgCount(uint32_t(nCell));
}

// Values popped and pushed by an instruction, its count operand's cell given for a kOpVar column.
struct COpStackEffect {
    int32_t m_nPop;
    int32_t m_nPush;
    constexpr int32_t Net() const { return m_nPush - m_nPop; }
};
constexpr COpStackEffect OpStackEffect(EOp op, uint64_t nCountCell = 0) {
    const COpInfo& info = kOpInfo[uint32_t(op)];
    auto values = [&](int8_t nColumn) {
        return nColumn == kOpVar ? int32_t(OpCountValues(op, nCountCell)) : int32_t(nColumn);
    };
    return {values(info.m_nPop), values(info.m_nPush)};
}
constexpr bool OpHasFixedEffect(EOp op) {
    return kOpInfo[uint32_t(op)].m_nPop != kOpVar && kOpInfo[uint32_t(op)].m_nPush != kOpVar;
}

struct CPoly;
struct RuntimeThread;

// One code cell: an instruction's label address or an operand.
union CCell {
    const void* m_pOp;
    // A system-function handler (the signature of SysfuncHandler).
    CPoly (*m_pHandler)(RuntimeThread& thread, CPoly* pArgs, uint32_t nArgs);
    int64_t m_nInt;
    uint64_t m_nWord;
    double m_dReal;
    const CCell* m_pCode;
};
static_assert(sizeof(CCell) == kCellSize);

// Code block cells before the first instruction: the routine, then locals' and temporaries'
// bytes.
inline constexpr uint32_t kCodeRoutineCell = 0;
inline constexpr uint32_t kCodeSizesCell = 1;
inline constexpr uint32_t kCodeEntryCell = 2;

// The interpreter's label of an instruction, and back (null / EOp::Count for none).
const void* OpAddress(EOp op);
EOp OpFromAddress(const void* pOp);
