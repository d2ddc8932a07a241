// The vector system functions through their records: new vectors, results written into vecRes,
// changes in place and the tolerance tests.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "script/runtime/DynMemory.h"
#include "script/runtime/SimConst.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

// Calls the vector functions through their registered records and compares the results with worked
// tables. A row lists its arguments as CArg, either bare components or ready values; Call turns
// them into rooted script vectors and passes them on by name, and Components copies a result's
// three floats into this struct for comparison. Tests that care about sharing hold their vectors
// in CPolyRoot themselves and use CallByName, since Call makes new blocks each time. Errors()
// gathers the argument reports, and the tests of valid calls require it to be empty.
struct CXYZ {
    float x, y, z;
};

// An argument: a new vector of the three components, or a value as it is.
struct CArg {
    // Picks the source: m_xyz when true, m_value when false. Rows keep bare floats because the
    // script vector is made in Call, where a root can hold it at once.
    bool m_bVector;
    CXYZ m_xyz;
    CPoly m_value;
    CArg(float x, float y, float z) : m_bVector(true), m_xyz{x, y, z} {}
    // Implicit, so that table rows mix vectors and values.
    CArg(CPoly value) : m_bVector(false), m_xyz{}, m_value(value) {}
};

CXYZ Components(const CPoly& v) {
    const float* p = v.VectorData();
    return {p[0], p[1], p[2]};
}

class VectorSysfuncs : public sysfunctest::CRegisteredSysfuncTest {
protected:
    // The arguments live in roots while the call may allocate.
    CPoly Call(const char* pszName, const std::vector<CArg>& args) {
        // A deque does not move its elements when it grows at the end, so each root stays where it
        // was made while the next vector is allocated.
        std::deque<CPolyRoot> roots;
        for (const CArg& a : args) roots.emplace_back(a.m_bVector ? NewVec(a.m_xyz) : a.m_value);
        std::vector<CPoly> values;
        for (CPolyRoot& root : roots) values.push_back(*root);
        return CallWith(pszName, values);
    }
    // The result is not rooted; the caller has to put it in a CPolyRoot before anything else
    // allocates.
    CPoly NewVec(const CXYZ& v) {
        return CPoly::Vector(sim::NewVector(CurrentRuntimeThread(), v.x, v.y, v.z));
    }
};

CPoly VectorSysfuncsI(int32_t n) { return CPoly::Int(n); }
CPoly VectorSysfuncsR(double d) { return CPoly::Real(d); }

