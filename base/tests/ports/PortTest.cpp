#include "base/ports/Port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

class ICounter {
public:
    virtual ~ICounter() = default;
    virtual int Value() = 0;
};

class CNullCounter : public ICounter {
public:
    int Value() override { return 0; }
};

// An implementation that answers through a function member, as the recording fakes do: called
// after its owner emptied it, the member would throw bad_function_call.
class CHookCounter : public ICounter {
public:
    explicit CHookCounter(int nValue) : m_fnValue([nValue] { return nValue; }) {}
    ~CHookCounter() override { m_fnValue = nullptr; }
    int Value() override { return m_fnValue(); }

private:
    std::function<int()> m_fnValue;
};

CPort<ICounter>& Slot() {
    static CPort<ICounter> port(std::make_shared<CNullCounter>());
    return port;
}

std::shared_ptr<ICounter> InstallCounter(std::shared_ptr<ICounter> pImpl) {
    return Slot().Install(std::move(pImpl));
}

TEST(PortTest, InstallAnswersThePreviousOneAndNullPutsTheNullOneBack) {
    EXPECT_FALSE(Slot().Installed());
    EXPECT_EQ(Slot().Get()->Value(), 0);
    auto pFirst = std::make_shared<CHookCounter>(1);
    EXPECT_EQ(InstallCounter(pFirst), nullptr);
    EXPECT_TRUE(Slot().Installed());
    EXPECT_EQ(InstallCounter(std::make_shared<CHookCounter>(2)), pFirst);
    EXPECT_EQ(Slot().Get()->Value(), 2);
    {
        CScopedPort<ICounter> guard(&InstallCounter, std::make_shared<CHookCounter>(3));
        EXPECT_EQ(Slot().Get()->Value(), 3);
    }
    EXPECT_EQ(Slot().Get()->Value(), 2);
    EXPECT_NE(InstallCounter(nullptr), nullptr);
    EXPECT_FALSE(Slot().Installed());
    EXPECT_EQ(Slot().Get()->Value(), 0);
}

// A caller on another thread keeps calling while the owner installs and takes out its
// implementation over and over: every call answers the Null value or the implementation's,
// never a half-gone one.
TEST(PortTest, CallsRaceInstallsWithoutABadCall) {
    std::atomic<bool> bStop{false};
    std::atomic<int> nBad{0};
    std::atomic<long> nCalls{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 2; ++i)
        callers.emplace_back([&] {
            while (!bStop.load()) {
                try {
                    int nValue = Slot().Get()->Value();
                    if (nValue != 0 && nValue != 7) ++nBad;
                } catch (const std::bad_function_call&) {
                    ++nBad;
                }
                ++nCalls;
            }
        });
    // Until the callers have called often enough for the race to mean anything.
    for (int i = 0; i < 20000 || nCalls.load() < 20000; ++i) {
        InstallCounter(std::make_shared<CHookCounter>(7));
        InstallCounter(nullptr);
    }
    bStop = true;
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(nBad.load(), 0);
    EXPECT_FALSE(Slot().Installed());
}

}  // namespace
