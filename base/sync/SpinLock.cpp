#include "base/sync/SpinLock.h"

#include <time.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "base/sync/LockHooks.h"
#include "base/errors/LogFile.h"
#include "base/ports/ScriptPort.h"
#include "base/ports/SoundPort.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"

namespace {

constexpr int32_t kWriter = 0x10000;
constexpr uint32_t kWaitRoundMs = 10;
constexpr uint32_t kLogPeriodMs = 30000;
// A logged wait that follows the previous one by more than this was broken off in between.
constexpr uint32_t kLogPeriodInARowMs = 31000;
constexpr int kPeriodsBeforeSoundOff = 30;
constexpr int kPeriodsBeforeExit = 36;
constexpr size_t kTimeFormatMax = 64;
constexpr size_t kTimeTextMax = 128;
constexpr std::string_view kSoundModule = "SoundFX.cpp";

// Shared by every lock and thread without a lock of its own, as the counts are a watchdog
// only: several waiters add to the same count.
struct CWaitState {
    std::atomic<uint32_t> m_nLastLogged{0};
    std::atomic<int> m_nInARow{0};
};

CWaitState g_waits;
CWaitState g_recordingWaits;

// ---- hooks ----

CLockHooks DefaultLockHooks() {
    CLockHooks hooks;
    // Before the trace log exists the text goes to stderr, so that it is not lost.
    hooks.m_fnTrace = [](std::string_view text) {
        if (ErrorLogFile())
            DebugLogText(std::string(text).c_str());
        else
            std::fwrite(text.data(), 1, text.size(), stderr);
    };
    hooks.m_fnSleepLogOn = [] { return SleepLogWanted(); };
    hooks.m_fnSleepLog = [](std::string_view line) { WriteSleepLog(std::string(line)); };
    hooks.m_fnEndProgram = [] { std::raise(SIGABRT); };
    return hooks;
}

CLockHooks& Hooks() {
    static CLockHooks s_hooks = DefaultLockHooks();
    return s_hooks;
}

// ---- waits ----

bool IsSoundModule(const char* pszFile) {
    if (!pszFile) return false;
    std::string_view file(pszFile);
    if (file.size() < kSoundModule.size()) return false;
    std::string_view tail = file.substr(file.size() - kSoundModule.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(tail[i]) != lower(kSoundModule[i])) return false;
    }
    return true;
}

std::string LocalTimeText() {
    std::string format = ScriptPort()->TimeFormat();
    if (format.size() > kTimeFormatMax) format.resize(kTimeFormatMax);
    time_t now = platform::WallClock::to_time_t(platform::WallTime());
    tm local{};
    if (!localtime_r(&now, &local)) return {};
    char text[kTimeTextMax];
    size_t nLength = strftime(text, sizeof text, format.c_str(), &local);
    return std::string(text, nLength);
}

// Sleeps one round and decides whether this round is logged. Counts periods of about 30 s in
// a row; a stuck sound module loses its sound, and a wait that never ends ends the program.
bool WaitRound(CWaitState& state, const char* pszFile) {
    platform::SleepMs(kWaitRoundMs);
    const CLockHooks& hooks = LockHooks();
    if (!hooks.m_fnSleepLogOn()) return false;
    uint32_t nNow = platform::TickCount();
    // Tick counts wrap after 49.7 days; the unsigned difference stays right across the wrap.
    uint32_t nSince = nNow - state.m_nLastLogged.load(std::memory_order_relaxed);
    if (nSince <= kLogPeriodMs) return false;
    if (nSince > kLogPeriodInARowMs) {
        state.m_nInARow.store(0, std::memory_order_relaxed);
    } else {
        int nInARow = state.m_nInARow.fetch_add(1, std::memory_order_relaxed) + 1;
        if (nInARow > kPeriodsBeforeSoundOff) {
            std::shared_ptr<ISoundPort> pSound = SoundPort();
            if (IsSoundModule(pszFile) && pSound->SoundSwitch()) {
                hooks.m_fnTrace("closing sound because of sleep timeout\n");
                pSound->SoundSwitchOff();
            }
            // The end replaces this period's line.
            if (nInARow > kPeriodsBeforeExit) {
                SleepExit();
                return false;
            }
        }
    }
    state.m_nLastLogged.store(nNow, std::memory_order_relaxed);
    return true;
}

