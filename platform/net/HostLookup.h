#pragma once

// Host lookups: the blocking lookup of a name, the same on a worker thread with cancel, and the
// machine's own addresses. Addresses are IPv4 in network order, in the resolver's order.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/threads/TaskQueue.h"

namespace platform {

struct CHostEntry {
    std::string strName;               // the canonical name, else the name asked for
    std::vector<uint32_t> addresses;   // network order
};

struct CHostAnswer {
    uint32_t nError = 0;  // a socket error number (11001 not found ...); 0 with the entry
    CHostEntry entry;
};

// What answers lookups; tests replace it (slow, failing, several addresses). An empty resolver
// puts the system's back. Returns the one it replaced (empty for the system's).
using HostResolver = std::function<CHostAnswer(const std::string& strName)>;
HostResolver SetHostResolver(HostResolver fnResolver);
// The system's lookup (getaddrinfo, IPv4 only).
CHostAnswer SystemHostLookup(const std::string& strName);

// Blocks until the resolver answers; a failure is left as the last socket error too. An answer
// without an address is 11004.
CHostAnswer HostByName(const std::string& strName);

// A lookup on a worker thread. Its state is shared with the worker, so whatever the owner gave
// it may go once it is cancelled: a completion after Cancel touches nothing of the owner.
class CHostLookup {
public:
    using DoneFn = std::function<void(const CHostAnswer& answer)>;

    // Starts the lookup; its answer reaches fnDone once, as a task posted to the queue (the
    // main thread's unless given) with nMessage, unless the lookup is cancelled before the task
    // runs. The queue must outlive the worker.
    static std::shared_ptr<CHostLookup> Start(const std::string& strName, DoneFn fnDone,
                                              uint32_t nMessage, CTaskQueue* pQueue = nullptr);

    struct CState;
    explicit CHostLookup(std::shared_ptr<CState> pState);
    ~CHostLookup();
    CHostLookup(const CHostLookup&) = delete;
    CHostLookup& operator=(const CHostLookup&) = delete;

    // Never blocks; the resolver may still run, but its answer is dropped, and fnDone (with
    // what it holds) is released at once.
    void Cancel();
    bool IsCancelled() const;

private:
    std::shared_ptr<CState> m_pState;
};

// Waits until no lookup worker runs (at most nWaitMs); true when none does.
bool WaitForHostLookups(int nWaitMs);

// The machine's own IPv4 addresses: interfaces that are up and not loopback.
std::vector<uint32_t> OwnAddresses();

}  // namespace platform
