#pragma once

// The image functions of the tool library: conversions between the program's DIBs
// (base/image/Dib.h). Failures answer null and are only traced; nothing here shows a box or throws.
#include <cstddef>
#include <functional>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"  // CPictureRect

// A new 16-bit 5-6-5 DIB of the picture's size: 8-bit pixels through the picture's colour table
// (an index beyond the table is black), 16-bit pixels copied unchanged, 24- and 32-bit pixels
// packed (a fourth byte ignored); any other bit count gives the new DIB all black. Null for a
// null or unsound source, or after the trace "C DIBTo16" when the conversion fails.
DIBHandle DIBTo16(const DIBHandle& hSrc);

// As DIBTo16 for 8-, 24- and 32-bit sources, but the key colour (0x00BBGGRR, all three
// channels) becomes 0 and pure black becomes 0x0020, the smallest green, so it stays opaque.
// 16-bit words equal to the key's 5-6-5 packing become 0 and words 0 become 0x0020. Trace
// "C DIBTo16Transp".
DIBHandle DIBTo16Transp(const DIBHandle& hSrc, uint32_t crKey);

// A 24-bit DIB of a 16-bit picture's size, each pixel's 5-6-5 fields widened by shifts (low
// bits zero). Null for a header that is not 16 bits; trace "C DIB16To24".
DIBHandle DIB16To24(const uint8_t* pSrcBits, const uint8_t* pSrcHeader);

// The rectangle at (x, y) (picture coordinates, y downwards) of a 16-bit DIB, its size first
// cut at the picture's right and bottom edges and written to the out size. A corner outside
// the picture, an empty rest or another bit count gives null after the trace
// "C DibfromDIB x%x %d %d  %d %d".
DIBHandle DibfromDIB(const DIBHandle& hSrc, int x, int y, int nWidth, int nHeight,
                     int& nOutWidth, int& nOutHeight);

// A new DIB of the source's width, height and bit count holding a copy of its pixel rows (not
// its colour table), handed back with its header and bits. False with a null handle on failure.
bool DIBClone(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, DIBHandle& hOut,
              uint8_t*& pOutHeader, uint8_t*& pOutBits);

// A thumbnail nWidth wide (rounded up to a power of two; columns beyond nWidth black) of a
// 16-bit source, as high as the aspect gives (16..1024 rows), sampled in steps of source width
// / nWidth both ways. 32-bit sources give none (false, null handle); other bit counts go to
// DIBToThumbnail.
bool ThumbnailScale16(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, DIBHandle& hOut,
                      uint8_t*& pOutHeader, uint8_t*& pOutBits, int nWidth);

// Copies the program palette into an 8-bit DIB's colour table of 256 entries; 0 for any other
// DIB, 1 when done.
int SetDIBPalette(const DIBHandle& hDIB);

// The program palette's entry as 0xFFRRGGBB; 0 outside 0..255.
uint32_t PaletteColorRGB(int nIndex);

struct CDIBSize {
    int32_t cx = 0;
    int32_t cy = 0;
};
// Width and height; 0 and 0 for a DIB that cannot be read.
CDIBSize DIBSize(const DIBHandle& hDIB);

// Fills nRows 16-bit rows (padded to 4 bytes) from the first stored row on, row i with the
// colour first + i × (last - first) / nRows per channel, rounded and packed 5-6-5. Every pixel
// of a row is written, an odd last one too. Answers nRows.
int FillGradient16(uint8_t* pBits, int nWidth, int nRows, uint32_t crFirst, uint32_t crLast);
// Every pixel of a 16-bit DIB (header, then its bits) set to one value.
void FillDib16(uint8_t* pHeader, uint16_t nPixel);

// Scales a colour: factors up to 1 each channel rounded; larger ones move the overflow of blue,
// then green, then red into the other channels so bright colours keep their hue.
void ScaleRGB(uint8_t& r, uint8_t& g, uint8_t& b, double fFactor);

// The picture's letterbox in the rectangle, relative to its top-left corner: the full width
// and centred vertically for a wider picture, the full height and centred horizontally for a
// taller one (sizes truncated). Equal aspects, or an empty picture or rectangle, answer the
// rectangle unchanged.
CPictureRect FitRectAspect(const CPictureRect& rc, int nPictureWidth, int nPictureHeight);

// Row i's colour of a gradient of nRows rows (0x00BBGGRR): per channel first + i × (last -
// first) / nRows, rounded to the nearest.
uint32_t GradientColour(uint32_t crFirst, uint32_t crLast, int i, int nRows);

// The runs of a 32-bit picture (bytes blue, green, red, unused; rows top down, nStride bytes
// apart) whose pixels lie outside the key range, each as (x, y, length). The range per channel
// is [key, min(key + tolerance, 255)], with the pixel's blue byte held against the key's red
// and its red byte against the key's blue, as the region of a window shape always paired them.
void KeyRangeRuns(const uint8_t* pPixels, int nWidth, int nHeight, size_t nStride,
                  uint32_t crKey, uint32_t crTolerance,
                  const std::function<void(int x, int y, int nLength)>& fnRun);

// The mask method of transparent copies on rows of RGB triples: where the source pixel is the
// key colour (0x00BBGGRR) the work pixel stays, elsewhere it becomes the source pixel (work AND
// mask, OR source AND inverse mask).
void MaskBlendRGB(uint8_t* pWork, const uint8_t* pSrc, size_t nPixels, uint32_t crKey);
