// The numeric system functions through their records, as native callers and primitives reach
// them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"

namespace {

using MathSysfuncs = sysfunctest::CRegisteredSysfuncTest;

constexpr double kPi = std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }

TEST_F(MathSysfuncs, RecordsArePrimitivesWithTheirSignatures) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
    };
    // A signature is the help text built from the record, so a row covers the result type, the
    // argument count and the accepted tags together. NUM takes INT or REAL; Hypot names a wider
    // set in brackets.
    for (auto [pszName, pszSignature] : std::initializer_list<Case>{
             {"Sqr", "NUM <- ( NUM )"},
             {"SqRt", "REAL <- ( NUM )"},
             {"LdExp", "REAL <- ( NUM, INT )"},
             {"LocationDist", "REAL <- ( NUM, NUM, NUM, NUM )"},
             {"Hypot",
              "REAL <- ([BOOL/NUM/SYMBOL/VECTOR/COLOR],[BOOL/NUM/SYMBOL/VECTOR/COLOR] )"},
             {"GCD", "NUM <- ( NUM, NUM )"}}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_EQ(SysfuncHelpText(*pRecord), pszSignature);
    }
}

// Results compared word for word, so the sign of a zero and INT against REAL count.
TEST_F(MathSysfuncs, ExactResults) {
    // The expected value is a whole CPoly and not a double, so a row also fails when the number is
    // right but its tag is not. LocationDist shows the difference: two equal points give INT 0
    // although its signature names REAL.
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly result;
    };
    // Several rows lie on both sides of a limit. Sqr stays INT while the square fits 32 bits:
    // 46340 gives 2147395600, but 46341 gives 2147488281, past 2147483647, and so REAL. Int, Floor
    // and Ceil decide by the argument: 2147482623.5 becomes INT, even when Ceil takes it up to
    // 2147482624, but 2147482624.0 itself stays REAL. DNorm brings an angle into [0, 360), as in
    // 725 - 720 = 5. Mantissa and Exponent split 12 into 1.5 * 2^3. Hypot counts an empty argument
    // as 0.
    const Case cases[] = {
        {"Sqr", {I(46341)}, R(2147488281.0)},
        {"Sqr", {I(46340)}, I(2147395600)},
        {"Sqr", {I(-46341)}, R(2147488281.0)},
        {"Sqr", {R(-1.5)}, R(2.25)},
        {"SqRt", {I(25)}, R(5.0)},
        {"SqRt", {I(0)}, R(0.0)},
        {"SqRt", {R(2.25)}, R(1.5)},
        {"InvSqRt", {I(0)}, R(1.7976931348623157E308)},
        {"InvSqRt", {I(4)}, R(0.5)},
        {"InvSqRt", {R(4.0)}, R(0.5)},
        {"InvSqRt", {I(64)}, R(0.125)},
        {"SinD", {I(30)}, R(0.5)},
        {"SinD", {I(-90)}, R(-1.0)},
        {"SinD", {I(450)}, R(1.0)},
        {"SinD", {I(180)}, R(0.0)},
        {"SinD", {I(270)}, R(-1.0)},
        {"CosD", {I(0)}, R(1.0)},
        {"CosD", {I(90)}, R(-0.0)},
        {"CosD", {I(270)}, R(0.0)},
        {"CosD", {I(180)}, R(-1.0)},
        {"CosD", {I(-300)}, R(0.5)},
        {"ACot", {I(0)}, R(kPi / 2)},
        {"ATan2", {I(0), I(-1)}, R(kPi)},
        {"ATan", {I(0)}, R(0.0)},
        {"Cot", {I(0)}, R(kInf)},
        {"Log", {I(0)}, R(-kInf)},
        {"Log10", {I(1000)}, R(3.0)},
        {"Int", {R(-2.7)}, I(-2)},
        {"Ceil", {R(-2.7)}, I(-2)},
        {"Floor", {R(-2.7)}, I(-3)},
        {"Floor", {R(-0.5)}, I(-1)},
        {"Int", {R(3.0E9)}, R(3000000000.0)},
        {"Floor", {R(2147482623.5)}, I(2147482623)},
        {"Ceil", {R(2147482623.5)}, I(2147482624)},
        {"Int", {R(2147482624.0)}, R(2147482624.0)},
        {"Floor", {R(-2147482624.0)}, R(-2147482624.0)},
        {"Int", {R(-2147482623.9)}, I(-2147482623)},
        {"Int", {I(7)}, I(7)},
        {"Frac", {R(-1.25)}, R(-0.25)},
        {"Frac", {I(7)}, I(0)},
        {"Sgn", {I(0)}, I(1)},
        {"Sgn", {R(-0.0)}, I(-1)},
        {"Sgn", {I(-5)}, I(-1)},
        {"Sign", {I(0)}, I(0)},
        {"Sign", {R(-3.5)}, I(-1)},
        {"Sign", {I(9)}, I(1)},
        {"DNorm", {I(-30)}, I(330)},
        {"DNorm", {I(725)}, I(5)},
        {"DNorm", {R(725.5)}, R(5.5)},
        {"DNorm", {R(5759.0)}, R(359.0)},
        {"DNorm", {R(-5400.0)}, R(0.0)},
        {"DNorm", {R(359.5)}, R(359.5)},
        // Added to 360 these would round to 360 itself, outside the turn.
        {"DNorm", {R(-0.0)}, R(0.0)},
        {"DNorm", {R(-1e-20)}, R(0.0)},
        {"Mantissa", {R(12.0)}, R(1.5)},
        {"Exponent", {R(12.0)}, I(3)},
        {"Mantissa", {R(-0.75)}, R(-1.5)},
        {"Exponent", {R(-0.75)}, I(-1)},
        {"Mantissa", {R(0.0)}, R(0.0)},
        {"Mantissa", {R(-0.0)}, R(-0.0)},
        {"Exponent", {R(0.0)}, I(0)},
        {"Exponent", {R(-0.0)}, I(0)},
        {"Mantissa", {I(12)}, R(1.5)},
        {"LdExp", {R(1.5), I(3)}, R(12.0)},
        {"LdExp", {R(0.0), I(100)}, R(0.0)},
        {"LdExp", {I(3), I(1)}, R(6.0)},
        {"LdExp", {R(1.0), I(-1022)}, R(0x1p-1022)},
        {"GCD", {I(12), I(18)}, I(6)},
        {"GCD", {I(7), I(5)}, I(1)},
        {"GCD", {R(12.4), I(18)}, I(6)},
        {"Hypot", {I(3), I(4)}, R(5.0)},
        {"Hypot", {CPoly{}, I(4)}, R(4.0)},
        {"Hypot", {CPoly::Bool(1), R(0.0)}, R(1.0)},
        {"Hypot", {CPoly::Color(3), I(4)}, R(5.0)},
        {"LocationDist", {R(0.3), R(0.2), R(0.3), R(0.2)}, I(0)},
        {"LocationDist", {I(0), I(0), I(0), I(0)}, I(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszName << "(" << c.args[0].AsText() << ")");
        CPoly result = CallWith(c.pszName, c.args);
        EXPECT_EQ(result, c.result) << result.AsText();
    }
    // The message part of an EXPECT runs only on failure, so front() is not reached while the list
    // is empty.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(MathSysfuncs, ComputedResults) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        double result;
    };
    // Rounding may show in the last digits here, so the expected values are plain doubles held to
    // a tolerance. LocationDist takes two points as pairs of angles in radians: (0, 0) to (0,
    // pi/2) is a quarter turn, and (pi/2, 0) to (-pi/2, 0) is half a turn, pi.
    const Case cases[] = {
        {"SqRt", {I(26)}, 5.0990195135927845},
        {"ACot", {I(-1)}, 3 * kPi / 4},
        {"ACot", {I(1)}, kPi / 4},
        {"ATan2", {I(1), I(-1)}, 3 * kPi / 4},
        {"ASin", {R(0.5)}, kPi / 6},
        {"ACos", {R(0.5)}, kPi / 3},
        {"TanD", {I(45)}, 1.0},
        {"CotD", {R(45.0)}, 1.0},
        {"SinD", {R(30.0)}, 0.5},
        {"CosD", {R(60.0)}, 0.5},
        {"Sin", {R(kPi / 6)}, 0.5},
        {"Log", {R(std::exp(2.0))}, 2.0},
        {"LocationDist", {I(0), I(0), I(0), R(kPi / 2)}, kPi / 2},
        // Antipodes; near the ends of acos half the digits are lost, hence the tolerance.
        {"LocationDist", {R(0.5), R(0.25), R(-0.5), R(0.25 + kPi)}, kPi},
        {"LocationDist", {R(kPi / 2), I(0), R(-kPi / 2), I(0)}, kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pszName << "(" << c.args[0].AsText() << ")");
        CPoly result = CallWith(c.pszName, c.args);
        // EXPECT_NEAR looks at the number alone, so the tag is settled first; an INT answer must
        // not be read through RealValue().
        ASSERT_EQ(result.m_nTag, kPolyReal) << result.AsText();
        EXPECT_NEAR(result.RealValue(), c.result, 1e-9);
    }
    // An argument outside the domain is not a refused one: asin and acos of 1.5 are NaN, and no
    // report is made. NaN differs even from itself, so isnan is used and not a comparison.
    for (const char* pszName : {"ASin", "ACos"}) {
        SCOPED_TRACE(pszName);
        EXPECT_TRUE(std::isnan(CallByName(pszName, {R(1.5)}).RealValue()));
    }
    EXPECT_TRUE(std::isnan(CallByName("SqRt", {I(-1)}).RealValue()));
    EXPECT_TRUE(std::isnan(CallByName("Log", {I(-1)}).RealValue()));
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// Wrong tags name the argument; a right tag with a refused value is the general report.
TEST_F(MathSysfuncs, RefusedArgumentsAreReportedWithTheDefaultResult) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly result;
        std::string strReport;
    };
    // GCD needs numbers of at least 1 once they are whole: 0.4 counts as 0 and is refused, just as
    // 12.4 counted as 12 in ExactResults. DNorm takes -5400 and 5759 there, but neither -5400.5
    // nor 5760 here. LdExp turns down 3.0 because a REAL is not converted to the INT it wants. The
    // default result follows the record's result type: REAL 0.0 for SqRt, Hypot and LdExp, INT 0
    // for GCD.
    const Case cases[] = {
        {"GCD", {I(0), I(5)}, I(0), "Arg error for sysfunc 'GCD'"},
        {"GCD", {I(-4), I(6)}, I(0), "Arg error for sysfunc 'GCD'"},
        {"GCD", {I(4), R(0.4)}, I(0), "Arg error for sysfunc 'GCD'"},
        {"DNorm", {R(5760.0)}, I(0), "Arg error for sysfunc 'DNorm'"},
        {"DNorm", {R(-5400.5)}, I(0), "Arg error for sysfunc 'DNorm'"},
        {"DNorm", {R(kInf)}, I(0), "Arg error for sysfunc 'DNorm'"},
        {"Hypot",
         {CPoly::String("a", 1), I(1)},
         R(0.0),
         "Arg 1 for sysfunc 'Hypot' has type STRING instead of BOOL/NUM/SYMBOL/VECTOR/COLOR"},
        {"SqRt", {CPoly::Bool(1)}, R(0.0), "Arg 1 for sysfunc 'SqRt' has type BOOL instead of NUM"},
        {"LdExp",
         {R(1.5), R(3.0)},
         R(0.0),
         "Arg 2 for sysfunc 'LdExp' has type REAL instead of INT"},
        {"Int", {CPoly::Color(1)}, I(0), "Arg 1 for sysfunc 'Int' has type COLOR instead of NUM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        CPoly result = CallWith(c.pszName, c.args);
        EXPECT_EQ(result, c.result) << result.AsText();
        ExpectNewReport(nBefore, c.strReport);
    }
}

