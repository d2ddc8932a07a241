#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The find record of a file as the program's file lists show it: attributes, times, size and
// name, whatever the host keeps.
namespace platform {

inline constexpr uint32_t kFileAttrReadOnly = 0x01;
inline constexpr uint32_t kFileAttrDirectory = 0x10;
inline constexpr uint32_t kFileAttrArchive = 0x20;

struct CFindData {
    uint32_t m_nAttributes = 0;
    // File times: 100 ns since 1601 in UTC; 0 for a time before that.
    uint64_t m_nCreation = 0;    // the birth time where the file system keeps one, else the change
    uint64_t m_nLastAccess = 0;
    uint64_t m_nLastWrite = 0;
    uint64_t m_nSize = 0;
    std::string m_strName;  // 1252
};

// The record of one file or folder (links followed); nothing when it does not exist.
std::optional<CFindData> FindDataOf(const std::filesystem::path& path);
// The records of a folder's entries except "." and "..", in the folder's order; none for a
// missing folder. Entries that vanish meanwhile are left out.
std::vector<CFindData> ListFolder(const std::filesystem::path& folder);

// The entries of one folder listed once, for finding many names in it: each is then looked up
// from the open folder without a walk of the folder's path, and a name the listing lacks costs
// no call at all. Where the folder cannot be listed, each name is looked up by its full path.
class CFolderListing {
public:
    explicit CFolderListing(const std::filesystem::path& folder);
    ~CFolderListing();
    CFolderListing(const CFolderListing&) = delete;
    CFolderListing& operator=(const CFolderListing&) = delete;

    // As FindDataOf(folder / hostName) for a host name of one component: nothing when the
    // listing had no entry of exactly that spelling or it has gone since.
    std::optional<CFindData> Find(std::string_view hostName) const;

private:
    struct CDir;
    std::filesystem::path m_folder;
    std::unique_ptr<CDir> m_pDir;
    std::unordered_set<std::string> m_names;
};

// A file time as seconds since 1970 (negative before), and back.
int64_t FileTimeToUnix(uint64_t nFileTime);
uint64_t UnixToFileTime(int64_t nSeconds, uint32_t nNanoseconds = 0);

}  // namespace platform
