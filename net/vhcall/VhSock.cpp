// Script sockets: plain IPv4 sockets that scripts hold as handles of the program's handle table,
// the address conversions, host names and the own address.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/errors/AppException.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "net/HostSearch.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "net/vhcall/VhCallNet.h"
#include "platform/net/Socket.h"
#include "platform/net/SocketNotices.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Clock.h"
#include "platform/web/WebRequest.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/SimConst.h"
#include "spaces/vhcall/VhArgs.h"

namespace {

using SocketPtr = std::shared_ptr<platform::CSocket>;

// Guards g_nAcceptSocket together with the change of notices that belongs to it, so that the
// number and the socket holding the notice are switched as one step.
std::mutex g_acceptLock;
// Zero means that no script socket is accepting. It is a number and not a pointer, so it does not
// keep a closed socket alive.
uint32_t g_nAcceptSocket = 0;  // the script accept socket's handle

CPoly Bool(bool b) { return CPoly::Bool(b ? 1 : 0); }

CPoly Text(RuntimeThread& thread, const std::string& strText) {
    return sim::NewStringCopy(thread, strText.data(), uint32_t(strText.size()));
}

CPoly EmptyText(RuntimeThread& thread) { return sim::NewStringCopy(thread, "", 0); }

template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    // The local shared pointer keeps the log alive for the length of the write, even if it is
    // switched off on another thread meanwhile. Without a log the call does nothing.
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// The socket a script handle names; null for 0, a stale or a forged number, before any call.
SocketPtr SocketArg(const CPoly& value) {
    // The sign is tested before the cast, since a negative number would otherwise become a large
    // unsigned handle. The class passed to the table keeps a script from reaching handles of
    // another kind through a socket call.
    if (value.Tag() != kPolyInt || value.IntValue() <= 0) return nullptr;
    return platform::HandleTable().Get<platform::CSocket>(uint32_t(value.IntValue()),
                                                          kScriptSocketClass);
}

// The table's entry holds one reference and each lookup hands out another. That is what lets a
// handle be freed while a call on its socket is still running.
uint32_t NewSocketHandle(platform::CSocket sock) {
    return platform::HandleTable().Add(kScriptSocketClass,
                                       std::make_shared<platform::CSocket>(std::move(sock)));
}

int32_t IntOr(const CPoly& value, int32_t nDefault) {
    return value.IsNil() ? nDefault : VhInt(value);
}

// The bytes a script sends: a STRING's characters, any other value's text.
std::string DataArg(const CPoly& value) { return VhText(value).value_or(""); }

// Keeps the low 16 bits: 65616 becomes port 80.
uint16_t PortArg(const CPoly& value) { return uint16_t(VhInt(value)); }

// Empty until VhReadHostName has run. No lock protects it, so it has to be filled before other
// threads read it.
std::string g_strHostName;

}  // namespace

// Runs for each notice on the accepting socket. It gets the handle's number and looks the socket
// up again, so a notice that comes after the script closed the socket finds nothing and ends
// quietly.
void OnScriptAccept(uint32_t nHandle) {
    SocketPtr pListener =
        platform::HandleTable().Get<platform::CSocket>(nHandle, kScriptSocketClass);
    if (!pListener) return;
    // The connection a notice speaks of may be gone by now; a blocking accept would then hold up
    // this thread until the next peer comes.
    pListener->SetNonBlocking(true);
    platform::CSockAddr peer;
    platform::CSocket accepted = pListener->Accept(&peer);
    CPoly args[2];
    if (accepted.IsValid()) {
        // Traced before the socket is moved into the handle table. The script's function then gets
        // true and the new handle, or in the other branch false and the error number.
        NetTrace("OnTrolmAccept from %s\n", platform::AddressToDotted(peer.nAddress).c_str());
        args[0] = CPoly::Bool(1);
        args[1] = CPoly::Int(int32_t(NewSocketHandle(std::move(accepted))));
    } else {
        // Read at once, before another call can replace the last error.
        const uint32_t nError = platform::LastSocketError();
        // Nothing was waiting after all. This is no failure, so the script is not called.
        if (nError == platform::kSockWouldBlock) return;
        NetTrace("OnTrolmAccept err %d\n", int(nError));
        args[0] = CPoly::Bool(0);
        args[1] = CPoly::Int(int32_t(nError));
    }
    // The name is looked up at each event, so a script may define the function after it has
    // started accepting.
    const uint32_t nAtom = Symbols.Find("__SockAccept");
    if (!nAtom || !ScriptPort()->IsSource(kSourceFunction, nAtom, nullptr)) return;
    CPoly result;
    ScriptPort()->CallFunction(nAtom, result, 2, args);
}

