/*
 * Keeps the main thread's timers in a map ordered by kind and id, and runs those whose due time
 * has come. An event loop can ask NextDue how long to wait and call PostDue, which queues a RunDue
 * on the main queue. Due times are in TickCount64 units, so the tick shift stretches intervals
 * too. One lock guards the map and is not held while callbacks run, since they may call back into
 * the service.
 */
#include "platform/threads/TimerService.h"

#include <vector>

#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"

namespace platform {

namespace {
// The number of the timer message, so that traces name it.
constexpr uint32_t kTimerMessage = 0x113;
}  // namespace

bool CTimerService::SetTimer(uint32_t nKind, int64_t nId, uint32_t nIntervalMs,
                             Callback fnCallback) {
    if (!IsMainThread() || nIntervalMs == 0 || !fnCallback) return false;
    std::lock_guard guard(m_lock);
    // Finds the existing timer or creates one; either way all its fields are set below. At tick
    // 5000 an interval of 250 makes it due at 5250.
    CTimer& timer = m_timers[{nKind, nId}];
    timer.nInterval = nIntervalMs;
    timer.nDue = TickCount64() + nIntervalMs;
    // The counter is shared by all timers, so a timer killed and set again under the same key
    // still gets a new number.
    timer.nGeneration = ++m_nGeneration;
    timer.pCallback = std::make_shared<const Callback>(std::move(fnCallback));
    return true;
}

bool CTimerService::KillTimer(uint32_t nKind, int64_t nId) {
    if (!IsMainThread()) return false;
    std::shared_ptr<const Callback> pGone;  // released after the lock
    std::lock_guard guard(m_lock);
    auto it = m_timers.find({nKind, nId});
    if (it == m_timers.end()) return false;
    pGone = std::move(it->second.pCallback);
    m_timers.erase(it);
    return true;
}

size_t CTimerService::KillAll(uint32_t nKind) {
    if (!IsMainThread()) return 0;
    // Declared before the guard and therefore destroyed after it: the callbacks are released, and
    // their captures destroyed, with the lock free.
    std::vector<std::shared_ptr<const Callback>> gone;
    std::lock_guard guard(m_lock);
    for (auto it = m_timers.begin(); it != m_timers.end();) {
        if (it->first.first != nKind) {
            ++it;
            continue;
        }
        gone.push_back(std::move(it->second.pCallback));
        it = m_timers.erase(it);
    }
    return gone.size();
}

bool CTimerService::HasTimer(uint32_t nKind, int64_t nId) const {
    std::lock_guard guard(m_lock);
    return m_timers.count({nKind, nId}) != 0;
}

size_t CTimerService::Count() const {
    std::lock_guard guard(m_lock);
    return m_timers.size();
}

size_t CTimerService::RunDue() {
    if (!IsMainThread()) return 0;
    uint64_t nNow = TickCount64();
    struct CDue {
        Key key;
        uint64_t nGeneration;
    };
    // Only keys and generations are noted here, because callbacks may change the map and would
    // invalidate iterators kept across them.
    std::vector<CDue> due;
    {
        std::lock_guard guard(m_lock);
        for (const auto& [key, timer] : m_timers)
            if (timer.nDue <= nNow) due.push_back({key, timer.nGeneration});
    }
    size_t nRan = 0;
    for (const CDue& d : due) {
        std::shared_ptr<const Callback> pCallback;
        {
            std::lock_guard guard(m_lock);
            auto it = m_timers.find(d.key);
            // Killed or set anew by an earlier callback of this round.
            if (it == m_timers.end() || it->second.nGeneration != d.nGeneration) continue;
            // Missed ticks collapse into this one; the next is an interval from now.
            it->second.nDue = nNow + it->second.nInterval;
            pCallback = it->second.pCallback;
        }
        // The copy keeps the callback alive when it kills its own timer.
        (*pCallback)(d.key.first, d.key.second);
        ++nRan;
    }
    return nRan;
}

bool CTimerService::PostDue() {
    std::optional<uint64_t> nWait = NextDue();
    // Returns for both no timers and a wait above 0.
    if (!nWait || *nWait) return false;
    // The task holds a bare pointer to this service, which must still exist when the queue runs
    // it.
    return MainQueue().Post([this] { RunDue(); }, kTimerMessage);
}

std::optional<uint64_t> CTimerService::NextDue() const {
    uint64_t nNow = TickCount64();
    std::lock_guard guard(m_lock);
    std::optional<uint64_t> nWait;
    for (const auto& [key, timer] : m_timers) {
        // The comparison keeps the unsigned subtraction from wrapping to a huge wait when a timer
        // is overdue.
        uint64_t n = timer.nDue > nNow ? timer.nDue - nNow : 0;
        if (!nWait || n < *nWait) nWait = n;
    }
    return nWait;
}

CTimerService& MainTimers() {
    static CTimerService service;
    return service;
}

}  // namespace platform
