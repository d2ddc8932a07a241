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

// Runs single arithmetic instructions on chosen operands and compares the value and the error text
// with a table. The table tests hand their rows to RunCases, which assembles a small routine for
// each row, passes the operands as parameters and empties the fixture's error list afterwards.
// Many rows sit in pairs on either side of an INT limit, so a result that still fits is told apart
// from the next one that does not. The last test assembles a longer routine of its own to see how
// execution goes on after an error.
constexpr int32_t kSimMulIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();

CPoly SimMulI(int32_t n) { return CPoly::Int(n); }
CPoly SimMulR(double d) { return CPoly::Real(d); }
// Builds a REAL from its exact 64 bits, for values where a decimal literal is no help or hides the
// point: a NaN with a payload, the smallest subnormals, the last bit of a constant.
CPoly SimMulBits(uint64_t nBits) { return CPoly::Real(std::bit_cast<double>(nBits)); }
CPoly Str() { return CPoly::String(EmptyString(), 0); }

// args needs one or two operands: RunCases reads args[0] without a check and pushes nothing beyond
// args[1].
struct Case {
    EOp op;
    std::vector<CPoly> args;  // the left operand first
    CPoly expect;
    // Null means the row must report nothing; otherwise this is the complete text of the single
    // error expected, closing newline included.
    const char* pszError = nullptr;
};

class SimMulTest : public simopstest::CSimOpsTest {
protected:
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kOpInfo[uint32_t(c.op)].m_pszName) + " of " +
                         c.args[0].AsText() + (c.args.size() > 1 ? ", " : "") +
                         (c.args.size() > 1 ? c.args[1].AsText() : ""));
            // The left operand is pushed first and so lies below the right one when the
            // instruction runs. Run adds the OpRetTop that returns what the instruction left on
            // top.
            CPoly result = Run(
                [&](CAssembler& a) {
                    a.Op(EOp::OpPushParam1);
                    if (c.args.size() > 1) a.Op(EOp::OpPushParam2);
                    a.Op(c.op);
                },
                c.args);
            // The NaN row can match only if CPoly compares REALs by their bits, since as a double
            // a NaN never equals itself. The rows with -0.0 need the same to tell the two zeros
            // apart.
            EXPECT_EQ(result, c.expect) << result.AsText();
            // Taken after every row, so that an error counts against the row that caused it.
            std::vector<std::string> errors = TakeErrorList();
            if (c.pszError) {
                // Leaves RunCases when the count is wrong, because errors[0] does not exist in an
                // empty list; the rows after this one are then not run.
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_EQ(errors[0], c.pszError);
            } else {
                // The text after << is evaluated only when the check fails, so errors[0] is not
                // read from an empty list.
                EXPECT_TRUE(errors.empty()) << errors[0];
            }
        }
    }
};

// 65536 * 32768 is 2147483648, one past the largest INT, but with a minus sign it is exactly the
// smallest, so that row stays INT. 46341 is the first positive integer whose square, 2147488281,
// no longer fits. The smallest INT squared is 2^62, which a double holds without rounding. One
// REAL operand on either side makes the product REAL.
TEST_F(SimMulTest, MulKeepsIntUntilOverflowThenGivesTheExactReal) {
    RunCases({
        {EOp::OpMul, {SimMulI(6), SimMulI(-7)}, SimMulI(-42)},
        {EOp::OpMul, {SimMulI(65536), SimMulI(65536)}, SimMulR(4294967296.0)},
        {EOp::OpMul, {SimMulI(46341), SimMulI(-46341)}, SimMulR(-2147488281.0)},
        {EOp::OpMul, {SimMulI(-65536), SimMulI(32768)}, SimMulI(kSimMulIntMin)},
        {EOp::OpMul, {SimMulI(kSimMulIntMin), SimMulI(-1)}, SimMulR(2147483648.0)},
        {EOp::OpMul, {SimMulI(kSimMulIntMin), SimMulI(kSimMulIntMin)}, SimMulR(4611686018427387904.0)},
        {EOp::OpMul, {SimMulI(3), SimMulR(2.5)}, SimMulR(7.5)},
        {EOp::OpMul, {SimMulR(2.5), SimMulI(3)}, SimMulR(7.5)},
        {EOp::OpMul, {SimMulR(1e300), SimMulR(1e300)}, SimMulR(std::numeric_limits<double>::infinity())},
        {EOp::OpMul, {SimMulR(-0.0), SimMulI(5)}, SimMulR(-0.0)},
        {EOp::OpMul, {SimMulR(0.5), SimMulR(0.25)}, SimMulR(0.125)},
        {EOp::OpMul, {SimMulI(0), SimMulI(-5)}, SimMulI(0)},
    });
}

