// Outfit packages come from peers and the shop; the studio merges their textures into its set by
// entry name and identity. Whatever the container holds, every entry merged must afterwards be
// found under its own name or under the name the merge gave for its references, or its references
// are dropped; the part list keeps no reference to a name the merge moved away from.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "actors/model/StudioTextures.h"
#include "actors/model/assembly/Assembly.h"
#include "base/content/Store.h"
#include "base/testing/StorePortsFake.h"
#include "platform/files/Path.h"
#include "platform/testing/HostControl.h"

namespace {

// Entries whose copies would fill the disk are left to the store's own target.
constexpr uint32_t kLargestCopied = 1 << 20;

const std::filesystem::path& Base() {
    static const std::filesystem::path base = [] {
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / "tessmergeXXXXXX").string();
        if (!mkdtemp(strTemplate.data())) abort();
        return std::filesystem::path(strTemplate);
    }();
    return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static platformtest::CMemoryFile inFile("merge_in");
    static basetest::CStorePortsFake hooks;
    // Registered once the folder exists, so that it runs while the folder's path still does.
    static const bool bBase = (platform::SetBaseFolder(Base()), std::atexit([] {
                                   std::error_code error;
                                   std::filesystem::remove_all(Base(), error);
                               }),
                               true);
    (void)bBase;
    inFile.Fill(data, size);
    ClearStudioTextures();

    CStore store;
    if (store.Open(inFile.Path().c_str()) != kResultOk) return 0;
    std::vector<std::string> names;
    for (const StoreEntry& entry : store.Entries())
        if (entry.nSize <= kLargestCopied) names.push_back(entry.strName);
    // Twice: the second round meets every identity and name of the first.
    for (int nRound = 0; nRound < 2; ++nRound)
        for (const std::string& strName : names) {
            AsmPart part;
            part.m_strSurface = strName;
            part.m_decorations.push_back({0, 0, strName});
            std::string strPath;
            const std::optional<std::string> strNew = MergeStudioTexture(store, strName);
            if (strNew) {
                // An empty name drops the references to an entry that could not be taken.
                if (!strNew->empty() && !GetTcfPath(*strNew, strPath)) abort();
                RenamePartTextures(&part, strName, *strNew, kStudioTexComponent);
                if (part.m_decorations[0].strName != *strNew) abort();
            } else if (store.Find(strName.c_str()) && !GetTcfPath(strName, strPath)) {
                abort();
            }
        }
    store.Close();
    hooks.m_cache.clear();
    ClearStudioTextures();
    return 0;
}
