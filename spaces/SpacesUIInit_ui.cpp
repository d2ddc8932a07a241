#include "spaces/SpacesUIInit_ui.h"

#include "spaces/ui/ShowcaseWnd_ui.h"

void SpacesUIInit() { ShowcaseUIInit(); }

void SpacesUIExit() { ShowcaseUIExit(); }
