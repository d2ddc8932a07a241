/*
 * Holds the installed spaces implementation, numbers paint entries from one shared counter and
 * wraps the busy lock in a scope object.
 */
#include "base/ports/SpacesPort.h"

#include <atomic>
#include <utility>

#include "platform/files/Path.h"
#include "platform/threads/Clock.h"

namespace {

// Both constructors pre-increment it, so the first entry gets 1; a copied entry keeps its source's
// serial.
std::atomic<int32_t> g_nSpaceItemSerial{0};

CPort<ISpacesPort>& Slot() {
    static CPort<ISpacesPort> port(std::make_shared<CNullSpacesPort>());
    return port;
}

}  // namespace

CSpaceItem::CSpaceItem() : m_nSerial(++g_nSpaceItemSerial) {}

CSpaceItem::CSpaceItem(std::string strText, int32_t nSurfaceId, uint32_t nMaterialFlags)
    : m_nSerial(++g_nSpaceItemSerial),
      m_strName(std::move(strText)),
      m_nIndex(nSurfaceId),
      m_nWord(nMaterialFlags) {}

std::string CNullSpacesPort::ItemFolder() { return platform::BaseFolder().string(); }

std::shared_ptr<ISpacesPort> InstallSpacesPort(std::shared_ptr<ISpacesPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<ISpacesPort> SpacesPort() { return Slot().Get(); }

bool SpacesPortInstalled() { return Slot().Installed(); }

// Holds on to the port it locks, so the destructor unlocks that same object even if another is
// installed meanwhile; retries without a time-out.
CSpaceBusyLock::CSpaceBusyLock() : m_pSpaces(SpacesPort()) {
    while (!m_pSpaces->TryLockBusy()) platform::SleepMs(10);
}

CSpaceBusyLock::~CSpaceBusyLock() { m_pSpaces->UnlockBusy(); }
