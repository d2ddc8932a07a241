#pragma once

// The search functions of scripts: files and folders by a wildcard pattern (FindFiles,
// FindFilesCount, FindDirs, IsFile), IsDir and DirSize, and the disabled global-atom functions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/sysfuncs/core/Sysfunc.h"

std::span<SysfuncRecord> FindSysfuncTable();

namespace sysfuncs {

// The filters of FindFiles: limits compared as signed 64-bit numbers, bounds included, and the
// extensions (without the dot, any case; "" stands for names without an extension).
struct CFindFilter {
    static constexpr int64_t kLimitMax = 9223372030412324864;
    int64_t m_nTimeMin = 0;
    int64_t m_nTimeMax = kLimitMax;
    int64_t m_nSizeMin = 1;
    int64_t m_nSizeMax = kLimitMax;
    bool m_bByExtension = false;  // the list applies
    std::vector<std::string> m_extensions;
};
// A pattern ending in ".*" with one extension that is not empty searches that extension
// instead: the filter then drops its list. Answers the pattern to search.
std::string NarrowFindPattern(std::string_view pattern, CFindFilter& filter);
bool FindFilterAccepts(const CFindFilter& filter, std::string_view name, uint64_t nLastWrite,
                       uint64_t nSize);

}  // namespace sysfuncs
