/*
 * Turns calls on the spaces port into calls on the agency, the space manager and free functions of
 * the library. The agency and the manager are looked up anew inside the calls that need them, and
 * either may be absent; the answer is then typically an empty value, a failure or the null port's
 * own. Space and thing pointers handed in can be stale, so methods that reach through them first
 * ask IsValidSpace or AsThing. Many methods that walk or change a record's contents hold a
 * CSpaceManBusy scope meanwhile. The bound space folder is kept under m_mutex and steers
 * ItemFolder.
 */
#include "spaces/SpacesPortImpl.h"

#include <filesystem>
#include <system_error>

#include "actors/model/PartLook.h"
#include "actors/world/Actor.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/Servant.h"
#include "base/ports/WindowsPort.h"
#include "base/files/FileTools.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "rooms/PRGroup.h"
#include "rooms/Room.h"
#include "scene/SceneEnter.h"
#include "scene/SpriteSet.h"
#include "spaces/Agency.h"
#include "spaces/HouseWnd.h"
#include "spaces/Inventory.h"
#include "spaces/QfSpace.h"
#include "spaces/ShowcaseFolders.h"
#include "spaces/SpaceFolderWatch.h"
#include "spaces/Showcases.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"
#include "spaces/User.h"

// The folder is stored as given, with no check that it exists. An empty string undoes the binding,
// because ItemFolder takes empty to mean that nothing is bound.
bool CSpacesPortImpl::BindSpaceFolder(const std::string& strFolder) {
    std::lock_guard lock(m_mutex);
    m_strSpaceFolder = strFolder;
    return true;
}

std::string CSpacesPortImpl::MakeItemPath(int32_t nLocation, const std::string& strName,
                                          int32_t nKind) {
    CAgency* pAgency = TheAgency();
    return pAgency ? pAgency->MakeItemPath(nLocation, strName, nKind) : std::string();
}

// Without an agency the result is 0 and nType keeps the caller's value, so nType means something
// only after a result of 1.
int CSpacesPortImpl::GetTextureType(const std::string& strName, int32_t& nType) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->GetTextureType(strName, nType) ? 1 : 0;
}

void CSpacesPortImpl::InventoryItemAction(CPolyGroup* pThing) {
    // The free function, not this member of the same name.
    ::InventoryItemAction(pThing);
}

int32_t CSpacesPortImpl::ItemTypeFromExtension(const std::string& strFileName) {
    return CAgency::TypeFromExtension(strFileName);
}

// Three outcomes come from two answers of the agency. bFound decides first: while it is false the
// room is NotOpenable, whatever nRead says. Once found, a read result of 0 means Damaged and any
// other value means Loaded.
ERoomLoad CSpacesPortImpl::LoadRoom(CRoom* pRoom, const std::string& strName, bool) {
    CAgency* pAgency = TheAgency();
    if (!pAgency || !pRoom) return ERoomLoad::NotOpenable;
    bool bFound = false;
    int nRead = pAgency->LoadRoom(strName, *pRoom, &bFound);
    if (!bFound) return ERoomLoad::NotOpenable;
    return nRead ? ERoomLoad::Loaded : ERoomLoad::Damaged;
}

int CSpacesPortImpl::StoreTextureDib(const std::string& strName, const DIBHandle& hDIB, bool) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->StoreTextureDib(strName, hDIB) ? 1 : 0;
}

int CSpacesPortImpl::StoreRoom(const std::string& strName, CRoom& room,
                               const CRoomFileLists& lists) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->StoreRoom(strName, room, lists) ? 1 : 0;
}

void CSpacesPortImpl::RemoveItem(const std::string& strName, bool bQuiet) {
    if (CAgency* pAgency = TheAgency()) pAgency->RemoveItem(strName, bQuiet);
}

std::string CSpacesPortImpl::ShowcaseFolder(bool bRoot, int32_t nType) {
    // The leading :: is needed here and in the calls like it: the member hides the free function
    // of the same name, so without it the method would call itself without end.
    return ::ShowcaseFolder(bRoot, nType);
}

std::shared_ptr<void> CSpacesPortImpl::OpenShowcase(const std::string& strName, bool bRoot,
                                                    int32_t nType,
                                                    const std::optional<std::string>& sub) {
    return ::OpenShowcase(strName, bRoot, nType, sub);
}

// Hands nothing back: the item at the path is refreshed in place.
void CSpacesPortImpl::FindShowcaseByPath(const std::string& strPath, int32_t nType) {
    RefreshShowcaseItem(strPath, nType);
}

