// The send queue's tick (one entry per space tick: a thing, furniture group or paint sent to one
// visitor or shown in the owner's view) and the visitor's side of the host's things: remote
// things made from announcements, their pictures, and the transfer names a host offers.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/PeerPort.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/ScenePort.h"
#include "net/wire/ThingPayloads.h"
#include "platform/crypto/Guid.h"
#include "rooms/PRGroup.h"
#include "spaces/OwnFrames.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/VisSockBase.h"

namespace {

// The find data a remote thing keeps of the host's file: a plain file whose three times are
// the host's write time.
constexpr uint32_t kRemoteFileAttributes = 128;

// What the tick does after the busy lock is given back.
struct CTickAfter {
    CPRGroup* m_pGroup = nullptr;
    uint32_t m_nSerial = 0;
};

// The frame to the target; false when it could not be built or sent.
template <class Record>
bool SendRecord(CVisSockBase& target, const Record& record) {
    const std::vector<uint8_t> frame = OwnFrame(kThingMsgBuffer, record);
    return !frame.empty() && target.SendMsg(frame.data(), frame.size());
}

// One taken entry; the tick's result. A group to be shown here is left in after.
int RunEntry(const CSendEntry& entry, CTickAfter& after) {
    std::shared_ptr<CVisSockBase> pTarget;
    if (entry.m_bTargeted) {
        pTarget = entry.m_pTarget.lock();
        // The visitor left: nothing is written to its old connection.
        if (!pTarget) return 2;
    }
    if (CThing* const* ppThing = std::get_if<CThing*>(&entry.m_object)) {
        CThing* pThing = *ppThing;
        if (!IsValidThing(pThing) || pThing->m_nSerial != entry.m_nSerial) return 2;
        if (pTarget) {
            std::vector<uint8_t> frame;
            if (!BuildThingAnnouncement(kMsgThingEnter, pThing->Announcement(), frame)) return 0;
            return pTarget->SendMsg(frame.data(), frame.size()) ? 2 : 0;
        }
        if (pThing->m_nChunk < 0) {
            pThing->m_bShown = true;
            pThing->CreateVisual();
        }
        return 2;
    }
    if (CPRGroup* const* ppGroup = std::get_if<CPRGroup*>(&entry.m_object)) {
        CPRGroup* pGroup = *ppGroup;
        if (!IsValidPRGroup(pGroup) || pGroup->m_nSerial != entry.m_nSerial) return 2;
        if (pTarget) {
            if (pGroup->m_nChunk >= 0) pGroup->GetBBox();
            const CVector& p = pGroup->m_Placement.m_vPosition;
            const std::string strRecord = pGroup->PositionText();
            return SendRecord(*pTarget, wire::CFurnAdd{.vPosition = {p.x, pGroup->m_vMin.y, p.z},
                                                       .strRecord = strRecord})
                       ? 2
                       : 0;
        }
        if (PeerPort()->Visiting() || !CurrentSpaceRecord()) return 2;
        after.m_pGroup = pGroup;
        after.m_nSerial = entry.m_nSerial;
        return 2;
    }
    if (CSpacePaint* const* ppPaint = std::get_if<CSpacePaint*>(&entry.m_object)) {
        CSpacePaint* pPaint = *ppPaint;
        // Removing a paint drops its entries first; the registry still guards a stale address.
        if (!IsValidSpacePaint(pPaint)) return 2;
        if (pTarget)
            return SendRecord(*pTarget, wire::CPaint{.nNumber = uint32_t(pPaint->m_item.m_nIndex),
                                                     .strText = pPaint->m_item.m_strName})
                       ? 2
                       : 0;
        if (CSpaceRecord* pSpace = CurrentSpaceRecord()) pPaint->Apply(pSpace);
        return 2;
    }
    return 2;
}

}  // namespace

int CSpaceMan::ITSTick() {
    CTickAfter after;
    int nResult = 2;
    {
        // Porter threads add entries, and grow the array, inside the busy lock: the tick holds it
        // too, so an addition never lands between the look at an entry and its freeing.
        CSpaceManBusy busy(*this);
        std::optional<CSendEntry> taken;
        m_sendQueue.WithEntries(
            [&](std::vector<CSendEntry>& entries, size_t& nCursor, int32_t& nPending) {
                if (entries.empty() && nPending <= 0) return;
                if (nCursor >= entries.size()) nCursor = 0;
                while (nCursor < entries.size() && entries[nCursor].m_nKind == kSendFree) ++nCursor;
                if (nCursor >= entries.size()) return;
                // Freed as it is taken: the work below may add or remove entries itself.
                taken = std::move(entries[nCursor]);
                entries[nCursor] = CSendEntry{};
                ++nCursor;
                --nPending;
            });
        if (!taken) return 1;
        try {
            nResult = RunEntry(*taken, after);
        } catch (const std::exception&) {
            DebugLogText("C ITSTick\n");
            return 0;
        }
    }
    // The furniture hook runs script, which may come back to the manager from another thread:
    // never inside the busy lock. The tick runs on the main thread, which alone deletes groups.
    if (after.m_pGroup) {
        try {
            CSpaceRecord* pSpace = CurrentSpaceRecord();
            if (pSpace && IsValidPRGroup(after.m_pGroup) &&
                after.m_pGroup->m_nSerial == after.m_nSerial)
                pSpace->IncarnateGroup(after.m_pGroup);
        } catch (const std::exception&) {
            DebugLogText("C ITSTick\n");
            return 0;
        }
    }
    return nResult;
}

