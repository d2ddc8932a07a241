/*
 * Keeps the program's one script port in a static slot that the install, access and query
 * functions share.
 */
#include "base/ports/ScriptPort.h"

#include "base/errors/LogFile.h"

namespace {

CPort<IScriptPort>& Slot() {
    // Built on the first call, so static initialisers elsewhere can already use it.
    static CPort<IScriptPort> port(std::make_shared<CNullScriptPort>());
    return port;
}

}  // namespace

void CNullScriptPort::RunTimeError(const char* pszText) { DebugLogF("RT Error::%s\n", pszText); }

std::shared_ptr<IScriptPort> InstallScriptPort(std::shared_ptr<IScriptPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IScriptPort> ScriptPort() { return Slot().Get(); }

bool ScriptPortInstalled() { return Slot().Installed(); }