// The free function takes the opposite sense, so true here arrives there as false.
void CSpacesPortImpl::ShowShowcases(bool bShow) { ShowAllShowcases(!bShow); }

// Three sources in order: the bound space folder, the agency's base folder, then the null port's
// answer. The first two go through HostPath.
std::string CSpacesPortImpl::ItemFolder() {
    {
        // The inner block ends the lock before the agency is asked, so no agency call runs while
        // m_mutex is held.
        std::lock_guard lock(m_mutex);
        if (!m_strSpaceFolder.empty()) return platform::HostPath(m_strSpaceFolder).string();
    }
    CAgency* pAgency = TheAgency();
    return pAgency ? platform::HostPath(pAgency->BaseFolder()).string()
                   : CNullSpacesPort::ItemFolder();
}

std::string CSpacesPortImpl::AgencyItemFolder(int nLocation, int nItemType) {
    CAgency* pAgency = TheAgency();
    return pAgency ? pAgency->GetItemFolder(nLocation, nItemType) : std::string();
}

std::string CSpacesPortImpl::AgencyKeptFolder() {
    CAgency* pAgency = TheAgency();
    return pAgency ? pAgency->PaintsFolder() : std::string();
}

// A surface item begins with its face count and its vertex count.
bool CSpacesPortImpl::SurfaceSize(const std::string& strName, int32_t& nFaces,
                                  int32_t& nVertices) {
    CAgency* pAgency = TheAgency();
    if (!pAgency) return false;
    // Starting at -1 makes a read that never sets the second count fail the test below. The
    // caller's counts are written only after both pass: 12 and -1 returns false with nFaces and
    // nVertices untouched, while 0 and 0 is accepted.
    int32_t nSecond = -1;
    int32_t nFirst = pAgency->ReadSurfaceHeader(strName, nSecond);
    if (nFirst < 0 || nSecond < 0) return false;
    nFaces = nFirst;
    nVertices = nSecond;
    return true;
}

// The result is the set's number in the sprite registry, which ReleaseSprite later takes; -1 means
// that there was no agency or no such sprite.
int32_t CSpacesPortImpl::LoadSprite(const std::string& strName) {
    CAgency* pAgency = TheAgency();
    std::shared_ptr<CSpriteSet> pSet = pAgency ? pAgency->LoadSprite(strName) : nullptr;
    return pSet ? RegisterSpriteSet(std::move(pSet)) : -1;
}

void CSpacesPortImpl::ReleaseSprite(int32_t nSet) {
    // The set is fetched while its number is still registered, and this shared pointer keeps it
    // alive through the unregistering, so the agency can still be told which set to drop from its
    // cache. For a number that yields no set the cache is left alone.
    std::shared_ptr<CSpriteSet> pSet = SpriteSetByNumber(nSet);
    UnregisterSpriteSet(nSet);
    if (CAgency* pAgency = TheAgency(); pAgency && pSet) pAgency->UncacheSprite(pSet.get());
}

bool CSpacesPortImpl::StoreSprite(const std::string& strName, const CSpriteSet& set) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->StoreSprite(strName, set);
}

std::string CSpacesPortImpl::FindItemPath(const std::string& strName, int32_t nKind) {
    std::string strPath;
    CAgency* pAgency = TheAgency();
    // A failed search returns an empty string, even if the search had already written something
    // into strPath.
    if (!pAgency || !pAgency->FindItemFile(strPath, strName, nKind)) return {};
    return strPath;
}

std::filesystem::path CSpacesPortImpl::PicturePath(const std::string& strName, bool bJpeg, bool) {
    // An item that isn't found becomes an empty path. The last parameter has no name and plays no
    // part in the choice; bJpeg alone picks the item kind.
    return FindItemPath(strName, bJpeg ? kAgencyJPG : kAgencyBMP);
}

bool CSpacesPortImpl::FindItemFile(const char* pszName, int nItemType, std::string& strPath) {
    CAgency* pAgency = TheAgency();
    // The order of the tests matters: pszName is checked before the call, since building a
    // std::string from a null pointer is undefined. The other methods here that take a char
    // pointer test it the same way.
    return pAgency && pszName && pAgency->FindItemFile(strPath, pszName, nItemType);
}

bool CSpacesPortImpl::FindTexturePath(const char* pszName, std::string& strPath) {
    CAgency* pAgency = TheAgency();
    return pAgency && pszName && pAgency->FindTexturePath(pszName, strPath);
}

std::shared_ptr<CTriMesh> CSpacesPortImpl::LoadSurface(const char* pszName) {
    CAgency* pAgency = TheAgency();
    return pAgency && pszName ? pAgency->LoadSurface(pszName) : nullptr;
}

