/*
 * Keeps the shell port in one slot behind the install, access and query functions, and defines
 * those Null port fallbacks that call on base and platform services.
 */
#include "base/ports/ShellPort.h"

#include "base/errors/ErrorReport.h"
#include "base/shell/ShellWeb.h"
#include "base/sync/DisplayUpdated.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/TimerService.h"

namespace {

CPort<IShellPort>& Slot() {
    // Initialised once, even when several threads make the first call together.
    static CPort<IShellPort> port(std::make_shared<CNullShellPort>());
    return port;
}

}  // namespace

int CNullShellPort::ShellOpenFile(const std::string& strPath) { return ShellOpen(strPath.c_str()); }

// The owner window is ignored, as the Null port has none.
int CNullShellPort::MessageBox(const std::string& strText, const char* pszCaption, uint32_t nType,
                               uint32_t) {
    return ShowMessageBox(strText.c_str(), pszCaption, nType);
}

void CNullShellPort::ViewMasterTick() { PulseEventDisplayUpdated(); }

void CNullShellPort::PumpMessages() {
    // Tasks run first, so one queued by a due timer waits for a later round.
    platform::MainQueue().RunPending();
    platform::MainTimers().RunDue();
}

std::shared_ptr<IShellPort> InstallShellPort(std::shared_ptr<IShellPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IShellPort> ShellPort() { return Slot().Get(); }

bool ShellPortInstalled() { return Slot().Installed(); }