// The optional vecRes is a second record, not a range: VAdd has a head taking exactly 2 arguments
// and a next record taking exactly 3, under the same name. The head's help text shows both forms
// at once by bracketing the last argument.
TEST_F(VectorSysfuncs, VectorResultsComeInTwoFormsChainedByArgumentCount) {
    struct Case {
        const char* pszName;
        uint8_t nFirst;
        const char* pszSignature;
    };
    for (auto [pszName, nFirst, pszSignature] :
         std::initializer_list<Case>{{"VNorm", 1, "VECTOR <- ( VECTOR,[VECTOR])"},
                                     {"VNeg", 1, "VECTOR <- ( VECTOR,[VECTOR])"},
                                     {"VEnlarge", 3, "VECTOR <- ( VECTOR, VECTOR, NUM,[VECTOR])"},
                                     {"VLerp", 3, "VECTOR <- ( VECTOR, VECTOR, REAL,[VECTOR])"},
                                     {"VAdd", 2, "VECTOR <- ( VECTOR, VECTOR,[VECTOR])"},
                                     {"VXRot", 2, "VECTOR <- ( NUM, NUM,[VECTOR])"},
                                     {"VScaleTo", 2, "VECTOR <- ( VECTOR, NUM,[VECTOR])"}}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pHead = SysfuncLookupName(pszName);
        ASSERT_NE(pHead, nullptr);
        ASSERT_NE(pHead->m_pNext, nullptr);
        EXPECT_EQ(pHead->m_pNext->m_pNext, nullptr);
        EXPECT_EQ(pHead->m_nMinArgs, nFirst);
        EXPECT_EQ(pHead->m_nMaxArgs, nFirst);
        EXPECT_EQ(pHead->m_pNext->m_nMinArgs, nFirst + 1);
        EXPECT_EQ(pHead->m_pNext->m_nMaxArgs, nFirst + 1);
        EXPECT_STREQ(pHead->m_pNext->m_pszName, pszName);
        EXPECT_NE(pHead->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_NE(pHead->m_pNext->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_EQ(SysfuncHelpText(*pHead), pszSignature);
    }
}

// VLerp does not clamp its factor: 2.0 from (1, 1, 1) to (2, 3, 4) gives 1 + 2 * 3 = 7 in z, and
// -1.0 goes back past the start. VEnlarge adds to the distance between the points, 10 + 5 = 15 or
// 10 - 5 = 5, and leaves coinciding points alone, as they give no direction. VNorm and VScaleTo
// likewise keep a zero vector at zero instead of dividing by its length.
TEST_F(VectorSysfuncs, NewVectors) {
    struct Case {
        const char* pszName;
        std::vector<CArg> args;
        CXYZ expect;
    };
    // The rotations take degrees and a length. The rows fix the axes: VYRot starts at +Z and
    // reaches -X at 90, VXRot starts at -Y and reaches -Z at 90, VZRot is at -X at 90 and at +Y at
    // 180.
    const Case cases[] = {
        {"VNorm", {{0, 0, 0}}, {0, 0, 0}},
        {"VNorm", {{3, 0, 4}}, {0.6f, 0, 0.8f}},
        {"VNeg", {{1, -2, 3}}, {-1, 2, -3}},
        {"VAdd", {{1, 2, 3}, {10, 20, 30}}, {11, 22, 33}},
        {"VSub", {{1, 2, 3}, {10, 20, 30}}, {-9, -18, -27}},
        {"VMul", {{1, 2, 3}, {10, 20, 30}}, {10, 40, 90}},
        {"VCross", {{1, 0, 0}, {0, 1, 0}}, {0, 0, 1}},
        {"VHalf", {{1, 2, 3}, {3, 4, 5}}, {2, 3, 4}},
        {"VThird", {{0, 0, 0}, {3, 3, 3}}, {1, 1, 1}},
        {"VLerp", {{1, 1, 1}, {2, 3, 4}, VectorSysfuncsR(2.0)}, {3, 5, 7}},
        {"VLerp", {{1, 1, 1}, {2, 3, 4}, VectorSysfuncsR(-1.0)}, {0, -1, -2}},
        {"VScale", {{1, -2, 3}, VectorSysfuncsI(2)}, {2, -4, 6}},
        {"VScale", {{1, -2, 3}, VectorSysfuncsR(0.5)}, {0.5f, -1, 1.5f}},
        {"VScaleTo", {{3, 0, 4}, VectorSysfuncsI(10)}, {6, 0, 8}},
        {"VScaleTo", {{0, 0, 0}, VectorSysfuncsI(10)}, {0, 0, 0}},
        {"VEnlarge", {{0, 0, 0}, {0, 0, 10}, VectorSysfuncsI(5)}, {0, 0, 15}},
        {"VEnlarge", {{0, 0, 0}, {0, 0, 10}, VectorSysfuncsR(-5.0)}, {0, 0, 5}},
        {"VEnlarge", {{1, 2, 3}, {1, 2, 3}, VectorSysfuncsI(5)}, {1, 2, 3}},
        {"VYRot", {VectorSysfuncsI(0), VectorSysfuncsI(10)}, {0, 0, 10}},
        {"VYRot", {VectorSysfuncsI(90), VectorSysfuncsI(10)}, {-10, 0, 0}},
        {"VXRot", {VectorSysfuncsI(0), VectorSysfuncsI(10)}, {0, -10, 0}},
        {"VXRot", {VectorSysfuncsR(90.0), VectorSysfuncsI(2)}, {0, 0, -2}},
        {"VZRot", {VectorSysfuncsI(90), VectorSysfuncsI(1)}, {-1, 0, 0}},
        {"VZRot", {VectorSysfuncsI(180), VectorSysfuncsR(3.0)}, {0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CPoly result = Call(c.pszName, c.args);
        ASSERT_EQ(result.m_nTag, kPolyVector) << result.AsText();
        CXYZ v = Components(result);
        EXPECT_NEAR(v.x, c.expect.x, 1e-5);
        EXPECT_NEAR(v.y, c.expect.y, 1e-5);
        EXPECT_NEAR(v.z, c.expect.z, 1e-5);
    }
    // front() is evaluated only when the check fails, so an empty list is never asked for its
    // first entry.
    EXPECT_TRUE(Errors().empty()) << Errors().front();

    // Signs of zero components that the rotations and VNeg make.
    CXYZ x = Components(Call("VXRot", {VectorSysfuncsI(0), VectorSysfuncsI(10)}));
    // Compared as bits, because 0.0f == -0.0f would hide the sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(x.x), 0u);
    EXPECT_TRUE(std::signbit(x.z));
    // True negation gives -0 here, while 0 - x would give +0.
    EXPECT_TRUE(std::signbit(Components(Call("VNeg", {{0, 1, 1}})).x));
    // Beyond the float range a component becomes infinite.
    CXYZ big = Components(Call("VScale", {{3e38f, -3e38f, 1}, VectorSysfuncsI(10)}));
    EXPECT_EQ(big.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(big.y, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(big.z, 10.0f);
}

TEST_F(VectorSysfuncs, VecResTakesTheResultEvenWhenItIsASource) {
    CPolyRoot a(NewVec({1, 2, 3})), b(NewVec({10, 20, 30}));
    // a is both a source and vecRes, so its z becomes 3 + 30 = 33 and its old values are gone.
    CPoly result = CallByName("VAdd", {*a, *b, *a});
    EXPECT_EQ(result, *a);
    EXPECT_FLOAT_EQ(Components(*a).z, 33);

    // The cross product reads both sources before it writes into either.
    *a = NewVec({1, 2, 3});
    *b = NewVec({4, 5, 6});
    // (1, 2, 3) x (4, 5, 6) is (-3, 6, -3). Had x been stored into b first, y would come out as 3
    // * -3 - 1 * 6 = -15.
    EXPECT_EQ(CallByName("VCross", {*a, *b, *b}), *b);
    CXYZ c = Components(*b);
    EXPECT_FLOAT_EQ(c.x, -3);
    EXPECT_FLOAT_EQ(c.y, 6);
    EXPECT_FLOAT_EQ(c.z, -3);
    EXPECT_FLOAT_EQ(Components(*a).x, 1);

    EXPECT_EQ(CallByName("VNorm", {*a, *a}), *a);
    EXPECT_NEAR(Components(*a).x, 1 / std::sqrt(14.0), 1e-6);
    EXPECT_EQ(CallByName("VLerp", {*a, *b, VectorSysfuncsR(0.0), *b}), *b);
    EXPECT_FLOAT_EQ(Components(*b).x, Components(*a).x);
    EXPECT_EQ(CallByName("VXRot", {VectorSysfuncsI(0), VectorSysfuncsI(4), *a}), *a);
    EXPECT_FLOAT_EQ(Components(*a).y, -4);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(VectorSysfuncs, NumbersAndTruthsOfVectors) {
    struct Case {
        const char* pszName;
        std::vector<CArg> args;
        CPoly expect;
    };
    const CPoly kTrue = CPoly::Bool(1), kFalse = CPoly::Bool(0);
    // Pairs of rows bracket the tolerances: VIsEqual accepts a difference of 0.0005 but not 0.002,
    // VOnLine 0.03 but not 0.1, VIsPlanar a triple product of 0.0009 but not 0.0011. VIsEmpty
    // takes -0.0 as zero and VIsZero does not. VLineSideXZ ignores y and changes sign when the
    // line is reversed. A VDistLineXZ line whose ends differ only in y is a point in that plane
    // and gives 0. VDistPlane is signed and uses the normal (1, 1, 1) at its own length: 1 + 1 + 1
    // - 1 = 2.
    const Case cases[] = {
        {"VDot", {{1, 2, 3}, {4, 5, 6}}, VectorSysfuncsR(32)},
        {"VLen", {{3, 0, 4}}, VectorSysfuncsR(5)},
        {"VDist", {{1, 1, 1}, {4, 5, 1}}, VectorSysfuncsR(5)},
        {"VDistXZ", {{1, 100, 1}, {4, -7, 5}}, VectorSysfuncsR(5)},
        {"VIsEqual", {{1, 2, 3}, {1, 2.002f, 3}}, kFalse},
        {"VIsEqual", {{1, 2, 3}, {1, 2.0005f, 3}}, kTrue},
        {"VIsEmpty", {{-0.0f, 0, 0}}, kTrue},
        {"VIsZero", {{-0.0f, 0, 0}}, kFalse},
        {"VIsZero", {{0, 0, 0}}, kTrue},
        {"VIsEmpty", {{0, 0.002f, 0}}, kFalse},
        {"VOnLine", {{5, 0, 0}, {0, 0, 0}, {1, 0, 0}}, kTrue},
        {"VOnLine", {{5, 0.1f, 0}, {0, 0, 0}, {1, 0, 0}}, kFalse},
        {"VOnLine", {{5, 0.03f, 0}, {0, 0, 0}, {1, 0, 0}}, kTrue},
        {"VLineSideXZ", {{1, 0, 1}, {0, 0, 0}, {0, 0, 2}}, VectorSysfuncsR(2)},
        {"VLineSideXZ", {{1, 0, 1}, {0, 0, 2}, {0, 0, 0}}, VectorSysfuncsR(-2)},
        {"VLineSideXZ", {{0, 9, 1}, {0, 0, 0}, {0, 0, 2}}, VectorSysfuncsR(0)},
        {"VSTP", {{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}, VectorSysfuncsR(2)},
        {"VIsPlanar", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0.0009f}, {0, 0, 0}}, kTrue},
        {"VIsPlanar", {{1, 0, 0}, {0, 1, 0}, {0, 0, 0.0011f}, {0, 0, 0}}, kFalse},
        {"VDistLine", {{5, 3, 4}, {2, 2, 2}, {2, 2, 2}}, VectorSysfuncsR(0)},
        {"VDistLine", {{5, 0, 0}, {0, 0, 0}, {10, 0, 0}}, VectorSysfuncsR(0)},
        {"VDistLineXZ", {{5, 3, 4}, {7, 7, 7}, {7, 1, 7}}, VectorSysfuncsR(0)},
        {"VDistPlane", {{1, 1, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, VectorSysfuncsR(2)},
        {"VDistPlane", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, VectorSysfuncsR(-1)},
        {"VAngle", {{0, 0, 0}, {1, 2, 3}}, VectorSysfuncsR(90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The second Call runs only when the comparison fails, to put the actual value in the
        // message.
        EXPECT_EQ(Call(c.pszName, c.args), c.expect) << Call(c.pszName, c.args).AsText();
    }

    struct NearCase {
        const char* pszName;
        std::vector<CArg> args;
        double expect;
    };
    const NearCase nearCases[] = {
        {"VDistLine", {{5, 3, 4}, {0, 0, 0}, {10, 0, 0}}, 5.0},
        {"VDistLineXZ", {{5, 3, -2}, {0, 0, 0}, {10, 0, 0}}, 2.0},
        {"VAngle", {{1, 0, 0}, {0, 0, 3}}, 90.0},
        {"VAngle", {{1, 0, 0}, {-1, 0, 0}}, 180.0},
        {"VAngle", {{1, 0, 0}, {1, 1, 0}}, 45.0},
        // Parallel: the fast roots bring the cosine near 1, never beyond it.
        {"VAngle", {{1, 1, 1}, {2, 2, 2}}, 0.0},
        {"VAngle", {{1, 1, 1}, {7, 7, 7}}, 0.0},
    };
    for (const NearCase& c : nearCases) {
        SCOPED_TRACE(c.pszName);
        CPoly result = Call(c.pszName, c.args);
        ASSERT_EQ(result.m_nTag, kPolyReal);
        // A small error in the cosine grows near 1: 0.05 degrees there allows a cosine error of
        // about 4e-7. An arc cosine taken beyond 1 would give NaN, which fails this check.
        EXPECT_NEAR(result.RealValue(), c.expect, 0.05);
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(VectorSysfuncs, ComponentsChangeTheSharedBlockInPlace) {
    CPolyRoot v(NewVec({0, 0, 0}));
    // The put functions return their argument as given, while the block holds the nearest float,
    // so the getter answers 1.100000023841858.
    EXPECT_EQ(CallByName("VPutX", {*v, VectorSysfuncsR(1.1)}), VectorSysfuncsR(1.1));
    EXPECT_EQ(CallByName("VGetX", {*v}), VectorSysfuncsR(1.100000023841858));
    // 16777217 is 2^24 + 1, which has no float of its own; it is stored as 16777216, yet the INT
    // comes back unchanged.
    EXPECT_EQ(CallByName("VPutY", {*v, VectorSysfuncsI(16777217)}), VectorSysfuncsI(16777217));
    EXPECT_EQ(CallByName("VGetY", {*v}), VectorSysfuncsR(16777216.0));
    // The second argument is not checked: NIL reads as INT 0.
    EXPECT_EQ(CallByName("VPutZ", {*v, CPoly{}}), CPoly{});
    EXPECT_EQ(CallByName("VGetZ", {*v}), VectorSysfuncsR(0.0));

    EXPECT_EQ(CallByName("VAddX", {*v, VectorSysfuncsI(1)}), VectorSysfuncsI(1));
    EXPECT_EQ(CallByName("VGetX", {*v}), VectorSysfuncsR(double(1.1f + 1.0f)));
    EXPECT_EQ(CallByName("VAddZ", {*v, VectorSysfuncsR(0.25)}), VectorSysfuncsR(0.25));
    EXPECT_EQ(CallByName("VAddZ", {*v, VectorSysfuncsR(1e300)}), VectorSysfuncsR(1e300));
    EXPECT_TRUE(std::isinf(Components(*v).z));

    CPolyRoot w(NewVec({4, 5, 6}));
    EXPECT_EQ(CallByName("VPut", {*v, *w}), *v);
    EXPECT_EQ(CallByName("VPut", {*v, *v}), *v);
    CXYZ c = Components(*v);
    EXPECT_EQ(c.x, 4);
    EXPECT_EQ(c.y, 5);
    EXPECT_EQ(c.z, 6);

    CPoly clone = CallByName("VClone", {*v});
    EXPECT_NE(clone.VectorData(), v->VectorData());
    EXPECT_EQ(Components(clone).y, 5);
    EXPECT_EQ(CallByName("VClear", {*v}), *v);
    // VIsZero refuses -0.0, so VClear has to write positive zeros.
    EXPECT_EQ(CallByName("VIsZero", {*v}), CPoly::Bool(1));
    EXPECT_EQ(Components(clone).y, 5);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(VectorSysfuncs, WrongArgumentsAreReportedWithANewZeroVector) {
    struct Case {
        const char* pszName;
        std::vector<CArg> args;
        const char* pszReport;
    };
    CPoly zeroed{kPolyVector, 0, 0};  // what a type error leaves of a VECTOR
    // VLerp demands a REAL factor, so even INT 1 is refused. With three arguments VAdd is checked
    // against its longer form, hence the report on argument 3. The VECTOR tag of zeroed is right
    // but it carries no data, which gives the general report without an argument number.
    const Case cases[] = {
        {"VLerp",
         {{0, 0, 0}, {1, 1, 1}, VectorSysfuncsI(1)},
         "Arg 3 for sysfunc 'VLerp' has type INT instead of REAL"},
        {"VAdd", {{0, 0, 0}, VectorSysfuncsI(1)}, "Arg 2 for sysfunc 'VAdd' has type INT instead of VECTOR"},
        {"VAdd",
         {{0, 0, 0}, {0, 0, 0}, VectorSysfuncsI(1)},
         "Arg 3 for sysfunc 'VAdd' has type INT instead of VECTOR"},
        {"VNorm", {zeroed}, "Arg error for sysfunc 'VNorm'"},
        {"VGetX", {CPoly::Color(1)}, "Arg 1 for sysfunc 'VGetX' has type COLOR instead of VECTOR"},
        {"VPutX", {VectorSysfuncsI(1), VectorSysfuncsI(1)}, "Arg 1 for sysfunc 'VPutX' has type INT instead of VECTOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        CPoly result = Call(c.pszName, c.args);
        ExpectNewReport(nBefore, c.pszReport);
        if (result.m_nTag == kPolyVector) {
            CXYZ v = Components(result);
            EXPECT_EQ(v.x + v.y + v.z, 0.0f);
        }
    }
}

// The colour and priority functions check only what they name: a colour first, an INT level.
TEST_F(VectorSysfuncs, ColourAndPriorityArgumentsAreChecked) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly result;
        const char* pszReport;
    };
    const Case cases[] = {
        {"GetRValue", {VectorSysfuncsI(1)}, VectorSysfuncsI(0), "Arg 1 for sysfunc 'GetRValue' has type INT instead of COLOR"},
        {"PutBValue",
         {VectorSysfuncsI(1), VectorSysfuncsI(1)},
         CPoly::Color(0),
         "Arg 1 for sysfunc 'PutBValue' has type INT instead of COLOR"},
        {"SetThreadPriority",
         {VectorSysfuncsR(-1.0)},
         CPoly::Bool(0),
         "Arg 1 for sysfunc 'SetThreadPriority' has type REAL instead of INT"},
        {"SetInitThreadPriority",
         {VectorSysfuncsR(2.0)},
         VectorSysfuncsI(0),
         "Arg 1 for sysfunc 'SetInitThreadPriority' has type REAL instead of INT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        EXPECT_EQ(CallWith(c.pszName, c.args), c.result);
        ExpectNewReport(nBefore, c.pszReport);
    }
    EXPECT_EQ(CallByName("GetInitThreadPriority", {}), VectorSysfuncsI(0));
    // The second argument is read as INT whatever it is: NIL gives 0, a REAL is rounded.
    EXPECT_EQ(CallByName("PutBValue", {CPoly::Color(0x01FFFFFF), CPoly{}}),
              CPoly::Color(0x0100FFFF));
    // -2.5 becomes -2, whose low byte 0xFE goes into bits 8 to 15.
    EXPECT_EQ(CallByName("PutGValue", {CPoly::Color(0), VectorSysfuncsR(-2.5)}), CPoly::Color(0xFE00));
    // Bits 16 to 23 of 0xAB123456 are 0x12; the top byte stays out of the result.
    EXPECT_EQ(CallByName("GetBValue", {CPoly::Color(0xAB123456)}), VectorSysfuncsI(0x12));
}

// Degrees from +Z, growing towards -X, which matches VYRot; the height difference of 5 in the last
// row has no effect.
TEST_F(VectorSysfuncs, YRotationBetweenTwoPoints) {
    struct Case {
        CXYZ to;
        double expect;
    };
    for (const Case& c : {Case{{0, 0, 1}, 0.0}, Case{{0, 0, -1}, 180.0}, Case{{1, 0, 0}, 270.0},
                          Case{{-1, 0, 0}, 90.0}, Case{{-1, 5, 1}, 45.0}}) {
        CPoly r = Call("VCalcYRotate", {CArg(0, 0, 0), CArg(c.to.x, c.to.y, c.to.z)});
        ASSERT_EQ(r.m_nTag, kPolyReal);
        EXPECT_NEAR(r.RealValue(), c.expect, 1e-9) << c.to.x << " " << c.to.z;
    }
    // Always below 360, even for a direction a hair left of straight ahead.
    CPoly r = Call("VCalcYRotate", {CArg(0, 0, 0), CArg(1e-30f, 0, 1)});
    // The angle here is about -5.7e-29 degrees. Adding 360 rounds to exactly 360.0 in a double, so
    // a plain wrap of negative angles would break the upper bound.
    EXPECT_GE(r.RealValue(), 0.0);
    EXPECT_LT(r.RealValue(), 360.0);
    // Without two vectors: 0 and no report.
    EXPECT_EQ(Call("VCalcYRotate", {CArg(VectorSysfuncsI(1)), CArg(0, 0, 1)}), VectorSysfuncsR(0.0));
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
