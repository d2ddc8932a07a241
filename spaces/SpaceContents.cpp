// The contents a space keeps besides its room: the things in slots, the furniture groups by
// number and the paints by section, how they are found and added, and the one walker of the
// visitors. Adding shows an item now or queues it for the owner's view, and queues it for every
// visitor of a space of the own house.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

#include "base/errors/LogFile.h"
#include "base/math/Vector.h"
#include "base/ports/PeerPort.h"
#include "platform/text/Text1252.h"
#include "rooms/PRGroup.h"
#include "script/compiler/Routine.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimMachine.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

// Must stay the same rule as the GroupKey in SpaceContentOps.cpp, since both index the same map.
// The number 0x20007 gives key 7.
uint16_t GroupKey(uint32_t nNumber) { return uint16_t(nNumber & 0xFFFFu); }

// ---- the parked things and groups ----

struct CParked {
    // One lock covers both lists, so IsParked sees them in one consistent state.
    std::mutex m_mutex;
    std::vector<std::unique_ptr<CThing>> m_things;
    std::vector<std::unique_ptr<CPRGroup>> m_groups;
};

// The store is made on first use, and the language makes that initialisation thread-safe.
CParked& Parked() {
    static CParked parked;
    return parked;
}

// Takes the owner of p out of the list, or gives null. Addresses are compared as U pointers, so a
// group can be looked up by its CPolyGroup base, and p itself is not read. The emptied entry is
// erased, so no nulls pile up.
template <class T, class U>
std::unique_ptr<T> TakeFrom(std::vector<std::unique_ptr<T>>& list, const U* p) {
    auto it = std::find_if(list.begin(), list.end(), [p](const std::unique_ptr<T>& q) {
        return static_cast<const U*>(q.get()) == p;
    });
    if (it == list.end()) return nullptr;
    std::unique_ptr<T> pTaken = std::move(*it);
    list.erase(it);
    return pTaken;
}

}  // namespace

// Keeps a thing alive after it has left its space, for code that still holds its pointer. It stays
// until TakeParkedThing or ReleaseParkedContents.
void ParkThing(std::unique_ptr<CThing> pThing) {
    if (!pThing) return;
    CParked& parked = Parked();
    std::lock_guard lock(parked.m_mutex);
    parked.m_things.push_back(std::move(pThing));
}

void ParkGroup(std::unique_ptr<CPRGroup> pGroup) {
    if (!pGroup) return;
    CParked& parked = Parked();
    std::lock_guard lock(parked.m_mutex);
    parked.m_groups.push_back(std::move(pGroup));
}

// The caller becomes the owner; dropping the result destroys the thing. Null when it is not
// parked.
std::unique_ptr<CThing> TakeParkedThing(const CThing* pThing) {
    CParked& parked = Parked();
    std::lock_guard lock(parked.m_mutex);
    return TakeFrom(parked.m_things, pThing);
}

std::unique_ptr<CPRGroup> TakeParkedGroup(const CPolyGroup* pGroup) {
    CParked& parked = Parked();
    std::lock_guard lock(parked.m_mutex);
    return TakeFrom(parked.m_groups, pGroup);
}

// Both lists are searched by the common base type. Just addresses are compared, so the pointer is
// not followed.
bool IsParked(const CPolyGroup* pGroup) {
    CParked& parked = Parked();
    std::lock_guard lock(parked.m_mutex);
    return std::any_of(parked.m_things.begin(), parked.m_things.end(),
                       [pGroup](const auto& p) {
                           return static_cast<const CPolyGroup*>(p.get()) == pGroup;
                       }) ||
           std::any_of(parked.m_groups.begin(), parked.m_groups.end(), [pGroup](const auto& p) {
               return static_cast<const CPolyGroup*>(p.get()) == pGroup;
           });
}

