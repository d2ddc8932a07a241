#pragma once

#include <cstdint>

#include "script/runtime/MachineLayout.h"

// The instructions of the script machine, generated from Instructions.inc.

enum class EOp : uint16_t {
#define SCRIPT_OP(name, operands, alias, sysfunc) name,
#include "script/runtime/Instructions.inc"
#undef SCRIPT_OP
    Count
};

inline constexpr uint32_t kOpCount = uint32_t(EOp::Count);

struct COpInfo {
    const char* m_pszName;
    const char* m_pszOperands;  // one kind letter per operand cell
    const char* m_pszAlias;     // the compiler's name where it differs, else ""
    const char* m_pszSysfunc;   // the system function the instruction stands for, else ""
};

inline constexpr COpInfo kOpInfo[] = {
#define SCRIPT_OP(name, operands, alias, sysfunc) {#name, operands, alias, sysfunc},
#include "script/runtime/Instructions.inc"
#undef SCRIPT_OP
};
static_assert(sizeof kOpInfo / sizeof kOpInfo[0] == kOpCount);

constexpr uint32_t OpOperandCount(EOp op) {
    uint32_t n = 0;
    for (const char* p = kOpInfo[uint32_t(op)].m_pszOperands; *p; ++p) ++n;
    return n;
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
