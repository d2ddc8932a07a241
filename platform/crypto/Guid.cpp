/*
 * Makes random GUIDs and converts them between their fields, a 16-byte form and the brace text.
 * The byte form is built by shifts and so does not depend on the host's byte order. NewGuid draws
 * 16 random bytes, passes them through FromBytes and then sets the version and variant bits.
 */
#include "platform/crypto/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace platform {

// The lowest byte goes first: Data1 0x01020304 becomes 04 03 02 01, although its text reads
// 01020304.
std::array<uint8_t, 16> GUID::ToBytes() const {
    std::array<uint8_t, 16> bytes{};
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = uint8_t(Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = uint8_t(Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = Data4[i];
    return bytes;
}

GUID GUID::FromBytes(std::span<const uint8_t, 16> bytes) {
    GUID guid;
    // The cast comes before the shift because a plain uint8_t would widen to a signed int, which a
    // high byte shifted by 24 could overflow.
    for (int i = 0; i < 4; ++i) guid.Data1 |= uint32_t(bytes[i]) << (8 * i);
    guid.Data2 = uint16_t(bytes[4] | bytes[5] << 8);
    guid.Data3 = uint16_t(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return guid;
}

GUID NewGuid() {
    std::array<uint8_t, 16> bytes{};
    size_t nHave = 0;
    while (nHave < bytes.size()) {
        // getrandom may deliver fewer bytes than asked, so the loop continues after those already
        // held. A call interrupted by a signal is repeated; another error throws.
        ssize_t n = getrandom(bytes.data() + nHave, bytes.size() - nHave, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        nHave += size_t(n);
    }
    GUID guid = GUID::FromBytes(bytes);
    // Only the top four bits change: 0xABCD becomes 0x4BCD. Below, the top two bits of Data4[0]
    // become 10, so 0xFF turns into 0xBF.
    guid.Data3 = uint16_t((guid.Data3 & 0x0FFF) | 0x4000);   // version 4: random
    guid.Data4[0] = uint8_t((guid.Data4[0] & 0x3F) | 0x80);  // the standard variant
    return guid;
}

std::string GuidToText(const GUID& guid) {
    char text[kGuidTextLength + 1];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(guid.Data1), unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

std::optional<GUID> GuidFromText(std::string_view text) {
    // Positions of the hyphens; every other place between the braces is a hex digit.
    if (text.size() != kGuidTextLength || text.front() != '{' || text.back() != '}') return {};
    // The length check leaves 36 places between the braces; less the 4 hyphens, exactly 32 digits
    // can be stored.
    uint8_t digits[32];
    size_t nDigits = 0;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char ch = text[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (ch != '-') return {};
            continue;
        }
        int n = ch >= '0' && ch <= '9'   ? ch - '0'
                : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                                         : -1;
        if (n < 0) return {};
        digits[nDigits++] = uint8_t(n);
    }
    // Joins digits with the most significant first, as the text has them: 1, A, F gives 0x1AF. At
    // most 8 digits fit the result.
    auto number = [&](size_t nFrom, size_t nCount) {
        uint32_t n = 0;
        for (size_t i = 0; i < nCount; ++i) n = n << 4 | digits[nFrom + i];
        return n;
    };
    GUID guid;
    guid.Data1 = number(0, 8);
    guid.Data2 = uint16_t(number(8, 4));
    guid.Data3 = uint16_t(number(12, 4));
    // Data4 takes two digits a byte from digit 16 on, so i = 2 reads digits 20 and 21. The hyphen
    // within it was already skipped.
    for (size_t i = 0; i < 8; ++i) guid.Data4[i] = uint8_t(number(16 + 2 * i, 2));
    return guid;
}

}  // namespace platform
