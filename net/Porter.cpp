/*
 * Keeps the listening socket and the bookkeeping of its dispatch threads. PorterInit binds the
 * socket and arms the accept notice; the notice runs PorterThd, which starts RunDispatch on a new
 * thread; there DispatchThread lists the peer address, reads the request and passes it to
 * ServePorterRequest. They share the one CPorterState, where peerLock covers the address list and
 * threadsLock the thread list. An ending thread marks its entry done under threadsLock, and
 * PorterThd, DispatchThreadCount and PorterExit join and drop the marked entries.
 */
#include "net/Porter.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "actors/world/Actor.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "base/settings/UserSettings.h"
#include "base/sync/SpinLock.h"
#include "net/OwnAddress.h"
#include "net/TimedSock.h"
#include "platform/net/SocketNotices.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace {

// The shared_ptr keeps the log alive during the write; without a network log the text is dropped.
template <class... Args>
void NetTrace(const char* pszFormat, Args... args) {
    if (std::shared_ptr<CLogFile> pLog = NetLogFile()) pLog->WriteF(pszFormat, args...);
}

// A dispatch thread with its connection. The entry outlives the thread's body: the exit may
// still shut the connection down while the body ends.
struct CDispatch {
    explicit CDispatch(platform::CSocket sock) : m_conn(std::move(sock)) {}
    // Destroying a joinable std::thread terminates the program. The last reference may be dropped
    // by the thread itself, which could not join itself.
    ~CDispatch() {
        // A thread the exit gave up on runs on by itself; it holds its own entry.
        if (m_thread.joinable()) m_thread.detach();
    }
    CPorterConnection m_conn;
    std::thread m_thread;
    // Stays false until RunDispatch has finished with the connection; true tells ReapEnded that
    // the thread may be joined.
    std::atomic<bool> m_bDone{false};
};

struct CPorterState {
    platform::CSocket listener;
    std::atomic<uint16_t> nPort{0};
    std::atomic<uint32_t> dwServer{0};
    std::atomic<bool> bEntryBeep{false};
    std::atomic<int32_t> nEntriesInProgress{0};
    std::recursive_mutex critical;

    // The peer addresses that have a dispatch thread, under the porter's spin lock.
    SpinMutex peerLock;
    std::vector<uint32_t> peers;

    // The dispatch threads; an ending thread signals threadsEnded.
    std::mutex threadsLock;
    std::condition_variable threadsEnded;
    std::vector<std::shared_ptr<CDispatch>> threads;
};

CPorterState& State() {
    static CPorterState state;
    return state;
}

// Every wait on the address list's lock names the porter.
CSourceSite PorterSite(uint32_t nLine) { return CSourceSite{"porter", nLine}; }

// The threads that ended are joined and dropped; the count of those still running. Under
// threadsLock.
size_t ReapEnded(CPorterState& s) {
    std::erase_if(s.threads, [](const std::shared_ptr<CDispatch>& p) {
        if (!p->m_bDone.load()) return false;
        // The join is short: the mark was set under threadsLock, which the caller holds now, so
        // the ending thread has already let go of that lock.
        if (p->m_thread.joinable()) p->m_thread.join();
        return true;
    });
    return s.threads.size();
}

