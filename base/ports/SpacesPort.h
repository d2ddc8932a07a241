#pragma once

// The port of subsystem 11 spaces: what lower code needs of the spaces, the agency and the content
// store: the current space, item folders and files, things and furniture groups of a space.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/image/Dib.h"
#include "base/math/Vector.h"
#include "base/ports/Port.h"
#include "base/ports/UIFuncTypes.h"
#include "platform/crypto/Guid.h"

#include <cstddef>
#include <filesystem>

#include <optional>

class CPolyGroup;
struct CGridPoint;
class CRoom;
class CSpaceRecord;
struct CRoomFileLists;

// A paint entry of a space: state 1 when made, a serial number from a program-wide counter, the
// applied flag, the paint's text (the material text, beginning with the section's id), the
// section's id and the material's flag word. Peers send it as MG_PAINT (index and text).
struct CSpaceItem {
    // Every paint made takes the next serial, so the send queue can tell a reused address.
    CSpaceItem();
    CSpaceItem(std::string strText, int32_t nSurfaceId, uint32_t nMaterialFlags);

    int32_t m_nState = 1;
    int32_t m_nSerial = 0;
    uint32_t m_nFlags = 0;
    std::string m_strName;
    int32_t m_nIndex = -1;
    uint32_t m_nWord = 0;
};

// The content store's item kind of a user-interface style (extension ".style").
inline constexpr int32_t kItemStyle = 11;

// How the store's loading of a room item ended.
enum class ERoomLoad : int32_t {
    NotOpenable = 0,  // the item could not be opened at all
    Loaded = 1,
    Damaged = 2,  // opened, but its content could not be read
};

class CPolyGroup;
class CPRGroup;
class CPRGroupDesc;
class CSpaceRecord;
class CSpriteSet;
struct CScriptMenuRecord;

// The content store's item kind of a surface file.
inline constexpr int32_t kItemSRF = 2;

class CTriMesh;
struct COutfitItem;
struct PartLook;

// The picture a thing shows on faces of its model whose texture value names it: -100 and -101
// its own images (16-bit rows of m_nStride bytes), -200 and -201 its own textures (a slot of the
// texture manager in m_nTexture, -1 for none).
struct COwnerPicture {
    const uint8_t* m_pPixels = nullptr;
    int32_t m_nStride = 0;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nTexture = -1;
};

// A visitor record of a space: the nickname of its description (none without one) and the slot
// of its puppet (-1 when it has none).
struct CSpaceVisitor {
    std::optional<std::string> m_strNickName;
    int32_t m_nPuppetSlot = -1;
    // The peer address of its visit connection (0 for none): the connection itself is freed
    // by porter threads, so callers that keep a visitor keep this and look it up again.
    uint32_t m_dwIPAddr = 0;
};

// A space registered with every field of its key in the spaces list (CSpaceMan::WriteSpaceKey):
// "NAME", the flag word, "FROM" and "BROM" (the room), "PASSWORD", "COMMENT" and "PATH" (the
// folder of its record).
struct CSpaceKeyRecord {
    platform::GUID m_guid;
    std::string m_strName;
    uint32_t m_nFlags = 0;
    std::string m_strFrom;
    std::string m_strBrom;
    std::string m_strPassword;
    std::string m_strComment;
    std::string m_strPath;
};

// The values UpdateSpaceKey writes: a text left empty (nullopt) keeps its stored value; the
// flags are always written. The from-room goes to both FROM and BROM.
struct CSpaceKeyValues {
    std::optional<std::string> m_strPath;
    std::optional<std::string> m_strName;
    std::optional<std::string> m_strRoom;
    uint32_t m_nFlags = 0;
    std::optional<std::string> m_strPassword;
    std::optional<std::string> m_strComment;
};

class ISpacesPort {
public:
    virtual ~ISpacesPort() = default;

