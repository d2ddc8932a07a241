#include "base/ports/ScriptPort.h"
// [h1 includes]
#include "base/LogFile.h"
// [h1 includes end]
// [h2 includes]
// [h2 includes end]
// [h3 includes]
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

CPort<IScriptPort>& Slot() {
    static CPort<IScriptPort> port(std::make_shared<CNullScriptPort>());
    return port;
}

}  // namespace

// [h1]
void CNullScriptPort::RunTimeError(const char* pszText) { DebugLogF("RT Error::%s\n", pszText); }
// [h1 end]
// [h2]
// [h2 end]
// [h3]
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

std::shared_ptr<IScriptPort> InstallScriptPort(std::shared_ptr<IScriptPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IScriptPort> ScriptPort() { return Slot().Get(); }

bool ScriptPortInstalled() { return Slot().Installed(); }
