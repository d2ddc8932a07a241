/*
 * Builds, converts and measures bitmap blocks held in DIBHandle, with the colour and rectangle
 * arithmetic that goes with them. The two conversions to 16 bits share one path: ConvertTo16
 * checks the source and creates the target, RowsTo16 walks the stored rows, and PackKeyed settles
 * each palette or true-colour pixel. Steps that can fail throw inside Traced, which turns the
 * exception into a log line and a null handle. The cloning and thumbnail functions report failure
 * by false with cleared outputs instead. Functions given bare pixel pointers cannot check the
 * buffer length, so the caller must supply full rows.
 */
#include "base/image/DibTools.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>

#include "base/image/DrawValues.h"
#include "base/image/ImageConv.h"
#include "base/errors/LogFile.h"

namespace {

// Green occupies bits 5 to 10 of a 5-6-5 word, so this is green 1 with red and blue 0. Being
// nonzero, it stays apart from 0, the word the keyed conversions give to the key colour.
constexpr uint16_t kOpaqueBlack = 0x0020;

// Holds full 8-bit channels, so palette and true-colour pixels are compared exactly, before
// packing drops their low bits.
struct CRgbKey {
    uint8_t r, g, b;
};

// Colours are packed with red in the lowest byte: 0x00204060 has red 0x60, green 0x40 and blue
// 0x20. The cast cuts off the higher bytes.
uint8_t RedOf(uint32_t cr) { return uint8_t(cr); }
uint8_t GreenOf(uint32_t cr) { return uint8_t(cr >> 8); }
uint8_t BlueOf(uint32_t cr) { return uint8_t(cr >> 16); }

// With a key, the key colour becomes 0 and black the smallest green.
uint16_t PackKeyed(uint8_t r, uint8_t g, uint8_t b, const std::optional<CRgbKey>& key) {
    // The key is tested before black, so a black key gives 0 and not 0x0020.
    if (key) {
        if (r == key->r && g == key->g && b == key->b) return 0;
        if (!(r | g | b)) return kOpaqueBlack;
    }
    return Pack565(r, g, b);
}

// The target must already be a 16-bit DIB of the source's width and height, and the source must
// have passed DIBHolds. Rows keep their stored order, so nothing is flipped.
void RowsTo16(const uint8_t* pSrcHeader, uint8_t* pDstBits, const std::optional<CRgbKey>& key) {
    int nWidth = DIBWidth(pSrcHeader), nHeight = DIBHeight(pSrcHeader);
    int nBits = DIBBitCount(pSrcHeader);
    const uint8_t* pSrcBits = DIBBits(pSrcHeader);
    // The two strides differ because each row is padded to 4 bytes: at width 3 a 24-bit row takes
    // 12 bytes and a 16-bit row 8.
    uint64_t nSrcRow = DIBRowBytes(nWidth, nBits), nDstRow = DIBRowBytes(nWidth, 16);
    // The colour table follows the header; DIBHolds vouched for its DIBNumColors entries.
    const uint8_t* pTable = pSrcHeader + dib::Get32(pSrcHeader);
    uint32_t nColors = DIBNumColors(pSrcHeader);
    // Colour table entries are 3 bytes after a 12-byte header and 4 otherwise. Both start blue,
    // green, red, so the 8-bit case can read e[2], e[1], e[0] for either.
    int nEntry = dib::Get32(pSrcHeader) == kDIBCoreHeaderSize ? 3 : 4;
    uint16_t nKey16 = key ? Pack565(key->r, key->g, key->b) : 0;
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pIn = pSrcBits + nSrcRow * y;
        uint8_t* pOut = pDstBits + nDstRow * y;
        switch (nBits) {
        case 8:
            for (int x = 0; x < nWidth; ++x) {
                uint8_t i = pIn[x];
                const uint8_t* e = pTable + nEntry * i;
                // The entry is read only when the index is below nColors. With a 16-entry table,
                // index 200 becomes black, which a key other than black then turns into 0x0020.
                uint16_t w = i < nColors ? PackKeyed(e[2], e[1], e[0], key) : PackKeyed(0, 0, 0, key);
                dib::Put16(pOut + 2 * x, w);
            }
            break;
        case 16:
            // Without a key no word changes, so the pixels of the row are copied in one go, its
            // padding left out.
            if (!key) {
                std::memcpy(pOut, pIn, size_t(nWidth) * 2);
                break;
            }
            for (int x = 0; x < nWidth; ++x) {
                uint16_t w = dib::Get16(pIn + 2 * x);
                // The source has only 5-6-5 precision, so the key is compared in packed form. Key
                // (255, 0, 255) matches the word 0xF81F, whatever exact colour that word came
                // from.
                dib::Put16(pOut + 2 * x, w == nKey16 ? 0 : w == 0 ? kOpaqueBlack : w);
            }
            break;
        case 24:
        case 32: {
            int nStep = nBits / 8;
            for (int x = 0; x < nWidth; ++x) {
                const uint8_t* p = pIn + nStep * x;
                dib::Put16(pOut + 2 * x, PackKeyed(p[2], p[1], p[0], key));
            }
            break;
        }
        default:
            return;  // the new DIB stays black
        }
    }
}