DIBHandle CSpacesPortImpl::LoadTextureDib(const char* pszName) {
    CAgency* pAgency = TheAgency();
    return pAgency && pszName ? pAgency->LoadTextureDib(pszName) : nullptr;
}

int CSpacesPortImpl::StoreOutfit(const std::string& strTemplate, const std::string& strOutfit,
                                 const COutfitItem& item) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->WriteOutfit(strTemplate, strOutfit, item.m_looks,
                                           item.m_strPicture, item.m_strComment)
               ? 1
               : 0;
}

int CSpacesPortImpl::StoreGraphDesc(const std::string& strTemplate, const std::string& strPart,
                                    const PartLook& look) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->StoreGraphDesc(strTemplate, strPart, look) ? 1 : 0;
}

std::vector<std::string> CSpacesPortImpl::ListOutfits(const std::string& strTemplate,
                                                      bool bSkipSystem) {
    std::vector<std::string> outfits;
    if (CAgency* pAgency = TheAgency()) pAgency->ListTemplateOutfits(strTemplate, outfits, bSkipSystem);
    return outfits;
}

void CSpacesPortImpl::ListAllOutfits(std::vector<std::string>& templates,
                                     std::vector<std::string>& outfits, bool bSkipSystem) {
    // Without an agency both lists stay as the caller passed them; they are not cleared here.
    // ListOutfits differs in that it starts from a fresh list and returns it.
    if (CAgency* pAgency = TheAgency()) pAgency->ListAllOutfits(templates, outfits, bSkipSystem);
}

// The preview path's buffer holds 259 characters and the NUL.
bool CSpacesPortImpl::ReadOutfitTexts(const std::string& strTemplate,
                                      const std::string& strOutfit, std::string& strText1) {
    CAgency* pAgency = TheAgency();
    // Only the first text is asked for: the second buffer is passed as null with size 0.
    return pAgency && pAgency->ReadOutfitTexts(strTemplate, strOutfit, strText1, 260, nullptr, 0);
}

bool CSpacesPortImpl::AgencyHasOutfit(const std::string& strTemplate,
                                      const std::string& strOutfit) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->OutfitExists(strTemplate, strOutfit);
}

bool CSpacesPortImpl::ReadOutfitParts(const std::string& strTemplate,
                                      const std::string& strOutfit, std::vector<PartLook>& looks,
                                      size_t nCount) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->ReadOutfitParts(strTemplate, strOutfit, looks, nCount);
}

bool CSpacesPortImpl::LoadGraphDesc(const std::string& strTemplate, const std::string& strPart,
                                    PartLook& look) {
    CAgency* pAgency = TheAgency();
    return pAgency && pAgency->LoadGraphDesc(strTemplate, strPart, look);
}

void CSpacesPortImpl::AgencyDeleteGraphDesc(const std::string& strTemplate,
                                            const std::string& strPart) {
    if (CAgency* pAgency = TheAgency()) pAgency->DeleteGraphDesc(strTemplate, strPart);
}

// Only live things answer, so a stale owner of a chunk draws nothing.
bool CSpacesPortImpl::OwnerPicture(const void* pOwner, int32_t nValue, COwnerPicture& out) {
    // The owner arrives as an untyped pointer, so it must be looked up before use; casting it
    // directly would reach through memory that may no longer be a thing.
    CThing* pThing = ThingOfOwner(pOwner);
    return pThing && pThing->OwnerPicture(nValue, out);
}

std::string CSpacesPortImpl::UserName() { return ActiveUser().m_strName; }

std::string CSpacesPortImpl::LanguageCode() { return ActiveUser().m_strLanguage; }

std::string CSpacesPortImpl::LoginTicket() { return ActiveUser().m_strTicket; }

uint32_t CSpacesPortImpl::UserFlags() { return ActiveUser().m_nFlags; }

int CSpacesPortImpl::ActivateUser(uint32_t dwFlags, const std::string& strName,
                                  const std::string& strHouse, uint32_t dwAddress,
                                  const std::string& strLanguage, uint32_t dwAddress2,
                                  const std::optional<std::string>& ticket) {
    // An absent ticket becomes a null pointer and a present but empty one a pointer to an empty
    // string, so the two cases stay distinct. The text belongs to the caller's optional, which
    // outlives the call.
    return ::ActivateUser(dwFlags, strName, strHouse, dwAddress, strLanguage, dwAddress2,
                          ticket ? ticket->c_str() : nullptr);
}

// ---- the space manager and the spaces list ----

