// The instance update on real actors: walking steps, arrival, turning on the spot and by the
// head, the braking bands and near sectors, placing, headings, near distances, gravity, and the
// owner's announcements through the peer and space fakes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <vector>

#include "actors/model/Template.h"
#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/OwnerAnnounce.h"
#include "actors/world/Walking.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/testing/PeerPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Drives a single actor by hand, with no scene, no soul and no registration. Tests start a walk,
// often overwrite the target, heading or matrix to leave one effect standing, and then advance the
// clock and the actor together. The clock and the actor's last update both start at 1000, so an
// update sees exactly the milliseconds given to TickAfter. The actor is made after the symbols are
// set up and must go before they do.
class Walk : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SymbolsInit());
        SetFrameClock(1000);
        m_pActor = actorworldtest::PosedActor(3);
        m_pActor->m_dwLastUpdate = 1000;
    }
    void TearDown() override {
        m_pActor.reset();
        SymbolsExit();
    }
    // One update e ms after the last.
    void TickAfter(uint32_t e) {
        SetFrameClock(FrameClock() + e);
        m_pActor->Tick();
    }
    std::unique_ptr<CActor> m_pActor;
};

TEST_F(Walk, LerpBrakingAndSectorTables) {
    EXPECT_FLOAT_EQ(TickLerp(40, 40, 0.6f), 0.384f);
    EXPECT_FLOAT_EQ(TickLerp(200, 40, 0.6f), 0.9f);
    EXPECT_FLOAT_EQ(TickLerp(0, 40, 0.6f), 0.384f) << "0 counts as one master interval";

    // A speed of -1 marks the cases without braking, where any negative result will do. The bands
    // go by squared distance: 1500 lies below 40² = 1600 and gives 0.06, 300 lies below 400 and
    // gives 0.03, and the fast gait doubles 0.06 to 0.12. Exactly 1600 is already outside.
    struct Braking {
        float d2;
        bool bFast;
        float fSpeed;
    };
    // Default backward step 40: nothing brakes at 40² or beyond.
    for (const Braking& c : {Braking{5000, false, -1}, Braking{1500, false, 0.06f},
                             Braking{300, false, 0.03f}, Braking{1500, true, 0.12f},
                             Braking{1600, false, -1}}) {
        const float f = BrakingSpeed(c.d2, c.bFast, 40.0f);
        if (c.fSpeed < 0)
            EXPECT_LT(f, 0.0f) << c.d2;
        else
            EXPECT_FLOAT_EQ(f, c.fSpeed) << c.d2;
    }
    // A step of 100 moves the limit out to 100² = 10000, so the 5000 that did not brake with a
    // step of 40 now does.
    EXPECT_FLOAT_EQ(BrakingSpeed(5000, false, 100.0f), 0.108f) << "inside 100 cm with a long step";

    // Here r is the direction of the target as seen from the body: 0 is ahead, π/2 right, π behind
    // and 3π/2 left. The factor scales the step and the set names the animation to play.
    struct Sector {
        float r;
        bool bRightEmpty;
        bool bFast;
        float fFactor;
        int32_t nSet;
    };
    // The third case, 1.7, is about 97 degrees and so still on the right. With no right set to
    // play it falls back to the backward set, but keeps the sideways factor of 0.3.
    for (const Sector& c : {Sector{kPi, false, false, 0.6f, kSetBack},
                            Sector{kPi / 2, false, false, 0.3f, kSetRight},
                            Sector{1.7f, true, false, 0.3f, kSetBack},
                            Sector{3 * kPi / 2, false, false, 0.3f, kSetLeft},
                            Sector{0.2f, false, false, 1.0f, kSetWalk},
                            Sector{0.2f, false, true, 1.0f, kSetRun}}) {
        // Index 4 is the right set, the only one that a case can leave empty.
        bool bHas[7] = {true, true, true, true, !c.bRightEmpty, true, true};
        const CNearSector s = NearSectorFor(c.r, c.bFast, bHas, 0.3f, 0.6f);
        EXPECT_FLOAT_EQ(s.m_fFactor, c.fFactor) << c.r;
        EXPECT_EQ(s.m_nSet, c.nSet) << c.r;
    }
}

