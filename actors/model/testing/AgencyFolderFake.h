#pragma once

// The agency and the sound folder as plain folders below a temporary root, for the outfit
// compiler and the actor packages: item paths are <base>/loc<location>/kind<kind>/<name><ext>,
// outfit and graphics descriptor items are written with the real item writers, and the sound
// folder is <base>/sound; Switch moves to another base, as for a second installation. Installs
// the spaces and sound port fakes for its lifetime.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "actors/model/PartLook.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "testsupport/TempFolder.h"

namespace actorstest {

class CAgencyFolderFake {
public:
    CAgencyFolderFake() {
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnMakeItemPath,
                     [this](int32_t nLocation, const std::string& strName, int32_t nKind) {
                         return ItemPath(nLocation, strName, nKind);
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnFindItemPath,
                     [this](const std::string& strName, int32_t nKind) {
                         std::string strPath = ItemPath(strName.starts_with("__") ? 2 : 0,
                                                        strName, nKind);
                         return std::filesystem::exists(strPath) ? strPath : std::string();
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnStoreOutfit,
                     [this](const std::string& strTemplate, const std::string& strOutfit,
                            const COutfitItem& item) {
                         return StoreOutfitItem(ItemPath(0, OutfitItemName(strTemplate, strOutfit), 9),
                                                item);
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnStoreGraphDesc,
                     [this](const std::string& strTemplate, const std::string& strPart,
                            const PartLook& look) {
                         return StoreGraphDescItem(
                             ItemPath(0, GraphDescItemName(strTemplate, strPart), 0), look);
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnListOutfits,
                     [this](const std::string& strTemplate, bool bSkipSystem) {
                         std::vector<std::string> names;
                         std::string strPrefix = strTemplate + "@";
                         for (const std::string& strFile : Files(0, 9)) {
                             std::string strTitle = strFile.substr(0, strFile.size() - 4);
                             if (!strTitle.starts_with(strPrefix)) continue;
                             std::string strOutfit = strTitle.substr(strPrefix.size());
                             if (bSkipSystem && strOutfit.starts_with("__")) continue;
                             names.push_back(strOutfit);
                         }
                         return names;
                     });
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnAgencyItemFolder, [this](int nLocation, int nKind) {
            std::filesystem::create_directories(Folder(nLocation, nKind));
            return Folder(nLocation, nKind).string() + "/";
        });
        m_sound.Set(&basetest::CSoundPortFake::m_fnSoundFolder,
                    [this] { return SoundFolder().string() + "/"; });
        Switch("a");
    }

    // Moves to another installation's agency and sound folder below the same root.
    void Switch(const std::string& strSide) {
        m_base = m_root.Path() / strSide;
        std::filesystem::create_directories(SoundFolder());
    }

    // The extension the agency gives an item kind; JPG items keep theirs in the name.
    static std::string Extension(int32_t nKind) {
        static const std::map<int32_t, std::string> kExtensions{
            {0, ".GRD"}, {1, ".BMP"}, {2, ".SRF"}, {3, ".SPR"}, {9, ".OUT"}, {10, ""}};
        auto it = kExtensions.find(nKind);
        return it == kExtensions.end() ? ".X" + std::to_string(nKind) : it->second;
    }
    std::filesystem::path Folder(int32_t nLocation, int32_t nKind) const {
        return m_base / ("loc" + std::to_string(nLocation)) / ("kind" + std::to_string(nKind));
    }
    std::string ItemPath(int32_t nLocation, const std::string& strName, int32_t nKind) const {
        std::filesystem::create_directories(Folder(nLocation, nKind));
        return (Folder(nLocation, nKind) / (strName + Extension(nKind))).string();
    }
    std::filesystem::path SoundFolder() const { return m_base / "sound"; }
    // The file names of a folder, sorted.
    static std::vector<std::string> FilesOf(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Files(int32_t nLocation, int32_t nKind) const {
        return FilesOf(Folder(nLocation, nKind));
    }
    const std::filesystem::path& Base() const { return m_base; }

    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    basetest::CPortFake<basetest::CSoundPortFake> m_sound;

private:
    testsupport::CTempFolder m_root{"agency"};
    std::filesystem::path m_base;
};

}  // namespace actorstest