CSpaceRecord* CSpacesPortImpl::CurrentSpace() {
    // Null while visiting, even if the scene still names a current space; VisitedSpace answers for
    // the remote one. Methods further down that use CurrentSpaceRecord follow the space on screen
    // instead, so the two are not interchangeable.
    const CSceneLocation& loc = SceneLocation();
    if (loc.bVisiting) return nullptr;
    return ::IsValidSpace(loc.pCurrentSpace) ? loc.pCurrentSpace : nullptr;
}

CSpaceRecord* CSpacesPortImpl::VisitedSpace() {
    CSpaceMan* pMan = TheSpaceMan();
    CSpaceRecord* pRemote = pMan ? pMan->RemoteSpace() : nullptr;
    // With no manager or no remote space pRemote is null, and both branches then give null.
    return ::IsValidSpace(pRemote) ? pRemote : nullptr;
}

bool CSpacesPortImpl::IsValidSpace(const CSpaceRecord* pSpace) { return ::IsValidSpace(pSpace); }

void CSpacesPortImpl::MarkReflections(CSpaceRecord* pSpace) {
    // The check comes before the write because the pointer may outlive its record; for a stale one
    // the mark is dropped without notice. SetSpaceChanged works the same way.
    if (::IsValidSpace(pSpace)) pSpace->m_bSpecialPaints = true;
}

void CSpacesPortImpl::SetSpaceChanged(CSpaceRecord* pSpace) {
    if (::IsValidSpace(pSpace)) pSpace->m_bChanged = true;
}

// Without the manager nothing else can hold its lock.
bool CSpacesPortImpl::TryLockBusy() {
    CSpaceMan* pMan = TheSpaceMan();
    return !pMan || pMan->TryLockBusy();
}

void CSpacesPortImpl::UnlockBusy() {
    // Gives back what a successful TryLockBusy took. The CSpaceManBusy scopes elsewhere end by
    // themselves, but a caller of this pair has to release the lock on every way out.
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->UnlockBusy();
}

std::string CSpacesPortImpl::SpaceGuidText(const std::string& strSpace) {
    platform::GUID guid;
    // guid has no set value until the lookup succeeds, so it is turned into text only in that
    // case.
    return FindSpaceByPath(strSpace, guid) ? platform::GuidToText(guid) : std::string();
}

std::string CSpacesPortImpl::GetSpacePathByGuid(const platform::GUID& guid) {
    std::string strPath;
    ::GetSpacePathByGuid(guid, strPath);
    // The result of the lookup is not passed on: a caller recognises an unknown space by the empty
    // string, which is what strPath holds if the lookup wrote nothing.
    return strPath;
}

// The room the space uses now, as entering builds it.
bool CSpacesPortImpl::GetSpaceFromRoom(const platform::GUID& guid, std::string& strRoom) {
    if (!::GetSpaceFromRoom(guid, strRoom, false)) return false;
    // A room name that is too long is cut, not refused: one that exceeds kSpaceListNameMax by 3
    // loses its last 3 chars and the call still returns true.
    if (strRoom.size() > kSpaceListNameMax) strRoom.resize(kSpaceListNameMax);
    return true;
}

std::string CSpacesPortImpl::GetSpaceNameByGuid(const platform::GUID& guid) {
    return ::GetSpaceNameByGuid(guid);
}

void CSpacesPortImpl::WatchSpaceFolder(const std::string& strPath) {
    // The manager is only a condition here: without one no watch is started, but the call itself
    // does not go through it.
    if (TheSpaceMan()) ::WatchSpaceFolder(strPath);
}

bool CSpacesPortImpl::SpaceKeyExists(const platform::GUID& guid) {
    // A static member, so the question can be answered before a manager exists. WriteSpaceKey,
    // RemoveSpaceContents and RemoveSpace are called in the same way.
    return CSpaceMan::SpaceKeyExists(guid);
}

bool CSpacesPortImpl::WriteSpaceKey(const platform::GUID& guid, const std::string& strName,
                                    uint32_t nFlags, const std::string& strRoom) {
    std::string strPath;
    // The two nullopt values stand in the places of the password and the comment. The path that
    // comes back in strPath is dropped, so the caller learns only whether the write succeeded.
    return CSpaceMan::WriteSpaceKey(guid, strName, nFlags, strRoom, std::nullopt, std::nullopt,
                                    strPath);
}