TEST_F(Walk, RotationHeadingNearDistancesAndGravity) {
    // Angles are brought into one full turn: -1 becomes about 5.283, and 7 becomes about 0.717.
    // The y angle is also the return value.
    EXPECT_EQ(m_pActor->SetRotation(7.0f, -1.0f), -1.0f + 6.2831855f);
    EXPECT_EQ(m_pActor->m_fRotX, 7.0f - 6.2831855f);
    // Setting a rotation outright also drops the heading, so no earlier turn carries on from the
    // new angle.
    EXPECT_EQ(m_pActor->m_fHeadingTarget, kNoTarget);

    m_pActor->m_vPos = {50, 0, 20};
    // Angle 0 looks along positive z and angles grow towards negative x. From x 50 a point at x 40
    // therefore lies at π/2, and one at x 60 at 3π/2 rather than -π/2.
    EXPECT_FLOAT_EQ(m_pActor->CalcYRotateTo(40, 20), kPi / 2);
    EXPECT_FLOAT_EQ(m_pActor->CalcYRotateTo(60, 20), 3 * kPi / 2) << "never negative";

    m_pActor->m_vSize = {40, 180, 30};
    m_pActor->UpdateNearDistances();
    // The values are squared distances, to be compared without a root. The run value is nine times
    // the walk value, so running counts a target as near from three times as far.
    EXPECT_FLOAT_EQ(m_pActor->m_fNear2Walk, 3200.0f);
    EXPECT_FLOAT_EQ(m_pActor->m_fNear2Run, 28800.0f);

    EXPECT_FLOAT_EQ(Gravity(), 0.25f);
    SetGravity(0.5f);
    EXPECT_FLOAT_EQ(Gravity(), 0.5f);
    SetGravity(-3.0f);
    EXPECT_FLOAT_EQ(Gravity(), 0.0f);
    // Gravity belongs to the whole process, so the value found at the start is put back for the
    // tests that follow.
    SetGravity(0.25f);
}

TEST_F(Walk, FarWalkAdvancesOneStepPerUpdateAndArrivesAfterTheLast) {
    m_pActor->StartWalkTo({0, 0, 300}, 0.0f, 1000, false);
    TickAfter(40);
    // At 0.12 per ms an update of 40 ms covers 4.8. The target is 300 away, far outside the
    // braking bands, so the second step is as long as the first.
    EXPECT_NEAR(m_pActor->m_vPos.z, 4.8f, 1e-4f);
    TickAfter(40);
    EXPECT_NEAR(m_pActor->m_vPos.z, 9.6f, 1e-4f);
    EXPECT_NEAR(m_pActor->m_vPos.x, 0.0f, 1e-4f);
    EXPECT_NEAR(m_pActor->m_fWalked, 9.6f, 1e-4f);
    // The same value that TickLerp gives for 40 ms with an interval of 40 and a factor of 0.6.
    EXPECT_FLOAT_EQ(m_pActor->m_fLerp, 0.384f);
}

TEST_F(Walk, OneStepLeftIsWalkedAndTheWalkEndsInTheNextUpdate) {
    // A lambda passed as a plain function pointer cannot capture, so the counter is static. It is
    // zeroed on the next line because a static keeps its count when the test is repeated in one
    // process.
    static int s_nArrived = 0;
    s_nArrived = 0;
    m_pActor->m_pfnArrived = [](CInstance*) { ++s_nArrived; };
    m_pActor->m_afStep[2] = 0.0f;  // no braking
    // The target is exactly one step away. The walk ends only when the squared step exceeds the
    // squared distance, and here both are 23.04, so the first update still walks. The second finds
    // a distance of 0, ends the walk and calls the arrival function.
    m_pActor->StartWalkTo({0, 0, 4.8f}, 0.0f, 1000, false);
    TickAfter(40);
    EXPECT_FLOAT_EQ(m_pActor->m_vPos.z, 4.8f);
    EXPECT_NE(m_pActor->m_vTarget.x, kNoTarget) << "s² = d² is not yet there";
    EXPECT_EQ(s_nArrived, 0);
    TickAfter(40);
    EXPECT_EQ(m_pActor->m_vTarget.x, kNoTarget);
    EXPECT_EQ(m_pActor->m_fWalked, 100000.0f);
    EXPECT_EQ(s_nArrived, 1);
}

