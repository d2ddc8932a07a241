#pragma once

// The visitor socket: one visit connection. A visitor has one, to the host it visits; a host has
// one per admitted visitor, bound to the space the visitor is in. After the entry both sides
// exchange framed peer messages over it: the socket assembles frames from its read notices,
// routes complete ones, sends messages with its time-out, answers pings, checks the peer's health
// and reports the loss of the peer. Used on the main thread, except that porter threads send on
// host-side sockets; sends on one socket are serialised so that frames never interleave.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "actors/model/ActorDesc.h"
#include "platform/crypto/Guid.h"
#include "platform/net/Socket.h"
#include "spaces/VisSockBase.h"

class CSpaceRecord;
struct CPoly;

inline constexpr int32_t kDefaultPorterPort = 9793;
inline constexpr int32_t kDefaultTransferPort = 9795;
inline constexpr size_t kVisSockBuffer = 1024;
inline constexpr size_t kVisSockHouseMax = 64;
inline constexpr size_t kVisSockNickMax = 31;
// The ping's answer: 'P' and zeros.
inline constexpr size_t kPingAckSize = 321;
// The passive health check: something arrived within this long.
inline constexpr uint64_t kHealthQuietMs = 600000;
// The read notices of the main frame: the current visitor socket, a host-side socket.
inline constexpr uint32_t kMsgVisitorReadNotice = 1183;
inline constexpr uint32_t kMsgHostReadNotice = 1185;
// The main frame's request to fetch a peer's creation file, and its fixed number.
inline constexpr uint32_t kMsgCreationFile = 1157;
inline constexpr int32_t kCreationFileNumber = 17;
// The text shown when the visited host is gone, with the house name.
inline constexpr uint32_t kStrHostGone = 836;
// The problem shown when the peer's actor cannot be made.
inline constexpr int32_t kProblemNoPuppet = 791;

// Receive states.
inline constexpr int32_t kRecvMagic = 1;
inline constexpr int32_t kRecvLength = 2;
inline constexpr int32_t kRecvBody = 3;
inline constexpr int32_t kRecvSearch = 4;

// Framing-loss codes of CVisSock::Desync.
enum EDesync : int {
    kDesyncMagicRead = 0,
    kDesyncWrongMagic = 1,
    kDesyncLengthRead = 2,
    kDesyncCheckWord = 3,
    kDesyncBodyRead = 4,
    kDesyncLength = 5,
    kDesyncVisitorNotice = 6,
    kDesyncHostNotice = 7,
};

class CVisSock : public CVisSockBase, public std::enable_shared_from_this<CVisSock> {
public:
    // The visitor's side: a new non-blocking socket to the host at the address (network order);
    // ports of -1 take their defaults. NoAddress or a socket that cannot be made raise the
    // program's exception with the source "VisSock".
    static std::shared_ptr<CVisSock> NewVisitorSide(const std::string& strNickName,
                                                    uint32_t dwAddress, const platform::GUID& guid,
                                                    int32_t nPorterPort, int32_t nTransferPort);
    // The host's side, bound to the space (null: the current one) when that is a valid record;
    // no socket yet: the arrival sets it with Attach.
    static std::shared_ptr<CVisSock> NewHostSide(CSpaceRecord* pSpace, int32_t nTransferPort);
    ~CVisSock() override;

    // The arrival's connection: the socket, the peer's address (network order), its nickname and
    // its description (a reference the socket takes over; null for none).
    void Attach(platform::CSocket sock, uint32_t dwPeer, const std::string& strNickName,
                CActorDescRef pDesc);
    // The main frame's read notices of the socket as nMessage (1183 or 1185); false when the
    // socket cannot take them.
    bool SelectReadNotices(uint32_t nMessage);

    // 1 connected to the peer's porter port, else 0.
    int Connect(bool bPump);
    // The visitor's side of the entry handshake on the connected socket (main thread): 1
    // admitted, 0 failed or refused, -1 the host wants a newer protocol, -2 the owner declined
    // with a text (kept in the scene's location).
    int EnterHouse(int32_t nProtocol);
    // 1 when exactly nLength bytes arrived; else 0 with the count received in nLength.
    int ReadStream(uint8_t* pBuf, int32_t& nLength, bool bPump);
    // The bytes as they are, with the socket's time-out: 1 sent, 0 not.
    int SendRaw(const void* pData, size_t nLength);
    // 1 sent or skipped as slow, 0 failed.
    bool SendMsg(const uint8_t* pMessage, size_t nLength) override;

    void ResetReceiver();
    // One read per notice; the routing result of a frame completed by it, else 0.
    int OnReceive();
    void Desync(int nCode);
    // Routes the frame in the receive buffer; the routing result.
    int Dispatch();

