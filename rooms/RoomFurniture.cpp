// The room's share of furniture changes in the current space: adding a group from its
// descriptor, removing one or all removable groups, and telling the visitors.
#include <cassert>
#include <cstring>
#include <set>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Room.h"
#include "script/runtime/AtomTable.h"
#include "base/ports/SpacesPort.h"

namespace {

inline constexpr size_t kPayloadAt = 14;
inline constexpr size_t kMaxMessage = 1023;
// Where a removed group is parked before it is released.
inline constexpr float kParkHeight = 30000.0f;

CSpaceRecord* FurnitureSpace() {
    CSpaceRecord* pSpace = PeerPort()->Visiting() ? SpacesPort()->VisitedSpace() : SpacesPort()->CurrentSpace();
    return SpacesPort()->IsValidSpace(pSpace) ? pSpace : nullptr;
}

// At home with visitors present, the message goes to them; payload from byte 14 on.
void Announce(int32_t nKind, const std::vector<uint8_t>& payload) {
    if (PeerPort()->Visiting() || SpacesPort()->NoVisitors()) return;
    size_t nLength = kPayloadAt + payload.size();
    if (nLength > kMaxMessage) return;
    uint8_t* pBuf = PeerPort()->CreateMGBuf(nKind);
    if (!pBuf) return;
    if (!payload.empty()) std::memcpy(pBuf + kPayloadAt, payload.data(), payload.size());
    SpacesPort()->SendToSpaceVisitors(pBuf, nLength);
}

void PutOwnerDownInPlace() {
    COwnerPlace place;
    ActorsPort()->OwnerPlace(place);
    ShellPort()->PostUserMessage(kMsgOwnerPutDown, place.m_fX, place.m_fZ, place.m_fHeading);
}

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

void AppendF32(std::vector<uint8_t>& out, float f) {
    uint32_t n;
    std::memcpy(&n, &f, sizeof n);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(n >> (8 * i)));
}

void AppendText(std::vector<uint8_t>& out, const std::string& str) {
    out.insert(out.end(), str.begin(), str.end());
    out.push_back(0);
}

}  // namespace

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
    if (pszText) pGroup->m_szPosName = std::string(pszText).substr(0, kPosNameSize - 1);
    if (ScenePort()->SceneEntered() && bDynamic) {
        pGroup->GetBBox();
        std::vector<uint8_t> payload;
        const CVector& p = pGroup->m_Placement.m_vPosition;
        AppendF32(payload, p.x);
        AppendF32(payload, pGroup->m_vMin.y);
        AppendF32(payload, p.z);
        AppendText(payload, pGroup->PositionText());
        Announce(MG_FURNADD, payload);
    }
    return pGroup;
}

CPRGroup* CRoom::AddFurniture(uint32_t nNumber, std::unique_ptr<CPRGroupDesc>& pDesc,
                              int32_t nIgnored, const char* pszText) {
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
        for (CPRGroup* pGroup : SpacesPort()->SpaceGroups(pSpace))
            if (pGroup && pGroup->m_pDesc && (pGroup->m_pDesc->m_nFlags & kFurnDynamic)) {
                pDynamic = pGroup;
                break;
            }
        if (!pDynamic || !removed.insert(pDynamic).second) break;
        RemoveFromSpace(pSpace, pDynamic);
    }
    SpacesPort()->SetSpaceChanged(pSpace);
    ActorsPort()->OwnerClearCarriedObject();
    PutOwnerDownInPlace();
    ScenePort()->Render(0);
    Announce(MG_FURNALLGONE, {});
    return 1;
}

int CRoom::RemoveGroup(uint32_t nNumber) {
    CSpaceRecord* pSpace = FurnitureSpace();
    if (!pSpace) return 0;
    CPRGroup* pGroup = SpacesPort()->FindGroupByNr(pSpace, nNumber);
    if (!pGroup) return 0;
    int nResult = SpacesPort()->RemoveGroupNr(pSpace, nNumber);
    RemoveFromSpace(pSpace, pGroup);
    std::vector<uint8_t> payload;
    AppendText(payload, Symbols.Text(nNumber));
    Announce(MG_FURNDEL, payload);
    return nResult;
}
