#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A globally unique identifier with the field layout the original kept in memory. Its 16 bytes in
// files and on the wire are the three numbers little-endian, then Data4 as it stands.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    std::array<uint8_t, 16> ToBytes() const;
    static GUID FromBytes(std::span<const uint8_t, 16> bytes);

    friend bool operator==(const GUID&, const GUID&) = default;
};

// A random (version 4) GUID from the kernel's random source.
GUID NewGuid();

// The 38-character brace form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
inline constexpr size_t kGuidTextLength = 38;
std::string GuidToText(const GUID& guid);
// Exactly the brace form (hex digits of either case, hyphens in their places, nothing around);
// nothing for any other text.
std::optional<GUID> GuidFromText(std::string_view text);

}  // namespace platform
