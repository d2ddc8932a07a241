#pragma once

#include <cstdint>
#include <filesystem>

// The desktop's trash in the freedesktop.org layout: the home trash
// "$XDG_DATA_HOME/Trash" (else ~/.local/share/Trash) with the folders "files" and "info".
namespace platform {

// The folder that holds the trashed files, made (mode 0700 for the trash) when it is missing;
// empty when it cannot be made.
std::filesystem::path TrashFilesFolder();

// Moves a file or folder (a link as the link) into the trash under a name not taken there,
// with its ".trashinfo" record (original path, deletion time), so that the desktop can restore
// it. Across file systems the entry is copied and then removed. Answers 0 or the system error
// code of the failure; on failure the entry stays where it was.
uint32_t MoveToTrash(const std::filesystem::path& entry);

}  // namespace platform
