// The operations on a space's contents beyond finding and adding them: the groups built from the
// room and by the furniture creation hook, the things of the space's folder, their removal and
// refresh for the visitors, the paints of sections, and showing or hiding the whole contents.
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScriptPort.h"
#include "geometry/Material.h"
#include "net/wire/ThingPayloads.h"
#include "platform/files/FolderList.h"
#include "platform/files/Path.h"
#include "platform/threads/Thread.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "rooms/RoomSurface.h"
#include "spaces/OwnFrames.h"
#include "spaces/QfSpace.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

// Groups are filed under the low 16 bits of their number, so 0x10005 and 5 name the same entry.
// Code that touches m_groups must go through this key, or it would miss a group whose number has
// higher bits set.
uint16_t GroupKey(uint32_t nNumber) { return uint16_t(nNumber & 0xFFFFu); }

// Messages without much payload fit this buffer.
constexpr size_t kShortMessageBuffer = 128;
// The material text of a paint is built in a buffer of this size.
constexpr size_t kPaintTextBuffer = 32001;
// Where a paint off the main thread is reported.
constexpr char kPaintSource[] = "space";
// Passed with kPaintSource to the message box as the place of the report. It is a fixed number, so
// moving the code does not change it.
constexpr int kPaintLine = 1392;

// Frames the record and sends it to the visitors. The snapshot is tested first, so that no frame
// is built for an empty space.
template <class Record>
void SendShort(CSpaceRecord& space, const Record& record) {
    if (!space.VisitorSnapshot().empty()) SendOwnFrame(space, kShortMessageBuffer, record);
}

// Tells the space manager to drop the thing. Callers do this while the thing still exists, before
// its slot is parked or destroyed.
void ForgetThing(const CThing* pThing) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSRemoveThing(pThing);
}

// The tick's pause switch for a scope, given back its former value however the scope ends.
class CSendQueuePause {
public:
    // The former value is kept rather than assumed false, so scopes can nest: an inner one finds
    // true and leaves true behind, and the outermost restores the original state.
    CSendQueuePause() : m_bWas(SendQueuePaused()) { SetSendQueuePaused(true); }
    ~CSendQueuePause() { SetSendQueuePaused(m_bWas); }
    CSendQueuePause(const CSendQueuePause&) = delete;
    CSendQueuePause& operator=(const CSendQueuePause&) = delete;

private:
    bool m_bWas;
};

}  // namespace

// ---- groups ----

int CSpaceRecord::IncarnatePRGroup() {
    // Without a current room there are no descriptions to build from. That counts as success, so
    // the result is 1 on both paths.
    if (!g_pCurrentRoom) return 1;
    for (const auto& [nNumber, pDesc] : g_pCurrentRoom->m_GroupDescs)
        if (pDesc) IncarnatePRGroupS(uint32_t(nNumber), pDesc.get());
    return 1;
}

// Brings one description of the room into the space. A group already filed under the number is
// refreshed in place, so pointers to it stay good and the space is not marked changed. Otherwise a
// new group is made, filed and returned. The second argument of InitFromDesc is 0 for the refresh
// and 1 for the new group.
CPRGroup* CSpaceRecord::IncarnatePRGroupS(uint32_t nNumber, CPRGroupDesc* pDesc) {
    if (!pDesc) return nullptr;
    if (CPRGroup* pGroup = FindGroupByNr(nNumber)) {
        pGroup->m_pRoom = g_pCurrentRoom;
        pGroup->InitFromDesc(pDesc, 0);
        return pGroup;
    }
    auto pGroup = std::make_unique<CPRGroup>();
    pGroup->SetNameAtom(pDesc->m_atomName);
    pGroup->m_pRoom = g_pCurrentRoom;
    pGroup->InitFromDesc(pDesc, 1);
    m_bChanged = true;
    // Taken before the move, which leaves pGroup empty.
    CPRGroup* pMade = pGroup.get();
    m_groups[GroupKey(nNumber)] = std::move(pGroup);
    return pMade;
}

