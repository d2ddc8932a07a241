/*
 * Routes installing, fetching and querying the peer port to one shared slot.
 */
#include "base/ports/PeerPort.h"

namespace {

CPort<IPeerPort>& Slot() {
    // The Null object is in place before any install.
    static CPort<IPeerPort> port(std::make_shared<CNullPeerPort>());
    return port;
}

}  // namespace

std::shared_ptr<IPeerPort> InstallPeerPort(std::shared_ptr<IPeerPort> pPort) {
    return Slot().Install(std::move(pPort));
}

std::shared_ptr<IPeerPort> PeerPort() { return Slot().Get(); }

bool PeerPortInstalled() { return Slot().Installed(); }
