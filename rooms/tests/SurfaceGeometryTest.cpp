/*
 * Checks the geometry of surfaces, meaning ray hits and frame corners, and the texts that name
 * them. The fixture holds one wall and six vertices: indices 0 and 1 are the wall's top corners, 2
 * to 5 a square at height 0 that the ray test gives to a floor and a ceiling. The wall's normal
 * depends on m_bZBuf, so ray tests go through SetZBuf, whereas the frame test sets direction and
 * normal itself.
 */
#include <gtest/gtest.h>

#include "platform/process/HandleTable.h"
#include "rooms/Room.h"
#include "rooms/testing/RoomFakes.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/KeywordAtoms.h"
#include "script/runtime/PtrDescriber.h"

namespace {

class SurfaceGeometryTest : public ::testing::Test {
protected:
    SurfaceGeometryTest() {
        m_room.m_strName = "hall";
        // A wall 100 long and 100 high along x at z 0; a floor square beside it.
        for (CVector v : {CVector{0, 100, 0}, CVector{100, 100, 0}, CVector{0, 0, 0},
                          CVector{100, 0, 0}, CVector{100, 0, 100}, CVector{0, 0, 100}})
            m_room.m_pVertices.push_back(v);
        m_wall.m_pRoom = &m_room;
        m_wall.m_pnVertex = {0, 1};
    }
    // Flag and normal have to change together: with 1 the wall's front faces +z, with 0 it faces
    // -z. A failed ASSERT leaves only this helper, and the calling test goes on.
    void SetZBuf(int32_t bZBuf) {
        m_wall.m_bZBuf = bZBuf;
        ASSERT_TRUE(m_wall.CalcNormal(m_wall.m_vNormal));
    }

    roomstest::CSectionLog m_log;
    CRoom m_room;
    roomstest::CRecordingWall m_wall{m_log};
};

TEST_F(SurfaceGeometryTest, WallRaysHitTheFrontAndNeverTheBack) {
    struct Case { int32_t bZBuf; int32_t nCull; float fFrontZ; };
    for (auto [bZBuf, nCull, fFrontZ] : std::initializer_list<Case>{
             {1, 0, 100.0f}, {1, -1, 100.0f}, {0, 0, -100.0f}}) {
        SCOPED_TRACE(std::to_string(bZBuf) + " " + std::to_string(nCull));
        SetZBuf(bZBuf);
        m_wall.m_nCull = nCull;
        // The ray starts 100 in front of the wall and points back at z 0, whichever side is the
        // front.
        float fTowards = fFrontZ > 0 ? -1.0f : 1.0f;
        CVector hit;
        EXPECT_EQ(m_wall.IntersectRay(CVector{30, 40, fFrontZ}, CVector{0, 0, fTowards}, hit), 1);
        EXPECT_NEAR(hit.x, 30.0f, 0.01);
        EXPECT_NEAR(hit.y, 40.0f, 0.01);
        EXPECT_NEAR(hit.z, 0.0f, 0.01);
        EXPECT_EQ(m_wall.IntersectRay(CVector{30, 40, fFrontZ}, CVector{0, 0, -fTowards}, hit), 0);
        // From behind the wall, towards it: seen from behind.
        EXPECT_EQ(m_wall.IntersectRay(CVector{30, 40, -fFrontZ}, CVector{0, 0, -fTowards}, hit), 0);
        EXPECT_EQ(m_wall.IntersectRay(CVector{130, 40, fFrontZ}, CVector{0, 0, fTowards}, hit), 0)
            << "beside the wall";
    }
}

TEST_F(SurfaceGeometryTest, FloorAndCeilingRaysUseTheFirstFourCorners) {
    roomstest::CRecordingFloor floor(m_log);
    roomstest::CRecordingCeiling ceiling(m_log);
    for (CFloor* p : {static_cast<CFloor*>(&floor), static_cast<CFloor*>(&ceiling)}) {
        p->m_pRoom = &m_room;
        p->m_pnVertex = {2, 3, 4, 5};
    }
    m_room.m_pVertices[2].y = 50;  // floors are at height 0 whatever the vertex says
    CVector hit;
    EXPECT_EQ(floor.IntersectRay(CVector{50, 100, 50}, CVector{0, -1, 0}, hit), 1);
    EXPECT_NEAR(hit.y, 0.0f, 0.01);
    EXPECT_EQ(floor.IntersectRay(CVector{150, 100, 50}, CVector{0, -1, 0}, hit), 0);
    // Made level again for the ceiling, whose plane, unlike the floor's, is taken from its
    // vertices.
    m_room.m_pVertices[2].y = 0;
    EXPECT_EQ(ceiling.IntersectRay(CVector{50, 100, 50}, CVector{0, -1, 0}, hit), 1);
    ceiling.m_pnVertex = {2, 3, 40};
    EXPECT_EQ(ceiling.IntersectRay(CVector{50, 100, 50}, CVector{0, -1, 0}, hit), 0)
        << "a vertex beyond the table";
}

TEST_F(SurfaceGeometryTest, CalcFrameUsesIntegerHalvesAndTheWallsCornerOrder) {
    m_wall.m_vDir = CVector{1, 0, 0};
    m_wall.m_vNormal = CVector{0, 0, 1};
    struct Case { int32_t bZBuf; float afX[4]; };
    for (const Case& c : {Case{1, {52, 48, 48, 52}}, Case{0, {48, 52, 52, 48}}}) {
        SCOPED_TRACE(c.bZBuf);
        m_wall.m_bZBuf = c.bZBuf;
        CVector quad[4];
        // Width 5 and height 5 give halves of 2.
        ASSERT_EQ(m_wall.CalcFrame(CVector{50, 60, 0}, 5, 5, quad, 2.0f), 1);
        const float afY[4] = {58, 58, 62, 62};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(quad[i].x, c.afX[i]) << i;
            EXPECT_EQ(quad[i].y, afY[i]) << i;
            EXPECT_EQ(quad[i].z, 2.0f) << i;
        }
    }
    roomstest::CTraceLogCapture trace;
    CVector quad[4];
    // 3e38 + 3e38 exceeds the largest float, about 3.4e38, so z is not finite and the call fails.
    EXPECT_EQ(m_wall.CalcFrame(CVector{0, 0, 3e38f}, 4, 4, quad, 3e38f), 0);
    EXPECT_TRUE(trace.Has("CalcFrame failed\n"));
}

