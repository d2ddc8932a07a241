#include "geometry/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <random>
#include <type_traits>

#include "geometry/AngleTables.h"

namespace {

using std::numbers::pi;

void ExpectVector(const CVector& v, float x, float y, float z, float tolerance = 1e-6f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

void ExpectMatrixNear(const CMatrix& a, const CMatrix& b, float tolerance) {
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(a.m[k], b.m[k], tolerance) << "element " << k;
}

bool SameBits(const CMatrix& a, const CMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// Equal element by element (a zero of either sign counts as zero).
bool SameValues(const CMatrix& a, const CMatrix& b) {
    for (int k = 0; k < 12; ++k)
        if (a.m[k] != b.m[k]) return false;
    return true;
}

CMatrix Numbered() {
    CMatrix m;
    for (int k = 0; k < 12; ++k) m.m[k] = float(k + 1);
    return m;
}

// A rigid transform from random angles and a random position.
CMatrix RandomRigid(std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(-7.0, 7.0), place(-500.0, 500.0);
    double ax = angle(rng), ay = angle(rng), az = angle(rng);
    CVector position = MakeVector(place(rng), place(rng), place(rng));
    CMatrix m;
    m.SetEulerRad(&position, ax, ay, az);
    return m;
}

TEST(Matrix, LayoutAndApplying) {
    static_assert(sizeof(CMatrix) == 48);
    static_assert(std::is_trivially_copyable_v<CMatrix>);
    static_assert(sizeof(CMatrix4) == 64);
    CMatrix m = Numbered();
    CVector v{1, -2, 3};
    Transform(v, m);
    // x' = m0 x + m1 y + m2 z + m9 and so on, row by row.
    ExpectVector(v, 1 - 4 + 9 + 10, 4 - 10 + 18 + 11, 7 - 16 + 27 + 12, 0);
    CVector r{1, -2, 3};
    Rotate(r, m);
    ExpectVector(r, 6, 12, 18, 0);
    CVector ri{1, -2, 3};
    RotateInverse(ri, m);
    ExpectVector(ri, 1 - 8 + 21, 2 - 10 + 24, 3 - 12 + 27, 0);
    CVector src{1, -2, 3}, dst;
    TransformPoint(dst, src, m);
    ExpectVector(dst, 16, 23, 30, 0);
    TransformXYZ(dst, m, 1, -2, 3);
    ExpectVector(dst, 16, 23, 30, 0);
    TransformPoint(src, src, m);
    ExpectVector(src, 16, 23, 30, 0);

    std::unique_ptr<CMatrix> id = NewIdentityMatrix();
    CMatrix expect;
    expect.m[0] = expect.m[4] = expect.m[8] = 1;
    EXPECT_TRUE(SameBits(*id, expect));
}

// The handedness that every rotation follows; degrees and radians agree at the quarter turn.
TEST(Matrix, ElementaryRotations) {
    struct Case {
        const char* name;
        void (CMatrix::*setDeg)(int32_t);
        void (CMatrix::*setRad)(double);
        CVector in;
        CVector out;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"X", &CMatrix::SetRotationXDeg, &CMatrix::SetRotationXRad, {0, 1, 0}, {0, 0, -1}},
             {"X", &CMatrix::SetRotationXDeg, &CMatrix::SetRotationXRad, {0, 0, 1}, {0, 1, 0}},
             {"Y", &CMatrix::SetRotationYDeg, &CMatrix::SetRotationYRad, {1, 0, 0}, {0, 0, 1}},
             {"Y", &CMatrix::SetRotationYDeg, &CMatrix::SetRotationYRad, {0, 0, 1}, {-1, 0, 0}},
             {"Z", &CMatrix::SetRotationZDeg, &CMatrix::SetRotationZRad, {1, 0, 0}, {0, -1, 0}},
             {"Z", &CMatrix::SetRotationZDeg, &CMatrix::SetRotationZRad, {0, 1, 0}, {1, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        for (bool bDeg : {true, false}) {
            CMatrix m = Numbered();
            if (bDeg)
                (m.*c.setDeg)(90);
            else
                (m.*c.setRad)(pi / 2);
            // The 3 × 3 forms keep the translation.
            EXPECT_EQ(m.m[9], 10);
            EXPECT_EQ(m.m[11], 12);
            CVector v = c.in;
            Rotate(v, m);
            ExpectVector(v, c.out.x, c.out.y, c.out.z, 0);
        }
    }
    // The full forms zero the translation and write the same rotation.
    CMatrix full = Numbered(), part = Numbered();
    full.SetRotationYRadFull(0.7);
    part.SetRotationYRad(0.7);
    EXPECT_EQ(full.m[10], 0);
    std::memcpy(part.m + 9, full.m + 9, 3 * sizeof(float));
    EXPECT_TRUE(SameBits(full, part));

    // Sines come from the tables: 0.3 rad is looked up at 0.305, 30 degrees from its own table.
    CMatrix x;
    x.SetRotationXRadFull(0.3);
    EXPECT_EQ(x.m[5], float(RadSineTable[30]));
    EXPECT_NE(x.m[5], float(std::sin(0.3)));
    x.SetRotationXDegFull(-30);
    EXPECT_EQ(x.m[5], float(-DegSineTable[30]));
    EXPECT_EQ(x.m[4], float(DegSineTable[60]));
}

// M <- R·M: the same as composing M first and the rotation after it.
TEST(Matrix, InPlaceRotationsTurnAfterTheTransform) {
    struct Case {
        const char* name;
        void (CMatrix::*turn)(int32_t);
        void (CMatrix::*set)(int32_t);
        bool bFull;
        int untouchedRow;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"XFull", &CMatrix::RotateXDegFull, &CMatrix::SetRotationXDegFull, true, 0},
             {"YFull", &CMatrix::RotateYDegFull, &CMatrix::SetRotationYDegFull, true, 1},
             {"Y", &CMatrix::RotateYDeg, &CMatrix::SetRotationYDegFull, false, 1},
             {"ZFull", &CMatrix::RotateZDegFull, &CMatrix::SetRotationZDegFull, true, 2},
             {"Z", &CMatrix::RotateZDeg, &CMatrix::SetRotationZDegFull, false, 2}}) {
        SCOPED_TRACE(c.name);
        CMatrix m = Numbered(), r, expect;
        (r.*c.set)(37);
        MatrixConcat(m, r, expect);
        if (!c.bFull) std::memcpy(expect.m + 9, m.m + 9, 3 * sizeof(float));
        (m.*c.turn)(37);
        ExpectMatrixNear(m, expect, 2e-5f);
        // The row the rotation does not mix keeps its bits.
        EXPECT_EQ(m.m[3 * c.untouchedRow], float(3 * c.untouchedRow + 1));
        EXPECT_EQ(m.m[9 + c.untouchedRow], float(10 + c.untouchedRow));
    }
    // The radian forms turn by the radian table.
    CMatrix a = Numbered(), b = Numbered();
    a.RotateZRadFull(pi / 2);
    b.RotateZDegFull(90);
    EXPECT_TRUE(SameBits(a, b));
    a = Numbered();
    b = Numbered();
    a.RotateXRadFull(pi / 2);
    b.RotateXDegFull(90);
    EXPECT_TRUE(SameBits(a, b));
    a = Numbered();
    b = Numbered();
    a.RotateYRad(pi / 2);
    b.RotateYDeg(90);
    EXPECT_TRUE(SameBits(a, b));
    a = Numbered();
    a.RotateYRadFull(pi / 2);
    EXPECT_EQ(a.m[9], -12.0f);
    EXPECT_EQ(a.m[11], 10.0f);
    a = Numbered();
    a.RotateZRad(pi / 2);
    EXPECT_EQ(a.m[9], 10.0f);
}

TEST(Matrix, EulerOrders) {
    CMatrix m = Numbered();
    m.SetEulerDeg(0, 0, 0);
    CMatrix expect = Numbered();
    expect.SetIdentity();
    std::memcpy(expect.m + 9, m.m + 9, 3 * sizeof(float));
    EXPECT_TRUE(SameBits(m, expect));
    EXPECT_EQ(m.m[9], 10);

    m.SetEulerDeg(90, 0, 0);
    CVector v{0, 1, 0};
    Rotate(v, m);
    ExpectVector(v, 0, 0, -1, 0);

    // X first, then Y, then Z.
    CMatrix rx, ry, rz, xy, xyz;
    rx.SetRotationXDegFull(20);
    ry.SetRotationYDegFull(-75);
    rz.SetRotationZDegFull(130);
    MatrixConcat(rx, ry, xy);
    MatrixConcat(xy, rz, xyz);
    m.SetEulerDegT({1, 2, 3}, 20, -75, 130);
    std::memcpy(xyz.m + 9, m.m + 9, 3 * sizeof(float));
    ExpectMatrixNear(m, xyz, 1e-6f);
    EXPECT_EQ(m.m[10], 2);

    // The closed form applies Z first: R_x·R_y·R_z.
    CMatrix zyx, closed = Numbered();
    MatrixConcat(rz, ry, xy);
    MatrixConcat(xy, rx, zyx);
    closed.SetEulerXYZDeg(20, -75, 130);
    EXPECT_EQ(closed.m[9], 10);
    std::memcpy(zyx.m + 9, closed.m + 9, 3 * sizeof(float));
    ExpectMatrixNear(closed, zyx, 1e-6f);

    CMatrix a, b;
    a.SetEulerDeg(90, 90, 0);
    b.SetEulerXYZDeg(90, 90, 0);
    CVector pa{0, 1, 0}, pb{0, 1, 0};
    Rotate(pa, a);
    Rotate(pb, b);
    ExpectVector(pa, 1, 0, 0, 0);
    ExpectVector(pb, 0, 0, -1, 0);

    // Radians: a skipped zero step is the identity; the position only when given.
    CMatrix r = Numbered(), d;
    r.SetRotationRad(0, pi / 2, 0);
    d.SetRotationYDeg(90);
    EXPECT_EQ(r.m[11], 12);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(r.m[k], d.m[k]);
    r = Numbered();
    r.SetEulerRad(nullptr, 0.4, 0, -1.2);
    EXPECT_EQ(r.m[9], 0);
    CVector position{5, 6, 7};
    r.SetEulerRad(&position, 0.4, 0, -1.2);
    EXPECT_EQ(r.m[10], 6);
    CMatrix rr, rd;
    rr.SetEulerXYZRad(0.4, 0.1, -1.2);
    rd.SetEulerXYZDeg(23, 6, -69);
    EXPECT_NEAR(rr.m[1], rd.m[1], 0.02);
    rd.SetEulerXYZDeg(0, 0, 0);
    EXPECT_TRUE(SameValues(rd, *NewIdentityMatrix()));
}

TEST(Matrix, AxisRotations) {
    // About +Z these agree with the elementary rotation, whatever the axis length for the
    // normalising forms.
    CMatrix any = Numbered(), z;
    any.SetAnyAxisRotationRad({0, 0, 5}, 0.8);
    z.SetRotationZRadFull(0.8);
    ExpectMatrixNear(any, z, 1e-6f);
    any.SetAnyAxisRotationDeg({0, -3, 0}, 40);
    z.SetRotationYDegFull(-40);
    ExpectMatrixNear(any, z, 1e-6f);

    // The unit forms take the axis as given and keep the translation.
    CMatrix unit = Numbered(), twice = Numbered();
    unit.SetAxisRotationRad({1, 0, 0}, 0.8);
    twice.SetAxisRotationRad({2, 0, 0}, 0.8);
    EXPECT_EQ(unit.m[9], 10);
    EXPECT_NE(unit.m[0], twice.m[0]);
    z.SetRotationXRad(0.8);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(unit.m[k], z.m[k], 1e-6f);
    CMatrix a, b, c;
    const CVector axis{0.6f, 0, 0.8f};
    a.SetAxisRotationDeg(axis, -90);
    b.SetAxisRotationDeg(axis, 270);
    c.SetAxisRotationDeg(axis, 990);
    EXPECT_TRUE(SameBits(a, b));
    EXPECT_TRUE(SameBits(a, c));

    // About a centre and about a line.
    CVector out;
    RotateAroundAxis({2, 0, 0}, out, {1, 0, 0}, {0, 3, 0}, pi / 2);
    ExpectVector(out, 1, 0, 1);
    RotateAroundAxisDeg({2, 0, 0}, out, {1, 0, 0}, {0, 3, 0}, 90);
    ExpectVector(out, 1, 0, 1);
    CVector p{2, 0, 0};
    RotateAroundLine(p, {1, 0, 0}, {1, 5, 0}, pi / 2);
    ExpectVector(p, 1, 0, 1);
    p = {2, 0, 0};
    RotateAboutEulerDeg(p, 0, 90, 0, {1, 7, 0});
    ExpectVector(p, 1, 0, 1);
}

TEST(Matrix, TranslateScaleAndBounds) {
    CMatrix m = Numbered();
    m.Translate({1, -1, 0.5f});
    EXPECT_EQ(m.m[9], 11);
    EXPECT_EQ(m.m[10], 10);
    EXPECT_EQ(m.m[11], 12.5f);

    // Scaling scales what the transform gives.
    CMatrix s = Numbered();
    s.Scale({2, 3, -1});
    CVector a{1, 2, 3}, b{1, 2, 3};
    Transform(a, Numbered());
    Transform(b, s);
    ExpectVector(b, 2 * a.x, 3 * a.y, -a.z, 0);

    // A unit cube turned 45 degrees about Y and moved.
    CMatrix r;
    r.SetRotationYRadFull(pi / 4);
    r.Translate({10, 0, 0});
    CVector min{-1, -1, -1}, max{1, 1, 1};
    TransformBounds(min, max, r);
    EXPECT_NEAR(min.x, 10 - std::sqrt(2.0), 0.02);
    EXPECT_NEAR(max.x, 10 + std::sqrt(2.0), 0.02);
    EXPECT_NEAR(min.z, -std::sqrt(2.0), 0.02);
    EXPECT_EQ(min.y, -1);
    EXPECT_EQ(max.y, 1);
    EXPECT_NEAR(max.z, std::sqrt(2.0), 0.02);
}

TEST(Matrix, HomogeneousTransform) {
    CMatrix4 m;
    for (int k = 0; k < 4; ++k) m.m[5 * k] = 1;
    m.m[3] = 4;   // x + 4
    m.m[14] = 1;  // w = z + 1
    CVector v{2, 3, 1};
    TransformHomogeneous(v, m);
    ExpectVector(v, 3, 1.5f, 0.5f, 0);
    // w = 0: no division.
    CVector w{2, 3, -1};
    TransformHomogeneous(w, m);
    ExpectVector(w, 6, 3, -1, 0);
}

TEST(Matrix, ConcatAppliesTheFirstFirstAndAllowsAliasing) {
    std::mt19937 rng(7);
    CMatrix a = RandomRigid(rng), b = Numbered();
    CMatrix separate;
    MatrixConcat(a, b, separate);
    CVector p{3, -4, 5}, viaTwo{3, -4, 5};
    Transform(viaTwo, a);
    Transform(viaTwo, b);
    Transform(p, separate);
    ExpectVector(p, viaTwo.x, viaTwo.y, viaTwo.z, 2e-3f);

    CMatrix outA = a, outB = b;
    MatrixConcat(outA, b, outA);
    MatrixConcat(a, outB, outB);
    EXPECT_TRUE(SameBits(outA, separate));
    EXPECT_TRUE(SameBits(outB, separate));
    CMatrix values;
    MatrixConcatValues(a, b.m, values);
    EXPECT_TRUE(SameBits(values, separate));

    // Rotation only: the output's translation stays.
    CMatrix three = Numbered();
    three.m[9] = 99;
    MatrixConcat3(a, b, three);
    EXPECT_EQ(three.m[9], 99);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(three.m[k], separate.m[k]);
    CMatrix a3 = a, b3 = b;
    MatrixConcat3(a3, b, a3);
    MatrixConcat3(a, b3, b3);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(a3.m[k], separate.m[k]);
        EXPECT_EQ(b3.m[k], separate.m[k]);
    }
    EXPECT_EQ(a3.m[9], a.m[9]);
    EXPECT_EQ(b3.m[9], b.m[9]);

    // 4 × 4: b·a, and the output may be an input.
    CMatrix4 m1, m2, out;
    for (int k = 0; k < 16; ++k) {
        m1.m[k] = float(k % 5) - 2;
        m2.m[k] = float(k % 7) - 3;
    }
    Matrix4Concat(m1, m2, out);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += m2.m[4 * row + k] * m1.m[4 * k + col];
            EXPECT_EQ(out.m[4 * row + col], sum);
        }
    CMatrix4 alias = m1;
    Matrix4Concat(alias, m2, alias);
    EXPECT_EQ(std::memcmp(alias.m, out.m, sizeof out.m), 0);
    alias = m2;
    Matrix4Concat(m1, alias, alias);
    EXPECT_EQ(std::memcmp(alias.m, out.m, sizeof out.m), 0);
}

