/*
 * Holds the process's single rooms port and routes installing, fetching and testing through it.
 */
#include "base/ports/RoomsPort.h"

namespace {

// Built on first use, so static initialisers elsewhere may call it.
CPort<IRoomsPort>& Slot() {
    static CPort<IRoomsPort> port(std::make_shared<CNullRoomsPort>());
    return port;
}

}  // namespace

std::shared_ptr<IRoomsPort> InstallRoomsPort(std::shared_ptr<IRoomsPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IRoomsPort> RoomsPort() { return Slot().Get(); }

bool RoomsPortInstalled() { return Slot().Installed(); }
