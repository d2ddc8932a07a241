// The runtime's small functions through their records, as native callers and primitives reach
// them: types and empty values, numbers, the generators, the cipher, the clock, sounds, paths
// and the disabled functions.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/math/Numeric.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "platform/threads/Clock.h"
#include "platform/files/Path.h"
#include "script/compiler/Routine.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/MachineLayout.h"
#include "script/runtime/ScriptClass.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/core/CallGuard.h"
#include "script/sysfuncs/basic/RuntimeSysfuncs.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;

namespace {

using RuntimeSysfuncs = sysfunctest::CRegisteredSysfuncTest;

// Fact answers this where the product cannot be held: 170! is about 7.26e306 and still fits, 171!
// is past the largest double, and a negative argument gets the same value.
constexpr double kMaxDouble = std::numeric_limits<double>::max();

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }
CPoly B(uint32_t n) { return CPoly::Bool(n); }
// The length comes from strlen, so the text ends at its first zero byte; a case with a zero byte
// inside has to call CPoly::String with its own length.
CPoly S(const char* psz) { return CPoly::String(psz, uint32_t(std::strlen(psz))); }

// Copies by length, so zero bytes inside the text survive the comparison.
std::string Text(const CPoly& s) { return {s.Chars(), s.Length()}; }

TEST_F(RuntimeSysfuncs, RecordsWithTheirSignaturesAndClasses) {
    struct Case {
        const char* pszName;
        const char* pszSignature;
        uint8_t nClass;
    };
    for (auto [pszName, pszSignature, nClass] : std::initializer_list<Case>{
             {"AnyEmpty", "ANY <- ( ANY )", 0},
             {"AsBool", "BOOL <- ([NUM],[INT])", 0},
             {"Round", "NUM <- ( NUM,[INT])", 0},
             {"srand", "NUM <- ([NUM])", 0},
             {"Sleep", "  <- ([NUM])", 0},
             {"Lerp", "REAL <- ( NUM, NUM, REAL )", 0},
             {"TinyCrypt", "STRING <- ( STRING, STRING )", 0},
             {"GetKeyState", "NUM <- ( INT ) D", CAP_DISABLED},
             {"Exec", "BOOL <- ( STRING,[STRING]) ED", CAP_DISABLED | CAP_EXEC},
             {"Drive", "NUM <- () QD", CAP_DISABLED | CAP_QUERY},
             {"DriveName", "STRING <- () QD", CAP_DISABLED | CAP_QUERY},
             {"DriveChange", "BOOL <- ( INT/STRING ) SD", CAP_DISABLED | CAP_SYSTEM},
             {"DirMake", "BOOL <- ( STRING ) W", CAP_WRITE}}) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_NE(pRecord->m_nResult & SYSFUNC_PRIMITIVE, 0u);
        EXPECT_EQ(SysfuncHelpText(*pRecord), pszSignature);
        // The class expected is that of the last record in the m_pNext chain, not that of the
        // record the lookup returns. Where the chain has one link the two are the same.
        const SysfuncRecord* pLast = pRecord;
        while (pLast->m_pNext) pLast = pLast->m_pNext;
        EXPECT_EQ(pLast->m_nClass, nClass);
    }
}

// The type of the result is part of the expectation: I(3) and R(3.0) are different results.
struct CExact {
    const char* pszName;
    std::vector<CPoly> args;
    CPoly result;
};

