#include "ui/toolkit/ToolkitStartup.h"

#include "ui/toolkit/ToolkitPortImpl.h"
#include "ui/toolkit/UIFuncToolkit.h"

void ToolkitInit() {
    InstallToolkitPort();
    InstallUIFuncToolkitHooks();
}

void ToolkitExit() {
    RemoveUIFuncToolkitHooks();
    RemoveToolkitPort();
}
