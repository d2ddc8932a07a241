/*
 * Writes and reads a container file: a fixed header, a zlib-packed directory, then the entries'
 * stored bytes back to back. The writer's Add calls queue entries, and Commit does the real work:
 * it gathers the data in one working file, builds the container in a second and renames that over
 * the target. The reader's Open checks and indexes the directory. Lookups then give pointers into
 * its entry list, which the reading calls take and which hold only until the next Open or Close.
 * Meshes, outfit parts and component images are handed to other subsystems through ports.
 */
#include "base/content/Store.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "base/files/ByteStream.h"
#include "base/image/DibTools.h"
#include "base/image/Jpeg.h"
#include "base/errors/LogFile.h"
#include "base/crypt/MD5.h"
#include "base/files/FileTools.h"
#include "base/content/SharedBuffers.h"
#include "base/files/ZipFile.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/GeometryPort.h"
#include "base/ports/ScenePort.h"
#include "base/ports/SpacesPort.h"
#include "platform/files/File.h"
#include "platform/files/ScratchFolder.h"
#include "platform/files/TempFile.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace {

// The position in this table is the kind number that the writer takes and Open stores in m_nKind,
// so a new order would change the kind of existing containers. Each text has 12 characters, which
// fixes where the header fields behind it lie.
constexpr const char* kMagics[kStoreKindCount] = {
    "VELTO_STORE1", "VELTO_ACTOR1", "VELTO_OUTFT1", "VELTO_FURNR1", "VELTO_GADGT1",
    "VELTO_DOOR_1", "VELTO_ROOM_1", "VELTO_BLDNG1", "VELTO_THING1",
};
constexpr size_t kCopyBlock = 65536;
constexpr int kZipLevel = 6;

// Open reads these numbers back with dib::Get32, so the two must agree on the byte order.
void PutU32(CByteWriter& out, uint32_t v) {
    uint8_t bytes[4];
    dib::Put32(bytes, v);
    out.Write(bytes, 4);
}

// Lets PutU32 and other users of a byte writer write straight to a file. The file is borrowed and
// must outlive the writer.
class CFileWriter : public CByteWriter {
public:
    explicit CFileWriter(platform::File& file) : m_file(file) {}
    void Write(const void* pData, size_t nCount) override { m_file.Write(pData, nCount); }

private:
    platform::File& m_file;
};

std::string HostString(const char* pszPath) { return HostPathOf(pszPath).string(); }

// The MD5 digest read as a GUID, as the information field carries it.
StoreInfoField InfoOfGuid(const platform::GUID& guid) {
    StoreInfoField info{};
    GUIDToString2(guid, info.data());
    return info;
}
StoreInfoField InfoOfDigest(const uint8_t* pDigest) {
    return InfoOfGuid(platform::GUID::FromBytes(std::span<const uint8_t, 16>(pDigest, 16)));
}

