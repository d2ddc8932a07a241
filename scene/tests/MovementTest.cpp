// Moves and ground on a real room: the wall slide at a corner, clicked doors within and beyond
// reach, the ground under an actor, the space manager's busy lock and the actor test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rooms/Props.h"
#include "rooms/RoomLink.h"
#include "scene/tests/FurnishedRoom.h"

using namespace furnishedroom;

namespace {

// The space manager's busy lock as its owner keeps it: taken again by the thread that holds it,
// refused to every other.
class CBusyLockStandIn {
public:
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

}  // namespace

class MovementTest : public furnishedroom::FurnishedRoomTest {
protected:
    MovementTest() {
        m_env.m_pActors->m_fnOwnerActor = [this] { return Owner(); };
        m_env.m_pActors->m_fnOwnerPlace = [this](COwnerPlace& place) {
            place.m_fX = m_ownerPos.x;
            place.m_fZ = m_ownerPos.z;
            return true;
        };
        m_env.m_pActors->m_fnOwnerCollisionDistance = [] { return 30.0f; };
        m_env.m_pActors->m_fnActorMoveState = [this](CActor*, CActorMoveState& state) {
            state = m_state;
            return true;
        };
        m_env.m_pActors->m_fnActorSetSupport = [this](CActor*, CPolyGroup* pSupport) {
            m_state.m_pSupport = pSupport;
        };
        m_spaces->m_fnTryLockBusy = [this] { return m_busy.TryLock(); };
        m_spaces->m_fnUnlockBusy = [this] { m_busy.Unlock(); };
        m_spaces->m_fnSpaceGroups = [this](CSpaceRecord*) {
            return std::vector<CPRGroup*>{&Group("Tower"), &Group("Rug"), &Group("Crate")};
        };
        m_state.m_fTop = 200;
        m_state.m_bCollides = true;
    }
    CActor* Owner() { return reinterpret_cast<CActor*>(&m_owner); }
    std::vector<std::string> ActorCalls(std::initializer_list<std::string> names) {
        std::vector<std::string> calls;
        for (const std::string& s : m_env.m_pActors->m_rec.TakeCalls())
            for (const std::string& n : names)
                if (s.rfind(n, 0) == 0) calls.push_back(s);
        return calls;
    }

