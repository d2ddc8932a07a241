/*
 * Keeps the one port slot as a function-local static, built on first use, so even a call during
 * static initialization finds it ready.
 */
#include "base/ports/WindowsPort.h"

namespace {

CPort<IWindowsPort>& Slot() {
    static CPort<IWindowsPort> port(std::make_shared<CNullWindowsPort>());
    return port;
}

}  // namespace

std::shared_ptr<IWindowsPort> InstallWindowsPort(std::shared_ptr<IWindowsPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IWindowsPort> WindowsPort() { return Slot().Get(); }

bool WindowsPortInstalled() { return Slot().Installed(); }
