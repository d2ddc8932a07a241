#include "geometry/Quaternion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>

#include "base/math/Numeric.h"
#include "geometry/AngleTables.h"

namespace {

using std::numbers::pi;

void ExpectQuaternion(const CQuaternion& q, double x, double y, double z, double w,
                      double tolerance) {
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

void ExpectRotationNear(const CMatrix& a, const CMatrix& b, float tolerance) {
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(a.m[k], b.m[k], tolerance) << "element " << k;
}

TEST(Quaternion, HandednessOfTheConversions) {
    // A quarter turn about Z, as the matrix convention turns it.
    CMatrix z;
    z.SetRotationZDegFull(90);
    CQuaternion q;
    MatrixToQuaternion(q, z);
    double h = std::sqrt(0.5);
    ExpectQuaternion(q, 0, 0, h, h, 1e-6);
    CMatrix back;
    back.m[9] = 7;
    QuaternionToMatrix(q, back);
    ExpectRotationNear(back, z, 1e-6f);
    EXPECT_EQ(back.m[9], 7);
    // Any length gives the same rotation.
    QuaternionToMatrix({0, 0, 3 * h, 3 * h}, back);
    ExpectRotationNear(back, z, 1e-6f);
}

TEST(Quaternion, RoundTripThroughMatrices) {
    // Rotations of table sines are not quite orthonormal; these come from unit quaternions.
    std::mt19937 rng(5);
    std::normal_distribution<double> gauss;
    for (int n = 0; n < 300; ++n) {
        CQuaternion q0{gauss(rng), gauss(rng), gauss(rng), gauss(rng)}, q;
        CMatrix m, back;
        QuaternionToMatrix(q0, m);
        MatrixToQuaternion(q, m);
        QuaternionToMatrix(q, back);
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(back.m[k], m.m[k], 2e-6f) << n << " " << k;
        // The same rotation up to the sign of the whole quaternion.
        double len = std::sqrt(q0.x * q0.x + q0.y * q0.y + q0.z * q0.z + q0.w * q0.w);
        double sign = (q.w * q0.w + q.x * q0.x + q.y * q0.y + q.z * q0.z) < 0 ? -1 : 1;
        ExpectQuaternion(q, sign * q0.x / len, sign * q0.y / len, sign * q0.z / len,
                         sign * q0.w / len, 2e-6);
    }
    // Half turns have a trace of -1 and take the diagonal branches; the turn about the
    // diagonal of X and Y ties its two largest elements, and the earlier one wins.
    double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        CVector axis;
        CQuaternion expect;
    };
    for (const Case& c : std::initializer_list<Case>{{"X", {1, 0, 0}, {1, 0, 0, 0}},
                                                     {"Y", {0, 1, 0}, {0, 1, 0, 0}},
                                                     {"Z", {0, 0, 1}, {0, 0, 1, 0}},
                                                     {"XY", {1, 1, 0}, {h, h, 0, 0}},
                                                     {"YZ", {0, 1, 1}, {0, h, h, 0}}}) {
        SCOPED_TRACE(c.name);
        CMatrix m, back;
        m.SetAnyAxisRotationDeg(c.axis, 180);
        CQuaternion q;
        MatrixToQuaternion(q, m);
        ExpectQuaternion(q, c.expect.x, c.expect.y, c.expect.z, c.expect.w, 1e-6);
        QuaternionToMatrix(q, back);
        ExpectRotationNear(back, m, 1e-6f);
    }
}

// q2 at an exact cosine c from the identity.
CQuaternion AtCosine(double c) { return {std::sqrt(1 - c * c), 0, 0, c}; }

TEST(Quaternion, SlerpThresholds) {
    const CQuaternion id{0, 0, 0, 1};
    const CQuaternion sentinel{9, 9, 9, 9};
    for (const CQuaternion& q : {id, CQuaternion{0.1, -0.7, 0.7, 0.1}}) {
        CQuaternion out = sentinel;
        EXPECT_EQ(QuaternionSlerp(q, q, out, 0.5), nullptr);
        CQuaternion neg{-q.x, -q.y, -q.z, -q.w};
        EXPECT_EQ(QuaternionSlerp(q, neg, out, 0.5), nullptr);
        EXPECT_EQ(std::memcmp(&out, &sentinel, sizeof out), 0);
    }
    // The thresholds are exact: their low 32 bits are zero.
    EXPECT_EQ(std::bit_cast<uint64_t>(kSlerpTableBelow) & 0xFFFFFFFFu, 0u);
    EXPECT_EQ(std::bit_cast<uint64_t>(kSlerpLinearBelow) & 0xFFFFFFFFu, 0u);

    enum EBranch { kTable, kLinear, kNone };
    auto below = [](double x) { return std::nextafter(x, 0.0); };
    struct Case {
        double c;
        EBranch branch;
    };
    for (auto [c, branch] : std::initializer_list<Case>{{below(kSlerpTableBelow), kTable},
                                                        {kSlerpTableBelow, kLinear},
                                                        {below(kSlerpLinearBelow), kLinear},
                                                        {kSlerpLinearBelow, kNone},
                                                        {0.9999, kNone}}) {
        for (double sign : {1.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << c << " sign " << sign);
            CQuaternion q2 = AtCosine(c);
            q2 = {sign * q2.x, 0, 0, sign * q2.w};
            CQuaternion out = sentinel;
            CQuaternion* p = QuaternionSlerp(id, q2, out, 0.5);
            if (branch == kNone) {
                EXPECT_EQ(p, nullptr);
                EXPECT_EQ(out.x, 9);
                continue;
            }
            ASSERT_EQ(p, &out);
            // Linear weights give exactly half of q2 (its sign undone for the shorter way); the
            // table weights differ by the table's steps.
            double half = 0.5 * sign * q2.x;
            if (branch == kLinear) {
                EXPECT_EQ(out.x, half);
            } else {
                EXPECT_NEAR(out.x, half, 0.05 * std::fabs(half));
                EXPECT_NE(out.x, half);
            }
        }
    }
}

TEST(Quaternion, SlerpAlongTheArc) {
    const CQuaternion id{0, 0, 0, 1};
    double h = std::sqrt(0.5);
    const CQuaternion quarter{0, 0, h, h};
    CQuaternion out;
    ASSERT_NE(QuaternionSlerp(id, quarter, out, 0.5), nullptr);
    ExpectQuaternion(out, 0, 0, std::sin(pi / 8), std::cos(pi / 8), 0.02);
    // At t = 1 the remaining index is 0 and the linear weights give q2 itself.
    ASSERT_NE(QuaternionSlerp(id, quarter, out, 1.0), nullptr);
    ExpectQuaternion(out, 0, 0, h, h, 0);
    // The output may be an input; the other way round goes the shorter way too.
    CQuaternion q1 = id;
    CQuaternion negQuarter{0, 0, -h, -h};
    ASSERT_EQ(QuaternionSlerp(q1, negQuarter, q1, 0.5), &q1);
    ExpectQuaternion(q1, 0, 0, std::sin(pi / 8), std::cos(pi / 8), 0.02);
    // A t far outside 0..1 stays inside the tables.
    for (double t : {-3.0, 40.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(t);
        QuaternionSlerp(id, quarter, out, t);
    }

    CQuaternion a, b;
    ASSERT_NE(QuaternionSlerpFromIdentity(quarter, a, 0.3), nullptr);
    ASSERT_NE(QuaternionSlerp(id, quarter, b, 0.3), nullptr);
    ExpectQuaternion(a, b.x, b.y, b.z, b.w, 0);
    CQuaternion keep{9, 9, 9, 9};
    EXPECT_EQ(QuaternionSlerpFromIdentity(id, keep, 0.3), nullptr);
    EXPECT_EQ(keep.w, 9);
}

// The slerp with its indices rounded by the library and every sine through the quarter-wave
// lookup: the table lookups of the routine must give the same bits.
CQuaternion* PlainSlerp(const CQuaternion& q1, const CQuaternion& q2, CQuaternion& out, double t) {
    auto sine = [](int32_t i) {
        double c;
        return RadSinCosOfIndex(i, &c);
    };
    double c = q1.x * q2.x + q1.y * q2.y + q1.z * q2.z + q1.w * q2.w;
    const bool bOpposite = c < 0;
    if (bOpposite) c = -c;
    double w1 = 1.0 - t, w2 = t;
    if (c < kSlerpTableBelow) {
        const double theta = ArcCosineTable[RoundToInt(100.0 * c)];
        const double sinTheta = sine(RoundToInt(100.0 * theta));
        const int32_t i = RoundToInt(100.0 * (theta - t * theta));
        if (i != 0) {
            w1 = sine(i) / sinTheta;
            w2 = sine(RoundToInt(100.0 * t * theta)) / sinTheta;
        }
    } else if (!(c < kSlerpLinearBelow)) {
        return nullptr;
    }
    if (bOpposite) w2 = -w2;
    out = {w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z,
           w1 * q1.w + w2 * q2.w};
    return &out;
}

TEST(Quaternion, SlerpMatchesThePlainLookups) {
    std::mt19937_64 rng(1155);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    std::uniform_real_distribution<double> wideT(-3.0, 4.0);
    auto random = [&] {
        return CQuaternion{component(rng), component(rng), component(rng), component(rng)};
    };
    for (int n = 0; n < 50000; ++n) {
        const CQuaternion q1 = n % 4 == 0 ? CQuaternion{0, 0, 0, 1} : random();
        // Every third pair lies close, where the linear and the null cases are.
        CQuaternion q2 = random();
        if (n % 3 == 0) q2 = {q1.x + 0.01 * q2.x, q1.y + 0.01 * q2.y, q1.z, q1.w};
        const double t = n % 5 == 0 ? wideT(rng) : 0.1 * double(1 + n % 9);
        SCOPED_TRACE(testing::Message() << n << " t " << t);
        CQuaternion fast{9, 9, 9, 9}, plain{9, 9, 9, 9};
        const bool bFast = QuaternionSlerp(q1, q2, fast, t) != nullptr;
        ASSERT_EQ(bFast, PlainSlerp(q1, q2, plain, t) != nullptr);
        ASSERT_EQ(std::memcmp(&fast, &plain, sizeof fast), 0);
    }
}

// The turn of a bare rotation is the slerp of its quaternion, converted back; nothing changes
// when the slerp has no result.
TEST(Quaternion, TurnsOfBareRotationsAreTheComposedSlerp) {
    std::mt19937_64 rng(1187);
    std::uniform_int_distribution<int32_t> degrees(-180, 180);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    for (int n = 0; n < 20000; ++n) {
        CMatrix m;
        // Every fourth rotation is small, where the slerp blends linearly or gives nothing.
        const int32_t span = n % 4 == 0 ? 4 : 180;
        m.SetEulerDeg(degrees(rng) % span, degrees(rng) % span, degrees(rng) % span);
        const CQuaternion q{component(rng), component(rng), component(rng), component(rng)};
        const CQuaternion target = n % 4 == 0 ? CQuaternion{0, 0, 0, 1} : q;
        const double t = 0.1 * double(1 + n % 9);
        const bool bFromIdentity = n % 3 == 0;
        SCOPED_TRACE(n);

        CQuaternion own, result;
        MatrixToQuaternion(own, m);
        float expected[9];
        std::copy(m.m, m.m + 9, expected);
        const CQuaternion* p = bFromIdentity ? QuaternionSlerpFromIdentity(target, result, t)
                                             : QuaternionSlerp(own, target, result, t);
        if (p) QuaternionToRotation(result, expected);
        float got[9];
        std::copy(m.m, m.m + 9, got);
        ASSERT_EQ(SlerpRotationTowards(got, target, t, bFromIdentity), p != nullptr);
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0);

        std::copy(m.m, m.m + 9, expected);
        p = QuaternionSlerpFromIdentity(own, result, t);
        if (p) QuaternionToRotation(result, expected);
        std::copy(m.m, m.m + 9, got);
        ASSERT_EQ(SlerpRotationFromIdentity(got, t), p != nullptr);
        ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0);
    }
}

