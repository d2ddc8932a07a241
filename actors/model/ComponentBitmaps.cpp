/*
 * Loads masked pictures from ".VTG" files and stamps them onto 16-bit bitmaps. LoadVTGFile reads
 * the compressed bytes, LoadVTGImage inflates them, and LoadInflated walks the header and the
 * embedded files with a CVTGReader, decoding each picture and mask into a CComponentImage.
 * BlitComponentMasked is the separate drawing half: it checks headers, position and mask before
 * the first write, then lets Blend mix each pixel by its mask value. The halves share no state; a
 * loaded image's mask is the block the blit expects.
 */
#include "actors/model/ComponentBitmaps.h"

#include <zlib.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>

#include "base/files/FileTools.h"
#include "base/image/Jpeg.h"
#include "base/text/TextTools.h"
#include "platform/files/File.h"
#include "scene/ResCache.h"

namespace {

// The first character sits in the lowest byte, so the constant equals the file's first four bytes
// read as a little-endian word.
constexpr uint32_t kVTGMagic =
    uint32_t('V') | uint32_t('T') << 8 | uint32_t('G') << 16 | uint32_t(' ') << 24;

// The whole compressed file; one beyond the inflated limit cannot inflate within it (deflate
// adds only a few bytes per block even to content it cannot shrink).
bool ReadCompressed(const char* pszPath, std::vector<uint8_t>& bytes) {
    platform::File file;
    if (!file.Open(HostPathOf(pszPath).string(), platform::File::modeRead)) return false;
    try {
        uint64_t nLength = file.GetLength();
        if (nLength == 0 || nLength > kVTGMaxInflated) return false;
        bytes.resize(size_t(nLength));
        // A short read counts as failure, so the inflater is not handed the zero bytes that resize
        // left at the end.
        return file.Read(bytes.data(), bytes.size()) == bytes.size();
    } catch (const std::exception&) {
        // This also turns a failed allocation in resize into a plain false.
        return false;
    }
}

// Inflates a bare zlib stream, failing once the output would pass the limit.
bool InflateCapped(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
    // Repeated here because LoadVTGImage may get bytes that did not pass through ReadCompressed.
    // It also ensures that the size fits zlib's 32-bit uInt.
    if (in.size() > kVTGMaxInflated) return false;
    // Zeroed members make zlib use its own default allocator; inflateInit reads them.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = uInt(in.size());
    out.clear();
    int nResult = Z_OK;
    uint8_t buf[16384];
    // Input that is cut short makes inflate return something other than Z_OK once it can make no
    // progress, so the loop ends and the final test fails.
    while (nResult == Z_OK) {
        zs.next_out = buf;
        zs.avail_out = sizeof buf;
        nResult = inflate(&zs, Z_NO_FLUSH);
        size_t nGot = sizeof buf - zs.avail_out;
        // Tested before the insert, so the output never grows past the limit; exactly 64,000,000
        // bytes still pass.
        if (out.size() + nGot > kVTGMaxInflated) {
            // The chunk that passes the limit may also be the one that ended the stream, so the
            // Z_STREAM_END result has to be replaced.
            nResult = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), buf, buf + nGot);
    }
    inflateEnd(&zs);
    return nResult == Z_STREAM_END;
}

