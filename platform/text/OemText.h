#pragma once

#include <cstddef>
#include <cstdint>

// Text in the OEM code page: files and tools of the console world. The OEM page here is 850, the
// Western European one that belongs with 1252; its upper half lies in OemText850.inc.
namespace platform {

// The 1252 byte of an OEM byte. Characters that 1252 lacks (the box drawing, the shades, ı, ‗)
// become '?', as in the other conversions; bytes below 128 stay.
uint8_t OemToAnsi(uint8_t ch);
// Converts n bytes, NULs included; pDest may be pSrc.
void OemToAnsi(const char* pSrc, size_t n, char* pDest);

}  // namespace platform
