#pragma once

// The port of subsystem 11 spaces: what lower code needs of the spaces, the agency and the content store: the current space, item folders and files, things and furniture groups of a space.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
// [h2 includes]
#include <cstddef>
#include <filesystem>

#include "base/Dib.h"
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
// [h8 includes end]

// [h2 fwd]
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
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class ISpacesPort {
public:
    virtual ~ISpacesPort() = default;
    // [h2]
    // The kind's folder in location nLocation, the name and the kind's extension; "" without a
    // store.
    virtual std::string MakeItemPath(int32_t nLocation, const std::string& strName,
                                     int32_t nKind) = 0;
    // Non-zero with nType 1 (BMP) or 10 (JPG) when a texture item exists.
    virtual int GetTextureType(const std::string& strName, int32_t& nType) = 0;
    // Loads the room item strName into the room (which takes the name); bAtHome while the user is
    // not visiting another house.
    virtual ERoomLoad LoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome) = 0;
    // The picture as the texture item strName; bRemote while visiting (the remote-content
    // context). Non-zero when stored.
    virtual int StoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool bRemote) = 0;
    // The room item (".ROM") written from the room and a build's lists; 1 stored, 0 when the item
    // could not be created.
    virtual int StoreRoom(const std::string& strName, CRoom& room, const CRoomFileLists& lists) = 0;
    // Removes a texture item; bQuiet reports nothing when it is missing.
    virtual void RemoveItem(const std::string& strName, bool bQuiet) = 0;
    // The current space of the own house and, while visiting, the visited one.
    virtual CSpaceRecord* CurrentSpace() = 0;
    virtual CSpaceRecord* VisitedSpace() = 0;
    virtual bool IsValidSpace(const CSpaceRecord* pSpace) = 0;
    // The visitors of the space; null is the current space.
    virtual int32_t GetNrVisitor(const CSpaceRecord* pSpace) = 0;
    // Marks the space as having reflecting surfaces.
    virtual void MarkReflections(CSpaceRecord* pSpace) = 0;
    // The FUNCTION atom that DoorHook registered; 0 for none.
    virtual uint32_t DoorHookRoutine() = 0;
    // A peer message to every visitor of the current space.
    virtual void SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength) = 0;
    // A thing dropped on the own actor goes into the inventory.
    virtual void InventoryItemAction(CPolyGroup* pThing) = 0;
    // The host folder of the current space's files; empty without a space.
    virtual std::filesystem::path SpaceFolder() = 0;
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
    // [h8 end]
};

// The answers while the owner is not installed.
class CNullSpacesPort : public ISpacesPort {
public:
    // [h2]
    std::string MakeItemPath(int32_t, const std::string&, int32_t) override { return {}; }
    int GetTextureType(const std::string&, int32_t&) override { return 0; }
    ERoomLoad LoadRoom(CRoom*, const std::string&, bool) override { return ERoomLoad::NotOpenable; }
    int StoreTextureDib(const std::string&, const DIBHandle&, bool) override { return 0; }
    int StoreRoom(const std::string&, CRoom&, const CRoomFileLists&) override { return 0; }
    void RemoveItem(const std::string&, bool) override {}
    CSpaceRecord* CurrentSpace() override { return nullptr; }
    CSpaceRecord* VisitedSpace() override { return nullptr; }
    bool IsValidSpace(const CSpaceRecord*) override { return false; }
    int32_t GetNrVisitor(const CSpaceRecord*) override { return 0; }
    void MarkReflections(CSpaceRecord*) override {}
    uint32_t DoorHookRoutine() override { return 0; }
    void SendToSpaceVisitors(const uint8_t*, size_t) override {}
    void InventoryItemAction(CPolyGroup*) override {}
    std::filesystem::path SpaceFolder() override { return {}; }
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
    // [h8 end]
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISpacesPort> SpacesPort();
bool SpacesPortInstalled();