// Replaces the scripted placeholder groups by the furniture that the creation hook makes from
// their text. For each one the placeholder leaves the map, the hook runs, and the things standing
// on the placeholder are handed to whatever group now has its number.
int CSpaceRecord::IncarnateFurn() {
    // The placeholders are gathered first because the loop below erases entries and the hook may
    // add others, which must not happen during a walk of m_groups.
    std::vector<CPRGroup*> scripted;
    for (const auto& [nKey, pGroup] : m_groups)
        if (pGroup && IsValidPRGroup(pGroup.get()) && (pGroup->m_nFlags & kGroupScripted))
            scripted.push_back(pGroup.get());
    CSpaceMan* pMan = TheSpaceMan();
    for (CPRGroup* pGroup : scripted) {
        const uint32_t nNumber = pGroup->GetNameAtom();
        auto it = m_groups.find(GroupKey(nNumber));
        // The hook of an earlier group may have replaced this one already.
        if (it == m_groups.end() || it->second.get() != pGroup) continue;
        // The placeholder leaves the map before the hook runs, so the number is free and a later
        // search finds just what the hook made. This pointer keeps it alive until its children
        // have moved.
        std::unique_ptr<CPRGroup> pPlaceholder = std::move(it->second);
        m_groups.erase(it);
        // A text shorter than the minimum cannot be given to the hook. The group is logged and
        // dropped, and nothing takes its place.
        if (pPlaceholder->m_szPosName.size() < kFurnCreateTextMin) {
            DebugLogF("B IncarnateFurn %s\n", pPlaceholder->m_szPosName.c_str());
            if (pMan) pMan->ITSRemoveFurn(pGroup);
            continue;
        }
        CallFurnCreate(pPlaceholder->CreationText(),
                       CVector{pPlaceholder->m_Placement.m_vPosition.x, pPlaceholder->m_vMin.y,
                               pPlaceholder->m_Placement.m_vPosition.z});
        // Null when the hook made nothing under this number. The children then lose their support,
        // and their support face becomes -1.
        CPRGroup* pFound = FindGroupByNr(nNumber);
        if (pFound != pGroup) {
            // The things standing on the placeholder move to the furniture the hook made.
            std::vector<CPolyGroup::ChildEntry> children;
            // The entries are copied because DetachChild works on the placeholder's own list while
            // the loop below runs.
            for (const CPolyGroup::ChildEntry& entry : pPlaceholder->m_pChildren)
                if (entry.m_pChild) children.push_back(entry);
            for (const CPolyGroup::ChildEntry& entry : children) {
                pPlaceholder->DetachChild(entry.m_pChild);
                if (pFound) pFound->AttachChild(entry.m_pChild, entry.m_nFace);
                entry.m_pChild->m_pSupport = pFound;
                entry.m_pChild->m_nSupportFace = pFound ? entry.m_nFace : -1;
            }
        }
        // Done before the end of the turn, where pPlaceholder destroys the group.
        if (pMan) pMan->ITSRemoveFurn(pGroup);
    }
    return 1;
}

// ---- things ----

std::optional<CThingFindData> CSpaceRecord::FindFolderFile(const std::string& strPattern) const {
    std::string strFolder = Name();
    // A space without a name has no folder, and an empty pattern picks nothing.
    if (strFolder.empty() || strPattern.empty()) return std::nullopt;
    // Either kind of separator is accepted at the end; a backslash is added when there is none, so
    // that names can be appended directly.
    if (strFolder.back() != '\\' && strFolder.back() != '/') strFolder += '\\';
    if (strFolder.size() + strPattern.size() > kThingPathMax) return std::nullopt;
    // The pattern only picks among the folder's own entries: it never becomes part of a path.
    for (const platform::CFolderEntry& entry : platform::FindFiles(strFolder + "*")) {
        if (entry.m_bFolder || !platform::MatchFileName(strPattern, entry.m_strName)) continue;
        const std::string strPath = strFolder + entry.m_strName;
        // The earlier length test used the pattern, which may be shorter than the name it matches,
        // as "*.x" is for a long file name. The real path is therefore measured again.
        if (strPath.size() > kThingPathMax) continue;
        CThingFindData find;
        if (FindDataOfPath(platform::HostPath(strPath).string(), find)) return find;
    }
    return std::nullopt;
}