// Results compared word for word, so INT against REAL and the sign of a zero count.
TEST_F(RuntimeSysfuncs, NumbersExactly) {
    // Fact and Round answer a whole number as INT while it fits in 32 bits, else as REAL: 12! is
    // 479001600, but 13! is 6227020800.0. Round with one argument takes halves upward, so -2.5
    // gives -2; a second argument of 0 takes them to the even neighbour, as RInt does, so 2.5
    // gives 2. Negative places round before the point: 1250 at -2 gives 1300. Lerp does not clamp
    // its factor: 1 + (-1 - 1) * 1.5 is -2. LerpDegree goes the shorter way round without
    // wrapping: 350 to 10 is +20, and half of it gives 360.
    const CExact cases[] = {
        {"Fact", {I(0)}, I(1)},
        {"Fact", {I(12)}, I(479001600)},
        {"Fact", {R(11.6)}, I(479001600)},
        {"Fact", {I(13)}, R(6227020800.0)},
        {"Fact", {I(20)}, R(2432902008176640000.0)},
        {"Fact", {I(170)}, R(7.257415615307994e306)},
        {"Fact", {I(171)}, R(kMaxDouble)},
        {"Fact", {I(-1)}, R(kMaxDouble)},
        {"Round", {R(2.5)}, I(3)},
        {"Round", {R(-2.5)}, I(-2)},
        {"Round", {I(7)}, I(7)},
        {"Round", {R(3e9)}, R(3e9)},
        {"Round", {R(2147482623.4)}, I(2147482623)},
        {"Round", {R(2.5), I(0)}, I(2)},
        {"Round", {R(3.5), I(0)}, I(4)},
        {"Round", {R(3e9 + 0.5), I(0)}, R(3e9)},
        {"Round", {R(1234.5678), I(2)}, R(1234.57)},
        {"Round", {R(-1234.5678), I(1)}, R(-1234.6)},
        {"Round", {I(1234), I(2)}, I(1234)},
        {"Round", {I(1234), I(-2)}, I(1200)},
        {"Round", {I(1250), I(-2)}, I(1300)},
        {"Round", {R(1250.0), I(-2)}, I(1300)},
        {"Round", {R(3.1e9), I(-3)}, R(3.1e9)},
        {"Round", {I(2147483647), I(-1)}, R(2147483650.0)},
        {"Round", {R(0.123456789012), I(11)}, R(0.12345678901)},
        {"Round", {R(0.125), I(25)}, R(0.125)},
        {"Round", {R(5e12), I(-11)}, R(5e12)},
        {"Round", {R(7.3e12), I(-12)}, R(7e12)},
        {"Round", {R(123456.0), I(-11)}, I(0)},
        {"Round", {I(2000000000), I(-12)}, I(0)},
        {"RInt", {R(2.5)}, I(2)},
        {"RInt", {R(3.5)}, I(4)},
        {"RInt", {I(-9)}, I(-9)},
        {"Lerp", {I(10), I(20), R(0.25)}, R(12.5)},
        {"Lerp", {R(1.0), I(-1), R(1.5)}, R(-2.0)},
        {"LerpDegree", {I(350), I(10), R(0.5)}, R(360.0)},
        {"LerpDegree", {I(10), I(350), R(0.5)}, R(0.0)},
        {"LerpDegree", {I(0), I(90), R(0.5)}, R(45.0)},
        {"LerpDegree", {I(0), I(180), R(0.5)}, R(90.0)},
    };
    for (const CExact& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + "(" + c.args[0].AsText() + ")");
        CPoly result = CallWith(c.pszName, c.args);
        EXPECT_EQ(result.m_nTag, c.result.m_nTag) << result.AsText();
        // Two REALs may differ by up to four units in the last place, which leaves room for the
        // decimal literals above. Everything else has to be equal exactly, and the tag was already
        // checked on its own.
        if (result.m_nTag == kPolyReal && c.result.m_nTag == kPolyReal)
            EXPECT_DOUBLE_EQ(result.RealValue(), c.result.RealValue());
        else
            EXPECT_EQ(result, c.result) << result.AsText();
    }
    // The streamed part is evaluated only when the check fails, that is when there is a first
    // error to show; front() is not reached on an empty list.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// A REAL where only an INT is taken, an INT where only a REAL is: the type error and the
// default result.
TEST_F(RuntimeSysfuncs, ArgumentTypeErrors) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly result;
        const char* pszReport;
    };
    // The default follows the result type: REAL 0.0 for Lerp, BOOL 0 for AsBool, symbol 0 for
    // InstanceClass. AsBool takes a STRING alone, but with a mask as second argument the first has
    // to be a number, so the report for "x" names argument 1.
    const Case cases[] = {
        {"Lerp", {I(0), I(1), I(1)}, R(0.0), "Arg 3 for sysfunc 'Lerp'"},
        {"AsBool", {I(6), R(2.0)}, B(0), "Arg 2 for sysfunc 'AsBool'"},
        {"AsBool", {S("x"), I(1)}, B(0), "Arg 1 for sysfunc 'AsBool'"},
        {"Round", {R(2.5), R(1.0)}, I(0), "Arg 2 for sysfunc 'Round'"},
        {"Fact", {S("3")}, I(0), "Arg 1 for sysfunc 'Fact'"},
        {"PtrVal", {I(3)}, I(0), "Arg 1 for sysfunc 'PtrVal'"},
        {"InstanceClass", {I(3)}, CPoly::Symbol(0), "Arg 1 for sysfunc 'InstanceClass'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // The count before the call lets the check tell this case's report from those that earlier
        // cases left in the same list.
        size_t nBefore = Errors().size();
        EXPECT_EQ(CallWith(c.pszName, c.args), c.result);
        ExpectNewReport(nBefore, c.pszReport);
    }
}

