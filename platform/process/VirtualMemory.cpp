#include "platform/process/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

namespace platform {

namespace {

size_t RoundToPage(size_t n) {
    size_t nPage = PageSize();
    return (n + nPage - 1) / nPage * nPage;
}

}  // namespace

size_t PageSize() {
    static const size_t nPage = size_t(sysconf(_SC_PAGESIZE));
    return nPage;
}

CVirtualRange::CVirtualRange(size_t nBytes) {
    size_t nSize = RoundToPage(nBytes);
    if (nSize == 0) return;
    // Reserved address space only: no swap is accounted until pages are committed.
    void* p = mmap(nullptr, nSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    m_pBase = p;
    m_nSize = nSize;
}

CVirtualRange::~CVirtualRange() { Release(); }

CVirtualRange::CVirtualRange(CVirtualRange&& other) noexcept
    : m_pBase(std::exchange(other.m_pBase, nullptr)), m_nSize(std::exchange(other.m_nSize, 0)) {}

CVirtualRange& CVirtualRange::operator=(CVirtualRange&& other) noexcept {
    if (this != &other) {
        Release();
        m_pBase = std::exchange(other.m_pBase, nullptr);
        m_nSize = std::exchange(other.m_nSize, 0);
    }
    return *this;
}

bool CVirtualRange::Commit(size_t nBytes) {
    if (!m_pBase || nBytes > m_nSize) return false;
    size_t nSize = RoundToPage(nBytes);
    if (nSize == 0) return true;
    return mprotect(m_pBase, nSize, PROT_READ | PROT_WRITE) == 0;
}

bool CVirtualRange::Guard(size_t nBytes) {
    if (!m_pBase || nBytes > m_nSize) return false;
    size_t nSize = RoundToPage(nBytes);
    if (nSize == 0) return true;
    if (madvise(m_pBase, nSize, MADV_DONTNEED) != 0) return false;
    return mprotect(m_pBase, nSize, PROT_NONE) == 0;
}

bool CVirtualRange::Decommit(size_t nFrom) {
    if (!m_pBase) return false;
    size_t nStart = RoundToPage(nFrom);
    if (nStart >= m_nSize) return true;
    char* p = static_cast<char*>(m_pBase) + nStart;
    size_t nLength = m_nSize - nStart;
    // Dropping the pages first makes them read as zero when committed again.
    if (madvise(p, nLength, MADV_DONTNEED) != 0) return false;
    return mprotect(p, nLength, PROT_NONE) == 0;
}

bool CVirtualRange::AdviseLargePages(size_t nFrom) {
    if (!m_pBase) return false;
    size_t nStart = RoundToPage(nFrom);
    if (nStart >= m_nSize) return true;
    return madvise(static_cast<char*>(m_pBase) + nStart, m_nSize - nStart, MADV_HUGEPAGE) == 0;
}

void CVirtualRange::Release() {
    if (!m_pBase) return;
    munmap(m_pBase, m_nSize);
    m_pBase = nullptr;
    m_nSize = 0;
}

}  // namespace platform
