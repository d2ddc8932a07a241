// Jumps, comparisons, the tests against constants and compare-and-branch; the string order they
// share with constant folding; trace glue, PSZLen and the profile counters. Code is made with
// the test assembler and run through native entries.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimCompare.h"
#include "script/runtime/SimGlue.h"
#include "script/runtime/SimMachine.h"
#include "script/runtime/SimProfile.h"
#include "script/runtime/testing/Assembler.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using testasm::CAssembler;
using testasm::CTestRoutine;

// A default-made CPoly is NIL, which is also what the handlers further down give back with their
// empty return.
const CPoly kNil = CPoly{};
const CPoly kFalse = CPoly::Bool(0);
const CPoly kTrue = CPoly::Bool(1);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Greater than zero as a number, yet its upper 32 bits are those of 0.0. It shows which
// instructions look only at the upper word of a REAL: those count it as zero.
const double kTiny = std::numeric_limits<double>::denorm_min();  // upper word 0

// The length runs to the first NUL, so text with a NUL inside, or characters in an array of their
// own, has to go through CPoly::String with an explicit count.
CPoly CompareStr(const char* psz) {
    return CPoly::String(psz, uint32_t(std::char_traits<char>::length(psz)));
}
CPoly Int(int32_t n) { return CPoly::Int(n); }
CPoly Real(double d) { return CPoly::Real(d); }

// The helpers assemble a tiny routine for one instruction, install it under a fixed name and call
// it at once. The names "binary" and "branch" are used again for each case, so a call is only
// right when the Install just before it has replaced the earlier routine.
class CompareTest : public simopstest::CSimOpsTest {
protected:
    // f(a, b): a op b, as the BOOL the instruction pushes.
    CPoly Binary(EOp op, const CPoly& a, const CPoly& b) {
        CAssembler code(Atom("binary"), 2, 0);
        code.Op(EOp::OpPushParam1).Op(EOp::OpPushParam2).Op(op).Op(EOp::OpRetTop);
        Install(code);
        return Call("binary", {a, b});
    }
    // f(a, b): whether the two-value branch is taken.
    bool Branch(EOp op, const CPoly& a, const CPoly& b) {
        CAssembler code(Atom("branch"), 2, 0);
        int taken = code.NewLabel();
        // The 7 lies below both operands as a marker. With OpBranchLt, 1 and 2 the stack is 7, 1,
        // 2; the branch must remove the 1 and the 2 in either outcome, and Taken then looks for
        // the 7.
        code.Op(EOp::OpPushInt).Int(7).Op(EOp::OpPushParam1).Op(EOp::OpPushParam2);
        code.Jump(op, taken);
        return Taken(code, taken, {a, b});
    }
    // The same for the forms with one operand, with the INT constant n for the K forms.
    bool BranchOne(EOp op, const CPoly& x, int32_t n = 0) {
        CAssembler code(Atom("branch"), 1, 0);
        int taken = code.NewLabel();
        code.Op(EOp::OpPushInt).Int(7).Op(EOp::OpPushParam1);
        // Instructions with two operands carry the constant and the jump target, the others only
        // the target. For those n is ignored, so a caller may leave it at 0.
        if (OpOperandCount(op) == 2)
            code.Jump(op, n, taken);
        else
            code.Jump(op, taken);
        return Taken(code, taken, {x});
    }

private:
    // Both paths check that the 7 pushed before the operands is on top again: TRUE when the
    // branch was taken, FALSE when not, NIL when the operands were not removed as they should.
    bool Taken(CAssembler& code, int taken, std::vector<CPoly> args) {
        // Must be called right after the instruction under test has been emitted: the code written
        // first is the path of a branch that was not taken, and the label taken is bound only
        // behind it.
        int bad = code.NewLabel();
        // Another 7 is pushed and compared with the marker. The check relies on OpBranchNe falling
        // through for two equal INTs; if that broke, the cases of all other branches would end at
        // bad and fail too.
        code.Op(EOp::OpPushInt).Int(7).Jump(EOp::OpBranchNe, bad).Op(EOp::OpRetFalse);
        code.Bind(taken).Op(EOp::OpPushInt).Int(7).Jump(EOp::OpBranchNe, bad).Op(EOp::OpRetTrue);
        code.Bind(bad).Op(EOp::OpRetNil);
        Install(code);
        CPoly result = Call("branch", std::move(args));
        // NIL lies outside the two proper answers, so a damaged stack fails here and is not
        // mistaken for a branch that was not taken. The method then still returns false.
        EXPECT_NE(result, kNil) << "the stack below the operands was changed";
        return result == kTrue;
    }
};

