/*
 * Moves 32-bit integers and floats between a platform file and memory as little-endian bytes,
 * whatever the host's own order. Each read ends in Bytes, which checks the request against the
 * count of unconsumed bytes before it touches the file and lowers that count as bytes are handed
 * over. A shortage or a negative record count leaves as a FileException carrying the file's path.
 * The writer keeps no state of its own and passes each value straight to the file.
 */
#include "geometry/MeshArchive.h"

#include <algorithm>
#include <cstring>

#include "geometry/ArchiveIO.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

CMeshReader::CMeshReader(platform::File& file, bool bBuffered)
    : m_file(file), m_bBuffered(bBuffered) {
    if (bBuffered) m_buffer.resize(64 * 1024);
    Resync();
}

void CMeshReader::Resync() {
    platform::File& file = m_file;
    uint64_t nLength = file.GetLength();
    uint64_t nPos = file.GetPosition();
    // A position at or past the end gives 0; the bare unsigned subtraction would wrap to a huge
    // count and defeat Need.
    m_nLeft = nLength > nPos ? nLength - nPos : 0;
}

void CMeshReader::Fail(platform::EFileCause cause) const {
    throw platform::FileException(cause, 0, m_file.GetFilePath());
}

void CMeshReader::Need(uint64_t nCount) const {
    if (nCount > m_nLeft) Fail(platform::EFileCause::EndOfFile);
}

void CMeshReader::Bytes(void* pOut, size_t nCount) {
    // Checked before anything is copied, so a request that is too long throws with nothing
    // consumed.
    Need(nCount);
    if (!m_bBuffered) {
        size_t nGot = m_file.Read(pOut, nCount);
        m_nLeft -= nGot;
        if (nGot != nCount) Fail(platform::EFileCause::EndOfFile);
        return;
    }
    auto* pDst = static_cast<uint8_t*>(pOut);
    while (nCount > 0) {
        // Refilled only once it is used up, so a request may span several fills: 100000 bytes from
        // an empty buffer come as 65536 and then 34464.
        if (m_nAt == m_nEnd) {
            m_nAt = 0;
            m_nEnd = m_file.Read(m_buffer.data(), m_buffer.size());
            // The file shrank under the reader.
            if (m_nEnd == 0) Fail(platform::EFileCause::EndOfFile);
        }
        size_t n = std::min(nCount, m_nEnd - m_nAt);
        std::memcpy(pDst, m_buffer.data() + m_nAt, n);
        m_nAt += n;
        pDst += n;
        nCount -= n;
        m_nLeft -= n;
    }
}

int32_t CMeshReader::I32() {
    uint8_t b[4];
    Bytes(b, 4);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                   uint32_t(b[3]) << 24);
}

float CMeshReader::F32() {
    int32_t n = I32();
    float f;
    std::memcpy(&f, &n, 4);
    return FiniteOrZero(f);
}

bool CMeshReader::TryI32(int32_t& nOut) {
    if (m_nLeft < 4) {
        // What is left is consumed, as a short read would.
        uint8_t b[4];
        // Between 0 and 3 bytes are left here, so they fit b and this request passes Need; nOut
        // stays as the caller set it.
        Bytes(b, size_t(m_nLeft));
        return false;
    }
    nOut = I32();
    return true;
}

int32_t CMeshReader::Count(uint64_t nRecordBytes) {
    int32_t n = I32();
    if (n < 0) Fail(platform::EFileCause::InvalidFile);
    // The product is taken in 64 bits, so a large count cannot wrap to a small one: 1000 records
    // of 12 bytes need 12000 bytes left.
    Need(uint64_t(n) * nRecordBytes);
    return n;
}

void CMeshWriter::I32(int32_t n) {
    uint32_t u = uint32_t(n);
    uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    m_file.Write(b, 4);
}

void CMeshWriter::F32(float f) {
    int32_t n;
    std::memcpy(&n, &f, 4);
    // The bits go out unchanged, even for NaN or infinity, which F32 of the reader then turns into
    // 0.
    I32(n);
}

void ReportFileProblem(const platform::FileException& e, const platform::File& file) {
    FileProblemDlg(&e, file.GetFilePath().c_str());
}