// Failures are thrown, so this must be called inside Traced. DIBHolds comes first because the
// header reads below rely on it.
DIBHandle ConvertTo16(const DIBHandle& hSrc, const std::optional<CRgbKey>& key) {
    if (!DIBHolds(hSrc)) throw std::invalid_argument("unsound DIB");
    const uint8_t* pSrc = hSrc.Lock();
    DIBHandle hDst = DIBCreate(DIBWidth(pSrc), DIBHeight(pSrc), 16);
    if (!hDst) throw std::bad_alloc();
    RowsTo16(pSrc, DIBBits(hDst.Lock()), key);
    return hDst;
}

// Runs the conversion; an exception writes the trace line and gives null.
template <typename F>
DIBHandle Traced(const char* pszTrace, F&& fnConvert) {
    // The exceptions thrown in this file derive from std::exception and end here; a type outside
    // that family would pass through.
    try {
        return fnConvert();
    } catch (const std::exception&) {
        DebugLogText(pszTrace);
        return nullptr;
    }
}

// Whether a header of this kind can be read as a picture: a 40- or 12-byte header with
// non-negative sides.
bool HeaderSound(const uint8_t* pHeader) {
    if (!pHeader) return false;
    // The size field is checked before the sides, since it decides where and how wide they are.
    // Zero sides pass; a negative height, the mark of a top-down bitmap, does not.
    uint32_t nSize = dib::Get32(pHeader);
    return (nSize == kDIBHeaderSize || nSize == kDIBCoreHeaderSize) && DIBWidth(pHeader) >= 0 &&
           DIBHeight(pHeader) >= 0;
}

// DIBCreate makes no 32-bit DIBs (it normalises the count); files and devices have them.
DIBHandle Create32(int32_t nWidth, int32_t nHeight) {
    // Both sides must be non-negative, as DIBClone has made sure: a negative height would become a
    // huge count in the unsigned product. The pixel rows are left for the caller to fill.
    uint64_t nBytes = DIBRowBytes(nWidth, 32) * uint64_t(nHeight);
    DIBHandle h = DIBHandle::Alloc(kDIBHeaderSize + nBytes);
    if (!h) return h;
    CDIBInfoHeader info;
    info.biWidth = nWidth;
    info.biHeight = nHeight;
    info.biBitCount = 32;
    info.biSizeImage = uint32_t(nBytes);
    info.Write(h.Lock());
    return h;
}

}  // namespace

DIBHandle DIBTo16(const DIBHandle& hSrc) {
    // A null handle returns before Traced and leaves no log line, whereas an unsound DIB throws
    // inside it and is logged.
    if (!hSrc) return nullptr;
    return Traced("C DIBTo16\n", [&] { return ConvertTo16(hSrc, std::nullopt); });
}

DIBHandle DIBTo16Transp(const DIBHandle& hSrc, uint32_t crKey) {
    if (!hSrc) return nullptr;
    return Traced("C DIBTo16Transp\n", [&] {
        return ConvertTo16(hSrc, CRgbKey{RedOf(crKey), GreenOf(crKey), BlueOf(crKey)});
    });
}

