/*
 * Reads WAVE files into a format block and sample bytes, and writes them back chunk by chunk over
 * CRiffFile. Reading goes from ReadWaveFile, which leaves the RIFF form's descriptor in ckRiff, to
 * FindWaveData, which needs that descriptor, and then to ReadWaveData; LoadWaveFile runs the three
 * in a row. Writing must go CreateWaveFile, StartWaveData, WriteWaveData, CloseWaveWrite, as
 * SaveWaveFile does, with the same chunk descriptors carried through. The sample count goes into
 * the file last, over a placeholder written with the header.
 */
#include "base/files/WaveFile.h"

#include <algorithm>
#include <cassert>
#include <new>

using platform::CRiffFile;
using platform::RiffId;

namespace {

constexpr uint32_t kPcmBytes = 16;   // the fields every format has
constexpr uint32_t kBaseBytes = 18;  // with the extra-size word
constexpr uint32_t kFactPlaceholder = 0xFFFFFFFF;

uint64_t ChunkEnd(const CRiffChunk& ck) { return ck.nDataOffset + ck.nSize; }

// Errors of a search inside the form: a chunk running past it is a corrupt file; others are
// the layer's own and pass on.
uint32_t FindChunk(CRiffFile& file, CRiffChunk& ck, uint32_t nId, const CRiffChunk& ckParent) {
    ck.nId = nId;
    uint32_t nError = file.Descend(ck, &ckParent, platform::kRiffFindChunk);
    return nError == platform::kRiffErrChunkOverrun ? kWaveErrCorrupt : nError;
}

// Sets pFormat as its last step, so a failure at any point leaves it as the caller passed it.
uint32_t ReadFormat(CRiffFile& file, WaveFormatPtr& pFormat, CRiffChunk& ckRiff) {
    // No id is searched for here: the first chunk itself must be the form, and a failed descent
    // counts as not a WAVE file too.
    if (file.Descend(ckRiff, nullptr, 0) != 0 || ckRiff.nId != RiffId("RIFF") ||
        ckRiff.nType != RiffId("WAVE"))
        return kWaveErrNotWave;
    CRiffChunk ck;
    if (uint32_t nError = FindChunk(file, ck, RiffId("fmt "), ckRiff)) return nError;
    if (ck.nSize < kPcmBytes) return kWaveErrNotWave;
    // The chunk must end inside both the form and the real file, whichever is shorter, before its
    // size is relied on.
    if (ChunkEnd(ck) > ChunkEnd(ckRiff) || ChunkEnd(ck) > file.Length()) return kWaveErrCorrupt;
    uint8_t pcm[kBaseBytes] = {};
    if (file.Read(pcm, kPcmBytes) != kPcmBytes) return kWaveErrCorrupt;
    // Stays 0 for PCM even if the chunk has an extra-size word, so a PCM block comes out as 18
    // bytes.
    uint16_t nExtra = 0;
    // A format without room for the extra-size word has no extra bytes; the word is never read
    // from the chunk behind it.
    if ((pcm[0] | pcm[1] << 8) != kWaveFormatPcm && ck.nSize >= kBaseBytes) {
        if (file.Read(pcm + kPcmBytes, 2) != 2) return kWaveErrCorrupt;
        nExtra = uint16_t(pcm[16] | pcm[17] << 8);
    }
    // Keeps the read of the extra bytes inside the chunk. With 32 extra bytes the chunk needs 18 +
    // 32 = 50 bytes; one of 18 is refused.
    if (nExtra && kBaseBytes + nExtra > ck.nSize) return kWaveErrNotWave;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(kBaseBytes + nExtra);
    } catch (const std::bad_alloc&) {
        return kWaveErrOutOfMemory;
    }
    std::copy_n(pcm, kPcmBytes, bytes.begin());
    // The word is stored from nExtra, not copied from the file, so the block's length and its
    // ExtraSize agree also where the word was absent or ignored.
    bytes[16] = uint8_t(nExtra);
    bytes[17] = uint8_t(nExtra >> 8);
    if (nExtra && file.Read(bytes.data() + kBaseBytes, nExtra) != nExtra) return kWaveErrNotWave;
    if (uint32_t nError = file.Ascend(ck)) return nError;
    pFormat = std::make_unique<WaveFormat>(std::move(bytes));
    return 0;
}

