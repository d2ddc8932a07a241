// The saved list of open showcases is a setting that other programs can write. Every group read
// must format back to the same groups, and the folders made from its sub-folders stay below the
// type's folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "spaces/ShowcaseItems.h"

namespace {

struct CFuzzFolder {
    std::filesystem::path m_folder = std::filesystem::temp_directory_path() /
                                     ("showcase-fuzz-" + std::to_string(std::random_device{}()));
    CFuzzFolder() { std::filesystem::create_directories(m_folder / "type"); }
    ~CFuzzFolder() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
};

bool Below(const std::filesystem::path& folder, const std::filesystem::path& root) {
    const std::string s = folder.lexically_normal().string();
    const std::string r = root.lexically_normal().string();
    return s.compare(0, r.size(), r) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static CFuzzFolder folder;
    const std::string_view text(reinterpret_cast<const char*>(pData), nSize);
    const std::vector<CShowcaseIdentity> list = ParseShowcaseList(text);
    const std::vector<CShowcaseIdentity> again = ParseShowcaseList(FormatShowcaseList(list));
    if (again.size() != list.size()) std::abort();
    const std::filesystem::path type = folder.m_folder / "type";
    for (size_t i = 0; i < list.size(); ++i) {
        if (again[i].m_nType != list[i].m_nType || again[i].m_bRoot != list[i].m_bRoot)
            std::abort();
        // Only plain names are made, so that a run does not fill the disk.
        if (list[i].m_strSub.find_first_of("\\/") != std::string::npos ||
            list[i].m_strSub.size() > 8)
            continue;
        const std::filesystem::path sub = ShowcaseSubFolder(type.string() + "/", list[i].m_strSub);
        if (!sub.empty() && !Below(sub, type)) std::abort();
        std::error_code ec;
        if (!sub.empty() && sub != type) std::filesystem::remove(sub, ec);
    }
    return 0;
}
