#include "spaces/SpacesUIInit_ui.h"

#include "spaces/ui/RoomsWnd_ui.h"
#include "spaces/ui/ShowcaseWnd_ui.h"

void SpacesUIInit() {
    // One call per window of the library, in the order they start.
    RoomsUIInit();
    ShowcaseUIInit();
}

void SpacesUIExit() {
    // The same calls, in reverse order.
    ShowcaseUIExit();
    RoomsUIExit();
}
