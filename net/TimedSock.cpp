/*
 * Gives socket operations a time limit: each sets its socket non-blocking, tries the operation
 * and, when it would block, waits for readiness until the time since its start is used up.
 * PollReadable does the waiting for Receive and TimedReceiveFile, and Connect has its own loop;
 * the exported functions choose by thread whether Esc and window messages are looked at meanwhile.
 * The delays in g_delays are shared by all threads and adapt to how often a socket blocks.
 * ReadSocketDelays loads them and creates the shared buffer on the main thread, and FreeMGBuffer
 * releases that buffer.
 */
#include "net/TimedSock.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/errors/LogFile.h"
#include "base/ports/ShellPort.h"
#include "base/ports/ToolkitPort.h"
#include "base/settings/Registry.h"
#include "net/CIStore.h"
#include "net/NetPort.h"
#include "platform/threads/Thread.h"

namespace {

constexpr int32_t kKeyEscape = 0x1B;
// Polls between two paint messages handled while an operation waits without pumping.
constexpr unsigned kPaintEvery = 1000;
// A main-thread wait for readiness is cut into slices this long, so that the user's Esc and the
// window messages are looked at while it lasts; other threads wait for the whole rest.
constexpr int kMainSliceMs = 10;
constexpr size_t kFileChunk = 4000;

// Atomics read and written one by one in relaxed order, as no other data depends on them. Two
// threads changing a delay at once may count as one step, still within its bounds.
CSocketDelays g_delays;
// Exists from ReadSocketDelays to FreeMGBuffer; SharedMGBuffer gives it to the main thread alone.
std::unique_ptr<uint8_t[]> g_pSharedBuf;

template <typename... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// atoi turns a text that does not start with a number into 0, so such a setting means no delay.
int32_t ReadDelay(const char* pszName, const char* pszDefault) {
    return int32_t(std::atoi(RegGetString("Communication", pszName, pszDefault).c_str()));
}

// Milliseconds since a start, for the time-outs.
class CStopwatch {
public:
    // Measured on the steady clock, so setting the system time neither shortens nor stretches a
    // time-out.
    int Elapsed() const {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - m_start)
                       .count());
    }
    // Stops at 0, since the result is used as a wait: with a time-out of 5000, 3800 are left after
    // 1200 ms and 0 after 5200.
    int Left(int nTimeOut) const { return std::max(0, nTimeOut - Elapsed()); }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The user's abort on the main thread: a waiting Esc press (taken out) or, while another key
// waits, Esc held down. Without a shell there is no queue to look at.
bool EscAbort() {
    switch (ShellPort()->TakePendingEsc()) {
        case EPendingKey::Esc:
            return true;
        case EPendingKey::Other:
            // The high bit of the key state means that the key is down.
            return (ToolkitPort()->KeyState(kKeyEscape) & 0x8000) != 0;
        case EPendingKey::None:
            break;
    }
    return false;
}

// Looks at the key state without taking anything from the queue; Connect uses it while it pumps
// the messages itself.
bool EscHeld() { return (ToolkitPort()->KeyState(kKeyEscape) & 0x8000) != 0; }

// Raising stops at the bound, lowering too, so a delay never leaves its range.
void Raise(std::atomic<int32_t>& delay, int32_t nMax) {
    const int32_t nDelta = g_delays.nDelta.load(std::memory_order_relaxed);
    const int32_t n = delay.load(std::memory_order_relaxed);
    if (nDelta > 0 && n < nMax) delay.store(std::min(n + nDelta, nMax), std::memory_order_relaxed);
}

// The counterpart of Raise: with a delta of 50 and a bound of 10, 30 becomes 10.
void Lower(std::atomic<int32_t>& delay, int32_t nMin) {
    const int32_t nDelta = g_delays.nDelta.load(std::memory_order_relaxed);
    const int32_t n = delay.load(std::memory_order_relaxed);
    if (nDelta > 0 && n > nMin) delay.store(std::max(n - nDelta, nMin), std::memory_order_relaxed);
}

