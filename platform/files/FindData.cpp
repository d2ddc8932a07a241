#include "platform/files/FindData.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/files/FolderList.h"
#include "platform/files/FolderSearch.h"
#include "platform/text/Text1252.h"

namespace platform {

namespace {

constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr int64_t kFileTicksPerSecond = 10000000;

struct CCloseDir {
    void operator()(DIR* p) const { closedir(p); }
};

uint64_t FileTimeOf(const statx_timestamp& ts) { return UnixToFileTime(ts.tv_sec, ts.tv_nsec); }

std::optional<CFindData> FindDataAt(int nDir, const char* pszPath, std::string strName) {
    struct statx st {};
    if (statx(nDir, pszPath, 0, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return std::nullopt;
    CFindData data;
    bool bFolder = S_ISDIR(st.stx_mode);
    data.m_nAttributes = bFolder ? kFileAttrDirectory : kFileAttrArchive;
    if (faccessat(nDir, pszPath, W_OK, AT_EACCESS) != 0) data.m_nAttributes |= kFileAttrReadOnly;
    data.m_nCreation = FileTimeOf((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
    data.m_nLastAccess = FileTimeOf(st.stx_atime);
    data.m_nLastWrite = FileTimeOf(st.stx_mtime);
    data.m_nSize = bFolder ? 0 : st.stx_size;
    data.m_strName = std::move(strName);
    return data;
}

}  // namespace

int64_t FileTimeToUnix(uint64_t nFileTime) {
    return int64_t(nFileTime / kFileTicksPerSecond) - kSecondsFrom1601To1970;
}

uint64_t UnixToFileTime(int64_t nSeconds, uint32_t nNanoseconds) {
    if (nSeconds < -kSecondsFrom1601To1970) return 0;
    // Far beyond any file's date: saturate rather than wrap.
    if (nSeconds > int64_t(UINT64_MAX / kFileTicksPerSecond) - kSecondsFrom1601To1970 - 1)
        return UINT64_MAX;
    return uint64_t(nSeconds + kSecondsFrom1601To1970) * kFileTicksPerSecond + nNanoseconds / 100u;
}

std::optional<CFindData> FindDataOf(const std::filesystem::path& path) {
    return FindDataAt(AT_FDCWD, path.c_str(), Utf8ToAnsi(path.filename().native()));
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
        if (MatchFileName(namePattern, name)) return true;
        return name.find('.') == std::string_view::npos &&
               MatchFileName(namePattern.substr(0, namePattern.size() - 2), name);
    }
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
        if (auto data = FindDataAt(nDir, pEntry->d_name, std::move(strName)))
            entries.push_back(std::move(*data));
    }
    return entries;
}

}  // namespace platform
