#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files/RiffFile.h"

// RIFF WAVE files: the format and the sample bytes read, and files written with a format, a
// "fact" chunk holding the sample count and a data chunk. Every operation answers one of the
// codes below, or an error code of the RIFF layer passed on.
inline constexpr uint32_t kWaveErrCannotOpen = 57600;
inline constexpr uint32_t kWaveErrNotWave = 57601;  // or the format's extra bytes are missing
inline constexpr uint32_t kWaveErrCorrupt = 57602;  // or a seek fails
inline constexpr uint32_t kWaveErrCannotRead = 57603;
inline constexpr uint32_t kWaveErrCannotWrite = 57604;
inline constexpr uint32_t kWaveErrOutOfMemory = 57344;

inline constexpr uint16_t kWaveFormatPcm = 1;

// The format block: the 16 bytes of the PCM format, the extra-size word and the extra bytes,
// always 18 + extra size bytes, little-endian as in the file.
class WaveFormat {
public:
    // At least the 18 bytes of the fields and the extra-size word.
    explicit WaveFormat(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {
        assert(m_bytes.size() >= 18);
    }
    // A format of the fields given, with nExtra extra bytes of zero.
    WaveFormat(uint16_t nTag, uint16_t nChannels, uint32_t nSamplesPerSec, uint16_t nBitsPerSample,
               uint16_t nExtra = 0);

    uint16_t FormatTag() const { return U16(0); }
    uint16_t Channels() const { return U16(2); }
    uint32_t SamplesPerSec() const { return U32(4); }
    uint32_t AvgBytesPerSec() const { return U32(8); }
    uint16_t BlockAlign() const { return U16(12); }
    uint16_t BitsPerSample() const { return U16(14); }
    uint16_t ExtraSize() const { return U16(16); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    std::vector<uint8_t>& Bytes() { return m_bytes; }

private:
    uint16_t U16(size_t n) const { return uint16_t(m_bytes[n] | m_bytes[n + 1] << 8); }
    uint32_t U32(size_t n) const { return uint32_t(U16(n)) | uint32_t(U16(n + 2)) << 16; }

    std::vector<uint8_t> m_bytes;
};

using WaveHandle = std::unique_ptr<platform::CRiffFile>;
using WaveFormatPtr = std::unique_ptr<WaveFormat>;
using platform::CRiffChunk;

// Opens pszPath, checks its RIFF form and reads the format; positioned behind the "fmt " chunk.
// On failure hFile and pFormat are null. Sizes in the file are checked before anything is read
// or allocated by them.
uint32_t ReadWaveFile(const char* pszPath, WaveHandle& hFile, WaveFormatPtr& pFormat,
                      CRiffChunk& ckRiff);
// Positioned at the start of the sample bytes; ckData.nSize is the byte count.
uint32_t FindWaveData(platform::CRiffFile& file, CRiffChunk& ckData, const CRiffChunk& ckRiff);
// Reads up to nCount of the bytes left in the data chunk, which ckData.nSize counts down.
uint32_t ReadWaveData(platform::CRiffFile& file, uint32_t nCount, uint8_t* pBuf, CRiffChunk& ckData,
                      uint32_t* pnRead);
uint32_t CloseWaveFile(WaveHandle& hFile, WaveFormatPtr& pFormat);
// The format and all sample bytes; on failure both are empty.
uint32_t LoadWaveFile(const char* pszPath, uint32_t* pnBytes, WaveFormatPtr& pFormat,
                      std::vector<uint8_t>& samples);

// Creates pszPath with the "RIFF" form, the "fmt " chunk and the "fact" placeholder.
uint32_t CreateWaveFile(const char* pszPath, WaveHandle& hFile, const WaveFormat& format,
                        CRiffChunk& ck, CRiffChunk& ckRiff);
uint32_t StartWaveData(platform::CRiffFile& file, CRiffChunk& ckData);
uint32_t WriteWaveData(platform::CRiffFile& file, uint32_t nCount, const uint8_t* pData,
                       CRiffChunk& ckData, uint32_t* pnWritten);
// Closes the chunks, puts nSamples into "fact" and closes the file, also on failure.
uint32_t CloseWaveWrite(WaveHandle& hFile, CRiffChunk& ckData, CRiffChunk& ckRiff,
                        uint32_t nSamples);
uint32_t SaveWaveFile(const char* pszPath, uint32_t nBytes, uint32_t nSamples,
                      const WaveFormat& format, const uint8_t* pData);
// Copies the "DISP" and "plst" chunks of the source's RIFF form to the destination's position;
// the source is left behind its form type.
uint32_t CopyWaveExtraChunks(platform::CRiffFile& src, CRiffChunk& ck, const CRiffChunk& ckRiff,
                             platform::CRiffFile& dst);