// Empties the park. The lists are swapped out under the lock and destroyed at the end of the
// function, after it is released. A destructor that came back to the park would otherwise block on
// a mutex its own thread holds.
void ReleaseParkedContents() {
    std::vector<std::unique_ptr<CThing>> things;
    std::vector<std::unique_ptr<CPRGroup>> groups;
    {
        CParked& parked = Parked();
        std::lock_guard lock(parked.m_mutex);
        things.swap(parked.m_things);
        groups.swap(parked.m_groups);
    }
}

// ---- paints ----

CSpacePaint::CSpacePaint(const CSpaceItem& item) : m_item(item), m_surface(item.m_strName) {
    // In a paint this field serves as the applied mark, 1 or 0, so the flags that came with the
    // item are dropped and a new paint starts as not applied.
    m_item.m_nFlags = 0;
}

int CSpacePaint::Apply(CSpaceRecord* pSpace) {
    const int nResult = m_surface.Apply(pSpace);
    // The mark follows the surface's own state, not nResult.
    m_item.m_nFlags = m_surface.m_bApplied ? 1u : 0u;
    return nResult;
}

void CSpacePaint::Reset() {
    m_surface.Reset();
    m_item.m_nFlags = 0;
}

bool IsValidSpacePaint(const CSpacePaint* pPaint) {
    return pPaint && IsValidSurfacePaint(&pPaint->m_surface);
}

// ---- the record: name and visitors ----

std::string CSpaceRecord::Name() const {
    // Atom 0 means no name and gives an empty string, which the folder operations take as having
    // no folder.
    return m_nNameAtom ? std::string(Symbols.Text(m_nNameAtom)) : std::string();
}

// Copies the list under the lock, so callers can send without holding it. The shared pointers keep
// the sockets alive even if a visitor is taken off the list meanwhile.
std::vector<std::shared_ptr<CVisSockBase>> CSpaceRecord::VisitorSnapshot() const {
    std::lock_guard lock(m_visitorLock);
    return m_visitors;
}

// Sends one frame to the visitors except pExcept. A failed send turns the result to 0 but does not
// stop the others; with no visitors the result is 1. An empty frame is refused with 0.
int CSpaceRecord::SendToVisitors(const uint8_t* pFrame, size_t nLength,
                                 const CVisSockBase* pExcept) {
    if (!pFrame || nLength == 0) return 0;
    int nResult = 1;
    for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot()) {
        if (!pSock || pSock.get() == pExcept) continue;
        if (!pSock->SendMsg(pFrame, nLength)) nResult = 0;
    }
    return nResult;
}

// ---- groups ----

CPRGroup* CSpaceRecord::FindGroupByNr(uint32_t nNumber) const {
    auto it = m_groups.find(GroupKey(nNumber));
    // Null when the number has no entry; the record keeps ownership of what is returned.
    return it == m_groups.end() ? nullptr : it->second.get();
}

// Files a group under its name atom, replacing the one there, then shows it now or queues it.
// Returns 0 for a group that is not valid.
int CSpaceRecord::AddGroup(bool bShow, std::unique_ptr<CPRGroup> pGroup, bool bNow) {
    if (!pGroup || !IsValidPRGroup(pGroup.get())) {
        // Not a group this program made: never deleted through the pointer.
        static_cast<void>(pGroup.release());
        return 0;
    }
    CPRGroup* pAdded = pGroup.get();
    std::unique_ptr<CPRGroup>& slot = m_groups[GroupKey(pAdded->GetNameAtom())];
    std::unique_ptr<CPRGroup> pReplaced;
    // The caller may hand in a group the map already owns. Two owners would delete it twice, so
    // the incoming pointer just lets go.
    if (slot.get() == pAdded)
        static_cast<void>(pGroup.release());  // already this entry
    else {
        pReplaced = std::move(slot);
        slot = std::move(pGroup);
    }
    m_bChanged = true;
    // The replaced group was held back until now, so that the manager can drop it before it is
    // destroyed.
    if (pReplaced) {
        if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSRemoveFurn(pReplaced.get());
        pReplaced.reset();
    }
    CSpaceMan* pMan = TheSpaceMan();
    if (bShow) {
        if (bNow)
            IncarnateGroup(pAdded);
        else if (pMan)
            pMan->ITSAddFurnSend(pAdded, nullptr);
    }
    // IncarnateGroup may have destroyed the placeholder: only a group still here is sent.
    if (!m_bRemote && pMan && FindGroupByNr(pAdded->GetNameAtom()) == pAdded)
        for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot())
            if (pSock) pMan->ITSAddFurnSend(pAdded, pSock);
    return 1;
}