    // The kind's folder in location nLocation, the name and the kind's extension; "" without a
    // store.
    virtual std::string MakeItemPath(int32_t nLocation, const std::string& strName,
                                     int32_t nKind) = 0;
    // Non-zero with nType 1 (BMP) or 10 (JPG) when a texture item exists.
    virtual int GetTextureType(const std::string& strName, int32_t& nType) = 0;
    // The item type whose extension the file name ends in (case ignored); -1 for none.
    virtual int32_t ItemTypeFromExtension(const std::string& strFileName) = 0;
    // Loads the room item strName into the room (which takes the name); bAtHome while the user is
    // not visiting another house.
    virtual ERoomLoad LoadRoom(CRoom* pRoom, const std::string& strName, bool bAtHome) = 0;
    // The picture as the texture item strName; bRemote while visiting (the remote-content
    // context). Non-zero when stored.
    virtual int StoreTextureDib(const std::string& strName, const DIBHandle& hDIB,
                                bool bRemote) = 0;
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
    // The space manager's title-and-link dialog of a thing (CThingTextDlg): true on OK with the
    // two texts changed, false (texts untouched) when cancelled.
    virtual bool ThingTextDlg(std::string& strTitle, std::string& strLink) = 0;
    // CSpaceRecord::ResendThing: the thing announced again to the visitors of the space.
    virtual void ResendThing(CSpaceRecord* pSpace, CPolyGroup* pThing) = 0;
    // The host folder of the current space's files; empty without a space.
    virtual std::filesystem::path SpaceFolder() = 0;

    // The folder that holds the files of the scene items on screen (the file folder of the house
    // shown), a host path; the base folder while there is none.
    virtual std::string ItemFolder() = 0;
    // The agency's content folders (Windows-style or host paths, "" without the agency): the
    // folder of an item type (10: pictures) in a location (0: the user's folders), and the folder
    // it keeps for picture imports.
    virtual std::string AgencyItemFolder(int nLocation, int nItemType) = 0;
    virtual std::string AgencyKeptFolder() = 0;
    // The agency's notification after picture files were written.
    virtual void AgencyFilesChanged() = 0;

    // The agency's face and vertex counts of an imported surface item; false when it is missing
    // or damaged. The counts are left alone then.
    virtual bool SurfaceSize(const std::string& strName, int32_t& nFaces, int32_t& nVertices) = 0;

