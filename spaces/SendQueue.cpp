/*
 * Keeps the waiting sends in an array of reusable slots, where the kind kSendFree marks a free
 * one. Adding fills the first free slot or enlarges the array; removing blanks slots in place, so
 * the positions the cursor counts by don't shift. The space manager's methods at the end pass
 * calls on to its queue. Each public method takes the queue's lock, which isn't recursive, so a
 * function given to WithEntries must not call back into the queue.
 */
#include "spaces/SendQueue.h"

#include <algorithm>
#include <exception>

#include "base/errors/LogFile.h"
#include "rooms/PRGroup.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

using CSendObject = std::variant<std::monostate, CThing*, CPRGroup*, CSpacePaint*>;

// The object's address as the remove operations name it (a group as its polygon group).
const void* ObjectAddress(const CSendObject& object) {
    if (CThing* const* p = std::get_if<CThing*>(&object)) return *p;
    // The cast must come before the pointer becomes void, as the base part of a group may lie at
    // another address than the group. RemoveFurn is given a CPolyGroup, so both sides compare the
    // same address.
    if (CPRGroup* const* p = std::get_if<CPRGroup*>(&object))
        return static_cast<const CPolyGroup*>(*p);
    if (CSpacePaint* const* p = std::get_if<CSpacePaint*>(&object)) return *p;
    return nullptr;
}

}  // namespace

int CSendQueue::Add(int32_t nKind, CSendObject object, uint32_t nSerial,
                    const std::shared_ptr<CVisSockBase>& pTarget) {
    std::lock_guard lock(m_mutex);
    ++m_nPending;
    // The first free slot wins, so a new entry may stand before older ones: array order isn't the
    // order of adding.
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [](const CSendEntry& e) { return e.m_nKind == kSendFree; });
    if (it == m_entries.end()) {
        const size_t nOld = m_entries.size();
        // The array goes from 0 to 20, then 30, 40 and so on. Resizing invalidates the iterator,
        // so it is set anew to the first added slot, whose index is the old size.
        m_entries.resize(nOld + (nOld ? kSendQueueGrowth : kSendQueueFirst));
        it = m_entries.begin() + std::ptrdiff_t(nOld);
    }
    CSendEntry& entry = *it;
    // Clears whatever the slot held, so an entry without a target can't inherit an old one.
    entry = CSendEntry{};
    entry.m_nKind = nKind;
    entry.m_object = object;
    entry.m_nSerial = nSerial;
    if (pTarget) {
        entry.m_bTargeted = true;
        entry.m_pTarget = pTarget;
        // The plain address still matches in RemoveSocket once the weak pointer has expired.
        entry.m_pTargetKey = pTarget.get();
        entry.m_dwAddress = pTarget->m_dwIPAddr;
    }
    return 1;
}

int CSendQueue::AddThing(CThing* pThing, const std::shared_ptr<CVisSockBase>& pTarget) {
    return Add(kSendThing, pThing, pThing ? pThing->m_nSerial : 0, pTarget);
}

int CSendQueue::AddFurn(CPRGroup* pGroup, const std::shared_ptr<CVisSockBase>& pTarget) {
    // The serial is taken now, so that a later comparison can tell this object from another at the
    // same address; a null object gets 0.
    return Add(kSendFurn, pGroup, pGroup ? pGroup->m_nSerial : 0, pTarget);
}

int CSendQueue::AddPaint(CSpacePaint* pPaint, const std::shared_ptr<CVisSockBase>& pTarget) {
    return Add(kSendPaint, pPaint, pPaint ? uint32_t(pPaint->m_item.m_nSerial) : 0, pTarget);
}

int CSendQueue::RemoveIf(int32_t nKind, const void* pObject) {
    std::lock_guard lock(m_mutex);
    for (CSendEntry& entry : m_entries)
        if (entry.m_nKind == nKind && ObjectAddress(entry.m_object) == pObject)
            entry = CSendEntry{};
    return 1;
}

int CSendQueue::RemoveThing(const CThing* pThing) { return RemoveIf(kSendThing, pThing); }

int CSendQueue::RemoveFurn(const CPolyGroup* pGroup) { return RemoveIf(kSendFurn, pGroup); }

int CSendQueue::RemovePaint(const CSpacePaint* pPaint) { return RemoveIf(kSendPaint, pPaint); }

int CSendQueue::RemoveSocket(const CVisSockBase* pSock) {
    std::lock_guard lock(m_mutex);
    for (CSendEntry& entry : m_entries)
        if (entry.m_nKind != kSendFree && entry.m_bTargeted && entry.m_pTargetKey == pSock)
            entry = CSendEntry{};
    return 1;
}

// Counts all slots, free ones included; Used leaves the free ones out.
size_t CSendQueue::Capacity() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

int32_t CSendQueue::Pending() const {
    std::lock_guard lock(m_mutex);
    return m_nPending;
}

size_t CSendQueue::Used() const {
    std::lock_guard lock(m_mutex);
    return size_t(std::count_if(m_entries.begin(), m_entries.end(),
                                [](const CSendEntry& e) { return e.m_nKind != kSendFree; }));
}

// After this the next add starts again with 20 slots.
void CSendQueue::Clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_nCursor = 0;
    m_nPending = 0;
}

// ---- the manager's entries, each with its trace on failure ----

namespace {

// Turns an exception, such as memory running out while the array grows, into a trace and the
// result 0. Exceptions not derived from std::exception pass through.
template <class Fn>
int Traced(const char* pszTrace, Fn&& fn) {
    try {
        return fn();
    } catch (const std::exception&) {
        DebugLogText(pszTrace);
        return 0;
    }
}

}  // namespace

int CSpaceMan::ITSAddThingSend(CThing* pThing, const std::shared_ptr<CVisSockBase>& pTarget) {
    return Traced("C ITSAddThingSend", [&] { return m_sendQueue.AddThing(pThing, pTarget); });
}

int CSpaceMan::ITSAddFurnSend(CPRGroup* pGroup, const std::shared_ptr<CVisSockBase>& pTarget) {
    return Traced("C ITSAddFurnSend", [&] { return m_sendQueue.AddFurn(pGroup, pTarget); });
}

int CSpaceMan::ITSAddPaintSend(CSpacePaint* pPaint, const std::shared_ptr<CVisSockBase>& pTarget) {
    return Traced("C ITSAddPaintSend", [&] { return m_sendQueue.AddPaint(pPaint, pTarget); });
}

// The removals go without a trace wrapper: they blank existing slots and never enlarge the array.
int CSpaceMan::ITSRemoveThing(const CThing* pThing) { return m_sendQueue.RemoveThing(pThing); }
int CSpaceMan::ITSRemoveFurn(const CPolyGroup* pGroup) { return m_sendQueue.RemoveFurn(pGroup); }
int CSpaceMan::ITSRemovePaint(const CSpacePaint* pPaint) { return m_sendQueue.RemovePaint(pPaint); }
int CSpaceMan::ITSRemoveSocket(const CVisSockBase* pSock) {
    return m_sendQueue.RemoveSocket(pSock);
}