// Each pair is put to PolyEqual, to both value instructions and to both branches. The five must
// agree, so a change to the equality rule has to reach all of them.
TEST_F(CompareTest, EqualityRule) {
    // VECTORs are equal only when they are the same allocation, so these two differ whatever
    // floats they hold.
    float* pVector1 = DynAllocVector(*m_pThread);
    float* pVector2 = DynAllocVector(*m_pThread);
    CPoly vector1 = CPoly::Vector(pVector1), vector2 = CPoly::Vector(pVector2);
    // An array of its own gives the characters a different address from the literal "abc", which a
    // compiler may share between uses. Only a comparison by content can then find the two STRINGs
    // equal.
    char abc[] = "abc";
    struct Case {
        const char* pszWhat;
        CPoly a, b;
        bool bEqual;
    };
    // INT with REAL compares as numbers, while two REALs compare as bit patterns: -0.0 equals INT
    // 0 but not REAL 0.0, and a NaN equals the same NaN. Otherwise the tags must match. The NIL
    // rows use values whose payload is zero or empty, so a comparison that skipped the tag would
    // wrongly find them equal.
    for (const Case& c : std::initializer_list<Case>{
             {"INT 2 = REAL 2.0", Int(2), Real(2.0), true},
             {"REAL 2.0 = INT 2", Real(2.0), Int(2), true},
             {"INT -1 = INT -1", Int(-1), Int(-1), true},
             {"INT 2 = REAL 2.5", Int(2), Real(2.5), false},
             {"REAL 0.0 = REAL -0.0", Real(0.0), Real(-0.0), false},
             {"REAL -0.0 = INT 0", Real(-0.0), Int(0), true},
             {"NaN = the same NaN", Real(kNaN), Real(kNaN), true},
             {"NaN = INT 0", Real(kNaN), Int(0), false},
             {"separate equal VECTORs", vector1, vector2, false},
             {"the same VECTOR", vector1, vector1, true},
             {"STRINGs by content", CompareStr("abc"), CPoly::String(abc, 3), true},
             {"case matters", CompareStr("abc"), CompareStr("ABC"), false},
             {"prefix", CompareStr("ab"), CompareStr("abc"), false},
             {"zeroed STRING = empty", CPoly::String(nullptr, 0), CompareStr(""), true},
             {"NIL = NIL", kNil, kNil, true},
             {"NIL = BOOL FALSE", kNil, kFalse, false},
             {"NIL = INT 0", kNil, Int(0), false},
             {"NIL = REAL 0.0", kNil, Real(0.0), false},
             {"NIL = SYMBOL 0", kNil, CPoly::Symbol(0), false},
             {"NIL = empty STRING", kNil, CompareStr(""), false},
             {"NIL = COLOR 0", kNil, CPoly::Color(0), false},
             {"NIL = POINTER 0", kNil, CPoly::Pointer(0, 0), false},
             {"BOOL 1 = INT 1", kTrue, Int(1), false},
             {"SYMBOL 3 = INT 3", CPoly::Symbol(3), Int(3), false},
             {"same SYMBOL", CPoly::Symbol(40), CPoly::Symbol(40), true},
             {"POINTER classes differ", CPoly::Pointer(5, 71), CPoly::Pointer(5, 72), false},
             {"same POINTER", CPoly::Pointer(5, 71), CPoly::Pointer(5, 71), true},
             {"COLOR", CPoly::Color(0xFF), CPoly::Color(0xFF), true},
         }) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(PolyEqual(c.a, c.b), c.bEqual);
        EXPECT_EQ(Binary(EOp::OpEq, c.a, c.b), CPoly::Bool(c.bEqual));
        EXPECT_EQ(Binary(EOp::OpNe, c.a, c.b), CPoly::Bool(!c.bEqual));
        EXPECT_EQ(Branch(EOp::OpBranchEq, c.a, c.b), c.bEqual);
        EXPECT_EQ(Branch(EOp::OpBranchNe, c.a, c.b), !c.bEqual);
    }
    // Equality accepts any of these type pairs without a report; different types are simply
    // unequal. Ordering is stricter, as the tests below show.
    EXPECT_TRUE(m_errors.empty());
}

// Checks PolyOrder first, then derives from the one expected order what the four value
// instructions, the four branches and, for STRINGs, the folding functions must answer.
TEST_F(CompareTest, OrderRuleAndFolding) {
    struct Case {
        const char* pszWhat;
        CPoly a, b;
        EPolyOrder order;
    };
    // The byte 0xE4 is 228 unsigned but -28 as a signed char. Compared as signed it would come
    // before 'z', which is 122.
    char bigA[] = "\xE4";
    // Sixteen plain characters put the high byte at index 16, just behind the part that is
    // compared byte by byte, so the unsigned rule is checked for the rest of the string as well.
    char bigLong[] = "0123456789abcdef\xE4";
    // The INT extremes rule out ordering by subtraction: INT32_MAX minus INT32_MIN wraps to -1 in
    // 32 bits, which would read as Less. The long strings differ at index 15, at index 16 or only
    // in length, so that both sides of the 16-byte boundary decide a result.
    for (const Case& c : std::initializer_list<Case>{
             {"1 < 2", Int(1), Int(2), EPolyOrder::Less},
             {"signed INTs", Int(-1), Int(1), EPolyOrder::Less},
             {"INT extremes", Int(INT32_MAX), Int(INT32_MIN), EPolyOrder::Greater},
             {"INT with REAL", Int(2), Real(2.5), EPolyOrder::Less},
             {"REAL with INT", Real(2.0), Int(2), EPolyOrder::Equal},
             {"-0.0 with 0", Real(-0.0), Int(0), EPolyOrder::Equal},
             {"NaN", Real(kNaN), Int(1), EPolyOrder::Unordered},
             {"prefix orders first", CompareStr("ab"), CompareStr("abc"), EPolyOrder::Less},
             {"B before a", CompareStr("B"), CompareStr("a"), EPolyOrder::Less},
             {"bytes are unsigned", CPoly::String(bigA, 1), CompareStr("z"), EPolyOrder::Greater},
             {"equal strings", CompareStr("abc"), CompareStr("abc"), EPolyOrder::Equal},
             {"empty first", CompareStr(""), CompareStr("a"), EPolyOrder::Less},
             // Around the end of the first bytes compared one by one.
             {"differ at byte 16", CompareStr("0123456789abcdefA"), CompareStr("0123456789abcdefB"),
              EPolyOrder::Less},
             {"differ at byte 15", CompareStr("0123456789abcdeZ0"), CompareStr("0123456789abcdeA0"),
              EPolyOrder::Greater},
             {"long equal", CompareStr("0123456789abcdef0123"), CompareStr("0123456789abcdef0123"),
              EPolyOrder::Equal},
             {"long prefix", CompareStr("0123456789abcdef"), CompareStr("0123456789abcdef0"), EPolyOrder::Less},
             {"unsigned after 16", CPoly::String(bigLong, 17), CompareStr("0123456789abcdefz"),
              EPolyOrder::Greater},
         }) {
        SCOPED_TRACE(c.pszWhat);
        ASSERT_EQ(PolyOrder(c.a, c.b), c.order);
        // Unordered leaves all three flags false. A NaN therefore fails <= and >= as well as < and
        // >, so >= must not be worked out as the negation of <.
        bool bLess = c.order == EPolyOrder::Less, bEqual = c.order == EPolyOrder::Equal;
        bool bGreater = c.order == EPolyOrder::Greater;
        struct Op {
            EOp value, branch;
            bool bExpect;
            // The folding functions take bare characters and lengths and no CPoly, so they can be
            // asked only about STRINGs.
            bool (*fnFold)(const char*, uint32_t, const char*, uint32_t);
        };
        for (const Op& op : {Op{EOp::OpLt, EOp::OpBranchLt, bLess, StrFoldLt},
                             Op{EOp::OpLe, EOp::OpBranchLe, bLess || bEqual, StrFoldLe},
                             Op{EOp::OpGt, EOp::OpBranchGt, bGreater, StrFoldGt},
                             Op{EOp::OpGe, EOp::OpBranchGe, bGreater || bEqual, StrFoldGe}}) {
            SCOPED_TRACE(kOpInfo[uint32_t(op.value)].m_pszName);
            EXPECT_EQ(Binary(op.value, c.a, c.b), CPoly::Bool(op.bExpect));
            EXPECT_EQ(Branch(op.branch, c.a, c.b), op.bExpect);
            // A folded comparison of constants answers as the instruction does.
            if (c.a.m_nTag == kPolyString) {
                EXPECT_EQ(op.fnFold(c.a.Chars(), c.a.Length(), c.b.Chars(), c.b.Length()),
                          op.bExpect);
            }
        }
        // The table pairs a STRING only with another STRING, so the tag of the first value is
        // enough to read characters and length from both.
        if (c.a.m_nTag == kPolyString) {
            bool bSame = StrEqual(c.a.Chars(), c.a.Length(), c.b.Chars(), c.b.Length());
            EXPECT_EQ(bSame, bEqual);
            EXPECT_EQ(StrFoldEq(c.a.Chars(), c.a.Length(), c.b.Chars(), c.b.Length()), bEqual);
            EXPECT_EQ(StrFoldNe(c.a.Chars(), c.a.Length(), c.b.Chars(), c.b.Length()), !bEqual);
        }
    }
    EXPECT_TRUE(m_errors.empty());
}