// Reads the inflated content from the front; every read is bounded by what is left.
class CVTGReader {
public:
    explicit CVTGReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
    bool Word(uint32_t& n) {
        // m_nAt never exceeds the size, so the subtraction cannot wrap. Comparing against the
        // remainder also avoids an overflow that adding a large length to m_nAt could cause.
        if (m_bytes.size() - m_nAt < 4) return false;
        n = dib::Get32(m_bytes.data() + m_nAt);
        m_nAt += 4;
        return true;
    }
    bool Skip(size_t n) {
        if (m_bytes.size() - m_nAt < n) return false;
        m_nAt += n;
        return true;
    }
    // A u32 length and that many bytes.
    bool File(std::span<const uint8_t>& file) {
        uint32_t nLength = 0;
        // With 10 bytes left, a length of 6 fits exactly after its own 4 bytes. A length of 7
        // fails with the length word already consumed, so callers stop at the first failure.
        if (!Word(nLength) || m_bytes.size() - m_nAt < nLength) return false;
        // The result is a view into the inflated content, not a copy, and lives only as long as
        // that content.
        file = m_bytes.subspan(m_nAt, nLength);
        m_nAt += nLength;
        return true;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_nAt = 0;
};

// Every depth other than 16 yields 24 bits. Failure shows only as an empty handle, which the
// caller tests.
DIBHandle DecodePicture(std::span<const uint8_t> jpeg, int nBits) {
    if (nBits != 16) return JpegToDIB24(jpeg);
    DIBHandle hDIB;
    JpegToDIB16(jpeg, hDIB);
    return hDIB;
}

bool DecodeMask(std::span<const uint8_t> bmp, std::vector<uint8_t>& mask) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(bmp.data()), bmp.size()));
    DIBHandle hMask = DIBReadFile(stream);
    if (!hMask) return false;
    // The whole block, header and palette included, is copied out so that the mask outlives hMask.
    mask.assign(hMask.Lock(), hMask.Lock() + hMask.Size());
    return true;
}

// The header takes 47 bytes: magic, an unused word, flags, the first handed-over word and the
// count fill 20, six more words reach 44, and the extension adds 3. The embedded files follow
// directly, so the reads must keep this order.
int32_t LoadInflated(std::span<const uint8_t> content, int nBits, int32_t nMaxImages,
                     std::vector<CComponentImage>* pImages, int32_t* pnCount,
                     VTGHeaderWords* pWords) {
    CVTGReader reader(content);
    uint32_t nMagic = 0;
    if (!reader.Word(nMagic)) return E_ACCESSDENIED;
    if (nMagic != kVTGMagic) return E_FAIL;
    uint32_t nUnused = 0, nFlags = 0, nCount = 0;
    VTGHeaderWords words{};
    if (!reader.Word(nUnused) || !reader.Word(nFlags) || !reader.Word(words[0]) ||
        !reader.Word(nCount))
        return E_ACCESSDENIED;
    for (size_t i = 1; i < words.size(); ++i)
        if (!reader.Word(words[i])) return E_ACCESSDENIED;
    if (!reader.Skip(3)) return E_ACCESSDENIED;  // the embedded files' extension, not needed
    // The count is limited while still unsigned, so 0xFFFFFFFF becomes 256 and not -1. A negative
    // nMaxImages gives 0 pictures; a count of 5 with a maximum of 1 gives 1.
    int32_t nWanted = std::max(0, std::min({nMaxImages, kVTGMaxImages,
                                            int32_t(std::min<uint32_t>(nCount, kVTGMaxImages))}));
    // Handed over before any picture is decoded, so the caller has the words even when a picture
    // fails.
    if (pWords) *pWords = words;

    int32_t nDecoded = 0;
    int32_t nResult = 0;
    for (int32_t i = 0; i < nWanted; ++i) {
        std::span<const uint8_t> jpeg, bmp;
        if (!reader.File(jpeg)) {
            nResult = E_ACCESSDENIED;
            break;
        }
        bool bMasks = nFlags & kVTGMasksFollow;
        // The mask's bytes are taken before the picture is decoded, so a file cut short here
        // reports E_ACCESSDENIED even if its picture is bad too.
        if (bMasks && !reader.File(bmp)) {
            nResult = E_ACCESSDENIED;
            break;
        }
        CComponentImage image;
        image.hPicture = DecodePicture(jpeg, nBits);
        // A picture whose mask fails is dropped as a whole; only complete pairs reach pImages and
        // the count.
        if (!image.hPicture || (bMasks && !DecodeMask(bmp, image.mask))) {
            nResult = E_FAIL;
            break;
        }
        if (pImages) pImages->push_back(std::move(image));
        ++nDecoded;
    }
    if (pnCount) *pnCount = nDecoded;
    return nResult;
}

// Each colour reduced to its 5-6-5 channels.
struct CChannels {
    uint32_t r, g, b;
};
using ReducedColours = std::array<CChannels, 8>;

