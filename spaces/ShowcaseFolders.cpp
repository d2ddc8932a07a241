/*
 * Maps a showcase type to its folder on disk, building it from the base folder's actors or
 * showcases path, creating what is missing and returning the path with a closing separator.
 */
#include "spaces/ShowcaseFolders.h"

#include <filesystem>
#include <system_error>

#include "platform/files/Path.h"
#include "script/sysfuncs/shell/UISysfuncs.h"

namespace {

std::string WithSeparator(const std::filesystem::path& folder) {
    std::string s = folder.string();
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace

std::string ShowcaseFolder(bool bRoot, int32_t nType) {
    std::error_code ec;
    // The actors type is handled before the table lookup because its number is no index into the
    // type paths; bRoot plays no part for it.
    if (nType == kActorsShowcaseType) {
        const std::filesystem::path actors = platform::HostPath("Actors\\");
        std::filesystem::create_directories(actors, ec);
        return WithSeparator(actors);
    }
    const std::vector<std::string>& paths = ShowcaseTypePaths();
    if (nType < 0 || size_t(nType) >= paths.size()) return {};
    const std::filesystem::path showcases =
        platform::HostPath(bRoot ? "_Showcases\\" : "Showcases\\");
    std::filesystem::create_directories(showcases, ec);
    // A script names the type's path: it stays below the showcases.
    std::optional<std::filesystem::path> folder =
        platform::ResolveUnder(showcases, paths[size_t(nType)]);
    if (!folder) return {};
    std::filesystem::create_directories(*folder, ec);
    return WithSeparator(*folder);
}
