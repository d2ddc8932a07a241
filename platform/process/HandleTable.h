#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <shared_mutex>
#include <vector>

namespace platform {

// Native objects reach scripts only as 32-bit handles from this table, so that a stale or forged
// number is refused on use instead of being dereferenced.
//
// A handle is: bits 0-19 the slot index (slot 0 is never used), bits 20-30 the slot's generation
// (1..2047, never 0), bit 31 clear. So every handle is a positive script INT, and small numbers
// (generation 0) are never handles. A slot whose generation would wrap is retired for good, so a
// freed handle can never become valid again.
//
// Each entry holds a class (a number the caller chooses, e.g. a class atom; 0 is reserved) and the
// object. The table shares ownership of it; an object the table must not own is registered with
// a no-op deleter:  table.Add(nClass, std::shared_ptr<void>(pWindow, [](void*) {})) , and its
// owner frees the handle before the object dies.
//
// Thread-safe: lookups run concurrently, Add and Free exclusively. An object whose last owner
// was the table is destroyed after the lock is released, so its destructor may use the table.
class CHandleTable {
public:
    static constexpr uint32_t kIndexBits = 20;
    static constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
    static constexpr uint32_t kMaxGeneration = 0x7FF;
    static constexpr uint32_t kMaxSlots = kIndexMask;  // slots 1..0xFFFFF

    // nCapacity: how many slots the table may use (1..kMaxSlots); slots are made as needed.
    explicit CHandleTable(uint32_t nCapacity = kMaxSlots);
    CHandleTable(const CHandleTable&) = delete;
    CHandleTable& operator=(const CHandleTable&) = delete;

    // Returns the new handle, or 0 when the table is full, nClass is 0 or obj is null.
    uint32_t Add(uint32_t nClass, std::shared_ptr<void> obj);

    // The object of a live handle of class nClass; null for a stale, forged or out-of-range
    // handle or one of another class.
    std::shared_ptr<void> GetObject(uint32_t h, uint32_t nClass) const;
    template <class T>
    std::shared_ptr<T> Get(uint32_t h, uint32_t nClass) const {
        return std::static_pointer_cast<T>(GetObject(h, nClass));
    }

    // False for a handle that is not live.
    bool Free(uint32_t h);
    // The class of a live handle, 0 otherwise.
    uint32_t ClassOf(uint32_t h) const;
    // Live handles.
    size_t Count() const;

private:
    struct CSlot {
        std::shared_ptr<void> pObject;
        uint32_t nClass = 0;
        uint32_t nGeneration = 0;  // of the current or last occupant
        bool bLive = false;
    };

    // The live slot h names, or null. Caller holds m_lock.
    const CSlot* Find(uint32_t h) const;

    const uint32_t m_nCapacity;
    mutable std::shared_mutex m_lock;  // guards everything below
    std::vector<CSlot> m_slots;        // index 0 unused
    std::deque<uint32_t> m_freeSlots;  // freed and reusable, oldest first
    size_t m_nLive = 0;
};

// The program-wide table.
CHandleTable& HandleTable();

}  // namespace platform
