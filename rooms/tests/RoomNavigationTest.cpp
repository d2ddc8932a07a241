/*
 * Checks how a room answers questions about movement: where walking is allowed, which barrier
 * stops a move, where to place or stand something, and which trigger areas are entered or left.
 * The fixture makes its room the current one and fills the room's lists directly, keeping each
 * stored count equal to its list. Fakes stand in for the scene, the script host and the own actor,
 * and the tests read the calls they record. Random points come from the generator of the current
 * runtime thread, so a test seeds it before drawing. The trigger tests build on the same fixture
 * and follow one area from entering to leaving.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "geometry/testing/SceneFake.h"
#include "rooms/Room.h"
#include "rooms/testing/OwnActorPortFake.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/RuntimeRand.h"
#include "ui/toolkit/testing/ScriptHostHooksFake.h"

namespace {

using roomstest::AddRectRegion;
using Calls = std::vector<std::string>;

constexpr double kPi = std::numbers::pi;
// ScaleToLength normalises through a fast inverse square root.
constexpr double kScaleTolerance = 0.05;

void ExpectOrigin(const CVector& p) {
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
}

// The room under test is the current room, as during a visit.
class RoomNavigationTest : public ::testing::Test {
protected:
    RoomNavigationTest() { g_pCurrentRoom = &m_room; }
    // The pointer is cleared here, before m_room is destroyed, so that no later test finds a
    // current room that is gone.
    ~RoomNavigationTest() override { g_pCurrentRoom = nullptr; }

    // Stores the corners as given, without the checks and the inset of SetWalkArea. The count is
    // set along with the list because the room keeps both.
    void SetWalk(std::initializer_list<CGroundPoint> points) {
        m_room.m_pWalk = points;
        m_room.m_nWalk = int32_t(m_room.m_pWalk.size());
    }
    void AddVertices(std::initializer_list<CVector> vertices) {
        m_room.m_pVertices.insert(m_room.m_pVertices.end(), vertices);
    }
    // Fills only the first region slot; the other slots keep their defaults. The returned
    // reference holds only until the next AddBarrier, because growing the vector can move its
    // elements.
    RoomBarrier& AddBarrier(int32_t x1, int32_t z1, int32_t x2, int32_t z2,
                            int32_t nKind = RoomBarrier::kBarrier,
                            int32_t nRegion = RoomBarrier::kAllRegions) {
        RoomBarrier barrier;
        barrier.m_anRegion[0] = nRegion;
        barrier.m_nKind = nKind;
        barrier.m_nX1 = x1;
        barrier.m_nZ1 = z1;
        barrier.m_nX2 = x2;
        barrier.m_nZ2 = z2;
        m_room.m_pBarriers.push_back(barrier);
        m_room.m_nBarriers = int32_t(m_room.m_pBarriers.size());
        return m_room.m_pBarriers.back();
    }
    static void SeedRand(uint32_t nSeed) { CurrentRuntimeThread().m_randSeed = nSeed; }

    // The fakes are declared before the room, so they are created first and still exist while the
    // room is destroyed.
    geometrytest::CSceneFake m_scene;
    toolkittest::CScriptHostHooksFake m_script;
    roomstest::COwnActorPortFake m_owner;
    CRoom m_room;
};

// ---- walk area ----

TEST_F(RoomNavigationTest, AWalkAreaOfTwoCornersHoldsEveryPointAndCannotBeSetAgain) {
    // Two corners enclose nothing, and such an outline puts no limit on walking: even (5000,
    // -5000) counts as inside. SetWalkArea refuses fewer than three corners and returns 0 without
    // touching the present outline.
    SetWalk({{0, 0}, {10, 10}});
    EXPECT_TRUE(m_room.InWalkArea(5000, -5000));
    AddVertices({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}});
    const int32_t anTwo[] = {0, 1};
    EXPECT_EQ(m_room.SetWalkArea(2, anTwo, 5.0f), 0);
    ASSERT_EQ(m_room.m_pWalk.size(), 2u) << "the old walk area stays";
    EXPECT_EQ(m_room.m_nWalk, 2);
    EXPECT_EQ(m_room.m_pWalk[1].x, 10.0);
}

TEST_F(RoomNavigationTest, SetWalkAreaMovesEachCornerInwardAlongBothEdges) {
    // Each corner moves 10 units along each of its two edges: (0, 0) goes 10 towards (100, 0) and
    // 10 towards (0, 100), ending at (10, 10). The heights 7 and -3 do not disturb the inset
    // beyond the tolerance.
    AddVertices({{0, 0, 0}, {100, 7, 0}, {100, -3, 100}, {0, 0, 100}});
    const int32_t anSquare[] = {0, 1, 2, 3};
    ASSERT_EQ(m_room.SetWalkArea(4, anSquare, 10.0f), 1);
    ASSERT_EQ(m_room.m_nWalk, 4);
    const CGroundPoint expect[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(m_room.m_pWalk[i].x, expect[i].x, kScaleTolerance);
        EXPECT_NEAR(m_room.m_pWalk[i].z, expect[i].z, kScaleTolerance);
    }
    EXPECT_TRUE(m_room.InWalkArea(50, 50));
    EXPECT_FALSE(m_room.InWalkArea(5, 50)) << "inside the room but within the inset";
    EXPECT_FALSE(m_room.InWalkArea(150, 50));

    // A vertex number outside the table would read beyond it: refused, the area kept.
    const int32_t anBad[] = {0, 1, 4};
    EXPECT_EQ(m_room.SetWalkArea(3, anBad, 10.0f), 0);
    EXPECT_EQ(m_room.m_nWalk, 4);
    const int32_t anNegative[] = {0, -1, 2};
    EXPECT_EQ(m_room.SetWalkArea(3, anNegative, 10.0f), 0);
    EXPECT_EQ(m_room.m_pWalk.size(), 4u);
}

TEST_F(RoomNavigationTest, WalkAreaCentre) {
    // The outputs start at 9 so that a failure is seen to overwrite them with zero.
    double x = 9, z = 9;
    EXPECT_EQ(m_room.GetWalkAreaCenter(x, z), 0) << "no walk area";
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(z, 0.0);

    SetWalk({{0, 0}, {100, 0}, {100, 60}, {0, 60}});
    EXPECT_EQ(m_room.GetWalkAreaCenter(x, z), 1);
    EXPECT_DOUBLE_EQ(x, 50.0);
    EXPECT_DOUBLE_EQ(z, 30.0);

    // These corners lie on one line and enclose no area. An average of the corners would still
    // give (50, 50), so the refusal shows that the area itself matters.
    SetWalk({{0, 0}, {50, 50}, {100, 100}});
    x = z = 9;
    EXPECT_EQ(m_room.GetWalkAreaCenter(x, z), 0) << "no area";
    EXPECT_EQ(x, 0.0);

    // A circle of 49 corners still has a centre; 50 corners have none.
    for (int nCorners : {49, 50}) {
        SCOPED_TRACE(nCorners);
        m_room.m_pWalk.clear();
        for (int i = 0; i < nCorners; ++i)
            m_room.m_pWalk.push_back(
                {200 + 100 * std::cos(2 * kPi * i / nCorners), 100 * std::sin(2 * kPi * i / nCorners)});
        m_room.m_nWalk = nCorners;
        x = z = 9;
        EXPECT_EQ(m_room.GetWalkAreaCenter(x, z), nCorners < 50 ? 1 : 0);
        EXPECT_NEAR(x, nCorners < 50 ? 200.0 : 0.0, 1e-6);
        EXPECT_NEAR(z, 0.0, 1e-6);
    }
}

TEST_F(RoomNavigationTest, RandomWalkPointInAFlatRoomAnswersTheOriginWithoutDrawing) {
    // The first room is only 0.0005 wide in x, the second has no depth in z. Either counts as
    // flat, and the answer is success with (0, 0), although that point lies outside both rooms. A
    // caller cannot tell this case by the return value.
    for (auto [vMin, vMax] : {std::pair{CVector{5, 0, 0}, CVector{5.0005f, 10, 100}},
                              std::pair{CVector{0, 0, 5}, CVector{100, 10, 5}}}) {
        m_room.m_vMin = vMin;
        m_room.m_vMax = vMax;
        SeedRand(77);
        double x = 9, z = 9;
        EXPECT_EQ(m_room.RandomWalkPoint(x, z), 1);
        EXPECT_EQ(x, 0.0);
        EXPECT_EQ(z, 0.0);
        EXPECT_EQ(CurrentRuntimeThread().m_randSeed, 77u) << "nothing drawn";
    }
}

TEST_F(RoomNavigationTest, RandomWalkPointDrawsXThenZFromTheSeededGenerator) {
    // The generator seeded with 1 gives 41, 18467, 6334, 26500, 19169, 15724, ...
    m_room.m_vMin = CVector{0, 0, 0};
    // A draw runs from 0 to 32767 and is scaled over the room's extent, so with a side of 32767
    // each drawn number is itself the coordinate.
    m_room.m_vMax = CVector{32767, 10, 32767};
    SeedRand(1);
    double x = 0, z = 0;
    ASSERT_EQ(m_room.RandomWalkPoint(x, z), 1);
    EXPECT_NEAR(x, 41.0, 1e-9);
    EXPECT_NEAR(z, 18467.0, 1e-9);

    // The third draw is the first inside the walk area; the same seed gives the same point.
    SetWalk({{19000, 15600}, {19300, 15600}, {19300, 15800}, {19000, 15800}});
    for (int nRun = 0; nRun < 2; ++nRun) {
        SeedRand(1);
        ASSERT_EQ(m_room.RandomWalkPoint(x, z), 1);
        EXPECT_NEAR(x, 19169.0, 1e-9);
        EXPECT_NEAR(z, 15724.0, 1e-9);
    }

    // Seven misses: failure at the origin after fourteen draws.
    SetWalk({{-10, -10}, {-5, -10}, {-5, -5}});
    SeedRand(1);
    x = z = 9;
    EXPECT_EQ(m_room.RandomWalkPoint(x, z), 0);
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(z, 0.0);
    EXPECT_EQ(RuntimeRand(CurrentRuntimeThread()), 9961) << "the fifteenth value is next";

    // Bounds that do not start at the origin scale the draw over the room.
    m_room.m_pWalk.clear();
    m_room.m_nWalk = 0;
    m_room.m_vMin = CVector{-100, 0, 1000};
    m_room.m_vMax = CVector{-100 + 32767 * 2, 0, 1000 + 32767};
    SeedRand(1);
    ASSERT_EQ(m_room.RandomWalkPoint(x, z), 1);
    EXPECT_NEAR(x, -100.0 + 82.0, 1e-9);
    EXPECT_NEAR(z, 1000.0 + 18467.0, 1e-9);
}

// ---- barriers ----

TEST_F(RoomNavigationTest, BarrierAppliesToRegion) {
    AddRectRegion(m_room, 0, 0, 100, 100);
    AddRectRegion(m_room, 100, 0, 200, 100);
    AddRectRegion(m_room, 200, 0, 300, 100);
    m_room.m_pRegions[2].SetSees(1);
    constexpr int32_t kAll = RoomBarrier::kAllRegions;
    struct Case {
        std::array<int32_t, 5> slots;
        int32_t nRegion;
        bool bApplies;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{-1, -1, -1, -1, -1}, -1, true},
             {{-1, -1, -1, -1, -1}, 0, false},
             {{kAll, -1, -1, -1, -1}, 2, true},
             {{kAll, -1, -1, -1, -1}, 255, true},
             {{0, -1, -1, -1, -1}, 0, true},
             {{0, -1, -1, -1, -1}, 1, false},
             {{-1, -1, -1, -1, 0}, 0, true},
             {{-1, 2, -1, -1, -1}, 1, true},  // region 2 sees region 1
             {{-1, 1, -1, -1, -1}, 2, false},
             {{2, -1, -1, -1, -1}, 0, false},
             {{7, -1, -1, -1, -1}, 1, false},  // no region 7 to see anything
             {{-1, kAll, -1, -1, -1}, 1, false},
         }) {
        // Slots 2 and 3 are -1 in every case, so the message leaves them out.
        SCOPED_TRACE(::testing::Message() << c.slots[0] << "," << c.slots[1] << "," << c.slots[4]
                                          << " in " << c.nRegion);
        RoomBarrier barrier;
        std::copy(c.slots.begin(), c.slots.end(), barrier.m_anRegion);
        EXPECT_EQ(BarrierAppliesToRegion(barrier, c.nRegion), c.bApplies);
    }
}

TEST_F(RoomNavigationTest, TheNearestCrossedBarrierWinsAndTheFirstOnATie) {
    const CVector from{0, 5, 0}, to{100, 5, 0};
    CGridPoint at;
    // In these searches region -1 and kind 0 accept any barrier, and the last argument is the
    // index of one barrier to skip, with -1 skipping none. The result is an index into the room's
    // list, or -1 when nothing is crossed.
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, -1, 0, -1), -1) << "no barriers";
    EXPECT_EQ(m_room.FindBlockingPoint(from, to, at, -1, 0, -1), -1);

    AddBarrier(60, -10, 60, 10);
    AddBarrier(30, -10, 30, 10);
    AddBarrier(200, -10, 200, 10);  // beyond the move
    // The barrier at x 30 was added second but is met first, so index 1 wins over index 0 at x 60.
    // List order decides only between equal distances.
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, -1, 0, -1), 1);
    EXPECT_EQ(m_room.FindBlockingPoint(from, to, at, -1, 0, -1), 1);
    EXPECT_EQ(at.x, 30);
    EXPECT_EQ(at.z, 0);
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, -1, 0, 1), 0) << "the nearer one skipped";
    EXPECT_EQ(m_room.FindBlockingPoint(from, to, at, -1, 0, 1), 0);
    EXPECT_EQ(at.x, 60);

    // Equal distances: the one earlier in the list, whichever is shorter.
    AddBarrier(20, -1, 20, 1);
    AddBarrier(20, -50, 20, 50);
    // Barriers 3 and 4 both cross the path at x 20. Skipping 3 leaves 4, which is still nearer
    // than the one at x 30.
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, -1, 0, -1), 3);
    EXPECT_EQ(m_room.FindBlockingPoint(from, to, at, -1, 0, -1), 3);
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, -1, 0, 3), 4);
}

TEST_F(RoomNavigationTest, BarrierSearchesKeepTheirKindAndRegion) {
    AddRectRegion(m_room, 0, -50, 100, 50);
    AddRectRegion(m_room, 100, -50, 200, 50);
    // Along the path lie a region trigger of region 1 at x 20, a barrier of region 1 at x 40 and a
    // barrier of region 0 at x 60. Filters are applied before distances are compared: region 0
    // with kind kBarrier passes over the two nearer entries and finds index 2.
    AddBarrier(20, -10, 20, 10, RoomBarrier::kRegionTrigger, 1);
    AddBarrier(40, -10, 40, 10, RoomBarrier::kBarrier, 1);
    AddBarrier(60, -10, 60, 10, RoomBarrier::kBarrier, 0);
    const CVector from{0, 0, 0}, to{100, 0, 0};
    struct Case {
        int32_t nRegion, nKind, nExpect;
    };
    for (auto [nRegion, nKind, nExpect] : std::initializer_list<Case>{
             {-1, 0, 0}, {-1, RoomBarrier::kBarrier, 1}, {-1, RoomBarrier::kRegionTrigger, 0},
             {0, RoomBarrier::kBarrier, 2}, {1, RoomBarrier::kBarrier, 1},
             {0, RoomBarrier::kRegionTrigger, -1}}) {
        SCOPED_TRACE(::testing::Message() << "region " << nRegion << " kind " << nKind);
        CGridPoint at;
        EXPECT_EQ(m_room.FindBlockingSegment(from, to, nRegion, nKind, -1), nExpect);
        EXPECT_EQ(m_room.FindBlockingPoint(from, to, at, nRegion, nKind, -1), nExpect);
    }
    // From here on barrier 2 applies in region 1 as well, but at x 60 it is still farther than
    // barrier 1 at x 40.
    m_room.m_pRegions[0].SetSees(1);
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, 1, RoomBarrier::kBarrier, -1), 1)
        << "region 0 seeing region 1 does not make its barrier nearer than region 1's own";
    // Taking region 1 out of barrier 1 leaves barrier 2 as the only one of this kind that applies
    // there.
    m_room.m_pBarriers[1].m_anRegion[0] = -1;
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, 1, RoomBarrier::kBarrier, -1), 2)
        << "region 0's barrier applies where region 0 sees";
}

TEST_F(RoomNavigationTest, LongMovesCompareTheirTrueDistances) {
    // 92000 and 93000 units: squared in 32 bits they would wrap and the farther would win.
    AddBarrier(3000, -10, 3000, 10);
    AddBarrier(2000, -10, 2000, 10);
    // The move starts at x -90000, so the barrier at 2000 is 92000 away. The squares are
    // 8464000000 and 8649000000; cut to 32 unsigned bits they would be 4169032704 and 59065408, in
    // the wrong order.
    const CVector from{-90000, 0, 0}, to{10000, 0, 0};
    CGridPoint at;
    EXPECT_EQ(m_room.FindBlockingSegment(from, to, -1, 0, -1), 1);
    EXPECT_EQ(m_room.FindBlockingPoint(from, to, at, -1, 0, -1), 1);
    EXPECT_EQ(at.x, 2000);
}

TEST_F(RoomNavigationTest, FindBlockingPointTruncatesTheMove) {
    // Rounded, a move to 9.6 would touch the barrier at x 10; truncated it ends at 9.
    AddBarrier(10, -10, 10, 10);
    CGridPoint at;
    // Both ends lose their fraction towards zero, so this move is tested as running from 0 to 9.
    // The next one ends exactly on the barrier and is stopped.
    EXPECT_EQ(m_room.FindBlockingPoint({0.9f, 0, 0}, {9.6f, 0, 0}, at, -1, 0, -1), -1);
    EXPECT_EQ(m_room.FindBlockingPoint({0.9f, 0, 0}, {10.0f, 0, 0}, at, -1, 0, -1), 0)
        << "a touching end counts";
    EXPECT_EQ(at.x, 10);
    EXPECT_EQ(m_room.FindBlockingPoint({-0.9f, 0, 0}, {-20, 0, 0}, at, -1, 0, -1), -1);
}

// ---- placement ----

TEST_F(RoomNavigationTest, PlacementAheadOfTheOwnActor) {
    // The point lies 20 units ahead of the actor in the direction (-sin heading, cos heading).
    // Heading 0 looks along +z, taking z from 200 to 220; a quarter turn looks along -x, taking x
    // from 100 to 80. The height is set to 0, and 0 is the success result here.
    m_owner.m_place = COwnerPlace{100, 200, 0};
    m_scene.m_nOwnerRegion = 3;
    CVector point{1, 2, 3};
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_NEAR_OWNER), 0);
    EXPECT_NEAR(point.x, 100, 1e-4);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_NEAR(point.z, 220, 1e-4);

    m_owner.m_place.m_fHeading = float(kPi / 2);  // facing -x
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_NEAR_OWNER), 0);
    EXPECT_NEAR(point.x, 80, 1e-3);
    EXPECT_NEAR(point.z, 200, 0.05);

    // A barrier of the owner's region between the owner and the target stops the point there;
    // the nearest flag does not look.
    m_owner.m_place.m_fHeading = 0;
    // The barrier crosses the way at z 210, half way to the target at 220. FP_OWNER_VIS then
    // answers the crossing point itself, with no gap left before the barrier.
    AddBarrier(90, 210, 110, 210, RoomBarrier::kBarrier, 3);
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_OWNER_VIS), 0);
    EXPECT_EQ(point.x, 100.0f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_EQ(point.z, 210.0f);
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_NEAR_OWNER), 0);
    EXPECT_NEAR(point.z, 220, 1e-4);

    struct Case {
        int32_t nSlot, nKind;
    };
    // First the barrier belongs to region 4 while the owner is in region 3, then it has the right
    // region but is a region trigger. Both conditions must hold for it to shorten the distance.
    for (auto [nSlot, nKind] : std::initializer_list<Case>{{4, RoomBarrier::kBarrier},
                                                           {3, RoomBarrier::kRegionTrigger}}) {
        SCOPED_TRACE(::testing::Message() << "slot " << nSlot << " kind " << nKind);
        m_room.m_pBarriers[0].m_anRegion[0] = nSlot;
        m_room.m_pBarriers[0].m_nKind = nKind;
        EXPECT_EQ(m_room.GetPlacementPoint(point, FP_OWNER_VIS | FP_NEAR_OWNER), 0);
        EXPECT_NEAR(point.z, 220, 1e-4) << "not a barrier in the owner's region";
    }
}

TEST_F(RoomNavigationTest, PlacementWithoutAWayToPlace) {
    m_owner.m_place = COwnerPlace{100, 200, 0};
    CVector point{1, 2, 3};
    // FP_OWNER_VIS together with FP_NO_STACK is refused with -1 even though the own actor exists,
    // and adding FP_NEAR_OWNER does not change that.
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_OWNER_VIS | FP_NO_STACK), -1);
    EXPECT_EQ(m_room.GetPlacementPoint(point, FP_OWNER_VIS | FP_NO_STACK | FP_NEAR_OWNER), -1);
    // None of these flags asks for a place near the actor. The result is still 0, with the old
    // point replaced by the origin, so success alone does not mean that a place was found.
    for (uint32_t nFlags : {0u, FP_NO_STACK, FP_LOOKAT}) {
        SCOPED_TRACE(nFlags);
        point = CVector{1, 2, 3};
        EXPECT_EQ(m_room.GetPlacementPoint(point, nFlags), 0);
        ExpectOrigin(point);
    }
    // Without an own actor there is nobody to stand in front of.
    m_owner.m_bOwner = false;
    for (uint32_t nFlags : {FP_NEAR_OWNER, FP_OWNER_VIS}) {
        SCOPED_TRACE(nFlags);
        point = CVector{1, 2, 3};
        EXPECT_EQ(m_room.GetPlacementPoint(point, nFlags), 0);
        ExpectOrigin(point);
    }
}

TEST_F(RoomNavigationTest, StandPointTowardsTheRegionCentreFacingBack) {
    AddRectRegion(m_room, 0, 0, 100, 100);
    struct Case {
        CVector from;
        float fDistance;
        CVector point;
        double heading;
    };
    // The region's centre is (50, 50). From (90, 50) a step of 20 towards it ends at (70, 50), and
    // looking back along +x needs a heading of three quarters of a turn. Headings are given from 0
    // upwards, so this is 3 pi / 2 and not -pi / 2.
    for (const Case& c : std::initializer_list<Case>{
             {{50, 0, 10}, 20, {50, 0, 30}, kPi},
             {{90, 0, 50}, 20, {70, 0, 50}, 3 * kPi / 2},
             {{10, 0, 50}, 30, {40, 0, 50}, kPi / 2},
             {{50, 0, 95}, 5, {50, 0, 90}, 0},
         }) {
        SCOPED_TRACE(::testing::Message() << c.from.x << "," << c.from.z);
        // The additional bit 256 must not change the answer.
        for (uint32_t nFlags : {FP_LOOKAT, FP_LOOKAT | 256u}) {
            CVector point;
            int32_t nFlag = 7;
            float fHeading = -1;
            ASSERT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, c.from, c.fDistance, nFlags),
                      1);
            EXPECT_NEAR(point.x, c.point.x, kScaleTolerance);
            EXPECT_NEAR(point.y, 0, kScaleTolerance);
            EXPECT_NEAR(point.z, c.point.z, kScaleTolerance);
            EXPECT_NEAR(fHeading, c.heading, 1e-3);
            EXPECT_EQ(nFlag, 0);
            // The heading points from the stand point back at `from`.
            EXPECT_NEAR(-std::sin(fHeading), (c.from.x - point.x) / c.fDistance, 1e-3);
            EXPECT_NEAR(std::cos(fHeading), (c.from.z - point.z) / c.fDistance, 1e-3);
        }
    }
}

TEST_F(RoomNavigationTest, StandPointWithoutARegionOrAWayToFindOne) {
    AddRectRegion(m_room, 0, 0, 100, 100);
    CVector point{1, 2, 3};
    int32_t nFlag = 7;
    float fHeading = 1;
    // The first call starts outside every region, so there is no centre to move towards. The
    // second starts inside one but lacks FP_LOOKAT. Both return 0, and afterwards the outputs hold
    // zeros in place of their starting values.
    EXPECT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, {500, 0, 500}, 20, FP_LOOKAT), 0);
    EXPECT_EQ(m_room.FindStandPoint(point, nFlag, fHeading, 0, {50, 0, 50}, 20, FP_NEAR_OWNER),
              0);
    ExpectOrigin(point);
    EXPECT_EQ(nFlag, 0);
    EXPECT_EQ(fHeading, 0.0f);
}

TEST_F(RoomNavigationTest, PointInFrontOfWall) {
    roomstest::CSectionLog log;
    auto pWall = std::make_unique<roomstest::CRecordingWall>(log);
    pWall->m_vNormal = CVector{0, 0, 1};
    m_room.m_pWalls.push_back(std::move(pWall));
    pWall = std::make_unique<roomstest::CRecordingWall>(log);
    pWall->m_vNormal = CVector{-0.6f, 0, 0.8f};
    m_room.m_pWalls.push_back(std::move(pWall));
    m_room.m_nWalls = 2;
    struct Case {
        int32_t dx, dy, dz, nWall;
        int nResult;
        CVector point;
    };
    // The point moves along the wall's normal by the length of (dx, dz), but by no less than 50.
    // For (3, 4) the length is 5, so 50 is used. On the slanted wall 50 times (-0.6, 0.8) is (-30,
    // 40), which takes (10, 10) to (-20, 50). A wall index outside the list gives -1.
    for (const Case& c : std::initializer_list<Case>{
             {60, 0, 80, 0, 0, {10, 0, 110}},     // the plan diagonal, 100
             {3, 900, 4, 0, 0, {10, 0, 60}},      // at least 50; dy does not count
             {0, 0, 0, 1, 0, {-20, 0, 50}},       // along a slanted normal
             {60, 0, 80, 2, -1, {10, 0, 10}},     // no such wall: only y is set
             {60, 0, 80, -1, -1, {10, 0, 10}},
         }) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dz << " wall " << c.nWall);
        CVector point{10, 5, 10};
        EXPECT_EQ(m_room.PointInFrontOfWall(point, c.dx, c.dy, c.dz, c.nWall), c.nResult);
        EXPECT_NEAR(point.x, c.point.x, kScaleTolerance);
        EXPECT_EQ(point.y, 0.0f);
        EXPECT_NEAR(point.z, c.point.z, kScaleTolerance);
    }
}

// ---- triggers ----

class TriggerCheckTest : public RoomNavigationTest {
protected:
    // The corners go round the rectangle in order, so the outline does not cross itself. The area
    // lives on the heap and only its pointer moves when the list grows, so a reference returned
    // earlier stays valid after more areas are added.
    CTriggerArea& AddArea(float x0, float z0, float x1, float z1, uint32_t atomOn,
                          uint32_t atomOff) {
        auto pArea = std::make_unique<CTriggerArea>();
        const CVector corners[] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
        pArea->SetQuad(corners);
        pArea->m_atomOnFunc = atomOn;
        pArea->m_atomOffFunc = atomOff;
        pArea->Register(m_room);
        m_room.m_pTriggers.push_back(std::move(pArea));
        m_room.m_nTriggers = int32_t(m_room.m_pTriggers.size());
        return *m_room.m_pTriggers.back();
    }
};

TEST_F(TriggerCheckTest, EnteringTwoAreasLeavesTheLastActiveAndOnlyItIsLeft) {
    CTriggerArea& a = AddArea(0, 0, 100, 100, 11, 12);
    CTriggerArea& b = AddArea(50, 0, 150, 100, 21, 22);
    // The point lies in both areas, a covering x 0 to 100 and b covering 50 to 150. Both enter
    // functions run in list order, but the room remembers a single active area, the one entered
    // last.
    m_room.CheckTriggers({75, 0, 50});
    EXPECT_EQ(m_script.TakeCalls(), (Calls{"RunFunction 11", "RunFunction 21"}));
    EXPECT_EQ(m_room.m_pActiveTrigger, &b);
    EXPECT_TRUE(a.m_bInside && b.m_bInside);

    m_room.CheckTriggers({80, 0, 50});
    EXPECT_TRUE(m_script.TakeCalls().empty()) << "already inside both";

    m_room.CheckTriggerLeave(0, {75, 0, 50});
    EXPECT_TRUE(m_script.TakeCalls().empty()) << "still inside the active area";

    // x 25 is still inside a but outside b. As b is the active area, its leave function runs and
    // the room is left without an active area.
    m_room.CheckTriggerLeave(0, {25, 0, 50});
    EXPECT_EQ(m_script.TakeCalls(), Calls{"RunFunction 22"});
    EXPECT_EQ(m_room.m_pActiveTrigger, nullptr);
    EXPECT_FALSE(b.m_bInside);
    EXPECT_TRUE(a.m_bInside) << "only the active area is tested for leaving";

    // This point is outside a too, yet a keeps its inside mark, because leaving is tested only
    // through the active area. That mark is why the next CheckTriggers does not run function 11
    // again.
    m_room.CheckTriggerLeave(0, {500, 0, 500});
    EXPECT_TRUE(m_script.TakeCalls().empty()) << "no active area left";

    m_room.CheckTriggers({75, 0, 50});
    EXPECT_EQ(m_script.TakeCalls(), Calls{"RunFunction 21"}) << "b entered again, a still inside";
    EXPECT_EQ(m_room.m_pActiveTrigger, &b);
}

TEST_F(TriggerCheckTest, EnteringFollowsTheAreasLink) {
    CTriggerArea& a = AddArea(0, 0, 100, 100, 11, 0);
    // A default link of kind none is enough: entering hands the area's own link object to the
    // scene, whatever its kind.
    a.m_pLink = std::make_unique<CRoomLink>();
    m_room.CheckTriggers({50, 0, 50});
    EXPECT_EQ(m_script.TakeCalls(), Calls{"RunFunction 11"});
    EXPECT_EQ(m_scene.TakeCalls(), Calls{"FollowLink"});
    EXPECT_EQ(m_scene.m_pLastLink, a.m_pLink.get());
}

TEST_F(TriggerCheckTest, AreasWithoutOutlineOrRoomDoNothing) {
    CTriggerArea& empty = AddArea(0, 0, 100, 100, 11, 12);
    // The outline is emptied after the area was registered, so the area is still in the room's
    // list. No point is inside such an area, unlike a walk outline with too few corners, which
    // holds every point.
    empty.m_pPoints.clear();
    empty.m_nPoints = 0;
    m_room.CheckTriggers({50, 0, 50});
    EXPECT_TRUE(m_script.TakeCalls().empty());
    EXPECT_EQ(m_room.m_pActiveTrigger, nullptr);

    CTriggerArea& a = AddArea(0, 0, 100, 100, 21, 22);
    m_room.CheckTriggers({50, 0, 50});
    EXPECT_EQ(m_script.TakeCalls(), Calls{"RunFunction 21"});
    // Leaving is asked of the current room; without one nothing happens.
    g_pCurrentRoom = nullptr;
    m_room.CheckTriggerLeave(0, {500, 0, 500});
    EXPECT_TRUE(m_script.TakeCalls().empty());
    EXPECT_TRUE(a.m_bInside);
    // The area stayed active and marked as inside while there was no current room, so the same
    // question now runs its leave function.
    g_pCurrentRoom = &m_room;
    m_room.CheckTriggerLeave(0, {500, 0, 500});
    EXPECT_EQ(m_script.TakeCalls(), Calls{"RunFunction 22"});
}

}  // namespace
