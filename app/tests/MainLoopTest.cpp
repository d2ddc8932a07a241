#include "app/MainLoop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A task that throws is reported with its message number and the round goes on.
TEST(MainLoop, AThrowingTaskIsReportedAndTheNextRuns) {
    platform::CTaskQueue queue;
    std::vector<std::string> log;
    GuardTaskQueue(queue, [&](const char* pszLine) { log.push_back(pszLine); });
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); }, 0x4E5);
    queue.Post([]() { throw std::runtime_error("task failed"); }, 0x4E7);
    queue.Post([&] { ran.push_back(3); }, 0x4E9);
    EXPECT_EQ(queue.RunPending(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(log, (std::vector<std::string>{"C MainQueue 0x4e7\n"}));
    EXPECT_EQ(platform::CurrentMessage(), 0u);
}

// Without the guard the exception leaves the round and the rest waits for the next.
TEST(MainLoop, WithoutTheGuardTheRestWaits) {
    platform::CTaskQueue queue;
    std::vector<int> ran;
    queue.Post([]() { throw std::runtime_error("task failed"); });
    queue.Post([&] { ran.push_back(2); });
    EXPECT_THROW(queue.RunPending(), std::runtime_error);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(ran, (std::vector<int>{2}));
}

}  // namespace
