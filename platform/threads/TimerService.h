#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

// Window timers of the main thread, in place of the platform's timer messages: each timer is
// named by a kind (which window owns it) and an id, and fires every interval milliseconds of the
// program's clock. Timers are set, killed and run only on the main thread, as the platform
// accepts a window timer only from the thread that owns the window. Ticks that were missed
// while the thread was busy are not queued: a late timer fires once and is due again one
// interval later.
class CTimerService {
public:
    using Callback = std::function<void(uint32_t nKind, int64_t nId)>;

    // Sets the timer or, when it exists, replaces its interval and callback; the first tick is
    // one interval from now. False off the main thread and for an interval of 0.
    bool SetTimer(uint32_t nKind, int64_t nId, uint32_t nIntervalMs, Callback fnCallback);
    // False off the main thread and when there was no such timer.
    bool KillTimer(uint32_t nKind, int64_t nId);
    // Kills every timer of the kind (its window went); the count killed. Main thread only.
    size_t KillAll(uint32_t nKind);
    bool HasTimer(uint32_t nKind, int64_t nId) const;
    size_t Count() const;

    // Runs each timer that is due now once, in the order of their kinds and ids. A callback may
    // set and kill timers, its own included; a timer set during the round waits for the next.
    // The number of callbacks run; 0 off the main thread.
    size_t RunDue();
    // Hands a round of RunDue to the main thread's task queue when a timer is due (the event
    // loop's way of driving the timers); false when none is due.
    bool PostDue();
    // Milliseconds until the next timer is due (0 when one is due), or nothing without timers.
    std::optional<uint64_t> NextDue() const;

private:
    struct CTimer {
        uint32_t nInterval = 0;
        uint64_t nDue = 0;
        uint64_t nGeneration = 0;  // tells a timer set anew during a round from the one that was
        std::shared_ptr<const Callback> pCallback;
    };
    using Key = std::pair<uint32_t, int64_t>;

    mutable std::mutex m_lock;  // guards the map; callbacks run without it
    std::map<Key, CTimer> m_timers;
    uint64_t m_nGeneration = 0;
};

// The main frame's timers.
CTimerService& MainTimers();

}  // namespace platform
