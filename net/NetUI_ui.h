#pragma once

// The windowed start of the peer networking's user interface: the one start-up calls NetUIInit
// once wxWidgets runs and NetUIExit before the windows go. It installs the host search dialog
// that ResolveHostName runs and the maker of the HTML dialogs' windows; the exit closes
// the HTML dialogs still open.
void NetUIInit();
void NetUIExit();