int32_t Load(const std::atomic<int32_t>& value) { return value.load(std::memory_order_relaxed); }

// PollReadable treats File like Thread: one wait for the rest of the time, with no Esc and no
// messages.
enum class EWaitMode { Main, Thread, File };

// What sets one caller of Receive apart from another: the name in its traces, how it waits and
// whether messages are pumped meanwhile.
struct CReceive {
    const char* pszName;
    EWaitMode mode;
    bool bPump;
};

// What a poll for readability found.
enum class EPoll { Readable, Failed, Aborted };

// Waits until the socket is readable, the time runs out or the user aborts. The main thread
// waits in slices and looks at the messages between them; a worker waits for the rest of the
// time, which readiness ends as early as any poll would see it.
EPoll PollReadable(platform::CSocket& sock, const CReceive& how, const CStopwatch& clock,
                   int nTimeOut, uint32_t& nError) {
    for (unsigned nPolls = 1;; ++nPolls) {
        // The clock belongs to the caller and started with the whole operation, so repeated polls
        // share one time-out and do not each get a new one.
        const int nLeft = clock.Left(nTimeOut);
        const int nReady =
            sock.WaitReadable(how.mode == EWaitMode::Main ? std::min(nLeft, kMainSliceMs) : nLeft);
        if (nReady > 0) return EPoll::Readable;
        if (nReady < 0) {
            nError = platform::LastSocketError();
            return EPoll::Failed;
        }
        // Tested after the wait, so even a used-up time-out gets one look at the socket with a
        // wait of 0.
        if (clock.Elapsed() > nTimeOut) {
            nError = platform::kSockTimedOutMarker;
            return EPoll::Failed;
        }
        // A worker is done with this round; the main thread goes on to its messages and to Esc.
        if (how.mode != EWaitMode::Main) continue;
        if (how.bPump) ShellPort()->PumpOneMessage(false);
        // With slices of 10 ms, the 1000th poll comes after about ten seconds of waiting.
        if (nPolls % kPaintEvery == 0) ShellPort()->PumpOneMessage(true);
        if (EscAbort()) return EPoll::Aborted;
    }
}

// Returns 1 once all nCount bytes are in the buffer, and 0 on a time-out, an error, a close or an
// abort, when part of the data may already be there. A count of 0 succeeds at once.
int Receive(platform::CSocket& sock, uint8_t* pBuf, size_t nCount, int nTimeOut,
            const CReceive& how) {
    const bool bMain = how.mode == EWaitMode::Main;
    sock.SetNonBlocking(true);
    const CStopwatch clock;
    int nZeros = 0;
    size_t nGot = 0;
    while (nGot < nCount) {
        // The delay lets data gather before the next read, but readiness ends it early, so it
        // costs time only on a quiet connection.
        if (const int32_t nDelay = Load(g_delays.nRcv); nDelay > 0) sock.WaitReadable(nDelay);
        if (bMain && EscAbort()) return 0;
        const int nRead = sock.Receive(pBuf + nGot, nCount - nGot);
        if (nRead < 0) {
            const uint32_t nError = platform::LastSocketError();
            if (nError != platform::kSockWouldBlock) {
                NetTrace("%s failed with %d (2)\n", how.pszName, int(nError));
                return 0;
            }
            // An empty socket after the delay means that the delay was too short, so the next one
            // may be longer.
            Raise(g_delays.nRcv, Load(g_delays.nMaxRcv));
            if (clock.Elapsed() > nTimeOut) {
                NetTrace("%s timed out!\n", how.pszName);
                return 0;
            }
            uint32_t nPollError = 0;
            // Each case leaves the switch by return or by a continue that belongs to the while
            // loop, so a negative nRead does not reach the code below.
            switch (PollReadable(sock, how, clock, nTimeOut, nPollError)) {
                case EPoll::Readable:
                    continue;
                case EPoll::Aborted:
                    return 0;
                case EPoll::Failed:
                    NetTrace("%s failed with %d (1) (%d msec over)\n", how.pszName, int(nPollError),
                             nTimeOut);
                    return 0;
            }
        }
        if (nRead == 0) {
            // A read of zero bytes is the peer's orderly close. With a tolerance of 0 the first
            // one ends the receive, with 2 the third in a row; data in between starts the count
            // again.
            if (++nZeros > Load(g_delays.nZeroTolerance)) {
                NetTrace("%s: sock closed!\n", how.pszName);
                return 0;
            }
            continue;
        }
        // Data arrived, so the delay may shrink again, once for each successful read.
        Lower(g_delays.nRcv, Load(g_delays.nMinRcv));
        nZeros = 0;
        nGot += size_t(nRead);
    }
    return 1;
}

