/*
 * Gives threads numeric ids, remembers which one is the main thread, and maps priority levels to
 * Linux nice values and back. The priority functions act on the calling thread through its cached
 * id.
 */
#include "platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {
std::atomic<uint32_t> g_nMainThreadId{0};
// Zero means not asked yet; the system call then runs once per thread.
thread_local uint32_t t_nThreadId = 0;

struct CPriorityLevel {
    int32_t m_nLevel;
    int m_nNice;
};
// A higher level has a lower nice value, and lowering nice usually needs a privilege.
constexpr CPriorityLevel kPriorityLevels[] = {{-15, 19}, {-2, 10}, {-1, 5},  {0, 0},
                                              {1, -5},   {2, -10}, {15, -20}};
}  // namespace

uint32_t CurrentThreadId() {
    if (!t_nThreadId) t_nThreadId = uint32_t(syscall(SYS_gettid));
    return t_nThreadId;
}

uint32_t CurrentProcessId() { return uint32_t(getpid()); }

void SetMainThreadId(uint32_t nId) { g_nMainThreadId.store(nId, std::memory_order_release); }

uint32_t MainThreadId() {
    uint32_t nId = g_nMainThreadId.load(std::memory_order_acquire);
    if (nId) return nId;
    uint32_t nExpected = 0;
    // With no id set, the first caller becomes the main thread. If two threads race, one exchange
    // wins and the reload gives both the winner's id.
    g_nMainThreadId.compare_exchange_strong(nExpected, CurrentThreadId());
    return g_nMainThreadId.load(std::memory_order_acquire);
}

bool IsMainThread() { return CurrentThreadId() == MainThreadId(); }

// On Linux the nice value belongs to the thread: PRIO_PROCESS with a thread id sets that thread.
bool SetThreadPriority(int32_t nLevel) {
    // Only listed levels match: 3, for instance, returns false and changes nothing.
    for (const CPriorityLevel& level : kPriorityLevels)
        if (level.m_nLevel == nLevel)
            return setpriority(PRIO_PROCESS, id_t(CurrentThreadId()), level.m_nNice) == 0;
    return false;
}

int32_t ThreadPriority() {
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure.
    errno = 0;
    int nNice = getpriority(PRIO_PROCESS, id_t(CurrentThreadId()));
    if (nNice == -1 && errno != 0) return 0;
    // A nice value of 7 is 2 away from 5 and 3 from 10, so it gives level -1. On a tie the earlier
    // entry stays: -15 gives level 2.
    const CPriorityLevel* pNearest = &kPriorityLevels[0];
    for (const CPriorityLevel& level : kPriorityLevels)
        if (std::abs(level.m_nNice - nNice) < std::abs(pNearest->m_nNice - nNice))
            pNearest = &level;
    return pNearest->m_nLevel;
}

}  // namespace platform
