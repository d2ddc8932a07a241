// The event routines the instance update runs, in their order, on actors with script souls:
// a walk's routines, falling and landing, braking, tracking's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "actors/world/Actor.h"
#include "actors/world/ActorsWorldInit.h"
#include "actors/world/testing/PoseFixture.h"
#include "scene/Scene.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"

namespace {

// Each routine appends its name, with its arguments formatted in, and a semicolon to one global
// string, so a single comparison checks which routines ran, how often and in what order. Done
// called with 7, for example, adds "Done 7;".
constexpr const char* kScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "CLASS Walker\nx\n"
    "ON Walker Pre(a)\nNote(\"PreUpdate\")\nRETURN 0\n"
    "ON Walker PreW(a)\nNote(\"PreWalk\")\nRETURN 0\n"
    "ON Walker PostW(a)\nNote(\"PostWalk\")\nRETURN 0\n"
    "ON Walker Done(a, n)\nNote(SPrintF(\"Done %d\", n))\nRETURN 0\n"
    "ON Walker Slow(a, n)\nNote(SPrintF(\"Slow %d\", n))\nRETURN 0\n"
    "ON Walker Post(a)\nNote(\"PostUpdate\")\nRETURN 0\n"
    "ON Walker Fall(a, ms, h)\nNote(SPrintF(\"Fall %d %s\", ms, h))\nRETURN 0\n"
    "ON Walker Track(a, b, f)\nNote(SPrintF(\"Track %d\", f))\nRETURN 0\n";

class WalkRoutines : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        ActorsWorldInit();
        Load(kScripts);
        SetFrameClock(5000);
        m_pActor = NewActorObject();
        m_pActor->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(3));
        m_pActor->UpdatePartCorners();
        // Matches the frame clock set above, so that the first TickAfter(40) is an update of 40 ms
        // and not of the whole 5040.
        m_pActor->m_dwLastUpdate = 5000;
        CScriptClass* pClass = ClassTable.GetClass(Symbols.Add("Walker"));
        ASSERT_NE(pClass, nullptr);
        // The soul has to be in place before Set is called, because the routine names resolve to
        // the handlers of its class.
        m_pActor->m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
        RegisterLiveActor(m_pActor.get(), EActorHolder::Servant, 0);
        // Note reads the trail before it writes it, so the entry must hold a string before the
        // first routine runs.
        Call("Reset");
    }
    void TearDown() override {
        // The registration was made with a raw pointer, so it is withdrawn while the actor still
        // exists.
        UnregisterLiveActor(m_pActor.get());
        m_pActor.reset();
        ActorsWorldExit();
        CScriptSystemTest::TearDown();
    }
    // A failed assertion leaves only this helper and the test goes on, so the message names the
    // routine that did not resolve.
    void Set(EActorRoutine nSlot, const char* pszName) {
        m_pActor->m_apRoutine[nSlot] = m_pActor->ResolveRoutine(CPoly::Symbol(Symbols.Add(pszName)));
        ASSERT_NE(m_pActor->m_apRoutine[nSlot], nullptr) << pszName;
    }
    void TickAfter(uint32_t e) {
        SetFrameClock(FrameClock() + e);
        m_pActor->Tick();
    }
    std::string Trail() { return Call("Trail"); }
    std::shared_ptr<CActor> m_pActor;
};

TEST_F(WalkRoutines, WalkToTheOwnPositionEndsWithPostWalkAndCompletion) {
    Set(kRoutinePreUpdate, "Pre");
    Set(kRoutinePreWalk, "PreW");
    Set(kRoutinePostWalk, "PostW");
    Set(kRoutinePostUpdate, "Post");
    m_pActor->StartWalkTo(m_pActor->m_vPos, m_pActor->m_fRotY, 0, false);
    Set(kRoutineWalkDone, "Done");  // StartWalkTo clears it: set after, as ActorWalkTo does
    m_pActor->m_nWalkDoneArg = 7;
    TickAfter(40);
    EXPECT_EQ(Trail(), "PreUpdate;PreWalk;PostWalk;Done 7;PostUpdate;");
    EXPECT_EQ(m_pActor->m_apRoutine[kRoutineWalkDone], nullptr) << "run once";
    // The end of a walk leaves 100000 here, whatever distance was covered; this walk covered none.
    EXPECT_EQ(m_pActor->m_fWalked, 100000.0f);
    Call("Reset");
    TickAfter(40);
    EXPECT_EQ(Trail(), "PreUpdate;PostUpdate;") << "PreWalk stays silent after the walk";
}

