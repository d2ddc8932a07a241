/*
 * Keeps one shared toolkit port that the install and lookup functions all go through.
 */
#include "base/ports/ToolkitPort.h"

#include "base/errors/ErrorReport.h"

namespace {

// Built on first call, so static initialisers elsewhere can already use it.
CPort<IToolkitPort>& Slot() {
    static CPort<IToolkitPort> port(std::make_shared<CNullToolkitPort>());
    return port;
}

}  // namespace

// Anything but IDOK means the caller must not go on.
int CNullToolkitPort::InfoQuestion(const std::string&) { return IDCANCEL; }

std::shared_ptr<IToolkitPort> InstallToolkitPort(std::shared_ptr<IToolkitPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IToolkitPort> ToolkitPort() { return Slot().Get(); }

bool ToolkitPortInstalled() { return Slot().Installed(); }
