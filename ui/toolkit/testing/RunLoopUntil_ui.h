#pragma once

// Runs the toolkit's loop and the main queue, as a user's client does between events, until a
// condition holds or the time is up.
#include <wx/app.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

#include "platform/threads/TaskQueue.h"

namespace toolkittest {

inline bool RunLoopUntil(const std::function<bool()>& fnDone, int nSeconds = 30) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(nSeconds);
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        platform::MainQueue().RunPending();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

}  // namespace toolkittest
