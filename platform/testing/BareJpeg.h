#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// The JPEG library called directly, with nothing of the program's around it: the reference
// that the benchmarks of the JPEG conversions measure them against. Each call starts and ends
// its own codec, as a conversion of the program does.
namespace platform::testing {

// Decodes into bottom-up rows of blue, green, red padded to 4 bytes; false on failure.
bool BareJpegDecode(std::span<const uint8_t> jpeg, std::vector<uint8_t>& rows);
// Encodes such rows into out (which must hold the library's worst case) and answers the size
// written, 0 on failure.
size_t BareJpegEncode(const uint8_t* pRows, int nWidth, int nHeight, int nQuality,
                      std::vector<uint8_t>& out);

}  // namespace platform::testing