// Takes the group out of the space but parks it, so pointers to it still work. DeleteGroup can
// later find it in the park and destroy it.
bool CSpaceRecord::RemoveGroupNr(uint32_t nNumber) {
    auto it = m_groups.find(GroupKey(nNumber));
    if (it == m_groups.end()) return false;
    std::unique_ptr<CPRGroup> pGroup = std::move(it->second);
    m_groups.erase(it);
    m_bChanged = true;
    ParkGroup(std::move(pGroup));
    return true;
}

// Destroys a group held by this space or by the park. The search is by address, not by number, so
// a newer group under the same number is left alone.
void CSpaceRecord::DeleteGroup(CPRGroup* pGroup) {
    if (!pGroup) return;
    std::unique_ptr<CPRGroup> pOwned;
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it)
        if (it->second.get() == pGroup) {
            pOwned = std::move(it->second);
            m_groups.erase(it);
            m_bChanged = true;
            break;
        }
    if (!pOwned) pOwned = TakeParkedGroup(pGroup);
    // The manager is told even when no owner was found. pOwned destroys the group after this, at
    // the end of the function.
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSRemoveFurn(pGroup);
}

std::vector<CPRGroup*> CSpaceRecord::Groups() const {
    std::vector<CPRGroup*> groups;
    groups.reserve(m_groups.size());
    for (const auto& [nKey, pGroup] : m_groups) groups.push_back(pGroup.get());
    return groups;
}

// A position is the key of a group, not its rank; -1 means there is none.
int32_t CSpaceRecord::FirstGroupPosition() const {
    return m_groups.empty() ? -1 : int32_t(m_groups.begin()->first);
}

// Returns the group at nPosition and moves the position to the next key. With keys 3 and 9,
// position 3 gives the first group and 9, then 9 gives the second and -1. The next call gives
// null.
CPRGroup* CSpaceRecord::GetNextGroup(int32_t& nPosition) const {
    if (nPosition < 0) return nullptr;
    // The value is capped before the cast, which would turn 0x10003 into 3 and restart the walk.
    // lower_bound also lets the walk go on at the next higher key when the group at this position
    // has been removed.
    auto it = m_groups.lower_bound(uint16_t(std::min<int32_t>(nPosition, 0xFFFF)));
    if (it == m_groups.end() || nPosition > 0xFFFF) {
        nPosition = -1;
        return nullptr;
    }
    CPRGroup* pGroup = it->second.get();
    ++it;
    nPosition = it == m_groups.end() ? -1 : int32_t(it->first);
    return pGroup;
}

// Turns one placeholder into furniture through the creation hook. It applies to a valid scripted
// group without a visual; any other gives 0. The placeholder leaves the map or the park first, so
// the hook finds its number free.
int CSpaceRecord::IncarnateGroup(CPRGroup* pGroup) {
    if (!IsValidPRGroup(pGroup) || !(pGroup->m_nFlags & kGroupScripted) || pGroup->m_nChunk >= 0)
        return 0;
    std::unique_ptr<CPRGroup> pPlaceholder;
    auto it = m_groups.find(GroupKey(pGroup->GetNameAtom()));
    if (it != m_groups.end() && it->second.get() == pGroup) {
        pPlaceholder = std::move(it->second);
        m_groups.erase(it);
    } else {
        // The group may have been parked after it was queued, so the park is tried when the map
        // does not hold this very group.
        pPlaceholder = TakeParkedGroup(pGroup);
    }
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSRemoveFurn(pGroup);
    const std::string strText = pGroup->CreationText();
    if (pGroup->m_szPosName.size() < kFurnCreateTextMin) {
        DebugLogF("B IncarnateFurn %s\n", pGroup->m_szPosName.c_str());
        return 0;
    }
    // The point takes x and z from the placement but y from the group's lower bound, so the
    // furniture is given its base height. pPlaceholder keeps the group alive until the hook has
    // returned.
    CallFurnCreate(strText, CVector{pGroup->m_Placement.m_vPosition.x, pGroup->m_vMin.y,
                                    pGroup->m_Placement.m_vPosition.z});
    return 1;
}

