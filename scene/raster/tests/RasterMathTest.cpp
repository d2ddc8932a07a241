// The rasteriser's matrices, point transforms, visibility tests and homogeneous clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

#include "scene/raster/SoftRenderer.h"
#include "scene/raster/tests/RasterTestUtil.h"

namespace {

using rastertest::CTarget;

TEST(RasterMath, DefaultFrustumProjectsToCentredPixels) {
    CSoftRenderer r;
    const auto& f = g_adDefaultFrustum;
    r.SetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_FLOAT_EQ(r.m_afProj[0][0], 500.0f);
    EXPECT_FLOAT_EQ(r.m_afProj[1][1], 500.0f);
    EXPECT_EQ(r.m_afProj[2][3], -1.0f);
    EXPECT_EQ(r.m_afProj[3][3], 1.0f) << "entries the frustum does not set stay";
    EXPECT_EQ(r.m_afProj[0][1], 0.0f);

    struct Case {
        float x, y, z;
        double sx, sy, sz;  // x'/w', y'/w', z'/w'
    };
    // A scale of 500 makes one unit at distance 500 one pixel, so (-2, 3) at 1000 lands on -1 and
    // 1.5. Depth runs from -1 at distance 10 to 1 at 25000; NAN marks a depth the case leaves
    // unchecked.
    for (auto c : std::initializer_list<Case>{{1, 0, -500, 1, 0, NAN},
                                              {0, 0, -10, 0, 0, -1},
                                              {0, 0, -25000, 0, 0, 1},
                                              {-2, 3, -1000, -1, 1.5, NAN}}) {
        SCOPED_TRACE(c.z);
        float x, y, z, w;
        r.ProjectPoint(c.x, c.y, c.z, 1.0f, x, y, z, w);
        // w has to be exactly the distance; the 1 that stays in m_afProj[3][3] must not be added
        // to it.
        EXPECT_EQ(w, -c.z);
        EXPECT_NEAR(x / w, c.sx, 1e-6);
        EXPECT_NEAR(y / w, c.sy, 1e-6);
        if (!std::isnan(c.sz)) {
            EXPECT_NEAR(z / w, c.sz, 1e-5);
        }
    }
}

TEST(RasterMath, ViewMatrixIsStoredTransposedWithTheTranslationLast) {
    CSoftRenderer r;
    const float camera[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    r.SetViewMatrix(camera);
    float x, y, z, w;
    // The input holds the rotation by rows with the translation after it: x is 1 + 10, y is 4 + 11
    // and z is 7 + 12. An input w of 0 drops the translation, which leaves 3, 6 and 9 below.
    r.TransformPoint(1, 0, 0, 1, x, y, z, w);
    EXPECT_EQ(x, 11.0f);
    EXPECT_EQ(y, 15.0f);
    EXPECT_EQ(z, 19.0f);
    EXPECT_EQ(w, 1.0f);
    r.TransformPoint(0, 0, 1, 0, x, y, z, w);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 6.0f);
    EXPECT_EQ(z, 9.0f);
    EXPECT_EQ(w, 0.0f) << "w passes through";

    RasterVertex v{};
    const float corner[3] = {0, 1, 0};
    r.TransformProjectVertex(v, corner);
    EXPECT_EQ(v.a[kSlotW], -(8.0 + 12.0)) << "w is the negated view z";
    EXPECT_EQ(v.a[kSlotWorldY], 1.0);
}

// Seen from the origin along negative z, the first triangle turns counter-clockwise, and swapping
// its last two corners reverses it. The third lies in a plane through the eye and shows no turn,
// so the tie has to fall to one side.
TEST(RasterMath, BackFacingFollowsTheTurnSeenFromTheEye) {
    CSoftRenderer r;
    const float ccw[9] = {0, 0, -1, 1, 0, -1, 0, 1, -1};
    const float cw[9] = {0, 0, -1, 0, 1, -1, 1, 0, -1};
    const float throughEye[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(r.IsBackFacing(ccw), 0);
    EXPECT_EQ(r.IsBackFacing(cw), 1);
    EXPECT_EQ(r.IsBackFacing(throughEye), 0) << "a face through the eye is front-facing";
}

TEST(RasterMath, ClassifiesPointsAndBoxesAgainstTheView) {
    CTarget t(64, 48);  // window x -32..32, y -24..24; 500 pixels per unit at distance 500
    struct Case {
        const char* name;
        float pts[12];
        int expect;
    };
    // The result is 0 for invisible, 1 for partly and 2 for wholly inside. At distance 500 a unit
    // is a pixel, so x = -100 is past the left border at -32 while the other corners are not,
    // hence 1.
    for (const Case& c : std::initializer_list<Case>{
             {"all beyond far", {0, 0, -30000, 1, 0, -30000, 1, 1, -30000, 0, 1, -30000}, 0},
             {"one beyond left", {-100, 0, -500, 0, 0, -500, 0, 0.01f, -500, 0, 0, -600}, 1},
             {"all inside", {0, 0, -500, 0.01f, 0, -500, 0, 0.01f, -500, 0, 0, -600}, 2},
             {"all behind the eye", {0, 0, 5, 1, 0, 5, 1, 1, 5, 0, 1, 5}, 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.r.ClassifyPoints(4, c.pts), c.expect);
    }

    const float inside[6] = {-0.01f, -0.01f, -600, 0.01f, 0.01f, -500};
    int32_t nDepth = 12345;
    ASSERT_EQ(t.r.ClassifyBox(inside, nDepth), 2);
    // The first corner's clip z at view z -600: z P22 + P32, truncated.
    const double p22 = -25010.0 / 24990.0, p32 = -500000.0 / 24990.0;
    // That is 600.48 - 20.01, truncated to 580. It is the value before division by w, so it is not
    // on the scale of the depth entries.
    EXPECT_EQ(nDepth, int32_t(std::trunc(-600 * p22 + p32)));
    const float beyond[6] = {-1, -1, -40000, 1, 1, -30000};
    nDepth = 12345;
    EXPECT_EQ(t.r.ClassifyBox(beyond, nDepth), 0);
    EXPECT_EQ(nDepth, 12345) << "no depth for an invisible box";
}

TEST(RasterMath, ProjectedBoxAreaIsClampedToTheWindow) {
    CTarget t(64, 48);
    struct Case {
        const char* name;
        float box[6];
        int expect;
        int32_t area;
    };
    // At distance 500 the area can be read off the box: the second one is cut at -32, which leaves
    // 32 + 20 = 52 columns by 20 rows, 1040. One corner behind the eye is enough to give 0 and no
    // area.
    for (const Case& c : std::initializer_list<Case>{
             {"inside", {-20, -10, -500, 20, 10, -500}, 2, 40 * 20},
             {"partly left", {-80, -10, -500, 20, 10, -500}, 1, 52 * 20},
             {"a corner behind the eye", {-20, -10, -500, 20, 10, 10}, 0, 0},
             {"wholly right", {100, -10, -500, 200, 10, -500}, 0, 0},
             {"beyond far", {-10, -10, -40000, 10, 10, -30000}, 0, 0}}) {
        SCOPED_TRACE(c.name);
        int32_t nArea = -1;
        EXPECT_EQ(t.r.ProjectBoxArea(c.box, nArea), c.expect);
        EXPECT_NEAR(nArea, c.area, 1);
    }
}

// ---- clipping ----

RasterVertex Clip(double x, double y, double z, double w) {
    // The values go straight into clip space, where a point of the 64 by 48 target is inside if
    // |x| <= 32 w, |y| <= 24 w and |z| <= w. Unset slots are zero.
    RasterVertex v{};
    v.a[kSlotX] = x;
    v.a[kSlotY] = y;
    v.a[kSlotZ] = z;
    v.a[kSlotW] = w;
    return v;
}

void SetPolygon(CSoftRenderer& r, std::initializer_list<RasterVertex> vs) {
    r.m_poly.nCount = int32_t(vs.size());
    // Four bits for the four slots that Clip fills, which clipping has to carry along to new
    // corners.
    r.m_poly.nMask = 0xF;
    int i = 0;
    for (const RasterVertex& v : vs) r.m_poly.v[i++] = v;
}

TEST(RasterClip, CutsAtTheNearPlaneInterpolatingEveryCarriedSlot) {
    CTarget t(64, 48);
    // The near plane is z = -w. The first corner has z + w = -1 and the second 1, so the cut lies
    // halfway, at x = 0.5 and z = -1. The corners keep their order, and the return value 1 tells
    // that the polygon was cut.
    SetPolygon(t.r, {Clip(0, 0, -2, 1), Clip(1, 0, 0, 1), Clip(1, 1, 0, 1), Clip(0, 1, -2, 1)});
    ASSERT_EQ(t.r.ClipPolygon(), 1);
    ASSERT_EQ(t.r.m_poly.nCount, 4);
    const double expect[4][4] = {{0.5, 0, -1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0.5, 1, -1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_DOUBLE_EQ(t.r.m_poly.v[i].a[k], expect[i][k]) << i;
}

TEST(RasterClip, RejectsByOutcodesAndKeepsWhatLiesInside) {
    CTarget t(64, 48);
    // z + w is below zero at each corner, also at the last with its negative w (-5 - 1 = -6), so
    // one shared plane is enough to reject the polygon.
    SetPolygon(t.r, {Clip(0, 0, -3, 1), Clip(1, 0, -3, 1), Clip(1, 1, -8, 2), Clip(0, 1, -5, -1)});
    EXPECT_EQ(t.r.ClipPolygon(), 0) << "wholly on the eye's side of the near plane";
    SetPolygon(t.r, {Clip(0, 0, 0, 1), Clip(1, 0, 0, 1), Clip(1, 1, 0, 1)});
    EXPECT_EQ(t.r.ClipPolygon(), 2);
    EXPECT_EQ(t.r.m_poly.nCount, 3);
    // Strict tests: a corner on the window's edge is inside.
    SetPolygon(t.r, {Clip(-32, 0, 0, 1), Clip(32, 0, 0, 1), Clip(0, 24, 0, 1)});
    EXPECT_EQ(t.r.ClipPolygon(), 2);
}

TEST(RasterClip, AllSixPlanesStayWithinTenCornersInsideTheVolume) {
    CTarget t(64, 48);
    // The diamond reaches past both sides in x, y and z. A convex polygon gains at most one corner
    // at each plane, so four corners and six planes give at most ten.
    SetPolygon(t.r, {Clip(-100, 0, -5, 1), Clip(0, -100, 0, 1), Clip(100, 0, 5, 1),
                     Clip(0, 100, 0, 1)});
    ASSERT_EQ(t.r.ClipPolygon(), 1);
    EXPECT_LE(t.r.m_poly.nCount, kRasterMaxVertices);
    EXPECT_GE(t.r.m_poly.nCount, 3);
    for (int i = 0; i < t.r.m_poly.nCount; ++i) {
        const double* a = t.r.m_poly.v[i].a;
        EXPECT_LE(std::fabs(a[kSlotX]), 32 * a[kSlotW] + 1e-9);
        EXPECT_LE(std::fabs(a[kSlotY]), 24 * a[kSlotW] + 1e-9);
        EXPECT_LE(std::fabs(a[kSlotZ]), a[kSlotW] + 1e-9);
    }
    // A crossed quad gains two corners per plane; it is dropped, never overrun.
    SetPolygon(t.r, {Clip(-100, -100, -5, 1), Clip(100, 100, 5, 1), Clip(100, -100, -5, 1),
                     Clip(-100, 100, 5, 1)});
    int n = t.r.ClipPolygon();
    EXPECT_TRUE(n == 0 || t.r.m_poly.nCount <= kRasterMaxVertices);
}

TEST(RasterDepth, PolygonAndSpriteDepths) {
    // The value is fixed-point with 16 fraction bits: 4294836224 is 65534 * 65536 and 4294901760
    // is 65535 * 65536. Depths from 0 to 1 run from 65534 down to 0, and negative ones get 65535.
    // -0.0 compares equal to 0.0, so a plain less-than-zero test would put it with the wrong
    // group.
    EXPECT_EQ(PolygonDepth(0.0), 4294836224.0);
    EXPECT_EQ(PolygonDepth(1.0), 0.0);
    EXPECT_EQ(PolygonDepth(-0.5), 4294901760.0);
    EXPECT_EQ(PolygonDepth(-0.0), 4294901760.0) << "the sign bit decides";
    // Sprites get the entry itself, without fraction bits: 0.5 gives 32767. Beyond 1 the product
    // would turn negative, so 2.0 is held at 0.
    EXPECT_EQ(SpriteDepth(0.0), 65534);
    EXPECT_EQ(SpriteDepth(0.5), 32767);
    EXPECT_EQ(SpriteDepth(-0.25), 65535);
    EXPECT_EQ(SpriteDepth(1.0), 0);
    EXPECT_EQ(SpriteDepth(2.0), 0) << "beyond the far plane stays the farthest";
    EXPECT_EQ(SpriteDepth(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
