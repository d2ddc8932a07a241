/*
 * Polls a condition while the toolkit's events run, sleeping briefly between rounds; the timed
 * wait is the same loop with the clock as its condition.
 */
#include "testsupport/UiLoop_ui.h"

#include <wx/app.h>
#include <wx/utils.h>

namespace testsupport {

bool RunUiUntil(const std::function<bool()>& fnDone, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!fnDone()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
    return true;
}

void RunUiFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    // The limit is twice the span, so the condition normally ends the wait first.
    RunUiUntil([&] { return std::chrono::steady_clock::now() > end; }, span + span);
}

}  // namespace testsupport