// Each element of the rotation product is the row-by-column sum in double, in order, rounded by
// ToSingle once, whatever the inputs and even when the output is an input.
TEST(Matrix, RotationProductIsTheOrderedDoubleSum) {
    std::mt19937 rng(1183);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> scale(-30, 66);
    for (int n = 0; n < 20000; ++n) {
        float a[9], b[9];
        // Scales up to 2^66 per factor take some products beyond the float range.
        const float fa = std::ldexp(1.0f, n % 2 ? scale(rng) : 0);
        const float fb = std::ldexp(1.0f, n % 2 ? scale(rng) : 0);
        for (int k = 0; k < 9; ++k) a[k] = unit(rng) * fa, b[k] = unit(rng) * fb;
        if (n == 0) {
            // FLT_MAX + 1e30 lies within half a step of FLT_MAX: ToSingle makes it infinite.
            a[0] = std::numeric_limits<float>::max(), a[3] = 1e30f, a[6] = 0.0f;
            b[0] = 1.0f, b[1] = 1.0f, b[2] = 0.0f;
        }
        float expected[9];
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                expected[3 * row + col] =
                    ToSingle(double(b[3 * row]) * a[col] + double(b[3 * row + 1]) * a[3 + col] +
                             double(b[3 * row + 2]) * a[6 + col]);
        float out[9], inA[9], inB[9];
        std::memcpy(inA, a, sizeof a);
        std::memcpy(inB, b, sizeof b);
        RotationConcat3(a, b, out);
        RotationConcat3(inA, b, inA);
        RotationConcat3(a, inB, inB);
        for (const float* got : std::initializer_list<const float*>{out, inA, inB})
            ASSERT_EQ(std::memcmp(got, expected, sizeof expected), 0) << n;
    }
}

