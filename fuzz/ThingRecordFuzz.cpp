// Space record lines come from record files and peers' uploads, placement texts with a visitor's
// upload. The first byte picks which is read; the rest is the text. A parse must never touch a
// path outside the space folder, and a record it accepts must write back as one that reads.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "script/runtime/AtomTable.h"
#include "spaces/Thing.h"

namespace {

// A space folder with the files the seeds name, removed at the end of the run.
struct CFuzzSpace {
    std::filesystem::path m_folder = std::filesystem::temp_directory_path() /
                                     ("thing-fuzz-" + std::to_string(std::random_device{}()));
    CFuzzSpace() {
        std::filesystem::create_directories(m_folder);
        for (const char* pszName : {"pic.jpg", "cup.jpg", "a.txt"})
            std::ofstream(m_folder / pszName) << "x";
        SymbolsInit();
    }
    ~CFuzzSpace() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CFuzzSpace space;
    if (size == 0) return 0;
    std::string strText(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        CThingPlacementText placement;
        ParsePlacementText(strText, placement);
        CThing thing;
        thing.SetPlacementText(strText);
        return 0;
    }
    CThing thing;
    if (!thing.ParseRecordText(strText, space.m_folder.string())) return 0;
    if (!IsPlainFileName(thing.GetName())) std::abort();
    std::string strLine = thing.GetRecordText();
    if (strLine.size() > kThingRecordMax) std::abort();
    CThing again;
    if (!again.ParseRecordText(strLine, space.m_folder.string())) std::abort();
    return 0;
}
