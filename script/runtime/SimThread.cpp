// Runtime threads: the machine of each thread that runs script code, script threads started by
// Thread, their exit hooks, and suspend requests honoured at safe points.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/errors/StackScan.h"
#include "base/ports/ScriptPort.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "platform/process/HandleTable.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/SimError.h"
#include "script/runtime/SimInternal.h"
#include "script/runtime/SimProfile.h"
#include "script/runtime/TimeZoneBias.h"

// A script thread's control block, named by its THREAD_HANDLE: the word the thread checks at
// its safe points (the suspend count, and the interrupt request as one high bit, so that the
// interpreter still reads one word), and what the thread left behind when it ended.
struct CScriptThreadControl {
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<int32_t> m_nSuspend{0};
    // Guarded by g_stateMutex.
    bool m_bEnded = false;
    uint32_t m_nThreadId = 0;
    CScriptThreadTimes m_times;
};

namespace {

constexpr int32_t kInterruptBit = 0x40000000;
constexpr int32_t kSuspendMask = kInterruptBit - 1;
// What a forced interrupt raises: the illegal instruction the thread would have met.
constexpr uint32_t kIllegalInstruction = 0xC000001D;

// Thread ends and interrupt requests: waits on other threads and interruptible sleeps watch it.
std::mutex g_stateMutex;
std::condition_variable g_stateChanged;

uint64_t FileTimeOf(platform::WallClock::time_point when) {
    constexpr uint64_t kUnixEpochFileTime = 116444736000000000ull;
    auto n100 = std::chrono::duration_cast<std::chrono::duration<int64_t, std::ratio<1, 10000000>>>(
                    when.time_since_epoch())
                    .count();
    return n100 < 0 ? 0 : kUnixEpochFileTime + uint64_t(n100);
}

}  // namespace

namespace {

// Below the value stack, an inaccessible range: a backstop behind the overflow checks.
constexpr size_t kStackGuardSize = 0x10000;

std::atomic<int32_t> g_nLiveThreads{0};
std::atomic<uint32_t> g_nThreadSerials{0};
std::atomic<int32_t> g_nInitThreadPriority{0};
const std::atomic<int32_t> g_noSuspend{0};

// Script threads still running, for SimJoinThreads.
std::mutex g_runningMutex;
std::condition_variable g_runningDone;
uint32_t g_nRunning = 0;

}  // namespace

RuntimeThread& NewRuntimeThread(size_t nHeapReserve) {
    RuntimeThread& t = CurrentRuntimeThread();
    if (t.m_bMachine) return t;
    t.m_heapReserve = nHeapReserve;
    t.m_valueStack = platform::CVirtualRange(kValueStackSize + kStackGuardSize);
    if (!t.m_valueStack.Reserved() || !t.m_valueStack.Commit(kValueStackSize + kStackGuardSize) ||
        !t.m_valueStack.Guard(kStackGuardSize))
        RaiseAppException(__FILE__, __LINE__);
    char* pBase = static_cast<char*>(t.m_valueStack.Base());
    t.m_pStackLimit = reinterpret_cast<CPoly*>(pBase + kStackGuardSize);
    t.m_pStackTop = reinterpret_cast<CPoly*>(pBase + kStackGuardSize + kValueStackSize);
    t.m_pStackLow = t.m_pStackTop;
    t.m_pStackMark = nullptr;
    t.m_pGlobalStore = std::make_unique<CPoly[]>(kGlobalSlots);
    t.m_pGlobalPage = t.m_pGlobalStore.get();
    t.m_nSerial = ++g_nThreadSerials;
    t.m_reportBudget = 3;
    if (!t.m_pSuspendCount) t.m_pSuspendCount = &g_noSuspend;
    t.m_bMachine = true;
    ++g_nLiveThreads;
    return t;
}