// The room choice dialog has already stored the room, password and comment it was given; a new
// space still lacks its folder.
void CSpacesPortImpl::WriteSpaceRecord(const std::string& strGuid, const CRoomChoice& choice) {
    // Text that does not parse as a GUID ends the call with nothing written and no sign to the
    // caller.
    const std::optional<platform::GUID> guid = platform::GuidFromText(strGuid);
    if (!guid) return;
    // Having a path is what tells an existing space from a new one. An existing one gets only its
    // name and flags updated and keeps its folder; the full write below is for a space with no
    // folder yet.
    if (CSpaceMan::GetSpacePath(*guid)) {
        CSpaceKeyValues values;
        values.m_strName = choice.m_strName;
        values.m_nFlags = choice.m_nSpaceFlags;
        ::UpdateSpaceKey(*guid, values);
        return;
    }
    // WriteSpaceKey takes the whole set of values at once, so what was stored earlier is read back
    // and passed along. Without this read the room, password and comment would go in empty. If no
    // key can be read, a default record stands in.
    const CSpaceKeyRecord stored = ::ReadSpaceKey(*guid, false).value_or(CSpaceKeyRecord{});
    std::string strPath;
    CSpaceMan::WriteSpaceKey(*guid, choice.m_strName, choice.m_nSpaceFlags, stored.m_strBrom,
                             stored.m_strPassword, stored.m_strComment, strPath);
}

// A record with its folder given keeps that folder (the user's default spaces share one);
// without one it gets a new numbered folder.
bool CSpacesPortImpl::WriteSpaceKeyRecord(const CSpaceKeyRecord& record) {
    // m_strFrom wins and m_strBrom is the fallback: with an empty m_strFrom and "Loft" in
    // m_strBrom the room is "Loft". The reference binds to a field of the record, so it is valid
    // as long as the record is.
    const std::string& strRoom = record.m_strFrom.empty() ? record.m_strBrom : record.m_strFrom;
    if (record.m_strPath.empty()) {
        std::string strPath;
        return CSpaceMan::WriteSpaceKey(record.m_guid, record.m_strName, record.m_nFlags, strRoom,
                                        record.m_strPassword, record.m_strComment, strPath);
    }
    // Tested before the folders are made, so a record refused for lack of a name or a room leaves
    // no empty folder behind.
    if (record.m_strName.empty() || strRoom.empty()) return false;
    // The folder has to be there before the values that point to it are written; a failure to
    // create it is not looked at here.
    CreatePathFolders(record.m_strPath.c_str());
    if (!CSpaceMan::WriteSpaceValues(record.m_guid, record.m_strPath, record.m_strName,
                                     record.m_nFlags, strRoom, record.m_strPassword,
                                     record.m_strComment))
        return false;
    // Comes after the write has succeeded, so that the rebuilt entries can include the new record.
    // With no rooms frame open there is nothing to bring up to date.
    if (RoomsFrameExists()) UpdateRoomsEntries(kRoomsRebuild, nullptr);
    return true;
}

CSpaceRecord* CSpacesPortImpl::OpenRemoteSpace(const platform::GUID& guid) {
    CSpaceMan* pMan = TheSpaceMan();
    // Here -1 is the success value: any other result, 0 included, gives null. The && binds tighter
    // than the ?:, so RemoteSpace is read only after a successful open.
    return pMan && pMan->OpenRemoteSpace(guid) == -1 ? pMan->RemoteSpace() : nullptr;
}

void CSpacesPortImpl::CloseRemoteSpace() {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->CloseRemoteSpace();
}

void CSpacesPortImpl::DeleteVisitedSpace() { CloseRemoteSpace(); }

uint32_t CSpacesPortImpl::SpaceAccessFlags(const CSpaceRecord* pSpace) {
    // A stale or unknown space reports 0, the same value as a space with no access flags set, so 0
    // alone does not prove that the space exists.
    return ::IsValidSpace(pSpace) ? pSpace->AccessFlags() : 0;
}

CSpaceRecord* CSpacesPortImpl::FindSpace(const platform::GUID& guid) {
    CSpaceMan* pMan = TheSpaceMan();
    return pMan ? pMan->FindSpace(guid, false) : nullptr;
}

void CSpacesPortImpl::ReleaseAllSpaces() {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->Empty();
}

void CSpacesPortImpl::ReadSpaceOptions() { ::ReadSpaceOptions(); }

std::optional<CSpaceKeyRecord> CSpacesPortImpl::ReadSpaceKey(const platform::GUID& guid) {
    return ::ReadSpaceKey(guid);
}

bool CSpacesPortImpl::WriteSpaceRecordValues(const platform::GUID& guid,
                                             const CSpaceKeyValues& values) {
    return UpdateSpaceKey(guid, values);
}

bool CSpacesPortImpl::RemoveSpaceContents(const platform::GUID& guid) {
    return CSpaceMan::RemoveSpaceContents(guid);
}

