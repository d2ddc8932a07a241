/*
 * Checks that scoped uses of a port share one installed fake and undo only their own changes. A
 * use names the members it changes in its constructor or through Set and Own, and the tests
 * compare the port's answers inside and after its scope. Where no fake of the right kind is there,
 * the use brings its own and the previous state returns at the end.
 */
#include "base/testing/PortFake.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/testing/ShellPortFake.h"

namespace {

using CShellUse = basetest::CPortFake<basetest::CShellPortFake>;

TEST(PortFake, InstallsItsOwnFakeWhenNoneIsThereAndTakesItOutAgain) {
    ASSERT_FALSE(ShellPortInstalled());
    {
        // The member pointer tells the use what to put back; the assignment through the arrow on
        // the next line is then undone with the scope.
        CShellUse shell(&basetest::CShellPortFake::m_fnOwnerWindow);
        shell->m_fnOwnerWindow = [] { return 7u; };
        EXPECT_TRUE(ShellPortInstalled());
        EXPECT_EQ(ShellPort()->OwnerWindow(), 7u);
    }
    EXPECT_FALSE(ShellPortInstalled());
    EXPECT_EQ(ShellPort()->OwnerWindow(), 0u);
}

TEST(PortFake, JoinsAnInstalledFakeAndPutsBackOnlyItsOwnMembers) {
    auto outer = std::make_shared<basetest::CShellPortFake>();
    outer->m_fnOwnerWindow = [] { return 1u; };
    outer->m_fnLogViewWindow = [] { return 2u; };
    CScopedPort<IShellPort> guard(&InstallShellPort, outer);
    {
        CShellUse inner(&basetest::CShellPortFake::m_fnOwnerWindow);
        // Comparing addresses proves that the outer fake itself is used.
        EXPECT_EQ(&*inner, outer.get());
        inner->m_fnOwnerWindow = [] { return 9u; };
        EXPECT_EQ(ShellPort()->OwnerWindow(), 9u);
        EXPECT_EQ(ShellPort()->LogViewWindow(), 2u) << "the outer fake's other members stay";
    }
    EXPECT_EQ(ShellPort(), outer);
    EXPECT_EQ(ShellPort()->OwnerWindow(), 1u);
    EXPECT_EQ(ShellPort()->LogViewWindow(), 2u);
}

// Uses of one port share its fake; each puts back what it set, whichever way it set it, so the
// earlier use answers again once a later one ends.
TEST(PortFake, NestedUsesShareTheFakeAndEachPutsBackItsOwnMembers) {
    // No member is named here, so Set and Own have to name each one when it is changed.
    CShellUse first;
    first.Set(&basetest::CShellPortFake::m_fnOwnerWindow, [] { return 1u; });
    {
        CShellUse second;
        EXPECT_EQ(&*second, &*first);
        // Own gives the member itself to assign to, Set takes the new function as an argument;
        // both are undone. The owner window goes from 1 to 2 and back to 1.
        second.Own(&basetest::CShellPortFake::m_fnOwnerWindow) = [] { return 2u; };
        second.Set(&basetest::CShellPortFake::m_fnLogViewWindow, [] { return 3u; });
        EXPECT_EQ(ShellPort()->OwnerWindow(), 2u);
        EXPECT_EQ(ShellPort()->LogViewWindow(), 3u);
    }
    EXPECT_EQ(ShellPort()->OwnerWindow(), 1u);
    EXPECT_EQ(ShellPort()->LogViewWindow(), 0u) << "a member only the later use set is unset";
}

// A port fake of another kind is replaced for the scope, not joined.
TEST(PortFake, ReplacesAnImplementationThatIsNotItsKindOfFake) {
    auto other = std::make_shared<CNullShellPort>();
    CScopedPort<IShellPort> guard(&InstallShellPort, other);
    {
        CShellUse shell;
        // Compared inside the scope, since afterwards the port must be the other one again.
        EXPECT_NE(ShellPort(), other);
    }
    EXPECT_EQ(ShellPort(), other);
}

}  // namespace
