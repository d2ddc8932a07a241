/*
 * Checks how a scoped fake behaves with no shell port installed, with a fake of its own kind and
 * with another implementation. Each test opens an inner scope, looks at the port through
 * ShellPort() and checks after the scope that the earlier state is back.
 */
#include "base/testing/JoinedPortFake.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "base/testing/ShellPortFake.h"

namespace {

using CJoinedShell = basetest::CJoinedPortFake<basetest::CShellPortFake>;

// std::tie yields references, so this names the members to be put back without copying them.
auto OwnerMembers(basetest::CShellPortFake& f) { return std::tie(f.m_fnOwnerWindow); }

TEST(JoinedPortFake, InstallsItsOwnFakeWhenNoneIsThereAndTakesItOutAgain) {
    // The test means nothing if an earlier one left a port installed, so it stops here.
    ASSERT_FALSE(ShellPortInstalled());
    {
        CJoinedShell shell(&InstallShellPort, &ShellPort, OwnerMembers);
        shell->m_fnOwnerWindow = [] { return 7u; };
        EXPECT_TRUE(ShellPortInstalled());
        EXPECT_EQ(ShellPort()->OwnerWindow(), 7u);
    }
    EXPECT_FALSE(ShellPortInstalled());
    // ShellPort() can still be called with nothing installed and answers 0.
    EXPECT_EQ(ShellPort()->OwnerWindow(), 0u);
}

TEST(JoinedPortFake, JoinsAnInstalledFakeAndPutsBackOnlyItsOwnMembers) {
    auto outer = std::make_shared<basetest::CShellPortFake>();
    outer->m_fnOwnerWindow = [] { return 1u; };
    outer->m_fnLogViewWindow = [] { return 2u; };
    CScopedPort<IShellPort> guard(&InstallShellPort, outer);
    {
        CJoinedShell inner(&InstallShellPort, &ShellPort, OwnerMembers);
        // Same address: the outer fake was joined, not copied.
        EXPECT_EQ(&*inner, outer.get());
        inner->m_fnOwnerWindow = [] { return 9u; };
        EXPECT_EQ(ShellPort()->OwnerWindow(), 9u);
        EXPECT_EQ(ShellPort()->LogViewWindow(), 2u) << "the outer fake's other members stay";
    }
    EXPECT_EQ(ShellPort(), outer);
    EXPECT_EQ(ShellPort()->OwnerWindow(), 1u);
    EXPECT_EQ(ShellPort()->LogViewWindow(), 2u);
}

// A port fake of another kind is replaced for the scope, not joined.
TEST(JoinedPortFake, ReplacesAnImplementationThatIsNotItsKindOfFake) {
    auto other = std::make_shared<CNullShellPort>();
    CScopedPort<IShellPort> guard(&InstallShellPort, other);
    {
        CJoinedShell shell(&InstallShellPort, &ShellPort, OwnerMembers);
        EXPECT_NE(ShellPort(), other);
    }
    EXPECT_EQ(ShellPort(), other);
}

}  // namespace
