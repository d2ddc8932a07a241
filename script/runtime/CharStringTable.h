#pragma once

// The 256 static one-character strings, one per character code. Each entry is an 8-byte static
// block: the static string header, then a word holding the character code, so the character is
// followed by zero bytes and ends the string. Functions that give a one-character result hand
// out these entries instead of allocating.
#include <array>
#include <cstdint>

struct alignas(8) CCharString {
    uint32_t m_nHeader;  // kStringStatic
    uint32_t m_nChar;
};

extern const std::array<CCharString, 256> CharStringTable;

// The characters of the entry of c.
inline const char* CharString(uint8_t c) {
    return reinterpret_cast<const char*>(&CharStringTable[c].m_nChar);
}
// The static " ".
inline const char* SpaceString() { return CharString(' '); }

// The twelve static strings of 0 to 11 spaces in one 144-byte block: each is the static string
// header, its spaces and a NUL, filled to 4 bytes.
inline constexpr uint32_t kSpaceStrings = 12;
inline constexpr uint32_t kSpaceStringBlockSize = 144;
extern const std::array<uint8_t, kSpaceStringBlockSize> SpaceStringTable;

// The characters of the static string of n spaces, n below kSpaceStrings.
const char* SpaceStringOf(uint32_t n);
