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

// Where a scratch folder is best made: TMPDIR when the user names one, else a folder in memory
// (XDG_RUNTIME_DIR, /dev/shm) when there is a usable one, else the system's temporary folder; a
// folder named by the environment must be writable. A short run otherwise spends more time
// making and removing its folders and files on a disk than on its work. Empty when none is.
std::filesystem::path ScratchParentFolder();

// Removes the folder and everything below it without following links; false when something
// could not be removed (the rest is removed all the same). A folder that is empty by then goes
// in a single call: a tool's base folder holds mostly empty folders, and opening and listing
// each of them cost a short run more than its work.
bool RemoveFolderTree(const std::filesystem::path& folder);

}  // namespace platform
