#pragma once

// Device-independent bitmaps (DIBs): the image container the whole program passes around, and
// the 16-bit 5-6-5 pixel format of the renderer, thumbnails and textures.
//
// A DIB is one block holding, without gaps: the 40-byte information header (little-endian),
// the colour part (three u32 masks for 16 bits, else a colour table) and the pixel rows, each
// padded to 4 bytes and stored bottom-up. Functions that only read a header also take the
// older 12-byte form. Drawing and device bitmaps are in base/image/Dib_ui.h.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>

// The owner of a DIB block. Move-only; a default one is the null handle (no image).
class DIBHandle {
public:
    DIBHandle() = default;
    DIBHandle(std::nullptr_t) {}
    DIBHandle(DIBHandle&& other) noexcept;
    DIBHandle& operator=(DIBHandle&& other) noexcept;
    DIBHandle(const DIBHandle&) = delete;
    DIBHandle& operator=(const DIBHandle&) = delete;

    // A zeroed block of n bytes, or the null handle when memory fails.
    static DIBHandle Alloc(size_t nBytes);

    explicit operator bool() const { return m_pBlock != nullptr; }
    // The header pointer (the start of the block), null for the null handle. The block never
    // moves except through Resize, so the pointer stays valid until then; Unlock is a no-op
    // kept for the callers' lock/unlock pairs.
    uint8_t* Lock() const { return m_pBlock.get(); }
    void Unlock() const {}
    size_t Size() const { return m_nSize; }
    // Grows or shrinks the block, new bytes zeroed; false (block unchanged) when memory fails.
    bool Resize(size_t nBytes);

private:
    struct CFree {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, CFree> m_pBlock;
    size_t m_nSize = 0;
};

// Little-endian fields of headers and pixels.
namespace dib {
inline uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace dib

// Sizes and values of the headers.
inline constexpr uint32_t kDIBHeaderSize = 40;
inline constexpr uint32_t kDIBCoreHeaderSize = 12;  // the older form, read only
inline constexpr uint32_t kDIBFileHeaderSize = 14;
inline constexpr uint16_t kDIBFileType = 0x4D42;  // "BM"
inline constexpr uint32_t BI_RGB = 0;
inline constexpr uint32_t BI_RLE8 = 1;
inline constexpr uint32_t BI_RLE4 = 2;
inline constexpr uint32_t BI_BITFIELDS = 3;
inline constexpr uint32_t kMask565Red = 0xF800;
inline constexpr uint32_t kMask565Green = 0x07E0;
inline constexpr uint32_t kMask565Blue = 0x001F;

// Pictures from outside (BMP files, JPEG import) are refused beyond these: a side of more
// than kMaxImageSide pixels, or more than kMaxImageBytes of pixel rows.
inline constexpr int32_t kMaxImageSide = 16384;
inline constexpr uint64_t kMaxImageBytes = uint64_t(256) << 20;

// The 40-byte information header, read and written field by field.
struct CDIBInfoHeader {
    uint32_t biSize = kDIBHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    static CDIBInfoHeader Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

// Row length in bytes: ((width × bits + 31) div 32) × 4.
uint64_t DIBRowBytes(int64_t nWidth, int nBits);

// 8-bit channels packed 5-6-5 by dropping the low bits (no rounding), and back with the low
// bits zero.
inline uint16_t Pack565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
inline uint8_t Red565(uint16_t w) { return uint8_t((w >> 11) << 3); }
inline uint8_t Green565(uint16_t w) { return uint8_t(((w >> 5) & 0x3F) << 2); }
inline uint8_t Blue565(uint16_t w) { return uint8_t((w & 0x1F) << 3); }

// A 24-bit pixel is stored blue, green, red.
inline void Put24(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// Bit counts are normalised (up to 1, 4, 8, 16, 24; above 24 gives 4); 16 bits get the three
// 5-6-5 masks; the block is zeroed (colour tables all black). Null when memory fails or a side
// is negative.
DIBHandle DIBCreate(int32_t nWidth, int32_t nHeight, int nBits);
// Releases the block; the null handle is ignored.
void DIBFree(DIBHandle& hDIB);

// Header pointers point at a locked block (40- or 12-byte header).
int32_t DIBWidth(const uint8_t* pHeader);
int32_t DIBHeight(const uint8_t* pHeader);
int DIBBitCount(const uint8_t* pHeader);
uint32_t DIBNumColors(const uint8_t* pHeader);
uint32_t DIBPaletteSize(const uint8_t* pHeader);
uint8_t* DIBBits(uint8_t* pHeader);
const uint8_t* DIBBits(const uint8_t* pHeader);
// Whether the block holds all that its header says: header, colour part and uncompressed rows
// of a non-negative width and height.
bool DIBHolds(const DIBHandle& hDIB);

// Reads a ".BMP" file from an open stream, from its position on entry (where the pixel offset
// counts from; the start for a file just opened).
// Null for anything that is not a sound uncompressed (or bit-field) bottom-up picture within
// the limits above: the file never decides how much is allocated beyond what it holds.
DIBHandle DIBReadFile(std::istream& file);
// Opens the path (Windows-style or host), reads it, closes it. With bShowWaitCursor the
// busy-cursor hook shows the wait cursor meanwhile.
DIBHandle DIBLoad(const char* pszPath, bool bShowWaitCursor);
// Writes a ".BMP" file; non-zero on success. A DIB without a 40-byte header, or whose block is
// shorter than its layout, is refused before the file is touched.
int DIBSave(const DIBHandle& hDIB, const char* pszPath);

// What DIBLoadLocked hands back besides the header.
struct CDIBLocked {
    uint8_t* pBits = nullptr;
    uint32_t nRowBytes = 0;
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    int nBits = 0;
};
// Loads with the wait cursor and answers the header; on failure "Couldn't load DIB <path>" is
// reported (an OK box, so the caller gets null and nothing raises).
uint8_t* DIBLoadLocked(const char* pszPath, DIBHandle& hDIB, CDIBLocked& out);

// Pixel buffers. Positions count from the buffer's first stored row (the bottom of the
// picture) and its left column. Row lengths follow from the width as each copy says. None of
// them allocates.

// One byte value along a line; each end coordinate is first moved to the nearest edge. The
// points are the line stepper's, the end point excluded.
void DrawLine8(uint8_t* pBuf, int nWidth, int nHeight, int nRowBytes, int x1, int y1, int x2,
               int y2, uint8_t nValue);

// 16-bit pixels, rows of width × 2 bytes; clipped to both buffers.
void DIBCopyRect16(uint8_t* pDst, int nDstWidth, int nDstHeight, int nDstX, int nDstY,
                   const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                   int nWidth, int nHeight);
// 16-bit pixels, rows padded to 4 bytes; clipped to both buffers.
void DIBCopyRect16Padded(uint8_t* pDst, int nDstWidth, int nDstHeight, int nDstX, int nDstY,
                         const uint8_t* pSrc, int nSrcWidth, int nSrcHeight, int nSrcX, int nSrcY,
                         int nWidth, int nHeight);
// 24-bit pixels counted in pairs (6 bytes each); a row of n pairs is the 24-bit row of 2n
// pixels. Clipped to both buffers.
void DIBCopyRect24(uint8_t* pDst, int nDstPairs, int nDstHeight, int nDstX, int nDstY,
                   const uint8_t* pSrc, int nSrcPairs, int nSrcHeight, int nSrcX, int nSrcY,
                   int nPairs, int nHeight);

// A rectangle of a 24-bit buffer (rows padded to 4 bytes).
struct CDIBRect24 {
    int nBufWidth;
    int nBufHeight;
    int x;
    int y;
    int cx;
    int cy;
};
// Nearest-neighbour scaling in 14.18 fixed point (equal sizes copy unscaled). A rectangle that
// is empty or not wholly inside its buffer copies nothing.
void DIBScaleCopy24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                    const CDIBRect24& src);
// Each destination pixel is the average of 4 × 4 samples.
void DIBStretchCopySmooth24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                            const CDIBRect24& src);
// As the smooth copy, but a pixel any of whose samples is the key colour becomes the key colour.
void DIBStretchCopy24(uint8_t* pDst, const CDIBRect24& dst, const uint8_t* pSrc,
                      const CDIBRect24& src, uint8_t nKeyRed, uint8_t nKeyGreen, uint8_t nKeyBlue);