// Adds a file of the space's folder as a thing, or returns the thing that already has that file's
// name. Null means a remote space or no matching file.
CThing* CSpaceRecord::AddFileThing(const std::string& strFileName,
                                   const std::string& strPlacement) {
    if (m_bRemote) return nullptr;
    std::optional<CThingFindData> find = FindFolderFile(strFileName);
    if (!find) {
        DebugLogF("NF Sp::AFT %s\n", strFileName.c_str());
        return nullptr;
    }
    // The duplicate test uses the name found on disk, since strFileName may be a pattern and need
    // not equal any thing's name.
    if (CThing* pThing = FindThing(find->m_strName)) return pThing;
    // New things go to the end even when earlier slots are empty; the slot number becomes the
    // index sent to visitors when the thing leaves.
    const size_t nSlot = m_things.size();
    m_things.push_back(std::make_unique<CThing>(int32_t(nSlot), *find, 1));
    CThing* pThing = m_things.back().get();
    m_bChanged = true;
    pThing->m_nId = int32_t(nSlot);
    // The placement is set before the visual is made or the thing is queued for visitors.
    pThing->SetPlacementText(strPlacement);
    // With the owner present the thing is shown at once. Otherwise no visual is made and its
    // picture is written instead.
    if (m_bOwnerPresent) {
        pThing->m_bShown = true;
        pThing->CreateVisual();
    } else {
        pThing->WriteXferPicture(Name());
    }
    if (CSpaceMan* pMan = TheSpaceMan())
        for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot())
            if (pSock) pMan->ITSAddThingSend(pThing, pSock);
    return pThing;
}

// Takes a thing out of its slot and tells the visitors. The slot stays as a hole, so other indexes
// hold: after removing 1 from 0, 1, 2, the last thing is still 2. The thing is parked, not
// destroyed, so the caller's pointer remains usable until it is taken from the park. Returns 0
// when the thing is not in this space.
int CSpaceRecord::RemoveThing(CThing* pThing) {
    if (!pThing) return 0;
    for (std::unique_ptr<CThing>& slot : m_things) {
        if (slot.get() != pThing) continue;
        m_bChanged = true;
        ForgetThing(pThing);
        const int32_t nIndex = pThing->m_nId;
        ParkThing(std::move(slot));
        m_bHoles = true;
        SendShort(*this, wire::CThingLeave{uint32_t(nIndex)});
        return 1;
    }
    return 0;
}

namespace {

// Either way the slot ends up null: reset destroys the thing, while the move hands it to the park
// for holders of its pointer.
void EmptyRemoteSlot(std::unique_ptr<CThing>& slot, bool bDestroy) {
    ForgetThing(slot.get());
    if (bDestroy)
        slot.reset();
    else
        ParkThing(std::move(slot));
}

}  // namespace

// Empties the slots of remote things and leaves local ones alone. No leave message is sent, and
// the result is 1 even when there was nothing to remove.
int CSpaceRecord::RemoveAllRemoteThings(bool bDestroy) {
    for (std::unique_ptr<CThing>& slot : m_things)
        if (slot && (slot->m_nFlags & kThingRemote)) {
            EmptyRemoteSlot(slot, bDestroy);
            m_bHoles = true;
        }
    return 1;
}