TEST_F(WalkRoutines, SlowingRunsAtEachSlowerBandAndOnceMoreAsCompletion) {
    m_pActor->StartWalkTo({0, 0, 39}, 0.0f, 0, false);
    m_pActor->m_fHeadingTarget = kNoTarget;
    // Both slots get the same script, so the trail counts the changes of band and the completion
    // together.
    Set(kRoutineWalkSlowing, "Slow");
    Set(kRoutineWalkDone, "Slow");
    // The walk ends when the target's x becomes kNoTarget. At 0.06 and then 0.03 per ms an update
    // covers 2.4 and then 1.2, so 39 takes about 25 updates; the limit of 200 only keeps a walk
    // that never ends from hanging the test.
    for (int n = 0; n < 200 && m_pActor->m_vTarget.x != kNoTarget; ++n) TickAfter(40);
    // 39² lies in the 1600 band (0.06), then the 400 band (0.03); the end runs it once more.
    EXPECT_EQ(Trail(), "Slow 0;Slow 0;Slow 0;");
    EXPECT_EQ(m_pActor->m_apRoutine[kRoutineWalkSlowing], nullptr);
}

TEST_F(WalkRoutines, FallingReportsHeightsThenZeroAtLanding) {
    TickAfter(40);
    // The update above may have changed the falling state, so it is cleared to let the measured
    // fall begin in the loop.
    m_pActor->m_bFalling = 0;
    Set(kRoutineFalling, "Fall");
    CBounds box;
    m_pActor->GetBBox(box);
    // No crouch: the head's origin stands at the standing height above the bottom.
    m_pActor->m_vSize.y = m_pActor->m_pPartMatrix[0].m[10] - box.min.y;
    // Puts the ground exactly 50 below the lowest point of the box, which is the first height the
    // routine reports.
    m_pActor->m_fGroundY = box.min.y - 50.0f;
    Call("Reset");
    // Each 40 ms takes 10 off the height at a gravity of 0.25, so the reports run 50, 40, 30, 20.
    // With 10 left the next step reaches the ground and the fifth update reports 0; the sixth adds
    // nothing, as the fall is over.
    for (int n = 0; n < 6; ++n) TickAfter(40);
    EXPECT_EQ(Trail(), "Fall 0 50;Fall 40 40;Fall 80 30;Fall 120 20;Fall 160 0;");
    m_pActor->GetBBox(box);
    EXPECT_NEAR(box.min.y, m_pActor->m_fGroundY, 1e-3f) << "landed on the ground";
}

TEST_F(WalkRoutines, TrackedActorPlacedAgainStopsAndTheTrackRoutineGetsZero) {
    std::shared_ptr<CActor> pOther = NewActorObject();
    pOther->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(3));
    pOther->UpdatePartCorners();
    RegisterLiveActor(pOther.get(), EActorHolder::Servant, 1);
    pOther->m_vPos = {0, 0, 300};
    m_pActor->StartTrack(pOther.get(), nullptr, 0.0f, 5);
    Set(kRoutineTrack, "Track");
    TickAfter(40);
    EXPECT_EQ(Trail(), "");
    // One past the present clock lies after the update just made and before the next, so the
    // tracked actor counts as placed anew since tracking began.
    pOther->m_dwPlaced = FrameClock() + 1;
    TickAfter(40);
    // A second update shows that the routine ran once: the trail still holds a single entry.
    TickAfter(40);
    EXPECT_EQ(Trail(), "Track 0;");
    EXPECT_EQ(m_pActor->m_pTrack, nullptr);
    UnregisterLiveActor(pOther.get());
}

}  // namespace
