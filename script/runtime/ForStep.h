#pragma once

// The operand of the fused FOR steps (OpForUp, OpForDown and their Pad forms). A counting FOR
// compiles to a head (push the index, push the limit, branch out) and, after the body, the
// index's step and a jump back to the head. The fused step does all of that in one instruction,
// so it needs the limit, where the head lies (its slow path goes there) and where the body
// starts; everything fits one cell.
//   bits 0-31   the limit, an INT literal
//   bits 32-47  the step's distance back to the head, in cells
//   bits 48-49  the head's length in cells, less 4 (4 to 6: each push takes one or two cells)
//   bits 50-63  the index's frame offset in values (signed)
#include <cstdint>

#include "script/runtime/MachineLayout.h"

struct CForStep {
    int32_t m_nLimit = 0;
    uint32_t m_nHeadDistance = 0;
    uint32_t m_nHeadCells = 0;
    int64_t m_nSlotOffset = 0;  // bytes from the frame base
};

inline constexpr uint32_t kForHeadMinCells = 4;
inline constexpr uint32_t kForHeadMaxCells = 6;

// Whether the step can be packed: a slot beyond 8191 values or a head farther than 65535 cells
// stays unfused.
constexpr bool ForStepFits(const CForStep& step) {
    int64_t nValues = step.m_nSlotOffset / int64_t(kValueSize);
    return step.m_nSlotOffset % int64_t(kValueSize) == 0 && nValues >= -8192 && nValues < 8192 &&
           step.m_nHeadDistance > 0 && step.m_nHeadDistance <= 0xFFFF &&
           step.m_nHeadCells >= kForHeadMinCells && step.m_nHeadCells <= kForHeadMaxCells;
}

constexpr uint64_t PackForStep(const CForStep& step) {
    return uint64_t(uint32_t(step.m_nLimit)) | uint64_t(step.m_nHeadDistance) << 32 |
           uint64_t(step.m_nHeadCells - kForHeadMinCells) << 48 |
           uint64_t(step.m_nSlotOffset / int64_t(kValueSize)) << 50;
}

constexpr CForStep UnpackForStep(uint64_t nCell) {
    CForStep step;
    step.m_nLimit = int32_t(uint32_t(nCell));
    step.m_nHeadDistance = uint32_t(nCell >> 32) & 0xFFFF;
    step.m_nHeadCells = (uint32_t(nCell >> 48) & 3) + kForHeadMinCells;
    step.m_nSlotOffset = (int64_t(nCell) >> 50) * int64_t(kValueSize);
    return step;
}
