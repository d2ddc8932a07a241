// The owner in a real room drawn through a real frame: putting down a carried thing on the floor
// under the screen point, else at the room's placement point with the owner camera tilted down
// to it, and the trigger area a walk leaves.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "actors/world/Actor.h"
#include "actors/world/Owner.h"
#include "actors/world/OwnerActions.h"
#include "actors/world/testing/PoseFixture.h"
#include "geometry/Geometry2D.h"
#include "rooms/PRGroup.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/RoomNavigation.h"
#include "rooms/TriggerArea.h"
#include "scene/tests/FurnishedRoom.h"
#include "script/runtime/AtomTable.h"

namespace {

// 72 degrees in radians, 0.4 pi. With the look point 6 units from the eye, a tilt by this angle
// makes the heights differ by 6 * sin(72°), about 5.71.
constexpr double kDropPitch = 1.2566370614359172;

// A crate that notes where it was when told to drop and where it was taken off a wall.
class CProbeGroup : public CPRGroup {
public:
    // Notes the position at the moment of the call and does not run the base class's drop, so a
    // caller must have set m_vPosition before it calls.
    int Drop(int bAnimate) override {
        m_drops.push_back({m_Placement.m_vPosition, bAnimate});
        return 1;
    }
    // Moves the crate to the point it is given, so a Drop that follows notes that point and not
    // the old place on the wall.
    int TakeOffWall(const CVector& point, int, int, int) override {
        m_offWall.push_back(point);
        m_Placement.m_bOnWall = 0;
        m_Placement.m_vPosition = point;
        return 1;
    }
    struct CDrop {
        CVector at;
        int bAnimate;
    };
    std::vector<CDrop> m_drops;
    std::vector<CVector> m_offWall;
};

class OwnerInRoom : public furnishedroom::FurnishedRoomTest {
protected:
    // The base class constructor runs first, which is why the room's group descriptions can be
    // read here.
    OwnerInRoom() {
        OwnerModuleInit();
        for (auto& [nKey, pDesc] : Scene().Room()->m_GroupDescs) {
            if (std::string(Symbols.Text(pDesc->m_atomName)) != "Crate") continue;
            EXPECT_EQ(m_thing.InitFromDesc(pDesc.get(), 1), 1);
        }
        // Measured before any test asks GetGroupExtent for the crate's size.
        m_thing.GetBBox();
        m_pOwner = actorworldtest::PosedActor(3);
        // The height of 10 is the base of the expected drop height in the placement test.
        m_pOwner->m_vPos = {200, 10, 300};
        SetOwnerActor(m_pOwner.get());
        m_env.m_pActors->m_fnOwnerPlace = [](COwnerPlace& place) {
            place = {200, 300, 0};
            return true;
        };
        // The list holds plain pointers to things it does not own, here to a member of this
        // fixture.
        OwnerCarriedThings() = {&m_thing};
        Look({200, 120, 390}, {200, 120, 0});
        // Drops the calls noted during set-up, so that a test can expect an empty record.
        m_spaces->m_rec.TakeCalls();
    }
    // This body runs before the members are destroyed, so the carried list and the owner pointer
    // are emptied while m_thing and m_pOwner still exist.
    ~OwnerInRoom() override {
        OwnerCarriedThings().clear();
        SetOwnerActor(nullptr);
        OwnerModuleExit();
    }
    // The owner camera level along z, so that a tilt shows in the look point's height.
    static void LevelOwnerCamera() {
        CEyeCamera& cam = EyeCamera();
        cam.m_vEye = {200, 160, 300};
        cam.m_vLook = {200, 160, 306};
        cam.m_vUp = {200, 161, 306};
    }