// Removes a file when it goes out of scope, unless kept.
class CFileRemover {
public:
    explicit CFileRemover(fs::path path) : m_path(std::move(path)) {}
    ~CFileRemover() {
        // An empty path means there is nothing to remove: either no file could be made or Keep was
        // called.
        if (m_path.empty()) return;
        std::error_code ec;
        fs::remove(m_path, ec);
    }
    CFileRemover(const CFileRemover&) = delete;
    CFileRemover& operator=(const CFileRemover&) = delete;
    void Keep() { m_path.clear(); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// A new temporary file; empty when none could be made. The first of a process first clears
// what killed readers left in the temporary folder.
std::string NewTempFile() {
    static std::once_flag s_cleared;
    std::call_once(s_cleared, [] { RemoveStaleTempFiles(); });
    char szPath[kMaxPath];
    return MakeTempFileName(szPath) ? std::string(szPath) : std::string();
}

// Appends the whole file; the count of bytes copied, nothing when it cannot be read.
std::optional<uint64_t> AppendFile(platform::File& out, const std::string& strHostPath) {
    platform::File in;
    if (!in.Open(strHostPath, platform::File::modeRead | platform::File::shareDenyWrite))
        return std::nullopt;
    std::vector<uint8_t> block(kCopyBlock);
    uint64_t nTotal = 0;
    for (size_t n; (n = in.Read(block.data(), block.size())) > 0; nTotal += n)
        out.Write(block.data(), n);
    return nTotal;
}

// nOut goes in as the room at pOut and comes back as the count of bytes produced, so a caller must
// set it first and compare it afterwards if it needs an exact size. Data that unpacks to more than
// the room given counts as a failure.
bool Inflate(const uint8_t* pIn, size_t nIn, uint8_t* pOut, uLongf& nOut) {
    return uncompress(pOut, &nOut, pIn, uLong(nIn)) == Z_OK;
}

}  // namespace

// An unknown kind gets the text of kind 0, the same fallback the writer's constructor uses.
const char* StoreMagic(int nKind) {
    return kMagics[nKind >= 0 && nKind < kStoreKindCount ? nKind : 0];
}

// --- writer ---------------------------------------------------------------------------------

struct CStoreCreator::Entry {
    std::string strName;
    // An entry has one origin, tested in this order: the bytes in data when bMemory is set, the
    // container pSource when that is not null, otherwise the file at strPath. The source container
    // is not owned and must stay alive and open until Commit has copied from it.
    CStore* pSource = nullptr;
    std::string strPath;
    std::vector<uint8_t> data;
    bool bMemory = false;
    // Skips the digest at Commit, so the thumbnail's information field says nothing about its
    // contents.
    bool bThumbnail = false;
    uint32_t nFlags = 0;
    StoreInfoField info{};
};

// Only notes the target; nothing is created on disk before Commit.
CStoreCreator::CStoreCreator(const char* pszTarget, int nKind)
    : m_strTarget(pszTarget ? pszTarget : ""),
      m_nKind(nKind >= 0 && nKind < kStoreKindCount ? nKind : 0) {}

// Files handed over for deletion after the commit are the writer's: without a commit (a failed
// or abandoned write) they go with it, so temporary copies are not left behind.
CStoreCreator::~CStoreCreator() {
    std::error_code ec;
    for (const auto& pEntry : m_entries) {
        // A successful Commit clears the delete flag of the sources it removed, so this loop then
        // finds nothing more to do.
        if (pEntry->bMemory || pEntry->pSource || !(pEntry->nFlags & kStoreDeleteSource)) continue;
        fs::remove(HostPathOf(pEntry->strPath.c_str()), ec);
    }
}

// Ignores case. The Add calls use it to let the first entry under a name win: a second one with
// that name is answered with success and its contents are dropped.
CStoreCreator::Entry* CStoreCreator::FindPending(const char* pszName) {
    for (auto& pEntry : m_entries)
        if (platform::AnsiCompareNoCase(pEntry->strName, pszName) == 0) return pEntry.get();
    return nullptr;
}

// Copies the bytes, so the caller may free them at once; the digest and the packing wait for
// Commit. Null data is accepted only with a length of 0, which queues an empty entry.
int32_t CStoreCreator::AddBuffer(const void* pData, uint32_t nLength, const char* pszName,
                                 uint32_t nFlags) {
    if (nFlags & kStoreUnsupported) return E_NOTIMPL;
    try {
        if (!pszName || (!pData && nLength)) throw std::invalid_argument("no data");
        if (FindPending(pszName)) return kResultOk;
        auto pEntry = std::make_unique<Entry>();
        pEntry->strName = pszName;
        const auto* p = static_cast<const uint8_t*>(pData);
        pEntry->data.assign(p, p + nLength);
        pEntry->bMemory = true;
        pEntry->nFlags = nFlags;
        m_entries.push_back(std::move(pEntry));
        return kResultOk;
    } catch (const std::exception&) {
        DebugLogF("C mSC AB %s\n", pszName ? pszName : "");
        return E_FAIL;
    }
}

int32_t CStoreCreator::AddFile(const char* pszPath, const char* pszName, uint32_t nFlags,
                               const char* pszInfoIn, StoreInfoField* pInfoOut) {
    if (nFlags & kStoreUnsupported) return E_NOTIMPL;
    try {
        if (!pszPath || !pszName) throw std::invalid_argument("no name");
        if (Entry* pPending = FindPending(pszName)) {
            if (pInfoOut) *pInfoOut = pPending->info;
            return kResultOk;
        }
        // The open is only a probe, so that an unreadable file is reported here and not first at
        // Commit. Just the path is kept; the contents are read at Commit, and the file must stay
        // in place until then.
        platform::File probe;
        if (!probe.Open(HostString(pszPath), platform::File::modeRead | platform::File::shareDenyWrite))
            return E_ACCESSDENIED;
        probe.Close();
        auto pEntry = std::make_unique<Entry>();
        pEntry->strName = pszName;
        pEntry->strPath = pszPath;
        pEntry->nFlags = nFlags;
        platform::GUID guid;
        // A caller's GUID text is parsed and written out again, so the field has one spelling
        // whatever the input looked like. Text that does not parse falls through to the digest.
        // With neither branch taken the field stays empty and Commit works it out.
        if ((nFlags & kStoreOwnInfo) && StringToGUID(pszInfoIn, guid) == kResultOk) {
            pEntry->info = InfoOfGuid(guid);
        } else if (pInfoOut) {
            // The field the commit will write, for callers that index by it now.
            uint8_t digest[16];
            if (!MD5File(HostString(pszPath).c_str(), digest)) return E_ACCESSDENIED;
            pEntry->info = InfoOfDigest(digest);
        }
        if (pInfoOut) *pInfoOut = pEntry->info;
        m_entries.push_back(std::move(pEntry));
        return kResultOk;
    } catch (const std::exception&) {
        DebugLogF("C mSC AF %s\n", pszName ? pszName : "");
        return E_FAIL;
    }
}

int32_t CStoreCreator::AddThumbnail(const uint8_t* pHeader, const uint8_t* pRows) {
    try {
        if (!pHeader || !pRows) throw std::invalid_argument("no picture");
        CDIBInfoHeader header = CDIBInfoHeader::Read(pHeader);
        if (header.biBitCount != 16 && header.biBitCount != 32) return E_NOTIMPL;
        // Readers take bottom-up rows only.
        if (header.biWidth < 0 || header.biHeight < 0) throw std::length_error("unsound picture");
        // The product is formed in 64 bits, so large dimensions cannot wrap to a small size that
        // would pass the test below.
        uint64_t nRows = DIBRowBytes(header.biWidth, header.biBitCount) * uint64_t(header.biHeight);
        // Header and rows become one entry, and together they must stay within kStoreMaxRecord,
        // the limit ReadThumbnail sets on what it reads.
        if (nRows > kStoreMaxRecord - kDIBHeaderSize) throw std::length_error("too large");
        if (FindPending(kStoreThumbnailName)) return kResultOk;
        auto pEntry = std::make_unique<Entry>();
        pEntry->strName = kStoreThumbnailName;
        pEntry->data.assign(pHeader, pHeader + kDIBHeaderSize);
        pEntry->data.insert(pEntry->data.end(), pRows, pRows + nRows);
        pEntry->bMemory = true;
        pEntry->bThumbnail = true;
        pEntry->nFlags = kStoreCompressed;
        m_entries.push_back(std::move(pEntry));
        return kResultOk;
    } catch (const std::exception&) {
        DebugLogText("C mSC AF TB\n");
        return E_FAIL;
    }
}

// Only the name and a pointer to the source are queued. At Commit the stored bytes are copied as
// they are, so a compressed entry is neither unpacked nor packed again and keeps its flags and
// information field.
int32_t CStoreCreator::AddFromStore(CStore& source, const char* pszName) {
    if (!pszName) return E_ACCESSDENIED;
    const StoreEntry* pSourceEntry = source.Find(pszName);
    if (!pSourceEntry) return E_ACCESSDENIED;
    if (FindPending(pszName)) return kResultOk;
    auto pEntry = std::make_unique<Entry>();
    pEntry->strName = pszName;
    pEntry->pSource = &source;
    pEntry->nFlags = pSourceEntry->nFlags;
    pEntry->info = pSourceEntry->info;
    m_entries.push_back(std::move(pEntry));
    return kResultOk;
}

// Writes each pending entry's stored bytes to data and its directory entry to dir; the first
// entry that cannot be written whole fails the commit, so no entry lacks its stored size.
int32_t CStoreCreator::WriteEntries(platform::File& data, CByteWriter& dir, uint32_t& nCount) {
    // Offsets count from the start of the data area, not of the file, because the size of the
    // packed directory ahead of it is not known yet. Entries storing 100, 50 and 30 bytes get the
    // offsets 0, 100 and 150.
    uint64_t nOffset = 0;
    for (const auto& pEntry : m_entries) {
        const Entry& e = *pEntry;
        uint32_t nFlags = e.nFlags;
        StoreInfoField info{};
        uint64_t nSize = 0;
        uint64_t nStored = 0;
        if (e.bMemory) {
            uint8_t digest[16] = {};
            if (!e.bThumbnail && !MD5Buffer(e.data.data(), e.data.size(), digest)) return E_FAIL;
            info = InfoOfDigest(digest);
            nSize = nStored = e.data.size();
            if (nFlags & kStoreCompressed) {
                // Packing data that does not compress makes it slightly larger, and compress2
                // fails when the output does not fit. The larger of two estimates is used; for
                // 1000 bytes the first gives 1010 + 12 = 1022.
                size_t nRoom = std::max<size_t>(size_t(double(nSize) * 1.01) + 12,
                                                compressBound(uLong(nSize)));
                if (m_packBuffer.size() < nRoom) m_packBuffer.resize(nRoom);
                // The buffer only grows and is reused from entry to entry, so it may be longer
                // than needed. compress2 takes its full length as the room and sets nPacked to the
                // bytes really used; only those are written.
                uLongf nPacked = uLongf(m_packBuffer.size());
                if (compress2(m_packBuffer.data(), &nPacked, e.data.data(), uLong(nSize),
                              kZipLevel) != Z_OK)
                    return E_FAIL;
                nStored = nPacked;
                data.Write(m_packBuffer.data(), nPacked);
            } else {
                data.Write(e.data.data(), e.data.size());
            }
        } else if (e.pSource) {
            // Looked up anew instead of keeping the pointer from AddFromStore: when the source has
            // been closed since, the lookup fails and so does the commit, where a kept pointer
            // would dangle.
            const StoreEntry* pSource = e.pSource->Find(e.strName.c_str());
            std::vector<uint8_t> stored;
            if (pSource) stored.resize(pSource->nStoredSize);
            // ReadRaw answers 0 for a failure but also for an entry without stored bytes.
            // Comparing with the stored size tells them apart: 0 against 0 passes, 0 against 500
            // fails the commit.
            if (!pSource || e.pSource->ReadRaw(pSource, stored.data(), pSource->nStoredSize) !=
                                pSource->nStoredSize) {
                DebugLogText("C msC C\n");
                return E_FAIL;
            }
            nFlags = pSource->nFlags;
            info = pSource->info;
            nSize = pSource->nSize;
            nStored = stored.size();
            data.Write(stored.data(), stored.size());
        } else {
            std::string strSource = HostString(e.strPath.c_str());
            platform::GUID guid;
            // Only an entry with kStoreOwnInfo reuses the field set by AddFile, and only when it
            // holds a GUID text; an empty field has no opening brace. For the others the digest is
            // taken now, even if AddFile already took one for its caller, so that the field
            // follows the file as it is at Commit.
            if ((nFlags & kStoreOwnInfo) && e.info[0] == '{' &&
                StringToGUID(e.info.data(), guid) == kResultOk) {
                info = InfoOfGuid(guid);
            } else {
                uint8_t digest[16];
                if (!MD5File(strSource.c_str(), digest)) return E_FAIL;
                info = InfoOfDigest(digest);
            }
            std::optional<uint64_t> size = platform::PlainFileSize(strSource);
            // The directory holds sizes as 32-bit numbers, so a file of 4 GB or more cannot be
            // described and fails the commit.
            if (!size || *size > UINT32_MAX) return E_FAIL;
            nSize = *size;
            std::optional<uint64_t> copied;
            if (nFlags & kStoreCompressed) {
                // The compressor writes to a path, so the packed form goes through a working file
                // of its own, which is removed at the end of this block, after its bytes were
                // appended to the data.
                CFileRemover packed(WriterFile());
                if (packed.Path().empty()) return E_ACCESSDENIED;
                CZipFile zip;
                if (zip.Compress(strSource.c_str(), packed.Path().c_str(), kZipLevel))
                    copied = AppendFile(data, packed.Path().string());
                // The count is missing both when packing failed and when the packed file could not
                // be read back.
                if (!copied) {
                    DebugLogText("C msc Cr C\n");
                    return E_FAIL;
                }
            } else {
                copied = AppendFile(data, strSource);
                // A file that changed since its size was taken would misplace every later entry.
                if (!copied || *copied != nSize) return E_FAIL;
            }
            nStored = *copied;
        }
        // The offset is tested before this entry's bytes are added to it. The last entry may
        // therefore end beyond 4 GB, but none may start there, as its offset would not fit in 32
        // bits.
        if (nStored > UINT32_MAX || nOffset > UINT32_MAX) return E_FAIL;
        info[kStoreInfoSize - 1] = '\0';
        // The layout of a directory entry: offset, flags, size and stored size at 0, 4, 8 and 12,
        // the information field at 16, then the name's length and the name without a terminator.
        // Open reads exactly these positions, so a change here needs the same change there.
        PutU32(dir, uint32_t(nOffset));
        PutU32(dir, nFlags);
        PutU32(dir, uint32_t(nSize));
        PutU32(dir, uint32_t(nStored));
        dir.Write(info.data(), info.size());
        PutU32(dir, uint32_t(e.strName.size()));
        dir.Write(e.strName.data(), e.strName.size());
        nOffset += nStored;
        ++nCount;
    }
    return kResultOk;
}

// Uses the folder and prefix that Commit sets, so it must not be called before Commit has done so.
// The path is empty when no file could be made.
fs::path CStoreCreator::WriterFile() const {
    return platform::CreateWriterFile(m_writerFolder, m_strWriterPrefix, kWriterSuffix);
}

int32_t CStoreCreator::Commit() {
    fs::path target = HostPathOf(m_strTarget.c_str());
    fs::path folder = target.parent_path();
    // A target without a folder part lies in the current folder. The working files must go to the
    // same place, because a rename cannot replace a file on another file system.
    if (folder.empty()) folder = ".";
    // The container is made beside the target and renamed over it only when whole; its working
    // files lie there too, named with this process's id, so that what a killed writer left is
    // known and removed by the next one.
    m_writerFolder = folder;
    m_strWriterPrefix = "." + target.filename().string() + ".";
    platform::RemoveStaleWriterFiles(folder, m_strWriterPrefix, kWriterSuffix);
    RemoveStaleTempFiles();
    // Both removers stand outside the try block, so on a failure the files opened inside it are
    // destroyed first and their paths removed afterwards.
    CFileRemover partial(WriterFile());
    if (partial.Path().empty()) return E_ACCESSDENIED;
    // In the container the directory stands ahead of the data, yet it needs every stored size,
    // which is known only after packing. The data therefore waits in a file of its own and is
    // appended last.
    CFileRemover dataFile(WriterFile());
    if (dataFile.Path().empty()) return E_ACCESSDENIED;
    try {
        platform::File data;
        if (!data.Open(dataFile.Path().string(), platform::File::modeCreate |
                                                      platform::File::modeReadWrite |
                                                      platform::File::shareExclusive))
            return E_ACCESSDENIED;
        CStringWriter entries;
        uint32_t nCount = 0;
        if (int32_t hr = WriteEntries(data, entries, nCount); hr != kResultOk) return hr;

        // The count comes first in the directory but is known only after the entries were written,
        // hence a second writer that puts the two together.
        CStringWriter dir;
        PutU32(dir, nCount);
        dir.Write(entries.Text().data(), entries.Text().size());
        const std::string& strDir = dir.Text();
        // Open refuses a directory above this same limit, so a container it could not read back is
        // not written.
        if (strDir.size() > kStoreMaxBytes) return E_FAIL;
        std::vector<uint8_t> packed(compressBound(uLong(strDir.size())));
        uLongf nPacked = uLongf(packed.size());
        if (compress2(packed.data(), &nPacked, reinterpret_cast<const Bytef*>(strDir.data()),
                      uLong(strDir.size()), kZipLevel) != Z_OK)
            return E_FAIL;

        platform::File out;
        if (!out.Open(partial.Path().string(), platform::File::modeCreate |
                                                   platform::File::modeWrite |
                                                   platform::File::shareExclusive))
            return E_ACCESSDENIED;
        CFileWriter writer(out);
        // The header is 12 bytes of magic and twelve 32-bit numbers, 60 bytes in all. This puts
        // the version at 20, the directory's unpacked size at 52 and its packed size at 56, where
        // Open looks for them. Adding or dropping a number here moves the ones behind it.
        writer.Write(StoreMagic(m_nKind), kStoreMagicSize);
        PutU32(writer, 0);
        PutU32(writer, kStoreHeaderSize);
        PutU32(writer, kStoreVersion);
        for (int i = 0; i < 6; ++i) PutU32(writer, 0);
        PutU32(writer, kStoreHeaderSize);
        PutU32(writer, uint32_t(strDir.size()));
        PutU32(writer, uint32_t(nPacked));
        out.Write(packed.data(), nPacked);
        // The data file was opened for exclusive use, so it has to be closed before AppendFile
        // opens it again by its path.
        data.Close();
        if (!AppendFile(out, dataFile.Path().string())) return E_FAIL;
        // On the device before the name moves: a crash of the machine must find the old
        // container or the whole new one, never a name on missing data.
        if (!platform::InScratchFolder(target)) out.Flush();
        out.Close();
    } catch (const platform::FileException&) {
        return E_FAIL;
    } catch (const std::bad_alloc&) {
        return E_FAIL;
    }
    std::error_code ec;
    fs::rename(partial.Path(), target, ec);
    if (ec) return E_ACCESSDENIED;
    // From here on the working name no longer stands for a file of this commit, so the remover
    // must let go of it.
    partial.Keep();
    // Sources go only once the container holding them is in place.
    for (const auto& pEntry : m_entries) {
        if (pEntry->bMemory || pEntry->pSource || !(pEntry->nFlags & kStoreDeleteSource)) continue;
        fs::remove(HostPathOf(pEntry->strPath.c_str()), ec);
        // With the flag cleared, the destructor will not delete a file that has since been made at
        // the same path.
        pEntry->nFlags &= ~kStoreDeleteSource;
    }
    return kResultOk;
}

// --- reader ---------------------------------------------------------------------------------

CStore::CStore() = default;
CStore::~CStore() { Close(); }

bool CStore::IsOpen() const { return m_pFile && m_pFile->IsOpen(); }

// The path is logged before closing, and Close leaves m_strPath alone. After a failed Open the
// store is closed and empty, not half filled.
void CStore::Fail() {
    DebugLogF("F mS '%s'\n", m_strPath.c_str());
    Close();
}

// Ends the life of every entry pointer handed out by Find and FindByInfo, and of data that
// ReadWhole left in the work buffer. It may be called on a store that is not open.
int32_t CStore::Close() {
    m_pFile.reset();
    m_entries.clear();
    m_byName.clear();
    m_byInfo.clear();
    // The value -1 means no kind is known; Open relies on it to see whether one of the magic texts
    // matched.
    m_nKind = -1;
    m_nDataStart = m_nDataLength = 0;
    std::vector<uint8_t>().swap(m_workBuffer);
    return kResultOk;
}

// Closes whatever was open before, so one object can serve several containers in turn. A file that
// cannot be opened gives E_ACCESSDENIED; one that opens but does not hold a sound container gives
// E_FAIL.
int32_t CStore::Open(const char* pszPath) {
    Close();
    m_strPath = pszPath ? pszPath : "";
    auto pFile = std::make_unique<platform::File>();
    if (!pszPath ||
        !pFile->Open(HostString(pszPath), platform::File::modeRead | platform::File::shareDenyWrite)) {
        DebugLogF("NO mS '%s'\n", m_strPath.c_str());
        return E_ACCESSDENIED;
    }
    m_pFile = std::move(pFile);
    try {
        uint64_t nFileLength = m_pFile->GetLength();
        // Zeroed, because a short file fills only part of it and the tests below would otherwise
        // look at undefined bytes.
        uint8_t header[kStoreHeaderSize] = {};
        size_t nHeader = m_pFile->Read(header, sizeof header);
        for (int i = 0; i < kStoreKindCount; ++i)
            if (nHeader >= kStoreMagicSize && std::memcmp(header, kMagics[i], kStoreMagicSize) == 0)
                m_nKind = i;
        if (m_nKind < 0) {
            // The magic has no terminator in the file; the extra zero byte supplies one for the
            // log.
            char szMagic[kStoreMagicSize + 1] = {};
            std::memcpy(szMagic, header, std::min(nHeader, kStoreMagicSize));
            DebugLogF("U '%12s'\n", szMagic);
            Fail();
            return E_FAIL;
        }
        uint32_t nVersion = dib::Get32(header + 20);
        // Refusing a short header also protects the subtraction below: with a file of 50 bytes,
        // the length less the 60 of the header would wrap to a huge number and let any packed size
        // pass.
        if (nHeader < kStoreHeaderSize || nVersion != kStoreVersion) {
            if (nVersion != kStoreVersion) DebugLogF("UV x%x\n", nVersion);
            Fail();
            return E_FAIL;
        }
        uint32_t nDirSize = dib::Get32(header + 52);
        uint32_t nPackedSize = dib::Get32(header + 56);
        // The header's numbers decide nothing before they are checked against the file.
        if (nPackedSize > nFileLength - kStoreHeaderSize || nDirSize > kStoreMaxBytes ||
            nDirSize < 4) {
            Fail();
            return E_FAIL;
        }
        std::vector<uint8_t> packed(nPackedSize);
        if (m_pFile->Read(packed.data(), nPackedSize) != nPackedSize) {
            Fail();
            return E_FAIL;
        }
        // Entry offsets count from here. With a packed directory of 200 bytes the data starts at
        // 60 + 200 = 260, and a file of 1000 bytes leaves a data area of 740.
        m_nDataStart = kStoreHeaderSize + uint64_t(nPackedSize);
        m_nDataLength = nFileLength - m_nDataStart;
        std::vector<uint8_t> dir(nDirSize);
        uLongf nDir = nDirSize;
        // nDir now holds the size really unpacked, which may be less than the header promised. The
        // checks below go by it and not by the size of the vector.
        if (!Inflate(packed.data(), packed.size(), dir.data(), nDir) || nDir < 4) {
            DebugLogText("F mS uc\n");
            Fail();
            return E_FAIL;
        }
        // Every entry the count promises must lie inside the directory; bytes after the last
        // one are left alone.
        uint32_t nCount = dib::Get32(dir.data());
        size_t nAt = 4;
        for (uint32_t i = 0; i < nCount; ++i) {
            // nAt never exceeds nDir, so these unsigned subtractions cannot wrap: it starts at 4
            // with nDir at least 4, and each advance is made only after a check that the bytes are
            // there.
            if (nDir - nAt < kStoreEntryFixedSize) {
                Fail();
                return E_FAIL;
            }
            const uint8_t* p = dir.data() + nAt;
            StoreEntry entry;
            entry.nOffset = dib::Get32(p);
            entry.nFlags = dib::Get32(p + 4);
            entry.nSize = dib::Get32(p + 8);
            entry.nStoredSize = dib::Get32(p + 12);
            std::memcpy(entry.info.data(), p + 16, kStoreInfoSize);
            entry.info[kStoreInfoSize - 1] = '\0';
            // Taken as a signed number, so a length of 0x80000000 or more turns negative and is
            // refused with the ones that are too long.
            int32_t nNameLength = int32_t(dib::Get32(p + 16 + kStoreInfoSize));
            nAt += kStoreEntryFixedSize;
            if (nNameLength < 0 || nNameLength > kStoreMaxName) {
                DebugLogF("F mS bl %d\n", nNameLength);
                Fail();
                return E_FAIL;
            }
            if (nDir - nAt < size_t(nNameLength)) {
                Fail();
                return E_FAIL;
            }
            entry.strName.assign(reinterpret_cast<const char*>(dir.data() + nAt), nNameLength);
            nAt += nNameLength;
            // The maps hold positions and not pointers, since the vector may move its entries
            // while it grows. When a name or information field occurs twice, the last entry wins
            // the lookup, though both stay in the list.
            m_byName[entry.strName] = m_entries.size();
            m_byInfo[entry.InfoText()] = m_entries.size();
            m_entries.push_back(std::move(entry));
        }
        return kResultOk;
    } catch (const std::exception&) {
        DebugLogF("C mS '%s'\n", m_strPath.c_str());
        Fail();
        return E_FAIL;
    }
}

const StoreEntry* CStore::Find(const char* pszName) const {
    if (!pszName) return nullptr;
    auto it = m_byName.find(pszName);
    return it == m_byName.end() ? nullptr : &m_entries[it->second];
}

const StoreEntry* CStore::FindByInfo(const char* pszInfo) const {
    if (!pszInfo) return nullptr;
    auto it = m_byInfo.find(pszInfo);
    return it == m_byInfo.end() ? nullptr : &m_entries[it->second];
}

// Compares by subtraction after the first test, so offset and length are never added and cannot
// overflow. With a data area of 100 bytes and an offset of 80, a length of 20 fits and 21 does
// not.
bool CStore::StoredFits(const StoreEntry& entry, uint64_t nLength) const {
    return IsOpen() && entry.nOffset <= m_nDataLength && nLength <= m_nDataLength - entry.nOffset;
}

// An uncompressed entry may store more bytes than its size but not fewer. For a compressed one the
// two sizes say nothing about each other, so only the limits and the place in the data area are
// tested.
bool CStore::EntrySizesHold(const StoreEntry* pEntry) const {
    if (!pEntry || pEntry->nSize > kStoreMaxBytes || pEntry->nStoredSize > kStoreMaxBytes ||
        !StoredFits(*pEntry, pEntry->nStoredSize))
        return false;
    return (pEntry->nFlags & kStoreCompressed) || pEntry->nSize <= pEntry->nStoredSize;
}

// Reads from the start of the entry's stored bytes and may stop short of their end. It moves the
// one file position that all reads of this store share, without a lock, so two threads must not
// read from the same store at once.
bool CStore::ReadStored(const StoreEntry& entry, uint8_t* pBuf, uint32_t nLength) {
    if (!StoredFits(entry, nLength)) return false;
    m_pFile->Seek(int64_t(m_nDataStart + entry.nOffset), platform::File::begin);
    return m_pFile->Read(pBuf, nLength) == nLength;
}

// Answers the count of bytes placed in pBuf, with 0 for a failure. Asking for fewer bytes than the
// entry has works only when it is uncompressed: a compressed entry that unpacks to more than
// nLength makes Inflate fail, and the answer is 0.
uint32_t CStore::Read(const StoreEntry* pEntry, void* pBuf, uint32_t nLength) {
    if (!pEntry || !pBuf || nLength > pEntry->nSize || !IsOpen()) return 0;
    // The position serves the log only, but it requires that the pointer came from this store's
    // own list.
    size_t nIndex = size_t(pEntry - m_entries.data());
    try {
        if (!(pEntry->nFlags & kStoreCompressed)) {
            if (nLength > pEntry->nStoredSize ||
                !ReadStored(*pEntry, static_cast<uint8_t*>(pBuf), nLength)) {
                DebugLogF("C mS R x%x %d\n", unsigned(nIndex), int(nLength));
                return 0;
            }
            return nLength;
        }
        // The stored size is bounded by the data area before anything is allocated.
        if (!StoredFits(*pEntry, pEntry->nStoredSize)) {
            DebugLogF("C mS Rc x%x\n", unsigned(nIndex));
            return 0;
        }
        std::vector<uint8_t> stored(pEntry->nStoredSize);
        uLongf nOut = nLength;
        if (!ReadStored(*pEntry, stored.data(), pEntry->nStoredSize) ||
            !Inflate(stored.data(), stored.size(), static_cast<uint8_t*>(pBuf), nOut)) {
            DebugLogF("C mS Rc x%x\n", unsigned(nIndex));
            return 0;
        }
        // May be less than nLength when the stream unpacks to fewer bytes, so callers that need
        // the whole entry compare the answer with its size.
        return uint32_t(nOut);
    } catch (const std::exception&) {
        DebugLogF("C mS Rc x%x\n", unsigned(nIndex));
        return 0;
    }
}

// Gives the stored bytes without unpacking them, which lets WriteEntries copy an entry from one
// container to another. It answers all of nLength or 0, never a part.
uint32_t CStore::ReadRaw(const StoreEntry* pEntry, void* pBuf, uint32_t nLength) {
    if (!pEntry || (!pBuf && nLength) || nLength > pEntry->nStoredSize) return 0;
    try {
        if (nLength == 0) return 0;
        if (ReadStored(*pEntry, static_cast<uint8_t*>(pBuf), nLength)) return nLength;
    } catch (const std::exception&) {
    }
    DebugLogF("C mS RR x%x %d\n", unsigned(pEntry - m_entries.data()), int(nLength));
    return 0;
}

// The result points either into m_workBuffer or into owned. In the first case the next small entry
// read this way overwrites it, so use or copy the bytes before reading another; in the second it
// lives as long as the caller's vector. A null entry, an empty one, one above nMax or one that
// does not unpack to its exact size gives null.
const uint8_t* CStore::ReadWhole(const StoreEntry* pEntry, uint32_t nMax,
                                 std::vector<uint8_t>& owned) {
    if (!pEntry || pEntry->nSize < 1 || pEntry->nSize > nMax) return nullptr;
    // Small entries share the reader's work buffer.
    std::vector<uint8_t>& buffer = pEntry->nSize < kStoreWorkBufferSize ? m_workBuffer : owned;
    // Made at its full size on first use, so every entry below the limit fits without another
    // resize. Close gives the memory back.
    if (&buffer == &m_workBuffer && m_workBuffer.empty()) m_workBuffer.resize(kStoreWorkBufferSize);
    if (&buffer == &owned) owned.resize(pEntry->nSize);
    if (Read(pEntry, buffer.data(), pEntry->nSize) != pEntry->nSize) return nullptr;
    return buffer.data();
}

// Reads the entry whole before the target is touched; a failed write is E_ACCESSDENIED. Other
// exceptions pass to the caller, which traces them.
int32_t CStore::WriteEntry(const StoreEntry* pEntry, platform::File& file, const char* pszTarget) {
    if (!pEntry) return E_ACCESSDENIED;
    std::vector<uint8_t> owned;
    const uint8_t* p = ReadWhole(pEntry, kStoreMaxBytes, owned);
    if (!p) return E_FAIL;
    try {
        // Without a target name the file is the caller's and already open: the bytes go to its
        // current position, and it is neither closed nor removed here, even on a failure.
        if (pszTarget && !file.Open(HostString(pszTarget), platform::File::modeCreate |
                                                              platform::File::modeWrite |
                                                              platform::File::shareExclusive))
            return E_ACCESSDENIED;
        file.Write(p, pEntry->nSize);
        if (pszTarget) file.Close();
    } catch (const platform::FileException&) {
        if (pszTarget) {
            // No half-written target stays behind.
            file.Close();
            std::error_code ec;
            fs::remove(HostPathOf(pszTarget), ec);
        }
        return E_ACCESSDENIED;
    }
    return kResultOk;
}

int32_t CStore::SaveArchiveToTempFile(platform::File& file, const StoreEntry* pEntry) {
    try {
        return WriteEntry(pEntry, file, nullptr);
    } catch (const std::exception&) {
        DebugLogText("C msASTF\n");
        return E_FAIL;
    }
}

int32_t CStore::SaveToTempFile(const StoreEntry* pEntry, const char* pszTarget) {
    if (!pszTarget) return E_ACCESSDENIED;
    try {
        platform::File out;
        return WriteEntry(pEntry, out, pszTarget);
    } catch (const std::exception&) {
        DebugLogText("C msSTTF\n");
        return E_FAIL;
    }
}

// An unknown name needs no test here, because WriteEntry answers a null entry with E_ACCESSDENIED
// before any target is opened.
int32_t CStore::SaveToFile(const char* pszName, const char* pszTarget) {
    return SaveToTempFile(Find(pszName), pszTarget);
}

// On success strPath names a new temporary file that the caller must delete. On failure strPath is
// empty and nothing is left for the caller to clean up.
int32_t CStore::SaveEntryTemp(const StoreEntry* pEntry, std::string& strPath) {
    strPath.clear();
    if (!pEntry) return E_ACCESSDENIED;
    std::string strTemp = NewTempFile();
    if (strTemp.empty()) return E_ACCESSDENIED;
    int32_t hr = SaveToTempFile(pEntry, strTemp.c_str());
    if (hr != kResultOk) {
        std::error_code ec;
        fs::remove(HostPathOf(strTemp.c_str()), ec);
        return hr;
    }
    strPath = strTemp;
    return kResultOk;
}

bool CStore::ExtractTemp(const StoreEntry* pEntry, std::string& strPath) {
    return SaveEntryTemp(pEntry, strPath) == kResultOk;
}

// Hands every picture, component and surface, told apart by the extension of its name, to the
// resource cache under its information field. An entry that cannot be read is skipped and an
// exception is caught inside the loop, so one bad entry does not keep the rest out; the answer is
// 1 even then.
int CStore::CreateResourceCopy() {
    auto scene = ScenePort();
    for (const StoreEntry& entry : m_entries) {
        try {
            char szExt[16] = {};
            if (!GetExtension(entry.strName.c_str(), szExt, sizeof szExt)) continue;
            int nType = 0;
            if (platform::AnsiCompareNoCase(szExt, ".JPG") == 0) nType = kResourcePicture;
            if (platform::AnsiCompareNoCase(szExt, ".VTG") == 0) nType = kResourceComponent;
            if (platform::AnsiCompareNoCase(szExt, ".SRF") == 0) nType = kResourceSurface;
            if (!nType || entry.nSize == 0 || entry.nSize > kStoreMaxBytes) continue;
            // The lease ends with each pass of the loop, so the shared buffer is free again before
            // the next entry asks for it.
            CSharedBufferLease load(CSharedBufferLease::kLoad, entry.nSize);
            if (!load.Data()) continue;
            bool bRead = false;
            if (entry.nFlags & kStoreCompressed) {
                if (!StoredFits(entry, entry.nStoredSize)) continue;
                // Packed and unpacked bytes are needed at the same time, hence the second of the
                // two shared buffers.
                CSharedBufferLease pack(CSharedBufferLease::kPack, entry.nStoredSize);
                uLongf nOut = entry.nSize;
                bRead = pack.Data() && ReadStored(entry, pack.Data(), entry.nStoredSize) &&
                        Inflate(pack.Data(), entry.nStoredSize, load.Data(), nOut) &&
                        nOut == entry.nSize;
            } else {
                bRead = entry.nStoredSize >= entry.nSize &&
                        ReadStored(entry, load.Data(), entry.nSize);
            }
            if (bRead)
                scene->AddBinToRemoteCache(entry.InfoText(), nType, load.Data(), entry.nSize);
        } catch (const std::exception&) {
            DebugLogF("C ms::CtRC %s\n", m_strPath.c_str());
        }
    }
    return 1;
}

// The entry is a 32-bit count followed by that many records of kOutfitRecordSize bytes. The count
// must equal nExpected; for 3 records the entry needs at least 4 + 3 * kOutfitRecordSize bytes,
// and more are ignored. The caller's records change only when all checks have passed.
bool CStore::ReadOutfit(std::span<uint8_t> records, int nExpected) {
    try {
        std::vector<uint8_t> owned;
        const StoreEntry* pEntry = Find(kStoreOutfitName);
        const uint8_t* p = ReadWhole(pEntry, kStoreMaxRecord, owned);
        // ReadWhole gives null for a missing entry, so p has to be tested before pEntry is used.
        if (!p || nExpected < 0 || pEntry->nSize < 4) return false;
        if (dib::Get32(p) != uint32_t(nExpected)) return false;
        uint64_t nBytes = uint64_t(nExpected) * kOutfitRecordSize;
        if (nBytes > pEntry->nSize - 4 || nBytes > records.size()) return false;
        std::memcpy(records.data(), p + 4, nBytes);
        return true;
    } catch (const std::exception&) {
        DebugLogText("C msRO\n");
        return false;
    }
}

bool CStore::ReadOutfit2(std::span<SubPartMesh* const> outfits, int nExpected) {
    const StoreEntry* pEntry = Find(kStoreOutfit2Name);
    if (!pEntry) {
        DebugLogF("NF O2 %s\n", m_strPath.c_str());
        return false;
    }
    std::vector<uint8_t> owned;
    const uint8_t* p = ReadWhole(pEntry, kStoreMaxRecord, owned);
    if (!p || pEntry->nSize < 4 || nExpected < 0 || size_t(nExpected) > outfits.size())
        return false;
    uint32_t nFound = dib::Get32(p);
    if (nFound != uint32_t(nExpected)) {
        DebugLogF("F ms RO2 %d != %d\n", nExpected, int(nFound));
        return false;
    }
    auto actors = ActorsPort();
    size_t nAt = 4;
    // The parts have no fixed length: each parse reports the bytes it used, and the next part
    // starts there. If the first part uses 120 bytes, the second is read at 4 + 120 = 124. A count
    // beyond the remaining bytes is refused before nAt moves, which keeps the subtraction from
    // wrapping. Parts parsed before a failure stay changed.
    for (int i = 0; i < nExpected; ++i) {
        size_t nUsed = 0;
        if (!outfits[i] ||
            !actors->SubPartFromPackage(*outfits[i], p + nAt, pEntry->nSize - nAt, nUsed) ||
            nUsed > pEntry->nSize - nAt)
            return false;
        nAt += nUsed;
    }
    return true;
}

bool CStore::ReadAssembly(CAssembly& assembly) {
    try {
        const StoreEntry* pEntry = Find(kStoreAssemblyName);
        if (!pEntry || pEntry->nSize < 1 || pEntry->nSize > kStoreMaxRecord) return false;
        // A string keeps a terminator behind its bytes, so the parser gets ended text even when
        // the entry itself has no zero at its end.
        std::string strText(pEntry->nSize, '\0');
        if (Read(pEntry, strText.data(), pEntry->nSize) != pEntry->nSize) return false;
        return ActorsPort()->ParseAssemblyHeader(assembly, strText.c_str());
    } catch (const std::exception&) {
        DebugLogText("C msCA\n");
        return false;
    }
}

// The handle is null and the width and height are untouched unless the whole picture was read, as
// they are set only in the last steps.
int32_t CStore::ReadThumbnail(DIBHandle& hDIB, int32_t& nWidth, int32_t& nHeight) {
    hDIB = nullptr;
    const StoreEntry* pEntry = Find(kStoreThumbnailName);
    if (!pEntry) return E_ACCESSDENIED;
    try {
        std::vector<uint8_t> owned;
        const uint8_t* p = ReadWhole(pEntry, kStoreMaxRecord, owned);
        if (!p || pEntry->nSize < kDIBHeaderSize) return E_FAIL;
        CDIBInfoHeader header = CDIBInfoHeader::Read(p);
        if ((header.biBitCount != 16 && header.biBitCount != 32) || header.biWidth < 0 ||
            header.biHeight < 0)
            return E_FAIL;
        uint64_t nRows = DIBRowBytes(header.biWidth, header.biBitCount) * uint64_t(header.biHeight);
        // The dimensions come from the entry itself, so the rows they call for must really be
        // there before anything is allocated or copied.
        if (nRows > pEntry->nSize - kDIBHeaderSize) return E_FAIL;
        // DIBCreate knows no 32 bits; those get a block of their own with the stored header.
        DIBHandle hNew = header.biBitCount == 16
                             ? DIBCreate(header.biWidth, header.biHeight, 16)
                             : DIBHandle::Alloc(kDIBHeaderSize + nRows);
        if (!hNew) return E_FAIL;
        if (header.biBitCount == 32) {
            // Only width, height and depth are taken from the stored header; the other fields keep
            // the defaults of CDIBInfoHeader.
            CDIBInfoHeader own;
            own.biWidth = header.biWidth;
            own.biHeight = header.biHeight;
            own.biBitCount = 32;
            own.Write(hNew.Lock());
        }
        // nRows was worked out with DIBRowBytes, so the block from DIBCreate must use the same row
        // size for this copy to fit.
        std::memcpy(DIBBits(hNew.Lock()), p + kDIBHeaderSize, nRows);
        hNew.Unlock();
        nWidth = header.biWidth;
        nHeight = header.biHeight;
        hDIB = std::move(hNew);
        return kResultOk;
    } catch (const std::exception&) {
        DebugLogText("C msGT\n");
        return E_FAIL;
    }
}

// The mesh reader wants a path, so the entry passes through a temporary file that is removed on
// return. The agency's own lookup is tried only when the name is not in the container; an entry
// that is there but cannot be extracted gives null.
std::shared_ptr<CTriMesh> CStore::ReadSurfaces(const char* pszName) {
    std::string strName = std::string(pszName ? pszName : "") + ".SRF";
    const StoreEntry* pEntry = Find(strName.c_str());
    if (!pEntry) {
        if (m_bAgencyFallback && pszName) return SpacesPort()->LoadSurface(pszName);
        return nullptr;
    }
    std::string strTemp;
    if (!ExtractTemp(pEntry, strTemp)) return nullptr;
    CFileRemover temp(HostPathOf(strTemp.c_str()));
    return GeometryPort()->ReadMeshFile(strTemp.c_str());
}

namespace {
// Adds the bitmap extension to any name that is not a JPEG: "face" becomes "face.BMP" and
// "face.JPG" stays. "face.BMP" would become "face.BMP.BMP", so bitmaps must be asked for without
// their extension.
std::string PictureEntryName(const char* pszName) {
    std::string strName = pszName ? pszName : "";
    if (!IsJpgName(pszName)) strName += ".BMP";
    return strName;
}
}  // namespace

// The caller learns from pbMustDelete whose file it got: 1 for a temporary copy it has to delete,
// 0 for the agency's own file, which it must leave alone.
char* CStore::SavePictureBMP(const char* pszName, char* pszOut, size_t nSize, int* pbMustDelete) {
    if (pbMustDelete) *pbMustDelete = 0;
    if (!pszOut || nSize == 0) return nullptr;
    std::string strPath;
    const StoreEntry* pEntry = Find(PictureEntryName(pszName).c_str());
    if (pEntry) {
        if (!ExtractTemp(pEntry, strPath)) return nullptr;
        if (pbMustDelete) *pbMustDelete = 1;
    } else {
        if (!m_bAgencyFallback || !pszName || !SpacesPort()->FindTexturePath(pszName, strPath))
            return nullptr;
    }
    // The terminator needs room too: a path of 259 characters takes a buffer of 260. When it does
    // not fit, the temporary copy is removed here, because the caller never learns its name; a
    // file found through the agency is kept.
    if (strPath.size() >= nSize) {
        std::error_code ec;
        if (pEntry) fs::remove(HostPathOf(strPath.c_str()), ec);
        if (pbMustDelete) *pbMustDelete = 0;
        return nullptr;
    }
    std::memcpy(pszOut, strPath.c_str(), strPath.size() + 1);
    return pszOut;
}

// Answers 1 with a 16-bit picture in hDIB, or 0 with hDIB null. The header and bits pointers lead
// into the block of hDIB, so they are good only as long as the caller holds that handle.
int CStore::ReadPictureDIB(const char* pszName, DIBHandle& hDIB, uint8_t** ppHeader,
                           uint8_t** ppBits) {
    hDIB = nullptr;
    std::string strName = PictureEntryName(pszName);
    const StoreEntry* pEntry = Find(strName.c_str());
    DIBHandle hLoaded;
    if (pEntry) {
        std::string strTemp;
        if (!ExtractTemp(pEntry, strTemp)) return 0;
        CFileRemover temp(HostPathOf(strTemp.c_str()));
        // The entry's name chooses the decoder, since the temporary path was made without regard
        // to the kind of picture.
        hLoaded = IsJpgName(strName.c_str()) ? JpegFileToDIB16(strTemp.c_str())
                                             : DIBLoad(strTemp.c_str(), false);
    } else {
        if (!m_bAgencyFallback || !pszName) return 0;
        hLoaded = SpacesPort()->LoadTextureDib(pszName);
    }
    if (!hLoaded) return 0;
    // Callers count on 16 bits, so a picture of another depth is converted and the first block
    // freed.
    if (DIBBitCount(hLoaded.Lock()) != 16) {
        DIBHandle h16 = DIBTo16(hLoaded);
        DIBFree(hLoaded);
        hLoaded = std::move(h16);
        if (!hLoaded) return 0;
    }
    hDIB = std::move(hLoaded);
    if (ppHeader) *ppHeader = hDIB.Lock();
    if (ppBits) *ppBits = DIBBits(hDIB.Lock());
    return 1;
}

bool CStore::ReadComponentImage(const char* pszName, CComponentImage& image) {
    if (!pszName) return false;
    const StoreEntry* pEntry = Find(pszName);
    std::string strPath;
    // Filled only for a temporary copy, since a file found by FindItemFile is not ours to remove.
    // It is declared outside the branch so that the copy lasts until the loader has read it.
    std::optional<CFileRemover> temp;
    if (pEntry) {
        if (!ExtractTemp(pEntry, strPath)) return false;
        temp.emplace(HostPathOf(strPath.c_str()));
    } else if (!m_bAgencyFallback ||
               !SpacesPort()->FindItemFile(pszName, kResourceComponent, strPath)) {
        return false;
    }
    return ActorsPort()->LoadVTGFile(strPath.c_str(), image);
}

namespace ms {
// Null answers 0, so the result of a failed Find can be passed in directly.
uint32_t GetEntrySize(const StoreEntry* pEntry) { return pEntry ? pEntry->nSize : 0; }
uint32_t GetEntryStoredSize(const StoreEntry* pEntry) { return pEntry ? pEntry->nStoredSize : 0; }
}  // namespace ms