const std::string& VhHostName() { return g_strHostName; }

// At most 260 characters are kept. The name is read once here and then served from memory, without
// asking the system at each script call.
void VhReadHostName() { g_strHostName = platform::HostName().substr(0, 260); }

uint32_t VhScriptAcceptSocket() {
    std::lock_guard lock(g_acceptLock);
    return g_nAcceptSocket;
}

void VhEndScriptAccept() {
    std::lock_guard lock(g_acceptLock);
    // If the script has closed the socket already, the lookup gives null and just the number is
    // reset. An open socket loses its notice but is not closed here.
    if (SocketPtr pOld =
            platform::HandleTable().Get<platform::CSocket>(g_nAcceptSocket, kScriptSocketClass))
        platform::ClearSocketNotice(*pOld);
    g_nAcceptSocket = 0;
}

CPoly SfSockCreate(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const int32_t nType = VhInt(pArgs[0]);
    if (nType != 1 && nType != 2) {
        // The script's type number is refused before any system call, so the error is set by hand;
        // SfWSAGetLastError then explains this 0 as it does one from a failed socket call.
        platform::SetLastSocketError(platform::kSockInvalid);
        return CPoly::Int(0);
    }
    platform::CSocket sock(nType == 1 ? platform::ESocketType::Stream
                                      : platform::ESocketType::Datagram);
    if (!sock.IsValid()) return CPoly::Int(0);
    return CPoly::Int(int32_t(NewSocketHandle(std::move(sock))));
}

CPoly SfSockBind(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    // The script chooses the port alone, the address being fixed to any local one. A bad handle
    // ends the test before the arguments are used.
    return Bool(pSock && pSock->Bind(platform::kAnyAddress, PortArg(pArgs[1])));
}

CPoly SfSockClose(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return Bool(false);
    // The number names nothing from now on; a thread still inside a call on the socket keeps
    // the object until it returns.
    platform::HandleTable().Free(uint32_t(pArgs[0].IntValue()));
    // The flag is handed to Close; the result is true however the close went, since the handle is
    // gone either way.
    pSock->Close(VhOptBool(pArgs[1]));
    return Bool(true);
}

CPoly SfSockConnect(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return Bool(false);
    const uint32_t nAddr = uint32_t(VhInt(pArgs[1]));
    const uint16_t nPort = PortArg(pArgs[2]);
    // Traced before the attempt, so the log shows the target even when the connection fails or
    // takes the whole time-out.
    NetTrace("VH_SysConnectSocket: Conn to %s, port %d\n", platform::AddressToDotted(nAddr).c_str(),
             int(nPort));
    return Bool(TimedConnect(*pSock, MakeSockAddr(nAddr, nPort), IntOr(pArgs[3], 5000), false) !=
                0);
}

CPoly SfSockSend(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return Bool(false);
    const std::string strData = DataArg(pArgs[1]);
    // SfSockRecv leaves the socket non-blocking. Without the switch back, a send into a full
    // buffer would fail at once instead of waiting.
    pSock->SetNonBlocking(false);
    // Any count from 0 up is success, so sending an empty text succeeds too. The count itself is
    // not passed on.
    return Bool(pSock->Send(strData.data(), strData.size()) >= 0);
}

