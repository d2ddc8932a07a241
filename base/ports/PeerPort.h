#pragma once

// The port of subsystem 12 net: what lower code needs of peer networking: the visit state, peer
// messages and files, transfers.
// Types of higher subsystems appear only by pointer or reference, declared here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/math/Vector.h"
#include "base/ports/PeerRecords.h"
#include "base/ports/Port.h"
#include "platform/crypto/Guid.h"

// The reception kind of a surface paint's texture.
inline constexpr int32_t kReceiveSurfacePaint = 16;
// The size of the peer link's shared send buffer.
inline constexpr size_t kPeerSendBuffer = 4000;

class CActor;
class CActorDesc;
class CVisSock;

// The house the visit connection entered: its name (at most 64 characters, empty until the
// host named it) and the host's porter and transfer ports.
struct CVisitedHouse {
    std::string m_strName;
    int32_t m_nPorterPort = 0;
    int32_t m_nTransferPort = 0;
};

class IPeerPort {
public:
    virtual ~IPeerPort() = default;
    // The user visits another user's house.
    virtual bool Visiting() = 0;

    // Frames and sends a message of the kind on the visitor link; the length sent, 0 or less when
    // nothing was.
    virtual int32_t SendPeerMessage(int32_t nKind, const std::string& strText) = 0;

    // Asks the host for a file: the item type, the file name, the reception kind and the record
    // resumed when the file has arrived (the paint that waits for it); false when nothing was sent.
    virtual bool RequestPeerFile(int32_t nItemType, const std::string& strFile, int32_t nReceive,
                                 void* pResume) = 0;
    // The shared send buffer (kPeerSendBuffer bytes) with the header of a message of that kind
    // written; null while there is no peer link.
    virtual uint8_t* CreateMGBuf(int32_t nKind) = 0;
    // The header of a message of that kind written into the caller's buffer of nSize bytes, for
    // senders off the main thread that cannot use the shared buffer; its length, 0 when nothing
    // was written (no peer link, or the buffer is too small).
    virtual size_t WriteMGHeader(int32_t nKind, uint8_t* pBuf, size_t nSize) = 0;
    // CreateMG_SHOTDESC in the shared send buffer: the frame's length with pFrame at it, 0 when
    // nothing was built (no peer link, or the description cannot travel).
    virtual size_t BuildShotDesc(const CShotDescription& desc, uint8_t*& pFrame) = 0;
    // RequestPeerFile on a given visit connection (a visitor's socket); false when nothing was
    // sent.
    virtual bool RequestPeerFileOn(void* pConnection, int32_t nItemType, const std::string& strFile,
                                   int32_t nReceive, void* pResume) = 0;

    // CVisSock::SendMsg to the host of the visited space.
    virtual void VisSockSendMsg(const uint8_t* pMessage, size_t nLength) = 0;
    // The rights the host of the visited space grants.
    virtual uint32_t HostRights() = 0;
    // AutoAcquireActor: the downloader looks for the package of an actor missing here.
    virtual void AutoAcquireActor(CActorDesc* pDesc) = 0;
    // The peer link's current adaptive poll delay in milliseconds: 0 connect, 1 receive,
    // 2 send; -1 for any other selector.
    virtual int32_t CommDelay(int32_t nSelector) = 0;

