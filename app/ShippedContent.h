#pragma once

// The content the program ships (rooms, textures, styles, pages, the help, scripts, the slot
// sounds, the guest's profile) reaches the base folder at the start: whatever is missing there is copied from
// the shipped data folder, and nothing the user has is replaced.
#include <filesystem>

// The shipped data folder: "data" beside the program file for an installed program, else the
// source tree's "data" folder that the build was made from (runs from the build tree).
std::filesystem::path ShippedDataFolder();

// A shipped folder copied into the base folder, by the name it has in both. The users' folder
// is seeded only while the base has none: a renamed or removed profile stays so.
struct CShippedFolder {
    const char* pszName;
    bool bOnlyIntoNewFolder;
};
inline constexpr CShippedFolder kShippedFolders[] = {
    {"VELTO.ART", false}, {"HTML", false}, {"HELP", false}, {"TROLM", false}, {"SOUNDS", false},
    {"User", true}};

// Copies the shipped folders' missing files into the base folder. A missing data folder, folder
// or file that cannot be copied is a trace line; the start goes on with what is there.
void CopyShippedContent(const std::filesystem::path& shipped = ShippedDataFolder());
