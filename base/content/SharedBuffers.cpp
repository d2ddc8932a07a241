/*
 * Lends out two process-wide byte buffers to one holder at a time. An atomic flag on each makes a
 * second taker fail at once instead of waiting. The lease class ties taking and releasing to a
 * scope and turns to private memory when the shared buffer is refused.
 */
#include "base/content/SharedBuffers.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

namespace {

struct CSharedBuffer {
    std::atomic<bool> bBusy{false};
    std::vector<uint8_t> bytes;

    uint8_t* Take(size_t n) {
        if (n > kSharedBufferMax) return nullptr;
        bool bFree = false;
        // The flag must be won before the vector is touched, since a resize could move memory that
        // another holder is using.
        if (!bBusy.compare_exchange_strong(bFree, true)) return nullptr;
        if (bytes.size() < n) {
            try {
                bytes.resize(n);
            } catch (const std::bad_alloc&) {
                bBusy = false;
                return nullptr;
            }
        }
        // A zero request still answers a buffer the taker can hold.
        if (bytes.empty()) bytes.resize(1);
        return bytes.data();
    }
    void Release() { bBusy = false; }
    void Free() {
        bool bFree = false;
        if (!bBusy.compare_exchange_strong(bFree, true)) return;
        // The swap gives the memory back, where clear() would keep the capacity.
        std::vector<uint8_t>().swap(bytes);
        bBusy = false;
    }
};

CSharedBuffer g_load;
CSharedBuffer g_pack;

}  // namespace

uint8_t* GetSharedLoadBuffer(size_t n) { return g_load.Take(n); }
void ReleaseSharedLoadBuffer() { g_load.Release(); }
uint8_t* GetSharedPackBuffer(size_t n) { return g_pack.Take(n); }
void ReleaseSharedPackBuffer() { g_pack.Release(); }

void FreeSharedBuffers() {
    g_load.Free();
    g_pack.Free();
}

bool IsJpgName(const char* pszName) {
    if (!pszName) return false;
    size_t n = std::strlen(pszName);
    if (n < 5) return false;
    const char* p = pszName + n - 4;
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    return p[0] == '.' && upper(p[1]) == 'J' && upper(p[2]) == 'P' && upper(p[3]) == 'G';
}

CSharedBufferLease::CSharedBufferLease(EWhich which, size_t n) : m_which(which) {
    m_pData = which == kLoad ? GetSharedLoadBuffer(n) : GetSharedPackBuffer(n);
    m_bShared = m_pData != nullptr;
    // Too large a request stays null; a refusal for other reasons tries private memory.
    if (m_bShared || n > kSharedBufferMax) return;
    try {
        m_own.resize(n ? n : 1);
        m_pData = m_own.data();
    } catch (const std::bad_alloc&) {
        m_pData = nullptr;
    }
}

CSharedBufferLease::~CSharedBufferLease() {
    // A lease on private memory must not clear a mark that belongs to another holder.
    if (!m_bShared) return;
    if (m_which == kLoad)
        ReleaseSharedLoadBuffer();
    else
        ReleaseSharedPackBuffer();
}
