// The local-slot instructions: each numbered form reads or writes its own slot and no other, the
// offset forms reach locals, arguments and SELF's members, the constant stores, and the in-place
// operators with their overflow, concatenation and operand errors (the slot keeps its value).
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "script/runtime/ForStep.h"
#include "script/runtime/StoreResultForms.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using simopstest::HeapString;
using simopstest::TextOf;
using testasm::CAssembler;

// Shorthands for the value kinds, so that a case row reads as a small table of inputs and results.
CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
// Takes a whole word instead of a C++ bool, because the cases need truth words other than 0 and 1:
// B(7), B(2) and B(4) are used below.
CPoly B(uint32_t n) { return CPoly::Bool(n); }
// The length comes from strlen, so the text ends at its first zero byte. Callers pass literals,
// whose storage outlasts every test.
CPoly Str(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

// Relies on the numbered forms of one family having consecutive EOp values: Nth(EOp::OpPushLoc1,
// 2) is the value two past OpPushLoc1. Nothing checks the range, so a caller must stay within the
// family, and moving a form inside the enum breaks these tests.
EOp Nth(EOp first, uint32_t n) { return EOp(uint32_t(first) + n); }
std::string LocalSlotNameOf(EOp op) { return kOpInfo[uint32_t(op)].m_pszName; }

// Pushed before the instruction under test. If it is still on top at the end, the instruction took
// and left exactly as many values as it should. It is 64 bits wide to suit operand cells and is
// narrowed where an INT value is expected.
constexpr int64_t kSentinel = 999;
// Named arrays, because the same address has to appear both as an operand cell and in the expected
// STRING.
const char kHello[] = "hello";
const char kX[] = "x";

class LocalSlots : public simopstest::CSimOpsTest {
protected:
    // Writes the operands in list order straight after the opcode, one Int cell each, so a case
    // must list them in the order the instruction expects. Returns the assembler so that calls can
    // be chained.
    CAssembler& Emit(CAssembler& a, EOp op, const std::vector<int64_t>& operands) {
        a.Op(op);
        for (int64_t n : operands) a.Int(n);
        return a;
    }
};

// Locals 1 to 16 hold INT 100 + k; the instruction runs (after a push of INT 7 for the forms
// that pop); then every local is copied into GLOBAL k - 1 and the top is returned.
struct CNumberedCase {
    EOp op;
    std::vector<int64_t> operands;
    // Set for the forms that pop, so that they consume the INT 7 and leave the sentinel alone.
    bool bPushFirst;
    int nSlot;  // the local that changes, 0 for none
    // Left empty when nSlot is 0, since it is then compared with nothing.
    CPoly expectSlot;
    // The sentinel for forms that leave nothing on the stack, otherwise the value the form pushes.
    CPoly expectTop;
};

TEST_F(LocalSlots, EachNumberedFormAddressesItsOwnLocal) {
    std::vector<CNumberedCase> cases;
    const CPoly sentinel = I(int32_t(kSentinel));
    // These four families are run for all sixteen locals. The forms are numbered from 1 and Nth
    // counts from 0, hence k - 1.
    for (int k = 1; k <= 16; ++k) {
        cases.push_back({Nth(EOp::OpPushLoc1, k - 1), {}, false, 0, {}, I(100 + k)});
        cases.push_back({Nth(EOp::OpPopLoc1, k - 1), {}, true, k, I(7), sentinel});
        cases.push_back({Nth(EOp::OpSetLocTrue1, k - 1), {}, false, k, B(1), sentinel});
        cases.push_back({Nth(EOp::OpSetLocFalse1, k - 1), {}, false, k, B(0), sentinel});
    }
    // These families are run for locals 1 to 6 only. The expected values follow from the start
    // value 100 + k: for k = 3 the slot holds 103, so an increment gives 104 (101 + k) and a
    // decrement 102 (99 + k).
    for (int k = 1; k <= 6; ++k) {
        cases.push_back({Nth(EOp::OpSetLocZero1, k - 1), {}, false, k, I(0), sentinel});
        cases.push_back({Nth(EOp::OpSetLocOne1, k - 1), {}, false, k, I(1), sentinel});
        cases.push_back({Nth(EOp::OpSetLocInt1, k - 1), {-42}, false, k, I(-42), sentinel});
        cases.push_back({Nth(EOp::OpIncLoc1, k - 1), {}, false, k, I(101 + k), sentinel});
        cases.push_back({Nth(EOp::OpDecLoc1, k - 1), {}, false, k, I(99 + k), sentinel});
        cases.push_back({Nth(EOp::OpIncLocPush1, k - 1), {}, false, k, I(101 + k), I(101 + k)});
        // The pushing forms must show the new value in both places, the slot and the top of the
        // stack.
        cases.push_back({Nth(EOp::OpDecLocPush1, k - 1), {}, false, k, I(99 + k), I(99 + k)});
    }
    for (const CNumberedCase& c : cases) {
        SCOPED_TRACE(LocalSlotNameOf(c.op));
        CAssembler a(Atom("slots"), 0, 16);
        // Every local gets a different value, so that reading or writing a neighbour's slot shows
        // up as a wrong number and not as a chance match.
        for (int k = 1; k <= 16; ++k) a.Op(EOp::OpSetLocInt).Int(LocalOffset(k)).Int(100 + k);
        a.Op(EOp::OpPushInt).Int(kSentinel);
        if (c.bPushFirst) a.Op(EOp::OpPushInt).Int(7);
        Emit(a, c.op, c.operands);
        // The locals are gone once the call returns, so they are copied to GLOBALs first. Each
        // push is matched by a pop, which leaves the top as the tested instruction left it.
        for (int k = 1; k <= 16; ++k)
            a.Op(EOp::OpPushLoc).Int(LocalOffset(k)).Op(EOp::OpPopGlobal).Int(GlobalOffset(k - 1));
        a.Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("slots", {}), c.expectTop);
        // Checks all sixteen locals, not just the target, to catch stray writes. With nSlot 0 no k
        // matches, so every local must still hold 100 + k.
        for (int k = 1; k <= 16; ++k)
            EXPECT_EQ(Global(k - 1), k == c.nSlot ? c.expectSlot : I(100 + k)) << "local " << k;
    }
    EXPECT_EQ(TakeErrors(), "");
}

