/*
 * Decodes JPEG files or memory images into 16-bit or 24-bit DIBs and encodes pixel rows back to
 * JPEG. Decoding first opens the codec and reads its parameters, so that the size can be checked
 * before pixel memory is taken. The pixels then go into 24-bit work rows, into a per-thread 32-bit
 * buffer that is packed to 5-6-5, or straight into a 24-bit DIB. Encoding from 16-bit pixels first
 * expands them to padded 24-bit rows. Import, item recoding and the file conversions are built on
 * these two paths. JpegInit loads the two process-wide settings that ThingToJpeg consults.
 */
#include "base/image/Jpeg.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "base/program/AppHooks.h"
#include "base/image/DibTools.h"
#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/image/ImageConv.h"
#include "base/image/Pack565.h"
#include "base/errors/LogFile.h"
#include "base/ports/SpacesPort.h"
#include "platform/image/JpegCodec.h"
#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace {

using platform::CJpegCodec;
using platform::EJpegDirection;

constexpr char kDecodeTrace[] = "E J2D16\n";
constexpr int kThingJpegWidth = 256;
// Caps the extension ItemFileExt returns, its dot included.
constexpr size_t kMaxItemFileExt = 256;

// Both settings are atomic because they are shared by the whole process; these defaults hold until
// JpegInit stores the configured values.
std::atomic<int> g_nXferQuality{65};
std::atomic<bool> g_bHiQThumbs{true};

// The work buffer is on the heap (a picture is far larger than a stack should hold) and left
// uninitialised: the codec or the packing writes every pixel, and row padding is never read.
using CWorkRows = std::unique_ptr<uint8_t[]>;
// Answers null instead of throwing when memory fails, so callers must test the result.
CWorkRows AllocWorkRows(uint64_t nBytes) { return CWorkRows(new (std::nothrow) uint8_t[nBytes]); }

// Counts the row padding: a picture 5 pixels wide and 3 high has 15 pixel bytes per row, padded to
// 16, so 48 bytes.
uint64_t WorkBytes(int nWidth, int nHeight) { return DIBRowBytes(nWidth, 24) * uint64_t(nHeight); }

// The sides are tested before the product, so the row size is only computed for positive, bounded
// widths. Passing it also guarantees a non-zero height and width for the aspect divisions done
// later.
bool WithinPictureLimit(int nWidth, int nHeight, int nBits) {
    return nWidth >= 1 && nHeight >= 1 && nWidth <= kMaxImageSide && nHeight <= kMaxImageSide &&
           DIBRowBytes(nWidth, nBits) * uint64_t(nHeight) <= kMaxImageBytes;
}

// What a conversion reads: a memory image, or a file when pszPath is set.
struct CJpegSource {
    // Read only when pszPath is null.
    std::span<const uint8_t> image;
    const char* pszPath = nullptr;
};

// Starts the codec and reads the JPEG's parameters.
bool OpenJpeg(CJpegCodec& codec, const CJpegSource& source) {
    // The direction has to be set before any parameters can be read.
    if (!codec.Init(EJpegDirection::Read)) return false;
    if (!source.pszPath) return codec.ReadParams(source.image);
    return codec.ReadFileParams(platform::HostPath(source.pszPath).string());
}

// A decoded picture in 24-bit work rows.
struct CWorkPicture {
    // Null unless ReadWork succeeded; the sizes alone do not show that there are pixels.
    CWorkRows rows;
    int nWidth = 0;
    int nHeight = 0;
};

// The codec with the parameters read, checked against the picture limit (pszTrace, when set,
// is written for a picture beyond it).
bool OpenWithinLimit(CJpegCodec& codec, const CJpegSource& source, const char* pszTrace) {
    // A JPEG that cannot be opened fails here without a trace; pszTrace is for the size limit
    // alone.
    if (!OpenJpeg(codec, source)) return false;
    if (WithinPictureLimit(codec.Width(), codec.Height(), 24)) return true;
    if (pszTrace) DebugLogText(pszTrace);
    return false;
}