    // nTimeOut above 0: healthy when anything arrived in the last 600000 ms (nAnswerMs -1);
    // else an active ping of the visitor, nAnswerMs its answer time. 1 healthy, 0 not.
    int CheckHealth(int32_t& nAnswerMs, int32_t nTimeOut);
    bool CheckHealth() override;
    bool CheckHealthTimed(int32_t nKickOutMs, int32_t& nResponseMs) override;
    int32_t CreatePuppet() override;
    uint32_t LocalAddress() const override;
    int32_t SendTimeout() const override { return m_nTimeOut; }
    uint64_t LastReceiveTime() const override { return m_nLastReceive; }
    CVisSock* AsVisSock() override { return this; }

    // Visitor side: an empty name and the visited space's rights; host side: the bound space's
    // name (at most 259 characters) and access flags, 0 when it is no longer valid.
    int GetSpaceInfo(std::string& strName, uint32_t& nFlags);
    CSpaceRecord* GetSpace();
    // Asks the main frame to fetch the file-based description's part files from this peer.
    void ShowPeerCreationInfo();

    bool HostSide() const { return m_bHostSide; }
    platform::CSocket& Socket() { return m_sock; }
    // The peer's description; null for none.
    CActorDesc* Desc() const { return m_pDesc.get(); }
    int32_t RecvState() const { return m_nState; }
    // The frame bytes received so far (the frame is at the front of the buffer).
    std::span<const uint8_t> Received() const { return {m_buf.data(), size_t(m_nReceived)}; }
    uint64_t LastReceive() const { return m_nLastReceive; }

    // Fields in the order of the original record; the nickname, socket key, peer address, bound
    // space and puppet index live in CVisSockBase.
    std::string m_strHouseName;  // at most 64 characters
    platform::GUID m_guid;
    int32_t m_nTimeOut = 0;
    int32_t m_nPorterPort = kDefaultPorterPort;
    int32_t m_nTransferPort = kDefaultTransferPort;
    uint32_t m_dwFlags = 0;  // bit 0: a connect was attempted
    // On the visitor's side a lost host sends the user back to the last location.
    std::atomic<bool> m_bReturnHome{true};

private:
    CVisSock() = default;
    void PeerGone(uint32_t nError);
    int ReadInto(size_t nAt, size_t nCount, bool& bWouldBlock, bool& bClosed);
    // After a framing loss: the longest tail of the bytes from nFrom to nEnd that starts the
    // magic is kept at the front for the search.
    void KeepMagicStart(size_t nFrom, size_t nEnd);
    const char* Name() const { return m_strNickName.c_str(); }

    platform::CSocket m_sock;
    bool m_bHostSide = false;
    CActorDescRef m_pDesc;
    // One extra slot of 3 bytes: the search keeps a magic's start in front of a 4-byte read.
    std::array<uint8_t, kVisSockBuffer + 3> m_buf{};
    int32_t m_nState = kRecvMagic;
    int32_t m_nExpected = -1;
    int32_t m_nReceived = 0;
    uint64_t m_nLastReceive = 0;
    // SkipSlow's record of the last send; porter threads send too.
    std::atomic<int32_t> m_nLastSendMs{0};
    std::atomic<uint64_t> m_nLastSendEnd{0};

    std::mutex m_sendLock;  // one frame at a time; taken alone, never around another lock
    char m_szTrace[256] = {};  // the send trace's line, under m_sendLock
    bool m_bLosing = false;    // the loss of the host is being handled (main thread)
};

// The object is a visitor socket that has not been destroyed.
bool IsValidVisSock(const CVisSock* pSock);

// The main frame's handling of a read notice: a notice that comes while one is handled (a
// routed frame that pumps messages) reads and drops what is waiting, up to 32000 bytes a read,
// until the socket is empty; an exception becomes framing loss 6 (visitor side) or 7 (host
// side). OnReceive's result.
int HandleVisSockNotice(CVisSock& sock);

// The handlers of later parts of the visit: the cooperation messages and the seven in-visit
// transfer kinds of the visitor's side. Without one the frame is dropped with a network-log
// line. Each gives back the one it replaces.
using VisSockFrameHandler = std::function<void(CVisSock& sock, std::span<const uint8_t> frame)>;
VisSockFrameHandler SetVisSockCoopHandler(VisSockFrameHandler fn);
VisSockFrameHandler SetVisSockTransferHandler(VisSockFrameHandler fn);

// The settings as VisSockInit read them.
struct CVisSockSettings {
    int32_t nHostTimeOut = 120000;
    int32_t nClientTimeOut = 300000;
    bool bSkipSlow = false;
};
const CVisSockSettings& VisSockSettings();

// The text of a VISSOCK script value: "VisSock %p (%s of %s)" with the peer's nickname and house,
// "VisSock %p (?]" when they cannot be read, "VisSock" for none.
int DescribeVisSock(const CPoly& value, uint32_t nClassAtom, char* pszBuf, size_t nSize);

// Reads the "Communication" settings, registers the describer and joins the peer port. 1.
int VisSockInit();
int VisSockExit();
