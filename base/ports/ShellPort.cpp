#include "base/ports/ShellPort.h"
// [h2 includes]
#include "base/MisctoolShell.h"
// [h2 includes end]
// [h3 includes]
// [h3 includes end]
// [h4 includes]
// [h4 includes end]
// [h5 includes]
// [h5 includes end]
// [h6 includes]
#include "base/ErrorReport.h"
// [h6 includes end]
// [h7 includes]
// [h7 includes end]
// [h8 includes]
// [h8 includes end]

namespace {

CPort<IShellPort>& Slot() {
    static CPort<IShellPort> port(std::make_shared<CNullShellPort>());
    return port;
}

}  // namespace

// [h2]
int CNullShellPort::ShellOpenFile(const std::string& strPath) { return ShellOpen(strPath.c_str()); }
// [h2 end]
// [h3]
// [h3 end]
// [h4]
// [h4 end]
// [h5]
// [h5 end]
// [h6]
int CNullShellPort::MessageBox(const std::string& strText, const char* pszCaption, uint32_t nType,
                               uint32_t) {
    return ShowMessageBox(strText.c_str(), pszCaption, nType);
}
// [h6 end]
// [h7]
// [h7 end]
// [h8]
// [h8 end]

std::shared_ptr<IShellPort> InstallShellPort(std::shared_ptr<IShellPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IShellPort> ShellPort() { return Slot().Get(); }

bool ShellPortInstalled() { return Slot().Installed(); }