TEST_F(RuntimeSysfuncs, TypeTestsAndConversions) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // One value of each type under test. The cases below pick them by index, 4 for the symbol up
    // to 10 for the pointer, so a new value belongs at the end.
    const CPoly kValues[] = {CPoly::Nil(),      B(7),
                             I(-3),             R(0.4),
                             CPoly::Symbol(42), S("ab"),
                             CPoly::Array(DynAllocArray(thread, 0)),
                             CPoly::Vector(DynAllocVector(thread)),
                             PlaceholderInstance(),
                             CPoly::Color(0x102030), CPoly::Pointer(0x100001, 53)};
    // AnyType answers the tag itself as an INT, so the numbering of the tags is visible to
    // scripts.
    for (const CPoly& v : kValues) {
        SCOPED_TRACE(PolyTypeName(v.m_nTag));
        EXPECT_EQ(CallByName("AnyType", {v}), I(int32_t(v.m_nTag)));
        EXPECT_EQ(CallByName("IsNumeric", {v}), B(v.m_nTag == kPolyInt || v.m_nTag == kPolyReal));
    }
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly result;
    };
    // AsInt does not convert a REAL: 1.0 gives 0, which is the low half of its bit pattern
    // 0x3FF0000000000000. AsBool does round first, so 0.4 is false and 0.6 is true. With a second
    // argument it tests bits: 6 is binary 110, so mask 1 gives 0 and mask 2 gives 1, and 5.6 is
    // rounded to 6 before the test. The answer is then BOOL 1, not the masked value 2.
    const Case cases[] = {
        {"IsBool", {B(7)}, B(1)},          {"IsBool", {I(1)}, B(0)},
        {"IsInt", {I(0)}, B(1)},           {"IsReal", {R(0.0)}, B(1)},
        {"IsSymbol", {kValues[4]}, B(1)},  {"IsString", {kValues[5]}, B(1)},
        {"IsArray", {kValues[6]}, B(1)},   {"IsVector", {kValues[7]}, B(1)},
        {"IsInstance", {kValues[8]}, B(1)}, {"IsColor", {kValues[9]}, B(1)},
        {"IsPointer", {kValues[10]}, B(1)}, {"IsCom", {kValues[10]}, B(0)},
        {"IsNumeric", {CPoly::Nil()}, B(0)}, {"IsInt", {CPoly::Nil()}, B(0)},
        {"AsInt", {B(1)}, I(1)},           {"AsInt", {B(7)}, I(7)},
        {"AsInt", {CPoly::Symbol(42)}, I(42)}, {"AsInt", {CPoly::Nil()}, I(0)},
        {"AsInt", {R(1.0)}, I(0)},         {"AsInt", {kValues[10]}, I(0x100001)},
        {"AsBool", {R(0.4)}, B(0)},        {"AsBool", {R(0.6)}, B(1)},
        {"AsBool", {R(2.5)}, B(1)},        {"AsBool", {I(-1)}, B(1)},
        {"AsBool", {CPoly::Nil()}, B(0)},  {"AsBool", {kValues[5]}, B(1)},
        {"AsBool", {CPoly::Symbol(0)}, B(0)},
        {"AsBool", {I(6), I(1)}, B(0)},    {"AsBool", {I(6), I(2)}, B(1)},
        {"AsBool", {R(5.6), I(2)}, B(1)},  {"AsBool", {CPoly::Nil(), I(-1)}, B(0)},
        {"PtrName", {kValues[10]}, CPoly::Symbol(53)},
        {"PtrTag", {kValues[10]}, I(53)},
        {"PtrVal", {kValues[10]}, I(0x100001)},
        {"InstanceClass", {kValues[8]}, CPoly::Symbol(0)},
        {"ParentClass", {kValues[8]}, CPoly::Symbol(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszName) + "(" + c.args[0].AsText() + ")");
        EXPECT_EQ(CallWith(c.pszName, c.args), c.result);
    }
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(RuntimeSysfuncs, EmptyByType) {
    RuntimeThread& thread = CurrentRuntimeThread();
    // Both components set here lie under 0.001 in size, though the vector's length is about
    // 0.00103. It still has to count as empty, so the components are judged one by one and not by
    // length or sum. The third is not written, and the case relies on it being close to zero as
    // well.
    float* pSmall = DynAllocVector(thread);
    pSmall[0] = 0.0005f;
    pSmall[1] = -0.0009f;
    CPoly small = CPoly::Vector(pSmall);
    // Keeps the vector alive across the allocations that follow.
    CPolyRoot keepSmall(thread, small);
    float* pLarge = DynAllocVector(thread);
    pLarge[2] = 0.001f;
    CPoly large = CPoly::Vector(pLarge);
    // Nothing is stored in this array, yet it is expected to be filled: its contents do not
    // matter.
    ArrayHead* pHead = DynAllocArray(thread, 1);
    CPoly full = CPoly::Array(pHead);
    // Two cells for the COM cases. Both cell addresses are non-null, so it is the content that
    // decides: the cell with 0 is empty, the one with 0x1234 is not.
    uint64_t nNullCell = 0, nObject = 0x1234;
    struct Case {
        CPoly value;
        bool bEmpty;
    };
    // A REAL of -0.0 is not empty although it equals zero, because its sign bit sits in the high
    // word. Strings of blanks, tabs and line ends count as empty. An instance or array goes by its
    // own rule and not by a null test alone.
    const Case cases[] = {
        {CPoly::Nil(), true},
        {B(0), true},
        {B(2), false},
        {I(0), true},
        {I(-1), false},
        {R(0.0), true},
        {R(-0.0), false},
        // Only the high word counts: the smallest subnormal is empty.
        {R(std::numeric_limits<double>::denorm_min()), true},
        {R(1e-300), false},
        {S(""), true},
        {S("  \t"), true},
        {S(" \r\n"), true},
        {S(" x "), false},
        {CPoly::Symbol(0), true},
        {CPoly::Color(0), true},
        {CPoly::Color(1), false},
        {CPoly::Pointer(0, 53), true},
        {CPoly::Pointer(1, 53), false},
        {CPoly::Array(DynAllocArray(thread, 0)), true},
        {full, false},
        {keepSmall.Value(), true},
        {large, false},
        {PlaceholderInstance(), true},
        {CPoly::Instance(nullptr, 0), true},
        {CPoly::Com(&nNullCell, 0), true},
        {CPoly::Com(&nObject, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(PolyTypeName(c.value.m_nTag)) + " " + c.value.AsText());
        EXPECT_EQ(CallByName("Empty", {c.value}), B(c.bEmpty));
    }
}

// Each type's empty value; the array and the vector are new ones every time.
TEST_F(RuntimeSysfuncs, AnyEmptyGivesTheEmptyValueOfTheType) {
    RuntimeThread& thread = CurrentRuntimeThread();
    for (CPoly v : {CPoly::Nil(), B(3), I(5), R(-1.5), CPoly::Symbol(8), CPoly::Color(9),
                    CPoly::Pointer(0x100001, 53), S("text")}) {
        SCOPED_TRACE(PolyTypeName(v.m_nTag));
        CPoly empty = CallByName("AnyEmpty", {v});
        EXPECT_EQ(empty.m_nTag, v.m_nTag);
        // The values here have a first word of zero when empty, except the string, which still
        // needs a text to refer to. The second word is zero for all of them, so a pointer's 53
        // does not survive.
        EXPECT_EQ(empty.m_nWord1 == 0, v.m_nTag != kPolyString);
        EXPECT_EQ(empty.m_nWord2, 0u);
        EXPECT_EQ(CallByName("Empty", {empty}), B(1));
    }
    EXPECT_EQ(CallByName("AnyEmpty", {S("x")}).Chars(), EmptyString());

    // The results are rooted because the next call allocates again. The second call gets the first
    // result as its argument, which shows that a value already empty is not simply handed back.
    CPolyRoot firstArray(thread, CallByName("AnyEmpty", {CPoly::Array(DynAllocArray(thread, 2))}));
    CPolyRoot secondArray(thread, CallByName("AnyEmpty", {firstArray.Value()}));
    ASSERT_EQ(firstArray.Value().m_nTag, kPolyArray);
    EXPECT_EQ(firstArray.Value().Head()->m_nCount, 0u);
    EXPECT_EQ(firstArray.Value().Head()->m_nCapacity, 0u);
    EXPECT_NE(firstArray.Value().Head(), secondArray.Value().Head());

    CPolyRoot firstVector(thread, CallByName("AnyEmpty", {CPoly::Vector(DynAllocVector(thread))}));
    CPolyRoot secondVector(thread, CallByName("AnyEmpty", {firstVector.Value()}));
    ASSERT_EQ(firstVector.Value().m_nTag, kPolyVector);
    const float* pXYZ = firstVector.Value().VectorData();
    EXPECT_EQ(pXYZ[0] + pXYZ[1] + pXYZ[2], 0.0f);
    EXPECT_NE(pXYZ, secondVector.Value().VectorData());

    EXPECT_EQ(CallByName("AnyEmpty", {CPoly::Instance(nullptr, 0)}), PlaceholderInstance());
    // The argument has type 3 and no cell. The result has type 0 and a cell of its own holding 0,
    // so code that receives it can read through the cell without a null test.
    CPoly com = CallByName("AnyEmpty", {CPoly::Com(nullptr, 3)});
    EXPECT_EQ(com.m_nTag, kPolyCom);
    EXPECT_EQ(com.ComType(), 0u);
    ASSERT_NE(com.ComCell(), nullptr);
    EXPECT_EQ(*com.ComCell(), 0u);
}

TEST_F(RuntimeSysfuncs, SrandSeedsTheCallingThreadOnly) {
    // Expects the seed to be 1 before anything was set. Each call answers the seed it replaces,
    // not the one it puts.
    EXPECT_EQ(CallByName("srand", {I(1)}), I(1));
    std::vector<int32_t> first;
    for (int i = 0; i < 5; ++i) first.push_back(CallByName("rand", {}).IntValue());
    // The well-known sequence of the Microsoft C runtime for seed 1. The first step is 1 * 214013
    // + 2531011 = 2745024, and its bits from 16 upward give 41.
    EXPECT_EQ(first, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
    // The previous seed comes back: srand() puts 1 and answers the seed that rand left.
    CPoly previous = CallByName("srand", {});
    EXPECT_NE(previous, I(1));
    // The answer is the 1 that the call without arguments put. The argument 1.4 is rounded to 1,
    // so the next draw is 41 again.
    EXPECT_EQ(CallByName("srand", {R(1.4)}), I(1));
    EXPECT_EQ(CallByName("rand", {}), I(41));
    // One draw was made since the last seeding, so the seed replaced here is the full 2745024, not
    // the 41 that rand cut out of it.
    EXPECT_EQ(CallByName("srand", {I(-1)}), I(int32_t(1u * 214013u + 2531011u)));
}

// The process-wide generators move with every draw, whatever the tick source answers.
TEST_F(RuntimeSysfuncs, RandomAndRandomRStirredByAFixedClock) {
    platform::CManualClock clock(5000);
    // Declared after the clock it installs, so it is destroyed first and the manual clock outlives
    // its use.
    platform::CScopedClock scoped(clock);
    // No draw can be -1, so the first one counts as a change.
    int32_t nPrevious = -1;
    int nChanged = 0;
    for (int i = 0; i < 1000; ++i) {
        int32_t n = CallByName("Random", {}).IntValue();
        ASSERT_GE(n, 0);
        ASSERT_LE(n, 32767);
        nChanged += n != nPrevious;
        nPrevious = n;
    }
    // Two equal draws in a row are legal, about one in 32768, so the bound leaves room for a few
    // instead of asking for 1000 changes.
    EXPECT_GT(nChanged, 990);
    // The start values are the wrong way round on purpose: the first draw replaces both. With
    // 100000 draws an even spread comes within 0.01 of either end practically for certain, while a
    // generator stuck in a short cycle may not.
    double lowest = 1.0, highest = 0.0;
    for (int i = 0; i < 100000; ++i) {
        CPoly r = CallByName("RandomR", {});
        ASSERT_EQ(r.m_nTag, kPolyReal);
        double x = r.RealValue();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        lowest = std::min(lowest, x);
        highest = std::max(highest, x);
    }
    EXPECT_LT(lowest, 0.01);
    EXPECT_GT(highest, 0.99);
}

TEST(RandomStir, BytesTwoToFiveTakeThePreviousSeedPlusTheTick) {
    double previous = 0.5284163000001589;
    double next = NextRandomFraction(previous);
    uint64_t nPrevious = std::bit_cast<uint64_t>(previous), nNext = std::bit_cast<uint64_t>(next);
    uint64_t nStirred = std::bit_cast<uint64_t>(StirRandomFraction(next, previous, 77));
    // The top 16 bits hold the sign, the exponent and the first four fraction bits. As they stay,
    // the stirred number keeps its magnitude and cannot leave the range from 0 to 1.
    EXPECT_EQ(nStirred & 0xFFFF00000000FFFFull, nNext & 0xFFFF00000000FFFFull);
    // Bits 16 to 47 are replaced as one 32-bit number, the low word of the previous seed plus the
    // tick. The sum wraps at 32 bits and carries nothing into the exponent.
    EXPECT_EQ(uint32_t(nStirred >> 16), uint32_t(nPrevious) + 77u);
}

// Vectors of an independent implementation for the addend the program ships with.
TEST_F(RuntimeSysfuncs, TinyCryptGoldenVectorsAndItsInverse) {
    // The expected bytes below hold for this addend alone, so it is checked first; a different one
    // would make every vector fail.
    EXPECT_EQ(TinyCryptAddend(), kTinyCryptDefaultAddend);
    struct Case {
        std::string password, text, cipherHex;
    };
    // The third case has a password byte above 127 and a text with a zero byte, which catches sign
    // extension and any stop at the first zero. The cipher is as long as the text, and a password
    // may be longer than the text.
    const Case cases[] = {
        {"key", "Hello, world", "5ba7abcdda869fc7c3ccdcc8"},
        {"secret", "a", "7d"},
        {"\xe9\x01", std::string("\x00\xff\x80text", 7), "985dd5bc43ab49"},
        {"longer password than text", "abc", "74aab3"},
    };
    auto hex = [](const CPoly& s) {
        std::string strHex;
        for (uint32_t i = 0; i < s.Length(); ++i) {
            char buf[3];
            // Without the cast a negative char would be widened to an int and print as ffffff..,
            // of which the buffer would keep just "ff".
            std::snprintf(buf, sizeof buf, "%02x", uint8_t(s.Chars()[i]));
            strHex += buf;
        }
        return strHex;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        CPoly password = CPoly::String(c.password.data(), uint32_t(c.password.size()));
        CPoly text = CPoly::String(c.text.data(), uint32_t(c.text.size()));
        CPoly cipher = CallByName("TinyCrypt", {password, text});
        ASSERT_EQ(cipher.m_nTag, kPolyString);
        EXPECT_EQ(hex(cipher), c.cipherHex);
        // The same call with the same password undoes itself; there is no separate function for
        // decoding.
        EXPECT_EQ(Text(CallByName("TinyCrypt", {password, cipher})), c.text);
    }
    // Nothing to do: the very argument comes back.
    CPoly text = S("plain");
    EXPECT_EQ(CallByName("TinyCrypt", {S(""), text}), text);
    CPoly empty = S("");
    EXPECT_EQ(CallByName("TinyCrypt", {S("key"), empty}), empty);
}

TEST_F(RuntimeSysfuncs, SlowTimeShiftsBothClocksForEveryThread) {
    platform::CManualClock clock(8000);
    platform::CScopedClock scoped(clock);
    EXPECT_EQ(CallByName("Milliseconds", {}), I(8000));
    // The argument is a shift count: 8000 >> 3 is 1000.
    EXPECT_EQ(CallByName("SlowTime", {I(3)}), CPoly::Nil());
    EXPECT_EQ(CallByName("Milliseconds", {}), I(1000));
    EXPECT_EQ(CallByName("GetTickCount", {}), I(1000));
    uint32_t nOther = 0;
    // The thread reads the platform's clock directly, not through a sysfunc, so the shift must lie
    // below both. The join comes before nOther is read.
    std::thread([&] { nOther = platform::TickCount(); }).join();
    EXPECT_EQ(nOther, 1000u);
    // Counts outside the range are ignored and leave the shift of 3 in force; they do not reset
    // it.
    for (int32_t n : {16, -1}) {
        CallByName("SlowTime", {I(n)});
        EXPECT_EQ(CallByName("GetTickCount", {}), I(1000));
    }
    // The shift is shared by the whole process, so it has to go back to 0 or later tests would run
    // on a slowed clock.
    CallByName("SlowTime", {I(0)});
    EXPECT_EQ(CallByName("GetTickCount", {}), I(8000));
}

TEST_F(RuntimeSysfuncs, SleepToneAndBeepsWithoutASoundDevice) {
    platform::CManualClock clock;
    platform::CScopedClock scoped(clock);
    EXPECT_EQ(CallByName("Sleep", {}), CPoly::Nil());
    // The manual clock adds up the waits without really waiting: 10 by default, 25 more make 35, 0
    // adds nothing, and the tone's 50 make 85.
    EXPECT_EQ(clock.SleptMs(), 10u);
    CallByName("Sleep", {I(25)});
    EXPECT_EQ(clock.SleptMs(), 35u);
    CallByName("Sleep", {I(0)});
    EXPECT_EQ(clock.SleptMs(), 35u);
    // Below 37 Hz the tone only waits.
    EXPECT_EQ(CallByName("Tone", {I(30), I(50)}), B(1));
    EXPECT_EQ(clock.SleptMs(), 85u);
    EXPECT_EQ(CallByName("Tone", {I(40000), I(50)}), B(0));

    // Lives outside the block because the fake's callback writes to it by reference. Both sounds
    // of MessageBeep and the plain Beep arrive at the same callback.
    int nBeeps = 0;
    {
        basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
        toolkit.Set(&basetest::CToolkitPortFake::m_fnBeep, [&] { ++nBeeps; });
        EXPECT_EQ(CallByName("MessageBeep", {I(-1)}), B(1));
        EXPECT_EQ(CallByName("MessageBeep", {I(0x30)}), B(1));
        EXPECT_EQ(CallByName("Beep", {}), B(1));
    }
    EXPECT_EQ(nBeeps, 3);
}

TEST_F(RuntimeSysfuncs, KeyStateFromItsOwner) {
    // With no toolkit in place the key counts as up. The record carries CAP_DISABLED, but this
    // function still answers its call.
    EXPECT_EQ(CallByName("GetKeyState", {I(0x10)}), I(0));
    {
        basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
        // As 16 bits -127 is 0xFF81: the high bit says the key is down, the low bit that it is
        // toggled. The sign has to survive the widening to INT, since scripts test for a negative
        // result. 16.2 is rounded to 16, which is key 0x10.
        toolkit.Set(&basetest::CToolkitPortFake::m_fnKeyState,
                    [](int32_t nKey) { return nKey == 0x10 ? int16_t(-127) : int16_t(0); });
        EXPECT_EQ(CallByName("GetKeyState", {I(0x10)}), I(-127));
        EXPECT_EQ(CallByName("GetKeyState", {R(16.2)}), I(-127));
        EXPECT_EQ(CallByName("GetKeyState", {I(0x11)}), I(0));
    }
}

// The program folder is a folder of its own in each test.
class RuntimePathSysfuncs : public RuntimeSysfuncs {
protected:
    void SetUp() override {
        RuntimeSysfuncs::SetUp();
        platform::SetBaseFolder(m_program.Path());
        // Read after the base folder is set, so that it belongs to this test. It ends in a
        // separator; the tests append names to it directly.
        m_strFolder = ProgramFolder();
    }
    void TearDown() override {
        // Clears the base folder while m_program still exists; the temporary folder goes later,
        // with the fixture object.
        platform::SetBaseFolder({});
        RuntimeSysfuncs::TearDown();
    }
    // The call's result, or NIL after the script exception it raised.
    CPoly Guarded(const char* pszName, const std::string& strPath, bool& bRaised) {
        // Reset on entry, so one flag can serve many calls. Other kinds of exception are not
        // caught here and fail the test.
        bRaised = false;
        try {
            return CallByName(pszName, {CPoly::String(strPath.c_str(), uint32_t(strPath.size()))});
        } catch (const CScriptException&) {
            bRaised = true;
            return {};
        }
    }

    testsupport::CTempFolder m_program{"program"};
    std::string m_strFolder;
};

// PathNameCD's handler, which the actor table registers.
TEST_F(RuntimePathSysfuncs, PathNames) {
    EXPECT_EQ(Text(CallByName("PathName", {})), m_strFolder);
    CPoly cd = SfPathNameCD(CurrentRuntimeThread(), nullptr, 0);
    EXPECT_EQ(Text(cd), "D:\\");
    // The text is marked static, so it does not belong to the dynamic heap.
    EXPECT_EQ(StringHeader(cd.Chars()), kStringStatic);
    // Answers "g" for the section "Initial" and the caller's default for the others. The
    // lower-case letter has to come out as "G:\\".
    SettingsReader fnOld = SetSettingsReader([](const char* pszSection, const char*, const char* pszDef) {
        return std::string(std::string(pszSection) == "Initial" ? "g" : pszDef);
    });
    EXPECT_EQ(Text(SfPathNameCD(CurrentRuntimeThread(), nullptr, 0)), "G:\\");
    // The reader is global and must be put back. The checks before it are EXPECT and not ASSERT,
    // so a failure does not skip this line.
    SetSettingsReader(fnOld);
    EXPECT_EQ(Text(cd), "D:\\") << "a text given out earlier stays";
}

TEST_F(RuntimePathSysfuncs, DirectoriesInsideTheProgramFolder) {
    // Guarded needs the flag, but it is not checked here: a raised exception gives NIL, which
    // fails the comparison with a BOOL.
    bool bRaised = false;
    EXPECT_EQ(Guarded("DirMake", m_strFolder + "Made", bRaised), B(1));
    EXPECT_TRUE(fs::is_directory(m_program.Path() / "Made"));
    EXPECT_EQ(Guarded("DirMake", m_strFolder + "Made", bRaised), B(0)) << "exists already";
    // An absolute script path with the drive and the program's folder name is mapped into the
    // temporary folder, whatever the real path is.
    EXPECT_EQ(Guarded("DirMake", "D:\\Tessarand\\Other", bRaised), B(1));
    EXPECT_TRUE(fs::is_directory(m_program.Path() / "Other"));

    m_program.Write("Full/file.txt", "x");
    // A folder that still holds a file is not removed, and its content stays.
    EXPECT_EQ(Guarded("DirRemove", m_strFolder + "Full", bRaised), B(0));
    EXPECT_TRUE(fs::exists(m_program.Path() / "Full" / "file.txt"));
    EXPECT_EQ(Guarded("DirRemove", m_strFolder + "Full\\file.txt", bRaised), B(0));
    EXPECT_TRUE(fs::exists(m_program.Path() / "Full" / "file.txt")) << "a file is no folder";
    EXPECT_EQ(Guarded("DirRemove", m_strFolder + "Made", bRaised), B(1));
    EXPECT_FALSE(fs::exists(m_program.Path() / "Made"));

    // DirChange moves the working directory of the whole process, so it is saved here and restored
    // below, before the temporary folder is deleted.
    fs::path before = fs::current_path();
    EXPECT_EQ(Guarded("DirChange", m_strFolder + "Other", bRaised), B(1));
    // The system answers the resolved path, so the expected one is made canonical too; the
    // temporary folder may be reached through a link.
    EXPECT_EQ(fs::current_path(), fs::canonical(m_program.Path() / "Other"));
    EXPECT_EQ(Guarded("DirChange", m_strFolder + "Missing", bRaised), B(0));
    fs::current_path(before);
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

TEST_F(RuntimePathSysfuncs, PathsOutsideAreRefusedWithTheScriptException) {
    for (const char* pszName : {"DirMake", "DirRemove", "DirChange"}) {
        // Three ways out: an absolute path, a relative one and one that starts inside the program
        // folder. In the last two the first ".." cancels TROLM and the second climbs above the
        // folder, so a check of the beginning alone would let them pass.
        for (std::string strPath : {std::string("/etc/x"), std::string("TROLM\\..\\..\\x"),
                                    m_strFolder + "TROLM\\..\\..\\x"}) {
            SCOPED_TRACE(std::string(pszName) + " " + strPath);
            size_t nBefore = Errors().size();
            bool bRaised = false;
            Guarded(pszName, strPath, bRaised);
            EXPECT_TRUE(bRaised);
            // The report quotes the path as the script wrote it, not the resolved one.
            ExpectNewReport(nBefore, ".Attempt to access path '" + strPath + "'");
        }
    }
    EXPECT_FALSE(fs::exists("/etc/x"));
}

TEST_F(RuntimeSysfuncs, DisabledFunctionsReportAndGiveTheDefault) {
    size_t nBefore = Errors().size();
    // The report shows the function with its first argument as text; the second, empty one leaves
    // no trace in it.
    EXPECT_EQ(CallByName("Exec", {S("x"), S("")}), B(0));
    ExpectNewReport(nBefore, "Attempt to call Sysfunc 'Exec(x)'");
    nBefore = Errors().size();
    EXPECT_EQ(CallByName("DriveChange", {I(3)}), B(0));
    ExpectNewReport(nBefore, "Attempt to call Sysfunc 'DriveChange(3)'");
    // Without arguments the attempt is reported on the developers' machines only.
    EXPECT_EQ(CallByName("Drive", {}), I(0));
    CPoly name = CallByName("DriveName", {});
    // The default keeps the result type: an empty STRING, not NIL.
    EXPECT_EQ(name.m_nTag, kPolyString);
    EXPECT_EQ(name.Length(), 0u);
}

TEST_F(RuntimeSysfuncs, RegistryPathErrorReportsAccessDenied) {
    // 5 is the Windows code for access denied. The path is reported and refused without a look at
    // the registry being needed for the answer.
    EXPECT_EQ(RegistryPathError("HKEY_LOCAL_MACHINE\\Software"), 5u);
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "Attempt to access registry path 'HKEY_LOCAL_MACHINE\\Software'"});
    // The whole message would be 634 characters: 33 before the path, 600 for it and the closing
    // quote. It is cut to 511, so the end of the path and the quote are lost.
    std::string strLong(600, 'k');
    RegistryPathError(strLong.c_str());
    EXPECT_EQ(Errors().back().size(), 511u);
}

}  // namespace

