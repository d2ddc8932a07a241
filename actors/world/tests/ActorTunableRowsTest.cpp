// The actor rows of tunables, switches and event routines with the real script system, class
// table and instance: what is stored, what is answered and what is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "actors/world/Walking.h"
#include "actors/world/testing/ActorRowsFixture.h"
#include "script/compiler/Routine.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/ScriptClass.h"

namespace {

// Adds two helpers to the fixture: one gives an actor a soul, the other unwraps a real answer. The
// tests call each row through Sysfunc and then read the actor's fields directly, so the stored
// value and the answered value are checked apart.
class ActorTunableRows : public actorworldtest::CActorRowsTest {
protected:
    // Makes an instance of the named class and puts it in the actor's first call cell, where the
    // rows look for the soul. The class must have been loaded before. A failed ASSERT leaves only
    // this helper, so the calling test goes on with an actor that has no soul.
    static void GiveSoul(CActor& actor, const char* pszClass) {
        CScriptClass* pClass = ClassTable.GetClass(Symbols.Add(pszClass));
        ASSERT_NE(pClass, nullptr) << pszClass;
        actor.m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
    }
    static double Real(const CPoly& value) { return value.RealValue(); }
};

// ---- tunables ----

TEST_F(ActorTunableRows, GetterSettersAnswerTheOldValueAndStoreByTheirRules) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    struct Case {
        const char* pszRow;
        CPoly given;
        double fOld;    // answered
        double fAfter;  // answered by the next call without a value
    };
    // The rows run in order on one actor, so each old value is what the row before left behind.
    // ActorLerpFactor shows it: 0.05 is stored as 0.2, the next call answers 0.2 and stores 1 as
    // 0.8, and the third answers 0.8 and keeps 0.5 as given. Moving or removing a row changes what
    // its successors must expect.
    const Case cases[] = {
        {"ActorLerpFactor", R(0.05), 0.6, 0.2},         {"ActorLerpFactor", I(1), 0.2, 0.8},
        {"ActorLerpFactor", R(0.5), 0.8, 0.5},          {"ActorDistFactor", R(0.0005), 0.0, 1.0},
        {"ActorDistFactor", I(-1), 1.0, -1.0},          {"ActorNearDistWalk", kNil, 100.0, 100.0},
        {"ActorNearDistWalk", R(0.5), 100.0, 100.0},    {"ActorNearDistWalk", I(150), 100.0, 150.0},
        {"ActorNearDistRun", kNil, 300.0, 300.0},       {"ActorRotateSpeedWalk", kNil, 0.09, 0.09},
        {"ActorRotateSpeedRun", R(0.5), 0.27, 0.5},     {"ActorSpeedWalk", R(-2), 0.12, -2.0},
        {"ActorBirdsEyeCameraDist", I(35), 20.0, 35.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszRow) + " " + c.given.AsText());
        // The first call hands over the value and must answer the old one. The second passes no
        // value, so it reads what the rule made of it: 0.5 for ActorNearDistWalk leaves 100, while
        // 150 is taken.
        EXPECT_NEAR(Real(Sysfunc(c.pszRow, {self, c.given})), c.fOld, 1e-6);
        EXPECT_NEAR(Real(Sysfunc(c.pszRow, {self})), c.fAfter, 1e-5);
    }
    // The walk distance is also kept squared, and the setter has to renew both: the last accepted
    // value was 150, and 150 * 150 is 22500.
    EXPECT_EQ(actor.m_fNear2Walk, 22500.0f);
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ActorTunableRows, ExpressionCountLanguageAndGravity) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    // A real is rounded to the nearest integer, not cut: 7.6 is stored as 8, which the next call
    // answers.
    EXPECT_EQ(Sysfunc("ActorMaxExpr", {self, R(7.6)}), I(5));
    EXPECT_EQ(Sysfunc("ActorMaxExpr", {self}), I(8));
    actor.m_atomLanguage = Symbols.Add("en");
    // A string names the language as well as a symbol does, and the answer is a symbol in either
    // case.
    EXPECT_EQ(Sysfunc("ActorLanguage", {self, S("de")}), Sym("en"));
    // A number is taken as the atom itself, without its fraction, so 3.4 becomes the symbol with
    // atom 3.
    EXPECT_EQ(Sysfunc("ActorLanguage", {self, R(3.4)}), Sym("de"));
    EXPECT_EQ(Sysfunc("ActorLanguage", {self}), CPoly::Symbol(3));
    // Program-wide; kept negated, never below 0.
    const float fBefore = Gravity();
    EXPECT_NEAR(Real(Sysfunc("Gravity", {R(0.5)})), fBefore, 1e-6);
    // Answers the 0.5 of the call before. The -3 is stored as 0, which the read below shows.
    EXPECT_NEAR(Real(Sysfunc("Gravity", {I(-3)})), 0.5, 1e-6);
    EXPECT_EQ(Real(Sysfunc("Gravity", {})), 0.0);
    // The value belongs to the program and not to the actor, so the 0 left above would otherwise
    // reach later tests.
    SetGravity(fBefore);
}

