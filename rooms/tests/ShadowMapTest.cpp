/*
 * Checks how the light maps of walls, floors and ceilings are sized, lit, named and stored. The
 * fixture builds a room by hand: its helpers append vertices, sections and lights to m_room,
 * CalcShadowMap computes an 8-bit map from them, and the fake store keeps the block and logs the
 * call as text. Tests therefore look at two results, the logged calls in their order and single
 * texels. A section needs its vertices and a non-empty m_strSmap before CalcShadowMap stores
 * anything for it.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "base/image/Dib.h"
#include "geometry/testing/PeerFake.h"
#include "rooms/Room.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

// The light maps are the sections' own; only their building is beside the point here.
template <class Base>
class CMapSection : public Base {
public:
    int32_t Build(int32_t, CRoom*, int32_t) override { return 0; }
    int32_t CreateTextures(CRoom*, int32_t) override { return 1; }
};

class ShadowMapTest : public ::testing::Test {
protected:
    ShadowMapTest() {
        m_room.m_strName = "hall";
        m_room.m_fAmbient = 0.0f;
    }
    int32_t Vertex(float x, float y, float z) {
        m_room.m_pVertices.push_back(CVector{x, y, z});
        return m_room.VertexCount() - 1;
    }
    template <class T>
    T& Add(std::vector<std::unique_ptr<T>>& list, std::initializer_list<int32_t> vertices) {
        // The name "lit" gives the section a map to compute; with an empty name CalcShadowMap
        // returns 1 and stores nothing. The returned reference is to the heap object, so it
        // survives growth of the list but not clear() or erase().
        auto p = std::make_unique<CMapSection<T>>();
        p->m_pnVertex = vertices;
        p->m_strSmap = "lit";
        p->m_pRoom = &m_room;
        list.push_back(std::move(p));
        return *list.back();
    }
    // A wall from (0, 0, 0) along x, fLength long and fHeight high.
    CWall& Wall(float fLength, float fHeight) {
        // Only the two top corners are stored, and the wall reaches from their y down to height 0.
        // Their order matters: column 0 of the map lies at b, the last vertex.
        int32_t a = Vertex(0, fHeight, 0), b = Vertex(fLength, fHeight, 0);
        CWall& wall = Add(m_room.m_pWalls, {a, b});
        m_room.m_nWalls = int32_t(m_room.m_pWalls.size());
        return wall;
    }
    // A rectangle (0, 0) .. (w, d) at height y.
    template <class T>
    T& Flat(std::vector<std::unique_ptr<T>>& list, float w, float d, float y = 0.0f) {
        // A braced list is evaluated left to right, so the vertices enter the table in corner
        // order.
        return Add(list, {Vertex(0, y, 0), Vertex(w, y, 0), Vertex(w, y, d), Vertex(0, y, d)});
    }
    void Light(CVector at, float fLux) {
        m_room.m_avLight[m_room.m_nLights] = at;
        m_room.m_afLux[m_room.m_nLights] = fLux;
        ++m_room.m_nLights;
    }
    // The stored map's texel (row r of the block's memory).
    int Texel(const std::string& strName, int32_t c, int32_t r) {
        // at() throws if nothing was stored under the name. Rows are stepped by DIBRowBytes, not
        // by the width, because DIB rows are padded to four bytes.
        const std::vector<uint8_t>& block = m_store.m_stored.at(strName);
        int32_t nW = DIBWidth(block.data());
        return DIBBits(block.data())[size_t(r) * DIBRowBytes(nW, 8) + size_t(c)];
    }

    toolkittest::CSpaceManHooksFake m_store;
    geometrytest::CPeerFake m_peer;
    CRoom m_room;
};

TEST_F(ShadowMapTest, SideIsThePowerOfTwoBelowTheTexelCountWithin32To1024) {
    struct Case { float fLength; float fResolution; int32_t nSide; };
    for (auto [fLength, fResolution, nSide] : std::initializer_list<Case>{
             {10, 1, 32}, {63, 1, 32}, {64, 1, 64}, {700, 1, 512}, {1023, 1, 512},
             {1024, 1, 1024}, {3000, 1, 1024}, {300, 2, 512}, {0, 1, 32}}) {
        SCOPED_TRACE(fLength);
        EXPECT_EQ(ShadowMapSize(fLength, fResolution), nSide);
    }
}

TEST_F(ShadowMapTest, MapSizesOfFloorsAndWalls) {
    struct Case { float w, d; const char* pszStored; };
    // The height keeps the section's proportions and is then capped: 1024 x 100 / 2000 = 51.2
    // gives 51 rows, while 64 x 5000 / 100 = 3200 is cut to 1024.
    for (auto [w, d, pszStored] : std::initializer_list<Case>{
             {2000, 100, "StoreTextureDib __SMF_hall0 0 1024 51 8"},
             {100, 5000, "StoreTextureDib __SMF_hall0 0 64 1024 8"}}) {
        SCOPED_TRACE(pszStored);
        m_room.m_pFloors.clear();
        Flat(m_room.m_pFloors, w, d);
        m_store.TakeCalls();
        EXPECT_EQ(m_room.m_pFloors[0]->CalcShadowMap(&m_room, 0), 1);
        ASSERT_FALSE(m_store.Calls().empty());
        EXPECT_EQ(m_store.Calls()[0], pszStored);
    }
    // A short, tall wall asks for 32000 rows: capped as floors are.
    CWall& wall = Wall(10, 10000);
    m_store.TakeCalls();
    EXPECT_EQ(wall.CalcShadowMap(&m_room, 0), 1);
    ASSERT_FALSE(m_store.Calls().empty());
    EXPECT_EQ(m_store.Calls()[0], "StoreTextureDib __SMW_hall0 0 32 1024 8");
}

TEST_F(ShadowMapTest, StoresUnderTheGeneratedNameAndDropsThePieceTexture) {
    CWall& wall = Wall(100, 50);
    CFloor& floor = Flat(m_room.m_pFloors, 100, 100);
    CCeiling& ceiling = Flat(m_room.m_pCeilings, 100, 100, 300);
    // Shows up as the 1 after each stored name, which is 0 in the tests that leave it unset;
    // RemoveItem ends in 1 either way.
    m_peer.m_bVisiting = true;
    EXPECT_EQ(wall.CalcShadowMap(&m_room, 3), 1);
    EXPECT_EQ(floor.CalcShadowMap(&m_room, 4), 1);
    EXPECT_EQ(ceiling.CalcShadowMap(&m_room, 5), 1);
    EXPECT_EQ(m_store.Calls(), (std::vector<std::string>{
                                   "StoreTextureDib __SMW_hall3 1 64 32 8",
                                   "RemoveItem __PFW_hall3 1",
                                   "StoreTextureDib __SMF_hall4 1 64 64 8",
                                   "RemoveItem __PFF_hall4 1",
                                   "StoreTextureDib __SMC_hall5 1 64 64 8",
                                   "RemoveItem __PFC_hall5 1"}));
    EXPECT_EQ(wall.m_strSmap, "__SMW_hall3");
    EXPECT_EQ(floor.m_strSmap, "__SMF_hall4");
    EXPECT_EQ(ceiling.m_strSmap, "__SMC_hall5");
    EXPECT_FLOAT_EQ(floor.m_fSmapExtX, 100.0f);
}

TEST_F(ShadowMapTest, SectionsWithoutAMapToComputeAreLeftAlone) {
    CWall& named = Wall(100, 50);
    named.m_bSmapNamed = 1;
    CWall& unnamed = Wall(100, 50);
    unnamed.m_strSmap.clear();
    CWall& flat = Wall(100, 0);
    CWall& point = Wall(0, 100);
    for (CWall* p : {&named, &unnamed, &flat, &point}) EXPECT_EQ(p->CalcShadowMap(&m_room, 0), 1);
    EXPECT_TRUE(m_store.Calls().empty());
    EXPECT_EQ(named.m_strSmap, "lit");

    // Unusable vertices are failures with result 0, unlike the skips above. Five walls fill
    // indices 0 to 9, so 99 lies outside.
    CWall& bare = Wall(100, 50);
    bare.m_pnVertex.clear();
    EXPECT_EQ(bare.CalcShadowMap(&m_room, 0), 0);
    bare.m_pnVertex = {0, 99};
    EXPECT_EQ(bare.CalcShadowMap(&m_room, 0), 0) << "a vertex outside the table";
    EXPECT_TRUE(m_store.Calls().empty());
}

TEST_F(ShadowMapTest, RefusedStoreFailsAndKeepsTheOldName) {
    CFloor& floor = Flat(m_room.m_pFloors, 100, 100);
    // Storing comes before the removal and the renaming, so a refusal leaves the section with its
    // previous name and its piece texture.
    m_store.m_nStoreResult = 0;
    EXPECT_EQ(floor.CalcShadowMap(&m_room, 0), 0);
    EXPECT_EQ(floor.m_strSmap, "lit");
    EXPECT_EQ(m_store.Calls().size(), 1u) << "nothing removed";
}

TEST_F(ShadowMapTest, InverseDistanceSumWithAmbientAndClamp) {
    // Floor 100 x 100 at resolution 1: 64 x 64 texels; column 0 lies at max x, row 0 at min z.
    CFloor& floor = Flat(m_room.m_pFloors, 100, 100);
    Light(CVector{100, 0, 0}, 0.8f);     // on texel (0, 0): 255 x 0.8, not divided
    Light(CVector{100, 200, 100}, 1.0f);  // 200 above the floor's far corner
    EXPECT_EQ(floor.CalcShadowMap(&m_room, 0), 1);
    const std::string strName = "__SMF_hall0";
    // Texel (0, 0): 204 from the first light, 255 / (sqrt(200² + 100²) × 0.01) = 114 from the
    // second: clamped.
    EXPECT_EQ(Texel(strName, 0, 0), 255);

    m_room.m_nLights = 0;
    // The distance counts as 200 x 0.01 = 2, so the light gives 255 / 2 = 127.5. With the ambient
    // term already cut to 63 the sum is stored as 190; adding an uncut 63.75 would give 191.
    Light(CVector{100, 200, 0}, 1.0f);  // 200 above texel (0, 0)
    m_room.m_fAmbient = 0.5f;
    floor.m_dDiff = 0.5;  // ambient trunc(0.5 × 255 × 0.5) = 63
    floor.m_strSmap = "lit";
    EXPECT_EQ(floor.CalcShadowMap(&m_room, 0), 1);
    EXPECT_EQ(Texel(strName, 0, 0), 127 + 63);

    m_room.m_nLights = 0;
    floor.m_strSmap = "lit";
    EXPECT_EQ(floor.CalcShadowMap(&m_room, 0), 1);
    EXPECT_EQ(Texel(strName, 10, 20), 63) << "only the ambient term";
}

TEST_F(ShadowMapTest, TexelAtALightGetsItsFullIntensity) {
    // A wall's columns run from its last vertex: the light at the end lights column 0 of row 0.
    // 512 x 512 texels; the fall-off reaches 1/10 at 1000 units.
    CWall& wall = Wall(1000, 1000);
    Light(CVector{1000, 0, 0}, 0.8f);
    EXPECT_EQ(wall.CalcShadowMap(&m_room, 0), 1);
    // At distance 0 nothing is divided: 255 x 0.8 = 204. At the other end the divisor is 1000 x
    // 0.01 = 10, and 20.4 is cut to 20.
    EXPECT_EQ(Texel("__SMW_hall0", 0, 0), 204);
    EXPECT_EQ(Texel("__SMW_hall0", 511, 0), 20) << "at the first vertex";
    // Row 0 is height 0; rows rise towards the wall's top.
    EXPECT_GT(Texel("__SMW_hall0", 0, 300), Texel("__SMW_hall0", 0, 400));
}

TEST_F(ShadowMapTest, CeilingTexelsLieOnThePlaneOfItsFirstThreeVertices) {
    // The light sits on the ceiling's corner for column 0, row 0, which gets the full 204. The
    // floor's vertices are just as high, yet its texel is computed 300 below the light: 204 / 3 =
    // 68.
    Light(CVector{100, 300, 0}, 0.8f);
    CFloor& floor = Flat(m_room.m_pFloors, 100, 100, 300);
    CCeiling& ceiling = Flat(m_room.m_pCeilings, 100, 100, 300);
    EXPECT_EQ(floor.CalcShadowMap(&m_room, 0), 1);
    EXPECT_EQ(ceiling.CalcShadowMap(&m_room, 0), 1);
    EXPECT_EQ(Texel("__SMC_hall0", 0, 0), 204);
    EXPECT_EQ(Texel("__SMF_hall0", 0, 0), 68) << "a floor's texels are at height 0";
}

TEST_F(ShadowMapTest, RoomMapsAreTheAndOverWallsFloorsAndCeilings) {
    Flat(m_room.m_pCeilings, 100, 100, 300);
    Flat(m_room.m_pFloors, 100, 100);
    Wall(100, 50).m_pnVertex.clear();  // fails, the others still run
    Wall(100, 50);
    EXPECT_EQ(CalcRoomShadowMaps(&m_room), 0);
    // The suffix is the position in the section's own list: the second wall gets 1, floor and
    // ceiling get 0.
    EXPECT_EQ(m_store.Calls(), (std::vector<std::string>{
                                   "StoreTextureDib __SMW_hall1 0 64 32 8",
                                   "RemoveItem __PFW_hall1 1",
                                   "StoreTextureDib __SMF_hall0 0 64 64 8",
                                   "RemoveItem __PFF_hall0 1",
                                   "StoreTextureDib __SMC_hall0 0 64 64 8",
                                   "RemoveItem __PFC_hall0 1"}));
    m_room.m_pWalls.erase(m_room.m_pWalls.begin());
    EXPECT_EQ(CalcRoomShadowMaps(&m_room), 1);
}

TEST_F(ShadowMapTest, LongRoomNamesAreCutAndMarked) {
    m_room.m_strName = std::string(70, 'r');
    // The full name would take 6 + 70 + 1 = 77 characters. The mark counts towards the 63 kept,
    // which leaves 61 for the name.
    std::string strName = CMapSection<CWall>().ShadowMapName(&m_room, 1);
    EXPECT_EQ(strName.size(), 63u);
    EXPECT_EQ(strName.substr(61), ">\n");
}

}  // namespace
