#pragma once

// The content the program ships (rooms, textures, styles, pages, the guest's profile) reaches the
// base folder at the start: whatever is missing there is copied from the shipped data folder,
// and nothing the user has is replaced.
#include <filesystem>

// The shipped data folder: "data" beside the program file for an installed program, else the
// source tree's "data" folder that the build was made from (runs from the build tree).
std::filesystem::path ShippedDataFolder();

// The shipped folders that are copied into the base folder, as their names lie in both.
inline constexpr const char* kShippedFolders[] = {"VELTO.ART", "HTML", "User"};

// Copies the shipped folders' missing files into the base folder. A missing data folder, folder
// or file that cannot be copied is a trace line; the start goes on with what is there.
void CopyShippedContent(const std::filesystem::path& shipped = ShippedDataFolder());
