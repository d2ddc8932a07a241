/*
 * Keeps 16-bit atoms packed in one heap buffer in the order they were pushed. Push calls Grow when
 * the count reaches the capacity, and Find scans from the front, so of duplicates the first is
 * found.
 */
#include "script/compiler/AtomList.h"

#include <algorithm>

int AtomList::Reserve(uint32_t n) {
    if (m_nCapacity != 0) return 1;
    // Room is strictly above n: 31 gives 63 / 32 * 32 = 32, but 32 gives 64.
    m_nCapacity = (n + kGrowStep) / kGrowStep * kGrowStep;
    m_pEntries = std::make_unique<uint16_t[]>(m_nCapacity);
    return 1;
}

void AtomList::Grow() {
    auto pEntries = std::make_unique<uint16_t[]>(m_nCapacity + kGrowStep);
    if (m_pEntries) std::copy_n(m_pEntries.get(), m_nCount, pEntries.get());
    m_pEntries = std::move(pEntries);
    m_nCapacity += kGrowStep;
}

uint32_t AtomList::Push(uint32_t nAtom) {
    if (m_nCount >= m_nCapacity) Grow();
    m_pEntries[m_nCount] = uint16_t(nAtom);
    return m_nCount++;
}

int AtomList::RemoveAt(uint32_t nIndex) {
    if (nIndex >= m_nCount) return 0;
    std::copy(m_pEntries.get() + nIndex + 1, m_pEntries.get() + m_nCount,
              m_pEntries.get() + nIndex);
    --m_nCount;
    return 1;
}

void AtomList::Free() {
    m_pEntries.reset();
    m_nCapacity = 0;
    m_nCount = 0;
}

int32_t AtomList::Find(uint32_t nAtom) const {
    for (uint32_t i = 0; i < m_nCount; ++i)
        if (m_pEntries[i] == uint16_t(nAtom)) return int32_t(i);
    return -1;
}
