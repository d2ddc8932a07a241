// Picking on the software path: wall features, flat and sunk groups, overlapping groups, the
// plane under the walls, backdrops, the described point and the chunk ray test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/ports/ScenePort.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/Props.h"
#include "scene/tests/FurnishedRoom.h"

using namespace furnishedroom;
using PickingTest = furnishedroom::FurnishedRoomTest;

TEST_F(PickingTest, WallFeatureOverAnEmptyPixelIsPickedAtItsCentre) {
    Look({200, 120, 390}, {200, 120, 0});
    CWall& wall = *Scene().Room()->m_pWalls[0];
    ASSERT_FALSE(wall.m_ppProps.empty());
    CProp& door = *wall.m_ppProps[0];
    ASSERT_EQ(door.m_nType, kPropDoor);
    // A feature without a picture leaves its rectangle to whoever draws it: a small one around
    // its centre stands in.
    auto [cx, cy] = PixelOf(door.m_vCentre);
    door.m_rcScreen = CViewRect{cx - 5, cy - 5, cx + 5, cy + 5};
    // The door's hole shows nothing: the depth buffer holds 0 there.
    CScenePickResult pick = Item(door.m_vCentre);
    EXPECT_EQ(m_nLastFound, 1);
    EXPECT_EQ(pick.nKind, kPickFeature);
    EXPECT_EQ(pick.pObject, &door);
    EXPECT_EQ(pick.point.x, door.m_vCentre.x);
    EXPECT_EQ(pick.point.y, door.m_vCentre.y);
    // Through the port the feature names its wall.
    CScenePick port = ScenePort()->ItemUnderCursor(cx, cy, nullptr);
    EXPECT_EQ(port.m_nKind, EPickKind::WallFeature);
    EXPECT_EQ(port.m_nIndex, 0);
}

// A flat rug is walked on, not picked, unless it leads somewhere.
TEST_F(PickingTest, FlatRugPicksNothingUnlessItHasALink) {
    Look({200, 120, 390}, {200, 120, 0});
    CScenePickResult rug = Item({100, 1, 100});
    EXPECT_EQ(m_nLastFound, 0);
    EXPECT_EQ(rug.nKind, kPickNone);
    CScenePickResult mat = Item({300, 1, 100});
    EXPECT_EQ(m_nLastFound, 1);
    EXPECT_EQ(mat.nKind, kPickGroup);
    EXPECT_EQ(mat.pObject, static_cast<CPolyGroup*>(&Group("Mat")));
    EXPECT_NEAR(mat.point.y, 1.0f, 0.01f);
    // The general pick goes through the rug to the floor.
    CScenePickResult floor = Pick({100, 1, 100});
    EXPECT_EQ(m_nLastFound, 1);
    EXPECT_EQ(floor.nKind, kPickFloor);
    EXPECT_NEAR(floor.point.x, 100.0f, 1.0f);
    EXPECT_EQ(floor.point.y, 0.0f);
}

// Seen from below the floor, a post sunk under it is nothing anybody can take.
TEST_F(PickingTest, GroupWhollyBelowTheFloorGivesKind18) {
    Look({60, -35, 390}, {60, -35, 0});
    CScenePickResult pick = Item({60, -35, 250});
    EXPECT_EQ(m_nLastFound, 1);
    EXPECT_EQ(pick.nKind, kPickUnpickable);
    EXPECT_EQ(pick.pObject, nullptr);
    auto [x, y] = PixelOf({60, -35, 250});
    EXPECT_EQ(ScenePort()->ItemUnderCursor(x, y, nullptr).m_nKind, EPickKind::Unpickable);
}

TEST_F(PickingTest, NearerOfTwoOverlappingGroupsWins) {
    Look({200, 120, 390}, {200, 120, 0});
    CScenePickResult pick = Item({215, 100, 250});
    EXPECT_EQ(m_nLastFound, 1);
    EXPECT_EQ(pick.pObject, static_cast<CPolyGroup*>(&Group("Crate")));
    EXPECT_NEAR(pick.point.z, 250.0f, 0.01f);
    // Without the crate the box behind it is hit.
    CScenePickResult behind;
    auto [x, y] = PixelOf({215, 100, 250});
    EXPECT_EQ(Scene().ItemUnderCursor(false, x, y, behind, &Group("Crate")), 1);
    EXPECT_EQ(behind.pObject, static_cast<CPolyGroup*>(&Group("Chest")));
    EXPECT_NEAR(behind.point.z, 150.0f, 0.01f);
    // The general pick prefers the crate to the wall behind it; asked for sections only, it
    // finds the wall.
    EXPECT_EQ(Pick({215, 100, 250}).pObject, static_cast<CPolyGroup*>(&Group("Crate")));
    CScenePickResult wall = Pick({215, 100, 250}, kPickSectionsOnly);
    EXPECT_EQ(wall.nKind, kPickWall);
    EXPECT_EQ(wall.pObject, Scene().Room()->m_pWalls[0].get());
    EXPECT_EQ(wall.point.z, 0.0f);
}

