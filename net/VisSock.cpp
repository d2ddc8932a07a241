/*
 * Carries framed messages between a visitor and the host of a space over a non-blocking stream
 * socket. The visitor's side connects by itself; the host's side is handed its socket by Attach.
 * HandleVisSockNotice runs OnReceive, a state machine that gathers magic, length and body in
 * m_buf, searches for the next magic after lost framing and gives a whole frame to Dispatch. Sends
 * go out under m_sendLock, and SendMsg reports a lost peer through PeerGone. New sockets copy
 * their time-out from the settings, so VisSockInit has to run before the first one is made.
 */
#include "net/VisSock.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "actors/model/SubPartRecord.h"
#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/PuppetMaster.h"
#include "actors/world/PuppetMessage.h"
#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/PeerPort.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SoundPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "base/text/Format.h"
#include "base/text/ResourceFormat.h"
#include "base/text/TextTools.h"
#include "net/InVisitXfer.h"
#include "net/MGBuild.h"
#include "net/NetPort.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/VisitState.h"
#include "net/wire/PeerTrace.h"
#include "net/wire/PeerWire.h"
#include "platform/net/SocketNotices.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"
#include "scene/Scene.h"
#include "scene/SceneEnter.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/Poly.h"
#include "script/runtime/PtrDescriber.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "ui/toolkit/dialogs/ProblemDlg.h"

namespace {

constexpr int32_t kKeyEscape = 0x1B;
// The least poll delay of ReadStream.
constexpr int32_t kMinReadDelay = 10;
// A drained notice reads this much at a time.
constexpr size_t kDrainChunk = 32000;
// The loss of the host: the view's message line colour and the log window's entry kind.
constexpr int32_t kHostGoneColour = 225;
constexpr int32_t kHostGoneLogKind = 6;
// Request kinds of the part files of a file-based description.
constexpr int32_t kRequestSurface = 2;
constexpr int32_t kRequestTexture = 10;
constexpr int32_t kRequestComponent = 14;
constexpr size_t kSpaceInfoNameMax = 259;
constexpr size_t kRequestNameMax = 63;

// Filled by VisSockInit. The time-outs are copied into a socket when it is made, while bSkipSlow
// is looked up on each SendMsg.
CVisSockSettings g_settings;

std::mutex g_liveLock;
// Plain addresses that own nothing: an entry lives from the factory's Register to the destructor's
// Unregister.
std::set<const CVisSock*> g_live;  // guarded by g_liveLock

std::mutex g_handlerLock;
// An empty hook is allowed: Dispatch then drops the frame with a trace.
VisSockFrameHandler g_fnCoop;      // guarded by g_handlerLock
VisSockFrameHandler g_fnTransfer;  // guarded by g_handlerLock

// Set while the main frame's read notice runs OnReceive.
bool g_bInNotice = false;

template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    // The arguments are evaluated even with no log open, so SendMsg and Dispatch fetch the log
    // themselves before they build the printed form of a frame.
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

uint64_t Now() { return platform::TickCount64(); }

// Copies the hook under the lock and lets the caller run the copy outside it, so a handler may
// replace the hooks without a deadlock. The parameter is a reference so that the read itself
// happens under the lock.
VisSockFrameHandler Handler(const VisSockFrameHandler& fn) {
    std::lock_guard lock(g_handlerLock);
    return fn;
}

// A bad socket counts as a lost peer too, since nothing more can pass through it. A time-out does
// not: SendMsg merely traces that one.
bool IsPeerGone(uint32_t nError) {
    return nError == platform::kSockAborted || nError == platform::kSockReset ||
           nError == platform::kSockBadSocket;
}

// Text that does not start with a number gives 0, not the default, because atoi reports no error.
int32_t ReadSetting(const char* pszName, const char* pszDefault) {
    return int32_t(std::atoi(RegGetString("Communication", pszName, pszDefault).c_str()));
}

void Register(const CVisSock* p) {
    std::lock_guard lock(g_liveLock);
    g_live.insert(p);
}

void Unregister(const CVisSock* p) {
    std::lock_guard lock(g_liveLock);
    g_live.erase(p);
}

// A shared_ptr that gives the description's reference back with its end; the main frame owns
// the request it travels in.
std::shared_ptr<CActorDesc> SharedDesc(CActorDesc* pDesc) {
    pDesc->AddRef();
    // Should the shared_ptr fail to allocate its control block, it runs the deleter itself, so the
    // reference taken above is given back in that case as well.
    return std::shared_ptr<CActorDesc>(pDesc, [](CActorDesc* p) { p->Release(); });
}

}  // namespace

// ---- creation and destruction ----

