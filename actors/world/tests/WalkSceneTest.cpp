// Walking into another actor on the real scene with a flat room: a servant pushes through a
// standing actor and yields to a walking one; the hit actor's Hit runs on its own soul before
// the mover's Collide.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "actors/world/Actor.h"
#include "actors/world/testing/PoseFixture.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/raster/SoftRenderer.h"
#include "scene/tests/SceneTestUtil.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/TempFolder.h"

namespace {

// Each handler writes the name of its own soul, so the trail shows on which actor a routine ran as
// well as the order of the two.
constexpr const char* kWalkSceneScripts =
    "FUNCTION Reset\nDictGlobalPut(#trail, \"\")\nRETURN 0\n"
    "FUNCTION Note(s)\nDictGlobalPut(#trail, DictGlobalGet(#trail) + s + \";\")\nRETURN 0\n"
    "FUNCTION Trail\nRETURN DictGlobalGet(#trail)\n"
    "CLASS Soul\nEXPORTED\nname\n"
    "ON Soul Hit(a, before, after, speed, part, other, otherPart)\n"
    "Note(SELF.name + \" hit\")\nRETURN 0\n"
    "ON Soul Bump(a, before, after, speed, part, other, otherPart)\n"
    "Note(SELF.name + \" collides\")\nRETURN 0\n";

// Puts two actors into a real scene while a fake actor port answers the scene's questions about
// them. The mover's update asks the scene for a way forward, the scene asks the port for blockers,
// and the outcome shows in the mover's position and in the trail. The scene has to be built and
// the port's answers set before the first actor is made, because MakeActor already ticks it.
class WalkScene : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        Load(kWalkSceneScripts);
        // The environment is made before SceneInit and dropped after SceneExit, so the scene's
        // whole life lies inside it.
        m_env.emplace();
        m_strPath = m_folder.Write("flat.rd", scenetest::kFloorOnlyRoom).string();
        // BuildRoom asks for a room by name and this loader answers with the file just written, so
        // it must be set before the room is built.
        m_spaces->m_fnLoadRoom = scenetest::RoomDescriptionLoader(m_strPath);
        SceneInit();
        ASSERT_EQ(TheScene()->BuildRoom("Flat"), 1) << m_env->m_trace.Text();
        SetMainTick(0);
        m_env->m_pActors->m_fnActorMoveState = [](CActor*, CActorMoveState& state) {
            state.m_bCollides = true;
            state.m_fTop = 200;
            return true;
        };
        // The blocker test as the puppet master makes it: the real overlap of the two actors.
        m_env->m_pActors->m_fnActorRayHitTest = [this](CActor* pActor, const CVector&,
                                                        const CVector&, CActor*& pBlocker,
                                                        int32_t& nPart, CVector&) {
            int32_t nOwn = -1, nOther = -1;
            // Only the mover can be blocked. For the blocker's own move the answer is no, so it
            // walks on undisturbed even when the two touch.
            if (pActor != m_pMover.get() || !m_pMover->FindOverlappingParts(*m_pBlocker, nOwn, nOther))
                return false;
            pBlocker = m_pBlocker.get();
            // The part reported is the one that was hit on the blocker; the mover's own part
            // serves only the overlap test.
            nPart = nOther;
            return true;
        };
        // MakeActor copies the clock into the actor's last update, so the clock is set first.
        SetFrameClock(1000);
        m_pMover = MakeActor("mover", {200, 0, 100});
        m_pMover->m_bServant = 1;
        m_pBlocker = MakeActor("blocker", {200, 0, 140});
        Call("Reset");
    }
    void TearDown() override {
        UnregisterLiveActor(m_pMover.get());
        UnregisterLiveActor(m_pBlocker.get());
        m_pMover.reset();
        m_pBlocker.reset();
        SceneExit();
        m_env.reset();
        CScriptSystemTest::TearDown();
    }
    std::shared_ptr<CActor> MakeActor(const char* pszName, const CVector& pos) {
        std::shared_ptr<CActor> pActor = NewActorObject();
        pActor->SetTemplate(Symbols.Add("Posed"), actorworldtest::PoseTemplate(3));
        pActor->m_vSize = {10, 60, 30};
        CScriptClass* pClass = ClassTable.GetClass(Symbols.Add("Soul"));
        pActor->m_aCall[0] = NewInstance(CurrentRuntimeThread(), *pClass);
        RuntimeThread& thread = CurrentRuntimeThread();
        // The root holds the new string until the soul's member refers to it.
        CPolyRoot name(thread, sim::NewStringCopy(thread, pszName, uint32_t(strlen(pszName))));
        MemberSet(thread, pActor->Soul(), Symbols.Add("name"), name.Value());
        pActor->m_vPos = pos;
        pActor->m_dwLastUpdate = FrameClock();
        // Writing m_vPos does not move the parts by itself; this update brings them to the new
        // place before the actor is registered and others can meet it.
        pActor->Tick();
        // The z coordinate doubles as the index with the holder: 100 for the mover and 140 for the
        // blocker keep the two apart.
        RegisterLiveActor(pActor.get(), EActorHolder::Servant, int32_t(pos.z));
        return pActor;
    }
    void Resolve(CActor& actor, EActorRoutine nSlot, const char* pszName) {
        actor.m_apRoutine[nSlot] = actor.ResolveRoutine(CPoly::Symbol(Symbols.Add(pszName)));
        ASSERT_NE(actor.m_apRoutine[nSlot], nullptr);
    }
    // Ticks both until the mover first meets the blocker; its position before and after.
    bool WalkUntilBlocked(CVector& before, CVector& after) {
        // A meeting is noticed only by a trail that is no longer empty, so the caller must first
        // set a routine that writes to it. Forty updates of 4.8 allow 192 of walking, well beyond
        // the 40 between the two actors.
        for (int n = 0; n < 40; ++n) {
            before = m_pMover->m_vPos;
            SetFrameClock(FrameClock() + 40);
            // The blocker moves first, so the mover is tested against the place the blocker has in
            // this same update.
            m_pBlocker->Tick();
            m_pMover->Tick();
            after = m_pMover->m_vPos;
            if (!Call("Trail").empty()) return true;
        }
        ADD_FAILURE() << "never blocked; the mover ended at z " << m_pMover->m_vPos.z;
        return false;
    }

    testsupport::CTempFolder m_folder;
    std::string m_strPath;
    std::optional<scenetest::CSceneEnv> m_env;
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    std::shared_ptr<CActor> m_pMover;
    std::shared_ptr<CActor> m_pBlocker;
};

