#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// RIFF files (chunks of a four-character identifier, a 32-bit little-endian size and the data,
// padded to an even length) over buffered file I/O, with the descend, ascend and create model of
// the multimedia file I/O that WAVE code was written against: a chunk record keeps where its
// data starts, and a chunk created here gets its size written when it is ascended from.
namespace platform {

constexpr uint32_t RiffId(const char (&sz)[5]) {
    return uint32_t(uint8_t(sz[0])) | uint32_t(uint8_t(sz[1])) << 8 |
           uint32_t(uint8_t(sz[2])) << 16 | uint32_t(uint8_t(sz[3])) << 24;
}

// The layer's error codes: the values the multimedia file I/O gave, and one of our own.
inline constexpr uint32_t kRiffErrCannotOpen = 259;
inline constexpr uint32_t kRiffErrCannotRead = 261;
inline constexpr uint32_t kRiffErrCannotWrite = 262;
inline constexpr uint32_t kRiffErrCannotSeek = 263;
inline constexpr uint32_t kRiffErrChunkNotFound = 265;
// A chunk header, a form type or a chunk passed over runs past its parent or the file.
inline constexpr uint32_t kRiffErrChunkOverrun = 288;

// Descend flags: find a chunk of ck's identifier, or a "RIFF" or "LIST" of ck's type.
inline constexpr uint32_t kRiffFindChunk = 0x10;
inline constexpr uint32_t kRiffFindRiff = 0x20;
inline constexpr uint32_t kRiffFindList = 0x40;
// Create flags: a "RIFF" or "LIST" form of ck's type.
inline constexpr uint32_t kRiffCreateRiff = 0x20;
inline constexpr uint32_t kRiffCreateList = 0x40;

struct CRiffChunk {
    uint32_t nId = 0;
    uint32_t nSize = 0;        // of the data, the form type included, the pad byte not
    uint32_t nType = 0;        // the form type of "RIFF" and "LIST"
    uint64_t nDataOffset = 0;  // where the data (for a form, its type) begins
    uint32_t nFlags = 0;       // kRiffChunkDirty for a chunk created here
};
inline constexpr uint32_t kRiffChunkDirty = 0x10000000;

class CRiffFile {
public:
    enum class EMode { Read, Create };
    enum class EOrigin { Begin, Current, End };

    // Null on failure with *pnError set to kRiffErrCannotOpen. Create makes a new empty file
    // open for reading and writing.
    static std::unique_ptr<CRiffFile> Open(const std::string& strPath, EMode eMode,
                                           uint32_t* pnError);
    ~CRiffFile();
    CRiffFile(const CRiffFile&) = delete;
    CRiffFile& operator=(const CRiffFile&) = delete;

    // Reads the next chunk header inside pParent (or the file), and with a find flag passes over
    // chunks until one matches. Positioned at the data of the chunk found, behind the type of a
    // form. The chunk found is not checked against its parent: that is the caller's decision.
    uint32_t Descend(CRiffChunk& ck, const CRiffChunk* pParent, uint32_t nFlags);
    // Behind the chunk and its pad byte; a chunk created here gets its size and pad byte first.
    uint32_t Ascend(CRiffChunk& ck);
    // Writes the header of ck (nId, nSize, and the type with a create flag) at the position.
    uint32_t CreateChunk(CRiffChunk& ck, uint32_t nFlags);

    // Bytes read (0 at the end), or -1 on an error.
    int64_t Read(void* pBuf, size_t nCount);
    // nCount, or -1 when not all could be written.
    int64_t Write(const void* pData, size_t nCount);
    // A 32-bit little-endian value, as sizes and counts are kept.
    bool WriteWord(uint32_t nValue);
    // The new position, or -1.
    int64_t Seek(int64_t nOffset, EOrigin eOrigin);
    int64_t Tell();
    uint64_t Length();
    uint32_t Flush();
    // Closes the file; an error of the last writes comes back here.
    uint32_t Close();

private:
    explicit CRiffFile(std::FILE* pFile, bool bWrite);
    // The C library wants a seek between reading and writing.
    void Turn(bool bWriting);
    bool ReadExactly(void* pBuf, size_t nCount);

    std::FILE* m_pFile;
    bool m_bWrite;
    bool m_bWriting = false;
    uint64_t m_nLength = 0;  // of a file opened for reading
};

}  // namespace platform
