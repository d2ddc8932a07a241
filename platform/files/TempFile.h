#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

// New files under names nobody else holds, and the times of files.
namespace platform {

// The user's temporary folder: $TMPDIR when it names a folder, else /tmp.
std::filesystem::path TempFolder();

// Creates a new empty file in the folder named prefix + six random characters + suffix, without
// ever opening a file that was there (the name is taken exclusively). Answers its path, or an
// empty path with the system error code in *pnError.
std::filesystem::path CreateUniqueFile(const std::filesystem::path& folder, std::string_view prefix,
                                       std::string_view suffix, uint32_t* pnError = nullptr);

// A writer's temporary files beside its target: CreateUniqueFile with prefix + this process's id
// + "." as prefix, so that files a killed writer left behind can be told from a live writer's.
std::filesystem::path CreateWriterFile(const std::filesystem::path& folder, std::string_view prefix,
                                       std::string_view suffix, uint32_t* pnError = nullptr);
// Removes the files in the folder named prefix + id + "." + anything + suffix whose process id
// is no process of this machine any more. Answers how many were removed.
size_t RemoveStaleWriterFiles(const std::filesystem::path& folder, std::string_view prefix,
                              std::string_view suffix);

// Creates a new folder that only the user may enter (mode 0700) in the folder, named prefix + six
// random characters. Answers its path, or an empty path with the system error code in *pnError.
std::filesystem::path CreatePrivateFolder(const std::filesystem::path& folder,
                                          std::string_view prefix, uint32_t* pnError = nullptr);

// The program's own temporary folder: folder made with mode 0700 when missing. An existing one
// must be a real folder (no link) of this user; its mode is narrowed to 0700. Answers false with
// the system error code in *pnError when it is missing and cannot be made, or is not such a
// folder (EPERM).
bool EnsurePrivateFolder(const std::filesystem::path& folder, uint32_t* pnError = nullptr);

// Sets the last access and last write time of the file to the file time (100 ns since 1601);
// the host keeps no creation time that could be set. 0, or the system error code.
uint32_t SetFileTimes(const std::filesystem::path& file, uint64_t nFileTime);

}  // namespace platform
