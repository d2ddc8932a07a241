#pragma once

// JPEG import and export: the program's 16- and 24-bit pictures (base/image/Dib.h) read from JPEG
// files and memory images and written as JPEG files and memory images, for thumbnails of
// imported pictures, textures, snapshots and pictures sent to peers. The codec itself is
// platform/image/JpegCodec.h.
//
// Failures answer null or 0 and are only traced ("E J2D16", "JpegImport <path>",
// "C ThingToJpeg"); nothing here shows a box or throws. A JPEG beyond the picture limit of
// base/image/Dib.h (kMaxImageSide on a side, kMaxImageBytes of 24-bit rows) is refused before its
// picture is allocated. Paths are Windows-style or host paths, as DIBLoad takes them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/image/Dib.h"

// ---- Writing ----

// The 24-bit work rows of 16-bit 5-6-5 pixels: row i of the result comes from pPixels +
// i × nRowStep (a negative step runs backwards); channels widen by shifts, low bits zero
// (0xFFFF gives 248, 252, 248). Empty when memory fails or a size is not positive.
std::vector<uint8_t> JpegWorkRows16(const uint8_t* pPixels, ptrdiff_t nRowStep, int nWidth,
                                    int nHeight);

// Pass a bottom-up picture with a positive row step to get an upright JPEG. Qualities are taken
// into 1..100. Non-zero on success.
int JpegEncode16(const uint8_t* pPixels, ptrdiff_t nRowStep, int nWidth, int nHeight,
                 const char* pszPath, int nQuality);
// Into pOut, which holds nSize bytes: pOut with nSize set to the written size, else null (a
// JPEG that does not fit included).
uint8_t* JpegEncode16ToBuffer(const uint8_t* pPixels, ptrdiff_t nRowStep, int nWidth, int nHeight,
                              uint8_t* pOut, size_t& nSize, int nQuality);
// pRows holds bottom-up 24-bit rows (rows padded to 4 bytes). Non-zero on success.
int JpegEncode24(const uint8_t* pRows, int nWidth, int nHeight, const char* pszPath, int nQuality);
// The same rows into pOut, which holds nSize bytes: non-zero with nSize set to the written size;
// 0 when the picture is beyond the limit or does not fit. JpegEncode24Bound is a size that
// always fits (0 when the codec cannot start).
int JpegEncode24ToBuffer(const uint8_t* pRows, int nWidth, int nHeight, uint8_t* pOut,
                         size_t& nSize, int nQuality);
size_t JpegEncode24Bound(int nWidth, int nHeight);

// ---- Reading ----

// Decodes a JPEG memory image or file into hDIB: an existing 16-bit DIB of the JPEG's size, or
// a new one when hDIB is null. False after "E J2D16" when the picture cannot be read, is beyond
// the picture limit or does not match the existing DIB (which is then left as it was); false
// without a trace when the codec cannot start or the JPEG's parameters cannot be read.
bool JpegToDIB16(std::span<const uint8_t> jpeg, DIBHandle& hDIB);
bool JpegToDIB16(const char* pszPath, DIBHandle& hDIB);
// A new 16-bit DIB of the file, or null.
DIBHandle JpegFileToDIB16(const char* pszPath);
// A new 24-bit DIB of the file, or null (also when the picture read itself fails).
DIBHandle JpegToDIB24(const char* pszPath);
DIBHandle JpegToDIB24(std::span<const uint8_t> jpeg);

// JpegImport's flag: a thumbnail (DIBToThumbnail) instead of the picture scaled to the limit.
inline constexpr uint32_t kJpegImportThumbnail = 0x2;

// A 16-bit picture of the file into hOut (left alone on failure); 1 on success, 0 on failure.
// With nLimit of at least 1: with kJpegImportThumbnail a thumbnail of width 2^(*pExponent + 5),
// the exponent lowered (and written back) while the picture is narrower than that, or of width
// nLimit without pExponent; else the larger side scaled to nLimit by nearest samples. A limit
// below 1 keeps the picture's own size. *pWidth and *pHeight get the new picture's size.
int JpegImport(const char* pszPath, int nLimit, DIBHandle& hOut, int* pWidth, int* pHeight,
               int* pExponent, uint32_t nFlags);