// Red is in the low byte: 0x0080FF gives r 31, g 32, b 0.
ReducedColours Reduce(const ComponentColours& colours) {
    ReducedColours out{};
    for (size_t i = 0; i < colours.size(); ++i)
        out[i] = {(colours[i] & 0xFF) >> 3, ((colours[i] >> 8) & 0xFF) >> 2,
                  ((colours[i] >> 16) & 0xFF) >> 3};
    return out;
}

inline uint32_t R(uint16_t w) { return w >> 11; }
inline uint32_t G(uint16_t w) { return (w >> 5) & 0x3F; }
inline uint32_t B(uint16_t w) { return w & 0x1F; }
// Nothing is masked here, so each channel must already be in range (31, 63, 31) or it would spill
// into its neighbour.
inline uint16_t Pack(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 5 | b); }

// The factor counts in 64ths and must not exceed 64, which keeps the colour unchanged. Red 31 at
// factor 32 gives 992 / 64 = 15.
inline uint16_t Shade(const CChannels& c, uint32_t nFactor) {
    return Pack(c.r * nFactor / 64, c.g * nFactor / 64, c.b * nFactor / 64);
}

// Mask values 7 to 14 select decoration colours 0 to 7, and 0, 1, 5 and 6 leave the destination as
// it is. Where a colour is shaded, the 6-bit green channel serves as brightness, and adding 1
// turns its 0..63 into a factor of 1..64.
inline uint16_t Blend(unsigned m, uint16_t d, uint16_t s, const ReducedColours& colours) {
    switch (m) {
        case 15:
            return s;
        case 4:
            return Pack(R(d) / 2, G(d) / 2, B(d) / 2);
        case 3:
            return Shade(colours[0], (G(d) + G(s)) / 2 + 1);
        case 2:
            return Pack((R(d) + R(s)) / 2, (G(d) + G(s)) / 2, (B(d) + B(s)) / 2);
        default:
            // For m = 9 and a source green of 31, this is colours[2] at factor 32, half its
            // strength.
            if (m >= 7) return Shade(colours[m - 7], G(s) + 1);
            return d;
    }
}

// Width and height of a DIB header of the given bit count with positive sides, else false.
bool HeaderOf(const uint8_t* pHeader, int nBits, int32_t& nWidth, int32_t& nHeight) {
    if (!pHeader) return false;
    uint32_t nSize = dib::Get32(pHeader);
    if (nSize != kDIBHeaderSize && nSize != kDIBCoreHeaderSize) return false;
    if (DIBBitCount(pHeader) != nBits) return false;
    nWidth = DIBWidth(pHeader);
    nHeight = DIBHeight(pHeader);
    return nWidth > 0 && nHeight > 0;
}

bool MaskCovers(std::span<const uint8_t> mask, int32_t nWidth, int32_t nHeight) {
    // The header fields are read next, so the block must hold at least a full header first.
    if (mask.size() < kDIBHeaderSize) return false;
    int32_t nMaskWidth = 0, nMaskHeight = 0;
    if (!HeaderOf(mask.data(), 4, nMaskWidth, nMaskHeight)) return false;
    if (nMaskWidth < nWidth || nMaskHeight < nHeight) return false;
    // Header, palette and all rows are summed in 64 bits, so large sides cannot wrap the total
    // below the block's size. Extra bytes at the end are accepted.
    uint64_t nBytes = uint64_t(dib::Get32(mask.data())) + DIBPaletteSize(mask.data()) +
                      DIBRowBytes(nMaskWidth, 4) * uint64_t(nMaskHeight);
    return nBytes <= mask.size();
}

}  // namespace

int32_t LoadVTGImage(std::span<const uint8_t> file, int nBits, int32_t nMaxImages,
                     std::vector<CComponentImage>* pImages, int32_t* pnCount,
                     VTGHeaderWords* pWords) {
    if (pnCount) *pnCount = 0;
    std::vector<uint8_t> content;
    if (!InflateCapped(file, content)) return E_FAIL;
    return LoadInflated(content, nBits, nMaxImages, pImages, pnCount, pWords);
}

