/*
 * Checks that exit steps run by slot, not by order of registration, and that a step runs at most
 * once. The tests register recording steps, call ProgramExit and compare the names collected in
 * the fixture. The registrations live outside the fixture, so each test has to leave them empty
 * for the next. A separate test pins the values of the program's constants.
 */
#include "base/program/ProgramExit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/program/AppConstants.h"

namespace {

class ProgramExitTest : public testing::Test {
protected:
    void TearDown() override {
        // The steps capture the fixture, so one left registered could later run against a
        // destroyed object.
        for (int i = 0; i < int(EExitStep::Count); ++i) UnregisterExitStep(EExitStep(i));
    }
    std::vector<std::string> m_ran;
    void Record(EExitStep eStep, const char* pszName) {
        // Only the pointer is captured, so the name must outlive the step; string literals do.
        RegisterExitStep(eStep, [this, pszName] { m_ran.push_back(pszName); });
    }
};

TEST_F(ProgramExitTest, RunsTheStepsInTheReverseOrderOfTheModules) {
    // Registered in a scrambled order: the slots decide.
    Record(EExitStep::SelfUpdate, "self-update");
    Record(EExitStep::Fonts, "fonts");
    Record(EExitStep::ComDispatch, "COM map");
    Record(EExitStep::Application, "application");
    Record(EExitStep::Room, "room");
    Record(EExitStep::Symbols, "symbols");
    Record(EExitStep::DibBuffer, "DIB buffer");
    Record(EExitStep::ScriptClass, "class record");
    Record(EExitStep::CompilerMaps, "compiler maps");
    Record(EExitStep::AtomLists, "atom lists");
    ProgramExit();
    EXPECT_EQ(m_ran, (std::vector<std::string>{"application", "compiler maps", "symbols", "fonts",
                                               "class record", "room", "atom lists",
                                               "self-update", "DIB buffer", "COM map"}));
}

TEST_F(ProgramExitTest, EachStepRunsOnce) {
    Record(EExitStep::DibBuffer, "first");
    // A slot holds one step, and the later registration replaces the earlier.
    Record(EExitStep::DibBuffer, "again");  // a module started twice
    Record(EExitStep::Symbols, "symbols");
    UnregisterExitStep(EExitStep::Symbols);
    ProgramExit();
    // The second call must find nothing left, or "again" would be recorded twice.
    ProgramExit();
    EXPECT_EQ(m_ran, std::vector<std::string>{"again"});
}

TEST_F(ProgramExitTest, AStepMayRegisterALaterOne) {
    // The application's end may still hand work to a step that runs after it.
    RegisterExitStep(EExitStep::Application, [this] {
        m_ran.push_back("application");
        Record(EExitStep::SelfUpdate, "self-update");
        // Registered after self-update but run before it: slots decide here too.
        Record(EExitStep::CompilerMaps, "compiler maps");
    });
    ProgramExit();
    EXPECT_EQ(m_ran, (std::vector<std::string>{"application", "compiler maps", "self-update"}));
}

TEST(AppConstants, FixedValues) {
    EXPECT_EQ(std::string(kClientRequestHeader), "velto-Client: ambrix\x0D\x0A");
    // Twenty characters of text, CR, LF and the terminating zero make 23.
    EXPECT_EQ(sizeof kClientRequestHeader, 23u);
    EXPECT_EQ(kPickDistanceSquared, 30625.0);
    EXPECT_EQ(kActorHalfScale, 50.0f);
    EXPECT_EQ(kActorInvScale, 0.01f);
    const double view[] = {kViewWindowLeft, kViewWindowRight, kViewWindowBottom, kViewWindowTop,
                           kViewNear, kViewFar};
    const double expect[] = {-0.02, 0.02, -0.02, 0.02, 10.0, 25000.0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(view[i], expect[i]) << i;
}

}  // namespace
