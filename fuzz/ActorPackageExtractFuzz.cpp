// Actor packages come from other users: the input is the package, extracted with every storage
// and the sources into a folder of the base folder. Whatever the stream names, nothing may be
// written anywhere but that folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "actors/world/sysfuncs/ActorSysfuncs.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"

namespace {

namespace fs = std::filesystem;

// root/base is the base folder, root/base/out the target; the package lies in root.
struct CFuzzFolders {
    fs::path m_root = fs::temp_directory_path() /
                      ("extract-fuzz-" + std::to_string(std::random_device{}()));
    CFuzzFolders() {
        fs::create_directories(m_root / "base" / "out");
        setenv("TESSARAND_CONFIG", m_root.c_str(), 1);
        platform::SetBaseFolder(m_root / "base");
        RegPutProductString("Settings", "NoOverwrite", "0");
    }
    ~CFuzzFolders() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
};

// Every entry below the folder that is not the target folder or inside it.
bool OnlyTheTargetChanged(const fs::path& root) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
        const std::string strName = entry.path().filename().string();
        // The settings database and its journals belong to the run.
        if (strName == "base" || strName == "package.pkg" || strName.starts_with("user.") ||
            strName.starts_with("machine.") || strName.ends_with(".db") ||
            strName.find(".db-") != std::string::npos)
            continue;
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "base", ec))
        if (entry.path().filename() != "out") return false;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / "base" / "out", ec))
        if (entry.is_directory() || entry.is_symlink()) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzFolders folders;
    const fs::path package = folders.m_root / "package.pkg";
    std::ofstream(package, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CActorExtract request;
    request.source = package;
    request.strFile = package.string();
    request.strPath = (folders.m_root / "base" / "out").string() + "/";
    request.bSrfUni = true;
    request.bJpg = true;
    request.bOverWriteCheck = false;
    ExtractActorPackage(request);
    if (!OnlyTheTargetChanged(folders.m_root)) std::abort();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folders.m_root / "base" / "out", ec))
        fs::remove_all(entry.path(), ec);
    return 0;
}