// ---- Scene items ----

// The 16-bit picture a scene item keeps: 5-6-5 pixels whose rows lie nRowStep bytes apart.
struct CItemPicture {
    const uint8_t* pPixels = nullptr;
    ptrdiff_t nRowStep = 0;
    int nWidth = 0;
    int nHeight = 0;
};

// A scene item (a thing or furniture) as the picture functions see it; the scene items of the
// later subsystems implement it.
class CPictureItem {
public:
    virtual ~CPictureItem() = default;
    // The item's file name, 1252, as its name slot holds it.
    virtual std::string ItemFileName() const = 0;
    virtual CItemPicture ItemPicture() const = 0;
};

// The upper-cased extension of the item's file name with its dot (at most 256 characters), or
// "" when the name has none.
std::string ItemFileExt(const CPictureItem& item);
// The host path of the item's file: its name under the folder of the items' files
// (ItemFolder of the spaces port). "" when the name is empty or leaves that folder.
std::string ItemFilePath(const CPictureItem& item);

// The item as a JPEG memory image into pOut, which holds nSize bytes; a negative quality takes
// Settings\XferQuality. With Settings\HiQThumbs on, an item whose own file is a JPEG (".JPG",
// ".JPE", ".JPEG") is that file re-coded 256 pixels wide; any other item is its 16-bit
// picture. pOut with nSize set to the written size, else null.
uint8_t* ThingToJpeg(const CPictureItem& item, uint8_t* pOut, size_t& nSize, int nQuality);

// The settings as JpegInit last read them.
int XferQuality();
bool HiQThumbs();

// Reads Settings\XferQuality (default "65") and Settings\HiQThumbs (default "1"): at start-up,
// and again by the owner of user profiles whenever a profile becomes active.
void JpegInit();

// ---- Power-of-two widths and bitmap export ----

// The quality of pictures re-coded by JpegToPowerOfTwo: the codec's usual default, fixed here
// so that the result does not change with the library.
inline constexpr int kJpegDefaultQuality = 75;
// The quality of DIBFileToJpeg.
inline constexpr int kBitmapJpegQuality = 90;

// For textures, whose width must be a power of two: a JPEG whose width already is one, up to
// 1024, is copied unchanged (the target overwritten); any other is scaled to the largest power
// of two not above its width (at least 32, at most 1024), its height scaled alike (at least 1),
// smoothed, and written at kJpegDefaultQuality. False when the source cannot be read, the
// result would be beyond the picture limit, or the target cannot be written.
bool JpegToPowerOfTwo(const char* pszSource, const char* pszTarget);
// The picture conversion's do-nothing step; always 0.
int JpegNoConversion(const char* pszSource, const char* pszTarget);
// A ".BMP" file as a JPEG file at kBitmapJpegQuality, through its 16-bit form. Non-zero on
// success.
int DIBFileToJpeg(const char* pszBitmap, const char* pszJpeg);

// ---- Pictures into the user's picture folder ----

// The agency's item type of pictures.
inline constexpr int kPictureItemType = 10;

// Stores a ".JPG" file (copied) or a ".BMP" file (as a JPEG) as <title>_<user>.JPG, where the
// user is UserProfileName(): in the spaces port's AgencyKeptFolder() with bUseKeptFolder, else
// in the agency's picture folder. In the user's name, "*", "\", "?", "|", "/" and control
// characters become "_", as does a leading "." of the name, so that the file stays in its
// folder. The name
// (without ".JPG") goes into pszName, cut to nNameSize, when given. An existing file is replaced
// only when the information dialog's question (string 572 with the name) is answered IDOK.
// Without bUseKeptFolder, success is announced with AgencyFilesChanged. Non-zero when stored; 0
// for any other extension, no folder, a refused replacement or a failed copy.
int ConvertJpgBmp(bool bUseKeptFolder, const char* pszSource, char* pszName, size_t nNameSize);