void SimRunExitHook(RuntimeThread& thread) {
    const CCell* pHook = thread.m_pExitHook;
    thread.m_pExitHook = nullptr;
    // The code stays alive while it runs, even when it sets another hook.
    std::shared_ptr<const void> owner = std::move(thread.m_exitHookOwner);
    thread.m_nExitHookName = 0;
    if (pHook) sim::SimRunLevel(thread, pHook, true);
}

void SimThreadEnd(RuntimeThread& thread) {
    if (!thread.m_bMachine) return;
    while (thread.m_pExitHook) SimRunExitHook(thread);
    thread.m_exitHookOwner.reset();
    thread.m_nExitHookName = 0;
    // A profile the thread still runs would stay counted and keep the compiler profiling.
    SimProfileEnd(thread);
    thread.m_pTryArea.reset();
    thread.m_nTryLevel = thread.m_nTryCount = thread.m_nTryUnrecorded = 0;
    thread.m_pGlobalPage = nullptr;
    thread.m_pGlobalStore.reset();
    thread.m_pStackMark = thread.m_pStackTop = thread.m_pStackLow = thread.m_pStackLimit = nullptr;
    thread.m_valueStack.Release();
    thread.m_bMachine = false;
    --g_nLiveThreads;
}

int SimInit() {
    // The code cells name instructions by label address: two instructions the optimiser gave
    // one address could not be told apart.
    for (uint32_t i = 0; i < kOpCount; ++i)
        if (OpFromAddress(OpAddress(EOp(i))) != EOp(i)) RaiseAppException(__FILE__, __LINE__);
    (void)sim::EntryReturnCell();
    // Runs on the main thread: fixes the main thread's id if the application has not yet.
    (void)platform::MainThreadId();
    ComputeTimeZoneBias();
    // The main thread's heap is taken now: once scripts have started threads by the thousand,
    // its first allocation could find no address space left, and the main thread cannot end.
    if (!DynReserveFirstSpace(NewRuntimeThread())) RaiseAppException(__FILE__, __LINE__);
    InstallRunTimeErrorReport();
    return 1;
}

int SimExit() {
    RuntimeThread& t = CurrentRuntimeThread();
    if (t.m_bMachine) {
        t.m_pExitHook = nullptr;
        SimThreadEnd(t);
        ++g_nLiveThreads;  // the main thread is not counted down
    }
    return 1;
}

int32_t ThreadCount() { return g_nLiveThreads.load(); }

bool IsMainThread() { return platform::IsMainThread(); }

int32_t StackSize() {
    RuntimeThread& t = CurrentRuntimeThread();
    if (!t.m_bMachine) return 0;
    size_t nUsed =
        size_t(reinterpret_cast<char*>(t.m_pStackTop) - reinterpret_cast<char*>(t.m_pStackLow));
    return int32_t((nUsed + 4095) / 4096 * 4096);
}

namespace sim {

void SuspendPoint(RuntimeThread& thread) {
    if (!thread.m_control) return;
    CScriptThreadControl& control = *thread.m_control;
    {
        // A suspended thread takes an interrupt when it runs again.
        std::unique_lock lock(control.m_mutex);
        control.m_wake.wait(lock, [&] { return (control.m_nSuspend.load() & kSuspendMask) <= 0; });
    }
    InterruptPoint(thread);
}

void InterruptPoint(RuntimeThread& thread) {
    if (!thread.m_control) return;
    int32_t nWord = thread.m_control->m_nSuspend.fetch_and(~kInterruptBit);
    if (nWord & kInterruptBit) SimRaiseException(kIllegalInstruction, 0);
}

}  // namespace sim

namespace {

// How the start of a script thread went: the starter waits until the new thread has its
// runtime thread (or could not get one) before it answers.
struct CThreadStart {
    std::mutex m_mutex;
    std::condition_variable m_told;
    int m_nState = 0;  // 0 pending, 1 running, -1 failed

