/*
 * Tests the lock waits and the plain, owner and reader/writer locks built on them, mostly on a
 * manual clock where a wait round's 10 ms pass at once. Other threads are made to block on a lock;
 * the test sees that they wait by the growing slept time, then releases the lock and checks that
 * they get in. The locks' counter words are read directly to pin down their states. Log lines,
 * sound switches and the program's end go to a recorder through hooks and ports, and the fixture
 * resets the program-wide wait state around each test.
 */
#include "base/sync/SpinLock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/sync/LockHooks.h"
#include "base/testing/ScriptPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "platform/threads/Clock.h"
#include "platform/threads/Thread.h"

namespace {

// A writer takes 0x10000 off the word and each reader adds 1, so a writer with two readers waiting
// behind it reads kWriterAlone + 2, and 0 means free.
constexpr int32_t kWriterAlone = -0x10000;  // the word 0xFFFF0000
// 2024-01-02 03:04:05 UTC.
const platform::WallClock::time_point kWallStart{std::chrono::seconds(1704164645)};
// Well past the first 30 s, so that the first logged wait comes at once.
constexpr uint64_t kStartTicks = 5'000'000;

// Waits in real time (the test clock is manual) until the condition holds, at most 30 s.
bool WaitUntil(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// What the lock waits hand to the trace log, the sleep log, the sound module and the end.
struct CRecorder {
    // Guards m_trace and m_sleepLog, which waiting threads fill through the hooks while the test
    // thread reads them. The flags and counters beside them are atomic for the same reason.
    std::mutex m_lock;
    std::vector<std::string> m_trace;
    std::vector<std::string> m_sleepLog;
    std::atomic<bool> m_bSleepLogOn{true};
    std::atomic<bool> m_bSoundsOn{true};
    std::atomic<int> m_nSoundsOff{0};
    std::atomic<int> m_nEnds{0};
    // Has no guard: tests change it only while no other thread is waiting on a lock.
    std::string m_strTimeFormat = "%H:%M:%S";

    // The hooks hold this, so the recorder must outlive their installation.
    CLockHooks Hooks() {
        CLockHooks hooks;
        hooks.m_fnTrace = [this](std::string_view text) {
            std::lock_guard guard(m_lock);
            // The text arrives as a view, so it is copied into a string that stays valid after the
            // call.
            m_trace.emplace_back(text);
        };
        hooks.m_fnSleepLogOn = [this] { return m_bSleepLogOn.load(); };
        hooks.m_fnSleepLog = [this](std::string_view line) {
            std::lock_guard guard(m_lock);
            m_sleepLog.emplace_back(line);
        };
        // Only counts, so the wait returns to the test instead of ending the process.
        hooks.m_fnEndProgram = [this] { ++m_nEnds; };
        return hooks;
    }
    // The time format and the sound switch, as the script system and the sound module give them.
    void InstallPorts() {
        m_pScript->m_fnTimeFormat = [this] { return m_strTimeFormat; };
        m_pSound->m_fnSoundSwitch = [this] { return m_bSoundsOn.load(); };
        m_pSound->m_fnSoundSwitchOff = [this] {
            // Later waits then read the switch as off, as they would after a real switch-off.
            m_bSoundsOn = false;
            ++m_nSoundsOff;
        };
    }
    std::shared_ptr<basetest::CScriptPortFake> m_pScript =
        std::make_shared<basetest::CScriptPortFake>();
    std::shared_ptr<basetest::CSoundPortFake> m_pSound =
        std::make_shared<basetest::CSoundPortFake>();
    // Returns a copy made under the lock, so the caller can index it while other threads add
    // lines.
    std::vector<std::string> SleepLog() {
        std::lock_guard guard(m_lock);
        return m_sleepLog;
    }
    std::vector<std::string> Trace() {
        std::lock_guard guard(m_lock);
        return m_trace;
    }
    // Leaves m_bSleepLogOn and the time format alone; tests that loop over cases set what they
    // need after this call.
    void Clear() {
        std::lock_guard guard(m_lock);
        m_trace.clear();
        m_sleepLog.clear();
        m_bSoundsOn = true;
        m_nSoundsOff = 0;
        m_nEnds = 0;
    }
};

// A manual clock (10-ms rounds run at once), recorded hooks, fresh wait states and UTC.
class LockTest : public testing::Test {
protected:
    LockTest() {
        // The recorder starts with the log on. Here it is off, so tests that only care about
        // locking gather no lines, and tests of the log turn it on themselves.
        m_recorder.m_bSleepLogOn = false;
        m_recorder.InstallPorts();
    }
    void SetUp() override {
        // The wait state is program-wide and outlives a test: without this, the time of the last
        // logged line and the count of periods would carry over from an earlier one.
        ResetLockWaits();
        const char* pszTz = getenv("TZ");
        // Kept apart from the text, because an unset TZ and an empty one are different settings
        // and each has to be restored as it was.
        m_bHadTz = pszTz != nullptr;
        // Copied, as the pointer from getenv may no longer be valid after setenv.
        if (m_bHadTz) m_strTz = pszTz;
        setenv("TZ", "UTC0", 1);
        // Makes the C library take up the changed TZ, so that local times in the log come out as
        // UTC.
        tzset();
    }
    void TearDown() override {
        if (m_bHadTz)
            setenv("TZ", m_strTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        ResetLockWaits();
    }

    // The order of these members matters. They are destroyed in reverse, so the scoped clock,
    // hooks and ports end before the clock and the recorder they refer to.
    platform::CManualClock m_clock{kStartTicks, kWallStart};
    platform::CScopedClock m_scopedClock{m_clock};
    CRecorder m_recorder;
    CScopedLockHooks m_hooks{m_recorder.Hooks()};
    CScopedPort<IScriptPort> m_scriptPort{&InstallScriptPort, m_recorder.m_pScript};
    CScopedPort<ISoundPort> m_soundPort{&InstallSoundPort, m_recorder.m_pSound};
    bool m_bHadTz = false;
    std::string m_strTz;
};

using LockWaitTest = LockTest;

// ---- the wait and its log ----

TEST_F(LockWaitTest, LogsFirstRoundAtOnceThenAboutEvery30Seconds) {
    m_recorder.m_bSleepLogOn = true;
    std::vector<int> roundsOfLines;
    // The limit of 10000 rounds ends the loop if the lines stop coming.
    for (int nRound = 1; roundsOfLines.size() < 3 && nRound < 10000; ++nRound) {
        LockWait("Waiter.cpp", 42);
        if (m_recorder.SleepLog().size() > roundsOfLines.size()) roundsOfLines.push_back(nRound);
    }
    // Each round sleeps 10 ms; a line needs more than 30000 ms since the last one.
    EXPECT_EQ(roundsOfLines, (std::vector<int>{1, 3002, 6003}));
    EXPECT_EQ(m_clock.SleptMs(), 10u * 6003);
    EXPECT_EQ(m_recorder.SleepLog(),
              (std::vector<std::string>{"Waiter.cpp, 42, 03:04:05\n", "Waiter.cpp, 42, 03:04:35\n",
                                        "Waiter.cpp, 42, 03:05:05\n"}));
    EXPECT_TRUE(m_recorder.Trace().empty());
}

TEST_F(LockWaitTest, SleepLogOffNeverLogsNorEnds) {
    for (int i = 0; i < 100; ++i) {  // 50 minutes of waiting
        m_clock.Advance(30000);
        LockWait("SoundFX.cpp", 7);
    }
    // Advance does not count as sleep: 100 rounds of 10 ms make 1000.
    EXPECT_EQ(m_clock.SleptMs(), 1000u);
    EXPECT_TRUE(m_recorder.SleepLog().empty());
    EXPECT_TRUE(m_recorder.Trace().empty());
    EXPECT_EQ(m_recorder.m_nSoundsOff, 0);
    EXPECT_EQ(m_recorder.m_nEnds, 0);
}

TEST_F(LockWaitTest, LongWaitClosesStuckSoundThenEndsTheProgram) {
    struct Case {
        const char* pszFile;
        bool bSoundsOn;
        bool bCloses;
    };
    // The sound is closed when the file name ends in SoundFX.cpp, in upper or lower case, and the
    // sounds are on. MySoundFX.cpp therefore matches, while FX.cpp is shorter than that ending and
    // SoundFX.h has another one.
    for (auto [pszFile, bSoundsOn, bCloses] :
         std::initializer_list<Case>{{"SoundFX.cpp", true, true},
                                     {"/src/media/soundfx.CPP", true, true},
                                     {"MySoundFX.cpp", true, true},
                                     {"SoundFX.cpp", false, false},
                                     {"FX.cpp", true, false},
                                     {"SoundFX.h", true, false},
                                     {"Scene.cpp", true, false}}) {
        SCOPED_TRACE(std::string(pszFile) + (bSoundsOn ? " sounds on" : " sounds off"));
        // Starts the count of periods at 1 for each row; otherwise a row would go on from the 38
        // periods of the one before.
        ResetLockWaits();
        m_recorder.Clear();
        m_recorder.m_bSleepLogOn = true;
        m_recorder.m_bSoundsOn = bSoundsOn;
        // Each call is one logged period, 30010 ms after the previous one.
        for (int nPeriod = 1; nPeriod <= 38; ++nPeriod) {
            m_clock.Advance(30000);
            LockWait(pszFile, 99);
            // The switch-off comes in the 32nd period and is not repeated in the six that follow.
            ASSERT_EQ(m_recorder.m_nSoundsOff, bCloses && nPeriod >= 32 ? 1 : 0) << nPeriod;
            ASSERT_EQ(m_recorder.m_nEnds, nPeriod >= 38 ? 1 : 0) << nPeriod;
            // The 38th period ends the program instead of adding a line, so the log stops at 37.
            ASSERT_EQ(m_recorder.SleepLog().size(), size_t(std::min(nPeriod, 37))) << nPeriod;
        }
        std::vector<std::string> expectTrace;
        if (bCloses) expectTrace.push_back("closing sound because of sleep timeout\n");
        expectTrace.push_back("SleepExit() after sleep timeout\n");
        EXPECT_EQ(m_recorder.Trace(), expectTrace);
    }
}

TEST_F(LockWaitTest, GapOfMoreThan31SecondsStartsTheCountAgain) {
    struct Case {
        uint64_t nGapMs;  // the round's own 10 ms come on top
        bool bInARow;
    };
    // With the round's 10 ms the gaps are 30001, 31000 and 31001 ms. All exceed 30000 and so give
    // a line, but only the last exceeds 31000 and breaks the row.
    for (auto [nGapMs, bInARow] :
         std::initializer_list<Case>{{29991, true}, {30990, true}, {30991, false}}) {
        SCOPED_TRACE(nGapMs);
        ResetLockWaits();
        m_recorder.Clear();
        m_recorder.m_bSleepLogOn = true;
        for (int nPeriod = 1; nPeriod <= 36; ++nPeriod) {
            m_clock.Advance(30000);
            LockWait("Waiter.cpp", 1);
        }
        m_clock.Advance(nGapMs);
        LockWait("Waiter.cpp", 1);
        EXPECT_EQ(m_recorder.SleepLog().size(), 37u);
        // In a row, this was the 37th period and the next one is the end.
        m_clock.Advance(30000);
        LockWait("Waiter.cpp", 1);
        // After a break the count began again at the long gap, so this period is far from the 38th
        // and nothing ends.
        EXPECT_EQ(m_recorder.m_nEnds, bInARow ? 1 : 0);
    }
}

TEST_F(LockWaitTest, TimeTextFollowsTheTimeFormat) {
    struct Case {
        std::string strFormat;
        std::string strText;
    };
    // In the third row the cut at 64 drops the %Y and leaves the 64 letters. In the fourth the
    // format has only 56 characters, but each %c gives 24 in the C locale: 40 + 8 * 24 = 232,
    // beyond 128, so the time text is empty.
    for (const auto& [strFormat, strText] :
         std::initializer_list<Case>{{"%Y-%m-%d %H:%M:%S", "2024-01-02 03:04:05"},
                                     {"%m/%d/%y %I:%M %p", "01/02/24 03:04 AM"},
                                     // Formats are cut at 64 characters, the text fails beyond 128.
                                     {std::string(64, 'x') + "%Y", std::string(64, 'x')},
                                     {std::string(40, 'y') + "%c%c%c%c%c%c%c%c", ""}}) {
        SCOPED_TRACE(strFormat);
        ResetLockWaits();
        m_recorder.Clear();
        m_recorder.m_bSleepLogOn = true;
        m_recorder.m_strTimeFormat = strFormat;
        // Puts the wall clock back, since the round of the previous row moved it on.
        m_clock.SetWall(kWallStart);
        LockWait("W.cpp", 3);
        EXPECT_EQ(m_recorder.SleepLog(), std::vector<std::string>{"W.cpp, 3, " + strText + "\n"});
    }
}

// Uses no fixture, so the default end of the program runs instead of the recorded hook.
TEST(SleepExit, EndsTheProcessWithSigabrtByDefault) {
    // This style starts the test program anew for the child instead of going on from a bare fork,
    // which is unreliable once threads have been running.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(SleepExit(), testing::KilledBySignal(SIGABRT),
                "SleepExit\\(\\) after sleep timeout");
}

// ---- plain mutex ----

TEST_F(LockTest, SpinMutexIsNotReentrant) {
    SpinMutex mutex;
    std::atomic<bool> bSecond{false};
    std::thread holder([&] {
        LockMutex(mutex, "Holder.cpp", 1);
        LockMutex(mutex, "Holder.cpp", 2);  // waits until someone releases the first
        bSecond = true;
        UnlockMutex(mutex);
    });
    // 100 ms on the test clock are ten wait rounds, which only the second LockMutex can have
    // slept.
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    EXPECT_FALSE(bSecond);
    // The count is 1 when free and 0 when held; a waiting thread leaves it at 0.
    EXPECT_EQ(mutex.m_nCount.load(), 0);
    // The plain mutex knows no owner, so this thread can release the lock that the holder thread
    // took. That lets the holder's second call through.
    UnlockMutex(mutex);
    holder.join();
    EXPECT_TRUE(bSecond);
    EXPECT_EQ(mutex.m_nCount.load(), 1);
}

// ---- owner mutex ----

TEST_F(LockTest, OwnerMutexReentersAtOnceAndClearsTheOwnerOnItsLastRelease) {
    OwnerSpinMutex mutex;
    const uint32_t nSelf = platform::CurrentThreadId();
    for (int32_t nHeld = 1; nHeld <= 3; ++nHeld) {
        LockOwnerMutex(mutex, "Owner.cpp", 1);
        // The count is 1 minus the number of holds: 0, -1 and -2 for one, two and three.
        EXPECT_EQ(mutex.m_nCount.load(), 1 - nHeld);
        EXPECT_EQ(mutex.m_nOwner.load(), nSelf);
    }
    EXPECT_EQ(m_clock.SleptMs(), 0u);
    for (int32_t nHeld = 2; nHeld >= 0; --nHeld) {
        UnlockOwnerMutex(mutex);
        EXPECT_EQ(mutex.m_nCount.load(), 1 - nHeld);
        // The owner stays set while a hold remains and goes to 0 with the last release, when the
        // count is back at 1.
        EXPECT_EQ(mutex.m_nOwner.load(), nHeld ? nSelf : 0u);
    }
}

TEST_F(LockTest, OwnerMutexLetsOthersInOnlyAfterEveryRelease) {
    OwnerSpinMutex mutex;
    LockOwnerMutex(mutex, "Owner.cpp", 1);
    LockOwnerMutex(mutex, "Owner.cpp", 2);
    std::atomic<bool> bIn{false};
    std::thread other([&] {
        LockOwnerMutex(mutex, "Other.cpp", 3);
        bIn = true;
        UnlockOwnerMutex(mutex);
    });
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    UnlockOwnerMutex(mutex);
    // A new starting point: ten more rounds after the first of two releases show that the other
    // thread is still kept out.
    uint64_t nSlept = m_clock.SleptMs();
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= nSlept + 100; }));
    EXPECT_FALSE(bIn);
    UnlockOwnerMutex(mutex);
    other.join();
    EXPECT_TRUE(bIn);
    EXPECT_EQ(mutex.m_nCount.load(), 1);
    EXPECT_EQ(mutex.m_nOwner.load(), 0u);
}

