#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/FindData.h"

// File groups: the files of one folder as the program's file lists show them, sorted into
// groups (by first letter or by extension) and subgroups (by letter range or size class), with
// the texts shown beside each file and above the list.

// The entry limit of a group: its original reservation of 1,966,080 bytes in 336-byte entries.
inline constexpr size_t kFileGroupMaxEntries = 5851;

// Group and subgroup modes.
inline constexpr int kGroupByLetter = 1;
inline constexpr int kGroupByExtension = 3;
inline constexpr int kSubgroupByLetterRange = 1;
inline constexpr int kSubgroupBySize = 4;
inline constexpr int kSubgroupByDate = 5;

inline constexpr int kExtensionGroups = 30;
// The letter group of names that do not begin with a letter, and the extension group of
// extensions no group lists.
inline constexpr int kOtherLetterGroup = 26;
inline constexpr int kOtherExtensionGroup = 29;

struct CFileGroupEntry {
    platform::CFindData m_find;
    uint32_t m_nGroupCode = 0;  // low 16 bits group, high 16 bits subgroup
    int32_t m_nLargeIcon = -1;  // -1 until fetched
    int32_t m_nSmallIcon = -1;
};

class CFileGroup {
public:
    CFileGroup() = default;
    virtual ~CFileGroup() = default;

    // Lists the folder's files (no folders, no names that begin with '.'); 1.
    int ReadFolder(std::string_view folder);
    // Lists (or lists again) one file of the folder; its index, or -1 when it does not exist.
    int AddFile(std::string_view name);
    // Index of the entry of that name, without regard to 1252 case; -1 when there is none.
    int FindByName(std::string_view name) const;
    // The entry's icon index in the program-wide list of icon names, fetched on first use.
    int IconIndex(bool bLarge, int nIndex);

    // "> 4GB", else the size in KB rounded up ("0KB", "1KB", …); "" for a bad index.
    std::string SizeText(int nIndex) const;
    // The registered description of the extension, else the extension itself.
    std::string TypeText(int nIndex, bool bWithoutDot) const;
    // The last-write time in local time by the program-wide time format; dates before 1900
    // show the start of 1970.
    std::string DateText(int nIndex) const;

    // Sets every entry's group code; 1.
    int Classify(int nGroupMode, int nSubgroupMode);
    // -1 is no filter.
    void SetFilters(int16_t nGroupFilter, int16_t nSubgroupFilter);
    int CountFiltered() const;
    int FirstFiltered() const;
    int NextFiltered(int nPrevious) const;
    // The caption of the current filter.
    std::string Caption() const;

    int Count() const { return int(m_entries.size()); }
    const CFileGroupEntry& Entry(int nIndex) const { return m_entries.at(size_t(nIndex)); }
    // The folder as listed, with a trailing backslash.
    const std::string& Folder() const { return m_strFolder; }

private:
    bool Valid(int nIndex) const { return nIndex >= 0 && nIndex < Count(); }
    bool Passes(const CFileGroupEntry& entry) const;
    // Appends an entry; false, after the report, when the group is full.
    bool Append(platform::CFindData find);

    std::string m_strFolder;
    std::vector<CFileGroupEntry> m_entries;
    int m_nGroupMode = 0;
    int m_nSubgroupMode = 0;
    int16_t m_nGroupFilter = -1;
    int16_t m_nSubgroupFilter = -1;
};

// The registered description of a file type by its extension with the dot; with bWithExt,
// " (<ext>)" is appended. Nothing when no description is registered.
std::optional<std::string> GetFileTypeName(std::string_view ext, bool bWithExt);

// Fills extension group nGroup (0..29) with its upper-case extensions (with their dots) and its
// display name; false for a bad group number. Groups start empty.
bool SetExtensionGroup(int nGroup, std::vector<std::string> extensions, std::string strName);

// Loads the caption texts and empties the 30 extension groups; 1.
int FiGroupInit();
// Frees them; 1.
int FiGroupExit();
