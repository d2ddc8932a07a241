// Where things and actors go at the door to the archive room.
#include <gtest/gtest.h>

#include <numbers>

#include "geometry/testing/SceneFake.h"
#include "rooms/Props.h"
#include "rooms/Room.h"
#include "rooms/RoomNavigation.h"
#include "rooms/testing/RoomFakes.h"

namespace {

class ArcRoomDoorTest : public ::testing::Test {
protected:
    CWall& AddWall(const CVector& normal) {
        m_room.m_pWalls.push_back(std::make_unique<roomstest::CRecordingWall>(m_log));
        m_room.m_nWalls = int32_t(m_room.m_pWalls.size());
        CWall& wall = *m_room.m_pWalls.back();
        wall.m_vNormal = normal;
        return wall;
    }
    // A door whose quad was inserted with its centre at c.
    CDoor& AddDoor(CWall& wall, int32_t nKind, const CVector& c) {
        auto pDoor = std::make_shared<CDoor>();
        pDoor->m_Link.m_nKind = nKind;
        pDoor->m_vCentre = c;
        wall.AddProp(pDoor);
        return *pDoor;
    }

    geometrytest::CSceneFake m_scene;
    roomstest::CSectionLog m_log;
    CRoom m_room;
};

TEST_F(ArcRoomDoorTest, DeliveriesGoInFrontOfTheFirstArchiveRoomDoor) {
    CVector point{1, 2, 3};
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_ARCDELIVERY), 0);
    EXPECT_EQ(point.x, 0.0f) << "no door: the origin";
    EXPECT_EQ(point.z, 0.0f);

    CWall& first = AddWall(CVector{1, 0, 0});
    first.AddProp(std::make_shared<CWindow>());
    AddDoor(first, kLinkPlace, CVector{10, 100, 10});
    CWall& second = AddWall(CVector{0, 0, -1});
    AddDoor(second, kLinkArcRoom, CVector{200, 100, 500});
    AddDoor(AddWall(CVector{1, 0, 0}), kLinkArcRoom, CVector{0, 0, 0});
    // The flag decides before the owner's flags.
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_ARCDELIVERY | FP_OWNER_VIS | FP_NO_STACK), 0);
    EXPECT_NEAR(point.x, 200.0f, 0.01);
    EXPECT_NEAR(point.y, 100.0f, 0.01);
    EXPECT_NEAR(point.z, 400.0f, 0.01);
}

TEST_F(ArcRoomDoorTest, StandPointsLookIntoTheRegionOfTheFirstDoorInsideOne) {
    CVector point{1, 2, 3};
    int32_t nFlag = 5;
    float fHeading = 1.0f;
    EXPECT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, CVector{}, 0.0f, FP_AT_ARCDOOR), 1);
    EXPECT_EQ(point.x, 0.0f);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(fHeading, 0.0f);

    // In the archive room every point is in region 0, which a room without regions lacks.
    m_scene.m_bInArcRoom = true;
    AddDoor(AddWall(CVector{0, 0, 1}), kLinkArcRoom, CVector{5, 0, 5});
    EXPECT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, CVector{}, 0.0f, FP_AT_ARCDOOR), 1);
    EXPECT_EQ(point.x, 0.0f);
    m_scene.m_bInArcRoom = false;
    m_room.m_pWalls.clear();
    m_room.m_nWalls = 0;

    // Region 0 spans x 0..400, z 0..400, its centre at (200, 200).
    roomstest::AddRectRegion(m_room, 0, 0, 400, 400);
    CWall& wall = AddWall(CVector{0, 0, 1});
    AddDoor(wall, kLinkArcRoom, CVector{900, 0, 900});  // outside every region: passed over
    AddDoor(wall, kLinkArcRoom, CVector{200, 0, 10});
    nFlag = 5;
    EXPECT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, CVector{}, 0.0f, FP_AT_ARCDOOR), 1);
    EXPECT_NEAR(point.x, 200.0f, 0.01);
    EXPECT_NEAR(point.z, 110.0f, 0.01);
    EXPECT_EQ(nFlag, 0);
    // From the door towards the stand point: straight along +z.
    EXPECT_NEAR(fHeading, std::numbers::pi, 0.001);

    // Only the flag alone means the archive-room door.
    EXPECT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, CVector{}, 0.0f,
                                    FP_AT_ARCDOOR | 1),
              0);
}

}  // namespace