// Uses ck for "fmt " and then for "fact", closing each, and leaves the form open in ckRiff for the
// data chunk to follow.
uint32_t WriteHeaderChunks(CRiffFile& file, const WaveFormat& format, CRiffChunk& ck,
                           CRiffChunk& ckRiff) {
    ckRiff.nType = RiffId("WAVE");
    ckRiff.nSize = 0;
    if (uint32_t nError = file.CreateChunk(ckRiff, platform::kRiffCreateRiff)) return nError;
    ck.nId = RiffId("fmt ");
    ck.nSize = kPcmBytes;
    if (uint32_t nError = file.CreateChunk(ck, 0)) return nError;
    const std::vector<uint8_t>& bytes = format.Bytes();
    // PCM is written without the extra-size word, 16 bytes; other formats take 18 plus their extra
    // bytes. The size word can be changed through Bytes(), hence the check against the block's
    // real length before writing.
    size_t nBytes =
        format.FormatTag() == kWaveFormatPcm ? kPcmBytes : kBaseBytes + format.ExtraSize();
    if (nBytes > bytes.size() || file.Write(bytes.data(), nBytes) != int64_t(nBytes))
        return kWaveErrCannotWrite;
    if (file.Ascend(ck) != 0) return kWaveErrCannotWrite;
    // The chunk is laid down before the data so that FinishWrite can later overwrite its four
    // bytes in place without moving anything.
    ck.nId = RiffId("fact");
    ck.nSize = 0;
    if (file.CreateChunk(ck, 0) != 0 || !file.WriteWord(kFactPlaceholder) || file.Ascend(ck) != 0)
        return kWaveErrCannotWrite;
    return 0;
}

// The inner data chunk is closed before the form around it. Only then does it go back to the
// file's start, descend into the form afresh and search for "fact", whose descriptor was not kept.
uint32_t FinishWrite(CRiffFile& file, CRiffChunk& ckData, CRiffChunk& ckRiff, uint32_t nSamples) {
    if (file.Flush() != 0) return kWaveErrCannotWrite;
    if (uint32_t nError = file.Ascend(ckData)) return nError;
    if (uint32_t nError = file.Ascend(ckRiff)) return nError;
    if (file.Seek(0, CRiffFile::EOrigin::Begin) != 0) return kWaveErrCorrupt;
    ckRiff.nType = RiffId("WAVE");
    if (uint32_t nError = file.Descend(ckRiff, nullptr, platform::kRiffFindRiff)) return nError;
    CRiffChunk ck;
    if (uint32_t nError = FindChunk(file, ck, RiffId("fact"), ckRiff)) return nError;
    if (!file.WriteWord(nSamples)) return kWaveErrCannotWrite;
    if (uint32_t nError = file.Ascend(ck)) return nError;
    return file.Ascend(ckRiff);
}

}  // namespace

WaveFormat::WaveFormat(uint16_t nTag, uint16_t nChannels, uint32_t nSamplesPerSec,
                       uint16_t nBitsPerSample, uint16_t nExtra)
    : m_bytes(kBaseBytes + nExtra) {
    // Bits are rounded up to whole bytes per channel: 12 bits take 2 bytes. Two channels of 16
    // bits at 44100 give a block of 4 and an average of 176400 bytes per second.
    uint16_t nBlockAlign = uint16_t(nChannels * ((nBitsPerSample + 7) / 8));
    uint32_t nAvg = nSamplesPerSec * nBlockAlign;
    struct SField {
        uint32_t nValue;
        size_t nWidth;
    };
    const SField fields[] = {{nTag, 2},        {nChannels, 2},      {nSamplesPerSec, 4}, {nAvg, 4},
                             {nBlockAlign, 2}, {nBitsPerSample, 2}, {nExtra, 2}};
    size_t nAt = 0;
    // Low byte first, so 44100 (0xAC44) is stored as 44 AC 00 00. The widths add up to the 18 base
    // bytes; extra bytes behind them keep their zeros.
    for (const SField& f : fields)
        for (size_t k = 0; k < f.nWidth; ++k) m_bytes[nAt++] = uint8_t(f.nValue >> (8 * k));
}

