#pragma once

// Real sockets on the loopback network for tests and benchmarks. The host listens on 127.0.0.2
// and the visitor connects from 127.0.0.3, so that the two ends have different addresses and
// neither is 127.0.0.1, which a peer may not give as its own. Every wait is bounded.
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/net/Socket.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"

namespace platformtest {

inline const uint32_t kHostLoopback = platform::MakeAddress(127, 0, 0, 2);
inline const uint32_t kVisitorLoopback = platform::MakeAddress(127, 0, 0, 3);
// What a wait of a test may take at most.
inline constexpr int kPeerWaitMs = 5000;

// Runs the main queue (socket notices, what other threads hand to it) until the condition holds;
// false when it did not within the peers' wait.
template <class F>
bool PumpUntil(F&& fnDone) {
    const uint64_t nStart = platform::TickCount64();
    while (!fnDone()) {
        if (platform::TickCount64() - nStart > uint64_t(kPeerWaitMs)) return false;
        platform::MainQueue().RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A port of the address that nothing listens on now (bound, looked at and closed again).
uint16_t FreePort(uint32_t nAddress);

// A listener on a free port of its address.
class CLoopbackListener {
public:
    explicit CLoopbackListener(uint32_t nAddress = kHostLoopback, int nBacklog = 16);
    uint32_t Address() const { return m_nAddress; }
    uint16_t Port() const { return m_nPort; }
    platform::CSocket& Socket() { return m_sock; }
    // The next connection, waiting at most nWaitMs; invalid when none came.
    platform::CSocket Accept(int nWaitMs = kPeerWaitMs, platform::CSockAddr* pPeer = nullptr);

private:
    platform::CSocket m_sock;
    uint32_t m_nAddress;
    uint16_t m_nPort = 0;
};

// A blocking stream connection to the address and port, from nFrom (any port).
platform::CSocket ConnectFrom(uint32_t nFrom, uint32_t nAddress, uint16_t nPort);

// Two connected stream sockets: the host's end (accepted on 127.0.0.2) and the visitor's
// (connected from 127.0.0.3), both blocking with TCP_NODELAY. Invalid ends when the loopback
// network refused.
struct CSocketPair {
    platform::CSocket host;
    platform::CSocket visitor;
};
CSocketPair MakeSocketPair();

// Small kernel buffers on the socket (bytes; 0 leaves one as it is), so that a peer that does
// not read makes sends wait at once; false when the host refused.
bool SetSocketBuffers(platform::CSocket& sock, int nSend, int nReceive);

// The host's send and receive called bare on a descriptor, whole buffers, for the benchmarks'
// reference; false on failure or a closed peer.
bool RawSendAll(int fd, const void* pData, size_t nLength);
bool RawReceiveAll(int fd, void* pBuffer, size_t nLength);

// A socket read in full, each wait for data at most nWaitMs; false when the peer closed or a
// wait ran out.
bool ReceiveAll(platform::CSocket& sock, void* pBuffer, size_t nLength, int nWaitMs = kPeerWaitMs);

}  // namespace platformtest
