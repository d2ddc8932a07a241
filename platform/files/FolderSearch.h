#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/files/FindData.h"

// The folder search of the original's find-first functions, on a host that has none.
namespace platform {

// The records of a folder's entries whose 1252 names match a search pattern as the original's
// file search matches it: '*' and '?' without regard to 1252 case, a pattern ending in ".*"
// also matches the names without a dot by its part before that, and one ending in "." matches
// only names without a dot ("*.*" matches every name, "x*." the dot-less names from x). "." and
// ".." come first when they match, with size 0; there are no short names. A name that does not
// convert to 1252 exactly is left out: it could not be opened by its 1252 name.
std::vector<CFindData> SearchFolder(const std::filesystem::path& folder,
                                    std::string_view namePattern);
bool MatchSearchName(std::string_view namePattern, std::string_view name);

}  // namespace platform
