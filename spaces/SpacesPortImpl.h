#pragma once

// The spaces port as the built parts of the spaces answer it: so far the agency's items and
// folders, the user module, the showcases, the rooms window, and the space manager with the
// spaces list. Members of parts not built yet keep their Null answers.
#include <mutex>
#include <string>

#include "base/ports/SpacesPort.h"

class CSpacesPortImpl : public CNullSpacesPort {
public:
    // The house-and-visitor module's hook slots, game mode and furniture menus (vhcall/).
    uint32_t DoorHookRoutine() override;
    uint32_t ChatHookRoutine() override;
    uint32_t ViewChangeRoutine() override;
    bool GameMode() override;
    bool ScriptMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) override;

    // The folder of the house shown; the agency's base folder until one is bound. Always true.
    bool BindSpaceFolder(const std::string& strFolder) override;

    std::string MakeItemPath(int32_t nLocation, const std::string& strName, int32_t nKind) override;
    int GetTextureType(const std::string& strName, int32_t& nType) override;
    int32_t ItemTypeFromExtension(const std::string& strFileName) override;
    ERoomLoad LoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome) override;
    int StoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool bRemote) override;
    int StoreRoom(const std::string& strName, CRoom& room, const CRoomFileLists& lists) override;
    void RemoveItem(const std::string& strName, bool bQuiet) override;
    // A thing dropped on the inventory (Inventory.cpp).
    void InventoryItemAction(CPolyGroup* pThing) override;

    std::string ItemFolder() override;
    std::string ShowcaseFolder(bool bRoot, int32_t nType) override;
    // The showcase windows (Showcases.cpp).
    std::shared_ptr<void> OpenShowcase(const std::string& strName, bool bRoot, int32_t nType,
                                       const std::optional<std::string>& sub) override;
    void FindShowcaseByPath(const std::string& strPath, int32_t nType) override;
    void ShowShowcases(bool bShow) override;
    std::string AgencyItemFolder(int nLocation, int nItemType) override;
    std::string AgencyKeptFolder() override;
    void AgencyFilesChanged() override {}
    bool SurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices) override;

    int32_t LoadSprite(const std::string& strName) override;
    void ReleaseSprite(int32_t nSet) override;
    bool StoreSprite(const std::string& strName, const CSpriteSet& set) override;
    std::string FindItemPath(const std::string& strName, int32_t nKind) override;

    std::filesystem::path PicturePath(const std::string& strName, bool bJpeg,
                                      bool bSystem) override;
    bool FindItemFile(const char* pszName, int nItemType, std::string& strPath) override;
    bool FindTexturePath(const char* pszName, std::string& strPath) override;
    std::shared_ptr<CTriMesh> LoadSurface(const char* pszName) override;
    DIBHandle LoadTextureDib(const char* pszName) override;

    int StoreOutfit(const std::string& strTemplate, const std::string& strOutfit,
                    const COutfitItem& item) override;
    int StoreGraphDesc(const std::string& strTemplate, const std::string& strPart,
                       const PartLook& look) override;
    std::vector<std::string> ListOutfits(const std::string& strTemplate, bool bSkipSystem) override;
    void ListAllOutfits(std::vector<std::string>& templates, std::vector<std::string>& outfits,
                        bool bSkipSystem) override;
    bool ReadOutfitTexts(const std::string& strTemplate, const std::string& strOutfit,
                         std::string& strText1) override;
    bool AgencyHasOutfit(const std::string& strTemplate, const std::string& strOutfit) override;
    bool ReadOutfitParts(const std::string& strTemplate, const std::string& strOutfit,
                         std::vector<PartLook>& looks, size_t nCount) override;
    bool LoadGraphDesc(const std::string& strTemplate, const std::string& strPart,
                       PartLook& look) override;
    void AgencyDeleteGraphDesc(const std::string& strTemplate, const std::string& strPart) override;

    // The active user's name and community language code (User.cpp).
    std::string UserName() override;
    std::string LanguageCode() override;
    std::string LoginTicket() override;
    uint32_t UserFlags() override;
    int ActivateUser(uint32_t dwFlags, const std::string& strName, const std::string& strHouse,
                     uint32_t dwAddress, const std::string& strLanguage, uint32_t dwAddress2,
                     const std::optional<std::string>& ticket) override;

    // The rooms window (HouseWnd.cpp): the current space marked when the window exists, and the
    // question before a space of the own house is entered while visiting.
    void UpdateRoomsWnd() override;
    bool RemoteLeaveQuestion() override;
    // The room view, then the space of that GUID entered (nothing for a text that is no GUID).
    void EnterSpace(const std::string& strGuid) override;

    // The faces of things that show their own pictures (-100, -200, -201).
    bool OwnerPicture(const void* pOwner, int32_t nValue, COwnerPicture& out) override;

    // The space dialogs (SpaceSettingsDlg.cpp): the settings dialog for a GUID, the house
    // information page and the access dialog of the current space.
    std::optional<CRoomChoice> RoomChoiceDlg(const std::string& strGuid) override;
    bool HouseInfoPage() override;
    void AccessDlg() override;
    // The dialog is the windows' own.
    void LightingDlg() override;
    // A chosen new space gets its record with a new numbered folder; an existing one its name and
    // flags.
    void WriteSpaceRecord(const std::string& strGuid, const CRoomChoice& choice) override;
    // The space manager and the spaces list (SpaceMan.cpp, QfSpace.cpp).
    CSpaceRecord* CurrentSpace() override;
    CSpaceRecord* VisitedSpace() override;
    bool IsValidSpace(const CSpaceRecord* pSpace) override;
    void MarkReflections(CSpaceRecord* pSpace) override;
    void SetSpaceChanged(CSpaceRecord* pSpace) override;
    bool TryLockBusy() override;
    void UnlockBusy() override;
    std::string SpaceGuidText(const std::string& strSpace) override;
    std::string GetSpacePathByGuid(const platform::GUID& guid) override;
    bool GetSpaceFromRoom(const platform::GUID& guid, std::string& strRoom) override;
    std::string GetSpaceNameByGuid(const platform::GUID& guid) override;
    bool SpaceKeyExists(const platform::GUID& guid) override;
    // The space folder watch, once the space manager has started (SpaceFolderWatch.cpp).
    void WatchSpaceFolder(const std::string& strPath) override;
    bool WriteSpaceKey(const platform::GUID& guid, const std::string& strName, uint32_t nFlags,
                       const std::string& strRoom) override;
    bool WriteSpaceKeyRecord(const CSpaceKeyRecord& record) override;
    CSpaceRecord* OpenRemoteSpace(const platform::GUID& guid) override;
    void CloseRemoteSpace() override;
    void DeleteVisitedSpace() override;
    uint32_t SpaceAccessFlags(const CSpaceRecord* pSpace) override;
    CSpaceRecord* FindSpace(const platform::GUID& guid) override;
    void ReleaseAllSpaces() override;
    void ReadSpaceOptions() override;
    // The visit notice (VisitHistory.cpp) and the thing-texts dialog (RoomCleanup.cpp).
    bool NotifyVisitServer(const std::string& strQuery) override;
    bool ThingTextDlg(std::string& strTitle, std::string& strLink) override;
    std::optional<CSpaceKeyRecord> ReadSpaceKey(const platform::GUID& guid) override;
    bool WriteSpaceRecordValues(const platform::GUID& guid, const CSpaceKeyValues& values) override;
    bool RemoveSpaceContents(const platform::GUID& guid) override;
    bool RemoveSpace(const platform::GUID& guid) override;
    bool IsSpaceLoaded(const platform::GUID& guid) override;

    // The contents of a space through the manager: the given record, or the current space (the
    // remote one while visiting). A thing put down is taken back from the parked ones.
    CPRGroup* IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber,
                                CPRGroupDesc* pDesc) override;
    CPolyGroup* FindGroup(uint32_t nNumber) override;
    CPRGroup* FindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber) override;
    int RemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber) override;
    std::vector<CPRGroup*> SpaceGroups(CSpaceRecord* pSpace) override;
    void DeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup) override;
    void ForgetPending(CPolyGroup* pGroup) override;
    void ResendThing(CSpaceRecord* pSpace, CPolyGroup* pThing) override;
    CPolyGroup* FindThing(const std::string& strName) override;
    std::string FindFolderFile(const std::string& strName) override;
    void AddThingToSpace(CPolyGroup* pThing) override;
    void RemoveThing(CPolyGroup* pThing) override;
    CPolyGroup* FindGroupOrThing(int32_t nKind, const std::string& strName) override;
    void RemoveRemoteThing(int32_t nId, bool bFree) override;
    void RemoveAllRemoteThing(bool bFree) override;
    CPolyGroup* FindThingById(int32_t nId) override;
    void MoveThing(CPolyGroup* pThing, int32_t nType, const CVector& point, CPolyGroup* pObject,
                   int32_t nSection, int32_t nExtra) override;
    std::filesystem::path SpaceFolder() override;
    std::string CurrentSpaceGuid() override;
    // The puppets in slot order, then the servants, each with its name; nothing without a valid
    // space on screen.
    std::optional<std::vector<CUIActor>> SpaceActors(bool bVisitors, bool bServants) override;
    CPolyGroup* AddThingFromFile(const std::string& strPath) override;
    void DropThing(CPolyGroup* pThing, const CGridPoint* pWindowPoint) override;
    void AddPaint(CSpaceRecord* pSpace, int32_t nMode, const CSpaceItem& item,
                  bool bApply) override;
    void KillAllPaints(int32_t nSpace) override;
    void IncarnateThiPa(CSpaceRecord* pSpace) override;
    void IncarnatePRGroup(CSpaceRecord* pSpace) override;
    void IncarnateFurn(CSpaceRecord* pSpace) override;
    void DisIncarnate() override;
    // Opening, closing and saving spaces, furniture and lighting of the space on screen, the
    // no-visitors flag (SpaceOpen.cpp).
    CSpaceRecord* OpenSpace(uint32_t nPathAtom, int nMode) override;
    void CloseSpace(CSpaceRecord* pSpace, int nMode) override;
    void FS() override;
    void SaveAllSpaces() override;
    void AddFurn(const std::string& strRecord, const CVector& point, bool bFromPeer) override;
    void SetLighting(const std::array<float, 3>& direction, int32_t nAmbient, int32_t nDiffuse,
                     int32_t nFlags) override;
    bool NoVisitors() override;
    void SetNoVisitors(bool bNone) override;
    // The visitors through the manager (SpaceManVisitors.cpp); null is the current space.
    int32_t GetNrVisitor(const CSpaceRecord* pSpace) override;
    int32_t GetNrVisitorNM(const CSpaceRecord* pSpace) override;
    void SendToSpaceVisitors(const uint8_t* pMessage, size_t nLength) override;
    std::vector<CSpaceVisitor> SpaceVisitors(CSpaceRecord* pSpace) override;
    void* FindVisitor(uint32_t dwIPAddr) override;
    // Only a connection the manager has registered is sent away.
    void DismissVisitor(void* pVisitor, int32_t nReason) override;
    void SyncPuppets(CSpaceRecord* pSpace) override;
    // The quick-help page (vhcall/VhUI.cpp): shown once the windowed start installed its window.
    void OpenQuickHelp() override;

private:
    std::mutex m_mutex;
    std::string m_strSpaceFolder;  // guarded by m_mutex
};
