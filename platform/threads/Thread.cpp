/*
 * Wraps the Linux calls for thread identity, priority and CPU times. Identity rests on the kernel
 * thread id, cached per thread and compared with one process-wide main thread id. Priorities go
 * through a table that pairs levels with nice values, read in both directions. Times come from
 * getrusage for the calling thread and from /proc for a thread named by id, both brought to 100-ns
 * units.
 */
#include "platform/threads/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform {

namespace {
std::atomic<uint32_t> g_nMainThreadId{0};
thread_local uint32_t t_nThreadId = 0;

struct CPriorityLevel {
    int32_t m_nLevel;
    int m_nNice;
};
// A higher level means a lower nice value. The order matters to ThreadPriority, where the earlier
// entry wins a tie.
constexpr CPriorityLevel kPriorityLevels[] = {{-15, 19}, {-2, 10}, {-1, 5},  {0, 0},
                                              {1, -5},   {2, -10}, {15, -20}};
}  // namespace

uint32_t CurrentThreadId() {
    // 0 marks an id not fetched yet, so the system call is made once per thread.
    if (!t_nThreadId) t_nThreadId = uint32_t(syscall(SYS_gettid));
    return t_nThreadId;
}

uint32_t CurrentProcessId() { return uint32_t(getpid()); }

void SetMainThreadId(uint32_t nId) { g_nMainThreadId.store(nId, std::memory_order_release); }

uint32_t MainThreadId() {
    uint32_t nId = g_nMainThreadId.load(std::memory_order_acquire);
    if (nId) return nId;
    uint32_t nExpected = 0;
    // If several threads ask first at the same moment, one exchange succeeds and the others leave
    // its id in place. The value is then loaded again, so that all of them return the winner's id.
    g_nMainThreadId.compare_exchange_strong(nExpected, CurrentThreadId());
    return g_nMainThreadId.load(std::memory_order_acquire);
}

bool IsMainThread() { return CurrentThreadId() == MainThreadId(); }

// On Linux the nice value belongs to the thread: PRIO_PROCESS with a thread id sets that thread.
bool SetThreadPriority(int32_t nLevel) { return SetThreadPriorityOf(CurrentThreadId(), nLevel); }

bool SetThreadPriorityOf(uint32_t nThreadId, int32_t nLevel) {
    for (const CPriorityLevel& level : kPriorityLevels)
        if (level.m_nLevel == nLevel)
            return setpriority(PRIO_PROCESS, id_t(nThreadId), level.m_nNice) == 0;
    return false;
}

int32_t ThreadPriority() {
    // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure from it. A
    // failure reads as normal priority.
    errno = 0;
    int nNice = getpriority(PRIO_PROCESS, id_t(CurrentThreadId()));
    if (nNice == -1 && errno != 0) return 0;
    // Nice 7 is 3 away from 10 and 2 away from 5, so it gives level -1. Nice -15 lies 5 from both
    // -10 and -20, and the strict comparison keeps the earlier entry, level 2.
    const CPriorityLevel* pNearest = &kPriorityLevels[0];
    for (const CPriorityLevel& level : kPriorityLevels)
        if (std::abs(level.m_nNice - nNice) < std::abs(pNearest->m_nNice - nNice))
            pNearest = &level;
    return pNearest->m_nLevel;
}

namespace {

// 1 January 1970 in 100-ns units since 1 January 1601.
constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;

uint64_t TicksToHundredNs(uint64_t nTicks) {
    long nPerSecond = sysconf(_SC_CLK_TCK);
    if (nPerSecond <= 0) nPerSecond = 100;
    // At 100 clock ticks a second each tick is 100000 units, so 250 ticks give 25000000, or 2.5 s.
    return nTicks * (10000000ull / uint64_t(nPerSecond));
}

// The boot time in seconds since 1970 ("btime" of /proc/stat).
bool BootTime(uint64_t& nSeconds) {
    std::ifstream in("/proc/stat");
    std::string strKey;
    while (in >> strKey) {
        if (strKey == "btime") return bool(in >> nSeconds);
        // Skips the rest of the line, so that the next word read is again the key at a line's
        // start.
        in.ignore(1 << 20, '\n');
    }
    return false;
}

}  // namespace

bool CurrentThreadCpuTimes(uint64_t& nKernel, uint64_t& nUser) {
    struct rusage usage {};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return false;
    auto hundredNs = [](const timeval& tv) {
        return uint64_t(tv.tv_sec) * 10000000ull + uint64_t(tv.tv_usec) * 10ull;
    };
    nKernel = hundredNs(usage.ru_stime);
    nUser = hundredNs(usage.ru_utime);
    return true;
}

bool ThreadTimesOf(uint32_t nThreadId, CThreadTimes& times) {
    if (nThreadId == 0) return false;
    std::ifstream in("/proc/self/task/" + std::to_string(nThreadId) + "/stat");
    std::string strLine;
    if (!std::getline(in, strLine)) return false;
    // The command name may hold blanks and parentheses: the fields start after the last ')'.
    size_t nEnd = strLine.rfind(')');
    if (nEnd == std::string::npos) return false;
    std::istringstream fields(strLine.substr(nEnd + 1));
    std::string strField;
    uint64_t nUserTicks = 0, nKernelTicks = 0, nStartTicks = 0;
    // Field 3 (state) comes first; utime is field 14, stime 15, starttime 22.
    for (int nField = 3; nField <= 22 && fields >> strField; ++nField) {
        if (nField == 14) nUserTicks = std::stoull(strField);
        if (nField == 15) nKernelTicks = std::stoull(strField);
        if (nField == 22) nStartTicks = std::stoull(strField);
    }
    uint64_t nBoot = 0;
    // A line that ended before field 22 leaves the stream failed. The caller's struct is written
    // only after this check, so a false return leaves it unchanged.
    if (!fields || !BootTime(nBoot)) return false;
    // The kernel counts the start time from boot, so the boot time and the offset from 1601 to
    // 1970 are added to it.
    times.m_nCreation = kUnixEpochFileTime + nBoot * 10000000ull + TicksToHundredNs(nStartTicks);
    times.m_nKernel = TicksToHundredNs(nKernelTicks);
    times.m_nUser = TicksToHundredNs(nUserTicks);
    return true;
}

}  // namespace platform
