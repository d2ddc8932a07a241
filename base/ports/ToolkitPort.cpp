#include "base/ports/ToolkitPort.h"
// [h2 includes]
// [h2 includes end]
// [h3 includes]
#include "base/ErrorReport.h"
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

CPort<IToolkitPort>& Slot() {
    static CPort<IToolkitPort> port(std::make_shared<CNullToolkitPort>());
    return port;
}

}  // namespace

// [h2]
// [h2 end]
// [h3]
int CNullToolkitPort::InfoQuestion(const std::string&) { return IDCANCEL; }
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

std::shared_ptr<IToolkitPort> InstallToolkitPort(std::shared_ptr<IToolkitPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IToolkitPort> ToolkitPort() { return Slot().Get(); }

bool ToolkitPortInstalled() { return Slot().Installed(); }
