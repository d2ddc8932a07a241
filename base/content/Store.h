#pragma once

// The store container: the program's single-file archive of content packages (actors, outfits,
// furniture, rooms, things ...). A 60-byte header, a zlib-compressed directory of named entries,
// then the entries' stored bytes, each raw or zlib-compressed and labelled by a 64-byte
// information field (the MD5 digest of the content as GUID text). Containers come from peers
// and the shop, so the reader trusts none of their numbers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/files/ByteStream.h"
#include "base/image/Dib.h"
#include "base/shell/ShellWeb.h"
#include "base/files/StreamCopy.h"

namespace platform {
class File;
}

// The typed readers hand these to the geometry, the actor model, the agency and the resource
// cache through their ports.
class CTriMesh;
class CAssembly;
class SubPartMesh;

// A component bitmap as its loader gives it: a 16-bit picture and its mask, the DIB block of a
// 4-bit bitmap (empty when the file has no masks).
struct CComponentImage {
    DIBHandle hPicture;
    std::vector<uint8_t> mask;
};

// Resource types of the cache.
inline constexpr int kResourceSurface = 2;
inline constexpr int kResourcePicture = 10;
inline constexpr int kResourceComponent = 14;

inline constexpr int32_t E_NOTIMPL = int32_t(0x80004001u);

enum StoreKind : int {
    kStoreGeneral = 0,
    kStoreActor = 1,
    kStoreOutfit = 2,
    kStoreFurniture = 3,
    kStoreGadget = 4,
    kStoreDoor = 5,
    kStoreRoom = 6,
    kStoreBuilding = 7,
    kStoreThing = 8,
};
inline constexpr int kStoreKindCount = 9;

// Entry flags.
inline constexpr uint32_t kStoreCompressed = 0x1;
inline constexpr uint32_t kStoreUnsupported = 0x2;
inline constexpr uint32_t kStoreDeleteSource = 0x10000;
inline constexpr uint32_t kStoreOwnInfo = 0x20000;

inline constexpr uint32_t kStoreHeaderSize = 60;
inline constexpr uint32_t kStoreVersion = 0x10000;
inline constexpr size_t kStoreMagicSize = 12;
inline constexpr size_t kStoreInfoSize = 64;
inline constexpr int32_t kStoreMaxName = 32000;
// The fixed part of a directory entry: offset, flags, size, stored size, information field and
// the name length.
inline constexpr size_t kStoreEntryFixedSize = 16 + kStoreInfoSize + 4;
// Directories and extracted entries larger than this are refused before anything is allocated.
inline constexpr uint32_t kStoreMaxBytes = 64'000'000;
// The package's own records ("*OUTFIT", "*ASM", "*TB*" ...) are at most this long.
inline constexpr uint32_t kStoreMaxRecord = 1'000'000;
inline constexpr uint32_t kStoreWorkBufferSize = 64000;
inline constexpr size_t kOutfitRecordSize = 652;

inline constexpr const char* kStoreThumbnailName = "*TB*";
inline constexpr const char* kStoreOutfitName = "*OUTFIT";
inline constexpr const char* kStoreOutfit2Name = "*OUTFIT2";
inline constexpr const char* kStoreAssemblyName = "*ASM";

// The twelve magic characters of a kind; a kind outside 0..8 gives kind 0's.
const char* StoreMagic(int nKind);

using StoreInfoField = std::array<char, kStoreInfoSize>;

// One directory entry.
struct StoreEntry {
    std::string strName;
    StoreInfoField info{};  // NUL-terminated; byte 63 is always NUL
    uint32_t nFlags = 0;
    uint32_t nOffset = 0;  // from the start of the data area
    uint32_t nSize = 0;    // after decompression
    uint32_t nStoredSize = 0;

    const char* InfoText() const { return info.data(); }
};

class CStore;

class CStoreCreator {
public:
    CStoreCreator(const char* pszTarget, int nKind);
    ~CStoreCreator();
    CStoreCreator(const CStoreCreator&) = delete;
    CStoreCreator& operator=(const CStoreCreator&) = delete;

    // The bytes are copied. 0 (also when the name is pending already: nothing changes),
    // E_NOTIMPL for kStoreUnsupported, E_FAIL after an exception.
    int32_t AddBuffer(const void* pData, uint32_t nLength, const char* pszName, uint32_t nFlags);
    // The file is read at the commit. With kStoreOwnInfo pszInfoIn is the information field to
    // write. pInfoOut receives the field the entry will carry (a pending entry's for a pending
    // name). E_ACCESSDENIED when the source cannot be read.
    int32_t AddFile(const char* pszPath, const char* pszName, uint32_t nFlags,
                    const char* pszInfoIn, StoreInfoField* pInfoOut);
    // pHeader: a 40-byte information header of 16 or 32 bits, followed in pRows by its rows.
    int32_t AddThumbnail(const uint8_t* pHeader, const uint8_t* pRows);
    // The source's stored bytes and information field are copied at the commit; the source
    // must stay open until then. E_ACCESSDENIED when the name is not in it.
    int32_t AddFromStore(CStore& source, const char* pszName);

