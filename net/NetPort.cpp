#include "net/NetPort.h"

#include <memory>
#include <mutex>

#include "base/ports/PeerPort.h"
#include "net/LocalDB.h"
#include "net/download/ActCheck.h"

namespace {

std::mutex g_mutex;
unsigned g_nShares = 0;  // one bit per share; guarded by g_mutex
std::shared_ptr<IPeerPort> g_pInstalled;
std::shared_ptr<IPeerPort> g_pReplaced;

unsigned Bit(ENetPortShare share) { return 1u << unsigned(share); }

bool Joined(ENetPortShare share) {
    std::lock_guard lock(g_mutex);
    return (g_nShares & Bit(share)) != 0;
}

class CNetPeerPort : public CNullPeerPort {
public:
    void AutoAcquireActor(CActorDesc* pDesc) override {
        if (Joined(ENetPortShare::Downloader)) ::AutoAcquireActor(pDesc);
    }
    void OpenLocalDB() override {
        if (Joined(ENetPortShare::LocalDB)) ::OpenLocalDB();
    }
};

}  // namespace

void NetPortJoin(ENetPortShare share) {
    std::lock_guard lock(g_mutex);
    const bool bFirst = g_nShares == 0;
    g_nShares |= Bit(share);
    if (!bFirst) return;
    g_pInstalled = std::make_shared<CNetPeerPort>();
    g_pReplaced = InstallPeerPort(g_pInstalled);
}

void NetPortLeave(ENetPortShare share) {
    std::lock_guard lock(g_mutex);
    if (!(g_nShares & Bit(share))) return;
    g_nShares &= ~Bit(share);
    if (g_nShares != 0) return;
    // Only our own port goes; one installed over it since stays.
    if (PeerPort() == g_pInstalled) InstallPeerPort(g_pReplaced);
    g_pInstalled.reset();
    g_pReplaced.reset();
}
