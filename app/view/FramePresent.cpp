#include "app/view/FramePresent.h"

#include <cstddef>

void PresentFrameRect(const uint8_t* pFrame, int32_t nSrcStride, int32_t nHeight, uint8_t* pImage,
                      int32_t nDstStride, int32_t nLeft, int32_t nTop, int32_t nRight,
                      int32_t nBottom) {
    for (int32_t y = nTop; y < nBottom; ++y) {
        // Rows of both start 4-byte aligned (the frame's rows are padded to 4 bytes); the hosts
        // we build for are little-endian, as the frame's pixels are.
        const uint16_t* pIn = reinterpret_cast<const uint16_t*>(pFrame + size_t(nHeight - 1 - y) *
                                                                             size_t(nSrcStride));
        uint32_t* pOut = reinterpret_cast<uint32_t*>(pImage + size_t(y) * size_t(nDstStride));
        for (int32_t x = nLeft; x < nRight; ++x) {
            const uint32_t w = pIn[x];
            const uint32_t r = (w >> 11) << 3, g = ((w >> 5) & 0x3F) << 2, b = (w & 0x1F) << 3;
            pOut[x] = r << 16 | g << 8 | b;
        }
    }
}