    void Tell(int nState) {
        std::lock_guard lock(m_mutex);
        m_nState = nState;
        m_told.notify_all();
    }
    int Wait() {
        std::unique_lock lock(m_mutex);
        m_told.wait(lock, [this] { return m_nState != 0; });
        return m_nState;
    }
};

// Called last on the ending thread itself, so that its CPU times are complete.
void MarkEnded(CScriptThreadControl& control) {
    CScriptThreadTimes times;
    (void)platform::CurrentThreadCpuTimes(times.m_nKernel, times.m_nUser);
    times.m_nExit = FileTimeOf(platform::WallTime());
    {
        std::lock_guard lock(g_stateMutex);
        times.m_nCreation = control.m_times.m_nCreation;
        control.m_times = times;
        control.m_bEnded = true;
    }
    g_stateChanged.notify_all();
}

void RunScriptThread(const CCell* pCode, const std::shared_ptr<CScriptThreadControl>& control,
                     CThreadStart& start) {
    if (ExitSystem.load() != 0) {
        MarkEnded(*control);
        start.Tell(1);
        return;
    }
    RuntimeThread* pThread = nullptr;
    try {
        pThread = &NewRuntimeThread();
    } catch (...) {
        // Memory, address space: the starter answers -1.
        start.Tell(-1);
        return;
    }
    {
        std::lock_guard lock(g_stateMutex);
        control->m_nThreadId = platform::CurrentThreadId();
        control->m_times.m_nCreation = FileTimeOf(platform::WallTime());
    }
    start.Tell(1);
    RuntimeThread& t = *pThread;
    t.m_control = control;
    t.m_pSuspendCount = &control->m_nSuspend;
    ResetFPU();
    // A refused priority leaves the thread as it started; the script is not told.
    if (int32_t nLevel = InitThreadPriority()) (void)platform::SetThreadPriority(nLevel);
    try {
        sim::SimRunLevel(t, pCode, true);
        while (t.m_pExitHook) SimRunExitHook(t);
    } catch (...) {
        // Nothing may leave a thread's body: that would end the process without a report.
        ResetFPU();
        ReportCurrentException();
    }
    t.m_pExitHook = nullptr;
    SimThreadEnd(t);
    t.m_control.reset();
    t.m_pSuspendCount = nullptr;
    MarkEnded(*control);
}

// pKeep holds the code's owner until the thread is done with the code.
void SimThreadProc(const CCell* pCode, std::shared_ptr<const void> pKeep,
                   std::shared_ptr<CScriptThreadControl> control,
                   std::shared_ptr<CThreadStart> start) {
    CCrashThreadGuard guard;
    RunScriptThread(pCode, control, *start);
    pKeep.reset();
    std::lock_guard lock(g_runningMutex);
    if (--g_nRunning == 0) g_runningDone.notify_all();
}

// The thread was not started, or could not run: its count and handle are given back.
int64_t ThreadNotStarted(const char* pszName, uint32_t nHandle, const char* pszWhy) {
    DebugLogF("Thread(%s): %s\n", pszName, pszWhy);
    platform::HandleTable().Free(nHandle);
    return -1;
}

}  // namespace

int64_t StartFunctionThread(uint32_t nAtom) {
    const CRoutineHooks& hooks = sim::RoutineHooks();
    const CCell* pCode = hooks.m_fnFunction ? hooks.m_fnFunction(nAtom) : nullptr;
    if (!pCode) {
        RuntimeThread& t = CurrentRuntimeThread();
        t.m_pErrFrame = t.m_pCurFrame;
        t.m_pErrCell = t.m_pCurCell;
        ScriptPort()->RunTimeError(
            sim::Format("Function '%s' invalid", GetAtomText(nAtom)).c_str());
        return 0;
    }
    return StartCodeThread(pCode, nullptr, GetAtomText(nAtom));
}

void StartActionThread(uint32_t nAtom) {
    int64_t nHandle = StartFunctionThread(nAtom);
    // The thread keeps its own share of its control; only the script's name for it goes.
    if (nHandle > 0) platform::HandleTable().Free(uint32_t(nHandle));
}

