#pragma once

// The 16-bit 5-6-5 frame (bottom-up rows) to the 32-bit image the window shows (top-down rows of
// blue, green, red, 0), for a rectangle or the whole frame. Each channel keeps its bits at the
// top and zeros below, as the frame's pixels are read everywhere else.
#include <cstdint>

// Rows [nTop, nBottom) and columns [nLeft, nRight) in frame coordinates (row 0 at the top); the
// frame is nHeight rows of nSrcStride bytes, the image rows of nDstStride bytes.
void PresentFrameRect(const uint8_t* pFrame, int32_t nSrcStride, int32_t nHeight, uint8_t* pImage,
                      int32_t nDstStride, int32_t nLeft, int32_t nTop, int32_t nRight,
                      int32_t nBottom);