TEST(Matrix, InverseOfRigidTransforms) {
    std::mt19937 rng(11);
    for (int n = 0; n < 200; ++n) {
        CMatrix m = RandomRigid(rng), inv, both;
        InvertMatrix(inv, m, 0);
        MatrixConcat(m, inv, both);
        // Rotation within float precision; the translation scales with the position.
        for (int k = 0; k < 9; ++k)
            ASSERT_NEAR(both.m[k], (k % 4 == 0) ? 1.0f : 0.0f, 1e-5f) << n << " " << k;
        CVector p{1, 2, 3};
        Transform(p, both);
        ASSERT_NEAR(p.x, 1, 1e-4f);
        ASSERT_NEAR(p.z, 3, 1e-4f);
    }
    // A scaled matrix inverts too; with rotationOnly the destination keeps its translation.
    CMatrix s = Numbered();
    s.SetRotationZDeg(30);
    s.Scale({2, 2, 2});
    CMatrix inv = Numbered();
    InvertMatrix(inv, s, 1);
    EXPECT_EQ(inv.m[9], 10);
    CVector v{1, 1, 1};
    Rotate(v, s);
    Rotate(v, inv);
    ExpectVector(v, 1, 1, 1, 1e-6f);
    // dst may be src.
    std::mt19937 rng2(3);
    CMatrix m = RandomRigid(rng2), copy = m, apart;
    InvertMatrix(apart, copy, 0);
    InvertMatrix(m, m, 0);
    EXPECT_TRUE(SameBits(m, apart));
}

