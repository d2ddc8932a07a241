#include "base/ports/SpacesPort.h"

#include "platform/files/Path.h"
#include "platform/threads/Clock.h"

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

CSpaceBusyLock::CSpaceBusyLock() : m_pSpaces(SpacesPort()) {
    while (!m_pSpaces->TryLockBusy()) platform::SleepMs(10);
}

CSpaceBusyLock::~CSpaceBusyLock() { m_pSpaces->UnlockBusy(); }
