// Space record files come from the user's folder and from room backups made elsewhere. The bytes
// are the file; a record reads it. Nothing may crash or leak, every thing ends with its support
// found or none, and what was read writes back as a file that reads again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/crypto/Guid.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceRecord.h"
#include "spaces/Thing.h"

namespace {

// A space folder with the files the seeds name, removed at the end of the run.
struct CFuzzSpace {
    std::filesystem::path m_folder =
        std::filesystem::temp_directory_path() /
        ("space-record-fuzz-" + std::to_string(std::random_device{}()));
    std::string m_strSpace;
    std::string m_strFile;
    std::string m_strAgain;
    CFuzzSpace() {
        std::filesystem::create_directories(m_folder / "space");
        for (const char* pszName : {"pic.jpg", "cup.txt", "a.txt"})
            std::ofstream(m_folder / "space" / pszName) << "x";
        // The record looks its space up in the settings store: one of the run's own.
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        SymbolsInit();
        m_strSpace = (m_folder / "space").string() + "\\";
        m_strFile = (m_folder / "record.SPT").string();
        m_strAgain = (m_folder / "again.SPT").string();
    }
    ~CFuzzSpace() {
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    static CFuzzSpace space;
    std::ofstream(space.m_strFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(pData), std::streamsize(nSize));
    const uint32_t nAtom = Symbols.Add(space.m_strSpace.c_str());
    auto pRecord = std::make_unique<CSpaceRecord>(nAtom, platform::GUID{});
    if (pRecord->Read(space.m_strFile, false) != 1 || pRecord->m_bChanged) std::abort();
    for (const std::unique_ptr<CThing>& pThing : pRecord->m_things)
        if (pThing && (!pThing->m_strHeldSupport.empty() || pThing->m_pSupport == pThing.get()))
            std::abort();
    if (pRecord->Write(space.m_strAgain) != 1) std::abort();
    auto pAgain = std::make_unique<CSpaceRecord>(nAtom, platform::GUID{});
    if (pAgain->Read(space.m_strAgain, false) != 1) std::abort();
    if (pAgain->m_paints.size() != pRecord->m_paints.size() ||
        pAgain->CountDynGroups() != pRecord->CountDynGroups())
        std::abort();
    return 0;
}