// The send delay's wait, before a send that would block is tried again. A socket that takes
// data at once needs no wait (the wait would end at once), so a send is tried first.
void WaitSendDelay(platform::CSocket& sock, const CStopwatch& clock, int nTimeOut) {
    // Cut to the time left but at least 1 ms: a delay of 100 with 30 ms left waits 30, with
    // nothing left 1. A delay of 0 does not wait at all.
    if (const int32_t nDelay = Load(g_delays.nSnd); nDelay > 0)
        sock.WaitWritable(std::min(nDelay, std::max(1, clock.Left(nTimeOut))));
}

// The error is passed in because the callers read it before tracing, which might change the last
// socket error. Callers that do not want it pass a null pError.
void SendFailed(const char* pszName, uint32_t nError, uint32_t* pError) {
    NetTrace("%s: error %d\n", pszName, int(nError));
    if (pError) *pError = nError;
}

std::string Dotted(const platform::CSockAddr& to) { return platform::AddressToDotted(to.nAddress); }

// The trace formats and the waiting style of one connect variant. pszFailed1 is also handed the
// elapsed milliseconds, for which the text of TimedConnectThd has no place.
struct CConnect {
    const char* pszFailed1;
    const char* pszFailed2;
    const char* pszDone;
    bool bMain;
    bool bPump;
};

int Connect(platform::CSocket& sock, const platform::CSockAddr& to, int nTimeOut,
            const CConnect& how) {
    const std::string strTo = Dotted(to);
    const int nPort = to.nPort;
    const CStopwatch clock;
    // Pumping needs the main thread, the caller's wish and an existing entry wait; otherwise the
    // main thread polls for Esc and paints now and then.
    const bool bPumping = how.bMain && how.bPump && ShellPort()->EntryWaitExists();
    sock.SetNonBlocking(true);
    // Shared by an immediate and a delayed success. The wait gives the new connection up to
    // nConnect ms to become writable and ends as soon as it is.
    const auto Done = [&] {
        sock.WaitWritable(std::max(0, Load(g_delays.nConnect)));
        NetTrace(how.pszDone, strTo.c_str(), nPort);
        return 1;
    };
    if (sock.Connect(to.nAddress, to.nPort)) return Done();
    // "Would block" is the normal answer of a non-blocking connect that has started; any other
    // error is final.
    if (const uint32_t nError = platform::LastSocketError(); nError != platform::kSockWouldBlock) {
        NetTrace(how.pszFailed2, int(nError), strTo.c_str(), nPort);
        return 0;
    }
    for (unsigned nPolls = 1;; ++nPolls) {
        int nWait = 0;
        // Without pumping, the connect delay is the length of a slice: with 100 and a time-out of
        // 250 the waits are about 100, 100 and 50 ms.
        if (!bPumping) nWait = std::max(0, Load(g_delays.nConnect));
        if (bPumping) {
            // Here a false result of the pump ends the connect just as Esc does, and neither is
            // traced.
            if (EscHeld() || !ShellPort()->PumpOneMessage(false)) return 0;
            nWait = kMainSliceMs;
        } else if (how.bMain && EscAbort()) {
            return 0;
        }
        if (!bPumping && how.bMain && nPolls % kPaintEvery == 0) ShellPort()->PumpOneMessage(true);
        // A pending connect shows its success by the socket becoming writable.
        const int nReady = sock.WaitWritable(std::min(nWait, clock.Left(nTimeOut)));
        if (nReady > 0) return Done();
        if (nReady < 0 || clock.Elapsed() > nTimeOut) {
            const uint32_t nError =
                nReady < 0 ? platform::LastSocketError() : platform::kSockTimedOutMarker;
            NetTrace(how.pszFailed1, int(nError), strTo.c_str(), nPort, clock.Elapsed());
            return 0;
        }
    }
}

}  // namespace