TEST_F(ActorTunableRows, SwitchesTakeNilAsOnAndANewWalkEndsTheDisablings) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    // Cleared first, so that the 1 below can only come from the call without a value.
    actor.m_bHitCheck = 0;
    Sysfunc("ActorEnableHitRoutine", {self});
    EXPECT_EQ(actor.m_bHitCheck, 1);
    Sysfunc("ActorEnableCollideRoutine", {self, kFalse});
    EXPECT_EQ(actor.m_bCollideCheck, 0);
    // Another type is reported and counts as FALSE.
    Sysfunc("ActorEnableCollideRoutine", {self, kTrue});
    // The switch was turned on just before, so the 0 that follows shows that the integer 1 turned
    // it off and was not merely ignored.
    Sysfunc("ActorEnableCollideRoutine", {self, I(1)});
    EXPECT_EQ(actor.m_bCollideCheck, 0);
    // Fails only when both lists are empty: the complaint may arrive as a box or as a report.
    EXPECT_FALSE(m_boxes.empty() && m_reports.empty());
    Sysfunc("ActorDisableFallingRoutine", {self});
    Sysfunc("ActorDisableAutoY", {self, kTrue});
    EXPECT_EQ(actor.m_bNoFallRoutine, 1);
    EXPECT_EQ(actor.m_bNoAutoY, 1);
    // Starting a walk clears both disablings, so a script has to set them again for each walk.
    actor.StartWalkTo({100, 0, 100}, 0.0f, 0, false);
    EXPECT_EQ(actor.m_bNoFallRoutine, 0);
    EXPECT_EQ(actor.m_bNoAutoY, 0);
}

// ---- event routines ----

TEST_F(ActorTunableRows, SlotRowsStoreMethodsOfTheSoulAndEmptyOnUnknownNames) {
    // Step and Click are methods of the soul, while Plain is a FUNCTION outside the class. That
    // makes Plain a name which exists in the program but which the slots must still refuse.
    Load(
        "CLASS SoulWalker\nx\n"
        "ON SoulWalker Step(a)\nRETURN 1\n"
        "ON SoulWalker Click(a, x, y)\nRETURN 1\n"
        "FUNCTION Plain\nRETURN 3\n");
    CActor& actor = NewActor();
    GiveSoul(actor, "SoulWalker");
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorOnPreUpdate", {self, Sym("Step")}), CPoly::Symbol(0));
    // Kept to compare with after the reading call, which must leave the very same cell in the
    // slot.
    const CCell* pStep = actor.m_apRoutine[kRoutinePreUpdate];
    ASSERT_NE(pStep, nullptr);
    // Without a Function the call only reads.
    EXPECT_EQ(Sysfunc("ActorOnPreUpdate", {self}), Sym("Step"));
    EXPECT_EQ(actor.m_apRoutine[kRoutinePreUpdate], pStep);
    // The slots that nothing calls keep and answer their routines all the same.
    for (const char* pszRow : {"ActorOnLButtonUp", "ActorOnRButtonUp", "ActorOnRButtonDblClk"}) {
        SCOPED_TRACE(pszRow);
        // The name is given as a string here and as a symbol above; both find the method. The
        // empty symbol is the answer because the slot held nothing before.
        EXPECT_EQ(Sysfunc(pszRow, {self, S("Click")}), CPoly::Symbol(0));
        EXPECT_EQ(Sysfunc(pszRow, {self}), Sym("Click"));
    }
    EXPECT_NE(actor.m_apRoutine[kRoutineRButtonDblClk], nullptr);
    EXPECT_TRUE(m_reports.empty());
    // A name the soul lacks: the report, the old name, the slot empty.
    Sysfunc("ActorOnHit", {self, Sym("Step")});
    EXPECT_EQ(Sysfunc("ActorOnHit", {self, Sym("Plain")}), Sym("Step"));
    EXPECT_TRUE(Reported("Routine 'Plain' invalid for 'T'"));
    EXPECT_EQ(actor.m_apRoutine[kRoutineHit], nullptr);
    EXPECT_EQ(Sysfunc("ActorOnHit", {self}), CPoly::Symbol(0));
}