    // CSpaceMan::IncarnatePRGroupS: the space's group of that number, made from the descriptor.
    // The descriptor stays with the caller, which hands a dynamic one to the group afterwards.
    virtual CPRGroup* IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber,
                                        CPRGroupDesc* pDesc) = 0;
    // CSpaceMan::FindGroup by number in the current space; null for none.
    virtual CPolyGroup* FindGroup(uint32_t nNumber) = 0;
    virtual CPRGroup* FindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber) = 0;
    virtual int RemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber) = 0;
    // The space's group map in order, and dropping (and deleting) a group of it.
    virtual std::vector<CPRGroup*> SpaceGroups(CSpaceRecord* pSpace) = 0;
    virtual void DeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup) = 0;
    // The space manager's pending operations of the group are dropped.
    virtual void ForgetPending(CPolyGroup* pGroup) = 0;
    virtual void SetSpaceChanged(CSpaceRecord* pSpace) = 0;
    // The program-wide no-visitors flag: true while nobody could receive.
    virtual bool NoVisitors() = 0;
    // CSpaceMan::SetNoVisitors: sets or clears that flag.
    virtual void SetNoVisitors(bool bNone) = 0;
    // CSpaceMan::FindVisitor: the visit connection of the peer address, null for none.
    virtual void* FindVisitor(uint32_t dwIPAddr) = 0;
    // CSpaceMan::DismissVisitor: sends the visit connection's peer away (nReason 0: dismissed
    // by the host).
    virtual void DismissVisitor(void* pVisitor, int32_t nReason) = 0;
    // The space manager's busy lock, taken only when it is free or already this thread's (the
    // balloon walks skip the furniture otherwise); every true answer is paired with UnlockBusy.
    virtual bool TryLockBusy() = 0;
    virtual void UnlockBusy() = 0;
    // The script popup menu the open space registered under a name atom; false for none.
    virtual bool ScriptMenu(uint32_t nAtom, std::vector<CScriptMenuRecord>& menu) = 0;
    // CAgency: a sprite set by name (-1 missing) and a stored item's host path ("" missing).
    virtual int32_t LoadSprite(const std::string& strName) = 0;
    // Gives back a set LoadSprite answered; the set's handle may be reused afterwards.
    virtual void ReleaseSprite(int32_t nSet) = 0;
    // Writes the set as the sprite item of that name and replaces the loaded one; false when it
    // cannot be stored.
    virtual bool StoreSprite(const std::string& strName, const CSpriteSet& set) = 0;
    virtual std::string FindItemPath(const std::string& strName, int32_t nKind) = 0;
    // The active user's name and the language code the server pages are asked in.
    virtual std::string UserName() = 0;
    virtual std::string LanguageCode() = 0;
    // The active user's log-in ticket (a secret: never traced) and user flags word.
    virtual std::string LoginTicket() = 0;
    virtual uint32_t UserFlags() = 0;
    // ActivateUser: makes the user active (flags, user name, house name, own IPv4 address,
    // language code, second IPv4 address, log-in ticket or none); 1 on success, 0 when it failed.
    virtual int ActivateUser(uint32_t dwFlags, const std::string& strName,
                             const std::string& strHouse, uint32_t dwAddress,
                             const std::string& strLanguage, uint32_t dwAddress2,
                             const std::optional<std::string>& ticket) = 0;

    // ---- what the user-interface functions reach of the spaces, on the main thread ----
    // The room choice dialog for the space of that GUID; nothing when cancelled.
    virtual std::optional<CRoomChoice> RoomChoiceDlg(const std::string& strGuid) = 0;
    virtual void WriteSpaceRecord(const std::string& strGuid, const CRoomChoice& choice) = 0;
    // Offers the community house-info page; its answer.
    virtual bool HouseInfoPage() = 0;
    // The remote-leave question before entering a space; true to go on.
    virtual bool RemoteLeaveQuestion() = 0;
    virtual void EnterSpace(const std::string& strGuid) = 0;
    // The current space's GUID; empty without one.
    virtual std::string CurrentSpaceGuid() = 0;
    virtual void AccessDlg() = 0;
    virtual void LightingDlg() = 0;
    // The names of the current space's actors chosen by the flags; nothing without a valid
    // space.
    virtual std::optional<std::vector<CUIActor>> SpaceActors(bool bVisitors, bool bServants) = 0;
    // The showcase opener: the window's object, null on failure.
    virtual std::shared_ptr<void> OpenShowcase(const std::string& strName, bool bMature,
                                               int32_t nIndex,
                                               const std::optional<std::string>& sub) = 0;
    // The content store's host path of a picture item (JPEG or bitmap, from the system folders
    // for "__" names); empty when there is none.
    virtual std::filesystem::path PicturePath(const std::string& strName, bool bJpeg,
                                              bool bSystem) = 0;

    // The agency's own lookups, for names a content store does not hold: the path of an
    // existing item file of the type, of a texture file, a new surface mesh, a texture's picture.
    virtual bool FindItemFile(const char* pszName, int nItemType, std::string& strPath) = 0;
    virtual bool FindTexturePath(const char* pszName, std::string& strPath) = 0;
    // The owner of a chunk (a thing) and a face's texture value -100, -101, -200 or -201: false
    // when the owner has no such picture.
    virtual bool OwnerPicture(const void* pOwner, int32_t nValue, COwnerPicture& out) = 0;
    virtual std::shared_ptr<CTriMesh> LoadSurface(const char* pszName) = 0;
    virtual DIBHandle LoadTextureDib(const char* pszName) = 0;

    // ---- the agency's outfit items, for the outfit compiler and actor packages ----
    // CAgency::StoreOutfit: the outfit item template "@" outfit in the user's agency; non-zero
    // when written.
    virtual int StoreOutfit(const std::string& strTemplate, const std::string& strOutfit,
                            const COutfitItem& item) = 0;
    // CAgency::StoreGraphDesc: a part's default look as its graphics descriptor item.
    virtual int StoreGraphDesc(const std::string& strTemplate, const std::string& strPart,
                               const PartLook& look) = 0;
    // CAgency::ListOutfits: the template's outfit names in the user's agency, in folder order;
    // bSkipSystem leaves out names beginning with "__".
    virtual std::vector<std::string> ListOutfits(const std::string& strTemplate,
                                                 bool bSkipSystem) = 0;
    // CAgency::ListAllOutfits: every outfit item of the user's agency as two parallel lists
    // (entry i is template i with outfit i); bSkipSystem leaves out names beginning with "__".
    virtual void ListAllOutfits(std::vector<std::string>& templates,
                                std::vector<std::string>& outfits, bool bSkipSystem) = 0;
    // CAgency::ReadOutfitTexts: the first text stored in the outfit item template "@" outfit
    // (the preview picture's name); false when the item is missing or the text does not fit.
    virtual bool ReadOutfitTexts(const std::string& strTemplate, const std::string& strOutfit,
                                 std::string& strText1) = 0;

    // Whether the pair (template "@" outfit) has an outfit item; deleting the graphics
    // descriptor item of a part of a template.
    virtual bool AgencyHasOutfit(const std::string& strTemplate, const std::string& strOutfit) = 0;
    virtual void AgencyDeleteGraphDesc(const std::string& strTemplate,
                                       const std::string& strPart) = 0;
    // CAgency::ReadOutfitParts: the looks of all nCount parts of the outfit item template "@"
    // outfit in one read; false (looks untouched) when the item is missing or holds another
    // count. CAgency::LoadGraphDesc: one part's descriptor item; false when it has none.
    virtual bool ReadOutfitParts(const std::string& strTemplate, const std::string& strOutfit,
                                 std::vector<PartLook>& looks, size_t nCount) = 0;
    virtual bool LoadGraphDesc(const std::string& strTemplate, const std::string& strPart,
                               PartLook& look) = 0;

    // The space manager's GUID text ("{...}") of the space of that name, which names its space
    // record item; empty when no space has the name.
    virtual std::string SpaceGuidText(const std::string& strSpace) = 0;
    // The script function "GameMode"'s state: stage mode cannot be switched on while it is on.
    virtual bool GameMode() = 0;
    // The FUNCTION atom "ViewChgHook" registered, run before the camera changes; 0 for none.
    virtual uint32_t ViewChangeRoutine() = 0;
    // ShowcaseFolder: the host path of the showcase folder of the type (root or not), created
    // when missing; empty for an unknown type.
    virtual std::string ShowcaseFolder(bool bRoot, int32_t nType) = 0;
    // FindShowcaseByPath: the open showcase window of the file's folder and type reloads it.
    virtual void FindShowcaseByPath(const std::string& strPath, int32_t nType) = 0;

    // ---- entering and leaving spaces, on the main thread ----
    // GetSpacePathByGuid: the folder path of the space; empty when there is none.
    virtual std::string GetSpacePathByGuid(const platform::GUID& guid) = 0;
    // GetSpaceFromRoom: the room name of the space's record (64 characters); false without a
    // record.
    virtual bool GetSpaceFromRoom(const platform::GUID& guid, std::string& strRoom) = 0;
    // The name the space registry holds for the GUID; empty for none.
    virtual std::string GetSpaceNameByGuid(const platform::GUID& guid) = 0;
    // CSpaceMan::SpaceKeyExists: the space has a record.
    virtual bool SpaceKeyExists(const platform::GUID& guid) = 0;
    // CSpaceMan::WriteSpaceKey of a new space: no password, no comment, a new space folder; false
    // when it could not be written.
    virtual bool WriteSpaceKey(const platform::GUID& guid, const std::string& strName,
                               uint32_t nFlags, const std::string& strRoom) = 0;
    // Watches the space folder for changes; an empty path stops watching.
    virtual void WatchSpaceFolder(const std::string& strPath) = 0;
    // Binds the content of the house to the space folder (empty: a room of no space); false on
    // failure.
    virtual bool BindSpaceFolder(const std::string& strPath) = 0;
    // CSpaceMan::OpenSpace: the record of the space of that folder path atom; null for none.
    virtual CSpaceRecord* OpenSpace(uint32_t nPathAtom, int nMode) = 0;
    // CSpaceMan::OpenRemoteSpace: the visited house's record of the space.
    virtual CSpaceRecord* OpenRemoteSpace(const platform::GUID& guid) = 0;
    // CSpaceMan::CloseSpace and CloseRemoteSpace.
    virtual void CloseSpace(CSpaceRecord* pSpace, int nMode) = 0;
    virtual void CloseRemoteSpace() = 0;
    // Deletes the visited host's space record at the end of a visit.
    virtual void DeleteVisitedSpace() = 0;
    // Brings in the space's things and paints, its furniture groups, its furniture; matches the
    // puppet table to its visitors.
    virtual void IncarnateThiPa(CSpaceRecord* pSpace) = 0;
    virtual void IncarnatePRGroup(CSpaceRecord* pSpace) = 0;
    virtual void IncarnateFurn(CSpaceRecord* pSpace) = 0;
    virtual void SyncPuppets(CSpaceRecord* pSpace) = 0;
    // The access flag word of the record (MakeSpaceFlags).
    virtual uint32_t SpaceAccessFlags(const CSpaceRecord* pSpace) = 0;
    // CSpaceMan::FS: saves the current space when it changed.
    virtual void FS() = 0;
    // CSpaceMan::DisIncarnate: removes the current space's scene objects.
    virtual void DisIncarnate() = 0;
    // Hides every showcase window (false) or shows them again (true).
    virtual void ShowShowcases(bool bShow) = 0;
    // CRoomsWnd::UpdateEntries (1, 0) when the rooms window exists: marks the current space.
    virtual void UpdateRoomsWnd() = 0;
    // CSpaceMan::FindSpace: the open record of the space of that GUID; null for none.
    virtual CSpaceRecord* FindSpace(const platform::GUID& guid) = 0;
    // CSpaceRecord::GetNrVisitorNM: the visitor count read without the busy lock.
    virtual int32_t GetNrVisitorNM(const CSpaceRecord* pSpace) = 0;

    // ---- the things dropped on the 3-D view (main thread) ----
    // CSpaceMan::FindThing: the current space's thing of that file name; null for none.
    virtual CPolyGroup* FindThing(const std::string& strName) = 0;
    // CSpaceRecord::FindFolderFile: the path of the name in the current space's folder; empty
    // when it is not there.
    virtual std::string FindFolderFile(const std::string& strName) = 0;
    // A new thing made from the file and added to the current space (CSpaceMan::AddThing);
    // null when none could be made.
    virtual CPolyGroup* AddThingFromFile(const std::string& strPath) = 0;
    // CThing::DropAtWindowPoint at the point, or CThing::DropInRoom without one.
    virtual void DropThing(CPolyGroup* pThing, const CGridPoint* pWindowPoint) = 0;
    // CSpaceMan::RemoveThing: the thing leaves the current space's thing list.
    virtual void RemoveThing(CPolyGroup* pThing) = 0;
    // CSpaceMan::AddThing of a thing that exists (one the own actor put down): it joins the
    // current space's thing list.
    virtual void AddThingToSpace(CPolyGroup* pThing) = 0;
    // The FUNCTION atom that ChatHook registered; 0 for none.
    virtual uint32_t ChatHookRoutine() = 0;
    // CSpaceMan::FindGroupOrThing: kinds 100 and 101 a remote thing of the visited space by its
    // name (none while not visiting), any other kind a furniture group of the current space by
    // the name's atom; null for none.
    virtual CPolyGroup* FindGroupOrThing(int32_t nKind, const std::string& strName) = 0;
    // ---- what visit messages change in the space on screen (main thread) ----
    // CSpaceMan::RemoveRemoteThing: the remote thing of that id removed (with its picture when
    // bFree).
    virtual void RemoveRemoteThing(int32_t nId, bool bFree) = 0;
    // CSpaceMan::RemoveAllRemoteThing: every remote thing removed.
    virtual void RemoveAllRemoteThing(bool bFree) = 0;
    // CSpaceRecord::FindThingById in the remote space; null for none.
    virtual CPolyGroup* FindThingById(int32_t nId) = 0;
    // CThing::MoveTo on a thing FindThingById gave.
    virtual void MoveThing(CPolyGroup* pThing, int32_t nType, const CVector& point,
                           CPolyGroup* pObject, int32_t nSection, int32_t nExtra) = 0;
    // CSpaceMan::AddFurn of a group record text at the position; bFromPeer marks it as added by
    // a peer (not announced again).
    virtual void AddFurn(const std::string& strRecord, const CVector& point, bool bFromPeer) = 0;
    // CSpaceRecord::AddPaint: the paint entry added to the space (applied when bApply).
    virtual void AddPaint(CSpaceRecord* pSpace, int32_t nMode, const CSpaceItem& item,
                          bool bApply) = 0;
    // CSpaceMan::KillAllPaints of the space (-1: the current one).
    virtual void KillAllPaints(int32_t nSpace) = 0;
    // CSpaceMan::SetLighting: the light's direction, colours and flags kept with the space.
    virtual void SetLighting(const std::array<float, 3>& direction, int32_t nAmbient,
                             int32_t nDiffuse, int32_t nFlags) = 0;
    // The visitor records of the space (null: the current one), in the space's order.
    virtual std::vector<CSpaceVisitor> SpaceVisitors(CSpaceRecord* pSpace) = 0;

    // ---- what the user module needs of the space manager (main thread) ----
    // CSpaceMan::WriteSpaceKey with every field given; false when it could not be written.
    virtual bool WriteSpaceKeyRecord(const CSpaceKeyRecord& record) = 0;
    // CSpaceMan::SaveAllSpaces: every changed space record written.
    virtual void SaveAllSpaces() = 0;
    // CSpaceMan::ReleaseAllSpaces: every space record freed; no space is current afterwards.
    virtual void ReleaseAllSpaces() = 0;
    // NotifyVisitServer: the query text sent to the community server's notification page; false
    // when it could not be sent.
    virtual bool NotifyVisitServer(const std::string& strQuery) = 0;
    // OpenQuickHelp: the quick-help page written from the resources and opened.
    virtual void OpenQuickHelp() = 0;
    // ReadSpaceOptions: the space manager's options read again from the settings.
    virtual void ReadSpaceOptions() = 0;

    // ---- the space records of the registry, for the space dialogs (main thread) ----
    // ReadSpaceKey: path, name (64), BROM, flags, password (31) and comment of the space's
    // record (m_strFrom stays empty); nullopt when the GUID has no record or its PATH is not a
    // permitted folder.
    virtual std::optional<CSpaceKeyRecord> ReadSpaceKey(const platform::GUID& guid) = 0;
    // UpdateSpaceKey: writes the given values, applies the flags to the space when it is open and
    // refreshes the rooms window's entry; false when FLAGS could not be written.
    virtual bool WriteSpaceRecordValues(const platform::GUID& guid,
                                        const CSpaceKeyValues& values) = 0;
    // CSpaceMan::RemoveSpaceContents: the files of the space's folder and its record file
    // deleted; false when PATH is empty or not permitted.
    virtual bool RemoveSpaceContents(const platform::GUID& guid) = 0;
    // CSpaceMan::RemoveSpace: folder and registry record removed; always false for the entry
    // space.
    virtual bool RemoveSpace(const platform::GUID& guid) = 0;
    // CSpaceMan::IsSpaceOpen: the space of that GUID is loaded.
    virtual bool IsSpaceLoaded(const platform::GUID& guid) = 0;
};

