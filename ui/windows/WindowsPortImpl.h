#pragma once

// The windows subsystem's side of the windows port, and its one wiring: the start-up calls
// WindowsStartup once; WindowsExit takes the port out again.
void InstallWindowsOwnPort();
// Installs the port and loads the log view's texts; 1.
int WindowsStartup();
// Frees the log view's texts and takes the port out; 1.
int WindowsExit();

#include <functional>
#include <memory>

#include "base/ports/ShellPort.h"

// The transfer progress dialog's maker, installed by the windows' library.
using XferProgressMaker = std::shared_ptr<IXferProgressWindow> (*)(
    int32_t nFlags, XferJob* pJob, void* pOwnerWindow, std::function<void()> fnClosed);
void SetXferProgressMaker(XferProgressMaker pfnMaker);
