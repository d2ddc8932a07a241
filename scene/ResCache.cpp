/*
 * Keeps two table files in the Cache folder: one holds resource bytes, scrambled, under an ID and
 * with a kind number; the other holds the write time and size of local source files. InitResCache
 * sets the paths, opens or creates both tables and so starts a rescan, which walks the Outfits and
 * Actors folders and has CStore make a resource copy of each file that no longer matches its
 * record. Reads of a resource find the record by ID and unscramble a copy of its bytes; the typed
 * loads go through a temporary file. Each table has its own lock, and where both are held the
 * local one is taken first.
 */
#include "scene/ResCache.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>
#include <utility>

#include "base/errors/ErrorReport.h"
#include "base/image/Jpeg.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/shell/ShellWeb.h"
#include "base/files/StreamCopy.h"
#include "base/text/TextTools.h"
#include "base/crypt/Scrambler.h"
#include "base/content/SharedBuffers.h"
#include "base/sync/SpinLock.h"
#include "base/content/Store.h"
#include "base/ports/ActorsPort.h"
#include "base/ports/ShellPort.h"
#include "geometry/TriMesh.h"
#include "platform/files/File.h"
#include "platform/files/Path.h"
#include "platform/storage/TableKit.h"
#include "platform/text/Text1252.h"

