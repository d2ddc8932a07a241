#pragma once

// The display tests' wait: the toolkit's pending events and yields, until a condition holds.
#include <chrono>
#include <functional>

namespace testsupport {

// Runs the toolkit's events until fnDone holds (true) or the limit passed (false).
bool RunUiUntil(const std::function<bool()>& fnDone,
                std::chrono::milliseconds limit = std::chrono::seconds(20));
// Runs the toolkit's events for the span.
void RunUiFor(std::chrono::milliseconds span);

}  // namespace testsupport
