/*
 * Checks the growable vertex array, the eight-cornered box and the wire box built from vertices
 * and edges. Vertices go in through a merging add, are then moved, rotated or measured, and are
 * written to and read back from a temporary file. The box tests fix the corner numbering first,
 * since the bounds, transforms, screen rectangles and faces depend on it. Drawing is observed
 * through a scene port that must be installed before the call and records each face as text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "base/ports/Port.h"
#include "base/testing/ScenePortFake.h"
#include "geometry/Box.h"
#include "geometry/Matrix.h"
#include "geometry/VertexArray.h"
#include "geometry/testing/SceneFake.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

TEST(VertexArray, FindOrAddVertexMergesStrictlyWithinTheTolerance) {
    CVertexArray a;
    EXPECT_EQ(a.FindOrAddVertex({1, 2, 3}), 0);
    struct Case { CVector v; int32_t expect; };
    // The cases run against one growing array, so their order matters: the first two merge into
    // vertex 0, and each of the others is appended and takes the next index.
    for (auto [v, expect] : std::initializer_list<Case>{
             {{1.0009f, 2, 3}, 0}, {{1, 1.9991f, 3.0009f}, 0}, {{1, 2, 4.001f}, 1},
             {{1.002f, 2, 3}, 2}}) {
        SCOPED_TRACE(v.x);
        EXPECT_EQ(a.FindOrAddVertex(v), expect);
    }
    // 0.001 apart on one axis is no match: appended.
    CVertexArray b;
    // Starting from 0 makes the difference exactly 0.001f, with no rounding from a subtraction, so
    // this tests the limit itself.
    b.FindOrAddVertex({0, 0, 0});
    EXPECT_EQ(b.FindOrAddVertex({0.001f, 0, 0}), 1);
}

TEST(VertexArray, GrowsByTenThenFive) {
    CVertexArray a;
    EXPECT_EQ(a.Capacity(), 0);
    for (int i = 0; i < 10; ++i) a.FindOrAddVertex({float(i), 0, 0});
    // The first allocation holds 10 and the eleventh vertex adds room for 5 more. Vertex 3 is read
    // afterwards to show that growing keeps the earlier contents.
    EXPECT_EQ(a.Capacity(), 10);
    a.FindOrAddVertex({10, 0, 0});
    EXPECT_EQ(a.Count(), 11);
    EXPECT_EQ(a.Capacity(), 15);
    EXPECT_EQ(a[3].x, 3.0f);
    // Assign and the copy take the whole allocated array and its capacity.
    CVertexArray c(a);
    EXPECT_EQ(c.Capacity(), 15);
    EXPECT_EQ(c.Count(), 11);
    EXPECT_EQ(c[10].x, 10.0f);
}

TEST(VertexArray, RotateAboutAZeroAndANearZeroCentreAgree) {
    CMatrix m;
    m.SetRotationYRadFull(0.7);
    CVertexArray a, b;
    for (CVector v : {CVector{1, 2, 3}, CVector{-4, 0.5f, 2}}) {
        a.FindOrAddVertex(v);
        b.FindOrAddVertex(v);
    }
    a.RotateAbout(m, {0, 0, 0});
    // Moving the centre by 1e-7 can shift a result by no more than about 2e-7, so any larger gap
    // means that the two centres are treated differently.
    b.RotateAbout(m, {0, 0, 1e-7f});
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-5);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-5);
        EXPECT_NEAR(a[i].z, b[i].z, 1e-5);
    }
    // A rotation about a real centre keeps the centre fixed.
    CVertexArray c;
    c.FindOrAddVertex({5, 1, 5});
    c.RotateAbout(m, {5, 1, 5});
    EXPECT_NEAR(c[0].x, 5, 1e-5);
    EXPECT_NEAR(c[0].z, 5, 1e-5);
}

TEST(VertexArray, EulerRotationOrderAndMoves) {
    CVertexArray a;
    // This start point tells the two orders apart. Turning about Y first puts it on the Z axis,
    // where the Z turn leaves it; turning about Z first would put it on the Y axis instead.
    a.FindOrAddVertex({1, 0, 0});
    // 90° about Y, then about Z: the Z turn acts on where Y left the point.
    CMatrix y, z, both;
    y.SetAnyAxisRotationRad({0, 1, 0}, M_PI / 2);
    z.SetAnyAxisRotationRad({0, 0, 1}, M_PI / 2);
    MatrixConcat(y, z, both);
    CVector expect{1, 0, 0};
    Transform(expect, both);
    a.RotateEulerRad(0, M_PI / 2, M_PI / 2);
    EXPECT_NEAR(a[0].x, expect.x, 1e-6);
    EXPECT_NEAR(a[0].y, expect.y, 1e-6);
    EXPECT_NEAR(a[0].z, expect.z, 1e-6);

    CVertexArray b;
    b.FindOrAddVertex({1, 2, 3});
    // The steps apply in call order: x is (1 + 1) * 2 - 1 = 3, y is (2 + 1) * 3 - 1 = 8 and z is
    // (3 + 1) * -1 - 1 = -5.
    b.Offset({1, 1, 1});
    b.ScaleAll(2, 3, -1);
    b.Subtract({1, 1, 1});
    EXPECT_EQ(b[0].x, 3);
    EXPECT_EQ(b[0].y, 8);
    EXPECT_EQ(b[0].z, -5);
}

TEST(VertexArray, RectXYTruncatesAndKeepsStartValuesWhenEmpty) {
    CVertexArray a;
    CViewRect r;
    // With no vertices the rectangle stays inverted, so a caller must not treat it as a real area.
    // Top starts at the minimum because it collects the largest y, and bottom the smallest.
    a.GetRectXY(r);
    EXPECT_EQ(r.nLeft, INT32_MAX);
    EXPECT_EQ(r.nRight, INT32_MIN);
    EXPECT_EQ(r.nTop, INT32_MIN);
    EXPECT_EQ(r.nBottom, INT32_MAX);
    a.FindOrAddVertex({-1.7f, 2.9f, 0});
    a.FindOrAddVertex({3.9f, -0.5f, 0});
    // Coordinates are cut towards zero, not rounded outwards: -1.7 gives -1 and -0.5 gives 0, so
    // the rectangle can be slightly smaller than the shape.
    a.GetRectXY(r);
    EXPECT_EQ(r.nLeft, -1);
    EXPECT_EQ(r.nRight, 3);
    EXPECT_EQ(r.nTop, 2);
    EXPECT_EQ(r.nBottom, 0);
}

TEST(VertexArray, ArchiveRoundTripAndHostileCounts) {
    testsupport::CTempFolder folder("va");
    std::string strPath = (folder.Path() / "a.bin").string();
    CVertexArray a;
    for (int i = 0; i < 11; ++i) a.FindOrAddVertex({float(i), float(-i), 0.5f});
    {
        // The inner scope closes the file before its size is taken and before it is opened again
        // for reading.
        platform::File f(strPath, platform::File::modeCreate | platform::File::modeWrite);
        EXPECT_EQ(a.Write(f), 1);
    }
    // The format is a four-byte count followed by three floats per vertex; spare capacity is not
    // written.
    EXPECT_EQ(std::filesystem::file_size(strPath), 4u + 12u * 11u);
    CVertexArray b;
    b.FindOrAddVertex({9, 9, 9});
    {
        platform::File f(strPath, platform::File::modeRead);
        EXPECT_EQ(b.Read(f), 1);
    }
    EXPECT_EQ(b.Count(), 11);
    // Reading replaces the old vertex and allocates just what the count asks for, 11 here and not
    // the 15 of the array that was written.
    EXPECT_EQ(b.Capacity(), 11);
    EXPECT_EQ(b[10].y, -10.0f);
    EXPECT_EQ(b[10].z, 0.5f);

    // A count larger than the file holds, and a negative one: refused, nothing changed.
    toolkittest::CProblemDlgFake dlg;
    // The inputs are a count of 12 with data for 11, a count of -1, and a file that ends inside
    // the count. The explicit lengths keep the zero bytes in the strings.
    for (std::string strBytes : {std::string("\x0c\0\0\0", 4) + std::string(12 * 11, '\0'),
                                 std::string("\xff\xff\xff\xff", 4), std::string("\1\0", 2)}) {
        std::string strBad = folder.Write("bad.bin", strBytes).string();
        platform::File f(strBad, platform::File::modeRead);
        EXPECT_EQ(b.Read(f), 0);
        EXPECT_EQ(b.Count(), 11);
        EXPECT_EQ(b[10].y, -10.0f);
    }
    // Each refused read reports one problem, and the good read before the fake was set up is not
    // among them.
    EXPECT_EQ(dlg.Calls().size(), 3u);
}

TEST(Box, CornersAndBoundsFromBounds) {
    CBox box;
    box.SetFromBounds({{-1, -2, -3}, {4, 5, 6}});
    // The corner number works as three bits: bit 0 selects the high x, bit 1 the low z and bit 2
    // the low y. Corner 3 is therefore (4, 5, -3).
    const CVector expect[8] = {{-1, 5, 6}, {4, 5, 6}, {-1, 5, -3}, {4, 5, -3},
                               {-1, -2, 6}, {4, -2, 6}, {-1, -2, -3}, {4, -2, -3}};
    for (int32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(box[k].x, expect[k].x);
        EXPECT_EQ(box[k].y, expect[k].y);
        EXPECT_EQ(box[k].z, expect[k].z);
    }
    CBounds b;
    EXPECT_EQ(box.GetBBox(b), 1);
    EXPECT_EQ(b.min.x, -1);
    EXPECT_EQ(b.min.y, -2);
    EXPECT_EQ(b.min.z, -3);
    EXPECT_EQ(b.max.x, 4);
    EXPECT_EQ(b.max.y, 5);
    EXPECT_EQ(b.max.z, 6);
    CVector c;
    box.Centre(c);
    EXPECT_EQ(c.x, 1.5f);
    EXPECT_EQ(c.y, 1.5f);
    EXPECT_EQ(c.z, 1.5f);
    int32_t w, h, d;
    // The lengths come out as integers, each the high bound minus the low: 4 - -1 = 5, 5 - -2 = 7
    // and 6 - -3 = 9.
    box.EdgeLengths(&w, &h, &d);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(d, 9);

    // The first vector says where the origin lies inside the box, the second is the size. The low
    // side is minus the origin and the high side is size minus origin, so x runs from -1 to 3 - 1
    // = 2.
    box.SetFromOrigin({1, 0, 2}, {3, 4, 5});
    EXPECT_EQ(box[6].x, -1);
    EXPECT_EQ(box[6].z, -2);
    EXPECT_EQ(box[1].x, 2);
    EXPECT_EQ(box[1].y, 4);
    EXPECT_EQ(box[1].z, 3);
    // With a size alone the box is centred on the origin, from -1 to 1, -2 to 2 and -3 to 3.
    box.SetSize(2, 4, 6);
    EXPECT_EQ(box[0].x, -1);
    EXPECT_EQ(box[0].y, 2);
    EXPECT_EQ(box[0].z, 3);

    CBox copy;
    copy.CopyFrom(box);
    EXPECT_EQ(copy[7].x, 1);
    EXPECT_EQ(copy[7].z, -3);
}

// The shared products give every corner bit for bit what TransformXYZ gives it.
TEST(Box, TransformedCornersMatchTransformXYZ) {
    // The fixed seed repeats the same 400 matrices and boxes on each run with a given library, so
    // a failure can be reproduced.
    std::mt19937 rng(1151);
    std::uniform_int_distribution<int32_t> degrees(-180, 180);
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    for (int n = 0; n < 400; ++n) {
        CMatrix m;
        m.SetEulerDegT({coordinate(rng), coordinate(rng), coordinate(rng)}, degrees(rng),
                       degrees(rng), degrees(rng));
        // Half the boxes reach beyond the float range once transformed.
        if (n % 2) m.Scale({1e36f, 1e36f, 1e36f});
        // The two bounds are drawn independently, so lo may exceed hi on an axis; the products
        // must match without relying on their order.
        const CVector lo{coordinate(rng), coordinate(rng), coordinate(rng)};
        const CVector hi{coordinate(rng), coordinate(rng), coordinate(rng)};
        std::array<CVector, 8> corners;
        CBox::TransformCorners(m, lo, hi, corners);
        for (size_t k = 0; k < 8; ++k) {
            const auto& use = CBox::kCorners[k];
            CVector expected;
            // The corner table holds one flag per axis that picks the high or low bound, so the
            // expected value uses the same numbering as the result.
            TransformXYZ(expected, m, use[0] ? hi.x : lo.x, use[1] ? hi.y : lo.y,
                         use[2] ? hi.z : lo.z);
            // Exact comparison still accepts two infinities of the same sign, but NaN would fail.
            // Stopping at the first mismatch avoids up to 9600 repeated failures.
            ASSERT_EQ(corners[k].x, expected.x) << n << " " << k;
            ASSERT_EQ(corners[k].y, expected.y) << n << " " << k;
            ASSERT_EQ(corners[k].z, expected.z) << n << " " << k;
        }
    }
}

// Sums just beyond the float range would round to FLT_MAX; the transform makes them infinite.
TEST(Box, TransformedCornersJustBeyondTheFloatRangeAreInfinite) {
    const float big = std::numeric_limits<float>::max();
    CMatrix m;
    m.SetIdentity();
    // Floats near the maximum are about 2e31 apart, so adding 1e30 or 2e30 is less than half a
    // step and would round back to the maximum.
    m.Translate({big, -big, 0.0f});
    std::array<CVector, 8> corners;
    CBox::TransformCorners(m, {1e30f, -1e30f, 0.0f}, {2e30f, -2e30f, 1.0f}, corners);
    for (const CVector& p : corners) {
        EXPECT_EQ(p.x, std::numeric_limits<float>::infinity());
        EXPECT_EQ(p.y, -std::numeric_limits<float>::infinity());
    }
}

TEST(Box, ScreenRectTestsEveryCornerAgainstAllSides) {
    CBox box;
    // Strictly decreasing x in corner order: the first corner must still set the right side.
    for (int32_t k = 0; k < 8; ++k) box[k] = {float(10 - k) + 0.5f, float(k % 3), 0};
    CViewRect r;
    // Without a matrix the corners are used as they are.
    box.ScreenRect(r, nullptr);
    EXPECT_EQ(r.nRight, 10);
    EXPECT_EQ(r.nLeft, 3);
    EXPECT_EQ(r.nTop, 2);
    EXPECT_EQ(r.nBottom, 0);
    CMatrix m;
    m.SetIdentity();
    // Element 9 is the x translation, so both sides shift by 100. The left side could not become
    // 103 if the old value 3 still took part.
    m.m[9] = 100;
    box.ScreenRect(r, &m);
    EXPECT_EQ(r.nRight, 110);
    EXPECT_EQ(r.nLeft, 103);
}

TEST(Box, DrawFacesSetsTheChunkFacesInFaceOrder) {
    geometrytest::CSceneFake fake;
    std::vector<std::string> seen;
    auto port = std::make_shared<basetest::CScenePortFake>();
    port->m_fnSetFPolyChunkFace = [&](int32_t nChunk, int32_t nFace, int32_t nVertices,
                                      const CVector* p, const CChunkFace& f) {
        std::string s = std::to_string(nChunk) + " " + std::to_string(nFace) + " " +
                        std::to_string(nVertices);
        // Each corner becomes three digits, which is unambiguous only because the box spans 0 to
        // 1.
        for (int k = 0; k < 4; ++k)
            s += " " + std::to_string(int(p[k].x)) + std::to_string(int(p[k].y)) +
                 std::to_string(int(p[k].z));
        s += " " + std::to_string(f.m_nTexture) + " " + std::to_string(f.m_nArg) + " " +
             std::to_string(f.m_nValueA) + " " + std::to_string(f.m_nValueB) + " " +
             (f.m_pExtra ? "x" : "-") + " " + std::to_string(f.m_nBrightness) + " " +
             std::to_string(f.m_nOpacity) + " " + std::to_string(f.m_nArg2) +
             std::to_string(f.m_nArg3);
        seen.push_back(s);
    };
    // The optional lets the port be removed at a chosen point, before the results are compared,
    // while the recorder's captured list is still alive.
    std::optional<CScopedPort<IScenePort>> guard;
    guard.emplace(&InstallScenePort, port);
    CBox box;
    box.SetFromBounds({{0, 0, 0}, {1, 1, 1}});
    const int32_t a[6] = {1, 2, 3, 4, 5, 6}, b[6] = {-1, -2, -3, -4, -5, -6};
    // The expected lines show where the arguments go: 7 is the chunk, 9 the texture, and the two
    // arrays supply one value each per face, so face 2 gets 3 and -3.
    EXPECT_EQ(box.DrawFaces(7, a, b, 9), 1);
    guard.reset();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "7 0 4 011 001 101 111 9 0 1 -1 - 31 100 00",
                        "7 1 4 111 101 100 110 9 0 2 -2 - 31 100 00",
                        "7 2 4 110 100 000 010 9 0 3 -3 - 31 100 00",
                        "7 3 4 010 000 001 011 9 0 4 -4 - 31 100 00",
                        "7 4 4 001 000 100 101 9 0 5 -5 - 31 100 00",
                        "7 5 4 010 011 111 110 9 0 6 -6 - 31 100 00"}));
}

TEST(WireBox, CubeAndBoxShareTheirCorners) {
    // A cube takes only the first size, here 2, and ignores the zeros, so its corners lie at -1
    // and 1.
    CWireBox cube(CWireBox::kCube, 2, 0, 0);
    EXPECT_EQ(cube.Count(), 8);
    EXPECT_EQ(cube.EdgeCount(), 12);
    // Twelve edges leave room for 15, the same growth by 10 and then 5 as for vertices.
    EXPECT_EQ(cube.EdgeCapacity(), 15);
    // Edge a-b first, d-h last; a = (-1, -1, -1).
    EXPECT_EQ(cube[cube.EdgeStart(0)].x, -1);
    EXPECT_EQ(cube[cube.EdgeEnd(0)].x, 1);
    EXPECT_EQ(cube[cube.EdgeEnd(11)].y, 1);
    EXPECT_EQ(cube[cube.EdgeEnd(11)].z, 1);
    for (int32_t i = 0; i < 12; ++i) EXPECT_NE(cube.EdgeStart(i), cube.EdgeEnd(i));

    CWireBox box(CWireBox::kBox, 2, 4, 6);
    EXPECT_EQ(box[box.EdgeStart(0)].y, -2);
    EXPECT_EQ(box[box.EdgeStart(0)].z, -3);
    // A kind that is neither cube nor box yields no vertices and no edges, whatever the sizes.
    CWireBox none(2, 1, 1, 1);
    EXPECT_EQ(none.Count(), 0);
    EXPECT_EQ(none.EdgeCount(), 0);

    CMatrix m;
    m.SetIdentity();
    // Element 10 is the y translation. The anchor moves along with the corners, from 0 to 5, while
    // the first corner goes from -2 to 3.
    m.m[10] = 5;
    box.TransformAll(m);
    EXPECT_EQ(box.Anchor().y, 5);
    EXPECT_EQ(box[box.EdgeStart(0)].y, 3);

    // Copying into the empty wire box must bring over the kind, the edges and the vertices
    // together, because edges refer to vertices by index.
    none.CopyFrom(box);
    EXPECT_EQ(none.Kind(), CWireBox::kBox);
    EXPECT_EQ(none.EdgeCount(), 12);
    EXPECT_EQ(none.EdgeEnd(11), box.EdgeEnd(11));
    EXPECT_EQ(none.Count(), 8);
}

}  // namespace
