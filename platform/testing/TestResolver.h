#pragma once

// Host resolvers for tests: fixed answers, failures, and a slow lookup held by a gate until the
// test opens it (or its bound of 2 seconds passes), installed for a scope.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/net/HostLookup.h"

namespace platformtest {

inline platform::CHostAnswer HostAnswer(std::vector<uint32_t> addresses,
                                        std::string strName = "host.example") {
    return {0, {std::move(strName), std::move(addresses)}};
}
inline platform::CHostAnswer HostFailure(uint32_t nError) { return {nError, {}}; }

// Installs a resolver and puts the previous one back at the end, after the lookups that still
// run have ended.
class CScopedResolver {
public:
    explicit CScopedResolver(platform::HostResolver fnResolver)
        : m_previous(platform::SetHostResolver(std::move(fnResolver))) {}
    ~CScopedResolver() {
        platform::WaitForHostLookups(5000);
        platform::SetHostResolver(std::move(m_previous));
    }
    CScopedResolver(const CScopedResolver&) = delete;
    CScopedResolver& operator=(const CScopedResolver&) = delete;

private:
    platform::HostResolver m_previous;
};

// A resolver that answers only once the gate opens; the state is shared with the lookups, so the
// gate may go before they end.
class CLookupGate {
public:
    platform::HostResolver Resolver(platform::CHostAnswer answer) const {
        return [pState = m_pState, answer = std::move(answer)](const std::string&) {
            std::unique_lock lock(pState->lock);
            ++pState->nEntered;
            pState->changed.notify_all();
            pState->changed.wait_for(lock, std::chrono::seconds(2), [&] { return pState->bOpen; });
            ++pState->nAnswered;
            pState->changed.notify_all();
            return answer;
        };
    }
    void Open() {
        std::lock_guard lock(m_pState->lock);
        m_pState->bOpen = true;
        m_pState->changed.notify_all();
    }
    // Waits (bounded) until n lookups have entered the resolver.
    bool WaitEntered(int n) { return WaitFor([&] { return m_pState->nEntered >= n; }); }
    bool WaitAnswered(int n) { return WaitFor([&] { return m_pState->nAnswered >= n; }); }

private:
    struct CState {
        std::mutex lock;
        std::condition_variable changed;
        bool bOpen = false;
        int nEntered = 0;
        int nAnswered = 0;
    };
    template <class P>
    bool WaitFor(P pred) {
        std::unique_lock lock(m_pState->lock);
        return m_pState->changed.wait_for(lock, std::chrono::seconds(5), pred);
    }
    std::shared_ptr<CState> m_pState = std::make_shared<CState>();
};

}  // namespace platformtest