std::shared_ptr<CVisSock> CVisSock::NewVisitorSide(const std::string& strNickName,
                                                   uint32_t dwAddress, const platform::GUID& guid,
                                                   int32_t nPorterPort, int32_t nTransferPort) {
    if (dwAddress == platform::kNoAddress) RaiseAppCppException("VisSock", __LINE__);
    platform::CSocket sock(platform::ESocketType::Stream);
    if (!sock.IsValid() || !sock.SetNonBlocking(true)) RaiseAppCppException("VisSock", __LINE__);
    // A client on an address of its own visits from it.
    if (const uint32_t dwLocal = BindAddress(); dwLocal != platform::kAnyAddress && !sock.Bind(dwLocal, 0))
        RaiseAppCppException("VisSock", __LINE__);
    std::shared_ptr<CVisSock> p(new CVisSock());
    p->m_strNickName = strNickName.substr(0, kVisSockNickMax);
    p->m_dwIPAddr = dwAddress;
    p->m_guid = guid;
    p->m_nTimeOut = g_settings.nClientTimeOut;
    // A port of -1 asks for the default, here and for the transfer port.
    p->m_nPorterPort = nPorterPort == -1 ? kDefaultPorterPort : nPorterPort;
    p->m_nTransferPort = nTransferPort == -1 ? kDefaultTransferPort : nTransferPort;
    // The number is taken before the move, which leaves sock without its descriptor. m_nSocket is
    // a plain copy for traces and notices; m_sock is what holds the socket.
    p->m_nSocket = sock.Descriptor();
    p->m_sock = std::move(sock);
    // The quiet time measured by CheckHealth starts at creation, so a new socket that has heard
    // nothing yet does not count as silent.
    p->m_nLastReceive = Now();
    Register(p.get());
    return p;
}

std::shared_ptr<CVisSock> CVisSock::NewHostSide(CSpaceRecord* pSpace, int32_t nTransferPort) {
    // No socket exists yet on this side: until Attach supplies one, CheckHealth with a ping
    // reports 0.
    std::shared_ptr<CVisSock> p(new CVisSock());
    p->m_bHostSide = true;
    p->m_nTimeOut = g_settings.nHostTimeOut;
    p->m_nPorterPort = kDefaultPorterPort;
    p->m_nTransferPort = nTransferPort == -1 ? kDefaultTransferPort : nTransferPort;
    if (!pSpace) pSpace = CurrentSpaceRecord();
    // Dispatch routes by m_pSpace, so a record that is not valid is left out here and its guid is
    // not read.
    if (pSpace && IsValidSpace(pSpace)) {
        p->m_pSpace = pSpace;
        p->m_guid = pSpace->m_guid;
    }
    p->m_nLastReceive = Now();
    Register(p.get());
    return p;
}

CVisSock::~CVisSock() {
    // Goes first, so that IsValidVisSock already denies this address while the rest is torn down.
    Unregister(this);
    DAPSnd(this);
    // An exception that left a destructor would end the program, so a failing Close is just
    // logged.
    try {
        m_sock.Close();
    } catch (...) {
        DebugLogText("C ~CVisSock\n");
    }
}

void CVisSock::Attach(platform::CSocket sock, uint32_t dwPeer, const std::string& strNickName,
                      CActorDescRef pDesc) {
    m_sock = std::move(sock);
    // OnReceive relies on would-block results; a blocking socket would hold up its caller until
    // the peer sends.
    m_sock.SetNonBlocking(true);
    m_nSocket = m_sock.Descriptor();
    m_dwIPAddr = dwPeer;
    m_strNickName = strNickName.substr(0, kVisSockNickMax);
    // The record form too, for the space manager's readers of the connection.
    if (pDesc) m_desc = ActorDescRecord(*pDesc);
    // Comes after the record form is made, because the move empties pDesc.
    m_pDesc = std::move(pDesc);
}

bool CVisSock::SelectReadNotices(uint32_t nMessage) {
    // The notice captures the number and not this, so one that arrives late cannot touch a
    // destroyed socket. The number is fixed here, so notices must be selected after the socket is
    // in place, and again after another Attach.
    const int64_t nSocket = m_nSocket;
    return platform::SetSocketNotice(
        m_sock, nMessage, [nMessage, nSocket] { ShellPort()->VisSockNotice(nMessage, nSocket); });
}

bool IsValidVisSock(const CVisSock* pSock) {
    // Compares the address without reading through it, so a dangling pointer may be asked about.
    // The answer holds beyond the lock only if the caller keeps the socket alive by other means.
    std::lock_guard lock(g_liveLock);
    return pSock && g_live.count(pSock) != 0;
}

// ---- connecting and reading a fixed count ----