const char* OrEmpty(const char* psz) {
    return psz ? psz : "";
}

void RecordHolder(CLockHolder& holder, const char* pszFile, uint32_t nLine) {
    holder.m_pszFile.store(pszFile, std::memory_order_relaxed);
    holder.m_nLine.store(nLine, std::memory_order_relaxed);
}

void WaitForHolder(const CLockHolder& holder, const char* pszFile, uint32_t nLine) {
    LockWait(pszFile, nLine, holder.m_pszFile.load(std::memory_order_relaxed),
             holder.m_nLine.load(std::memory_order_relaxed));
}

// The acquiring loops, with the wait of the plain or the recording kind.
template <class TWait>
void AcquireMutex(SpinMutex& mutex, TWait wait) {
    while (mutex.m_nCount.fetch_sub(1) != 1) {
        mutex.m_nCount.fetch_add(1);
        wait();
    }
}

// One try at the owner lock; a failed try leaves the counter as it found it.
bool TryAcquireOwner(OwnerSpinMutex& mutex, uint32_t nSelf) {
    if (mutex.m_nCount.fetch_sub(1) == 1) {
        // The owner word reads 0 until here, so no other thread can take itself for the
        // owner while this one holds the lock.
        mutex.m_nOwner.store(nSelf);
        mutex.m_nDepth = 1;
        return true;
    }
    // Only this thread ever stores its own id, and it clears it before its last release:
    // reading it here means this thread holds the lock. The counter stays decremented.
    if (mutex.m_nOwner.load() == nSelf) {
        ++mutex.m_nDepth;
        return true;
    }
    mutex.m_nCount.fetch_add(1);
    return false;
}

template <class TWait>
void AcquireOwnerMutex(OwnerSpinMutex& mutex, TWait wait) {
    const uint32_t nSelf = platform::CurrentThreadId();
    while (!TryAcquireOwner(mutex, nSelf))
        wait();
}

template <class TWait>
void AcquireRead(RWSpinLock& lock, TWait wait) {
    if (lock.m_nWord.fetch_add(1) + 1 >= 0) return;
    // The +1 stays in the word, so the writer's release lets every waiting reader in at once.
    while (lock.m_nWord.load() < 0)
        wait();
}

template <class TWait>
void AcquireWrite(RWSpinLock& lock, int32_t nHeld, TWait wait) {
    // nHeld is what the word held of this caller before: 0, or 1 for its own read hold.
    const int32_t nChange = kWriter + nHeld;
    // The word reads 0xFFFF0000 after the change exactly when it held nothing but the caller's.
    while (lock.m_nWord.fetch_sub(nChange) != nHeld) {
        lock.m_nWord.fetch_add(nChange);
        wait();
    }
}

}  // namespace

const CLockHooks& LockHooks() {
    return Hooks();
}

CLockHooks SetLockHooks(CLockHooks hooks) {
    CLockHooks defaults = DefaultLockHooks();
    auto fill = [](auto& fn, auto& fallback) {
        if (!fn) fn = std::move(fallback);
    };
    fill(hooks.m_fnTrace, defaults.m_fnTrace);
    fill(hooks.m_fnSleepLogOn, defaults.m_fnSleepLogOn);
    fill(hooks.m_fnSleepLog, defaults.m_fnSleepLog);
    fill(hooks.m_fnEndProgram, defaults.m_fnEndProgram);
    CLockHooks previous = std::move(Hooks());
    Hooks() = std::move(hooks);
    return previous;
}

void LockWait(const char* pszFile, uint32_t nLine) {
    if (!WaitRound(g_waits, pszFile)) return;
    std::string line = std::string(OrEmpty(pszFile)) + ", " + std::to_string(nLine) + ", " +
                       LocalTimeText() + "\n";
    LockHooks().m_fnSleepLog(line);
}

void LockWait(const char* pszFile, uint32_t nLine, const char* pszHolderFile,
              uint32_t nHolderLine) {
    if (!WaitRound(g_recordingWaits, pszFile)) return;
    std::string line = std::string(OrEmpty(pszFile)) + ", " + std::to_string(nLine) + " [" +
                       OrEmpty(pszHolderFile) + ", " + std::to_string(nHolderLine) + "] " +
                       LocalTimeText() + "\n";
    LockHooks().m_fnSleepLog(line);
}