TEST_F(ActorTunableRows, CallbackFlagsAStandingActorAndKeepsWhereItBegan) {
    Load("CLASS SoulWalker\nx\nON SoulWalker Step(a, n, f)\nRETURN 1\nFUNCTION Dummy\nRETURN 0\n");
    CActor& actor = NewActor();
    GiveSoul(actor, "SoulWalker");
    // An arbitrary distance that the row must copy into m_fCallbackDist as the starting point of
    // the callback.
    actor.m_fWalked = 42.0f;
    // The flag is taken away so that the checks below see the one set by the row.
    Unflag(actor);
    Sysfunc("ActorOnCallback", {actor.SelfValue(), Sym("Step")});
    EXPECT_TRUE(actor.m_bFlagged);
    EXPECT_TRUE(ActorsAreFlagged());
    EXPECT_EQ(actor.m_fCallbackDist, 42.0f);
    EXPECT_NE(actor.m_apRoutine[kRoutineCallback], nullptr);
    // Flagged also when the name finds nothing.
    Unflag(actor);
    Sysfunc("ActorOnCallback", {actor.SelfValue(), Sym("Nothing")});
    EXPECT_TRUE(actor.m_bFlagged);
    EXPECT_EQ(actor.m_apRoutine[kRoutineCallback], nullptr);
}

TEST_F(ActorTunableRows, ProgramWideRoutinesTakeFunctionsAndTraceTheRest) {
    // Hello exists both as a method and as a FUNCTION. No actor or soul is set up in this test, so
    // the name has to be found among the functions.
    Load(
        "CLASS SoulWalker\nx\nON SoulWalker Hello(a)\nRETURN 1\n"
        "FUNCTION Hello(a, b)\nRETURN 1\nFUNCTION Bye(a, b)\nRETURN 1\n");
    EXPECT_EQ(Sysfunc("OnActorInit", {Sym("Hello")}), CPoly::Symbol(0));
    ASSERT_NE(ActorInitRoutine(), nullptr);
    // The search below starts at this length, so only text traced by the refused call can match.
    const std::string strBefore = Trace();
    EXPECT_EQ(Sysfunc("OnActorInit", {Sym("NoSuchFunction")}), Sym("Hello"));
    EXPECT_NE(Trace().find("OnActorInit(): Routine 'NoSuchFunction' invalid\n", strBefore.size()),
              std::string::npos);
    // Unlike the slots of an actor, a bad name here leaves a line in the trace and no report. The
    // old routine is dropped all the same.
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(ActorInitRoutine(), nullptr);
    // A routine handle of a FUNCTION is taken as it is.
    Routine* pBye = Get("Bye");
    ASSERT_NE(pBye, nullptr);
    const CPoly handle = CPoly::Pointer(pBye->OwnHandle(), kAtomRoutineHandle);
    EXPECT_EQ(Sysfunc("OnActorExit", {handle}), CPoly::Symbol(0));
    EXPECT_EQ(Sysfunc("OnActorExit", {}), Sym("Bye"));
    // The empty symbol is a value and clears the routine, whereas the call without arguments above
    // only reads it.
    Sysfunc("OnActorExit", {CPoly::Symbol(0)});
    EXPECT_EQ(ActorExitRoutine(), nullptr);
}

TEST_F(ActorTunableRows, RoutineIsValidAsksTheOwnersSoulAfterTheNameRule) {
    // A soul cannot have a method of 32 characters either: the store refuses such names.
    const std::string str32(32, 'W');
    Load("CLASS SoulWalker\nx\nON SoulWalker Wave(a)\nRETURN 1\nFUNCTION Dummy\nRETURN 0\n");
    CActor& actor = NewActor();
    EXPECT_EQ(Sysfunc("ActorRoutineIsValid", {Sym("Wave")}), kFalse);
    SetOwnerActor(&actor);
    // There is an owner now but no soul to ask, so the answer is still FALSE.
    EXPECT_EQ(Sysfunc("ActorRoutineIsValid", {Sym("Wave")}), kFalse);
    GiveSoul(actor, "SoulWalker");
    struct Case {
        CPoly value;
        CPoly expect;
    };
    // Symbols and strings are both looked up in the soul. A missing method, a name that breaks the
    // name rule and a value that is no name at all give a plain FALSE, and the check after the
    // loop makes sure that none of them is reported.
    for (const auto& [value, expect] :
         {Case{Sym("Wave"), kTrue}, Case{S("Wave"), kTrue}, Case{S("Wink"), kFalse},
          Case{S(str32), kFalse}, Case{S("Wa!ve"), kFalse}, Case{I(1), kFalse}}) {
        SCOPED_TRACE(value.AsText());
        EXPECT_EQ(Sysfunc("ActorRoutineIsValid", {value}), expect);
    }
    EXPECT_TRUE(m_reports.empty());
}

}  // namespace