// The answers while the owner is not installed.
class CNullSpacesPort : public ISpacesPort {
public:
    std::string MakeItemPath(int32_t, const std::string&, int32_t) override { return {}; }
    int GetTextureType(const std::string&, int32_t&) override { return 0; }
    int32_t ItemTypeFromExtension(const std::string&) override { return -1; }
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
    uint32_t ChatHookRoutine() override { return 0; }
    CPolyGroup* FindGroupOrThing(int32_t, const std::string&) override { return nullptr; }
    void RemoveRemoteThing(int32_t, bool) override {}
    void RemoveAllRemoteThing(bool) override {}
    CPolyGroup* FindThingById(int32_t) override { return nullptr; }
    void MoveThing(CPolyGroup*, int32_t, const CVector&, CPolyGroup*, int32_t, int32_t) override {}
    void AddFurn(const std::string&, const CVector&, bool) override {}
    void AddPaint(CSpaceRecord*, int32_t, const CSpaceItem&, bool) override {}
    void KillAllPaints(int32_t) override {}
    void SetLighting(const std::array<float, 3>&, int32_t, int32_t, int32_t) override {}
    void SendToSpaceVisitors(const uint8_t*, size_t) override {}
    void InventoryItemAction(CPolyGroup*) override {}
    bool ThingTextDlg(std::string&, std::string&) override { return false; }
    void ResendThing(CSpaceRecord*, CPolyGroup*) override {}
    std::filesystem::path SpaceFolder() override { return {}; }