// Reads the whole picture of an open codec into work rows; pszTrace, when set, is written when
// that fails.
bool ReadWork(CJpegCodec& codec, CWorkPicture& work, const char* pszTrace) {
    // The codec must already be open with its size checked against the limit, because the
    // allocation below relies on that size.
    work.nWidth = codec.Width();
    work.nHeight = codec.Height();
    work.rows = AllocWorkRows(WorkBytes(work.nWidth, work.nHeight));
    if (work.rows && codec.ReadPicture(work.rows.get())) return true;
    // Rows from a failed read may be partly uninitialised, so they are dropped rather than handed
    // on.
    work.rows.reset();
    if (pszTrace) DebugLogText(pszTrace);
    return false;
}

// The codec lives only for this call; the decoded rows belong to work and outlast it.
bool DecodeToWork(const CJpegSource& source, CWorkPicture& work, const char* pszTrace) {
    CJpegCodec codec;
    return OpenWithinLimit(codec, source, pszTrace) && ReadWork(codec, work, pszTrace);
}

bool IsDIB16Of(const DIBHandle& hDIB, int nWidth, int nHeight) {
    const uint8_t* p = hDIB.Lock();
    // DIBHolds comes first, so the header fields are read only once the block is known to hold a
    // picture.
    return DIBHolds(hDIB) && DIBBitCount(p) == 16 && DIBWidth(p) == nWidth &&
           DIBHeight(p) == nHeight;
}

// The source rows are packed tightly at 4 bytes per pixel while the target rows are padded: at
// width 3 a source row takes 12 bytes and a target row 8 (6 used).
void Pack32To565(const uint8_t* pPixels, int nWidth, int nHeight, uint8_t* pDst) {
    const uint64_t nDstRow = DIBRowBytes(nWidth, 16);
    for (int y = 0; y < nHeight; ++y)
        Pack32To565Row(pPixels + size_t(y) * size_t(nWidth) * 4, pDst + uint64_t(y) * nDstRow,
                       nWidth);
}

// The decoded pixels of the last pictures, kept per thread so that a stream of pictures (the
// webcam's) costs no fresh pages each time; a picture above this size gives its buffer back.
constexpr size_t kKeptDecodeBytes = size_t(4) << 20;

// An empty hDIB receives a new picture; a filled one must already be 16-bit and of the JPEG's
// exact size, and its pixels are overwritten in place. On failure hDIB and its pixels stay as they
// were, since nothing is packed before the read has succeeded.
bool DecodeToDIB16(const CJpegSource& source, DIBHandle& hDIB) {
    CJpegCodec codec;
    if (!OpenWithinLimit(codec, source, kDecodeTrace)) return false;
    int nWidth = codec.Width(), nHeight = codec.Height();
    // Checked before the picture is read: a wrong handle costs no decoding.
    if (hDIB && !IsDIB16Of(hDIB, nWidth, nHeight)) {
        DebugLogText(kDecodeTrace);
        return false;
    }
    // One buffer per thread, so concurrent decodes need no lock.
    thread_local std::vector<uint8_t> pixels;
    const size_t nPixelBytes = size_t(nWidth) * size_t(nHeight) * 4;
    try {
        // Only grows here: a smaller picture uses the front of the buffer, so nPixelBytes and not
        // pixels.size() is the extent of the current picture.
        if (pixels.size() < nPixelBytes) pixels.resize(nPixelBytes);
    } catch (const std::bad_alloc&) {
        DebugLogText(kDecodeTrace);
        return false;
    }
    // The result is kept rather than acted on at once, so that the buffer size check below runs
    // for failed reads too.
    const bool bRead = codec.ReadPicture32(pixels.data());
    DIBHandle hNew;
    // Created after the read, so a damaged JPEG costs no DIB.
    if (bRead && !hDIB) hNew = DIBCreate(nWidth, nHeight, 16);
    if (bRead && (hDIB || hNew)) {
        DIBHandle& hTarget = hDIB ? hDIB : hNew;
        Pack32To565(pixels.data(), nWidth, nHeight, DIBBits(hTarget.Lock()));
    }
    if (pixels.size() > kKeptDecodeBytes) pixels = {};
    if (!bRead) {
        DebugLogText(kDecodeTrace);
        return false;
    }
    // The picture was read but no DIB could be created; this path writes no trace.
    if (!hDIB && !hNew) return false;
    if (hNew) hDIB = std::move(hNew);
    return true;
}

