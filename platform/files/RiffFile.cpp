/*
 * Reads and writes RIFF chunks over a C stream whose single position is shared by all calls. A
 * reader descends into a form, then into the chunks inside it, and ascends to get behind each one;
 * a writer calls CreateChunk, writes the data and ascends, which fills in the size. The caller
 * holds the chunk records, and nested chunks must be ascended from innermost first, because the
 * size of a new chunk is measured from the current position.
 */
#include "platform/files/RiffFile.h"

namespace platform {

namespace {

// Built byte by byte, so neither the host's byte order nor the alignment of p matters.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

std::unique_ptr<CRiffFile> CRiffFile::Open(const std::string& strPath, EMode eMode,
                                           uint32_t* pnError) {
    *pnError = 0;
    bool bWrite = eMode == EMode::Create;
    std::FILE* pFile = std::fopen(strPath.c_str(), bWrite ? "w+b" : "rb");
    if (!pFile) {
        *pnError = kRiffErrCannotOpen;
        return nullptr;
    }
    std::unique_ptr<CRiffFile> p(new CRiffFile(pFile, bWrite));
    if (!bWrite) {
        // Also weeds out what cannot be positioned, such as a pipe. On the error return `p` closes
        // the stream.
        off_t nLength = fseeko(pFile, 0, SEEK_END) == 0 ? ftello(pFile) : -1;
        if (nLength < 0 || fseeko(pFile, 0, SEEK_SET) != 0) {
            *pnError = kRiffErrCannotOpen;
            return nullptr;
        }
        p->m_nLength = uint64_t(nLength);
    }
    return p;
}

CRiffFile::CRiffFile(std::FILE* pFile, bool bWrite) : m_pFile(pFile), m_bWrite(bWrite) {}

CRiffFile::~CRiffFile() { Close(); }

uint32_t CRiffFile::Close() {
    if (!m_pFile) return 0;
    int r = std::fclose(m_pFile);
    // The stream is gone even when fclose reports an error, so the pointer is cleared either way;
    // a second Close, or the destructor after it, does nothing.
    m_pFile = nullptr;
    return r == 0 ? 0 : kRiffErrCannotWrite;
}

void CRiffFile::Turn(bool bWriting) {
    // Moving by zero satisfies the C library without changing the position.
    if (m_bWriting != bWriting) fseeko(m_pFile, 0, SEEK_CUR);
    m_bWriting = bWriting;
}

int64_t CRiffFile::Read(void* pBuf, size_t nCount) {
    if (!m_pFile) return -1;
    Turn(false);
    size_t n = std::fread(pBuf, 1, nCount, m_pFile);
    // A short count at the end of the file is a normal result; only a stream error gives -1, and
    // it is cleared so that it does not taint the next read.
    if (n < nCount && std::ferror(m_pFile)) {
        std::clearerr(m_pFile);
        return -1;
    }
    return int64_t(n);
}

int64_t CRiffFile::Write(const void* pData, size_t nCount) {
    if (!m_pFile || !m_bWrite) return -1;
    Turn(true);
    return std::fwrite(pData, 1, nCount, m_pFile) == nCount ? int64_t(nCount) : -1;
}

int64_t CRiffFile::Seek(int64_t nOffset, EOrigin eOrigin) {
    if (!m_pFile) return -1;
    int nWhence = eOrigin == EOrigin::Begin ? SEEK_SET
                  : eOrigin == EOrigin::End ? SEEK_END
                                            : SEEK_CUR;
    if (fseeko(m_pFile, off_t(nOffset), nWhence) != 0) return -1;
    // The seek just made already allows a read to follow a write, so Turn need not add another.
    m_bWriting = false;
    return ftello(m_pFile);
}

int64_t CRiffFile::Tell() { return m_pFile ? int64_t(ftello(m_pFile)) : -1; }

uint64_t CRiffFile::Length() {
    // A file opened for reading keeps the length measured in Open. One being written is measured
    // by going to the end and back, and 0 can mean failure as well as an empty file.
    if (!m_bWrite) return m_nLength;
    int64_t nAt = Tell();
    int64_t nEnd = Seek(0, EOrigin::End);
    if (nAt < 0 || nEnd < 0 || Seek(nAt, EOrigin::Begin) < 0) return 0;
    return uint64_t(nEnd);
}

uint32_t CRiffFile::Flush() {
    return m_pFile && std::fflush(m_pFile) == 0 ? 0 : kRiffErrCannotWrite;
}

bool CRiffFile::ReadExactly(void* pBuf, size_t nCount) {
    return Read(pBuf, nCount) == int64_t(nCount);
}

bool CRiffFile::WriteWord(uint32_t nValue) {
    uint8_t bytes[4] = {uint8_t(nValue), uint8_t(nValue >> 8), uint8_t(nValue >> 16),
                        uint8_t(nValue >> 24)};
    return Write(bytes, 4) == 4;
}

uint32_t CRiffFile::Descend(CRiffChunk& ck, const CRiffChunk* pParent, uint32_t nFlags) {
    const uint64_t nFileEnd = Length();
    // A 64-bit sum, so a chunk size near the 32-bit limit does not wrap.
    const uint64_t nEnd = pParent ? pParent->nDataOffset + pParent->nSize : nFileEnd;
    const bool bFind = (nFlags & (kRiffFindChunk | kRiffFindRiff | kRiffFindList)) != 0;
    // What is sought must be saved first, since each header read overwrites ck.
    const uint32_t nWantId = (nFlags & kRiffFindRiff)   ? RiffId("RIFF")
                             : (nFlags & kRiffFindList) ? RiffId("LIST")
                                                        : ck.nId;
    const uint32_t nWantType = ck.nType;
    const bool bWantType = (nFlags & (kRiffFindRiff | kRiffFindList)) != 0;
    for (;;) {
        int64_t nPos = Tell();
        if (nPos < 0) return kRiffErrCannotSeek;
        const uint64_t nAt = uint64_t(nPos);
        if (nAt >= nEnd) return kRiffErrChunkNotFound;
        uint8_t header[8];
        // The position was just shown to lie before nEnd, so the subtraction cannot wrap. One to
        // seven bytes left over are no header and count as an overrun, not as "not found".
        if (nEnd - nAt < 8 || !ReadExactly(header, 8)) return kRiffErrChunkOverrun;
        ck.nId = Le32(header);
        ck.nSize = Le32(header + 4);
        ck.nType = 0;
        ck.nFlags = 0;
        ck.nDataOffset = nAt + 8;
        if (ck.nId == RiffId("RIFF") || ck.nId == RiffId("LIST")) {
            uint8_t type[4];
            if (ck.nSize < 4 || nEnd - ck.nDataOffset < 4 || !ReadExactly(type, 4))
                return kRiffErrChunkOverrun;
            ck.nType = Le32(type);
        }
        if (!bFind || (ck.nId == nWantId && (!bWantType || ck.nType == nWantType))) return 0;
        // A chunk passed over must lie inside what holds it; else the next header is garbage.
        const uint64_t nChunkEnd = ck.nDataOffset + ck.nSize;
        if (nChunkEnd > nEnd || nChunkEnd > nFileEnd) return kRiffErrChunkOverrun;
        // Data of an odd size is followed by a pad byte: 5 bytes at offset 20 end at 25, and the
        // next header is at 26.
        if (Seek(int64_t(nChunkEnd + (ck.nSize & 1)), EOrigin::Begin) < 0)
            return kRiffErrCannotSeek;
    }
}

uint32_t CRiffFile::Ascend(CRiffChunk& ck) {
    if (ck.nFlags & kRiffChunkDirty) {
        int64_t nPos = Tell();
        if (nPos < 0 || uint64_t(nPos) < ck.nDataOffset) return kRiffErrCannotSeek;
        // The position must stand at the end of the data here. With data from 20 to 25 the size is
        // 5, a pad byte goes to 25, the size field at 16 is corrected if it differs, and the final
        // seek lands on 26.
        uint64_t nSize = uint64_t(nPos) - ck.nDataOffset;
        if (nSize > 0xFFFFFFFFu) return kRiffErrCannotWrite;
        if ((nSize & 1) && Write("", 1) != 1) return kRiffErrCannotWrite;
        if (nSize != ck.nSize) {
            if (Seek(int64_t(ck.nDataOffset - 4), EOrigin::Begin) < 0) return kRiffErrCannotSeek;
            if (!WriteWord(uint32_t(nSize))) return kRiffErrCannotWrite;
            ck.nSize = uint32_t(nSize);
        }
        // A second Ascend of the same record then only seeks and does not measure again.
        ck.nFlags &= ~kRiffChunkDirty;
    }
    if (Seek(int64_t(ck.nDataOffset + ck.nSize + (ck.nSize & 1)), EOrigin::Begin) < 0)
        return kRiffErrCannotSeek;
    return 0;
}

uint32_t CRiffFile::CreateChunk(CRiffChunk& ck, uint32_t nFlags) {
    int64_t nPos = Tell();
    if (nPos < 0) return kRiffErrCannotSeek;
    bool bForm = (nFlags & (kRiffCreateRiff | kRiffCreateList)) != 0;
    if (nFlags & kRiffCreateRiff) ck.nId = RiffId("RIFF");
    if (nFlags & kRiffCreateList) ck.nId = RiffId("LIST");
    // The size written is the caller's estimate; if it proves right, Ascend need not go back to
    // change it.
    if (!WriteWord(ck.nId) || !WriteWord(ck.nSize) || (bForm && !WriteWord(ck.nType)))
        return kRiffErrCannotWrite;
    // For a form this is where its type begins, so the four type bytes count towards its size: a
    // form created at 0 has its type at 8 and its first chunk at 12.
    ck.nDataOffset = uint64_t(nPos) + 8;
    ck.nFlags = kRiffChunkDirty;
    return 0;
}

}  // namespace platform
