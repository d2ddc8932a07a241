// The actor table's rows for scaling and sizes, skeleton queries, joint and posture setting,
// walking and tracking, and the update of actors on the display, with the real script system
// and the real instance: exact reports, what changes and what does not, and a script thread
// posing an actor while the main thread updates it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "actors/model/Template.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/ActorRowsFixture.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/program/AppHooks.h"
#include "base/sync/DisplayUpdated.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/threads/Clock.h"
#include "platform/threads/TaskQueue.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/compiler/Diagnostics.h"
#include "script/runtime/SimArray.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/core/Sysfunc.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

using actorworldtest::PoseTemplate;
using namespace std::chrono_literals;

// Tests call the sysfunc rows by name and then read the actor's own fields, its template and the
// collected reports. The helpers here turn script values into standard containers and strings, so
// one comparison covers a whole result and a failure prints its contents.
class ActorRows : public actorworldtest::CActorRowsTest {
protected:
    // The vector is made for the calling thread's runtime. A row may write into it, as
    // ActorLegalizeWalkVector does, so a test that wants the corrected position must keep the
    // value in a variable.
    CPoly Vec(float x, float y, float z) {
        return CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), x, y, z));
    }
    // Integers and reals both come out as double, so a test need not care which of them a row
    // returned. A value that is not an array gives an empty list, so an empty() check passes for
    // such a value and for an empty array alike.
    static std::vector<double> Numbers(const CPoly& array) {
        std::vector<double> out;
        if (array.Tag() != kPolyArray) return out;
        const ArrayHead* pHead = array.Head();
        for (uint32_t i = 0; i < pHead->m_nCount; ++i) {
            const CPoly& v = pHead->m_pElements[i];
            out.push_back(v.Tag() == kPolyInt ? double(v.IntValue()) : v.RealValue());
        }
        return out;
    }
    // There is no check of the tag: the value must be a vector, because three floats are read from
    // its data.
    static std::vector<float> Floats(const CPoly& vector) {
        const float* p = vector.VectorData();
        return {p[0], p[1], p[2]};
    }
    // The length is passed along, so a zero byte inside the string does not end it. The scale
    // strings need this.
    static std::string Bytes(const CPoly& s) { return std::string(s.Chars(), s.Length()); }
    // The size is read through the template the actor has at that moment and returned as a copy,
    // so a size taken before a call can be compared with the one after it.
    static TemplateVec PartSize(const CActor& actor, size_t nPart) {
        return actor.Template()->Arrays().parts[nPart].size;
    }
};

// ---- scaling and sizes ----

TEST_F(ActorRows, ScaleActsOnlyBeyondTheToleranceAndRefusesSmallFactors) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    struct Case {
        double fx;
        bool bScaled;
    };
    // The order matters: both cases use one actor, and once 1.002 has set m_pBase nothing in the
    // loop clears it. The case that must leave it null therefore goes first. Both calls raise the
    // flags, even the one that changes no size.
    for (auto [fx, bScaled] : {Case{1.0005, false}, Case{1.002, true}}) {
        SCOPED_TRACE(fx);
        Unflag(actor);
        const float fBefore = PartSize(actor, 2)[0];
        Sysfunc("ActorScale", {self, R(fx), I(1), I(1)});
        EXPECT_EQ(actor.m_templates.m_pBase != nullptr, bScaled);
        EXPECT_FLOAT_EQ(PartSize(actor, 2)[0], bScaled ? fBefore * float(fx) : fBefore);
        EXPECT_TRUE(actor.m_bFlagged);
        EXPECT_TRUE(ActorsAreFlagged());
    }
    // A factor of 0: the report, nothing scaled, nothing flagged.
    Unflag(actor);
    const TemplateVec before = PartSize(actor, 1);
    m_reports.clear();
    Sysfunc("ActorScale", {self, I(0), I(1), I(1)});
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Sysfunc 'ActorScale' got scaling factor < 0.001000"));
    EXPECT_EQ(PartSize(actor, 1), before);
    EXPECT_FALSE(actor.m_bFlagged);
    EXPECT_FALSE(ActorsAreFlagged());
}

