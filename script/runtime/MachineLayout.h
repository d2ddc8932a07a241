#pragma once

#include <cstddef>
#include <cstdint>

#include "script/runtime/Poly.h"

// The sizes the script machine derives from the size of a value and of a code cell. The compiler
// and the runtime use these and never a literal for these meanings. Counts and limits that
// scripts can see (341 GLOBAL names, array capacities, 21 TRY records) do not scale and live with
// their modules.

inline constexpr uint32_t kValueSize = sizeof(CPoly);
inline constexpr uint32_t kCellSize = 8;
// A frame header is three value slots: {arguments' bytes, return cell}, {frame serial, code
// block}, {caller's frame}.
inline constexpr uint32_t kFrameHeaderSize = 3 * kValueSize;
// Argument byte counts carry this bias over the bytes of the values, so that the result slot
// lies at the frame base plus the count.
inline constexpr uint32_t kArgBytesBias = kFrameHeaderSize - kValueSize;
// Every heap block starts with its size word and its kind header.
inline constexpr uint32_t kBlockHeaderSize = 8;
// Address space reserved per heap space: 32 MiB scaled by 16/12, rounded up to 64 KiB.
inline constexpr size_t kHeapReserve = 0x2AB0000;
// Each script thread's value stack.
inline constexpr size_t kValueStackSize = 0x200000;

// The argument byte count of a call with n values (SELF counted).
constexpr uint32_t ArgBytes(uint32_t n) { return kValueSize * n + kArgBytesBias; }
// The number of values of an argument byte count.
constexpr uint32_t ArgCount(uint32_t nBytes) { return (nBytes - kArgBytesBias) / kValueSize; }
// Frame offsets: local k counts from 1 below the frame base, argument a from 0 above the header.
constexpr int32_t LocalOffset(uint32_t k) { return -int32_t(kValueSize * k); }
constexpr int32_t ArgOffset(uint32_t a) { return int32_t(kFrameHeaderSize + kValueSize * a); }
constexpr uint32_t MemberOffset(uint32_t m) { return kValueSize * m; }
constexpr uint32_t GlobalOffset(uint32_t g) { return kValueSize * g; }

static_assert(kValueSize == 16 && kFrameHeaderSize == 48 && kArgBytesBias == 32);
static_assert(kHeapReserve % 0x10000 == 0 && kHeapReserve >= (size_t(32) << 20) * 16 / 12);