// ---- things ----

CThing* CSpaceRecord::FindThing(const std::string& strName) const {
    // Empty slots are skipped and names compared without regard to case, so "Lamp" finds "lamp".
    // The first match in slot order is returned.
    for (const std::unique_ptr<CThing>& pThing : m_things)
        if (pThing && platform::AnsiCompareNoCase(pThing->GetName(), strName) == 0) return pThing.get();
    return nullptr;
}

// Matches the stored index of local and remote things alike; FindThingById is limited to remote
// ones.
CThing* CSpaceRecord::FindThingByIndex(int32_t nIndex) const {
    for (const std::unique_ptr<CThing>& pThing : m_things)
        if (pThing && pThing->m_nId == nIndex) return pThing.get();
    return nullptr;
}

CThing* CSpaceRecord::FindThingById(int32_t nId) const {
    if (nId < 0) return nullptr;
    for (const std::unique_ptr<CThing>& pThing : m_things)
        if (pThing && (pThing->m_nFlags & kThingRemote) && pThing->m_nId == nId)
            return pThing.get();
    return nullptr;
}

// Passes over a local thing of the same name, which FindThing might return first.
CThing* CSpaceRecord::FindRemoteThing(const std::string& strName) const {
    for (const std::unique_ptr<CThing>& pThing : m_things)
        if (pThing && (pThing->m_nFlags & kThingRemote) &&
            platform::AnsiCompareNoCase(pThing->GetName(), strName) == 0)
            return pThing.get();
    return nullptr;
}

// Puts a thing in a slot, then shows or queues it, and returns its index or -1 when it is not
// valid.
int32_t CSpaceRecord::AddThing(bool bShow, std::unique_ptr<CThing> pThing, bool bNow) {
    if (!pThing || !IsValidThing(pThing.get())) {
        static_cast<void>(pThing.release());
        return -1;
    }
    CThing* pAdded = pThing.get();
    // Added twice: the thing keeps its slot.
    if (pAdded->m_nId >= 0 && size_t(pAdded->m_nId) < m_things.size() &&
        m_things[size_t(pAdded->m_nId)].get() == pAdded) {
        // The slot owns the thing already, so the second owner lets go without deleting it.
        static_cast<void>(pThing.release());
        return pAdded->m_nId;
    }
    size_t nSlot = m_things.size();
    // A remote thing goes to the slot its id names if that slot exists and is empty: id 4 fills a
    // hole at 4. If the slot is taken or past the end, the thing is appended like a local one.
    const bool bRemote = (pAdded->m_nFlags & kThingRemote) != 0;
    if (bRemote && pAdded->m_nId >= 0 && size_t(pAdded->m_nId) < m_things.size() &&
        !m_things[size_t(pAdded->m_nId)]) {
        nSlot = size_t(pAdded->m_nId);
        m_things[nSlot] = std::move(pThing);
    } else {
        m_things.push_back(std::move(pThing));
    }
    m_bChanged = true;
    // While visiting, the thing keeps the id it came with, which need not be its slot. At home the
    // index is the slot number.
    if (!PeerPort()->Visiting()) pAdded->m_nId = int32_t(nSlot);
    CSpaceMan* pMan = TheSpaceMan();
    if (bShow) {
        if (bNow) {
            // A thing that has a visual is not given a second one.
            if (pAdded->m_nChunk < 0) {
                pAdded->m_bShown = true;
                pAdded->CreateVisual();
            }
        } else if (pMan) {
            pMan->ITSAddThingSend(pAdded, nullptr);
        }
    }
    if (!m_bRemote && pMan)
        for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot())
            if (pSock) pMan->ITSAddThingSend(pAdded, pSock);
    return pAdded->m_nId;
}