TEST(Quaternion, SlerpWithSpins) {
    const CQuaternion id{0, 0, 0, 1};
    double h = std::sqrt(0.5);
    const CQuaternion quarter{0, 0, h, h};
    // Without spins halfway is the eighth turn; one spin adds half a turn of the quaternion.
    CQuaternion out;
    QuaternionSlerpSpin(id, quarter, out, 0, 0.5);
    ExpectQuaternion(out, 0, 0, std::sin(pi / 8), std::cos(pi / 8), 0.02);
    QuaternionSlerpSpin(id, quarter, out, 1, 0.5);
    double phi = 0.5 * (pi + pi / 4);
    ExpectQuaternion(out, 0, 0, std::sin(phi), std::cos(phi), 0.03);
    QuaternionSlerpSpin(id, quarter, out, 1, 1.0);
    ExpectQuaternion(out, 0, 0, -h, -h, 0.03);
    // Close rotations interpolate linearly, against the sign of an opposite one.
    QuaternionSlerpSpin(id, {0, 0, 0, -1}, out, 3, 0.25);
    ExpectQuaternion(out, 0, 0, 0, 1, 0);
}

TEST(Quaternion, TableSine) {
    EXPECT_EQ(TableSin(0.3), RadSineTable[30]);
    EXPECT_EQ(TableSin(-0.01), -RadSineTable[1]);
    EXPECT_EQ(TableSin(pi / 2), 1.0);
    EXPECT_EQ(TableSin(pi), RadSineTable[0]);
}

}  // namespace
