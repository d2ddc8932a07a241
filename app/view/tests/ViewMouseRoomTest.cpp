// The view's mouse with the program's own services over a real room drawn through a real frame
// and the real own actor: clicks walk and turn the owner, a double click on it steps forward,
// and a click's use teleports it inside a region.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/testing/PoseFixture.h"
#include "app/view/ViewMouse.h"
#include "app/view/ViewPort.h"
#include "base/ports/ShellPort.h"
#include "app/view/tests/ViewFakes.h"
#include "rooms/Room.h"
#include "scene/tests/FurnishedRoom.h"

namespace {

// The counter goes up on capture and down on release, so 1 means held and 0 means balanced. A
// missing or doubled release would leave another number.
class CPointerFake : public IViewPointer {
public:
    void BeginCapture() override { ++nCaptures; }
    void EndCapture() override { --nCaptures; }
    std::optional<EViewCursor> CurrentCursor() override { return std::nullopt; }
    int32_t EdgeWidth() override { return 16; }
    int nCaptures = 0;
};

class ViewMouseInRoom : public furnishedroom::FurnishedRoomTest {
protected:
    ViewMouseInRoom() {
        OwnerModuleInit();
        m_pOwner = actorworldtest::PosedActor(3);
        m_pOwner->m_vPos = {200, 0, 300};
        // The registration takes a raw pointer while m_pOwner keeps ownership, so the destructor
        // must clear it before the actor is freed.
        SetOwnerActor(m_pOwner.get());
        // The owner stands as a quad in the scene, so that a click can find it.
        m_env.m_pActors->m_fnActorSceneInfo = [this](const CActor* pActor, CActorSceneInfo& info) {
            if (pActor != m_pOwner.get()) return false;
            // The chunk number is read through the captured fixture when the function runs, so it
            // may be installed before the chunk below exists.
            info.m_anPartChunks = {m_nOwnerChunk};
            return true;
        };
        m_nOwnerChunk = Scene().CreateFPolyChunk(1, 1, m_pOwner.get(), 0);
        // Four corners as x, y, z: 40 wide around the owner's x of 200, 80 high, in the plane z =
        // 300. The tests aim at {200, 40, 300}, its middle.
        const float af[12] = {180, 0, 300, 220, 0, 300, 220, 80, 300, 180, 80, 300};
        Scene().SetFPolyChunkFace(m_nOwnerChunk, 0, 4, af, false, false, false, 0x00FF00, nullptr,
                                  31, 100, false, false);
        Scene().Chunk(m_nOwnerChunk)->SetFlags(0);
        Look({200, 120, 390}, {200, 60, 0});
    }
    ~ViewMouseInRoom() override {
        // The mouse holds a reference to the services, so it goes first, and the owner is
        // unregistered while the actor still exists.
        m_pMouse.reset();
        SetOwnerActor(nullptr);
        OwnerModuleExit();
    }
    CViewMouse& Mouse() { return *m_pMouse; }