TEST_F(LocalSlots, MemberFormsAddressSelfsMembers) {
    // Storage for SELF's members. It lives in the test body, so it outlasts each call and can be
    // inspected directly afterwards.
    CPoly members[64];
    // Restores distinct values. Needed before each check that expects the other members to be
    // untouched, since earlier runs write into the same array.
    auto reset = [&] {
        for (int n = 0; n < 64; ++n) members[n] = I(1000 + n);
    };
    CPoly self = CPoly::Instance(members, 1);
    // Assembles a method with one local around the emitted instructions and runs it on self. Local
    // 1 is copied to GLOBAL 0 for the forms that write a local, and the returned top is the
    // sentinel unless the instructions pushed something.
    auto run = [&](const std::function<void(CAssembler&)>& emit) {
        CAssembler a(Atom("method"), 0, 1);
        a.Op(EOp::OpPushInt).Int(kSentinel);
        emit(a);
        a.Op(EOp::OpPushLoc1).Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        CPoly result;
        // Enters through SimCallMethod with the installed code, because SELF has to be passed in,
        // which Call in the other tests does not do.
        EXPECT_EQ(
            SimCallMethod(m_table->Find(Atom("method"))->Code(), result, 0, &self, *m_pThread), 1);
        return result;
    };
    // Pass -1 for nChanged to require that no member changed: no index equals it, so expect is not
    // used.
    auto expectMembers = [&](int nChanged, CPoly expect) {
        for (int n = 0; n < 64; ++n)
            EXPECT_EQ(members[n], n == nChanged ? expect : I(1000 + n)) << "member " << n;
    };
    // The push forms are run for members 0 to 63, the pop forms only for 0 to 31. The pop can
    // follow in the same round because the push check has just shown the members to be unchanged.
    for (int n = 0; n < 64; ++n) {
        SCOPED_TRACE(n);
        reset();
        EXPECT_EQ(run([&](CAssembler& a) { a.Op(Nth(EOp::OpPushMem0, n)); }), I(1000 + n));
        expectMembers(-1, {});
        if (n >= 32) continue;
        EXPECT_EQ(
            run([&](CAssembler& a) { a.Op(EOp::OpPushInt).Int(7).Op(Nth(EOp::OpPopMem0, n)); }),
            I(int32_t(kSentinel)));
        expectMembers(n, I(7));
    }
    reset();
    EXPECT_EQ(run([&](CAssembler& a) { a.Op(EOp::OpPushMem).Int(MemberOffset(40)); }), I(1040));
    // The returned top is ignored here; the effect is read from the members afterwards.
    run([&](CAssembler& a) {
        a.Op(EOp::OpPushInt).Int(-3).Op(EOp::OpPopMem).Int(MemberOffset(50));
    });
    expectMembers(50, I(-3));
    // Puts member 50 back to 1050 after the store of -3.
    reset();
    // The member's offset comes first, then the local's. The copy is seen through GLOBAL 0, where
    // run leaves local 1.
    run([&](CAssembler& a) { a.Op(EOp::OpCopyMemLoc).Int(MemberOffset(63)).Int(LocalOffset(1)); });
    EXPECT_EQ(Global(0), I(1063));
    run([&](CAssembler& a) { a.Op(EOp::OpSetLocSelf).Int(LocalOffset(1)); });
    EXPECT_EQ(Global(0), self);
    EXPECT_EQ(TakeErrors(), "");
}