// A 40-byte header for 24-bit work rows, so that the DIB conversions can read them.
std::array<uint8_t, kDIBHeaderSize> WorkHeader(int nWidth, int nHeight) {
    // A positive height in a DIB header means bottom-up rows, which is how the conversions take
    // the work rows.
    CDIBInfoHeader info;
    info.biWidth = nWidth;
    info.biHeight = nHeight;
    info.biBitCount = 24;
    info.biSizeImage = uint32_t(WorkBytes(nWidth, nHeight));
    std::array<uint8_t, kDIBHeaderSize> header{};
    info.Write(header.data());
    return header;
}

// The thumbnail width 2^(exponent + 5), the exponent lowered while the picture is narrower;
// 0 (no thumbnail) for an exponent below -5.
int LowerThumbExponent(int& nExponent, int nPictureWidth) {
    // Also keeps the shift count below from becoming negative, which would be undefined.
    if (nExponent < -5) return 0;
    // 2^30 is wider than any picture, so a larger exponent comes down to the same.
    nExponent = std::min(nExponent, 25);
    while (nExponent > -5 && (1 << (nExponent + 5)) > nPictureWidth) --nExponent;
    // With exponent 4 and a picture 300 wide, 512 is too wide, so the exponent drops to 3 and the
    // width is 256. The caller sees the lowered exponent through the reference. The loop stops at
    // -5, which gives width 1.
    return 1 << (nExponent + 5);
}

// With pExponent set, the exponent alone decides the width and nLimit is ignored; *pExponent may
// be lowered even if no thumbnail results. Otherwise DIBToThumbnail rounds nLimit up to a power of
// two, so 100 gives 128. A width of 0 makes it fail, which returns a null handle.
DIBHandle ImportThumbnail(const CWorkPicture& work, int nLimit, int* pExponent) {
    int nWidth = pExponent ? LowerThumbExponent(*pExponent, work.nWidth) : nLimit;
    std::array<uint8_t, kDIBHeaderSize> header = WorkHeader(work.nWidth, work.nHeight);
    DIBHandle hThumb;
    uint8_t *pHeader = nullptr, *pBits = nullptr;
    if (!DIBToThumbnail(header.data(), work.rows.get(), nWidth, hThumb, pHeader, pBits))
        return nullptr;
    return hThumb;
}

// The larger side scaled to the limit, each target pixel the source pixel at (x × s, y × s).
DIBHandle ImportScaled(const CWorkPicture& work, int nLimit) {
    // A limit below 1 keeps the source size with a step of 1. A 600 × 800 picture with limit 200
    // becomes 150 × 200 with step 4, so target column 149 reads source column 596. A limit above
    // the larger side enlarges: the step falls below 1 and source pixels repeat.
    int nSrcWidth = work.nWidth, nSrcHeight = work.nHeight;
    int nWidth = nSrcWidth, nHeight = nSrcHeight;
    double fStep = 1.0;
    if (nLimit >= 1) {
        if (nSrcHeight >= nSrcWidth) {
            nHeight = nLimit;
            // Multiplied in 64 bits, since limit times width could overflow an int.
            nWidth = int(int64_t(nLimit) * nSrcWidth / nSrcHeight);
        } else {
            nWidth = nLimit;
            // For 800 × 400 and limit 200 the ratio is 2, giving a height of 100.
            nHeight = int(std::trunc(nLimit / (double(nSrcWidth) / double(nSrcHeight))));
        }
        // A very long picture keeps one row or column rather than becoming empty.
        nWidth = std::max(nWidth, 1);
        nHeight = std::max(nHeight, 1);
        // One step taken from the larger side serves both axes, so the aspect is kept apart from
        // truncation.
        fStep = double(std::max(nSrcWidth, nSrcHeight)) / nLimit;
    }
    // Needed although the source passed the limit already: nLimit comes from the caller and can
    // enlarge the picture.
    if (!WithinPictureLimit(nWidth, nHeight, 16)) return nullptr;
    DIBHandle hOut = DIBCreate(nWidth, nHeight, 16);
    if (!hOut) return nullptr;
    uint8_t* pOut = DIBBits(hOut.Lock());
    uint64_t nSrcRow = DIBRowBytes(nSrcWidth, 24), nDstRow = DIBRowBytes(nWidth, 16);
    // The source column of each target column is worked out once and reused for every row. The
    // allocation may throw, which JpegImport catches.
    std::vector<int> columns(static_cast<size_t>(nWidth));
    // The minimum keeps a product that rounds up from pointing past the last source pixel.
    for (int x = 0; x < nWidth; ++x) columns[x] = std::min(int(x * fStep), nSrcWidth - 1);
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = work.rows.get() + nSrcRow * std::min(int(y * fStep), nSrcHeight - 1);
        uint8_t* pRow = pOut + nDstRow * y;
        for (int x = 0; x < nWidth; ++x) {
            const uint8_t* px = pIn + 3 * columns[x];
            // Work pixels are stored blue, green, red, so the indices run backwards to pass red
            // first.
            dib::Put16(pRow + 2 * x, Pack565(px[2], px[1], px[0]));
        }
    }
    return hOut;
}

