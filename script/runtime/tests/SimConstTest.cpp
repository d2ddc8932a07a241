// The constant instructions: every form pushes its exact value, string constants are shared
// static characters, the allocating pushes keep the stack intact across collections, the
// assertion message push, and Real and Ptr run as instructions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/CharStringTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/SimConst.h"
#include "script/runtime/StringHeader.h"
#include "script/runtime/tests/SimOpsFixture.h"

namespace {

using testasm::CAssembler;

// The decimal number that ends an instruction's name after the prefix, with M for minus; false
// when the rest of the name is no such number.
bool NumberAfter(const char* pszName, std::string_view prefix, int32_t& n) {
    std::string_view name = pszName;
    if (!name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    // 'OpPushIntM16' leaves 'M16', so the sign is taken off first and 16 remains to be read.
    bool bMinus = name.starts_with('M');
    if (bMinus) name.remove_prefix(1);
    // The bare 'OpPushInt' leaves nothing and 'OpPushStrCopy' leaves letters. Both are refused
    // here, since std::stoi would throw on them.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    n = std::stoi(std::string(name)) * (bMinus ? -1 : 1);
    return true;
}

constexpr int32_t kSimConstIntMin = std::numeric_limits<int32_t>::min();

// What a primitive call saw on the value stack, the top first, up to the stack's top.
std::vector<CPoly> g_stack;
CPoly TakeSnapshot(RuntimeThread& thread, CPoly* pTop, uint32_t) {
    g_stack.clear();
    // The stack grows towards lower addresses, so walking up from pTop to m_pStackTop meets the
    // newest value first. At most 24 values are kept; a test cannot look deeper than that.
    for (CPoly* p = pTop; p < thread.m_pStackTop && g_stack.size() < 24; ++p) g_stack.push_back(*p);
    return {};
}
// Collects from inside a script, at a point where the values pushed so far are still live on the
// stack.
CPoly SimConstCollectNow(RuntimeThread& thread, CPoly*, uint32_t) {
    DynCollectNow(thread);
    return {};
}

// Builds a REAL from its exact 64 bits, for expected values where a decimal literal would hide
// what is compared.
CPoly Bits(uint64_t nBits) { return CPoly::Real(std::bit_cast<double>(nBits)); }
int64_t Addr(const char* p) { return int64_t(reinterpret_cast<uintptr_t>(p)); }
// A float operand takes the low 32 bits of its cell, with zeros above: 0.25f becomes 0x3E800000.
// Going through uint32_t keeps the sign bit of a negative float from spreading into the upper
// half.
int64_t FloatCell(float f) { return int64_t(std::bit_cast<uint32_t>(f)); }

// Adds a runner for a single instruction to the shared fixture, whose Run executes an assembled
// routine and hands back the value left on top of the stack.
class SimConstTest : public simopstest::CSimOpsTest {
protected:
    // The operands follow the opcode as integer cells in the given order, so addresses and float
    // bits must first be made integers with Addr and FloatCell.
    CPoly Push(EOp op, const std::vector<int64_t>& operands = {}) {
        return Run([&](CAssembler& a) {
            a.Op(op);
            for (int64_t n : operands) a.Int(n);
        });
    }
};

// Finds the forms by their names in kOpInfo instead of from a list, so a newly added form is run
// without a change here; the set comparison at the end then asks for its value to be listed.
TEST_F(SimConstTest, EveryIntFormPushesTheValueInItsName) {
    std::set<int32_t> values;
    for (uint32_t i = 0; i < kOpCount; ++i) {
        int32_t n = 0;
        if (!NumberAfter(kOpInfo[i].m_pszName, "OpPushInt", n)) continue;
        SCOPED_TRACE(kOpInfo[i].m_pszName);
        EXPECT_EQ(Push(EOp(i)), CPoly::Int(n));
        // These forms carry the value in the opcode itself. The general OpPushInt, which takes an
        // operand, was skipped above because no number ends its name.
        EXPECT_EQ(OpOperandCount(EOp(i)), 0u);
        values.insert(n);
    }
    std::set<int32_t> expect = {90,  100,  180,   255,    256,     270,
                                360, 1000, 10000, 100000, 1000000, -100};
    // Adds 33 small values to the 12 listed above, 45 in all. A form that is dropped, or one with
    // a new value, makes the two sets differ.
    for (int32_t n = -16; n <= 16; ++n) expect.insert(n);
    EXPECT_EQ(values, expect);
}

TEST_F(SimConstTest, EveryOtherFormPushesItsExactValue) {
    // Longer than the 7 characters pushed from it below, so the string's length has to come from
    // the operand and not from the terminating zero.
    static const char kText[] = "several characters";
    struct Case {
        EOp op;
        std::vector<int64_t> operands;
        CPoly expect;
    };
    // A float operand is widened without rounding, so 1.1f gives 1.100000023841858 and not 1.1.
    // The literal -1e-45f rounds to -2^-149, the negative float nearest to zero; its double has
    // the exponent field 1023 - 149 = 874 (0x36A), which with the sign bit gives 0xB6A and a zero
    // fraction.
    const std::vector<Case> cases = {
        {EOp::OpPushNil, {}, CPoly{}},
        {EOp::OpPushFalse, {}, CPoly::Bool(0)},
        {EOp::OpPushTrue, {}, CPoly::Bool(1)},
        {EOp::OpPushInt, {17}, CPoly::Int(17)},
        {EOp::OpPushInt, {kSimConstIntMin}, CPoly::Int(kSimConstIntMin)},
        {EOp::OpPushReal, {int64_t(0x3FB999999999999A)}, CPoly::Real(0.1)},
        {EOp::OpPushReal, {int64_t(0x8000000000000000)}, CPoly::Real(-0.0)},
        {EOp::OpPushRealF, {FloatCell(0.25f)}, CPoly::Real(0.25)},
        {EOp::OpPushRealF, {FloatCell(1.1f)}, CPoly::Real(1.100000023841858)},
        {EOp::OpPushRealF, {FloatCell(-1e-45f)}, Bits(0xB6A0000000000000)},  // subnormal
        {EOp::OpPushReal0, {}, CPoly::Real(0.0)},
        {EOp::OpPushRealHalf, {}, CPoly::Real(0.5)},
        {EOp::OpPushRealMinusHalf, {}, CPoly::Real(-0.5)},
        {EOp::OpPushReal1, {}, CPoly::Real(1.0)},
        {EOp::OpPushRealPi, {}, Bits(0x400921FB54442D18)},
        {EOp::OpPushRealMinus1, {}, CPoly::Real(-1.0)},
        {EOp::OpPushReal2, {}, CPoly::Real(2.0)},
        {EOp::OpPushReal4, {}, CPoly::Real(4.0)},
        {EOp::OpPushReal10, {}, CPoly::Real(10.0)},
        {EOp::OpPushRealMinus10, {}, CPoly::Real(-10.0)},
        {EOp::OpPushReal100, {}, CPoly::Real(100.0)},
        {EOp::OpPushStr, {Addr(kText), 7}, CPoly::String(kText, 7)},
        {EOp::OpPushStrEmpty, {}, CPoly::String(EmptyString(), 0)},
        {EOp::OpPushStrSpace, {}, CPoly::String(CharString(' '), 1)},
        {EOp::OpPushChar, {Addr(CharString('A'))}, CPoly::String(CharString('A'), 1)},
        {EOp::OpPushSym, {1234}, CPoly::Symbol(1234)},
        {EOp::OpPushSym0, {}, CPoly::Symbol(0)},
        {EOp::OpPushPtr, {0xFFFFFFFF}, CPoly::Pointer(0xFFFFFFFF, 0)},
        {EOp::OpPushPtr2, {0x100001, 53}, CPoly::Pointer(0x100001, 53)},
        {EOp::OpPushColor, {0x123456}, CPoly::Color(0x123456)},
        {EOp::OpPushColor, {0xFF000000}, CPoly::Color(0xFF000000)},
        {EOp::OpPushColorBlack, {}, CPoly::Color(0)},
        {EOp::OpPushColorWhite, {}, CPoly::Color(0xFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kOpInfo[uint32_t(c.op)].m_pszName);
        // With a wrong number of operands the machine would take instruction cells for operands or
        // the other way round, so the test stops before running such a case.
        ASSERT_EQ(OpOperandCount(c.op), c.operands.size());
        CPoly v = Push(c.op, c.operands);
        EXPECT_EQ(v, c.expect) << v.AsText();
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(SimConstTest, CharacterFormsPushTheirTableEntry) {
    // The characters stand in opcode order, because seen grows while kOpInfo is walked; the first
    // is '>' from OpPushStr62. The comparison at the end therefore catches a form that is added,
    // dropped, repeated or moved.
    const std::string kChars = "><.|()\\/_,:012@~\r\n%&#!=*+-{}[];$\"'?^";
    std::string seen;
    for (uint32_t i = 0; i < kOpCount; ++i) {
        int32_t n = 0;
        if (!NumberAfter(kOpInfo[i].m_pszName, "OpPushStr", n)) continue;
        SCOPED_TRACE(kOpInfo[i].m_pszName);
        // The number in the name is the character code, so 13 and 10 are the carriage return and
        // line feed of the list.
        uint8_t c = uint8_t(n);
        EXPECT_EQ(Push(EOp(i)), CPoly::String(CharString(c), 1));
        seen += char(c);
    }
    EXPECT_EQ(seen, kChars);  // each listed character, in the order of the list
}

TEST_F(SimConstTest, CharStringTableEntriesAreStaticOneCharacterStrings) {
    for (uint32_t c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const char* p = CharString(uint8_t(c));
        EXPECT_EQ(uint8_t(p[0]), c);
        EXPECT_EQ(p[1], 0);
        EXPECT_EQ(StringHeader(p), kStringStatic);
        EXPECT_TRUE(IsReadOnlyString(p));
        // The character lies 4 bytes into its entry, so p - 4 is the entry's start, which must
        // fall on a multiple of 8.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p - 4) % 8, 0u);
    }
    EXPECT_EQ(sizeof(CCharString), 8u);
    // The distance equals the entry size, so no gap lies between these neighbours.
    EXPECT_EQ(CharString(1) - CharString(0), 8);
    EXPECT_EQ(SpaceString(), CharString(' '));
}

TEST_F(SimConstTest, NilRunsPushExactlyTheirCount) {
    struct Case {
        EOp op;
        int64_t nOperand;
        size_t nNils;
    };
    // An operand of -1 means that the form takes none. OpPushNils takes its count as the operand,
    // also for counts that have a form of their own.
    std::vector<Case> cases = {{EOp::OpPushNil, -1, 1},
                               {EOp::OpPushNils, 1, 1},
                               {EOp::OpPushNils, 9, 9},
                               {EOp::OpPushNils, 20, 20}};
    // Relies on OpPushNil2 to OpPushNil8 having consecutive opcodes: n = 5 selects OpPushNil2 + 3.
    for (uint32_t n = 2; n <= 8; ++n)
        cases.push_back({EOp(uint32_t(EOp::OpPushNil2) + n - 2), -1, n});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kOpInfo[uint32_t(c.op)].m_pszName) + " " +
                     std::to_string(c.nNils));
        Run([&](CAssembler& a) {
            // The 42 lies beneath the nils, so one nil too few or too many moves it away from
            // index nNils in the snapshot. The longest case needs 21 values, which fits the
            // snapshot's limit of 24.
            a.Op(EOp::OpPushInt).Int(42);
            a.Op(c.op);
            if (c.nOperand >= 0) a.Int(c.nOperand);
            a.Op(EOp::OpCallPrimVoid0).Handler(TakeSnapshot);
            a.Op(EOp::OpPushNil);
        });
        ASSERT_GT(g_stack.size(), c.nNils);
        for (size_t i = 0; i < c.nNils; ++i) EXPECT_EQ(g_stack[i], CPoly{}) << i;
        EXPECT_EQ(g_stack[c.nNils], CPoly::Int(42));
    }
}

TEST_F(SimConstTest, StaticStringsAreLeftByTheCollectorHeapValuesMove) {
    static const char kText[] = "static text";
    static const char kCopied[] = "copied text";
    // The same values pushed, with a collection before the snapshot or without.
    auto push = [&](bool bCollect) {
        // The flag is captured by value, because it is a parameter of push and is gone by the time
        // Run calls the returned lambda.
        return [&, bCollect](CAssembler& a) {
            // Pushes seven values, five static strings followed by a heap string and a heap
            // vector, so the snapshot holds them in the reverse of this order.
            a.Op(EOp::OpPushStr62).Op(EOp::OpPushChar).Chars(CharString(200));
            a.Op(EOp::OpPushStrSpace).Op(EOp::OpPushStrEmpty);
            a.Op(EOp::OpPushStr).Chars(kText).Int(11);
            a.Op(EOp::OpPushStrCopy).Chars(kCopied).Int(11);
            a.Op(EOp::OpPushVector).Float(1.5f).Float(-2.0f).Float(3.0f);
            if (bCollect) a.Op(EOp::OpCallPrimVoid0).Handler(SimConstCollectNow);
            a.Op(EOp::OpCallPrimVoid0).Handler(TakeSnapshot);
            a.Op(EOp::OpPushNil);
        };
    };
    Run(push(false));
    // Later checks compare the addresses in this copy but do not read the blocks behind its heap
    // values, as the second run may have moved or dropped them.
    std::vector<CPoly> before = g_stack;
    Run(push(true));
    ASSERT_GE(g_stack.size(), 7u);
    ASSERT_GE(before.size(), 7u);
    // Top first: the vector, the copy, then the static strings.
    EXPECT_NE(g_stack[0].VectorData(), before[0].VectorData());
    EXPECT_EQ(g_stack[0].VectorData()[0], 1.5f);
    EXPECT_EQ(g_stack[0].VectorData()[1], -2.0f);
    EXPECT_EQ(g_stack[0].VectorData()[2], 3.0f);
    EXPECT_NE(g_stack[1].Chars(), before[1].Chars());
    EXPECT_EQ(std::string(g_stack[1].Chars(), g_stack[1].Length()), kCopied);
    EXPECT_EQ(g_stack[2], CPoly::String(kText, 11));
    EXPECT_EQ(g_stack[3], CPoly::String(EmptyString(), 0));
    EXPECT_EQ(g_stack[4], CPoly::String(CharString(' '), 1));
    EXPECT_EQ(g_stack[5], CPoly::String(CharString(200), 1));
    EXPECT_EQ(g_stack[6], CPoly::String(CharString('>'), 1));
    // Reads the shared characters again after the collection: ' ' is 32, '>' is 62, and 200 lies
    // outside ASCII. A collector that wrote into these entries would damage the strings of other
    // scripts too.
    for (uint32_t c : {32u, 62u, 200u}) EXPECT_EQ(uint8_t(CharString(uint8_t(c))[0]), c);
}

TEST_F(SimConstTest, StringCopyIsANewWritableString) {
    static const char kText[] = "abc";
    CPoly v = Push(EOp::OpPushStrCopy, {Addr(kText), 3});
    ASSERT_EQ(v.m_nTag, kPolyString);
    EXPECT_NE(v.Chars(), kText);
    EXPECT_EQ(std::string(v.Chars(), v.Length()), "abc");
    // The zero behind the 3 characters belongs to the copy, so its block holds one byte more than
    // the length says.
    EXPECT_EQ(v.Chars()[3], 0);
    EXPECT_EQ(StringHeader(v.Chars()), kStringHeap);
    EXPECT_EQ(Push(EOp::OpPushStrCopy, {Addr(kText), 0}), CPoly::String(EmptyString(), 0));
}

TEST_F(SimConstTest, VectorFormsPushANewBlockEach) {
    struct Case {
        EOp op;
        float x, y, z;
    };
    for (auto [op, x, y, z] :
         {Case{EOp::OpPushVecZero, 0, 0, 0}, Case{EOp::OpPushVecX, 1, 0, 0},
          Case{EOp::OpPushVecY, 0, 1, 0}, Case{EOp::OpPushVecZ, 0, 0, 1},
          Case{EOp::OpPushVecNegX, -1, 0, 0}, Case{EOp::OpPushVecNegY, 0, -1, 0},
          Case{EOp::OpPushVecNegZ, 0, 0, -1}}) {
        SCOPED_TRACE(kOpInfo[uint32_t(op)].m_pszName);
        Run([&](CAssembler& a) {
            // Running the form twice leaves two results on the stack at once, so a form that
            // handed out one shared block would show equal addresses below.
            a.Op(op).Op(op).Op(EOp::OpCallPrimVoid0).Handler(TakeSnapshot).Op(EOp::OpPushNil);
        });
        ASSERT_GE(g_stack.size(), 2u);
        ASSERT_EQ(g_stack[0].m_nTag, kPolyVector);
        EXPECT_NE(g_stack[0].VectorData(), g_stack[1].VectorData());
        for (const CPoly& v : {g_stack[0], g_stack[1]}) {
            EXPECT_EQ(v.VectorData()[0], x);
            EXPECT_EQ(v.VectorData()[1], y);
            EXPECT_EQ(v.VectorData()[2], z);
        }
    }
    CPoly v =
        Run([](CAssembler& a) { a.Op(EOp::OpPushVector).Float(1.1f).Float(-0.0f).Float(3e38f); });
    ASSERT_EQ(v.m_nTag, kPolyVector);
    EXPECT_EQ(std::bit_cast<uint32_t>(v.VectorData()[0]), std::bit_cast<uint32_t>(1.1f));
    // Compared as bits, because -0.0f == 0.0f holds and a lost sign would go unnoticed.
    EXPECT_EQ(std::bit_cast<uint32_t>(v.VectorData()[1]), 0x80000000u);
    EXPECT_EQ(v.VectorData()[2], 3e38f);
}

TEST_F(SimConstTest, ColourAndVectorLiteralsBuildTheirValue) {
    // Color{r, g, b}: each component's low byte, a REAL rounded to nearest, ties to even.
    struct ColorCase {
        CPoly r, g, b;
        uint32_t nExpect;
    };
    // Red is the lowest byte, so 1, 2, 3 gives 0x030201. 257 keeps its low byte 0x01 and -1
    // becomes 0xFF; 2.5 rounds to 2, 3.5 to 4 and 255.4 to 255, which together give 0xFF0402.
    for (auto [r, g, b, nExpect] :
         {ColorCase{CPoly::Int(1), CPoly::Int(2), CPoly::Int(3), 0x030201},
          ColorCase{CPoly::Int(257), CPoly::Int(-1), CPoly::Int(0), 0x00FF01},
          ColorCase{CPoly::Real(2.5), CPoly::Real(3.5), CPoly::Real(255.4), 0xFF0402}}) {
        EXPECT_EQ(Run([](CAssembler& a) {
                      // Parameter 1 is b here, so r is pushed first and b ends on top, the reverse
                      // of the order OpMakeVector takes below.
                      a.Op(EOp::OpPushParam3).Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
                      a.Op(EOp::OpMakeColor);
                  },
                      {b, g, r}),
                  CPoly::Color(nExpect));
    }
    // Color{n} keeps the word as it is, whatever the tag.
    EXPECT_EQ(Run([](CAssembler& a) { a.Op(EOp::OpPushParam1).Op(EOp::OpToColor); },
                  {CPoly::Int(-1)}),
              CPoly::Color(0xFFFFFFFF));
    // Vector{x, y, z}: z, y and x pushed, x on top.
    CPoly v = Run(
        [](CAssembler& a) {
            a.Op(EOp::OpPushParam3).Op(EOp::OpPushParam2).Op(EOp::OpPushParam1);
            a.Op(EOp::OpMakeVector);
        },
        {CPoly::Real(0.1), CPoly::Int(-2), CPoly::Real(1e300)});
    ASSERT_EQ(v.m_nTag, kPolyVector);
    EXPECT_EQ(v.VectorData()[0], 0.1f);
    EXPECT_EQ(v.VectorData()[1], -2.0f);
    // 1e300 is beyond the range of a float and becomes infinity; the empty error list shows that
    // this is not reported.
    EXPECT_EQ(v.VectorData()[2], std::numeric_limits<float>::infinity());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SimConstTest, RenewZeroVectorGivesTheTopItsOwnBlock) {
    // The argument's block is shared with the caller; the renewed value has a zero block of its
    // own and the caller's block is left as it was.
    CPoly shared = Run([](CAssembler& a) { a.Op(EOp::OpPushVecX); });
    // The root keeps the vector alive while the second routine runs. The checks read the block
    // through the root, because a collection may move it.
    CPolyRoot root(shared);
    CPoly renewed =
        Run([](CAssembler& a) { a.Op(EOp::OpPushParam1).Op(EOp::OpRenewZeroVector); }, {shared});
    ASSERT_EQ(renewed.m_nTag, kPolyVector);
    EXPECT_NE(renewed.VectorData(), root->VectorData());
    EXPECT_EQ(renewed.VectorData()[0], 0.0f);
    EXPECT_EQ(root->VectorData()[0], 1.0f);
    // A top value that is no vector stays as it is.
    EXPECT_EQ(Run([](CAssembler& a) { a.Op(EOp::OpPushParam1).Op(EOp::OpRenewZeroVector); },
                  {CPoly::Int(7)}),
              CPoly::Int(7));
}

TEST_F(SimConstTest, SetLocStrCopyStoresANewCopy) {
    static const char kText[] = "abc";
    CPoly v = Run(
        [](CAssembler& a) {
            // The copy goes into a local, so OpPushLoc has to fetch it for Run to return. The last
            // argument of Run reserves that one local.
            a.Op(EOp::OpSetLocStrCopy).Int(LocalOffset(1)).Chars(kText).Int(3);
            a.Op(EOp::OpPushLoc).Int(LocalOffset(1));
        },
        {}, 1);
    ASSERT_EQ(v.m_nTag, kPolyString);
    EXPECT_NE(v.Chars(), kText);
    EXPECT_EQ(std::string(v.Chars(), v.Length()), "abc");
    EXPECT_EQ(StringHeader(v.Chars()), kStringHeap);
}

// Allocating pushes record the stack first: values below them survive the collections they
// cause.
TEST_F(SimConstTest, AllocatingPushesKeepTheStackAcrossCollections) {
    static const char kText[] = "kept across collections";
    // The thread may have collected before, so the check compares with this count and not with 0.
    uint32_t nCollections = m_pThread->m_nCollections;
    CPoly v = Run([&](CAssembler& a) {
        a.Op(EOp::OpPushStrCopy).Chars(kText).Int(23);
        // The loop runs while assembling, so the routine holds 6000 copies in a row, each leaving
        // a dead vector and a dead 23-character string. That garbage forces collections while the
        // first string waits at the bottom of the stack.
        for (int i = 0; i < 6000; ++i) {
            a.Op(EOp::OpPushVecX).Op(EOp::OpPop);
            a.Op(EOp::OpPushStrCopy).Chars(kText).Int(23).Op(EOp::OpPop);
        }
    });
    EXPECT_GT(m_pThread->m_nCollections, nCollections);
    ASSERT_EQ(v.m_nTag, kPolyString);
    EXPECT_EQ(std::string(v.Chars(), v.Length()), kText);
}

TEST_F(SimConstTest, PushSelfGivesTheMethodsReceiver) {
    CAssembler a(Atom("method"), 0, 0);
    a.Op(EOp::OpPushSelf).Op(EOp::OpRetTop);
    const testasm::CTestRoutine& method = Install(a);
    CPoly self = PlaceholderInstance();
    CPoly result;
    // The receiver is passed beside the arguments, so the count is 0 although &self is given.
    EXPECT_EQ(SimCallMethod(method.Code(), result, 0, &self, *m_pThread), 1);
    EXPECT_EQ(result, self);
}

TEST_F(SimConstTest, AssertionMessageCallsTheHandlerOnFailure) {
    static const char kMessage[] = "x > 0 failed";
    // The handler keeps the message in global 0, where the test can see it, and returns 77, which
    // must not turn up in a result because the routine pops it.
    CAssembler handler(Atom("onassert"), 1, 0);
    handler.Op(EOp::OpPushParam1).Op(EOp::OpPopGlobal).Int(GlobalOffset(0));
    handler.Op(EOp::OpPushInt).Int(77).Op(EOp::OpRetTop);
    const testasm::CTestRoutine& onAssert = Install(handler);
    struct Case {
        EOp op;
        CPoly condition;
        CPoly expect;  // what the routine returns
        bool bFails;
    };
    const CPoly kBelow = CPoly::Int(9);
    // A nonzero BOOL passes and keeps its value, so Bool(7) stays 7. Int(1) and NIL fail although
    // one of them is nonzero, and they leave FALSE. The Pop form removes the condition, so the
    // routine returns the 9 beneath it.
    for (auto [op, condition, expect, bFails] : {
             Case{EOp::OpAssertMsg, CPoly::Bool(1), CPoly::Bool(1), false},
             Case{EOp::OpAssertMsg, CPoly::Bool(7), CPoly::Bool(7), false},
             Case{EOp::OpAssertMsg, CPoly::Bool(0), CPoly::Bool(0), true},
             Case{EOp::OpAssertMsg, CPoly::Int(1), CPoly::Bool(0), true},
             Case{EOp::OpAssertMsg, CPoly{}, CPoly::Bool(0), true},
             Case{EOp::OpAssertMsgPop, CPoly::Bool(1), kBelow, false},
             Case{EOp::OpAssertMsgPop, CPoly::Bool(0), kBelow, true},
             Case{EOp::OpAssertMsgPop, CPoly::Int(1), kBelow, true},
         }) {
        SCOPED_TRACE(std::string(kOpInfo[uint32_t(op)].m_pszName) + " " + condition.AsText());
        // Cleared for each case, since a message left by a failing case would look like a handler
        // call in the next one.
        m_pThread->m_pGlobalPage[0] = CPoly{};
        CPoly result = Run(
            [&](CAssembler& a) {
                a.Op(EOp::OpPushInt).Int(9).Op(EOp::OpPushParam1);
                // The call and the pop after the instruction form the failing path. A passing
                // condition has to skip both; otherwise the handler would write to global 0.
                a.Op(op).Chars(kMessage).Call(EOp::OpCall, onAssert, 1).Op(EOp::OpPop);
            },
            {condition});
        EXPECT_EQ(result, expect);
        EXPECT_EQ(m_pThread->m_pGlobalPage[0],
                  bFails ? CPoly::String(kMessage, uint32_t(std::strlen(kMessage))) : CPoly{});
    }
    EXPECT_TRUE(m_errors.empty());
}

TEST_F(SimConstTest, RealAndPtrRetagTheTopValue) {
    const uint32_t nFoo = Atom("Foo");
    const CPoly text = CPoly::String(EmptyString(), 0);
    const std::string kPtrHelp = std::string("\n") + kPtrArgCheck.m_pszHelp;
    struct Case {
        EOp op;
        std::vector<CPoly> args;  // argument 1 (on top) first
        CPoly expect;
        std::string strError;
    };
    // Ptr rounds a REAL to nearest with ties to even: 2.6 gives 3, 2.5 gives 2 and -3.5 gives -4,
    // kept as unsigned. 1e10 and NaN have no 32-bit integer value and give 0x80000000. A wrong
    // type is reported and leaves 0.0 from Real, or a null pointer of class 0 from Ptr.
    const std::vector<Case> cases = {
        {EOp::OpReal, {CPoly::Int(3)}, CPoly::Real(3.0), ""},
        {EOp::OpReal, {CPoly::Int(kSimConstIntMin)}, CPoly::Real(-2147483648.0), ""},
        {EOp::OpReal, {CPoly::Real(2.5)}, CPoly::Real(2.5), ""},
        {EOp::OpReal,
         {text},
         CPoly::Real(0.0),
         std::string("Arg 1 for sysfunc 'Real' has type STRING instead of NUM\n") +
             kRealArgCheck.m_pszHelp},
        {EOp::OpPtr, {CPoly::Int(-1)}, CPoly::Pointer(0xFFFFFFFF, 0), ""},
        {EOp::OpPtr, {CPoly::Real(2.6)}, CPoly::Pointer(3, 0), ""},
        {EOp::OpPtr, {CPoly::Real(2.5)}, CPoly::Pointer(2, 0), ""},
        {EOp::OpPtr, {CPoly::Real(-3.5)}, CPoly::Pointer(uint32_t(-4), 0), ""},
        {EOp::OpPtr, {CPoly::Real(1e10)}, CPoly::Pointer(0x80000000, 0), ""},
        {EOp::OpPtr, {CPoly::Real(std::nan(""))}, CPoly::Pointer(0x80000000, 0), ""},
        {EOp::OpPtr,
         {CPoly::Symbol(nFoo)},
         CPoly::Pointer(0, 0),
         "Arg 1 for sysfunc 'Ptr' has type SYMBOL instead of NUM" + kPtrHelp},
        {EOp::OpPtr2, {CPoly::Int(5), CPoly::Symbol(nFoo)}, CPoly::Pointer(5, nFoo), ""},
        {EOp::OpPtr2, {CPoly::Real(2.6), CPoly::Int(7)}, CPoly::Pointer(3, 7), ""},
        {EOp::OpPtr2, {CPoly::Int(5), CPoly::Int(-1)}, CPoly::Pointer(5, 0xFFFFFFFF), ""},
        {EOp::OpPtr2,
         {CPoly::Int(5), text},
         CPoly::Pointer(0, 0),
         "Arg 2 for sysfunc 'Ptr' has type STRING instead of INT/SYMBOL" + kPtrHelp},
        {EOp::OpPtr2,
         {text, CPoly::Symbol(nFoo)},
         CPoly::Pointer(0, 0),
         "Arg 1 for sysfunc 'Ptr' has type STRING instead of NUM" + kPtrHelp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kOpInfo[uint32_t(c.op)].m_pszName) + " " + c.args[0].AsText());
        CPoly result = Run(
            [&](CAssembler& a) {
                a.Op(EOp::OpPushInt).Int(9);  // below the arguments: must stay
                // Argument 2 goes first so that argument 1 ends on top: OpPtr2 takes the value
                // from the top and the class from beneath it.
                if (c.args.size() > 1) a.Op(EOp::OpPushParam2);
                a.Op(EOp::OpPushParam1).Op(c.op).Op(EOp::OpCallPrimVoid0).Handler(TakeSnapshot);
            },
            c.args);
        EXPECT_EQ(result, c.expect) << result.AsText();
        ASSERT_GE(g_stack.size(), 2u);
        // The result is at index 0. Finding the 9 right behind it shows that the instruction
        // consumed its one or two arguments and nothing more.
        EXPECT_EQ(g_stack[1], CPoly::Int(9));
        std::vector<std::string> errors = TakeErrorList();
        if (c.strError.empty()) {
            // errors[0] is evaluated only when the expectation fails, and the list then has an
            // entry.
            EXPECT_TRUE(errors.empty()) << errors[0];
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0], c.strError);
        }
    }
}

}  // namespace
