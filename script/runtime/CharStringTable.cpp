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