int CVisSock::Connect(bool bPump) {
    m_dwFlags |= 1;
    NetTrace("VS %s: contacting on %d\n", Name(), m_nPorterPort);
    const int nResult =
        TimedConnect(m_sock, {m_dwIPAddr, uint16_t(m_nPorterPort)}, m_nTimeOut, bPump);
    NetTrace("VS %s: connect res = %d\n", Name(), nResult);
    if (nResult) {
        platform::CSockAddr local;
        std::shared_ptr<CActor> pOwner = OwnerActorShared();
        // The local address is certain once the connection stands, since an unbound socket gets it
        // from the system while connecting. The owner then takes the address this connection
        // really uses.
        if (pOwner && m_sock.LocalAddress(local) && pOwner->m_dwIPAddr != local.nAddress) {
            pOwner->m_dwIPAddr = local.nAddress;
            NetTrace("CVisSock::Connect owner ia to %s\n",
                     platform::AddressToDotted(local.nAddress).c_str());
        }
    }
    m_nLastReceive = Now();
    return nResult;
}

int CVisSock::ReadStream(uint8_t* pBuf, int32_t& nLength, bool bPump) {
    // nLength is the wanted count on entry and the received count on return, also on failure. A
    // count of zero or less succeeds at once without touching the socket.
    const int32_t nWant = std::max<int32_t>(0, nLength);
    // The delay is read once per call, so an adaptation made by another socket meanwhile does not
    // change this wait.
    const int32_t nDelay = std::max(kMinReadDelay, GetSocketDelay(1));
    const uint64_t nStart = Now();
    const bool bMain = platform::IsMainThread();
    m_sock.SetNonBlocking(true);
    int32_t nGot = 0;
    uint32_t nError = 0;
    for (;;) {
        if (nGot == nWant) {
            nLength = nGot;
            return 1;
        }
        const int n = m_sock.Receive(pBuf + nGot, size_t(nWant - nGot));
        if (n > 0) {
            nGot += n;
            continue;
        }
        // A peer that closed sends nothing more: waiting out the time-out would only delay.
        if (n == 0) break;
        if (n < 0 && platform::LastSocketError() != platform::kSockWouldBlock) {
            nError = platform::LastSocketError();
            break;
        }
        // While messages are pumped there is no sleep, so the entry window stays responsive;
        // otherwise the sleep keeps the loop from spinning.
        const bool bPumping = bPump && ShellPort()->EntryWaitExists();
        if (!bPumping) platform::SleepMs(uint32_t(nDelay));
        if (bMain && bPumping) {
            if (ToolkitPort()->KeyState(kKeyEscape) & 0x8000) break;
            // An Esc press or the window's close ends the entry: the socket goes with it.
            if (!ShellPort()->PumpOneMessage(false)) {
                m_sock.Close();
                m_nSocket = -1;
                break;
            }
        } else if (bMain && ShellPort()->TakePendingEsc() == EPendingKey::Esc) {
            break;
        }
        // Data that came during the sleep is read before the clock is looked at, so a late wake-up
        // does not fail a read that can go on.
        if (m_sock.WaitReadable(0) > 0) continue;
        // The time runs from the start of the call, not from the last byte. The max matters: a
        // negative time-out cast to unsigned would become an almost endless wait.
        if (Now() - nStart > uint64_t(std::max(0, m_nTimeOut))) {
            nError = platform::kSockTimedOut;
            break;
        }
    }
    NetTrace("VS %s: ReadStream fail %d %d\n", Name(), int(nError), int(nDelay));
    nLength = nGot;
    return 0;
}

// ---- sending ----

int CVisSock::SendRaw(const void* pData, size_t nLength) {
    // The same lock as SendMsg, so a ping answer cannot land inside a frame that another thread is
    // sending. A failure is left to the caller and does not lead to PeerGone.
    std::lock_guard lock(m_sendLock);
    return TimedSend(m_sock, pData, nLength, m_nTimeOut, nullptr);
}