    // ---- visits, for the scene's entries ----
    // DAPRcv: drops every pending in-visit file reception.
    virtual void DAPRcv() = 0;
    // A new visitor socket for the house at the address; null without the peer link.
    virtual std::shared_ptr<CVisSock> NewVisSock(const std::string& strName, uint32_t nAddress,
                                                 const platform::GUID& guid, int32_t nPorterPort,
                                                 int32_t nTransferPort) = 0;
    // CVisSock::Connect: false when the connection failed.
    virtual bool VisSockConnect(CVisSock& sock, int nMode) = 0;
    // CVisSock::EnterHouse: 1 entered, -1 the host refused the protocol number, -2 the host
    // refused (its text in the location state), other values failures.
    virtual int VisSockEnterHouse(CVisSock& sock, int32_t nProtocol, int nMode) = 0;
    // The GUID of the space the socket's house entered.
    virtual platform::GUID VisSockHouseGuid(CVisSock& sock) = 0;
    // The visit over the socket is established.
    virtual bool VisSockEstablished(CVisSock& sock) = 0;
    // The socket's switch for returning to the last location on the loss of the peer; the
    // previous value.
    virtual bool VisSockSetReturnOnLoss(CVisSock& sock, bool bOn) = 0;
    // Sets bit 0x200 of the visit status word and empties the two remote name texts.
    virtual void MarkVisitEnded() = 0;
    // StartHttpJob: fetches http://host/path into the target file in the background and calls
    // the script FUNCTION of the atom when done; false when it could not be started.
    virtual bool StartHttpJob(const std::string& strHost, const std::string& strPath,
                              const std::string& strTarget, uint32_t nRoutine) = 0;
    // The client's own IPv4 address as peers know it; 0xFFFFFFFF when unknown.
    virtual uint32_t OwnIPAddr() = 0;
    // While connected to a host: the visited house's name as the entry learnt it (empty until
    // the host named it); none without a connection.
    virtual std::optional<std::string> HostNickName() = 0;
    // StartRemoteGetFile: fetches the visited host's file of that name into the local path on a
    // transfer of its own; false when no transfer was started.
    virtual bool StartRemoteGetFile(const std::string& strName, const std::string& strPath,
                                    int32_t nFlags) = 0;

    // ---- creation information in pieces, one reassembly buffer per sender address ----
    // CrCI: a new empty buffer for the sender (any earlier one dropped); false when the size is
    // refused.
    virtual bool CrCI(uint32_t dwSender, uint32_t nTotal, uint32_t nPieces) = 0;
    // AddCI: the piece appended; false when it failed (the buffer is dropped then).
    virtual bool AddCI(uint32_t dwSender, uint32_t nSequence, std::span<const uint8_t> piece) = 0;
    // GetCI: a copy of the sender's complete data; none without a buffer or while incomplete.
    virtual std::optional<std::vector<uint8_t>> GetCI(uint32_t dwSender) = 0;
    // CallMsgHook: a received shot description (the whole message) to the shot routines, with
    // the visit connection when given, else the actor.
    virtual void CallMsgHook(CVisSock* pSock, CActor* pActor, std::span<const uint8_t> message) = 0;
    // OpenLocalDB: the known-visitor table opened again in the folder of the active user.
    virtual void OpenLocalDB() = 0;
    // A transfer message (the whole frame) a visitor sent on the connection, to the host's in-visit
    // transfer; false when no transfer takes it.
    virtual bool HostTransferMessage(CVisSock* pSock, std::span<const uint8_t> message) = 0;

    // While visiting: the IPv4 address (network order) of the host; 0xFFFFFFFF otherwise.
    virtual uint32_t HostAddress() = 0;
    // The house of the current visit connection; nothing without one.
    virtual std::optional<CVisitedHouse> VisitedHouse() = 0;

    // ---- a visitor's connection (what CSpaceMan::FindVisitor answers) ----
    // CVisSock::SendMsg on that connection; false when nothing was sent.
    virtual bool VisitorSendMsg(void* pConnection, const uint8_t* pMessage, size_t nLength) = 0;
    // The connection's peer IPv4 address (network order); 0xFFFFFFFF for none.
    virtual uint32_t VisitorAddress(void* pConnection) = 0;
    // The nickname of the peer's description the connection holds; empty without one.
    virtual std::string VisitorNickName(void* pConnection) = 0;
    // ---- the puppets of a visit ----
    // The peer's IPv4 address in network order; 0xFFFFFFFF when unknown.
    virtual uint32_t VisSockAddress(CVisSock& sock) = 0;
    // The handle of the connection's VISSOCK value that scripts see; 0 for none.
    virtual uint32_t VisSockHandle(CVisSock& sock) = 0;
    // NotifyCoopVisitorLeft: the cooperation layer hears that the named visitor left (the
    // connection null when unknown).
    virtual void NotifyCoopVisitorLeft(const std::string& strName, CVisSock* pSock) = 0;
    // DeleteFileThingHandle: the transfer's file handle of an offer that was refused, freed.
    virtual void DeleteFileThingHandle(int32_t nHandle) = 0;
};