// A FUNCTION of two arguments (INT 201, 202) with locals 1 and 2 (INT 101, 102); afterwards
// GLOBALs 0 to 3 hold local 1, local 2, argument 1, argument 2.
TEST_F(LocalSlots, OffsetFormsAndConstantStores) {
    // The values double as GLOBAL indexes and as positions in slots[] and before[], so the three
    // orders must stay in step. kNone is 4, which the loops over 0 to 3 never reach.
    enum { L1, L2, A1, A2, kNone };
    struct Case {
        EOp op;
        std::vector<int64_t> operands;
        bool bPushFirst;
        int nSlot;
        CPoly expectSlot;
        // Defaults to the sentinel, so only the push forms need to state a top.
        CPoly expectTop = I(int32_t(kSentinel));
    };
    // Locals are counted from 1 and arguments from 0.
    const int64_t nL1 = LocalOffset(1), nL2 = LocalOffset(2), nA1 = ArgOffset(0),
                  nA2 = ArgOffset(1);
    // Operands are raw 64-bit cells: a REAL is given as its bit pattern and a STRING as its
    // address. OpCopyLoc takes the source first, so {nA2, nL1} puts argument 2's 202 into local 1.
    // OpSetLocStr carries a length cell, while OpSetLocChar has none and yields length 1.
    const Case cases[] = {
        {EOp::OpPushLoc, {nA2}, false, kNone, {}, I(202)},
        {EOp::OpPushLoc, {nL2}, false, kNone, {}, I(102)},
        {EOp::OpPopLoc, {nA1}, true, A1, I(7)},
        {EOp::OpPopLoc, {nL2}, true, L2, I(7)},
        {EOp::OpCopyLoc, {nA2, nL1}, false, L1, I(202)},
        {EOp::OpCopyLoc, {nL1, nA1}, false, A1, I(101)},
        {EOp::OpSetLocInt, {nL2, -5}, false, L2, I(-5)},
        {EOp::OpSetLocZero, {nA2}, false, A2, I(0)},
        {EOp::OpSetLocOne, {nA2}, false, A2, I(1)},
        {EOp::OpSetLocMinusOne, {nA2}, false, A2, I(-1)},
        {EOp::OpSetLocTrue, {nL1}, false, L1, B(1)},
        {EOp::OpSetLocFalse, {nL1}, false, L1, B(0)},
        {EOp::OpSetLocNil, {nL1}, false, L1, CPoly{}},
        {EOp::OpSetLocSym, {nL1, 77}, false, L1, CPoly::Symbol(77)},
        {EOp::OpSetLocSym0, {nL1}, false, L1, CPoly::Symbol(0)},
        {EOp::OpSetLocPtr, {nL1, 0x81234567}, false, L1, CPoly::Pointer(0x81234567, 0)},
        {EOp::OpSetLocPtr2, {nL1, 0x1234, 64}, false, L1, CPoly::Pointer(0x1234, 64)},
        {EOp::OpSetLocReal, {nL2, std::bit_cast<int64_t>(-2.5)}, false, L2, R(-2.5)},
        {EOp::OpSetLocReal0, {nL2}, false, L2, R(0.0)},
        {EOp::OpSetLocReal1, {nL2}, false, L2, R(1.0)},
        {EOp::OpSetLocStr,
         {nL1, int64_t(uintptr_t(kHello)), 5},
         false,
         L1,
         CPoly::String(kHello, 5)},
        {EOp::OpSetLocStrEmpty, {nL1}, false, L1, CPoly::String(EmptyString(), 0)},
        {EOp::OpSetLocStrSpace, {nL1}, false, L1, CPoly::String(SpaceString(), 1)},
        {EOp::OpSetLocChar, {nA1, int64_t(uintptr_t(kX))}, false, A1, CPoly::String(kX, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(LocalSlotNameOf(c.op));
        CAssembler a(Atom("offsets"), 2, 2);
        // Only the locals are set in code; the arguments arrive with their values from the call.
        a.Op(EOp::OpSetLocInt).Int(nL1).Int(101).Op(EOp::OpSetLocInt).Int(nL2).Int(102);
        a.Op(EOp::OpPushInt).Int(kSentinel);
        if (c.bPushFirst) a.Op(EOp::OpPushInt).Int(7);
        Emit(a, c.op, c.operands);
        // Same order as the enum, so GLOBAL s receives the slot that nSlot names.
        const int64_t slots[] = {nL1, nL2, nA1, nA2};
        for (int s = 0; s < 4; ++s)
            a.Op(EOp::OpPushLoc).Int(slots[s]).Op(EOp::OpPopGlobal).Int(GlobalOffset(s));
        a.Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("offsets", {I(201), I(202)}), c.expectTop);
        const CPoly before[] = {I(101), I(102), I(201), I(202)};
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ(Global(s), s == c.nSlot ? c.expectSlot : before[s]) << "slot " << s;
    }
    // The case above compares with SpaceString() itself, so its actual text is checked separately
    // here.
    EXPECT_EQ(TextOf(CPoly::String(SpaceString(), 1)), " ");
    EXPECT_EQ(StringHeader(SpaceString()), kStringStatic);
    EXPECT_EQ(TakeErrors(), "");
}

// x in local 1, v popped where the form pops, then the slot and what the form pushed.
struct CInPlaceCase {
    EOp op;
    // v is always passed as the second argument, but it reaches the stack only for the ops listed
    // in Pops. One-operand cases leave it empty.
    CPoly x, v;
    // For a refused operand this repeats x, because the slot must keep its value.
    CPoly expectSlot;
    // The exact text of the report; the default requires that there is none.
    const char* pszError = "";
    int64_t nCount = 0;  // the count cell of the By forms
};

class InPlace : public LocalSlots {
protected:
    // Lists the ops that take v from the stack. A new popping op must be added here, or it would
    // find the sentinel where it expects v.
    static bool Pops(EOp op) {
        for (EOp pop : {EOp::OpAddLoc, EOp::OpAddLocR, EOp::OpSubLoc, EOp::OpSubLocR, EOp::OpMulLoc,
                        EOp::OpDivLoc, EOp::OpDivLocR, EOp::OpShlLoc, EOp::OpShrLoc, EOp::OpAndLoc,
                        EOp::OpOrLoc, EOp::OpXorLoc, EOp::OpBoolAndLoc, EOp::OpBoolOrLoc})
            if (op == pop) return true;
        return false;
    }
    static bool Pushes(EOp op) { return op == EOp::OpIncLocPush || op == EOp::OpDecLocPush; }

    // The slot afterwards; what a pushing form pushed goes to m_pushed.
    CPoly Run(const CInPlaceCase& c) {
        // Two arguments, x and v, and one local. x is moved into local 1 before the sentinel is
        // pushed, so the stack holds only the sentinel and, for popping ops, v above it.
        CAssembler a(Atom("inplace"), 2, 1);
        a.Op(EOp::OpPushParam1).Op(EOp::OpPopLoc1).Op(EOp::OpPushInt).Int(kSentinel);
        if (Pops(c.op)) a.Op(EOp::OpPushParam2);
        a.Op(c.op);
        // An op with two operand cells takes its count first and the slot's offset second.
        if (OpOperandCount(c.op) == 2) a.Int(c.nCount);
        a.Int(LocalOffset(1));
        // Takes the pushed result off the stack, so that the sentinel is on top again for the
        // return check.
        if (Pushes(c.op)) a.Op(EOp::OpPopGlobal).Int(GlobalOffset(1));
        a.Op(EOp::OpPushLoc1).Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("inplace", {c.x, c.v}), I(int32_t(kSentinel)));
        // Means something only after a pushing op; for the others this code does not write GLOBAL
        // 1.
        m_pushed = Global(1);
        return Global(0);
    }
    // Errors are taken after every case, so a report is matched with the case that caused it and
    // cannot leak into the next.
    void RunCases(std::initializer_list<CInPlaceCase> cases) {
        for (const CInPlaceCase& c : cases) {
            SCOPED_TRACE(LocalSlotNameOf(c.op) + "(" + c.x.AsText() + ", " + c.v.AsText() + ")");
            EXPECT_EQ(Run(c), c.expectSlot);
            EXPECT_EQ(TakeErrors(), c.pszError);
        }
    }
    CPoly m_pushed;
};