// A pair without order is the operator's type error. FALSE stands in for the BOOL, so that the
// code after it finds the stack as it expects; the branch forms drop both and do not branch.
TEST_F(CompareTest, UnorderedTypesAreReported) {
    struct Case {
        CPoly a, b;
        const char* pszText;
    };
    // A value that is neither a number nor a STRING is reported by its position. If both are
    // allowed types but of different kinds, as INT 1 and STRING "1", the report names the
    // mismatch; the text is not converted to a number.
    for (const Case& c : std::initializer_list<Case>{
             {kNil, Int(1),
              "Arg 1 for sysfunc '<' has type NIL instead of NUM/STRING\n"
              "(x1, x2) TRUE, if <x1> less <x2>"},
             {Int(1), kNil,
              "Arg 2 for sysfunc '<' has type NIL instead of NUM/STRING\n"
              "(x1, x2) TRUE, if <x1> less <x2>"},
             {Int(1), CompareStr("1"),
              "Arg 1<->2 mismatch for '<' with type INT and STRING\n"
              "(x1, x2) TRUE, if <x1> less <x2>"},
         }) {
        SCOPED_TRACE(c.pszText);
        CAssembler code(Atom("less"), 2, 0);
        // The stack is 7, a, b before OpLt. OpIsFalse replaces the one value it leaves and OpPop
        // drops that, so OpRetTop finds the 7 only if OpLt took two values and pushed exactly one.
        code.Op(EOp::OpPushInt).Int(7).Op(EOp::OpPushParam1).Op(EOp::OpPushParam2);
        code.Op(EOp::OpLt).Op(EOp::OpIsFalse).Op(EOp::OpPop).Op(EOp::OpRetTop);
        Install(code);
        m_errors.clear();
        EXPECT_EQ(Call("less", {c.a, c.b}), Int(7));
        EXPECT_EQ(m_errors, std::vector<std::string>{c.pszText});
        // Reports pile up in m_errors over calls. Without clearing, the comparison after the
        // branch would still see the report of the value form.
        m_errors.clear();
        EXPECT_FALSE(Branch(EOp::OpBranchLt, c.a, c.b));
        EXPECT_EQ(m_errors, std::vector<std::string>{c.pszText});
    }
    m_errors.clear();
    // When neither value can be ordered, the report names the second argument, even though both
    // SYMBOLs are of the same type.
    EXPECT_FALSE(Branch(EOp::OpBranchGe, CPoly::Symbol(1), CPoly::Symbol(2)));
    EXPECT_EQ(m_errors, std::vector<std::string>{
                            "Arg 2 for sysfunc '>=' has type SYMBOL instead of NUM/STRING\n"
                            "(x1, x2) TRUE, if <x1> greater or equal <x2>"});
}