    CProbeGroup m_thing;
    std::unique_ptr<CActor> m_pOwner;
};

// An unlisted thing and a null pointer both end before the spaces port is called, and the crate
// stays carried.
TEST_F(OwnerInRoom, NotCarriedGivesZeroAndTouchesNothing) {
    CProbeGroup other;
    EXPECT_EQ(DropCarriedThing(&other, nullptr), 0);
    EXPECT_EQ(DropCarriedThing(nullptr, nullptr), 0);
    EXPECT_TRUE(m_spaces->m_rec.Calls().empty());
    EXPECT_EQ(OwnerCarriedThings().size(), 1u);
}

TEST_F(OwnerInRoom, OnTheFloorUnderTheScreenPointWithoutTilt) {
    LevelOwnerCamera();
    // Through the flat rug to the floor, as the general pick goes.
    auto [x, y] = PixelOf({100, 0, 100});
    const CGridPoint screen{x, y};
    // The general pick gives the reference point. Its hit can lie slightly off {100, 0, 100}
    // because the pixel is what both go through, so the drop is compared with the hit.
    const CScenePickResult floor = Pick({100, 0, 100});
    ASSERT_EQ(floor.nKind, kPickFloor);
    // Forgets what the pick may have called, so the list compared below belongs to the drop alone.
    m_spaces->m_rec.TakeCalls();
    ASSERT_EQ(DropCarriedThing(&m_thing, &screen), 1);
    EXPECT_TRUE(OwnerCarriedThings().empty());
    ASSERT_EQ(m_thing.m_drops.size(), 1u);
    EXPECT_EQ(m_thing.m_drops[0].at.x, floor.point.x) << "the floor's hit point";
    EXPECT_EQ(m_thing.m_drops[0].at.z, floor.point.z);
    EXPECT_EQ(m_thing.m_drops[0].at.y, 0.0f);
    EXPECT_EQ(m_thing.m_drops[0].bAnimate, 0);
    EXPECT_EQ(EyeCamera().m_vLook.y, 160.0f) << "no tilt";
    EXPECT_EQ(m_spaces->m_rec.Calls(),
              (std::vector<std::string>{"CurrentSpace", "SetSpaceChanged", "GetNrVisitor",
                                        "AddThingToSpace"}))
        << "the move asks whether visitors must hear of it";
    // The first drop took the crate off the carried list, so the second finds nothing to put down.
    EXPECT_EQ(DropCarriedThing(&m_thing, &screen), 0) << "put down once";
}

TEST_F(OwnerInRoom, WithoutAFloorAtThePlacementPointAboveTheOwnerAndTilted) {
    struct Case {
        const char* name;
        bool bScreen;
        bool bOnWall;
    };
    // Three ways to have no floor point: a null screen point, a pixel that shows the wall, and a
    // crate on a wall with no screen point.
    for (auto [name, bScreen, bOnWall] : std::initializer_list<Case>{
             {"no screen point", false, false},
             {"a point on the wall", true, false},
             {"hanging on a wall", false, true}}) {
        SCOPED_TRACE(name);
        // A successful drop empties the list and TakeOffWall clears the wall flag, so both are set
        // again on every pass.
        OwnerCarriedThings() = {&m_thing};
        m_thing.m_drops.clear();
        m_thing.m_offWall.clear();
        m_thing.m_Placement.m_bOnWall = bOnWall ? 1 : 0;
        // Levelled on each pass, or the tilt of the case before would still be in the camera.
        LevelOwnerCamera();
        auto [x, y] = PixelOf({200, 200, 0});
        const CGridPoint screen{x, y};
        ASSERT_EQ(DropCarriedThing(&m_thing, bScreen ? &screen : nullptr), 1);
        CVector expected;
        Scene().Room()->GetPlacementPoint(expected, FP_NEAR_OWNER);
        // Only x and z come from the placement point. The height is 10 + 60 / 2 + 5 = 45 for a
        // crate 60 high.
        expected.y = 10 + GetGroupExtent(&m_thing).y / 2 + 5;
        ASSERT_EQ(m_thing.m_drops.size(), 1u);
        EXPECT_NEAR(m_thing.m_drops[0].at.x, expected.x, 0.01f);
        EXPECT_NEAR(m_thing.m_drops[0].at.z, expected.z, 0.01f);
        EXPECT_NEAR(m_thing.m_drops[0].at.y, expected.y, 0.01f) << "owner y + half + 5";
        EXPECT_EQ(m_thing.m_offWall.size(), bOnWall ? 1u : 0u);
        const CEyeCamera& cam = EyeCamera();
        EXPECT_NEAR(cam.m_vLook.y - cam.m_vEye.y, 6 * std::sin(kDropPitch), 1e-3)
            << "tilted by 72 degrees";
    }
}

TEST_F(OwnerInRoom, GroupExtentIsTheBoxAndNothingWithoutOne) {
    const CVector extent = GetGroupExtent(&m_thing);
    EXPECT_EQ(extent.x, 60.0f);
    EXPECT_EQ(extent.y, 60.0f);
    EXPECT_EQ(extent.z, 0.0f);
    CProbeGroup bare;
    // An inverted box, minimum above maximum. Plain subtraction would overflow to minus infinity.
    bare.m_vMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    bare.m_vMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    const CVector none = GetGroupExtent(&bare);
    EXPECT_EQ(none.x, 0.0f) << "no infinite extent from a box not yet measured";
    EXPECT_EQ(none.y, 0.0f);
}

TEST_F(OwnerInRoom, TurningOnTheSpotStaysInTheTriggerArea) {
    CRoom& room = *Scene().Room();
    auto pArea = std::make_unique<CTriggerArea>();
    // A square from x 150 to 250 and z 250 to 350, with the owner at its centre, {200, 300}.
    const CVector corners[] = {{150, 0, 250}, {250, 0, 250}, {250, 0, 350}, {150, 0, 350}};
    pArea->SetQuad(corners);
    pArea->Register(room);
    room.m_pTriggers.push_back(std::move(pArea));
    // The room keeps its trigger count beside the vector, so the two must be brought into step by
    // hand.
    room.m_nTriggers = int32_t(room.m_pTriggers.size());
    // Makes the area active first; otherwise the checks after the walks would prove nothing.
    room.CheckTriggers(m_pOwner->m_vPos);
    ASSERT_NE(room.m_pActiveTrigger, nullptr);

    // FLT_MAX as x means no destination, only a new heading. In the walks below FLT_MAX stands in
    // the heading's place instead.
    OwnerStartWalkTo(FLT_MAX, 0, 0, 1.0f, 0, false);
    EXPECT_NE(room.m_pActiveTrigger, nullptr) << "a turn goes nowhere";
    EXPECT_EQ(m_pOwner->m_fHeadingTarget, 1.0f);
    OwnerStartWalkTo(210, 0, 310, FLT_MAX, 0, false);
    EXPECT_NE(room.m_pActiveTrigger, nullptr) << "a walk within the area";
    // x 50 and z 50 lie outside the square, and the area is left as the walk starts, with no tick
    // in between.
    OwnerStartWalkTo(50, 0, 50, FLT_MAX, 0, false);
    EXPECT_EQ(room.m_pActiveTrigger, nullptr) << "a walk out of it";
}

}  // namespace