namespace {

namespace fs = std::filesystem;
using platform::CTable;

constexpr char kRemoteFile[] = "REMCACHE.DAT";
constexpr char kLocalFile[] = "LOCSRC.DAT";
constexpr uint32_t kRescanText = 143;

// Order matters: OpenTable binds fields by position, and the code below uses them as index 0, 1
// and 2. A changed name, type or width makes existing files fail the check in OpenTable, after
// which InitResCache deletes and recreates both tables.
const platform::CTableFieldDesc kRemoteFields[] = {
    {"ID", platform::kFieldChar, int(kResourceIdMax), 0},
    {"FLG", platform::kFieldChar, 2, 0},
    {"CNT", platform::kFieldMemo, 10, 0}};
const platform::CTableTagDesc kRemoteTags[] = {{"ID_ID", "ID", false}};
// The key field is as wide as the longest key, so that two paths never share a record by
// being cut.
const platform::CTableFieldDesc kLocalFields[] = {
    {"NAM", platform::kFieldChar, int(kLocalSourceKeyMax), 0},
    {"TSP", platform::kFieldChar, 8, 0},
    {"SIZ", platform::kFieldNumeric, 12, 0}};
const platform::CTableTagDesc kLocalTags[] = {{"ID_NAM", "NAM", false}};

// One table with its bound fields and tag, and its owner lock, which every operation holds
// from its first to its last kit call.
struct CCacheTable {
    OwnerSpinMutex m_lock;
    std::unique_ptr<CTable> m_pTable;
    // Index 0 is the key in both tables. Index 1 and 2 are kind and bytes in the remote table,
    // write time and size in the local one.
    CTable::Field m_fields[3];
    CTable::Tag m_tag;
};

CCacheTable g_remote;
CCacheTable g_local;

// The paths of the cache folder and the two files; written only by InitResCache, which the
// main window runs before anything else uses the cache.
struct CCachePaths {
    std::string m_strFolder;
    std::string m_strRemote;
    std::string m_strLocal;
};
CCachePaths g_paths;

bool ValidId(const char* pszId) {
    if (!pszId || !*pszId) return false;
    size_t n = 0;
    // The length test comes before the character is accepted, so an ID of exactly kResourceIdMax
    // characters passes and one more fails. The cast keeps accented letters valid: 0xE9 is 233
    // here, while as a signed char it would be -23 and fail the test against 0x20.
    for (const char* p = pszId; *p; ++p, ++n)
        if (n >= kResourceIdMax || uint8_t(*p) < 0x20 || *p == 0x7F) return false;
    return true;
}

std::span<const uint8_t> Bytes(const void* p, size_t n) { return {static_cast<const uint8_t*>(p), n}; }

// Runs fn on the table under its lock. A kit failure (or exhausted memory) drops what the
// operation changed, writes the trace line with the argument and gives the failure value.
template <class R, class F>
R UnderLock(CCacheTable& table, R fail, const char* pszTrace, const char* pszArg, F&& fn) {
    COwnerMutexGuard guard(table.m_lock);
    // A closed table gives the plain failure value without a trace line, so operations may be
    // called before InitResCache or after ExitResCache.
    if (!table.m_pTable) return fail;
    try {
        return fn(*table.m_pTable);
    } catch (const std::exception&) {
        table.m_pTable->Abandon();
        // The exception may have come between the two SelectTag calls of a seek, which would leave
        // the key tag selected for the next operation.
        table.m_pTable->SelectTag({});
        DebugLogF(pszTrace, pszArg);
        return fail;
    }
}

// Makes the record of the key current: true when it was there. A new record is begun
// otherwise; either way the table is locked, and Store finishes the change.
bool SeekForChange(CCacheTable& t, std::string_view key) {
    CTable& table = *t.m_pTable;
    table.SelectTag(t.m_tag);
    bool bFound = table.Seek(key) == platform::kTableFound;
    table.SelectTag({});
    table.Lock();
    if (!bFound) {
        // A new record gets its key here and the caller assigns the other fields; it is completed
        // only by the later Append. A found record already has its key and is changed in place.
        table.AppendStart();
        table.AssignText(t.m_fields[0], key);
    }
    return bFound;
}

// Ends what SeekForChange began, and must get that call's answer: a false bFound completes the new
// record, while a true one must not append, as the existing record was edited.
void FinishChange(CCacheTable& t, bool bFound) {
    if (!bFound) t.m_pTable->Append();
    t.m_pTable->Unlock();
    t.m_pTable->Flush();
}

// The record of the key current: true when found. The natural order is selected again.
bool SeekRecord(CCacheTable& t, std::string_view key) {
    t.m_pTable->SelectTag(t.m_tag);
    bool bFound = t.m_pTable->Seek(key) == platform::kTableFound;
    t.m_pTable->SelectTag({});
    return bFound;
}

// Adds the resource or replaces the one with the same ID, kind included. Null data is accepted
// only with length 0, which stores an empty memo.
int StoreRemote(const char* pszId, int nKind, uint8_t* pData, size_t nLength, const char* pszTrace) {
    if (!ValidId(pszId) || (!pData && nLength)) return 0;
    return UnderLock(g_remote, 0, pszTrace, pszId, [&](CTable& table) {
        bool bFound = SeekForChange(g_remote, pszId);
        table.AssignNumber(g_remote.m_fields[1], nKind);
        // Works in the caller's own buffer, so after the call pData, or the memFile vector, holds
        // the scrambled bytes and no longer the plain ones.
        if (nLength) ScrambleBytes(pData, nLength, ScramblerKeyText());
        table.AssignMemo(g_remote.m_fields[2], Bytes(pData, nLength));
        FinishChange(g_remote, bFound);
        return 1;
    });
}

// Folds the path to upper case so that spellings differing only in the case of a-z share one
// record. Callers check Recordable first, so nothing is cut here.
std::string LocalKey(const char* pszPath) {
    char szKey[kLocalSourceKeyMax + 1];
    UpperCaseCopy(szKey, pszPath, kLocalSourceKeyMax);
    return szKey;
}

// A path longer than the key cannot be told from others that begin alike: it is never
// recorded, so it counts as changed at every scan.
bool Recordable(const char* pszPath) { return pszPath && *pszPath && std::strlen(pszPath) <= kLocalSourceKeyMax; }

// The base folder in the ANSI text that the path helpers here work with. It ends in a backslash,
// which lets callers append "Cache\\" or "Outfits\\" directly.
std::string BaseFolderText() {
    std::string strFolder = platform::Utf8ToAnsi(platform::BaseFolder().string());
    return AppendBackslash(strFolder);
}

// The error code form of remove does not throw for a missing or locked file, which matters because
// this runs in a destructor and in a catch block.
void DeleteFile(const std::string& strPath) {
    std::error_code ec;
    fs::remove(HostPathOf(strPath.c_str()), ec);
}

// Deletes the temporary file when it goes out of scope.
class CTempFileGuard {
public:
    explicit CTempFileGuard(std::string strPath) : m_strPath(std::move(strPath)) {}
    ~CTempFileGuard() { DeleteFile(m_strPath); }
    // A copy would delete the same file a second time, and the first deletion could come while the
    // other guard still needs it.
    CTempFileGuard(const CTempFileGuard&) = delete;
    CTempFileGuard& operator=(const CTempFileGuard&) = delete;
    const char* Path() const { return m_strPath.c_str(); }

private:
    std::string m_strPath;
};

// Extracts the resource of the kind into a temporary file for a typed load; false after the
// load's trace line.
bool ExtractForLoad(const char* pszId, int nKind, const char* pszTrace, std::string& strPath) {
    int32_t hr = RemoteCacheToNewTempFile(pszId, strPath, nKind);
    if (hr >= 0) return true;
    DebugLogF(pszTrace, pszId ? pszId : "", unsigned(hr));
    return false;
}

// The caller holds the table's lock. On failure m_pTable is null, whether the file could not be
// opened or did not fit, and UnderLock then turns operations away; the bindings left in m_fields
// are not used in that state.
bool OpenTable(CCacheTable& t, const std::string& strPath, bool bCreate,
               std::span<const platform::CTableFieldDesc> fields,
               std::span<const platform::CTableTagDesc> tags) {
    fs::path file = HostPathOf(strPath.c_str());
    t.m_pTable = bCreate ? CTable::Create(file, fields, tags) : CTable::Open(file);
    if (t.m_pTable) {
        // Field numbers of the kit start at 1, the array at 0: "ID" is number 1 and lands in
        // m_fields[0].
        for (int i = 0; i < 3; ++i)
            t.m_fields[i] = t.m_pTable->FieldByNumber(i + 1);
        t.m_tag = t.m_pTable->TagByName(tags[0].strName);
        // A file of the kit with other fields is not one of the cache's tables.
        bool bFits = t.m_tag && t.m_pTable->FieldCount() == int(fields.size());
        for (size_t i = 0; i < fields.size() && bFits; ++i) {
            const platform::CTableFieldDesc& desc = t.m_pTable->FieldDesc(t.m_fields[i]);
            bFits = desc.strName == fields[i].strName && desc.cType == fields[i].cType &&
                    desc.nWidth == fields[i].nWidth;
        }
        if (bFits) return true;
        t.m_pTable.reset();
    }
    DebugLogF("F CR %s\n", strPath.c_str());
    return false;
}

void CloseTable(CCacheTable& t) {
    COwnerMutexGuard guard(t.m_lock);
    if (!t.m_pTable) return;
    try {
        t.m_pTable->Close();
    } catch (const std::exception&) {
        DebugLogF("F CL %s\n", t.m_pTable->Path().c_str());
    }
    // Done even when Close threw, so the table counts as closed in either case and can be opened
    // anew.
    t.m_pTable.reset();
}

// The folder text must end in a backslash: "Outfits\\" with ".outfit" gives the pattern
// "Outfits\\*.outfit", and a subfolder "A" is scanned as "Outfits\\A\\". Files of a folder come
// before its subfolders, both sorted, so the order does not depend on how the file system lists
// them.
void ScanFolder(const char* pszFolder, const char* pszPrefix, const char* pszExt) {
    std::string strFolder = pszFolder ? pszFolder : "";
    std::vector<std::string> names;
    DirToStrArray((strFolder + "*" + pszExt).c_str(), names, false);
    std::sort(names.begin(), names.end());
    for (const std::string& strName : names)
        RegisterLocalSource((strFolder + strName).c_str(), pszPrefix, strName.c_str());
    std::vector<std::string> subs;
    SubDirsToStrArray(strFolder.c_str(), subs);
    std::sort(subs.begin(), subs.end());
    for (const std::string& strSub : subs)
        ScanFolder((strFolder + strSub + "\\").c_str(), pszPrefix, pszExt);
}

}  // namespace