// The INT whose negation, 2147483648, is one above INT_MAX and so has no INT form.
const CPoly kIntMin = CPoly::Int(INT_MIN);

TEST_F(InPlace, OneOperandOperators) {
    // Negation and absolute value of INT_MIN continue in REAL. OpBitNotLoc converts a REAL first:
    // 2.5 becomes 2, and ~2 is -3.
    RunCases({
        {EOp::OpNegLoc, I(5), {}, I(-5)},
        {EOp::OpNegLoc, kIntMin, {}, R(2147483648.0)},
        {EOp::OpNegLoc, R(0.0), {}, R(-0.0)},
        {EOp::OpNegLoc, B(1), {}, B(1), "Arg for '-' has type BOOL instead of NUM\n"},
        {EOp::OpAbsLoc, I(-7), {}, I(7)},
        {EOp::OpAbsLoc, I(7), {}, I(7)},
        {EOp::OpAbsLoc, kIntMin, {}, R(2147483648.0)},
        {EOp::OpAbsLoc, R(-2.5), {}, R(2.5)},
        {EOp::OpBitNotLoc, I(0), {}, I(-1)},
        {EOp::OpBitNotLoc, R(2.5), {}, I(-3)},
        {EOp::OpBitNotLoc, Str("a"), {}, Str("a"), "Arg for '~' has type STRING instead of INT\n"},
        {EOp::OpNotLoc, B(0), {}, B(1)},
        {EOp::OpNotLoc, B(1), {}, B(0)},
        // Every non-zero truth word is TRUE.
        {EOp::OpNotLoc, B(7), {}, B(0)},
        {EOp::OpNotLoc, I(0), {}, I(0), "Arg for '!' has type INT instead of BOOL\n"},
    });
}

