/*
 * Supplies ticks, wall time and sleep through one replaceable source. The free functions for these
 * load a global source pointer and call through it; CScopedClock swaps that pointer and later puts
 * the old one back, which lets a CManualClock stand in for the host's clocks. The tick shift is
 * kept outside the sources and slows the two tick counts, but not sleeps or wall time.
 */
#include "platform/threads/Clock.h"

#include <sys/prctl.h>
#include <time.h>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <atomic>
#include <thread>

namespace platform {

namespace {

class CHostClock : public CClockSource {
public:
    uint64_t Ticks() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    }
    WallClock::time_point Wall() override { return WallClock::now(); }
    void Sleep(uint32_t nMs) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(nMs));
    }
    bool SetWall(WallClock::time_point wall) override {
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wall.time_since_epoch());
        timespec ts{};
        ts.tv_sec = time_t(ns.count() / 1'000'000'000);
        ts.tv_nsec = long(ns.count() % 1'000'000'000);
        // Division truncates towards zero, so a time before 1970 leaves a negative remainder,
        // which timespec does not allow. For -1.5 s, the parts -1 s and -500000000 ns become -2 s
        // and 500000000 ns.
        if (ts.tv_nsec < 0) {
            ts.tv_nsec += 1'000'000'000;
            --ts.tv_sec;
        }
        return clock_settime(CLOCK_REALTIME, &ts) == 0;
    }
};

CHostClock g_hostClock;
// Stored with release and loaded with acquire, so that a thread that sees a new source also sees
// what was written to it before. The pointer does not own the source, which must outlive its
// installation.
std::atomic<CClockSource*> g_pClock{&g_hostClock};
std::atomic<uint32_t> g_nTickShift{0};

}  // namespace

// The shift applies to the 32-bit count itself, as a slowed count of the original would.
uint32_t TickCount() {
    // The cut to 32 bits comes before the shift. With 4294971392 ticks (2^32 + 4096) and a shift
    // of 4 this gives 256, while TickCount64 gives 268435712.
    return uint32_t(g_pClock.load(std::memory_order_acquire)->Ticks()) >>
           g_nTickShift.load(std::memory_order_relaxed);
}
uint64_t TickCount64() {
    return g_pClock.load(std::memory_order_acquire)->Ticks() >>
           g_nTickShift.load(std::memory_order_relaxed);
}
void SetTickShift(uint32_t nShift) {
    // A shift of 16 or more is ignored and the earlier one stays in force.
    if (nShift < 16) g_nTickShift.store(nShift, std::memory_order_relaxed);
}
uint32_t TickShift() { return g_nTickShift.load(std::memory_order_relaxed); }
WallClock::time_point WallTime() { return g_pClock.load(std::memory_order_acquire)->Wall(); }
bool SetWallTime(WallClock::time_point wall) {
    return g_pClock.load(std::memory_order_acquire)->SetWall(wall);
}
void SleepMs(uint32_t nMs) { g_pClock.load(std::memory_order_acquire)->Sleep(nMs); }

bool TimeStampCounterWorks() {
#if defined(__x86_64__) || defined(__i386__)
    int nMode = PR_TSC_ENABLE;
    // A kernel without the switch always lets it be read.
    if (prctl(PR_GET_TSC, &nMode, 0, 0, 0) != 0) return true;
    return nMode == PR_TSC_ENABLE;
#else
    return false;
#endif
}

uint64_t TimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return 0;
#endif
}

CManualClock::CManualClock(uint64_t nTicks, WallClock::time_point wall)
    : m_nTicks(nTicks), m_wall(wall) {}

uint64_t CManualClock::Ticks() {
    std::lock_guard guard(m_lock);
    return m_nTicks;
}

WallClock::time_point CManualClock::Wall() {
    std::lock_guard guard(m_lock);
    return m_wall;
}

void CManualClock::Sleep(uint32_t nMs) {
    {
        // The lock ends with this block, before the yield, so that the threads let in can read the
        // clock.
        std::lock_guard guard(m_lock);
        m_nTicks += nMs;
        m_wall += std::chrono::milliseconds(nMs);
        m_nSlept += nMs;
    }
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
}

// Moves both clocks as Sleep does but leaves the slept total alone, so SleptMs counts only waits.
void CManualClock::Advance(uint64_t nMs) {
    std::lock_guard guard(m_lock);
    m_nTicks += nMs;
    m_wall += std::chrono::milliseconds(nMs);
}

bool CManualClock::SetWall(WallClock::time_point wall) {
    std::lock_guard guard(m_lock);
    m_wall = wall;
    return true;
}

uint64_t CManualClock::SleptMs() {
    std::lock_guard guard(m_lock);
    return m_nSlept;
}

// Nested scopes must end in reverse order, since each puts back the source it found.
CScopedClock::CScopedClock(CClockSource& source)
    : m_pPrevious(g_pClock.exchange(&source, std::memory_order_acq_rel)) {}

CScopedClock::~CScopedClock() { g_pClock.store(m_pPrevious, std::memory_order_release); }

}  // namespace platform
