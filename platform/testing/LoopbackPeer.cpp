/*
 * Builds connected loopback sockets for tests and moves whole buffers through them. A listener
 * binds to port 0 and reads back the port it got, a visitor connects to that port, and the
 * accepted end completes the pair. The transfer functions loop because a stream may take or
 * deliver fewer bytes than asked.
 */
#include "platform/testing/LoopbackPeer.h"

#include <sys/socket.h>

namespace platformtest {

using platform::CSocket;
using platform::CSockAddr;
using platform::ESocketType;

uint16_t FreePort(uint32_t nAddress) {
    CSocket sock(ESocketType::Stream);
    CSockAddr local;
    // 0 stands for failure. Nothing reserves the port once this returns, so another process may
    // take it.
    if (!sock.Bind(nAddress, 0) || !sock.LocalAddress(local)) return 0;
    return local.nPort;
}

CLoopbackListener::CLoopbackListener(uint32_t nAddress, int nBacklog)
    : m_sock(ESocketType::Stream), m_nAddress(nAddress) {
    CSockAddr local;
    // The port is stored only when all three steps succeed, so Port() stays 0 on failure.
    if (m_sock.Bind(nAddress, 0, true) && m_sock.Listen(nBacklog) && m_sock.LocalAddress(local))
        m_nPort = local.nPort;
}

CSocket CLoopbackListener::Accept(int nWaitMs, CSockAddr* pPeer) {
    if (m_sock.WaitReadable(nWaitMs) != 1) return CSocket();
    return m_sock.Accept(pPeer);
}

CSocket ConnectFrom(uint32_t nFrom, uint32_t nAddress, uint16_t nPort) {
    CSocket sock(ESocketType::Stream);
    // Binding first fixes the source address the listener will see; port 0 leaves the port to the
    // kernel.
    if (!sock.Bind(nFrom, 0) || !sock.Connect(nAddress, nPort)) return CSocket();
    return sock;
}

CSocketPair MakeSocketPair() {
    CLoopbackListener listener;
    CSocketPair pair;
    // One thread can do both ends: the kernel completes the connection into the listener's
    // backlog, so connecting does not need Accept to be running.
    pair.visitor = ConnectFrom(kVisitorLoopback, listener.Address(), listener.Port());
    if (!pair.visitor.IsValid()) return pair;
    pair.host = listener.Accept();
    // An empty pair is returned, so the caller never gets a visitor without its host.
    if (!pair.host.IsValid()) return {};
    pair.host.SetNoDelay(true);
    pair.visitor.SetNoDelay(true);
    return pair;
}

bool SetSocketBuffers(CSocket& sock, int nSend, int nReceive) {
    bool bOk = true;
    if (nSend > 0)
        bOk = ::setsockopt(sock.Descriptor(), SOL_SOCKET, SO_SNDBUF, &nSend, sizeof nSend) == 0;
    if (nReceive > 0)
        bOk = ::setsockopt(sock.Descriptor(), SOL_SOCKET, SO_RCVBUF, &nReceive,
                           sizeof nReceive) == 0 && bOk;
    return bOk;
}

bool RawSendAll(int fd, const void* pData, size_t nLength) {
    const auto* p = static_cast<const char*>(pData);
    while (nLength > 0) {
        ssize_t n = ::send(fd, p, nLength, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        nLength -= size_t(n);
    }
    return true;
}

bool RawReceiveAll(int fd, void* pBuffer, size_t nLength) {
    auto* p = static_cast<char*>(pBuffer);
    while (nLength > 0) {
        ssize_t n = ::recv(fd, p, nLength, 0);
        if (n <= 0) return false;
        p += n;
        nLength -= size_t(n);
    }
    return true;
}

bool ReceiveAll(platform::CSocket& sock, void* pBuffer, size_t nLength, int nWaitMs) {
    auto* p = static_cast<uint8_t*>(pBuffer);
    size_t nGot = 0;
    while (nGot < nLength) {
        // The limit holds for each wait, not for the whole: data arriving in three parts may take
        // up to three times nWaitMs. On false the buffer may be partly filled.
        if (sock.WaitReadable(nWaitMs) != 1) return false;
        const int n = sock.Receive(p + nGot, nLength - nGot);
        if (n <= 0) return false;
        nGot += size_t(n);
    }
    return true;
}

}  // namespace platformtest
