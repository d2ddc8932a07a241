/*
 * Resolves host names to IPv4 addresses, either blocking in HostByName or on a detached thread
 * begun by CHostLookup::Start. Both use the resolver set by SetHostResolver, or SystemHostLookup
 * when there is none, and turn an answer without addresses into kHostNoData. A worker posts its
 * answer to a task queue, where the callback runs unless the lookup was cancelled. The handle, the
 * worker and the posted task share one CState, whose lock settles a race between Cancel and the
 * answer.
 */
#include "platform/net/HostLookup.h"
#include "platform/process/ThreadGuard.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/net/Socket.h"

namespace platform {

namespace {

std::mutex g_resolverLock;
std::shared_ptr<const HostResolver> g_pResolver;

// Returns a copy, so the lookup itself runs without the lock and a slow name does not hold up
// SetHostResolver.
HostResolver CurrentResolver() {
    std::lock_guard lock(g_resolverLock);
    if (g_pResolver && *g_pResolver) return *g_pResolver;
    return SystemHostLookup;
}

// The running workers, so that tests and the exit can wait for them.
struct CWorkers {
    std::mutex lock;
    std::condition_variable idle;
    int nRunning = 0;
};
CWorkers& Workers() {
    static CWorkers workers;
    return workers;
}

}  // namespace

// lock guards the other fields. fnDone is moved out once, by the posted task or by Cancel,
// whichever comes first.
struct CHostLookup::CState {
    std::mutex lock;
    bool bCancelled = false;
    bool bAnswered = false;
    DoneFn fnDone;
};

// Returns the previous resolver, empty if none was set, so a caller can put it back; an empty one
// selects the system lookup again.
HostResolver SetHostResolver(HostResolver fnResolver) {
    auto pNew = std::make_shared<const HostResolver>(std::move(fnResolver));
    std::lock_guard lock(g_resolverLock);
    std::shared_ptr<const HostResolver> pOld = std::exchange(g_pResolver, std::move(pNew));
    return pOld ? *pOld : HostResolver{};
}

CHostAnswer SystemHostLookup(const std::string& strName) {
    CHostAnswer answer;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    hints.ai_flags = AI_CANONNAME;
    addrinfo* pList = nullptr;
    int nResult = getaddrinfo(strName.c_str(), nullptr, &hints, &pList);
    if (nResult != 0) {
        answer.nError = SocketErrorFromLookup(nResult);
        return answer;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(pList, freeaddrinfo);
    // getaddrinfo puts the canonical name in the first entry only; without one the name asked for
    // stands in.
    answer.entry.strName = pList->ai_canonname ? pList->ai_canonname : strName;
    for (const addrinfo* p = pList; p; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addrlen < sizeof(sockaddr_in)) continue;
        uint32_t nAddress = reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        auto& addresses = answer.entry.addresses;
        if (std::find(addresses.begin(), addresses.end(), nAddress) == addresses.end())
            addresses.push_back(nAddress);
    }
    if (answer.entry.addresses.empty()) answer.nError = kHostNoData;
    return answer;
}

// Blocks the caller. Unlike the worker's path, a failure is also stored as the last socket error
// of the socket layer.
CHostAnswer HostByName(const std::string& strName) {
    CHostAnswer answer = CurrentResolver()(strName);
    if (answer.nError == 0 && answer.entry.addresses.empty()) answer.nError = kHostNoData;
    if (answer.nError != 0) SetLastSocketError(answer.nError);
    return answer;
}

CHostLookup::CHostLookup(std::shared_ptr<CState> pState) : m_pState(std::move(pState)) {}

CHostLookup::~CHostLookup() = default;

// Letting go of the returned handle does not cancel: the worker holds the state itself, and the
// callback still comes. Only Cancel stops it.
std::shared_ptr<CHostLookup> CHostLookup::Start(const std::string& strName, DoneFn fnDone,
                                                uint32_t nMessage, CTaskQueue* pQueue) {
    auto pState = std::make_shared<CState>();
    pState->fnDone = std::move(fnDone);
    CTaskQueue& queue = pQueue ? *pQueue : MainQueue();
    // Taken on the calling thread, so a resolver set later does not affect a lookup already
    // started.
    HostResolver fnResolve = CurrentResolver();
    {
        // Counted before the thread exists; otherwise WaitForHostLookups right after Start could
        // see 0 with a worker about to run.
        std::lock_guard lock(Workers().lock);
        ++Workers().nRunning;
    }
    // The worker keeps only the shared state; the queue must outlive the lookups posted to it.
    std::thread([pState, strName, fnResolve = std::move(fnResolve), &queue, nMessage] {
        CThreadGuard guard;
        CHostAnswer answer = fnResolve(strName);
        if (answer.nError == 0 && answer.entry.addresses.empty()) answer.nError = kHostNoData;
        bool bCancelled;
        {
            std::lock_guard lock(pState->lock);
            bCancelled = pState->bCancelled;
        }
        // A first check that saves a useless post. The task checks again, because Cancel may come
        // while it waits in the queue.
        if (!bCancelled) {
            queue.Post(
                [pState, answer = std::move(answer)] {
                    DoneFn fn;
                    {
                        std::lock_guard lock(pState->lock);
                        if (pState->bCancelled || pState->bAnswered) return;
                        fn = std::exchange(pState->fnDone, {});
                        pState->bAnswered = true;
                    }
                    // Called after the lock is released, so the callback may itself call Cancel or
                    // IsCancelled without deadlock.
                    if (fn) fn(answer);
                },
                nMessage);
        }
        // Counted down after the post, so at 0 the answers have been handed to their queues,
        // though their callbacks may not have run yet.
        std::lock_guard lock(Workers().lock);
        if (--Workers().nRunning == 0) Workers().idle.notify_all();
    }).detach();
    return std::make_shared<CHostLookup>(std::move(pState));
}

void CHostLookup::Cancel() {
    // Declared before the lock and so destroyed after it: whatever the callback captured is
    // released with the mutex free. A callback already taken by the task is not stopped.
    DoneFn fn;
    std::lock_guard lock(m_pState->lock);
    m_pState->bCancelled = true;
    // What the owner gave goes now, not when the worker ends.
    fn = std::exchange(m_pState->fnDone, {});
}

bool CHostLookup::IsCancelled() const {
    std::lock_guard lock(m_pState->lock);
    return m_pState->bCancelled;
}

// False when workers are still running after nWaitMs; they are not stopped and go on.
bool WaitForHostLookups(int nWaitMs) {
    std::unique_lock lock(Workers().lock);
    return Workers().idle.wait_for(lock, std::chrono::milliseconds(nWaitMs),
                                   [] { return Workers().nRunning == 0; });
}

// IPv4 addresses in network byte order. A failed query gives the same empty list as a host with no
// address.
std::vector<uint32_t> OwnAddresses() {
    std::vector<uint32_t> addresses;
    ifaddrs* pList = nullptr;
    if (getifaddrs(&pList) != 0) return addresses;
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(pList, freeifaddrs);
    for (const ifaddrs* p = pList; p; p = p->ifa_next) {
        // An interface without an address has a null ifa_addr, so that is tested before the family
        // is read.
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
        if (!(p->ifa_flags & IFF_UP) || (p->ifa_flags & IFF_LOOPBACK)) continue;
        addresses.push_back(reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
    }
    return addresses;
}

}  // namespace platform
