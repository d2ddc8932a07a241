/*
 * Holds a bitmap as a single heap block and carries it to and from BMP data. No layout is cached:
 * dimensions, colour size and pixel address are worked out from the header bytes on each call, so
 * those bytes must be in place before a helper is asked. Loading runs from DIBLoadLocked through
 * DIBLoad to DIBReadFile, which checks the header against the stream length before it allocates.
 * Saving checks the block against its header before it opens the target. The header accessors do
 * no bounds checks themselves; DIBHolds is the check to make first.
 */
#include "base/image/Dib.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "base/ports/ToolkitPort.h"
#include "platform/files/Path.h"

namespace {

constexpr const char* kModule = "Dibapi16";

using dib::Get16;
using dib::Get32;
using dib::Put16;
using dib::Put32;

// The first field of either header is its own length, so 12 marks the older form; other values are
// read with the 40-byte offsets.
bool IsCoreHeader(const uint8_t* pHeader) { return Get32(pHeader) == kDIBCoreHeaderSize; }

// Takes the first step that is large enough: 5 becomes 8 and 17 becomes 24, while zero and
// negative counts become 1.
int NormaliseCreateBits(int nBits) {
    for (int nStep : {1, 4, 8, 16, 24})
        if (nBits <= nStep) return nStep;
    return 4;
}

}  // namespace

// ---- The handle ----

void DIBHandle::CFree::operator()(uint8_t* p) const { std::free(p); }

// The size is zeroed along with the pointer, so a moved-from handle is a proper null handle.
DIBHandle::DIBHandle(DIBHandle&& other) noexcept
    : m_pBlock(std::move(other.m_pBlock)), m_nSize(std::exchange(other.m_nSize, 0)) {}

// The block held before is freed here, so pointers from an earlier Lock on this handle dangle.
DIBHandle& DIBHandle::operator=(DIBHandle&& other) noexcept {
    m_pBlock = std::move(other.m_pBlock);
    m_nSize = std::exchange(other.m_nSize, 0);
    return *this;
}

DIBHandle DIBHandle::Alloc(size_t nBytes) {
    DIBHandle h;
    // calloc may answer null for zero bytes; asking for one keeps null meaning failure alone,
    // while the recorded size stays 0.
    h.m_pBlock.reset(static_cast<uint8_t*>(std::calloc(nBytes ? nBytes : 1, 1)));
    if (h.m_pBlock) h.m_nSize = nBytes;
    return h;
}

bool DIBHandle::Resize(size_t nBytes) {
    if (!m_pBlock) return false;
    auto* p = static_cast<uint8_t*>(std::realloc(m_pBlock.get(), nBytes ? nBytes : 1));
    // A failed realloc leaves the old block alive and still owned, so nothing has to be undone.
    if (!p) return false;
    (void)m_pBlock.release();
    // realloc has already dealt with the old pointer. Without the release before it, this reset
    // would free that pointer a second time.
    m_pBlock.reset(p);
    // realloc leaves the added bytes undefined. Growing from 40 to 100 clears 60 bytes from offset
    // 40.
    if (nBytes > m_nSize) std::memset(p + m_nSize, 0, nBytes - m_nSize);
    m_nSize = nBytes;
    return true;
}

// ---- The header and the layout ----

CDIBInfoHeader CDIBInfoHeader::Read(const uint8_t* p) {
    // Fields are assembled from fixed offsets, so host byte order, struct padding and alignment
    // don't matter. The caller must supply 40 readable bytes.
    CDIBInfoHeader bi;
    bi.biSize = Get32(p);
    bi.biWidth = int32_t(Get32(p + 4));
    bi.biHeight = int32_t(Get32(p + 8));
    bi.biPlanes = Get16(p + 12);
    bi.biBitCount = Get16(p + 14);
    bi.biCompression = Get32(p + 16);
    bi.biSizeImage = Get32(p + 20);
    bi.biXPelsPerMeter = int32_t(Get32(p + 24));
    bi.biYPelsPerMeter = int32_t(Get32(p + 28));
    bi.biClrUsed = Get32(p + 32);
    bi.biClrImportant = Get32(p + 36);
    return bi;
}

void CDIBInfoHeader::Write(uint8_t* p) const {
    Put32(p, biSize);
    Put32(p + 4, uint32_t(biWidth));
    Put32(p + 8, uint32_t(biHeight));
    Put16(p + 12, biPlanes);
    Put16(p + 14, biBitCount);
    Put32(p + 16, biCompression);
    Put32(p + 20, biSizeImage);
    Put32(p + 24, uint32_t(biXPelsPerMeter));
    Put32(p + 28, uint32_t(biYPelsPerMeter));
    Put32(p + 32, biClrUsed);
    Put32(p + 36, biClrImportant);
}