void DispatchThread(CPorterConnection& conn) {
    CPorterState& s = State();
    platform::CSocket& sock = conn.Socket();
    sock.SetNoDelay(true);
    platform::CSockAddr peer;
    if (!sock.PeerAddress(peer)) {
        NetTrace("dispatch_thread: getpeername failed\n");
        conn.Close();
        return;
    }
    const uint32_t dwPeer = peer.nAddress;
    const std::string strPeer = platform::AddressToDotted(dwPeer);
    bool bTwice = false;
    // Search and insertion share one hold of the lock, so two connections from one address cannot
    // both find it missing.
    try {
        CMutexGuard<SpinMutex> guard(s.peerLock, PorterSite(__LINE__));
        bTwice = std::find(s.peers.begin(), s.peers.end(), dwPeer) != s.peers.end();
        if (!bTwice) s.peers.push_back(dwPeer);
    } catch (const std::exception&) {
        conn.Close();
        DebugLogText("C dispatch_thread\n");
        return;
    }
    // This path returns before the removal below, because the listed address belongs to the other
    // thread.
    if (bTwice) {
        DebugLogF("%s trying multicon!\n", strPeer.c_str());
        conn.Close();
        NetTrace("dispatch_thread (%x) for %s ends\n", platform::CurrentThreadId(),
                 strPeer.c_str());
        return;
    }
    // Whatever the serving does, the address leaves the list again.
    try {
        // The receive succeeds only with all 264 bytes, so a short or late request reaches no
        // service. A std::exception from a service ends in the catch here, and the removal below
        // still runs.
        PorterRequest request{};
        if (TimedReceiveThd(sock, request.data(), request.size(), UserSettings().m_nTimeOut))
            ServePorterRequest(conn, dwPeer, request);
        else
            conn.Close();
    } catch (const std::exception&) {
        conn.Close();
        DebugLogF("C dispatch_thread serving %s\n", strPeer.c_str());
    }
    // The result is kept in bLost so that the log is written after the spin lock is released.
    bool bLost = false;
    try {
        CMutexGuard<SpinMutex> guard(s.peerLock, PorterSite(__LINE__));
        auto it = std::find(s.peers.begin(), s.peers.end(), dwPeer);
        bLost = it == s.peers.end();
        if (!bLost) s.peers.erase(it);
    } catch (const std::exception&) {
        DebugLogText("C dispatch_thread 2\n");
    }
    if (bLost) DebugLogF("lost %s in dispatch_thread\n", strPeer.c_str());
}

// An exception leaving a thread's body would terminate the program. A std::exception that
// DispatchThread lets through is caught here, and the entry is still marked done.
void RunDispatch(const std::shared_ptr<CDispatch>& pDispatch) {
    try {
        DispatchThread(pDispatch->m_conn);
    } catch (const std::exception&) {
        pDispatch->m_conn.Close();
        DebugLogText("C dispatch_thread\n");
    }
    CPorterState& s = State();
    // PorterExit tests the marks under this same lock, so the notification cannot slip in between
    // its test and its wait.
    std::lock_guard lock(s.threadsLock);
    pDispatch->m_bDone = true;
    s.threadsEnded.notify_all();
}

}  // namespace

// ---- the connection ----

void CPorterConnection::Close() {
    std::lock_guard lock(m_lock);
    m_sock.Close();
}

platform::CSocket CPorterConnection::Release() {
    std::lock_guard lock(m_lock);
    return std::move(m_sock);
}

// The socket is shut down but left open, since the serving thread may be using it and closes it
// itself.
void CPorterConnection::Shutdown() {
    std::lock_guard lock(m_lock);
    if (m_sock.IsValid()) m_sock.Shutdown(platform::EShutdown::Both);
}

// ---- module state ----

uint16_t PorterPort() { return State().nPort.load(); }
void SetPorterPort(uint16_t nPort) { State().nPort = nPort; }
uint32_t CommunityServerAddress() { return State().dwServer.load(); }
void SetCommunityServerAddress(uint32_t dwAddress) { State().dwServer = dwAddress; }
bool PorterEntryBeep() { return State().bEntryBeep.load(); }
std::atomic<int32_t>& EntriesInProgress() { return State().nEntriesInProgress; }
std::recursive_mutex& PorterCriticalSection() { return State().critical; }

// Counting also cleans up: ended threads are joined and dropped before the size is taken.
size_t DispatchThreadCount() {
    CPorterState& s = State();
    std::lock_guard lock(s.threadsLock);
    return ReapEnded(s);
}

bool PorterServesAddress(uint32_t dwAddress) {
    CPorterState& s = State();
    CMutexGuard<SpinMutex> guard(s.peerLock, PorterSite(__LINE__));
    return std::find(s.peers.begin(), s.peers.end(), dwAddress) != s.peers.end();
}

// ---- start, accept and exit ----

