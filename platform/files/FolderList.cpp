/*
 * Lists a folder's entries by a wildcard pattern and tests whether a folder can be written to.
 * FindFiles splits the pattern at its last slash or backslash, resolves the folder part and passes
 * each converted name through MatchFileName before spending a stat call on it.
 */
#include "platform/files/FolderList.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/files/Path.h"
#include "platform/text/Text1252.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// The 11644473600 seconds from 1601 to 1970, in units of 100 ns.
constexpr uint64_t kFileTimeOf1970 = 116444736000000000ull;

struct CCloseDir {
    void operator()(DIR* p) const { closedir(p); }
};

uint64_t FileTimeOf(const timespec& ts) {
    return kFileTimeOf1970 + uint64_t(ts.tv_sec) * 10000000u + uint64_t(ts.tv_nsec) / 100u;
}

}  // namespace

bool MatchFileName(std::string_view pattern, std::string_view name) {
    // Greedy matching with one step back to the last '*': linear in practice, no recursion.
    size_t p = 0, n = 0;
    // Where the last '*' stands in the pattern, and the first character of the name it has not
    // swallowed yet.
    size_t nStarP = std::string_view::npos, nStarN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            nStarP = p++;
            nStarN = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || AnsiLower(uint8_t(pattern[p])) ==
                                                                   AnsiLower(uint8_t(name[n])))) {
            ++p;
            ++n;
        } else if (nStarP != std::string_view::npos) {
            // The star swallows one more character and the rest is tried again. With "*ab" on
            // "aab", 'b' fails at the second 'a', the star takes the first 'a', and "ab" then
            // matches.
            p = nStarP + 1;
            n = ++nStarN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // Whatever is left needs characters the name no longer has: "ab?" fails on "ab", while "ab*"
    // matches.
    return p == pattern.size();
}

std::vector<CFolderEntry> FindFiles(std::string_view pattern) {
    size_t nSlash = pattern.find_last_of("\\/");
    std::string_view namePattern =
        nSlash == std::string_view::npos ? pattern : pattern.substr(nSlash + 1);
    fs::path folder =
        nSlash == std::string_view::npos ? BaseFolder() : HostPath(pattern.substr(0, nSlash + 1));
    // A lone leading separator means the host's root, whichever slash was used.
    if (nSlash == 0) folder = "/";
    std::vector<CFolderEntry> entries;
    std::unique_ptr<DIR, CCloseDir> dir(opendir(folder.c_str()));
    if (!dir) return entries;
    while (dirent* pEntry = readdir(dir.get())) {
        std::string_view hostName = pEntry->d_name;
        if (hostName == "." || hostName == "..") continue;
        std::string strName = Utf8ToAnsi(hostName);
        if (!MatchFileName(namePattern, strName)) continue;
        struct stat st {};
        if (stat((folder / hostName).c_str(), &st) != 0) continue;  // gone, or a dangling link
        entries.push_back({std::move(strName), S_ISDIR(st.st_mode), FileTimeOf(st.st_mtim)});
    }
    return entries;
}

bool IsWritableFolder(const fs::path& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    // Making or renaming an entry needs search permission on the folder as well as write
    // permission.
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace platform
