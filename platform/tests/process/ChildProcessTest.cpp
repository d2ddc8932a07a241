// A helper process on our two pipes: what we write comes back through a shell that copies its
// descriptor 3 to 4, its end is seen on both sides, and a child that does not end is killed and
// reaped.
#include "platform/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/threads/Thread.h"

namespace {

std::string ReadFromChild(platform::CChildProcess& child, size_t nWant) {
    std::string strIn;
    uint8_t buf[64];
    for (int i = 0; i < 100 && strIn.size() < nWant; ++i) {
        const ptrdiff_t n = child.Read(buf, sizeof(buf), 100);
        if (n < 0) break;
        strIn.append(reinterpret_cast<const char*>(buf), size_t(n));
    }
    return strIn;
}

TEST(ChildProcess, ThePipesCarryBothWaysAndTheEndIsSeen) {
    platform::CChildProcess child;
    ASSERT_EQ(child.Start("/bin/sh", {"-c", "cat <&3 >&4"}), 0u);
    ASSERT_TRUE(platform::ProcessExists(child.Pid()));
    const std::string strOut = "hello\n";
    EXPECT_TRUE(child.Write(std::span(reinterpret_cast<const uint8_t*>(strOut.data()),
                                      strOut.size())));
    EXPECT_EQ(ReadFromChild(child, strOut.size()), strOut);
    // Nothing more comes in time while the child waits for input.
    uint8_t b = 0;
    EXPECT_EQ(child.Read(&b, 1, 50), 0);
    child.CloseInput();
    EXPECT_TRUE(child.WaitExit(5000));
    EXPECT_EQ(child.Read(&b, 1, 1000), -1);
    EXPECT_FALSE(child.Write(std::span(&b, 1)));
    EXPECT_FALSE(platform::ProcessExists(child.Pid()));
}

TEST(ChildProcess, AChildThatStaysIsKilledAndItsPriorityFollows) {
    platform::CChildProcess child;
    ASSERT_EQ(child.Start("/bin/sleep", {"60"}), 0u);
    // Lowering needs no privilege.
    EXPECT_TRUE(child.SetPriority(-2));
    EXPECT_FALSE(child.WaitExit(50));
    child.Kill();
    EXPECT_TRUE(child.WaitExit(0));
    EXPECT_FALSE(platform::ProcessExists(child.Pid()));
    EXPECT_FALSE(child.SetPriority(0));
    // A child that has gone leaves writes failing, never a SIGPIPE.
    uint8_t b = 0;
    EXPECT_FALSE(child.Write(std::span(&b, 1)));
}

TEST(ChildProcess, AMissingProgramIsAnError) {
    platform::CChildProcess child;
    EXPECT_NE(child.Start("/nonexistent/program", {}), 0u);
    EXPECT_FALSE(child.Started());
    EXPECT_TRUE(child.WaitExit(0));
}

}  // namespace
