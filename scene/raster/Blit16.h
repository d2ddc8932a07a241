#pragma once

#include <cstdint>

#include "base/world/SceneTools.h"

// Copies of ready-made 16-bit 5-6-5 images into the frame, and the frame's dimming. Images are
// rows in memory order; a row of width w takes (2 w + 3) rounded down to 4 bytes, sources and
// destinations alike (frames of odd width keep their padding). Positions count columns and
// memory rows of the destination from its first pixel. The depth buffer is addressed with the
// byte offset of its pixel. Pixel value 0 of a source is transparent. Positions and sizes take
// any 32-bit value: what lies outside the destination is dropped, nothing overflows.
// The copies answer false, drawing nothing, for missing buffers or sizes below 1; an image
// wholly outside draws nothing and answers true.

// Row length in bytes of a 16-bit image of the width.
constexpr int64_t Stride16(int32_t nWidth) { return (2 * int64_t(nWidth) + 3) & ~int64_t(3); }

bool BlitKey16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x, int32_t y,
               uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight);
// A pixel is written only where the stored entry is below nDepth (unsigned); the entry then
// becomes nDepth. Transparent pixels change neither buffer.
bool BlitKeyDepth16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                    int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                    uint16_t* pDepth, uint16_t nDepth);
// The source scaled to nOutWidth × nOutHeight with the key and depth rule above. Within 2
// pixels of the source's size in both directions it is copied unscaled. Source columns step in
// 14.18 fixed point, source rows by a float step; clipping starts both at the dropped count.
bool BlitScaledKeyDepth16(const uint16_t* pSrc, int32_t nSrcWidth, int32_t nSrcHeight, int32_t x,
                          int32_t y, uint16_t* pDst, int32_t nDstWidth, int32_t nDstHeight,
                          uint16_t* pDepth, uint16_t nDepth, int32_t nOutWidth,
                          int32_t nOutHeight);

// A 16-bit target: its first pixel, size and real row length in bytes.
struct CTarget16 {
    uint8_t* pBits = nullptr;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int32_t nStride = 0;
};
// Halves red, green and blue of every pixel inside rect (window coordinates: origin top left,
// right and bottom exclusive; memory rows H - bottom .. H - top - 1), clipped to the target.
// The level does not change the result.
void DimRect16(const CTarget16& target, const CViewRect& rect, int nLevel);