CPoly SfSockRecv(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return EmptyText(thread);
    // Nil asks for 1024 bytes, a negative size becomes 0 and a large one is cut to the limit, so
    // the script cannot dictate the size of the allocation.
    const int32_t nSize = std::clamp(IntOr(pArgs[1], 1024), 0, kScriptRecvMax);
    const int32_t nTimeOut = IntOr(pArgs[2], 5000);
    // Kept at 0 or more, because it is the upper bound of the clamp in wait(), which needs it to
    // be no lower than the 0 below.
    const int32_t nDelay = std::max(IntOr(pArgs[3], 100), 0);
    // The time-out is kept by the loop itself, so the receive must return at once when there is no
    // data.
    pSock->SetNonBlocking(true);
    std::string strBuf(size_t(nSize), '\0');
    const uint32_t nStart = platform::TickCount();
    // The subtraction is unsigned and so survives a wrap of the counter: from 0xFFFFFFF0 to 0x10
    // gives 32. It is widened afterwards to be compared with the signed time-out.
    auto elapsed = [nStart] { return int64_t(platform::TickCount() - nStart); };
    // Each wait lasts at most one delay and ends as soon as data arrives.
    auto wait = [&](int64_t nMax) {
        const int nWait = int(std::clamp<int64_t>(nMax, 0, nDelay));
        return pSock->WaitReadable(nWait);
    };
    int nRead = 0;
    for (;;) {
        if (nDelay > 0) wait(nDelay);  // a failure shows in the receive
        nRead = pSock->Receive(strBuf.data(), strBuf.size());
        // Zero ends the loop too: when the peer has closed the connection the script gets an empty
        // text, not an exception.
        if (nRead >= 0) break;
        const uint32_t nError = platform::LastSocketError();
        // Any error but "no data yet" is final. The loop relies on RaiseScriptException not
        // returning; the same holds for the two raises below.
        if (nError != platform::kSockWouldBlock) {
            NetTrace("VH_SysRecvSocket failed with %d (2)\n", int(nError));
            RaiseScriptException(kVhSource, kRecvFailedLine);
        }
        if (elapsed() > nTimeOut) {
            NetTrace("VH_SysRecvSocket timed out!\n");
            RaiseScriptException(kVhSource, kRecvTimedOutLine);
        }
        for (;;) {
            // Waits in slices until data, a failure or the end of the time. With a time-out of 250
            // and a delay of 100, the first wait above takes 100, then come slices of 100 and 50,
            // and then the time is up. When data arrives the outer loop tries the receive again.
            const int nReady = wait(int64_t(nTimeOut) - elapsed());
            if (nReady == 1) break;
            if (nReady < 0 || elapsed() >= nTimeOut) {
                // A wait that merely ran out sets no socket error, so a marker takes its place in
                // the log; the script sees the same exception line for both cases.
                const uint32_t nWaitError =
                    nReady < 0 ? platform::LastSocketError() : platform::kSockTimedOutMarker;
                NetTrace("VH_SysRecvSocket failed with %d (1) (%d msec over)\n", int(nWaitError),
                         int(nTimeOut));
                RaiseScriptException(kVhSource, kRecvWaitFailedLine);
            }
        }
    }
    // Cuts the buffer to what arrived, so the zeros it was filled with do not reach the script.
    // Zero bytes within the data stay, as the text is made by length.
    strBuf.resize(size_t(std::max(nRead, 0)));
    return Text(thread, strBuf);
}

CPoly SfSockSendTo(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return Bool(false);
    const std::string strData = DataArg(pArgs[3]);
    return Bool(pSock->SendTo(strData.data(), strData.size(), uint32_t(VhInt(pArgs[1])),
                              PortArg(pArgs[2])) >= 0);
}

CPoly SfSockRecvFrom(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return EmptyText(thread);
    const int32_t nSize = std::clamp(IntOr(pArgs[3], 1024), 0, kScriptRecvMax);
    std::string strBuf(size_t(nSize), '\0');
    // The sender's address is received into it: nAddr and nPort do not filter.
    platform::CSockAddr from = MakeSockAddr(uint32_t(VhInt(pArgs[1])), PortArg(pArgs[2]));
    // A failure or a time-out comes back as a negative count and ends as an empty text; unlike
    // SfSockRecv, this function raises nothing itself.
    const int nRead =
        TimedReceiveFrom(*pSock, strBuf.data(), strBuf.size(), &from, IntOr(pArgs[4], 5000));
    strBuf.resize(size_t(std::max(nRead, 0)));
    return Text(thread, strBuf);
}

CPoly SfSockListen(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    return Bool(pSock && pSock->Listen(VhInt(pArgs[1])));
}

