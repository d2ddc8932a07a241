/*
 * Runs file transfers on threads of their own and looks after what they share: port, received
 * folder, visited host and follow-up functions. Client requests become jobs that sit in the client
 * list while their thread runs; the server accepts connections and gives each one a thread.
 * XferManInit loads the settings that StartXferServer needs. Shutting down goes in a fixed order:
 * stop the source of new work, shut the sockets so blocked threads wake, then join. Values under
 * g_lock are copied out before slow or outside calls are made.
 */
#include "net/xfer/XferMan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "actors/model/ActorDesc.h"
#include "actors/world/Owner.h"
#include "base/errors/LogFile.h"
#include "base/files/FileTools.h"
#include "base/ports/ShellPort.h"
#include "base/ports/SpacesPort.h"
#include "base/settings/Registry.h"
#include "base/text/TextTools.h"
#include "net/OwnAddress.h"
#include "net/NetPort.h"
#include "net/VisitState.h"
#include "net/download/ActCheck.h"
#include "net/xfer/XferConn.h"
#include "net/xfer/XferJob.h"
#include "platform/desktop/Launcher.h"
#include "platform/files/Path.h"
#include "platform/net/Socket.h"
#include "spaces/QfSpace.h"
#include "spaces/vhcall/VhHooks.h"

namespace fs = std::filesystem;

