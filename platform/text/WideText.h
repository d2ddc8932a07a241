#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// UTF-16 units (from the bytes of a string, lowest byte first) to a code page of the original
// platform: 0 and 1252 are Windows-1252, 1 and 850 OEM 850, 437 OEM 437, 65001 UTF-8. A
// character the code page lacks becomes cDefault. Nothing when the code page is unknown or the
// text would take more than nMax bytes.
std::optional<std::string> WideToCodePage(std::u16string_view units, uint32_t nCodePage,
                                          char cDefault, size_t nMax);

}  // namespace platform
