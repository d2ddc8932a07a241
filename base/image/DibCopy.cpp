// The pixel-buffer copies of DIB rows and the 8-bit line. They work on plain buffers, never
// allocate, and touch nothing outside the buffers they are given.
#include <algorithm>
#include <cstring>

#include "base/image/Dib.h"

namespace {

// The points of a line from (x1, y1) towards (x2, y2), the end point excluded, as the
// platform's line stepper visits them (Bresenham, the major axis stepped once per point).
template <class Visit>
void StepLine(int x1, int y1, int x2, int y2, Visit visit) {
    int dx = x2 < x1 ? x1 - x2 : x2 - x1;
    int dy = y2 < y1 ? y1 - y2 : y2 - y1;
    bool bHorizontal = dx > dy;
    int& nMajorPos = bHorizontal ? x1 : y1;
    int& nMinorPos = bHorizontal ? y1 : x1;
    int nMajorStep = (bHorizontal ? x2 < x1 : y2 < y1) ? -1 : 1;
    int nMinorStep = (bHorizontal ? y2 < y1 : x2 < x1) ? -1 : 1;
    int nMajor = bHorizontal ? dx : dy;
    int nMinor = bHorizontal ? dy : dx;
    int nError = 2 * nMinor - nMajor;
    for (int i = 0; i < nMajor; ++i) {
        visit(x1, y1);
        if (nError > 0) {
            nMinorPos += nMinorStep;
            nError += 2 * nMinor - 2 * nMajor;
        } else {
            nError += 2 * nMinor;
        }
        nMajorPos += nMajorStep;
    }
}

// Cuts one axis of a copy to both buffers: a negative position on either side shortens the
// run and moves the other side's start along; the run ends where either buffer ends.
bool ClipAxis(int64_t& nDst, int64_t nDstSize, int64_t& nSrc, int64_t nSrcSize, int64_t& nLen) {
    if (nDst < 0) {
        nLen += nDst;
        nSrc -= nDst;
        nDst = 0;
    }
    if (nSrc < 0) {
        nLen += nSrc;
        nDst -= nSrc;
        nSrc = 0;
    }
    nLen = std::min({nLen, nDstSize - nDst, nSrcSize - nSrc});
    return nLen > 0;
}

// Whole 32-bit words per row, then the 16-bit word that is left: every row these copies move
// holds an even number of bytes, so that is the whole row.
void CopyRows(uint8_t* pDst, uint64_t nDstRow, const uint8_t* pSrc, uint64_t nSrcRow, size_t nBytes,
              int64_t nRows) {
    for (int64_t i = 0; i < nRows; ++i, pDst += nDstRow, pSrc += nSrcRow)
        std::memmove(pDst, pSrc, nBytes);
}

// A clipped rectangle copy; nUnit is the bytes of one position (a pixel or a pair).
template <class RowBytes>
void CopyRectClipped(uint8_t* pDst, int nDstWidth, int nDstHeight, int nDstX, int nDstY,
                     const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                     int nWidth, int nHeight, int nUnit, RowBytes rowBytes) {
    int64_t dx = nDstX, dy = nDstY, sx = nSrcX, sy = nSrcY, cx = nWidth, cy = nHeight;
    if (!ClipAxis(dx, nDstWidth, sx, nSrcWidth, cx) ||
        !ClipAxis(dy, nDstHeight, sy, nSrcHeight, cy))
        return;
    uint64_t nDstRow = rowBytes(nDstWidth);
    uint64_t nSrcRow = rowBytes(nSrcWidth);
    CopyRows(pDst + uint64_t(dy) * nDstRow + uint64_t(dx) * nUnit, nDstRow,
             pSrc + uint64_t(sy) * nSrcRow + uint64_t(sx) * nUnit, nSrcRow, size_t(cx) * nUnit, cy);
}

bool IsInside(const CDIBRect24& r) {
    return r.cx > 0 && r.cy > 0 && r.x >= 0 && r.y >= 0 && int64_t(r.x) + r.cx <= r.nBufWidth &&
           int64_t(r.y) + r.cy <= r.nBufHeight;
}

// The source step per destination pixel in 14.18 fixed point, in 64 bits so that no ratio
// overflows.
uint64_t FixedStep(int nSrc, int nDst) { return (uint64_t(nSrc) << 18) / uint64_t(nDst); }

const uint8_t* Pixel24(const uint8_t* pBits, uint64_t nRowBytes, int64_t x, int64_t y) {
    return pBits + uint64_t(y) * nRowBytes + uint64_t(x) * 3;
}
uint8_t* Pixel24(uint8_t* pBits, uint64_t nRowBytes, int64_t x, int64_t y) {
    return pBits + uint64_t(y) * nRowBytes + uint64_t(x) * 3;
}

// Equal sizes copy the rectangle as it is; true when that was done.
bool CopyUnscaled24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                    const CDIBRect24& src) {
    if (dst.cx != src.cx || dst.cy != src.cy) return false;
    uint64_t nDstRow = DIBRowBytes(dst.nBufWidth, 24);
    uint64_t nSrcRow = DIBRowBytes(src.nBufWidth, 24);
    CopyRows(Pixel24(pDst, nDstRow, dst.x, dst.y), nDstRow, Pixel24(pSrc, nSrcRow, src.x, src.y),
             nSrcRow, size_t(dst.cx) * 3, dst.cy);
    return true;
}

