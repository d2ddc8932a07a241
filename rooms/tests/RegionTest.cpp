/*
 * Builds a region from indices into a room's vertex list and checks what is derived from them.
 * Prepare turns the corners into bounds, a centroid and an outline of truncated integer
 * coordinates, and the point, segment and polygon tests are asked after it has run. A separate bit
 * set of 256 region numbers is checked word by word. The archive tests write both parts as one
 * record and read it back against the same room vertices, and the damaged records must leave an
 * already prepared region usable.
 */
#include "rooms/Region.h"

#include <gtest/gtest.h>

#include <cmath>

#include "geometry/testing/ArchiveFile.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

using geometrytest::LE;

// The square (0, 0)-(100, 100) over vertices 0..3, and a far point 4.
const std::vector<CVector> kRoom = {
    {0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {500, 0, 500}};

// Returns a new prepared region on each call, so a test may change its copy freely. The EXPECT
// inside also reports a failing Prepare in whichever test called it.
CRegion Square() {
    CRegion r;
    r.m_pnVertex = {0, 1, 2, 3};
    EXPECT_EQ(r.Prepare(kRoom), 1);
    return r;
}

TEST(Region, PreparesBoundsAndCentroid) {
    CRegion r = Square();
    EXPECT_EQ(r.m_fMinX, 0.0f);
    EXPECT_EQ(r.m_fMaxZ, 100.0f);
    EXPECT_FLOAT_EQ(r.m_fCenterX, 50.0f);
    EXPECT_FLOAT_EQ(r.m_fCenterZ, 50.0f);
    ASSERT_EQ(r.m_pOutline2D.size(), 4u);

    // No area: the centroid stays.
    CRegion flat = Square();
    // Two corners enclose no area, so there is nothing to divide by. The 50 checked below is left
    // from the Prepare call inside Square.
    flat.m_pnVertex = {0, 1};
    flat.Prepare(kRoom);
    EXPECT_FLOAT_EQ(flat.m_fCenterX, 50.0f);

    CRegion bad = Square();
    // kRoom has vertices 0 to 4, so index 9 is out of range. Prepare answers 0 and also drops the
    // four outline points that Square had made, so no outline remains that disagrees with
    // m_pnVertex.
    bad.m_pnVertex = {0, 1, 9};
    EXPECT_EQ(bad.Prepare(kRoom), 0);
    EXPECT_TRUE(bad.m_pOutline2D.empty());
}

TEST(Region, CoordinatesBeyondTheIntegerRange) {
    // A damaged file's vertex: truncation gives the processor's answer, never undefined values.
    std::vector<CVector> room = {{0, 0, 0}, {3e9f, 0, 0}, {0, 0, -3e9f}};
    CRegion r;
    r.m_pnVertex = {0, 1, 2};
    EXPECT_EQ(r.Prepare(room), 1);
    ASSERT_EQ(r.m_pOutline2D.size(), 3u);
    // 3e9 is above the largest int32_t, 2147483647. Too large and too small values both end at
    // INT32_MIN, so the sign of the float is lost.
    EXPECT_EQ(r.m_pOutline2D[1].x, INT32_MIN);
    EXPECT_EQ(r.m_pOutline2D[2].z, INT32_MIN);
    // The answer on such an outline is arbitrary; the sanitizers watch the arithmetic.
    r.TouchesSegment({1, 0, 1}, {5e9f, 0, 5e9f});
    r.TestPoint({5e9f, 0, -5e9f});
}

TEST(Region, LongOutlineCentroid) {
    // More than 64 corners: a circle of 100 corners around (10, 20).
    std::vector<CVector> room;
    CRegion r;
    // The corners are 3.6 degrees apart, so by symmetry the centroid must be the centre of the
    // circle, whatever the radius.
    for (int i = 0; i < 100; ++i) {
        double a = 2 * 3.14159265358979 * i / 100;
        room.push_back({float(10 + 50 * std::cos(a)), 0, float(20 + 50 * std::sin(a))});
        r.m_pnVertex.push_back(i);
    }
    r.Prepare(room);
    EXPECT_NEAR(r.m_fCenterX, 10.0f, 0.01);
    EXPECT_NEAR(r.m_fCenterZ, 20.0f, 0.01);
}

TEST(Region, PointTests) {
    struct Case {
        CVector p;
        int32_t nIn, bEdge;
    } cases[] = {{{50, 7, 50}, 1, 0}, {{100, 7, 50}, 1, 1}, {{150, 7, 50}, 0, 0}};
    // The points have y 7 while the square lies at y 0, so the cases also show that height plays
    // no part.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p.x);
        CRegion r = Square();
        // 5 is neither answer of the flag, so it shows whether TestPoint writes it. It does so
        // even for the outside point, where the flag becomes 0.
        r.m_bOnEdge = 5;
        EXPECT_EQ(r.TestPoint(c.p), c.nIn);
        EXPECT_EQ(r.m_bOnEdge, c.bEdge);
    }
    CRegion r = Square();
    r.m_bOnEdge = 5;
    // Unlike TestPoint, ContainsXZ leaves m_bOnEdge alone for a point outside, so the 5 survives.
    // A caller can't read the flag as fresh after an answer of 0.
    EXPECT_EQ(r.ContainsXZ(150, 50), 0);
    EXPECT_EQ(r.m_bOnEdge, 5);
    EXPECT_EQ(r.ContainsXZ(0, 50), 1);
    EXPECT_EQ(r.m_bOnEdge, 1);
}