DIBHandle DIB16To24(const uint8_t* pSrcBits, const uint8_t* pSrcHeader) {
    if (!pSrcBits || !pSrcHeader) return nullptr;
    return Traced("C DIB16To24\n", [&] {
        // The header must be known to be sound before its bit count is read. The bits come through
        // a separate pointer, so their length goes unchecked: nHeight padded rows must be there.
        if (!HeaderSound(pSrcHeader) || DIBBitCount(pSrcHeader) != 16)
            throw std::invalid_argument("not a 16-bit picture");
        int nWidth = DIBWidth(pSrcHeader), nHeight = DIBHeight(pSrcHeader);
        DIBHandle hDst = DIBCreate(nWidth, nHeight, 24);
        if (!hDst) throw std::bad_alloc();
        uint8_t* pDst = DIBBits(hDst.Lock());
        uint64_t nSrcRow = DIBRowBytes(nWidth, 16), nDstRow = DIBRowBytes(nWidth, 24);
        for (int y = 0; y < nHeight; ++y) {
            const uint8_t* pIn = pSrcBits + nSrcRow * y;
            uint8_t* pOut = pDst + nDstRow * y;
            for (int x = 0; x < nWidth; ++x) {
                uint16_t w = dib::Get16(pIn + 2 * x);
                // The low bits stay zero, so white does not come back as 255: the word 0xFFFF
                // gives 248, 252, 248.
                Put24(pOut + 3 * x, Red565(w), Green565(w), Blue565(w));
            }
        }
        return hDst;
    });
}

DIBHandle DibfromDIB(const DIBHandle& hSrc, int x, int y, int nWidth, int nHeight,
                     int& nOutWidth, int& nOutHeight) {
    char szTrace[96];
    // Formatted before the conversion runs, because the lambda captures by reference and cuts
    // nWidth and nHeight; the trace thus shows the sizes as requested. With a 64-bit pointer the
    // longest text is 80 characters plus the terminator.
    std::snprintf(szTrace, sizeof szTrace, "C DibfromDIB x%llx %d %d  %d %d\n",
                  static_cast<unsigned long long>(uintptr_t(hSrc.Lock())), x, y, nWidth, nHeight);
    return Traced(szTrace, [&] {
        if (!DIBHolds(hSrc) || DIBBitCount(hSrc.Lock()) != 16)
            throw std::invalid_argument("not a 16-bit DIB");
        const uint8_t* pSrc = hSrc.Lock();
        int nPicWidth = DIBWidth(pSrc), nPicHeight = DIBHeight(pSrc);
        // A corner outside the picture would read before or past its rows.
        if (x < 0 || y < 0 || x >= nPicWidth || y >= nPicHeight)
            throw std::out_of_range("corner outside the picture");
        // The corner check above keeps these differences at 1 or more. In a picture 100 wide, x =
        // 90 and a width of 20 leave 10.
        nWidth = std::min(nWidth, nPicWidth - x);
        nHeight = std::min(nHeight, nPicHeight - y);
        // Written before the empty check, so a request of width 0 changes the out sizes even
        // though the answer is null. A corner outside the picture leaves them untouched.
        nOutWidth = nWidth;
        nOutHeight = nHeight;
        if (nWidth < 1 || nHeight < 1) throw std::out_of_range("empty rectangle");
        DIBHandle hDst = DIBCreate(nWidth, nHeight, 16);
        if (!hDst) throw std::bad_alloc();
        uint64_t nSrcRow = DIBRowBytes(nPicWidth, 16), nDstRow = DIBRowBytes(nWidth, 16);
        const uint8_t* pSrcBits = DIBBits(pSrc);
        // Example for the row copy below: with picture height 10, y = 2 and nHeight = 3, r = 0
        // copies stored row 7 to stored row 2, and r = 2 copies row 5 to row 0.
        uint8_t* pDstBits = DIBBits(hDst.Lock());
        // Rows are stored bottom-up: picture row y + r is stored row height - 1 - y - r.
        for (int r = 0; r < nHeight; ++r)
            std::memcpy(pDstBits + nDstRow * (nHeight - 1 - r),
                        pSrcBits + nSrcRow * (nPicHeight - 1 - y - r) + 2 * uint64_t(x),
                        size_t(nWidth) * 2);
        return hDst;
    });
}