// An exponent field outside the normal range has no value: the call ends with the exception.
TEST_F(MathSysfuncs, LdExpOutsideTheNormalRangeRaisesTheFloatingPointFault) {
    struct Case {
        CPoly mantissa;
        int32_t nExponent;
        uint32_t nCode;
    };
    // LdExp(1.0, -1022) in ExactResults still gives the smallest normal double; 1.5 * 2^-1023
    // falls below it and raises 0xC0000093. The largest INT exponent must end as too large,
    // 0xC0000091, and not wrap round to a small one. An infinite mantissa raises 0xC0000090 even
    // with exponent 0.
    for (auto [mantissa, nExponent, nCode] :
         std::initializer_list<Case>{{R(1.5), 2000, 0xC0000091},
                                     {R(1.5), -1023, 0xC0000093},
                                     {R(kInf), 0, 0xC0000090},
                                     {R(1.0), 2147483647, 0xC0000091}}) {
        SCOPED_TRACE(nExponent);
        try {
            CallByName("LdExp", {mantissa, I(nExponent)});
            // Reached only when LdExp returns; without this line a call that raised nothing would
            // pass unnoticed.
            ADD_FAILURE() << "no fault";
        } catch (const CAppException& e) {
            EXPECT_EQ(e.Code(), nCode);
        }
    }
}

}  // namespace
