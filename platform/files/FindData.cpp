/*
 * Builds find records from statx, for single paths, whole folders and pattern searches. FindDataAt
 * makes every record, looking a name up relative to an open folder's descriptor, or to the current
 * folder for FindDataOf. ListFolder and SearchFolder read the entries and look them up in one
 * pass, while CFolderListing reads the names once, keeps the folder open and looks up on demand.
 * The time helpers shift between the 1970 and 1601 epochs.
 */
#include "platform/files/FindData.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <memory>

#include "platform/files/FolderList.h"
#include "platform/files/FolderSearch.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace {

// 369 years with 89 leap days: 134774 days of 86400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kFileTicksPerSecond = 10000000;

struct CCloseDir {
    void operator()(DIR* p) const { closedir(p); }
};

uint64_t FileTimeOf(const statx_timestamp& ts) { return UnixToFileTime(ts.tv_sec, ts.tv_nsec); }

// The mount of a listed folder, when the program may write on it: an entry the effective user
// owns with the owner's write bit on that mount is writable without asking, as the access check
// would answer (the owner's bits decide for the owner, whatever the access lists say).
struct CWritableMount {
    uint64_t nMount = 0;
    uid_t nUser = 0;
    bool bKnown = false;
};

// The empty path with AT_EMPTY_PATH asks about the descriptor itself. A failed call, a kernel that
// gives no mount id or a read-only mount leaves bKnown false, and OwnWritable then vouches for
// nothing.
CWritableMount WritableMountOf(int nDir) {
    struct statx st {};
    struct statvfs vfs {};
    if (statx(nDir, "", AT_EMPTY_PATH, STATX_MNT_ID, &st) != 0 || !(st.stx_mask & STATX_MNT_ID) ||
        fstatvfs(nDir, &vfs) != 0 || (vfs.f_flag & ST_RDONLY))
        return {};
    return {st.stx_mnt_id, geteuid(), true};
}

// False means "not proven", not "read-only": the caller then asks faccessat. The mount id is
// compared because an entry can be a mount point or a link into another mount. The attribute mask
// must show that the file system reports the immutable flag, since a clear flag alone would prove
// nothing.
bool OwnWritable(const struct statx& st, const CWritableMount* pMount) {
    return pMount && pMount->bKnown && (st.stx_mask & STATX_MNT_ID) &&
           st.stx_mnt_id == pMount->nMount && (st.stx_attributes_mask & STATX_ATTR_IMMUTABLE) &&
           !(st.stx_attributes & STATX_ATTR_IMMUTABLE) && st.stx_uid == pMount->nUser &&
           (st.stx_mode & S_IWUSR);
}

