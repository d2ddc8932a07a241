#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Listing a folder by a search pattern, and what the user may do with a folder.
namespace platform {

struct CFolderEntry {
    std::string m_strName;      // 1252
    bool m_bFolder = false;     // a folder (or a link to one)
    uint64_t m_nLastWrite = 0;  // last change of the contents, as a file time (100 ns since 1601)
};

// The entries of a Windows-style search pattern ("TROLM\*.uni"): the folder part is a path as
// HostPath takes it (an empty one is the base folder), the last component a pattern where '*'
// matches any run of characters and '?' any one, without regard to 1252 case. "." and ".."
// are never listed; the order is the folder's. A missing folder gives no entries.
std::vector<CFolderEntry> FindFiles(std::string_view pattern);
// The pattern match of FindFiles.
bool MatchFileName(std::string_view pattern, std::string_view name);

// The user may create and rename files in the folder.
bool IsWritableFolder(const std::filesystem::path& folder);

}  // namespace platform
