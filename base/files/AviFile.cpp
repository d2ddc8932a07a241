/*
 * Loads an AVI clip whole into memory as a list of red-green-blue pictures, top row first, with
 * one display time for all of them. LoadAviClip opens the file, has a reader walk the nested
 * chunks once from front to back, and then lets it set the clip's size and timing. Headers must
 * come before frames, since they supply the size, pixel layout, palette and stream number that
 * picking and decoding a frame depend on. Damage or an unsupported format is thrown as a fault
 * from any depth and ends as an error text and an empty clip.
 */
#include "base/files/AviFile.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

#include "platform/files/RiffFile.h"

using platform::CRiffChunk;
using platform::CRiffFile;
using platform::RiffId;

namespace {

constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionRle8 = 1;
// One chunk read whole: headers, palettes and frames are far smaller.
constexpr uint32_t kMaxChunkBytes = 16u << 20;

// Carries the error text from any depth of the chunk walk up to LoadAviClip, which hands it to the
// caller.
struct CAviFault {
    std::string strText;
};

// Little-endian, without a bounds check: callers first get the needed length from Data's nAtLeast
// or from ReadFormat's size tests.
uint16_t U16(const std::vector<uint8_t>& b, size_t n) { return uint16_t(b[n] | b[n + 1] << 8); }
uint32_t U32(const std::vector<uint8_t>& b, size_t n) {
    return uint32_t(U16(b, n)) | uint32_t(U16(b, n + 2)) << 16;
}

uint64_t ChunkEnd(const CRiffChunk& ck) { return ck.nDataOffset + ck.nSize; }

// The video stream's format as its "strf" chunk gives it.
struct CVideoFormat {
    int32_t nWidth = 0;
    // A magnitude; the sign the file gives it survives only in bTopDown.
    int32_t nHeight = 0;
    bool bTopDown = false;
    uint16_t nBits = 0;
    uint32_t nCompression = 0;
    // Filled for 8-bit formats only, and may hold fewer than 256 entries.
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
};

class CAviReader {
public:
    CAviReader(CRiffFile& file, CAviClip& clip) : m_file(file), m_clip(clip) {}

    // Frames are decoded as their list is met, so an "hdrl" list with a video stream has to
    // precede "movi". Other chunks are skipped.
    void Read() {
        CRiffChunk riff;
        riff.nType = RiffId("AVI ");
        if (m_file.Descend(riff, nullptr, platform::kRiffFindRiff) != 0)
            throw CAviFault{"no AVI"};
        // A RIFF size larger than the file is tolerated here; the chunks inside are still held to
        // the real end.
        const uint64_t nEnd = std::min<uint64_t>(ChunkEnd(riff), m_file.Length());
        ForEachChunk(nEnd, [&](CRiffChunk& ck, uint64_t nChunkEnd) {
            if (ck.nId != RiffId("LIST")) return;
            if (ck.nType == RiffId("hdrl")) ReadHeaders(nChunkEnd);
            if (ck.nType == RiffId("movi")) ReadFrames(nChunkEnd);
        });
        if (!m_format) throw CAviFault{"no video stream"};
        if (m_clip.m_frames.empty()) throw CAviFault{"no frames"};
    }

private:
    // Calls fn for each chunk up to nEnd with the chunk's end, then goes behind the chunk. A
    // chunk that claims more than its parent holds ends the file's use.
    template <class Fn>
    void ForEachChunk(uint64_t nEnd, Fn&& fn) {
        for (;;) {
            const int64_t nAt = m_file.Tell();
            // A chunk header takes 8 bytes, an id and a size; a shorter remainder ends the walk
            // without a fault.
            if (nAt < 0 || uint64_t(nAt) + 8 > nEnd) return;
            CRiffChunk ck;
            if (m_file.Descend(ck, nullptr, 0) != 0) throw CAviFault{"chunk header"};
            const uint64_t nChunkEnd = ChunkEnd(ck);
            if (nChunkEnd > nEnd) throw CAviFault{"chunk runs past its parent"};
            // For a list, fn may start a nested walk from where Descend left the file. It may
            // leave the position anywhere, because the seek below doesn't depend on it.
            fn(ck, nChunkEnd);
            // Behind the chunk and its pad byte, which a last chunk may lack.
            const uint64_t nNext = std::min<uint64_t>(nChunkEnd + (ck.nSize & 1), nEnd);
            // Five data bytes ending at 105 continue at 106, or at 105 if the parent ends there.
            if (m_file.Seek(int64_t(nNext), CRiffFile::EOrigin::Begin) < 0)
                throw CAviFault{"seek"};
        }
    }