bool CVisSock::SendMsg(const uint8_t* pMessage, size_t nLength) {
    uint32_t nError = 0;
    {
        // Guards m_szTrace and the send times as well as the stream. The block ends before
        // PeerGone, which may change the scene and let go of this socket, so that does not run
        // under the lock.
        std::lock_guard lock(m_sendLock);
        if (std::shared_ptr<CLogFile> pLog = NetLogFile())
            pLog->WriteF(
                "VS s %s: %s\n", Name(),
                wire::DispMG({pMessage, pMessage ? nLength : 0}, m_szTrace, sizeof m_szTrace));
        if (g_settings.bSkipSlow && m_bHostSide) {
            const uint64_t nStart = Now();
            // A message is dropped while less time has passed since the last send than that send
            // took. If it took 400 ms and ended 150 ms ago, 150 < 400 skips this one; from 400 ms
            // on, messages go out again.
            const int32_t nSince = int32_t(std::min<uint64_t>(nStart - m_nLastSendEnd, INT32_MAX));
            const int32_t nLast = m_nLastSendMs;
            if (nSince < nLast) {
                NetTrace("VS %s: SendMsg skipped (%d < %d)\n", Name(), int(nSince), int(nLast));
                // A skipped message reports success, so the caller does not take a slow peer for a
                // lost one. True therefore does not prove that the bytes were sent.
                return true;
            }
            const int nSent = TimedSend(m_sock, pMessage, nLength, m_nTimeOut, &nError);
            const uint64_t nEnd = Now();
            // Noted for a failed send too, so one that ran into the time-out holds back the
            // messages after it for as long.
            m_nLastSendEnd = nEnd;
            m_nLastSendMs = int32_t(std::min<uint64_t>(nEnd - nStart, INT32_MAX));
            if (nSent) return true;
        } else if (TimedSend(m_sock, pMessage, nLength, m_nTimeOut, &nError)) {
            return true;
        }
    }
    if (!nError) nError = platform::LastSocketError();
    if (IsPeerGone(nError))
        PeerGone(nError);
    else
        NetTrace("VS %s: SendMsg failed %d\n", Name(), int(nError));
    return false;
}

// A host-side socket that loses its peer while the user visits elsewhere does not end that
// visit: only the visitor's own socket does.
void CVisSock::PeerGone(uint32_t) {
    if (SceneLocation().bVisiting && !m_bHostSide && platform::IsMainThread()) {
        // Leaving the location can send again and fail again on this same socket; the flag stops
        // that from announcing the loss twice.
        if (m_bLosing) return;
        // Entering the last location lets go of the current visitor socket, which may be this.
        std::shared_ptr<CVisSock> pKeep = weak_from_this().lock();
        m_bLosing = true;
        // Cleared before the user is told and the scene changes, so code run from there already
        // sees the visit as disconnected.
        SetVisitConnected(false);
        const std::string strText = FormatResourceTexts(kStrHostGone, "%s", {m_strHouseName});
        std::shared_ptr<IShellPort> pShell = ShellPort();
        pShell->SetViewMessage(strText, kHostGoneColour);
        pShell->LogViewAddLines(strText, kHostGoneLogKind);
        PeerPort()->DAPRcv();
        if (m_bReturnHome)
            if (CScene* pScene = TheScene()) pScene->EnterLastLocation(nullptr);
        m_bLosing = false;
        return;
    }
    // Without the main frame the Null shell drops it.
    ShellPort()->PostUserMessage(kMsgPeerLost, double(m_dwIPAddr), 0.0, 0.0);
}

// ---- receiving ----

void CVisSock::ResetReceiver() {
    // ReadInto tells "nothing yet" from an error by the would-block code, which a blocking socket
    // would not give.
    m_sock.SetNonBlocking(true);
    m_nState = kRecvMagic;
    m_nExpected = -1;
    m_nReceived = 0;
}

void CVisSock::Desync(int nCode) {
    DebugLogF("VisSock %p desynchronized (%d)\n", static_cast<void*>(this), nCode);
    NetTrace("VS %s: desynch %d\n", Name(), nCode);
    // Clears the count of kept bytes, so KeepMagicStart has to be called after this and not
    // before: it sets the count again and may move the state on to the length.
    m_nState = kRecvSearch;
    m_nExpected = -1;
    m_nReceived = 0;
}

// One read; bWouldBlock when nothing was waiting, bClosed when the peer closed. The count read,
// 0 for none.
int CVisSock::ReadInto(size_t nAt, size_t nCount, bool& bWouldBlock, bool& bClosed) {
    // An error other than would-block leaves both flags false and returns 0, which callers treat
    // as a failed read.
    bWouldBlock = bClosed = false;
    const int n = m_sock.Receive(m_buf.data() + nAt, nCount);
    if (n > 0) return n;
    if (n == 0) {
        bClosed = true;
        // A closed peer stays readable: its notices would repeat for ever.
        platform::ClearSocketNotice(m_sock);
        return 0;
    }
    bWouldBlock = platform::LastSocketError() == platform::kSockWouldBlock;
    return 0;
}

