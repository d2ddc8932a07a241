// Outfit and surface items come in packages from other users, paint lines in space records from
// peers. The first byte picks the text buffer sizes; the rest is the item file and the record
// text. Texts read must fit their sizes, and every paint name must be one item name.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "spaces/Agency.h"

namespace {

// An agency on a folder of its own, removed at the end of the run.
struct CFuzzAgency {
    std::filesystem::path m_folder = std::filesystem::temp_directory_path() /
                                     ("agency-fuzz-" + std::to_string(std::random_device{}()));
    std::unique_ptr<CAgency> m_pAgency;
    CFuzzAgency() {
        std::filesystem::create_directories(m_folder);
        setenv("TESSARAND_CONFIG", m_folder.c_str(), 1);
        platform::SetBaseFolder(m_folder);
        RegPutString(kAgencySection, kAgencyValue, "AG\\");
        m_pAgency = std::make_unique<CAgency>();
    }
    ~CFuzzAgency() {
        m_pAgency.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
};

CAgency& FuzzAgency() {
    static CFuzzAgency agency;
    return *agency.m_pAgency;
}

void Put(const CAgency& agency, const char* pszName, int32_t nType, std::string_view bytes) {
    std::filesystem::path path = platform::HostPath(agency.MakeItemPath(kAgencyUser, pszName, nType));
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize < 1) return 0;
    CAgency& agency = FuzzAgency();
    const size_t nSize1 = pData[0] & 0x0F, nSize2 = pData[0] >> 4;
    std::string_view bytes(reinterpret_cast<const char*>(pData + 1), nSize - 1);

    Put(agency, "T@O", kAgencyOUT, bytes);
    std::string strText1, strText2;
    if (agency.ReadOutfitTexts("T", "O", strText1, nSize1, &strText2, nSize2) &&
        (strText1.size() >= nSize1 || strText2.size() >= nSize2))
        abort();

    Put(agency, "S", kAgencySRF, bytes);
    int32_t nSecond = 0;
    int32_t nFirst = agency.ReadSurfaceHeader("S", nSecond);
    if (bytes.size() < 8 && (nFirst != -1 || nSecond != -1)) abort();

    std::vector<std::string> names;
    ScanPaintRecord(bytes, names);
    for (const std::string& strName : names)
        if (!IsAgencyItemName(strName) || strName.find('\n') != std::string::npos) abort();
    return 0;
}