CSocketDelays& SocketDelays() { return g_delays; }

uint8_t* SharedMGBuffer() { return platform::IsMainThread() ? g_pSharedBuf.get() : nullptr; }

// Gives the delays as they stand now, after any raising and lowering, not as they were read; -1
// for an unknown selector.
int32_t GetSocketDelay(int32_t nSelector) {
    switch (nSelector) {
        case 0:
            return Load(g_delays.nConnect);
        case 1:
            return Load(g_delays.nRcv);
        case 2:
            return Load(g_delays.nSnd);
        default:
            return -1;
    }
}

// On a worker thread bPump has no effect, as PollReadable pumps in Main mode alone.
int TimedReceive(platform::CSocket& sock, void* pBuf, size_t nCount, int nTimeOut, bool bPump) {
    const CReceive how{"TimedReceive",
                       platform::IsMainThread() ? EWaitMode::Main : EWaitMode::Thread, bPump};
    return Receive(sock, static_cast<uint8_t*>(pBuf), nCount, nTimeOut, how);
}

// Waits in Thread mode whatever thread calls it, so neither Esc nor window messages are looked at.
int TimedReceiveThd(platform::CSocket& sock, void* pBuf, size_t nCount, int nTimeOut) {
    const CReceive how{"TimedReceiveThd", EWaitMode::Thread, false};
    return Receive(sock, static_cast<uint8_t*>(pBuf), nCount, nTimeOut, how);
}

// The peer's orderly close ends the document: it is the one way a document's end is told, so
// it counts as success whatever "ZeroTolerance" says.
int TimedReceiveFile(platform::CSocket& sock, platform::File& file, int nTimeOut) {
    sock.SetNonBlocking(true);
    const CStopwatch clock;
    const CReceive how{"TimedReceive", EWaitMode::File, false};
    std::vector<uint8_t> chunk(kFileChunk);
    for (;;) {
        const int nRead = sock.Receive(chunk.data(), chunk.size());
        if (nRead == 0) {
            NetTrace("TimedReceiveFile: sock closed!\n");
            return 1;
        }
        // Waiting data is written without a look at the clock; the time-out counts from the start
        // and is tested when the socket runs empty. With 5000 ms, a stream that still delivers
        // after 6000 goes on until its first gap.
        if (nRead > 0) {
            try {
                file.Write(chunk.data(), size_t(nRead));
            } catch (const platform::FileException& e) {
                NetTrace("TimedReceiveFile failed with %d (2)\n", int(e.OsError()));
                return 0;
            }
            continue;
        }
        const uint32_t nError = platform::LastSocketError();
        if (nError != platform::kSockWouldBlock) {
            NetTrace("TimedReceiveFile failed with %d (2)\n", int(nError));
            return 0;
        }
        if (clock.Elapsed() > nTimeOut) {
            NetTrace("TimedReceiveFile timed out!\n");
            return 0;
        }
        uint32_t nPollError = 0;
        if (PollReadable(sock, how, clock, nTimeOut, nPollError) != EPoll::Readable) {
            NetTrace("TimedReceive failed with %d (1) (%d msec over)\n", int(nPollError), nTimeOut);
            return 0;
        }
    }
}

