// Room backups come from other users too. The bytes are a decompressed backup: the restore's
// reading checks it, and what it accepts is extracted into the staging folder and the record file
// that stand in for the space. Whatever the names, nothing may be written anywhere else, and an
// accepted index never names a file outside the staging folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "base/files/FileTools.h"
#include "platform/storage/CompoundFile.h"
#include "spaces/RoomBackup.h"

namespace {

namespace fs = std::filesystem;

// root/staging is the space's staging folder, root/record.SPT its record file.
struct CFuzzSpace {
    fs::path m_root =
        fs::temp_directory_path() / ("room-backup-fuzz-" + std::to_string(std::random_device{}()));
    CFuzzSpace() { fs::create_directories(m_root / "staging"); }
    ~CFuzzSpace() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
};

bool OnlyTheSpaceChanged(const fs::path& root) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
        const std::string strName = entry.path().filename().string();
        if (strName != "staging" && strName != "record.SPT" && strName != "backup.cfb")
            return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(root / "staging", ec))
        if (entry.is_directory() || entry.is_symlink()) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzSpace space;
    const fs::path file = space.m_root / "backup.cfb";
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    {
        std::unique_ptr<platform::CStorage> pRoot;
        const uint32_t nMode = platform::STGM_SHARE_EXCLUSIVE | platform::STGM_READ;
        CRoomBackupIndex index;
        if (platform::StgSucceeded(platform::CompoundFile::Open(file.string(), nMode, &pRoot)) &&
            ReadRoomBackupIndex(*pRoot, index)) {
            for (const std::string& strName : index.m_names)
                if (!IsPlainFileName(strName, kBackupFileNameMax)) std::abort();
            ExtractRoomBackup(*pRoot, index, space.m_root / "staging", space.m_root / "record.SPT");
        }
    }
    if (!OnlyTheSpaceChanged(space.m_root)) std::abort();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(space.m_root / "staging", ec))
        fs::remove_all(entry.path(), ec);
    fs::remove(space.m_root / "record.SPT", ec);
    return 0;
}