// A try never waits: it takes a free lock, re-enters its own, and leaves another's untouched.
TEST_F(LockTest, OwnerMutexTryTakesFreeOrOwnLockWithoutWaiting) {
    OwnerSpinMutex mutex;
    auto OtherTries = [&mutex] {
        bool bTaken = false;
        // The try needs a thread of its own, since ownership goes by thread id and this thread
        // would simply re-enter. The join comes before the result is read, so a plain bool is
        // enough.
        std::thread([&] {
            bTaken = TryLockOwnerMutex(mutex);
            if (bTaken) UnlockOwnerMutex(mutex);
        }).join();
        return bTaken;
    };
    ASSERT_TRUE(TryLockOwnerMutex(mutex));
    ASSERT_TRUE(TryLockOwnerMutex(mutex));
    EXPECT_EQ(mutex.m_nCount.load(), -1);
    EXPECT_FALSE(OtherTries());
    EXPECT_EQ(mutex.m_nCount.load(), -1) << "a failed try gives its change back";
    UnlockOwnerMutex(mutex);
    // One of the two holds is still there, so the other thread must fail again.
    EXPECT_FALSE(OtherTries());
    UnlockOwnerMutex(mutex);
    EXPECT_TRUE(OtherTries());
    EXPECT_EQ(mutex.m_nCount.load(), 1);
    EXPECT_EQ(mutex.m_nOwner.load(), 0u);
    EXPECT_EQ(m_clock.SleptMs(), 0u);
}