void SleepExit() {
    const CLockHooks& hooks = LockHooks();
    hooks.m_fnTrace("SleepExit() after sleep timeout\n");
    hooks.m_fnEndProgram();
}

void ResetLockWaits() {
    for (CWaitState* pState : {&g_waits, &g_recordingWaits}) {
        pState->m_nLastLogged.store(0);
        pState->m_nInARow.store(0);
    }
}

// ---- plain locks ----

void LockMutex(SpinMutex& mutex, const char* pszFile, uint32_t nLine) {
    AcquireMutex(mutex, [&] { LockWait(pszFile, nLine); });
}

void UnlockMutex(SpinMutex& mutex) {
    mutex.m_nCount.fetch_add(1);
}

void LockOwnerMutex(OwnerSpinMutex& mutex, const char* pszFile, uint32_t nLine) {
    AcquireOwnerMutex(mutex, [&] { LockWait(pszFile, nLine); });
}

bool TryLockOwnerMutex(OwnerSpinMutex& mutex) {
    return TryAcquireOwner(mutex, platform::CurrentThreadId());
}

void UnlockOwnerMutex(OwnerSpinMutex& mutex) {
    if (--mutex.m_nDepth == 0) mutex.m_nOwner.store(0);
    mutex.m_nCount.fetch_add(1);
}

void RWBeginRead(RWSpinLock& lock, const char* pszFile, uint32_t nLine) {
    AcquireRead(lock, [&] { LockWait(pszFile, nLine); });
}

void RWEndRead(RWSpinLock& lock) {
    lock.m_nWord.fetch_sub(1);
}

void RWBeginWrite(RWSpinLock& lock, const char* pszFile, uint32_t nLine) {
    AcquireWrite(lock, 0, [&] { LockWait(pszFile, nLine); });
}

void RWEndWrite(RWSpinLock& lock) {
    lock.m_nWord.fetch_add(kWriter);
}

void RWReadToWrite(RWSpinLock& lock, const char* pszFile, uint32_t nLine) {
    AcquireWrite(lock, 1, [&] { LockWait(pszFile, nLine); });
}

// ---- recording locks ----

void LockMutex(RecordingSpinMutex& mutex, const char* pszFile, uint32_t nLine) {
    AcquireMutex(mutex.m_lock, [&] { WaitForHolder(mutex.m_holder, pszFile, nLine); });
    RecordHolder(mutex.m_holder, pszFile, nLine);
}

void UnlockMutex(RecordingSpinMutex& mutex) {
    UnlockMutex(mutex.m_lock);
}

void LockOwnerMutex(RecordingOwnerSpinMutex& mutex, const char* pszFile, uint32_t nLine) {
    AcquireOwnerMutex(mutex.m_lock, [&] { WaitForHolder(mutex.m_holder, pszFile, nLine); });
    RecordHolder(mutex.m_holder, pszFile, nLine);
}

void UnlockOwnerMutex(RecordingOwnerSpinMutex& mutex) {
    UnlockOwnerMutex(mutex.m_lock);
}

void RWBeginRead(RecordingRWSpinLock& lock, const char* pszFile, uint32_t nLine) {
    AcquireRead(lock.m_lock, [&] { WaitForHolder(lock.m_holder, pszFile, nLine); });
}

void RWEndRead(RecordingRWSpinLock& lock) {
    RWEndRead(lock.m_lock);
}

void RWBeginWrite(RecordingRWSpinLock& lock, const char* pszFile, uint32_t nLine) {
    AcquireWrite(lock.m_lock, 0, [&] { WaitForHolder(lock.m_holder, pszFile, nLine); });
    RecordHolder(lock.m_holder, pszFile, nLine);
}

void RWEndWrite(RecordingRWSpinLock& lock) {
    RWEndWrite(lock.m_lock);
}

void RWReadToWrite(RecordingRWSpinLock& lock, const char* pszFile, uint32_t nLine) {
    AcquireWrite(lock.m_lock, 1, [&] { WaitForHolder(lock.m_holder, pszFile, nLine); });
    RecordHolder(lock.m_holder, pszFile, nLine);
}
