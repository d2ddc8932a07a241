/*
 * Gives access to rooms, textures, stored items and space records through one replaceable hook
 * set. Each query states its own answer for an unset hook, chosen to read as nothing found or
 * nothing done, while the other calls simply have no effect.
 */
#include "ui/toolkit/SpaceManHooks.h"

#include "base/HookSet.h"

namespace {
CHookSet<CSpaceManHooks> g_set;
}

CSpaceManHooks SetSpaceManHooks(CSpaceManHooks hooks) { return g_set.Set(std::move(hooks)); }

// An unset hook gives an empty path, so check for that before opening or joining it.
std::string AgencyMakeItemPath(int32_t nLocation, const std::string& strName, int32_t nKind) {
    return g_set.Call(&CSpaceManHooks::m_fnMakeItemPath, std::string(), nLocation, strName, nKind);
}

// When the hook is unset, nType is left as the caller set it; the value means something only after
// a non-zero answer.
int AgencyGetTextureType(const std::string& strName, int32_t& nType) {
    return g_set.Call(&CSpaceManHooks::m_fnGetTextureType, 0, strName, nType);
}

// The fallback is a load failure, so a caller without the hook takes its normal path for a room
// that can't be opened.
ERoomLoad AgencyLoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome) {
    return g_set.Call(&CSpaceManHooks::m_fnLoadRoom, ERoomLoad::NotOpenable, pRoom, strName,
                      bAtHome);
}

int AgencyStoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool bRemote) {
    return g_set.Call(&CSpaceManHooks::m_fnStoreTextureDib, 0, strName, hDIB, bRemote);
}

void AgencyRemoveItem(const std::string& strName, bool bQuiet) {
    g_set.Run(&CSpaceManHooks::m_fnRemoveItem, strName, bQuiet);
}

int AgencyStoreRoom(const std::string& strName, CRoom& room, const CRoomFileLists& lists) {
    return g_set.Call(&CSpaceManHooks::m_fnStoreRoom, 0, strName, room, lists);
}

// Both may answer null, so callers must check before they dereference the record.
CSpaceRecord* CurrentSpace() { return g_set.Call(&CSpaceManHooks::m_fnCurrentSpace, nullptr); }
CSpaceRecord* VisitedSpace() { return g_set.Call(&CSpaceManHooks::m_fnVisitedSpace, nullptr); }

// Without the hook even a non-null record counts as not valid, in line with the null answers
// above.
bool IsValidSpace(const CSpaceRecord* pSpace) {
    return g_set.Call(&CSpaceManHooks::m_fnIsValidSpace, false, pSpace);
}

int32_t SpaceManGetNrVisitor(const CSpaceRecord* pSpace) {
    return g_set.Call(&CSpaceManHooks::m_fnGetNrVisitor, 0, pSpace);
}

void MarkSpaceReflections(CSpaceRecord* pSpace) {
    g_set.Run(&CSpaceManHooks::m_fnMarkReflections, pSpace);
}

uint32_t DoorHookRoutine() { return g_set.Call(&CSpaceManHooks::m_fnDoorHookRoutine, 0u); }

void SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength) {
    g_set.Run(&CSpaceManHooks::m_fnSendToSpaceVisitors, pMessage, nLength);
}

void InventoryItemAction(CPolyGroup* pThing) {
    g_set.Run(&CSpaceManHooks::m_fnInventoryItemAction, pThing);
}
