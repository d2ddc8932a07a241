/*
 * Answers the rooms port by passing room descriptions on to their processor and by casting the
 * untyped pointers it receives back to room objects.
 */
#include "rooms/RoomsPortImpl.h"

#include "rooms/PolyGroup.h"
#include "rooms/Props.h"
#include "rooms/RoomDescProcessor.h"

int CRoomsPortImpl::ProcessRoomDescription(const std::string& strFile, const std::string& strPath,
                                           bool bRecalcShadows, bool bRebuildCurrent) {
    return ProcessRoomDescriptionFile(strFile, strPath, bRecalcShadows, bRebuildCurrent);
}

// Picking hands groups over as their CPolyGroup and wall features as their CProp.
bool CRoomsPortImpl::GroupPosition(void* pGroup, CVector& position) {
    // A null group leaves the caller's position unchanged, so only a true result makes it usable.
    if (!pGroup) return false;
    position = static_cast<CPolyGroup*>(pGroup)->m_Placement.m_vPosition;
    return true;
}

int32_t CRoomsPortImpl::GroupType(void* pGroup) {
    return pGroup ? static_cast<CPolyGroup*>(pGroup)->m_nKind : 0;
}

// The static cast checks nothing: pItem must really point to a CProp.
bool CRoomsPortImpl::ItemPosition(void* pItem, CVector& position) {
    if (!pItem) return false;
    position = static_cast<CProp*>(pItem)->m_vCentre;
    return true;
}

void InstallRoomsOwnPort() { InstallRoomsPort(std::make_shared<CRoomsPortImpl>()); }

// Installing null drops the port's reference to the shared object.
void RemoveRoomsPort() { InstallRoomsPort(nullptr); }