// Expects the upper-cased extension with its dot, as ItemFileExt returns it.
bool IsJpegExt(const std::string& strExt) {
    return strExt == ".JPG" || strExt == ".JPE" || strExt == ".JPEG";
}

// The item's own JPEG file, 256 pixels wide with its aspect kept, into pOut.
uint8_t* RecodeItemFile(const CPictureItem& item, uint8_t* pOut, size_t& nSize, int nQuality) {
    // Returns pOut on success and null on any failure, none of which is traced here.
    std::string strPath = ItemFilePath(item);
    if (strPath.empty()) return nullptr;
    CWorkPicture src;
    if (!DecodeToWork({{}, strPath.c_str()}, src, nullptr)) return nullptr;
    // A source of 1024 × 512 gives 256 × 128. Sources narrower than 256 are enlarged.
    int nHeight = int(std::trunc(kThingJpegWidth / (double(src.nWidth) / double(src.nHeight))));
    nHeight = std::max(nHeight, 1);
    // A tall narrow picture would grow beyond what any picture may be.
    if (!WithinPictureLimit(kThingJpegWidth, nHeight, 24)) return nullptr;
    CWorkRows dst = AllocWorkRows(WorkBytes(kThingJpegWidth, nHeight));
    if (!dst) return nullptr;
    // Both areas cover their whole pictures, so this is a plain resize.
    DIBStretchCopySmooth24(dst.get(), {kThingJpegWidth, nHeight, 0, 0, kThingJpegWidth, nHeight},
                           src.rows.get(),
                           {src.nWidth, src.nHeight, 0, 0, src.nWidth, src.nHeight});
    CJpegCodec codec;
    if (!codec.Init(EJpegDirection::Write) ||
        !codec.WriteBuffer(dst.get(), kThingJpegWidth, nHeight, nQuality, pOut, nSize))
        return nullptr;
    return pOut;
}

// The texture width for a picture of nWidth pixels: the largest power of two not above it,
// within 32..1024.
int PowerOfTwoWidth(int nWidth) {
    // A width of 700 gives 512, 20 gives 32 and 5000 gives 1024.
    int nNew = 32;
    while (nNew < 1024 && nNew * 2 <= nWidth) nNew *= 2;
    return nNew;
}

// Characters the user's name may not bring into a file name.
std::string PictureFileName(const std::string& strTitle, const std::string& strUser) {
    // The underscore is added even to an empty title, so the first character tested below exists.
    // Title "cat" and user "a/b" give "cat_a_b".
    std::string strName = strTitle + "_";
    for (char ch : strUser) {
        auto c = static_cast<unsigned char>(ch);
        bool bBad = c < 0x20 || c == 0x7F || ch == '*' || ch == '\\' || ch == '?' || ch == '|' ||
                    ch == '/';
        strName += bBad ? '_' : ch;
    }
    // Keeps the name from starting with a dot: the title "..x" becomes "_.x" before its suffix.
    if (strName[0] == '.') strName[0] = '_';
    return strName;
}

