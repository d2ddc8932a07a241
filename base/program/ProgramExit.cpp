/*
 * Keeps one function per exit slot under a mutex and, at the end, takes them out and runs them
 * from the highest slot down.
 */
#include "base/program/ProgramExit.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

namespace {

std::mutex g_stepsMutex;
std::array<std::function<void()>, size_t(EExitStep::Count)> g_steps;

}  // namespace

void RegisterExitStep(EExitStep eStep, std::function<void()> fnStep) {
    std::lock_guard lock(g_stepsMutex);
    g_steps[size_t(eStep)] = std::move(fnStep);
}

void UnregisterExitStep(EExitStep eStep) { RegisterExitStep(eStep, nullptr); }

std::function<void()> RegisteredExitStep(EExitStep eStep) {
    std::lock_guard lock(g_stepsMutex);
    return g_steps[size_t(eStep)];
}

void ProgramExit() {
    // The test comes before the decrement, so with ten slots the body sees 9 down to 0.
    for (size_t i = g_steps.size(); i-- > 0;) {
        std::function<void()> fnStep;
        {
            // Not held while the step runs: a step may register or remove others.
            std::lock_guard lock(g_stepsMutex);
            // A step registered during the run is still reached if its slot is lower than i.
            fnStep = std::exchange(g_steps[i], nullptr);
        }
        if (fnStep) fnStep();
    }
}
