/*
 * Checks staircases and shelf units built from a packed description, and the points where an
 * object can rest on them. The description's bytes go into a CPRGroupDesc whose tables have the
 * counted sizes, and the builder fills its polygons and vertices from them. For placing on
 * shelves, the built faces go into a fake chunk, a hit on the front is preset, and
 * FindSupportOnChunk picks the board below it. Staircases are asked for their top point instead.
 */
#include "rooms/GeneratedFurniture.h"

#include <gtest/gtest.h>

#include <bit>
#include <optional>
#include <string>
#include <vector>

#include "geometry/testing/ChunkFake.h"
#include "rooms/PRGroupDesc.h"
#include "rooms/PolyGroup.h"

namespace {

using Face = geometrytest::CChunkFake::Face;

// A descriptor holding the description, with tables of the counted sizes as the description
// language and the script functions allocate them.
template <size_t N>
void Prepare(CPRGroupDesc& desc, const std::array<uint8_t, N>& bytes, int32_t nPolygons,
             int32_t nVertices) {
    desc.m_pGenDesc.assign(bytes.begin(), bytes.end());
    desc.m_nGenSize = int32_t(N);
    // A failed ASSERT leaves just this helper; the calling test goes on.
    ASSERT_EQ(desc.Allocate(nullptr, nPolygons, 0, 0, 0, nVertices), 1);
}

// A staircase that climbs 200 units over a run of 300, with the wished step height left to the
// caller. A step of 60 gives 3 steps, as 200 / 60 is 3.33, and a step of 0 is refused by the
// builder.
CStaircaseDesc ClimbTo200(float fStep) {
    CStaircaseDesc stairs;
    InitStaircaseDesc(stairs);
    stairs.m_nFlags = FST_BACK | FST_RIGHT;
    stairs.m_vRightBottom = {100, 0, 0};
    stairs.m_vLeftTop = {0, 200, 300};
    stairs.m_vRightTop = {100, 200, 300};
    stairs.m_fStepHeight = fStep;
    SetStaircaseMaterials(stairs, 100001, 2, 3);
    return stairs;
}

TEST(GeneratedFurniture, StaircaseFillsTheDescriptorAndStoresTheFittedStep) {
    CStaircaseDesc stairs = ClimbTo200(60.0f);
    // Counting works on a copy, so stairs still holds the wished 60 and the builder has to fit the
    // step itself.
    CStaircaseDesc counted = stairs;
    int32_t nVertices = 0;
    int32_t nPolygons = CountStaircasePolys(counted, nVertices);
    // Three polygons a step, namely riser, tread and side, and one more for the whole flight: 3
    // steps give 10 polygons and 25 vertices.
    ASSERT_EQ(nPolygons, 3 * 3 + 1);
    ASSERT_EQ(nVertices, 3 * 8 + 1);

    CPRGroupDesc desc;
    Prepare(desc, StaircaseDescBytes(stairs), nPolygons, nVertices);
    ASSERT_EQ(desc.m_pPolygons[0].m_crColor, kPRDefaultColor);
    EXPECT_EQ(BuildStaircase(desc), 1);

    // What the geometry builds from the same description, in the descriptor's tables.
    std::vector<CVector> vertices(size_t(nVertices), CVector{});
    std::vector<CPRPolygon> polygons(static_cast<size_t>(nPolygons));
    ASSERT_TRUE(BuildStaircase(stairs, vertices, polygons));
    EXPECT_EQ(desc.m_pPolygons, polygons);
    for (size_t i = 0; i < vertices.size(); ++i) {
        EXPECT_EQ(desc.m_pVertices[i].x, vertices[i].x);
        EXPECT_EQ(desc.m_pVertices[i].y, vertices[i].y);
        EXPECT_EQ(desc.m_pVertices[i].z, vertices[i].z);
    }
    EXPECT_EQ(desc.m_pPolygons[0].m_crColor, 0u);
    EXPECT_EQ(desc.m_pPolygons[0].m_nMaterial, 3);      // riser
    EXPECT_EQ(desc.m_pPolygons[1].m_nMaterial, 2);      // tread
    EXPECT_EQ(desc.m_pPolygons[2].m_nMaterial, 100001); // side, a room material

    // The stored description now holds the fitted step height, at offset 64.
    ASSERT_EQ(desc.m_nGenSize, kStaircaseDescBytes);
    std::optional<CStaircaseDesc> stored = StaircaseDescOf(desc);
    ASSERT_TRUE(stored);
    EXPECT_FLOAT_EQ(stored->m_fStepHeight, 200.0f / 3);
    // Puts the four bytes together low byte first, without StaircaseDescOf, so that the offset and
    // the byte order are checked too.
    uint32_t nWord = uint32_t(desc.m_pGenDesc[64]) | uint32_t(desc.m_pGenDesc[65]) << 8 |
                     uint32_t(desc.m_pGenDesc[66]) << 16 | uint32_t(desc.m_pGenDesc[67]) << 24;
    EXPECT_EQ(std::bit_cast<float>(nWord), stored->m_fStepHeight);
}

TEST(GeneratedFurniture, BuildersRefuseWhatTheyCannotFill) {
    CShelvesDesc shelves;
    InitShelvesDesc(shelves);
    CShelvesDesc tooMany = shelves;
    tooMany.m_nBoards = 11;
    struct Case {
        const char* what;
        std::vector<uint8_t> gen;
        int32_t nGenSize;  // -1: the size of gen
        int32_t nPolygons, nVertices;
        bool bStairs;
    };
    auto bytes = [](const auto& a) { return std::vector<uint8_t>(a.begin(), a.end()); };
    // By the sizes used here, a unit of n boards has 2n + 1 polygons and 8n + 16 vertices: 9 and
    // 48 for four boards, 23 and 104 for eleven. The tables of the last row would therefore fit,
    // and it is refused for its board count alone.
    for (const Case& c : std::initializer_list<Case>{
             {"no description", {}, -1, 10, 25, true},
             {"a shelves description for a staircase", bytes(ShelvesDescBytes(shelves)), -1, 10,
              25, true},
             {"a staircase description for shelves", bytes(StaircaseDescBytes(ClimbTo200(60))),
              -1, 9, 48, false},
             {"size and bytes disagree", bytes(StaircaseDescBytes(ClimbTo200(60))), 80, 10, 25,
              true},
             {"tables one vertex short", bytes(StaircaseDescBytes(ClimbTo200(60))), -1, 10, 24,
              true},
             {"tables one polygon short", bytes(ShelvesDescBytes(shelves)), -1, 8, 48, false},
             {"a refused step height", bytes(StaircaseDescBytes(ClimbTo200(0))), -1, 0, 0, true},
             {"eleven boards", bytes(ShelvesDescBytes(tooMany)), -1, 23, 104, false},
         }) {
        SCOPED_TRACE(c.what);
        CPRGroupDesc desc;
        ASSERT_EQ(desc.Allocate(nullptr, c.nPolygons, 0, 0, 0, c.nVertices), 1);
        desc.m_pGenDesc = c.gen;
        desc.m_nGenSize = c.nGenSize < 0 ? int32_t(c.gen.size()) : c.nGenSize;
        EXPECT_EQ(c.bStairs ? BuildStaircase(desc) : BuildShelves(desc), 0);
        // A refusal must come before the first write: the polygons still equal the defaults and
        // the description keeps its bytes.
        for (const CPRPolygon& poly : desc.m_pPolygons) EXPECT_EQ(poly, CPRPolygon{});
        EXPECT_EQ(desc.m_pGenDesc, c.gen);
    }

    // Tables of the counted sizes build.
    CPRGroupDesc desc;
    Prepare(desc, ShelvesDescBytes(shelves), 9, 48);
    EXPECT_EQ(BuildShelves(desc), 1);
    EXPECT_EQ(desc.m_pPolygons[0].m_nMaterial, kShelvesFrontMaterial);
}

// Rests an object on a shelf unit. The unit is built by the real builder, but the chunk is a fake
// whose m_polygonHit decides where the ray meets the front.
class ShelvesSupportTest : public ::testing::Test {
protected:
    // A unit standing at position: its descriptor, and a group whose chunk holds its faces in
    // world coordinates, one per polygon, as the furniture group puts them into the scene.
    void MakeUnit(uint32_t nFlags, CVector position) {
        CShelvesDesc shelves;
        InitShelvesDesc(shelves);  // boards at 46, 92, 138, 184
        shelves.m_nFlags = nFlags;
        int32_t nVertices = 0;
        int32_t nPolygons = CountShelvesPolys(shelves, nVertices);
        Prepare(m_desc, ShelvesDescBytes(shelves), nPolygons, nVertices);
        ASSERT_EQ(BuildShelves(m_desc), 1);
        std::vector<Face> faces;
        // Faces keep the polygons' order, so that the number of a board's polygon also finds its
        // face in the chunk.
        for (const CPRPolygon& poly : m_desc.m_pPolygons) {
            Face face;
            // Works as long as each corner is one of the descriptor's own vertices: a -1 for an
            // unused corner, or the number of a room vertex, would index past the table.
            for (int32_t n : poly.m_nVertex) {
                const CVector& v = m_desc.m_pVertices[size_t(n)];
                face.push_back({v.x + position.x, v.y + position.y, v.z + position.z});
            }
            faces.push_back(face);
        }
        m_group.m_nChunk = m_chunks.AddChunk(faces);
        // Must match the shift given to the faces, as resting heights are measured from here.
        m_group.m_Placement.m_vPosition = position;
    }

