/*
 * Keeps the one actors port in a function-local static that starts with the Null implementation,
 * and forwards the public functions to it.
 */
#include "base/ports/ActorsPort.h"

namespace {

CPort<IActorsPort>& Slot() {
    static CPort<IActorsPort> port(std::make_shared<CNullActorsPort>());
    return port;
}

}  // namespace

std::shared_ptr<IActorsPort> InstallActorsPort(std::shared_ptr<IActorsPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IActorsPort> ActorsPort() { return Slot().Get(); }

bool ActorsPortInstalled() { return Slot().Installed(); }