    // Writes the container beside the target and puts it in the target's place only when it is
    // complete. 0, E_ACCESSDENIED when the target's folder or a temporary file cannot be
    // written, E_FAIL when an entry cannot be read or compressed.
    int32_t Commit();

    size_t PendingCount() const { return m_entries.size(); }

private:
    struct Entry;
    Entry* FindPending(const char* pszName);
    int32_t WriteEntries(platform::File& data, CByteWriter& dir, uint32_t& nCount);
    // A new working file of the commit beside the target; empty when none could be made.
    std::filesystem::path WriterFile() const;

    static constexpr const char* kWriterSuffix = ".part";

    std::string m_strTarget;
    int m_nKind;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::vector<uint8_t> m_packBuffer;  // grows across entries
    std::filesystem::path m_writerFolder;  // of the commit under way
    std::string m_strWriterPrefix;
};

class CStore {
public:
    CStore();
    ~CStore();
    CStore(const CStore&) = delete;
    CStore& operator=(const CStore&) = delete;

    // 0, E_ACCESSDENIED when the file cannot be opened, E_FAIL for anything that is not a sound
    // container (the reader is then closed and empty).
    int32_t Open(const char* pszPath);
    int32_t Close();
    bool IsOpen() const;

    int Kind() const { return m_nKind; }
    const std::string& Path() const { return m_strPath; }
    const std::vector<StoreEntry>& Entries() const { return m_entries; }
    // Names compare with case; a later entry of the same name or field hides an earlier one.
    const StoreEntry* Find(const char* pszName) const;
    const StoreEntry* FindByInfo(const char* pszInfo) const;

    // Decompressed bytes: nLength must not exceed the entry's size; the count delivered, 0 on
    // any failure.
    uint32_t Read(const StoreEntry* pEntry, void* pBuf, uint32_t nLength);
    // Stored bytes, at most the stored size.
    uint32_t ReadRaw(const StoreEntry* pEntry, void* pBuf, uint32_t nLength);
    // Whether the entry's sizes may be believed before a buffer of that size is taken: both at
    // most kStoreMaxBytes, the stored bytes inside the file, and a plain entry no larger than
    // its stored bytes.
    bool EntrySizesHold(const StoreEntry* pEntry) const;

    int32_t SaveToFile(const char* pszName, const char* pszTarget);
    int32_t SaveToTempFile(const StoreEntry* pEntry, const char* pszTarget);
    // A new temporary file holding the entry; its path in strPath.
    int32_t SaveEntryTemp(const StoreEntry* pEntry, std::string& strPath);
    int32_t SaveArchiveToTempFile(platform::File& file, const StoreEntry* pEntry);
    int CreateResourceCopy();

    // Copies nExpected records of kOutfitRecordSize bytes into records.
    bool ReadOutfit(std::span<uint8_t> records, int nExpected);
    bool ReadOutfit2(std::span<SubPartMesh* const> outfits, int nExpected);
    bool ReadAssembly(CAssembly& assembly);
    // 0 with a 16- or 32-bit picture, E_ACCESSDENIED without a thumbnail, E_FAIL.
    int32_t ReadThumbnail(DIBHandle& hDIB, int32_t& nWidth, int32_t& nHeight);
    std::shared_ptr<CTriMesh> ReadSurfaces(const char* pszName);
    // The path of a file holding the picture (pszOut, nSize bytes), or null; *pbMustDelete is
    // set when it is a temporary file the caller deletes.
    char* SavePictureBMP(const char* pszName, char* pszOut, size_t nSize, int* pbMustDelete);
    int ReadPictureDIB(const char* pszName, DIBHandle& hDIB, uint8_t** ppHeader,
                       uint8_t** ppBits);
    bool ReadComponentImage(const char* pszName, CComponentImage& image);

    void SetAgencyFallback(bool bOn) { m_bAgencyFallback = bOn; }
    bool AgencyFallback() const { return m_bAgencyFallback; }

private:
    bool ReadStored(const StoreEntry& entry, uint8_t* pBuf, uint32_t nLength);
    bool StoredFits(const StoreEntry& entry, uint64_t nLength) const;
    // The whole entry of 1 to nMax bytes in the work buffer or in owned; null on failure.
    const uint8_t* ReadWhole(const StoreEntry* pEntry, uint32_t nMax,
                             std::vector<uint8_t>& owned);
    int32_t WriteEntry(const StoreEntry* pEntry, platform::File& file, const char* pszTarget);
    bool ExtractTemp(const StoreEntry* pEntry, std::string& strPath);
    void Fail();

    int m_nKind = -1;
    std::unique_ptr<platform::File> m_pFile;
    std::string m_strPath;
    uint64_t m_nDataStart = 0;
    uint64_t m_nDataLength = 0;
    bool m_bAgencyFallback = true;
    std::vector<uint8_t> m_workBuffer;
    std::vector<StoreEntry> m_entries;
    std::map<std::string, size_t> m_byName;
    std::map<std::string, size_t> m_byInfo;
};

namespace ms {
// The entry's size after decompression; 0 for none.
uint32_t GetEntrySize(const StoreEntry* pEntry);
// The entry's stored (possibly compressed) size; 0 for none.
uint32_t GetEntryStoredSize(const StoreEntry* pEntry);
}  // namespace ms