TEST_F(ActorRows, ScalingPartsToFactorsOfTheSharedTemplate) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Numbers(Sysfunc("ActorPartScaleInfo", {self, I(1)})),
              (std::vector<double>{1.0, 1.0, 1.0}));
    // The second call finds the part at the size asked for already.
    EXPECT_EQ(Sysfunc("ActorScalePartToFactor", {self, Sym("P1"), I(2), I(1), R(0.5)}), kTrue);
    EXPECT_EQ(Sysfunc("ActorScalePartToFactor", {self, Sym("P1"), I(2), I(1), R(0.5)}), kFalse);
    // The shared size {10, 20, 30} times the factors 2, 1 and 0.5.
    EXPECT_EQ(PartSize(actor, 1), (TemplateVec{20, 20, 15}));
    EXPECT_EQ(Numbers(Sysfunc("ActorPartScaleInfo", {self, I(1)})),
              (std::vector<double>{2.0, 1.0, 0.5}));
    // A relative scaling on top, then the way back to the shared template.
    EXPECT_EQ(Sysfunc("ActorScalePart", {self, I(1), I(2), I(1), I(1)}), kTrue);
    // ActorScalePart multiplies the present size, 20 * 2 = 40, while ActorScalePartToFactor
    // measures its factors from the shared size of 10.
    EXPECT_EQ(PartSize(actor, 1)[0], 40.0f);
    // Factors of 1 change nothing, and the answer is FALSE, as for a part that already has the
    // size asked for.
    EXPECT_EQ(Sysfunc("ActorScalePart", {self, I(1), I(1), I(1), I(1)}), kFalse);
    Sysfunc("ActorScaleInit", {self});
    EXPECT_EQ(actor.m_templates.m_pBase, nullptr);
    EXPECT_EQ(PartSize(actor, 1), (TemplateVec{10, 20, 30}));
    m_reports.clear();
    EXPECT_TRUE(Numbers(Sysfunc("ActorPartScaleInfo", {self, Sym("Nope")})).empty());
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Invalid part 'Nope' for 'T'"));
}

// The head's record starts with the part number 0: the string carries the zero byte.
TEST_F(ActorRows, ScaleStringWithAZeroByteCarriesTheSizesToAnotherActor) {
    CActor& a = NewActor();
    CActor& b = NewActor();
    Sysfunc("ActorScalePart", {a.SelfValue(), I(0), I(2), I(1), I(1)});
    const std::string record = Bytes(Sysfunc("ActorScaleString", {a.SelfValue()}));
    // One of the four parts was scaled and the string is four bytes long, so the zero at its start
    // has not cut it off. The assertion also guards the read of the first byte.
    ASSERT_EQ(record.size(), 4u);
    EXPECT_EQ(record[0], '\0');
    Sysfunc("ActorScaleFromString", {b.SelfValue(), S(record)});
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(PartSize(b, i), PartSize(a, i)) << i;
    // Not a string: the type report and nothing done.
    m_reports.clear();
    Sysfunc("ActorScaleFromString", {b.SelfValue(), I(7)});
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Arg 2 for sysfunc 'ActorScaleFromString' has type"));
    // Still the 20 that came from the valid string, twice the 10 the part began with.
    EXPECT_EQ(PartSize(b, 0)[0], 20.0f);
}