// Moves the first tail of the range that could begin a magic to the front of the buffer. With
// range 4 to 8 and a magic starting at 6, the tests at 4 and 5 fail, the two bytes at 6 match, and
// m_nReceived becomes 2, so the search reads just the two missing ones. Without a match nothing is
// kept.
void CVisSock::KeepMagicStart(size_t nFrom, size_t nEnd) {
    size_t nStart = nFrom;
    for (; nStart < nEnd; ++nStart) {
        const size_t n = std::min<size_t>(nEnd - nStart, 4);
        if (std::memcmp(m_buf.data() + nStart, wire::kMagic, n) == 0) break;
    }
    const size_t nKeep = nEnd - nStart;
    // The two areas can overlap, as when three bytes move from 1 to 0, so memcpy would not do.
    std::memmove(m_buf.data(), m_buf.data() + nStart, nKeep);
    m_nReceived = int32_t(nKeep);
    // A whole magic among the length bytes of a lost frame starts the next one.
    if (nKeep == 4) m_nState = kRecvLength;
}

// Makes one read for the current state and returns, so a frame takes at least three calls: magic,
// length, body. The result is Dispatch's when a frame was completed, else 0. Would-block changes
// neither the state nor the time of the last receive.
int CVisSock::OnReceive() {
    bool bWouldBlock = false;
    bool bClosed = false;
    switch (m_nState) {
        case kRecvMagic: {
            const int n = ReadInto(0, 4, bWouldBlock, bClosed);
            if (bWouldBlock) return 0;
            if (n == 4 && std::memcmp(m_buf.data(), wire::kMagic, 4) == 0) {
                m_nState = kRecvLength;
                m_nReceived = 4;
                break;
            }
            Desync(n == 4 ? kDesyncWrongMagic : kDesyncMagicRead);
            // Four wrong bytes cannot be a magic at 0, so the look starts at 1. A short read may
            // be the beginning of a real magic and is looked at from 0.
            KeepMagicStart(n == 4 ? 1 : 0, size_t(n));
            if (n == 4) break;
            return 0;
        }
        case kRecvLength: {
            // Stored behind the magic, so m_buf holds the frame from its first byte and the
            // offsets used in Dispatch count from the magic.
            const int n = ReadInto(4, 4, bWouldBlock, bClosed);
            if (bWouldBlock) return 0;
            if (n != 4) {
                Desync(kDesyncLengthRead);
                KeepMagicStart(4, 4 + size_t(n));
                return 0;
            }
            // Both words come low byte first, the second being the complement of the first. Bytes
            // 23 01 DC FE give 0x0123 and 0xFEDC, whose complement is 0x0123, so they pass.
            const uint16_t nLength = uint16_t(m_buf[4] | m_buf[5] << 8);
            const uint16_t nCheck = uint16_t(m_buf[6] | m_buf[7] << 8);
            // The cast is needed: ~ works on int, and its result would not equal a 16-bit length.
            if (nLength != uint16_t(~nCheck)) {
                Desync(kDesyncCheckWord);
                KeepMagicStart(4, 8);
                break;
            }
            // A frame shorter than its header would be routed with a short header, one longer
            // than the buffer cannot be held: both are framing loss at once.
            if (nLength < wire::kHeaderLength || nLength > kVisSockBuffer) {
                Desync(kDesyncLength);
                KeepMagicStart(4, 8);
                break;
            }
            m_nState = kRecvBody;
            m_nExpected = nLength;
            // The length counts the whole frame, including the eight bytes already held: a length
            // of 20 leaves 12 to read.
            m_nReceived = 8;
            break;
        }
        case kRecvBody: {
            // Asks for no more than the rest of this frame, so the next frame's magic stays in the
            // socket.
            const int n = ReadInto(size_t(m_nReceived), size_t(m_nExpected - m_nReceived),
                                   bWouldBlock, bClosed);
            if (bWouldBlock) return 0;
            if (n <= 0) {
                Desync(kDesyncBodyRead);
                return 0;
            }
            m_nReceived += n;
            // Stamped here because this state returns without reaching the stamp at the end of the
            // method.
            m_nLastReceive = Now();
            // A body may come in pieces: the state and count stay, and the next call reads on
            // behind them.
            if (m_nReceived < m_nExpected) return 0;
            const int nResult = Dispatch();
            // Must follow Dispatch, which takes the frame's length from m_nExpected. Dispatch lets
            // no exception out of its routing, so a bad frame still gets the receiver reset.
            ResetReceiver();
            return nResult;
        }
        default: {
            // The search keeps a started magic at the front and reads only what completes it,
            // so it never reads past a magic it finds: a frame after garbage of any length is
            // found.
            const size_t nHave = size_t(std::clamp(m_nReceived, 0, 3));
            const int n = ReadInto(nHave, 4 - nHave, bWouldBlock, bClosed);
            if (bWouldBlock || n <= 0) return 0;
            const size_t nEnd = nHave + size_t(n);
            if (nEnd == 4 && std::memcmp(m_buf.data(), wire::kMagic, 4) == 0) {
                m_nState = kRecvLength;
                m_nReceived = 4;
            } else {
                KeepMagicStart(0, nEnd);
            }
            break;
        }
    }
    // Bytes that failed the framing count as a sign of life too.
    m_nLastReceive = Now();
    return 0;
}