    std::string ItemFolder() override;
    std::string AgencyItemFolder(int, int) override { return {}; }
    std::string AgencyKeptFolder() override { return {}; }
    void AgencyFilesChanged() override {}

    bool SurfaceSize(const std::string&, int32_t&, int32_t&) override { return false; }

    CPRGroup* IncarnatePRGroupS(CSpaceRecord*, uint32_t, CPRGroupDesc*) override { return nullptr; }
    CPolyGroup* FindGroup(uint32_t) override { return nullptr; }
    CPRGroup* FindGroupByNr(CSpaceRecord*, uint32_t) override { return nullptr; }
    int RemoveGroupNr(CSpaceRecord*, uint32_t) override { return 0; }
    std::vector<CPRGroup*> SpaceGroups(CSpaceRecord*) override { return {}; }
    void DeleteGroup(CSpaceRecord*, CPRGroup*) override {}
    void ForgetPending(CPolyGroup*) override {}
    void SetSpaceChanged(CSpaceRecord*) override {}
    bool NoVisitors() override { return true; }
    void SetNoVisitors(bool) override {}
    void* FindVisitor(uint32_t) override { return nullptr; }
    void DismissVisitor(void*, int32_t) override {}
    bool TryLockBusy() override { return true; }
    void UnlockBusy() override {}
    bool ScriptMenu(uint32_t, std::vector<CScriptMenuRecord>&) override { return false; }
    int32_t LoadSprite(const std::string&) override { return -1; }
    void ReleaseSprite(int32_t) override {}
    bool StoreSprite(const std::string&, const CSpriteSet&) override { return false; }
    std::string FindItemPath(const std::string&, int32_t) override { return {}; }
    std::string UserName() override { return {}; }
    std::string LanguageCode() override { return {}; }
    std::string LoginTicket() override { return {}; }
    uint32_t UserFlags() override { return 0; }
    // Without the user module no user can be made active.
    int ActivateUser(uint32_t, const std::string&, const std::string&, uint32_t, const std::string&,
                     uint32_t, const std::optional<std::string>&) override {
        return 0;
    }

