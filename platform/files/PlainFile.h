#pragma once

// Whether a path from outside (a dropped file) names a regular file itself.
#include <filesystem>

namespace platform {

// A regular file: no link, device, pipe or folder.
bool IsPlainLocalFile(const std::filesystem::path& path);

}  // namespace platform