TEST_F(LockTest, FormerOwnerWaitsWhileAnotherThreadHolds) {
    OwnerSpinMutex mutex;
    // 1: the former owner has taken and released the lock. 2: the test thread holds it. The stages
    // make sure that the second take meets a lock held by someone else.
    std::atomic<int> nStage{0};
    std::atomic<bool> bReentered{false};
    std::thread former([&] {
        LockOwnerMutex(mutex, "Former.cpp", 1);
        UnlockOwnerMutex(mutex);
        nStage = 1;
        WaitUntil([&] { return nStage == 2; });
        // An owner id left behind by the first release would let this thread in as if it were
        // re-entering.
        LockOwnerMutex(mutex, "Former.cpp", 2);
        bReentered = true;
        UnlockOwnerMutex(mutex);
    });
    ASSERT_TRUE(WaitUntil([&] { return nStage == 1; }));
    LockOwnerMutex(mutex, "Holder.cpp", 3);
    nStage = 2;
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    EXPECT_FALSE(bReentered);
    UnlockOwnerMutex(mutex);
    former.join();
    EXPECT_TRUE(bReentered);
}

// Many threads nest the owner mutex around a plain counter: two holders at once lose counts.
TEST_F(LockTest, OwnerMutexNeverHasTwoHolders) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    OwnerSpinMutex mutex;
    // Deliberately plain: only the mutex protects it, so a lost increment shows up in the final
    // sum of 8 * 20000 = 160000.
    int nCounter = 0;
    std::atomic<int> nHolders{0};
    std::atomic<int> nMostHolders{0};
    // Lets the threads begin together, so that they compete from the first round.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kRounds; ++i) {
                LockOwnerMutex(mutex, "Race.cpp", 1);
                LockOwnerMutex(mutex, "Race.cpp", 2);
                // Each thread adds itself once in spite of its two nested holds, so a value above
                // 1 means a second thread is inside.
                int nNow = ++nHolders;
                if (nNow > nMostHolders) nMostHolders = nNow;
                ++nCounter;
                --nHolders;
                UnlockOwnerMutex(mutex);
                UnlockOwnerMutex(mutex);
                std::this_thread::yield();  // hand the lock over often
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nMostHolders.load(), 1);
    EXPECT_EQ(nCounter, kThreads * kRounds);
    EXPECT_EQ(mutex.m_nCount.load(), 1);
    EXPECT_EQ(mutex.m_nOwner.load(), 0u);
}