TEST_F(CompareTest, FusedBranchesTakenAndNotTaken) {
    struct Case {
        EOp op;
        CPoly a, b;
        bool bTaken;
    };
    // NaN >= NaN is not taken, although equality finds the same NaN equal to itself: >= follows
    // the order rule and not OpBranchEq. Likewise 0.0 and -0.0 do not branch on OpBranchEq,
    // because two REALs are compared by their bits.
    for (const Case& c : std::initializer_list<Case>{
             {EOp::OpBranchLe, Int(2), Int(2), true},
             {EOp::OpBranchLe, Int(3), Int(2), false},
             {EOp::OpBranchLe, Real(2.0), Int(2), true},
             {EOp::OpBranchLt, Int(1), Int(2), true},
             {EOp::OpBranchLt, Int(2), Int(2), false},
             {EOp::OpBranchLt, CompareStr("B"), CompareStr("a"), true},
             {EOp::OpBranchGe, Int(2), Int(2), true},
             {EOp::OpBranchGe, Int(1), Int(2), false},
             {EOp::OpBranchGe, Real(kNaN), Real(kNaN), false},
             {EOp::OpBranchGt, Int(3), Int(2), true},
             {EOp::OpBranchGt, Int(-3), Int(2), false},
             {EOp::OpBranchGt, CompareStr("abc"), CompareStr("ab"), true},
             {EOp::OpBranchEq, Int(2), Real(2.0), true},
             {EOp::OpBranchEq, Real(0.0), Real(-0.0), false},
             {EOp::OpBranchNe, CompareStr("a"), CompareStr("a"), false},
             {EOp::OpBranchNe, kNil, Int(0), true},
         }) {
        SCOPED_TRACE(kOpInfo[uint32_t(c.op)].m_pszName);
        EXPECT_EQ(Branch(c.op, c.a, c.b), c.bTaken);
    }
    struct OneCase {
        EOp op;
        CPoly x;
        // Reaches the code only for the K forms. The zero rows carry a 0 just to fill the column.
        int32_t n;
        bool bTaken;
    };
    // The K forms compare as numbers, so REAL -3.0 is <= -3. For REALs the zero forms answer as if
    // the upper 32 bits were read as a signed integer: -0.0 has only the sign bit set and counts
    // as less than 0, kTiny has an upper word of 0 and counts as 0, while 1e-300 has bits there
    // and is greater.
    for (const OneCase& c : std::initializer_list<OneCase>{
             {EOp::OpBranchGtK, Int(6), 5, true},       {EOp::OpBranchGtK, Int(5), 5, false},
             {EOp::OpBranchGtK, Real(5.5), 5, true},    {EOp::OpBranchGtK, Real(kNaN), 5, false},
             {EOp::OpBranchLtK, Int(4), 5, true},       {EOp::OpBranchLtK, Int(5), 5, false},
             {EOp::OpBranchLtK, Real(4.5), 5, true},    {EOp::OpBranchLeK, Int(-3), -3, true},
             {EOp::OpBranchLeK, Int(-2), -3, false},    {EOp::OpBranchLeK, Real(-3.0), -3, true},
             {EOp::OpBranchGeK, Int(-3), -3, true},     {EOp::OpBranchGeK, Int(-4), -3, false},
             {EOp::OpBranchGeK, Real(-3.5), -3, false}, {EOp::OpBranchGt0, Int(1), 0, true},
             {EOp::OpBranchGt0, Int(0), 0, false},      {EOp::OpBranchGt0, Real(1e-300), 0, true},
             {EOp::OpBranchGt0, Real(kTiny), 0, false}, {EOp::OpBranchLt0, Int(-1), 0, true},
             {EOp::OpBranchLt0, Int(0), 0, false},      {EOp::OpBranchLt0, Real(-0.0), 0, true},
             {EOp::OpBranchLt0, Real(0.0), 0, false},   {EOp::OpBranchLe0, Int(0), 0, true},
             {EOp::OpBranchLe0, Int(1), 0, false},      {EOp::OpBranchLe0, Real(kTiny), 0, true},
             {EOp::OpBranchGe0, Int(0), 0, true},       {EOp::OpBranchGe0, Int(-1), 0, false},
             {EOp::OpBranchGe0, Real(-0.0), 0, false},  {EOp::OpBranchGe0, Real(kTiny), 0, true},
         }) {
        SCOPED_TRACE(testing::Message()
                     << kOpInfo[uint32_t(c.op)].m_pszName << " " << c.x.AsText());
        EXPECT_EQ(BranchOne(c.op, c.x, c.n), c.bTaken);
    }
    EXPECT_TRUE(m_errors.empty());
}

// The constant forms pop a value that is no number, report it for the NUMBER form of the
// operator, and do not branch.
TEST_F(CompareTest, ConstantBranchesReportOtherTypes) {
    // The report goes by the operator and not by the instruction: OpBranchGtK reports for '>' and
    // OpBranchLe0 for '<='. BranchOne also checks that the refused value was popped.
    EXPECT_FALSE(BranchOne(EOp::OpBranchGtK, kNil, 5));
    EXPECT_FALSE(BranchOne(EOp::OpBranchLe0, CompareStr("0")));
    EXPECT_EQ(m_errors,
              (std::vector<std::string>{"Arg for '>' has type NIL instead of NUM/STRING\n"
                                        "(x, n) TRUE, if <x> greater NUMBER <n>",
                                        "Arg for '<=' has type STRING instead of NUM/STRING\n"
                                        "(x, n) TRUE, if <x> less or equal NUMBER <n>"}));
}

TEST_F(CompareTest, ConditionalJumpsOnBool) {
    struct Case {
        EOp op;
        CPoly v;
        bool bTaken;
        bool bError;
    };
    // A BOOL is true for any payload other than zero, so 7 acts like 1. After a report the payload
    // of the foreign type decides in the same way: INT 0 and NIL act as false, INT 5 and the
    // STRING "x" as true.
    for (const Case& c : std::initializer_list<Case>{
             {EOp::OpJumpIfFalse, kFalse, true, false},
             {EOp::OpJumpIfFalse, kTrue, false, false},
             {EOp::OpJumpIfFalse, CPoly::Bool(7), false, false},
             {EOp::OpJumpIfTrue, CPoly::Bool(7), true, false},
             {EOp::OpJumpIfTrue, kFalse, false, false},
             // A report that returns goes on as the payload decides.
             {EOp::OpJumpIfFalse, Int(0), true, true},
             {EOp::OpJumpIfFalse, Int(5), false, true},
             {EOp::OpJumpIfTrue, kNil, false, true},
             {EOp::OpJumpIfTrue, CompareStr("x"), true, true},
         }) {
        SCOPED_TRACE(testing::Message()
                     << kOpInfo[uint32_t(c.op)].m_pszName << " " << c.v.AsText());
        m_errors.clear();
        EXPECT_EQ(BranchOne(c.op, c.v), c.bTaken);
        EXPECT_EQ(m_errors.size(), c.bError ? 1u : 0u);
    }
    m_errors.clear();
    // Only the wording of the report matters here; whether the jump is taken was settled in the
    // table.
    BranchOne(EOp::OpJumpIfFalse, Int(0));
    EXPECT_EQ(m_errors,
              std::vector<std::string>{"Arg for 'CONDITION' has type INT instead of BOOL\n"
                                       "Bool condition e.g. for a jump"});
}