TEST_F(Walk, BrakingSlowsInBandsAndStopsTheWalkSound) {
    basetest::CPortFake<basetest::CSoundPortFake> sound;
    // The handle only has to differ from zero, so that there is a walk sound to stop.
    m_pActor->m_pSoundWalk = 7;
    m_pActor->StartWalkTo({0, 0, 38.0f}, 0.0f, 1000, false);
    TickAfter(40);
    EXPECT_FLOAT_EQ(m_pActor->m_fSpeed, 0.06f) << "d² 1444 lies in the 1600 band";
    bool bStopped = false;
    // Recorded calls are matched by how they begin, so whatever follows the name plays no part.
    for (const std::string& c : sound->m_rec.Calls()) bStopped |= c.rfind("WavStop", 0) == 0;
    EXPECT_TRUE(bStopped);
}

TEST_F(Walk, NearTargetBehindStepsBackWithoutTurning) {
    m_pActor->m_afStep[2] = 0.0f;
    m_pActor->m_vPos = {0, 0, 0};
    // A target 50 behind counts as near, so the actor steps back instead of turning round. The
    // step is scaled by the backward factor of 0.6: 4.8 × 0.6 = 2.88.
    m_pActor->StartWalkTo({0, 0, -50}, 0.0f, 1000, false);
    // Without a heading there is nothing left to turn to, so a change of m_fRotY could only come
    // from the walk itself.
    m_pActor->m_fHeadingTarget = kNoTarget;
    TickAfter(40);
    EXPECT_NEAR(m_pActor->m_vPos.z, -4.8f * 0.6f, 1e-4f);
    EXPECT_EQ(m_pActor->m_fRotY, 0.0f);
}

TEST_F(Walk, WalkToTheOwnPositionEndsInTheNextUpdate) {
    m_pActor->StartWalkTo(m_pActor->m_vPos, m_pActor->m_fRotY, 1000, false);
    // With position and angle both unchanged the start still sets a target, so the next update
    // ends the walk in the normal way and whoever waits for the arrival hears of it. A new angle
    // at the same position sets only a heading, as the next test shows.
    ASSERT_NE(m_pActor->m_vTarget.x, kNoTarget);
    TickAfter(40);
    EXPECT_EQ(m_pActor->m_vTarget.x, kNoTarget);
    EXPECT_EQ(m_pActor->m_fHeadingTarget, kNoTarget);
    EXPECT_EQ(m_pActor->m_fWalked, 100000.0f);
    EXPECT_EQ(m_pActor->m_nStandState, 1) << "3 at the end of the turn, then 1";
}

TEST_F(Walk, TurnOnTheSpotSetsOnlyTheHeadingAndTurnsTheBody) {
    // Lying: the head's up direction is not upright, so the body turns by TurnTowards.
    m_pActor->m_pPartMatrix[0].SetRotationXRad(kPi / 2);
    m_pActor->StartWalkTo(m_pActor->m_vPos, 1.0f, 1000, false);
    EXPECT_EQ(m_pActor->m_vTarget.x, kNoTarget);
    EXPECT_EQ(m_pActor->m_fHeadingTarget, 1.0f);
    // The turning speed is in radians per ms, so one update of 40 ms turns by 40 times m_fRot.
    const float fStep = 40.0f * m_pActor->m_fRot;
    // Laid down once more just before the update, so that it meets a lying head whatever the start
    // did to the matrix.
    m_pActor->m_pPartMatrix[0].SetRotationXRad(kPi / 2);
    TickAfter(40);
    EXPECT_NEAR(m_pActor->m_fRotY, fStep, 1e-5f);
    EXPECT_NEAR(m_pActor->m_fTurned, fStep, 1e-5f);
}