// ---- reader/writer lock ----

TEST_F(LockTest, ReadersShareAndTheWriterWaitsForTheLast) {
    RWSpinLock lock;
    RWBeginRead(lock, "R.cpp", 1);
    // Readers are counted, not identified: two reads from one thread bring the word to 2 and need
    // two ends.
    RWBeginRead(lock, "R.cpp", 2);
    EXPECT_EQ(lock.m_nWord.load(), 2);
    EXPECT_EQ(m_clock.SleptMs(), 0u);
    std::atomic<bool> bWriting{false};
    std::atomic<bool> bDone{false};
    std::thread writer([&] {
        RWBeginWrite(lock, "W.cpp", 3);
        bWriting = true;
        WaitUntil([&] { return bDone.load(); });
        RWEndWrite(lock);
    });
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    RWEndRead(lock);
    // Measured after the first of two ends: the writer must go on waiting for the one reader left.
    uint64_t nSlept = m_clock.SleptMs();
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= nSlept + 100; }));
    EXPECT_FALSE(bWriting);
    RWEndRead(lock);
    // The writer stays inside until bDone is set, so its word can be read without a race against
    // RWEndWrite.
    ASSERT_TRUE(WaitUntil([&] { return bWriting.load(); }));
    EXPECT_EQ(lock.m_nWord.load(), kWriterAlone);
    bDone = true;
    writer.join();
    EXPECT_EQ(lock.m_nWord.load(), 0);
}

