#pragma once

#include <atomic>
#include <cstdint>
#include "base/sync/SourceSite.h"

// Spin locks that live in one 32-bit word. A thread that cannot take a lock undoes its change
// to the word, waits one round in LockWait (10 ms) and tries again; there is no time-out on a
// lock itself. Every acquire names the caller's source file and line for the sleep log.

// 1 when free, 0 when held. Not re-entrant: a second acquire by the holder waits for ever.
struct SpinMutex {
    std::atomic<int32_t> m_nCount{1};
};

// 1 when free, 0 held once, -n held n+1 times by the owner. The owner word is 0 whenever no
// thread holds the lock, so that a former owner can never take a stale id for its own.
struct OwnerSpinMutex {
    std::atomic<int32_t> m_nCount{1};
    std::atomic<uint32_t> m_nOwner{0};
    // Acquisitions by the owner, touched only by the holding thread: waiters change the counter
    // for a moment, so the counter alone cannot tell the holder which release is its last.
    int32_t m_nDepth = 0;
};

// 0 when free. Each reader adds 1, a writer subtracts 0x10000; the word is negative while a
// writer holds it, and a writer holds it alone exactly when it reads 0xFFFF0000. Readers win:
// a writer backs off while any reader is in, and waiting readers keep their +1 in the word.
struct RWSpinLock {
    std::atomic<int32_t> m_nWord{0};
};

// Where the last holder of a recording lock took it; waits on such a lock report it.
struct CLockHolder {
    std::atomic<const char*> m_pszFile{nullptr};
    std::atomic<uint32_t> m_nLine{0};
};

struct RecordingSpinMutex {
    SpinMutex m_lock;
    CLockHolder m_holder;
};

struct RecordingOwnerSpinMutex {
    OwnerSpinMutex m_lock;
    CLockHolder m_holder;
};

struct RecordingRWSpinLock {
    RWSpinLock m_lock;
    CLockHolder m_holder;  // the last writer
};

void LockMutex(SpinMutex& mutex, const char* pszFile, uint32_t nLine);
void UnlockMutex(SpinMutex& mutex);
void LockOwnerMutex(OwnerSpinMutex& mutex, const char* pszFile, uint32_t nLine);
// One try without waiting: true when the lock was free or is this thread's already (then paired
// with UnlockOwnerMutex like any acquire).
bool TryLockOwnerMutex(OwnerSpinMutex& mutex);
// Once per acquire.
void UnlockOwnerMutex(OwnerSpinMutex& mutex);
void RWBeginRead(RWSpinLock& lock, const char* pszFile, uint32_t nLine);
void RWEndRead(RWSpinLock& lock);
void RWBeginWrite(RWSpinLock& lock, const char* pszFile, uint32_t nLine);
void RWEndWrite(RWSpinLock& lock);
// Turns the caller's read hold into the write hold; it waits while other readers are in, so
// two readers that both upgrade wait for each other for ever. Released by RWEndWrite.
void RWReadToWrite(RWSpinLock& lock, const char* pszFile, uint32_t nLine);

// The recording variants store the caller's place when they take a mutex or the write lock.
void LockMutex(RecordingSpinMutex& mutex, const char* pszFile, uint32_t nLine);
void UnlockMutex(RecordingSpinMutex& mutex);
void LockOwnerMutex(RecordingOwnerSpinMutex& mutex, const char* pszFile, uint32_t nLine);
void UnlockOwnerMutex(RecordingOwnerSpinMutex& mutex);
void RWBeginRead(RecordingRWSpinLock& lock, const char* pszFile, uint32_t nLine);
void RWEndRead(RecordingRWSpinLock& lock);
void RWBeginWrite(RecordingRWSpinLock& lock, const char* pszFile, uint32_t nLine);
void RWEndWrite(RecordingRWSpinLock& lock);
void RWReadToWrite(RecordingRWSpinLock& lock, const char* pszFile, uint32_t nLine);

// One round of waiting: sleeps 10 ms. While the sleep log is on it logs the waiting place about
// every 30 s; after more than 30 logged periods in a row it switches sound off when the waiter
// is the sound-effects module, and after more than 36 it ends the program (SleepExit).
// Other modules call it in their own wait loops too.
void LockWait(const char* pszFile, uint32_t nLine);
// The recording locks' round: the same with a wait state of its own, naming the holder too.
void LockWait(const char* pszFile, uint32_t nLine, const char* pszHolderFile, uint32_t nHolderLine);
// Writes "SleepExit() after sleep timeout" to the trace log and ends the program.
void SleepExit();
// Starts the program-wide wait states afresh, as at the start of a run (tests).
void ResetLockWaits();

// The module name of a source path: what follows its last slash.
constexpr const char* SourceName(const char* pszPath) {
    const char* pszName = pszPath;
    for (const char* p = pszPath; *p; ++p)
        if (*p == '/' || *p == '\\') pszName = p + 1;
    return pszName;
}

// Guards that name the place where they were made.
template <class TMutex>
class CMutexGuard {
public:
    explicit CMutexGuard(TMutex& mutex,
                         CSourceSite where = CSourceSite::Current())
        : m_mutex(mutex) {
        LockMutex(m_mutex, SourceName(where.file_name()), where.line());
    }
    ~CMutexGuard() { UnlockMutex(m_mutex); }
    CMutexGuard(const CMutexGuard&) = delete;
    CMutexGuard& operator=(const CMutexGuard&) = delete;

private:
    TMutex& m_mutex;
};

template <class TMutex>
class COwnerMutexGuard {
public:
    explicit COwnerMutexGuard(TMutex& mutex,
                              CSourceSite where = CSourceSite::Current())
        : m_mutex(mutex) {
        LockOwnerMutex(m_mutex, SourceName(where.file_name()), where.line());
    }
    ~COwnerMutexGuard() { UnlockOwnerMutex(m_mutex); }
    COwnerMutexGuard(const COwnerMutexGuard&) = delete;
    COwnerMutexGuard& operator=(const COwnerMutexGuard&) = delete;

private:
    TMutex& m_mutex;
};

template <class TLock>
class CReadGuard {
public:
    explicit CReadGuard(TLock& lock, CSourceSite where = CSourceSite::Current())
        : m_lock(lock) {
        RWBeginRead(m_lock, SourceName(where.file_name()), where.line());
    }
    ~CReadGuard() {
        if (m_bWriting)
            RWEndWrite(m_lock);
        else
            RWEndRead(m_lock);
    }
    // From here on the guard holds the write lock and releases that.
    void ToWrite(CSourceSite where = CSourceSite::Current()) {
        if (m_bWriting) return;
        RWReadToWrite(m_lock, SourceName(where.file_name()), where.line());
        m_bWriting = true;
    }
    CReadGuard(const CReadGuard&) = delete;
    CReadGuard& operator=(const CReadGuard&) = delete;

private:
    TLock& m_lock;
    bool m_bWriting = false;
};

template <class TLock>
class CWriteGuard {
public:
    explicit CWriteGuard(TLock& lock, CSourceSite where = CSourceSite::Current())
        : m_lock(lock) {
        RWBeginWrite(m_lock, SourceName(where.file_name()), where.line());
    }
    ~CWriteGuard() { RWEndWrite(m_lock); }
    CWriteGuard(const CWriteGuard&) = delete;
    CWriteGuard& operator=(const CWriteGuard&) = delete;

private:
    TLock& m_lock;
};
