// Pictures from peers' BMP files go through the thumbnail, palette and colour conversions: none
// may read outside the picture (colour indices beyond a short table included) or keep the
// work buffer.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/Dib.h"
#include "base/ImageConv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DIBHandle hDIB = DIBReadFile(in);
    if (!hDIB) return 0;
    const uint8_t* p = hDIB.Lock();
    int nBits = DIBBitCount(p);
    int64_t nWidth = DIBWidth(p), nHeight = DIBHeight(p);
    // The unsupported depths are reported through boxes; big pictures only cost time.
    if (nWidth * nHeight > (int64_t(1) << 20) || nWidth > 2048) return 0;
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 24) return 0;
    const uint8_t* pBits = DIBBits(p);
    DIBHandle hOut;
    uint8_t *pHeader = nullptr, *pOut = nullptr;
    if (!DIBToThumbnail(p, pBits, 64, hOut, pHeader, pOut) || !DIBHolds(hOut)) abort();
    if (nBits != 1) {
        if (!DIBToPicture(p, pBits, hOut, pHeader, pOut) || !DIBHolds(hOut)) abort();
        DIBToPictureDim(p, pBits, pHeader, pOut, 1.5f);
        ColorFilter(ColorFilterKind::Sharpen).Apply8(pHeader, pOut);
    }
    if (nBits == 8 || nBits == 24) (void)DIBToColor(p, pBits, false);
    if (!AcquireWorkBuffer(1)) abort();
    return 0;
}