TEST(Region, SeesSet) {
    CRegion r;
    // 255 is 7 * 32 + 31, the top bit of the last word.
    r.SetSees(255);
    EXPECT_EQ(r.m_auSees[7], 0x80000000u);
    EXPECT_EQ(r.SeesRegion(255), 1);
    r.SetSees(0);
    EXPECT_EQ(r.m_auSees[0], 1u);
    r.ClearSees(255);
    EXPECT_EQ(r.m_auSees[7], 0u);
    // Outside the set: nothing written, answer 0.
    r.SetSees(256);
    // In C++ -1 / 32 is 0, so an unchecked -1 would reach word 0 rather than miss the array. That
    // is why word 0 is compared with its earlier value 1 below.
    r.SetSees(-1);
    r.ClearSees(-32);
    EXPECT_EQ(r.SeesRegion(256), 0);
    EXPECT_EQ(r.SeesRegion(-1), 0);
    EXPECT_EQ(r.m_auSees[0], 1u);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(r.m_auSees[i], 0u);
}

TEST(Region, TouchesSegment) {
    struct Case {
        const char* name;
        CVector a, b;
        int32_t nTouch;
    } cases[] = {
        {"inside", {10, 0, 10}, {20, 0, 20}, 1},
        {"inside outward", {50, 0, 50}, {150, 0, 50}, 1},
        {"edge outward", {100, 0, 50}, {150, 0, 50}, 0},
        {"outward from edge reversed", {150, 0, 50}, {100, 0, 50}, 0},
        {"edge through a corner", {50, 0, 100}, {150, 0, 100}, 1},
        {"crossing", {-50, 0, 50}, {150, 0, 50}, 1},
        {"apart", {200, 0, 0}, {300, 0, 100}, 0},
        // Both ends outside the float bounds; truncated, the inner end lies on an edge. On the
        // closing edge (x = 0, last corner back to the first) that is not tried.
        {"ends on an edge", {150, 0, 50}, {100.5f, 0, 50}, 1},
        {"ends on the closing edge", {-50, 0, 50}, {-0.5f, 0, 50}, 0},
    };
    // Meeting an edge and leaving outward isn't a touch, in either direction of the segment, but
    // running along an edge past a corner is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRegion r = Square();
        EXPECT_EQ(r.TouchesSegment(c.a, c.b), c.nTouch);
    }
}