TEST_F(WalkScene, WalksOnTheFlatFloorOneStepPerUpdate) {
    Resolve(*m_pMover, kRoutineCollide, "Bump");
    // At x 100 the lane lies well beside the blocker at x 200. The update that follows takes the
    // parts along before the walk starts.
    m_pMover->m_vPos = {100, 0, 20};
    m_pMover->Tick();
    m_pMover->StartWalkTo({100, 0, 320}, 0.0f, 0, false);
    for (int n = 1; n <= 3; ++n) {
        SetFrameClock(FrameClock() + 40);
        m_pMover->Tick();
        // The walking speed of 0.12 per ms makes 4.8 in 40 ms, so the three updates end at 24.8,
        // 29.6 and 34.4.
        EXPECT_NEAR(m_pMover->m_vPos.z, 20.0f + 4.8f * float(n), 1e-3f) << n;
        EXPECT_EQ(m_pMover->m_fGroundY, 0.0f) << "the floor carries it";
        EXPECT_EQ(m_pMover->m_bFalling, 0);
    }
    EXPECT_EQ(Call("Trail"), "") << "nobody in the way";
}

TEST_F(WalkScene, PushesThroughAStandingActorHitBeforeCollide) {
    Resolve(*m_pBlocker, kRoutineHit, "Hit");
    Resolve(*m_pMover, kRoutineCollide, "Bump");
    m_pMover->StartWalkTo({200, 0, 300}, 0.0f, 0, false);
    CVector before, after;
    ASSERT_TRUE(WalkUntilBlocked(before, after));
    EXPECT_EQ(Call("Trail"), "blocker hit;mover collides;");
    // r = 1.5 × 10 + 30, then 30 until free of the blocker's box.
    EXPECT_GT(after.z, m_pBlocker->m_vPos.z + 20.0f) << "passed the blocker";
    int32_t a = -1, b = -1;
    // Checks with the real part boxes that the push ended clear of the blocker and not inside it.
    EXPECT_EQ(m_pMover->FindOverlappingParts(*m_pBlocker, a, b), 0);
    // Pushing through is not yielding, so the time of the last yield stays unset.
    EXPECT_EQ(m_pMover->m_dwYielded, 0u);
}

TEST_F(WalkScene, YieldsToAWalkingActorAndStaysWhereItWas) {
    // The blocker gets no Hit routine here, so the trail can only show the mover's side.
    Resolve(*m_pMover, kRoutineCollide, "Bump");
    m_pBlocker->StartWalkTo({200, 0, 380}, 0.0f, 0, false);
    // The blocker covers 0.4 in an update against the mover's 4.8, so the gap still closes by 4.4
    // each time and they meet within the loop's limit.
    m_pBlocker->m_fSpeed = m_pBlocker->m_fSpeedWalk = 0.01f;  // slower than the mover
    m_pMover->StartWalkTo({200, 0, 300}, 0.0f, 0, false);
    CVector before, after;
    ASSERT_TRUE(WalkUntilBlocked(before, after));
    EXPECT_EQ(Call("Trail"), "mover collides;");
    // WalkUntilBlocked returns right after the update that met the blocker, so the clock still
    // shows the moment of the yield.
    EXPECT_EQ(m_pMover->m_dwYielded, FrameClock());
    EXPECT_NEAR(after.z, before.z, 1e-3f) << "back at the previous position";
}

}  // namespace

namespace {

// The eye camera's view reaches the scene's renderer, made as the scene makes its own views:
// the look point is the origin and the eye lies six behind it on the view axis (what is seen
// has negative z).
TEST_F(WalkScene, EyeCameraHandsItsViewToTheScene) {
    CSoftRenderer* pRenderer = TheSoftRenderer();
    ASSERT_NE(pRenderer, nullptr);
    // The camera is shared by the whole process; clearing it keeps values from earlier tests out
    // of this one.
    EyeCamera() = {};
    m_pMover->UpdateEyeCamera(1);
    const CEyeCamera& eye = EyeCamera();
    struct Case {
        const char* pszWhat;
        CVector point;
        float fZ;
    };
    // Two points on the view axis fix the view: the look point must land on the origin and the eye
    // at z 6, both with x and y at 0. A shift sideways or a reversed axis would fail one of them.
    for (const Case& c : {Case{"look", eye.m_vLook, 0.0f}, Case{"eye", eye.m_vEye, 6.0f}}) {
        SCOPED_TRACE(c.pszWhat);
        float x = 0, y = 0, z = 0, w = 0;
        pRenderer->TransformPoint(c.point.x, c.point.y, c.point.z, 1, x, y, z, w);
        EXPECT_NEAR(x, 0, 1e-3);
        EXPECT_NEAR(y, 0, 1e-3);
        EXPECT_NEAR(z, c.fZ, 1e-3);
    }
}

}  // namespace