TEST_F(Walk, MoveAroundAndAWalkFromAHeldPose) {
    m_pActor->m_vPos = {10, 0, 0};
    m_pActor->MoveAround(0, 90, 0, {0, 0, 0});
    // A quarter turn about the origin takes (10, 0, 0) onto the z axis at the same distance of 10.
    // The sign is left open by comparing the absolute value.
    EXPECT_NEAR(m_pActor->m_vTarget.x, 0.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(m_pActor->m_vTarget.z), 10.0f, 1e-3f);
    EXPECT_EQ(m_pActor->m_vPos.x, 10.0f) << "the position moves only by walking";

    // A pose held without ground contact: the target is nudged so that the walk always starts.
    m_pActor->m_vTarget.x = kNoTarget;
    m_pActor->m_bNoAutoY = 1;
    m_pActor->StartWalkTo({50, 0, 50}, 0.0f, 0, false);
    EXPECT_FLOAT_EQ(m_pActor->m_vTarget.x, 50.0f - 0.002f);
    EXPECT_EQ(m_pActor->m_bNoAutoY, 0);
}

TEST_F(Walk, SetPosRotPlacesTheFeetAndStops) {
    m_pActor->m_vSize = {40, 180, 30};
    m_pActor->SetPosRot(10, 5, 20, 0, 1.0f, false);
    EXPECT_FLOAT_EQ(m_pActor->m_vPos.x, 10.0f);
    EXPECT_FLOAT_EQ(m_pActor->m_vPos.z, 20.0f);
    EXPECT_FLOAT_EQ(m_pActor->m_fRotY, 1.0f);
    EXPECT_EQ(m_pActor->m_vTarget.x, kNoTarget);
    // This is the time that trackers look at: a placing later than their last look ends the
    // tracking.
    EXPECT_NE(m_pActor->m_dwPlaced, 0u);
}

TEST_F(Walk, TrackingADestroyedActorEndsWithoutTheTrackRoutine) {
    auto pOther = actorworldtest::PosedActor(3);
    // Tracking depends on the registration, since the live list is how the tracker learns that its
    // target still exists.
    RegisterLiveActor(pOther.get(), EActorHolder::Puppet);
    pOther->m_vPos = {0, 0, 200};
    m_pActor->StartTrack(pOther.get(), nullptr, 10.0f, 1);
    TickAfter(40);
    EXPECT_NE(m_pActor->m_pTrack, nullptr);
    EXPECT_GT(m_pActor->m_vPos.z, 0.0f) << "walks towards the tracked actor";
    UnregisterLiveActor(pOther.get());
    pOther.reset();
    // By now m_pTrack points at an actor that has been deleted, so the update must ask the live
    // list before it follows the pointer, and must then clear it.
    TickAfter(40);
    EXPECT_EQ(m_pActor->m_pTrack, nullptr);
    EXPECT_EQ(m_pActor->m_apRoutine[kRoutineCallback], nullptr);
}

// The fixture's skeleton with a neck that twists 300..60, through 0.
std::shared_ptr<CTemplate> NeckTemplate() {
    auto pBase = actorworldtest::PoseTemplate(3, "Neck");
    std::vector<TemplatePart> parts = pBase->Arrays().parts;
    // The pairs are the lower and upper limit for x, y and z. A lower limit above the upper one
    // means that the range runs through 0, so y allows 300 to 359 and 0 to 60, which is 60 degrees
    // to either side.
    parts[0].range = {0, 360, 300, 60, 0, 360};
    auto pTemplate = std::make_shared<CTemplate>();
    pTemplate->m_nName = Symbols.Add("Neck");
    pTemplate->SetArrays(parts, {});
    // The child links are computed from the same parts that SetArrays was given; they have to
    // match, so a change to one needs the other.
    pTemplate->m_links = TemplateChildLinks(parts);
    return pTemplate;
}

