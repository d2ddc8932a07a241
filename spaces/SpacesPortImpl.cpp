#include "spaces/SpacesPortImpl.h"

#include "actors/model/PartLook.h"
#include "platform/files/Path.h"
#include "rooms/Room.h"
#include "scene/SpriteSet.h"
#include "spaces/Agency.h"
#include "spaces/Inventory.h"
#include "spaces/ShowcaseFolders.h"
#include "spaces/Showcases.h"
#include "spaces/Thing.h"
#include "spaces/User.h"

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
    return ::ShowcaseFolder(bRoot, nType);
}

std::shared_ptr<void> CSpacesPortImpl::OpenShowcase(const std::string& strName, bool bRoot,
                                                    int32_t nType,
                                                    const std::optional<std::string>& sub) {
    return ::OpenShowcase(strName, bRoot, nType, sub);
}

void CSpacesPortImpl::FindShowcaseByPath(const std::string& strPath, int32_t nType) {
    RefreshShowcaseItem(strPath, nType);
}

void CSpacesPortImpl::ShowShowcases(bool bShow) { ShowAllShowcases(!bShow); }

std::string CSpacesPortImpl::ItemFolder() {
    {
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
    int32_t nSecond = -1;
    int32_t nFirst = pAgency->ReadSurfaceHeader(strName, nSecond);
    if (nFirst < 0 || nSecond < 0) return false;
    nFaces = nFirst;
    nVertices = nSecond;
    return true;
}

int32_t CSpacesPortImpl::LoadSprite(const std::string& strName) {
    CAgency* pAgency = TheAgency();
    std::shared_ptr<CSpriteSet> pSet = pAgency ? pAgency->LoadSprite(strName) : nullptr;
    return pSet ? RegisterSpriteSet(std::move(pSet)) : -1;
}

void CSpacesPortImpl::ReleaseSprite(int32_t nSet) {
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
    if (!pAgency || !pAgency->FindItemFile(strPath, strName, nKind)) return {};
    return strPath;
}

std::filesystem::path CSpacesPortImpl::PicturePath(const std::string& strName, bool bJpeg, bool) {
    return FindItemPath(strName, bJpeg ? kAgencyJPG : kAgencyBMP);
}

bool CSpacesPortImpl::FindItemFile(const char* pszName, int nItemType, std::string& strPath) {
    CAgency* pAgency = TheAgency();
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
    if (CAgency* pAgency = TheAgency()) pAgency->ListAllOutfits(templates, outfits, bSkipSystem);
}

// The preview path's buffer holds 259 characters and the NUL.
bool CSpacesPortImpl::ReadOutfitTexts(const std::string& strTemplate,
                                      const std::string& strOutfit, std::string& strText1) {
    CAgency* pAgency = TheAgency();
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
    return ::ActivateUser(dwFlags, strName, strHouse, dwAddress, strLanguage, dwAddress2,
                          ticket ? ticket->c_str() : nullptr);
}
