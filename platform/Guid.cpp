/*
 * Converts a GUID to and from its 16-byte form and makes new random ones. NewGuid fills the bytes
 * first, passes them through FromBytes and then sets the fixed bits on the fields.
 */
#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace platform {

std::array<uint8_t, 16> GUID::ToBytes() const {
    std::array<uint8_t, 16> bytes{};
    // The three number fields go lowest byte first, whatever the host's byte order: Data1
    // 0x11223344 becomes 44 33 22 11. Data4 keeps its order.
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(Data1 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[4 + i] = uint8_t(Data2 >> (8 * i));
    for (int i = 0; i < 2; ++i) bytes[6 + i] = uint8_t(Data3 >> (8 * i));
    for (int i = 0; i < 8; ++i) bytes[8 + i] = Data4[i];
    return bytes;
}

GUID GUID::FromBytes(std::span<const uint8_t, 16> bytes) {
    GUID guid;
    // The cast comes before the shift because a byte promoted to int could overflow when shifted
    // by 24.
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
        // The call may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // continues from nHave. Other errors throw, and no partly filled GUID gets out.
        ssize_t n = getrandom(bytes.data() + nHave, bytes.size() - nHave, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        nHave += size_t(n);
    }
    GUID guid = GUID::FromBytes(bytes);
    // For example, 0xABCD becomes 0x4BCD here, and a Data4[0] of 0xFF becomes 0xBF below.
    guid.Data3 = uint16_t((guid.Data3 & 0x0FFF) | 0x4000);   // version 4: random
    guid.Data4[0] = uint8_t((guid.Data4[0] & 0x3F) | 0x80);  // the standard variant
    return guid;
}

}  // namespace platform
