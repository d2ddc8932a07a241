#pragma once

#include <cstdint>
#include <memory>

// A growable list of 16-bit atoms: the source store keeps one per storage, and the method lists
// of classes and houses use it too. It grows by 32 entries at a time, so that a list reserved
// with the sizes of the previous run never moves while it is filled.
class AtomList {
public:
    static constexpr uint32_t kGrowStep = 32;

    AtomList() = default;
    AtomList(const AtomList&) = delete;
    AtomList& operator=(const AtomList&) = delete;

    // Only while the list has no buffer: room for the smallest multiple of 32 above n.
    int Reserve(uint32_t n);
    // 32 entries more, keeping the contents.
    void Grow();
    // Appends the atom's low 16 bits; answers the new entry's index.
    uint32_t Push(uint32_t nAtom);
    // 0 for an index at or beyond the count; else the later entries move down and 1.
    int RemoveAt(uint32_t nIndex);
    void Free();

    // The index of the atom's low 16 bits, -1 when absent.
    int32_t Find(uint32_t nAtom) const;

    uint32_t Count() const { return m_nCount; }
    uint32_t Capacity() const { return m_nCapacity; }
    uint16_t operator[](uint32_t i) const { return m_pEntries[i]; }
    const uint16_t* Entries() const { return m_pEntries.get(); }

private:
    std::unique_ptr<uint16_t[]> m_pEntries;
    uint32_t m_nCapacity = 0;
    uint32_t m_nCount = 0;
};
