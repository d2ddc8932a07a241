#include "platform/files/ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

namespace fs = std::filesystem;

namespace {

struct CScratch {
    std::mutex m_lock;
    fs::path m_folder;
};

CScratch& Scratch() {
    static CScratch scratch;
    return scratch;
}

fs::path Absolute(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    return ec ? fs::path() : absolute.lexically_normal();
}

// Removes the entry name of the folder open as parent; a folder with everything below it.
bool RemoveEntryAt(int parent, const char* pszName) {
    if (unlinkat(parent, pszName, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    if (errno == ENOTDIR) return unlinkat(parent, pszName, 0) == 0;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
    int folder = openat(parent, pszName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    // The whole listing first: removing entries while listing might skip some.
    std::vector<std::pair<std::string, bool>> entries;
    alignas(dirent64) char buffer[16384];
    for (;;) {
        ssize_t nRead = getdents64(folder, buffer, sizeof buffer);
        if (nRead <= 0) break;
        for (ssize_t nAt = 0; nAt < nRead;) {
            const auto* pEntry = reinterpret_cast<const dirent64*>(buffer + nAt);
            nAt += pEntry->d_reclen;
            if (!std::strcmp(pEntry->d_name, ".") || !std::strcmp(pEntry->d_name, "..")) continue;
            entries.emplace_back(pEntry->d_name, pEntry->d_type == DT_DIR);
        }
    }
    bool bAll = true;
    for (const auto& [strName, bFolder] : entries) {
        // An entry of unknown type is tried as a file first; a folder answers EISDIR.
        if (!bFolder && unlinkat(folder, strName.c_str(), 0) == 0) continue;
        if (!bFolder && errno != EISDIR) {
            bAll = false;
            continue;
        }
        bAll = RemoveEntryAt(folder, strName.c_str()) && bAll;
    }
    close(folder);
    return unlinkat(parent, pszName, AT_REMOVEDIR) == 0 && bAll;
}

}  // namespace

void SetScratchFolder(const fs::path& folder) {
    fs::path absolute = folder.empty() ? fs::path() : Absolute(folder);
    // "/tmp/a/" would end in an empty component that no file path has.
    if (!absolute.empty() && !absolute.has_filename()) absolute = absolute.parent_path();
    CScratch& scratch = Scratch();
    std::lock_guard guard(scratch.m_lock);
    scratch.m_folder = std::move(absolute);
}

bool InScratchFolder(const fs::path& file) {
    CScratch& scratch = Scratch();
    std::lock_guard guard(scratch.m_lock);
    if (scratch.m_folder.empty()) return false;
    fs::path absolute = Absolute(file);
    // Component by component, so that "/tmp/a" does not hold "/tmp/ab".
    auto [itFolder, itFile] = std::mismatch(scratch.m_folder.begin(), scratch.m_folder.end(),
                                            absolute.begin(), absolute.end());
    return itFolder == scratch.m_folder.end() && itFile != absolute.end();
}

bool RemoveFolderTree(const fs::path& folder) { return RemoveEntryAt(AT_FDCWD, folder.c_str()); }

fs::path ScratchParentFolder() {
    for (const char* pszVar : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* pszFolder = std::getenv(pszVar);
        if (pszFolder && *pszFolder && access(pszFolder, W_OK | X_OK) == 0) return pszFolder;
    }
    if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    return ec ? fs::path() : folder;
}

}  // namespace platform
