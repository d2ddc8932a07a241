/*
 * Checks what a mesh answers to the numbered queries of MeshDataCB, how SplitVerticesByTexCoords
 * gives corners with differing texture coordinates vertices of their own, and what survives a trip
 * through a mesh file. The tests build small meshes with AddFace or AddFaceTex, work on them and
 * compare counts, indices and floats with values worked out by hand. Splitting and querying meet
 * in a file test: Read splits the mesh while the scene fake says a renderer is bound, and the
 * query then delivers the split vertices. Symbols must be set up first, because morph targets and
 * attributes are keyed by them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "geometry/TriMesh.h"
#include "geometry/testing/SceneFake.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

// gtest builds a new fixture for each test, so the scene's bound flag and the recorded dialog
// calls do not carry over.
class MeshDataTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SymbolsInit()); }

    // Two triangles sharing the edge 1-2, each giving the shared vertices other coordinates.
    static void TwoTriangles(CTriMesh& m, bool bSameCoords) {
        m.AddFaceTex({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {0, 1, 0}, {0, 1}, nullptr, {});
        // With equal coordinates the shared vertices 1 and 2 need no copies. Otherwise both differ
        // from what the first face gave them, and a split has to add two vertices.
        CTexCoord t1 = bSameCoords ? CTexCoord{1, 0} : CTexCoord{0.5f, 0.5f};
        CTexCoord t2 = bSameCoords ? CTexCoord{0, 1} : CTexCoord{0.25f, 0.25f};
        m.AddFaceTex({1, 0, 0}, t1, {1, 1, 0}, {1, 1}, {0, 1, 0}, t2, nullptr, {});
    }

    geometrytest::CSceneFake m_scene;
    toolkittest::CProblemDlgFake m_dlg;
};

TEST_F(MeshDataTest, InvalidMeshesAnswerNothing) {
    CTriMesh two;
    CVector a{0, 0, 0}, b{1, 0, 0};
    two.AddFace(a, b, b, &a);  // a quad over two vertices
    ASSERT_EQ(two.Count(), 2);
    CTriMesh big;
    // 70000 vertices are more than a 16-bit index can number (65535), and query 3 delivers
    // uint16_t indices. The face added next reuses an existing vertex at the origin, so the count
    // stays at 70000.
    big.Adopt(std::make_unique<CVector[]>(70000), 70000);
    big.AddFace(a, a, a, &a);
    ASSERT_EQ(big.Count(), 70000);
    // The mesh itself is valid, so the refusals below come from its size and not from the validity
    // check.
    EXPECT_EQ(IsValidMesh(&big), 1);
    int32_t stack = 0;
    for (const void* p : {static_cast<const void*>(nullptr), static_cast<const void*>(&two),
                          static_cast<const void*>(&big), static_cast<const void*>(&stack)}) {
        for (int32_t q = 1; q <= 12; ++q) {
            SCOPED_TRACE(q);
            // The -7 and the zeroed array are markers: a refused query must leave both outputs
            // untouched.
            int32_t n = -7;
            float out[64] = {};
            EXPECT_EQ(MeshDataCB(p, q, 0, &n, out), 0);
            EXPECT_EQ(n, -7);
            EXPECT_EQ(out[0], 0.0f);
        }
    }
    {
        CTriMesh gone;
        gone.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
        EXPECT_EQ(IsValidMesh(&gone), 1);
    }
}

TEST_F(MeshDataTest, QueriesAnswerCountsIndicesAndStridedArrays) {
    CTriMesh m;
    CVector d{0, 1, 0};
    m.AddFaceTex({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {1, 1, 0}, {1, 1}, &d, {0, 1});
    // This face reuses vertices 0, 2 and 3 by position, so the mesh has four vertices. It also
    // gives vertex 0 a second texture coordinate, which the query for coordinates below depends
    // on.
    m.AddFaceTex({0, 0, 0}, {0.25f, 0.75f}, {1, 1, 0}, {1, 1}, {0, 1, 0}, {0, 1}, nullptr, {});
    int32_t n = 0;
    EXPECT_EQ(MeshDataCB(&m, 1, 0, &n, nullptr), 1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(TessMeshDataCallback(&m, 2, 0, &n, nullptr), 1);
    EXPECT_EQ(n, 2);
    uint16_t idx[6];
    EXPECT_EQ(MeshDataCB(&m, 3, 0, nullptr, idx), 1);
    // Three indices come out per face. The first face is a quad, but its fourth corner is left
    // out: {0, 1, 2} for the quad, {0, 2, 3} for the triangle.
    EXPECT_EQ((std::vector<uint16_t>(idx, idx + 6)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // Positions at offset 4 with a stride of 20 bytes.
    float buf[20] = {};
    // Offset and stride count bytes, not floats: vertex i starts at float 1 + 5 * i, so vertex 1
    // is at buf[6] and the y of vertex 2 at buf[12].
    int32_t stride = 20;
    EXPECT_EQ(MeshDataCB(&m, 4, 4, &stride, buf), 1);
    EXPECT_EQ(buf[1], 0.0f);
    EXPECT_EQ(buf[6], 1.0f);   // vertex 1 x
    EXPECT_EQ(buf[12], 1.0f);  // vertex 2 y
    // Texture coordinates: vertex 0's last corner is face 1's (0.25, 0.75), v flipped.
    float uv[8] = {};
    stride = 8;
    EXPECT_EQ(MeshDataCB(&m, 6, 0, &stride, uv), 1);
    EXPECT_EQ(uv[0], 0.25f);
    EXPECT_EQ(uv[1], 0.25f);
    EXPECT_EQ(uv[7], 0.0f);  // vertex 3: (0, 1) flipped
    // Normals are computed on demand.
    EXPECT_FALSE(m.NormalsValid());
    float normals[12] = {};
    stride = 12;
    EXPECT_EQ(MeshDataCB(&m, 5, 0, &stride, normals), 1);
    EXPECT_TRUE(m.NormalsValid());
    // The mesh lies in the plane z = 0, so the normal is (0, 0, 1) or (0, 0, -1). fabs keeps the
    // check independent of the winding.
    EXPECT_NEAR(std::fabs(normals[2]), 1, 1e-6);
    float bounds[6];
    EXPECT_EQ(MeshDataCB(&m, 9, 0, nullptr, bounds), 1);
    EXPECT_EQ(bounds[3], 1.0f);
    EXPECT_EQ(MeshDataCB(&m, 10, 0, &n, nullptr), 1);
    // n still held 2 from the face count, so the zero was really written.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(MeshDataCB(&m, 99, 0, nullptr, nullptr), 1);
    // A query that needs an output it was not given is refused.
    EXPECT_EQ(MeshDataCB(&m, 3, 0, nullptr, nullptr), 0);
}

TEST_F(MeshDataTest, MorphOffsetsStopAtThirtyTwoTargets) {
    CTriMesh m;
    m.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
    for (int i = 0; i < 40; ++i)
        m.AddMorphTarget(Symbols.Add(("t" + std::to_string(i)).c_str()),
                         std::vector<CVector>(3, CVector{float(i), 1, 0}));
    int32_t n = 0;
    EXPECT_EQ(MeshDataCB(&m, 7, 0, &n, nullptr), 1);
    EXPECT_EQ(n, 32);
    // A block is 3 vertices * 3 floats = 9 floats. The array has room for a 33rd block, whose -1
    // shows that writing stops after the 32nd although the mesh has 40 targets.
    std::vector<float> out(33 * 9, -1.0f);
    EXPECT_EQ(MeshDataCB(&m, 8, 0, nullptr, out.data()), 1);
    // Block 31, vertex 1: (31, 1, 0) - (1, 0, 0).
    EXPECT_EQ(out[31 * 9 + 3], 30.0f);
    EXPECT_EQ(out[31 * 9 + 4], 1.0f);
    EXPECT_EQ(out[32 * 9], -1.0f);
}

TEST_F(MeshDataTest, SplitGivesDifferingCornersVerticesOfTheirOwn) {
    CTriMesh quad;
    CVector d{0, 1, 0};
    quad.AddFaceTex({0, 0, 0}, {0, 0}, {1, 0, 0}, {1, 0}, {1, 1, 0}, {1, 1}, &d, {0, 1});
    EXPECT_EQ(SplitVerticesByTexCoords(quad), 1);
    EXPECT_EQ(quad.Count(), 4);
    // Vertex 3 is used by no corner it reads: its slot stays unassigned.
    ASSERT_EQ(quad.SplitCount(), 4);
    EXPECT_EQ(quad.SplitCoords()[3].u, 3.4028235e38f);
    // The split keeps v as it was given, here 1 for the corner (1, 1). Only query 6 flips it.
    EXPECT_EQ(quad.SplitCoords()[2].v, 1.0f);

    for (bool bSame : {true, false}) {
        SCOPED_TRACE(bSame);
        CTriMesh m;
        TwoTriangles(m, bSame);
        // The normals, the morph target and the attributes must be there before the split, since
        // the checks below look for them on the new vertices.
        m.CalcVertexNormals();
        ASSERT_EQ(m.Count(), 4);
        std::vector<CVector> target(4);
        for (int32_t i = 0; i < 4; ++i) target[size_t(i)] = {m[i].x + 10, m[i].y, m[i].z};
        m.AddMorphTarget(Symbols.Add("grow"), target);
        m.SetAttributes({int16_t(Symbols.Add("id"))}, {0, 1, 2, 3});
        EXPECT_EQ(SplitVerticesByTexCoords(m), 1);
        // The second face uses vertices 1, 3 and 2. Vertex 3 has one user, while 1 and 2 each get
        // a copy when the coordinates differ: 4 + 2 = 6.
        EXPECT_EQ(m.Count(), bSame ? 4 : 6);
        EXPECT_EQ(m.SplitCount(), m.Count());
        if (!bSame) {
            EXPECT_EQ(m.Capacity(), 6);
            // The first face keeps the original vertices and the second is redirected: its corner
            // 0 moves from vertex 1 to the copy 4, and vertex 2 is copied to 5.
            EXPECT_EQ(m.Corner(1, 0), 4);
            EXPECT_EQ(m[4].x, 1.0f);
            EXPECT_EQ(m.SplitCoords()[5].u, 0.25f);
            // The new vertices carry their source's normal, morph position and attributes.
            EXPECT_EQ(m.Normals()[5].z, m.Normals()[2].z);
            EXPECT_EQ(m.MorphTargets().begin()->second.size(), 6u);
            EXPECT_EQ(m.MorphTargets().begin()->second[4].x, 11.0f);
            EXPECT_EQ(m.AttributeValues(), (std::vector<int32_t>{0, 1, 2, 3, 1, 2}));
        }
    }
}

TEST_F(MeshDataTest, ReadWhileBoundSplitsTheMesh) {
    testsupport::CTempFolder folder("split");
    std::string strPath = (folder.Path() / "m.bin").string();
    CTriMesh m;
    TwoTriangles(m, false);
    {
        platform::File f(strPath, platform::File::modeCreate | platform::File::modeWrite);
        ASSERT_EQ(m.Write(f), 1);
    }
    // Bound only after writing, so the file holds the mesh with four vertices and the split
    // happens in Read.
    m_scene.m_bRendererBound = true;
    CTriMesh back;
    platform::File f(strPath, platform::File::modeRead);
    ASSERT_EQ(back.Read(f), 1);
    EXPECT_EQ(back.Count(), 6);
    float uv[12] = {};
    int32_t stride = 8;
    EXPECT_EQ(MeshDataCB(&back, 6, 0, &stride, uv), 1);
    // Vertex 5 is the copy of vertex 2 and starts at float 5 * 2 = 10. Its coordinate (0.25, 0.25)
    // comes out as (0.25, 1 - 0.25).
    EXPECT_EQ(uv[10], 0.25f);
    EXPECT_EQ(uv[11], 0.75f);
}

TEST_F(MeshDataTest, AppendedAttributesAreReadAndTheMappingKindSurvives) {
    testsupport::CTempFolder folder("attr");
    CTriMesh m;
    m.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
    m.Mapping().nKind = 3;
    // Sizes under which a planar mapping would give vertex 0 the coordinate (0.5, 0.5).
    m.SetSizes(2, 2, 2);
    VertexAttributeSource src;
    src.nCount = 2;
    src.names = {Symbols.Add("bone"), Symbols.Add("weight")};
    // Two values for each of the three vertices, so the source must hold 2 * 3 = 6.
    src.values = {1, 2, 3, 4, 5, 6};
    for (bool bTagSection : {false, true}) {
        SCOPED_TRACE(bTagSection);
        std::string strPath = (folder.Path() / "m.bin").string();
        {
            platform::File f(strPath, platform::File::modeCreate | platform::File::modeWrite);
            ASSERT_EQ(m.Write(f), 1);
        }
        if (bTagSection) {
            // A first append leaves a tag section and a shorter attribute section behind.
            VertexAttributeSource one{1, {Symbols.Add("x")}, {9, 9, 9}};
            ASSERT_EQ(CTriMesh::AppendVertexAttributes(strPath, &one), 1);
        }
        // In the second round this append has to replace the shorter section: the checks expect
        // two attributes and these six values, with nothing left of "x".
        ASSERT_EQ(CTriMesh::AppendVertexAttributes(strPath, &src), 1);
        CTriMesh back;
        platform::File f(strPath, platform::File::modeRead);
        ASSERT_EQ(back.Read(f), 1);
        EXPECT_EQ(back.Mapping().nKind, 3 | kMappingHasTables);
        ASSERT_EQ(back.AttributeCount(), 2);
        // Both sides are cut to 16 bits, so that a key kept as a signed number still equals a
        // symbol with its top bit set.
        EXPECT_EQ(uint16_t(back.AttributeKeys()[1]), uint16_t(Symbols.Find("weight")));
        EXPECT_EQ(back.AttributeValues(), src.values);
        // MapTexture sees kind 3 already: nothing is mapped again.
        back.MapTexture(3, 0, nullptr, 0, 0);
        EXPECT_EQ(back.Channel(0, 0).u, 0.0f);
        back.MapTexture(1, 0, nullptr, 0, 0);
        // Another kind does map again, and the tables flag stays set beside the new kind.
        EXPECT_EQ(back.Mapping().nKind, 1 | kMappingHasTables);
    }
    EXPECT_EQ(CTriMesh::AppendVertexAttributes((folder.Path() / "none").string(), &src), 0);
    // One attribute over three vertices needs three values, so a single one is refused.
    VertexAttributeSource wrong{1, {Symbols.Add("x")}, {1}};
    EXPECT_EQ(CTriMesh::AppendVertexAttributes((folder.Path() / "m.bin").string(), &wrong), 0);
    EXPECT_EQ(CTriMesh::AppendVertexAttributes((folder.Path() / "m.bin").string(), nullptr), 0);
    // Three appends failed above, yet the whole test raises just one dialog.
    EXPECT_EQ(m_dlg.Calls().size(), 1u);
}

}  // namespace