TEST_F(InPlace, IncrementAndDecrementContinueInReal) {
    // One step past either end of the INT range gives an exact REAL: 2147483647 + 1 is
    // 2147483648.0, and INT_MIN - 1 is -2147483649.0.
    RunCases({
        {EOp::OpIncLoc, I(2147483647), {}, R(2147483648.0)},
        {EOp::OpIncLoc, R(-0.5), {}, R(0.5)},
        {EOp::OpDecLoc, kIntMin, {}, R(-2147483649.0)},
        {EOp::OpIncLoc, Str("s"), {}, Str("s"), "Arg for '++' has type STRING instead of NUM\n"},
    });
    struct Case {
        EOp op;
        CPoly x, expect;
        const char* pszError = "";
    };
    for (auto [op, x, expect, pszError] :
         {Case{EOp::OpIncLocPush, I(5), I(6)},
          Case{EOp::OpIncLocPush, I(2147483647), R(2147483648.0)},
          Case{EOp::OpDecLocPush, kIntMin, R(-2147483649.0)},
          // The slot keeps its value; the pushed place holds the default.
          Case{EOp::OpDecLocPush, B(1), I(0), "Arg for '--' has type BOOL instead of NUM\n"}}) {
        SCOPED_TRACE(LocalSlotNameOf(op) + "(" + x.AsText() + ")");
        // The expected slot is left empty because Run does not look at it; the checks follow
        // below.
        CPoly slot = Run({op, x, {}, {}});
        EXPECT_EQ(m_pushed, expect);
        // A non-empty report means the operand was refused, so the slot must still hold x,
        // although the pushed value is INT 0.
        EXPECT_EQ(slot, *pszError ? x : expect);
        EXPECT_EQ(TakeErrors(), pszError);
    }
}

// INT results that leave the 32-bit range must become REAL. Doubling 1073741824 gives 2147483648,
// one above INT_MAX, and 46341 * 46341 is 2147488281, while 46340 squared would still fit.
// Doubling the smallest positive double must give the next one up, not zero.
TEST_F(InPlace, CompoundArithmetic) {
    // The R forms put the popped value on the left: with 10 in the slot and 3 popped, OpSubLoc
    // gives 10 - 3 = 7 and OpSubLocR gives 3 - 10 = -7. The type names in the mismatch report swap
    // in the same way. Division gives REAL even when it comes out even, so 6 / 3 is 2.0, and 1 / 0
    // is infinity, without a report.
    RunCases({
        {EOp::OpDoubleLoc, I(1073741824), {}, R(2147483648.0)},
        {EOp::OpDoubleLoc, I(-1073741825), {}, R(-2147483650.0)},
        {EOp::OpDoubleLoc, I(-3), {}, I(-6)},
        {EOp::OpDoubleLoc, R(1.5), {}, R(3.0)},
        {EOp::OpDoubleLoc, R(4.9406564584124654e-324), {}, R(9.8813129168249309e-324)},
        {EOp::OpDoubleLoc,
         B(1),
         {},
         B(1),
         "Arg for '+' has type BOOL instead of NUM/SYMBOL/STRING\n"},
        {EOp::OpAddLoc, I(2147483647), I(1), R(2147483648.0)},
        {EOp::OpAddLoc, I(2), R(0.5), R(2.5)},
        {EOp::OpAddLocR, I(2), I(3), I(5)},
        {EOp::OpAddLoc, I(1), Str("x"), I(1),
         "Arg 1<->2 mismatch for '+' with type INT and STRING\n"},
        {EOp::OpAddLocR, I(1), Str("x"), I(1),
         "Arg 1<->2 mismatch for '+' with type STRING and INT\n"},
        {EOp::OpSubLoc, kIntMin, I(1), R(-2147483649.0)},
        {EOp::OpSubLoc, I(10), I(3), I(7)},
        {EOp::OpSubLocR, I(10), I(3), I(-7)},
        {EOp::OpSubLocR, I(1), kIntMin, R(-2147483649.0)},
        {EOp::OpSubLoc, I(1), Str("x"), I(1),
         "Arg 2 for sysfunc '-' has type STRING instead of NUM\n"},
        {EOp::OpMulLoc, I(65536), I(65536), R(4294967296.0)},
        {EOp::OpMulLoc, I(46341), I(-46341), R(-2147488281.0)},
        {EOp::OpMulLoc, I(3), R(2.5), R(7.5)},
        {EOp::OpMulLoc, I(-6), I(7), I(-42)},
        {EOp::OpDivLoc, I(7), I(2), R(3.5)},
        {EOp::OpDivLoc, I(6), I(3), R(2.0)},
        {EOp::OpDivLocR, I(2), I(7), R(3.5)},
        {EOp::OpDivLoc, I(1), I(0), R(std::numeric_limits<double>::infinity())},
        {EOp::OpDivLoc, Str("x"), I(1), Str("x"),
         "Arg 1 for sysfunc '/' has type STRING instead of NUM\n"},
    });
}

