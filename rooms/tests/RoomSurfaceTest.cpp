/*
 * Exercises the wall, floor and ceiling sections directly, through recording subclasses, without a
 * room build or the script system. Plain fields are set by hand and one method at a time is asked
 * for its answer. The destruction test differs: it needs the scene and texture fakes alive around
 * the sections, because releasing a section calls out to both.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/testing/SceneFake.h"
#include "rooms/RoomSurface.h"
#include "rooms/testing/RoomFakes.h"
#include "script/sysfuncs/testing/TexManHooksFake.h"

namespace {

using roomstest::CRecordingCeiling;
using roomstest::CRecordingFloor;
using roomstest::CRecordingWall;
using roomstest::CSectionLog;

TEST(RoomSurfaceTest, NewSectionsCarryTheirDefaults) {
    CSectionLog log;
    CRecordingWall wall(log);
    CRecordingFloor floor(log);
    CRecordingCeiling ceiling(log);
    for (const CRoomSurface* s : std::initializer_list<const CRoomSurface*>{&wall, &floor, &ceiling}) {
        SCOPED_TRACE(s->m_nType);
        // Region slots start at -1 because 0 is a valid region number.
        for (int32_t n : s->m_anRegion) EXPECT_EQ(n, -1);
        EXPECT_EQ(s->m_nTileW, 64);
        EXPECT_EQ(s->m_nTileH, 128);
        EXPECT_EQ(s->m_nPolyFlags, 511);
        EXPECT_EQ(s->m_dDiff, 1.0);
        EXPECT_EQ(s->m_nReserved2, 1);
        EXPECT_EQ(s->m_nFirstPoly, -1);
        EXPECT_EQ(s->m_nLastPoly, -1);
        EXPECT_EQ(s->m_nTexture, -1);
        EXPECT_EQ(s->m_crColor, -1);
        EXPECT_EQ(s->m_nIndex, -1);
        EXPECT_EQ(s->m_Paint, CPaintRecord{});
    }
    EXPECT_EQ(wall.m_nType, kSurfaceWall);
    EXPECT_EQ(floor.m_nType, kSurfaceFloor);
    EXPECT_EQ(ceiling.m_nType, kSurfaceCeiling);
    EXPECT_EQ(wall.m_nClient, -1);
}

TEST(RoomSurfaceTest, UniqueIdsKeepTheKindsApart) {
    CSectionLog log;
    CRecordingWall wall(log);
    CRecordingFloor floor(log);
    CRecordingCeiling ceiling(log);
    wall.m_nIndex = 7;
    floor.m_nIndex = 0;
    ceiling.m_nIndex = 5;
    EXPECT_EQ(wall.GetUniqueId(), 7);
    // Floors add 1000000 to their index and ceilings 2000000, so ceiling 5 gives 2000005. The
    // kinds stay apart as long as an index is below 1000000.
    EXPECT_EQ(floor.GetUniqueId(), 1000000);
    EXPECT_EQ(ceiling.GetUniqueId(), 2000005);
}

TEST(RoomSurfaceTest, PointInsideNeedsAnOutlineAndCountsEdgesOutside) {
    CSectionLog log;
    CRecordingFloor floor(log);
    EXPECT_EQ(floor.PointInside(50, 50), 0);  // no outline yet
    floor.m_pOutline2D = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    CRecordingCeiling ceiling(log);
    ceiling.m_pOutline2D = floor.m_pOutline2D;
    struct Case { int32_t x, z, expect; };
    // The outline is a square from 0 to 100. The point 100,50 lies exactly on its right edge and
    // counts as outside.
    for (auto [x, z, expect] : std::initializer_list<Case>{
             {50, 50, 1}, {100, 50, 0}, {150, 50, 0}, {-1, 50, 0}}) {
        SCOPED_TRACE(testing::Message() << x << "," << z);
        EXPECT_EQ(floor.PointInside(x, z), expect);
        EXPECT_EQ(ceiling.PointInside(x, z), expect);
    }
    CRecordingWall wall(log);
    EXPECT_EQ(wall.PointInside(50, 50), 0);
}

TEST(RoomSurfaceTest, WallNormalFollowsTheDepthFlag) {
    std::vector<CVector> vertices{{0, 0, 0}, {50, 0, 0}, {100, 0, 0}};
    CSectionLog log;
    CRecordingWall wall(log);
    wall.m_pnVertex = {0, 1, 2};
    CVector n;
    // With the flag clear, a wall running along (dx, dz) faces (dz, -dx): direction (100, 0) gives
    // z = -1. Setting the flag turns the normal round.
    ASSERT_TRUE(wall.CalcNormal(n, vertices));
    EXPECT_FLOAT_EQ(n.x, 0.0f);
    EXPECT_FLOAT_EQ(n.y, 0.0f);
    EXPECT_FLOAT_EQ(n.z, -1.0f);
    wall.m_bZBuf = 1;
    ASSERT_TRUE(wall.CalcNormal(n, vertices));
    EXPECT_FLOAT_EQ(n.z, 1.0f);

    // Without a table of its own the wall uses its room's.
    CRoom room;
    room.m_pVertices = {{0, 0, 0}, {0, 0, 30}};
    wall.m_pRoom = &room;
    wall.m_pnVertex = {0, 1};
    wall.m_bZBuf = 0;
    ASSERT_TRUE(wall.CalcNormal(n));
    EXPECT_FLOAT_EQ(n.x, 1.0f);

    // Vertex 5 is past the three-entry table. The call fails and also zeroes the normal, so the
    // 1.0 left in n.x must disappear.
    wall.m_pnVertex = {0, 5};
    EXPECT_FALSE(wall.CalcNormal(n, vertices));
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST(RoomSurfaceTest, PointAtWalksAlongTheBaseAndSnapsNoiseToZero) {
    CSectionLog log;
    CRecordingWall wall(log);
    wall.m_fX0 = 10.0f;
    wall.m_fZ0 = -20.0f;
    wall.m_fDX = 0.6f;
    wall.m_fDZ = 0.8f;
    float x = 0, z = 0;
    // 10 + 10 * 0.6 = 16 and -20 + 10 * 0.8 = -12.
    wall.PointAt(10.0f, x, z);
    EXPECT_NEAR(x, 16.0f, 1e-5);
    EXPECT_NEAR(z, -12.0f, 1e-5);

    // The sum is about -0.0004 on both axes. The sign is tested separately because -0.0 compares
    // equal to 0.0.
    wall.m_fX0 = -6.0004f;
    wall.m_fZ0 = -8.0004f;
    wall.PointAt(10.0f, x, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_FALSE(std::signbit(x));
    EXPECT_EQ(z, 0.0f);
    EXPECT_FALSE(std::signbit(z));
}

TEST(RoomSurfaceTest, DestructionGivesBackClientAndTextures) {
    geometrytest::CSceneFake scene;
    sysfunctest::CTexManHooksFake textures;
    int32_t nTex = textures.AddSlot("brick", 8, 8, 24);
    int32_t nPaintTex = textures.AddSlot("paint", 8, 8, 24);
    // One reference is taken for each section that will hold the texture: two for nTex, one for
    // nPaintTex.
    ScenePort()->AddTexRef(nTex);
    ScenePort()->AddTexRef(nPaintTex);
    ScenePort()->AddTexRef(nTex);
    {
        CSectionLog log;
        CRecordingWall wall(log);
        wall.m_nClient = 3;
        wall.m_nTexture = nTex;
        wall.m_Paint.m_nTexture = nPaintTex;
        CRecordingFloor floor(log);
        floor.m_nTexture = nTex;
    }
    // The wall's client is the one removal expected; the floor adds no call.
    EXPECT_EQ(scene.Calls(), std::vector<std::string>{"RemoveClient 3"});
    EXPECT_EQ(textures.RefCount(nTex), 0);
    EXPECT_EQ(textures.RefCount(nPaintTex), 0);
}

}  // namespace
