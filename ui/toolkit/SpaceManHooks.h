#pragma once

// What the toolkit, the geometry and the rooms need of the spaces subsystem: item paths and
// texture kinds of the content store, loading a stored room, the open spaces, and the routine
// that doors call. The spaces subsystem installs the set at start-up; until then the store holds
// nothing, there is no space and no door routine.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/Dib.h"

class CPolyGroup;
class CRoom;
class CSpaceRecord;
struct CRoomFileLists;

// The content store's item kind of a user-interface style (extension ".style").
inline constexpr int32_t kItemStyle = 11;

// How the store's loading of a room item ended.
enum class ERoomLoad : int32_t {
    NotOpenable = 0,  // the item could not be opened at all
    Loaded = 1,
    Damaged = 2,      // opened, but its content could not be read
};

struct CSpaceManHooks {
    // CAgency::MakeItemPath: the kind's folder in location nLocation, the name and the kind's
    // extension.
    std::function<std::string(int32_t nLocation, const std::string& strName, int32_t nKind)>
        m_fnMakeItemPath;
    // CAgency::GetTextureType: non-zero with nType 1 (BMP) or 10 (JPG) when an item exists.
    std::function<int(const std::string& strName, int32_t& nType)> m_fnGetTextureType;
    // CAgency's load of the room item strName into room (which takes the name); bAtHome while
    // the user is not visiting another house.
    std::function<ERoomLoad(CRoom* pRoom, const std::string& strName, bool bAtHome)> m_fnLoadRoom;
    // CAgency::StoreTextureDib: the picture as the texture item strName; bRemote while the user
    // visits another house (the remote-content context). Non-zero when stored.
    std::function<int(const std::string& strName, const DIBHandle& hDIB, bool bRemote)>
        m_fnStoreTextureDib;
    // CAgency::StoreRoom: the room item (".ROM") of that name written from the room and the
    // lists of a build; 1 stored, 0 when the item could not be created.
    std::function<int(const std::string& strName, CRoom& room, const CRoomFileLists& lists)>
        m_fnStoreRoom;
    // CAgency::RemoveItem of a texture item; bQuiet reports nothing when it is missing.
    std::function<void(const std::string& strName, bool bQuiet)> m_fnRemoveItem;
    // The current space of the own house and, while visiting, the visited one.
    std::function<CSpaceRecord*()> m_fnCurrentSpace;
    std::function<CSpaceRecord*()> m_fnVisitedSpace;
    std::function<bool(const CSpaceRecord* pSpace)> m_fnIsValidSpace;
    // CSpaceMan::GetNrVisitor; null is the current space.
    std::function<int32_t(const CSpaceRecord* pSpace)> m_fnGetNrVisitor;
    // Marks the space as having reflecting surfaces.
    std::function<void(CSpaceRecord* pSpace)> m_fnMarkReflections;
    // The FUNCTION atom that DoorHook registered; 0 for none.
    std::function<uint32_t()> m_fnDoorHookRoutine;
    // CSpaceMan::SendToSpaceVisitors: a peer message to every visitor of the current space.
    std::function<void(const uint8_t* pMessage, size_t nLength)> m_fnSendToSpaceVisitors;
    // CSpaceMan::InventoryItemAction: a thing dropped on the own actor goes into the inventory.
    std::function<void(CPolyGroup* pThing)> m_fnInventoryItemAction;
};

CSpaceManHooks SetSpaceManHooks(CSpaceManHooks hooks);

// "" while there is no store.
std::string AgencyMakeItemPath(int32_t nLocation, const std::string& strName, int32_t nKind);
int AgencyGetTextureType(const std::string& strName, int32_t& nType);
ERoomLoad AgencyLoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome);
// 0 while there is no store.
int AgencyStoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool bRemote);
void AgencyRemoveItem(const std::string& strName, bool bQuiet);
// 0 while there is no store.
int AgencyStoreRoom(const std::string& strName, CRoom& room, const CRoomFileLists& lists);
CSpaceRecord* CurrentSpace();
CSpaceRecord* VisitedSpace();
bool IsValidSpace(const CSpaceRecord* pSpace);
int32_t SpaceManGetNrVisitor(const CSpaceRecord* pSpace = nullptr);
void MarkSpaceReflections(CSpaceRecord* pSpace);
uint32_t DoorHookRoutine();
void SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength);
void InventoryItemAction(CPolyGroup* pThing);
