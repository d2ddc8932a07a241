#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Compound files: storages and streams inside one file, in the structured-storage format that
// other programs read too. Results are the platform's codes, since callers branch on them and
// show their texts. Element names are 8-bit (1252) texts; the file keeps them as UTF-16.
//
// Writes are held in memory and reach the file only at a commit (or when a direct-mode root is
// released), which writes changed sectors to free space and switches with one header write: a
// crash leaves the old file or the new one. The file stays locked for as long as it is open.
// One file may be used by several threads, one call at a time (each call takes the file's lock).
namespace platform {

enum StgResult : uint32_t {
    S_OK = 0,
    S_FALSE = 1,
    STG_S_CONVERTED = 0x00030200,
    STG_E_INVALIDFUNCTION = 0x80030001,
    STG_E_FILENOTFOUND = 0x80030002,
    STG_E_PATHNOTFOUND = 0x80030003,
    STG_E_TOOMANYOPENFILES = 0x80030004,
    STG_E_ACCESSDENIED = 0x80030005,
    STG_E_INVALIDHANDLE = 0x80030006,
    STG_E_INSUFFICIENTMEMORY = 0x80030008,
    STG_E_INVALIDPOINTER = 0x80030009,
    STG_E_NOMOREFILES = 0x80030012,
    STG_E_DISKISWRITEPROTECTED = 0x80030013,
    STG_E_SEEKERROR = 0x80030019,
    STG_E_WRITEFAULT = 0x8003001D,
    STG_E_READFAULT = 0x8003001E,
    STG_E_SHAREVIOLATION = 0x80030020,
    STG_E_LOCKVIOLATION = 0x80030021,
    STG_E_FILEALREADYEXISTS = 0x80030050,
    STG_E_INVALIDPARAMETER = 0x80030057,
    STG_E_MEDIUMFULL = 0x80030070,
    STG_E_ABNORMALAPIEXIT = 0x800300FA,
    STG_E_INVALIDHEADER = 0x800300FB,
    STG_E_INVALIDNAME = 0x800300FC,
    STG_E_UNKNOWN = 0x800300FD,
    STG_E_UNIMPLEMENTEDFUNCTION = 0x800300FE,
    STG_E_INVALIDFLAG = 0x800300FF,
    STG_E_INUSE = 0x80030100,
    STG_E_NOTCURRENT = 0x80030101,
    STG_E_REVERTED = 0x80030102,
    STG_E_CANTSAVE = 0x80030103,
    STG_E_OLDFORMAT = 0x80030104,
    STG_E_OLDDLL = 0x80030105,
    STG_E_SHAREREQUIRED = 0x80030106,
    STG_E_NOTFILEBASEDSTORAGE = 0x80030107,
    STG_E_EXTANTMARSHALLINGS = 0x80030108,
};

inline bool StgSucceeded(StgResult r) { return int32_t(r) >= 0; }
inline bool StgFailed(StgResult r) { return int32_t(r) < 0; }

// Open modes, with the platform's values (scripts pass them as numbers).
enum : uint32_t {
    STGM_DIRECT = 0,
    STGM_TRANSACTED = 0x10000,
    STGM_SIMPLE = 0x8000000,
    STGM_READ = 0,
    STGM_WRITE = 1,
    STGM_READWRITE = 2,
    STGM_SHARE_DENY_NONE = 0x40,
    STGM_SHARE_DENY_READ = 0x30,
    STGM_SHARE_DENY_WRITE = 0x20,
    STGM_SHARE_EXCLUSIVE = 0x10,
    STGM_PRIORITY = 0x40000,
    STGM_DELETEONRELEASE = 0x4000000,
    STGM_NOSCRATCH = 0x100000,
    STGM_CREATE = 0x1000,
    STGM_CONVERT = 0x20000,
    STGM_FAILIFTHERE = 0,
    STGM_NOSNAPSHOT = 0x200000,
    STGM_DIRECT_SWMR = 0x400000,
};

// Commit flags. Only-if-current refuses a commit when the file changed behind our back.
enum : uint32_t {
    STGC_DEFAULT = 0,
    STGC_OVERWRITE = 1,
    STGC_ONLYIFCURRENT = 2,
    STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4,
    STGC_CONSOLIDATE = 8,
};

enum : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2 };

using Clsid = std::array<uint8_t, 16>;

