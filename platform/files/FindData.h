#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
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

// A file time as seconds since 1970 (negative before), and back.
int64_t FileTimeToUnix(uint64_t nFileTime);
uint64_t UnixToFileTime(int64_t nSeconds, uint32_t nNanoseconds = 0);

}  // namespace platform
