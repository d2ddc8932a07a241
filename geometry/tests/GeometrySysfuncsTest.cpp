// The vector functions that the system-function layer reaches through the geometry's hook set,
// with the geometry installed: rotations about a point, the angle to the Y axis and polar
// vectors, natively and as compiled scripts see them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/AngleTables.h"
#include "geometry/GeometryInit.h"
#include "geometry/Matrix.h"
#include "geometry/VectorOps.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/VectorSysfuncFixture.h"

namespace {

class GeometrySysfuncs : public sysfunctest::CVectorSysfuncTest {
protected:
    void SetUp() override {
        sysfunctest::CVectorSysfuncTest::SetUp();
        GeometryInit();
    }
    void TearDown() override {
        GeometryExit();
        sysfunctest::CVectorSysfuncTest::TearDown();
    }
    double Real(const char* pszName, std::initializer_list<CPoly> args) {
        CPoly r = CallByName(pszName, args);
        EXPECT_EQ(r.m_nTag, kPolyReal);
        return r.m_nTag == kPolyReal ? r.RealValue() : -1.0;
    }

    // Type errors of native code.
    sysfunctest::CRecordedBoxes m_boxes;
};

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }

TEST_F(GeometrySysfuncs, MoveAroundRotatesTheFirstArgumentInPlace) {
    struct Case {
        CVector v, origin;
        int32_t ax, ay, az;
    };
    for (const Case& c : {Case{{1, 0, 0}, {0, 0, 0}, 0, 90, 0},
                          Case{{3, 2, 1}, {1, 1, 1}, 30, -45, 200},
                          Case{{5, 0, -2}, {2, 0, 3}, 0, 0, 90},
                          Case{{0.25f, -7, 4}, {-1, 2, 0.5f}, 0, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.ax << " " << c.ay << " " << c.az);
        CPoly v = Vec(c.v);
        CPoly alias = v;  // another variable holding the same vector
        CPoly r = CallByName("VMoveAround", {v, Vec(c.origin), I(c.ax), I(c.ay), I(c.az)});
        ASSERT_EQ(r.m_nTag, kPolyVector);
        EXPECT_EQ(r.VectorData(), v.VectorData());
        // By hand: d = v - origin turned by the Euler rotation, then origin + d, rounded once.
        CMatrix m;
        m.SetEulerDeg(c.ax, c.ay, c.az);
        const double d[3] = {double(c.v.x) - c.origin.x, double(c.v.y) - c.origin.y,
                             double(c.v.z) - c.origin.z};
        const double o[3] = {c.origin.x, c.origin.y, c.origin.z};
        double e[3];
        for (int i = 0; i < 3; ++i)
            e[i] = (m.m[3 * i] * d[0] + m.m[3 * i + 1] * d[1] + m.m[3 * i + 2] * d[2]) + o[i];
        ExpectSame(Of(alias), MakeVector(e[0], e[1], e[2]));
    }
    // (1, 0, 0) turned 90 degrees about Y goes to (0, 0, 1) (the rows (c, 0, -s), (0, 1, 0),
    // (s, 0, c)); about (1, 0, 1) the same turn takes (2, 0, 1) to (1, 0, 2).
    CPoly v = Vec({1, 0, 0});
    CallByName("VMoveAround", {v, Vec({}), I(0), I(90), I(0)});
    ExpectSame(Of(v), {0, 0, 1});
    v = Vec({2, 0, 1});
    CallByName("VMoveAround", {v, Vec({1, 0, 1}), I(0), I(90), I(0)});
    ExpectSame(Of(v), {1, 0, 2});
    // All angles 0, given or omitted (NIL), leave the vector as it was.
    v = Vec({0.1f, 0.2f, 0.3f});
    CallByName("VMoveAround", {v, Vec({5, 6, 7}), I(0)});
    ExpectSame(Of(v), {0.1f, 0.2f, 0.3f});
    EXPECT_TRUE(m_boxes.m_texts.empty());
}

TEST_F(GeometrySysfuncs, MoveAroundReadsWholeDegreesAndRefusesNonVectorsSilently) {
    // REAL angles are rounded: 89.6 acts as 90.
    CPoly a = Vec({1, 0, 0}), b = Vec({1, 0, 0});
    CallByName("VMoveAround", {a, Vec({}), R(0.4), R(89.6), I(0)});
    CallByName("VMoveAround", {b, Vec({}), I(0), I(90), I(0)});
    ExpectSame(Of(a), Of(b));
    // Either of the first two no vector: a new zero vector and nothing else.
    CPoly v = Vec({1, 2, 3});
    for (const std::vector<CPoly>& args : std::vector<std::vector<CPoly>>{
             {I(1), v, I(90), I(0), I(0)}, {v, CPoly::Nil(), I(90), I(0), I(0)}}) {
        CPoly r = CallWith("VMoveAround", args);
        ASSERT_EQ(r.m_nTag, kPolyVector);
        EXPECT_NE(r.VectorData(), v.VectorData());
        ExpectSame(Of(r), {0, 0, 0});
    }
    ExpectSame(Of(v), {1, 2, 3});
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(m_boxes.m_texts.empty());
}

TEST_F(GeometrySysfuncs, XRotationIsTheAngleToTheYAxis) {
    // A step of 0.01 in the cosine is up to about 0.8 degrees away from the poles.
    const double kStep = 1.0;
    struct Case {
        CVector to;
        double expect;
    };
    for (const Case& c : {Case{{0, 1, 0}, 0.0}, Case{{1, 0, 0}, 90.0}, Case{{0, -1, 0}, 180.0},
                          Case{{0, 0, -3}, 90.0}, Case{{1, 1, 0}, 45.0}, Case{{0, -5, 5}, 135.0},
                          Case{{0, 1000, 1}, 0.0}}) {
        SCOPED_TRACE(testing::Message() << c.to.x << " " << c.to.y << " " << c.to.z);
        EXPECT_NEAR(Real("VCalcXRotate", {Vec({}), Vec(c.to)}), c.expect, kStep);
    }
    // Exactly the table: the cosine through FastInvSqrt, the angle through FastACos.
    const CVector from{1, 2, 3}, to{4, -1, 2};
    const double cosine = (-3.0f) * double(FastInvSqrt(9.0f + 9.0f + 1.0f));
    EXPECT_EQ(Real("VCalcXRotate", {Vec(from), Vec(to)}), FastACos(cosine) * 57.29577951308232);
    // A vector to itself has no direction: 0, as have arguments that are not vectors.
    CPoly v = Vec({1, 2, 3});
    EXPECT_EQ(Real("VCalcXRotate", {v, v}), 0.0);
    EXPECT_EQ(Real("VCalcXRotate", {Vec({4, 4, 4}), Vec({4, 4, 4})}), 0.0);
    EXPECT_EQ(Real("VCalcXRotate", {I(0), Vec({0, -1, 0})}), 0.0);
    EXPECT_EQ(Real("VCalcXRotate", {Vec({}), CPoly::Nil()}), 0.0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GeometrySysfuncs, PolarVectorFromDegrees) {
    const double kDeg = 0.017453292519943295;
    CVector expect;
    VectorFromPolar(expect, 90 * kDeg, 90 * kDeg, 2.0);
    CPoly r = CallByName("VPolar", {I(90), I(90), I(2)});
    ASSERT_EQ(r.m_nTag, kPolyVector);
    ExpectSame(Of(r), expect);
    EXPECT_NEAR(Of(r).x, 2.0f, 1e-4f);
    // REAL angles unchanged, NIL as 0.
    VectorFromPolar(expect, 30.5 * kDeg, 0.0, 1.5);
    ExpectSame(Of(CallByName("VPolar", {R(30.5), CPoly::Nil(), R(1.5)})), expect);
    // With a fourth VECTOR: written into it, which is the result.
    CPoly into = Vec({9, 9, 9});
    CPoly alias = into;
    VectorFromPolar(expect, 45 * kDeg, 60 * kDeg, 3.0);
    r = CallByName("VPolar", {I(45), I(60), I(3), into});
    EXPECT_EQ(r.VectorData(), into.VectorData());
    ExpectSame(Of(alias), expect);
    EXPECT_TRUE(m_boxes.m_texts.empty());
    // A fourth argument of another type: a new vector.
    r = CallByName("VPolar", {I(45), I(60), I(3), I(7)});
    ASSERT_EQ(r.m_nTag, kPolyVector);
    ExpectSame(Of(r), expect);
}

// The quarter-wave rule, computed here from the sine itself: entry k of the table is sin(0.01 k +
// 0.005) between the exact ends 0 and 1; the sine is entry i and the cosine entry 157 - i, folded
// into the other quadrants. The two entries lie at slightly different angles, so each lookup may
// stray about half a percent from the unit circle and a length up to about 0.7 % from the radius
// (5.031 for 30, 40, 5) and still be right.
double RuleEntry(int k) { return k == 0 ? 0.0 : k == 157 ? 1.0 : std::sin(0.01 * k + 0.005); }
double RuleSinCos(double angle, double& cosine) {
    int i = int(std::nearbyint(100.0 * angle));
    while (i < 0) i += 628;
    while (i > 628) i -= 628;
    double sine;
    if (i < 157) {
        sine = RuleEntry(i);
        cosine = RuleEntry(157 - i);
    } else if (i < 314) {
        sine = RuleEntry(314 - i);
        cosine = -RuleEntry(i - 157);
    } else if (i < 471) {
        sine = -RuleEntry(i - 314);
        cosine = -RuleEntry(471 - i);
    } else {
        sine = -RuleEntry(628 - i);
        cosine = RuleEntry(i - 471);
    }
    return sine;
}

TEST_F(GeometrySysfuncs, PolarVectorFollowsTheTableRuleAtEveryQuadrant) {
    const double kDeg = std::numbers::pi / 180;
    struct Case {
        double theta, phi, radius;
    };
    for (const Case& c : std::initializer_list<Case>{{30, 40, 5},
                                                     {0, 0, 1},
                                                     {90, 90, 2},
                                                     {135, 10, 3},
                                                     {200, 100, 1},
                                                     {300, 250, 4},
                                                     {359.5, 179.5, 1},
                                                     {-45, -30, 2},
                                                     {725, 400, 0.5},
                                                     {17.3, 88.8, 10}}) {
        SCOPED_TRACE(testing::Message() << c.theta << " " << c.phi << " " << c.radius);
        double cosA, cosE;
        double sinA = RuleSinCos(c.theta * kDeg, cosA);
        double sinE = RuleSinCos(c.phi * kDeg, cosE);
        CPoly r = CallByName("VPolar", {R(c.theta), R(c.phi), R(c.radius)});
        ASSERT_EQ(r.m_nTag, kPolyVector);
        CVector v = Of(r);
        EXPECT_NEAR(v.x, c.radius * sinA * sinE, 1e-6 * c.radius);
        EXPECT_NEAR(v.y, c.radius * cosE, 1e-6 * c.radius);
        EXPECT_NEAR(v.z, c.radius * cosA * sinE, 1e-6 * c.radius);
        EXPECT_NEAR(v.Length(), c.radius, 0.01 * c.radius);
    }
    CVector v = Of(CallByName("VPolar", {I(30), I(40), I(5)}));
    EXPECT_NEAR(v.x, 1.62401, 1e-5);
    EXPECT_NEAR(v.y, 3.83772, 1e-5);
    EXPECT_NEAR(v.z, 2.81862, 1e-5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(GeometrySysfuncs, PolarTakesAStringRadiusAsATypeErrorAndZero) {
    CPoly r = CallByName("VPolar", {I(90), I(90), CPoly::String("2", 1)});
    ASSERT_EQ(r.m_nTag, kPolyVector);
    ExpectSame(Of(r), {0, 0, 0});
    ASSERT_EQ(m_boxes.m_texts.size(), 1u);
    EXPECT_EQ(m_boxes.m_texts[0], "CPoly has type STRING instead of NUM, value is: 2");
}

// As compiled scripts call them: the optional angles, and the move seen through another LOCAL.
class GeometryScripts : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        GeometryInit();
        sysfunctest::CScriptSystemTest::SetUp();
    }
    void TearDown() override {
        sysfunctest::CScriptSystemTest::TearDown();
        GeometryExit();
    }
};

TEST_F(GeometryScripts, VectorFunctionsInScripts) {
    Load(
        "FUNCTION Move\nLOCAL v := Vector{1, 0, 0}, w := v\n"
        "VMoveAround(v, Vector{0, 0, 0}, 0, 90)\nRETURN w\n"
        "FUNCTION MoveX\nLOCAL v := Vector{0, 1, 0}\nRETURN VMoveAround(v, Vector{0, 0, 0}, 90)\n"
        "FUNCTION Up\nRETURN VCalcXRotate(Vector{0, 0, 0}, Vector{0, -2, 0})\n"
        "FUNCTION Polar\nLOCAL v := Vector{0, 0, 0}, w := v\nVPolar(90, 90, 2, v)\nRETURN w\n");
    EXPECT_EQ(Call("Move"), "VECTOR{0.000, 0.000, 1.000}");
    EXPECT_EQ(Call("MoveX"), "VECTOR{0.000, 0.000, -1.000}");
    EXPECT_EQ(Call("Up"), "180");
    EXPECT_EQ(Call("Polar"), "VECTOR{2.000, 0.000, 0.000}");
    EXPECT_TRUE(m_reports.empty()) << m_reports.front();
}

}  // namespace
