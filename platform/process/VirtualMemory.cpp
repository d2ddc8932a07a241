/*
 * Manages a range of address space that is reserved whole and made usable in parts. The
 * constructor maps it without access; Commit opens pages from the start, while Guard and Decommit
 * drop contents and close pages again. Sizes are rounded up to whole pages throughout. An object
 * whose base is null owns nothing, and its operations answer false.
 */
#include "platform/process/VirtualMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TESS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(TESS_LEAK_CHECKED)
#define TESS_LEAK_CHECKED 1
#endif
#if defined(TESS_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {

namespace {

// The leak checker scans no memory it did not allocate itself: owners kept in a range (the
// texture manager's picture handles) would be reported as leaked. Their ranges are roots.
void AddLeakRoot([[maybe_unused]] void* p, [[maybe_unused]] size_t nSize) {
#if defined(TESS_LEAK_CHECKED)
    __lsan_register_root_region(p, nSize);
#endif
}

void RemoveLeakRoot([[maybe_unused]] void* p, [[maybe_unused]] size_t nSize) {
#if defined(TESS_LEAK_CHECKED)
    __lsan_unregister_root_region(p, nSize);
#endif
}

// With 4096-byte pages 5000 becomes 8192, and 0 stays 0.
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
    AddLeakRoot(m_pBase, m_nSize);
}

CVirtualRange::~CVirtualRange() { Release(); }

// The leak root is registered by address, not by owner, so a move leaves the registration as it
// is.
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

// Counts from the base, not from the last commit, so growing means passing the new total. m_nSize
// is a multiple of the page size, so a request that passes the check still fits after rounding.
bool CVirtualRange::Commit(size_t nBytes) {
    if (!m_pBase || nBytes > m_nSize) return false;
    size_t nSize = RoundToPage(nBytes);
    if (nSize == 0) return true;
    return mprotect(m_pBase, nSize, PROT_READ | PROT_WRITE) == 0;
}

// Closes the pages at the front of the range and discards their contents; a later Commit finds
// zeros there.
bool CVirtualRange::Guard(size_t nBytes) {
    if (!m_pBase || nBytes > m_nSize) return false;
    size_t nSize = RoundToPage(nBytes);
    if (nSize == 0) return true;
    if (madvise(m_pBase, nSize, MADV_DONTNEED) != 0) return false;
    return mprotect(m_pBase, nSize, PROT_NONE) == 0;
}

bool CVirtualRange::Decommit(size_t nFrom) {
    if (!m_pBase) return false;
    // Rounding up keeps the page that holds nFrom: with 4096-byte pages, Decommit(5000) keeps the
    // first 8192 bytes.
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
    // Must come before the fields are cleared, as the root is removed by the same address and size
    // it was registered with.
    RemoveLeakRoot(m_pBase, m_nSize);
    munmap(m_pBase, m_nSize);
    m_pBase = nullptr;
    m_nSize = 0;
}

}  // namespace platform
