#pragma once

// The port of subsystem 12 net: what lower code needs of peer networking: the visit state, peer messages and files, transfers.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Port.h"
#include "base/Vector.h"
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

// [h2 fwd]
// [h2 fwd end]
// [h3 fwd]
// [h3 fwd end]
// [h4 fwd]
// [h4 fwd end]
// [h5 fwd]
// [h5 fwd end]
// [h6 fwd]
// [h6 fwd end]
// [h7 fwd]
// [h7 fwd end]
// [h8 fwd]
// [h8 fwd end]

class IPeerPort {
public:
    virtual ~IPeerPort() = default;
    // The user visits another user's house.
    virtual bool Visiting() = 0;
    // [h2]
    // Frames and sends a message of the kind on the visitor link; the length sent, 0 or less when
    // nothing was.
    virtual int32_t SendPeerMessage(int32_t nKind, const std::string& strText) = 0;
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
};

// The answers while the owner is not installed.
class CNullPeerPort : public IPeerPort {
public:
    bool Visiting() override { return false; }
    // [h2]
    int32_t SendPeerMessage(int32_t, const std::string&) override { return 0; }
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
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IPeerPort> InstallPeerPort(std::shared_ptr<IPeerPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IPeerPort> PeerPort();
bool PeerPortInstalled();