TEST_F(ActorRows, SizesOfPartsAndTemplates) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Floats(Sysfunc("ActorPartSize", {self, Sym("P2")})), (std::vector<float>{10, 20, 30}));
    EXPECT_EQ(Floats(Sysfunc("ActorPartSizeDist", {self, I(2)})), (std::vector<float>{5, 20, 20}));
    const CMatrix& m = actor.m_pPartMatrix[3];
    EXPECT_EQ(Floats(Sysfunc("ActorPartOrigin", {self, I(3)})),
              (std::vector<float>{m.m[9], m.m[10], m.m[11]}));
    // The box of the posed parts; NIL for the part is the head.
    CBounds box;
    // The qualified name calls the version of CInstance itself, even if CActor has one of its own.
    actor.CInstance::GetBBox(box);
    EXPECT_EQ(Floats(Sysfunc("ActorDim", {self})),
              (std::vector<float>{box.max.x - box.min.x, box.max.y - box.min.y,
                                  box.max.z - box.min.z}));
    actor.GetPartBBox(box, 0);
    EXPECT_EQ(Floats(Sysfunc("ActorPartDim", {self, kNil})),
              (std::vector<float>{box.max.x - box.min.x, box.max.y - box.min.y,
                                  box.max.z - box.min.z}));
    // Scene chunks that do not exist give an empty box: the zero vector.
    EXPECT_EQ(Floats(Sysfunc("ActorDim", {self, kTrue})), (std::vector<float>{0, 0, 0}));
    // No template of that name: the trace line only.
    m_reports.clear();
    EXPECT_EQ(Floats(Sysfunc("TemplatePartSize", {Sym("NoSuchTemplate"), I(0)})),
              (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(ActorRows, DimOffTheMainThreadIsTheZeroVectorAndTheReport) {
    CActor& actor = NewActor();
    const CPoly args[2] = {actor.SelfValue(), kNil};
    std::vector<float> dim;
    std::thread worker([&] {
        // The worker makes its own runtime thread before it calls a row, as the other threads
        // started in these tests do.
        NewRuntimeThread();
        CPoly result;
        SimCallSysfunc(*SysfuncLookupName("ActorDim"), result, 2, args);
        // With a result of another type dim stays empty and the comparison below fails, instead of
        // Floats reading data that is not a vector.
        if (result.Tag() == kPolyVector) dim = Floats(result);
    });
    // The join comes before dim and the reports are read, so the two threads do not touch them at
    // the same time.
    worker.join();
    EXPECT_EQ(dim, (std::vector<float>{0, 0, 0}));
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Sysfunc 'ActorDim' asserts IsMainThread()"));
}

// ---- skeleton queries ----

TEST_F(ActorRows, CountsNumbersAndNames) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorPartCount", {self}), I(4));
    EXPECT_EQ(Sysfunc("ActorJointCount", {self}), I(4));
    m_reports.clear();
    // Asking for the number of an unknown name is a plain question: -1 and no report.
    // ActorJointInfo below needs a valid joint, so there the same name is reported.
    EXPECT_EQ(Sysfunc("ActorPart", {self, Sym("Nope")}), I(-1));
    EXPECT_EQ(Sysfunc("ActorJoint", {self, S("J2")}), I(2));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(Numbers(Sysfunc("ActorJointInfo", {self, Sym("Nope")})).empty());
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "Invalid joint 'Nope' for 'T'"));
    // The numbers on either side of the valid range 0 to 3 give the symbol 0.
    for (int32_t n : {-1, 4}) {
        EXPECT_EQ(Sysfunc("ActorPartName", {self, I(n)}), CPoly::Symbol(0)) << n;
        EXPECT_EQ(Sysfunc("ActorJointName", {self, I(n)}), CPoly::Symbol(0)) << n;
    }
    EXPECT_EQ(Sysfunc("ActorPartName", {self, R(1.2)}), Sym("P1"));
    EXPECT_EQ(Sysfunc("ActorJointName", {self, I(3)}), Sym("J3"));
    // An angle of 370 comes back as 370: it is not brought into one turn.
    actor.SetJointAngles(1, 10, 20, 370);
    EXPECT_EQ(Numbers(Sysfunc("ActorJointInfo", {self, Sym("J1")})),
              (std::vector<double>{10, 20, 370}));
}