// A time-out before the whole buffer was taken is a failure (10060): callers take 1 for sent.
int TimedSend(platform::CSocket& sock, const void* pBuf, size_t nLength, int nTimeOut,
              uint32_t* pError) {
    const bool bMain = platform::IsMainThread();
    sock.SetNonBlocking(true);
    const CStopwatch clock;
    const auto* pBytes = static_cast<const uint8_t*>(pBuf);
    size_t nSent = 0;
    while (nSent < nLength) {
        // Esc returns 0 without setting pError, so the caller still sees the value it put there.
        if (bMain && EscAbort()) return 0;
        int nDone = sock.Send(pBytes + nSent, nLength - nSent);
        // Waits once and tries again at once. Only if that second try is blocked too does the
        // delay rise below.
        if (nDone < 0 && platform::LastSocketError() == platform::kSockWouldBlock) {
            WaitSendDelay(sock, clock, nTimeOut);
            nDone = sock.Send(pBytes + nSent, nLength - nSent);
        }
        if (nDone < 0) {
            const uint32_t nError = platform::LastSocketError();
            if (nError != platform::kSockWouldBlock) {
                SendFailed("TimedSend", nError, pError);
                return 0;
            }
            Raise(g_delays.nSnd, Load(g_delays.nMaxSnd));
        } else {
            // A send may take part of the buffer: after 100 of 332 bytes the next one starts at
            // byte 100.
            nSent += size_t(nDone);
        }
        // The clock matters only while bytes remain, so a buffer whose last byte goes out late
        // still counts as sent.
        if (nSent < nLength && clock.Elapsed() >= nTimeOut) {
            SendFailed("TimedSend", platform::kSockTimedOut, pError);
            return 0;
        }
    }
    // Lowered once for the whole buffer, while Receive lowers its delay with each read.
    Lower(g_delays.nSnd, Load(g_delays.nMinSnd));
    return 1;
}

int TimedSendTo(platform::CSocket& sock, const void* pBuf, size_t nLength,
                const platform::CSockAddr& to, int nTimeOut, uint32_t* pError) {
    sock.SetNonBlocking(true);
    const CStopwatch clock;
    for (;;) {
        int nDone = sock.SendTo(pBuf, nLength, to.nAddress, to.nPort);
        if (nDone < 0 && platform::LastSocketError() == platform::kSockWouldBlock) {
            WaitSendDelay(sock, clock, nTimeOut);
            nDone = sock.SendTo(pBuf, nLength, to.nAddress, to.nPort);
        }
        // A datagram goes out whole or not at all, so there is no remainder to send as in
        // TimedSend.
        if (nDone >= 0) return 1;
        const uint32_t nError = platform::LastSocketError();
        if (nError != platform::kSockWouldBlock) {
            SendFailed("TimedSendTo", nError, pError);
            return 0;
        }
        if (clock.Elapsed() >= nTimeOut) {
            SendFailed("TimedSendTo", platform::kSockTimedOut, pError);
            return 0;
        }
    }
}

// Returns the size of one datagram, or -1 on an error or a time-out. A 0 stands for an empty
// datagram as well as for the user's Esc.
int TimedReceiveFrom(platform::CSocket& sock, void* pBuf, size_t nSize, platform::CSockAddr* pFrom,
                     int nTimeOut) {
    const bool bMain = platform::IsMainThread();
    sock.SetNonBlocking(true);
    const CStopwatch clock;
    for (unsigned nPolls = 1;; ++nPolls) {
        const int nRead = sock.ReceiveFrom(pBuf, nSize, pFrom);
        if (nRead >= 0) return nRead;
        if (platform::LastSocketError() != platform::kSockWouldBlock) return -1;
        if (clock.Elapsed() > nTimeOut) return -1;
        if (bMain) {
            if (EscAbort()) return 0;
            if (nPolls % kPaintEvery == 0) ShellPort()->PumpOneMessage(true);
        }
        const int nLeft = clock.Left(nTimeOut);
        // Only a failed wait matters here; after readiness or an expired slice the receive above
        // is tried again, and it decides.
        if (sock.WaitReadable(bMain ? std::min(nLeft, kMainSliceMs) : nLeft) < 0) return -1;
    }
}