bool CSpacesPortImpl::RemoveSpace(const platform::GUID& guid) {
    return CSpaceMan::RemoveSpace(guid);
}

bool CSpacesPortImpl::IsSpaceLoaded(const platform::GUID& guid) {
    CSpaceMan* pMan = TheSpaceMan();
    // False covers both a space that is not open and a manager that does not exist.
    return pMan && pMan->IsSpaceOpen(guid);
}

// ---- the contents of a space, through the manager ----

namespace {

// Whether a record of the manager (or its remote one) holds the thing in a slot.
bool InSomeSpace(CSpaceMan& man, const CThing* pThing) {
    // A local copy of the list, so adding the remote space leaves the manager's own list alone.
    // That entry may be null, which is why the loop tests each pointer.
    std::vector<CSpaceRecord*> spaces = man.Spaces();
    spaces.push_back(man.RemoteSpace());
    for (const CSpaceRecord* pSpace : spaces)
        if (pSpace)
            for (const std::unique_ptr<CThing>& p : pSpace->m_things)
                if (p.get() == pThing) return true;
    return false;
}

// A static_cast checks nothing at run time, so IsValidThing has to vouch for the pointer first.
// Callers get null for a group that is not a live thing and treat that as nothing to do.
CThing* AsThing(CPolyGroup* pGroup) {
    return IsValidThing(pGroup) ? static_cast<CThing*>(pGroup) : nullptr;
}

}  // namespace

CPRGroup* CSpacesPortImpl::IncarnatePRGroupS(CSpaceRecord* pSpace, uint32_t nNumber,
                                             CPRGroupDesc* pDesc) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::IncarnatePRGroupS(pSpace, nNumber, pDesc);
    return pMan->IncarnatePRGroupS(pSpace, nNumber, pDesc);
}

CPolyGroup* CSpacesPortImpl::FindGroup(uint32_t nNumber) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::FindGroup(nNumber);
    // Searches the space on screen only; FindGroupByNr takes the space from its caller.
    return pMan->FindGroup(CurrentSpaceRecord(), nNumber);
}

CPRGroup* CSpacesPortImpl::FindGroupByNr(CSpaceRecord* pSpace, uint32_t nNumber) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::FindGroupByNr(pSpace, nNumber);
    return pMan->FindGroup(pSpace, nNumber);
}

int CSpacesPortImpl::RemoveGroupNr(CSpaceRecord* pSpace, uint32_t nNumber) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::RemoveGroupNr(pSpace, nNumber);
    // The scope opens before IsValidSpace so that the check and the removal run under one hold of
    // the manager's busy lock. Checking first and locking afterwards would leave a gap in which
    // the record could go. The methods below that take a space follow the same order.
    CSpaceManBusy busy(*pMan);
    return ::IsValidSpace(pSpace) && pSpace->RemoveGroupNr(nNumber) ? 1 : 0;
}

std::vector<CPRGroup*> CSpacesPortImpl::SpaceGroups(CSpaceRecord* pSpace) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::SpaceGroups(pSpace);
    CSpaceManBusy busy(*pMan);
    // The vector belongs to the caller but the groups in it do not. The busy scope ends on return,
    // so a pointer kept for later may outlive its group.
    return ::IsValidSpace(pSpace) ? pSpace->Groups() : std::vector<CPRGroup*>{};
}

void CSpacesPortImpl::DeleteGroup(CSpaceRecord* pSpace, CPRGroup* pGroup) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return;
    CSpaceManBusy busy(*pMan);
    if (::IsValidSpace(pSpace)) pSpace->DeleteGroup(pGroup);
}

void CSpacesPortImpl::ForgetPending(CPolyGroup* pGroup) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->ITSRemoveFurn(pGroup);
}

void CSpacesPortImpl::ResendThing(CSpaceRecord* pSpace, CPolyGroup* pThing) {
    CSpaceMan* pMan = TheSpaceMan();
    CThing* pLive = AsThing(pThing);
    if (!pMan || !pLive) return;
    CSpaceManBusy busy(*pMan);
    if (::IsValidSpace(pSpace)) pSpace->RefreshThing(pLive);
}

CPolyGroup* CSpacesPortImpl::FindThing(const std::string& strName) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::FindThing(strName);
    return pMan->FindThing(CurrentSpaceRecord(), strName);
}

