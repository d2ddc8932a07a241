/*
 * Turns numbers, vectors and length-prefixed texts into the bytes of an archive file and back. The
 * writer gathers everything in memory, and these methods pass it to the file only in Flush; the
 * reader takes each value straight from the file. Fields carry no tags, so reads must follow the
 * order and widths of the writes. Failures travel as FileException up to ArchiveCall, which turns
 * them into a dialog and a 0.
 */
#include "geometry/ArchiveIO.h"

#include <bit>
#include <cstring>

#include "ui/toolkit/dialogs/ProblemDlg.h"

// Lowest byte first: 0x1234 in two bytes goes out as 34 12.
void CArchiveWriter::Put(uint64_t n, int nBytes) {
    for (int i = 0; i < nBytes; ++i) m_bytes.push_back(char(uint8_t(n >> (8 * i))));
}

void CArchiveWriter::F32(float f) { Put(std::bit_cast<uint32_t>(f), 4); }
void CArchiveWriter::F64(double d) { Put(std::bit_cast<uint64_t>(d), 8); }

void CArchiveWriter::Vector(const CVector& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
}

void CArchiveWriter::Bytes(const void* pData, size_t nCount) {
    m_bytes.append(static_cast<const char*>(pData), nCount);
}

void CArchiveWriter::ShortText(const std::string& strText) {
    // A cut length would shift every later field of the file.
    if (strText.size() >= kArchiveNameLimit)
        throw platform::FileException(platform::EFileCause::Generic, 0, m_file.GetFilePath());
    U16(uint16_t(strText.size()));
    Bytes(strText.data(), strText.size());
}

void CArchiveWriter::LongText(const std::string& strText) {
    if (strText.size() > size_t(INT32_MAX))
        throw platform::FileException(platform::EFileCause::Generic, 0, m_file.GetFilePath());
    I32(int32_t(strText.size()));
    Bytes(strText.data(), strText.size());
}

void CArchiveWriter::Flush() {
    if (m_bytes.empty()) return;
    m_file.Write(m_bytes.data(), m_bytes.size());
    // Cleared only once Write has returned, so a second Flush does not write the same bytes again.
    m_bytes.clear();
}

void CArchiveReader::Fail(platform::EFileCause cause) const {
    throw platform::FileException(cause, 0, m_file.GetFilePath());
}

void CArchiveReader::Bytes(void* pBuf, size_t nCount) {
    if (m_file.Read(pBuf, nCount) != nCount) Fail(platform::EFileCause::EndOfFile);
}

// Rebuilds from the last byte down, undoing Put: 34 12 gives 0x1234. nBytes may be at most 8, the
// buffer's size.
uint64_t CArchiveReader::Get(int nBytes) {
    uint8_t bytes[8];
    Bytes(bytes, size_t(nBytes));
    uint64_t n = 0;
    for (int i = nBytes - 1; i >= 0; --i) n = n << 8 | bytes[i];
    return n;
}

float CArchiveReader::F32() { return FiniteOrZero(std::bit_cast<float>(uint32_t(Get(4)))); }
double CArchiveReader::F64() { return FiniteOrZero(std::bit_cast<double>(Get(8))); }

CVector CArchiveReader::Vector() {
    CVector v;
    v.x = F32();
    v.y = F32();
    v.z = F32();
    return v;
}

uint64_t CArchiveReader::Remaining() const {
    uint64_t nLength = m_file.GetLength();
    uint64_t nAt = m_file.GetPosition();
    // A position past the end gives 0; the unsigned subtraction would wrap to a huge count.
    return nAt < nLength ? nLength - nAt : 0;
}

std::string CArchiveReader::Text(size_t nLength, size_t nLimit) {
    // Both checks come before the allocation, so a damaged length cannot demand a huge string. A
    // length equal to nLimit is already refused.
    if (nLength >= nLimit) Fail(platform::EFileCause::InvalidFile);
    if (nLength > Remaining()) Fail(platform::EFileCause::EndOfFile);
    std::string strText(nLength, '\0');
    Bytes(strText.data(), nLength);
    return strText;
}

// Other exception types pass through to the caller. Nothing is flushed here, so a writing body
// must call Flush itself.
int ArchiveCall(platform::File& file, const std::function<void()>& fnBody) {
    try {
        fnBody();
        return 1;
    } catch (const platform::FileException& error) {
        FileProblemDlg(&error, file.GetFilePath().c_str());
        return 0;
    }
}