TEST_F(ActorRows, HeadPartsKeepEightWithoutTheHeadOrRepeats) {
    CActor& actor = NewActor(12);
    const CPoly self = actor.SelfValue();
    const CPoly parts = Array({Sym("P0"), Sym("P1"), S("P2"), I(3), Sym("P4"), Sym("P5"), Sym("P6"),
                               Sym("P7"), Sym("P9"), Sym("P10")});
    m_reports.clear();
    // The row answers the list as it was before the call, here still empty. The new list shows
    // only in the next call, which is why the changes below are each followed by a call without an
    // array.
    EXPECT_TRUE(Numbers(Sysfunc("ActorHeadParts", {self, parts})).empty());
    EXPECT_TRUE(sysfunctest::Reported(m_reports, "ActorHeadParts(): Max HeadPart count is 8"));
    // Ten entries were given. The first eight are P0 to P7, and without the head P0 seven numbers
    // remain; P9 and P10 are not taken.
    const std::vector<double> kFirstEight{1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(Numbers(Sysfunc("ActorHeadParts", {self})), kFirstEight);
    // A part already listed changes nothing; replacing starts empty.
    EXPECT_EQ(Numbers(Sysfunc("ActorHeadParts", {self, Array({I(2)}), kFalse})), kFirstEight);
    EXPECT_EQ(Numbers(Sysfunc("ActorHeadParts", {self})), kFirstEight);
    EXPECT_EQ(Numbers(Sysfunc("ActorHeadParts", {self, Array({I(11), I(0), Sym("Nope")}), kTrue})),
              kFirstEight);
    // Of the three entries only 11, the last of the twelve parts, remains: 0 is the head and
    // 'Nope' is no part.
    EXPECT_EQ(Numbers(Sysfunc("ActorHeadParts", {self})), (std::vector<double>{11}));
}

// ---- joints and postures ----

TEST_F(ActorRows, SettingAJointMarksItSetAndChangesStateOnlyForNewAngles) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    actor.SetJointAngles(1, 10, 20, 30);
    // State and mark are cleared by hand, so whatever is found there afterwards comes from the
    // row. Setting the same angles again makes the mark but leaves the state at 0.
    actor.m_pTarget[1].m_nState = 0;
    actor.m_pbJointSet[1] = 0;
    Sysfunc("ActorSetJoint", {self, I(1), I(10), I(20), I(30)});
    EXPECT_EQ(actor.m_pTarget[1].m_nState, 0u);
    EXPECT_EQ(Sysfunc("ActorIsJointSet", {self, Sym("J1")}), kTrue);
    Sysfunc("ActorSetTwist", {self, I(1), R(400.4)});
    // The twist is the middle angle: 400.4 becomes 400, without being brought below 360, and the
    // 10 and 30 beside it stay.
    EXPECT_EQ(actor.m_pTarget[1].m_angles, (CAngles{10, 400, 30}));
    EXPECT_EQ(actor.m_pTarget[1].m_nState, kTargetAtOnce);
    Sysfunc("ActorReSetJoints", {self});
    EXPECT_EQ(Sysfunc("ActorIsJointSet", {self, Sym("J1")}), kFalse);
}

TEST_F(ActorRows, JointArraysRewriteNamesAndUseWholeGroups) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    // The array is kept in a variable because the row writes to it: the name J1 is replaced by its
    // number 1, and an unknown name, further down, by -1.
    const CPoly named = Array({Sym("J1"), I(10), I(20), I(30)});
    Sysfunc("ActorSetJointArr", {self, named});
    EXPECT_EQ(named.Head()->m_pElements[0], I(1));
    EXPECT_EQ(actor.m_pTarget[1].m_angles, (CAngles{10, 20, 30}));
    // Groups have four elements, a joint and three angles. The first sets joint 2; the two left
    // over, 3 and 9, make no group, so joint 3 keeps its zeros.
    Sysfunc("ActorSetJointArr", {self, Array({I(2), I(1), I(2), I(3), I(3), I(9)})});
    EXPECT_EQ(actor.m_pTarget[2].m_angles, (CAngles{1, 2, 3}));
    EXPECT_EQ(actor.m_pTarget[3].m_angles, (CAngles{0, 0, 0}));
    // No group counts: the report, no flags.
    Unflag(actor);
    m_reports.clear();
    // Two whole groups, and neither counts: 'Nope' is no joint, and joint 4 is one past the last
    // of an actor with joints 0 to 3.
    const CPoly none = Array({Sym("Nope"), I(1), I(2), I(3), I(4), I(1), I(2), I(3)});
    Sysfunc("ActorSetJointArr", {self, none});
    EXPECT_TRUE(sysfunctest::Reported(m_reports,
                                      "ActorSetJointArr(): No valid joint given for 'Bob' 'T'"));
    EXPECT_EQ(none.Head()->m_pElements[0], I(-1));
    EXPECT_FALSE(actor.m_bFlagged);
}

TEST_F(ActorRows, RandomOffsetsStayWithinTheRange) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    for (int i = 0; i < 200; ++i) {
        // The angles go back to 100 in each round, since the row offsets the present ones.
        // Otherwise the offsets would add up over 200 rounds and leave the range of 4.
        actor.SetJointAngles(1, 100, 100, 100);
        Sysfunc("ActorSetJointRandom", {self, I(1)});
        for (int32_t a : actor.m_pTarget[1].m_angles) ASSERT_NEAR(a, 100, 4) << i;
    }
    // A range whose low byte is 0 leaves the angles.
    for (int32_t nRange : {0, 256}) {
        actor.SetJointAngles(1, 100, 100, 100);
        Sysfunc("ActorSetJointRandom", {self, I(1), I(nRange)});
        EXPECT_EQ(actor.m_pTarget[1].m_angles, (CAngles{100, 100, 100})) << nRange;
    }
}