uint32_t ReadWaveFile(const char* pszPath, WaveHandle& hFile, WaveFormatPtr& pFormat,
                      CRiffChunk& ckRiff) {
    hFile.reset();
    pFormat.reset();
    uint32_t nError = 0;
    // The file is held locally and handed over only after the format was read; on an error the
    // local handle releases it.
    WaveHandle file = pszPath ? CRiffFile::Open(pszPath, CRiffFile::EMode::Read, &nError) : nullptr;
    if (!file) return kWaveErrCannotOpen;
    if ((nError = ReadFormat(*file, pFormat, ckRiff)) != 0) {
        pFormat.reset();
        return nError;
    }
    hFile = std::move(file);
    return 0;
}

uint32_t FindWaveData(CRiffFile& file, CRiffChunk& ckData, const CRiffChunk& ckRiff) {
    // Skips the four bytes of the form type to reach the first inner chunk. Starting from there
    // makes the search independent of the current position, so it can be repeated after reading.
    if (file.Seek(int64_t(ckRiff.nDataOffset + 4), CRiffFile::EOrigin::Begin) < 0)
        return kWaveErrCorrupt;
    if (uint32_t nError = FindChunk(file, ckData, RiffId("data"), ckRiff)) return nError;
    // Checked here, before any caller allocates the size the file claims.
    if (ChunkEnd(ckData) > file.Length()) return kWaveErrCannotRead;
    // This catches data that is present in the file but reaches beyond the form.
    if (ChunkEnd(ckData) > ChunkEnd(ckRiff)) return kWaveErrCorrupt;
    return 0;
}

uint32_t ReadWaveData(CRiffFile& file, uint32_t nCount, uint8_t* pBuf, CRiffChunk& ckData,
                      uint32_t* pnRead) {
    *pnRead = 0;
    // With 1000 bytes left, calls for 400 deliver 400, 400, 200 and then 0, still answering
    // success; a count of 0 is the end. A failed read leaves ckData.nSize unchanged. Since nSize
    // shrinks, ChunkEnd no longer gives this chunk's end after a read.
    uint32_t n = std::min(nCount, ckData.nSize);
    if (n && file.Read(pBuf, n) != int64_t(n)) return kWaveErrCannotRead;
    ckData.nSize -= n;
    *pnRead = n;
    return 0;
}

uint32_t CloseWaveFile(WaveHandle& hFile, WaveFormatPtr& pFormat) {
    hFile.reset();
    pFormat.reset();
    return 0;
}

uint32_t LoadWaveFile(const char* pszPath, uint32_t* pnBytes, WaveFormatPtr& pFormat,
                      std::vector<uint8_t>& samples) {
    *pnBytes = 0;
    samples.clear();
    WaveHandle hFile;
    CRiffChunk ckRiff, ckData;
    uint32_t nError = ReadWaveFile(pszPath, hFile, pFormat, ckRiff);
    if (nError == 0) nError = FindWaveData(*hFile, ckData, ckRiff);
    if (nError == 0) {
        try {
            samples.resize(ckData.nSize);
        } catch (const std::bad_alloc&) {
            nError = kWaveErrOutOfMemory;
        }
    }
    uint32_t nRead = 0;
    // The size goes in by value as the count while the same field is counted down by reference, so
    // afterwards the length is taken from nRead.
    if (nError == 0) nError = ReadWaveData(*hFile, ckData.nSize, samples.data(), ckData, &nRead);
    hFile.reset();
    if (nError != 0) {
        pFormat.reset();
        samples = {};
        return nError;
    }
    *pnBytes = nRead;
    return 0;
}

// hFile is set only when all header chunks were written; it is then positioned for StartWaveData.
uint32_t CreateWaveFile(const char* pszPath, WaveHandle& hFile, const WaveFormat& format,
                        CRiffChunk& ck, CRiffChunk& ckRiff) {
    hFile.reset();
    uint32_t nError = 0;
    WaveHandle file =
        pszPath ? CRiffFile::Open(pszPath, CRiffFile::EMode::Create, &nError) : nullptr;
    if (!file) return kWaveErrCannotWrite;
    if ((nError = WriteHeaderChunks(*file, format, ck, ckRiff)) != 0) return nError;
    hFile = std::move(file);
    return 0;
}

