#pragma once

#include <cstdint>

namespace platform {

// The kernel's id of the calling thread (never 0).
uint32_t CurrentThreadId();
// The kernel's id of this process.
uint32_t CurrentProcessId();
// The application records its main thread once at start-up; until then the main thread is the
// one that first asked.
void SetMainThreadId(uint32_t nId);
uint32_t MainThreadId();
bool IsMainThread();

// Thread priority levels as scripts name them: -15 idle, -2 lowest, -1 below normal, 0 normal,
// 1 above normal, 2 highest, 15 time-critical. Each is a nice value of the calling thread.
// False for any other level, or when the kernel refuses (raising a thread's priority, even back
// to where it was, needs a privilege); the thread's priority then stays.
bool SetThreadPriority(int32_t nLevel);
// The same for another thread of the user's, by its kernel id.
bool SetThreadPriorityOf(uint32_t nThreadId, int32_t nLevel);
// The level of the calling thread's nice value (the nearest level for a value set elsewhere).
int32_t ThreadPriority();

// Times of a thread in 100-ns units: its creation as a file time (UTC, since 1601) and the CPU
// time it spent in the kernel and in user mode.
struct CThreadTimes {
    uint64_t m_nCreation = 0;
    uint64_t m_nKernel = 0;
    uint64_t m_nUser = 0;
};
// The calling thread's CPU times, to the microsecond; false when the kernel does not tell.
bool CurrentThreadCpuTimes(uint64_t& nKernel, uint64_t& nUser);
// A live thread of this process by its kernel id, from what the kernel lists of it (clock-tick
// resolution); false for a thread that has ended or never was.
bool ThreadTimesOf(uint32_t nThreadId, CThreadTimes& times);

}  // namespace platform