TEST_F(ActorRows, PostureMixTakesTheShorterWay) {
    Load("FUNCTION Dummy()\nRETURN 0\n");
    Store(kSourcePosture, "Left", nullptr, "POSTURE Left\r\n350   0   0 J1\r\n");
    Store(kSourcePosture, "Right", nullptr, "POSTURE Right\r\n 10   0   0 J1\r\n");
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    actor.SetJointAngles(1, 90, 0, 0);
    Sysfunc("ActorSetPostureMix", {self, Sym("Left"), Sym("Right"), R(0.5)});
    // The shorter way from 350 to 10 leads through 360, so the middle is 0; a plain average would
    // give 180. The joint began at 90, so the zero must come from the mix.
    EXPECT_EQ(actor.m_pTarget[1].m_angles, (CAngles{0, 0, 0}));
    // A posture that is not there: the report, no joint changes, the flags all the same.
    Unflag(actor);
    m_reports.clear();
    Sysfunc("ActorSetPostureMix", {self, Sym("Left"), Sym("Gone"), R(0.5)});
    EXPECT_TRUE(sysfunctest::Reported(
        m_reports, "ActorSetPostureMix(): Posture 'Gone' is missing or invalid for 'Bob' 'T'"));
    EXPECT_EQ(actor.m_pTarget[1].m_angles, (CAngles{0, 0, 0}));
    EXPECT_TRUE(actor.m_bFlagged);
}

TEST_F(ActorRows, PostureStringsCarryThePoseAndSkipWhatTheActorLacks) {
    CActor& a = NewActor();
    CActor& b = NewActor();
    const std::string rest = Bytes(Sysfunc("ActorPostureString", {a.SelfValue()}));
    // A joint at rest takes a single byte, 0x80 plus its number, so four joints make four bytes.
    EXPECT_EQ(rest, "\x80\x81\x82\x83");
    // The second actor is first posed away from zero, so the zeros found afterwards must have come
    // from the string.
    for (int32_t j = 0; j < 4; ++j) b.SetJointAngles(j, 5, 6, 7);
    Sysfunc("ActorSetPostureFromString", {b.SelfValue(), S(rest)});
    for (size_t j = 0; j < 4; ++j) EXPECT_EQ(b.m_pTarget[j].m_angles, (CAngles{0, 0, 0})) << j;
    // Joint 0x7F is beyond the count, the last record is cut short.
    const std::string records{"\x02\x05\x00\x00\x00\x7F\x01\x00\x00\x00\x01\x05\x00", 13};
    Sysfunc("ActorSetPostureFromString", {b.SelfValue(), S(records)});
    // The 13 bytes are two records of five and a rest of three. The first sets joint 2, the second
    // names a joint the actor lacks, and the rest would have given joint 1 a 5 but is too short to
    // count.
    EXPECT_EQ(b.m_pTarget[2].m_angles, (CAngles{0, 0, 5}));
    EXPECT_EQ(b.m_pTarget[1].m_angles, (CAngles{0, 0, 0}));
}

TEST_F(ActorRows, PostureToSourceQuotesNamesWithBlanks) {
    Load("FUNCTION Dummy()\nRETURN 0\n");
    CActor& actor = NewActor(2);
    actor.SetJointAngles(1, 10, 20, 30);
    Sysfunc("ActorPostureToSource", {actor.SelfValue(), S("Sit Down")});
    uint32_t nLength = 0;
    std::string strStored;
    {
        // The text is copied into strStored while the lock is held, since pText points to text
        // that belongs to the store.
        sysfunctest::CSourceLockGuard lock(SourceLock());
        const char* pText = TheAkasha()->RetrieveSource(kSourcePosture, "Sit Down", nullptr, &nLength);
        ASSERT_NE(pText, nullptr);
        strStored.assign(pText, nLength);
    }
    EXPECT_EQ(strStored, "POSTURE \"Sit Down\"\r\n  0   0   0 J0\r\n 10  20  30 J1\r\n");
    // A text of 65531 bytes is too big for the store, which says so.
    const size_t nLines = std::strlen("  0   0   0 J0\r\n 10  20  30 J1\r\n");
    // The name has no blank, so it gets no quotes and the first line is 10 characters plus the
    // name. The two joint lines take 32, which leaves 65531 - 10 - 32 = 65489 for the name.
    const std::string strLong(65531 - std::strlen("POSTURE \r\n") - nLines, 'X');
    m_boxes.clear();
    Sysfunc("ActorPostureToSource", {actor.SelfValue(), S(strLong)});
    ASSERT_FALSE(m_boxes.empty());
    // The box names the text by its name, which fills the box.
    EXPECT_EQ(m_boxes[0].rfind("CAkasha::StoreSource POSTURE: XXX", 0), 0u)
        << m_boxes[0].substr(0, 80);
}