    // Reads a chunk's data whole. nAtLeast covers the fixed offsets the caller will read, and both
    // size tests come before the allocation.
    std::vector<uint8_t> Data(const CRiffChunk& ck, uint32_t nAtLeast) {
        if (ck.nSize < nAtLeast) throw CAviFault{"chunk too short"};
        if (ck.nSize > kMaxChunkBytes) throw CAviFault{"chunk too large"};
        std::vector<uint8_t> data(ck.nSize);
        if (m_file.Seek(int64_t(ck.nDataOffset), CRiffFile::EOrigin::Begin) < 0 ||
            m_file.Read(data.data(), data.size()) != int64_t(data.size()))
            throw CAviFault{"cut short"};
        return data;
    }

    void ReadHeaders(uint64_t nEnd) {
        ForEachChunk(nEnd, [&](CRiffChunk& ck, uint64_t nChunkEnd) {
            if (ck.nId == RiffId("avih")) {
                const std::vector<uint8_t> avih = Data(ck, 4);
                m_nMicroSecPerFrame = U32(avih, 0);
            } else if (ck.nId == RiffId("LIST") && ck.nType == RiffId("strl")) {
                ReadStream(nChunkEnd);
                // Counts streams of every kind, after ReadStream has used the number. With sound
                // first and video second, the video stream is number 1 and its frames are "01db"
                // or "01dc".
                ++m_nStreams;
            }
        });
    }

    // The first video stream is the one played; the others are passed over.
    void ReadStream(uint64_t nEnd) {
        bool bVideo = false;
        uint32_t nScale = 0, nRate = 0;
        ForEachChunk(nEnd, [&](CRiffChunk& ck, uint64_t) {
            if (ck.nId == RiffId("strh")) {
                const std::vector<uint8_t> strh = Data(ck, 28);
                // An "strf" is used only after a video "strh" in the same list, and a format
                // already found shuts out later video streams.
                bVideo = U32(strh, 0) == RiffId("vids") && !m_format;
                nScale = U32(strh, 20);
                nRate = U32(strh, 24);
            } else if (ck.nId == RiffId("strf") && bVideo) {
                m_format = ReadFormat(Data(ck, 40));
                m_nVideoStream = m_nStreams;
                // Scale 1001 and rate 30000 give 33 ms. The product is taken in 64 bits, as it can
                // exceed 32.
                if (nScale && nRate) m_nRateMs = uint32_t(uint64_t(nScale) * 1000 / nRate);
            }
        });
    }

    static CVideoFormat ReadFormat(const std::vector<uint8_t>& strf) {
        CVideoFormat f;
        const uint32_t nHeaderSize = U32(strf, 0);
        const int32_t nWidth = int32_t(U32(strf, 4));
        const int32_t nHeight = int32_t(U32(strf, 8));
        f.nBits = U16(strf, 14);
        f.nCompression = U32(strf, 16);
        uint32_t nColors = U32(strf, 32);
        f.bTopDown = nHeight < 0;
        f.nWidth = nWidth;
        // INT32_MIN has no positive counterpart, so it becomes 0 and the frame size test refuses
        // it.
        f.nHeight = nHeight == INT32_MIN ? 0 : std::abs(nHeight);
        // The fields above lie within the 40 bytes Data guaranteed; the declared header size
        // matters from here on, since the palette starts behind it.
        if (nHeaderSize < 40 || nHeaderSize > strf.size()) throw CAviFault{"format header"};
        if (f.nWidth <= 0 || f.nHeight <= 0 || f.nWidth > kAviMaxSide || f.nHeight > kAviMaxSide)
            throw CAviFault{"frame size"};
        const bool bRgb = f.nCompression == kCompressionRgb &&
                          (f.nBits == 8 || f.nBits == 16 || f.nBits == 24 || f.nBits == 32);
        // Run-length pictures are accepted bottom-up only, the order in which DecodeRle8 fills the
        // rows.
        const bool bRle8 = f.nCompression == kCompressionRle8 && f.nBits == 8 && !f.bTopDown;
        if (!bRgb && !bRle8) throw CAviFault{"frame format"};
        if (f.nBits == 8) {
            // Zero stands for the full 256 colours; behind a 40-byte header these need a chunk of
            // at least 1064 bytes.
            if (nColors == 0) nColors = 256;
            if (nColors > 256 || nHeaderSize + uint64_t(nColors) * 4 > strf.size())
                throw CAviFault{"palette"};
            for (uint32_t i = 0; i < nColors; ++i) {
                const size_t n = nHeaderSize + size_t(i) * 4;
                // Entries are stored blue, green, red and an unused byte.
                f.palette.push_back({strf[n + 2], strf[n + 1], strf[n]});
            }
        }
        return f;
    }