// Times are the platform's file times: 100-nanosecond units since 1601-01-01 UTC.
struct CStatStg {
    std::string strName;  // the element's name in 1252; the file's path for a root
    uint32_t nType = 0;   // STGTY_STORAGE or STGTY_STREAM
    uint64_t nSize = 0;   // streams only
    uint64_t ftModified = 0;
    uint64_t ftCreated = 0;
    uint64_t ftAccessed = 0;
    uint32_t nMode = 0;  // the mode the element was opened with; 0 in listings
    Clsid clsid{};
    uint32_t nStateBits = 0;
};

namespace cfb {
struct CInstance;
}

class CStorage;

// An open stream. Released by its destructor; a stream of a released or reverted storage
// answers STG_E_REVERTED.
class CStream {
public:
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Reads up to nCount bytes at the seek pointer; fewer at the end of the stream, S_OK still.
    StgResult Read(void* pBuf, uint32_t nCount, uint32_t* pnRead = nullptr);
    // Writes at the seek pointer; a position beyond the end fills the gap with zeros.
    StgResult Write(const void* pBuf, uint32_t nCount, uint32_t* pnWritten = nullptr);
    StgResult Seek(int64_t nMove, uint32_t nOrigin, uint64_t* pnNewPos = nullptr);
    StgResult SetSize(uint64_t nSize);
    // In direct mode a commit makes everything written so far durable; it has no effect
    // inside a transacted storage until that storage commits.
    StgResult Commit(uint32_t nFlags = STGC_DEFAULT);
    StgResult Revert();
    StgResult Stat(CStatStg* pStat);

private:
    friend class CStorage;
    explicit CStream(std::shared_ptr<cfb::CInstance> pInst);
    std::shared_ptr<cfb::CInstance> m_pInst;
};

// An open storage: the root of a file or a storage inside it. Releasing the root closes the
// file (a direct-mode root that may write commits first); releasing a storage invalidates
// what was opened through it. A transacted storage keeps its changes to itself until Commit.
class CStorage {
public:
    ~CStorage();
    CStorage(const CStorage&) = delete;
    CStorage& operator=(const CStorage&) = delete;

    StgResult CreateStream(std::string_view strName, uint32_t nMode,
                           std::unique_ptr<CStream>* ppStream);
    StgResult OpenStream(std::string_view strName, uint32_t nMode,
                         std::unique_ptr<CStream>* ppStream);
    StgResult CreateStorage(std::string_view strName, uint32_t nMode,
                            std::unique_ptr<CStorage>* ppStorage);
    StgResult OpenStorage(std::string_view strName, uint32_t nMode,
                          std::unique_ptr<CStorage>* ppStorage);
    // Destroys an element with all it holds; open objects on it are invalidated.
    StgResult DestroyElement(std::string_view strName);
    StgResult RenameElement(std::string_view strOld, std::string_view strNew);
    // The elements in the file's name order (shorter names first, then without regard to case).
    StgResult EnumElements(std::vector<CStatStg>* pElements);
    StgResult Stat(CStatStg* pStat);
    StgResult Commit(uint32_t nFlags = STGC_DEFAULT);
    StgResult Revert();
    StgResult SetClass(const Clsid& clsid);
    StgResult SetStateBits(uint32_t nBits, uint32_t nMask);
    // Times of 0 leave the element's time as it is.
    StgResult SetElementTimes(std::string_view strName, uint64_t ftCreated, uint64_t ftAccessed,
                              uint64_t ftModified);

private:
    friend struct CStorageFactory;
    explicit CStorage(std::shared_ptr<cfb::CInstance> pInst);
    std::shared_ptr<cfb::CInstance> m_pInst;
};

namespace CompoundFile {

// Opens an existing file (a host path in UTF-8). A file used elsewhere gives
// STG_E_LOCKVIOLATION; a file that is not a sound compound file STG_E_INVALIDHEADER.
StgResult Open(const std::string& strPath, uint32_t nMode, std::unique_ptr<CStorage>* ppRoot);
// Opens a compound file held in memory, for reading only (a mode that may write gives
// STG_E_INVALIDFLAG); the bytes must outlive the root and everything opened through it.
StgResult OpenMemory(std::span<const uint8_t> bytes, uint32_t nMode,
                     std::unique_ptr<CStorage>* ppRoot);
// Creates a file: with STGM_CREATE an existing one is replaced, with STGM_CONVERT its bytes
// become the stream "CONTENTS" (STG_S_CONVERTED), otherwise it gives STG_E_FILEALREADYEXISTS.
StgResult Create(const std::string& strPath, uint32_t nMode, std::unique_ptr<CStorage>* ppRoot);
// S_OK when the file begins as a compound file, S_FALSE when not, or the error of reading it.
StgResult IsCompoundFile(const std::string& strPath);

}  // namespace CompoundFile

}  // namespace platform
