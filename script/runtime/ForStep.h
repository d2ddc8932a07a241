#pragma once

// The operand of the fused FOR steps (OpForUp, OpForDown and their Pad forms). A counting FOR
// compiles to a head (push the index, push the limit, branch out) and, after the body, the
// index's step and a jump back to the head. The fused step does all of that in one instruction,
// so it needs the limit, where the head lies (its slow path goes there) and where the body
// starts; everything fits one cell.
//   bits 0-15   the body's start from the step, in cells (0 or less: the body lies before it)
//   bits 16-47  the limit, an INT literal (or, for OpForUpL and OpForDownL, its slot below)
//   bits 48-49  the head's length in cells, less 4 (4 to 6: each push takes one or two cells)
//   bits 50-63  the index's frame offset in values (signed)
// The body's distance sits alone in the lowest bytes so that the back jump is one sign-extending
// load and one address add: every pass waits on that address before it can read its operands.
#include <bit>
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

// Whether the step can be packed: a slot beyond 8191 values or a body farther back than 32768
// cells stays unfused.
constexpr bool ForStepFits(const CForStep& step) {
    int64_t nValues = step.m_nSlotOffset / int64_t(kValueSize);
    int64_t nBody = int64_t(step.m_nHeadDistance) - int64_t(step.m_nHeadCells);
    return step.m_nSlotOffset % int64_t(kValueSize) == 0 && nValues >= -8192 && nValues < 8192 &&
           nBody >= 0 && nBody <= 0x8000 && step.m_nHeadCells >= kForHeadMinCells &&
           step.m_nHeadCells <= kForHeadMaxCells;
}

constexpr uint64_t PackForStep(const CForStep& step) {
    int64_t nBody = int64_t(step.m_nHeadCells) - int64_t(step.m_nHeadDistance);
    return uint64_t(uint16_t(int16_t(nBody))) | uint64_t(uint32_t(step.m_nLimit)) << 16 |
           uint64_t(step.m_nHeadCells - kForHeadMinCells) << 48 |
           uint64_t(step.m_nSlotOffset / int64_t(kValueSize)) << 50;
}

constexpr CForStep UnpackForStep(uint64_t nCell) {
    CForStep step;
    step.m_nLimit = int32_t(uint32_t(nCell >> 16));
    step.m_nHeadCells = (uint32_t(nCell >> 48) & 3) + kForHeadMinCells;
    step.m_nHeadDistance = uint32_t(-int32_t(int16_t(uint16_t(nCell)))) + step.m_nHeadCells;
    step.m_nSlotOffset = (int64_t(nCell) >> 50) * int64_t(kValueSize);
    return step;
}

// The limit of OpForUpL and OpForDownL ([t]): a frame slot read at every pass, plus -1, 0 or 1.
// It rides in the limit's 32 bits: the slot's offset in values (signed) in the low 16, the
// addend in the next 8.
struct CForLimitSlot {
    int64_t m_nSlotOffset = 0;  // bytes from the frame base
    int32_t m_nAdd = 0;
};

constexpr bool ForLimitSlotFits(const CForLimitSlot& limit) {
    int64_t nValues = limit.m_nSlotOffset / int64_t(kValueSize);
    return limit.m_nSlotOffset % int64_t(kValueSize) == 0 && nValues >= INT16_MIN &&
           nValues <= INT16_MAX && limit.m_nAdd >= -1 && limit.m_nAdd <= 1;
}

constexpr int32_t PackForLimitSlot(const CForLimitSlot& limit) {
    return int32_t(uint32_t(uint16_t(int16_t(limit.m_nSlotOffset / int64_t(kValueSize)))) |
                   uint32_t(uint8_t(int8_t(limit.m_nAdd))) << 16);
}

constexpr CForLimitSlot UnpackForLimitSlot(int32_t nLimit) {
    return {int64_t(int16_t(uint16_t(uint32_t(nLimit)))) * int64_t(kValueSize),
            int32_t(int8_t(uint8_t(uint32_t(nLimit) >> 16)))};
}

// The body's start from the step's operand cell, read alone (little-endian: the low bytes first).
static_assert(std::endian::native == std::endian::little);
inline int64_t ForBodyCells(const void* pOperand) {
    int16_t n;
    __builtin_memcpy(&n, pOperand, sizeof n);
    return n;
}