// A report that ends the script call (no box to answer) leaves through the script exception;
// the jump does not go on.
TEST_F(CompareTest, ConditionErrorCanEndTheCall) {
    // Takes the place of the port's error function. It notes the text first and then raises,
    // because nothing behind RaiseScriptException is reached.
    m_pErrors->Port().m_fnRunTimeError = [this](const char* pszText) {
        m_errors.push_back(pszText);
        RaiseScriptException(__FILE__, __LINE__);
    };
    CAssembler code(Atom("cond"), 1, 0);
    int end = code.NewLabel();
    // Both ways out of the jump return a BOOL. Had the jump gone on after the report, the result
    // would be TRUE or FALSE.
    code.Op(EOp::OpPushParam1).Jump(EOp::OpJumpIfFalse, end).Op(EOp::OpRetFalse);
    code.Bind(end).Op(EOp::OpRetTrue);
    Install(code);
    // A value that the routine cannot return. Finding it again after the call proves that a call
    // ended by the exception does not write its result.
    CPoly result = Int(99);
    CPoly arg = Int(0);
    // The return value 0 says that the call was ended early; a call that runs to its end gives 1,
    // as the trace test below expects from SimCallMethod.
    EXPECT_EQ(SimCallFunction(Atom("cond"), result, 1, &arg, *m_pThread), 0);
    EXPECT_EQ(result, Int(99));
    EXPECT_EQ(m_errors.size(), 1u);
}

TEST_F(CompareTest, NotNegatesBoolsAndReportsOthers) {
    struct Case {
        CPoly v, expect;
    };
    // The negation is logical and not bitwise, so BOOL 7 becomes FALSE. INT 3 is reported and
    // stays on the stack unchanged, which is why it comes back as the result.
    for (auto [v, expect] : std::initializer_list<Case>{
             {kFalse, kTrue}, {kTrue, kFalse}, {CPoly::Bool(7), kFalse}, {Int(3), Int(3)}}) {
        SCOPED_TRACE(v.AsText());
        CAssembler code(Atom("not"), 1, 0);
        code.Op(EOp::OpPushParam1).Op(EOp::OpNot).Op(EOp::OpRetTop);
        Install(code);
        EXPECT_EQ(Call("not", {v}), expect);
    }
    // The reports are not cleared between the cases, so this also proves that the three BOOLs
    // caused none.
    EXPECT_EQ(m_errors, std::vector<std::string>{"Arg for '!' has type INT instead of BOOL\n"});
}

// These instructions replace the top value by the answer of a test against a constant. A value of
// another type is an ordinary "no" and gives FALSE without a report, unlike the ordering branches.
TEST_F(CompareTest, TestsAgainstConstants) {
    static const char kAbc[] = "abc";
    // Operands are raw cells in the code. This helper fills one with an integer, the next with the
    // bits of a REAL, and OpIsStr takes an address followed by a length.
    auto cell = [](int64_t n) {
        CCell c;
        c.m_nInt = n;
        return c;
    };
    auto real = [](double d) {
        CCell c;
        c.m_dReal = d;
        return c;
    };
    CCell abc;
    abc.m_pOp = kAbc;
    struct Case {
        EOp op;
        std::vector<CCell> operands;
        CPoly v, expect;
    };
    // OpIsTrue hands a true BOOL on as it is, so 7 stays 7 and does not become 1. OpIsZero accepts
    // kTiny but not -0.0. OpIsOne refuses the next REAL above 1.0, which differs only in the
    // lowest bit, so there the whole value counts. OpIsReal finds a NaN equal to the same NaN.
    // OpIsChar matches one byte, unsigned, in a STRING of length 1. OpIsPtr ignores the class of a
    // POINTER, while OpIsPtr2 requires both the index and the class.
    std::vector<Case> cases = {
        {EOp::OpIsNil, {}, kNil, kTrue},
        {EOp::OpIsNil, {}, kFalse, kFalse},
        {EOp::OpIsNil, {}, Int(0), kFalse},
        {EOp::OpIsFalse, {}, kFalse, kTrue},
        {EOp::OpIsFalse, {}, CPoly::Bool(7), kFalse},
        {EOp::OpIsFalse, {}, Int(0), kFalse},
        {EOp::OpIsFalse, {}, kNil, kFalse},
        {EOp::OpIsTrue, {}, CPoly::Bool(7), CPoly::Bool(7)},
        {EOp::OpIsTrue, {}, kFalse, kFalse},
        {EOp::OpIsTrue, {}, Int(1), kFalse},
        {EOp::OpIsZero, {}, Int(0), kTrue},
        {EOp::OpIsZero, {}, Real(0.0), kTrue},
        {EOp::OpIsZero, {}, Real(-0.0), kFalse},
        {EOp::OpIsZero, {}, Real(kTiny), kTrue},
        {EOp::OpIsZero, {}, kNil, kFalse},
        {EOp::OpIsZero, {}, kFalse, kFalse},
        {EOp::OpIsOne, {}, Int(1), kTrue},
        {EOp::OpIsOne, {}, Real(1.0), kTrue},
        {EOp::OpIsOne, {}, Real(std::nextafter(1.0, 2.0)), kFalse},
        {EOp::OpIsOne, {}, kTrue, kFalse},
        {EOp::OpIsMinusOne, {}, Int(-1), kTrue},
        {EOp::OpIsMinusOne, {}, Real(-1.0), kTrue},
        {EOp::OpIsMinusOne, {}, Int(1), kFalse},
        {EOp::OpIs32, {}, Int(32), kTrue},
        {EOp::OpIs32, {}, Real(32.0), kTrue},
        {EOp::OpIs32, {}, Real(32.5), kFalse},
        {EOp::OpIsInt, {cell(7)}, Int(7), kTrue},
        {EOp::OpIsInt, {cell(7)}, Real(7.0), kTrue},
        {EOp::OpIsInt, {cell(7)}, Real(7.5), kFalse},
        {EOp::OpIsInt, {cell(-7)}, Int(-7), kTrue},
        {EOp::OpIsInt, {cell(7)}, CompareStr("7"), kFalse},
        {EOp::OpIsReal0, {}, Real(0.0), kTrue},
        {EOp::OpIsReal0, {}, Int(0), kTrue},
        {EOp::OpIsReal0, {}, Real(-0.0), kFalse},
        {EOp::OpIsReal1, {}, Int(1), kTrue},
        {EOp::OpIsReal1, {}, Real(1.0), kTrue},
        {EOp::OpIsRealMinus1, {}, Real(-1.0), kTrue},
        {EOp::OpIsRealMinus1, {}, Int(-1), kTrue},
        {EOp::OpIsRealMinus1, {}, Real(1.0), kFalse},
        {EOp::OpIsReal, {real(2.5)}, Real(2.5), kTrue},
        {EOp::OpIsReal, {real(2.5)}, Int(2), kFalse},
        {EOp::OpIsReal, {real(3.0)}, Int(3), kTrue},
        {EOp::OpIsReal, {real(0.0)}, Real(-0.0), kFalse},
        {EOp::OpIsReal, {real(kNaN)}, Real(kNaN), kTrue},
        {EOp::OpIsStrEmpty, {}, CompareStr(""), kTrue},
        {EOp::OpIsStrEmpty, {}, CPoly::String(nullptr, 0), kTrue},
        {EOp::OpIsStrEmpty, {}, CompareStr(" "), kFalse},
        {EOp::OpIsStrEmpty, {}, kNil, kFalse},
        {EOp::OpIsStrSpace, {}, CompareStr(" "), kTrue},
        {EOp::OpIsStrSpace, {}, CompareStr("  "), kFalse},
        {EOp::OpIsStrSpace, {}, CompareStr("a"), kFalse},
        {EOp::OpIsChar, {cell('a')}, CompareStr("a"), kTrue},
        {EOp::OpIsChar, {cell('a')}, CompareStr("A"), kFalse},
        {EOp::OpIsChar, {cell('a')}, CompareStr("ab"), kFalse},
        {EOp::OpIsChar, {cell(0xE4)}, CompareStr("\xE4"), kTrue},
        {EOp::OpIsStr, {abc, cell(3)}, CompareStr("abc"), kTrue},
        {EOp::OpIsStr, {abc, cell(3)}, CompareStr("abd"), kFalse},
        {EOp::OpIsStr, {abc, cell(3)}, CompareStr("ab"), kFalse},
        {EOp::OpIsStr, {abc, cell(3)}, CompareStr("ABC"), kFalse},
        {EOp::OpIsStr, {abc, cell(3)}, CPoly::Symbol(3), kFalse},
        {EOp::OpIsSym, {cell(5)}, CPoly::Symbol(5), kTrue},
        {EOp::OpIsSym, {cell(5)}, CPoly::Symbol(6), kFalse},
        {EOp::OpIsSym, {cell(5)}, Int(5), kFalse},
        {EOp::OpIsSym0, {}, CPoly::Symbol(0), kTrue},
        {EOp::OpIsSym0, {}, kNil, kFalse},
        {EOp::OpIsPtr, {cell(5)}, CPoly::Pointer(5, 71), kTrue},
        {EOp::OpIsPtr, {cell(5)}, CPoly::Pointer(5, 99), kTrue},
        {EOp::OpIsPtr, {cell(5)}, CPoly::Pointer(6, 71), kFalse},
        {EOp::OpIsPtr, {cell(5)}, Int(5), kFalse},
        {EOp::OpIsPtr2, {cell(5), cell(71)}, CPoly::Pointer(5, 71), kTrue},
        {EOp::OpIsPtr2, {cell(5), cell(71)}, CPoly::Pointer(5, 72), kFalse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << kOpInfo[uint32_t(c.op)].m_pszName << " " << c.v.AsText());
        // Guards the table itself. With one cell too few, the instruction would take the following
        // OpRetTop as its operand and run on past the end of the routine.
        ASSERT_EQ(c.operands.size(), OpOperandCount(c.op));
        CAssembler code(Atom("test"), 1, 0);
        code.Op(EOp::OpPushParam1).Op(c.op);
        // Each operand is emitted through m_nInt whichever field filled the cell, so REALs and
        // addresses enter the code as their bits and are not converted.
        for (const CCell& operand : c.operands) code.Int(operand.m_nInt);
        code.Op(EOp::OpRetTop);
        Install(code);
        EXPECT_EQ(Call("test", {c.v}), c.expect);
    }
    EXPECT_TRUE(m_errors.empty());
}

