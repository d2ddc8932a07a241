/*
 * Holds the process's single scene port, which the three public functions share through Slot().
 */
#include "base/ports/ScenePort.h"

namespace {

// The Null implementation comes with the slot, so ScenePort() works before any install.
CPort<IScenePort>& Slot() {
    static CPort<IScenePort> port(std::make_shared<CNullScenePort>());
    return port;
}

}  // namespace

std::shared_ptr<IScenePort> InstallScenePort(std::shared_ptr<IScenePort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IScenePort> ScenePort() { return Slot().Get(); }

bool ScenePortInstalled() { return Slot().Installed(); }