    std::optional<CRoomChoice> RoomChoiceDlg(const std::string&) override { return std::nullopt; }
    void WriteSpaceRecord(const std::string&, const CRoomChoice&) override {}
    bool HouseInfoPage() override { return false; }
    bool RemoteLeaveQuestion() override { return true; }
    void EnterSpace(const std::string&) override {}
    std::string CurrentSpaceGuid() override { return {}; }
    void AccessDlg() override {}
    void LightingDlg() override {}
    std::optional<std::vector<CUIActor>> SpaceActors(bool, bool) override { return std::nullopt; }
    std::shared_ptr<void> OpenShowcase(const std::string&, bool, int32_t,
                                       const std::optional<std::string>&) override {
        return nullptr;
    }
    std::filesystem::path PicturePath(const std::string&, bool, bool) override { return {}; }

    bool FindItemFile(const char*, int, std::string&) override { return false; }
    bool FindTexturePath(const char*, std::string&) override { return false; }
    bool OwnerPicture(const void*, int32_t, COwnerPicture&) override { return false; }
    std::shared_ptr<CTriMesh> LoadSurface(const char*) override { return nullptr; }
    DIBHandle LoadTextureDib(const char*) override { return nullptr; }

    int StoreOutfit(const std::string&, const std::string&, const COutfitItem&) override {
        return 0;
    }
    int StoreGraphDesc(const std::string&, const std::string&, const PartLook&) override {
        return 0;
    }
    std::vector<std::string> ListOutfits(const std::string&, bool) override { return {}; }
    void ListAllOutfits(std::vector<std::string>&, std::vector<std::string>&, bool) override {}
    bool ReadOutfitTexts(const std::string&, const std::string&, std::string&) override {
        return false;
    }