    void ReadFrames(uint64_t nEnd) {
        if (!m_format) throw CAviFault{"frames before the format"};
        ForEachChunk(nEnd, [&](CRiffChunk& ck, uint64_t nChunkEnd) {
            if (ck.nId == RiffId("LIST") && ck.nType == RiffId("rec ")) {
                // "rec " lists only group chunks, so their frames join the same sequence.
                ReadFrames(nChunkEnd);
                return;
            }
            if (!IsVideoChunk(ck.nId)) return;
            AddFrame(Data(ck, 0));
        });
    }

    // "00db" and "00dc" of the video stream's number.
    bool IsVideoChunk(uint32_t nId) const {
        // The id's first character is its lowest byte, so the two digits sit in the low half and
        // the kind in the high half.
        const char c0 = char(nId & 0xFF), c1 = char(nId >> 8 & 0xFF);
        const uint32_t nKind = nId >> 16;
        const bool bFrame = nKind == (RiffId("00db") >> 16) || nKind == (RiffId("00dc") >> 16);
        return bFrame && c0 == char('0' + m_nVideoStream / 10 % 10) &&
               c1 == char('0' + m_nVideoStream % 10);
    }

    void AddFrame(const std::vector<uint8_t>& data) {
        const CVideoFormat& f = *m_format;
        const size_t nPixels = size_t(f.nWidth) * size_t(f.nHeight);
        // Summed over the whole clip before decoding, repeated frames included, because each one
        // holds its own full copy.
        m_nDecodedPixels += nPixels;
        if (m_nDecodedPixels > kAviMaxPixels) throw CAviFault{"too many frames"};
        // An empty chunk repeats the frame before.
        if (data.empty()) {
            if (m_clip.m_frames.empty()) throw CAviFault{"empty first frame"};
            // The standard requires push_back to work with an element of the same vector, even
            // when it reallocates.
            m_clip.m_frames.push_back(m_clip.m_frames.back());
            return;
        }
        if (f.nCompression == kCompressionRle8) {
            // Zeroes the picture for the first frame only; later the size is unchanged, and the
            // old indices stay as the base for pixels the new frame skips.
            m_indices.resize(nPixels, 0);
            DecodeRle8(data);
            m_clip.m_frames.push_back(FromIndices(m_indices));
            return;
        }
        m_clip.m_frames.push_back(DecodeRgb(data));
    }

    // Runs and escapes over the picture of the frame before, from its bottom row up (the
    // indices are kept top-down); a run or delta that leaves its row or the picture is a fault,
    // not a clipped draw.
    void DecodeRle8(const std::vector<uint8_t>& data) {
        const CVideoFormat& f = *m_format;
        int32_t x = 0, y = f.nHeight - 1;
        size_t n = 0;
        auto put = [&](uint8_t nIndex) {
            // After a full row x equals the width, which is a fault only if another pixel follows
            // without an end of line.
            if (x >= f.nWidth || y < 0) throw CAviFault{"run past the row"};
            m_indices[size_t(y) * size_t(f.nWidth) + size_t(x)] = nIndex;
            ++x;
        };
        // Data that stops without an end-of-picture code is accepted, and a single leftover byte
        // is ignored.
        while (n + 1 < data.size()) {
            const uint8_t nCount = data[n], nValue = data[n + 1];
            n += 2;
            if (nCount > 0) {
                // The bytes 3, 7 set three pixels to index 7.
                for (int i = 0; i < nCount; ++i) put(nValue);
                continue;
            }
            if (nValue == 0) {  // end of line
                x = 0;
                // Leaving the top row makes y -1, which is harmless until a pixel is put there.
                --y;
            } else if (nValue == 1) {  // end of picture
                return;
            } else if (nValue == 2) {  // delta
                if (n + 1 >= data.size()) throw CAviFault{"delta cut short"};
                x += data[n];
                y -= data[n + 1];
                n += 2;
                // Just past the row's end or just above the top row is still a valid position; put
                // refuses to draw there.
                if (x > f.nWidth || y < -1) throw CAviFault{"delta past the picture"};
            } else {  // absolute run, padded to a word
                if (n + nValue > data.size()) throw CAviFault{"absolute run cut short"};
                for (int i = 0; i < nValue; ++i) put(data[n + size_t(i)]);
                // A run of 3 takes 3 bytes and a pad, so n moves by 4. If the final pad is absent,
                // n passes the end and the loop stops.
                n += size_t(nValue) + (nValue & 1);
            }
        }
    }

    // An index beyond a short palette shows as black.
    std::array<uint8_t, 3> Colour(uint8_t nIndex) const {
        const auto& palette = m_format->palette;
        return nIndex < palette.size() ? palette[nIndex] : std::array<uint8_t, 3>{0, 0, 0};
    }

