/*
 * Checks the vector helpers against values worked out by hand: lengths, normals, bounds,
 * distances, grid snapping, text, angle interpolation and polar coordinates. Most tests build
 * small vectors, call a helper that writes into an output or changes its argument in place, and
 * compare the result through one shared checker. Two pieces of state outlive a call: the random
 * fraction seed, which the jitter test reads before it predicts the draws, and the rotating text
 * buffers, which limit how long a returned text stays readable. Degenerate input such as zero
 * vectors, equal points and collinear triangles is tested beside the ordinary cases.
 */
#include "geometry/VectorOps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <thread>
#include <type_traits>

#include "base/math/Numeric.h"
#include "geometry/AngleTables.h"

namespace {

using std::numbers::pi;

// A tolerance of 0 selects the comparison within 4 units in the last place, not bitwise equality.
// That margin is relative, so where 0 is expected it leaves practically no room; results with
// rounding noise around 0 need an explicit tolerance.
void ExpectVector(const CVector& v, float x, float y, float z, float tolerance = 0) {
    if (tolerance == 0) {
        EXPECT_FLOAT_EQ(v.x, x);
        EXPECT_FLOAT_EQ(v.y, y);
        EXPECT_FLOAT_EQ(v.z, z);
        return;
    }
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

TEST(VectorOps, CVectorIsThreePackedFloats) {
    static_assert(sizeof(CVector) == 12);
    static_assert(std::is_trivially_copyable_v<CVector>);
    static_assert(std::is_standard_layout_v<CVector>);
    CVector v{1, 2, 3};
    float raw[3];
    // Copying the bytes out shows the member order as well as the size: x comes first and z last.
    std::memcpy(raw, &v, sizeof raw);
    EXPECT_EQ(raw[0], 1.0f);
    EXPECT_EQ(raw[2], 3.0f);
}

TEST(VectorOps, LengthsAndNormalisation) {
    CVector v{3, 4, 12};
    EXPECT_EQ(v.Length(), 13.0f);
    EXPECT_EQ(LengthSqF(v), 169.0f);
    // The float form rounds where the extended one keeps every bit.
    CVector big{16777215.0f, 1.0f, 0.0f};
    // The exact sum is 2^48 - 2^25 + 2. Floats of this size are 2^24 apart, so the final 2 is lost
    // on conversion, while the wider result still holds it.
    EXPECT_EQ(LengthSqF(big), float(big.LengthSq()));
    EXPECT_NE(double(LengthSqF(big)), double(big.LengthSq()));

    CVector zero;
    // A zero vector has no direction, so both calls must leave it at zero and not divide by its
    // length.
    zero.Normalize();
    ExpectVector(zero, 0, 0, 0);
    ScaleToLength(zero, 5);
    ExpectVector(zero, 0, 0, 0);
    CVector w{0, 3, 4};
    w.Normalize();
    ExpectVector(w, 0, 0.6f, 0.8f, 1e-6f);
    // A negative length reverses the vector: (0, 0.6, 0.8) times -10 is (0, -6, -8).
    ScaleToLength(w, -10);
    ExpectVector(w, 0, -6, -8, 1e-5f);

    CVector a{5, 1, 1}, b{1, 1, 4}, out;
    // The direction runs from the second point to the first: a - b = (4, 0, -3), divided by its
    // length 5.
    UnitDirection(a, b, out);
    ExpectVector(out, 0.8f, 0, -0.6f, 1e-6f);
    UnitDirection(a, a, out);
    ExpectVector(out, 0, 0, 0);
}

TEST(VectorOps, NormalsOfTriangles) {
    CVector a{0, 0, 0}, b{2, 0, 0}, c{0, 0, 2}, out;
    // The normal is (b - a) x (c - a) without scaling, so its length 4 is twice the triangle's
    // area. Swapping b and c would flip the sign.
    PlaneNormal(a, b, c, out);
    ExpectVector(out, 0, -4, 0);
    TriangleNormal(a, b, c, out);
    ExpectVector(out, 0, -1, 0, 1e-6f);
    // Collinear points have no normal: the zero vector.
    CVector p{1, 1, 1}, q{2, 2, 2}, r{4, 4, 4};
    TriangleNormal(p, q, r, out);
    ExpectVector(out, 0, 0, 0);
    // The output may be an input.
    TriangleNormal(a, b, c, c);
    ExpectVector(c, 0, -1, 0, 1e-6f);
}

TEST(VectorOps, ComponentOperations) {
    CVector a{1, 2, 3}, b{4, -5, 6}, c{1, 1, 1}, out;
    VecMulComponents(a, b, out);
    ExpectVector(out, 4, -10, 18);
    // Both vectors are taken relative to c: (0, 1, 2) . (3, -6, 5) = 4.
    EXPECT_FLOAT_EQ(VecDotAbout(a, b, c), 0 * 3 + 1 * -6 + 2 * 5);
    // (a x b) . c with a x b = (27, 6, -13).
    EXPECT_FLOAT_EQ(VecCrossDot(a, b, c), 20);
    // The factors follow the output: 2a - b = (2 - 4, 4 + 5, 6 - 6).
    VecCombine(a, b, out, 2.0, -1.0);
    ExpectVector(out, -2, 9, 0);
    EXPECT_FLOAT_EQ(VecDistance(CVector{1, 1, 1}, CVector{4, 5, 1}), 5);
    VecNegate(a);
    ExpectVector(a, -1, -2, -3);
    // Both inputs and the output are the same vector, so each component is squared in place: (-1,
    // -2, -3) becomes (1, 4, 9).
    VecMulComponents(a, a, a);
    ExpectVector(a, 1, 4, 9);
}

TEST(VectorOps, ExtendMovesAlongTheDirection) {
    CVector from{1, 1, 1}, point{4, 5, 1};
    // The point moves on by the given distance, not to it: the direction is (3, 4, 0) / 5, so 5
    // more units add (3, 4, 0). The -10 below then brings it back onto the start.
    ExtendPoint(from, point, 5);
    ExpectVector(point, 7, 9, 1, 1e-5f);
    ExtendPoint(from, point, -10);
    ExpectVector(point, 1, 1, 1, 1e-5f);
    // Equal points stay where they are.
    CVector same = from;
    ExtendPoint(from, same, 3);
    ExpectVector(same, 1, 1, 1);

    CVector base{0, 7, 0}, target{3, 1, 4};
    // Only x and z take part. The offset (3, 4) has length 5, so -2.5 halves it to (1.5, 2), and
    // the target keeps its own y of 1 whatever the base's height.
    ExtendXZ(base, target, -2.5f);
    ExpectVector(target, 1.5f, 1, 2, 1e-5f);
    EXPECT_NEAR(InvLengthXZ(CVector{3, 9, 4}), 0.2f, 1e-7);
}

TEST(VectorOps, BoundsStartEmpty) {
    CVector lo, hi;
    // Empty bounds are inverted, with the largest float as minimum and its negative as maximum, so
    // the first point included replaces both without a special case.
    SetEmptyBounds(lo, hi);
    EXPECT_EQ(lo.x, 3.4028235e38f);
    EXPECT_EQ(hi.z, -3.4028235e38f);
    CVector p{1, -2, 3};
    BoundsIncludeMin(lo, p);
    BoundsIncludeMax(hi, p);
    ExpectVector(lo, 1, -2, 3);
    ExpectVector(hi, 1, -2, 3);
    CVector q{-4, 5, 3};
    // The second point only lowers x in the minimum and raises y in the maximum; the equal z
    // changes neither.
    BoundsIncludeMin(lo, q);
    BoundsIncludeMax(hi, q);
    ExpectVector(lo, -4, -2, 3);
    ExpectVector(hi, 1, 5, 3);
}

// The helpers that base keeps, against the rules of the geometry.
TEST(VectorOps, BaseHelpersFollowTheGeometryRules) {
    CVector origin, ex{1, 0, 0}, ez{0, 0, 1};
    // (p0 - p3) . ((p1 - p3) x (p2 - p3)) is -h for p0 at height h.
    for (auto [h, bPlanar] : std::initializer_list<std::pair<float, bool>>{
             {0.0009f, true}, {-0.0009f, true}, {0.0011f, false}}) {
        SCOPED_TRACE(h);
        CVector p[4] = {{0, h, 0}, ex, ez, origin};
        // Both forms must put the limit between 0.0009 and 0.0011 and apply it to the size of the
        // product, whichever side of the plane the point is on.
        EXPECT_EQ(PointsArePlanar(p), bPlanar);
        EXPECT_EQ(VecArePlanar(p[0], p[1], p[2], p[3]), bPlanar);
    }
    // DistPointPlane(a, b, c, p) = ((c - a) x (b - a)) . (p - a), not normalised.
    EXPECT_DOUBLE_EQ(DistPointPlane(origin, CVector{2, 0, 0}, ez, CVector{5, 3, 7}), 6.0);
    EXPECT_DOUBLE_EQ(DistPointPlane(origin, ex, ez, CVector{0, -2, 0}), -2.0);
    // The line distances through FastInvSqrt of the quotient.
    CVector a{1, 0, 1}, b{11, 0, 1}, p{4, 5, 9};
    EXPECT_NEAR(DistPointLine(p, a, b), std::sqrt(25.0 + 64.0), 1e-4);
    // With both line points equal the answer is 0 although p is far away, so a 0 does not prove
    // that p lies on the line.
    EXPECT_EQ(DistPointLine(p, a, a), 0.0);
    EXPECT_NEAR(DistPointLineXZ(p, a, b), 8.0, 1e-5);
    EXPECT_EQ(DistPointLineXZ(CVector{5, 3, 1}, a, b), 0.0);
    // The on-line test is not scaled by the line's length.
    EXPECT_TRUE(PointOnLine(CVector{0, 0.03f, 0}, origin, ex));
    // The point is 0.03 off the line in both cases, yet the tenfold longer line rejects it.
    EXPECT_FALSE(PointOnLine(CVector{0, 0.03f, 0}, origin, CVector{10, 0, 0}));
    EXPECT_NEAR(VecAngle(ex, ez), pi / 2, 1e-6);
    EXPECT_NEAR(VecAngle(ex, CVector{3, 0, 0}), 0.0, 1e-3);
    EXPECT_EQ(VecTripleProduct(ex, CVector{0, 1, 0}, ez), 1.0);
}

TEST(VectorOps, NewAndCloneOwnTheirCopies) {
    std::unique_ptr<CVector> v = NewVector(1, 2, 3);
    std::unique_ptr<CVector> w = CloneVector(*v);
    // Changing the source after cloning would show in the clone if the two shared storage.
    v->x = 9;
    ExpectVector(*w, 1, 2, 3);
}

TEST(VectorOps, JitterDrawsXThenYThenZ) {
    // The program-wide fraction seed is the last fraction drawn.
    double r0 = RandomFraction();
    // Each fraction seeds the next, so three steps from the last one predict the draws that the
    // jitter is about to make. No other draw may come between reading r0 and the call.
    double rx = NextRandomFraction(r0), ry = NextRandomFraction(rx), rz = NextRandomFraction(ry);
    CVector v{0, 1, 0};
    JitterDirection(v, 0.5f);
    // A strength of 0.5 shifts each component by at most 0.25 either way, and the sum is
    // normalised afterwards.
    CVector want = MakeVector((rx - 0.5) * 0.5, 1 + (ry - 0.5) * 0.5, (rz - 0.5) * 0.5);
    want.Normalize();
    ExpectVector(v, want.x, want.y, want.z, 1e-6f);
    EXPECT_NEAR(v.Length(), 1.0f, 1e-5);
}

TEST(VectorOps, SnapToGrid) {
    struct Case {
        CVector in;
        int32_t gx, gy, gz;
        CVector out;
    };
    // Values are first truncated towards zero, then lose their remainder: -15.7 becomes -15, then
    // -10. A zero gy or gz takes over gx, which is why 7.9 and 3 end at 0 in the first case. The
    // last case is the smallest int32_t with grid -1, whose remainder overflows in plain integer
    // arithmetic.
    for (const auto& [in, gx, gy, gz, out] : std::initializer_list<Case>{
             {{-15.7f, 7.9f, 3}, 10, 0, 0, {-10, 0, 0}},
             {{25.9f, -33, 47}, 10, 3, 4, {20, -33, 44}},
             {{-0.5f, 19.99f, -19.99f}, 5, 0, 0, {0, 15, -15}},
             // A zero grid keeps the truncated value.
             {{5.5f, -2.5f, 0}, 0, 0, 0, {5, -2, 0}},
             {{-2147483648.0f, 7, 7}, -1, 0, 0, {-2147483648.0f, 7, 7}},
         }) {
        SCOPED_TRACE(testing::Message() << in.x << " " << in.y << " " << in.z);
        CVector v = in;
        SnapToGrid(v, gx, gy, gz);
        ExpectVector(v, out.x, out.y, out.z);
    }
}

// An axis gets its name when the components are within about 0.001 of it, so 1.0009 is X but
// 1.0011 is printed as numbers. A returned text lasts through two more calls on the same thread;
// the fourth call reuses the first buffer. The cut text is 31 characters long including its mark
// and newline.
TEST(VectorOps, VectorToTextNamesAxesAndRotatesThreeBuffers) {
    EXPECT_STREQ(VectorToText(CVector{0, 0.0009f, -1}), "-Z");
    EXPECT_STREQ(VectorToText(CVector{1.0009f, 0, 0}), "X");
    EXPECT_STREQ(VectorToText(CVector{0, -1, 0.0009f}), "-Y");
    EXPECT_STREQ(VectorToText(CVector{0, 1.0011f, 0}), "0.000000, 1.001100, 0.000000");

    const char* p1 = VectorToText(CVector{0.5f, 0, 0});
    EXPECT_STREQ(p1, "0.500000, 0.000000, 0.000000");
    const char* p2 = VectorToText(CVector{2, 0, 0});
    const char* p3 = VectorToText(CVector{3, 0, 0});
    EXPECT_STREQ(p1, "0.500000, 0.000000, 0.000000");
    const char* p4 = VectorToText(CVector{4, 0, 0});
    EXPECT_EQ(p4, p1);
    EXPECT_STREQ(p1, "4.000000, 0.000000, 0.000000");
    EXPECT_STREQ(p2, "2.000000, 0.000000, 0.000000");
    EXPECT_STREQ(p3, "3.000000, 0.000000, 0.000000");

    // A text that does not fit is cut and marked.
    EXPECT_STREQ(VectorToText(CVector{123456, 123456, 123456}), "123456.000000, 123456.000000,>\n");
}

TEST(VectorOps, VectorToTextKeepsEachThreadsTexts) {
    const char* pMine = VectorToText(CVector{0.25f, 0, 0});
    std::string other;
    std::thread t([&other] {
        // Four calls are enough to go through all three buffers once, so pMine survives only if
        // each thread has its own set. The text is copied into a string before the thread ends and
        // takes its buffers with it.
        for (float f : {7.0f, 8.0f, 9.0f, 10.0f}) other = VectorToText(CVector{f, 0, 0});
    });
    t.join();
    EXPECT_STREQ(pMine, "0.250000, 0.000000, 0.000000");
    EXPECT_EQ(other, "10.000000, 0.000000, 0.000000");
}

TEST(VectorOps, LerpAngleDegTakesTheShorterWay) {
    struct Case {
        int32_t from, to;
        float t;
        int32_t result;
    };
    // The smaller angle is raised by 360 when the gap exceeds 180, and the result is not wrapped
    // back: 350 to 10 becomes 350 to 370, halfway 360. From 0 to 181 the start becomes 360, so
    // half the way is 270.5, rounded to the even 270.
    for (auto [from, to, t, result] : std::initializer_list<Case>{
             {350, 10, 0.5f, 360},
             {10, 350, 0.5f, 360},
             {0, 90, 0.5f, 45},
             {90, 0, 0.25f, 68},  // 67.5 rounds to even
             {0, 181, 1.0f, 181},
             {0, 181, 0.5f, 270},
             {100, 100, 0.7f, 100},
         }) {
        SCOPED_TRACE(testing::Message() << from << " -> " << to << " by " << t);
        int32_t angle = from;
        LerpAngleDeg(&angle, to, t);
        EXPECT_EQ(angle, result);
    }
}

TEST(VectorOps, LerpAngleRadTakesTheShorterWay) {
    EXPECT_NEAR(LerpAngleRad(0.1, 6.2, 0.5), (0.1 + (6.2 - 2 * pi)) / 2, 1e-12);
    EXPECT_NEAR(LerpAngleRad(-1, 1, 0.5), 0.0, 1e-12);
    EXPECT_NEAR(LerpAngleRad(0.5, 1.5, 0.25), 0.75, 1e-12);
    // The midpoint 3.15 lies just above pi, so the result comes back a full turn lower, at about
    // -3.133.
    EXPECT_NEAR(LerpAngleRad(3.0, 3.3, 0.5), 3.15 - 2 * pi, 1e-12);
    // Far-off and infinite arguments end.
    EXPECT_LE(LerpAngleRad(0, 1e300, 0.5), pi);
    // Written as "not greater" so that NaN passes too; what matters is that the call returns.
    EXPECT_FALSE(LerpAngleRad(0, INFINITY, 0.5) > pi);
}

TEST(VectorOps, PolarConversions) {
    CVector v;
    // The arguments are azimuth, angle from +Y and radius. Azimuth 0 points along +Z and pi / 2
    // along +X.
    VectorFromPolar(v, pi / 2, pi / 2, 10);
    ExpectVector(v, 10, 0, 0);
    VectorFromPolar(v, 0, 0, 3);
    ExpectVector(v, 0, 3, 0);
    // Arbitrary angles are held only to 0.05, whereas the right angles above must match to float
    // precision.
    VectorFromPolar(v, 1.0, 2.0, 2);
    ExpectVector(v, float(2 * std::sin(1.0) * std::sin(2.0)), float(2 * std::cos(2.0)),
                 float(2 * std::cos(1.0) * std::sin(2.0)), 0.05f);

    double az, el, r;
    VectorToPolar(CVector{3, 4, 12}, &az, &el, &r);
    EXPECT_EQ(r, 13.0);
    // The angle from +Y comes in steps: the cosine is rounded to a whole hundredth, here 31, so it
    // is not the exact arc cosine of 4 / 13.
    EXPECT_EQ(el, ArcCosOfIndex(31));  // 100 * 4 / 13 = 30.8
    VectorToPolar(CVector{0, -2, 0}, &az, &el, &r);
    EXPECT_EQ(el, pi);
    // The zero vector yields the same angle as straight down, so only r tells the two apart.
    VectorToPolar(CVector{}, &az, &el, &r);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(el, pi);
    VectorDirToPolar(CVector{0, 5, 0}, &az, &el);
    EXPECT_EQ(el, 0.0);
}

TEST(VectorOps, ToPolarTurnsByPiWhereZIsNotPositive) {
    struct Case {
        float x, z;
        bool bTurned;
    };
    // The two conversions agree in azimuth for positive z, even 1e-30, and differ by half a turn
    // otherwise. Both signs of zero count as not positive.
    for (auto [x, z, bTurned] : std::initializer_list<Case>{
             {1, 1, false},
             {-1, 1, false},
             {1, 1e-30f, false},
             {1, -1, true},
             {-1, -1, true},
             {1, 0.0f, true},
             {1, -0.0f, true},
             {-1, 0.0f, true},
             {-1, -0.0f, true},
             {0, -3, true},
         }) {
        SCOPED_TRACE(testing::Message() << x << ", " << z);
        CVector v{x, 0.5f, z};
        double az1, el1, r, az2, el2;
        VectorToPolar(v, &az1, &el1, &r);
        VectorDirToPolar(v, &az2, &el2);
        EXPECT_GE(az1, 0.0);
        EXPECT_LT(az1, 2 * pi);
        EXPECT_GE(az2, 0.0);
        EXPECT_LT(az2, 2 * pi);
        // Adding 4 pi keeps the argument of fmod positive, since the difference may be as low as
        // nearly -2 pi.
        double turn = std::fmod(az1 - az2 + 4 * pi, 2 * pi);
        // Equal azimuths may leave a turn just below 2 pi through rounding, so the unturned case
        // measures the distance to the nearer end.
        if (bTurned)
            EXPECT_NEAR(turn, pi, 1e-12);
        else
            EXPECT_NEAR(std::min(turn, 2 * pi - turn), 0.0, 1e-12);
        float faz, fel, fr;
        VectorToPolarF(v, &faz, &fel, &fr);
        // The float forms must be the double results rounded once, hence exact equality.
        EXPECT_EQ(faz, float(az1));
        EXPECT_EQ(fel, float(el1));
        VectorDirToPolarF(v, &faz, &fel);
        EXPECT_EQ(faz, float(az2));
        EXPECT_EQ(fel, float(el2));
    }
}

TEST(VectorOps, PolarCameraLooksAtTheCentre) {
    CVector centre{1, 2, 3}, position, target, up;
    // Azimuth 0 and pi / 2 from +Y put the eye 10 units along +Z from the centre.
    PolarCamera(centre, position, target, up, 0, float(pi / 2), 10);
    ExpectVector(position, 1, 2, 13, 1e-5f);
    // The target is put 6 units from the eye towards the centre, the up point above it.
    ExpectVector(target, 1, 2, 7, 1e-5f);
    ExpectVector(up, 1, 3, 7, 1e-5f);
}

}  // namespace