// ---- walking, tracking and updates ----

TEST_F(ActorRows, WalkToWithoutArgumentsStopsTheOwnerWhereItStands) {
    CActor& actor = NewActor();
    // A row called without arguments works on the owner actor, so there must be one.
    SetOwnerActor(&actor);
    actor.m_vPos = {10, 0, 20};
    // A walk to another place is started first; without it the target and heading checked below
    // could not show that the row replaced them.
    actor.StartWalkTo({300, 0, 300}, 0.5f, 0, false);
    Sysfunc("ActorWalkTo", {});
    EXPECT_EQ(actor.m_vTarget.x, 10.0f);
    EXPECT_EQ(actor.m_vTarget.z, 20.0f);
    EXPECT_EQ(actor.m_fHeadingTarget, actor.m_fRotY);
    // Stopping is a walk to the actor's own place, so right after the call the actor still counts
    // as walking.
    EXPECT_EQ(Sysfunc("ActorIsWalking", {}), kTrue);
}

TEST_F(ActorRows, TheStudioStopsWalkToButNotTheCheckedWalk) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    StudioState().bInStudio = true;
    Sysfunc("ActorWalkTo", {self, Vec(50, 0, 0)});
    EXPECT_EQ(actor.m_vTarget.x, kNoTarget);
    EXPECT_EQ(Sysfunc("ActorWalkToChecked", {self, Vec(50, 0, 0), I(90), kNil, kTrue}), kTrue);
    // The studio flag is shared state and has to be put back. The checks before this line are not
    // fatal, so a failing one does not skip it.
    StudioState().bInStudio = false;
    EXPECT_EQ(actor.m_vTarget.x, 50.0f);
    // The heading is given in degrees and kept in radians: 90 is half of pi.
    EXPECT_NEAR(actor.m_fHeadingTarget, 1.5707964f, 1e-6);
    EXPECT_TRUE(actor.m_bFast);
    EXPECT_EQ(Sysfunc("ActorIsWalkTo", {self}), kTrue);
    // A number where the target vector belongs gives FALSE.
    EXPECT_EQ(Sysfunc("ActorWalkToChecked", {self, I(3)}), kFalse);
}

// A room of one region with a back wall at z 0, loaded through the rooms library.
class ActorRowsWalled : public ActorRows {
protected:
    // The floor is 400 by 400, and only the side at z 0 has a wall, 250 high.
    static constexpr const char* kWalledRoom =
        "ROOM 1, Box\n"
        "VERTEX A, 0, 0, 0\nVERTEX B, 400, 0, 0\nVERTEX C, 400, 0, 400\nVERTEX D, 0, 0, 400\n"
        "VERTEX A2, 0, 250, 0\nVERTEX B2, 400, 250, 0\n"
        "MATERIAL Stone PALIDX 7\nMATERIAL Wood PALIDX 9\n"
        "WALKAREA A, B, C, D\n"
        "REGION R1, A, B, C, D SEES R1\n"
        "WALL B2, A2 PAINT Stone NOSMAP\n"
        "FLOOR A, B, C, D PAINT Wood NOSMAP\n";
    // The loader must be in place before BuildRoom asks for the room, and the scene must be
    // initialized before TheScene is used. The build is asserted, as the walks mean nothing
    // without the wall.
    void SetUp() override {
        ActorRows::SetUp();
        m_env.emplace();
        m_spaces->m_fnLoadRoom =
            scenetest::RoomDescriptionLoader(m_folder.Write("walled.rd", kWalledRoom).string());
        SceneInit();
        ASSERT_EQ(TheScene()->BuildRoom("Walled"), 1) << m_env->m_trace.Text();
        SetMainTick(0);
    }
    // This runs in the reverse order of SetUp: the scene goes while its environment still exists,
    // and the base fixture comes last.
    void TearDown() override {
        SceneExit();
        m_env.reset();
        ActorRows::TearDown();
    }
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    // Held as an optional so that it can be made after the base SetUp and dropped before the base
    // TearDown.
    std::optional<scenetest::CSceneEnv> m_env;
};