// A local thing is refused with 0, even if it is in this space.
int CSpaceRecord::RemoveRemoteThing(CThing* pThing, bool bDestroy) {
    if (!pThing) return 0;
    for (std::unique_ptr<CThing>& slot : m_things)
        if (slot.get() == pThing && (slot->m_nFlags & kThingRemote)) {
            EmptyRemoteSlot(slot, bDestroy);
            m_bHoles = true;
            return 1;
        }
    return 0;
}

// Negative ids are refused first, so a thing whose id is still -1 cannot be matched.
int CSpaceRecord::RemoveRemoteThingById(int32_t nId, bool bDestroy) {
    if (nId < 0) return 0;
    for (std::unique_ptr<CThing>& slot : m_things)
        if (slot && (slot->m_nFlags & kThingRemote) && slot->m_nId == nId) {
            EmptyRemoteSlot(slot, bDestroy);
            m_bHoles = true;
            return 1;
        }
    return 0;
}

// Makes visitors load the thing anew by sending a leave and then an enter for the same id. The
// send queue is paused across both, and the pause ends on every return and on an exception. With
// no visitors there is nothing to do and the result is 1.
int CSpaceRecord::RefreshThing(CThing* pThing) {
    if (!IsValidThing(pThing)) return 0;
    CSendQueuePause pause;
    try {
        if (VisitorSnapshot().empty()) return 1;
        SendOwnFrame(*this, kThingMsgBuffer, wire::CThingLeave{uint32_t(pThing->m_nId)});
        std::vector<uint8_t> enter;
        if (BuildThingAnnouncement(kMsgThingEnter, pThing->Announcement(), enter))
            SendToVisitors(enter.data(), enter.size());
        return 1;
    } catch (const std::exception&) {
        DebugLogF("C SR::RTh %s\n", pThing->GetName().c_str());
        return 0;
    }
}

int CSpaceRecord::KillAllThings() {
    const std::string strFolder = Name();
    // Checked before anything is touched, because the files in this folder are deleted below. A
    // refused path leaves both the things and the disk as they were.
    if (strFolder.empty() || !GuardSpacePath(strFolder)) {
        DebugLogF("F KillAllThings %s\n", strFolder.c_str());
        return 0;
    }
    m_bChanged = true;
    m_bHoles = true;
    // The things are destroyed here, not parked, so pointers to them end with this loop. The
    // vector keeps its length with null slots.
    for (std::unique_ptr<CThing>& slot : m_things) {
        if (!slot) continue;
        ForgetThing(slot.get());
        slot.reset();
    }
    _DelDir(strFolder.c_str(), ".*");
    // One message covers all the things, in place of a leave for each.
    SendShort(*this, wire::CNoPayload{wire::MG_THINGALLGONE});
    return 1;
}

// Walks the slots and skips holes; nPosition is the next slot to look at. With slots A, empty, C,
// a start at 0 gives A and position 1, then C and position 3, then null.
CThing* CSpaceRecord::GetNextThing(int32_t& nPosition) {
    if (nPosition < 0) return nullptr;
    while (size_t(nPosition) < m_things.size()) {
        const int32_t nSlot = nPosition++;
        CThing* pThing = m_things[size_t(nSlot)].get();
        if (!pThing) continue;
        if (pThing->m_nId != nSlot) {
            if (pThing->m_nId == -1)
                DebugLogF("Thing %s idx -1 ! (corr. to %d)\n", pThing->GetName().c_str(), nSlot);
            else
                DebugLogF("Thing %s idx %d ! (corr. to %d)\n", pThing->GetName().c_str(),
                          pThing->m_nId, nSlot);
            // The slot decides: an index that disagrees is logged and set to the slot number.
            pThing->m_nId = nSlot;
        }
        return pThing;
    }
    return nullptr;
}

// ---- paints ----