int TimedConnect(platform::CSocket& sock, const platform::CSockAddr& to, int nTimeOut, bool bPump) {
    const CConnect how{"TimedConnect/1: error %d (%s:%d) %d\n",
                       "TimedConnect/2: error %d (%s:%d)\n", "Conn successful (%s:%d)",
                       platform::IsMainThread(), bPump};
    return Connect(sock, to, nTimeOut, how);
}

// Fixed to the worker's way of waiting: no Esc, no messages, whatever thread calls it.
int TimedConnectThd(platform::CSocket& sock, const platform::CSockAddr& to, int nTimeOut) {
    const CConnect how{"TimedConnectThd/1: error %d (%s:%d)\n",
                       "TimedConnectThd/2: error %d (%s:%d)\n", "ConnThd successful (%s:%d)", false,
                       false};
    return Connect(sock, to, nTimeOut, how);
}

platform::CSocket TimedAccept(platform::CSocket& listener, platform::CSockAddr* pPeer,
                              int nTimeOut) {
    // The listener stays non-blocking after the return.
    listener.SetNonBlocking(true);
    const CStopwatch clock;
    for (;;) {
        platform::CSocket accepted = listener.Accept(pPeer);
        if (accepted.IsValid()) return accepted;
        const uint32_t nError = platform::LastSocketError();
        if (nError != platform::kSockWouldBlock) {
            NetTrace("TimedAccept: error %d\n", int(nError));
            return {};
        }
        // A time-out gives an invalid socket without a trace, while the errors are traced.
        if (clock.Elapsed() > nTimeOut) return {};
        if (listener.WaitReadable(clock.Left(nTimeOut)) < 0) {
            NetTrace("TimedAccept: error %d\n", int(platform::LastSocketError()));
            return {};
        }
    }
}

// Must run before SharedMGBuffer can give out a buffer. With the defaults the delays stay at 100,
// because a delta of 0 switches Raise and Lower off.
int ReadSocketDelays() {
    assert(platform::IsMainThread());
    g_delays.nConnect = ReadDelay("ConnectDelay", "100");
    g_delays.nRcv = ReadDelay("RcvDelay", "100");
    g_delays.nMinRcv = ReadDelay("MinRcvDelay", "10");
    g_delays.nMaxRcv = ReadDelay("MaxRcvDelay", "1000");
    g_delays.nSnd = ReadDelay("SndDelay", "100");
    g_delays.nMinSnd = ReadDelay("MinSndDelay", "10");
    g_delays.nMaxSnd = ReadDelay("MaxSndDelay", "1000");
    g_delays.nDelta = ReadDelay("DelayDelta", "0");
    g_delays.nZeroTolerance = ReadDelay("ZeroTolerance", "0");
    // One byte longer than the capacity and zeroed by make_unique. A second call would free the
    // old buffer, and pointers to it would be left dangling.
    g_pSharedBuf = std::make_unique<uint8_t[]>(kSharedMGCapacity + 1);
    // The peer link's members of the port answer from here on.
    NetPortJoin(ENetPortShare::PeerLink);
    return 1;
}

// Undoes ReadSocketDelays in reverse: the port's peer link is left before the buffer goes.
// Afterwards SharedMGBuffer returns null on the main thread too.
int FreeMGBuffer() {
    NetPortLeave(ENetPortShare::PeerLink);
    FreeAllCI();
    g_pSharedBuf.reset();
    return 1;
}