// The answers while the owner is not installed.
class CNullPeerPort : public IPeerPort {
public:
    bool Visiting() override { return false; }

    int32_t SendPeerMessage(int32_t, const std::string&) override { return 0; }

    bool RequestPeerFile(int32_t, const std::string&, int32_t, void*) override { return false; }
    uint8_t* CreateMGBuf(int32_t) override { return nullptr; }
    size_t WriteMGHeader(int32_t, uint8_t*, size_t) override { return 0; }
    size_t BuildShotDesc(const CShotDescription&, uint8_t*& pFrame) override {
        pFrame = nullptr;
        return 0;
    }
    bool RequestPeerFileOn(void*, int32_t, const std::string&, int32_t, void*) override {
        return false;
    }

    void VisSockSendMsg(const uint8_t*, size_t) override {}
    uint32_t HostRights() override { return 0; }
    void AutoAcquireActor(CActorDesc*) override {}
    int32_t CommDelay(int32_t) override { return -1; }
    void DAPRcv() override {}
    std::shared_ptr<CVisSock> NewVisSock(const std::string&, uint32_t, const platform::GUID&,
                                         int32_t, int32_t) override {
        return nullptr;
    }
    bool VisSockConnect(CVisSock&, int) override { return false; }
    int VisSockEnterHouse(CVisSock&, int32_t, int) override { return 0; }
    platform::GUID VisSockHouseGuid(CVisSock&) override { return {}; }
    bool VisSockEstablished(CVisSock&) override { return false; }
    bool VisSockSetReturnOnLoss(CVisSock&, bool) override { return false; }
    void MarkVisitEnded() override {}
    bool StartHttpJob(const std::string&, const std::string&, const std::string&,
                      uint32_t) override {
        return false;
    }
    uint32_t OwnIPAddr() override { return 0xFFFFFFFFu; }
    std::optional<std::string> HostNickName() override { return std::nullopt; }
    bool StartRemoteGetFile(const std::string&, const std::string&, int32_t) override {
        return false;
    }
    bool CrCI(uint32_t, uint32_t, uint32_t) override { return false; }
    bool AddCI(uint32_t, uint32_t, std::span<const uint8_t>) override { return false; }
    std::optional<std::vector<uint8_t>> GetCI(uint32_t) override { return std::nullopt; }
    void CallMsgHook(CVisSock*, CActor*, std::span<const uint8_t>) override {}
    void OpenLocalDB() override {}
    bool HostTransferMessage(CVisSock*, std::span<const uint8_t>) override { return false; }
    uint32_t HostAddress() override { return 0xFFFFFFFFu; }
    std::optional<CVisitedHouse> VisitedHouse() override { return std::nullopt; }
    bool VisitorSendMsg(void*, const uint8_t*, size_t) override { return false; }
    uint32_t VisitorAddress(void*) override { return 0xFFFFFFFFu; }
    std::string VisitorNickName(void*) override { return {}; }
    uint32_t VisSockAddress(CVisSock&) override { return 0xFFFFFFFFu; }
    uint32_t VisSockHandle(CVisSock&) override { return 0; }
    void NotifyCoopVisitorLeft(const std::string&, CVisSock*) override {}
    void DeleteFileThingHandle(int32_t) override {}
};

// Installs the owner's implementation (nullptr: the Null one) and gives back the previous one.
std::shared_ptr<IPeerPort> InstallPeerPort(std::shared_ptr<IPeerPort> pPort);
// The installed implementation, or the Null one; never null.
std::shared_ptr<IPeerPort> PeerPort();
bool PeerPortInstalled();
