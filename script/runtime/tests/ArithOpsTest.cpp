// The arithmetic and bitwise instructions on the value stack: INT overflow continuing in REAL,
// division and remainder edges, the power paths, REAL operands of the bit operations and shifts,
// concatenation, and the operand errors with the values that stand in for results.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "script/runtime/ModConst.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::HeapString;
using simopstest::TextOf;
using testasm::CAssembler;

// Each case is assembled into a tiny script routine, run on the fixture's thread, and checked for
// three things: the result, the value left on the stack below it, and the error text. The result
// travels through global cell 0, because the routine's own return value is used to prove that the
// stack stayed balanced. Errors gather in the fixture until TakeErrors fetches them, so a test
// fetches them after the calls they belong to. The test of ModConst stands apart: it calls the
// packing functions directly, without a thread or a routine.
constexpr double kInf = std::numeric_limits<double>::infinity();

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
CPoly B(uint32_t n) { return CPoly::Bool(n); }
CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

// One row of a table: the instruction, its operands, the value expected in global 0 and the report
// expected with it.
struct CCase {
    EOp op;
    CPoly left, right, expect;
    // A row without a text expects silence: the empty default is compared too, so an unexpected
    // report fails the case.
    const char* pszError = "";
};

// Fixture that turns an opcode and its operands into a routine and runs it. Operands arrive as
// call parameters, so one shape of code serves values of every type, those of the wrong type
// included.
class ArithOps : public simopstest::CSimOpsTest {
protected:
    // left op right, with a value below the operands that must be the top again afterwards.
    CPoly Binary(EOp op, CPoly left, CPoly right) {
        // The opcode is part of the code, so the routine is assembled and installed anew for each
        // call.
        CAssembler a(Atom("bin"), 2, 0);
        // 999 is pushed first and lies under both operands. An instruction that popped one value
        // too many, or left one too many, would make the return below answer something other than
        // 999.
        a.Op(EOp::OpPushInt).Int(999).Op(EOp::OpPushParam1).Op(EOp::OpPushParam2).Op(op);
        // The pop into the global takes the result off the stack, which uncovers 999 for OpRetTop.
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("bin", {left, right}), I(999));
        return Global(0);
    }
    // op on one value; nCount is the operand cell of the count forms.
    CPoly Unary(EOp op, CPoly value, int64_t nCount = 0) {
        CAssembler a(Atom("un"), 1, 0);
        a.Op(EOp::OpPushInt).Int(999).Op(EOp::OpPushParam1).Op(op);
        // Only the forms that have an operand get the cell. For the others an extra cell would
        // stand where the next instruction is expected.
        if (OpOperandCount(op)) a.Int(nCount);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("un", {value}), I(999));
        return Global(0);
    }
    // Runs the rows in order through Binary. The checks are EXPECT, not ASSERT, so a wrong row
    // does not hide the ones after it.
    void RunBinaryCases(std::initializer_list<CCase> cases) {
        for (const CCase& c : cases) {
            // Names the instruction and its operands in a failure, as all rows share the same
            // check lines.
            SCOPED_TRACE(std::string(kOpInfo[uint32_t(c.op)].m_pszName) + "(" + c.left.AsText() +
                         ", " + c.right.AsText() + ")");
            EXPECT_EQ(Binary(c.op, c.left, c.right), c.expect);
            // Fetched for every row, so that a report cannot be counted against the next one.
            EXPECT_EQ(TakeErrors(), c.pszError);
        }
    }
};

