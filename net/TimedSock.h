#pragma once

// Blocking behaviour over non-blocking sockets: receive exactly n bytes, send a buffer, connect
// or accept within a time-out. Between tries each operation waits for the socket's readiness,
// bounded by the program-wide poll delays, so data that arrives ends the wait at once. The
// receive and send delays adapt by "DelayDelta" between their bounds: they grow while the socket
// would block and shrink while data flows. On the main thread the operations keep the windows
// alive through the shell and end with 0 on the user's Esc. Traces go to the network log.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/files/File.h"
#include "platform/net/Socket.h"

// The poll delays ("Communication" settings, read by ReadSocketDelays). Shared by every thread
// and socket without a lock: concurrent adaptations may lose a step, which only changes a wait.
struct CSocketDelays {
    std::atomic<int32_t> nConnect{100};
    std::atomic<int32_t> nRcv{100};
    std::atomic<int32_t> nMinRcv{10};
    std::atomic<int32_t> nMaxRcv{1000};
    std::atomic<int32_t> nSnd{100};
    std::atomic<int32_t> nMinSnd{10};
    std::atomic<int32_t> nMaxSnd{1000};
    std::atomic<int32_t> nDelta{0};
    std::atomic<int32_t> nZeroTolerance{0};
};
CSocketDelays& SocketDelays();

// The shared send buffer's capacity; it is allocated with one byte more.
inline constexpr size_t kSharedMGCapacity = 4000;

// Reads the delays and allocates SharedMGBuffer (start-up, main thread); 1.
int ReadSocketDelays();
// Frees SharedMGBuffer (exit); 1.
int FreeMGBuffer();
// The main thread's send buffer (kSharedMGCapacity bytes usable); null before ReadSocketDelays,
// after FreeMGBuffer and on any other thread, which builds in a buffer of its own.
uint8_t* SharedMGBuffer();
// 0 the connect delay, 1 the receive delay, 2 the send delay; -1 for any other selector.
int32_t GetSocketDelay(int32_t nSelector);

// 1 when all nCount bytes arrived within nTimeOut ms, else 0. On the main thread Esc ends it
// with 0 and, with bPump, one waiting window message is handled on each poll.
int TimedReceive(platform::CSocket& sock, void* pBuf, size_t nCount, int nTimeOut, bool bPump);
// The same for worker threads: no keys, no messages.
int TimedReceiveThd(platform::CSocket& sock, void* pBuf, size_t nCount, int nTimeOut);
// Writes what arrives to the file in chunks of up to 4000 bytes until the peer closes the
// connection (1); an error, a failed write or the time-out gives 0.
int TimedReceiveFile(platform::CSocket& sock, platform::File& file, int nTimeOut);
// 1 when the whole buffer was taken within nTimeOut ms; else 0 with the socket error in
// *pError (10060 when the time ran out first). Esc ends it on the main thread.
int TimedSend(platform::CSocket& sock, const void* pBuf, size_t nLength, int nTimeOut,
              uint32_t* pError);
// A datagram to the address; as TimedSend, without keys and without adapting the send delay.
int TimedSendTo(platform::CSocket& sock, const void* pBuf, size_t nLength,
                const platform::CSockAddr& to, int nTimeOut, uint32_t* pError);
// A datagram: its byte count, -1 on failure or time-out, 0 when Esc ended it on the main thread.
int TimedReceiveFrom(platform::CSocket& sock, void* pBuf, size_t nSize, platform::CSockAddr* pFrom,
                     int nTimeOut);
// 1 connected, else 0. On the main thread Esc ends it; with bPump and the entry-wait window up
// the window messages are handled while it waits.
int TimedConnect(platform::CSocket& sock, const platform::CSockAddr& to, int nTimeOut, bool bPump);
int TimedConnectThd(platform::CSocket& sock, const platform::CSockAddr& to, int nTimeOut);
// An accepted connection, or an invalid socket on an error or the time-out.
platform::CSocket TimedAccept(platform::CSocket& listener, platform::CSockAddr* pPeer,
                              int nTimeOut);
