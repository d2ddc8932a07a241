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
// The level of the calling thread's nice value (the nearest level for a value set elsewhere).
int32_t ThreadPriority();

}  // namespace platform