bool DIBClone(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, DIBHandle& hOut,
              uint8_t*& pOutHeader, uint8_t*& pOutBits) {
    // Cleared first so that each failing return leaves null outputs. On success both pointers lead
    // into the block held by hOut and depend on it.
    hOut = nullptr;
    pOutHeader = pOutBits = nullptr;
    if (!HeaderSound(pSrcHeader) || !pSrcBits) return false;
    int nWidth = DIBWidth(pSrcHeader), nHeight = DIBHeight(pSrcHeader);
    int nBits = DIBBitCount(pSrcHeader);
    DIBHandle h = nBits == 32 ? Create32(nWidth, nHeight) : DIBCreate(nWidth, nHeight, nBits);
    // DIBCreate normalises odd bit counts; a clone of another layout would not hold the rows.
    if (!h || DIBBitCount(h.Lock()) != nBits) return false;
    // Equal width and bit count mean equal strides, so one copy moves the rows together with their
    // padding.
    std::memcpy(DIBBits(h.Lock()), pSrcBits, DIBRowBytes(nWidth, nBits) * uint64_t(nHeight));
    hOut = std::move(h);
    pOutHeader = hOut.Lock();
    pOutBits = DIBBits(pOutHeader);
    return true;
}

bool ThumbnailScale16(const uint8_t* pSrcHeader, const uint8_t* pSrcBits, DIBHandle& hOut,
                      uint8_t*& pOutHeader, uint8_t*& pOutBits, int nWidth) {
    hOut = nullptr;
    pOutHeader = pOutBits = nullptr;
    if (!HeaderSound(pSrcHeader) || !pSrcBits) return false;
    int nBits = DIBBitCount(pSrcHeader);
    if (nBits == 32) return false;
    if (nBits != 16) return DIBToThumbnail(pSrcHeader, pSrcBits, nWidth, hOut, pOutHeader, pOutBits);
    int nSrcWidth = DIBWidth(pSrcHeader), nSrcHeight = DIBHeight(pSrcHeader);
    // The upper limit protects bit_ceil below: 2^30 stays as it is, but one more would round up to
    // 2^31, which an int cannot hold.
    if (nSrcWidth < 1 || nSrcHeight < 1 || nWidth < 1 || nWidth > 1 << 30) return false;
    // A 640 × 480 source at nWidth 100 gives 75 rows, a bitmap 128 wide and a step of 6.4. The
    // height is clamped afterwards, but the step is not adjusted to it.
    int nHeight = int(std::lround(double(nWidth) * nSrcHeight / nSrcWidth));
    nHeight = std::clamp(nHeight, 16, 1024);
    int nOutWidth = int(std::bit_ceil(unsigned(nWidth)));
    DIBHandle h = DIBCreate(nOutWidth, nHeight, 16);
    if (!h) return false;
    // One step both ways keeps the aspect and spans the whole source width.
    double fStep = double(nSrcWidth) / nWidth;
    uint64_t nSrcRow = DIBRowBytes(nSrcWidth, 16), nDstRow = DIBRowBytes(nOutWidth, 16);
    uint8_t* pDst = DIBBits(h.Lock());
    for (int i = 0; i < nHeight; ++i) {
        // A height raised to 16 can run past the source. For 1000 × 100 at nWidth 100 the step is
        // 10, so rows 10 to 15 repeat source row 99.
        int nSrcY = std::min(int(std::lround(i * fStep)), nSrcHeight - 1);
        const uint8_t* pIn = pSrcBits + nSrcRow * nSrcY;
        uint8_t* pOut = pDst + nDstRow * i;
        for (int j = 0; j < nWidth; ++j) {
            // Rounding can reach the source width when enlarging: from 10 to 20 columns the step
            // is 0.5, and column 19 rounds 9.5 up to 10, which is cut to 9.
            int nSrcX = std::min(int(std::lround(j * fStep)), nSrcWidth - 1);
            std::memcpy(pOut + 2 * j, pIn + 2 * nSrcX, 2);
        }
    }
    hOut = std::move(h);
    pOutHeader = hOut.Lock();
    pOutBits = DIBBits(pOutHeader);
    return true;
}

int SetDIBPalette(const DIBHandle& hDIB) {
    if (!DIBHolds(hDIB)) return 0;
    uint8_t* p = hDIB.Lock();
    // Only a full 256-entry table after a 40-byte header has room for the palette.
    if (dib::Get32(p) != kDIBHeaderSize || DIBBitCount(p) != 8 || DIBNumColors(p) != 256)
        return 0;
    // The shared pointer is kept in a local so the palette stays alive until the copy is done. The
    // 1024 bytes are 256 entries of 4.
    std::shared_ptr<const CDrawValues> pValues = DrawValues();
    std::memcpy(p + kDIBHeaderSize, pValues->m_palette.data(), 1024);
    return 1;
}