// ---- the remote-resource table ----

int AddBinToRemoteCache(const char* pszId, int nKind, uint8_t* pData, size_t nLength) {
    return StoreRemote(pszId, nKind, pData, nLength, "C ABTRC %s\n");
}

int RemoteCacheAddMemFile(const char* pszId, int nKind, std::vector<uint8_t>& memFile) {
    return StoreRemote(pszId, nKind, memFile.data(), memFile.size(), "C AMFTRC %s\n");
}

// The stored length is also the plain length, since scrambling works in place. 0 may mean an empty
// resource, an unknown ID or a failure; IsInRemoteCache tells whether the record is there.
size_t RemoteCacheGetSize(const char* pszId) {
    if (!ValidId(pszId)) return 0;
    return UnderLock(g_remote, size_t(0), "C RCGS %s\n", pszId, [&](CTable& table) {
        return SeekRecord(g_remote, pszId) ? table.MemoLength(g_remote.m_fields[2]) : size_t(0);
    });
}

// On failure the block is left empty. E_ACCESSDENIED stands for an invalid or unknown ID, E_FAIL
// for an empty resource, a closed table or a table failure.
int32_t RemoteCacheToBinArray(const char* pszId, std::vector<uint8_t>& block) {
    block.clear();
    if (!ValidId(pszId)) return E_ACCESSDENIED;
    int32_t hr = UnderLock(g_remote, E_FAIL, "C RCTBA %s\n", pszId, [&](CTable& table) {
        if (!SeekRecord(g_remote, pszId)) return E_ACCESSDENIED;
        std::span<const uint8_t> stored = table.MemoBytes(g_remote.m_fields[2]);
        if (stored.empty()) return E_FAIL;
        block.assign(stored.begin(), stored.end());
        // Scrambling is its own reverse: the same call with the same key hides the bytes in
        // StoreRemote and restores them here. It works on the copy in block, so the table's bytes
        // stay as stored.
        ScrambleBytes(block.data(), block.size(), ScramblerKeyText());
        return kResultOk;
    });
    if (hr != kResultOk) block.clear();
    return hr;
}