TEST_F(Walk, UprightTurnsTheHeadFirstAndTheBodyByTheExcess) {
    struct Case {
        float fDegrees;
        bool bBodyTurns;
    };
    // With a limit of 60, a turn of 10 is left to the head alone, while 90 goes 30 beyond what the
    // neck can do and has to bring in the body.
    for (const Case c : {Case{10, false}, Case{90, true}}) {
        auto pActor = std::make_unique<CActor>();
        pActor->SetTemplate(Symbols.Add("Neck"), NeckTemplate());
        pActor->UpdatePartCorners();
        pActor->m_dwLastUpdate = FrameClock();
        // The head must be upright for this way of turning; a lying one would turn the body
        // directly, as in TurnOnTheSpotSetsOnlyTheHeadingAndTurnsTheBody.
        ASSERT_GE(std::fabs(pActor->m_pPartMatrix[0].m[4]), 0.8f);
        pActor->StartWalkTo(pActor->m_vPos, c.fDegrees * kPi / 180, 0, false);
        ASSERT_EQ(pActor->m_vTarget.x, kNoTarget);
        // The turn is over when the heading is dropped; the limit of 60 updates only bounds the
        // wait.
        for (int n = 0; n < 60 && pActor->m_fHeadingTarget != kNoTarget; ++n) {
            SetFrameClock(FrameClock() + 40);
            pActor->Tick();
        }
        // Twists are kept as degrees from 0 to 359, so one of -60 reads 300. That is why the
        // allowed range is tested as two pieces joined by an or.
        const int32_t nTwist = pActor->m_pTarget[0].m_angles[1];
        EXPECT_TRUE(nTwist <= 60 || nTwist >= 300) << c.fDegrees << ": " << nTwist;
        if (c.bBodyTurns) {
            EXPECT_GT(pActor->m_fRotY, 0.0f) << "the excess turns the body";
            EXPECT_GT(pActor->m_fTurned, 0.0f);
            EXPECT_EQ(nTwist, 60) << "the head stops at the limit on the side of the turn";
        } else {
            EXPECT_EQ(pActor->m_fRotY, 0.0f) << "a small turn is the head's alone";
            EXPECT_NE(nTwist, 0);
        }
    }
}

TEST_F(Walk, InstalledPortTicksAndTurnsRealActors) {
    ActorsWorldInit();
    RegisterLiveActor(m_pActor.get(), EActorHolder::Puppet);
    // From here on the calls go through the installed port, which acts only on registered actors,
    // so the registration above comes first.
    ActorsPort()->ActorSetRotation(m_pActor.get(), 0.0f, -1.0f);
    EXPECT_EQ(m_pActor->m_fRotY, -1.0f + 6.2831855f);
    m_pActor->StartWalkTo({0, 0, 300}, m_pActor->m_fRotY, 0, false);
    // The start was given the turned angle; setting body and heading back to 0 afterwards makes
    // the walk run straight along z, with a full step of 4.8.
    m_pActor->m_fRotY = 0.0f;
    m_pActor->m_fHeadingTarget = 0.0f;
    SetFrameClock(FrameClock() + 40);
    ActorsPort()->ActorTick(m_pActor.get());
    EXPECT_NEAR(m_pActor->m_vPos.z, 4.8f, 1e-4f);

    CActorMoveState state;
    m_pActor->m_nRegion = 3;
    m_pActor->m_bCollideCheck = 0;
    // Only the address matters here: the port stores the pointer and hands it back, and the test
    // compares it without looking at what it points to.
    auto* pSupport = reinterpret_cast<CPolyGroup*>(&state);
    ActorsPort()->ActorSetSupport(m_pActor.get(), pSupport);
    ASSERT_TRUE(ActorsPort()->ActorMoveState(m_pActor.get(), state));
    CBounds box;
    m_pActor->GetBBox(box);
    EXPECT_EQ(state.m_pSupport, pSupport);
    EXPECT_EQ(state.m_nRegion, 3);
    EXPECT_EQ(state.m_fTop, box.max.y);
    EXPECT_FALSE(state.m_bCollides);

    m_pActor->Flag();
    // Beginning a step sets the frame clock to the given time and clears the flags that the
    // previous line raised.
    ActorsPort()->ActorsStepBegin(777);
    EXPECT_EQ(FrameClock(), 777u);
    EXPECT_FALSE(ActorsAreFlagged());

    UnregisterLiveActor(m_pActor.get());
    // The actor is still alive but no longer registered, so a tick that went by the pointer alone
    // would move it on from 4.8.
    ActorsPort()->ActorTick(m_pActor.get());
    EXPECT_NEAR(m_pActor->m_vPos.z, 4.8f, 1e-4f) << "an actor no holder knows is left alone";
    EXPECT_FALSE(ActorsPort()->ActorMoveState(m_pActor.get(), state));
    ActorsWorldExit();
}