TEST_F(LockTest, ReadersBehindAWriterKeepTheirCountAndAllProceed) {
    RWSpinLock lock;
    RWBeginWrite(lock, "W.cpp", 1);
    EXPECT_EQ(lock.m_nWord.load(), kWriterAlone);
    std::atomic<int> nReading{0};
    std::atomic<bool> bDone{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            RWBeginRead(lock, "R.cpp", 2);
            ++nReading;
            WaitUntil([&] { return bDone.load(); });
            RWEndRead(lock);
        });
    }
    // Both readers have already added themselves to the word while they wait, which makes it
    // -65536 + 2 = -65534.
    ASSERT_TRUE(WaitUntil([&] { return lock.m_nWord.load() == kWriterAlone + 2; }));
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    EXPECT_EQ(nReading.load(), 0);
    RWEndWrite(lock);
    ASSERT_TRUE(WaitUntil([&] { return nReading.load() == 2; }));
    // The end of the write gives back 0x10000, and the readers' own counts remain: -65534 + 65536
    // = 2.
    EXPECT_EQ(lock.m_nWord.load(), 2);
    bDone = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(lock.m_nWord.load(), 0);
}

TEST_F(LockTest, ReaderGoesAheadOfAWaitingWriter) {
    RWSpinLock lock;
    RWBeginRead(lock, "R1.cpp", 1);
    std::atomic<bool> bWriting{false};
    std::thread writer([&] {
        RWBeginWrite(lock, "W.cpp", 2);
        bWriting = true;
        RWEndWrite(lock);
    });
    // Ten rounds slept show that the writer is waiting before the second reader arrives.
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    std::atomic<bool> bSecondReading{false};
    std::thread reader([&] {
        // This thread ends without ending its read. The lock keeps no owner, so the test thread
        // ends it later with its second RWEndRead.
        RWBeginRead(lock, "R2.cpp", 3);
        bSecondReading = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return bSecondReading.load(); }));
    reader.join();
    RWEndRead(lock);
    uint64_t nSlept = m_clock.SleptMs();
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= nSlept + 100; }));
    EXPECT_FALSE(bWriting);  // the second reader still holds it
    RWEndRead(lock);
    writer.join();
    EXPECT_TRUE(bWriting);
    EXPECT_EQ(lock.m_nWord.load(), 0);
}