int32_t RemoteCacheToFile(const char* pszId, const char* pszPath, int nKind) {
    if (!ValidId(pszId) || !pszPath || !*pszPath) return E_ACCESSDENIED;
    return UnderLock(g_remote, E_FAIL, "C RCTF %s\n", pszId, [&](CTable& table) -> int32_t {
        if (!SeekRecord(g_remote, pszId)) return E_ACCESSDENIED;
        // Checked before the file is opened, so a wrong kind leaves a file already at pszPath
        // untouched.
        if (nKind != kAnyResourceKind && int(table.Number(g_remote.m_fields[1])) != nKind)
            return E_INVALIDARG;
        std::span<const uint8_t> stored = table.MemoBytes(g_remote.m_fields[2]);
        platform::File file;
        if (!file.Open(HostPathOf(pszPath).string(),
                       platform::File::modeCreate | platform::File::modeWrite |
                           platform::File::shareExclusive))
            return E_ACCESSDENIED;
        // Stays 1 for an empty resource, which skips the write and succeeds with an empty file.
        // RemoteCacheToBinArray differs here and answers E_FAIL.
        int nWritten = 1;
        try {
            CSharedBufferLease buffer(CSharedBufferLease::kLoad, stored.size());
            if (!stored.empty()) {
                if (!buffer.Data()) throw std::bad_alloc();
                ScrambleBytesTo(buffer.Data(), stored.data(), stored.size(), ScramblerKeyText());
                nWritten = ArchiveWrite(file, buffer.Data(), stored.size());
            }
            file.Close();
        } catch (const std::exception&) {
            // Replacing the object lets go of the exclusively opened file; Windows would refuse to
            // delete it while it is open.
            file = platform::File();
            DeleteFile(pszPath);
            DebugLogF("C RCTF W %s\n", pszId);
            return E_FAIL;
        }
        if (nWritten) return kResultOk;
        // A file cut short is no copy of the resource.
        file = platform::File();
        DeleteFile(pszPath);
        return E_ACCESSDENIED;
    });
}