int CSpaceMan::AddRemoteThing(const RemoteThingRecord& record, bool bReplace) {
    // The name becomes a path for icons, pictures and transfers: a plain file name only.
    if (!PeerPort()->Visiting() || !RemoteSpace() ||
        !IsPlainFileName(record.strName, kThingPathMax - 1)) {
        DebugLogF("W RTA %s\n", record.strName.c_str());
        return 0;
    }
    if (bReplace) RemoveRemoteThing(record.nId, true);

    auto pThing = std::make_unique<CThing>();
    pThing->m_nFlags |= kThingRemote;
    auto pEntry = std::make_unique<CThingFileEntry>();
    CThingFindData& find = pEntry->m_find;
    find.m_nAttributes = kRemoteFileAttributes;
    find.m_nCreationTime = record.nWriteTime;
    find.m_nAccessTime = record.nWriteTime;
    find.m_nWriteTime = record.nWriteTime;
    find.m_nSize = record.nSize;
    find.m_strName = record.strName;
    pEntry->m_pThing = pThing.get();
    pThing->m_pFileEntry = std::move(pEntry);
    pThing->SetName(pThing->m_pFileEntry->m_find.m_strName);

    GroupPlacement& placement = pThing->m_Placement;
    placement.m_vPosition = record.vPosition;
    std::copy(record.afOrientation.begin(), record.afOrientation.end(),
              std::begin(placement.m_mOrientation.m));
    placement.m_adScale[0] = placement.m_adScale[1] = placement.m_adScale[2] = 1.0;
    placement.m_nOpacity = 100;
    pThing->m_nHostSupport = record.nSupportGroup;
    pThing->m_nId = record.nId;
    pThing->m_nResolutionStep = record.nResolutionStep;
    pThing->m_nWallSizeStep = record.nWallSizeStep;
    pThing->m_nPictureWidth = record.nPictureWidth;
    pThing->m_nPictureHeight = record.nPictureHeight;
    pThing->m_strTitle = record.strTitle;
    pThing->m_strLink = record.strLink;
    pThing->m_bShown = true;
    return AddThing(CSpaceArg::Remote(), std::move(pThing)) >= 0 ? 1 : 0;
}

int CSpaceMan::ReplaceRemoteThing(const RemoteThingRecord& record) {
    RemoveRemoteThing(record.nId, true);
    return AddRemoteThing(record, false);
}

int CSpaceMan::RemoteThingPicture(CThing* pThing, std::optional<std::vector<uint8_t>> file) {
    if (!IsValidThing(pThing)) return 0;
    if (!file) {
        DebugLogF("M RTBA %s\n", pThing->GetName().c_str());
        return 0;
    }
    std::vector<uint8_t> bytes = std::move(*file);
    file.reset();
    bool bDecoded = false;
    try {
        bDecoded = pThing->TakeReceivedPicture(bytes);
    } catch (const std::exception&) {
        bDecoded = false;
    }
    if (!bDecoded) DebugLogText("C RTBA JpegToDib\n");
    bytes = {};
    ScenePort()->Render(1);
    return bDecoded && pThing->HasPicture() ? 1 : 0;
}

int CSpaceMan::GetThingXferName(const platform::GUID& guid, int32_t nIndex, std::string& strName) {
    strName.clear();
    CSpaceManBusy busy(*this);
    CSpaceRecord* pSpace = FindSpace(guid, false);
    if (!pSpace) {
        DebugLogF("F GTF SPID %s\n", platform::GuidToText(guid).c_str());
        return 0;
    }
    CThing* pThing = nIndex >= 0 && size_t(nIndex) < pSpace->m_things.size()
                         ? pSpace->m_things[size_t(nIndex)].get()
                         : nullptr;
    std::string strXfer;
    if (pThing) {
        const std::string strFolder = pSpace->Name();
        strXfer = pThing->GetXferName(strFolder);
        // A name without a dot is offered as it is.
        if (strXfer.empty() && pThing->GetName().find('.') == std::string::npos)
            strXfer = pThing->GetPathInSpace(strFolder);
    }
    if (strXfer.empty() || strXfer.size() > kThingPathMax) {
        DebugLogF("F GTF T %d\n", nIndex);
        return 0;
    }
    strName = std::move(strXfer);
    return 1;
}
