/*
 * Hands out large byte buffers whose address range is reserved at full size and committed from its
 * start as needed. AllocVirtualBuf takes the front of the kind's pool or makes a new range, Ensure
 * grows it, and ReleaseVirtualBuf puts it at the back of the pool with its commit intact. Each
 * pool has its own lock, held just for the list operation. The idle release takes the compiler
 * lock as writer before it empties the pools, so it waits until the readers have left.
 */
#include "script/compiler/WorkBuf.h"

#include <array>
#include <atomic>
#include <deque>
#include <utility>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "base/sync/SpinLock.h"
#include "platform/threads/Clock.h"

namespace {

constexpr const char* kModule = "Compiler.cpp";
constexpr size_t kKB = 1024;

// Sizes in bytes. The code buffer holds 32768 cells of 8 bytes; the string list holds 16384
// pointers of 8 bytes. The tree's words and the line table's entries keep their widths.
constexpr std::array<CWorkBufSizes, size_t(EWorkBuf::Count)> kSizes = {{
    {"StringBuf", 128 * kKB, 16 * kKB, 8 * kKB, "OUT OF MEMORY StringBuf"},
    {"DictEntryBuf", 64 * kKB, 8 * kKB, 4 * kKB, "OUT OF MEMORY DictEntryBuf"},
    {"ASTBuf", 256 * kKB, 32 * kKB, 32 * kKB, "OUT OF MEMORY for ASTBuf"},
    {"CodeBuf", 256 * kKB, 16 * kKB, 16 * kKB, "OUT OF MEMORY for CodeBuf"},
    {"LineBuf", 64 * kKB, 8 * kKB, 4 * kKB, "OUT OF MEMORY LineBuf"},
    {"ScratchArea", 64 * kKB, 16 * kKB, 0, "OUT OF MEMORY ScratchArea"},
}};

// The commit size travels with the range, so the next owner knows how much is usable without
// committing again.
struct CPooled {
    platform::CVirtualRange range;
    size_t nCommitted = 0;
};

// First in, first out, each under its own lock.
struct CPool {
    SpinMutex lock;
    std::deque<CPooled> list;
};
std::array<CPool, size_t(EWorkBuf::Count)> g_pools;

RWSpinLock g_compilerLock;
// The tick of the last finished compilation; 0 when none is pending.
std::atomic<uint64_t> g_nLastCompile{0};

CPool& Pool(EWorkBuf kind) { return g_pools[size_t(kind)]; }

}  // namespace

const CWorkBufSizes& WorkBufSizes(EWorkBuf kind) { return kSizes[size_t(kind)]; }

CWorkBuf::CWorkBuf(CWorkBuf&& other) noexcept
    : m_kind(other.m_kind),
      m_range(std::move(other.m_range)),
      m_nCommitted(std::exchange(other.m_nCommitted, 0)) {}

CWorkBuf& CWorkBuf::operator=(CWorkBuf&& other) noexcept {
    if (this != &other) {
        // Must come before m_kind changes, since the release picks the pool by the old kind.
        ReleaseVirtualBuf();
        m_kind = other.m_kind;
        m_range = std::move(other.m_range);
        m_nCommitted = std::exchange(other.m_nCommitted, 0);
    }
    return *this;
}

void CWorkBuf::AllocVirtualBuf(EWorkBuf kind) {
    ReleaseVirtualBuf();
    m_kind = kind;
    CPool& pool = Pool(kind);
    LockMutex(pool.lock, kModule, __LINE__);
    if (!pool.list.empty()) {
        CPooled pooled = std::move(pool.list.front());
        pool.list.pop_front();
        UnlockMutex(pool.lock);
        // A pooled buffer may be committed beyond m_nFirst, and nothing here clears what its last
        // owner wrote.
        m_range = std::move(pooled.range);
        m_nCommitted = pooled.nCommitted;
        return;
    }
    UnlockMutex(pool.lock);
    const CWorkBufSizes& sizes = WorkBufSizes(kind);
    platform::CVirtualRange range(sizes.m_nReserve);
    if (!range.Reserved() || !range.Commit(sizes.m_nFirst)) {
        AppMessageBox(".AllocVirtualBuf(): out of memory", kModule, __LINE__);
        RaiseAppCppException(kModule, __LINE__);
    }
    m_range = std::move(range);
    m_nCommitted = sizes.m_nFirst;
}

void CWorkBuf::ReleaseVirtualBuf() {
    if (!m_range.Reserved()) return;
    CPooled pooled{std::move(m_range), std::exchange(m_nCommitted, 0)};
    CPool& pool = Pool(m_kind);
    LockMutex(pool.lock, kModule, __LINE__);
    pool.list.push_back(std::move(pooled));
    UnlockMutex(pool.lock);
}

// Rounds up by whole steps: a String buffer with 16 KB committed and asked for 20 KB goes to 24
// KB. A Scratch buffer has step 0 and stays at its 16 KB, though 64 KB are reserved. On failure
// m_nCommitted is unchanged.
bool CWorkBuf::Ensure(size_t nBytes) {
    if (nBytes <= m_nCommitted) return true;
    const CWorkBufSizes& sizes = WorkBufSizes(m_kind);
    if (!m_range.Reserved() || sizes.m_nStep == 0) return false;
    size_t nNew = m_nCommitted;
    while (nNew < nBytes) nNew += sizes.m_nStep;
    if (nNew > sizes.m_nReserve || !m_range.Commit(nNew)) return false;
    m_nCommitted = nNew;
    return true;
}

size_t PooledWorkBufs(EWorkBuf kind) {
    CPool& pool = Pool(kind);
    LockMutex(pool.lock, kModule, __LINE__);
    size_t n = pool.list.size();
    UnlockMutex(pool.lock);
    return n;
}

void CompilerFreeBuffers() {
    for (CPool& pool : g_pools) {
        // Swapped out under the lock and destroyed after it, so other threads do not wait while
        // ranges are returned.
        std::deque<CPooled> detached;
        LockMutex(pool.lock, kModule, __LINE__);
        detached.swap(pool.list);
        UnlockMutex(pool.lock);
        // The ranges go back to the system as the list is destroyed.
    }
}

void CompilerLockEnter() { RWBeginRead(g_compilerLock, kModule, __LINE__); }

void CompilerLockLeave() { RWEndRead(g_compilerLock); }

void CompilerNoteFinished() {
    uint64_t nNow = platform::TickCount64();
    // A tick count of 0 is stored as 1, because 0 means that nothing is pending.
    g_nLastCompile.store(nNow ? nNow : 1);
}

void CompilerIdleRelease() {
    uint64_t nLast = g_nLastCompile.load();
    if (nLast == 0 || platform::TickCount64() - nLast < 60001) return;
    // Cleared before the wait for the lock: a compilation that finishes meanwhile stores a new
    // tick, and the second load then sees it and leaves the pools alone.
    g_nLastCompile.store(0);
    RWBeginWrite(g_compilerLock, kModule, __LINE__);
    // A compilation that finished while we waited for the lock will want its buffers again.
    if (g_nLastCompile.load() == 0) CompilerFreeBuffers();
    RWEndWrite(g_compilerLock);
}
