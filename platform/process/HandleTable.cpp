#include "platform/process/HandleTable.h"

#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// A freed slot waits until this many others were freed before it is reused (unless no fresh slot
// is left), so that generations are spent slowly and a stale handle rarely meets its old slot.
constexpr size_t kReuseDelay = 1024;

constexpr uint32_t MakeHandle(uint32_t nIndex, uint32_t nGeneration) {
    return (nGeneration << CHandleTable::kIndexBits) | nIndex;
}

}  // namespace

CHandleTable::CHandleTable(uint32_t nCapacity)
    : m_nCapacity(std::clamp<uint32_t>(nCapacity, 1, kMaxSlots)) {
    m_slots.resize(1);
}

const CHandleTable::CSlot* CHandleTable::Find(uint32_t h) const {
    if (h & 0x80000000u) return nullptr;
    uint32_t nIndex = h & kIndexMask;
    uint32_t nGeneration = h >> kIndexBits;
    if (nIndex == 0 || nGeneration == 0 || nIndex >= m_slots.size()) return nullptr;
    const CSlot& slot = m_slots[nIndex];
    if (!slot.bLive || slot.nGeneration != nGeneration) return nullptr;
    return &slot;
}

uint32_t CHandleTable::Add(uint32_t nClass, std::shared_ptr<void> obj) {
    if (nClass == 0 || !obj) return 0;
    std::unique_lock guard(m_lock);
    uint32_t nIndex = 0;
    bool bFresh = m_slots.size() <= m_nCapacity;
    if (!m_freeSlots.empty() && (m_freeSlots.size() >= kReuseDelay || !bFresh)) {
        nIndex = m_freeSlots.front();
        m_freeSlots.pop_front();
        ++m_slots[nIndex].nGeneration;
    } else if (bFresh) {
        nIndex = uint32_t(m_slots.size());
        m_slots.push_back(CSlot{});
        m_slots[nIndex].nGeneration = 1;
    } else {
        return 0;
    }
    CSlot& slot = m_slots[nIndex];
    slot.pObject = std::move(obj);
    slot.nClass = nClass;
    slot.bLive = true;
    ++m_nLive;
    return MakeHandle(nIndex, slot.nGeneration);
}

std::shared_ptr<void> CHandleTable::GetObject(uint32_t h, uint32_t nClass) const {
    std::shared_lock guard(m_lock);
    const CSlot* pSlot = Find(h);
    if (!pSlot || pSlot->nClass != nClass) return nullptr;
    return pSlot->pObject;
}

bool CHandleTable::Free(uint32_t h) {
    std::shared_ptr<void> pObject;  // destroyed after the lock is released
    std::unique_lock guard(m_lock);
    if (!Find(h)) return false;
    uint32_t nIndex = h & kIndexMask;
    CSlot& slot = m_slots[nIndex];
    pObject = std::move(slot.pObject);
    slot.pObject.reset();
    slot.nClass = 0;
    slot.bLive = false;
    --m_nLive;
    // A slot at the last generation is retired: reusing it would bring back old handles.
    if (slot.nGeneration < kMaxGeneration) m_freeSlots.push_back(nIndex);
    guard.unlock();
    return true;
}

uint32_t CHandleTable::ClassOf(uint32_t h) const {
    std::shared_lock guard(m_lock);
    const CSlot* pSlot = Find(h);
    return pSlot ? pSlot->nClass : 0;
}

size_t CHandleTable::Count() const {
    std::shared_lock guard(m_lock);
    return m_nLive;
}

CHandleTable& HandleTable() {
    static CHandleTable s_table;
    return s_table;
}

}  // namespace platform
