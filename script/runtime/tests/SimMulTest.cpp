// The multiplication and sign instructions: INT results that overflow continue as REAL, REAL
// signs change by their bit alone, and operands of other types give the operator's error and
// the INT 0 in place of the result.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "script/runtime/StringHeader.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using testasm::CAssembler;

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
CPoly Bits(uint64_t nBits) { return CPoly::Real(std::bit_cast<double>(nBits)); }
CPoly Str() { return CPoly::String(EmptyString(), 0); }

struct Case {
    EOp op;
    std::vector<CPoly> args;  // the left operand first
    CPoly expect;
    const char* pszError = nullptr;
};

class SimMulTest : public simopstest::CSimOpsTest {
protected:
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kOpInfo[uint32_t(c.op)].m_pszName) + " of " +
                         c.args[0].AsText() + (c.args.size() > 1 ? ", " : "") +
                         (c.args.size() > 1 ? c.args[1].AsText() : ""));
            CPoly result = Run(
                [&](CAssembler& a) {
                    a.Op(EOp::OpPushParam1);
                    if (c.args.size() > 1) a.Op(EOp::OpPushParam2);
                    a.Op(c.op);
                },
                c.args);
            EXPECT_EQ(result, c.expect) << result.AsText();
            std::vector<std::string> errors = TakeErrorList();
            if (c.pszError) {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0], c.pszError);
            } else {
                EXPECT_TRUE(errors.empty()) << errors[0];
            }
        }
    }
};

TEST_F(SimMulTest, MulKeepsIntUntilOverflowThenGivesTheExactReal) {
    RunCases({
        {EOp::OpMul, {I(6), I(-7)}, I(-42)},
        {EOp::OpMul, {I(65536), I(65536)}, R(4294967296.0)},
        {EOp::OpMul, {I(46341), I(-46341)}, R(-2147488281.0)},
        {EOp::OpMul, {I(-65536), I(32768)}, I(kIntMin)},
        {EOp::OpMul, {I(kIntMin), I(-1)}, R(2147483648.0)},
        {EOp::OpMul, {I(kIntMin), I(kIntMin)}, R(4611686018427387904.0)},
        {EOp::OpMul, {I(3), R(2.5)}, R(7.5)},
        {EOp::OpMul, {R(2.5), I(3)}, R(7.5)},
        {EOp::OpMul, {R(1e300), R(1e300)}, R(std::numeric_limits<double>::infinity())},
        {EOp::OpMul, {R(-0.0), I(5)}, R(-0.0)},
        {EOp::OpMul, {R(0.5), R(0.25)}, R(0.125)},
        {EOp::OpMul, {I(0), I(-5)}, I(0)},
    });
}

TEST_F(SimMulTest, ConstantFactors) {
    RunCases({
        {EOp::OpDouble, {I(1073741824)}, R(2147483648.0)},
        {EOp::OpDouble, {I(-1073741824)}, I(kIntMin)},
        {EOp::OpDouble, {I(-1073741825)}, R(-2147483650.0)},
        {EOp::OpDouble, {R(2.5)}, R(5.0)},
        {EOp::OpDouble, {Bits(1)}, Bits(2)},  // the smallest subnormal
        {EOp::OpHalf, {I(7)}, R(3.5)},
        {EOp::OpHalf, {I(-7)}, R(-3.5)},
        {EOp::OpHalf, {I(8)}, I(4)},
        {EOp::OpHalf, {I(-8)}, I(-4)},
        {EOp::OpHalf, {I(kIntMin)}, I(-1073741824)},
        {EOp::OpHalf, {I(kIntMax)}, R(1073741823.5)},
        {EOp::OpHalf, {R(3.0)}, R(1.5)},
        {EOp::OpHalf, {Bits(1)}, Bits(0)},  // rounds to even
        {EOp::OpMul10, {I(214748364)}, I(2147483640)},
        {EOp::OpMul10, {I(214748365)}, R(2147483650.0)},
        {EOp::OpMul10, {I(-214748365)}, R(-2147483650.0)},
        {EOp::OpMul10, {R(1.5)}, R(15.0)},
        {EOp::OpMulPi, {I(1)}, Bits(0x400921FB54442D18)},
        {EOp::OpMulPi, {R(2.0)}, R(6.283185307179586)},
        {EOp::OpMulDToR, {I(180)}, Bits(0x400921FB54442D18)},
        {EOp::OpMulDToR, {R(1.0)}, Bits(0x3F91DF46A2529D39)},
        {EOp::OpMulRToD, {I(1)}, Bits(0x404CA5DC1A63C1F8)},
        {EOp::OpMulRToD, {R(-1.0)}, Bits(0xC04CA5DC1A63C1F8)},
    });
}

