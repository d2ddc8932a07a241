#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/process/VirtualMemory.h"

// A table from a small integer (an atom, a routine or texture number) to a pointer: a flat array
// of slots in reserved address space, committed 1024 slots at a time as higher indexes are set.
// A freed map's range is not given back while the program runs but waits, committed, on a
// program-wide free list for the next map that needs one. A single map takes no lock; its owner
// serialises access. Empty slots hold null.
class CIndexMap {
public:
    static constexpr uint32_t kGrowSlots = 1024;
    // Indexes must stay below this; a higher one is refused with a report.
    static constexpr uint32_t kMaxSlots = 65536;
    static constexpr size_t kSlotSize = sizeof(void*);
    static constexpr size_t kReserveBytes = kMaxSlots * kSlotSize;

    CIndexMap() { Init(); }
    ~CIndexMap() { Free(); }
    CIndexMap(const CIndexMap&) = delete;
    CIndexMap& operator=(const CIndexMap&) = delete;

    // Forgets everything without releasing the range (for a map that has none).
    void Init();
    // Stores a non-null pointer, growing the map to cover nIndex. Storing into a used slot
    // replaces its pointer. False (after a report for an index above the reserve or a failed
    // commit) when nothing was stored.
    bool Set(uint32_t nIndex, void* p);
    // Empties the slot and returns what it held (null for an empty slot); the bounds stay.
    void* Remove(uint32_t nIndex);
    // The pointer at nIndex; null for an empty slot or an index at or above the capacity.
    void* Get(uint32_t nIndex) const { return nIndex < m_nCapacity ? m_ppSlots[nIndex] : nullptr; }
    // Maps of counters keep a 32-bit number in each slot instead of a pointer. AddTo adds to it
    // modulo 2^32, growing the map to cover nIndex; a slot that held 0 counts as newly used, as
    // in Set. False (after a report, as in Set) when nothing was added.
    bool AddTo(uint32_t nIndex, uint32_t nValue);
    uint32_t CountAt(uint32_t nIndex) const {
        return uint32_t(reinterpret_cast<uintptr_t>(Get(nIndex)));
    }
    // Iteration in ascending index order: start with nPos = -1; each call returns the pointer of
    // the slot at nPos (the first used slot for -1) with its index, and moves nPos to the next
    // used slot, or to 0 after the last one. A map with no used slot returns null and sets nPos 0.
    void* Next(int32_t& nPos, uint32_t& nIndex) const;
    // Puts the range on the free list (or, once the program exits, back to the system) and
    // resets the map.
    void Free();
    // For maps that own their entries: destroys every entry as a T, then frees the map.
    template <class T>
    void DeleteAll() {
        if (m_nUsed != 0) {
            int32_t nPos = -1;
            uint32_t nIndex = 0;
            do {
                std::default_delete<T>()(static_cast<T*>(Next(nPos, nIndex)));
            } while (nPos != 0);
        }
        Free();
    }

    void** Slots() const { return m_ppSlots; }
    uint32_t Capacity() const { return m_nCapacity; }
    uint32_t Committed() const { return m_nCommitted; }
    uint32_t MaxIndex() const { return m_nMaxIndex; }
    // 0xFFFFFFFF while no slot was set.
    uint32_t MinIndex() const { return m_nMinIndex; }
    uint32_t Used() const { return m_nUsed; }

private:
    bool Grow(uint32_t nIndex);

    platform::CVirtualRange m_range;
    void** m_ppSlots = nullptr;
    uint32_t m_nCapacity = 0;   // usable slots, a multiple of 1024
    uint32_t m_nCommitted = 0;  // bytes committed from the base
    uint32_t m_nMaxIndex = 0;   // highest index set since the last reset
    uint32_t m_nMinIndex = 0xFFFFFFFF;
    uint32_t m_nUsed = 0;  // slots that were empty when set
};

// At program exit: from now on freed maps give their ranges back to the system, and every range
// waiting on the free list is given back now.
void IndexMapExit();
// Ranges waiting on the free list.
size_t IndexMapFreeRanges();
