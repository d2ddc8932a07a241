#pragma once

// The combiners of a 24-bit picture with a light map into an 8-bit picture of the program's
// palette: each output pixel is the palette entry nearest to the picture's pixel scaled by the
// light level / 255. Buffers are rows of their own stride (bytes); all three have the same
// width and height and the same row order.
#include <cstddef>
#include <cstdint>

// The palette index nearest to a colour, by a 32768-entry table of 5-bit channels built once
// from g_PaletteTable (nearest by squared distance, the lower index of equals).
uint8_t ShadeTableIndex(uint8_t r, uint8_t g, uint8_t b);

void DIB24Transform(uint8_t* pDst, size_t nDstStride, const uint8_t* pSrc24, size_t nSrcStride,
                    const uint8_t* pLevels, size_t nLevelStride, int nWidth, int nHeight);
// As DIB24Transform, but a pixel of the transparent colour (0x00BBGGRR) becomes that colour's
// own nearest index, unscaled, so that a later key test still finds it.
void DIB24TransformRGB(uint8_t* pDst, size_t nDstStride, const uint8_t* pSrc24,
                       size_t nSrcStride, const uint8_t* pLevels, size_t nLevelStride, int nWidth,
                       int nHeight, uint32_t crTransp);