// The short jumps move by the number in their name, in cells from their own cell; every cell
// they could wrongly land on returns something else.
TEST_F(CompareTest, ShortJumpsLandOnTheirCell) {
    // The forward family starts at 3, the backward one at 1; both end at 64.
    for (uint32_t d = 3; d <= 64; ++d) {
        SCOPED_TRACE(d);
        CAssembler code(Atom("forward"), 0, 0);
        // Relies on the opcodes standing in the enum without gaps in order of distance. For d = 5
        // this gives OpJumpFwd3 + 2, the jump over five cells.
        code.Op(EOp(uint32_t(EOp::OpJumpFwd3) + d - 3));
        for (uint32_t i = 1; i < d; ++i) code.Op(EOp::OpRetFalse);
        // With the jump in cell 0, the OpRetFalse cells fill 1 to d - 1 and OpRetTrue is cell d.
        // Landing short gives FALSE; landing one or two cells too far gives NIL.
        code.Op(EOp::OpRetTrue).Op(EOp::OpRetNil).Op(EOp::OpRetNil);
        Install(code);
        EXPECT_EQ(Call("forward", {}), kTrue);
    }
    for (uint32_t d = 1; d <= 64; ++d) {
        SCOPED_TRACE(d);
        CAssembler code(Atom("back"), 0, 0);
        int jump = code.NewLabel();
        // Execution has to reach the short jump at the end first, so an ordinary jump leads over
        // the landing cells. OpRetNil sits before the target and catches a jump that goes one cell
        // too far back.
        code.Jump(EOp::OpJump, jump).Op(EOp::OpRetNil).Op(EOp::OpRetTrue);
        // These d - 1 cells separate the target from the jump. For d = 1 there are none and the
        // jump follows OpRetTrue directly; for d = 3 there are two, and three cells back from the
        // jump is OpRetTrue.
        for (uint32_t i = 1; i < d; ++i) code.Op(EOp::OpRetFalse);
        code.Bind(jump).Op(EOp(uint32_t(EOp::OpJumpBack1) + d - 1));
        Install(code);
        EXPECT_EQ(Call("back", {}), kTrue);
    }
}

