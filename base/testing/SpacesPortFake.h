#pragma once

// A recording fake of the spaces port: every call is recorded in m_rec; a member whose
// m_fn… is set answers through it, else the Null answer stands.
#include <functional>

#include "base/ports/SpacesPort.h"
#include "base/testing/CallRecorder.h"
// [h2 includes]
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

namespace basetest {

class CSpacesPortFake : public CNullSpacesPort {
public:
    CCallRecorder m_rec;
    // [h2]
    std::function<std::string(int32_t, const std::string&, int32_t)> m_fnMakeItemPath;
    std::function<int(const std::string&, int32_t&)> m_fnGetTextureType;
    std::function<ERoomLoad(CRoom*, const std::string&, bool)> m_fnLoadRoom;
    std::function<int(const std::string&, const DIBHandle&, bool)> m_fnStoreTextureDib;
    std::function<int(const std::string&, CRoom&, const CRoomFileLists&)> m_fnStoreRoom;
    std::function<void(const std::string&, bool)> m_fnRemoveItem;
    std::function<CSpaceRecord*()> m_fnCurrentSpace;
    std::function<CSpaceRecord*()> m_fnVisitedSpace;
    std::function<bool(const CSpaceRecord*)> m_fnIsValidSpace;
    std::function<int32_t(const CSpaceRecord*)> m_fnGetNrVisitor;
    std::function<void(CSpaceRecord*)> m_fnMarkReflections;
    std::function<uint32_t()> m_fnDoorHookRoutine;
    std::function<void(const uint8_t*, size_t)> m_fnSendToSpaceVisitors;
    std::function<void(CPolyGroup*)> m_fnInventoryItemAction;
    std::function<std::filesystem::path()> m_fnSpaceFolder;

    std::string MakeItemPath(int32_t nLocation, const std::string& strName, int32_t nKind) override {
        m_rec.Record("MakeItemPath", nLocation, strName, nKind);
        return m_fnMakeItemPath ? m_fnMakeItemPath(nLocation, strName, nKind)
                                : CNullSpacesPort::MakeItemPath(nLocation, strName, nKind);
    }
    int GetTextureType(const std::string& strName, int32_t& nType) override {
        m_rec.Record("GetTextureType", strName);
        return m_fnGetTextureType ? m_fnGetTextureType(strName, nType)
                                  : CNullSpacesPort::GetTextureType(strName, nType);
    }
    ERoomLoad LoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome) override {
        m_rec.Record("LoadRoom", strName, int(bAtHome));
        return m_fnLoadRoom ? m_fnLoadRoom(pRoom, strName, bAtHome)
                            : CNullSpacesPort::LoadRoom(pRoom, strName, bAtHome);
    }
    int StoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool bRemote) override {
        m_rec.Record("StoreTextureDib", strName, int(bRemote));
        return m_fnStoreTextureDib ? m_fnStoreTextureDib(strName, hDIB, bRemote)
                                   : CNullSpacesPort::StoreTextureDib(strName, hDIB, bRemote);
    }
    int StoreRoom(const std::string& strName, CRoom& room, const CRoomFileLists& lists) override {
        m_rec.Record("StoreRoom", strName);
        return m_fnStoreRoom ? m_fnStoreRoom(strName, room, lists)
                             : CNullSpacesPort::StoreRoom(strName, room, lists);
    }
    void RemoveItem(const std::string& strName, bool bQuiet) override {
        m_rec.Record("RemoveItem", strName, int(bQuiet));
        if (m_fnRemoveItem) m_fnRemoveItem(strName, bQuiet);
    }
    CSpaceRecord* CurrentSpace() override {
        m_rec.Record("CurrentSpace");
        return m_fnCurrentSpace ? m_fnCurrentSpace() : nullptr;
    }
    CSpaceRecord* VisitedSpace() override {
        m_rec.Record("VisitedSpace");
        return m_fnVisitedSpace ? m_fnVisitedSpace() : nullptr;
    }
    bool IsValidSpace(const CSpaceRecord* pSpace) override {
        m_rec.Record("IsValidSpace");
        return m_fnIsValidSpace ? m_fnIsValidSpace(pSpace) : false;
    }
    int32_t GetNrVisitor(const CSpaceRecord* pSpace) override {
        m_rec.Record("GetNrVisitor");
        return m_fnGetNrVisitor ? m_fnGetNrVisitor(pSpace) : 0;
    }
    void MarkReflections(CSpaceRecord* pSpace) override {
        m_rec.Record("MarkReflections");
        if (m_fnMarkReflections) m_fnMarkReflections(pSpace);
    }
    uint32_t DoorHookRoutine() override {
        m_rec.Record("DoorHookRoutine");
        return m_fnDoorHookRoutine ? m_fnDoorHookRoutine() : 0;
    }
    void SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength) override {
        m_rec.Record("SendToSpaceVisitors", nLength);
        if (m_fnSendToSpaceVisitors) m_fnSendToSpaceVisitors(pMessage, nLength);
    }
    void InventoryItemAction(CPolyGroup* pThing) override {
        m_rec.Record("InventoryItemAction");
        if (m_fnInventoryItemAction) m_fnInventoryItemAction(pThing);
    }
    std::filesystem::path SpaceFolder() override {
        m_rec.Record("SpaceFolder");
        return m_fnSpaceFolder ? m_fnSpaceFolder() : std::filesystem::path{};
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
    // [h8 end]
};

}  // namespace basetest