// ---- routing ----

int CVisSock::Dispatch() {
    int nResult = 0;
    const size_t nLength = size_t(std::max(0, m_nExpected));
    const std::span<const uint8_t> frame(m_buf.data(), nLength);
    try {
        // The printed form is made only for an open log: it costs more than the routing.
        if (std::shared_ptr<CLogFile> pLog = NetLogFile()) {
            char szLine[256];
            pLog->WriteF("VS r %s: %s\n", Name(), wire::DispMG(frame, szLine, sizeof szLine));
        }
        const uint16_t nKind = wire::GetU16(frame, 8).value_or(0);
        if (nKind == wire::MG_PING) {
            // The answer is a fixed count of raw bytes without magic or length, 'P' followed by
            // zeros, because CheckHealth on the other side reads it directly and not through
            // OnReceive.
            std::array<uint8_t, kPingAckSize> ack{};
            ack[0] = 'P';
            SendRaw(ack.data(), ack.size());
            NetTrace("VS s %s: ACK0 to PING\n", Name());
        } else if (nKind == wire::MG_COOP) {
            if (VisSockFrameHandler fn = Handler(g_fnCoop))
                fn(*this, frame);
            else
                NetTrace("VS %s: MG_COOP dropped\n", Name());
        } else if (m_pSpace) {
            // Replaces whatever address the sender wrote with the one this connection belongs to.
            // It has to come before ProcessMG and MessageForPuppet, which read the same buffer.
            wire::PutAddress({m_buf.data(), nLength}, 10, m_dwIPAddr);
            if (CSpaceMan* pMan = TheSpaceMan()) {
                int nOut = 0;
                const int nDone = pMan->ProcessMG(m_buf.data(), nLength, *this, nOut);
                // The puppets get the frame if ProcessMG returned 0 and the space is the one the
                // user is in; frames for other spaces stop here.
                if (nDone == 0 && m_pSpace == SceneLocation().pCurrentSpace)
                    MessageForPuppet(m_buf.data(), nLength, this);
                nResult = nOut;
            }
        } else if (nKind == wire::MG_SNAPSHOT) {
            SoundPort()->ReceiveVideoPicture(frame, this);
        } else if (nKind == wire::MG_SETRIGHTS) {
            const uint32_t nRights = wire::GetU32(frame, wire::kPayloadAt).value_or(0);
            // Marks the rights that differ, so the old ones must be read before they are replaced.
            // Going from voice to voice and video leaves just the video bit: video starts and the
            // running voice is left alone. A frame too short for the rights counts as 0, which
            // withdraws both.
            const uint32_t nChanged = VisitedRights() ^ nRights;
            SetVisitedRights(nRights);
            std::shared_ptr<ISoundPort> pSound = SoundPort();
            if (nChanged & kSpaceVoice) {
                if ((nRights & kSpaceVoice) && pSound->VoiceAvailable())
                    pSound->VoiceConnectClient(SceneLocation().strCurrent);
                else if (!(nRights & kSpaceVoice))
                    pSound->VoiceStop(1);
            }
            if (nChanged & kSpaceVideo) {
                if (nRights & kSpaceVideo)
                    pSound->VideoStart();
                else
                    pSound->VideoStop();
            }
        } else if (wire::RoutedAs(nKind, wire::kRouteTransfer)) {
            if (VisSockFrameHandler fn = Handler(g_fnTransfer))
                fn(*this, frame);
            else
                NetTrace("VS %s: %s dropped\n", Name(), wire::KindName(nKind));
        } else {
            MessageForPuppet(m_buf.data(), nLength, nullptr);
        }
    } catch (...) {
        DebugLogText("C VS:PMsg\n");
        nResult = 0;
    }
    m_nLastReceive = Now();
    return nResult;
}

int HandleVisSockNotice(CVisSock& sock) {
    // A handler that lets messages run can bring in another notice before the first is done.
    // Entering OnReceive again would overwrite the buffer in use, so the waiting bytes are read
    // and dropped until nothing is left.
    if (g_bInNotice) {
        std::vector<uint8_t> drop(kDrainChunk);
        while (sock.Socket().Receive(drop.data(), drop.size()) > 0) {}
        return 0;
    }
    g_bInNotice = true;
    int nResult = 0;
    try {
        nResult = sock.OnReceive();
    } catch (...) {
        DebugLogText("C VisSock notice\n");
        // The receiver may have been left halfway through a frame, so it starts again by searching
        // for a magic.
        sock.Desync(sock.HostSide() ? kDesyncHostNotice : kDesyncVisitorNotice);
        nResult = 0;
    }
    g_bInNotice = false;
    return nResult;
}

