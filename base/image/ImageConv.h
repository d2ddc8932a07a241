#pragma once

// The program's fixed 256-colour palette and the conversions between picture depths: scaled
// 16-bit thumbnails, 8-bit palette pictures (error diffusion or ordered dither), the average
// colour of a picture, one-colour dither patterns and a few per-pixel transforms.
//
// Pictures are DIB blocks (base/image/Dib.h) or raw pixel rows in their layout: bottom-up rows
// padded to 4 bytes, 24-bit pixels stored blue, green, red. Functions taking a header and pixels
// trust that the pixels hold what the header says (DIBHolds checks a block).
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/image/Dib.h"

// ---- The palette and its tables ----

// ProgramPalette[i] is (blue, green, red); g_PaletteTable[i] the same as a 4-byte colour-table
// entry (blue, green, red, 0), 1024 contiguous bytes.
using CPaletteTriple = std::array<uint8_t, 3>;
using CColorEntry = std::array<uint8_t, 4>;
extern const std::array<CPaletteTriple, 256> ProgramPalette;
extern const std::array<CColorEntry, 256> g_PaletteTable;
// For a channel value, the nearest cube level ((v + 25) div 51) times 1, 6 and 36.
extern const std::array<uint8_t, 256> LevelRed;
extern const std::array<uint8_t, 256> LevelGreen;
extern const std::array<uint8_t, 256> LevelBlue;
// v div 51 and v mod 51, for the ordered dither.
extern const std::array<uint8_t, 256> DitherDiv51;
extern const std::array<uint8_t, 256> DitherMod51;
// Cube index (level red + 6 × level green + 36 × level blue) → palette index.
extern const std::array<uint8_t, 216> ColorCube;
// Grey: red + green + blue → palette index.
extern const std::array<uint8_t, 766> GreyTable;
// Ordered-dither thresholds 0..50, row by row.
extern const std::array<uint8_t, 256> DitherMatrix16;
extern const std::array<uint8_t, 64> DitherMatrix8;
// The platform's 16 standard colours as colour-table entries (blue, green, red, 0).
extern const std::array<CColorEntry, 16> StandardPalette16;

// ---- The shared work buffer ----

// One process-wide grow-only buffer for the conversions' 24-bit work images. A lease holds it
// until destroyed; a second caller meanwhile gets an empty lease and does not wait.
class CWorkBufferLease {
public:
    CWorkBufferLease() = default;
    CWorkBufferLease(CWorkBufferLease&& other) noexcept;
    CWorkBufferLease& operator=(CWorkBufferLease&& other) noexcept;
    CWorkBufferLease(const CWorkBufferLease&) = delete;
    CWorkBufferLease& operator=(const CWorkBufferLease&) = delete;
    ~CWorkBufferLease();

    explicit operator bool() const { return m_pData != nullptr; }
    uint8_t* Data() const { return m_pData; }

private:
    friend CWorkBufferLease AcquireWorkBuffer(size_t nBytes);
    explicit CWorkBufferLease(uint8_t* pData) : m_pData(pData) {}
    void Release();
    uint8_t* m_pData = nullptr;
};
// At least nBytes (contents not kept when it grows), or an empty lease while another holds it
// or memory fails.
CWorkBufferLease AcquireWorkBuffer(size_t nBytes);
// Frees the buffer unless a lease holds it; true when nothing is left allocated.
bool FreeWorkBuffer();
// Registers FreeWorkBuffer as the program's exit step of the work buffer.
void ImageConvInit();

// ---- Palette choice ----

// Grey (spread at most 51) through GreyTable, else the nearest cube colour.
uint8_t ColorToPaletteIndex(uint8_t r, uint8_t g, uint8_t b);
// Grey within 16 through GreyTable; else the closest entry with the same ordering of channels
// (first on ties), 0 when none has it.
uint8_t NearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b);
// The index when one palette colour stands for the colour without dithering, else 0.
uint8_t PureColorIndex(uint8_t r, uint8_t g, uint8_t b);
// As PureColorIndex; where that answers 0, pBuf (nSize × nSize bytes) is filled with the
// checkerboard of the two cube colours around the colour, and 0 is answered.
uint8_t DitherPairPattern(uint8_t r, uint8_t g, uint8_t b, int nSize, uint8_t* pBuf);
// nSize rows of nSize bytes alternating the two indices; nSize div 4 must be 2, 4, 8, 16 or
// 32, else nothing is written.
void FillPairPattern(uint8_t nIndex1, uint8_t nIndex2, int nSize, uint8_t* pBuf);
// An nSize × nSize ordered-dither pattern (8, 16 or 32) of the colour; false after a report
// for any other size.
bool CreateDither(uint8_t r, uint8_t g, uint8_t b, unsigned nSize, uint8_t* pBuf);

// ---- Conversions to 8-bit palette pictures ----

// Error-diffused ProgramPalette indices of a 24-bit picture into an 8-bit one, over the
// smaller width and height. A width above 2048 is reported (error 202) and converts nothing:
// false.
bool Quantize24To8(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                   uint8_t* pDstBits);
// Each pixel brightened or darkened by its light (128: unchanged) from an 8-bit map laid out
// like the destination.
bool Quantize24To8Lit(const uint8_t* pSrcHeader, const uint8_t* pSrcBits,
                      const uint8_t* pDstHeader, uint8_t* pDstBits, const uint8_t* pLight);
