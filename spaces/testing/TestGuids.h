// GUIDs that tests can name by a number.
#pragma once

#include <cstdint>
#include <string>

#include "platform/crypto/Guid.h"

namespace spacestest {

inline platform::GUID Guid(uint32_t n) {
    platform::GUID guid;
    guid.Data1 = n;
    return guid;
}

inline std::string GuidText(uint32_t n) { return platform::GuidToText(Guid(n)); }

}  // namespace spacestest
