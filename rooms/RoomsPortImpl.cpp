#include "rooms/RoomsPortImpl.h"
// [h2 includes]
#include "rooms/RoomDescProcessor.h"
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
// [h8 includes end]

// [h2]
int CRoomsPortImpl::ProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                                           bool bRecalcShadows, bool bRebuildCurrent) {
    return ProcessRoomDescriptionFile(strFile, strPath, bRecalcShadows, bRebuildCurrent);
}
// [h2 end]
// [h3]
// [h3 end]
// [h4]
// [h4 end]
// [h5]
// [h5 end]
// [h6]
// [h6 end]
// [h7]
// [h7 end]
// [h8]
// Picking hands groups over as their CPolyGroup and wall features as their CProp.
bool CRoomsPortImpl::GroupPosition(void* pGroup, CVector& position) {
    if (!pGroup) return false;
    position = static_cast<CPolyGroup*>(pGroup)->m_Placement.m_vPosition;
    return true;
}

int32_t CRoomsPortImpl::GroupType(void* pGroup) {
    return pGroup ? static_cast<CPolyGroup*>(pGroup)->m_nKind : 0;
}

bool CRoomsPortImpl::ItemPosition(void* pItem, CVector& position) {
    if (!pItem) return false;
    position = static_cast<CProp*>(pItem)->m_vCentre;
    return true;
}
// [h8 end]

void InstallRoomsPort() { InstallRoomsPort(std::make_shared<CRoomsPortImpl>()); }

void RemoveRoomsPort() { InstallRoomsPort(nullptr); }