// The fused constant add over a push and OpAddLoc leaves the slot and the report that the two
// leave: INT, its overflow into REAL, REAL, STRING (joined with a SYMBOL's text or refused), BOOL
// and NIL in the slot.
TEST_F(InPlace, ConstantAddIsTheConstantPushedAndOpAddLoc) {
    // The constants and slot values are crossed so that both ends overflow: 2147483645 + 7 passes
    // INT_MAX, and INT_MIN + -3 falls below INT_MIN.
    for (int32_t k : {7, -3, 100000, INT_MIN})
        for (const CPoly& x :
             {I(5), I(2147483645), kIntMin, R(0.5), R(-0.0), Str("s"), B(1), CPoly{}})
            for (EOp fused : {EOp::OpAddLocInt, EOp::OpAddLocIntPad}) {
                SCOPED_TRACE(LocalSlotNameOf(fused) + " " + std::to_string(k) + " to " + x.AsText());
                // The expectation comes from running the unfused pair on the same values, so this
                // test follows OpAddLoc, and CompoundArithmetic pins what OpAddLoc itself gives.
                CPoly expect = Run({EOp::OpAddLoc, x, I(k), {}});
                // Has to be taken before the fused run, or the two reports would run together.
                std::string strExpectError = TakeErrors();
                CAssembler a(Atom("fused"), 1, 1);
                a.Op(EOp::OpPushParam1).Op(EOp::OpPopLoc1).Op(EOp::OpPushInt).Int(kSentinel);
                // The constant cell comes before the slot's offset.
                a.Op(fused).Int(k).Int(LocalOffset(1));
                // The padded form has one more operand cell, which must be written to keep the
                // next opcode in its place.
                if (fused == EOp::OpAddLocIntPad) a.Int(0);
                a.Op(EOp::OpPushLoc1).Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
                Install(a);
                EXPECT_EQ(Call("fused", {x}), I(int32_t(kSentinel)));
                EXPECT_EQ(Global(0), expect);
                EXPECT_EQ(TakeErrors(), strExpectError);
            }
}

// An operator fused with the store of its result leaves the slot, the stack and the report that
// the operator and OpPopLoc leave: INT results, their overflow into REAL, REAL, STRINGs joined,
// type errors, NIL.
TEST_F(InPlace, OperatorToSlotIsTheOperatorAndTheStore) {
    // The length is passed as 2, which leaves out the terminating zero.
    static const char kAb[] = "ab", kCd[] = "cd";
    // Covers plain INT results, overflow at both ends, a product of 2 to the power 32, an uneven
    // division, a zero divisor, mixed INT and REAL, a join, and operands that can be refused.
    const CPoly operands[][2] = {
        {I(5), I(3)},         {I(INT_MAX), I(1)}, {kIntMin, I(1)},
        {I(65536), I(65536)}, {I(7), I(2)},       {I(1), I(0)},
        {R(0.5), I(2)},       {I(-3), R(0.25)},   {CPoly::String(kAb, 2), CPoly::String(kCd, 2)},
        {Str("x"), I(1)},     {B(1), I(1)},       {CPoly{}, I(4)},
    };
    // Runs one pair through the emitted instructions and returns local 1 as text, so that two runs
    // can be compared with a plain string comparison.
    auto run = [&](const std::function<void(CAssembler&)>& emit, const CPoly* pPair) {
        CAssembler a(Atom("tolocal"), 2, 1);
        // The slot starts at -1, so a run in which the store leaves it alone can be told from one
        // that writes it. The sentinel lies below both operands and must be all that is left
        // afterwards.
        a.Op(EOp::OpSetLocInt1).Int(-1).Op(EOp::OpPushInt).Int(kSentinel);
        a.Op(EOp::OpPushParam1).Op(EOp::OpPushParam2);
        emit(a);
        a.Op(EOp::OpPushLoc1).Op(EOp::OpPopGlobal).Int(GlobalOffset(0)).Op(EOp::OpRetTop);
        Install(a);
        EXPECT_EQ(Call("tolocal", {pPair[0], pPair[1]}), I(int32_t(kSentinel)));
        // A joined STRING is a new block each run: its text is what counts.
        CPoly v = Global(0);
        return v.m_nTag == kPolyString ? "STRING " + std::string(v.Chars(), v.Length())
                                       : testing::PrintToString(v);
    };
    // Each row ties a plain operator to its fused and padded forms, so a row added to the table is
    // tested here without further change.
    for (const CStoreResultForm& form : kStoreResultForms)
        for (const auto& pair : operands) {
            SCOPED_TRACE(LocalSlotNameOf(form.m_op) + "(" + pair[0].AsText() + ", " + pair[1].AsText() +
                         ")");
            // The reference run: the operator leaves its result on the stack and OpPopLoc1 stores
            // it.
            std::string expect =
                run([&](CAssembler& a) { a.Op(form.m_op).Op(EOp::OpPopLoc1); }, pair);
            std::string strExpectError = TakeErrors();
            // The other checks only compare runs with each other, so two equally wrong joins would
            // pass. This pins the text once; the one pair with a STRING on the right is "ab" and
            // "cd".
            if (form.m_op == EOp::OpAdd && pair[1].m_nTag == kPolyString) {
                EXPECT_EQ(expect, "STRING abcd");
            }
            EXPECT_EQ(run([&](CAssembler& a) { a.Op(form.m_fused).Int(LocalOffset(1)); }, pair),
                      expect);
            EXPECT_EQ(TakeErrors(), strExpectError);
            EXPECT_EQ(
                run([&](CAssembler& a) { a.Op(form.m_fusedPad).Int(LocalOffset(1)).Int(0); }, pair),
                expect);
            EXPECT_EQ(TakeErrors(), strExpectError);
        }
}