TEST_F(ActorRowsWalled, ABlockedWalkEndsAtTheWallAndTheVectorIsCorrected) {
    CActor& actor = NewActor();
    actor.m_vPos = {200, 0, 200};
    const CPoly self = actor.SelfValue();
    EXPECT_EQ(Sysfunc("ActorWalkToChecked", {self, Vec(200, 0, -100)}), kFalse);
    // The walk leads from z 200 towards -100 and is cut short: the target has moved from the start
    // but does not lie behind the wall at 0.
    EXPECT_GE(actor.m_vTarget.z, 0.0f);
    EXPECT_LT(actor.m_vTarget.z, 200.0f);
    const CPoly behind = Vec(200, 0, -100);
    EXPECT_EQ(Sysfunc("ActorLegalizeWalkVector", {self, behind}), kFalse);
    // The row writes the corrected point into the vector it was given. It equals the target of the
    // checked walk because the actor has not been updated in between, so both start at z 200.
    EXPECT_EQ(Floats(behind)[2], actor.m_vTarget.z);
    // A point in the room is reached as it is.
    const CPoly inside = Vec(100, 0, 300);
    EXPECT_EQ(Sysfunc("ActorLegalizeWalkVector", {self, inside}), kTrue);
    EXPECT_EQ(Floats(inside), (std::vector<float>{100, 0, 300}));
}

TEST_F(ActorRows, TrackingNeedsARoutineAndPassesOneForZero) {
    CActor& actor = NewActor();
    CActor& other = NewActor();
    const CPoly self = actor.SelfValue();
    Sysfunc("ActorTrack", {self, other.SelfValue(), I(50)});
    // Without a routine the call starts no tracking at all.
    EXPECT_EQ(actor.m_pTrack, nullptr);
    // A routine the soul-less actor cannot have: reported, the tracking starts without it.
    Sysfunc("ActorTrack", {self, other.SelfValue(), I(50), Sym("Near"), I(0)});
    EXPECT_EQ(actor.m_pTrack, &other);
    // The last argument was 0, and 1 is what the actor keeps.
    EXPECT_EQ(actor.m_nTrackFlag, 1);
    EXPECT_EQ(actor.m_fTrackDist, 50.0f);
    EXPECT_EQ(Sysfunc("ActorIsTrackActor", {self, other.SelfValue()}), kTrue);
    EXPECT_EQ(Sysfunc("ActorIsTrackActor", {self, self}), kFalse);
}

TEST_F(ActorRows, FlagsAndTimesOfTheUpdate) {
    CActor& actor = NewActor();
    const CPoly self = actor.SelfValue();
    Unflag(actor);
    EXPECT_EQ(Sysfunc("ActorsAreFlagged", {}), kFalse);
    Sysfunc("ActorFlagUpdate", {self});
    EXPECT_EQ(Sysfunc("ActorIsFlagged", {self}), kTrue);
    EXPECT_EQ(Sysfunc("ActorsAreFlagged", {}), kTrue);
    // The scene's pass over the actors clears the flag and records when it began.
    ActorsPort()->ActorsStepBegin(123456);
    EXPECT_EQ(Sysfunc("ActorsAreFlagged", {}), kFalse);
    EXPECT_EQ(Sysfunc("ActorsLastUpdated", {}), I(123456));
    EXPECT_TRUE(SysfuncLookupName("ActorsLastUpdated")->m_nResult & SYSFUNC_PRIMITIVE);
    // The actor's own time is separate from the common one, which was set to 123456 just above.
    actor.m_dwLastUpdate = 777;
    EXPECT_EQ(Sysfunc("ActorLastUpdated", {self}), I(777));
    actor.m_bLerping = 1;
    EXPECT_EQ(Sysfunc("ActorIsLerp", {self}), kTrue);
    // This time is global, so it is put back for the tests that follow.
    ActorsUpdatedTime = 0;
}

