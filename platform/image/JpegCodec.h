#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The JPEG codec: baseline JPEG pictures read from and written to files and memory images.
// Pictures pass as rows of blue, green, red bytes, each row padded to a multiple of 4 bytes and
// stored bottom-up (the first row is the bottom of the picture), as 24-bit DIB rows are.
namespace platform {

// Bytes of one picture row: 3 × width rounded up to a multiple of 4.
size_t JpegRowBytes(int nWidth);

// The most bytes a JPEG of this size can take as the codec writes it (its worst case, which
// small noisy pictures at high quality can come near); 0 when the codec cannot start or a side
// is not positive.
size_t JpegWorstSize(int nWidth, int nHeight);

// JPEG files longer than this are refused before they are read.
inline constexpr uint64_t kMaxJpegFileBytes = uint64_t(256) << 20;

enum class EJpegDirection { Read, Write };

// One conversion: Init, then the parameters and the whole picture of one JPEG, or writes. The
// codec is freed by Free or with the object. Every call answers false when it fails; nothing
// it does throws.
class CJpegCodec {
public:
    CJpegCodec() = default;
    ~CJpegCodec() { Free(); }
    CJpegCodec(const CJpegCodec&) = delete;
    CJpegCodec& operator=(const CJpegCodec&) = delete;

    bool Init(EJpegDirection direction);
    // Frees the codec and forgets the JPEG; calling it again does nothing.
    void Free();

    // The parameters of a memory image, which must stay alive until ReadPicture.
    bool ReadParams(std::span<const uint8_t> jpeg);
    // The parameters of a file (a host path), which is read whole first.
    bool ReadFileParams(const std::string& strHostPath);
    // After the parameters: the picture's size and its channels (1 grey, 3 colour, 4 CMYK).
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int Channels() const { return m_nChannels; }
    // The whole picture into Height() rows of Width() pixels; a grey JPEG gives equal channels.
    // A JPEG cut short or damaged fails, even where the library could show part of it.
    bool ReadPicture(uint8_t* pRows);
    // The same as pixels of four bytes (blue, green, red, unused), rows of 4 × Width() bytes
    // bottom-up: the form that repacks fastest into 16-bit pixels.
    bool ReadPicture32(uint8_t* pPixels);

    // Writes nHeight rows of nWidth pixels at the quality (taken into 1..100) to a file (a host
    // path; it is created or emptied only once the picture is coded).
    bool WriteFile(const uint8_t* pRows, int nWidth, int nHeight, int nQuality,
                   const std::string& strHostPath);
    // Into pOut, which holds nSize bytes; nSize becomes the written size. A picture that does
    // not fit fails, and then pOut may have been written to.
    bool WriteBuffer(const uint8_t* pRows, int nWidth, int nHeight, int nQuality, uint8_t* pOut,
                     size_t& nSize);

private:
    // Codes the picture into a buffer of the library's; false when it fails.
    bool Compress(const uint8_t* pRows, int nWidth, int nHeight, int nQuality, uint8_t*& pJpeg,
                  unsigned long& nJpegSize, bool bNoRealloc);

    void* m_hCodec = nullptr;  // the library's handle, kept out of this header
    EJpegDirection m_direction = EJpegDirection::Read;
    std::vector<uint8_t> m_fileBytes;  // a file read by ReadFileParams
    std::span<const uint8_t> m_jpeg;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nChannels = 0;
};

}  // namespace platform