// Five pixels of 24 bits are 120 bits; (120 + 31) / 32 is 4, times 4 gives 16 bytes, one of them
// padding. The 64-bit product keeps wide rows from wrapping.
uint64_t DIBRowBytes(int64_t nWidth, int nBits) {
    return (uint64_t(nWidth) * uint64_t(nBits) + 31) / 32 * 4;
}

// The older form stores unsigned 16-bit sides, so only the 40-byte form can yield a negative one.
int32_t DIBWidth(const uint8_t* pHeader) {
    return IsCoreHeader(pHeader) ? Get16(pHeader + 4) : int32_t(Get32(pHeader + 4));
}

int32_t DIBHeight(const uint8_t* pHeader) {
    return IsCoreHeader(pHeader) ? Get16(pHeader + 6) : int32_t(Get32(pHeader + 8));
}

int DIBBitCount(const uint8_t* pHeader) {
    return Get16(pHeader + (IsCoreHeader(pHeader) ? 10 : 14));
}

// A non-zero count in the 40-byte header wins at every depth, even 24 bits; otherwise the depth
// decides.
uint32_t DIBNumColors(const uint8_t* pHeader) {
    if (!IsCoreHeader(pHeader)) {
        uint32_t nUsed = Get32(pHeader + 32);
        if (nUsed) return nUsed;
    }
    switch (DIBBitCount(pHeader)) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

uint32_t DIBPaletteSize(const uint8_t* pHeader) {
    // The three masks take this space whatever the colour count says.
    if (DIBBitCount(pHeader) == 16) return 12;
    // Table entries are 3 bytes in the older form and 4 in the other, so 256 colours take 768 or
    // 1024 bytes.
    return DIBNumColors(pHeader) * (IsCoreHeader(pHeader) ? 3 : 4);
}

// The header's stated length is used, so both forms work: 40 bytes plus 256 colours puts the
// pixels at offset 1064.
uint8_t* DIBBits(uint8_t* pHeader) { return pHeader + Get32(pHeader) + DIBPaletteSize(pHeader); }

const uint8_t* DIBBits(const uint8_t* pHeader) {
    return pHeader + Get32(pHeader) + DIBPaletteSize(pHeader);
}

// Sizes are tested in stages: 12 bytes before the length field is read, then the full header
// before its other fields. Extra bytes at the end are accepted. Compression is not looked at, so
// run-length data is measured as if it were plain rows.
bool DIBHolds(const DIBHandle& hDIB) {
    const uint8_t* p = hDIB.Lock();
    if (!p || hDIB.Size() < kDIBCoreHeaderSize) return false;
    uint32_t nHeader = Get32(p);
    if ((nHeader != kDIBCoreHeaderSize && nHeader != kDIBHeaderSize) || hDIB.Size() < nHeader)
        return false;
    int32_t nWidth = DIBWidth(p);
    int32_t nHeight = DIBHeight(p);
    if (nWidth < 0 || nHeight < 0) return false;
    uint64_t nBytes = uint64_t(nHeader) + DIBPaletteSize(p) +
                      DIBRowBytes(nWidth, DIBBitCount(p)) * uint64_t(nHeight);
    return nBytes <= hDIB.Size();
}

DIBHandle DIBCreate(int32_t nWidth, int32_t nHeight, int nBits) {
    if (nWidth < 0 || nHeight < 0) return {};
    CDIBInfoHeader bi;
    bi.biWidth = nWidth;
    bi.biHeight = nHeight;
    bi.biBitCount = uint16_t(NormaliseCreateBits(nBits));
    bi.biCompression = bi.biBitCount == 16 ? BI_BITFIELDS : BI_RGB;
    // The header is built on the stack because DIBPaletteSize reads header bytes, and its answer
    // is needed before the block can be allocated.
    uint8_t header[kDIBHeaderSize];
    bi.Write(header);
    uint64_t nBytes = kDIBHeaderSize + DIBPaletteSize(header) +
                      DIBRowBytes(nWidth, bi.biBitCount) * uint64_t(nHeight);
    // Keeps the cast to size_t from cutting the size short where size_t is narrower than 64 bits.
    if (nBytes > SIZE_MAX / 2) return {};
    DIBHandle hDIB = DIBHandle::Alloc(size_t(nBytes));
    uint8_t* p = hDIB.Lock();
    if (!p) return {};
    std::memcpy(p, header, sizeof header);
    if (bi.biBitCount == 16) {
        Put32(p + kDIBHeaderSize, kMask565Red);
        Put32(p + kDIBHeaderSize + 4, kMask565Green);
        Put32(p + kDIBHeaderSize + 8, kMask565Blue);
    }
    return hDIB;
}

void DIBFree(DIBHandle& hDIB) { hDIB = nullptr; }

// ---- BMP files ----

namespace {

// Succeeds only if all n bytes arrive. With n zero only the seek counts, which lets a picture
// without colours pass.
bool ReadAt(std::istream& file, uint64_t nAt, uint8_t* p, uint64_t n) {
    if (!file.seekg(std::streamoff(nAt))) return false;
    return n == 0 || (file.read(reinterpret_cast<char*>(p), std::streamsize(n)) &&
                      uint64_t(file.gcount()) == n);
}

// What a file may hold: bottom-up, uncompressed or bit fields, within the picture limits.
bool IsSoundHeader(const CDIBInfoHeader& bi) {
    // Longer headers pass, but the 12-byte form is refused here although the accessors understand
    // it.
    if (bi.biSize < kDIBHeaderSize || bi.biPlanes != 1) return false;
    int nBits = bi.biBitCount;
    if (nBits != 1 && nBits != 4 && nBits != 8 && nBits != 16 && nBits != 24 && nBits != 32)
        return false;
    bool bBitFields = bi.biCompression == BI_BITFIELDS && (nBits == 16 || nBits == 32);
    if (bi.biCompression != BI_RGB && !bBitFields) return false;  // run-length files too
    // A 4-bit picture may state at most 16 colours. Testing for depths under 16 first keeps the
    // shift from reaching 32, which would be undefined.
    if (bi.biClrUsed > 256 || (nBits < 16 && bi.biClrUsed > (1u << nBits))) return false;
    if (bi.biWidth < 1 || bi.biWidth > kMaxImageSide || bi.biHeight < 1 ||
        bi.biHeight > kMaxImageSide)
        return false;
    // The sides are already limited, so this product cannot overflow. A 16384-pixel square at 8
    // bits meets the byte limit exactly; at 24 bits it is refused.
    uint64_t nRows = DIBRowBytes(bi.biWidth, nBits) * uint64_t(bi.biHeight);
    if (nRows > kMaxImageBytes) return false;
    // Zero means not stated and is filled in by DIBReadFile. A larger value may carry trailing
    // padding, a smaller one would cut rows off.
    return bi.biSizeImage == 0 || (bi.biSizeImage >= nRows && bi.biSizeImage <= kMaxImageBytes);
}

}  // namespace

// The file is checked against its own length before anything it states is allocated or read:
// pictures come from peers. Larger information headers (the later forms) keep their first 40
// bytes; their colour table follows the whole header, and bit-field masks sit right behind the
// first 40 bytes in every form.
DIBHandle DIBReadFile(std::istream& file) {
    std::streampos start = file.tellg();
    if (start < 0 || !file.seekg(0, std::ios::end)) return {};
    std::streampos end = file.tellg();
    if (end < start) return {};
    uint64_t nStart = uint64_t(std::streamoff(start));
    uint64_t nEnd = uint64_t(std::streamoff(end));

    uint8_t fileHeader[kDIBFileHeaderSize];
    uint8_t header[kDIBHeaderSize];
    if (!ReadAt(file, nStart, fileHeader, sizeof fileHeader)) return {};
    if (Get16(fileHeader) != kDIBFileType) return {};
    if (!ReadAt(file, nStart + kDIBFileHeaderSize, header, sizeof header)) return {};
    CDIBInfoHeader bi = CDIBInfoHeader::Read(header);
    if (!IsSoundHeader(bi)) return {};

    uint32_t nFileHeaderSize = bi.biSize;
    // The block gets a 40-byte header, while the length the file stated is kept to find the
    // colours behind it.
    bi.biSize = kDIBHeaderSize;
    // Zero stands for a full table; writing the number out turns 4 bits into 16 colours.
    if (bi.biClrUsed == 0 && bi.biBitCount <= 8) bi.biClrUsed = 1u << bi.biBitCount;
    if (bi.biSizeImage == 0)
        bi.biSizeImage = uint32_t(DIBRowBytes(bi.biWidth, bi.biBitCount) * uint64_t(bi.biHeight));
    bi.Write(header);
    uint32_t nColours = DIBPaletteSize(header);

    uint64_t nColoursAt =
        nStart + kDIBFileHeaderSize + (bi.biBitCount == 16 ? kDIBHeaderSize : nFileHeaderSize);
    uint32_t nPixelOffset = Get32(fileHeader + 10);
    // A zero offset means that the pixels follow the colours directly.
    uint64_t nPixelsAt = nPixelOffset ? nStart + nPixelOffset : nColoursAt + nColours;
    uint64_t nHeaderEnd = nStart + kDIBFileHeaderSize + nFileHeaderSize;
    // The pixel position is compared with the end before the subtraction, which would otherwise
    // wrap to a huge unsigned value.
    if (nHeaderEnd > nEnd || nColoursAt + nColours > nEnd || nPixelsAt > nEnd ||
        bi.biSizeImage > nEnd - nPixelsAt)
        return {};

    // Any gap between colours and pixels in the file is dropped, because DIBBits expects the rows
    // right behind the colours.
    DIBHandle hDIB = DIBHandle::Alloc(size_t(kDIBHeaderSize) + nColours + bi.biSizeImage);
    uint8_t* p = hDIB.Lock();
    if (!p) return {};
    std::memcpy(p, header, sizeof header);
    if (!ReadAt(file, nColoursAt, p + kDIBHeaderSize, nColours) ||
        !ReadAt(file, nPixelsAt, p + kDIBHeaderSize + nColours, bi.biSizeImage))
        return {};
    return hDIB;
}

namespace {

// The wait cursor for a scope, the arrow again however the scope is left.
class CWaitCursor {
public:
    // The flag is kept so that the destructor undoes only a cursor that was really shown.
    explicit CWaitCursor(bool bShow) : m_bShown(bShow) {
        if (m_bShown) ToolkitPort()->ShowBusyCursor(true);
    }
    ~CWaitCursor() {
        if (m_bShown) ToolkitPort()->ShowBusyCursor(false);
    }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    bool m_bShown;
};

}  // namespace

DIBHandle DIBLoad(const char* pszPath, bool bShowWaitCursor) {
    CWaitCursor wait(bShowWaitCursor);
    if (!pszPath) return {};
    // Binary mode matters: newline translation would shift the offsets on Windows.
    std::ifstream file(platform::HostPath(pszPath), std::ios::binary);
    if (!file) return {};
    return DIBReadFile(file);
}

// The header is checked before the file is created, so that a refused save leaves an existing
// file as it was.
int DIBSave(const DIBHandle& hDIB, const char* pszPath) {
    uint8_t* p = hDIB.Lock();
    if (!p || !pszPath || hDIB.Size() < kDIBHeaderSize) return 0;
    CDIBInfoHeader bi = CDIBInfoHeader::Read(p);
    if (bi.biSize != kDIBHeaderSize) return 0;
    bool bRunLength = bi.biCompression == BI_RLE8 || bi.biCompression == BI_RLE4;
    // DIBHolds measures uncompressed rows, so run-length data skips it and relies on its stated
    // image size, checked against the block below.
    if (!bRunLength && !DIBHolds(hDIB)) return 0;
    uint64_t nImage = bRunLength ? bi.biSizeImage
                                 : DIBRowBytes(bi.biWidth, bi.biBitCount) * uint64_t(bi.biHeight);
    uint64_t nBlock = uint64_t(kDIBHeaderSize) + DIBPaletteSize(p) + nImage;
    if (nBlock > hDIB.Size() || kDIBFileHeaderSize + nBlock > UINT32_MAX) return 0;
    // This changes the caller's own block in spite of the const handle, since Lock gives a
    // writable pointer.
    if (!bRunLength) {
        bi.biSizeImage = uint32_t(nImage);
        bi.Write(p);
    }

    uint8_t fileHeader[kDIBFileHeaderSize] = {};
    Put16(fileHeader, kDIBFileType);
    Put32(fileHeader + 2, uint32_t(kDIBFileHeaderSize + nBlock));
    // The pixels start after everything but the image: for 5 by 2 pixels at 24 bits, 14 + 72 - 32
    // = 54.
    Put32(fileHeader + 10, uint32_t(kDIBFileHeaderSize + nBlock - nImage));

    std::ofstream file(platform::HostPath(pszPath), std::ios::binary | std::ios::trunc);
    if (!file) return 0;
    file.write(reinterpret_cast<const char*>(fileHeader), sizeof fileHeader);
    file.write(reinterpret_cast<const char*>(p), std::streamsize(nBlock));
    // Closing flushes the buffer, so a write that fails late still shows in the result.
    file.close();
    return file ? 1 : 0;
}

// The handle keeps ownership: the returned header and out.pBits point into its block and die with
// it. Clearing out first leaves zeros and a null pointer after a failed load.
uint8_t* DIBLoadLocked(const char* pszPath, DIBHandle& hDIB, CDIBLocked& out) {
    out = {};
    hDIB = DIBLoad(pszPath, true);
    uint8_t* pHeader = hDIB.Lock();
    if (!pHeader) {
        // An OK box: failures here are results, never the fatal exception of a refused report.
        std::string strText = std::string(".Couldn't load DIB ") + (pszPath ? pszPath : "");
        AppMessageBox(strText.c_str(), kModule, __LINE__);
        return nullptr;
    }
    out.nWidth = DIBWidth(pHeader);
    out.nHeight = DIBHeight(pHeader);
    out.nBits = DIBBitCount(pHeader);
    out.nRowBytes = uint32_t(DIBRowBytes(out.nWidth, out.nBits));
    out.pBits = DIBBits(pHeader);
    return pHeader;
}