TEST(Region, OverlapsPolygon) {
    CRegion r = Square();
    std::vector<CVector> room = kRoom;
    // Adds vertices 5 to 10 as a zigzag from (50, 40) to (100, 60), with the last one on the
    // square's right edge.
    for (int i = 0; i < 6; ++i) room.push_back({float(50 + 10 * i), 0, float(i % 2 ? 60 : 40)});
    const int32_t inside[] = {5, 6, 7, 8, 9, 10};  // six corners, longer than the old buffer
    EXPECT_EQ(r.OverlapsPolygon(inside, room), 1);
    const int32_t far[] = {4, 4, 4};
    EXPECT_EQ(r.OverlapsPolygon(far, room), 0);
    // Vertex 0 is a corner of the square, yet one index outside the room makes the whole answer 0.
    const int32_t bad[] = {0, 99};
    EXPECT_EQ(r.OverlapsPolygon(bad, room), 0);
}

TEST(Region, ArchiveRoundTrip) {
    CRegion r = Square();
    r.SetSees(3);
    r.SetSees(255);
    geometrytest::CArchiveFile file;
    std::string bytes = file.Written([&](platform::File& f) { EXPECT_EQ(r.Write(f), 1); });
    // The record is the corner count, the corners, then eight words of the sees set, 52 bytes
    // here. The 8 is no count but bit 3 of word 0, from SetSees(3).
    std::string expect = LE(int32_t(4)) + LE(int32_t(0)) + LE(int32_t(1)) + LE(int32_t(2)) +
                         LE(int32_t(3)) + LE(uint32_t(8));
    for (int i = 0; i < 6; ++i) expect += LE(uint32_t(0));
    expect += LE(uint32_t(0x80000000u));
    EXPECT_EQ(bytes, expect);

    CRegion back;
    // Read gets the room's vertices because the record has only indices. The outline and centroid
    // are derived again, so TestPoint works without a further Prepare.
    EXPECT_EQ(file.Read(bytes, [&](platform::File& f) { return back.Read(f, kRoom); }), 1);
    EXPECT_EQ(back.VertexCount(), 4);
    EXPECT_EQ(back.m_pnVertex, r.m_pnVertex);
    EXPECT_EQ(back.SeesRegion(255), 1);
    EXPECT_EQ(back.TestPoint({50, 0, 50}), 1);
    EXPECT_FLOAT_EQ(back.m_fCenterX, 50.0f);

    // A region without corners is valid: 4 bytes of count and 32 of the sees set, and Read still
    // answers 1.
    std::string empty = LE(int32_t(0)) + std::string(32, '\0');
    CRegion none;
    EXPECT_EQ(file.Read(empty, [&](platform::File& f) { return none.Read(f, kRoom); }), 1);
    EXPECT_TRUE(none.m_pnVertex.empty());
    EXPECT_TRUE(none.m_pOutline2D.empty());
}

TEST(Region, DamagedRecordsFailAndKeepTheRegion) {
    std::string sees(32, '\0');
    struct Case {
        std::string bytes;
        int nCause;
    } cases[] = {
        {LE(int32_t(1000)) + LE(int32_t(0)) + sees, 14},
        {LE(int32_t(-1)) + sees, 6},
        {LE(int32_t(2)) + LE(int32_t(0)) + LE(int32_t(5)) + sees, 6},
        {LE(int32_t(1)) + LE(int32_t(0)) + sees.substr(0, 10), 14},
    };
    // Records that end too early report cause 14, and a negative count or a corner index outside
    // kRoom reports cause 6. Index 5 is the first one past the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        toolkittest::CProblemDlgFake dialogs;
        // Starts from a prepared region so that the checks below can tell whether a failed Read
        // left the corners and the outline in place.
        CRegion r = Square();
        geometrytest::CArchiveFile file;
        EXPECT_EQ(file.Read(c.bytes, [&](platform::File& f) { return r.Read(f, kRoom); }), 0);
        EXPECT_EQ(dialogs.Calls(), std::vector<std::string>{"FileProblemDlg " +
                                                            std::to_string(c.nCause) + " " +
                                                            file.Path()});
        EXPECT_EQ(r.m_pnVertex, (std::vector<int32_t>{0, 1, 2, 3}));
        EXPECT_EQ(r.TestPoint({50, 0, 50}), 1);
    }
}

TEST(Region, Free) {
    CRegion r = Square();
    r.Free();
    EXPECT_TRUE(r.m_pnVertex.empty());
    EXPECT_TRUE(r.m_pOutline2D.empty());
}

}  // namespace
