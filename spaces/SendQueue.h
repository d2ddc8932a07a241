#pragma once

// The space manager's periodic send queue: things, furniture groups and paints waiting to be sent
// to one visitor each, or to be shown in the owner's own view, one entry per tick. Entries are
// added on the main thread and on porter threads (inside the busy lock) while the main thread's
// tick takes them: the queue has a lock of its own for that.
#include <cstdint>
#include <memory>
#include <mutex>
#include <variant>
#include <vector>

class CPRGroup;
class CPolyGroup;
class CSpacePaint;
class CThing;
class CVisSockBase;

// Entry kinds; 0 is a free entry.
inline constexpr int32_t kSendFree = 0;
inline constexpr int32_t kSendThing = 1;
inline constexpr int32_t kSendFurn = 2;
inline constexpr int32_t kSendPaint = 4;

// The queue's first size and its growth.
inline constexpr size_t kSendQueueFirst = 20;
inline constexpr size_t kSendQueueGrowth = 10;

// One entry. The object is never used through the pointer alone: the tick asks the owner's
// registry whether it is still alive and compares the serial taken when it was queued. The
// target is held weakly, so a connection that went away is never written to.
struct CSendEntry {
    int32_t m_nKind = kSendFree;
    std::variant<std::monostate, CThing*, CPRGroup*, CSpacePaint*> m_object;
    uint32_t m_nSerial = 0;
    // The target's IPv4 address (host order), 0 without a target.
    uint32_t m_dwAddress = 0;
    // Whether the entry has a target; without one the object is shown in the owner's view.
    bool m_bTargeted = false;
    std::weak_ptr<CVisSockBase> m_pTarget;
    // The connection the entry was made for, compared only (never followed).
    const CVisSockBase* m_pTargetKey = nullptr;
};

class CSendQueue {
public:
    // Each adds one entry (a free one first, else the array grows) and raises the pending
    // count; 1, or 0 when the entry could not be made.
    int AddThing(CThing* pThing, const std::shared_ptr<CVisSockBase>& pTarget);
    int AddFurn(CPRGroup* pGroup, const std::shared_ptr<CVisSockBase>& pTarget);
    int AddPaint(CSpacePaint* pPaint, const std::shared_ptr<CVisSockBase>& pTarget);
    // Free every entry of the object (of that kind) or of the target; the pending count stays.
    int RemoveThing(const CThing* pThing);
    int RemoveFurn(const CPolyGroup* pGroup);
    int RemovePaint(const CSpacePaint* pPaint);
    int RemoveSocket(const CVisSockBase* pSock);

    // The tick's access: the entry at the cursor and onwards, under the queue's lock.
    template <class Fn>
    auto WithEntries(Fn&& fn) {
        std::lock_guard lock(m_mutex);
        return fn(m_entries, m_nCursor, m_nPending);
    }

    size_t Capacity() const;
    int32_t Pending() const;
    // Entries in use.
    size_t Used() const;
    // The manager's clean-up: the array released, capacity and cursor 0.
    void Clear();

private:
    int Add(int32_t nKind, std::variant<std::monostate, CThing*, CPRGroup*, CSpacePaint*> object,
            uint32_t nSerial, const std::shared_ptr<CVisSockBase>& pTarget);
    int RemoveIf(int32_t nKind, const void* pObject);

    mutable std::mutex m_mutex;
    std::vector<CSendEntry> m_entries;
    size_t m_nCursor = 0;
    int32_t m_nPending = 0;
};
