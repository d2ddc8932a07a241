/*
 * Measures a routine's own ticks by subtracting the reading where a stretch of it starts and
 * adding the one where it stops. Entered at 100, left at 130, resumed at 150 and left at 170, it
 * has 50 ticks. The subtraction is an addition of the unsigned negated reading.
 */
#include "script/runtime/SimProfile.h"

#include <atomic>
#include <chrono>

#include "script/runtime/RuntimeThread.h"

namespace {

uint64_t TimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

std::atomic<ProfileClock> g_fnClock{&TimeStampCounter};
std::atomic<int32_t> g_nProfilingThreads{0};

}  // namespace

ProfileClock SetProfileClock(ProfileClock fnClock) {
    return g_fnClock.exchange(fnClock ? fnClock : &TimeStampCounter);
}

uint32_t ProfileTicks() { return uint32_t(g_fnClock.load(std::memory_order_relaxed)()); }

void SimProfileStart(RuntimeThread& thread) {
    // Ending a running profile first keeps the thread counted once, however often it starts.
    SimProfileEnd(thread);
    thread.m_pProfile = std::make_unique<CProfileTables>();
    g_nProfilingThreads.fetch_add(1);
}

void SimProfileEnd(RuntimeThread& thread) {
    if (!thread.m_pProfile) return;
    thread.m_pProfile.reset();
    int32_t nCount = g_nProfilingThreads.load();
    // A failed exchange reloads nCount, so the test against 0 is repeated on the current value and
    // the count cannot go negative.
    while (nCount > 0 && !g_nProfilingThreads.compare_exchange_weak(nCount, nCount - 1)) {}
}

int32_t ProfilingThreads() { return g_nProfilingThreads.load(); }

void ProfileEnter(CProfileTables& tables, uint32_t nKey, uint32_t nTicks) {
    tables.m_calls.AddTo(nKey, 1);
    tables.m_ticks.AddTo(nKey, 0u - nTicks);
}

void ProfileLeave(CProfileTables& tables, uint32_t nKey, uint32_t nTicks) {
    tables.m_ticks.AddTo(nKey, nTicks);
}

void ProfileResume(CProfileTables& tables, uint32_t nKey, uint32_t nTicks) {
    tables.m_ticks.AddTo(nKey, 0u - nTicks);
}