TEST_F(LockTest, OnlyReaderTurnsIntoTheWriterAtOnce) {
    RWSpinLock lock;
    RWBeginRead(lock, "R.cpp", 1);
    // Turns the reader's own count into the write: the word goes from 1 to kWriterAlone.
    // RWEndWrite alone then brings it back to 0, with no RWEndRead.
    RWReadToWrite(lock, "R.cpp", 2);
    EXPECT_EQ(lock.m_nWord.load(), kWriterAlone);
    EXPECT_EQ(m_clock.SleptMs(), 0u);
    std::atomic<bool> bReading{false};
    std::thread reader([&] {
        RWBeginRead(lock, "Other.cpp", 3);
        bReading = true;
        RWEndRead(lock);
    });
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    EXPECT_FALSE(bReading);
    RWEndWrite(lock);
    reader.join();
    EXPECT_TRUE(bReading);
    EXPECT_EQ(lock.m_nWord.load(), 0);
}

TEST_F(LockTest, ReadToWriteWaitsForTheOtherReaders) {
    RWSpinLock lock;
    RWBeginRead(lock, "Main.cpp", 1);
    std::atomic<bool> bWriting{false};
    std::thread upgrader([&] {
        RWBeginRead(lock, "Up.cpp", 2);
        RWReadToWrite(lock, "Up.cpp", 3);
        bWriting = true;
        RWEndWrite(lock);
    });
    ASSERT_TRUE(WaitUntil([&] { return m_clock.SleptMs() >= 100; }));
    EXPECT_FALSE(bWriting);
    // While it waits, the upgrading thread still counts as a reader, beside the one on this
    // thread.
    EXPECT_EQ(lock.m_nWord.load(), 2);
    // Leaves the upgrading thread as the only reader, which is what it waits for.
    RWEndRead(lock);
    upgrader.join();
    EXPECT_TRUE(bWriting);
    EXPECT_EQ(lock.m_nWord.load(), 0);
}