namespace {

template <class... A>
void XferLog(const char* pszFormat, A... args) {
    if (std::shared_ptr<CLogFile> pLog = XferLogFile()) pLog->WriteF(pszFormat, args...);
}

constexpr int kStopWaitMs = 5000;
// Entries must stay in upper case, because IsOpenedXferExtension raises the asked extension to
// upper case before comparing.
constexpr char kOpenedExtensions[] =
    "JPG;BMP;GIF;JPEG;JPE;PNG;WAV;MP3;MPG;MPEG;TXT;AVI;SND;AU;AIF;AIFC;AIFE;MID;RMI;ASF;ASX;QT;"
    "MOV;RA;RM;RAM;RMM;MPE;MPA;MP2;M1V;M3U;ASC;TIF";

// Guards the port, the received folder, the visited host, the two follow-up functions and
// g_pServer. The connect wait is atomic instead, as connection threads read it without this lock.
std::mutex g_lock;
int32_t g_nPort = 9795;
std::string g_strReceived;
std::optional<CXferVisitedHost> g_visited;
std::function<void(const fs::path&)> g_fnOpen;
std::function<int(const std::string&)> g_fnQueue;
std::atomic<int> g_nMaxConnectWait{kXferSocketTimeOut};

// Threads that run transfers; finished ones are joined when the next starts, the rest at exit.
class CThreadSet {
public:
    // The function must not let an exception out, since that would end the program; both kinds of
    // transfer thread catch inside.
    void Start(std::function<void()> fnRun) {
        std::lock_guard lock(m_lock);
        Reap();
        auto pDone = std::make_shared<std::atomic<bool>>(false);
        m_threads.push_back({std::thread([fnRun = std::move(fnRun), pDone] {
                                 fnRun();
                                 *pDone = true;
                             }),
                             pDone});
    }
    // The list is swapped out so that m_lock is free during the joins, which can last as long as a
    // transfer. A thread started after the swap is not waited for by this call.
    void JoinAll() {
        std::list<CEntry> threads;
        {
            std::lock_guard lock(m_lock);
            threads.swap(m_threads);
        }
        for (CEntry& entry : threads) entry.thread.join();
    }
    size_t Running() {
        std::lock_guard lock(m_lock);
        return size_t(std::count_if(m_threads.begin(), m_threads.end(),
                                    [](const CEntry& e) { return !*e.pDone; }));
    }

private:
    struct CEntry {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> pDone;
    };
    // Call with m_lock held. Threads still at work are skipped, because joining one would hold up
    // Start until its transfer ended.
    void Reap() {
        for (auto it = m_threads.begin(); it != m_threads.end();) {
            if (!*it->pDone) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_threads.erase(it);
        }
    }
    std::mutex m_lock;
    std::list<CEntry> m_threads;  // guarded by m_lock
};

CThreadSet g_clientThreads;

// Use in the order Listen, StartAccept, Stop, JoinConnections. The accept thread and the serving
// threads use this object, so it may be destroyed only after both Stop and JoinConnections have
// returned.
class CXferServer {
public:
    bool Listen(uint16_t nPort) {
        m_listener = platform::CSocket(platform::ESocketType::Stream);
        // The steps stop at the first failure. The listener is set to blocking so that AcceptLoop
        // sleeps in Accept instead of spinning.
        return m_listener.IsValid() && m_listener.Bind(BindAddress(), nPort, true) &&
               m_listener.Listen(5) && m_listener.SetNonBlocking(false);
    }
    bool StartAccept() {
        try {
            m_accept = std::thread([this] { AcceptLoop(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }
    // The accept thread wakes from the shut-down listening socket; no connection to ourselves.
    bool Stop() {
        bool bOk = m_listener.Shutdown(platform::EShutdown::Both);
        // If the thread could not be created there is nothing to join, and waiting for m_bEnded
        // would just use up the full time.
        if (m_accept.joinable()) {
            std::unique_lock lock(m_lock);
            // The wait stands before "&& bOk" so that it runs even when the shutdown failed. A
            // timeout after 5000 ms only makes the result false; the join below still waits for
            // the thread to end.
            bOk = m_ended.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [this] {
                return m_bEnded;
            }) && bOk;
            // AcceptLoop takes m_lock to set m_bEnded, so joining with the lock held after a
            // timeout would deadlock.
            lock.unlock();
            m_accept.join();
        }
        // Closed only when the accept thread is gone, so that thread does not call Accept on a
        // closed socket.
        m_listener.Close();
        return bOk;
    }
    // Kept apart from Stop so that StopXferServer can shut the served sockets in between;
    // otherwise this would wait for running transfers to finish by themselves.
    void JoinConnections() { m_connections.JoinAll(); }

private:
    void AcceptLoop() {
        for (;;) {
            platform::CSockAddr peer;
            platform::CSocket sock = m_listener.Accept(&peer);
            if (!sock.IsValid()) {
                const uint32_t nError = platform::LastSocketError();
                // An interrupted call is tried again. Any other error ends the loop, which is also
                // how Stop gets the thread out.
                if (nError == platform::kSockInterrupted) continue;
                break;
            }
            // With 20 connections being served, the next one is only answered with a refusal. That
            // runs on its own thread because it may wait for the peer, and it does not count in
            // m_nServing. Check and increment need not be one step: this thread alone adds, the
            // others only subtract.
            if (m_nServing.load() >= kXferMaxConnections) {
                auto pSock = std::make_shared<platform::CSocket>(std::move(sock));
                m_connections.Start(
                    [pSock] { OnXferMaxConnect(std::move(*pSock), g_nMaxConnectWait); });
                continue;
            }
            m_nServing.fetch_add(1);
            // std::function needs a callable that can be copied, so the socket travels in a
            // shared_ptr and is moved out on the new thread.
            auto pSock = std::make_shared<platform::CSocket>(std::move(sock));
            const uint32_t dwPeer = peer.nAddress;
            m_connections.Start([this, pSock, dwPeer] {
                // Catching here also makes sure the count below is lowered; a missed decrement
                // would take one of the 20 places for good.
                try {
                    OnXferConnect(std::move(*pSock), dwPeer);
                } catch (const std::exception& e) {
                    DebugLogF("C OnXferConnect %s\n", e.what());
                }
                m_nServing.fetch_sub(1);
            });
        }
        std::lock_guard lock(m_lock);
        // Set under the lock so that Stop cannot miss the signal between testing the flag and
        // going to sleep.
        m_bEnded = true;
        m_ended.notify_all();
    }

    platform::CSocket m_listener;
    std::thread m_accept;
    std::atomic<int> m_nServing{0};
    CThreadSet m_connections;
    std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_bEnded = false;  // guarded by m_lock
};

std::unique_ptr<CXferServer> g_pServer;  // guarded by g_lock

// The name a request carries: the nickname of the description this client gave the peer at the
// entry, which the peer checks the request against (the user's name once a user is active); the
// user's name when there is no description. A client without an active user would otherwise send
// an empty name, which no peer takes.
std::string CurrentUser() {
    if (CActorDescRef pDesc = OwnerDescForPeer(); pDesc && pDesc->m_szNickname[0] != '\0')
        return pDesc->m_szNickname;
    return SpacesPort()->UserName();
}

// Takes over the job: once the thread runs, the caller must not touch pJob, since leaving the list
// may free it. The user name is read on the calling thread, so a later change does not affect this
// transfer. The result 1 means started, not transferred.
int StartClientJob(XferJob* pJob, bool bGet) {
    const std::string strUser = CurrentUser();
    g_clientThreads.Start([pJob, bGet, strUser] {
        // Gives the new job its first reference. DelXFClientJob below drops it, which frees the
        // job unless a collector still holds one.
        AddXFClientJob(pJob);
        // A failure inside a transfer must not end the program; the job still leaves its list.
        try {
            if (bGet)
                XferGetFile(*pJob, strUser, pJob->m_nPeerPort);
            else
                XferSendFile(*pJob, strUser, pJob->m_nPeerPort);
        } catch (const std::exception& e) {
            DebugLogF("C XferThread %s\n", e.what());
        }
        DelXFClientJob(pJob);
    });
    return 1;
}

std::optional<CXferVisitedHost> Visited() {
    // A stored host counts only while the visit is connected, so a leftover entry gives nullopt.
    // The test is made before g_lock is taken.
    if (!VisitConnected()) return std::nullopt;
    std::lock_guard lock(g_lock);
    return g_visited;
}

// Drops '*', ' ', '_' and '-' and keeps at most 31 characters, counted after the dropping: "Al
// *B-c_1" becomes "AlBc1".
std::string CleanNick(const std::string& strNick) {
    std::string strClean;
    for (char c : strNick)
        if (c != '*' && c != ' ' && c != '_' && c != '-' && strClean.size() < 31) strClean += c;
    return strClean;
}

}  // namespace

int XferManInit() {
    const std::string strPort = RegGetString("Communication", "Q7XFerPort", kXferPortDefault);
    std::string strReceived = RegGetString("Directories", "Received", "").substr(0, 260);
    if (strReceived.empty()) {
        const std::string strName = LoadResourceString(kIdsReceivedFolder).value_or("Received");
        strReceived = (platform::BaseFolder() / strName).string().substr(0, 260);
    }
    std::error_code ec;
    // The error code keeps a failed creation from throwing; start-up goes on without the folder.
    fs::create_directories(platform::HostPath(strReceived), ec);
    {
        std::lock_guard lock(g_lock);
        // Text that is no number gives 0, which StartXferServer refuses.
        g_nPort = std::atoi(strPort.c_str());
        g_strReceived = strReceived;
    }
    // Lifts the stop that an earlier XferManExit left behind; without this, new transfers would
    // end at once.
    ShutdownXferSockets(false);
    SetXferVisitedNickFn([] {
        std::optional<CXferVisitedHost> host = Visited();
        return host ? host->strNick : std::string();
    });
    NetPortJoin(ENetPortShare::Xfer);
    return 1;
}

// The server goes first so that no new connections come in. The sockets are then shut so that
// JoinAll does not wait out the client transfers. The nickname function is cleared last, because
// the removal notices of those ending jobs still ask for it.
int XferManExit() {
    StopXferServer();
    ShutdownXferSockets(true);
    g_clientThreads.JoinAll();
    NetPortLeave(ENetPortShare::Xfer);
    SetXferVisitedNickFn(nullptr);
    return 1;
}

int StartXferServer() {
    std::lock_guard lock(g_lock);
    if (g_pServer) return 1;
    auto pServer = std::make_unique<CXferServer>();
    // The range test must come before the cast: 65536 would turn into port 0.
    if (g_nPort <= 0 || g_nPort > 0xFFFF || !pServer->Listen(uint16_t(g_nPort))) {
        DebugLogF("F ConnecToPort(%d)\n", int(g_nPort));
        return 0;
    }
    // Clears the stop set by StopXferServer, and does so before accepting begins, or the first
    // connections would be ended at once.
    ShutdownServedSockets(false);
    XferLog("XS StartAccept\n");
    if (!pServer->StartAccept()) DebugLogF("F StartAccept %d\n", int(platform::LastSocketError()));
    g_pServer = std::move(pServer);
    return 1;
}

// The server is moved out under g_lock and stopped without it, so a connection thread that needs
// the lock, for instance in ReceivedFolder, can still finish and be joined. A second call finds no
// server and returns 1.
int StopXferServer() {
    std::unique_ptr<CXferServer> pServer;
    {
        std::lock_guard lock(g_lock);
        pServer = std::move(g_pServer);
    }
    if (!pServer) return 1;
    if (!pServer->Stop()) DebugLogF("F StopAccept %d\n", int(platform::LastSocketError()));
    // The connections still serving end with their sockets, one that starts meanwhile at once.
    ShutdownServedSockets(true);
    pServer->JoinConnections();
    return 1;
}

int32_t GetXferPort() {
    std::lock_guard lock(g_lock);
    return g_nPort;
}

std::string ReceivedFolder() {
    std::lock_guard lock(g_lock);
    return g_strReceived;
}

void SetXferVisitedHost(std::optional<CXferVisitedHost> host) {
    std::lock_guard lock(g_lock);
    g_visited = std::move(host);
}

std::optional<CXferVisitedHost> XferVisitedHost() { return Visited(); }

// Returns 0, with no job made, when no host is being visited. The fields are filled before the
// thread starts, so it sees them complete.
int StartRemoteGetFile(const std::string& strName, const std::string& strTarget,
                       uint32_t nCallback) {
    std::optional<CXferVisitedHost> host = Visited();
    if (!host) return 0;
    XferJob* pJob = NewXferJob();
    pJob->m_nGet = 1;
    pJob->m_nClient = 1;
    pJob->m_dwPeerAddr = host->dwAddress;
    pJob->m_nPeerPort = host->nPort;
    pJob->m_strPeerNick = host->strNick;
    pJob->m_strFile = strName;
    pJob->m_strTarget = strTarget;
    pJob->m_nCallback = nCallback;
    return StartClientJob(pJob, true);
}

int StartRemoteSendFile(const std::string& strPath, const std::string& strAlias) {
    std::optional<CXferVisitedHost> host = Visited();
    if (!host) return 0;
    // m_nGet stays 0, which makes the monitor notice an outgoing one.
    XferJob* pJob = NewXferJob();
    pJob->m_nClient = 1;
    pJob->m_dwPeerAddr = host->dwAddress;
    pJob->m_nPeerPort = host->nPort;
    pJob->m_strPeerNick = host->strNick;
    pJob->m_strFile = strPath;
    pJob->m_strTarget = strAlias;
    return StartClientJob(pJob, false);
}

// Needs no visit, as the caller names the peer. A port of -1 stands for this side's own transfer
// port. m_strFile stays empty here, so the monitor is shown the target path instead.
int StartHandleGetFile(const std::string& strNick, uint32_t dwPeer, int32_t nHandle,
                       const std::string& strTarget, int32_t nPort) {
    XferJob* pJob = NewXferJob();
    pJob->m_nGet = 1;
    pJob->m_nClient = 1;
    pJob->m_strPeerNick = strNick;
    pJob->m_dwPeerAddr = dwPeer;
    pJob->m_nPeerPort = nPort == -1 ? GetXferPort() : nPort;
    pJob->m_nHandle = nHandle;
    pJob->m_strTarget = strTarget;
    return StartClientJob(pJob, true);
}

// Without a nickname the folder for unknown senders is used. A nickname made up only of dropped
// characters adds nothing, which leaves the received folder itself. The folder is created on the
// way, and a failure to do so is not reported.
std::string GetReceivedFilePath(const std::optional<std::string>& strSenderNick,
                                bool bAddBackslash) {
    std::string strPath = ReceivedFolder();
    AppendBackslash(strPath);
    strPath += strSenderNick ? CleanNick(*strSenderNick)
                             : LoadResourceString(kIdsUnknownSender).value_or("Unknown");
    std::error_code ec;
    fs::create_directories(platform::HostPath(strPath), ec);
    if (bAddBackslash) AppendBackslash(strPath);
    return strPath;
}

std::string GetReceivedFilePathForAddr(uint32_t dwPeer, bool bAddBackslash) {
    std::optional<std::string> strNick = ShellPort()->XferPeerNickName(dwPeer);
    if (!strNick)
        DebugLogF("Act from %s has no nickname\n", platform::AddressToDotted(dwPeer).c_str());
    return GetReceivedFilePath(strNick, bAddBackslash);
}

bool IsOpenedXferExtension(std::string strExt) {
    // An empty text is a prefix of every entry and would otherwise match.
    if (strExt.empty()) return false;
    std::transform(strExt.begin(), strExt.end(), strExt.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    std::string_view list(kOpenedExtensions);
    while (!list.empty()) {
        // The last entry has no ';', so find gives npos and min cuts it to the length. For
        // "ASC;TIF" the first round removes 4 characters; the second finds 3 and removes min(4, 3)
        // = 3, which ends the loop.
        const size_t nEnd = std::min(list.find(';'), list.size());
        // The entry has to start with the asked extension, not equal it: "jp" matches through JPG,
        // while "jpgx" matches nothing.
        if (list.substr(0, nEnd).starts_with(strExt)) return true;
        list.remove_prefix(std::min(nEnd + 1, list.size()));
    }
    return false;
}

// An OwnerReceived hook takes the file over and nothing is opened here. Otherwise the space
// options decide. The result is 1 except for a queued QBX file, where the queue's own result is
// passed on.
int XferReceivedFollowUp(uint32_t dwPeer, const std::string& strPath) {
    if (VhHookRoutine(EVhHook::OwnerReceived) != 0) {
        ShellPort()->PostOwnerReceived(dwPeer, strPath.substr(0, 260));
        return 1;
    }
    const CSpaceOptions options = SpaceOptions();
    if (!options.m_bOpenXferedFile) return 1;
    const fs::path host = platform::HostPath(strPath);
    // The extension includes its dot, so "a.jpg" gives ".jpg" and "a." gives just ".", which the
    // size test turns away.
    std::string strExt = host.extension().string();
    // A name without an extension is not opened.
    if (strExt.size() < 2) return 1;
    strExt.erase(0, 1);
    std::function<void(const fs::path&)> fnOpen;
    std::function<int(const std::string&)> fnQueue;
    {
        // Copied so that neither function runs under g_lock; either may call back into this
        // module.
        std::lock_guard lock(g_lock);
        fnOpen = g_fnOpen;
        fnQueue = g_fnQueue;
    }
    std::string strUpper = strExt;
    std::transform(strUpper.begin(), strUpper.end(), strUpper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // QBX is not among the opened extensions, so with its option off such a file falls through to
    // the list test and is left alone.
    if (options.m_bOpenXferedQBXFile && strUpper == "QBX")
        return fnQueue ? fnQueue(strPath) : AMT(strPath);
    if (!IsOpenedXferExtension(strExt)) return 1;
    if (fnOpen)
        fnOpen(host);
    else
        platform::StartProgram(platform::DocumentCommand(host, platform::EDocumentVerb::Open));
    return 1;
}

// Passing an empty function brings back the default: the desktop's open command for documents, AMT
// for QBX files.
void SetXferFollowUpSeams(std::function<void(const fs::path&)> fnOpen,
                          std::function<int(const std::string&)> fnQueue) {
    std::lock_guard lock(g_lock);
    g_fnOpen = std::move(fnOpen);
    g_fnQueue = std::move(fnQueue);
}

// Read when a refusal thread runs, so a change also reaches connections accepted but not yet
// answered.
void SetXferMaxConnectWait(int nWaitMs) { g_nMaxConnectWait = nWaitMs; }

int32_t XferGetNrJobsImpl(bool, int32_t) { return 0; }
void XferPurgeDeadImpl(bool, int32_t) {}
int XferCheckHealthImpl() { return 1; }
int XferTransfersRunning() { return 0; }
int XferBeforeLeave() { return 1; }
void XferPeerLost() {}