TEST_F(PickingTest, PickFromBelowLookingUpFindsTheCeilingOrNone) {
    // Built sections are passed over by the room's section search unless marked.
    CCeiling& ceiling = *Scene().Room()->m_pCeilings[0];
    ceiling.m_nReserved2 = 0;
    Look({200, -50, 200}, {200, 200, 190});
    CScenePickResult pick;
    EXPECT_EQ(Scene().PickPoint(kW / 2, kH / 2, pick, nullptr, 0), 1);
    EXPECT_EQ(pick.nKind, kPickCeiling);
    EXPECT_EQ(pick.nIndex, 0);
    EXPECT_EQ(pick.pObject, &ceiling);
    EXPECT_EQ(pick.point.y, 0.0f);
    EXPECT_NEAR(pick.point.z, 198.0f, 0.5f);
    // Where the ray crosses y = 0 outside the room there is no ceiling.
    Look({200, -50, 200}, {1400, 200, 200});
    EXPECT_EQ(Scene().PickPoint(kW / 2, kH / 2, pick, nullptr, 0), 1);
    EXPECT_EQ(pick.nKind, kPickCeiling);
    EXPECT_EQ(pick.nIndex, -1);
    EXPECT_EQ(pick.pObject, nullptr);
    EXPECT_NEAR(pick.point.x, 440.0f, 0.5f);
}

TEST_F(PickingTest, BackdropsArePassedOverUnlessMadeByAScript) {
    Look({200, 120, 390}, {200, 120, 0});
    for (const char* pszName : {"OutdoorView", "panorama"}) {
        SCOPED_TRACE(pszName);
        const CVector& pos = Group(pszName).m_Placement.m_vPosition;
        EXPECT_EQ(Item({pos.x, pos.y + 30, pos.z}).nKind, kPickNone);
        EXPECT_EQ(m_nLastFound, 0);
    }
    Group("OutdoorView").m_nFlags |= kFurnDynamic;
    const CVector& pos = Group("OutdoorView").m_Placement.m_vPosition;
    EXPECT_EQ(Item({pos.x, pos.y + 30, pos.z}).pObject,
              static_cast<CPolyGroup*>(&Group("OutdoorView")));
}

TEST_F(PickingTest, DescribePointAtNamesWhatIsPicked) {
    AddActorPart(180, 150, 320, 20);
    Look({200, 120, 390}, {200, 120, 0});
    char sz[128];
    auto describe = [&](const CVector& p) {
        auto [x, y] = PixelOf(p);
        std::memset(sz, 'x', sizeof sz);
        EXPECT_EQ(Scene().DescribePointAt(x, y, sz, sizeof sz), 1);
        return std::string(sz);
    };
    // The actor answers its part's reference point and its qualified name.
    EXPECT_EQ(describe({190, 160, 320}), "1|1.00|2.00|3.00|0|Ann@home");
    // A group: the hit point on its face 0 and its name.
    std::string strGroup = describe({215, 100, 250});
    float x = 0, y = 0, z = 0;
    char szName[32] = {};
    ASSERT_EQ(std::sscanf(strGroup.c_str(), "2|%f|%f|%f|0|%31s", &x, &y, &z, szName), 4)
        << strGroup;
    EXPECT_NEAR(x, 215.0f, 1.0f);
    EXPECT_NEAR(y, 100.0f, 1.0f);
    EXPECT_EQ(z, 250.0f);
    EXPECT_STREQ(szName, "Crate");
    // A wall: its number and its section number.
    std::string strWall = describe({350, 220, 0});
    int nKind = 0, nIndex = -1, nUnique = -1;
    ASSERT_EQ(std::sscanf(strWall.c_str(), "%d|%f|%f|%f|%d|%d", &nKind, &x, &y, &z, &nIndex,
                          &nUnique),
              6)
        << strWall;
    EXPECT_EQ(nKind, kPickWall);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(nIndex, 0);
    EXPECT_EQ(nUnique, Scene().Room()->m_pWalls[0]->GetUniqueId());
    // Nothing outside the frame; the text is cut to the caller's length.
    EXPECT_EQ(Scene().DescribePointAt(kW, 10, sz, sizeof sz), 1);
    EXPECT_STREQ(sz, "");
    auto [ax, ay] = PixelOf({190, 160, 320});
    EXPECT_EQ(Scene().DescribePointAt(ax, ay, sz, 6), 1);
    EXPECT_STREQ(sz, "1|1.0");
}