// Writers keep two fields equal; readers must never see them apart.
TEST_F(LockTest, ReadersNeverSeeAWriteHalfDone) {
    constexpr int kRounds = 5000;
    RWSpinLock lock;
    // Plain integers on purpose: the lock alone must keep readers from seeing them differ.
    int nFirst = 0;
    int nSecond = 0;
    std::atomic<int> nTorn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CWriteGuard guard(lock);
                ++nFirst;
                // Gives readers a chance to run between the two increments, where a failing lock
                // would let them see 1 and 0, for example.
                std::this_thread::yield();
                ++nSecond;
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CReadGuard guard(lock);
                if (nFirst != nSecond) ++nTorn;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nTorn.load(), 0);
    // Three writers with 5000 rounds each give 15000; a smaller sum would mean that two of them
    // wrote at once.
    EXPECT_EQ(nFirst, 3 * kRounds);
    EXPECT_EQ(lock.m_nWord.load(), 0);
}

// ---- recording variants and guards ----

TEST_F(LockTest, RecordingWaitNamesTheHolder) {
    m_recorder.m_bSleepLogOn = true;
    RecordingSpinMutex mutex;
    LockMutex(mutex, "Holder.cpp", 10);
    std::thread waiter([&] {
        LockMutex(mutex, "Waiter.cpp", 20);
        UnlockMutex(mutex);
    });
    // The first wait is logged at once, so the line appears while the lock is still held at
    // Holder.cpp, 10.
    ASSERT_TRUE(WaitUntil([&] { return !m_recorder.SleepLog().empty(); }));
    UnlockMutex(mutex);
    waiter.join();
    EXPECT_EQ(m_recorder.SleepLog()[0], "Waiter.cpp, 20 [Holder.cpp, 10] 03:04:05\n");
    // The recorded place is that of the last thread to take the lock, and it remains after the
    // release.
    EXPECT_STREQ(mutex.m_holder.m_pszFile.load(), "Waiter.cpp");
    EXPECT_EQ(mutex.m_holder.m_nLine.load(), 20u);
    // The plain waits keep a state of their own: their first wait is logged at once too.
    LockWait("Plain.cpp", 30);
    // rfind from position 0 tests only whether the line starts with this text.
    EXPECT_EQ(m_recorder.SleepLog().back().rfind("Plain.cpp, 30, ", 0), 0u);
}