TEST_F(ArithOps, AddAndSubtractContinueInRealOnOverflow) {
    // 2147483647 + 1 does not fit an INT, so the exact sum 2147483648 is expected as REAL; 0 minus
    // the lowest INT leaves the range in the same way. The lowest INT is written -2147483647 - 1
    // because the literal 2147483648 is itself too large for an int.
    RunBinaryCases({
        {EOp::OpAdd, I(2147483647), I(1), R(2147483648.0)},
        {EOp::OpAdd, I(-2147483647 - 1), I(-1), R(-2147483649.0)},
        {EOp::OpAdd, I(-5), I(3), I(-2)},
        {EOp::OpAdd, I(1), R(0.5), R(1.5)},
        {EOp::OpAdd, R(0.25), I(-1), R(-0.75)},
        {EOp::OpSub, I(-2147483647 - 1), I(1), R(-2147483649.0)},
        {EOp::OpSub, I(0), I(-2147483647 - 1), R(2147483648.0)},
        {EOp::OpSub, I(10), I(3), I(7)},
        {EOp::OpSub, R(1.5), I(2), R(-0.5)},
    });
}

TEST_F(ArithOps, OperandErrorsNameTheArgumentAndLeaveTheDefault) {
    // The default depends on the operator: NIL for '+', REAL 0 for '/', FALSE for AND and OR, INT
    // 0 for the rest, even for Pow(), whose good results are REAL. For '+', INT and STRING each
    // pass the check of a single operand and fail only as a pair, hence the "1<->2" text.
    RunBinaryCases({
        // The right operand passes its mask, so the left one is named.
        {EOp::OpSub, Str("abc"), I(1), I(0),
         "Arg 1 for sysfunc '-' has type STRING instead of NUM\n"},
        {EOp::OpSub, I(1), CPoly{}, I(0), "Arg 2 for sysfunc '-' has type NIL instead of NUM\n"},
        {EOp::OpAdd, I(1), B(1), CPoly{},
         "Arg 2 for sysfunc '+' has type BOOL instead of NUM/SYMBOL/STRING\n"},
        {EOp::OpAdd, I(1), Str("x"), CPoly{},
         "Arg 1<->2 mismatch for '+' with type INT and STRING\n"},
        {EOp::OpDiv, B(1), I(1), R(0.0), "Arg 1 for sysfunc '/' has type BOOL instead of NUM\n"},
        {EOp::OpBoolAnd, B(1), I(1), B(0),
         "Arg 2 for sysfunc 'AND' has type INT instead of BOOL\n(b1, b2) bool AND"},
        {EOp::OpBoolOr, I(0), B(1), B(0),
         "Arg 1 for sysfunc 'OR' has type INT instead of BOOL\n(b1, b2) bool OR"},
        {EOp::OpBitAnd, Str(""), I(1), I(0),
         "Arg 1 for sysfunc '&' has type STRING instead of INT\n(nX, nY) binary AND"},
        {EOp::OpShl, I(1), Str("2"), I(0),
         "Arg 2 for sysfunc '<<' has type STRING instead of INT\n"
         "(nX, nY) binary shift left of <nX> for <nY> times"},
        {EOp::OpPow, CPoly::Symbol(1), I(2), I(0),
         "Arg 1 for sysfunc 'Pow()' has type SYMBOL instead of NUM\n"
         "(nX, nY) <nX> raised to the power of <nY>\nPow(nX, 2) = nX*nX"},
    });
}