// Halving keeps INT only for even values: 8 gives 4, while 7 gives 3.5 and is not truncated. The
// factor 10 changes type between 214748364, whose product 2147483640 is 7 below the limit, and
// 214748365. The pi and degree factors give a REAL even for an INT operand, and 180 degrees must
// give the very bits of 1 times pi.
TEST_F(SimMulTest, ConstantFactors) {
    RunCases({
        {EOp::OpDouble, {SimMulI(1073741824)}, SimMulR(2147483648.0)},
        {EOp::OpDouble, {SimMulI(-1073741824)}, SimMulI(kSimMulIntMin)},
        {EOp::OpDouble, {SimMulI(-1073741825)}, SimMulR(-2147483650.0)},
        {EOp::OpDouble, {SimMulR(2.5)}, SimMulR(5.0)},
        {EOp::OpDouble, {SimMulBits(1)}, SimMulBits(2)},  // the smallest subnormal
        {EOp::OpHalf, {SimMulI(7)}, SimMulR(3.5)},
        {EOp::OpHalf, {SimMulI(-7)}, SimMulR(-3.5)},
        {EOp::OpHalf, {SimMulI(8)}, SimMulI(4)},
        {EOp::OpHalf, {SimMulI(-8)}, SimMulI(-4)},
        {EOp::OpHalf, {SimMulI(kSimMulIntMin)}, SimMulI(-1073741824)},
        {EOp::OpHalf, {SimMulI(kIntMax)}, SimMulR(1073741823.5)},
        {EOp::OpHalf, {SimMulR(3.0)}, SimMulR(1.5)},
        {EOp::OpHalf, {SimMulBits(1)}, SimMulBits(0)},  // rounds to even
        {EOp::OpMul10, {SimMulI(214748364)}, SimMulI(2147483640)},
        {EOp::OpMul10, {SimMulI(214748365)}, SimMulR(2147483650.0)},
        {EOp::OpMul10, {SimMulI(-214748365)}, SimMulR(-2147483650.0)},
        {EOp::OpMul10, {SimMulR(1.5)}, SimMulR(15.0)},
        {EOp::OpMulPi, {SimMulI(1)}, SimMulBits(0x400921FB54442D18)},
        {EOp::OpMulPi, {SimMulR(2.0)}, SimMulR(6.283185307179586)},
        {EOp::OpMulDToR, {SimMulI(180)}, SimMulBits(0x400921FB54442D18)},
        {EOp::OpMulDToR, {SimMulR(1.0)}, SimMulBits(0x3F91DF46A2529D39)},
        {EOp::OpMulRToD, {SimMulI(1)}, SimMulBits(0x404CA5DC1A63C1F8)},
        {EOp::OpMulRToD, {SimMulR(-1.0)}, SimMulBits(0xC04CA5DC1A63C1F8)},
    });
}