int CSpaceRecord::PaintSurface(CRoomSurface* pSurface, int32_t nMaterial,
                               const CPaintRecord* pDetail, bool bApplyNow) {
    // Refused off the main thread with a message box and a script run-time error, before the room
    // or the paints are touched.
    if (!platform::IsMainThread()) {
        AppMessageBox(".Wrong Thread (S)", kPaintSource, kPaintLine);
        ScriptPort()->RunTimeError("Wrong Thread (S)");
        return 0;
    }
    if (!pSurface || !g_pCurrentRoom || nMaterial < 0 ||
        size_t(nMaterial) >= g_pCurrentRoom->m_Materials.size())
        return 0;
    const CMaterial* pMaterial = g_pCurrentRoom->m_Materials[size_t(nMaterial)].get();
    if (!pMaterial) return 0;
    // Paints are filed by the surface's unique id, so a surface has one paint and a new one
    // replaces the old.
    const int32_t nId = pSurface->GetUniqueId();
    std::vector<char> text(kPaintTextBuffer, '\0');
    pMaterial->ToText(text.data(), text.size(), nId, pDetail);
    auto pPaint = std::make_unique<CSpacePaint>(CSpaceItem(text.data(), nId, pMaterial->m_nFlags));
    CSpacePaint* pNew = pPaint.get();
    CSpaceMan* pMan = TheSpaceMan();
    std::unique_ptr<CSpacePaint>& slot = m_paints[nId];
    // The manager drops the old paint while it still exists; the assignment below destroys it.
    if (slot && pMan) pMan->ITSRemovePaint(slot.get());
    slot = std::move(pPaint);
    m_bChanged = true;
    if (bApplyNow) {
        pSurface->SetMaterial(nMaterial, pDetail);
        // The material was set on the surface directly, not through CSpacePaint::Apply, so the two
        // marks that Apply would have left are set here.
        pNew->m_surface.m_bApplied = 1;
        pNew->m_item.m_nFlags = 1;
    } else if (pMan) {
        pMan->ITSAddPaintSend(pNew, nullptr);
    }
    if (!m_bRemote && pMan)
        for (const std::shared_ptr<CVisSockBase>& pSock : VisitorSnapshot())
            if (pSock) pMan->ITSAddPaintSend(pNew, pSock);
    RecomputeSpecialPaints();
    return 1;
}

int CSpaceRecord::KillAllPaints() {
    m_bChanged = true;
    // The manager is told about the paints before clear destroys them.
    if (CSpaceMan* pMan = TheSpaceMan())
        for (const auto& [nId, pPaint] : m_paints) pMan->ITSRemovePaint(pPaint.get());
    m_paints.clear();
    m_bSpecialPaints = false;
    SendShort(*this, wire::CNoPayload{wire::MG_PAINTALLGONE});
    return 1;
}

// ---- showing the contents ----

int CSpaceRecord::IncarnateThiPa() {
    // A second call does nothing until DisIncarnate has cleared the mark.
    if (m_bIncarnated) return 1;
    int nThings = 1;
    for (const std::unique_ptr<CThing>& pThing : m_things) {
        if (!pThing) continue;
        pThing->m_bShown = true;
        // A negative chunk means there is no visual yet, so one is not built twice. A failure
        // turns the result to 0 but the remaining things and paints still get their turn.
        if (pThing->m_nChunk < 0 && !pThing->CreateVisual()) nThings = 0;
    }
    int nPaints = 1;
    for (const auto& [nId, pPaint] : m_paints)
        if (pPaint && !pPaint->Apply(this)) nPaints = 0;
    m_bIncarnated = true;
    return nThings && nPaints ? 1 : 0;
}

// Takes the contents out of view but keeps them in the record: visuals are released and paints
// reset, while the slots and maps stay filled.
int CSpaceRecord::DisIncarnate() {
    if (!m_bIncarnated) return 1;
    for (const std::unique_ptr<CThing>& pThing : m_things)
        if (pThing) pThing->ReleaseVisual();
    for (const auto& [nKey, pGroup] : m_groups)
        if (pGroup) pGroup->ReleaseVisual();
    for (const auto& [nId, pPaint] : m_paints)
        if (pPaint) pPaint->Reset();
    m_bIncarnated = false;
    return 1;
}