    CFakeActor m_owner;
    CVector m_ownerPos{200, 0, 300};
    CActorMoveState m_state;
    CBusyLockStandIn m_busy;
};

// Into the corner of the two walls: the slide along the first wall may run into the second,
// which corrects the move once more; the heading stays the first wall's.
TEST_F(MovementTest, CollideMoveAtACornerCorrectsAtMostTwiceKeepingTheFirstHeading) {
    CScene& s = Scene();
    const CVector start{60, 0, 40};
    CSceneMove once;
    once.target = CVector{-40, 0, -60};
    s.CollideMove(start, once, true, -1);
    ASSERT_NE(once.fHeading, FLT_MAX) << "the first wall is met";

    // The second correction starts from the first's target and meets the other wall.
    CSceneMove again;
    again.target = once.target;
    s.CollideMove(start, again, true, -1);
    ASSERT_NE(again.fHeading, FLT_MAX);
    EXPECT_NE(again.fHeading, once.fHeading);

    CSceneMove move;
    move.target = CVector{-40, 0, -60};
    move.fHeading = 0.0f;
    EXPECT_EQ(s.CollideMove(start, move, false, -1), 1);
    EXPECT_EQ(move.fHeading, once.fHeading);
    EXPECT_EQ(move.target.x, again.target.x);
    EXPECT_EQ(move.target.z, again.target.z);
    EXPECT_GT(move.target.x, 0.0f);
    EXPECT_GT(move.target.z, 0.0f);

    // A move that meets no wall stands, with no heading.
    CSceneMove free;
    free.target = CVector{220, 0, 260};
    EXPECT_EQ(s.CollideMove({200, 0, 300}, free, false, -1), 1);
    EXPECT_EQ(free.fHeading, FLT_MAX);
    EXPECT_EQ(free.target.x, 220.0f);
    EXPECT_EQ(free.target.z, 260.0f);
}

// The door's link leads to a place in this room: followed, the own actor is put there.
TEST_F(MovementTest, ClickedDoorWithinReachIsPassedElseTheOwnerWalksToIt) {
    CProp& door = *Scene().Room()->m_pWalls[0]->m_ppProps[0];
    ASSERT_EQ(door.m_nType, kPropDoor);
    const CVector centre = door.m_vCentre;
    struct Case { float fDistance; int nResult; bool bPassed; };
    for (auto [fDistance, nResult, bPassed] :
         std::initializer_list<Case>{{170, 0, true}, {180, 1, false}}) {
        SCOPED_TRACE(fDistance);
        m_ownerPos = CVector{centre.x, 0, centre.z + fDistance};
        m_env.m_pActors->m_rec.TakeCalls();
        CSceneMove move;
        move.nTargetKind = kPickFeature;
        move.pTarget = &door;
        move.target = CVector{1, 2, 3};
        EXPECT_EQ(Scene().ClickTarget(move), nResult);
        EXPECT_EQ(ActorCalls({"OwnerTeleportTo"}).size(), bPassed ? 1u : 0u);
        if (!bPassed) {
            EXPECT_EQ(move.target.x, centre.x);
            EXPECT_EQ(move.target.y, centre.y);
        }
    }
}

TEST_F(MovementTest, GroundHeightComesFromTheSupportAndAbsurdHeightsAreFloor) {
    CScene& s = Scene();
    EXPECT_EQ(s.CalcGroundHeight(100, 100), 1.0f) << "the rug";
    EXPECT_EQ(s.CalcGroundHeight(30, 30), 0.0f) << "no group there";
    m_env.m_trace.Text();
    EXPECT_EQ(s.CalcGroundHeight(200, 395), 0.0f);
    EXPECT_TRUE(m_env.m_trace.Has("Height corr 12000.00\n")) << m_env.m_trace.Text();

    // The same through the move test: for a giant the slab becomes the support, and its
    // height the floor's.
    m_state.m_fTop = 20000;
    float fGround = -1;
    CActorMoveTest test;
    EXPECT_EQ(s.TestActorMove({200, 0, 380}, {200, 0, 395}, fGround, test), 0);
    EXPECT_EQ(m_state.m_pSupport, static_cast<CPolyGroup*>(&Group("Tower")));
    EXPECT_EQ(fGround, 0.0f);
    m_state.m_fTop = 100;  // the actor is too short to stand on the slab
    m_state.m_pSupport = nullptr;
    EXPECT_EQ(s.TestActorMove({90, 0, 90}, {100, 0, 100}, fGround, test), 0);
    EXPECT_EQ(m_state.m_pSupport, static_cast<CPolyGroup*>(&Group("Rug")));
    EXPECT_EQ(fGround, 1.0f);
}

// A tiny move keeps support and region as they are but still asks about other actors.
TEST_F(MovementTest, TinyMoveKeepsSupportAndRegionButTestsActors) {
    m_state.m_pSupport = &Group("Rug");
    m_env.m_pActors->m_fnActorRayHitTest = [](CActor*, const CVector&, const CVector&,
                                               CActor*& pBlocker, int32_t& nPart, CVector&) {
        pBlocker = nullptr;
        nPart = 4;
        return true;
    };
    m_env.m_pActors->m_rec.TakeCalls();
    float fGround = -7;
    CActorMoveTest test;
    EXPECT_EQ(Scene().TestActorMove({50, 0, 50}, {50.0005f, 0, 50.0005f}, fGround, test), 1);
    EXPECT_EQ(test.nPart, 4);
    EXPECT_EQ(ActorCalls({"ActorSetSupport", "ActorUpdateRegion", "OwnerFindRegion",
                          "ActorRayHitTest"}),
              std::vector<std::string>{"ActorRayHitTest"});
    EXPECT_EQ(m_state.m_pSupport, static_cast<CPolyGroup*>(&Group("Rug")));
    // Another actor's region is found again on every real move; nobody else present, or the
    // scene busy, no actor test.
    CFakeActor other;
    test.pActor = reinterpret_cast<CActor*>(&other);
    EXPECT_EQ(Scene().TestActorMove({50, 0, 50}, {60, 0, 50}, fGround, test), 1);
    EXPECT_EQ(ActorCalls({"ActorUpdateRegion", "OwnerFindRegion"}),
              std::vector<std::string>{"ActorUpdateRegion"});
    m_env.m_pActors->m_fnOwnerAlone = [] { return false; };
    EXPECT_EQ(Scene().TestActorMove({50, 0, 50}, {60, 0, 50}, fGround, test), 0);
    m_env.m_pActors->m_fnOwnerAlone = nullptr;
    ++SceneState().nBusy;
    EXPECT_EQ(Scene().TestActorMove({50, 0, 50}, {60, 0, 50}, fGround, test), 0);
    --SceneState().nBusy;
}

// While another thread searches the furniture, the ground answers at once: no support, 0.
TEST_F(MovementTest, BusyLockHeldByAnotherThreadMeansNoSupportAndHeightZero) {
    std::promise<void> taken, release;
    std::thread holder([&] {
        m_busy.TryLock();
        taken.set_value();
        release.get_future().wait();
        m_busy.Unlock();
    });
    taken.get_future().wait();
    CScene& s = Scene();
    EXPECT_EQ(s.CalcGroundHeight(100, 100), 0.0f);
    float fGround = -1;
    CActorMoveTest test;
    EXPECT_EQ(s.TestActorMove({90, 0, 90}, {100, 0, 100}, fGround, test), 0);
    EXPECT_EQ(m_state.m_pSupport, nullptr);
    EXPECT_EQ(fGround, 0.0f);
    release.set_value();
    holder.join();
    // Free again (and taken again by this thread), the rug is found.
    ASSERT_TRUE(m_busy.TryLock());
    EXPECT_EQ(s.CalcGroundHeight(100, 100), 1.0f);
    m_busy.Unlock();
}