int32_t LoadVTGFile(const char* pszPath, int nBits, int32_t nMaxImages,
                    std::vector<CComponentImage>* pImages, int32_t* pnCount,
                    VTGHeaderWords* pWords) {
    if (pnCount) *pnCount = 0;
    if (!pszPath) return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    if (!ReadCompressed(pszPath, bytes)) return E_FAIL;
    return LoadVTGImage(bytes, nBits, nMaxImages, pImages, pnCount, pWords);
}

// The result code is ignored because the picture list alone decides. On false, image keeps its old
// content.
bool LoadVTGComponent(const char* pszPath, CComponentImage& image) {
    std::vector<CComponentImage> images;
    int32_t nCount = 0;
    LoadVTGFile(pszPath, 16, 1, &images, &nCount, nullptr);
    if (images.empty()) return false;
    image = std::move(images.front());
    return true;
}

bool HasVTGExtension(const char* pszName) {
    if (!pszName) return false;
    std::string_view name(pszName);
    // The last four characters are compared with a four-character text, so the prefix test acts as
    // equality. "a.vtg" passes; ".vtg" alone is too short.
    return name.size() >= 5 && StrStartsWithNoCase(name.substr(name.size() - 4), ".VTG");
}

int BlitComponentMasked(uint8_t* pDstBits, const uint8_t* pDstHeader, const uint8_t* pSrcBits,
                        const uint8_t* pSrcHeader, std::span<const uint8_t> mask, int32_t x,
                        int32_t y, const ComponentColours& colours) {
    int32_t nDstWidth = 0, nDstHeight = 0, nWidth = 0, nHeight = 0;
    if (!pDstBits || !pSrcBits || !HeaderOf(pDstHeader, 16, nDstWidth, nDstHeight) ||
        !HeaderOf(pSrcHeader, 16, nWidth, nHeight))
        return 0;
    // Positions come from packages and peers: the component must lie wholly inside.
    if (x < 0 || y < 0 || int64_t(x) + nWidth > nDstWidth || int64_t(y) + nHeight > nDstHeight)
        return 0;
    if (!MaskCovers(mask, nWidth, nHeight)) return 0;

    size_t nDstStride = size_t(DIBRowBytes(nDstWidth, 16));
    size_t nSrcStride = size_t(DIBRowBytes(nWidth, 16));
    // The mask may be wider than the component, so its stride comes from its own header, which
    // MaskCovers has just checked.
    size_t nMaskStride = size_t(DIBRowBytes(DIBWidth(mask.data()), 4));
    ReducedColours reduced = Reduce(colours);
    // The mask starts at its first memory row, its bottom line, so a larger mask is aligned with
    // the component at the bottom left corner.
    const uint8_t* pMaskRow = DIBBits(mask.data());
    // Rows are stored bottom-up: the component's bottom line lands on this memory row.
    uint8_t* pDstRow = pDstBits + size_t(nDstHeight - y - nHeight) * nDstStride + size_t(x) * 2;
    const uint8_t* pSrcRow = pSrcBits;
    // With a destination 100 lines high and a component 20 high at y = 10, this fills memory rows
    // 70 to 89, from the component's bottom line upward.
    for (int32_t row = 0; row < nHeight; ++row) {
        for (int32_t k = 0; k < nWidth; ++k) {
            uint8_t nByte = pMaskRow[k / 2];
            // Pixel 5 is in byte 2 and, being odd, in the low nibble.
            unsigned m = (k & 1) ? (nByte & 0x0F) : (nByte >> 4);
            uint16_t d = dib::Get16(pDstRow + 2 * k);
            uint16_t s = dib::Get16(pSrcRow + 2 * k);
            dib::Put16(pDstRow + 2 * k, Blend(m, d, s, reduced));
        }
        // The steps are whole strides, which include the padding at the end of each row.
        pDstRow += nDstStride;
        pSrcRow += nSrcStride;
        pMaskRow += nMaskStride;
    }
    return 1;
}