int PorterInit() {
    CPorterState& s = State();
    if (s.nPort.load() == 0)
        s.nPort = uint16_t(std::strtoul(
            RegGetProductString("Communication", "Q7Port", "9793").c_str(), nullptr, 10));
    // The first character decides: "1" and "10" switch the beep on, "0" and an empty text leave it
    // off.
    s.bEntryBeep = RegGetString("Communication", "EntryBeep", "0").starts_with('1');
    platform::CSocket sock(platform::ESocketType::Stream);
    if (!sock.IsValid() || !sock.Bind(BindAddress(), s.nPort.load(), true)) return 0;
    if (!sock.Listen(5))
        NetTrace("Porter: listen failure (%d)!\n", int(platform::LastSocketError()));
    // The notice calls PorterThd, whose accept must not wait when nothing is pending.
    sock.SetNonBlocking(true);
    // The listener has to be in the state before the notice is armed, because PorterThd accepts
    // from there.
    s.listener = std::move(sock);
    if (!platform::SetSocketNotice(s.listener, kMsgPorterAccept, [] { PorterThd(); })) {
        NetTrace("Porter: WSAAsyncSelect failure (%d)\n", int(platform::LastSocketError()));
        return 0;
    }
    return 1;
}

int PorterThd() {
    CPorterState& s = State();
    platform::CSockAddr peer;
    platform::CSocket sock = s.listener.Accept(&peer);
    if (!sock.IsValid()) {
        const uint32_t nError = platform::LastSocketError();
        // A notice that finds nothing pending is no failure.
        if (nError == platform::kSockWouldBlock) return 1;
        NetTrace("PorterThd: accept err %d\n", int(nError));
        return 0;
    }
    const std::string strPeer = platform::AddressToDotted(peer.nAddress);
    NetTrace("Porter: Accepted connection from %s\n", strPeer.c_str());
    if (!ClientOnline()) {
        sock.Close();
        NetTrace("Porter: Reject con: not in community\n");
        return 0;
    }
    // Held from the count to the push_back so that the limit holds: with 63 running this
    // connection becomes the 64th, with 64 running it is closed. A new thread that ends at once
    // waits here too, so it is marked after its entry is listed.
    std::lock_guard lock(s.threadsLock);
    const size_t nRunning = ReapEnded(s);
    if (nRunning >= kMaxDispatchThreads) {
        sock.Close();
        NetTrace("Porter: Reject con from %s: %d dispatch threads run\n", strPeer.c_str(),
                 int(nRunning));
        return 0;
    }
    auto pDispatch = std::make_shared<CDispatch>(std::move(sock));
    try {
        // The lambda's own copy of the pointer keeps the entry alive while the body runs, even
        // after PorterExit clears the list.
        pDispatch->m_thread = std::thread([pDispatch] { RunDispatch(pDispatch); });
    } catch (const std::exception&) {
        pDispatch->m_conn.Close();
        NetTrace("Porter: no dispatch thread for %s\n", strPeer.c_str());
        return 0;
    }
    s.threads.push_back(std::move(pDispatch));
    return 1;
}

int PorterExit() {
    CPorterState& s = State();
    // Closed first, so that an accept notice still in the queue cannot add a thread during the
    // wait.
    s.listener.Close();
    std::unique_lock lock(s.threadsLock);
    for (const std::shared_ptr<CDispatch>& p : s.threads) p->m_conn.Shutdown();
    // A thread may wait for the main thread (a notice, a space's init routine): on the main
    // thread its queue runs while the exit waits.
    const bool bMain = platform::IsMainThread();
    // A negative time-out counts as 0: threads already done are reaped, the others are not waited
    // for.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::max(0, UserSettings().m_nTimeOut));
    auto allEnded = [&s] {
        return std::all_of(s.threads.begin(), s.threads.end(),
                           [](const std::shared_ptr<CDispatch>& p) { return p->m_bDone.load(); });
    };
    while (!allEnded() && std::chrono::steady_clock::now() < deadline) {
        if (bMain) {
            // The lock is released while the queue runs: ending threads need it to mark
            // themselves, and queued work such as PorterThd takes it too, which on a non-recursive
            // mutex would deadlock.
            lock.unlock();
            platform::MainQueue().RunPending();
            lock.lock();
            if (allEnded()) break;
        }
        // On the main thread the wait is short so that the queue soon gets its next turn;
        // elsewhere the notification ends a longer one early.
        s.threadsEnded.wait_for(lock, std::chrono::milliseconds(bMain ? 10 : 100));
    }
    ReapEnded(s);
    if (!s.threads.empty())
        NetTrace("Porter: %d dispatch threads still run at exit\n", int(s.threads.size()));
    s.threads.clear();
    return 1;
}