TEST_F(ActorRows, WaitingOnTheMainThreadRunsTheQueueUntilTheFlagClears) {
    bool bRan = false;
    // No actor has been made yet, and the wait still has to run what is queued.
    platform::MainQueue().Post([&] { bRan = true; });
    EXPECT_EQ(Sysfunc("WaitActorsUpdated", {}), I(0));
    EXPECT_TRUE(bRan);
    CActor& actor = NewActor();
    actor.Flag();
    int nRounds = 0;
    // The flag clears in the third round, as the master tick would clear it.
    std::function<void()> round = [&] {
        if (++nRounds == 3)
            ClearActorsFlagged();
        else
            platform::MainQueue().Post(round);
    };
    // The closure queues itself by reference, so it must live until the wait returns. Rounds 1 and
    // 2 post it again; round 3 clears the flag and posts nothing, so no call to it stays in the
    // queue.
    platform::MainQueue().Post(round);
    EXPECT_EQ(Sysfunc("WaitActorsUpdated", {}), I(0));
    EXPECT_EQ(nRounds, 3);
    EXPECT_EQ(Sysfunc("WaitSpritesUpdated", {}), I(0));
}

TEST_F(ActorRows, ScriptThreadsWakeOnThePulseAndAtTheEnd) {
    auto waiters = [&](int n, std::vector<CPoly>& results) {
        // The results get their full size before a thread starts. Each thread writes to its own
        // element, which must not move. The helper returns only when all n threads are counted as
        // waiting, since a pulse sent earlier would miss some of them and the join would hang.
        results.assign(size_t(n), kNil);
        std::vector<std::thread> threads;
        for (int i = 0; i < n; ++i)
            threads.emplace_back([&results, i] {
                NewRuntimeThread();
                SimCallSysfunc(*SysfuncLookupName("WaitActorsUpdated"), results[size_t(i)], 0,
                               nullptr);
            });
        while (DisplayUpdatedEvent().Waiters() != uint32_t(n)) std::this_thread::sleep_for(1ms);
        return threads;
    };
    std::vector<CPoly> results;
    Sysfunc("PulseEventDisplayUpdated", {});  // nobody waits: lost
    std::vector<std::thread> threads = waiters(4, results);
    Sysfunc("PulseEventDisplayUpdated", {});
    for (std::thread& t : threads) t.join();
    for (const CPoly& r : results) EXPECT_EQ(r, I(0));
    // The program ends while frames have stopped: every waiter answers non-zero.
    threads = waiters(2, results);
    ActorsWorldExit();
    for (std::thread& t : threads) t.join();
    for (const CPoly& r : results) EXPECT_EQ(r, I(1));
    // The world is set up again only after both waiters have been joined, and the test ends with
    // it initialized.
    ActorsWorldInit();
}

// A script thread poses the actor joint by joint while the main thread updates it; the
// sanitizers see every write of the joint targets inside the instance lock.
TEST_F(ActorRows, ScriptThreadPosesWhileTheMainThreadTicks) {
    CActor& actor = NewActor(6);
    const CPoly self = actor.SelfValue();
    std::atomic<bool> bDone{false};
    std::thread poser([&] {
        NewRuntimeThread();
        // In 300 rounds i % 6 reaches each joint 50 times, while the lerp works on the joint three
        // further on, so one round touches two joints.
        for (int i = 0; i < 300; ++i) {
            CPoly result;
            const CPoly joint[6] = {self, CPoly::Int(i % 6), CPoly::Int(i % 90),
                                    CPoly::Int(i % 45), CPoly::Int(5), kFalse};
            SimCallSysfunc(*SysfuncLookupName("ActorSetJoint"), result, 6, joint);
            const CPoly lerp[6] = {self, CPoly::Int((i + 3) % 6), CPoly::Int(10),
                                   CPoly::Int(i % 30), CPoly::Int(0), kFalse};
            SimCallSysfunc(*SysfuncLookupName("ActorSetJointLerp"), result, 6, lerp);
            const CPoly random[4] = {self, CPoly::Int(i % 6), kNil, kFalse};
            SimCallSysfunc(*SysfuncLookupName("ActorSetJointRandom"), result, 4, random);
        }
        // Set after the last call, so the main thread goes on updating for as long as the poser
        // works.
        bDone = true;
    });
    while (!bDone) {
        actor.Tick();
        std::this_thread::yield();
    }
    poser.join();
    actor.Tick();
    // Each joint had its turn, and its mark has survived the updates.
    for (size_t j = 0; j < 6; ++j) EXPECT_EQ(actor.m_pbJointSet[j], 1) << j;
}

}  // namespace
