#pragma once

// The agency: the client's store of content items. Every item is a file whose folder follows
// from its type (ItemTypes.inc) and a location mode: the user's folder, the CD art folder, or a
// letter folder of system textures. Paths are written the Windows way and matched on the host
// without regard to case. One program-wide object, made by AgencyCreate at start-up.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/image/Dib.h"
#include "platform/files/File.h"
#include "spaces/ItemTypes.h"

class CRoom;
class CSpriteSet;
class CTriMesh;
struct CRoomFileLists;
struct PartLook;
namespace platform {
struct GUID;
}

// Settings the agency reads.
inline constexpr char kAgencySection[] = "Directories";
inline constexpr char kAgencyValue[] = "Agency";
// What the start-up stores when "Agency" is empty: relative, so it lies in the base folder.
inline constexpr char kAgencyDefaultFolder[] = "VELTO.ART\\";
// Longest base folder the type folders leave room for (length + 128 must stay within 260).
inline constexpr size_t kAgencyMaxBase = 132;
inline constexpr size_t kSpriteNameMax = 64;
// Lines of a space record that the paints scan reads.
inline constexpr size_t kPaintLineMax = 32000;

// The letter folder of a system name: the signed 8-bit characters up to the first "." summed,
// the signed remainder by 26 added to "A", then "\". Stored items rely on the formula, so a
// negative sum gives a folder below "A".
std::string AgencyLetterFolder(std::string_view strName);
// Names beginning with two underscores; system items are such textures (types 1 and 10).
bool IsSystemName(std::string_view strName);
bool IsSystemItemName(std::string_view strName, int32_t nType);
// Item names reach the agency from peers and space records: one that could name another folder
// (".", "..", a separator, ":" or a control character) or is empty is no item name.
bool IsAgencyItemName(std::string_view strName);
// The paint picture a space record's line names: the field after the first "\" up to the next
// one or the end of the line; empty for a line that does not begin with "P" or names nothing
// that IsAgencyItemName accepts.
std::string PaintNameOfLine(std::string_view strLine);
// The paint names of a space record's text, line by line (lines cut at kPaintLineMax).
void ScanPaintRecord(std::string_view strText, std::vector<std::string>& names);

class CAgency {
public:
    // Reads the CD drive and runs SetBase. An unusable base folder ends the program.
    CAgency();
    ~CAgency();
    CAgency(const CAgency&) = delete;
    CAgency& operator=(const CAgency&) = delete;

    // Reads the base folder setting and makes the type, letter, user-space and paints folders.
    void SetBase();

    const std::string& BaseFolder() const { return m_strBase; }
    const std::string& TypeFolder(int32_t nType) const { return m_astrTypeFolder[size_t(nType)]; }
    const std::string& PaintsFolder() const { return m_strPaints; }
    int32_t CDDrive() const { return m_nCDDrive; }
    bool RoomFound() const { return m_bRoomFound; }

    // ---- paths ----
    std::string GetItemFolder(int32_t nMode, int32_t nType, std::string_view strName = {}) const;
    // Folder + name + extension (none for type 10); empty for a name IsAgencyItemName refuses.
    std::string MakeItemPath(int32_t nMode, std::string_view strName, int32_t nType) const;
    static std::string MakeOutfitName(std::string_view strTemplate, std::string_view strOutfit);
    static std::string MakeGraphDescName(std::string_view strOwner, std::string_view strPart);
    // The type whose extension the name ends in (no case); -1 for none.
    static int32_t TypeFromExtension(std::string_view strFileName);

    // ---- generic operations ----
    // The host path of the first place that holds the item: the user's folder, the paints
    // folder (type 10), the CD art folder, the letter folder (system items).
    bool FindItemFile(std::string& strPath, std::string_view strName, int32_t nType) const;
    bool ItemExists(std::string_view strName, int32_t nType) const;
    std::unique_ptr<platform::File> OpenItem(std::string_view strName, int32_t nType) const;
    // Created or emptied at the item path of the mode, its folder made when missing; null after
    // the file problem was reported.
    std::unique_ptr<platform::File> CreateItem(int32_t nMode, std::string_view strName,
                                               int32_t nType) const;
    bool DeleteItem(std::string_view strName, int32_t nType, bool bQuiet) const;
    // The base names of the user's folder of the type, in name order without regard to case.
    int32_t ListItems(int32_t nType, std::vector<std::string>& names, bool bSkipSystem) const;

    // ---- surfaces ----
    int32_t ListSurfaces(std::vector<std::string>& names) const;
    bool SurfaceExists(std::string_view strName) const;
    // The first int32 of the item, the second in nSecond; -1 and -1 when it is missing.
    int32_t ReadSurfaceHeader(std::string_view strName, int32_t& nSecond) const;
    std::shared_ptr<CTriMesh> LoadSurface(std::string_view strName) const;
    bool StoreSurface(std::string_view strName, CTriMesh& surface) const;
    bool DeleteSurface(std::string_view strName) const;

    // ---- sprites (the cache is used only while no renderer plug-in is bound) ----
    int32_t ListSprites(std::vector<std::string>& names) const;
    std::shared_ptr<CSpriteSet> LoadSprite(std::string_view strName);
    // Writes the set as the item; a cached set of that name that is another set is dropped, so
    // that the next load reads what was stored.
    bool StoreSprite(std::string_view strName, const CSpriteSet& set);
    void UncacheSprite(const CSpriteSet* pSet);
    bool DeleteSprite(std::string_view strName);
    size_t CachedSpriteCount() const;