// PSZLen measures up to the first NUL and not by the STRING's stored length: "ab", NUL, "cd" has
// length 5 and gives 2. A STRING without characters gives 0.
TEST_F(CompareTest, PSZLenCountsUpToTheFirstNul) {
    static const char kHello[] = "ab\0cd";
    struct Case {
        CPoly s;
        int32_t nExpect;
    };
    for (auto [s, nExpect] : std::initializer_list<Case>{{CPoly::String(kHello, 5), 2},
                                                         {CompareStr(""), 0},
                                                         {CompareStr("hello"), 5},
                                                         {CPoly::String(nullptr, 0), 0}}) {
        SCOPED_TRACE(nExpect);
        EXPECT_EQ(SimCallHandler(*m_pThread, PSZLen, 1, &s), Int(nExpect));
    }
    EXPECT_TRUE(m_errors.empty());
    CPoly notString = Int(3);
    // A wrong type is reported, and when the report returns the answer is INT 0, so the calling
    // code still receives an INT.
    EXPECT_EQ(SimCallHandler(*m_pThread, PSZLen, 1, &notString), Int(0));
    EXPECT_EQ(m_errors, std::vector<std::string>{
                            "Arg 1 for sysfunc 'PSZLen' has type INT instead of STRING\n"});
}

// Filled by Record, which is a plain function without any context of its own. It has to be cleared
// before each traced call, or the values of earlier cases would stay in front.
std::vector<CPoly> g_traced;

// Receives one value per call. Its empty return does not matter, since it is called through the
// form that leaves no result on the stack.
CPoly Record(RuntimeThread&, CPoly* pArgs, uint32_t) {
    g_traced.push_back(pArgs[0]);
    return {};
}

// The trace glue lines up the traced value, its name and its scope as the trace routine's
// arguments, the value first.
TEST_F(CompareTest, TraceGlueLinesUpTheTraceArguments) {
    for (uint32_t nValues : {2u, 3u}) {
        CAssembler tracer(Atom(nValues == 2 ? "traceResult" : "traceAssign"), nValues, 0);
        for (uint32_t i = 0; i < nValues; ++i)
            tracer.Op(EOp(uint32_t(EOp::OpPushParam1) + i))
                .Op(EOp::OpCallPrimVoid1)
                .Handler(Record);
        tracer.Op(EOp::OpRetNil);
        Install(tracer);
    }
    uint32_t nName = Atom("name");
    // Member 1 holds 11 and global 3 holds 55; local 1 is set to 66 inside the routine. The values
    // differ, so a glue that reads the wrong place shows up in g_traced.
    CPoly members[2] = {Int(10), Int(11)};
    CPoly self = CPoly::Instance(members, 5);
    m_pThread->m_pGlobalPage[3] = Int(55);
    // Wraps the glue under test in a routine: the glue must leave exactly nValues arguments on the
    // stack, and the OpCall after it consumes them.
    auto trace = [&](const std::function<void(CAssembler&)>& glue, uint32_t nValues) {
        CAssembler code(Atom("traced"), 0, 1);
        code.Op(EOp::OpSetLocInt).Int(LocalOffset(1)).Int(66);
        glue(code);
        code.Call(EOp::OpCall, Atom(nValues == 2 ? "traceResult" : "traceAssign"), nValues);
        // OpPop drops the result of the trace routine, so OpRetTop returns what lay beneath the
        // arguments. Only the OpTraceResult case checks that value: the 42 must still be there.
        code.Op(EOp::OpPop).Op(EOp::OpRetTop);
        const CTestRoutine& routine = Install(code);
        g_traced.clear();
        CPoly result;
        EXPECT_EQ(SimCallMethod(routine.Code(), result, 0, &self, *m_pThread), 1);
        return result;
    };
    // The result trace leaves the traced value for the code after it.
    EXPECT_EQ(
        trace(
            [&](CAssembler& a) { a.Op(EOp::OpPushInt).Int(42).Op(EOp::OpTraceResult).Int(nName); },
            2),
        Int(42));
    EXPECT_EQ(g_traced, (std::vector<CPoly>{Int(42), CPoly::Symbol(nName)}));
    uint32_t nClass = Atom("TestClass");
    struct Case {
        const char* pszWhat;
        std::function<void(CAssembler&)> glue;
        std::vector<CPoly> expect;
    };
    // The expected triples are value, name and scope. The scope is SYMBOL 0 for a local, SYMBOL 25
    // for a GLOBAL and the class name for members.
    for (const Case& c : std::initializer_list<Case>{
             {"local",
              [&](CAssembler& a) { a.Op(EOp::OpTraceLoc).Int(nName).Int(LocalOffset(1)); },
              {Int(66), CPoly::Symbol(nName), CPoly::Symbol(0)}},
             {"GLOBAL",
              [&](CAssembler& a) { a.Op(EOp::OpTraceGlobal).Int(nName).Int(GlobalOffset(3)); },
              {Int(55), CPoly::Symbol(nName), CPoly::Symbol(25)}},
             {"SELF member",
              [&](CAssembler& a) { a.Op(EOp::OpTraceMem).Int(nName).Int(MemberOffset(1)); },
              {Int(11), CPoly::Symbol(nName), CPoly::Symbol(nClass)}},
             // The instance, then a member read whose operand names the member.
             {"member of an instance",
              [&](CAssembler& a) {
                  // OpPushInt plays the member read. The INT it pushes is the traced value, and
                  // its operand cell, directly before OpTraceElem, is taken as the name, which is
                  // why value and name carry the same number. The instance below supplies the
                  // class.
                  a.Op(EOp::OpPushParam1).Op(EOp::OpPushInt).Int(nName).Op(EOp::OpTraceElem);
              },
              {Int(int32_t(nName)), CPoly::Symbol(nName), CPoly::Symbol(nClass)}},
         }) {
        SCOPED_TRACE(c.pszWhat);
        trace(c.glue, 3);
        EXPECT_EQ(g_traced, c.expect);
    }
    EXPECT_TRUE(m_errors.empty());
}

// Low half of the test clock. Time moves only when Advance runs, so tick sums are exact and do not
// depend on the speed of the machine.
uint32_t g_nNow = 0;

