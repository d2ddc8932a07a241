// Window tests start the spaces and the toolkit's windows on the style the program ships, copied
// into the agency's style folder where the start-up looks for it. The test target defines
// TESS_STYLE_DIR; the agency must exist below the base folder.
#pragma once

#include <filesystem>
#include <string>

#include "spaces/SpacesInit.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"

namespace spacestest {

inline void StartSpacesOnShippedStyle(const std::filesystem::path& base) {
    std::filesystem::create_directories(base / "AG" / "STY");
    std::filesystem::copy_file(std::string(TESS_STYLE_DIR) + "/STANDARD.style",
                               base / "AG" / "STY" / "STANDARD.style");
    SpacesInit();
    ToolkitInit();
    ToolkitUIStartup();
}

}  // namespace spacestest
