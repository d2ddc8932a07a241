#pragma once

// The windowed start of the peer networking's user interface: the one start-up calls NetUIInit
// once wxWidgets runs and NetUIExit before the windows go. It installs the host search dialog
// that ResolveHostName runs.
void NetUIInit();
void NetUIExit();