int64_t StartCodeThread(const CCell* pCode, std::shared_ptr<const void> pKeep,
                        const char* pszName) {
    std::shared_ptr<CScriptThreadControl> control;
    std::shared_ptr<CThreadStart> start;
    try {
        control = std::make_shared<CScriptThreadControl>();
        start = std::make_shared<CThreadStart>();
    } catch (const std::bad_alloc&) {
        DebugLogF("Thread(%s): no memory\n", pszName);
        return -1;
    }
    uint32_t nHandle = platform::HandleTable().Add(kAtomThreadHandle, control);
    if (!nHandle) {
        DebugLogF("Thread(%s): no handle\n", pszName);
        return -1;
    }
    {
        std::lock_guard lock(g_runningMutex);
        ++g_nRunning;
    }
    try {
        std::thread(SimThreadProc, pCode, std::move(pKeep), control, start).detach();
    } catch (const std::exception&) {
        {
            std::lock_guard lock(g_runningMutex);
            if (--g_nRunning == 0) g_runningDone.notify_all();
        }
        return ThreadNotStarted(pszName, nHandle, "the system refused a new thread");
    }
    if (start->Wait() < 0)
        return ThreadNotStarted(pszName, nHandle, "no memory for the thread's stacks");
    return nHandle;
}

int32_t SimSuspendThread(uint32_t nHandle) {
    auto control = platform::HandleTable().Get<CScriptThreadControl>(nHandle, kAtomThreadHandle);
    if (!control) return -1;
    std::lock_guard lock(control->m_mutex);
    return control->m_nSuspend.fetch_add(1) & kSuspendMask;
}

int32_t SimResumeThread(uint32_t nHandle) {
    auto control = platform::HandleTable().Get<CScriptThreadControl>(nHandle, kAtomThreadHandle);
    if (!control) return -1;
    std::lock_guard lock(control->m_mutex);
    int32_t nPrevious = control->m_nSuspend.load() & kSuspendMask;
    if (nPrevious > 0) control->m_nSuspend.fetch_sub(1);
    control->m_wake.notify_all();
    return nPrevious;
}

namespace {

std::shared_ptr<CScriptThreadControl> ThreadControl(uint32_t nHandle) {
    return platform::HandleTable().Get<CScriptThreadControl>(nHandle, kAtomThreadHandle);
}

// True when the calling thread has an interrupt waiting; it is taken at the caller's next
// interrupt point.
bool InterruptWaiting(const RuntimeThread& thread) {
    return thread.m_control && (thread.m_control->m_nSuspend.load() & kInterruptBit);
}

// Waits on cv until done or the milliseconds passed (kWaitInfinite: no limit). Script threads
// run the rows that touch the frame on the main thread and wait for it: the main thread runs
// what they sent while it waits, so that neither waits for the other for ever.
template <class Done>
void WaitServing(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t nMilliseconds, Done done) {
    if (!platform::IsMainThread()) {
        if (nMilliseconds == kWaitInfinite)
            cv.wait(lock, done);
        else
            cv.wait_for(lock, std::chrono::milliseconds(nMilliseconds), done);
        return;
    }
    constexpr auto kSlice = std::chrono::milliseconds(2);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMilliseconds);
    while (!done()) {
        lock.unlock();
        platform::MainQueue().RunPending();
        lock.lock();
        auto slice = std::chrono::steady_clock::duration(kSlice);
        if (nMilliseconds != kWaitInfinite) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) return;
            slice = std::min(slice, end - now);
        }
        cv.wait_for(lock, slice, done);
    }
}

}  // namespace

bool SimThreadExists(uint32_t nHandle) { return ThreadControl(nHandle) != nullptr; }

