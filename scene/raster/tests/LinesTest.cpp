// Lines and outlines: the depth lift over their own faces, the columns a segment covers, the
// near-plane refusal, the reports, culling, and clipping that agrees with the same line drawn
// into a target large enough to need none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "scene/raster/SoftRenderer.h"
#include "scene/raster/tests/RasterTestUtil.h"

namespace {

using rastertest::CTarget;
using rastertest::ScreenQuad;

// A corner at distance w whose projection is the screen point (x, y).
void ScreenPoint(float* p, double x, double y, double w) {
    p[0] = float(x * w / 500.0);
    p[1] = float(y * w / 500.0);
    p[2] = float(-w);
}

constexpr uint16_t kLine565 = 0x07E0;  // 0x00FF00
constexpr uint32_t kLineColour = 0x00FF00;

TEST(RasterLines, AnOutlineShowsOverItsOwnFace) {
    CTarget t(32, 32);
    float q[12];
    ScreenQuad(q, -8, -8, 8, 8, 100);
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    const uint16_t nFace = t.Depth(16, 16);
    ASSERT_GT(nFace, 0);
    t.r.DrawPolygonOutline(4, q, kLineColour);
    // The left edge runs up column -8, inside the face.
    for (int32_t nRow = 9; nRow < 23; ++nRow) {
        EXPECT_EQ(t.Pixel(8, nRow), kLine565) << nRow;
        EXPECT_NEAR(double(t.Depth(8, nRow)), double(nFace) + 31, 1.0) << nRow;
    }
    EXPECT_EQ(t.Pixel(16, 16), 31) << "the inside keeps the face";
    // Drawn again over itself, an equal entry still passes.
    std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    t.r.DrawPolygonOutline(4, q, kLineColour);
    EXPECT_EQ(t.Pixel(8, 12), kLine565);
}

TEST(RasterLines, ATenPixelSegmentCoversTenColumnsFromItsRoundedStart) {
    CTarget t(32, 16);
    for (double x0 : {-5.0, -5.3, -4.7}) {
        SCOPED_TRACE(x0);
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
        std::fill(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2, 0);
        float p[6];
        ScreenPoint(p, x0, 0.5, 100);
        ScreenPoint(p + 3, x0 + 10, 0.5, 100);
        t.r.DrawPolyline(2, p, kLineColour, 1);
        int32_t nStart = int32_t(std::nearbyint(x0));
        for (int32_t x = -16; x < 16; ++x)
            EXPECT_EQ(t.Pixel(16 + x, 8) == kLine565, x >= nStart && x < nStart + 10) << x;
        EXPECT_EQ(t.r.m_report.nMinX, nStart);
        EXPECT_EQ(t.r.m_report.nMaxX, nStart + 9);
        EXPECT_EQ(t.r.m_report.nMinY, 0);
        EXPECT_EQ(t.r.m_report.nMaxY, 0);
        EXPECT_LT(t.r.m_nDepthLow, 0xFFFFFFFFu) << "the depth range grew";
    }
}

TEST(RasterLines, ASegmentWithAnEndNearerThanTheNearPlaneIsDropped) {
    CTarget t(32, 32);
    for (double wNear : {5.0, -50.0}) {  // before the near plane, behind the eye
        float p[6];
        ScreenPoint(p, -10, -10, 100);
        ScreenPoint(p + 3, 10, 10, 100);
        if (wNear < 0) p[5] = float(-wNear);
        else ScreenPoint(p + 3, 10, 10, wNear);
        t.r.DrawPolyline(2, p, kLineColour, 1);
        EXPECT_EQ(std::count(t.Bits(), t.Bits() + t.Bytes(), 0xE0), 0) << wNear;
        EXPECT_GT(t.r.m_report.nMinX, t.r.m_report.nMaxX) << "the report stays inverted";
    }
}

TEST(RasterLines, OutlineReports) {
    CTarget t(32, 32);
    float q[12];
    // Nothing drawn: the outline does nothing.
    ScreenQuad(q, 40, 40, 60, 60, 100);
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    t.r.DrawPolygonOutline(4, q, kLineColour);
    EXPECT_EQ(t.r.m_report.nMinX, kRasterNothingDrawn);
    EXPECT_EQ(std::count(t.Bits(), t.Bits() + t.Bytes(), 0xE0), 0);

    // Inside: the report grows by a pixel.
    // Edges off the pixel grid: columns -8 and 8 (nearest), rows -7 and 6 (floor).
    ScreenQuad(q, -8.3, -6.3, 8.3, 6.3, 100);
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    t.r.DrawPolygonOutline(4, q, kLineColour);
    EXPECT_EQ(t.r.m_report.nMinX, -9);
    EXPECT_EQ(t.r.m_report.nMaxX, 9);
    EXPECT_EQ(t.r.m_report.nMinY, -8);
    EXPECT_EQ(t.r.m_report.nMaxY, 7);
    EXPECT_EQ(t.r.m_nCull, 1) << "switches restored";
    EXPECT_EQ(t.r.m_nClip, 1);

    // Edges on the window's border: clamped to it.
    ScreenQuad(q, -15.7, -15.7, 15.7, 15.7, 100);
    t.r.DrawFlatPolygon(4, q, 0xFF0000, 1, nullptr);
    t.r.DrawPolygonOutline(4, q, kLineColour);
    EXPECT_EQ(t.r.m_report.nMinX, -16);
    EXPECT_EQ(t.r.m_report.nMaxX, 15);
    EXPECT_EQ(t.r.m_report.nMinY, -16);
    EXPECT_EQ(t.r.m_report.nMaxY, 15);

    // A face cut by the near plane whose every edge has an end before it: the face draws, the
    // outline draws nothing and its report stays inverted.
    float tri[9];
    ScreenPoint(tri, -6, -6, 100);
    ScreenPoint(tri + 3, 6, -6, 5);
    ScreenPoint(tri + 6, 0, 6, 5);
    t.r.m_nCull = 0;
    t.r.DrawFlatPolygon(3, tri, 0xFF0000, 1, nullptr);
    ASSERT_NE(t.r.m_report.nMinX, kRasterNothingDrawn);
    std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
    t.r.DrawPolygonOutline(3, tri, kLineColour);
    EXPECT_EQ(std::count(t.Bits(), t.Bits() + t.Bytes(), 0xE0), 0);
    EXPECT_GT(t.r.m_report.nMinX, t.r.m_report.nMaxX);
    EXPECT_GT(t.r.m_report.nMinY, t.r.m_report.nMaxY);
}

TEST(RasterLines, ClosedPolylinesSkipBackFacesWhenCulling) {
    CTarget t(32, 32);
    float q[12];
    ScreenQuad(q, -8.3, -8.3, 8.3, 8.3, 100);
    float back[12];
    for (int i = 0; i < 4; ++i) std::copy(q + 3 * (3 - i), q + 3 * (3 - i) + 3, back + 3 * i);
    t.r.DrawClosedPolyline(4, back, kLineColour, 1);
    EXPECT_EQ(std::count(t.Bits(), t.Bits() + t.Bytes(), 0xE0), 0);
    t.r.DrawPolyline(4, back, kLineColour, 0);  // no back-face test
    EXPECT_GT(std::count(t.Bits(), t.Bits() + t.Bytes(), 0xE0), 0);
    std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
    t.r.m_nCull = 0;
    t.r.DrawClosedPolyline(4, back, kLineColour, 1);
    // The bottom edge on row -9 and the closing edge, from the last corner to the first, on
    // column -8.
    EXPECT_EQ(t.Pixel(16, 7), kLine565);
    EXPECT_EQ(t.Pixel(8, 16), kLine565);
}

// Random segments with ends far outside: in a small target every pixel lies in the window, and
// near each lies a pixel of the same segment drawn into a target that needs no clipping.
TEST(RasterLines, ClippedSegmentsFollowTheUnclippedOnes) {
    std::mt19937 rng(8134);
    std::uniform_real_distribution<double> coord(-60, 60), dist(30, 900);
    CTarget small(33, 24), big(241, 240);
    int nDrawn = 0;
    for (int nCase = 0; nCase < 2000; ++nCase) {
        float p[6];
        ScreenPoint(p, coord(rng), coord(rng), dist(rng));
        ScreenPoint(p + 3, coord(rng), coord(rng), dist(rng));
        for (CTarget* t : {&small, &big}) {
            std::fill(t->Bits(), t->Bits() + t->Bytes(), 0);
            std::fill(t->r.m_pDepth, t->r.m_pDepth + t->Bytes() / 2, 0);
            t->r.DrawPolyline(2, p, kLineColour, 1);
        }
        SCOPED_TRACE(::testing::Message() << "case " << nCase);
        for (int32_t nRow = 0; nRow < 24; ++nRow)
            for (int32_t nCol = 0; nCol < 34; ++nCol) {
                if (small.Pixel(nCol, nRow) != kLine565) continue;
                ++nDrawn;
                ASSERT_LT(nCol, 32) << "outside the window";
                int32_t x = nCol - 16, y = nRow - 12;
                bool bNear = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        bNear |= big.Pixel(x + dx + 120, y + dy + 120) == kLine565;
                ASSERT_TRUE(bNear) << x << "," << y;
            }
    }
    EXPECT_GT(nDrawn, 5000);
}

TEST(RasterLines, WildCornersWithoutClippingStayInTheWindow) {
    CTarget t(31, 17);
    t.r.m_nClip = 0;
    const float kWild[][6] = {{-1e30f, 0, -100, 1e30f, 1, -100},
                              {0, -1e30f, -100, 3, 1e30f, -50},
                              {1, 1, 100, 2, 2, -100},
                              {NAN, 0, -100, 1, 1, -100},
                              {0, 0, -1e-30f, 5, 5, -100},
                              {INFINITY, 0, -100, 1, 1, -100}};
    for (const auto& p : kWild) {
        t.r.DrawPolyline(2, p, kLineColour, 1);
        t.r.DrawClosedPolyline(2, p, kLineColour, 1);
    }
    // The guard column of the odd width stays untouched.
    for (int32_t nRow = 0; nRow < 17; ++nRow) EXPECT_EQ(t.Pixel(30, nRow), 0) << nRow;
}

// Segments inside the window against the rule written out per pixel: major positions from the
// rounded start to the rounded end, the minor position at each pixel centre (rows take its floor,
// columns its nearest integer), depth 31 units nearer, passing on equal entries. Positions within
// a hair of a pixel border, and depth entries within one, may fall either way.
TEST(RasterLines, SegmentsInsideTheWindowFollowThePixelRule) {
    std::mt19937 rng(31);
    CTarget t(48, 40);
    std::uniform_real_distribution<double> ux(-23.5, 23.5), uy(-19.5, 19.5), dist(30, 900);
    std::uniform_int_distribution<int> entry(0, 65535);
    int nChecked = 0;
    for (int nCase = 0; nCase < 3000; ++nCase) {
        double x0 = ux(rng), y0 = uy(rng), x1 = ux(rng), y1 = uy(rng);
        double w0 = dist(rng), w1 = dist(rng);
        float p[6];
        ScreenPoint(p, x0, y0, w0);
        ScreenPoint(p + 3, x1, y1, w1);
        std::fill(t.Bits(), t.Bits() + t.Bytes(), 0);
        for (int64_t i = 0; i < t.r.m_nDepthCapacity; ++i)
            t.r.m_pDepth[i] = nCase % 2 ? uint16_t(entry(rng)) : 0;
        std::vector<uint16_t> depth0(t.r.m_pDepth, t.r.m_pDepth + t.Bytes() / 2);
        t.r.DrawPolyline(2, p, kLineColour, 0);

        // The reference, from the corners as the renderer sees them.
        RasterVertex a, b;
        t.r.TransformProjectVertex(a, p);
        t.r.TransformProjectVertex(b, p + 3);
        double sx0 = a.a[0] / a.a[3], sy0 = a.a[1] / a.a[3], sx1 = b.a[0] / b.a[3],
               sy1 = b.a[1] / b.a[3];
        double d0 = PolygonDepth(a.a[2] / a.a[3]), d1 = PolygonDepth(b.a[2] / b.a[3]);
        bool bX = std::fabs(sx1 - sx0) > std::fabs(sy1 - sy0);
        double p0 = bX ? sx0 : sy0, p1 = bX ? sx1 : sy1, q0 = bX ? sy0 : sx0, q1 = bX ? sy1 : sx1;
        if (p1 < p0) std::swap(p0, p1), std::swap(q0, q1), std::swap(d0, d1);
        double f = (bX ? 0.999 : 1.0) / (p1 - p0);
        double first = std::nearbyint(p0), end = std::nearbyint(p1);
        std::vector<int> expected(t.Bytes() / 2, 0);  // 1 drawn, 2 either
        for (double m = first; m < end; ++m) {
            double q = q0 + (m + 0.5 - p0) * (q1 - q0) * f;
            double dq = bX ? q : q + 0.5;
            double z = (d0 + (m + 0.5 - p0) * (d1 - d0) * f) / 65536.0 + 31.0;
            bool bEdge = std::fabs(dq - std::round(dq)) < 1e-6;
            for (double mm : {std::floor(dq), bEdge ? std::floor(dq) - 1 : std::floor(dq)}) {
                int32_t col = int32_t(bX ? m : mm) + 24, row = int32_t(bX ? mm : m) + 20;
                if (col < 0 || col >= 48 || row < 0 || row >= 40) continue;
                size_t i = size_t(row) * 48 + size_t(col);
                bool bPass = std::floor(z) >= depth0[i];
                bool bUnsure = bEdge || std::fabs(std::floor(z) - depth0[i]) <= 1;
                if (bPass || bUnsure) expected[i] = bUnsure ? 2 : std::max(expected[i], 1);
            }
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            bool bGot = t.Pixel(int32_t(i % 48), int32_t(i / 48)) == kLine565;
            if (expected[i] == 2) continue;
            ASSERT_EQ(bGot, expected[i] == 1) << "case " << nCase << " pixel " << i % 48 << ","
                                              << i / 48;
            ++nChecked;
        }
    }
    EXPECT_GT(nChecked, 3000 * 1900);
}

}  // namespace
