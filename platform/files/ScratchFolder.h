#pragma once

#include <filesystem>

// A folder whose files the process throws away when it ends (a tool's temporary base folder).
// The stores in it skip the syncs that make a commit survive a crash of the machine: nobody
// will read those files after a crash. Every other path keeps its synchronous writes.
namespace platform {

// An empty path: no scratch folder.
void SetScratchFolder(const std::filesystem::path& folder);
// Whether the file lies in the scratch folder (compared by absolute path, not following links).
bool InScratchFolder(const std::filesystem::path& file);

}  // namespace platform