// 4 × 4 samples a quarter step apart, averaged; with a key colour, any sample equal to it
// makes the pixel the key colour.
void StretchSamples24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                      const CDIBRect24& src, const uint8_t* pKeyBgr) {
    if (!IsInside(dst) || !IsInside(src) || CopyUnscaled24(pDst, dst, pSrc, src)) return;
    uint64_t nDstRow = DIBRowBytes(dst.nBufWidth, 24);
    uint64_t nSrcRow = DIBRowBytes(src.nBufWidth, 24);
    uint64_t nStepX = FixedStep(src.cx, dst.cx);
    uint64_t nStepY = FixedStep(src.cy, dst.cy);
    uint64_t nQuarterX = nStepX >> 2;
    uint64_t nQuarterY = nStepY >> 2;
    uint64_t nPosY = 0;
    for (int j = 0; j < dst.cy; ++j, nPosY += nStepY) {
        uint8_t* pOut = Pixel24(pDst, nDstRow, dst.x, int64_t(dst.y) + j);
        uint64_t nPosX = 0;
        for (int i = 0; i < dst.cx; ++i, nPosX += nStepX, pOut += 3) {
            unsigned sum[3] = {0, 0, 0};
            bool bKey = false;
            for (uint64_t ky = 0; ky < 4; ++ky) {
                int64_t y = src.y + int64_t((nPosY + ky * nQuarterY) >> 18);
                for (uint64_t kx = 0; kx < 4; ++kx) {
                    int64_t x = src.x + int64_t((nPosX + kx * nQuarterX) >> 18);
                    const uint8_t* pIn = Pixel24(pSrc, nSrcRow, x, y);
                    if (pKeyBgr && std::memcmp(pIn, pKeyBgr, 3) == 0) bKey = true;
                    for (int c = 0; c < 3; ++c) sum[c] += pIn[c];
                }
            }
            for (int c = 0; c < 3; ++c) pOut[c] = bKey ? pKeyBgr[c] : uint8_t(sum[c] >> 4);
        }
    }
}

}  // namespace

void DrawLine8(uint8_t* pBuf, int nWidth, int nHeight, int nRowBytes, int x1, int y1, int x2,
               int y2, uint8_t nValue) {
    if (!pBuf || nWidth < 1 || nHeight < 1 || nRowBytes < nWidth) return;
    x1 = std::clamp(x1, 0, nWidth - 1);
    x2 = std::clamp(x2, 0, nWidth - 1);
    y1 = std::clamp(y1, 0, nHeight - 1);
    y2 = std::clamp(y2, 0, nHeight - 1);
    StepLine(x1, y1, x2, y2,
             [&](int x, int y) { pBuf[size_t(y) * size_t(nRowBytes) + size_t(x)] = nValue; });
}

void DIBCopyRect16(uint8_t* pDst, int nDstWidth, int nDstHeight, int nDstX, int nDstY,
                   const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                   int nWidth, int nHeight) {
    CopyRectClipped(pDst, nDstWidth, nDstHeight, nDstX, nDstY, pSrc, nSrcWidth, nSrcHeight, nSrcX,
                    nSrcY, nWidth, nHeight, 2, [](int64_t w) { return uint64_t(w) * 2; });
}

void DIBCopyRect16Padded(uint8_t* pDst, int nDstWidth, int nDstHeight, int nDstX, int nDstY,
                         const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                         int nWidth, int nHeight) {
    CopyRectClipped(pDst, nDstWidth, nDstHeight, nDstX, nDstY, pSrc, nSrcWidth, nSrcHeight, nSrcX,
                    nSrcY, nWidth, nHeight, 2, [](int64_t w) { return DIBRowBytes(w, 16); });
}

void DIBCopyRect24(uint8_t* pDst, int nDstPairs, int nDstHeight, int nDstX, int nDstY,
                   const uint8_t* pSrc, int nSrcPairs, int nSrcHeight, int nSrcX, int nSrcY,
                   int nPairs, int nHeight) {
    CopyRectClipped(pDst, nDstPairs, nDstHeight, nDstX, nDstY, pSrc, nSrcPairs, nSrcHeight, nSrcX,
                    nSrcY, nPairs, nHeight, 6, [](int64_t n) { return DIBRowBytes(2 * n, 24); });
}

void DIBScaleCopy24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                    const CDIBRect24& src) {
    if (!IsInside(dst) || !IsInside(src) || CopyUnscaled24(pDst, dst, pSrc, src)) return;
    uint64_t nDstRow = DIBRowBytes(dst.nBufWidth, 24);
    uint64_t nSrcRow = DIBRowBytes(src.nBufWidth, 24);
    uint64_t nStepX = FixedStep(src.cx, dst.cx);
    uint64_t nStepY = FixedStep(src.cy, dst.cy);
    uint64_t nPosY = 0;
    for (int j = 0; j < dst.cy; ++j, nPosY += nStepY) {
        uint8_t* pOut = Pixel24(pDst, nDstRow, dst.x, int64_t(dst.y) + j);
        const uint8_t* pRow = Pixel24(pSrc, nSrcRow, src.x, src.y + int64_t(nPosY >> 18));
        uint64_t nPosX = 0;
        for (int i = 0; i < dst.cx; ++i, nPosX += nStepX, pOut += 3)
            std::memcpy(pOut, pRow + (nPosX >> 18) * 3, 3);
    }
}

void DIBStretchCopySmooth24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                            const CDIBRect24& src) {
    StretchSamples24(pDst, dst, pSrc, src, nullptr);
}

void DIBStretchCopy24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                      const CDIBRect24& src, uint8_t nKeyRed, uint8_t nKeyGreen, uint8_t nKeyBlue) {
    const uint8_t keyBgr[3] = {nKeyBlue, nKeyGreen, nKeyRed};
    StretchSamples24(pDst, dst, pSrc, src, keyBgr);
}