// Two faces crossing the same line of sight: the higher hit wins whichever comes first, equal
// heights keep the earlier face.
TEST_F(PickingTest, RayHitFPolyChunkTakesTheHigherOfTwoFaces) {
    Look({200, 300, 200}, {200, 0, 199});
    const int32_t n = Scene().CreateFPolyChunk(3, 2, nullptr, 0);
    auto flat = [&](int32_t nFace, float fY, int32_t nColour) {
        const float af[12] = {150, fY, 150, 250, fY, 150, 250, fY, 250, 150, fY, 250};
        Scene().SetFPolyChunkFace(n, nFace, 4, af, false, false, false, nColour, nullptr, 31,
                                  100, false, false);
    };
    struct Case { float fFirst, fSecond; int32_t nExpect; };
    for (auto [fFirst, fSecond, nExpect] :
         std::initializer_list<Case>{{10, 40, 1}, {40, 10, 0}, {25, 25, 0}}) {
        SCOPED_TRACE(fFirst);
        flat(0, fFirst, 1);
        flat(1, fSecond, 1);
        flat(2, 90, -1);  // no colour, no texture: never hit
        int32_t nFace = -1;
        CVector point;
        ASSERT_EQ(Scene().RayHitFPolyChunk(kW / 2, kH / 2, n, nFace, point, true, true), 1);
        EXPECT_EQ(nFace, nExpect);
        EXPECT_EQ(point.y, std::max(fFirst, fSecond));
        // Only the first face with the first-hit switch alone.
        ASSERT_EQ(Scene().RayHitFPolyChunk(kW / 2, kH / 2, n, nFace, point, true, false), 1);
        EXPECT_EQ(nFace, 0);
    }
    int32_t nFace = -1;
    CVector point;
    EXPECT_EQ(Scene().RayHitFPolyChunk(kW / 2, kH / 2, n + 1, nFace, point, true, true), 0);
    EXPECT_EQ(Scene().RayHitFPolyChunk(-1, kH / 2, n, nFace, point, true, true), 0);
}

// The group an object dropped at a point comes to rest on: the highest one below the point
// whose floor rectangle holds it, a thing or furniture that supports.
TEST_F(PickingTest, FindGroupUnderPointTakesTheHighestSupportBelow) {
    struct Case { CVector point; const char* pszGroup; };
    for (auto [point, pszGroup] : std::initializer_list<Case>{{{200, 100, 250}, "Crate"},
                                                             {{100, 50, 100}, "Rug"},
                                                             {{100, 0.5f, 100}, nullptr},
                                                             {{60, 0, 250}, nullptr},
                                                             {{30, 50, 30}, nullptr}}) {
        SCOPED_TRACE(point.x);
        CScenePick pick = ScenePort()->FindActorUnderPoint(point, nullptr);
        EXPECT_EQ(pick.m_pGroup, pszGroup ? static_cast<CPolyGroup*>(&Group(pszGroup)) : nullptr);
        EXPECT_EQ(pick.m_nKind, pszGroup ? EPickKind::Group : EPickKind::None);
    }
    EXPECT_EQ(ScenePort()->FindActorUnderPoint({200, 100, 250}, &Group("Crate")).m_pGroup,
              nullptr);
    // Furniture that supports nothing is passed over; a thing never is.
    Group("Rug").m_bNoHeight = 1;
    EXPECT_EQ(ScenePort()->FindActorUnderPoint({100, 50, 100}, nullptr).m_pGroup, nullptr);
    Group("Rug").m_nKind = kGroupThing;
    EXPECT_EQ(ScenePort()->FindActorUnderPoint({100, 50, 100}, nullptr).m_pGroup,
              static_cast<CPolyGroup*>(&Group("Rug")));
}

TEST_F(PickingTest, HitTestPolygonAtCrossesTheViewRayWithAPolygon) {
    Look({200, 120, 390}, {200, 120, 0});
    const std::vector<CVector> square{{150, 70, 100}, {250, 70, 100}, {250, 170, 100},
                                      {150, 170, 100}};
    CVector hit;
    ASSERT_TRUE(ScenePort()->HitTestPolygonAt(kW / 2, kH / 2, square, hit));
    EXPECT_NEAR(hit.x, 200.0f, 0.01f);
    EXPECT_NEAR(hit.y, 120.0f, 0.01f);
    EXPECT_EQ(hit.z, 100.0f);
    EXPECT_FALSE(ScenePort()->HitTestPolygonAt(5, 5, square, hit));
    EXPECT_FALSE(ScenePort()->HitTestPolygonAt(kW, kH / 2, square, hit)) << "outside the frame";
}