// The file name of a Windows-style or host path, split into its title and upper-cased
// extension (with its dot).
void SplitFileName(const std::string& strPath, std::string& strTitle, std::string& strExt) {
    // Splits at the last dot after the last separator of either kind: "C:\\pics\\a.b.jpg" gives
    // the title "a.b" and the extension ".JPG".
    size_t nSlash = strPath.find_last_of("\\/");
    std::string strFile = nSlash == std::string::npos ? strPath : strPath.substr(nSlash + 1);
    size_t nDot = strFile.rfind('.');
    // Without a dot nDot is npos, and the whole file name becomes the title.
    strTitle = strFile.substr(0, nDot);
    strExt = nDot == std::string::npos ? std::string() : strFile.substr(nDot);
    // The cast matters: toupper is undefined for the negative values a plain char can hold.
    for (char& ch : strExt) ch = char(std::toupper(static_cast<unsigned char>(ch)));
}

// n & (n - 1) clears the lowest set bit, so only a single-bit number leaves 0: 256 & 255 is 0,
// while 300 & 299 is 296. Zero would pass that test, hence the lower bound.
bool IsPowerOfTwoUpTo1024(int n) { return n >= 1 && n <= 1024 && (n & (n - 1)) == 0; }

}  // namespace

// Expands 5-6-5 rows into padded 24-bit rows for the encoder, in the order in which they are
// walked. nRowStep is in bytes and signed: a negative step starts at pPixels and moves to lower
// addresses. An empty vector means refused input or no memory.
std::vector<uint8_t> JpegWorkRows16(const uint8_t* pPixels, ptrdiff_t nRowStep, int nWidth,
                                    int nHeight) {
    std::vector<uint8_t> rows;
    if (!pPixels || nWidth < 1 || nHeight < 1 || !WithinPictureLimit(nWidth, nHeight, 24))
        return rows;
    uint64_t nRow = DIBRowBytes(nWidth, 24);
    try {
        rows.resize(nRow * nHeight);
    } catch (const std::bad_alloc&) {
        return rows;
    }
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = pPixels + nRowStep * y;
        uint8_t* pOut = rows.data() + nRow * y;
        for (int x = 0; x < nWidth; ++x) {
            uint16_t w = dib::Get16(pIn + 2 * x);
            // Put24 is given red, green, blue and writes one 3-byte pixel; the padding after the
            // last pixel keeps the zeros from resize.
            Put24(pOut + 3 * x, Red565(w), Green565(w), Blue565(w));
        }
    }
    return rows;
}

int JpegEncode16(const uint8_t* pPixels, ptrdiff_t nRowStep, int nWidth, int nHeight,
                 const char* pszPath, int nQuality) {
    std::vector<uint8_t> rows = JpegWorkRows16(pPixels, nRowStep, nWidth, nHeight);
    // Empty can only mean failure, because an accepted picture has at least one pixel. A null
    // pszPath is left to JpegEncode24.
    if (rows.empty()) return 0;
    return JpegEncode24(rows.data(), nWidth, nHeight, pszPath, nQuality);
}

// The returned pOut doubles as the success flag; null means that the rows could not be made or the
// codec failed.
uint8_t* JpegEncode16ToBuffer(const uint8_t* pPixels, ptrdiff_t nRowStep, int nWidth, int nHeight,
                              uint8_t* pOut, size_t& nSize, int nQuality) {
    std::vector<uint8_t> rows = JpegWorkRows16(pPixels, nRowStep, nWidth, nHeight);
    if (rows.empty()) return nullptr;
    CJpegCodec codec;
    if (!codec.Init(EJpegDirection::Write) ||
        !codec.WriteBuffer(rows.data(), nWidth, nHeight, nQuality, pOut, nSize))
        return nullptr;
    return pOut;
}

// pRows must hold nHeight rows in the padded layout of DIBRowBytes(nWidth, 24). Answers 1 when the
// file was written, else 0.
int JpegEncode24(const uint8_t* pRows, int nWidth, int nHeight, const char* pszPath, int nQuality) {
    if (!pRows || !pszPath || !WithinPictureLimit(nWidth, nHeight, 24)) return 0;
    CJpegCodec codec;
    return codec.Init(EJpegDirection::Write) &&
           codec.WriteFile(pRows, nWidth, nHeight, nQuality, platform::HostPath(pszPath).string());
}

