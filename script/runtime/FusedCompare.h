#pragma once

// The operands of OpBranchCmp5, 6 (a condition `a OP b`) and OpBranchAnd9...11 (`a OP b AND
// c OP d`), in which each compare has a local or parameter on the left and a second one, an INT
// or a REAL constant on the right. Each compare takes two cells, its packed form [w] and its
// right operand [u] (a frame offset, the INT, or the double's bits):
//   bits 0-2    the operator: Lt, Le, Gt, Ge, Eq, Ne
//   bits 3-4    the right operand: a local, an INT, a REAL
//   bit  5      (first compare) the branch goes when the condition is FALSE
//   bits 8-15   the cell of the compare's own instruction in the sequence it stands over
//   bits 32-63  the left local's frame offset
// The cells after the displacement are dead: the sequence is 5 or 6 cells long for one compare,
// 9 to 11 for two.
#include <cstdint>

#include "script/runtime/MachineLayout.h"

enum class EFusedCmp : uint8_t { Lt, Le, Gt, Ge, Eq, Ne };
enum class EFusedRight : uint8_t { Local, Int, Real };

struct CFusedCompare {
    EFusedCmp m_cmp = EFusedCmp::Lt;
    EFusedRight m_right = EFusedRight::Local;
    bool m_bIfFalse = false;
    uint32_t m_nOpCell = 0;
    int64_t m_nLeft = 0;  // bytes from the frame base
};

inline constexpr uint32_t kFusedCmpMinCells = 5;
inline constexpr uint32_t kFusedCmpMaxCells = 6;
inline constexpr uint32_t kFusedAndMinCells = 9;
inline constexpr uint32_t kFusedAndMaxCells = 11;

constexpr bool FusedCompareFits(const CFusedCompare& c) {
    return c.m_nOpCell < 256 && c.m_nLeft == int64_t(int32_t(c.m_nLeft));
}

constexpr uint64_t PackFusedCompare(const CFusedCompare& c) {
    return uint64_t(c.m_cmp) | uint64_t(c.m_right) << 3 | uint64_t(c.m_bIfFalse) << 5 |
           uint64_t(c.m_nOpCell & 0xFF) << 8 | uint64_t(uint32_t(int32_t(c.m_nLeft))) << 32;
}

constexpr CFusedCompare UnpackFusedCompare(uint64_t n) {
    CFusedCompare c;
    c.m_cmp = EFusedCmp(n & 7);
    c.m_right = EFusedRight((n >> 3) & 3);
    c.m_bIfFalse = (n >> 5) & 1;
    c.m_nOpCell = uint32_t(n >> 8) & 0xFF;
    c.m_nLeft = int32_t(uint32_t(n >> 32));
    return c;
}
