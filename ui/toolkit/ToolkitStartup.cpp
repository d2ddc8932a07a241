#include "ui/toolkit/ToolkitStartup.h"

#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "ui/toolkit/ToolkitPortImpl.h"
#include "ui/toolkit/style/UIStyle.h"

// The style's names, loads and colours, the pin pictures and the problem dialog answer through
// the display-free port. The style names read "?" until a style loads.
void ToolkitInit() {
    InstallToolkitOwnPort();
    SetStyleNames("?");
}

void ToolkitExit() { RemoveToolkitPort(); }

int LoadStartupStyle() {
    const std::string strName = RegGetProductString("Selections", "LastStyle");
    const int nLoaded = LoadUIStyle(strName.empty() ? nullptr : strName.c_str());
    if (!nLoaded)
        DebugLogF("E UIStyle '%s' not loaded: plain look\n",
                  strName.empty() ? "STANDARD" : strName.c_str());
    return nLoaded;
}
