#pragma once

// What a downloaded actor package must pass before anything of it is written: every storage and
// stream name is a plain name, and the outfits it carries name the markers the downloader leaves.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class CStorage;
}

// The longest name inside a package.
inline constexpr size_t kPackagePlainNameMax = 255;
// Storages nest no deeper in a package than this.
inline constexpr int kPackageDepthMax = 8;

// A plain name: not empty, at most 255 characters, without "\\", "/", "..", ":" or control
// characters.
bool IsPlainPackageName(std::string_view name);

// Walks every storage and stream of the package: false when a name is not plain, a storage
// cannot be listed or nesting goes deeper than kPackageDepthMax; *pstrBad then names the
// element by its path inside the package.
bool CheckPackageNames(platform::CStorage& root, std::string* pstrBad = nullptr);

// The template and outfit of each outfit item in "OUT" (stream "<template>@<outfit>", a
// ".OUT" dropped); items whose parts are empty or not plain are left out.
std::vector<std::pair<std::string, std::string>> PackageOutfits(platform::CStorage& root);

// The name of an arrival marker and of staged scripts: "<template>@<outfit>" and the extension.
std::string ArrivalFileName(const std::string& strTemplate, const std::string& strOutfit,
                            const char* pszExtension);
inline constexpr char kArrivedExtension[] = ".arrived";
inline constexpr char kStagedScriptsExtension[] = ".uni";