    std::vector<uint8_t> FromIndices(const std::vector<uint8_t>& indices) const {
        const CVideoFormat& f = *m_format;
        std::vector<uint8_t> rgb;
        rgb.reserve(indices.size() * 3);
        for (int32_t y = 0; y < f.nHeight; ++y)
            for (int32_t x = 0; x < f.nWidth; ++x) {
                const auto c = Colour(indices[size_t(y) * size_t(f.nWidth) + size_t(x)]);
                rgb.insert(rgb.end(), c.begin(), c.end());
            }
        return rgb;
    }

    std::vector<uint8_t> DecodeRgb(const std::vector<uint8_t>& data) const {
        const CVideoFormat& f = *m_format;
        // Rows are padded to 4 bytes: 5 pixels of 24 bits fill 15 bytes and occupy 16.
        const size_t nStride = (size_t(f.nWidth) * f.nBits + 31) / 32 * 4;
        // This one test covers every row, so the loops below read without checks; surplus bytes
        // are ignored.
        if (data.size() < nStride * size_t(f.nHeight)) throw CAviFault{"frame cut short"};
        std::vector<uint8_t> rgb;
        rgb.reserve(size_t(f.nWidth) * size_t(f.nHeight) * 3);
        for (int32_t row = 0; row < f.nHeight; ++row) {
            // With a height of 4, output row 0 comes from stored row 3 in a bottom-up picture.
            const int32_t nSource = f.bTopDown ? row : f.nHeight - 1 - row;
            const uint8_t* p = data.data() + size_t(nSource) * nStride;
            for (int32_t x = 0; x < f.nWidth; ++x) {
                std::array<uint8_t, 3> c{};
                switch (f.nBits) {
                    case 8: c = Colour(p[x]); break;
                    case 16: {
                        const uint16_t v = uint16_t(p[2 * x] | p[2 * x + 1] << 8);
                        // Five bits per colour, red highest and the top bit unused, scaled so that
                        // 31 becomes 255 and 16 becomes 131.
                        c = {uint8_t((v >> 10 & 31) * 255 / 31), uint8_t((v >> 5 & 31) * 255 / 31),
                             uint8_t((v & 31) * 255 / 31)};
                        break;
                    }
                    default: {
                        // Serves 24 and 32 bits alike; the fourth byte of a 32-bit pixel is
                        // dropped.
                        const uint8_t* q = p + size_t(x) * (f.nBits / 8);
                        c = {q[2], q[1], q[0]};
                    }
                }
                rgb.insert(rgb.end(), c.begin(), c.end());
            }
        }
        return rgb;
    }

public:
    // Call only after Read has returned, which guarantees that m_format is set.
    void Finish() {
        m_clip.m_nWidth = m_format->nWidth;
        m_clip.m_nHeight = m_format->nHeight;
        // The stream's own rate wins. The file header's value serves when that is missing or
        // rounds down to 0 ms: 33366 microseconds give 33.
        uint32_t nMs = m_nRateMs ? m_nRateMs : m_nMicroSecPerFrame / 1000;
        // Keeps the time between 1 ms and one minute, so a file without any timing gets 1 ms.
        m_clip.m_nFrameMs = std::clamp<uint32_t>(nMs, 1, 60000);
    }

private:
    CRiffFile& m_file;
    CAviClip& m_clip;
    // Empty until the first video stream's format is read, and tested as the sign that one was
    // found.
    std::optional<CVideoFormat> m_format;
    uint32_t m_nMicroSecPerFrame = 0;
    uint32_t m_nRateMs = 0;
    uint32_t m_nStreams = 0;
    uint32_t m_nVideoStream = 0;
    uint64_t m_nDecodedPixels = 0;
    // The last run-length picture, top row first, kept from frame to frame; unused for
    // uncompressed video.
    std::vector<uint8_t> m_indices;
};

}  // namespace

// On failure returns false with strError set and clip empty; on success strError is left
// untouched.
bool LoadAviClip(const std::string& strPath, CAviClip& clip, std::string& strError) {
    clip = {};
    uint32_t nError = 0;
    std::unique_ptr<CRiffFile> pFile = CRiffFile::Open(strPath, CRiffFile::EMode::Read, &nError);
    if (!pFile) {
        strError = "cannot open";
        return false;
    }
    try {
        CAviReader reader(*pFile, clip);
        reader.Read();
        reader.Finish();
    } catch (const CAviFault& fault) {
        strError = fault.strText;
        clip = {};
        return false;
    } catch (const std::bad_alloc&) {
        strError = "out of memory";
        // Drops the frames decoded so far, so that no partial clip gets out.
        clip = {};
        return false;
    }
    return true;
}