// The host path of the file found in the current space's folder.
std::string CSpacesPortImpl::FindFolderFile(const std::string& strName) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::FindFolderFile(strName);
    CSpaceManBusy busy(*pMan);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (!pSpace) return {};
    std::optional<CThingFindData> find = pSpace->FindFolderFile(strName);
    // The name must pass the plain-name test before it is joined to the folder: with
    // std::filesystem an absolute right-hand path replaces the left side altogether, and the
    // result would then lie elsewhere.
    if (!find || !IsPlainFileName(find->m_strName)) return {};
    return (platform::HostPath(pSpace->Name()) / find->m_strName).string();
}

// A thing the owner carried was parked when it left the space: it comes back from there. A
// thing that some space still holds is left where it is.
void CSpacesPortImpl::AddThingToSpace(CPolyGroup* pThing) {
    CSpaceMan* pMan = TheSpaceMan();
    CThing* pLive = AsThing(pThing);
    if (!pMan || !pLive) return;
    CSpaceManBusy busy(*pMan);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    // Leaves before the thing is taken out of the parked ones, so with no space on screen it stays
    // parked and can still be added later.
    if (!pSpace) return;
    std::unique_ptr<CThing> pOwned = TakeParkedThing(pLive);
    if (!pOwned) {
        // Things sit in their spaces as unique_ptr. Wrapping one that a slot already holds would
        // give it two owners, and it would be deleted twice.
        if (InSomeSpace(*pMan, pLive)) return;
        // Neither parked nor in a space: from here on the raw pointer is owned, and the next call
        // moves that ownership on. The caller must not delete the thing afterwards.
        pOwned.reset(pLive);
    }
    pMan->AddThing(pSpace, std::move(pOwned));
}

void CSpacesPortImpl::RemoveThing(CPolyGroup* pThing) {
    CSpaceMan* pMan = TheSpaceMan();
    CThing* pLive = AsThing(pThing);
    if (!pMan || !pLive) return;
    pMan->RemoveThing(CurrentSpaceRecord(), pLive);
}

CPolyGroup* CSpacesPortImpl::FindGroupOrThing(int32_t nKind, const std::string& strName) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::FindGroupOrThing(nKind, strName);
    return pMan->FindGroupOrThing(nKind, strName);
}

void CSpacesPortImpl::RemoveRemoteThing(int32_t nId, bool bFree) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->RemoveRemoteThing(nId, bFree);
}

void CSpacesPortImpl::RemoveAllRemoteThing(bool bFree) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->RemoveAllRemoteThing(bFree);
}

CPolyGroup* CSpacesPortImpl::FindThingById(int32_t nId) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return CNullSpacesPort::FindThingById(nId);
    CSpaceManBusy busy(*pMan);
    CSpaceRecord* pRemote = pMan->RemoteSpace();
    // Ids are looked up in the remote space alone, so a thing of one's own space is not found here
    // and null is the normal answer when nothing is being visited.
    return pRemote ? pRemote->FindThingById(nId) : nullptr;
}

void CSpacesPortImpl::MoveThing(CPolyGroup* pThing, int32_t nType, const CVector& point,
                                CPolyGroup* pObject, int32_t nSection, int32_t nExtra) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return;
    CSpaceManBusy busy(*pMan);
    // The thing is checked after the busy scope opens, so that the answer still holds when it is
    // moved.
    if (CThing* pLive = AsThing(pThing)) pLive->MoveTo(nType, point, pObject, nSection, nExtra);
}

std::filesystem::path CSpacesPortImpl::SpaceFolder() {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return {};
    CSpaceManBusy busy(*pMan);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    const std::string strName = pSpace ? pSpace->Name() : std::string();
    // No manager, no current space and a space without a name all come out as an empty path, so a
    // caller needs a single test.
    return strName.empty() ? std::filesystem::path() : platform::HostPath(strName);
}

std::string CSpacesPortImpl::CurrentSpaceGuid() {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return {};
    CSpaceManBusy busy(*pMan);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    return pSpace ? platform::GuidToText(pSpace->m_guid) : std::string();
}

std::optional<std::vector<CUIActor>> CSpacesPortImpl::SpaceActors(bool bVisitors, bool bServants) {
    // No value means that there is no current space; an empty list means that there is one but no
    // actor was found or asked for. Puppets come first in slot order, then servants.
    if (!CurrentSpaceRecord()) return std::nullopt;
    std::vector<CUIActor> actors;
    if (bVisitors) {
        for (int32_t n = 0; n < PuppetTableSize(); ++n) {
            const PuppetEntry* pEntry = PuppetEntryAt(n);
            if (pEntry && pEntry->actor)
                actors.push_back({pEntry->actor->GetName(), pEntry->actor});
        }
    }
    if (bServants) {
        for (int32_t n = 0; n < kServantSlots; ++n) {
            if (std::shared_ptr<CActor> pServant = ServantSlotShared(n))
                actors.push_back({pServant->GetName(), std::move(pServant)});
        }
    }
    return actors;
}