// The FOR step's operand keeps every field at the ends of its range; what does not fit stays
// unfused.
TEST(ForStepOperand, PacksAndUnpacks) {
    // The second step is the far end of the body distance: 6 - 0x8006 is -32768, the lowest signed
    // 16-bit value. The first is the near end, 4 - 4 = 0. Head sizes 4, 5 and 6 are all covered.
    for (const CForStep& step : {CForStep{INT32_MIN, 4, 4, LocalOffset(1)},
                                 CForStep{INT32_MAX, 0x8006, 6, LocalOffset(8192)},
                                 CForStep{-1, 300, 5, ArgOffset(0)},
                                 CForStep{0, 7, 4, int64_t(kValueSize) * 8191}}) {
        SCOPED_TRACE(std::to_string(step.m_nLimit) + " " + std::to_string(step.m_nSlotOffset));
        // Stops the test here, since packing is only meaningful for a step that fits.
        ASSERT_TRUE(ForStepFits(step));
        CForStep back = UnpackForStep(PackForStep(step));
        EXPECT_EQ(back.m_nLimit, step.m_nLimit);
        EXPECT_EQ(back.m_nHeadDistance, step.m_nHeadDistance);
        EXPECT_EQ(back.m_nHeadCells, step.m_nHeadCells);
        EXPECT_EQ(back.m_nSlotOffset, step.m_nSlotOffset);
        // The back jump reads the body's place alone from the operand's first bytes.
        uint64_t nCell = PackForStep(step);
        // For the third step this is 5 - 300 = -295, a move backwards in cells.
        EXPECT_EQ(ForBodyCells(&nCell),
                  int64_t(step.m_nHeadCells) - int64_t(step.m_nHeadDistance));
    }
    // A distance of 0x8005 with 4 head cells would need -32769, one beyond the lowest value
    // accepted above. A distance of 3 with 4 head cells would put the body ahead, at +1.
    for (const CForStep& step :
         {CForStep{0, 1, 4, LocalOffset(8193)}, CForStep{0, 1, 4, int64_t(kValueSize) * 8192},
          CForStep{0, 0x8005, 4, LocalOffset(1)}, CForStep{0, 3, 4, LocalOffset(1)},
          CForStep{0, 1, 3, LocalOffset(1)}, CForStep{0, 1, 7, LocalOffset(1)},
          CForStep{0, 1, 4, 8}})
        EXPECT_FALSE(ForStepFits(step)) << step.m_nSlotOffset << " " << step.m_nHeadDistance;
}

