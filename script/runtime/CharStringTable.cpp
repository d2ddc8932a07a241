/*
 * Builds the one-character and the all-space strings at compile time, so that handing one out is
 * only address arithmetic. The builder, the size check and the lookup of the space strings share
 * one offset function and so agree on the layout.
 */
#include "script/runtime/CharStringTable.h"

#include "script/runtime/StringHeader.h"

namespace {

constexpr std::array<CCharString, 256> MakeCharStringTable() {
    std::array<CCharString, 256> table{};
    for (uint32_t c = 0; c < table.size(); ++c) table[c] = {kStringStatic, c};
    return table;
}

}  // namespace

// Constant-initialised, so it is valid before any thread starts and lies in read-only memory.
constinit const std::array<CCharString, 256> CharStringTable = MakeCharStringTable();

namespace {

// The NUL counts before rounding up: 3 spaces take 8 bytes, 4 take 12.
constexpr uint32_t SpaceEntrySize(uint32_t n) { return 4 + (n + 1 + 3) / 4 * 4; }

constexpr uint32_t SpaceEntryOffset(uint32_t n) {
    uint32_t nOffset = 0;
    for (uint32_t k = 0; k < n; ++k) nOffset += SpaceEntrySize(k);
    return nOffset;
}

// Four entries each of 8, 12 and 16 bytes make 144.
static_assert(SpaceEntryOffset(kSpaceStrings) == kSpaceStringBlockSize);

constexpr std::array<uint8_t, kSpaceStringBlockSize> MakeSpaceStringTable() {
    std::array<uint8_t, kSpaceStringBlockSize> block{};
    for (uint32_t n = 0; n < kSpaceStrings; ++n) {
        uint32_t nAt = SpaceEntryOffset(n);
        for (uint32_t b = 0; b < 4; ++b) block[nAt + b] = uint8_t(kStringStatic >> (8 * b));
        // The NUL and the filling are the zeroes the block began with.
        for (uint32_t k = 0; k < n; ++k) block[nAt + 4 + k] = ' ';
    }
    return block;
}

}  // namespace

alignas(8) constinit const std::array<uint8_t, kSpaceStringBlockSize> SpaceStringTable =
    MakeSpaceStringTable();

// n is not checked; 5 gives offset 44, characters at 48.
const char* SpaceStringOf(uint32_t n) {
    return reinterpret_cast<const char*>(SpaceStringTable.data() + SpaceEntryOffset(n) + 4);
}