// ---- announcements ----

class Announce : public ::testing::Test {
protected:
    // An announcement asks the peer port for a buffer, writes the message into it and sends it one
    // of two ways: to the host while visiting, or through the space port to the visitors while at
    // home. The fixture supplies the buffer and catches the bytes of both ways in m_sent, so a
    // test can read a message without caring which way it took, and looks at the recorded calls
    // when it does care.
    basetest::CPortFake<basetest::CPeerPortFake> m_peer;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    std::vector<uint8_t> m_buf = std::vector<uint8_t>(kPeerSendBuffer);
    std::vector<uint8_t> m_sent;
    void SetUp() override {
        m_peer->m_fnCreateMGBuf = [this](int32_t) { return m_buf.data(); };
        // The bytes are copied during the call, because the buffer is handed out again for the
        // next message.
        auto keep = [this](const uint8_t* p, size_t n) { m_sent.assign(p, p + n); };
        m_peer->m_fnVisSockSendMsg = keep;
        m_spaces->m_fnSendToSpaceVisitors = keep;
    }
    // The fields start at offsets such as 14 that are not multiples of four, so the float is
    // copied out rather than read through a cast pointer.
    static float F(const std::vector<uint8_t>& b, size_t at) {
        float f;
        std::memcpy(&f, b.data() + at, 4);
        return f;
    }
    bool Called(const std::vector<std::string>& calls, const char* pszName) {
        for (const std::string& c : calls)
            if (c.rfind(pszName, 0) == 0) return true;
        return false;
    }
};

TEST_F(Announce, AtHomeAloneNothingIsBuilt) {
    // With no visitors and no visit under way there is nobody to tell, so the call gives up before
    // it asks for a buffer.
    EXPECT_FALSE(OwnerSendWalkTo({1, 2, 3}, 0.5f, 1));
    EXPECT_FALSE(Called(m_peer->m_rec.Calls(), "CreateMGBuf"));
}

TEST_F(Announce, WalkToGoesToVisitorsFieldByField) {
    m_spaces->m_fnGetNrVisitor = [](const CSpaceRecord*) { return 1; };
    EXPECT_TRUE(OwnerSendWalkTo({1, 2, 3}, 0.5f, 1));
    // The fields begin at byte 14: three floats for the target, one for the angle and a 32-bit
    // mode, so 14 + 12 + 4 + 4 = 34.
    ASSERT_EQ(m_sent.size(), 34u);
    EXPECT_EQ(F(m_sent, 14), 1.0f);
    EXPECT_EQ(F(m_sent, 18), 2.0f);
    EXPECT_EQ(F(m_sent, 22), 3.0f);
    EXPECT_EQ(F(m_sent, 26), 0.5f);
    int32_t n = 0;
    std::memcpy(&n, m_sent.data() + 30, 4);
    EXPECT_EQ(n, 1);
    EXPECT_FALSE(Called(m_peer->m_rec.Calls(), "VisSockSendMsg"));
}

// The frame as a whole: its header names the own address and a peer's reader takes it.
TEST_F(Announce, WalkToIsAWholeFrameFromTheOwnAddress) {
    m_peer->m_fnVisiting = [] { return true; };
    m_peer->m_fnOwnIPAddr = [] { return 0x0900000Au; };
    // The buffer starts out as zeros, which could hide a field that was never written. Filling it
    // with 0xEE makes such a gap show up as a wrong value.
    std::fill(m_buf.begin(), m_buf.end(), uint8_t(0xEE));
    ASSERT_TRUE(OwnerSendWalkTo({1, 2, 3}, 0.5f, 1));
    wire::CHeader header;
    ASSERT_EQ(wire::ReadHeader(m_sent, header), wire::EHeaderError::None);
    EXPECT_EQ(header.nLength, 34);
    EXPECT_EQ(header.nKind, wire::MG_WALKTO);
    EXPECT_EQ(header.dwSender, 0x0900000Au);
    wire::CWalkTo walk;
    // Runs the reader that a receiving peer uses over the bytes just sent, so writer and reader
    // are held to the same layout.
    ASSERT_TRUE(wire::Read(m_sent, walk));
    EXPECT_EQ(walk.vTarget.z, 3.0f);
    EXPECT_EQ(walk.nMode, 1);
}