    bool AgencyHasOutfit(const std::string&, const std::string&) override { return false; }
    void AgencyDeleteGraphDesc(const std::string&, const std::string&) override {}
    bool ReadOutfitParts(const std::string&, const std::string&, std::vector<PartLook>&,
                         size_t) override {
        return false;
    }
    bool LoadGraphDesc(const std::string&, const std::string&, PartLook&) override { return false; }

    std::string SpaceGuidText(const std::string&) override { return {}; }
    bool GameMode() override { return false; }
    uint32_t ViewChangeRoutine() override { return 0; }
    std::string ShowcaseFolder(bool, int32_t) override { return {}; }
    void FindShowcaseByPath(const std::string&, int32_t) override {}
    std::string GetSpacePathByGuid(const platform::GUID&) override { return {}; }
    bool GetSpaceFromRoom(const platform::GUID&, std::string&) override { return false; }
    std::string GetSpaceNameByGuid(const platform::GUID&) override { return {}; }
    bool SpaceKeyExists(const platform::GUID&) override { return false; }
    bool WriteSpaceKey(const platform::GUID&, const std::string&, uint32_t,
                       const std::string&) override {
        return false;
    }
    void WatchSpaceFolder(const std::string&) override {}
    bool BindSpaceFolder(const std::string&) override { return false; }
    CSpaceRecord* OpenSpace(uint32_t, int) override { return nullptr; }
    CSpaceRecord* OpenRemoteSpace(const platform::GUID&) override { return nullptr; }
    void CloseSpace(CSpaceRecord*, int) override {}
    void CloseRemoteSpace() override {}
    void DeleteVisitedSpace() override {}
    void IncarnateThiPa(CSpaceRecord*) override {}
    void IncarnatePRGroup(CSpaceRecord*) override {}
    void IncarnateFurn(CSpaceRecord*) override {}
    void SyncPuppets(CSpaceRecord*) override {}
    uint32_t SpaceAccessFlags(const CSpaceRecord*) override { return 0; }
    void FS() override {}
    void DisIncarnate() override {}
    void ShowShowcases(bool) override {}
    void UpdateRoomsWnd() override {}
    CSpaceRecord* FindSpace(const platform::GUID&) override { return nullptr; }
    int32_t GetNrVisitorNM(const CSpaceRecord*) override { return 0; }
    CPolyGroup* FindThing(const std::string&) override { return nullptr; }
    std::string FindFolderFile(const std::string&) override { return {}; }
    CPolyGroup* AddThingFromFile(const std::string&) override { return nullptr; }
    void DropThing(CPolyGroup*, const CGridPoint*) override {}
    void RemoveThing(CPolyGroup*) override {}
    void AddThingToSpace(CPolyGroup*) override {}
    std::vector<CSpaceVisitor> SpaceVisitors(CSpaceRecord*) override { return {}; }
    bool WriteSpaceKeyRecord(const CSpaceKeyRecord&) override { return false; }
    void SaveAllSpaces() override {}
    void ReleaseAllSpaces() override {}
    bool NotifyVisitServer(const std::string&) override { return false; }
    void OpenQuickHelp() override {}
    void ReadSpaceOptions() override {}
    std::optional<CSpaceKeyRecord> ReadSpaceKey(const platform::GUID&) override {
        return std::nullopt;
    }
    bool WriteSpaceRecordValues(const platform::GUID&, const CSpaceKeyValues&) override {
        return false;
    }
    bool RemoveSpaceContents(const platform::GUID&) override { return false; }
    bool RemoveSpace(const platform::GUID&) override { return false; }
    bool IsSpaceLoaded(const platform::GUID&) override { return false; }
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<ISpacesPort> SpacesPort();
bool SpacesPortInstalled();

// The space manager's busy lock for a section that must run (sending to visitors, walking the
// space's groups): waits until the lock is free or this thread's, and releases it on every path.
class CSpaceBusyLock {
public:
    CSpaceBusyLock();
    ~CSpaceBusyLock();
    CSpaceBusyLock(const CSpaceBusyLock&) = delete;
    CSpaceBusyLock& operator=(const CSpaceBusyLock&) = delete;

private:
    std::shared_ptr<ISpacesPort> m_pSpaces;
};
