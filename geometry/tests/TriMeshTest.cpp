/*
 * Tests the triangle mesh: building faces, normals, texture mapping, scaling, drawing, and above
 * all its binary archive. The archive tests assemble bytes by hand with CBytes, write them to a
 * temporary folder and read them through the mesh, so the stored layout is fixed independently of
 * the mesh's own writer. The fixture keeps a scene fake, whose renderer flag switches several
 * methods between two behaviours, and a fake of the problem dialog, whose calls show which
 * failures were reported. The last tests reach the mesh reader through the geometry port and check
 * the choice of a dominant axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "base/program/AppHooks.h"
#include "base/ports/GeometryPort.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "geometry/DrawSurface.h"
#include "geometry/GeometryInit.h"
#include "geometry/Matrix.h"
#include "geometry/TriMesh.h"
#include "geometry/VectorOps.h"
#include "geometry/testing/SceneFake.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

// Archive bytes in the stored layout, field by field.
class CBytes {
public:
    // Writes the lowest byte first whatever the host's byte order: 300, which is 0x12C, becomes 2C
    // 01 00 00.
    CBytes& I(int32_t n) {
        uint32_t u = uint32_t(n);
        for (int k = 0; k < 4; ++k) m_s.push_back(char(u >> (8 * k)));
        return *this;
    }
    // Copies the bit pattern instead of converting the value, so NaN and infinity reach the file
    // as they are.
    CBytes& F(float f) {
        int32_t n;
        std::memcpy(&n, &f, 4);
        return I(n);
    }
    CBytes& V(float x, float y, float z) { return F(x).F(y).F(z); }
    CBytes& S(const std::string& s) {
        m_s += s;
        return *this;
    }
    CBytes& Zeros(size_t n) {
        m_s.append(n, '\0');
        return *this;
    }
    const std::string& Str() const { return m_s; }

private:
    std::string m_s;
};

// Binary mode keeps line-end bytes unchanged. A file that cannot be opened reads as an empty
// string, so callers assert that the write succeeded before they compare.
std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One quad (0,0,0) (1,0,0) (1,1,0) (0,1,0) over four vertices, in sections 1 to 10, with its
// channels and mapping given.
CBytes QuadBody(float u0, float v0, int32_t nKind) {
    // The order is the format: face and vertex counts, vertices, four corner indices, one normal
    // per vertex, three sizes, a u, v pair per corner, one byte per face, and the mapping record.
    // That record holds the kind, a parameter, the rectangle's four sides and two values. Tests
    // append the optional sections after it.
    CBytes b;
    b.I(1).I(4).V(0, 0, 0).V(1, 0, 0).V(1, 1, 0).V(0, 1, 0);
    b.I(0).I(1).I(2).I(3);
    b.V(0, 0, 1).V(0, 0, 1).V(0, 0, 1).V(0, 0, 1);
    b.I(1).I(1).I(0);
    b.F(u0).F(v0).F(1).F(0).F(1).F(1).F(0).F(1);
    b.S("\x07");
    b.I(nKind).I(5).I(1).I(2).I(3).I(4).I(6).I(7);
    return b;
}

class TriMeshTest : public ::testing::Test {
protected:
    // Morph targets, tags and attributes are named through the symbol table, so it must be ready
    // before a body runs. A failed ASSERT here makes the framework skip the body.
    void SetUp() override { ASSERT_TRUE(SymbolsInit()); }

    std::string Put(const std::string& strName, const std::string& strBytes) {
        return m_folder.Write(strName, strBytes).string();
    }
    int32_t ReadFrom(CTriMesh& mesh, const std::string& strPath) {
        platform::File f(strPath, platform::File::modeRead);
        return mesh.Read(f);
    }
    // The file object is gone when this returns, before a test reads the path back.
    int32_t WriteTo(CTriMesh& mesh, const std::string& strPath) {
        platform::File f(strPath, platform::File::modeCreate | platform::File::modeWrite);
        return mesh.Write(f);
    }

    testsupport::CTempFolder m_folder{"mesh"};
    // In place for every test, with the renderer unbound until a test sets m_bRendererBound.
    geometrytest::CSceneFake m_scene;
    toolkittest::CProblemDlgFake m_dlg;
};

TEST_F(TriMeshTest, AddFaceRefusesDegenerateTrianglesOnly) {
    CTriMesh m;
    // a2 lies only 0.0005 from a, close enough for the two to count as one corner.
    CVector a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0}, a2{0.0005f, 0, 0};
    EXPECT_EQ(m.AddFace(a, b, c, nullptr), 0);
    // A triangle is stored as four corners with the last one repeated, so code that walks corners
    // needs no special case.
    EXPECT_EQ(m.Corner(0, 3), m.Corner(0, 2));
    EXPECT_EQ(m.AddFace(a, a2, c, nullptr), -1);
    EXPECT_EQ(m.FaceCount(), 1);
    // The same near-coincident pair is accepted when a fourth corner is given, as the face may
    // still have an area.
    EXPECT_EQ(m.AddFace(a, a2, c, &b), 1);
    EXPECT_EQ(m.FaceCount(), 2);
    // Room grows in steps of 20: the 19 further faces make 21 in all, one more than fits, and the
    // capacity becomes 40.
    EXPECT_EQ(m.FaceCapacity(), 20);
    for (int i = 0; i < 19; ++i) m.AddFace(a, b, c, nullptr);
    EXPECT_EQ(m.FaceCapacity(), 40);
}

TEST_F(TriMeshTest, ChannelsKeepUpWithTheFacesWhicheverBuilderRuns) {
    CTriMesh m;
    CVector a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    m.AddFace(a, b, c, nullptr);
    // Coordinates of a mesh built without channels create them first.
    for (int i = 0; i < 25; ++i)
        m.AddFaceTex(a, {0.1f, 0.2f}, b, {0.3f, 0.4f}, c, {0.5f, 0.6f}, nullptr, {});
    // 26 faces exceed the first capacity of 20, so the channels had to be created late, for a face
    // that had none, and then grow along with the faces.
    ASSERT_TRUE(m.HasTexChannels());
    EXPECT_EQ(m.FaceCount(), 26);
    CTexCoord t[4];
    m.GetTexCoords(25, t);
    EXPECT_EQ(t[3].u, 0.5f);  // a triangle's corner 3 repeats corner 2
    EXPECT_EQ(t[1].v, 0.4f);
    // The arguments are u, v of one corner of the rectangle and u, v of the opposite one. Corners
    // 0 and 2 take the u values 0.25 and 0.75, corners 1 and 3 the v values 1.0 and 0.5.
    m.SetFaceTexRect(3, 0.25, 0.5, 0.75, 1.0);
    m.GetTexCoords(3, t);
    EXPECT_EQ(t[0].u, 0.25f);
    EXPECT_EQ(t[1].v, 1.0f);
    EXPECT_EQ(t[2].u, 0.75f);
    EXPECT_EQ(t[3].v, 0.5f);
}

TEST_F(TriMeshTest, AddBoxIsQuadsOrTrianglesForThePlugIn) {
    for (bool bBound : {false, true}) {
        SCOPED_TRACE(bBound);
        m_scene.m_bRendererBound = bBound;
        CTriMesh m;
        // The first argument is the origin within the box, not its centre: along X the box runs
        // from -1 to 2.9 - 1 = 1.9. The nominal size is a whole number, so 2.9 is kept as 2.
        int32_t nLast = m.AddBox({1, 1, 1}, {2.9f, 2, 2});
        EXPECT_EQ(m.FaceCount(), bBound ? 12 : 6);
        EXPECT_EQ(nLast, m.FaceCount() - 1);
        // The faces share their corners: eight vertices serve six quads as well as twelve
        // triangles.
        EXPECT_EQ(m.Count(), 8);
        EXPECT_EQ(m.Sizes()[0], 2);
        CBounds b;
        m.GetBounds(b);
        EXPECT_EQ(b.min.x, -1);
        EXPECT_NEAR(b.max.x, 1.9, 1e-6);
        CTexCoord t[4];
        m.GetTexCoords(0, t);
        EXPECT_EQ(t[1].u, 1.0f);
        EXPECT_EQ(t[2].v, bBound ? 1.0f : 1.0f);
        // A unit normal on every face shows that neither form contains a degenerate one.
        for (int32_t f = 0; f < m.FaceCount(); ++f) {
            CVector n;
            ASSERT_EQ(m.FaceNormal(f, n), 1);
            EXPECT_NEAR(n.Length(), 1.0, 1e-3);
        }
    }
}

TEST_F(TriMeshTest, FaceNormalFlipsWhileThePlugInIsBound) {
    CTriMesh m;
    m.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
    CVector n, flipped;
    // With one face, index 1 is just past the end. An index out of range on either side returns 0.
    EXPECT_EQ(m.FaceNormal(1, n), 0);
    EXPECT_EQ(m.FaceNormal(-1, n), 0);
    m.FaceNormal(0, n);
    // The mesh is not rebuilt between the two calls: the sign depends on the binding at the time
    // of the call and is not stored with the face.
    m_scene.m_bRendererBound = true;
    m.FaceNormal(0, flipped);
    EXPECT_NE(n.z, 0.0f);
    EXPECT_EQ(flipped.z, -n.z);
}

TEST_F(TriMeshTest, MakeSphereShowsTheWaitCursorAndLiesOnTheRadius) {
    std::vector<bool> cursor;
    CTriMesh m;
    {
        basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
        // The toolkit fake lives only for this block, while the list it fills is declared outside
        // and can be checked afterwards. Exactly one true followed by one false means that the
        // cursor is put back.
        toolkit.Set(&basetest::CToolkitPortFake::m_fnShowBusyCursor,
                    [&](bool b) { cursor.push_back(b); });
        m.MakeSphere(10, 4);
    }
    EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
    EXPECT_EQ(m.FaceCount(), 16);
    // Within the precision of the angle tables behind VectorFromPolar.
    for (int32_t i = 0; i < m.Count(); ++i) EXPECT_NEAR(m[i].Length(), 10, 0.1);
    EXPECT_GT(m.Count(), 8);
}

TEST_F(TriMeshTest, VertexNormalsAreTheMeanOfFaceNormals) {
    CTriMesh quad;
    // Corner 3's vertex belongs to the face only through corner 3, which is ignored.
    CVector d{0, 1, 0};
    quad.AddFace({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, &d);
    quad.CalcVertexNormals();
    ASSERT_TRUE(quad.NormalsValid());
    CVector n;
    TriangleNormal(quad[0], quad[1], quad[2], n);
    // One face contributes to each of these vertices, so the mean is that face's normal exactly.
    // Vertex 3 has no contributing face and keeps a zero normal.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(quad.Normals()[i].z, n.z);
    EXPECT_NEAR(std::fabs(n.z), 1, 1e-6);
    EXPECT_EQ(quad.Normals()[3].Length(), 0.0f);

    CTriMesh corner;
    corner.AddFace({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, nullptr);  // floor
    corner.AddFace({0, 0, 0}, {0, 1, 0}, {1, 0, 0}, nullptr);  // wall
    corner.CalcVertexNormals();
    // Vertex 0 is shared by two faces at right angles. The mean of two perpendicular unit normals,
    // such as (0, 1, 0) and (0, 0, 1), is (0, 0.5, 0.5) with length sqrt(0.5): the result is not
    // brought back to unit length.
    EXPECT_NEAR(corner.Normals()[0].Length(), std::sqrt(0.5), 1e-3);
}

TEST_F(TriMeshTest, FitToSizeScalesByNominalSizesAndMoves) {
    CTriMesh m;
    m.AddBox({0, 0, 0}, {100, 50, 50});
    m.AddMorphTarget(Symbols.Add("smile"), std::vector<CVector>(8, CVector{100, 50, 50}));
    // Each axis is scaled by requested over nominal size and then moved by half the requested
    // size. X: 200/100 = 2, so 0..100 becomes 0..200 and then 100..300. A size of -1 leaves the
    // scale at 1 but still moves by half of -1, hence -0.5..49.5 for Y.
    m.FitToSize(200, -1, 100, 0, 0, 0, 0);
    CBounds b;
    m.GetBounds(b);
    EXPECT_EQ(b.min.x, 100);
    EXPECT_EQ(b.max.x, 300);
    EXPECT_EQ(b.min.y, -0.5f);
    EXPECT_EQ(b.max.y, 49.5f);
    EXPECT_EQ(b.min.z, 50);
    EXPECT_EQ(b.max.z, 150);
    // Morph targets must follow the vertices, or blending would pull the mesh back to its old
    // size: x is 100 * 2 + 100 = 300 and y is 50 - 0.5 = 49.5.
    const CVector& t = m.MorphTargets().begin()->second[0];
    EXPECT_EQ(t.x, 300);
    EXPECT_EQ(t.y, 49.5f);

    // Normalising with the plug-in: -50..50, and a flat axis is left as it is.
    m_scene.m_bRendererBound = true;
    CTriMesh flat;
    CVector d{0, 10, 4};
    flat.AddFace({0, 0, 4}, {20, 0, 4}, {20, 10, 4}, &d);
    // X spans 20 and Y spans 10, and both end up 100 wide, so each axis has its own scale. Z has
    // no extent at all, so no factor could be derived for it.
    flat.FitToSize(0, 0, 0, 0, 0, 0, 1);
    flat.GetBounds(b);
    EXPECT_EQ(b.min.x, -50);
    EXPECT_EQ(b.max.y, 50);
    EXPECT_EQ(b.min.z, 4);
    EXPECT_EQ(b.max.z, 4);
}

TEST_F(TriMeshTest, MapTexturePlanarOnceAndSphericalByHemisphere) {
    CTriMesh m;
    m.AddBox({50, 50, 50}, {100, 100, 100});
    m.MapTexture(3, 0, nullptr, 0, 0);
    CTexCoord t[4];
    // The top face (+Y): u = (50 - x)/100, v = (50 + z)/100.
    m.GetTexCoords(0, t);
    EXPECT_EQ(t[0].u, 1.0f);  // A = (-50, 50, 50)
    EXPECT_EQ(t[0].v, 1.0f);
    EXPECT_EQ(t[1].u, 0.0f);  // B = (50, 50, 50)
    // Marks the face with coordinates the mapping would not produce. They survive the second call,
    // so a repeat with the same arguments does not map again; otherwise u would be back at 1.
    m.SetFaceTexRect(0, 0.3, 0.3, 0.3, 0.3);
    m.MapTexture(3, 0, nullptr, 0, 0);
    m.GetTexCoords(0, t);
    EXPECT_EQ(t[0].u, 0.3f);
    EXPECT_EQ(m.Mapping().nKind, 3);

    // A zero-width rectangle stops after the record is taken.
    CTriMesh r;
    r.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
    // Left and right are both 10, so a coordinate taken relative to the width would divide by
    // zero. The mapping record is still filled in, with the parameter 2 and the last value 9.
    CViewRect rect{10, 5, 10, 0};
    r.MapTexture(3, 2, &rect, 8, 9);
    EXPECT_EQ(r.Mapping().nParam, 2);
    EXPECT_EQ(r.Mapping().nValue2, 9);
    r.GetTexCoords(0, t);
    EXPECT_EQ(t[1].u, 0.0f);

    // Spherical: a point on -Z takes the turned azimuth.
    CTriMesh s;
    s.AddFace({0, 0, -1}, {1, 0, -1}, {0, 1, -1}, nullptr);
    s.MapTexture(1, 0, nullptr, 0, 0);
    s.GetTexCoords(0, t);
    double az, el, rad;
    VectorToPolar({0, 0, -1}, &az, &el, &rad);
    // The elevation over pi gives u and the azimuth over a full turn gives v. For this point u is
    // 0.5, an elevation of pi/2, within the precision of the angle tables.
    EXPECT_NEAR(t[0].u, std::fabs(el / M_PI), 1e-6);
    EXPECT_NEAR(t[0].v, std::fabs(az / (2 * M_PI)), 1e-6);
    EXPECT_NEAR(t[0].u, 0.5, 1e-3);
}

TEST_F(TriMeshTest, ArchiveGoldenBytesAndRoundTrip) {
    CTriMesh m;
    m.AddFaceTex({0, 0, 0}, {0.5f, 0}, {1, 0, 0}, {1, 0}, {1, 1, 0}, {1, 1}, nullptr, {});
    m.FaceBytes()[0] = 7;
    m.SetSizes(1, 1, 0);
    CViewRect rect{1, 2, 3, 4};
    m.Mapping() = {2, 5, rect, 6, 7};
    std::string strPath = (m_folder.Path() / "golden.bin").string();
    // The fourth corner is absent and no normals were calculated, so this fixes how both are
    // stored: the corner indices end in 2, 2 and the normals are zeros.
    ASSERT_EQ(WriteTo(m, strPath), 1);
    CBytes g;
    // The 36 zero bytes are three normals of three 4-byte floats. The texture pairs that follow
    // number four, because corner 3 repeats corner 2's 1, 1.
    g.I(1).I(3).V(0, 0, 0).V(1, 0, 0).V(1, 1, 0).I(0).I(1).I(2).I(2).Zeros(36).I(1).I(1).I(0);
    g.F(0.5f).F(0).F(1).F(0).F(1).F(1).F(1).F(1).S("\x07");
    g.I(2).I(5).I(1).I(2).I(3).I(4).I(6).I(7);
    EXPECT_EQ(ReadAll(strPath), g.Str());

    CTriMesh back;
    ASSERT_EQ(ReadFrom(back, strPath), 1);
    EXPECT_EQ(back.Count(), 3);
    // Reading allocates exactly what the file holds, three vertices and one face, rather than the
    // steps of 20 that AddFace uses.
    EXPECT_EQ(back.Capacity(), 3);
    EXPECT_EQ(back.FaceCount(), 1);
    EXPECT_EQ(back.FaceCapacity(), 1);
    EXPECT_EQ(back.Corner(0, 3), 2);
    // The first argument of Channel is the corner and the second the face.
    EXPECT_EQ(back.Channel(2, 0).v, 1.0f);
    EXPECT_EQ(back.Channel(0, 0).u, 0.5f);
    EXPECT_EQ(back.FaceBytes()[0], 7);
    EXPECT_EQ(back.Sizes()[1], 1);
    EXPECT_EQ(back.Mapping().rect.nBottom, 4);
    EXPECT_EQ(back.Mapping().nValue2, 7);
    EXPECT_TRUE(back.MorphTargets().empty());
    EXPECT_TRUE(m_dlg.Calls().empty());
}

TEST_F(TriMeshTest, ReadClampsCoordinatesAndTakesTheOptionalSections) {
    struct Case {
        const char* name;
        std::string bytes;
        float u0, v0;
        size_t nTargets, nTags, nSets;
    };
    uint32_t nSmile = Symbols.Add("smile");
    CBytes morph = QuadBody(1.5f, -0.2f, 4);
    // A target is its name's length, the name and one position per vertex, four here. Targets
    // follow one another until a length of 0 ends the list.
    morph.I(5).S("smile").V(1, 1, 1).V(2, 2, 2).V(3, 3, 3).V(4, 4, 4);
    morph.I(4).S("blnk").V(0, 0, 0).V(0, 0, 0).V(0, 0, 0).V(0, 0, 0);
    morph.I(0);  // separator
    // The tag table is a count and then, for each tag, the name's length, the name and the index
    // of its face.
    morph.I(1).I(3).S("top").I(0);
    // Two named attribute sets come first by name, then their values in one block: 2 sets * 4
    // vertices = 8 numbers, so the last one is at index 7.
    morph.I(2).I(4).S("bone").I(2).S("wt");
    for (int i = 0; i < 8; ++i) morph.I(i);
    CBytes flagClear = QuadBody(0.5f, 0.5f, 1);
    // The kind is 1, so bit 2, worth 4, is clear and the tag table is not read although it is
    // there.
    flagClear.I(300).I(1).I(3).S("top").I(0);
    CBytes longName = QuadBody(0.5f, 0.5f, 4);
    // The bad length costs only the table: the read still returns 1 and the quad before it is
    // kept.
    longName.I(0).I(1).I(40000).S("x").I(0);
    for (const Case& c : std::initializer_list<Case>{
             {"ends after section 10", QuadBody(1.5f, -0.2f, 0).Str(), 1, 0, 0, 0, 0},
             {"two targets and the tables", morph.Str(), 1, 0, 2, 1, 2},
             {"bit 2 clear ignores the rest", flagClear.Str(), 0.5f, 0.5f, 0, 0, 0},
             {"a name length of 40000 drops its table", longName.Str(), 0.5f, 0.5f, 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        CTriMesh m;
        ASSERT_EQ(ReadFrom(m, Put("m.bin", c.bytes)), 1);
        EXPECT_EQ(m.Channel(0, 0).u, c.u0);
        EXPECT_EQ(m.Channel(0, 0).v, c.v0);
        EXPECT_EQ(m.MorphTargets().size(), c.nTargets);
        EXPECT_EQ(m.TagKeys().size(), c.nTags);
        EXPECT_EQ(m.AttributeCount(), int32_t(c.nSets));
        if (c.nTargets == 2) {
            EXPECT_EQ(m.MorphNames()[0], nSmile);
            EXPECT_EQ(m.MorphTargets().at(uint16_t(nSmile))[3].z, 4.0f);
            EXPECT_EQ(m.AttributeValues()[7], 7);
            // Keys are held in 16 bits, so both sides are cut to 16 unsigned bits; otherwise sign
            // extension could make equal keys differ.
            EXPECT_EQ(uint16_t(m.AttributeKeys()[1]), uint16_t(Symbols.Find("wt")));
            CVector corners[4];
            EXPECT_EQ(m.GetTaggedFace(int32_t(Symbols.Find("top")), corners), 1);
            EXPECT_EQ(corners[2].y, 1.0f);
            // "smile" is a known symbol but names a morph target, not a tag, so no face is found.
            EXPECT_EQ(m.GetTaggedFace(int32_t(nSmile), corners), 0);
        }
    }
}

// NaN passes the coordinate clamp's comparisons and infinities pass every bound; each must
// read as 0 wherever a stored number lands, and the mesh must then write back stably.
TEST_F(TriMeshTest, NonFiniteNumbersReadAsZeroAndWriteBackStably) {
    const float fNaN = std::numeric_limits<float>::quiet_NaN();
    const float fInf = std::numeric_limits<float>::infinity();
    CBytes b;
    b.I(1).I(4).V(fNaN, 0, 0).V(1, fInf, 0).V(1, 1, -fInf).V(0, 1, 0);
    b.I(0).I(1).I(2).I(3);
    b.V(fNaN, 0, 1).V(0, 0, 1).V(0, fInf, 1).V(0, 0, 1);
    b.I(1).I(1).I(0);
    b.F(fNaN).F(-fNaN).F(fInf).F(0).F(1).F(-fInf).F(0).F(1);
    b.S("\x07");
    b.I(0).I(5).I(1).I(2).I(3).I(4).I(6).I(7);
    // The mapping kind above is 0, yet this target is read: bit 2 of the kind matters to the tag
    // and attribute tables, not to the morph targets.
    b.I(5).S("smile").V(fNaN, 1, 1).V(2, 2, 2).V(3, fInf, 3).V(4, 4, 4);
    CTriMesh m;
    ASSERT_EQ(ReadFrom(m, Put("nan.bin", b.Str())), 1);
    auto finite = [](const CVector& v) {
        return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
    };
    for (int32_t i = 0; i < m.Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(finite(m[i]));
        EXPECT_TRUE(finite(m.Normals()[i]));
    }
    EXPECT_EQ(m[0].x, 0.0f);
    EXPECT_EQ(m[2].z, 0.0f);
    for (int32_t k = 0; k < 4; ++k) {
        CTexCoord t = m.Channel(k, 0);
        // Comparisons with NaN are false, so this condition rejects NaN as well as values out of
        // range.
        EXPECT_TRUE(t.u >= 0 && t.u <= 1 && t.v >= 0 && t.v <= 1) << k;
    }
    ASSERT_EQ(m.MorphTargets().size(), 1u);
    for (const CVector& p : m.MorphTargets().begin()->second) EXPECT_TRUE(finite(p));

    // Writes what was read, reads that file into a second mesh and writes it again. Equal bytes
    // show that nothing is altered any further once the bad numbers have become 0.
    std::string strFirst = (m_folder.Path() / "first.bin").string();
    std::string strSecond = (m_folder.Path() / "second.bin").string();
    ASSERT_EQ(WriteTo(m, strFirst), 1);
    CTriMesh back;
    ASSERT_EQ(ReadFrom(back, strFirst), 1);
    ASSERT_EQ(WriteTo(back, strSecond), 1);
    EXPECT_EQ(ReadAll(strFirst), ReadAll(strSecond));
    EXPECT_TRUE(m_dlg.Calls().empty());
}

TEST_F(TriMeshTest, HostileFilesAreRefusedAndChangeNothing) {
    CBytes bigFaces;
    bigFaces.I(100000000).I(0);
    CBytes bigVerts;
    bigVerts.I(1).I(50000000);
    std::string badIndex = QuadBody(0, 0, 0).Str();
    // The offset skips two counts (4 + 4), four vertices of 12 bytes (48) and corners 0 and 1 (8),
    // which gives byte 64, the low byte of corner 2. Valid vertex indices are 0 to 3, so 4 is the
    // smallest wrong one.
    badIndex[4 + 4 + 48 + 8] = 4;  // corner 2 of the face names vertex 4 of 4
    std::string cut = QuadBody(0, 0, 0).Str();
    // The last number of the mapping record loses three of its four bytes, so the read fails only
    // after everything before it was accepted.
    cut.resize(cut.size() - 3);
    CBytes negative;
    negative.I(-1).I(3);
    for (auto [name, bytes] : std::initializer_list<std::pair<const char*, std::string>>{
             {"face count larger than the file", bigFaces.Str()},
             {"vertex count larger than the file", bigVerts.Str()},
             {"corner index not below V", badIndex},
             {"short read in section 10", cut},
             {"negative count", negative.Str()}}) {
        SCOPED_TRACE(name);
        CTriMesh m;
        // The mesh holds a face beforehand. A failed read must leave it untouched, even when most
        // of the file was valid, so nothing may reach the mesh before the required sections have
        // all been read.
        m.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
        EXPECT_EQ(ReadFrom(m, Put("bad.bin", bytes)), 0);
        EXPECT_EQ(m.Count(), 3);
        EXPECT_EQ(m.FaceCount(), 1);
        EXPECT_EQ(m.Corner(0, 2), 2);
    }
    // One report for each of the five files.
    EXPECT_EQ(m_dlg.Calls().size(), 5u);
}

TEST_F(TriMeshTest, CopiesLeaveTheMorphTargetsOut) {
    CTriMesh m;
    m.AddFaceTex({0, 0, 0}, {0.1f, 0}, {1, 0, 0}, {1, 0}, {1, 1, 0}, {1, 1}, nullptr, {});
    m.AddMorphTarget(Symbols.Add("a"), std::vector<CVector>(3));
    m.SetTags({int16_t(Symbols.Add("t"))}, {0});
    CTriMesh copy(m);
    EXPECT_EQ(copy.FaceCount(), 1);
    EXPECT_EQ(copy.Channel(0, 0).u, 0.1f);
    EXPECT_EQ(copy.TagKeys().size(), 1u);
    EXPECT_TRUE(copy.MorphTargets().empty());
    CTriMesh other;
    other.AddMorphTarget(Symbols.Add("b"), {});
    // CopyFrom does not clear the receiver's targets either: "b" stays and "a" is not brought
    // over, while the vertices are replaced.
    other.CopyFrom(m);
    EXPECT_EQ(other.Count(), 3);
    EXPECT_EQ(other.MorphTargets().count(uint16_t(Symbols.Find("b"))), 1u);
    EXPECT_EQ(other.MorphTargets().size(), 1u);
}

TEST_F(TriMeshTest, TransformsMoveVerticesAndTurnNormals) {
    CTriMesh m;
    m.AddFace({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, nullptr);
    m.CalcVertexNormals();
    CMatrix t;
    t.SetIdentity();
    t.SetRotationXRad(M_PI / 2);
    // Element 9 of the matrix is the X translation, which takes vertex 0 from the origin to x =
    // 10.
    t.m[9] = 10;
    m.TransformAll(t);
    EXPECT_EQ(m[0].x, 10);
    // The face lay in the XY plane, so its normal pointed along Z; the quarter turn about X lays
    // it along Y. The absolute value leaves the direction of the turn open.
    EXPECT_NEAR(std::fabs(m.Normals()[0].y), 1, 1e-6);
    EXPECT_NEAR(m.Normals()[0].z, 0, 1e-6);
    m.RotateEulerRad(0, 0, M_PI);
    EXPECT_NEAR(m[0].x, -10, 1e-5);
    m.CalcSizes();
    EXPECT_EQ(m.Sizes()[0], 1);
}

// Records drawing calls as text so that their order can be compared. Ellipses and pixels leave no
// trace, so a test cannot notice them.
class CLineSurface : public CDrawSurface {
public:
    void Ellipse(int32_t, int32_t, int32_t, int32_t) override {}
    void SetPixel(int32_t, int32_t, uint32_t) override {}
    uintptr_t SelectBrush(uintptr_t h) override {
        m_calls.push_back("brush " + std::to_string(h));
        // Returns the handle that was selected before, which the drawing code needs to restore it
        // at the end.
        return std::exchange(m_hBrush, h);
    }
    uintptr_t SelectPen(uintptr_t h) override {
        m_calls.push_back("pen " + std::to_string(h));
        return std::exchange(m_hPen, h);
    }
    void PatternFill(int32_t l, int32_t t, int32_t r, int32_t b) override {
        m_calls.push_back("fill " + std::to_string(l) + " " + std::to_string(t) + " " +
                          std::to_string(r) + " " + std::to_string(b));
    }
    void MoveTo(int32_t x, int32_t y) override {
        m_calls.push_back("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void LineTo(int32_t x, int32_t y) override {
        m_calls.push_back("line " + std::to_string(x) + " " + std::to_string(y));
    }
    std::vector<std::string> m_calls;
    // The starting handles differ from those the test passes in, so "pen 2" and "brush 1" in the
    // log prove that they were restored.
    uintptr_t m_hBrush = 1, m_hPen = 2;
};

TEST_F(TriMeshTest, DrawPreviewOutlinesEachFaceAboutTheCentre) {
    CTriMesh m;
    CVector d{-10, 10, 0};
    m.AddFace({-10, -10, 0}, {10, -10, 0}, {10.7f, 10, 0}, &d);
    CLineSurface dc;
    m.DrawPreview(dc, {0, 0, 100, 50}, 7, 8, 0, 0, 0);
    // The centre of the 100 by 50 area is (50, 25) and Y points up, so (-10, -10) is drawn at (40,
    // 35). The x of 10.7 lands on 60, not 61: the fraction is cut off. The outline returns to its
    // first corner, then pen and brush are restored in reverse order.
    EXPECT_EQ(dc.m_calls, (std::vector<std::string>{
                              "brush 7", "fill 0 0 100 50", "pen 8", "move 40 35", "line 60 35",
                              "line 60 15", "line 40 15", "line 40 35", "pen 2", "brush 1"}));
}

TEST_F(TriMeshTest, TheStoreReadsMeshesThroughTheGeometry) {
    // Installs the geometry port, which GeometryExit removes again; the reads before and after go
    // through the same GeometryPort() call.
    GeometryInit();
    std::string strPath = Put("s.bin", QuadBody(0.5f, 0.5f, 0).Str());
    std::shared_ptr<CTriMesh> p = GeometryPort()->ReadMeshFile(strPath.c_str());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->FaceCount(), 1);
    EXPECT_FALSE(GeometryPort()->ReadMeshFile((strPath + ".missing").c_str()));
    GeometryExit();
    EXPECT_FALSE(GeometryPortInstalled());
    EXPECT_FALSE(GeometryPort()->ReadMeshFile(strPath.c_str()));
    // Two of the three reads give no mesh but only one is reported: without the geometry installed
    // the port returns an empty pointer silently.
    EXPECT_EQ(m_dlg.Calls().size(), 1u);
}

TEST(DominantAxis, LargerAxisWinsAndTiesGoLater) {
    struct Case { CVector v; int32_t expect; };
    // Odd results are positive directions and even ones negative: 1 and 2 for X, 3 and 4 for Y, 5
    // and 6 for Z. Sizes are compared without their sign, and on a tie the later axis wins: (2, 2,
    // 1) gives 3 and (3, 0, -3) gives 6. A zero vector ties everywhere and ends at Z, where 0 does
    // not count as positive, hence 6.
    for (auto [v, expect] : std::initializer_list<Case>{
             {{2, 1, 1}, 1}, {{-2, 1, 1}, 2}, {{0, -3, 2}, 4}, {{1, 3, 1}, 3},
             {{2, 2, 1}, 3}, {{1, 2, 2}, 5}, {{0, 0, 0}, 6}, {{3, 0, -3}, 6},
             {{1, 1, 0}, 3}, {{-5, 0, 5}, 5}}) {
        SCOPED_TRACE(::testing::Message() << v.x << " " << v.y << " " << v.z);
        EXPECT_EQ(DominantAxis(v), expect);
    }
}

}  // namespace
