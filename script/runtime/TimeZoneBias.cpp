/*
 * Caches the host's offset from UTC in atomics.
 */
#include "script/runtime/TimeZoneBias.h"

#include <time.h>

#include <atomic>

namespace {

constexpr int64_t kTicksPerSecond = 10000000;
std::atomic<bool> g_bComputed{false};
std::atomic<int64_t> g_nBias{0};

}  // namespace

void ComputeTimeZoneBias() {
    time_t now = time(nullptr);
    tm local{};
    long nOffset = localtime_r(&now, &local) ? local.tm_gmtoff : 0;
    g_nBias = int64_t(nOffset) * kTicksPerSecond;
    // Set after the bias, so a thread that sees the flag also reads a computed bias.
    g_bComputed = true;
}

int64_t TimeZoneBias() {
    if (!g_bComputed) ComputeTimeZoneBias();
    return g_nBias;
}