TEST_F(Announce, VisitingSendsToTheHostAndNoBufferSendsNothing) {
    m_peer->m_fnVisiting = [] { return true; };
    EXPECT_TRUE(OwnerSendWalkTo({1, 2, 3}, 0.5f, 0));
    EXPECT_TRUE(Called(m_peer->m_rec.Calls(), "VisSockSendMsg"));
    m_peer->m_fnCreateMGBuf = [](int32_t) { return nullptr; };
    // Emptied so that the message sent above cannot pass for one sent without a buffer.
    m_sent.clear();
    EXPECT_FALSE(OwnerSendWalkTo({1, 2, 3}, 0.5f, 0));
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(OwnerAnnounce(wire::MG_WALKTO, [](std::span<uint8_t>) { return size_t(1024); }))
        << "over 1023 bytes";
}

TEST_F(Announce, OwnerTrackingAGoneActorTellsThePeersWhereItStands) {
    // This fixture does not set up the symbols, and posed actors need them, so the test brings
    // them up and takes them down itself.
    ASSERT_TRUE(SymbolsInit());
    m_spaces->m_fnGetNrVisitor = [](const CSpaceRecord*) { return 1; };
    SetFrameClock(1000);
    auto pOwner = actorworldtest::PosedActor(3);
    auto pOther = actorworldtest::PosedActor(3);
    pOwner->m_dwLastUpdate = 1000;
    pOwner->m_vPos = {10, 0, 20};
    pOwner->m_fRotY = 0.25f;
    // The announcement is made for the owner actor, so the tracker has to be named as such before
    // its update.
    SetOwnerActor(pOwner.get());
    RegisterLiveActor(pOther.get(), EActorHolder::Puppet);
    pOther->m_vPos = {10, 0, 300};
    pOwner->StartTrack(pOther.get(), nullptr, 10.0f, 1);
    UnregisterLiveActor(pOther.get());
    pOther.reset();
    SetFrameClock(1040);
    pOwner->Tick();
    ASSERT_EQ(m_sent.size(), 34u);
    EXPECT_EQ(F(m_sent, 14), 10.0f);
    // The message carries the owner's own place, not that of the vanished actor: both had x 10,
    // and only the z of 20 against 300 tells them apart.
    EXPECT_EQ(F(m_sent, 22), 20.0f);
    EXPECT_EQ(F(m_sent, 26), 0.25f);
    // The owner is held as a raw pointer, so it is cleared before the actor is deleted.
    SetOwnerActor(nullptr);
    pOwner.reset();
    SymbolsExit();
}

TEST_F(Announce, AWorkerThreadsAnnouncementRunsOnTheMainThread) {
    // The test runs the main queue itself below, which only makes sense on the main thread.
    ASSERT_TRUE(platform::IsMainThread());
    m_spaces->m_fnGetNrVisitor = [](const CSpaceRecord*) { return 1; };
    std::atomic<bool> bDone{false};
    std::atomic<bool> bOnMain{false};
    m_spaces->m_fnSendToSpaceVisitors = [&](const uint8_t* p, size_t n) {
        bOnMain = platform::IsMainThread();
        m_sent.assign(p, p + n);
    };
    // The lambda uses locals of the test by reference, so the thread is joined before they go out
    // of scope.
    std::thread worker([&] {
        OwnerSendWalkTo({4, 5, 6}, 0.0f, 0);
        bDone = true;
    });
    // The main thread has to keep running its queue while the worker is inside its call. Joining
    // first would leave the announcement with no thread to run it.
    while (!bDone) {
        platform::MainQueue().RunPending();
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(bOnMain);
    ASSERT_EQ(m_sent.size(), 34u);
    EXPECT_EQ(F(m_sent, 14), 4.0f);
}

}  // namespace
