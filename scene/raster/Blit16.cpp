#include "scene/raster/Blit16.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace {

// The part of a run of n cells placed at pos that lies in 0..limit, as the first cell kept
// (counted within the run) and the count kept; 64-bit, so no position or size overflows.
struct CSpan {
    int64_t nSkip = 0;
    int64_t nCount = 0;
};
CSpan ClipSpan(int64_t pos, int64_t n, int64_t limit) {
    int64_t nFirst = std::max<int64_t>(pos, 0);
    int64_t nEnd = std::min<int64_t>(pos + n, limit);
    if (nEnd <= nFirst) return {};
    return {nFirst - pos, nEnd - nFirst};
}

const uint16_t* Row(const uint16_t* p, int64_t nStride, int64_t nRow) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(p) + nStride * nRow);
}
uint16_t* Row(uint16_t* p, int64_t nStride, int64_t nRow) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(p) + nStride * nRow);
}

bool Usable(const void* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, const void* pDst,
            int32_t nDstWidth, int32_t nDstHeight) {
    return pSrc && pDst && nSrcWidth > 0 && nSrcHeight > 0 && nDstWidth > 0 && nDstHeight > 0;
}

// The unscaled copy; without a depth buffer the depth rule is left out.
bool BlitKeyAny(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                uint16_t* pDepth, uint16_t nDepth) {
    if (!Usable(pSrc, nSrcWidth, nSrcHeight, pDst, nDstWidth, nDstHeight)) return false;
    CSpan cols = ClipSpan(x, nSrcWidth, nDstWidth);
    CSpan rows = ClipSpan(y, nSrcHeight, nDstHeight);
    if (cols.nCount == 0 || rows.nCount == 0) return true;
    const int64_t nSrcStride = Stride16(nSrcWidth), nDstStride = Stride16(nDstWidth);
    const int64_t nDstX = x + cols.nSkip, nDstY = y + rows.nSkip;
    for (int64_t r = 0; r < rows.nCount; ++r) {
        const uint16_t* s = Row(pSrc, nSrcStride, rows.nSkip + r) + cols.nSkip;
        uint16_t* d = Row(pDst, nDstStride, nDstY + r) + nDstX;
        if (!pDepth) {
            for (int64_t c = 0; c < cols.nCount; ++c)
                if (s[c] != 0) d[c] = s[c];
            continue;
        }
        uint16_t* z = Row(pDepth, nDstStride, nDstY + r) + nDstX;
        for (int64_t c = 0; c < cols.nCount; ++c) {
            if (s[c] == 0 || z[c] >= nDepth) continue;
            d[c] = s[c];
            z[c] = nDepth;
        }
    }
    return true;
}

}  // namespace

bool BlitKey16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x, int32_t y,
               uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight) {
    return BlitKeyAny(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight, nullptr, 0);
}

bool BlitKeyDepth16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                    int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                    uint16_t* pDepth, uint16_t nDepth) {
    if (!pDepth) return false;
    return BlitKeyAny(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight, pDepth,
                      nDepth);
}

bool BlitScaledKeyDepth16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                          int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                          uint16_t* pDepth, uint16_t nDepth, int32_t nOutWidth,
                          int32_t nOutHeight) {
    if (!pDepth || !Usable(pSrc, nSrcWidth, nSrcHeight, pDst, nDstWidth, nDstHeight) ||
        nOutWidth <= 0 || nOutHeight <= 0)
        return false;
    if (std::abs(int64_t(nOutWidth) - nSrcWidth) <= 2 &&
        std::abs(int64_t(nOutHeight) - nSrcHeight) <= 2)
        return BlitKeyDepth16(pSrc, nSrcWidth, nSrcHeight, x, y, pDst, nDstWidth, nDstHeight,
                              pDepth, nDepth);
    CSpan cols = ClipSpan(x, nOutWidth, nDstWidth);
    CSpan rows = ClipSpan(y, nOutHeight, nDstHeight);
    if (cols.nCount == 0 || rows.nCount == 0) return true;
    // 14.18 fixed point, rounded; products stay below 2^50, well inside 64 bits.
    const int64_t nStepU = ((int64_t(nSrcWidth) << 18) + nOutWidth / 2) / nOutWidth;
    const float fStepV = float(nSrcHeight) / float(nOutHeight);
    const int64_t nSrcStride = Stride16(nSrcWidth), nDstStride = Stride16(nDstWidth);
    const int64_t nDstX = x + cols.nSkip, nDstY = y + rows.nSkip;
    float fV = float(rows.nSkip) * fStepV;
    for (int64_t r = 0; r < rows.nCount; ++r, fV += fStepV) {
        // The rounded step may carry the last rows and columns of a large output one past
        // the source's end: they repeat its last row or column.
        int64_t nSrcRow = fV < float(nSrcHeight) ? int64_t(fV) : nSrcHeight - 1;
        const uint16_t* s = Row(pSrc, nSrcStride, nSrcRow);
        uint16_t* d = Row(pDst, nDstStride, nDstY + r) + nDstX;
        uint16_t* z = Row(pDepth, nDstStride, nDstY + r) + nDstX;
        int64_t nU = cols.nSkip * nStepU;
        for (int64_t c = 0; c < cols.nCount; ++c, nU += nStepU) {
            uint16_t nPixel = s[std::min<int64_t>(nU >> 18, nSrcWidth - 1)];
            if (nPixel == 0 || z[c] >= nDepth) continue;
            d[c] = nPixel;
            z[c] = nDepth;
        }
    }
    return true;
}

void DimRect16(const CTarget16& target, const CViewRect& rect, int /*nLevel*/) {
    if (!target.pBits || target.nWidth <= 0 || target.nHeight <= 0) return;
    assert(target.nStride >= 2 * int64_t(target.nWidth));
    const int64_t nLeft = std::max<int64_t>(rect.nLeft, 0);
    const int64_t nRight = std::min<int64_t>(rect.nRight, target.nWidth);
    const int64_t nFirstRow = std::max<int64_t>(int64_t(target.nHeight) - rect.nBottom, 0);
    const int64_t nEndRow =
        std::min<int64_t>(int64_t(target.nHeight) - rect.nTop, target.nHeight);
    // Each field shifted right by one, the bits that fall into the field below cleared.
    constexpr uint16_t kKeep = 0x7BEF;
    for (int64_t r = nFirstRow; r < nEndRow; ++r) {
        uint16_t* p = reinterpret_cast<uint16_t*>(target.pBits + r * target.nStride);
        for (int64_t c = nLeft; c < nRight; ++c) p[c] = uint16_t((p[c] >> 1) & kKeep);
    }
}