TEST(Matrix, ViewAnglesOutOfAMatrix) {
    CMatrix m;
    m.m[0] = m.m[6] = 0;
    EXPECT_EQ(MatrixYAngle(m), 0);
    m.m[0] = 0.0005f;
    m.m[6] = -0.0005f;
    EXPECT_EQ(MatrixYAngle(m), 0);
    // The four quadrants of a turn about Y come back in 0..2pi.
    for (double heading : {0.0, 0.5, 2.0, 3.5, 5.5}) {
        SCOPED_TRACE(heading);
        CMatrix y;
        y.SetRotationYRad(heading);
        EXPECT_NEAR(MatrixYAngle(y), heading, 0.02);
        CMatrix x;
        x.SetRotationXRad(heading);
        // The pitch reads the sine, and mirrors it where the cosine is negative.
        double a = std::asin(std::sin(heading));
        double expect = std::cos(heading) < 0 ? 2 * pi - a : a;
        EXPECT_NEAR(MatrixXAngle(x), expect, 0.02);
    }
    // Rounding can push m5 just beyond 1: still the quarter turn, not NaN.
    CMatrix over;
    over.m[5] = 1.0000001f;
    over.m[4] = 0;
    EXPECT_FLOAT_EQ(MatrixXAngle(over), float(pi / 2));
}