    std::unique_ptr<CActor> m_pOwner;
    int32_t m_nOwnerChunk = -1;
    viewtest::CWindowFake m_window;
    viewtest::CServicesFake m_viewServices;
    CTessarandView m_view{m_window, m_viewServices};
    CPointerFake m_pointer;
    // The order of these members matters: the services take the window and the pointer, and the
    // mouse below takes the services.
    std::unique_ptr<IViewMouseServices> m_pServices = MakeViewMouseServices(m_window, m_pointer);
    std::unique_ptr<CViewMouse> m_pMouse = std::make_unique<CViewMouse>(*m_pServices);
};

TEST_F(ViewMouseInRoom, AClickOnTheFloorWalksTheOwnerThere) {
    const CScenePickResult floor = Pick({100, 0, 200});
    ASSERT_EQ(floor.nKind, kPickFloor);
    auto [x, y] = PixelOf({100, 0, 200});
    Mouse().ClickWalk(x, y, false);
    // Compared with the point the scene's own pick found and not with {100, 0, 200}, as a whole
    // pixel need not land exactly on the point asked for.
    EXPECT_NEAR(m_pOwner->m_vTarget.x, floor.point.x, 0.01f);
    EXPECT_NEAR(m_pOwner->m_vTarget.z, floor.point.z, 0.01f);
    EXPECT_NE(m_pOwner->m_fHeadingTarget, kNoTarget) << "facing the point";
    EXPECT_EQ(m_pOwner->m_bFast, 0);
}

TEST_F(ViewMouseInRoom, AClickOnTheOwnerTurnsItToTheCameraWithoutAWalk) {
    ASSERT_EQ(Pick({200, 40, 300}).nKind, kPickActor);
    auto [x, y] = PixelOf({200, 40, 300});
    Mouse().ClickWalk(x, y, true);
    // Both outcomes mean that the owner stays: no target at all, or a target equal to its own
    // position. The run flag passed above makes no difference.
    EXPECT_TRUE(m_pOwner->m_vTarget.x == kNoTarget ||
                (m_pOwner->m_vTarget.x == 200 && m_pOwner->m_vTarget.z == 300))
        << "a walk to where it stands";
    CVector eye, target, up;
    Scene().GetView(eye, target, up);
    float fExpected = m_pOwner->CalcYRotateTo(eye.x, eye.z);
    // The stored heading is not negative, while the computed turn can be: -1.5708 becomes 4.7124
    // after adding a full circle.
    if (fExpected < 0) fExpected += float(2 * M_PI);
    EXPECT_NEAR(m_pOwner->m_fHeadingTarget, fExpected, 1e-4f) << "towards the eye";
}

TEST_F(ViewMouseInRoom, ADoubleClickOnTheOwnerStepsForward) {
    auto [x, y] = PixelOf({200, 40, 300});
    Mouse().DoubleClickWalk(x, y, false);
    // An ASSERT, because with kNoTarget still in place the two position checks below would say
    // nothing about a step.
    ASSERT_NE(m_pOwner->m_vTarget.x, kNoTarget) << "the view's step";
    EXPECT_NEAR(m_pOwner->m_vTarget.x, 200, 0.5f) << "straight on";
    EXPECT_GT(m_pOwner->m_vTarget.z, 300) << "forward: rotation 0 faces +z";
}

TEST_F(ViewMouseInRoom, UsingTheFloorInsideTheRegionTeleportsTheOwner) {
    const CScenePickResult floor = Pick({120, 0, 220});
    ASSERT_EQ(floor.nKind, kPickFloor);
    auto [x, y] = PixelOf({120, 0, 220});
    Mouse().ClickUse(x, y);
    // The position itself must have changed already. A walk would leave it at 200, 300 and set a
    // target instead.
    EXPECT_NEAR(m_pOwner->m_vPos.x, floor.point.x, 0.01f);
    EXPECT_NEAR(m_pOwner->m_vPos.z, floor.point.z, 0.01f);
    EXPECT_EQ(m_pOwner->m_vTarget.x, kNoTarget) << "placed at once, no walk";
}

}  // namespace

namespace {

TEST_F(ViewMouseInRoom, UsingTheFloorOutsideEveryRegionDoesNothing) {
    CRoom& room = *Scene().Room();
    std::vector<CRegion> regions;
    // The list and its count are separate fields, so both are emptied and both are put back. That
    // happens before the checks, so the room is whole again even when one of them fails.
    std::swap(regions, room.m_pRegions);
    const int32_t nRegions = std::exchange(room.m_nRegions, 0);
    auto [x, y] = PixelOf({120, 0, 220});
    Mouse().ClickUse(x, y);
    std::swap(regions, room.m_pRegions);
    room.m_nRegions = nRegions;
    EXPECT_EQ(m_pOwner->m_vPos.x, 200);
    EXPECT_EQ(m_pOwner->m_vPos.z, 300);
}

}  // namespace

namespace {

TEST_F(ViewMouseInRoom, ACrateDraggedOutOfTheViewGoesBackToItsStart) {
    CPRGroup& crate = Group("Crate");
    // A fixed group cannot be dragged, so the flag is cleared first.
    crate.m_bFixed = 0;
    // The client area gets the size of the drawn frame, so pixels from PixelOf lie inside it and x
    // = -10 further down lies outside.
    m_window.client = {0, 0, furnishedroom::kW, furnishedroom::kH};
    ASSERT_EQ(Item({200, 100, 250}).nKind, kPickGroup);
    auto [x, y] = PixelOf({200, 100, 250});
    Mouse().BeginThingDrag(x, y);
    ASSERT_EQ(Mouse().Dragged(), &crate);
    EXPECT_EQ(m_pointer.nCaptures, 1);
    // The view's shell port hands the drag's start to the group's plug-in moves.
    ViewInit();
    // The port is installed just for this question. The drag itself lives in the mouse and goes on
    // after ViewExit().
    const CVector reference = ShellPort()->DragReference();
    ViewExit();
    EXPECT_EQ(reference.x, 200.0f);
    EXPECT_EQ(reference.z, 250.0f);
    auto [fx, fy] = PixelOf({120, 0, 200});
    Mouse().DragThing(fx, fy);
    EXPECT_NE(crate.m_Placement.m_vPosition.x, 200.0f) << "it follows the cursor";
    // Ten pixels left of the client area counts as outside, so the crate returns to x = 200, z =
    // 250 instead of being dropped, and the capture is given back.
    Mouse().EndThingDrag(-10, fy);
    EXPECT_EQ(crate.m_Placement.m_vPosition.x, 200.0f);
    EXPECT_EQ(crate.m_Placement.m_vPosition.z, 250.0f);
    EXPECT_EQ(Mouse().Dragged(), nullptr);
    EXPECT_EQ(m_pointer.nCaptures, 0);
}

}  // namespace