// Takes the same row layout as JpegEncode24, but answers 1 or 0 where JpegEncode16ToBuffer answers
// a pointer.
int JpegEncode24ToBuffer(const uint8_t* pRows, int nWidth, int nHeight, uint8_t* pOut,
                         size_t& nSize, int nQuality) {
    if (!pRows || !pOut || !WithinPictureLimit(nWidth, nHeight, 24)) return 0;
    CJpegCodec codec;
    return codec.Init(EJpegDirection::Write) &&
           codec.WriteBuffer(pRows, nWidth, nHeight, nQuality, pOut, nSize);
}

// Uses the same limit test as the encoders, so 0 marks a size they would refuse anyway.
size_t JpegEncode24Bound(int nWidth, int nHeight) {
    return WithinPictureLimit(nWidth, nHeight, 24) ? platform::JpegWorstSize(nWidth, nHeight) : 0;
}

bool JpegToDIB16(std::span<const uint8_t> jpeg, DIBHandle& hDIB) {
    return DecodeToDIB16({jpeg, nullptr}, hDIB);
}

// A null path has to be stopped here: DecodeToDIB16 would take it to mean a memory image.
bool JpegToDIB16(const char* pszPath, DIBHandle& hDIB) {
    return pszPath && DecodeToDIB16({{}, pszPath}, hDIB);
}

DIBHandle JpegFileToDIB16(const char* pszPath) {
    DIBHandle hDIB;
    // The result can be ignored, because hDIB stays empty when decoding fails.
    JpegToDIB16(pszPath, hDIB);
    return hDIB;
}

namespace {

// Needs no work rows, since the DIB itself is the decode target. Failures return null without a
// trace.
DIBHandle DecodeToDIB24(const CJpegSource& source) {
    CJpegCodec codec;
    if (!OpenWithinLimit(codec, source, nullptr)) return nullptr;
    DIBHandle hDIB = DIBCreate(codec.Width(), codec.Height(), 24);
    if (!hDIB) return nullptr;
    // Direct decoding works only while the codec and the DIB agree on the padded row length;
    // otherwise rows would be skewed or run past the block.
    assert(DIBRowBytes(codec.Width(), 24) == platform::JpegRowBytes(codec.Width()));
    // The codec writes straight into the DIB's rows; a failed read gives no picture at all.
    if (!codec.ReadPicture(DIBBits(hDIB.Lock()))) return nullptr;
    return hDIB;
}

}  // namespace

DIBHandle JpegToDIB24(const char* pszPath) {
    return pszPath ? DecodeToDIB24({{}, pszPath}) : nullptr;
}

DIBHandle JpegToDIB24(std::span<const uint8_t> jpeg) { return DecodeToDIB24({jpeg, nullptr}); }

// Returns 1 on success. hOut, *pWidth and *pHeight are set only then, whereas *pExponent may
// already have been lowered by a failed thumbnail.
int JpegImport(const char* pszPath, int nLimit, DIBHandle& hOut, int* pWidth, int* pHeight,
               int* pExponent, uint32_t nFlags) {
    if (!pszPath) return 0;
    try {
        CWorkPicture work;
        if (!DecodeToWork({{}, pszPath}, work, kDecodeTrace)) return 0;
        // The thumbnail path needs both the flag and a limit of at least 1. With a limit below 1
        // the flag has no effect and ImportScaled keeps the full size.
        DIBHandle hNew = nLimit >= 1 && (nFlags & kJpegImportThumbnail)
                             ? ImportThumbnail(work, nLimit, pExponent)
                             : ImportScaled(work, nLimit);
        if (!hNew) return 0;
        // The sizes are read before the handle is moved into hOut.
        if (pWidth) *pWidth = DIBWidth(hNew.Lock());
        if (pHeight) *pHeight = DIBHeight(hNew.Lock());
        hOut = std::move(hNew);
        return 1;
    } catch (const std::exception&) {
        DebugLogF("JpegImport %s\n", pszPath);
        return 0;
    }
}

// The result is empty when the last dot belongs to a folder, as in "a.b/c", or when there is no
// dot.
std::string ItemFileExt(const CPictureItem& item) {
    std::string strName = item.ItemFileName();
    size_t nDot = strName.rfind('.');
    size_t nSeparator = strName.find_last_of("\\/");
    if (nDot == std::string::npos || (nSeparator != std::string::npos && nSeparator > nDot))
        return {};
    std::string strExt = strName.substr(nDot, kMaxItemFileExt);
    for (char& ch : strExt) ch = char(platform::AnsiUpper(uint8_t(ch)));
    return strExt;
}

