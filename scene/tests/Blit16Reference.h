#pragma once

// Slow references of the image blits and the dimming, pixel by pixel from the rules: every
// source (or output) pixel is placed and kept only when it lands inside the destination.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace blitref {

// A 16-bit image with rows padded to 4 bytes, held as 16-bit words.
struct CImage16 {
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::vector<uint16_t> pixels;
    CImage16() = default;
    CImage16(int32_t w, int32_t h, uint16_t fill = 0)
        : nWidth(w), nHeight(h), pixels(size_t(RowWords(w)) * size_t(h), fill) {}
    static int64_t RowWords(int32_t w) { return (2 * int64_t(w) + 3) / 4 * 2; }
    uint16_t& At(int64_t x, int64_t y) { return pixels[size_t(y * RowWords(nWidth) + x)]; }
    uint16_t At(int64_t x, int64_t y) const { return pixels[size_t(y * RowWords(nWidth) + x)]; }
    bool Inside(int64_t x, int64_t y) const {
        return x >= 0 && x < nWidth && y >= 0 && y < nHeight;
    }
};

// Puts one source pixel at (X, Y) under the key and, with a depth image, the depth rule.
inline void Put(uint16_t nPixel, int64_t X, int64_t Y, CImage16& dst, CImage16* pDepth,
                uint16_t nDepth) {
    if (!dst.Inside(X, Y) || nPixel == 0) return;
    if (pDepth) {
        if (!(pDepth->At(X, Y) < nDepth)) return;
        pDepth->At(X, Y) = nDepth;
    }
    dst.At(X, Y) = nPixel;
}

inline void Blit(const CImage16& src, int32_t x, int32_t y, CImage16& dst, CImage16* pDepth,
                 uint16_t nDepth) {
    for (int64_t j = 0; j < src.nHeight; ++j)
        for (int64_t i = 0; i < src.nWidth; ++i)
            Put(src.At(i, j), int64_t(x) + i, int64_t(y) + j, dst, pDepth, nDepth);
}

inline void BlitScaled(const CImage16& src, int32_t x, int32_t y, CImage16& dst, CImage16& depth,
                       uint16_t nDepth, int32_t nOutWidth, int32_t nOutHeight) {
    if (std::abs(nOutWidth - src.nWidth) <= 2 && std::abs(nOutHeight - src.nHeight) <= 2)
        return Blit(src, x, y, dst, &depth, nDepth);
    const int64_t nStepU = std::llround(src.nWidth * 262144.0 / nOutWidth);
    const float fStepV = float(src.nHeight) / float(nOutHeight);
    // The row accumulator starts at the first row kept (rows below the destination dropped)
    // and then grows by the step, in float.
    int64_t nFirstRow = y < 0 ? -int64_t(y) : 0;
    float fV = float(nFirstRow) * fStepV;
    for (int64_t j = nFirstRow; j < nOutHeight; ++j, fV += fStepV) {
        int64_t nSrcRow = int64_t(std::trunc(fV));
        for (int64_t i = 0; i < nOutWidth; ++i) {
            int64_t X = int64_t(x) + i;
            if (X < 0 || X >= dst.nWidth) continue;
            Put(src.At((i * nStepU) >> 18, nSrcRow), X, int64_t(y) + j, dst, &depth, nDepth);
        }
    }
}

// Window rectangle (top-left origin, exclusive right and bottom) to memory rows.
inline void Dim(CImage16& img, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    for (int64_t Y = 0; Y < img.nHeight; ++Y) {
        int64_t nWindowRow = img.nHeight - 1 - Y;
        if (nWindowRow < top || nWindowRow >= bottom) continue;
        for (int64_t X = 0; X < img.nWidth; ++X) {
            if (X < left || X >= right) continue;
            uint16_t p = img.At(X, Y);
            int r = (p >> 11) >> 1, g = ((p >> 5) & 63) >> 1, b = (p & 31) >> 1;
            img.At(X, Y) = uint16_t(r << 11 | g << 5 | b);
        }
    }
}

}  // namespace blitref