// As the lit form; pixels of the key colour become index 0 and pass on no error.
bool Quantize24To8LitKeyed(const uint8_t* pSrcHeader, const uint8_t* pSrcBits,
                           const uint8_t* pDstHeader, uint8_t* pDstBits, const uint8_t* pLight,
                           uint8_t nKeyRed, uint8_t nKeyGreen, uint8_t nKeyBlue);
// One light for the whole picture; key pixels become index 0.
bool Quantize24To8ShadeKeyed(const uint8_t* pSrcHeader, const uint8_t* pSrcBits,
                             const uint8_t* pDstHeader, uint8_t* pDstBits, uint8_t nLight,
                             uint8_t nKeyRed, uint8_t nKeyGreen, uint8_t nKeyBlue);
// Every pixel of a 24-bit picture to its nearest program-palette entry (NearestPaletteIndex),
// without dithering, into an 8-bit picture of the same size. False, nothing written, for
// headers of other bit counts or sizes.
bool DIB24ToPalette8(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                     uint8_t* pDstBits);
// Copies the 8-bit rows; with a non-zero key, key bytes become 0 and 0 bytes become 10.
void DIB8CopyKeyed(const uint8_t* pHeader, const uint8_t* pSrcBits, uint8_t* pDstBits,
                   uint8_t nKey);
// Ordered dither of a 24-bit picture (rows padded to 4) placed at (x, y) of an 8-bit buffer
// (rows padded to 4), clipped to it.
void Dither24To8(const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int x, int y, uint8_t* pDst,
                 int nDstWidth, int nDstHeight);
// As Dither24To8 after nearest-neighbour scaling to nWidth × nHeight; unscaled when both sizes
// differ by at most 2.
void Dither24To8Scaled(const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int x, int y,
                       int nWidth, int nHeight, uint8_t* pDst, int nDstWidth, int nDstHeight);

// ---- Whole-picture conversions ----

// A new, locked 16-bit thumbnail nWidth wide (rounded up to a power of two) and as high as the
// source's aspect gives (16..1024). The source is 1, 4, 8 or 24 bits. False with a null handle
// for an empty source or width; a busy work buffer leaves the thumbnail black.
bool DIBToThumbnail(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, int nWidth,
                    DIBHandle& hOut, uint8_t*& pOutHeader, uint8_t*& pOutBits);
// A new, locked 8-bit picture in ProgramPalette indices (colour table zero), its width
// rounded up to a power of two.
bool DIBToPicture(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, DIBHandle& hOut,
                  uint8_t*& pOutHeader, uint8_t*& pOutBits);
// The source with its colours times fFactor, into an existing 8-bit picture.
bool DIBToPictureDim(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
                     uint8_t* pDstBits, float fFactor);
// The average colour, red | green << 8 | blue << 16; 8-bit pictures through their colour table
// or, with bProgramPalette, ProgramPalette. 0 for other depths and empty pictures.
uint32_t DIBToColor(const uint8_t* pHeader, const uint8_t* pBits, bool bProgramPalette);
// Packs 24-bit rows into 5-6-5 rows over the smaller width and height.
void DIB24To16Rows(const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, uint8_t* pDst,
                   int nDstWidth, int nDstHeight);

// ---- Per-pixel transforms ----

// Channels times fFactor, rounded, over the smaller width and height (source and destination
// may be the same). Above 1 a channel's excess over 255 raises the other two.
void Scale24(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, const uint8_t* pDstHeader,
             uint8_t* pDstBits, float fFactor);

// A rectangle in top-down picture coordinates, right and bottom excluded.
struct CPictureRect {
    int nLeft;
    int nTop;
    int nRight;
    int nBottom;
};
// Recolours the rectangle of an 8-bit ProgramPalette picture: each colour's brightness times
// fBrightness, tinted by the weights (0..255).
void DIB8AdjustColors(const uint8_t* pHeader, uint8_t* pBits, const CPictureRect& rect,
                      uint8_t nRedWeight, uint8_t nGreenWeight, uint8_t nBlueWeight,
                      float fBrightness);

enum class ColorFilterKind { Blur, Horizontal, Vertical, Sharpen, Edges, Identity };

// A 3 × 3 filter; the top row of weights applies to the stored row before the current one.
class ColorFilter {
public:
    explicit ColorFilter(ColorFilterKind kind);
    ColorFilter(const int (&weights)[9], int nDivisor);
    // Filters an 8-bit picture through its colour table and dithers the result back into its
    // pixels as ProgramPalette indices. False (picture unchanged) while the work buffer is busy.
    bool Apply8(const uint8_t* pHeader, uint8_t* pBits) const;

private:
    int m_weights[9];
    int m_nDivisor;
};

// nWidth becomes nNewWidth and nHeight keeps the aspect (truncated).
void SetWidthKeepAspect(int& nWidth, int& nHeight, int nNewWidth);
// Bit (nBit + nSize × nIndex) of the array, least significant bit of each byte first.
bool BitArrayTest(const uint8_t* pBits, unsigned nSize, unsigned nIndex, unsigned nBit);
// One bit per pixel, rows running on without breaks: 0 for pure cyan, 1 otherwise; pixel k
// goes into bit k mod 32 of word k div 32. nSkip bytes follow each row of the source.
void MakeTransparencyMask24(const uint8_t* pSrc, int nHeight, int nWidth, int nSkip,
                            uint32_t* pWords);