TEST_F(SurfaceGeometryTest, PieceNamesAndWallTexts) {
    roomstest::CRecordingFloor floor(m_log);
    roomstest::CRecordingCeiling ceiling(m_log);
    // The qualified call runs this class's own PieceName even if the recording class overrides it.
    EXPECT_EQ(m_wall.CWall::PieceName(&m_room, 3), "__PFW_hall3");
    EXPECT_EQ(floor.CFloor::PieceName(&m_room, 0), "__PFF_hall0");
    EXPECT_EQ(ceiling.CCeiling::PieceName(&m_room, 5), "__PFC_hall5");
    m_room.m_strName = std::string(80, 'r');
    EXPECT_EQ(m_wall.CWall::PieceName(&m_room, 12).size(), 63u) << "cut to its 64-byte buffer";

    char szText[64];
    m_wall.m_nIndex = 4;
    EXPECT_EQ(DescribeWall(&m_wall, szText, sizeof szText), 1);
    EXPECT_STREQ(szText, "Wall '4'");
    DescribeWall(nullptr, szText, sizeof szText);
    EXPECT_STREQ(szText, "Wall");

    // Symbols and WallInit come before the pointer value is made, and the exits below run in
    // reverse order.
    ASSERT_TRUE(SymbolsInit());
    EXPECT_EQ(WallInit(), 1);
    auto pWall = std::make_shared<roomstest::CRecordingWall>(m_log);
    pWall->m_nIndex = 9;
    CPoly value = NewPointer(kAtomWall, std::static_pointer_cast<CRoomSurface>(pWall));
    EXPECT_STREQ(value.AsText(), "Wall '9'");
    // pWall still owns the wall here, so the bare text comes from the failed handle look-up, not
    // from a destroyed object.
    platform::HandleTable().Free(value.PtrValue());
    EXPECT_STREQ(value.AsText(), "Wall") << "a freed handle names no wall";
    EXPECT_EQ(WallExit(), 1);
    ClearPtrDescribers();
    SymbolsExit();
}

}  // namespace