// The upper half stays fixed, so when the low half wraps the 64-bit value jumps backwards. Tick
// counts come out right only if differences are taken in 32 bits.
uint64_t TestClock() { return 0xABCD00000000ull | g_nNow; }

CPoly Advance(RuntimeThread&, CPoly* pArgs, uint32_t) {
    // Unsigned addition wraps by definition: 0xFFFFFFF0 + 5 is 0xFFFFFFF5, and the next 100 lead
    // to 0x59.
    g_nNow += uint32_t(pArgs[0].IntValue());
    return {};
}

// Sets up two routines with profile instructions and a clock driven by hand. Profiling is not
// started here; each test decides whether a thread runs a profile.
class ProfileTest : public CompareTest {
protected:
    void SetUp() override {
        CompareTest::SetUp();
        // The clock is not tied to a thread, so the former one is kept and put back in TearDown.
        // Otherwise tests that run later would go on with a clock that stands still.
        m_previousClock = SetProfileClock(TestClock);
        // The clock wraps during the run: sums are kept modulo 2^32.
        g_nNow = 0xFFFFFFF0;
        // inner: 100 ticks of its own.
        CAssembler inner(Atom("inner"), 0, 0);
        uint32_t nInner = Atom("inner"), nOuter = Atom("outer");
        // OpProfileEnter counts the call and starts the time; OpProfileLeave adds the time since
        // then and has to run before the return.
        inner.Op(EOp::OpProfileEnter).Int(nInner);
        inner.Op(EOp::OpPushInt).Int(100).Op(EOp::OpCallPrimVoid1).Handler(Advance);
        inner.Op(EOp::OpProfileLeave).Int(nInner).Op(EOp::OpRetNil);
        Install(inner);
        // outer: 5 ticks, three calls of inner, 7 ticks.
        CAssembler outer(Atom("outer"), 0, 0);
        outer.Op(EOp::OpProfileEnter).Int(nOuter);
        outer.Op(EOp::OpPushInt).Int(5).Op(EOp::OpCallPrimVoid1).Handler(Advance);
        for (int i = 0; i < 3; ++i) {
            // Leaving before the call and resuming after it keeps the time of inner out of outer.
            // OpProfileResume restarts the time without counting another call, so outer still
            // counts as one call after three interruptions.
            outer.Op(EOp::OpProfileLeave).Int(nOuter);
            outer.Call(EOp::OpCall, nInner, 0).Op(EOp::OpPop);
            outer.Op(EOp::OpProfileResume).Int(nOuter);
        }
        outer.Op(EOp::OpPushInt).Int(7).Op(EOp::OpCallPrimVoid1).Handler(Advance);
        outer.Op(EOp::OpProfileLeave).Int(nOuter).Op(EOp::OpRetNil);
        Install(outer);
    }
    void TearDown() override {
        // Also covers a test that never started a profile or has ended it already, since ending is
        // allowed then and changes nothing. It runs while the thread still exists, before the base
        // class tears down.
        SimProfileEnd(*m_pThread);
        SetProfileClock(m_previousClock);
        CompareTest::TearDown();
    }
    ProfileClock m_previousClock = nullptr;
};

TEST_F(ProfileTest, CountsCallsAndExcludesNestedRoutines) {
    // The count covers all threads of the process, so the test compares with the value found at
    // the start and does not assume zero.
    int32_t nBefore = ProfilingThreads();
    SimProfileStart(*m_pThread);
    EXPECT_EQ(ProfilingThreads(), nBefore + 1);
    EXPECT_EQ(Call("outer", {}), kNil);
    // Refers to the tables of this run only. After the second start below, the tables are read
    // through m_pThread again.
    const CProfileTables& tables = *m_pThread->m_pProfile;
    uint32_t nInner = Atom("inner"), nOuter = Atom("outer");
    EXPECT_EQ(tables.m_calls.CountAt(nInner), 3u);
    EXPECT_EQ(tables.m_calls.CountAt(nOuter), 1u);
    // Three calls of 100 ticks give 300, and outer keeps its own 5 + 7 = 12. The clock wraps
    // during the first call of inner, so the 300 also proves the 32-bit differences.
    EXPECT_EQ(tables.m_ticks.CountAt(nInner), 300u);
    EXPECT_EQ(tables.m_ticks.CountAt(nOuter), 12u);
    // The tables are indexed by the atom of the routine name. Two routines ran, so two entries are
    // in use and the lowest index is the smaller of the two atoms.
    EXPECT_EQ(tables.m_calls.Used(), 2u);
    EXPECT_EQ(tables.m_calls.MinIndex(), std::min(nInner, nOuter));

    // Starting again begins with empty tables and counts the thread once.
    SimProfileStart(*m_pThread);
    EXPECT_EQ(ProfilingThreads(), nBefore + 1);
    EXPECT_EQ(m_pThread->m_pProfile->m_calls.Used(), 0u);
    SimProfileEnd(*m_pThread);
    EXPECT_EQ(ProfilingThreads(), nBefore);
    EXPECT_EQ(m_pThread->m_pProfile, nullptr);
    // Ending a profile the thread does not run leaves the others' count alone.
    SimProfileEnd(*m_pThread);
    EXPECT_EQ(ProfilingThreads(), nBefore);
}

TEST_F(ProfileTest, ThreadEndingWhileProfilingLeavesTheCount) {
    int32_t nBefore = ProfilingThreads();
    std::thread worker([] {
        // The worker needs a runtime thread of its own. It ends without SimProfileEnd, so
        // SimThreadEnd has to take it out of the count; otherwise the count would stay one too
        // high.
        RuntimeThread& thread = NewRuntimeThread();
        SimProfileStart(thread);
        SimThreadEnd(thread);
    });
    // The count may be read only after the join, when the worker has surely started and ended its
    // profile.
    worker.join();
    EXPECT_EQ(ProfilingThreads(), nBefore);
}

TEST_F(ProfileTest, ThreadWithoutProfileCountsNothing) {
    // The profile instructions are in the code but no profile was started. They must run through
    // without effect and must not create tables.
    EXPECT_EQ(Call("outer", {}), kNil);
    EXPECT_EQ(m_pThread->m_pProfile, nullptr);
}

}  // namespace