int32_t SimWaitThread(RuntimeThread& caller, uint32_t nHandle, uint32_t nMilliseconds) {
    auto control = ThreadControl(nHandle);
    if (!control) return kWaitFailed;
    bool bEnded = false;
    {
        std::unique_lock lock(g_stateMutex);
        auto done = [&] { return control->m_bEnded || InterruptWaiting(caller); };
        WaitServing(lock, g_stateChanged, nMilliseconds, done);
        bEnded = control->m_bEnded;
    }
    sim::InterruptPoint(caller);
    return bEnded ? kWaitObject0 : kWaitTimeout;
}

void SimSleep(RuntimeThread& thread, uint32_t nMilliseconds) {
    if (!thread.m_control) {
        if (nMilliseconds == 0)
            std::this_thread::yield();
        else
            platform::SleepMs(nMilliseconds);
        return;
    }
    if (nMilliseconds == 0) {
        std::this_thread::yield();
        sim::InterruptPoint(thread);
        return;
    }
    {
        std::unique_lock lock(g_stateMutex);
        auto interrupted = [&] { return InterruptWaiting(thread); };
        WaitServing(lock, g_stateChanged, nMilliseconds, interrupted);
    }
    sim::InterruptPoint(thread);
}

int64_t SimThreadExitCode(uint32_t nHandle) {
    auto control = ThreadControl(nHandle);
    if (!control) return -1;
    std::lock_guard lock(g_stateMutex);
    // A script thread's body never hands an exit code on: an ended one ends with 0.
    return control->m_bEnded ? 0 : kStillActive;
}

bool SimThreadTimes(uint32_t nHandle, CScriptThreadTimes& times) {
    auto control = ThreadControl(nHandle);
    if (!control) return false;
    uint32_t nThreadId = 0;
    {
        std::lock_guard lock(g_stateMutex);
        times = control->m_times;
        if (control->m_bEnded) return true;
        nThreadId = control->m_nThreadId;
    }
    platform::CThreadTimes live;
    if (nThreadId == platform::CurrentThreadId()) {
        if (!platform::CurrentThreadCpuTimes(times.m_nKernel, times.m_nUser)) return false;
        return true;
    }
    if (!platform::ThreadTimesOf(nThreadId, live)) {
        // It ended meanwhile: what it left behind.
        std::lock_guard lock(g_stateMutex);
        times = control->m_times;
        return control->m_bEnded;
    }
    times.m_nKernel = live.m_nKernel;
    times.m_nUser = live.m_nUser;
    return true;
}

bool SimCurrentThreadTimes(const RuntimeThread& thread, CScriptThreadTimes& times) {
    times = {};
    platform::CThreadTimes live;
    if (thread.m_control) {
        std::lock_guard lock(g_stateMutex);
        times.m_nCreation = thread.m_control->m_times.m_nCreation;
    } else if (platform::ThreadTimesOf(platform::CurrentThreadId(), live)) {
        times.m_nCreation = live.m_nCreation;
    } else {
        return false;
    }
    return platform::CurrentThreadCpuTimes(times.m_nKernel, times.m_nUser);
}

bool SimInterruptThread(uint32_t nHandle) {
    auto control = ThreadControl(nHandle);
    if (!control) return false;
    {
        std::lock_guard lock(g_stateMutex);
        if (control->m_bEnded) return false;
        control->m_nSuspend.fetch_or(kInterruptBit);
    }
    g_stateChanged.notify_all();
    return true;
}

void SimRaiseException(uint32_t nCode, uint32_t nFlags) {
    CExceptionRecord record;
    record.m_nCode = nCode;
    record.m_nFlags = nFlags;
    record.m_nIp = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    record.m_nSp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    CaptureStackCodes(record, record.m_nSp, false);
    throw CAppException(record);
}

int32_t SetInitThreadPriority(int32_t nLevel) {
    return g_nInitThreadPriority.exchange(nLevel, std::memory_order_relaxed);
}

int32_t InitThreadPriority() { return g_nInitThreadPriority.load(std::memory_order_relaxed); }

void SimJoinThreads() {
    std::unique_lock lock(g_runningMutex);
    WaitServing(lock, g_runningDone, kWaitInfinite, [] { return g_nRunning == 0; });
}
