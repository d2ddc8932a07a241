#include "platform/Thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<uint32_t> g_nMainThreadId{0};
thread_local uint32_t t_nThreadId = 0;
}  // namespace

uint32_t CurrentThreadId() {
    if (!t_nThreadId) t_nThreadId = uint32_t(syscall(SYS_gettid));
    return t_nThreadId;
}

void SetMainThreadId(uint32_t nId) { g_nMainThreadId.store(nId, std::memory_order_release); }

uint32_t MainThreadId() {
    uint32_t nId = g_nMainThreadId.load(std::memory_order_acquire);
    if (nId) return nId;
    uint32_t nExpected = 0;
    g_nMainThreadId.compare_exchange_strong(nExpected, CurrentThreadId());
    return g_nMainThreadId.load(std::memory_order_acquire);
}

bool IsMainThread() { return CurrentThreadId() == MainThreadId(); }

}  // namespace platform
