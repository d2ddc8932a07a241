// The actor rows that pose with whole postures and declare the walk's posture sets, the height
// lists, the stand posture and the walk tables, with the real script system, posture cache and
// instance: exact reports, what changes and what survives a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/TemplateCache.h"
#include "actors/world/testing/ActorRowsFixture.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"

namespace {

using actorworldtest::PoseTemplate;

// Adds two readers to the shared actor fixture: one turns a declared posture set into joint
// numbers, the other measures how tall an actor stands in its present pose. The tests use both to
// check results that the script rows do not return themselves.
class ActorPostureRows : public actorworldtest::CActorRowsTest {
protected:
    // The joint numbers come out in stored order, so a comparison with the result checks the
    // sorting as well as the membership. The posture index is not checked here; tests assert
    // m_nPostures first.
    static std::vector<int32_t> SetJoints(const CPostureSet& set, size_t nPosture) {
        std::vector<int32_t> joints;
        for (const CPostureSetEntry& e : set.m_postures[nPosture]) joints.push_back(e.m_nJoint);
        return joints;
    }
    // The part corners are computed from the present pose and the box is marked stale before it is
    // read, so that a pose set just before is what gets measured. The call therefore changes the
    // actor's cached geometry, not only reads it.
    static float BoxHeight(CActor& actor) {
        actor.UpdatePartCorners();
        actor.m_bBoxStale = 1;
        CBounds box;
        actor.GetBBox(box);
        return box.max.y - box.min.y;
    }
};

// ---- setting postures ----

TEST_F(ActorPostureRows, PosturesAtOnceTurningMixedAndToTheStandAngles) {
    // Flex 40 on joint 1 against a stand flex of 10, set below, keeps the two ends of the later
    // mix apart. With equal ends a wrong factor would go unnoticed.
    StorePostures({{"Lift", " 40   0   0 J1\r\n 20   0   0 J2\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    actor.m_pRest[1] = {10, 0, 0};
    Sysfunc("ActorSetPostureLerp", {self, Sym("Lift")});
    EXPECT_EQ(Angles(actor, 1), (CAngles{40, 0, 0}));
    EXPECT_EQ(actor.m_pTarget[1].m_nState, kTargetTurn);
    // Mixed with the stand angles, turning: 40 towards 10 by a quarter.
    Sysfunc("ActorSetPostureMixLerp", {self, Sym("Lift"), kNil, R(0.25)});
    // A quarter of the way from 40 to 10 is 40 - 0.25 * 30 = 32.5, which is held as the whole
    // angle 33.
    EXPECT_EQ(Angles(actor, 1), (CAngles{33, 0, 0}));
    EXPECT_EQ(actor.m_pTarget[1].m_nState, kTargetTurn);
    // The name is given as a string here and as a symbol above; both find the posture. The angles
    // equal those of the turning call, and only the target state tells the two rows apart.
    Sysfunc("ActorSetPosture", {self, S("Lift")});
    EXPECT_EQ(Angles(actor, 1), (CAngles{40, 0, 0}));
    EXPECT_EQ(actor.m_pTarget[1].m_nState, kTargetAtOnce);
    // Every joint turns home and counts as set; at once the root keeps only its stand flex.
    std::fill(actor.m_pbJointSet.begin(), actor.m_pbJointSet.end(), 0);
    // The set marks were cleared just before, so a count of 4 afterwards can only come from this
    // call marking all four joints, including those the Lift posture never named.
    Sysfunc("ActorSetPostureLerpStand", {self});
    EXPECT_EQ(Angles(actor, 1), (CAngles{10, 0, 0}));
    EXPECT_EQ(std::count(actor.m_pbJointSet.begin(), actor.m_pbJointSet.end(), 1), 4);
    // Joints 0 and 2 are moved away from their zero stand angles first; otherwise the zeros
    // expected below would hold even if the call did nothing.
    actor.SetJointTarget(0, 5, 6, 7);
    actor.SetJointTarget(2, 5, 6, 7);
    Sysfunc("ActorSetPostureStand", {self});
    EXPECT_EQ(Angles(actor, 0), (CAngles{0, 0, 0}));
    EXPECT_EQ(Angles(actor, 2), (CAngles{0, 0, 0}));
    // A posture that is not there: its report, no joint changed, the flags all the same.
    Unflag(actor);
    Sysfunc("ActorSetPostureLerp", {self, Sym("Gone"), kTrue});
    EXPECT_TRUE(
        Reported("ActorSetPostureLerp(): Posture 'Gone' is missing or invalid for 'Bob' "
                 "'T'"));
    // Joint 1 still has the 10 left by the stand posture, not the 40 of Lift, so a failed lookup
    // neither resets nor reapplies anything.
    EXPECT_EQ(Angles(actor, 1), (CAngles{10, 0, 0}));
    EXPECT_TRUE(actor.m_bFlagged);
}

TEST_F(ActorPostureRows, RandomWithoutPostureShakesEveryJointByAtMostTheDefaultRange) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    int nLargest = 0;
    bool bRootMoved = false;
    for (int i = 0; i < 200; ++i) {
        // The angles are put back to 100 in each round so that shakes cannot add up over the 200
        // rounds. Starting at 100 also keeps the results far from 0 and 360, so a plain difference
        // is enough and no wrap needs handling.
        for (int32_t j = 0; j < 4; ++j) actor.SetJointTarget(j, 100, 100, 100);
        Sysfunc("ActorSetPostureRandom", {self});
        for (size_t j = 0; j < 4; ++j)
            for (int32_t a : Angles(actor, j)) {
                ASSERT_LE(std::abs(a - 100), 5) << i << " joint " << j;
                nLargest = std::max(nLargest, std::abs(a - 100));
                if (j == 0 && a != 100) bRootMoved = true;
            }
    }
    // The bound must be reached, not just respected: over 200 rounds of 4 joints with 3 angles,
    // 2400 samples, at least one has to be exactly 5 away. A narrower default range would pass the
    // check in the loop but fail here.
    EXPECT_EQ(nLargest, 5);
    EXPECT_TRUE(bRootMoved);
}

TEST_F(ActorPostureRows, RandomRangeZeroSetsThePostureClampedAndRange255DoesNotFail) {
    StorePostures({{"Wide", "350  10   0 J1\r\n"}});
    std::shared_ptr<CTemplate> pTemplate = PoseTemplate(4, "T");
    // Joint 1's flex may only lie in 0 to 90, while its other two angles have the full circle. The
    // posture's flex of 350 is outside, and the expected result is 0, the end it is nearer to
    // round the circle: 10 away, against 100 for the other end.
    pTemplate->Part(1)->range = {0, 90, 0, 360, 0, 360};
    CActor& actor = NewActor(pTemplate);
    const CPoly self = actor.SelfValue();
    Sysfunc("ActorSetPostureRandom", {self, Sym("Wide"), I(0)});
    EXPECT_EQ(Angles(actor, 1), (CAngles{0, 10, 0}));
    EXPECT_EQ(actor.m_pbJointSet[1], 1);
    // The low byte 255 would divide by zero in 8 bits: it counts as 254.
    for (int i = 0; i < 100; ++i) {
        // From 180, a shake of at most 128 stays between 52 and 308, so the difference below never
        // has to deal with an angle that passed 0 or 360.
        for (int32_t j = 0; j < 4; ++j) actor.SetJointTarget(j, 180, 180, 180);
        Sysfunc("ActorSetPostureRandomLerp", {self, kNil, I(255)});
        // Joint 1's flex is held in its range; every other angle moves freely.
        for (size_t j : {0, 2, 3})
            for (int32_t a : Angles(actor, j)) ASSERT_LE(std::abs(a - 180), 128) << i;
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ActorPostureRows, StandSetSendsOnlySetJointsHomeAndResetsThemForTrueOnly) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    // The reset argument as a script passes it, and the set mark joint 1 should carry after the
    // call.
    struct Case {
        CPoly bReset;
        int32_t nSetAfter;
    };
    // The integer 1 is among the cases because it must behave like NIL: the row looks for the
    // boolean TRUE itself, so a merely non-zero value sends the joint home but leaves its mark.
    for (auto [bReset, nSetAfter] : {Case{kTrue, 0}, Case{I(1), 1}, Case{kNil, 1}}) {
        SCOPED_TRACE(nSetAfter);
        std::fill(actor.m_pbJointSet.begin(), actor.m_pbJointSet.end(), 0);
        // SetJointTarget moves a joint without marking it as set, whereas the ActorSetJoint row
        // marks it. Joint 2 therefore stands for a joint moved by other means, and it must keep
        // its 5, 5, 5 when the set joints go home.
        actor.SetJointTarget(2, 5, 5, 5);
        Sysfunc("ActorSetJoint", {self, Sym("J1"), I(10), I(20), I(30)});
        Sysfunc("ActorSetPostureStandSet", {self, bReset});
        EXPECT_EQ(Angles(actor, 1), actor.m_pRest[1]);
        EXPECT_EQ(actor.m_pbJointSet[1], nSetAfter);
        EXPECT_EQ(Angles(actor, 2), (CAngles{5, 5, 5}));
        EXPECT_EQ(actor.m_pbJointSet[2], 0);
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ActorPostureRows, HeightChoosesOrMixesTheLowerPostures) {
    StorePostures({{"Low", "  0   0   0 J1\r\n"}, {"Mid", " 40   0   0 J1\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    const float H = BoxHeight(actor);
    ASSERT_GT(H, 1.0f);
    // The posture heights are factors of the actor's size, so giving it the measured height makes
    // 0.5 and 0.7 mean half and seven tenths of H in the checks that follow.
    actor.m_vSize.y = H;
    const CAngles before = Angles(actor, 1);
    // Within 0.5 of the current height: the current height, nothing changed, flagged.
    actor.m_lower = {{PostureCache::Get(Symbols.Add("Low")).get(), 0.5f},
                     {PostureCache::Get(Symbols.Add("Mid")).get(), 0.7f}};
    Unflag(actor);
    EXPECT_EQ(Sysfunc("ActorSetPostureHeight", {self, R(H - 0.3)}), R(H));
    EXPECT_EQ(Angles(actor, 1), before);
    EXPECT_TRUE(actor.m_bFlagged);
    // Factors 0.5 and 0.7, 0.6 wanted: the two mixed half and half, the wanted height answered.
    const CPoly reached = Sysfunc("ActorSetPostureHeight", {self, R(0.6 * H)});
    // The weight is (0.6 - 0.5) / (0.7 - 0.5) = 0.5, so joint 1 lands midway between Low's flex 0
    // and Mid's 40, at 20. The answer is compared with a tolerance because it passes through float
    // arithmetic.
    EXPECT_NEAR(reached.RealValue(), 0.6 * H, 1e-4);
    EXPECT_EQ(Angles(actor, 1), (CAngles{20, 0, 0}));
    // No Lower postures: a lower height leaves the pose and answers the current height.
    actor.m_lower.clear();
    // The mix above left joint 1 at 20; it is put to 0 so that the check after the call shows
    // whether an empty list really leaves the pose alone.
    actor.SetJointTarget(1, 0, 0, 0);
    EXPECT_EQ(Sysfunc("ActorSetPostureLerpHeight", {self, R(0.3 * H)}), R(H));
    EXPECT_EQ(Angles(actor, 1), (CAngles{0, 0, 0}));
}

TEST_F(ActorPostureRows, LastPostureIsDeclaredAndClearedForTheOwnerAndForOthers) {
    StorePostures({{"Wave", " 30  10   0 J1\r\n"}});
    CActor& owner = NewActor();
    CActor& other = NewActor();
    // Exactly one of the two actors is the owner. The row keeps the last posture in a different
    // place for each: the owner holds the posture object, the other actor holds a list of received
    // joints.
    SetOwnerActor(&owner);
    for (CActor* pActor : {&owner, &other}) {
        SCOPED_TRACE(pActor == &owner ? "owner" : "other");
        const CPoly self = pActor->SelfValue();
        Sysfunc("ActorPostureLast", {self, Sym("Wave")});
        // Both comparisons read as if and only if: the owner has a current posture and no received
        // joints, the other actor has received joints and no current posture. A value stored in
        // both places would fail one of them.
        EXPECT_EQ(pActor == &owner, pActor->m_pPostureCurrent != nullptr);
        EXPECT_EQ(pActor == &owner, pActor->m_nRecvJoints == 0);
        EXPECT_EQ(Sysfunc("ActorSetPostureLastLerp", {self}), kTrue);
        EXPECT_EQ(Angles(*pActor, 1), (CAngles{30, 10, 0}));
        // Only the lerp bits are compared, since the state may carry further bits besides them.
        EXPECT_EQ(pActor->m_pTarget[1].m_nState & kTargetLerp, kTargetLerp);
        // The second-last slot is another one.
        EXPECT_EQ(Sysfunc("ActorSetPostureLastLerp", {self, kTrue}), kFalse);
        Sysfunc("ActorPostureLast", {self});
        EXPECT_EQ(pActor->m_pPostureCurrent, nullptr);
        EXPECT_EQ(pActor->m_nRecvJoints, 0u);
        EXPECT_EQ(Sysfunc("ActorSetPostureLastLerp", {self}), kFalse);
    }
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ActorPostureRows, LastPostureOffTheMainThreadIsRefused) {
    StorePostures({{"Wave", " 30  10   0 J1\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    std::thread worker([&] {
        // A worker needs a runtime thread of its own before it calls a script row; without it the
        // call would not get as far as the main thread assertion under test.
        NewRuntimeThread();
        Sysfunc("ActorPostureLast", {self, Sym("Wave")});
    });
    // The join comes before the reports and the actor are read, so the checks never run beside the
    // worker's writes.
    worker.join();
    EXPECT_TRUE(Reported("Sysfunc 'ActorPostureLast' asserts IsMainThread()"));
    EXPECT_EQ(actor.m_nRecvJoints, 0u);
}

TEST_F(ActorPostureRows, PostureTestsIgnoreTheRootAndCheckTheTemplatesJoints) {
    // Bend asks for a root flex of 10 that the actor never gets, and Alien names a joint the
    // template lacks. Each posture thus matches on joint 1 alone, which separates what the two
    // kinds of test ignore.
    StorePostures({{"Bend", " 10   0   0 J0\r\n 20   0   0 J1\r\n"},
                   {"Alien", " 20   0   0 J1\r\n  5   0   0 Tail\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    actor.SetJointTarget(1, 20, 0, 0);
    EXPECT_EQ(Sysfunc("ActorIsPosture", {self, Sym("Bend")}), kTrue);
    EXPECT_EQ(Sysfunc("ActorIsPosture", {self, Sym("Alien")}), kTrue);
    // One degree off is enough for a mismatch, so the comparison allows no tolerance.
    // ActorCheckPosture below still accepts Bend, because it looks at the joints' names and not at
    // the present angles.
    actor.SetJointTarget(1, 21, 0, 0);
    EXPECT_EQ(Sysfunc("ActorIsPosture", {self, Sym("Bend")}), kFalse);
    EXPECT_EQ(Sysfunc("ActorCheckPosture", {self, Sym("Bend")}), kTrue);
    EXPECT_EQ(Sysfunc("ActorCheckPosture", {self, Sym("Alien")}), kFalse);
    m_reports.clear();
    EXPECT_EQ(Sysfunc("ActorIsPosture", {self, Sym("Gone")}), kFalse);
    EXPECT_TRUE(Reported("ActorIsPosture(): Posture 'Gone' is missing or invalid for 'Bob' 'T'"));
}

TEST_F(ActorPostureRows, PostureIsValidTakesTheNameRuleBeforeTheStore) {
    const std::string str31(31, 'P'), str32(32, 'P');
    // Both long names are stored, so the refusal of the one with 32 letters can only come from the
    // name rule; 31 letters is the longest name that passes.
    StorePostures({{str31.c_str(), "  0   0   0 J1\r\n"}, {str32.c_str(), "  0   0   0 J1\r\n"}});
    struct Case {
        CPoly value;
        CPoly expect;
    };
    for (const auto& [value, expect] :
         {Case{S(str31), kTrue}, Case{Sym(str31.c_str()), kTrue}, Case{S(str32), kFalse},
          Case{S("Ab:c"), kFalse}, Case{S("Nowhere"), kFalse}, Case{I(3), kFalse}}) {
        SCOPED_TRACE(value.AsText());
        EXPECT_EQ(Sysfunc("PostureIsValid", {value}), expect);
    }
    // An invalid name, an absent posture and even a value of the wrong type are plain FALSE
    // answers. Scripts can use the row to ask first without causing a report.
    EXPECT_TRUE(m_reports.empty());
}

// ---- posture sets ----

TEST_F(ActorPostureRows, PostureSetDeclarationsAndTheirReports) {
    StorePostures({{"A", " 10   0   0 J2\r\n 11   0   0 J1\r\n  1   0   0 J0\r\n"},
                   {"B", " 20   0   0 J1\r\n 21   0   0 J2\r\n"},
                   {"Short", " 30   0   0 J1\r\n"},
                   {"Root", "  5   0   0 J0\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    const CPostureSet& walk = actor.m_aSets[kSetWalk];
    // The shared ending of this test's walk reports: the actor, its template and the beginning of
    // the usage text.
    const std::string strTail = " for 'Bob' 'T'\n([Actor], nArrOffset, nPostureDist, arrPostures";

    // Other order, the root left out: the entries by joint number, the later entry winning.
    Sysfunc("ActorPosturesWalk", {self, I(1), R(25), Array({Sym("A"), S("B")})});
    ASSERT_EQ(walk.m_nPostures, 2u);
    EXPECT_EQ(walk.m_nJoints, 2u);
    EXPECT_EQ(SetJoints(walk, 0), (std::vector<int32_t>{1, 2}));
    // Flex 11 is J1's value although A lists J2 first, which shows that the angles are sorted
    // together with their joint numbers.
    EXPECT_EQ(walk.m_postures[0][0].m_nFlex, 11);
    EXPECT_EQ(walk.m_nCycleStart, 1u);
    EXPECT_EQ(walk.m_fDistance, 25.0f);
    EXPECT_TRUE(m_reports.empty());

    // NIL empties the set and keeps the new offset and distance.
    Sysfunc("ActorPosturesWalk", {self, I(4), R(7)});
    EXPECT_EQ(walk.m_nPostures, 0u);
    EXPECT_TRUE(walk.m_postures.empty());
    // An offset of 4 is stored although the set is empty: the range is checked only against an
    // array that was given.
    EXPECT_EQ(walk.m_nCycleStart, 4u);
    EXPECT_EQ(walk.m_fDistance, 7.0f);

    // Offset and distance failures leave the set declared.
    Sysfunc("ActorPosturesWalk", {self, I(3), R(5), Array({Sym("A"), Sym("B"), Sym("A")})});
    // Valid offsets for three postures are 0 to 2, so 3 is the first one refused. The start falls
    // back to 0 while the postures themselves are kept.
    EXPECT_TRUE(Reported("ActorPosturesWalk(): Offset 3 for array of size 3" + strTail));
    EXPECT_EQ(walk.m_nPostures, 3u);
    EXPECT_EQ(walk.m_nCycleStart, 0u);
    m_reports.clear();
    Sysfunc("ActorPosturesWalk", {self, I(0), I(0), Array({Sym("A")})});
    EXPECT_TRUE(Reported("ActorPosturesWalk(): PostureDist must not be 0" + strTail));
    EXPECT_EQ(walk.m_nPostures, 1u);
    // A distance of 0 is replaced by 10, and the 7 from the earlier declaration does not survive.
    EXPECT_EQ(walk.m_fDistance, 10.0f);

    // Failures that empty the set and keep offset and distance as they were.
    std::vector<CPoly> many(129, Sym("A"));
    // Both lists are one over their limit: 129 postures against 128 and 101 excluded joints
    // against 100. Repeating one name is enough, since the entries are counted whether or not they
    // differ.
    std::vector<CPoly> joints(101, Sym("J1"));
    struct Case {
        CPoly postures;
        CPoly joints;
        std::string strReport;
    };
    for (const auto& [postures, excluded, strReport] : std::vector<Case>{
             {Array(many), kNil, "Max posture count is 128"},
             {Array({Sym("A"), I(7)}), kNil,
              "Invalid type INT instead of SYMBOL/STRING\nin posture array [1]"},
             {Array({Sym("A"), S("Nope")}), kNil, "Invalid posture 'Nope' in array [1]"},
             {Array({Sym("A")}), Array(joints), "Max Joint count is 100"},
             {Array({Sym("A"), Sym("Short")}), kNil,
              "Posture 'Short' has mismatch\nwith previous postures for joint 'J2'"},
             {Array({Sym("A"), Sym("Root")}), kNil, ""}}) {
        SCOPED_TRACE(strReport);
        // A good set with distance 30 is declared before each failing one. The set then has
        // something to lose, and the 99 of the failing call would show if it were taken over.
        Sysfunc("ActorPosturesWalk", {self, I(0), R(30), Array({Sym("B")})});
        m_reports.clear();
        Sysfunc("ActorPosturesWalk", {self, I(0), R(99), postures, excluded});
        EXPECT_EQ(walk.m_nPostures, 0u);
        EXPECT_TRUE(walk.m_postures.empty());
        EXPECT_EQ(walk.m_fDistance, 30.0f);
        // The Root posture names only the root, which sets leave out, so it does not fit the
        // joints of A. This is the one case here that empties the set without a report.
        if (strReport.empty())
            EXPECT_TRUE(m_reports.empty());
        else
            EXPECT_TRUE(Reported("ActorPosturesWalk(): " + strReport + strTail));
    }

    // Exclusions: an unknown one is reported and skipped, the others left out of every posture.
    m_reports.clear();
    Sysfunc("ActorPosturesRotateLeft",
            {self, I(0), R(15), Array({Sym("A"), Sym("B")}), Array({Sym("J2"), Sym("Leg")})});
    const CPostureSet& turn = actor.m_aSets[kSetRotateLeft];
    ASSERT_EQ(turn.m_nPostures, 2u);
    // B named J1 and J2; with J2 excluded only joint 1 is left. The unknown name Leg does not stop
    // the declaration.
    EXPECT_EQ(SetJoints(turn, 1), (std::vector<int32_t>{1}));
    EXPECT_TRUE(Reported("Invalid joint 'Leg' for 'T'"));
}

TEST_F(ActorPostureRows, SetsOfWideTemplatesDriveJointsBelowTheirSlotsOnly) {
    StorePostures({{"Far", " 10   0   0 J5\r\n 20   0   0 J110\r\n 30   0   0 J99\r\n"}});
    // With 120 joints the template does have J110, so its absence from the set comes from the
    // limit of 100 joint slots and not from an unknown name. Joint 99 is the last one that fits.
    CActor& actor = NewActor(120);
    Sysfunc("ActorPosturesRun", {actor.SelfValue(), I(0), R(10), Array({Sym("Far")})});
    const CPostureSet& run = actor.m_aSets[kSetRun];
    ASSERT_EQ(run.m_nPostures, 1u);
    EXPECT_EQ(SetJoints(run, 0), (std::vector<int32_t>{5, 99}));
    // The omission is written to the trace and is not a script report, because the set is still
    // declared and usable.
    EXPECT_NE(Trace().find("ActorPosturesRun(): joints from 100 on are left out of the set for "
                           "'Bob' 'T'"),
              std::string::npos);
}

// ---- height lists, stand posture, tables ----

TEST_F(ActorPostureRows, HeightListsMeasureTheirPosturesAgainstTheStandPosture) {
    StorePostures({{"Stand", "  0   0   0 J1\r\n  0   0   0 J3\r\n"},
                   {"Crouch", "180   0   0 J1\r\n"},
                   {"Kneel", " 90   0   0 J1\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    // Without a stand posture object nothing happens and nothing is reported.
    ASSERT_EQ(actor.m_pPostureStand, nullptr);
    // The factors are heights relative to the stand posture, so without one there is nothing to
    // measure against and the list stays empty.
    Sysfunc("ActorPosturesLower", {self, Array({Sym("Crouch")})});
    EXPECT_TRUE(actor.m_lower.empty());
    EXPECT_TRUE(m_reports.empty());

    // The row answers the name of the previous stand posture; symbol 0 means that there was none.
    EXPECT_EQ(Sysfunc("ActorPostureStand", {self, Sym("Stand")}), CPoly::Symbol(0));
    ASSERT_NE(actor.m_pPostureStand, nullptr);
    // The numbers of a pair list are not used: the factors are measured.
    Sysfunc("ActorPosturesLower", {self, Array({Sym("Crouch"), R(0.7), S("Kneel"), R(0.5)})});
    // Four array elements give two entries, because the numbers after the names are passed over
    // and do not count as postures.
    ASSERT_EQ(actor.m_lower.size(), 2u);
    EXPECT_EQ(actor.m_lower[0].m_pPosture->m_nName, Symbols.Add("Crouch"));
    EXPECT_EQ(actor.m_lower[1].m_pPosture->m_nName, Symbols.Add("Kneel"));
    // The expected factors are measured on a second actor of the same template. Posing the first
    // one would disturb the stand angles and set marks that are checked further down.
    CActor& probe = NewActor();
    const float fStand = BoxHeight(probe);
    for (size_t i = 0; i < 2; ++i) {
        Sysfunc("ActorSetPosture",
                {probe.SelfValue(), CPoly::Symbol(actor.m_lower[i].m_pPosture->m_nName)});
        EXPECT_NEAR(actor.m_lower[i].m_fHeight, BoxHeight(probe) / fStand, 1e-5) << i;
    }
    EXPECT_NE(actor.m_lower[0].m_fHeight, 0.7f);
    // The stand angles come back, and no joint counts as set.
    EXPECT_EQ(Angles(actor, 1), actor.m_pRest[1]);
    EXPECT_EQ(std::count(actor.m_pbJointSet.begin(), actor.m_pbJointSet.end(), 1), 0);

    // A failure leaves the list empty; NIL empties it too.
    Sysfunc("ActorPosturesHigher", {self, Array({Sym("Kneel")})});
    // The list has to be filled once before the failing call; an empty list after the failure then
    // proves that it was cleared and not merely never filled.
    ASSERT_EQ(actor.m_higher.size(), 1u);
    Sysfunc("ActorPosturesHigher", {self, Array({Sym("Kneel"), Sym("Gone")})});
    EXPECT_TRUE(actor.m_higher.empty());
    EXPECT_TRUE(
        Reported("ActorPosturesHigher(): Invalid posture 'Gone' in array [1] for 'Bob' "
                 "'T'\n([Actor], arrPosturesFactors)"));
    Sysfunc("ActorPosturesLower", {self, kNil});
    EXPECT_TRUE(actor.m_lower.empty());
    m_reports.clear();
    Sysfunc("ActorPosturesLower", {self, Array(std::vector<CPoly>(65, Sym("Kneel")))});
    EXPECT_TRUE(Reported("ActorPosturesLower(): Max posture count is 64 for 'Bob' 'T'"));
    EXPECT_TRUE(actor.m_lower.empty());
}

TEST_F(ActorPostureRows, StandPostureNamesOnlyPosturesThatReachTheActor) {
    StorePostures({{"Lean", " 15   0   0 J1\r\n"},
                   {"Alien", " 15   0   0 Tail\r\n"},
                   {"Upright", "  3   0   0 J2\r\n"}});
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorPostureStand", {self, Sym("Lean")}), CPoly::Symbol(0));
    // A new stand posture replaces the rest angles and also moves the joint there at once, yet the
    // joint does not count as set. Resting is thus kept apart from being posed by a script.
    EXPECT_EQ(actor.m_pRest[1], (CAngles{15, 0, 0}));
    EXPECT_EQ(Angles(actor, 1), (CAngles{15, 0, 0}));
    EXPECT_EQ(actor.m_pbJointSet[1], 0);
    EXPECT_EQ(Sysfunc("ActorIsPostureStand", {self}), kTrue);
    const Posture* pFirst = actor.m_pPostureStand;
    ASSERT_NE(pFirst, nullptr);
    // Naming no joint of the actor: the old name, nothing changed.
    EXPECT_EQ(Sysfunc("ActorPostureStand", {self, Sym("Alien")}), Sym("Lean"));
    // Called without a posture the row is a pure query, and it confirms that the refused Alien
    // left the name as it was.
    EXPECT_EQ(Sysfunc("ActorPostureStand", {self}), Sym("Lean"));
    // A later stand posture is named, the first stays the height reference.
    EXPECT_EQ(Sysfunc("ActorPostureStand", {self, Sym("Upright")}), Sym("Lean"));
    EXPECT_EQ(Sysfunc("ActorPostureStand", {self}), Sym("Upright"));
    // Name and height reference part ways here: the name is now Upright, but the object is still
    // the one from Lean, so height factors measured earlier keep their base.
    EXPECT_EQ(actor.m_pPostureStand, pFirst);
    // Neither stand posture names joint 3, yet moving it by one degree ends the stand pose: the
    // test compares with the actor's rest angles, not just with the joints a posture lists.
    actor.SetJointTarget(3, 1, 0, 0);
    EXPECT_EQ(Sysfunc("ActorIsPostureStand", {self}), kFalse);
}

TEST_F(ActorPostureRows, StepDistancesAndSpeedFactorsNeedTheirExactCounts) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    Sysfunc("ActorStepDistances", {self, Array({I(1), I(2), I(3), I(4), I(5)})});
    EXPECT_TRUE(Reported("ActorStepDistances(): <aStepDistances> needs 6 Elements >= 0"));
    // Five elements instead of six change nothing at all; the defaults stay, and no leading
    // elements are taken over.
    EXPECT_EQ(actor.m_afStep, (std::array<float, 6>{100, 300, 40, 120, 15, 45}));
    Sysfunc("ActorStepDistances", {self, Array({I(1), R(2.5), kNil, I(-4), I(5), I(6)})});
    // Integers and reals may be mixed, and a NIL element counts as 0.
    EXPECT_EQ(actor.m_afStep, (std::array<float, 6>{1, 2.5f, 0, -4, 5, 6}));
    m_reports.clear();
    Sysfunc("ActorSpeedFactors", {self, Array({R(0.5)})});
    EXPECT_TRUE(Reported("ActorSpeedFactors(): <aSpeedFactors> needs 2 Elements >= 0"));
    EXPECT_EQ(actor.m_fFactorBack, 0.6f);
    Sysfunc("ActorSpeedFactors", {self, Array({R(0.5), I(2)})});
    EXPECT_EQ(actor.m_fFactorBack, 0.5f);
    EXPECT_EQ(actor.m_fFactorSide, 2.0f);
}

// ---- a script ----

// A script declares the walking set and starts a walk; the updates play the set's postures on
// the joints it drives, mixed between neighbours, and leave the others alone.
TEST_F(ActorPostureRows, AScriptWalksAnActorThroughItsWalkingPostures) {
    // In both postures J2 is 10 below J1, so any mix of the two keeps that distance: halfway, J1
    // is 20 and J2 is 10. The loop uses this to check that both joints are mixed with the same
    // weight, allowing 1 for rounding.
    StorePostures({{"StepA", " 10   0   0 J1\r\n  0   0   0 J2\r\n"},
                   {"StepB", " 30   0   0 J1\r\n 20   0   0 J2\r\n"}},
                  "FUNCTION Go(a)\n"
                  "ActorPosturesWalk(a, 0, 10, {#StepA, \"StepB\"})\n"
                  "ActorWalkTo(a, Vector{0, 0, 300})\n"
                  "RETURN ActorIsWalking(a)\n");
    CActor& actor = NewActor();
    SetFrameClock(1000);
    // The actor's last update is set to the clock's value so that the first tick sees a step of 40
    // and not the whole time since zero.
    actor.m_dwLastUpdate = 1000;
    EXPECT_EQ(Call("Go", {actor.SelfValue()}), "TRUE");
    EXPECT_TRUE(m_reports.empty());
    ASSERT_EQ(actor.m_aSets[kSetWalk].m_nPostures, 2u);
    // Both start outside the possible angles, so the first tick replaces them whatever it yields.
    int32_t nLowest = 360, nHighest = -1;
    for (int i = 0; i < 20; ++i) {
        SetFrameClock(FrameClock() + 40);
        actor.Tick();
        const int32_t j1 = Angles(actor, 1)[0], j2 = Angles(actor, 2)[0];
        ASSERT_GE(j1, 10) << i;
        ASSERT_LE(j1, 30) << i;
        EXPECT_NEAR(j2, j1 - 10, 1) << i;
        EXPECT_EQ(Angles(actor, 3), (CAngles{0, 0, 0}));
        nLowest = std::min(nLowest, j1);
        nHighest = std::max(nHighest, j1);
    }
    EXPECT_GT(actor.m_vPos.z, 50.0f);
    // The range checks in the loop would also pass for a joint standing still at 20. Coming within
    // 4 of both ends shows that the walk really swings between the two postures.
    EXPECT_LE(nLowest, 14);
    EXPECT_GE(nHighest, 26);
}

// A script thread poses the actor with whole postures, declares its walking set and changes its
// tunables while the main thread walks it; the writes and the update's reads meet only inside
// the instance lock or as relaxed words.
TEST_F(ActorPostureRows, ScriptThreadPosesWithPosturesWhileTheMainThreadWalks) {
    StorePostures({{"StepA", " 10   0   0 J1\r\n  0   0   0 J2\r\n"},
                   {"StepB", " 30   0   0 J1\r\n 20   0   0 J2\r\n"}});
    CActor& actor = NewActor(6);
    const CPoly self = actor.SelfValue();
    // Compiled here, so that both threads only read the cache.
    ASSERT_NE(PostureCache::Get(Symbols.Add("StepA")), nullptr);
    ASSERT_NE(PostureCache::Get(Symbols.Add("StepB")), nullptr);
    SetFrameClock(1000);
    actor.m_dwLastUpdate = 1000;
    actor.StartWalkTo({0, 0, 5000}, 0.0f, 0, false);
    // Set by the posing thread and polled by the main loop. It tells only that the poser has
    // finished; the declaring thread may still be running then, which is why both are joined
    // before the results are read.
    std::atomic<bool> bDone{false};
    const CPoly a = Sym("StepA"), b = Sym("StepB");
    std::thread poser([&] {
        NewRuntimeThread();
        // The arguments are padded to ten because the call is told that there are ten; a shorter
        // vector would be read past its end.
        auto call = [](const char* pszName, std::vector<CPoly> args) {
            args.resize(10);
            CPoly result;
            SimCallSysfunc(*SysfuncLookupName(pszName), result, 10, args.data());
        };
        for (int i = 0; i < 200; ++i) {
            call("ActorSetPosture", {self, i % 2 ? a : b, kFalse});
            call("ActorSetPostureLerp", {self, a, kFalse});
            call("ActorSetPostureMixLerp", {self, a, b, CPoly::Real(0.25), kFalse});
            call("ActorSetPostureRandom", {self, kNil, CPoly::Int(3), kFalse});
            call("ActorSetPostureStandSet", {self, kTrue, kFalse});
            call("ActorSetPostureLerpStand", {self, kFalse});
            // The factor grows with i, so its last value is known: 0.2 + 0.001 * 199 = 0.399,
            // which is checked after the threads end.
            call("ActorLerpFactor", {self, CPoly::Real(0.2 + 0.001 * i)});
            call("ActorSpeedWalk", {self, CPoly::Real(0.1 + 0.001 * i)});
            call("ActorDisableAutoY", {self, i % 2 ? kTrue : kFalse});
        }
        bDone = true;
    });
    std::thread declarer([&] {
        NewRuntimeThread();
        for (int i = 0; i < 100; ++i) {
            CPoly elements[2] = {a, b};
            CPoly args[10] = {self, CPoly::Int(i % 2), CPoly::Real(10)};
            // In two rounds of three an array is passed; in the third the argument stays empty and
            // the set is cleared, so the walking actor keeps meeting sets that vanish and return.
            // The array is built on this worker's own runtime thread.
            if (i % 3 != 2) args[3] = ArrayBuildFrom(CurrentRuntimeThread(), elements, 2);
            CPoly result;
            SimCallSysfunc(*SysfuncLookupName("ActorPosturesWalk"), result, 10, args);
        }
    });
    while (!bDone) {
        SetFrameClock(FrameClock() + 40);
        actor.Tick();
        std::this_thread::yield();
    }
    poser.join();
    declarer.join();
    // One more update runs with no other thread active, so the final checks also cover an actor
    // that has ticked on the last declared set.
    actor.Tick();
    EXPECT_NEAR(actor.m_fLerpFactor, 0.399f, 1e-6);
    // The declarer's last round is i = 99: 99 % 3 is 0, so an array was passed and two postures
    // remain, and 99 % 2 is 1, which is the cycle start.
    EXPECT_EQ(actor.m_aSets[kSetWalk].m_nPostures, 2u);
    EXPECT_EQ(actor.m_aSets[kSetWalk].m_nCycleStart, 1u);
    EXPECT_TRUE(m_reports.empty());
}

}  // namespace