CPoly SfSockAccept(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    if (!pSock) return CPoly::Int(0);
    // The callback below captures this number and not the shared pointer, so a pending notice does
    // not keep a closed socket alive.
    const uint32_t nHandle = uint32_t(pArgs[0].IntValue());
    // Held until the new notice is set, so two scripts cannot switch the accepting socket at the
    // same time. OnScriptAccept does not take this lock itself.
    std::lock_guard lock(g_acceptLock);
    // One script accept socket: the one before it gets no more notices.
    if (g_nAcceptSocket != nHandle)
        if (SocketPtr pOld =
                platform::HandleTable().Get<platform::CSocket>(g_nAcceptSocket, kScriptSocketClass))
            platform::ClearSocketNotice(*pOld);
    g_nAcceptSocket = nHandle;
    if (!platform::SetSocketNotice(*pSock, kMsgScriptAccept,
                                   [nHandle] { OnScriptAccept(nHandle); })) {
        NetTrace("VH_SysAcceptSocket failed (%d)\n", int(platform::LastSocketError()));
        return CPoly::Int(0);
    }
    // The call does not wait for a peer: 1 means that the notice is set, and each connection is
    // reported later through OnScriptAccept.
    return CPoly::Int(1);
}

CPoly SfSockGetAddr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    platform::CSockAddr addr;
    // The 32 bits are passed on unchanged, so some addresses look negative to a script. The
    // functions that take an address cast it back and lose nothing. 0 stands for a bad handle or a
    // failed query.
    return CPoly::Int(pSock && pSock->LocalAddress(addr) ? int32_t(addr.nAddress) : 0);
}

CPoly SfSockGetPeerAddr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    platform::CSockAddr addr;
    return CPoly::Int(pSock && pSock->PeerAddress(addr) ? int32_t(addr.nAddress) : 0);
}

CPoly SfSockGetPort(RuntimeThread&, CPoly* pArgs, uint32_t) {
    SocketPtr pSock = SocketArg(pArgs[0]);
    platform::CSockAddr addr;
    return CPoly::Int(pSock && pSock->LocalAddress(addr) ? int32_t(addr.nPort) : 0);
}

CPoly SfWSAGetLastError(RuntimeThread&, CPoly*, uint32_t) {
    // Meaningful right after a failed call, since a later socket call may replace the value.
    return CPoly::Int(int32_t(platform::LastSocketError()));
}

CPoly SfInetNtoa(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    return Text(thread, platform::AddressToDotted(uint32_t(VhInt(pArgs[0]))));
}

CPoly SfInetAddr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::optional<std::string> text = VhText(pArgs[0]);
    if (!text) return CPoly::Int(0);
    return CPoly::Int(int32_t(platform::DottedToAddress(*text)));
}

CPoly SfAddrPortAsString(RuntimeThread& thread, CPoly* pArgs, uint32_t) {
    const uint32_t nAddr = uint32_t(VhInt(pArgs[0]));
    const uint32_t nPort = uint32_t(VhInt(pArgs[1]));
    // The address's bytes as they lie in memory (the dotted order), then the port's low byte
    // and its high byte.
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&nAddr);
    char text[64];
    std::snprintf(text, sizeof text, "%i,%i,%i,%i,%i,%i", a[0], a[1], a[2], a[3], int(nPort & 0xFF),
                  int((nPort >> 8) & 0xFF));
    return Text(thread, text);
}

CPoly SfGetHost(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const std::string strName = VhText(pArgs[0]).value_or("");
    const uint32_t nAddr =
        ResolveHostName(strName, uint32_t(IntOr(pArgs[1], 5000)), VhOptBool(pArgs[2]));
    // NoAddress is turned into 0, the failure value that scripts know from the other address
    // functions.
    return CPoly::Int(nAddr == NoAddress ? 0 : int32_t(nAddr));
}

CPoly SfGetHostName(RuntimeThread& thread, CPoly*, uint32_t) { return Text(thread, VhHostName()); }

CPoly SfGetTessarandAddr(RuntimeThread&, CPoly*, uint32_t) {
    return CPoly::Int(int32_t(OwnAddress()));
}

CPoly SfSetTessarandAddr(RuntimeThread&, CPoly* pArgs, uint32_t) {
    const uint32_t nAddr = uint32_t(VhInt(pArgs[0]));
    // Zero is what SfGetHost returns for a name it could not resolve, so a script may pass that
    // result straight on without wiping the own address.
    if (nAddr == 0) return Bool(false);
    SetOwnAddress(nAddr);
    return Bool(true);
}