// On success the file belongs to the caller, who must delete it. After a failed extraction strPath
// still holds the name, though the file is removed; only a failed MakeTempFileName clears it.
int32_t RemoteCacheToNewTempFile(const char* pszId, std::string& strPath, int nKind) {
    char szPath[kMaxPath];
    if (!MakeTempFileName(szPath)) {
        strPath.clear();
        return E_ACCESSDENIED;
    }
    strPath = szPath;
    int32_t hr = RemoteCacheToFile(pszId, szPath, nKind);
    if (hr != kResultOk) DeleteFile(strPath);
    return hr;
}

bool RemoteCacheToTempFile(const char* pszId, std::string& strPath) {
    if (RemoteCacheToNewTempFile(pszId, strPath, kResourcePicture) == kResultOk) return true;
    strPath.clear();
    return false;
}

std::unique_ptr<CTriMesh> RemoteCacheLoadMesh(const char* pszId) {
    std::string strPath;
    if (!ExtractForLoad(pszId, kResourceSurface, "F RCGS S %s x%x\n", strPath)) return nullptr;
    // Declared before the file object, so it is destroyed after it: the file is closed first and
    // can then be deleted, on each return path below.
    CTempFileGuard temp(strPath);
    platform::File file;
    if (!file.Open(HostPathOf(temp.Path()).string(), platform::File::modeRead | platform::File::shareExclusive))
        return nullptr;
    auto pMesh = std::make_unique<CTriMesh>();
    try {
        if (!pMesh->Read(file)) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return pMesh;
}

int RemoteCacheLoadJpeg(const char* pszId, DIBHandle& hDIB, uint8_t** ppHeader, uint8_t** ppBits) {
    std::string strPath;
    if (!ExtractForLoad(pszId, kResourcePicture, "F RCGS J %s x%x\n", strPath)) return 0;
    CTempFileGuard temp(strPath);
    DIBHandle hLoaded = JpegFileToDIB16(temp.Path());
    if (!hLoaded) return 0;
    // The caller's handle is replaced only after a successful load, and the pointers below are
    // taken from that handle, not from the local one that was emptied by the move.
    hDIB = std::move(hLoaded);
    if (ppHeader) *ppHeader = hDIB.Lock();
    if (ppBits) *ppBits = DIBBits(hDIB.Lock());
    return 1;
}

int RemoteCacheLoadBitmap(const char* pszId, CComponentImage& image, uint8_t** ppHeader,
                          uint8_t** ppBits) {
    std::string strPath;
    if (!ExtractForLoad(pszId, kResourceComponent, "F RCGS M %s x%x\n", strPath)) return 0;
    CTempFileGuard temp(strPath);
    CComponentImage loaded;
    // A load that reports success but brings no picture counts as failed, because the handle is
    // locked below. The caller's image is still unchanged at this point.
    if (!ActorsPort()->LoadVTGFile(temp.Path(), loaded) || !loaded.hPicture) return 0;
    image = std::move(loaded);
    if (ppHeader) *ppHeader = image.hPicture.Lock();
    if (ppBits) *ppBits = DIBBits(image.hPicture.Lock());
    return 1;
}

bool IsInRemoteCache(const char* pszId) {
    if (!ValidId(pszId)) return false;
    return UnderLock(g_remote, false, "C IIRC %s\n", pszId,
                     [&](CTable&) { return SeekRecord(g_remote, pszId); });
}

// ---- the local-source table ----

int AddLocalSourceToCache(const char* pszPath, bool bFlush) {
    if (!Recordable(pszPath)) return 0;
    return UnderLock(g_local, 0, "C MSAP %s\n", pszPath, [&](CTable& table) {
        uint64_t nSize = GetFileSizeByName(pszPath);
        uint64_t nTime = 0;
        GetFileWriteTime(pszPath, nTime);
        // The time goes into the 8-character field as raw bytes, lowest first: 0x0102 becomes 02
        // 01 and six zero bytes. IsLocalSourceCurrent must build the same layout, or no record
        // would match.
        uint8_t time[8];
        for (int i = 0; i < 8; ++i)
            time[i] = uint8_t(nTime >> (8 * i));
        bool bFound = SeekForChange(g_local, LocalKey(pszPath));
        table.AssignText(g_local.m_fields[1], std::string_view(reinterpret_cast<char*>(time), 8));
        table.AssignNumber(g_local.m_fields[2], double(nSize));
        // The same ending as FinishChange, except that the flush is optional: a scan adds many
        // records and flushes once at its end through FlushLocalSources.
        if (!bFound) table.Append();
        table.Unlock();
        if (bFlush) table.Flush();
        return 1;
    });
}

// Compares the write time only; the recorded size plays no part. A missing record, a closed table
// or a table failure answers false, so in doubt the source is processed again.
bool IsLocalSourceCurrent(const char* pszPath) {
    if (!Recordable(pszPath)) return false;
    return UnderLock(g_local, false, "C ISP %s\n", pszPath, [&](CTable& table) {
        if (!SeekRecord(g_local, LocalKey(pszPath))) return false;
        uint64_t nTime = 0;
        GetFileWriteTime(pszPath, nTime);
        uint8_t time[8];
        for (int i = 0; i < 8; ++i)
            time[i] = uint8_t(nTime >> (8 * i));
        return table.Equals(g_local.m_fields[1], time);
    });
}

void RegisterLocalSource(const char* pszPath, const char* pszBusyPrefix, const char* pszName) {
    if (IsLocalSourceCurrent(pszPath)) return;
    if (pszBusyPrefix)
        ShellPort()->SetBusyText(std::string(pszBusyPrefix) + (pszName ? pszName : ""));
    // Recorded before the store is opened, so a file that fails to open is not tried again at the
    // next scan unless its write time changes. The store work runs without the table's lock held
    // by this function.
    AddLocalSourceToCache(pszPath, false);
    CStore store;
    int32_t hr = store.Open(pszPath);
    if (hr < 0) {
        DebugLogF("F sto Op %s x%x\n", pszPath, unsigned(hr));
        return;
    }
    store.CreateResourceCopy();
    store.Close();
}

void ScanOutfitFolder(const char* pszFolder, const char* pszBusyPrefix) {
    ScanFolder(pszFolder, pszBusyPrefix, ".outfit");
}

void ScanActorFolder(const char* pszFolder, const char* pszBusyPrefix) {
    ScanFolder(pszFolder, pszBusyPrefix, ".actor");
}

void FlushLocalSources() {
    UnderLock(g_local, 0, "C FSDB\n", "", [](CTable& table) {
        table.Flush();
        return 1;
    });
}

void RescanLocalSources() {
    // Without both tables the scan would find no source current and process each file again, with
    // nowhere to record the result.
    if (!ResCacheIsOpen()) return;
    std::string strText = LoadResourceString(kRescanText).value_or("");
    // The line break puts the name of the file in work on a line of its own below the busy text.
    std::string strPrefix = strText + "\n";
    auto shell = ShellPort();
    shell->BeginBusy(strText);
    std::string strBase = BaseFolderText();
    ScanOutfitFolder((strBase + "Outfits\\").c_str(), strPrefix.c_str());
    ScanActorFolder((strBase + "Actors\\").c_str(), strPrefix.c_str());
    FlushLocalSources();
    shell->EndBusy();
}

// Writes up to n characters plus the terminator, so pszDest needs n + 1 bytes. A null source gives
// an empty text. Only a-z are changed; accented letters keep their case.
char* UpperCaseCopy(char* pszDest, const char* pszSource, size_t n) {
    size_t i = 0;
    for (; pszSource && i < n && pszSource[i]; ++i) {
        char c = pszSource[i];
        pszDest[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    pszDest[i] = '\0';
    return pszDest;
}

// ---- life ----

bool ResCacheIsOpen() {
    // Local before remote, as in OpenResCacheTables. Taking them in the opposite order in one
    // place could make two threads wait for each other.
    COwnerMutexGuard local(g_local.m_lock);
    COwnerMutexGuard remote(g_remote.m_lock);
    return g_local.m_pTable && g_remote.m_pTable;
}

int OpenResCacheTables(bool bCreate) {
    // The paths come from InitResCache; without them there is nothing to open or delete.
    if (g_paths.m_strRemote.empty()) return 0;
    {
        COwnerMutexGuard local(g_local.m_lock);
        COwnerMutexGuard remote(g_remote.m_lock);
        if (bCreate) {
            // Open tables are dropped before their files are deleted, since an open file could
            // block the deletion.
            g_remote.m_pTable.reset();
            g_local.m_pTable.reset();
            platform::DeleteTableFile(HostPathOf(g_paths.m_strRemote.c_str()));
            platform::DeleteTableFile(HostPathOf(g_paths.m_strLocal.c_str()));
        }
        if (!OpenTable(g_remote, g_paths.m_strRemote, bCreate, kRemoteFields, kRemoteTags))
            return 0;
        // Both open or neither: the remote table is not kept without the local one.
        if (!OpenTable(g_local, g_paths.m_strLocal, bCreate, kLocalFields, kLocalTags)) {
            g_remote.m_pTable.reset();
            return 0;
        }
    }
    // Runs after the inner block has released both locks, so other users of the tables are not
    // held up by this function for the whole folder walk.
    RescanLocalSources();
    return 1;
}

// Closes open tables first, so it can be called again. Answers 1 when the first attempt succeeds,
// be it opening or creating, and 0 when the tables had to be thrown away, even if the second
// attempt then works.
int InitResCache() {
    ExitResCache();
    g_paths.m_strFolder = BaseFolderText() + "Cache\\";
    CreatePathFolders(g_paths.m_strFolder.c_str());
    g_paths.m_strRemote = g_paths.m_strFolder + kRemoteFile;
    g_paths.m_strLocal = g_paths.m_strFolder + kLocalFile;
    std::error_code ec;
    // The remote file alone decides. When it is missing the local table is created anew too, so
    // its old records cannot mark sources as current and the rescan processes them again.
    bool bPresent = fs::is_regular_file(HostPathOf(g_paths.m_strRemote.c_str()), ec);
    if (OpenResCacheTables(!bPresent)) return 1;
    // Neither table is open here, as a failed OpenResCacheTables leaves both closed. The stored
    // resources are given up, and the second attempt starts from empty tables.
    platform::DeleteTableFile(HostPathOf(g_paths.m_strRemote.c_str()));
    platform::DeleteTableFile(HostPathOf(g_paths.m_strLocal.c_str()));
    DebugLogText("I Del ResC\n");
    if (!OpenResCacheTables(true)) AppErrorStr(__FILE__, __LINE__, "Couldn't create caches!\n");
    return 0;
}

// Takes the two locks one after the other, never together. The paths in g_paths stay set, so
// OpenResCacheTables can still be called afterwards.
int ExitResCache() {
    CloseTable(g_local);
    CloseTable(g_remote);
    return 1;
}

int OnResCacheMessage() {
    RescanLocalSources();
    return 1;
}
