// Window tests start the spaces and the toolkit's windows on the style the program ships, copied
// into the agency's style folder where the start-up looks for it. The test target defines
// TESS_STYLE_DIR; the agency must exist below the base folder.
#pragma once

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "spaces/Agency.h"
#include "spaces/SpacesInit.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/style/UIStyle.h"

namespace spacestest {

inline void StartSpacesOnShippedStyle(const std::filesystem::path& base) {
    std::filesystem::create_directories(base / "AG" / "STY");
    std::filesystem::copy_file(std::string(TESS_STYLE_DIR) + "/STANDARD.style",
                               base / "AG" / "STY" / "STANDARD.style");
    SpacesInit();
    ToolkitInit();
    ToolkitUIStartup();
}

// The English pack, this thread as the main one, base as the base folder and the agency "AG\"
// below it: what a window test has before it starts the spaces.
inline void OpenAgencyOnEnglish(const std::filesystem::path& base) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    platform::SetMainThreadId(platform::CurrentThreadId());
    platform::SetBaseFolder(base);
    RegPutString(kAgencySection, kAgencyValue, "AG\\");
    AgencyCreate();
}

// Undoes StartSpacesOnShippedStyle and OpenAgencyOnEnglish once the test's own windows are gone.
inline void StopSpacesOnShippedStyle() {
    ToolkitUIExit();
    ToolkitExit();
    ResetUIStyleDefaults();
    SpacesExit();
    AgencyDelete();
    platform::SetBaseFolder({});
    platform::UnloadResourcePack();
}

}  // namespace spacestest
