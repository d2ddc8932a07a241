// Pictures from peers' BMP files go through the thumbnail, palette and colour conversions: none
// may read outside the picture (colour indices beyond a short table included) or keep the
// work buffer. The tool library's 5-6-5 conversions, cuts, clones and thumbnails take every depth.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/image/Dib.h"
#include "base/image/DibTools.h"
#include "base/image/ImageConv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    DIBHandle hDIB = DIBReadFile(in);
    if (!hDIB) return 0;
    const uint8_t* p = hDIB.Lock();
    int nBits = DIBBitCount(p);
    int64_t nWidth = DIBWidth(p), nHeight = DIBHeight(p);
    // Big pictures only cost time.
    if (nWidth * nHeight > (int64_t(1) << 20) || nWidth > 2048) return 0;
    DIBHandle h16 = DIBTo16Transp(hDIB, 0xFFFFFF);
    if (!h16 || !DIBHolds(h16)) abort();
    {
        const uint8_t* p16 = h16.Lock();
        DIBHandle h24 = DIB16To24(DIBBits(p16), p16);
        if (!h24 || !DIBHolds(h24)) abort();
        int cx = 0, cy = 0;
        DIBHandle hCut = DibfromDIB(h16, int(nWidth / 3), int(nHeight / 2), 40, 40, cx, cy);
        if (hCut && !DIBHolds(hCut)) abort();
        DIBHandle hThumb;
        uint8_t *pThumbHeader = nullptr, *pThumb = nullptr;
        if (ThumbnailScale16(p16, DIBBits(p16), hThumb, pThumbHeader, pThumb, 48) && !DIBHolds(hThumb))
            abort();
        if (!DIBClone(p, DIBBits(p), hThumb, pThumbHeader, pThumb) || !DIBHolds(hThumb)) abort();
    }
    // The unsupported depths are reported through boxes.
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
