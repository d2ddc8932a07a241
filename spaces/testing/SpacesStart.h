#pragma once

// The spaces over a test's base folder as the start-up makes them: the agency in "AG\" below the
// base folder and the spaces port; the space manager is started by the test, after its fakes.
// Symbols stay the fixture's, since some start the whole script system.
#include <filesystem>
#include <memory>
#include <string>

#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "spaces/Agency.h"
#include "script/runtime/AtomTable.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/SpacesInit.h"

namespace spacestest {

inline void StartAgencyAndSpaces(const std::filesystem::path& base) {
    platform::SetBaseFolder(base);
    RegPutString(kAgencySection, kAgencyValue, "AG\\");
    AgencyCreate();
    SpacesInit();
}

// The space manager ended, then the spaces port and the agency; the base folder forgotten.
inline void StopSpaces() {
    SpaceManExit();
    SpacesExit();
    AgencyDelete();
    platform::SetBaseFolder({});
}

// A record of the spaces list with its folder below the base folder (open to visitors), entered
// in the manager with one reference as the opening does.
inline CSpaceRecord* OpenTestSpace(const std::filesystem::path& base, const platform::GUID& guid,
                                   const std::string& strFolder) {
    std::filesystem::create_directories(base / strFolder);
    const std::string strPath = base.string() + "/" + strFolder + "\\";
    const std::string strKey = RegBasePath() + "\\SPID\\" + platform::GuidToText(guid);
    RegPutStringKey(strKey, "PATH", strPath);
    RegPutStringKey(strKey, "NAME", "Hall " + strFolder);
    RegPutStringKey(strKey, "FROM", "AmbHall");
    RegPutDWordKey(strKey, "FLAGS", 0x1);
    auto pRecord = std::make_unique<CSpaceRecord>(Symbols.Add(strPath.c_str()), guid);
    pRecord->m_nRefCount = 1;
    return TheSpaceMan()->AddSpace(std::move(pRecord));
}

}  // namespace spacestest