TEST_F(ArithOps, DivisionIsRealAndRemainderNeverTraps) {
    // Two INTs divide to a REAL even when it comes out even: 6 / 3 is 2.0. A remainder takes the
    // sign of the dividend: -7 by 2 gives -1, 7 by -2 gives 1. The lowest INT by -1 has the
    // quotient 2147483648, which no INT holds, yet its remainder must be 0. INT by INT 0 is the
    // reported case and answers a REAL 0.
    RunBinaryCases({
        {EOp::OpDiv, I(7), I(2), R(3.5)},
        {EOp::OpDiv, I(6), I(3), R(2.0)},
        // Floating-point faults are masked: no report.
        {EOp::OpDiv, I(1), I(0), R(kInf)},
        {EOp::OpDiv, R(-1.0), I(0), R(-kInf)},
        {EOp::OpDiv, R(1.0), R(-4.0), R(-0.25)},
        {EOp::OpDiv, I(0), R(-2.0), R(-0.0)},
        {EOp::OpDiv, I(-2147483647 - 1), I(-1), R(2147483648.0)},
        {EOp::OpMod, I(-7), I(2), I(-1)},
        {EOp::OpMod, I(7), I(-2), I(1)},
        {EOp::OpMod, I(-2147483647 - 1), I(-1), I(0)},
        {EOp::OpMod, I(5), I(0), R(0.0),
         "FLOAT DIVIDE BY ZERO in function '%'\nParameters: 5.000000 (5), 0.000000\n"
         "Result: 0.000000"},
        {EOp::OpMod, R(5.5), I(2), R(1.5)},
        {EOp::OpMod, R(-5.5), I(2), R(-1.5)},
        {EOp::OpMod, I(7), R(2.5), R(2.0)},
    });
    // A REAL remainder by 0 is an invalid operation without a report.
    EXPECT_TRUE(std::isnan(Binary(EOp::OpMod, R(5.0), I(0)).RealValue()));
    EXPECT_EQ(TakeErrors(), "");
}

// A remainder by a constant multiplies and shifts: the division's remainder for divisors of
// every shape (small, powers of two and their neighbours, the limits) and dividends of both signs
// across the range, the multiples of the divisor and their neighbours among them.
TEST(ModConst, MultiplicationGivesTheDivisionsRemainder) {
    std::vector<int32_t> divisors = {INT32_MAX, INT32_MIN, 1000003, 65521, 65537, 1000000};
    // With both signs of every size up to 300, the small divisors are covered completely.
    for (int32_t k = 1; k <= 300; ++k) divisors.insert(divisors.end(), {k, -k});
    // Stops at bit 30, since 1 << 31 is beyond a positive int. For bit 4 this adds 15, 16, 17 and
    // their negatives.
    for (int32_t nBit = 1; nBit < 31; ++nBit)
        for (int32_t k : {(1 << nBit) - 1, 1 << nBit, (1 << nBit) + 1})
            divisors.insert(divisors.end(), {k, -k});
    // A fixed seed repeats the same dividends in every run. The unsigned draws become INTs of both
    // signs by the conversion.
    std::mt19937 random(103);
    std::vector<int32_t> dividends = {0, 1, -1, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
    for (int i = 0; i < 400; ++i) dividends.push_back(int32_t(random()));
    uint32_t nWrong = 0;
    for (int32_t k : divisors) {
        uint64_t nPacked = PackModConst(k);
        // If the divisor did not survive packing, all comparisons below would be made against the
        // wrong one, so the test stops here.
        ASSERT_EQ(ModConstOf(nPacked), k);
        // Dividing and multiplying back gives the multiple nearest to the limit on the side of 0:
        // for k = 10 that is 2147483640. The 64-bit type leaves room for the neighbours formed
        // below.
        std::vector<int64_t> near = {int64_t(INT32_MAX) / k * k, int64_t(INT32_MIN + 1) / k * k};
        for (int32_t x : dividends) near.push_back(int64_t(x) / k * k);
        std::vector<int32_t> xs = dividends;
        // Remainders jump at a multiple: for k = 7, the values 13, 14 and 15 give 6, 0 and 1. A
        // multiplier or shift that is slightly off shows there first.
        for (int64_t m : near)
            for (int64_t x : {m - 1, m, m + 1})
                if (x > INT32_MIN && x <= INT32_MAX) xs.push_back(int32_t(x));
        for (int32_t x : xs) {
            // The reference is the language's own remainder, which is undefined for INT32_MIN %
            // -1. That is why INT32_MIN is kept out of the listed dividends and the neighbours.
            if (ModByConst(x, nPacked) == x % k) continue;
            // Over a million comparisons run here, so only the first five failures are printed,
            // while the count covers all of them.
            if (++nWrong <= 5)
                ADD_FAILURE() << x << " % " << k << " gave " << ModByConst(x, nPacked);
        }
    }
    EXPECT_EQ(nWrong, 0u);
}

// OpModK stands over the constant's push and OpMod: the same results, INT_MIN, REAL and the
// operand errors included, in both of its forms; a plain OpMod of two operands that are not
// negative divides without sign.
TEST_F(ArithOps, RemainderByAConstantAsTheGeneralOperator) {
    // Like Binary, but the divisor is inside the instruction as a packed constant and only x is on
    // the stack.
    auto modK = [&](EOp op, CPoly x, int32_t k) {
        CAssembler a(Atom("modk"), 1, 0);
        a.Op(EOp::OpPushInt).Int(999).Op(EOp::OpPushParam1).Op(op).Int(int64_t(PackModConst(k)));
        // The Pad form has one more operand cell, which must be filled to keep the following
        // instruction in its place.
        if (op == EOp::OpModKPad) a.Int(0);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("modk", {x}), I(999));
        return Global(0);
    };
    // Besides both signs and the INT limits, the values hold a negative zero and two types that
    // are no numbers, so the error path is compared as well.
    const CPoly kValues[] = {I(17),  I(-17),  I(0),    I(2147483647), I(-2147483647 - 1),
                             R(5.5), R(-5.5), R(-0.0), Str("x"),      CPoly{}};
    for (EOp op : {EOp::OpModK, EOp::OpModKPad}) {
        for (int32_t k : {7, -7, 1, -1, 16, 1000003, 2147483647}) {
            for (const CPoly& x : kValues) {
                SCOPED_TRACE(std::string(kOpInfo[uint32_t(op)].m_pszName) + "(" + x.AsText() +
                             ", " + std::to_string(k) + ")");
                // The plain OpMod supplies the expected value, so this loop proves agreement, not
                // correctness; the fixed results are in the other tables.
                CPoly expect = Binary(EOp::OpMod, x, I(k));
                // Fetched before modK runs, otherwise the two reports would run together and could
                // not be compared.
                std::string strError = TakeErrors();
                CPoly got = modK(op, x, k);
                if (expect.m_nTag == kPolyReal && std::isnan(expect.RealValue()))
                    EXPECT_TRUE(std::isnan(got.RealValue()));
                else
                    EXPECT_EQ(got, expect);
                EXPECT_EQ(TakeErrors(), strError);
            }
        }
    }
    // The first four rows have no negative operand; the last has one and must keep its sign: -17
    // is -3 * 5 - 2.
    RunBinaryCases({
        {EOp::OpMod, I(17), I(5), I(2)},
        {EOp::OpMod, I(0), I(5), I(0)},
        {EOp::OpMod, I(2147483647), I(2), I(1)},
        {EOp::OpMod, I(2147483647), I(2147483647), I(0)},
        {EOp::OpMod, I(-17), I(5), I(-2)},
    });
}