// Returns an empty string for a refused name, which RecodeItemFile treats as failure.
std::string ItemFilePath(const CPictureItem& item) {
    // Names of things may come from peers: a name that climbs out of the folder is refused.
    std::optional<std::filesystem::path> path =
        platform::ResolveUnder(SpacesPort()->ItemFolder(), item.ItemFileName());
    return path ? path->string() : std::string();
}

// Returns pOut when the JPEG was written, else null; exceptions from the item or from memory end
// here and do not reach the caller.
uint8_t* ThingToJpeg(const CPictureItem& item, uint8_t* pOut, size_t& nSize, int nQuality) {
    try {
        // A negative quality asks for the configured transfer quality.
        if (nQuality < 0) nQuality = XferQuality();
        // Once a JPEG item takes this path its result is final: a failed recode returns null and
        // does not fall back to the item's picture.
        if (HiQThumbs() && IsJpegExt(ItemFileExt(item)))
            return RecodeItemFile(item, pOut, nSize, nQuality);
        // The pixels go to the 16-bit encoder, so ItemPicture has to supply 5-6-5 rows with their
        // signed step.
        CItemPicture picture = item.ItemPicture();
        return JpegEncode16ToBuffer(picture.pPixels, picture.nRowStep, picture.nWidth,
                                    picture.nHeight, pOut, nSize, nQuality);
    } catch (const std::exception&) {
        DebugLogText("C ThingToJpeg\n");
        return nullptr;
    }
}

int XferQuality() { return g_nXferQuality.load(); }

bool HiQThumbs() { return g_bHiQThumbs.load(); }

// Text that is not a number reads as 0, which for HiQThumbs means off.
void JpegInit() {
    g_nXferQuality = std::atoi(SettingsRead("Settings", "XferQuality", "65").c_str());
    g_bHiQThumbs = std::atoi(SettingsRead("Settings", "HiQThumbs", "1").c_str()) != 0;
}