// ---- health ----

int CVisSock::CheckHealth(int32_t& nAnswerMs, int32_t nTimeOut) {
    nAnswerMs = -1;
    // A positive nTimeOut selects the passive check: nothing is sent, the last receive must be
    // less than kHealthQuietMs ago, and nAnswerMs stays -1.
    if (nTimeOut > 0) return Now() - m_nLastReceive < kHealthQuietMs ? 1 : 0;
    if (!m_sock.IsValid()) {
        NetTrace("VisSock::CheckHealth : socket %d invalid\n", int(m_nSocket));
        return 0;
    }
    if (!m_bHostSide) {
        NetTrace("VisSock::CheckHealth : called on client side!\n");
        return 0;
    }
    // Null on other threads, so a ping from one of them ends below as a failed build.
    uint8_t* pBuf = SharedMGBuffer();
    const int nLength =
        pBuf ? CreateMGBuf({pBuf, kSharedMGCapacity}, wire::MG_PING, CMgNoFields{}) : -1;
    if (nLength <= 0) {
        NetTrace("VisSock::CheckHealth : CreateMGBuf failed\n");
        return 0;
    }
    uint64_t nSent = 0;
    {
        // Held for the send alone: waiting for the answer under it could block other senders for
        // the whole time-out.
        std::lock_guard lock(m_sendLock);
        NetTrace("VS s %s: %s\n", Name(),
                 wire::DispMG({pBuf, size_t(nLength)}, m_szTrace, sizeof m_szTrace));
        uint32_t nError = 0;
        if (!TimedSend(m_sock, pBuf, size_t(nLength), m_nTimeOut, &nError)) {
            NetTrace("VisSock::CheckHealth : send failed %d\n", int(nError));
            return 0;
        }
        // Taken after the send, so nAnswerMs measures the wait for the answer without the time
        // spent sending.
        nSent = Now();
    }
    std::array<uint8_t, kPingAckSize> ack{};
    if (!TimedReceive(m_sock, ack.data(), ack.size(), m_nTimeOut, false)) {
        NetTrace("VisSock::CheckHealth : TimedReceive failed\n");
        return 0;
    }
    nAnswerMs = int32_t(std::min<uint64_t>(Now() - nSent, INT32_MAX));
    if (ack[0] != 'P') {
        NetTrace("VisSock::CheckHealth : no ack\n");
        return 0;
    }
    return 1;
}

bool CVisSock::CheckHealth() {
    // The -1 selects the real ping, which may block for up to the time-out while sending and again
    // while waiting.
    int32_t nAnswer = -1;
    return CheckHealth(nAnswer, -1) != 0;
}

bool CVisSock::CheckHealthTimed(int32_t nKickOutMs, int32_t& nResponseMs) {
    // With nKickOutMs above 0 this is the passive check and nResponseMs comes back as -1; zero or
    // less sends a ping.
    return CheckHealth(nResponseMs, nKickOutMs) != 0;
}

// ---- the peer's puppet and space ----

int32_t CVisSock::CreatePuppet() {
    try {
        std::shared_ptr<CActor> pActor = m_pDesc ? m_pDesc->Create(false) : nullptr;
        if (!pActor) {
            ProblemDlg(kProblemNoPuppet);
            m_nPuppet = -1;
            return -1;
        }
        // Kept because the move below hands the actor to the puppet list, after which pActor is
        // null.
        CActor* pRaw = pActor.get();
        // shared_from_this needs a socket already held by a shared_ptr, as both factories return
        // it.
        m_nPuppet = AddPuppet(shared_from_this(), std::move(pActor));
        pRaw->m_dwIPAddr = m_dwIPAddr;
        pRaw->SetVisible(true, false);
        const CActorDescPose pose = m_pDesc->Pose();
        // The height from the pose is not passed on, just x, z and the two rotations; the ground
        // decides the rest.
        pRaw->PlaceOnGround(pose.m_pos.x, pose.m_pos.z, pose.m_fRotX, pose.m_fRotY, true);
        return m_nPuppet;
    } catch (...) {
        DebugLogText("C Pup\n");
        ProblemDlg(kProblemNoPuppet);
        m_nPuppet = -1;
        return -1;
    }
}

uint32_t CVisSock::LocalAddress() const {
    platform::CSockAddr local;
    return m_sock.LocalAddress(local) ? local.nAddress : 0;
}

