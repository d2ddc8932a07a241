#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

namespace platform {

using WallClock = std::chrono::system_clock;

// Where time comes from. The process uses the host's clocks; tests install a CManualClock.
class CClockSource {
public:
    virtual ~CClockSource() = default;
    // Milliseconds of a monotonic clock that started with the machine.
    virtual uint64_t Ticks() = 0;
    virtual WallClock::time_point Wall() = 0;
    virtual void Sleep(uint32_t nMs) = 0;
    // Sets the wall clock; false without the privilege to do so.
    virtual bool SetWall(WallClock::time_point wall) = 0;
};

// The tick count as the original kept it: 32 bits of milliseconds, wrapping after 49.7 days.
// Both counts are the program's millisecond clock: they run slowed by the tick shift.
uint32_t TickCount();
uint64_t TickCount64();
// The program's millisecond clock returns its true value shifted right by this many bits (0 to
// 15), for every thread at once; slowing time down for all its users is what scripts ask for.
void SetTickShift(uint32_t nShift);
uint32_t TickShift();
WallClock::time_point WallTime();
// Sets the wall clock (UTC); false when the host refuses, as it does without the privilege.
bool SetWallTime(WallClock::time_point wall);
// Waits nMs milliseconds; under a manual clock it advances that clock instead.
void SleepMs(uint32_t nMs);

// The processor's time-stamp counter, for the tick source of the random generators. Reading it
// works on x86 unless the kernel was told to make it fault for this process.
bool TimeStampCounterWorks();
// Only when TimeStampCounterWorks().
uint64_t TimeStampCounter();

// A clock that moves only when told to. Sleeping on it advances it, so code that waits in
// rounds of 10 ms runs through its rounds at once.
class CManualClock : public CClockSource {
public:
    explicit CManualClock(uint64_t nTicks = 1000,
                          WallClock::time_point wall = WallClock::time_point{});
    uint64_t Ticks() override;
    WallClock::time_point Wall() override;
    void Sleep(uint32_t nMs) override;

    void Advance(uint64_t nMs);
    bool SetWall(WallClock::time_point wall) override;
    uint64_t SleptMs();

private:
    std::mutex m_lock;
    uint64_t m_nTicks;
    uint64_t m_nSlept = 0;
    WallClock::time_point m_wall;
};

// Installs a clock source for the lifetime of the object (tests only; not nestable across threads).
class CScopedClock {
public:
    explicit CScopedClock(CClockSource& source);
    ~CScopedClock();
    CScopedClock(const CScopedClock&) = delete;
    CScopedClock& operator=(const CScopedClock&) = delete;

private:
    CClockSource* m_pPrevious;
};

}  // namespace platform
