#pragma once

// File-type icons from the desktop's icon themes: the generic icon name of a type (from the
// shared MIME database, by extension only; no file is opened or created) looked up as a PNG in
// the XDG icon themes and scaled to the size asked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Straight-alpha pixels, row by row from the top, four bytes each: red, green, blue, alpha.
struct CIconImage {
    std::string strName;  // the icon name, the same for every extension of the type
    int nIndex = -1;      // the name's FileTypeIconIndex
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    std::vector<uint8_t> rgba;
};

// The icon of an extension with its dot (".txt") at nSize × nSize pixels; nothing for a type
// the database does not know or an icon no theme holds.
std::optional<CIconImage> FileTypeIcon(std::string_view ext, int32_t nSize);

// The folders whose "icons" sub-folder holds the themes: $XDG_DATA_HOME, then $XDG_DATA_DIRS
// (by default /usr/local/share and /usr/share). Tests put their own folders first; an empty
// list goes back to the environment's.
void SetIconDataFolders(std::vector<std::string> folders);

}  // namespace platform