// Leaves the chunk open with size 0; the caller keeps ckData for CloseWaveWrite, which ascends
// from it.
uint32_t StartWaveData(CRiffFile& file, CRiffChunk& ckData) {
    ckData.nId = RiffId("data");
    ckData.nSize = 0;
    return file.CreateChunk(ckData, 0);
}

// Appends at the current position, so it may be called repeatedly between StartWaveData and
// CloseWaveWrite. A short write is a failure and reports 0 bytes, even if some reached the file.
uint32_t WriteWaveData(CRiffFile& file, uint32_t nCount, const uint8_t* pData,
                       CRiffChunk& /*ckData*/, uint32_t* pnWritten) {
    *pnWritten = 0;
    if (nCount && file.Write(pData, nCount) != int64_t(nCount)) return kWaveErrCannotWrite;
    *pnWritten = nCount;
    return 0;
}

uint32_t CloseWaveWrite(WaveHandle& hFile, CRiffChunk& ckData, CRiffChunk& ckRiff,
                        uint32_t nSamples) {
    if (!hFile) return kWaveErrCannotWrite;
    uint32_t nError = FinishWrite(*hFile, ckData, ckRiff, nSamples);
    // Closed explicitly, whatever FinishWrite answered, to learn the result of closing; an earlier
    // error takes precedence over it.
    uint32_t nClose = hFile->Close();
    hFile.reset();
    if (nError) return nError;
    return nClose ? kWaveErrCannotWrite : 0;
}

// nSamples is stored as given and not checked against nBytes. One descriptor, ck, serves the
// header chunks and then the data chunk that CloseWaveWrite closes.
uint32_t SaveWaveFile(const char* pszPath, uint32_t nBytes, uint32_t nSamples,
                      const WaveFormat& format, const uint8_t* pData) {
    WaveHandle hFile;
    CRiffChunk ck, ckRiff;
    if (uint32_t nError = CreateWaveFile(pszPath, hFile, format, ck, ckRiff)) return nError;
    if (uint32_t nError = StartWaveData(*hFile, ck)) return nError;
    uint32_t nWritten = 0;
    if (uint32_t nError = WriteWaveData(*hFile, nBytes, pData, ck, &nWritten)) return nError;
    return CloseWaveWrite(hFile, ck, ckRiff, nSamples);
}

uint32_t CopyWaveExtraChunks(CRiffFile& src, CRiffChunk& ck, const CRiffChunk& ckRiff,
                             CRiffFile& dst) {
    const int64_t nFirst = int64_t(ckRiff.nDataOffset + 4);
    if (src.Seek(nFirst, CRiffFile::EOrigin::Begin) < 0) return kWaveErrCorrupt;
    // Walks the form's chunks in file order; a descent that fails ends the walk without an error,
    // as that is also how the end of the form shows.
    while (src.Descend(ck, &ckRiff, 0) == 0) {
        if (ck.nId == RiffId("DISP") || ck.nId == RiffId("plst")) {
            // Checked before the output chunk is created, so a chunk with an impossible size adds
            // nothing to the destination.
            if (ChunkEnd(ck) > ChunkEnd(ckRiff) || ChunkEnd(ck) > src.Length())
                return kWaveErrCorrupt;
            // A separate descriptor, because ck is still needed to ascend in the source.
            CRiffChunk ckOut;
            ckOut.nId = ck.nId;
            ckOut.nSize = ck.nSize;
            if (dst.CreateChunk(ckOut, 0) != 0) return kWaveErrCannotWrite;
            uint8_t buf[4096];
            for (uint32_t nLeft = ck.nSize; nLeft;) {
                // Copies through the fixed buffer whatever the chunk's size: 10000 bytes go as
                // 4096, 4096 and 1808.
                uint32_t n = std::min<uint32_t>(nLeft, sizeof buf);
                if (src.Read(buf, n) != n) return kWaveErrCorrupt;
                if (dst.Write(buf, n) != n) return kWaveErrCannotWrite;
                nLeft -= n;
            }
            if (dst.Ascend(ckOut) != 0) return kWaveErrCannotWrite;
        }
        if (src.Ascend(ck) != 0) break;
    }
    if (src.Seek(nFirst, CRiffFile::EOrigin::Begin) < 0) return kWaveErrCorrupt;
    return 0;
}
