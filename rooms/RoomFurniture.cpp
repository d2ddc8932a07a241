// The room's share of furniture changes in the current space: adding a group from its
// descriptor, removing one or all removable groups, and telling the visitors.
#include <cassert>
#include <set>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "net/wire/ThingPayloads.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "base/ports/SpacesPort.h"

namespace {

// Where a removed group is parked before it is released.
inline constexpr float kParkHeight = 30000.0f;

// The space that furniture changes apply to: the host's while visiting, otherwise the current one.
// Callers must handle null, which stands for a space that the port does not accept.
CSpaceRecord* FurnitureSpace() {
    CSpaceRecord* pSpace = PeerPort()->Visiting() ? SpacesPort()->VisitedSpace() : SpacesPort()->CurrentSpace();
    return SpacesPort()->IsValidSpace(pSpace) ? pSpace : nullptr;
}

// At home with visitors present, the message goes to them.
template <class Record>
void Announce(uint16_t nKind, const Record& record) {
    if (PeerPort()->Visiting() || SpacesPort()->NoVisitors()) return;
    uint8_t* pBuf = PeerPort()->CreateMGBuf(nKind);
    if (!pBuf) return;
    // A length of 0 or less means there is no message to send, and the change stays local without
    // an error.
    const int nLength =
        wire::Write(std::span<uint8_t>(pBuf, kPeerSendBuffer), PeerPort()->OwnIPAddr(), record);
    if (nLength > 0) SpacesPort()->SendToSpaceVisitors(pBuf, size_t(nLength));
}

// Posts the owner's present position and heading back, so the owner is put down without changing
// place.
void PutOwnerDownInPlace() {
    COwnerPlace place;
    ActorsPort()->OwnerPlace(place);
    ShellPort()->PostUserMessage(kMsgOwnerPutDown, place.m_fX, place.m_fZ, place.m_fHeading);
}

// The order matters: pending work and the carried object let go of the group first, then it is
// parked and its resources are released, and DeleteGroup comes last. Callers must not dereference
// pGroup afterwards.
void RemoveFromSpace(CSpaceRecord* pSpace, CPRGroup* pGroup) {
    SpacesPort()->ForgetPending(pGroup);
    if (ActorsPort()->OwnerCarriedObject() == pGroup) {
        ActorsPort()->OwnerClearCarriedObject();
        PutOwnerDownInPlace();
    }
    pGroup->MoveTo(CVector{0.0f, kParkHeight, 0.0f}, kMoveNoPeers);
    pGroup->ReleaseVisual();
    pGroup->ReleaseAll();
    SpacesPort()->DeleteGroup(pSpace, pGroup);
    ScenePort()->Render(0);
}

}  // namespace

// Does not take over pDesc; the caller has to keep it. The third parameter is ignored.
CPRGroup* CRoom::AddFurniture(uint32_t nNumber, CPRGroupDesc* pDesc, int32_t,
                              const char* pszText) {
    if (!pDesc) {
        DebugLogF("AddFurniture: Furn %s NULL!\n", Symbols.Text(nNumber));
        return nullptr;
    }
    CSpaceRecord* pSpace = FurnitureSpace();
    if (!pSpace) return nullptr;
    bool bDynamic = (pDesc->m_nFlags & kFurnDynamic) != 0;
    pDesc->m_bFixed = 0;
    CPRGroup* pGroup = SpacesPort()->IncarnatePRGroupS(pSpace, nNumber, pDesc);
    if (!IsValidPRGroup(pGroup)) return nullptr;
    // Cut to kPosNameSize - 1 characters.
    if (pszText) pGroup->m_szPosName = std::string(pszText).substr(0, kPosNameSize - 1);
    // Groups added before the scene is entered, and groups that are not dynamic, are not
    // announced.
    if (ScenePort()->SceneEntered() && bDynamic) {
        // Brings m_vMin up to date, because the message carries the bottom of the bounding box as
        // its height and not the position's y.
        pGroup->GetBBox();
        const CVector& p = pGroup->m_Placement.m_vPosition;
        const std::string strRecord = pGroup->PositionText();
        Announce(wire::MG_FURNADD,
                 wire::CFurnAdd{.vPosition = {p.x, pGroup->m_vMin.y, p.z}, .strRecord = strRecord});
    }
    return pGroup;
}

// Ownership passes to the group only when one was created. On a null result pDesc still belongs to
// the caller.
CPRGroup* CRoom::AddFurniture(uint32_t nNumber, std::unique_ptr<CPRGroupDesc>& pDesc,
                              int32_t nIgnored, const char* pszText) {
    // Passes null on so that the other overload logs the missing descriptor.
    if (!pDesc) return AddFurniture(nNumber, nullptr, nIgnored, pszText);
    if (!FurnitureSpace()) return nullptr;
    assert(pDesc->m_nFlags & kFurnDynamic);
    CPRGroup* pGroup = AddFurniture(nNumber, pDesc.get(), nIgnored, pszText);
    if (pGroup) pGroup->KeepDesc(pDesc);
    return pGroup;
}

int CRoom::RemoveAllFurniture() {
    CSpaceRecord* pSpace = FurnitureSpace();
    if (!pSpace) return 0;
    // A group the space keeps after its removal would be found again: stop there.
    std::set<const CPRGroup*> removed;
    for (;;) {
        CPRGroup* pDynamic = nullptr;
        // The search starts again from the front after each removal, because removing a group can
        // change the list being walked.
        for (CPRGroup* pGroup : SpacesPort()->SpaceGroups(pSpace))
            if (pGroup && pGroup->m_pDesc && (pGroup->m_pDesc->m_nFlags & kFurnDynamic)) {
                pDynamic = pGroup;
                break;
            }
        // The set compares addresses only and never looks into a removed group.
        if (!pDynamic || !removed.insert(pDynamic).second) break;
        RemoveFromSpace(pSpace, pDynamic);
    }
    SpacesPort()->SetSpaceChanged(pSpace);
    ActorsPort()->OwnerClearCarriedObject();
    PutOwnerDownInPlace();
    ScenePort()->Render(0);
    // One message covers all groups, since RemoveFromSpace announces nothing itself.
    Announce(wire::MG_FURNALLGONE, wire::CNoPayload{wire::MG_FURNALLGONE});
    return 1;
}

int CRoom::RemoveGroup(uint32_t nNumber) {
    CSpaceRecord* pSpace = FurnitureSpace();
    if (!pSpace) return 0;
    // The pointer must be fetched before RemoveGroupNr, because RemoveFromSpace still needs it
    // after the number has been taken out.
    CPRGroup* pGroup = SpacesPort()->FindGroupByNr(pSpace, nNumber);
    if (!pGroup) return 0;
    int nResult = SpacesPort()->RemoveGroupNr(pSpace, nNumber);
    RemoveFromSpace(pSpace, pGroup);
    const std::string strName = Symbols.Text(nNumber);
    Announce(wire::MG_FURNDEL, wire::CFurnDel{.strName = strName});
    // This is what RemoveGroupNr returned; the removal and the message above happen whatever its
    // value.
    return nResult;
}