// The lowest INT has no positive counterpart, so OpNeg and OpAbs answer it with the REAL
// 2147483648. OpBitNot turns a REAL into a 64-bit integer and inverts the low 32 bits: 3.5 rounds
// to 4 and ~4 is -5, while 4294967295 has the low word 0xFFFFFFFF and gives 0. 1e300 and NaN
// become the lowest 64-bit integer, whose low word is 0, hence -1.
TEST_F(SimMulTest, SignInstructions) {
    RunCases({
        {EOp::OpNeg, {SimMulI(5)}, SimMulI(-5)},
        {EOp::OpNeg, {SimMulI(kIntMax)}, SimMulI(-kIntMax)},
        {EOp::OpNeg, {SimMulI(kSimMulIntMin)}, SimMulR(2147483648.0)},
        {EOp::OpNeg, {SimMulR(0.0)}, SimMulR(-0.0)},
        {EOp::OpNeg, {SimMulR(-1.5)}, SimMulR(1.5)},
        {EOp::OpNeg, {SimMulBits(0x7FF8000000000123)}, SimMulBits(0xFFF8000000000123)},  // NaN payload kept
        {EOp::OpAbs, {SimMulI(-5)}, SimMulI(5)},
        {EOp::OpAbs, {SimMulI(kIntMax)}, SimMulI(kIntMax)},
        {EOp::OpAbs, {SimMulI(kSimMulIntMin)}, SimMulR(2147483648.0)},
        {EOp::OpAbs, {SimMulR(-0.0)}, SimMulR(0.0)},
        {EOp::OpAbs, {SimMulBits(0xFFF0000000000000)}, SimMulBits(0x7FF0000000000000)},
        {EOp::OpBitNot, {SimMulI(0)}, SimMulI(-1)},
        {EOp::OpBitNot, {SimMulI(kSimMulIntMin)}, SimMulI(kIntMax)},
        {EOp::OpBitNot, {SimMulR(2.5)}, SimMulI(-3)},  // 2.5 rounds to the even 2
        {EOp::OpBitNot, {SimMulR(3.5)}, SimMulI(-5)},
        {EOp::OpBitNot, {SimMulR(4294967295.0)}, SimMulI(0)},  // the low word of a 64-bit integer
        {EOp::OpBitNot, {SimMulR(1e300)}, SimMulI(-1)},        // beyond 64 bits: the lowest integer
        {EOp::OpBitNot, {SimMulBits(0x7FF8000000000000)}, SimMulI(-1)},
    });
}

// OpMul numbers the bad operand, counting the left one as 1; the one-operand instructions have no
// number to give. Halving and the other constant factors all report under '*'. OpBitNot asks for
// INT in its text although it accepts a REAL too.
TEST_F(SimMulTest, OperandErrorsNameTheOperatorAndGiveIntZero) {
    RunCases({
        {EOp::OpMul, {Str(), SimMulI(2)}, SimMulI(0), "Arg 1 for sysfunc '*' has type STRING instead of NUM\n"},
        {EOp::OpMul, {SimMulI(2), CPoly{}}, SimMulI(0), "Arg 2 for sysfunc '*' has type NIL instead of NUM\n"},
        {EOp::OpDouble, {Str()}, SimMulI(0), "Arg for '*' has type STRING instead of NUM\n"},
        {EOp::OpHalf, {CPoly::Bool(1)}, SimMulI(0), "Arg for '*' has type BOOL instead of NUM\n"},
        {EOp::OpMul10, {CPoly::Symbol(3)}, SimMulI(0), "Arg for '*' has type SYMBOL instead of NUM\n"},
        {EOp::OpMulPi, {Str()}, SimMulI(0), "Arg for '*' has type STRING instead of NUM\n"},
        {EOp::OpMulDToR, {CPoly{}}, SimMulI(0), "Arg for '*' has type NIL instead of NUM\n"},
        {EOp::OpMulRToD, {CPoly::Color(1)}, SimMulI(0), "Arg for '*' has type COLOR instead of NUM\n"},
        {EOp::OpNeg, {Str()}, SimMulI(0), "Arg for '-' has type STRING instead of NUM\n"},
        {EOp::OpAbs, {Str()}, SimMulI(0), "Arg for 'ABS' has type STRING instead of NUM\n"},
        {EOp::OpBitNot, {Str()}, SimMulI(0), "Arg for '~' has type STRING instead of INT\n"},
    });
}

// The error exit records the cell after the failing instruction; the routine goes on with 0.
TEST_F(SimMulTest, CodeContinuesAfterAnOperandError) {
    // 5 * STRING fails and leaves INT 0, then 0 * 3 is an ordinary product of two INTs. That is
    // why one error is expected and not two.
    CPoly result = Run(
        [](CAssembler& a) {
            a.Op(EOp::OpPushInt5)
                .Op(EOp::OpPushParam1)
                .Op(EOp::OpMul)
                .Op(EOp::OpPushInt3)
                .Op(EOp::OpMul);
        },
        {Str()});
    EXPECT_EQ(result, SimMulI(0));
    // Counted from 0, the failing OpMul is cell 5, so the recorded cell is 6, where OpPushInt3
    // stands.
    EXPECT_EQ(TakeErrorList().size(), 1u);
    // Cells: the routine, the sizes, the assembler's no-op, the INT, the parameter, OpMul.
    EXPECT_EQ(m_pThread->m_pErrCell, m_table->Find(Atom("op_test"))->Code() + 6);
}

}  // namespace