struct CLookAtCall {
    int nCalls = 0;
    CVector q, p, up;
};
CLookAtCall g_lookAtCall;

void RecordLookAt(const CVector* pQ, const CVector* pP, const CVector* pUp, CMatrix* pOut) {
    ++g_lookAtCall.nCalls;
    g_lookAtCall.q = *pQ;
    g_lookAtCall.p = *pP;
    g_lookAtCall.up = *pUp;
    for (int k = 0; k < 12; ++k) pOut->m[k] = 42;
}

TEST(Matrix, LookAt) {
    CMatrix m = Numbered();
    LookAtMatrix({0, 0, 0}, {0, 0, 10}, {0, 5, 0}, m);
    EXPECT_TRUE(SameValues(m, *NewIdentityMatrix()));

    // p becomes the origin and q lies straight ahead on the third axis.
    CVector p{1, 2, 3}, q{4, 6, 3}, up{1, 10, 3};
    LookAtMatrix(p, q, up, m);
    CVector tp = p, tq = q, tu = up;
    Transform(tp, m);
    Transform(tq, m);
    Transform(tu, m);
    ExpectVector(tp, 0, 0, 0, 1e-5f);
    ExpectVector(tq, 0, 0, 5, 1e-5f);
    EXPECT_NEAR(tu.x, 0, 1e-5f);
    EXPECT_GT(tu.y, 0);

    // The plug-in's routine replaces the construction while it is installed.
    EXPECT_EQ(SetLookAtReplacement(RecordLookAt), nullptr);
    LookAtMatrix(p, q, up, m);
    EXPECT_EQ(g_lookAtCall.nCalls, 1);
    ExpectVector(g_lookAtCall.q, 4, 6, 3, 0);
    ExpectVector(g_lookAtCall.p, 1, 2, 3, 0);
    ExpectVector(g_lookAtCall.up, 1, 10, 3, 0);
    EXPECT_EQ(m.m[0], 42);
    EXPECT_EQ(m.m[11], 42);
    EXPECT_EQ(SetLookAtReplacement(nullptr), &RecordLookAt);
    LookAtMatrix(p, q, up, m);
    EXPECT_EQ(g_lookAtCall.nCalls, 1);
    EXPECT_NE(m.m[0], 42);
}

}  // namespace
