#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct CFolderCopyResult {
    size_t nCopied = 0;
    // Files the target had already (or had something else of that name in their place).
    size_t nKept = 0;
    // One "path: reason" per file or folder that could not be copied.
    std::vector<std::string> failures;
};

// Copies every plain file below the folder `from` to the same place below `to` where nothing of
// that name is there yet; what is there is never replaced or changed. Each file is written beside
// its place under a temporary name and renamed in without replacing, so that a copy cut short
// leaves no half file where a whole one belongs; the next copy removes what such a copy left. Links in `from` are not followed. A missing
// `from` copies nothing and is one failure.
CFolderCopyResult CopyMissingFiles(const std::filesystem::path& from,
                                   const std::filesystem::path& to);

}  // namespace platform
