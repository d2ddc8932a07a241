#pragma once

// The spaces subsystem, recorded: "MakeItemPath location name kind", "GetTextureType name",
// "LoadRoom name atHome", "GetNrVisitor", "MarkReflections", "StoreTextureDib name remote
// width height bits" (a copy of the picture kept in m_stored), "RemoveItem name quiet", "StoreRoom name",
// "SendToSpaceVisitors length" (the bytes kept in m_sent), "InventoryItemAction". Item paths are m_strFolder, the
// name and the extension m_extensions gives the kind; texture kinds come from m_textures; the
// spaces are the ones the test sets, and only those are valid.
#include <map>
#include <vector>

#include "base/testing/CallRecorder.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"

namespace toolkittest {

class CSpaceManHooksFake : public basetest::CPortFake<basetest::CSpacesPortFake> {
public:
    CSpaceManHooksFake() {
        Set(&basetest::CSpacesPortFake::m_fnMakeItemPath, [this](int32_t nLocation, const std::string& strName,
                                        int32_t nKind) {
            m_rec.Record("MakeItemPath", nLocation, strName, nKind);
            auto it = m_extensions.find(nKind);
            return m_strFolder + strName + (it == m_extensions.end() ? "" : it->second);
        });
        Set(&basetest::CSpacesPortFake::m_fnGetTextureType, [this](const std::string& strName, int32_t& nType) {
            m_rec.Record("GetTextureType", strName);
            auto it = m_textures.find(strName);
            if (it == m_textures.end()) return 0;
            nType = it->second;
            return 1;
        });
        Set(&basetest::CSpacesPortFake::m_fnLoadRoom, [this](CRoom*, const std::string& strName, bool bAtHome) {
            m_rec.Record("LoadRoom", strName, int(bAtHome));
            return m_loadResult;
        });
        Set(&basetest::CSpacesPortFake::m_fnStoreTextureDib, [this](const std::string& strName, const DIBHandle& hDIB,
                                           bool bRemote) {
            const uint8_t* p = hDIB.Lock();
            m_rec.Record("StoreTextureDib", strName, int(bRemote), p ? DIBWidth(p) : 0,
                         p ? DIBHeight(p) : 0, p ? DIBBitCount(p) : 0);
            if (p) m_stored[strName].assign(p, p + hDIB.Size());
            return m_nStoreResult;
        });
        Set(&basetest::CSpacesPortFake::m_fnStoreRoom, [this](const std::string& strName, CRoom& room,
                                     const CRoomFileLists& lists) {
            m_rec.Record("StoreRoom", strName);
            return m_fnStoreRoom ? m_fnStoreRoom(strName, room, lists) : 1;
        });
        Set(&basetest::CSpacesPortFake::m_fnRemoveItem, [this](const std::string& strName, bool bQuiet) {
            m_rec.Record("RemoveItem", strName, int(bQuiet));
        });
        Set(&basetest::CSpacesPortFake::m_fnCurrentSpace, [this] { return m_pCurrent; });
        Set(&basetest::CSpacesPortFake::m_fnVisitedSpace, [this] { return m_pVisited; });
        Set(&basetest::CSpacesPortFake::m_fnIsValidSpace, [this](const CSpaceRecord* pSpace) {
            return pSpace && (pSpace == m_pCurrent || pSpace == m_pVisited);
        });
        Set(&basetest::CSpacesPortFake::m_fnGetNrVisitor, [this](const CSpaceRecord*) {
            m_rec.Record("GetNrVisitor");
            return m_nVisitors;
        });
        Set(&basetest::CSpacesPortFake::m_fnMarkReflections, [this](CSpaceRecord* pSpace) {
            m_rec.Record("MarkReflections");
            m_pReflecting = pSpace;
        });
        Set(&basetest::CSpacesPortFake::m_fnDoorHookRoutine, [this] { return m_nDoorRoutine; });
        Set(&basetest::CSpacesPortFake::m_fnSendToSpaceVisitors, [this](const uint8_t* pMessage, size_t nLength) {
            m_rec.Record("SendToSpaceVisitors", nLength);
            m_sent.emplace_back(pMessage, pMessage + nLength);
        });
        Set(&basetest::CSpacesPortFake::m_fnInventoryItemAction, [this](CPolyGroup* pThing) {
            m_rec.Record("InventoryItemAction");
            m_pInventoryThing = pThing;
        });
    }

    std::string m_strFolder;
    std::map<int32_t, std::string> m_extensions{{kItemStyle, ".style"}};
    std::map<std::string, int32_t> m_textures;  // name -> 1 (BMP) or 10 (JPG)
    ERoomLoad m_loadResult = ERoomLoad::Loaded;
    // What StoreRoom does beyond recording (the rooms' tests write the room); 1 when unset.
    std::function<int(const std::string&, CRoom&, const CRoomFileLists&)> m_fnStoreRoom;
    CSpaceRecord* m_pCurrent = nullptr;
    CSpaceRecord* m_pVisited = nullptr;
    CSpaceRecord* m_pReflecting = nullptr;
    int32_t m_nVisitors = 0;
    uint32_t m_nDoorRoutine = 0;
    std::vector<std::vector<uint8_t>> m_sent;  // each message sent to the visitors
    CPolyGroup* m_pInventoryThing = nullptr;
    int m_nStoreResult = 1;
    std::map<std::string, std::vector<uint8_t>> m_stored;  // the stored pictures' blocks
};

}  // namespace toolkittest
