#include "platform/files/ScratchFolder.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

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
