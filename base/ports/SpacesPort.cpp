#include "base/ports/SpacesPort.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
#include "platform/Path.h"
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace {

CPort<ISpacesPort>& Slot() {
    static CPort<ISpacesPort> port(std::make_shared<CNullSpacesPort>());
    return port;
}

}  // namespace

// [h2]
// [h2 end]
// [h3]
std::string CNullSpacesPort::ItemFolder() { return platform::BaseFolder().string(); }
// [h3 end]
// [h4]
// [h4 end]
// [h5]
// [h5 end]
// [h6]
// [h6 end]
// [h7]
// [h7 end]
// [h8]
// [h8 end]

std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<ISpacesPort> SpacesPort() { return Slot().Get(); }

bool SpacesPortInstalled() { return Slot().Installed(); }
