#include "script/runtime/AllocatedStrings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "script/runtime/StringHeader.h"

namespace {

struct CBlock {
    uint32_t m_nLength = 0;
    bool m_bFreed = false;
    // The threads that must still finish a collection without meeting the freed block.
    std::vector<const RuntimeThread*> m_waiting;
};

struct CRegistry {
    std::mutex m_lock;  // guards everything below
    std::unordered_map<const char*, CBlock> m_blocks;
    std::vector<const RuntimeThread*> m_threads;
    std::atomic<size_t> m_nPending{0};
};

// Never destroyed: threads end, and their records leave it, after static destruction began.
CRegistry& Registry() {
    static CRegistry* pRegistry = new CRegistry;
    return *pRegistry;
}

// Caller holds the lock.
void Release(CRegistry& r, std::unordered_map<const char*, CBlock>::iterator it) {
    std::free(const_cast<char*>(it->first) - 4);
    r.m_blocks.erase(it);
    r.m_nPending.fetch_sub(1);
}

// Caller holds the lock: the thread confirms every block it waited for but pSeen.
template <class Seen>
void Confirm(CRegistry& r, const RuntimeThread& thread, Seen&& seen) {
    for (auto it = r.m_blocks.begin(); it != r.m_blocks.end();) {
        CBlock& block = it->second;
        auto next = std::next(it);
        if (block.m_bFreed && !seen(it->first)) {
            std::erase(block.m_waiting, &thread);
            if (block.m_waiting.empty()) Release(r, it);
        }
        it = next;
    }
}

}  // namespace

char* AllocatedStringNew(uint32_t nLength) {
    auto* pBlock = static_cast<char*>(std::calloc(size_t(nLength) + 5, 1));
    if (!pBlock) throw std::bad_alloc();
    char* pChars = pBlock + 4;
    SetStringHeader(pChars, kStringAllocated);
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_lock);
    r.m_blocks[pChars].m_nLength = nLength;
    return pChars;
}

EAllocatedStringFree AllocatedStringFree(const char* pChars) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_lock);
    auto it = r.m_blocks.find(pChars);
    if (it == r.m_blocks.end() || it->second.m_bFreed) return EAllocatedStringFree::NotAllocated;
    CBlock& block = it->second;
    // The block's own end is checked, not that of a value that may be shorter.
    bool bEndingKept = pChars[block.m_nLength] == '\0';
    SetStringHeader(const_cast<char*>(pChars), kStringHeap);
    block.m_bFreed = true;
    block.m_waiting = r.m_threads;
    r.m_nPending.fetch_add(1);
    if (block.m_waiting.empty()) Release(r, it);
    return bEndingKept ? EAllocatedStringFree::Freed : EAllocatedStringFree::EndingDestroyed;
}

size_t AllocatedStringsPending() { return Registry().m_nPending.load(); }

void AllocatedStringsThreadStart(const RuntimeThread& thread) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_lock);
    r.m_threads.push_back(&thread);
}

void AllocatedStringsThreadEnd(const RuntimeThread& thread) {
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_lock);
    std::erase(r.m_threads, &thread);
    if (r.m_nPending.load() != 0) Confirm(r, thread, [](const char*) { return false; });
}

CAllocatedStringWatch::CAllocatedStringWatch(const RuntimeThread& thread) : m_thread(thread) {
    CRegistry& r = Registry();
    if (r.m_nPending.load() == 0) return;
    std::lock_guard lock(r.m_lock);
    for (const auto& [pChars, block] : r.m_blocks)
        if (block.m_bFreed && std::find(block.m_waiting.begin(), block.m_waiting.end(),
                                        &thread) != block.m_waiting.end())
            m_watched.push_back(pChars);
    std::sort(m_watched.begin(), m_watched.end());
    m_seen.assign(m_watched.size(), 0);
}

ptrdiff_t CAllocatedStringWatch::Find(const char* pChars) const {
    auto it = std::lower_bound(m_watched.begin(), m_watched.end(), pChars);
    return it != m_watched.end() && *it == pChars ? it - m_watched.begin() : -1;
}

void CAllocatedStringWatch::Note(const char* pChars) {
    ptrdiff_t i = Find(pChars);
    if (i >= 0) m_seen[size_t(i)] = 1;
}

void CAllocatedStringWatch::Finish() {
    if (m_watched.empty()) return;
    CRegistry& r = Registry();
    std::lock_guard lock(r.m_lock);
    // Only the blocks watched from the start are confirmed: one freed meanwhile may be named by
    // a value this collection had already passed.
    Confirm(r, m_thread, [this](const char* pChars) {
        ptrdiff_t i = Find(pChars);
        return i < 0 || m_seen[size_t(i)] != 0;
    });
}