TEST_F(LockTest, RecordingReaderWaitNamesTheWriter) {
    m_recorder.m_bSleepLogOn = true;
    RecordingRWSpinLock lock;
    RWBeginRead(lock, "Reader.cpp", 1);
    // The upgrade records its own place, so the waiting reader is told Writer.cpp, 5 and not the
    // place where the read began.
    RWReadToWrite(lock, "Writer.cpp", 5);
    std::thread reader([&] {
        RWBeginRead(lock, "Reader.cpp", 7);
        RWEndRead(lock);
    });
    ASSERT_TRUE(WaitUntil([&] { return !m_recorder.SleepLog().empty(); }));
    RWEndWrite(lock);
    reader.join();
    EXPECT_EQ(m_recorder.SleepLog()[0], "Reader.cpp, 7 [Writer.cpp, 5] 03:04:05\n");
    EXPECT_EQ(lock.m_lock.m_nWord.load(), 0);
}

TEST_F(LockTest, GuardsReleaseAndNameTheirPlace) {
    RecordingOwnerSpinMutex owner;
    {
        COwnerMutexGuard outer(owner);
        // The line below must follow this declaration directly, because it works out the guard's
        // line as its own minus 1. The inner guard records its place over the outer one's.
        COwnerMutexGuard inner(owner);
        const uint32_t nLine = __LINE__ - 1;
        EXPECT_STREQ(owner.m_holder.m_pszFile.load(), "SpinLockTest.cpp");
        EXPECT_EQ(owner.m_holder.m_nLine.load(), nLine);
        // Two holds by the same thread: 1 - 2 = -1.
        EXPECT_EQ(owner.m_lock.m_nCount.load(), -1);
    }
    EXPECT_EQ(owner.m_lock.m_nCount.load(), 1);
    EXPECT_EQ(owner.m_lock.m_nOwner.load(), 0u);

    SpinMutex mutex;
    {
        CMutexGuard guard(mutex);
        EXPECT_EQ(mutex.m_nCount.load(), 0);
    }
    EXPECT_EQ(mutex.m_nCount.load(), 1);

    RWSpinLock lock;
    {
        CReadGuard guard(lock);
        EXPECT_EQ(lock.m_nWord.load(), 1);
        // From here the guard has to end a write instead of a read. The word back at 0 after the
        // scope shows that it does; ending a read would leave it below zero.
        guard.ToWrite();
        EXPECT_EQ(lock.m_nWord.load(), kWriterAlone);
    }
    EXPECT_EQ(lock.m_nWord.load(), 0);
    // No lock here was contended, and neither re-entering nor the upgrade cost a wait round.
    EXPECT_EQ(m_clock.SleptMs(), 0u);
}

}  // namespace