uint32_t PaletteColorRGB(int nIndex) {
    if (nIndex < 0 || nIndex > 255) return 0;
    const CColorEntry& e = DrawValues()->m_palette[size_t(nIndex)];
    // Entries are stored blue, green, red, so bytes 0x10, 0x20, 0x30 give 0xFF302010. The set top
    // byte keeps a valid entry, even black, distinct from the 0 for a bad index.
    return 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
}

CDIBSize DIBSize(const DIBHandle& hDIB) {
    // Twelve bytes are enough for HeaderSound, since even in a 40-byte header the width and height
    // end at byte 12. The next line then refuses a block shorter than the 40 bytes it declares.
    // Pixel rows are not checked here.
    if (!hDIB || hDIB.Size() < kDIBCoreHeaderSize || !HeaderSound(hDIB.Lock())) return {};
    if (dib::Get32(hDIB.Lock()) == kDIBHeaderSize && hDIB.Size() < kDIBHeaderSize) return {};
    return {DIBWidth(hDIB.Lock()), DIBHeight(hDIB.Lock())};
}

uint32_t GradientColour(uint32_t crFirst, uint32_t crLast, int i, int nRows) {
    if (nRows < 1) return crFirst;
    uint32_t cr = 0;
    for (int nShift : {0, 8, 16}) {
        int nFirst = int(crFirst >> nShift & 0xFF), nLast = int(crLast >> nShift & 0xFF);
        // Dividing by nRows rather than nRows - 1 stops the last row one step short of crLast: 0
        // to 255 over 5 rows gives 0, 51, 102, 153, 204.
        double fStep = double(nLast - nFirst) / nRows;
        cr |= uint32_t(std::clamp<long>(std::lround(nFirst + i * fStep), 0, 255)) << nShift;
    }
    return cr;
}

void FillDib16(uint8_t* pHeader, uint16_t nPixel) {
    // The absolute height lets top-down bitmaps be filled too; row order is irrelevant with a
    // single value. The bit count is not checked, so the caller must pass a 16-bit DIB.
    const int32_t w = DIBWidth(pHeader), h = std::abs(DIBHeight(pHeader));
    const size_t nStride = DIBRowBytes(w, 16);
    uint8_t* pBits = DIBBits(pHeader);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) dib::Put16(pBits + nStride * size_t(y) + 2 * size_t(x), nPixel);
}

int FillGradient16(uint8_t* pBits, int nWidth, int nRows, uint32_t crFirst, uint32_t crLast) {
    // The row count is answered even when nothing is written, so it does not tell success from
    // failure.
    if (!pBits || nWidth < 1 || nRows < 1) return nRows;
    uint64_t nRow = DIBRowBytes(nWidth, 16);
    for (int i = 0; i < nRows; ++i) {
        uint32_t cr = GradientColour(crFirst, crLast, i, nRows);
        uint16_t w = Pack565(RedOf(cr), GreenOf(cr), BlueOf(cr));
        uint8_t* pOut = pBits + nRow * i;
        for (int x = 0; x < nWidth; ++x) dib::Put16(pOut + 2 * x, w);
    }
    return nRows;
}

void ScaleRGB(uint8_t& r8, uint8_t& g8, uint8_t& b8, double fFactor) {
    long r = std::lround(r8 * fFactor), g = std::lround(g8 * fFactor), b = std::lround(b8 * fFactor);
    // Only a factor above 1 can push a channel past 255. A channel over by 2 or more is cut to 255
    // and raises each of the other two by 1.
    if (fFactor > 1) {
        if (b > 255) {
            long nOver = b - 255;
            b = 255;
            if (nOver > 1) ++r, ++g;
        }
        if (g > 255) {
            long nOver = g - 255;
            g = 255;
            if (nOver > 1) ++r, ++b;
            // Blue may already stand at 255, so its extra 1 passes to red. (100, 200, 200) × 1.5
            // rounds to (150, 300, 300) and ends as (153, 255, 255).
            if (b > 255) r += b - 255, b = 255;
        }
        if (r > 255) {
            long nOver = r - 255;
            r = 255;
            if (nOver > 1) ++g, ++b;
            if (b > 255) g += b - 255, b = 255;
            if (g > 255) b += g - 255, g = 255;
            // Green can hand its excess back to blue after blue was cut, so blue is cut once more.
            // White × 2 passes through this and ends as white.
            b = std::min(b, 255L);
        }
    }
    // A negative factor has nothing to move; it stays within the bytes.
    r8 = uint8_t(std::clamp(r, 0L, 255L));
    g8 = uint8_t(std::clamp(g, 0L, 255L));
    b8 = uint8_t(std::clamp(b, 0L, 255L));
}