// The file must lie in the current space's own folder: a thing is a file of its space.
CPolyGroup* CSpacesPortImpl::AddThingFromFile(const std::string& strPath) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return nullptr;
    CSpaceManBusy busy(*pMan);
    CSpaceRecord* pSpace = CurrentSpaceRecord();
    if (!pSpace || pSpace->Name().empty()) return nullptr;
    const std::filesystem::path path(strPath);
    std::error_code error;
    // Compares the folders on disk, not their spelling, so two different paths to the same folder
    // match. With the error_code form a missing folder gives false instead of an exception. A bare
    // "a.txt" has an empty parent path and is refused too.
    if (!std::filesystem::equivalent(path.parent_path(), platform::HostPath(pSpace->Name()), error))
        return nullptr;
    // Only the file name goes in, since the folder was just shown to be the space's own.
    return pSpace->AddFileThing(path.filename().string(), "");
}

void CSpacesPortImpl::DropThing(CPolyGroup* pThing, const CGridPoint* pWindowPoint) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return;
    CThing* pLive = AsThing(pThing);
    if (!pLive) return;
    // A null point is a valid request: the thing is then dropped into the room without a given
    // position.
    if (pWindowPoint)
        pLive->DragToScreenPoint(*pWindowPoint);
    else
        pLive->DropIntoRoom(nullptr);
}

void CSpacesPortImpl::AddPaint(CSpaceRecord* pSpace, int32_t nMode, const CSpaceItem& item,
                               bool bApply) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return;
    CSpaceManBusy busy(*pMan);
    if (::IsValidSpace(pSpace))
        pSpace->AddPaint(nMode != 0, std::make_unique<CSpacePaint>(item), bApply);
}

// -1 is the space on screen: the remote one while visiting.
void CSpacesPortImpl::KillAllPaints(int32_t nSpace) {
    CSpaceMan* pMan = TheSpaceMan();
    if (!pMan) return;
    pMan->KillAllPaints(nSpace == -1 ? CurrentSpaceRecord() : SpaceOfHandle(nSpace));
}

void CSpacesPortImpl::IncarnateThiPa(CSpaceRecord* pSpace) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->IncarnateThiPa(pSpace);
}

void CSpacesPortImpl::IncarnatePRGroup(CSpaceRecord* pSpace) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->IncarnatePRGroup(pSpace);
}

void CSpacesPortImpl::IncarnateFurn(CSpaceRecord* pSpace) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->IncarnateFurn(pSpace);
}

void CSpacesPortImpl::DisIncarnate() {
    // Unlike the three calls above it takes no space from the caller and works on the one on
    // screen.
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->DisIncarnate(CurrentSpaceRecord());
}

// ---- opening, closing and saving spaces ----

CSpaceRecord* CSpacesPortImpl::OpenSpace(uint32_t nPathAtom, int nMode) {
    CSpaceMan* pMan = TheSpaceMan();
    // Any nMode other than 0 becomes true, and the same holds for CloseSpace.
    return pMan ? pMan->OpenSpace(nPathAtom, nMode != 0) : nullptr;
}

void CSpacesPortImpl::CloseSpace(CSpaceRecord* pSpace, int nMode) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->CloseSpace(pSpace, nMode != 0);
}

void CSpacesPortImpl::FS() {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->FS(CurrentSpaceRecord());
}

void CSpacesPortImpl::SaveAllSpaces() {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->FAS();
}

// A peer's furniture is marked by the puppet messages themselves (PeerChangeApplied).
void CSpacesPortImpl::AddFurn(const std::string& strRecord, const CVector& point, bool) {
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->AddFurn(strRecord.c_str(), point);
}

void CSpacesPortImpl::LightingDlg() { WindowsPort()->LightingDlg(); }

void CSpacesPortImpl::SetLighting(const std::array<float, 3>& direction, int32_t nAmbient,
                                  int32_t nDiffuse, int32_t nFlags) {
    // Without a manager the values are dropped, not kept for later.
    if (CSpaceMan* pMan = TheSpaceMan()) pMan->SetLighting(direction, nAmbient, nDiffuse, nFlags);
}

bool CSpacesPortImpl::NoVisitors() { return NoVisitorsFlag(); }

// The value holds only until the next SyncPuppets, which sets the flag again from whether its
// snapshot of the visitor list was empty.
void CSpacesPortImpl::SetNoVisitors(bool bNone) { SetNoVisitorsFlag(bNone); }