std::optional<CFindData> FindDataAt(int nDir, const char* pszPath, std::string strName,
                                    const CWritableMount* pMount = nullptr) {
    struct statx st {};
    const unsigned nMask = STATX_BASIC_STATS | STATX_BTIME | (pMount ? STATX_MNT_ID : 0u);
    // Flags of 0 follow links, so a dangling link has no record and a link to a folder is
    // described as a folder.
    if (statx(nDir, pszPath, 0, nMask, &st) != 0) return std::nullopt;
    CFindData data;
    bool bFolder = S_ISDIR(st.stx_mode);
    data.m_nAttributes = bFolder ? kFileAttrDirectory : kFileAttrArchive;
    // The access check costs a second system call per entry, so it runs only when OwnWritable
    // cannot answer. AT_EACCESS tests the effective user, the same one WritableMountOf stores.
    if (!OwnWritable(st, pMount) && faccessat(nDir, pszPath, W_OK, AT_EACCESS) != 0)
        data.m_nAttributes |= kFileAttrReadOnly;
    data.m_nCreation = FileTimeOf((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    data.m_nLastAccess = FileTimeOf(st.stx_atime);
    data.m_nLastWrite = FileTimeOf(st.stx_mtime);
    data.m_nSize = bFolder ? 0 : st.stx_size;
    data.m_strName = std::move(strName);
    return data;
}

}  // namespace

// Dividing before the epoch shift drops the fraction toward the earlier second, even before 1970:
// half a second before 1970 gives -1. A file time of 0 gives -11644473600.
int64_t FileTimeToUnix(uint64_t nFileTime) {
    return int64_t(nFileTime / kFileTicksPerSecond) - kSecondsFrom1601To1970;
}

uint64_t UnixToFileTime(int64_t nSeconds, uint32_t nNanoseconds) {
    if (nSeconds < -kSecondsFrom1601To1970) return 0;
    // Far beyond any file's date: saturate rather than wrap.
    if (nSeconds > int64_t(UINT64_MAX / kFileTicksPerSecond) - kSecondsFrom1601To1970 - 1)
        return UINT64_MAX;
    // One second and 500 ns after 1970 gives 11644473601 * 10000000 + 5 = 116444736010000005.
    return uint64_t(nSeconds + kSecondsFrom1601To1970) * kFileTicksPerSecond + nNanoseconds / 100u;
}

std::optional<CFindData> FindDataOf(const std::filesystem::path& path) {
    return FindDataAt(AT_FDCWD, path.c_str(), Utf8ToAnsi(path.filename().native()));
}

// The descriptor that Find uses belongs to this stream, so it is valid just as long as the stream
// stays open.
struct CFolderListing::CDir {
    std::unique_ptr<DIR, CCloseDir> dir;
    CWritableMount mount;
};

CFolderListing::CFolderListing(const std::filesystem::path& folder) : m_folder(folder) {
    std::unique_ptr<DIR, CCloseDir> dir(opendir(folder.c_str()));
    // m_pDir stays null here, which is what tells Find to look names up by full path.
    if (!dir) return;
    while (dirent* pEntry = readdir(dir.get())) {
        std::string_view hostName = pEntry->d_name;
        if (hostName != "." && hostName != "..") m_names.emplace(hostName);
    }
    // Must come before the stream is moved into CDir, as dir is empty after that.
    const CWritableMount mount = WritableMountOf(dirfd(dir.get()));
    m_pDir = std::make_unique<CDir>(CDir{std::move(dir), mount});
}

// Defined here because the unique_ptr can only delete CDir where the type is complete.
CFolderListing::~CFolderListing() = default;

std::optional<CFindData> CFolderListing::Find(std::string_view hostName) const {
    // A slash would lead the look-up out of this folder, and an empty name would mean the folder
    // itself.
    if (hostName.empty() || hostName.find('/') != std::string_view::npos) return std::nullopt;
    const std::string strName(hostName);
    if (!m_pDir) return FindDataOf(m_folder / strName);
    // The names are a snapshot: an entry made after the listing is not found, while one deleted
    // since passes here and fails in statx.
    if (!m_names.contains(strName)) return std::nullopt;
    return FindDataAt(dirfd(m_pDir->dir.get()), strName.c_str(), Utf8ToAnsi(strName),
                      &m_pDir->mount);
}

std::vector<CFindData> ListFolder(const std::filesystem::path& folder) {
    std::vector<CFindData> entries;
    std::unique_ptr<DIR, CCloseDir> dir(opendir(folder.c_str()));
    if (!dir) return entries;
    int nDir = dirfd(dir.get());
    while (dirent* pEntry = readdir(dir.get())) {
        std::string_view hostName = pEntry->d_name;
        if (hostName == "." || hostName == "..") continue;
        if (auto data = FindDataAt(nDir, pEntry->d_name, Utf8ToAnsi(hostName)))
            entries.push_back(std::move(*data));
    }
    return entries;
}

bool MatchSearchName(std::string_view namePattern, std::string_view name) {
    if (namePattern.ends_with(".*")) {
        // "read*.*" finds no dot in "readme", so the second try drops the ".*" and matches by
        // "read*".
        if (MatchFileName(namePattern, name)) return true;
        return name.find('.') == std::string_view::npos &&
               MatchFileName(namePattern.substr(0, namePattern.size() - 2), name);
    }
    // "x*." becomes "x*" and takes "xyz" but not "x.y". The patterns "." and ".." are kept out so
    // that they still match the folder entries of those names.
    if (namePattern.ends_with('.') && namePattern != "." && namePattern != "..")
        return name.find('.') == std::string_view::npos &&
               MatchFileName(namePattern.substr(0, namePattern.size() - 1), name);
    return MatchFileName(namePattern, name);
}

std::vector<CFindData> SearchFolder(const std::filesystem::path& folder,
                                    std::string_view namePattern) {
    std::vector<CFindData> entries;
    std::unique_ptr<DIR, CCloseDir> dir(opendir(folder.c_str()));
    if (!dir) return entries;
    int nDir = dirfd(dir.get());
    // The stream may give these two at any point, so they are looked up by name first and skipped
    // in the loop below.
    for (const char* pszDot : {".", ".."}) {
        if (!MatchSearchName(namePattern, pszDot)) continue;
        if (auto data = FindDataAt(nDir, pszDot, pszDot)) entries.push_back(std::move(*data));
    }
    while (dirent* pEntry = readdir(dir.get())) {
        std::string_view hostName = pEntry->d_name;
        if (hostName == "." || hostName == "..") continue;
        bool bExact = true;
        std::string strName = Utf8ToAnsi(hostName, &bExact);
        if (!bExact || !MatchSearchName(namePattern, strName)) continue;
        // The look-up needs the host's spelling; the record carries the converted one.
        if (auto data = FindDataAt(nDir, pEntry->d_name, std::move(strName)))
            entries.push_back(std::move(*data));
    }
    return entries;
}

}  // namespace platform
