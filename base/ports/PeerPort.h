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
#include <cstddef>
// [h4 includes end]
// [h5 includes]
#include <cstddef>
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
// The reception kind of a surface paint's texture.
inline constexpr int32_t kReceiveSurfacePaint = 16;
// The size of the peer link's shared send buffer.
inline constexpr size_t kPeerSendBuffer = 4000;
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
    // Asks the host for a file: the item type, the file name, the reception kind and the record
    // resumed when the file has arrived (the paint that waits for it); false when nothing was sent.
    virtual bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                                 void* pResume) = 0;
    // The shared send buffer (kPeerSendBuffer bytes) with the header of a message of that kind
    // written; null while there is no peer link.
    virtual uint8_t* CreateMGBuf(int32_t nKind) = 0;
    // [h4 end]
    // [h5]
    // CVisSock::SendMsg to the host of the visited space.
    virtual void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) = 0;
    // The rights the host of the visited space grants.
    virtual uint32_t HostRights() = 0;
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
    bool RequestPeerFile(int32_t, const std::string&, int32_t, void*) override { return false; }
    uint8_t* CreateMGBuf(int32_t) override { return nullptr; }
    // [h4 end]
    // [h5]
    void VisSockSendMsg(const uint8_t*, size_t) override {}
    uint32_t HostRights() override { return 0; }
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