CPictureRect FitRectAspect(const CPictureRect& rc, int nPictureWidth, int nPictureHeight) {
    // Widened to 64 bits first, because the difference of two 32-bit edges can overflow.
    int64_t nWidth = int64_t(rc.nRight) - rc.nLeft, nHeight = int64_t(rc.nBottom) - rc.nTop;
    if (nPictureWidth < 1 || nPictureHeight < 1 || nWidth < 1 || nHeight < 1) return rc;
    double fPicture = double(nPictureWidth) / nPictureHeight;
    double fRect = double(nWidth) / double(nHeight);
    if (fPicture > fRect) {
        // A 200 × 100 picture in a 100 × 100 rectangle gets height 50 and top 25, so the result is
        // (0, 25, 100, 75).
        int64_t nFit = int64_t(nPictureHeight) * nWidth / nPictureWidth;
        int64_t nTop = (nHeight - nFit) / 2;
        return {0, int32_t(nTop), int32_t(nWidth), int32_t(nTop + nFit)};
    }
    if (fPicture < fRect) {
        int64_t nFit = int64_t(nPictureWidth) * nHeight / nPictureHeight;
        int64_t nLeft = (nWidth - nFit) / 2;
        return {int32_t(nLeft), 0, int32_t(nLeft + nFit), int32_t(nHeight)};
    }
    // Here the rectangle keeps its own offset, while the two fitted results count from 0.
    return rc;
}

void KeyRangeRuns(const uint8_t* pPixels, int nWidth, int nHeight, size_t nStride,
                  uint32_t crKey, uint32_t crTolerance,
                  const std::function<void(int x, int y, int nLength)>& fnRun) {
    // Low and high bound for the pixel's bytes 0, 1 and 2.
    uint8_t lo[3] = {RedOf(crKey), GreenOf(crKey), BlueOf(crKey)};
    uint8_t tol[3] = {RedOf(crTolerance), GreenOf(crTolerance), BlueOf(crTolerance)};
    int hi[3];
    // The sum is an int, so it cannot wrap: key 250 with tolerance 10 gives 255. Tolerance 0
    // matches the key value alone.
    for (int c = 0; c < 3; ++c) hi[c] = std::min(lo[c] + tol[c], 255);
    for (int y = 0; y < nHeight; ++y) {
        const uint8_t* pRow = pPixels + nStride * size_t(y);
        int nStart = -1;
        // The loop goes one step past the row, and that extra position counts as inside the range,
        // which closes a run reaching the edge. With width 5 and pixels 2 to 4 outside, the call
        // is (2, y, 3).
        for (int x = 0; x <= nWidth; ++x) {
            bool bOutside = false;
            if (x < nWidth) {
                const uint8_t* p = pRow + 4 * size_t(x);
                for (int c = 0; c < 3; ++c) bOutside |= p[c] < lo[c] || p[c] > hi[c];
            }
            if (bOutside && nStart < 0) nStart = x;
            if (!bOutside && nStart >= 0) {
                fnRun(nStart, y, x - nStart);
                nStart = -1;
            }
        }
    }
}

// Byte 0 is compared with the key's red, so the triples are in RGB order, unlike the blue-first
// DIB rows. They are read without gaps, so padded rows need one call per row.
void MaskBlendRGB(uint8_t* pWork, const uint8_t* pSrc, size_t nPixels, uint32_t crKey) {
    const uint8_t key[3] = {RedOf(crKey), GreenOf(crKey), BlueOf(crKey)};
    for (size_t i = 0; i < nPixels; ++i, pWork += 3, pSrc += 3) {
        // The monochrome mask is white where the source has the key, its inverse elsewhere.
        uint8_t nMask = pSrc[0] == key[0] && pSrc[1] == key[1] && pSrc[2] == key[2] ? 0xFF : 0;
        // Mask 0xFF keeps the work byte and clears the source byte; mask 0 does the reverse. The
        // OR therefore takes each byte whole from one side.
        for (int c = 0; c < 3; ++c)
            pWork[c] = uint8_t((pWork[c] & nMask) | (pSrc[c] & uint8_t(~nMask)));
    }
}
