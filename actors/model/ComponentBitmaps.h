#pragma once

// Component bitmaps: the small pictures with 4-bit masks that are stamped on an actor part's
// base image as decorations, and their ".VTG" files. A ".VTG" file is a bare zlib stream
// holding the "VTG " header and one or more embedded JPEG files, each followed by its mask as a
// ".BMP" file when the header's flag bit 0 is set. The files come from packages and peers, so
// the loader decodes from memory, bounds every length by the bytes left and names no file after
// anything the file says.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/content/Store.h"
#include "base/image/Dib.h"

// A ".VTG" file inflates to at most this many bytes; larger ones are refused.
inline constexpr size_t kVTGMaxInflated = 64'000'000;
// The header's image count is lowered to this (and to the caller's maximum).
inline constexpr int32_t kVTGMaxImages = 256;
inline constexpr size_t kVTGHeaderSize = 47;
inline constexpr uint32_t kVTGMasksFollow = 0x1;

// The seven header words the loader hands over without interpreting them: the word at offset 12
// and the six words from offset 20 on.
using VTGHeaderWords = std::array<uint32_t, 7>;

// Loads up to nMaxImages pictures (16 bits when nBits is 16, else 24) with their masks into
// pImages; a mask is the DIB block of the 4-bit ".BMP" (empty without masks). pnCount gets the
// number of pictures actually decoded, which may be below the header's count when one fails.
// Every output may be null. 0; E_INVALIDARG without a path; E_FAIL when the file cannot be read
// or inflated, has the wrong magic or holds a picture or mask that does not decode;
// E_ACCESSDENIED when the header or an embedded file is cut short. On a failure the pictures
// decoded before it stay in pImages.
int32_t LoadVTGFile(const char* pszPath, int nBits, int32_t nMaxImages,
                    std::vector<CComponentImage>* pImages, int32_t* pnCount,
                    VTGHeaderWords* pWords);
// The same for the file's bytes in memory (still compressed).
int32_t LoadVTGImage(std::span<const uint8_t> file, int nBits, int32_t nMaxImages,
                     std::vector<CComponentImage>* pImages, int32_t* pnCount,
                     VTGHeaderWords* pWords);
// The first picture at 16 bits with its mask, as the store container and the resource cache ask
// for it; false when there is none.
bool LoadVTGComponent(const char* pszPath, CComponentImage& image);

// At least five characters ending in ".VTG", in any case.
bool HasVTGExtension(const char* pszName);

// Eight decoration colours, each red | green << 8 | blue << 16.
using ComponentColours = std::array<uint32_t, 8>;

// Stamps a 16-bit component into a 16-bit destination at (x, y), both counted from the top left
// corner, pixel by pixel as the mask says (mask: a 4-bit DIB block at least the component's
// size; the left pixel of each byte in the high nibble). 1; 0 with nothing drawn when the
// component does not lie wholly inside the destination, when either picture is not 16-bit, or
// when the mask is not a sound 4-bit block covering the component. The header pointers are
// DIB blocks; each pixel pointer holds the rows its header describes.
int BlitComponentMasked(uint8_t* pDstBits, const uint8_t* pDstHeader, const uint8_t* pSrcBits,
                        const uint8_t* pSrcHeader, std::span<const uint8_t> mask, int32_t x,
                        int32_t y, const ComponentColours& colours);
