/*
 * Keeps a map's slots in one reserved address range and commits memory from its base as indexes
 * rise, so growing does not move the array. Set and AddTo call Grow for an index at or above the
 * capacity. Free hands the range to a list shared by all maps under a spin lock, and the first
 * Grow of another map looks there before it reserves. Once the exit flag is set, Free releases the
 * range instead.
 */
#include "base/sync/IndexMap.h"

#include <atomic>
#include <deque>
#include <utility>

#include "base/errors/ErrorReport.h"
#include "base/text/Format.h"
#include "base/math/Numeric.h"
#include "base/sync/SpinLock.h"

namespace {

constexpr const char* kModule = "Cmap";

// A released range waits here with its committed bytes, oldest first.
struct CFreeRange {
    platform::CVirtualRange range;
    uint32_t nCommitted = 0;
};

std::atomic<bool> g_bExiting{false};

// A map that outlives the list (a program-wide map destroyed after it) gives its range straight
// back to the system.
struct CFreeList {
    std::deque<CFreeRange> ranges;
    ~CFreeList() { g_bExiting.store(true); }
};

SpinMutex g_freeLock;  // guards g_freeList
CFreeList g_freeList;

// The free list's waits name this module, as every lock wait names its place.
class CFreeListGuard {
public:
    explicit CFreeListGuard(uint32_t nLine) { LockMutex(g_freeLock, kModule, nLine); }
    ~CFreeListGuard() { UnlockMutex(g_freeLock); }
    CFreeListGuard(const CFreeListGuard&) = delete;
    CFreeListGuard& operator=(const CFreeListGuard&) = delete;
};

}  // namespace

void CIndexMap::Init() {
    m_ppSlots = nullptr;
    m_nCapacity = 0;
    m_nCommitted = 0;
    m_nMaxIndex = 0;
    m_nMinIndex = 0xFFFFFFFF;
    m_nUsed = 0;
}

// The new capacity is the next multiple of 1024 above the index. A range from the free list is
// zeroed and kept at its own committed size when that is enough.
bool CIndexMap::Grow(uint32_t nIndex) {
    if (nIndex >= kMaxSlots) {
        char text[128];
        BufPrintFN(text, sizeof text, ".Index %u is beyond the index map's %u slots", nIndex,
                   kMaxSlots);
        AppMessageBox(text, kModule, __LINE__);
        return false;
    }
    // Index 1023 gives 1024 slots and index 1024 gives 2048. The highest index allowed, 65535,
    // gives exactly 65536, so the size stays within the reserve.
    uint32_t nCapacity = (nIndex + kGrowSlots) / kGrowSlots * kGrowSlots;
    uint32_t nSize = uint32_t(nCapacity * kSlotSize);
    if (!m_range.Reserved()) {
        CFreeRange taken;
        bool bTaken = false;
        {
            CFreeListGuard guard(__LINE__);
            if (!g_freeList.ranges.empty()) {
                taken = std::move(g_freeList.ranges.front());
                g_freeList.ranges.pop_front();
                bTaken = true;
            }
        }
        if (bTaken) {
            // The bytes still hold the previous map's pointers, and a slot counts as empty only
            // when null. Zeroing comes after the guard's scope, so other maps do not wait for it.
            MemZero(taken.range.Base(), taken.nCommitted);
            m_range = std::move(taken.range);
            m_ppSlots = static_cast<void**>(m_range.Base());
            // Set before the commit below, which can fail: Free then still passes on the right
            // byte count, and the next map to take the range zeroes all of it.
            m_nCommitted = taken.nCommitted;
            if (m_nCommitted >= nSize) {
                m_nCapacity = uint32_t(m_nCommitted / kSlotSize);
                return true;
            }
        } else {
            m_range = platform::CVirtualRange(kReserveBytes);
            if (!m_range.Reserved()) {
                AppMessageBox(".Index map: no address space left", kModule, __LINE__);
                return false;
            }
            m_ppSlots = static_cast<void**>(m_range.Base());
        }
    }
    if (!m_range.Commit(nSize)) {
        AppMessageBox(".Index map: memory cannot be committed", kModule, __LINE__);
        return false;
    }
    m_nCapacity = nCapacity;
    m_nCommitted = nSize;
    return true;
}

void* CIndexMap::Remove(uint32_t nIndex) {
    void* p = Get(nIndex);
    if (p) {
        m_ppSlots[nIndex] = nullptr;
        --m_nUsed;
    }
    return p;
}

bool CIndexMap::Set(uint32_t nIndex, void* p) {
    if (!p) return false;
    bool bGrew = false;
    if (nIndex >= m_nCapacity) {
        if (!Grow(nIndex)) return false;
        bGrew = true;
    }
    if (bGrew || !m_ppSlots[nIndex]) {
        ++m_nUsed;
        // The bounds only widen here and Remove leaves them alone, so they may enclose empty slots
        // or end on one.
        if (nIndex > m_nMaxIndex) m_nMaxIndex = nIndex;
        if (nIndex < m_nMinIndex) m_nMinIndex = nIndex;
    }
    m_ppSlots[nIndex] = p;
    return true;
}

bool CIndexMap::AddTo(uint32_t nIndex, uint32_t nValue) {
    bool bNew = nIndex >= m_nCapacity;
    if (bNew && !Grow(nIndex)) return false;
    void*& slot = m_ppSlots[nIndex];
    if (bNew || !slot) {
        ++m_nUsed;
        if (nIndex > m_nMaxIndex) m_nMaxIndex = nIndex;
        if (nIndex < m_nMinIndex) m_nMinIndex = nIndex;
    }
    // Only the low 32 bits take part, so 0xFFFFFFFF plus 2 leaves 1.
    slot = reinterpret_cast<void*>(uintptr_t(uint32_t(reinterpret_cast<uintptr_t>(slot)) + nValue));
    return true;
}

void* CIndexMap::Next(int32_t& nPos, uint32_t& nIndex) const {
    if (m_nUsed == 0) {
        nPos = 0;
        nIndex = 0;
        return nullptr;
    }
    // With slots 3 and 7 used, -1 returns slot 3 and sets nPos to 7; the next call returns slot 7
    // and sets nPos to 0. The scan stops at the highest index even when that slot is empty, which
    // keeps the read inside the array.
    uint32_t i = nPos < 0 ? m_nMinIndex : uint32_t(nPos);
    while (i < m_nMaxIndex && !m_ppSlots[i]) ++i;
    nIndex = i;
    void* p = m_ppSlots[i];
    nPos = 0;
    // Starting above i means a following slot is at least 1, which leaves 0 free as the end mark.
    for (uint32_t j = i + 1; j <= m_nMaxIndex; ++j) {
        if (m_ppSlots[j]) {
            nPos = int32_t(j);
            break;
        }
    }
    return p;
}

void CIndexMap::Free() {
    if (m_range.Reserved()) {
        if (g_bExiting.load()) {
            m_range.Release();
        } else {
            CFreeRange entry{std::move(m_range), m_nCommitted};
            CFreeListGuard guard(__LINE__);
            g_freeList.ranges.push_back(std::move(entry));
        }
    }
    // Init does not touch m_range, so the range must have been released or moved out by now.
    Init();
}

void IndexMapExit() {
    g_bExiting.store(true);
    // Declared outside the guard's scope, so the ranges taken from the list are destroyed after
    // the lock is released.
    std::deque<CFreeRange> ranges;
    {
        CFreeListGuard guard(__LINE__);
        ranges.swap(g_freeList.ranges);
    }
}

size_t IndexMapFreeRanges() {
    CFreeListGuard guard(__LINE__);
    return g_freeList.ranges.size();
}
