#include "base/ports/SpacesPort.h"

#include "platform/files/Path.h"

namespace {

CPort<ISpacesPort>& Slot() {
    static CPort<ISpacesPort> port(std::make_shared<CNullSpacesPort>());
    return port;
}

}  // namespace

std::string CNullSpacesPort::ItemFolder() { return platform::BaseFolder().string(); }

std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<ISpacesPort> SpacesPort() { return Slot().Get(); }

bool SpacesPortInstalled() { return Slot().Installed(); }