// Shift counts wrap at 32, so 1 << 33 is 1 << 1 = 2. Left shifts stay INT and drop the high bits:
// 0x1FF << 24 keeps 0xFF000000, which is -16777216. Right shifts carry the sign and round down, so
// -7 >> 1 is -4 and INT_MIN >> 24 is -128.
TEST_F(InPlace, ShiftsBitsAndBools) {
    // A REAL operand is rounded with halves going to the even neighbour: 2.5 becomes 2, so 2.5 <<
    // 1 is 4, and 1.5 also becomes 2, so 1.5 << 8 is 512. REAL 4294967295 counts as 32 set bits,
    // hence 255 after the AND with 255. The BOOL forms test for non-zero and do not mix bits: 1
    // AND 2 is TRUE, where a bitwise AND would give 0.
    RunCases({
        {EOp::OpShlLoc, I(1), I(33), I(2)},
        {EOp::OpShrLoc, I(-8), I(1), I(-4)},
        {EOp::OpShlLoc, R(2.5), R(1.0), I(4)},
        {EOp::OpShlLocBy, I(1), {}, I(2), "", 33},
        {EOp::OpShrLocBy, I(-8), {}, I(-4), "", 1},
        {EOp::OpShlLocBy,
         Str("a"),
         {},
         Str("a"),
         "Arg for '<<' has type STRING instead of INT\n",
         1},
        {EOp::OpShlLoc1, I(3), {}, I(6)},
        {EOp::OpShlLoc2, I(3), {}, I(12)},
        {EOp::OpShlLoc3, I(3), {}, I(24)},
        {EOp::OpShlLoc4, I(3), {}, I(48)},
        {EOp::OpShlLoc8, R(1.5), {}, I(512)},
        {EOp::OpShlLoc16, I(3), {}, I(196608)},
        {EOp::OpShlLoc24, I(0x1FF), {}, I(-16777216)},
        {EOp::OpShrLoc1, I(-7), {}, I(-4)},
        {EOp::OpShrLoc2, I(100), {}, I(25)},
        {EOp::OpShrLoc3, I(100), {}, I(12)},
        {EOp::OpShrLoc4, I(-256), {}, I(-16)},
        {EOp::OpShrLoc8, I(0x12345), {}, I(0x123)},
        {EOp::OpShrLoc16, R(196608.0), {}, I(3)},
        {EOp::OpShrLoc24, kIntMin, {}, I(-128)},
        {EOp::OpShrLoc4, B(1), {}, B(1), "Arg for '>>' has type BOOL instead of INT\n"},
        {EOp::OpAndLoc, I(12), I(10), I(8)},
        {EOp::OpOrLoc, I(12), I(10), I(14)},
        {EOp::OpXorLoc, I(12), I(10), I(6)},
        {EOp::OpAndLoc, R(4294967295.0), I(255), I(255)},
        {EOp::OpXorLoc, I(1), B(1), I(1),
         "Arg 2 for sysfunc '^' has type BOOL instead of INT\n(nX, nY) binary XOR"},
        {EOp::OpBoolAndLoc, B(1), B(1), B(1)},
        {EOp::OpBoolAndLoc, B(1), B(2), B(1)},
        {EOp::OpBoolAndLoc, B(1), B(0), B(0)},
        {EOp::OpBoolOrLoc, B(0), B(4), B(4)},
        {EOp::OpBoolAndLoc, B(1), I(1), B(1),
         "Arg 2 for sysfunc 'AND' has type INT instead of BOOL\n(b1, b2) bool AND"},
        {EOp::OpModLoc, I(7), {}, I(7), "OpModLoc() not implemented"},
        {EOp::OpModLocR, I(7), {}, I(7), "OpModLocR() not implemented"},
    });
}

TEST_F(InPlace, StringsConcatenateInTheSlot) {
    uint32_t nFoo = Atom("Foo");
    struct Case {
        EOp op;
        CPoly x, v;
        const char* pszExpect;
    };
    // The R form puts the popped text in front: "ab" in the slot and "c" popped give "cab". A
    // SYMBOL contributes its name, and two SYMBOLs also join into text.
    for (auto [op, x, v, pszExpect] :
         {Case{EOp::OpAddLoc, HeapString("ab"), HeapString("c"), "abc"},
          Case{EOp::OpAddLocR, HeapString("ab"), HeapString("c"), "cab"},
          Case{EOp::OpAddLoc, Str("x"), CPoly::Symbol(nFoo), "xFoo"},
          Case{EOp::OpAddLocR, Str("x"), CPoly::Symbol(nFoo), "Foox"},
          Case{EOp::OpAddLoc, CPoly::Symbol(nFoo), CPoly::Symbol(nFoo), "FooFoo"},
          Case{EOp::OpDoubleLoc, Str("ab"), {}, "abab"},
          Case{EOp::OpDoubleLoc, CPoly::Symbol(nFoo), {}, "FooFoo"}}) {
        SCOPED_TRACE(pszExpect);
        // Compares by text, since a join makes a new block whose address cannot be known
        // beforehand.
        EXPECT_EQ(TextOf(Run({op, x, v, {}})), pszExpect);
    }
    EXPECT_EQ(Run({EOp::OpAddLoc, Str(""), Str(""), {}}), CPoly::String(EmptyString(), 0));
    // Covers all the joins above: none of these operand pairs may produce a report.
    EXPECT_EQ(TakeErrors(), "");
}

}  // namespace
