#include "spaces/SpacesUIInit_ui.h"

#include "spaces/ui/FolderBrowser_ui.h"
#include "spaces/ui/RoomsWnd_ui.h"
#include "spaces/ui/ShowcaseWnd_ui.h"
#include "spaces/ui/SpaceSettingsWnd_ui.h"

void SpacesUIInit() {
    // One call per window of the library, in the order they start.
    FolderBrowserUIInit();
    RoomsUIInit();
    ShowcaseUIInit();
    SpaceSettingsUIInit();
}

void SpacesUIExit() {
    // The same calls, in reverse order.
    SpaceSettingsUIExit();
    ShowcaseUIExit();
    RoomsUIExit();
    FolderBrowserUIExit();
}