    // ---- textures ----
    // True with nType 1 or 10 when such an item exists; otherwise false with the type the name
    // suggests (10 for ".JPG" names).
    bool GetTextureType(std::string_view strName, int32_t& nType) const;
    DIBHandle LoadTextureDib(std::string_view strName) const;
    bool StoreTextureDib(std::string_view strName, const DIBHandle& hDIB) const;
    // A bitmap file of 8, 16 or 24 bits per pixel from a locked picture's header and rows.
    bool WriteTexture(std::string_view strName, const uint8_t* pHeader, const uint8_t* pBits) const;
    bool RemoveItem(std::string_view strName, bool bQuiet) const;
    static int ImportPicture(std::string_view, std::string_view) { return 0; }
    // The path of a texture: BMP names get one whether the file exists or not; ".JPG" names
    // only when it does.
    bool FindTexturePath(std::string_view strName, std::string& strPath) const;

    // ---- graphics descriptors ----
    bool LoadGraphDesc(std::string_view strOwner, std::string_view strPart, PartLook& look) const;
    bool StoreGraphDesc(std::string_view strOwner, std::string_view strPart,
                        const PartLook& look) const;
    bool DeleteGraphDesc(std::string_view strOwner, std::string_view strPart) const;
    bool CopyGraphDescs(std::string_view strTemplate, std::string_view strNewOwner) const;

    // ---- outfits ----
    int32_t ListTemplateOutfits(std::string_view strTemplate, std::vector<std::string>& outfits,
                                bool bSkipSystem) const;
    int32_t ListAllOutfits(std::vector<std::string>& templates, std::vector<std::string>& outfits,
                           bool bSkipSystem) const;
    // The two texts after the looks; a length not below its size answers false.
    bool ReadOutfitTexts(std::string_view strTemplate, std::string_view strOutfit,
                         std::string& strText1, size_t nSize1, std::string* pText2,
                         size_t nSize2) const;
    bool OutfitExists(std::string_view strTemplate, std::string_view strOutfit) const;
    bool ReadOutfitParts(std::string_view strTemplate, std::string_view strOutfit,
                         std::vector<PartLook>& looks, size_t nCount) const;
    std::unique_ptr<platform::File> OpenOutfit(std::string_view strTemplate,
                                               std::string_view strOutfit) const;
    bool WriteOutfit(std::string_view strTemplate, std::string_view strOutfit,
                     const std::vector<PartLook>& looks, std::string_view strText1,
                     std::string_view strText2) const;

    // ---- rooms ----
    bool RoomExists(std::string_view strName) const;
    int32_t ListRooms(std::vector<std::string>& names) const;
    // 0 missing (the room-found flag cleared), else CRoom::Read's answer. *pbFound tells this
    // call's caller what the shared flag may no longer hold when threads load rooms at once.
    int LoadRoom(std::string_view strName, CRoom& room, bool* pbFound = nullptr);
    int ReadRoomHeader(std::string_view strName, uint32_t& atomInit, uint32_t& atomExit);
    bool StoreRoom(std::string_view strName, CRoom& room, const CRoomFileLists& lists) const;
    bool DeleteRoom(std::string_view strName) const;

    // ---- space records ----
    bool SpaceRecordExistsByGUID(const platform::GUID& guid) const;
    bool SpaceRecordExists(std::string_view strSpace) const;
    // SpaceRecordExists of the space whose folder is the atom's text.
    bool HasSpaceRecord(uint32_t nNameAtom) const;
    std::string GetSpaceRecordPath(std::string_view strSpace) const;
    bool DeleteSpaceRecord(std::string_view strSpace) const;

    // ---- paints ----
    // The names of the paints folder's pictures; an empty folder is filled first.
    std::vector<std::string> ListPaints() const;
    void FillPaints() const;

private:
    // The host folder of a mode's folder, the type folders resolved once.
    std::filesystem::path HostFolder(int32_t nMode, int32_t nType, std::string_view strName) const;
    bool FindIn(const std::filesystem::path& folder, std::string_view strFile,
                std::string& strPath) const;
    void CopyPaint(std::string_view strName) const;
    void DropCachedSprite(std::string_view strName, const CSpriteSet* pKeep);

    std::string m_strBase;
    std::array<std::string, size_t(kAgencyTypeCount)> m_astrTypeFolder;
    std::array<std::filesystem::path, size_t(kAgencyTypeCount)> m_hostTypeFolder;
    // Sprite sets by name; the lock is held only around the map.
    mutable std::mutex m_spriteMutex;
    std::map<std::string, std::shared_ptr<CSpriteSet>> m_sprites;
    std::string m_strPaints;
    std::filesystem::path m_hostPaints;
    // Host paths found, by folder and the name asked.
    mutable std::mutex m_foundMutex;
    mutable std::unordered_map<std::string, std::string> m_found;
    std::atomic<bool> m_bRoomFound = false;
    int32_t m_nCDDrive = -1;
};

// The program-wide agency: made and dropped by the start-up; null outside.
CAgency* TheAgency();
void AgencyCreate();
void AgencyDelete();
