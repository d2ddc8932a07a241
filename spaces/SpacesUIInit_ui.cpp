#include "spaces/SpacesUIInit_ui.h"

#include "spaces/ui/RestoreBackupWnd_ui.h"
#include "spaces/ui/FolderBrowser_ui.h"
#include "spaces/ui/RoomsWnd_ui.h"
#include "spaces/ui/ShowcaseWnd_ui.h"
#include "spaces/ui/SpaceSettingsWnd_ui.h"
#include "spaces/ui/VhUIWindows_ui.h"

void SpacesUIInit() {
    // One call per window of the library, in the order they start.
    FolderBrowserUIInit();
    RoomsUIInit();
    ShowcaseUIInit();
    SpaceSettingsUIInit();
    RestoreBackupUIInit();
    VhUIWindowsInit();
}

void SpacesUIExit() {
    // The same calls, in reverse order.
    VhUIWindowsExit();
    RestoreBackupUIExit();
    SpaceSettingsUIExit();
    ShowcaseUIExit();
    RoomsUIExit();
    FolderBrowserUIExit();
}