// Counts filled slots; with holes this is less than the size of m_things.
int32_t CSpaceRecord::CountThings() const {
    return int32_t(std::count_if(m_things.begin(), m_things.end(),
                                 [](const std::unique_ptr<CThing>& p) { return p != nullptr; }));
}

// ---- paints ----

CSpacePaint* CSpaceRecord::FindPaint(int32_t nSurfaceId) const {
    auto it = m_paints.find(nSurfaceId);
    return it == m_paints.end() ? nullptr : it->second.get();
}

// Needed after a paint is replaced, since the old one may have been the last with a special flag.
void CSpaceRecord::RecomputeSpecialPaints() {
    m_bSpecialPaints = std::any_of(m_paints.begin(), m_paints.end(), [](const auto& entry) {
        return entry.second && (entry.second->MaterialFlags() & kSpecialPaintFlags) != 0;
    });
}

int CSpaceRecord::AddPaint(bool bShow, std::unique_ptr<CSpacePaint> pPaint, bool bNow) {
    if (!pPaint || !IsValidSpacePaint(pPaint.get())) {
        static_cast<void>(pPaint.release());
        return 0;
    }
    CSpacePaint* pAdded = pPaint.get();
    CSpaceMan* pMan = TheSpaceMan();
    // The item's index is the surface id, the same key PaintSurface uses.
    std::unique_ptr<CSpacePaint>& slot = m_paints[pAdded->m_item.m_nIndex];
    // The old paint is reported to the manager before the assignment below destroys it.
    if (slot && pMan) pMan->ITSRemovePaint(slot.get());
    slot = std::move(pPaint);
    m_bChanged = true;
    if (bShow) {
        if (bNow)
            pAdded->Apply(this);
        else if (pMan)
            pMan->ITSAddPaintSend(pAdded, nullptr);
    }
    if (!m_bRemote && pMan)
        for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot())
            if (pSock) pMan->ITSAddPaintSend(pAdded, pSock);
    // A special paint settles the answer without a look at the others; a file being read has
    // its whole map looked at once at its end, not once per line.
    if (pAdded->MaterialFlags() & kSpecialPaintFlags)
        m_bSpecialPaints = true;
    else if (!m_bDeferSpecialPaints)
        RecomputeSpecialPaints();
    return 1;
}

// ---- the furniture creation hook ----

void CallFurnCreate(const std::string& strText, const CVector& point) {
    Routine* pRoutine = FurnCreateRoutine();
    // Without the hook nothing is created. Callers see this as no group under the number.
    if (!pRoutine) {
        DebugLogText("'__FurnCreate()' invalid\n");
        return;
    }
    // Shares ownership for the length of the call, so the routine outlives it even if the script
    // replaces it meanwhile.
    std::shared_ptr<Routine> pKeep = pRoutine->shared_from_this();
    RuntimeThread& thread = CurrentRuntimeThread();
    char* pChars = DynAllocString(thread, int32_t(strText.size()));
    std::memcpy(pChars, strText.data(), strText.size());
    // The string is rooted before the vector is allocated, so that it stays reachable during that
    // allocation. Its length is passed along, as the copy adds no terminator.
    CPolyRoot text(thread, CPoly::String(pChars, uint32_t(strText.size())));
    float* pXYZ = DynAllocVector(thread);
    pXYZ[0] = point.x;
    pXYZ[1] = point.y;
    pXYZ[2] = point.z;
    CPolyRoot vector(thread, CPoly::Vector(pXYZ));
    const CPoly args[2] = {*text, *vector};
    // The routine needs a place for its result; the value is not used, as the furniture is found
    // through the space's groups.
    CPolyRoot result(thread, CPoly{});
    SimCallRoutine(pKeep->Code(), result.Value(), 2, args, thread);
}
