#include "ui/toolkit/ToolkitStartup.h"

#include "ui/toolkit/ToolkitPortImpl.h"

// The style's names, loads and colours, the pin pictures and the problem dialog answer through
// the display-free port.
void ToolkitInit() { InstallToolkitOwnPort(); }

void ToolkitExit() { RemoveToolkitPort(); }
