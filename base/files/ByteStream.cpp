/*
 * Serves bytes from memory until none are left, and collects written bytes in a string that grows
 * as needed.
 */
#include "base/files/ByteStream.h"

#include <algorithm>
#include <cstring>

size_t CMemoryReader::Read(void* pBuf, size_t nCount) {
    size_t n = std::min(nCount, m_bytes.size() - m_nAt);
    if (n) memcpy(pBuf, m_bytes.data() + m_nAt, n);
    m_nAt += n;
    return n;
}

void CStringWriter::Write(const void* pData, size_t nCount) {
    m_strText.append(static_cast<const char*>(pData), nCount);
}