TEST_F(SimMulTest, SignInstructions) {
    RunCases({
        {EOp::OpNeg, {I(5)}, I(-5)},
        {EOp::OpNeg, {I(kIntMax)}, I(-kIntMax)},
        {EOp::OpNeg, {I(kIntMin)}, R(2147483648.0)},
        {EOp::OpNeg, {R(0.0)}, R(-0.0)},
        {EOp::OpNeg, {R(-1.5)}, R(1.5)},
        {EOp::OpNeg, {Bits(0x7FF8000000000123)}, Bits(0xFFF8000000000123)},  // NaN payload kept
        {EOp::OpAbs, {I(-5)}, I(5)},
        {EOp::OpAbs, {I(kIntMax)}, I(kIntMax)},
        {EOp::OpAbs, {I(kIntMin)}, R(2147483648.0)},
        {EOp::OpAbs, {R(-0.0)}, R(0.0)},
        {EOp::OpAbs, {Bits(0xFFF0000000000000)}, Bits(0x7FF0000000000000)},
        {EOp::OpBitNot, {I(0)}, I(-1)},
        {EOp::OpBitNot, {I(kIntMin)}, I(kIntMax)},
        {EOp::OpBitNot, {R(2.5)}, I(-3)},  // 2.5 rounds to the even 2
        {EOp::OpBitNot, {R(3.5)}, I(-5)},
        {EOp::OpBitNot, {R(4294967295.0)}, I(0)},  // the low word of a 64-bit integer
        {EOp::OpBitNot, {R(1e300)}, I(-1)},        // beyond 64 bits: the lowest integer
        {EOp::OpBitNot, {Bits(0x7FF8000000000000)}, I(-1)},
    });
}

TEST_F(SimMulTest, OperandErrorsNameTheOperatorAndGiveIntZero) {
    RunCases({
        {EOp::OpMul, {Str(), I(2)}, I(0), "Arg 1 for sysfunc '*' has type STRING instead of NUM\n"},
        {EOp::OpMul, {I(2), CPoly{}}, I(0), "Arg 2 for sysfunc '*' has type NIL instead of NUM\n"},
        {EOp::OpDouble, {Str()}, I(0), "Arg for '*' has type STRING instead of NUM\n"},
        {EOp::OpHalf, {CPoly::Bool(1)}, I(0), "Arg for '*' has type BOOL instead of NUM\n"},
        {EOp::OpMul10, {CPoly::Symbol(3)}, I(0), "Arg for '*' has type SYMBOL instead of NUM\n"},
        {EOp::OpMulPi, {Str()}, I(0), "Arg for '*' has type STRING instead of NUM\n"},
        {EOp::OpMulDToR, {CPoly{}}, I(0), "Arg for '*' has type NIL instead of NUM\n"},
        {EOp::OpMulRToD, {CPoly::Color(1)}, I(0), "Arg for '*' has type COLOR instead of NUM\n"},
        {EOp::OpNeg, {Str()}, I(0), "Arg for '-' has type STRING instead of NUM\n"},
        {EOp::OpAbs, {Str()}, I(0), "Arg for 'ABS' has type STRING instead of NUM\n"},
        {EOp::OpBitNot, {Str()}, I(0), "Arg for '~' has type STRING instead of INT\n"},
    });
}

// The error exit records the cell after the failing instruction; the routine goes on with 0.
TEST_F(SimMulTest, CodeContinuesAfterAnOperandError) {
    CPoly result = Run(
        [](CAssembler& a) {
            a.Op(EOp::OpPushInt5)
                .Op(EOp::OpPushParam1)
                .Op(EOp::OpMul)
                .Op(EOp::OpPushInt3)
                .Op(EOp::OpMul);
        },
        {Str()});
    EXPECT_EQ(result, I(0));
    EXPECT_EQ(TakeErrorList().size(), 1u);
    // Cells: the routine, the sizes, the assembler's no-op, the INT, the parameter, OpMul.
    EXPECT_EQ(m_pThread->m_pErrCell, m_table->Find(Atom("op_test"))->Code() + 6);
}

}  // namespace
