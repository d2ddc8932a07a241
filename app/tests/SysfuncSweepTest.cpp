// Every registered system function, called from script code through LOCALs with each argument
// tag in turn, after the real start-up: the compiler checks argument types only where it can see
// them, so each handler meets whatever a LOCAL holds. None may crash, hang or leak; each answers
// or reports an argument error. The functions without arguments are called before any house
// exists and again in the guest's house.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "app/tests/FirstStartFixture.h"
#include "app/tests/SysfuncSweep.h"
#include "base/errors/CrashReport.h"
#include "base/errors/ErrorReport.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
#include "rooms/Room.h"
#include "scene/Scene.h"
#include "script/runtime/RuntimeThread.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "testsupport/RegistryScope.h"

namespace {

// The sweep is split into parts so that CTest can run them in parallel.
constexpr int kParts = 8;
// A call that takes longer than this hangs.
constexpr auto kHangLimit = std::chrono::seconds(60);

// Ends the process, naming the function, when one call takes longer than the limit: a hang
// would otherwise only show as the test's time-out, without the name.
class CHangWatch {
public:
    CHangWatch() : m_thread([this] { Watch(); }) {}
    ~CHangWatch() {
        {
            std::lock_guard lock(m_mutex);
            m_bStop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    void Enter(const std::string& strName) {
        std::lock_guard lock(m_mutex);
        m_strName = strName;
        ++m_nCalls;
    }

private:
    void Watch() {
        std::unique_lock lock(m_mutex);
        while (!m_bStop) {
            uint64_t nSeen = m_nCalls;
            if (m_wake.wait_for(lock, kHangLimit, [&] { return m_bStop || m_nCalls != nSeen; }))
                continue;
            std::fprintf(stderr, "Sweep: '%s' hangs\n", m_strName.c_str());
            std::abort();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_strName;
    uint64_t m_nCalls = 0;
    bool m_bStop = false;
    std::thread m_thread;
};

// The client's modules, started as the client starts them.
class SysfuncSweepSkips : public ::testing::Test {
protected:
    void SetUp() override {
        m_nShow = ShowInternal.exchange(0);
        std::string strError;
        ASSERT_TRUE(AppInit({}, strError)) << strError;
    }
    void TearDown() override {
        AppExit();
        ReleaseStartHooks();
        ShowInternal = m_nShow;
    }

    testsupport::CRegistryScope m_registry;
    CSweepClock m_clock;
    platform::CScopedClock m_clockScope{m_clock};
    uint32_t m_nShow = 0;
};

class SysfuncSweep : public SysfuncSweepSkips, public ::testing::WithParamInterface<int> {};

TEST_P(SysfuncSweep, EveryFunctionTakesEveryArgumentTag) {
    std::vector<CSweepTarget> targets = SweepTargets();
    // The start-up registers several hundred; far fewer means the sweep lost its targets.
    ASSERT_GT(targets.size(), 700u);
    CHangWatch watch;
    std::vector<std::string> notCompiled;
    size_t nCalled = 0;
    for (size_t i = size_t(GetParam()); i < targets.size(); i += kParts) {
        const CSweepTarget& target = targets[i];
        if (target.m_nArgs == 0) continue;
        SCOPED_TRACE(target.m_strName);
        watch.Enter(target.m_strName);
        CSweepCaller caller(target);
        if (!caller.Compiled()) {
            notCompiled.push_back(target.m_strName + ": " + caller.CompileError());
            continue;
        }
        caller.CallAll(CurrentRuntimeThread());
        ++nCalled;
    }
    // A call the compiler refuses for LOCAL arguments is one only literals may be given to.
    for (const std::string& strLine : notCompiled) ADD_FAILURE() << strLine;
    EXPECT_GT(nCalled, 0u);
}

INSTANTIATE_TEST_SUITE_P(Parts, SysfuncSweep, ::testing::Range(0, kParts));

// The functions without arguments, each called once right after the start, before any space or
// owner exists, and once more in the guest's house as a first start leaves it.
class SysfuncSweepBare : public apptest::CFirstStartTest {
protected:
    // Every target once; a call that does not compile is a failure.
    void CallEach(const std::vector<CSweepTarget>& targets, CHangWatch& watch,
                  const std::string& strState) {
        for (const CSweepTarget& target : targets) {
            SCOPED_TRACE(target.m_strName + " " + strState);
            watch.Enter(target.m_strName + " " + strState);
            CSweepCaller caller(target);
            if (!caller.Compiled()) {
                ADD_FAILURE() << caller.CompileError();
                continue;
            }
            caller.Call(CurrentRuntimeThread(), 0, ESweepValue::Nil, false);
        }
    }

    CSweepClock m_clock;
    platform::CScopedClock m_clockScope{m_clock};
};

TEST_F(SysfuncSweepBare, FunctionsWithoutArgumentsAnswerBeforeAnyHouseAndInTheGuests) {
    std::vector<CSweepTarget> bare;
    for (const CSweepTarget& target : SweepTargets())
        if (target.m_nArgs == 0) bare.push_back(target);
    // Over a hundred, variants included: far fewer means the sweep lost them.
    ASSERT_GT(bare.size(), 100u);
    CHangWatch watch;
    CallEach(bare, watch, "before any house");

    ActivateGuest();
    ASSERT_NE(TheScene(), nullptr);
    ASSERT_NE(TheScene()->Room(), nullptr) << "the guest's house is not open";
    CallEach(bare, watch, "in the guest's house");
}

// The list of functions left out names only registered ones, so that it cannot keep a function
// out of the sweep after its name has changed.
TEST_F(SysfuncSweepSkips, NameRegisteredFunctions) {
    for (std::string_view name : SweepSkipNames())
        EXPECT_NE(SysfuncLookupName(std::string(name).c_str()), nullptr) << name;
}

}  // namespace