    geometrytest::CChunkFake m_chunks;
    CPRGroupDesc m_desc;
    CPolyGroup m_group;
    CPolyGroup m_object;
    CGridPoint m_pick{7, 9};
};

TEST_F(ShelvesSupportTest, RestsOnTheBoardUnderTheHit) {
    struct Case {
        const char* what;
        uint32_t nFlags;
        CVector position;
        float fHitY;
        float fRestY;
    };
    // The height of the hit above the unit's bottom picks the board. With the bottom at 50, a hit
    // at 150 is 100 up, the board below that is at 92, and the object rests at 142. Below the
    // first board it rests on the bottom. A hit 195 up still gives the top board, but one 210 up
    // lies beyond the unit and gives the bottom again.
    for (auto [what, nFlags, position, fHitY, fRestY] : std::initializer_list<Case>{
             {"between the second and third board", 0, {0, 0, 0}, 100, 92},
             {"on a board's height", 0, {0, 0, 0}, 46, 46},
             {"below the first board: the floor", 0, {0, 0, 0}, 20, 0},
             {"above the top board", 0, {0, 0, 0}, 195, 184},
             {"panels come before the boards", FSF_BACK | FSF_TOP | FSF_CABTHICK, {0, 0, 0}, 100,
              92},
             {"every panel", FSF_RIGHT | FSF_TOP | FSF_LEFT | FSF_BOTTOM | FSF_BACK,
              {0, 0, 0}, 140, 138},
             // Heights count from the unit's bottom, not from the world's 0.
             {"a unit standing higher", 0, {300, 50, -40}, 150, 142},
             {"below its first board", 0, {300, 50, -40}, 60, 50},
             {"above the unit", 0, {300, 50, -40}, 260, 50},
         }) {
        SCOPED_TRACE(what);
        // Drops the calls of the row before, or the one-call check below would fail from the
        // second row on.
        m_chunks.TakeCalls();
        MakeUnit(nFlags, position);
        // The offsets 11 and 15 show that x and z of the result come from the hit, not from the
        // unit's position.
        m_chunks.m_polygonHit = CVector{position.x + 11, fHitY, position.z + 15};
        CVector out{-1, -1, -1};
        ASSERT_EQ(FindSupportOnChunk(&m_group, &m_desc, &m_object, &m_pick, 0, out), 1);
        EXPECT_FLOAT_EQ(out.x, position.x + 11);
        EXPECT_FLOAT_EQ(out.y, fRestY);
        EXPECT_FLOAT_EQ(out.z, position.z + 15);
        // The ray is crossed with the open front, at the pick's window point.
        EXPECT_EQ(m_chunks.Calls(), std::vector<std::string>{"HitTestPolygonAt 7 9 4"});
    }
}

TEST_F(ShelvesSupportTest, FailsWithoutWhatItNeeds) {
    MakeUnit(0, {0, 0, 0});
    // With good arguments this hit would rest at 92, so each row fails for the one argument it
    // changes.
    m_chunks.m_polygonHit = CVector{0, 100, 0};
    CPRGroupDesc stairs;
    auto bytes = StaircaseDescBytes(ClimbTo200(50));
    stairs.m_pGenDesc.assign(bytes.begin(), bytes.end());
    stairs.m_nGenSize = kStaircaseDescBytes;
    CPolyGroup noChunk;
    struct Case {
        const char* what;
        CPolyGroup* pGroup;
        const CPRGroupDesc* pDesc;
        CPolyGroup* pObject;
        const CGridPoint* pPick;
    };
    for (auto [what, pGroup, pDesc, pObject, pPick] : std::initializer_list<Case>{
             {"no group", nullptr, &m_desc, &m_object, &m_pick},
             {"no object", &m_group, &m_desc, nullptr, &m_pick},
             {"no descriptor", &m_group, nullptr, &m_object, &m_pick},
             {"no window point", &m_group, &m_desc, &m_object, nullptr},
             {"no chunk", &noChunk, &m_desc, &m_object, &m_pick},
             {"not a shelf unit", &m_group, &stairs, &m_object, &m_pick},
         }) {
        SCOPED_TRACE(what);
        CVector out{-1, -1, -1};
        EXPECT_EQ(FindSupportOnChunk(pGroup, pDesc, pObject, pPick, 0, out), 0);
        EXPECT_EQ(out.y, -1.0f);
    }
    CVector out{-1, -1, -1};
    m_chunks.m_polygonHit.reset();
    EXPECT_EQ(FindSupportOnChunk(&m_group, &m_desc, &m_object, &m_pick, 0, out), 0);
    EXPECT_EQ(out.y, -1.0f);
    // A chunk without the board's face (the scene lost it) gives no point either.
    m_chunks.m_polygonHit = CVector{0, 100, 0};
    // Cuts the chunk to its first two faces: the board at 92 is still in the descriptor, but its
    // face is gone.
    m_chunks.m_chunks[m_group.m_nChunk].resize(2);
    EXPECT_EQ(FindSupportOnChunk(&m_group, &m_desc, &m_object, &m_pick, 0, out), 0);
}

TEST(GeneratedFurniture, StaircasesOfferTheirTopPoint) {
    geometrytest::CChunkFake chunks;
    // Two steps: a tread at 20 and one at 40 over the second half.
    auto up = [](float x0, float x1, float y) {
        // The corners run so that the first edge crossed with the second points up, as a tread has
        // to face.
        return Face{{x0, y, 0}, {x0, y, 100}, {x1, y, 100}, {x1, y, 0}};
    };
    CPolyGroup stairs;
    stairs.m_nChunk = chunks.AddChunk({up(0, 50, 20), up(50, 100, 40)});
    stairs.GetBBox();
    CPolyGroup object;
    // x 70 lies over the second tread, and the middle of the flight is at 50, so a 70 in the
    // result has to come from the object.
    object.m_Placement.m_vPosition = {70, 0, 30};
    CGridPoint pick{1, 2};

    CVector top{-1, -1, -1};
    ASSERT_EQ(GetTopPointOf(&stairs, &object, top), 1);
    EXPECT_EQ(top.y, 40.0f);
    EXPECT_EQ(top.x, 70.0f);
    CVector out{-1, -1, -1};
    EXPECT_EQ(CanPlaceDefault(&stairs, nullptr, &object, &pick, 0, out), 1);
    EXPECT_EQ(out.x, top.x);
    EXPECT_EQ(out.y, top.y);
    EXPECT_EQ(out.z, top.z);

    CPolyGroup flat;  // no chunk, so no top
    out = {-1, -1, -1};
    EXPECT_EQ(CanPlaceDefault(&flat, nullptr, &object, &pick, 0, out), 0);
    EXPECT_EQ(CanPlaceDefault(nullptr, nullptr, &object, &pick, 0, out), 0);
    EXPECT_EQ(CanPlaceDefault(&stairs, nullptr, nullptr, &pick, 0, out), 0);
    EXPECT_EQ(GetTopPointOf(nullptr, &object, out), 0);
    EXPECT_EQ(out.y, -1.0f);
}

}  // namespace
