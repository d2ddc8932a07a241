// Downloader tasks come from peers' names, the shop's answers and received files: the input is
// the task. An address is http or https; a package is a file inside the base folder.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/files/Path.h"
#include "tools/veldl/Veldl.h"

namespace {

namespace fs = std::filesystem;

// root/base is the base folder with one package in it; root/out.QBX lies outside.
struct CFuzzFolders {
    fs::path m_root =
        fs::temp_directory_path() / ("veldl-task-fuzz-" + std::to_string(std::random_device{}()));
    CFuzzFolders() {
        fs::create_directories(m_root / "base" / "in");
        std::ofstream(m_root / "base" / "in" / "a.QBX") << "x";
        std::ofstream(m_root / "out.QBX") << "x";
        platform::SetBaseFolder(m_root / "base");
    }
    ~CFuzzFolders() {
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzFolders folders;
    const std::string strTask(reinterpret_cast<const char*>(data), size);
    fs::path package;
    switch (ClassifyVeldlTask(strTask, &package)) {
        case EVeldlTask::Address: {
            std::string strScheme = strTask.substr(0, 8);
            for (char& c : strScheme) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (strScheme.rfind("http://", 0) != 0 && strScheme != "https://") std::abort();
            break;
        }
        case EVeldlTask::Package:
            if (package != fs::canonical(folders.m_root / "base" / "in" / "a.QBX")) std::abort();
            break;
        case EVeldlTask::Refused:
            break;
    }
    return 0;
}