namespace {

// A class without members has an empty block: what lies behind it is never read.
TEST_F(RuntimeSysfuncs, EmptyInstancesReadOnlyTheirOwnMembers) {
    ASSERT_TRUE(ClassTableInit());
    RuntimeThread& thread = CurrentRuntimeThread();
    // Bare declares no member size, so its instances have no members to look at. The table takes
    // ownership, and the raw pointers returned by Add serve for the rest of the test.
    auto bare = std::make_unique<CScriptClass>();
    bare->m_nAtom = Symbols.Add("Bare");
    CScriptClass* pBare = ClassTable.Add(std::move(bare));
    auto one = std::make_unique<CScriptClass>();
    one->m_nAtom = Symbols.Add("One");
    // The parent is given twice, as atom and as pointer, and the two have to name the same class.
    // One has room for exactly one value.
    one->m_nParentAtom = pBare->m_nAtom;
    one->m_pParent = pBare;
    one->m_nMemberSize = kValueSize;
    CScriptClass* pOne = ClassTable.Add(std::move(one));
    ASSERT_TRUE(pBare && pOne);

    // Stands for memory that belongs to something else. Through Bare the same address is empty,
    // since the 1 lies outside its block; through One the 1 is its member and the instance is
    // filled.
    CPoly behind[2] = {CPoly::Int(1), CPoly::Int(2)};
    EXPECT_EQ(CallByName("Empty", {CPoly::Instance(&behind[0], pBare->m_nRecord)}), B(1));
    EXPECT_EQ(CallByName("Empty", {CPoly::Instance(&behind[0], pOne->m_nRecord)}), B(0));
    CPolyRoot bareInstance(thread, NewInstance(thread, *pBare));
    EXPECT_EQ(CallByName("Empty", {bareInstance.Value()}), B(1));
    CPolyRoot oneInstance(thread, NewInstance(thread, *pOne));
    EXPECT_EQ(CallByName("Empty", {oneInstance.Value()}), B(1));
    // INT 0 is empty as a value of its own, yet as a member it makes the instance filled. A new
    // instance's member is not a number 0, so an instance is not judged by applying Empty to its
    // members.
    oneInstance.Value().Members()[0] = CPoly::Int(0);
    EXPECT_EQ(CallByName("Empty", {oneInstance.Value()}), B(0));

    EXPECT_EQ(CallByName("InstanceClass", {oneInstance.Value()}), CPoly::Symbol(pOne->m_nAtom));
    EXPECT_EQ(CallByName("ParentClass", {oneInstance.Value()}), CPoly::Symbol(pBare->m_nAtom));
    // A class without a parent answers symbol 0, the same as the placeholder instance does.
    EXPECT_EQ(CallByName("ParentClass", {bareInstance.Value()}), CPoly::Symbol(0));
    ClassTableExit();
}

}  // namespace
