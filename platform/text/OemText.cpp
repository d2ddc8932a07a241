/*
 * Converts OEM bytes to 1252 through a 256-entry table, built at the first call by taking each
 * upper byte to its code point and from there to 1252.
 */
#include "platform/text/OemText.h"

#include <array>

#include "platform/text/Text1252.h"

namespace platform {

namespace {

constexpr std::array<char16_t, 128> kOemHigh = {
#include "platform/text/OemText850.inc"
};

// OEM byte -> 1252 byte, derived once from the code points so that 1252 has one table only.
const std::array<uint8_t, 256>& OemTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned c = 0; c < 128; ++c) t[c] = uint8_t(c);
        for (unsigned c = 128; c < 256; ++c) {
            int nAnsi = UnicodeToAnsi(kOemHigh[c - 128]);
            t[c] = nAnsi >= 0 ? uint8_t(nAnsi) : uint8_t('?');
        }
        return t;
    }();
    return table;
}

}  // namespace

uint8_t OemToAnsi(uint8_t ch) { return OemTable()[ch]; }

void OemToAnsi(const char* pSrc, size_t n, char* pDest) {
    const std::array<uint8_t, 256>& table = OemTable();
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
    for (size_t i = 0; i < n; ++i) pDest[i] = char(table[uint8_t(pSrc[i])]);
}

}  // namespace platform