// Opens with OpenJpeg rather than OpenWithinLimit, since the copy path needs only the width; the
// size limit is checked further down, before any pixels are read.
bool JpegToPowerOfTwo(const char* pszSource, const char* pszTarget) {
    if (!pszSource || !pszTarget) return false;
    CJpegCodec codec;
    if (!OpenJpeg(codec, {{}, pszSource})) return false;
    int nWidth = codec.Width(), nHeight = codec.Height();
    // Only the width has to be a power of two. Such a file is copied byte for byte, so it loses no
    // quality by being encoded again.
    if (IsPowerOfTwoUpTo1024(nWidth)) {
        std::error_code ec;
        std::filesystem::copy_file(platform::HostPath(pszSource), platform::HostPath(pszTarget),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        return !ec;
    }
    int nNewWidth = PowerOfTwoWidth(nWidth);
    // A 700 × 350 picture gets width 512 and height 512 / 2 = 256.
    double fHeight = std::trunc(nNewWidth / (double(nWidth) / double(nHeight)));
    // A picture far wider than high would otherwise get no rows at all.
    int nNewHeight = int(std::clamp(fHeight, 1.0, double(kMaxImageSide) + 1));
    // The clamp lets an excessive height through as one above the maximum side: small enough for
    // an int, yet still refused here before decoding.
    if (!WithinPictureLimit(nNewWidth, nNewHeight, 24)) return false;
    CWorkPicture src;
    // The source limit must be tested before ReadWork, which allocates from the codec's sizes
    // without checking them.
    if (!WithinPictureLimit(nWidth, nHeight, 24) || !ReadWork(codec, src, nullptr)) return false;
    // Frees the codec before the second picture is allocated; its sizes are already in nWidth and
    // nHeight.
    codec.Free();
    DIBHandle hDst = DIBCreate(nNewWidth, nNewHeight, 24);
    if (!hDst) return false;
    uint8_t* pDst = DIBBits(hDst.Lock());
    DIBStretchCopySmooth24(pDst, {nNewWidth, nNewHeight, 0, 0, nNewWidth, nNewHeight},
                           src.rows.get(), {nWidth, nHeight, 0, 0, nWidth, nHeight});
    // The source rows are no longer needed, so they are released before the encoder starts.
    src.rows.reset();
    return JpegEncode24(pDst, nNewWidth, nNewHeight, pszTarget, kJpegDefaultQuality) != 0;
}

int JpegNoConversion(const char*, const char*) { return 0; }

int DIBFileToJpeg(const char* pszBitmap, const char* pszJpeg) {
    if (!pszBitmap || !pszJpeg) return 0;
    DIBHandle hDIB = DIBLoad(pszBitmap, false);
    if (!hDIB) return 0;
    // JpegEncode16 reads 16-bit pixels, so any other depth is converted first.
    if (DIBBitCount(hDIB.Lock()) != 16) {
        DIBHandle h16 = DIBTo16(hDIB);
        // The loaded picture is released on both outcomes, before the conversion's result is
        // tested.
        DIBFree(hDIB);
        if (!h16) return 0;
        hDIB = std::move(h16);
    }
    const uint8_t* p = hDIB.Lock();
    int nWidth = DIBWidth(p), nHeight = DIBHeight(p);
    auto nStride = ptrdiff_t(DIBRowBytes(nWidth, 16));
    // The stride is positive, so the rows go to the encoder in the order the DIB stores them.
    int nResult = JpegEncode16(DIBBits(p), nStride, nWidth, nHeight, pszJpeg, kBitmapJpegQuality);
    DIBFree(hDIB);
    return nResult;
}

// Stores a picture file as a .JPG in the kept folder or the item folder, named after its title and
// the user. Returns 1 only if the file was stored. pszName receives the name without folder or
// extension before anything is stored, so it is filled even when the user declines to replace a
// file.
int ConvertJpgBmp(bool bUseKeptFolder, const char* pszSource, char* pszName, size_t nNameSize) {
    if (!pszSource) return 0;
    std::string strTitle, strExt;
    SplitFileName(pszSource, strTitle, strExt);
    std::string strName = PictureFileName(strTitle, UserProfileName());
    if (pszName && nNameSize > 0) {
        // Leaves room for the terminator: with 8 bytes, "sunset_al" is cut to "sunset_".
        size_t n = std::min(strName.size(), nNameSize - 1);
        std::memcpy(pszName, strName.data(), n);
        pszName[n] = '\0';
    }
    std::string strFolder = bUseKeptFolder ? SpacesPort()->AgencyKeptFolder()
                                           : SpacesPort()->AgencyItemFolder(0, kPictureItemType);
    if (strFolder.empty()) return 0;
    if (strFolder.back() != '\\' && strFolder.back() != '/') strFolder += '\\';
    std::string strTarget = strFolder + strName + ".JPG";
    std::error_code ec;
    if (std::filesystem::exists(platform::HostPath(strTarget), ec)) {
        std::string strFormat =
            ResourceFormat(572, "s").value_or("%s already exists. Replace it?");
        // The name takes the place of the two characters of "%s", so format plus name plus a
        // terminator is enough room.
        std::vector<char> text(strFormat.size() + strName.size() + 1);
        BufPrintFL(text.data(), text.size(), strFormat.c_str(), strName.c_str());
        if (AskInfoQuestion(text.data()) != IDOK) return 0;
    }
    bool bStored = false;
    // The extension is already upper-cased. Only these two are handled; any other, even ".JPEG",
    // stores nothing and returns 0.
    if (strExt == ".JPG") {
        // The error code form reports failure through ec instead of throwing, and clears ec on
        // success, so an earlier value from exists does not count.
        std::filesystem::copy_file(platform::HostPath(pszSource), platform::HostPath(strTarget),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        bStored = !ec;
    } else if (strExt == ".BMP") {
        bStored = DIBFileToJpeg(pszSource, strTarget.c_str()) != 0;
    }
    // The notice is sent only when a file was really stored in the item folder; the kept folder
    // does not trigger it.
    if (bStored && !bUseKeptFolder) SpacesPort()->AgencyFilesChanged();
    return bStored ? 1 : 0;
}