int CVisSock::GetSpaceInfo(std::string& strName, uint32_t& nFlags) {
    // Cleared first, so a visitor's side, which reports just the rights, and a failure both leave
    // the name empty. On failure nFlags is not touched.
    strName.clear();
    if (!m_bHostSide) {
        nFlags = VisitedRights();
        return 1;
    }
    if (!m_pSpace || !IsValidSpace(m_pSpace)) return 0;
    strName = m_pSpace->Name().substr(0, kSpaceInfoNameMax);
    nFlags = m_pSpace->AccessFlags();
    return 1;
}

CSpaceRecord* CVisSock::GetSpace() {
    if (!m_bHostSide) return CurrentSpaceRecord();
    // The record is not owned and can go while the connection lasts, so it is checked at each use.
    return m_pSpace && IsValidSpace(m_pSpace) ? m_pSpace : nullptr;
}

void CVisSock::ShowPeerCreationInfo() {
    if (!m_pDesc || !(m_pDesc->m_dwFlags & kActorDescFileBased)) return;
    std::shared_ptr<IShellPort> pShell = ShellPort();
    const auto Ask = [&](const SubPartIdentity& id, int32_t nKind) {
        // An identity may fill its whole array without a closing zero, so the length is bounded by
        // the array.
        const std::string strName(id.data(), strnlen(id.data(), id.size()));
        if (strName.empty()) return;
        CreationFileRecord record;
        record.strName = strName.substr(0, kRequestNameMax);
        // Weak, so a record waiting in the queue does not keep a finished connection alive; the
        // reader must lock it first. The description is held by a real reference instead.
        record.pSock = weak_from_this();
        record.nKind = nKind;
        record.nNumber = kCreationFileNumber;
        record.pDesc = SharedDesc(m_pDesc.get());
        pShell->PostPeerRecord(kMsgCreationFile, std::move(record));
    };
    for (const std::shared_ptr<SubPartMesh>& pPart : m_pDesc->m_partRecords) {
        if (!pPart) continue;
        Ask(pPart->m_surfaceId, kRequestSurface);
        Ask(pPart->m_textureId, kRequestTexture);
        for (const SubPartDecoration& d : pPart->m_decorations) Ask(d.identity, kRequestComponent);
    }
}

// ---- hooks, settings, describer, init ----

VisSockFrameHandler SetVisSockCoopHandler(VisSockFrameHandler fn) {
    std::lock_guard lock(g_handlerLock);
    // After the swap fn holds the former handler, so the caller can put it back later.
    std::swap(g_fnCoop, fn);
    return fn;
}

VisSockFrameHandler SetVisSockTransferHandler(VisSockFrameHandler fn) {
    std::lock_guard lock(g_handlerLock);
    std::swap(g_fnTransfer, fn);
    return fn;
}

const CVisSockSettings& VisSockSettings() { return g_settings; }

int DescribeVisSock(const CPoly& value, uint32_t, char* pszBuf, size_t nSize) {
    const uint32_t nHandle = value.PtrValue();
    if (nHandle == 0) {
        BufPrintFN(pszBuf, nSize, "VisSock");
        return 1;
    }
    // Held while it is read, so it cannot go in between.
    std::shared_ptr<CVisSockBase> pBase =
        platform::HandleTable().Get<CVisSockBase>(nHandle, kAtomVissock);
    CVisSock* pSock = pBase ? pBase->AsVisSock() : nullptr;
    // Without a live socket object the handle's own value is printed in the pointer's place, so
    // the text still identifies it.
    const void* pShown =
        pSock ? static_cast<const void*>(pSock) : reinterpret_cast<const void*>(uintptr_t(nHandle));
    if (!pSock || !IsValidVisSock(pSock) || !pSock->Desc()) {
        BufPrintFN(pszBuf, nSize, "VisSock %p (?]", pShown);
        return 1;
    }
    BufPrintFN(pszBuf, nSize, "VisSock %p (%s of %s)", pShown, pSock->Desc()->m_szNickname,
               pSock->Desc()->m_szHouse);
    return 1;
}

int VisSockInit() {
    // Milliseconds: the defaults are two minutes for the host's side and five for the visitor's.
    g_settings.nHostTimeOut = ReadSetting("VisSockTimeOut", "120000");
    g_settings.nClientTimeOut = ReadSetting("VisSockClientTimeOut", "300000");
    // Just the exact text "1" turns it on; "true" or "01" leaves it off.
    g_settings.bSkipSlow = RegGetString("Communication", "SkipSlow", "0") == "1";
    RegisterPtrDescriber({DescribeVisSock, uint16_t(kAtomVissock)});
    NetPortJoin(ENetPortShare::VisSock);
    return 1;
}

int VisSockExit() {
    // Gives back the share of the net port taken in VisSockInit, so the two calls belong in pairs.
    NetPortLeave(ENetPortShare::VisSock);
    return 1;
}
