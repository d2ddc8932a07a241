#pragma once

// The folders of the showcase windows: the actors folder for the actors showcase, else the
// type's path below "Showcases\" (or "_Showcases\" for a root showcase) of the base folder.
#include <cstdint>
#include <string>

inline constexpr int32_t kActorsShowcaseType = INT32_MAX;

// ShowcaseFolder: the host path of the type's folder, ending in a separator and made when
// missing; empty for an unknown type, and for a type path that leaves its folder.
std::string ShowcaseFolder(bool bRoot, int32_t nType);
