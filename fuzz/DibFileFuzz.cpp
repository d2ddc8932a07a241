// BMP files arrive in content packages from peers: an accepted file must be a block that holds
// all its header says, within the picture limits.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/image/Dib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DIBHandle hDIB = DIBReadFile(in);
    if (!hDIB) return 0;
    const uint8_t* p = hDIB.Lock();
    if (!DIBHolds(hDIB) || DIBWidth(p) < 1 || DIBHeight(p) < 1) abort();
    if (DIBWidth(p) > kMaxImageSide || DIBHeight(p) > kMaxImageSide) abort();
    // Touch every byte, so that the sanitizers see any byte outside the block.
    unsigned nSum = 0;
    for (size_t i = 0; i < hDIB.Size(); ++i) nSum += p[i];
    if (nSum == 0xFFFFFFFFu) abort();
    return 0;
}