TEST_F(ArithOps, PowerBySquaringOrThroughTheLogarithm) {
    // Results are REAL even for two INTs. A whole exponent can go by squaring, which suits a
    // negative base: (-2)^3 is -2 * 4 = -8, where a logarithm would have no value. On the other
    // path 0^-1 is exp(-1 * -infinity), which is infinity. Only 0^0 is reported.
    RunBinaryCases({
        {EOp::OpPow, I(2), I(10), R(1024.0)},
        {EOp::OpPow, I(3), I(0), R(1.0)},
        {EOp::OpPow, I(-2), I(3), R(-8.0)},
        {EOp::OpPow, R(1.5), I(2), R(2.25)},
        {EOp::OpPow, I(0), I(0), R(0.0),
         "FLOAT INVALID OPERATION in function 'Pow()'\n"
         "Parameters: 0.000000 (0), 0.000000\nResult: 0.000000"},
        // Negative and large exponents take the logarithm.
        {EOp::OpPow, I(2), I(-1), R(0.5)},
        {EOp::OpPow, I(4), R(0.5), R(2.0)},
        {EOp::OpPow, I(10), I(400), R(kInf)},
        {EOp::OpPow, I(2), I(65536), R(kInf)},
        {EOp::OpPow, I(0), I(-1), R(kInf)},
    });
    // A fractional exponent needs the logarithm of -8, which is NaN, and that passes without a
    // report.
    EXPECT_TRUE(std::isnan(Binary(EOp::OpPow, I(-8), R(1.0 / 3)).RealValue()));
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(ArithOps, BitOperationsAndShiftsRoundRealOperands) {
    // The two conversions differ. For '&', 4294967295.0 becomes a 64-bit integer whose low word is
    // all ones, so & 255 gives 255. For shifts, 2.5 rounds to 2 and 2 << 1 is 4, while a count of
    // 3.5 rounds to 4 and gives 16. A count of -1 is 31 modulo 32.
    RunBinaryCases({
        {EOp::OpBitAnd, I(12), I(10), I(8)},
        {EOp::OpBitOr, I(12), I(10), I(14)},
        {EOp::OpBitXor, I(12), I(10), I(6)},
        // REAL: rounded to 64 bits, the low word used; out of range gives the low word 0.
        {EOp::OpBitAnd, R(4294967295.0), I(255), I(255)},
        {EOp::OpBitAnd, R(2.5), I(3), I(2)},
        {EOp::OpBitOr, R(1e30), I(1), I(1)},
        {EOp::OpBitXor, I(-1), R(-4294967296.0), I(-1)},
        // The count modulo 32; ">>" copies the sign bit.
        {EOp::OpShl, I(1), I(33), I(2)},
        {EOp::OpShr, I(-8), I(1), I(-4)},
        {EOp::OpShl, I(1), I(31), I(-2147483647 - 1)},
        {EOp::OpShl, I(1), I(-1), I(-2147483647 - 1)},
        {EOp::OpShr, I(-2147483647 - 1), I(31), I(-1)},
        // REAL: rounded to 32 bits, ties to even; out of range gives INT_MIN.
        {EOp::OpShl, R(2.5), I(1), I(4)},
        {EOp::OpShl, I(1), R(3.5), I(16)},
        {EOp::OpShr, R(1e10), I(0), I(-2147483647 - 1)},
    });
}

TEST_F(ArithOps, BoolAndOrCombineTruthWords) {
    // The words are combined bit by bit: 7 AND 6 is 6, 1 OR 2 is 3. For 1 AND 2 the bits alone
    // would give 0, which reads as FALSE, so 1 is expected.
    RunBinaryCases({
        {EOp::OpBoolAnd, B(1), B(1), B(1)},
        {EOp::OpBoolAnd, B(1), B(0), B(0)},
        {EOp::OpBoolAnd, B(7), B(6), B(6)},
        // Two TRUE words without common bits are still TRUE.
        {EOp::OpBoolAnd, B(1), B(2), B(1)},
        {EOp::OpBoolOr, B(0), B(0), B(0)},
        {EOp::OpBoolOr, B(1), B(2), B(3)},
    });
}

TEST_F(ArithOps, OneOperandFormsAndConstantShifts) {
    struct Case {
        EOp op;
        CPoly value;
        // Reaches the code only for OpShlBy and OpShrBy; Unary ignores it for the forms without an
        // operand cell.
        int64_t nCount;
        CPoly expect;
        const char* pszError = "";
    };
    // Rounding comes before the shift: -8.4 becomes -8, the count -31 is 1 modulo 32, and the
    // result is -4; 1.5 becomes 2, and 2 << 8 is 512. Bits pushed out are lost: 0x1FF << 24 keeps
    // only 0xFF000000, which is -16777216. A right shift rounds down, so -7 >> 1 is -4.
    const Case cases[] = {
        {EOp::OpInc, I(2147483647), 0, R(2147483648.0)},
        {EOp::OpInc, I(-1), 0, I(0)},
        {EOp::OpInc, R(1.5), 0, R(2.5)},
        {EOp::OpDec, I(-2147483647 - 1), 0, R(-2147483649.0)},
        {EOp::OpDec, I(0), 0, I(-1)},
        {EOp::OpInc, Str("a"), 0, I(0), "Arg for '++' has type STRING instead of NUM\n"},
        {EOp::OpDec, CPoly{}, 0, I(0), "Arg for '--' has type NIL instead of NUM\n"},
        {EOp::OpShlBy, I(1), 33, I(2)},
        {EOp::OpShrBy, I(-8), 1, I(-4)},
        {EOp::OpShrBy, R(-8.4), -31, I(-4)},
        {EOp::OpShl1, I(3), 0, I(6)},
        {EOp::OpShl2, I(3), 0, I(12)},
        {EOp::OpShl3, I(3), 0, I(24)},
        {EOp::OpShl4, I(3), 0, I(48)},
        {EOp::OpShl8, R(1.5), 0, I(512)},
        {EOp::OpShl16, I(3), 0, I(196608)},
        {EOp::OpShl24, I(0x1FF), 0, I(-16777216)},
        {EOp::OpShr1, I(-7), 0, I(-4)},
        {EOp::OpShr2, I(100), 0, I(25)},
        {EOp::OpShr3, I(100), 0, I(12)},
        {EOp::OpShr4, I(-256), 0, I(-16)},
        {EOp::OpShr8, I(0x12345), 0, I(0x123)},
        {EOp::OpShr16, R(65536.0 * 3), 0, I(3)},
        {EOp::OpShr24, I(-2147483647 - 1), 0, I(-128)},
        {EOp::OpShl4, Str("x"), 0, I(0), "Arg for '<<' has type STRING instead of INT\n"},
        {EOp::OpShrBy, B(1), 2, I(0), "Arg for '>>' has type BOOL instead of INT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kOpInfo[uint32_t(c.op)].m_pszName) + "(" + c.value.AsText() + ")");
        EXPECT_EQ(Unary(c.op, c.value, c.nCount), c.expect);
        EXPECT_EQ(TakeErrors(), c.pszError);
    }
}

TEST_F(ArithOps, StringsAndSymbolsConcatenateEitherWay) {
    uint32_t nFoo = Atom("Foo"), nBar = Atom("Bar");
    struct Case {
        CPoly left, right;
        const char* pszExpect;
    };
    // Symbols add their names, and 60000 adds "#" in place of one. The last row has an empty side
    // and must still pass the heap check below.
    const Case cases[] = {
        {Str("ab"), Str("c"), "abc"},
        {CPoly::Symbol(nFoo), Str("x"), "Foox"},
        {Str("x"), CPoly::Symbol(nFoo), "xFoo"},
        {CPoly::Symbol(nFoo), CPoly::Symbol(nBar), "FooBar"},
        {CPoly::Symbol(60000), Str("x"), "#x"},
        {Str(""), Str("ab"), "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpect);
        CPoly result = Binary(EOp::OpAdd, c.left, c.right);
        EXPECT_EQ(TextOf(result), c.pszExpect);
        // The character after the counted length must be zero, so the text can also be read as a C
        // string.
        EXPECT_EQ(result.Chars()[result.Length()], '\0');
        EXPECT_EQ(StringHeader(result.Chars()), kStringHeap);
    }
    // Two empty operands are checked apart from the table: the result is the shared empty string,
    // not a new heap block.
    CPoly empty = Binary(EOp::OpAdd, Str(""), Str(""));
    EXPECT_EQ(empty, CPoly::String(EmptyString(), 0));
    EXPECT_EQ(TakeErrors(), "");
}

// Fills the heap up to its committed end, so that the next allocation collects.
CPoly FillHeap(RuntimeThread& thread, CPoly*, uint32_t) {
    size_t nRoom = size_t(thread.m_heap.m_pCommit - thread.m_pHeapTop);
    // The block's fixed part is subtracted to get a length that uses up the room. With less room
    // than an empty string needs, the unsigned subtraction would wrap, so nothing is allocated.
    if (nRoom >= StringBlockSize(0)) DynAllocString(thread, int32_t(nRoom - StringBlockSize(0)));
    return {};
}

// Both operands are already on the stack when FillHeap runs, so the collection falls inside OpAdd,
// when it allocates the result. Character pointers taken before that allocation would point to
// where the strings used to be.
TEST_F(ArithOps, ConcatenationReadsItsOperandsAfterTheCollection) {
    CAssembler a(Atom("cat"), 2, 0);
    a.Op(EOp::OpPushParam1).Op(EOp::OpPushParam2);
    a.Op(EOp::OpCallPrim0).Handler(FillHeap).Op(EOp::OpPop);
    a.Op(EOp::OpAdd).Op(EOp::OpRetTop);
    Install(a);
    uint32_t nCollections = m_pThread->m_nCollections;
    CPoly result = Call("cat", {HeapString("left part "), HeapString("right part")});
    // Without a collection the right text would prove nothing, so the count must have risen.
    EXPECT_GT(m_pThread->m_nCollections, nCollections);
    EXPECT_EQ(TextOf(result), "left part right part");
}

TEST_F(ArithOps, RoLAndExpAsInstructions) {
    // RoL(nTimes, nBin): argument 1 on top.
    auto rol = [&](CPoly nTimes, CPoly nBin) {
        CAssembler a(Atom("rol"), 2, 0);
        // Parameter 2 is pushed first to put the number of times on top. 999 serves as in Binary.
        a.Op(EOp::OpPushInt).Int(999).Op(EOp::OpPushParam2).Op(EOp::OpPushParam1).Op(EOp::OpRoL);
        a.Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("rol", {nTimes, nBin}), I(999));
        return Global(0);
    };
    // Bits leaving at the top return at the bottom: the top bit of 0x80000001 moves to bit 3 and
    // the lowest to bit 4, giving 0x18.
    EXPECT_EQ(rol(I(4), I(int32_t(0x80000001))), I(0x18));
    EXPECT_EQ(rol(I(36), I(1)), I(16));
    EXPECT_EQ(rol(I(0), I(5)), I(5));
    // -1 is 31 modulo 32, the same as one step to the right, so 2 becomes 1.
    EXPECT_EQ(rol(I(-1), I(2)), I(1));
    // The count 1.5 rounds to 2, so 1 becomes 4.
    EXPECT_EQ(rol(R(1.5), I(1)), I(4));
    // -2 is 0xFFFFFFFE, and one step left with the top bit carried round gives 0xFFFFFFFD, which
    // is -3.
    EXPECT_EQ(rol(I(1), R(-2.0)), I(-3));
    EXPECT_EQ(TakeErrors(), "");
    EXPECT_EQ(rol(Str("x"), I(1)), I(0));
    EXPECT_EQ(TakeErrors(),
              "Arg 1 for sysfunc 'RoL' has type STRING instead of NUM\n"
              "(nTimes, nBin) <nBin> rotated left by <nTimes> bits");

    EXPECT_EQ(Unary(EOp::OpExp, I(0)), R(1.0));
    EXPECT_EQ(Unary(EOp::OpExp, R(1.0)), R(M_E));
    EXPECT_EQ(Unary(EOp::OpExp, R(-kInf)), R(0.0));
    // Too large for a REAL: infinity, with no report.
    EXPECT_EQ(Unary(EOp::OpExp, I(1000)), R(kInf));
    EXPECT_EQ(TakeErrors(), "");
    // The default here is REAL 0, whereas RoL answers INT 0.
    EXPECT_EQ(Unary(EOp::OpExp, B(1)), R(0.0));
    EXPECT_EQ(TakeErrors(),
              "Arg 1 for sysfunc 'Exp' has type BOOL instead of NUM\n"
              "(nExponent) e raised to the power of <nExponent>");
}

}  // namespace
