#pragma once

// The spaces over a test's base folder as the start-up makes them: the agency in "AG\" below the
// base folder and the spaces port; the space manager is started by the test, after its fakes.
// Symbols stay the fixture's, since some start the whole script system.
#include <filesystem>

#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "spaces/Agency.h"
#include "spaces/SpaceMan.h"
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

}  // namespace spacestest
