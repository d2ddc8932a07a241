// Byte strings of numbers, colours and vectors and their reading back, and the string builders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "script/runtime/CharStringTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using BinarySysfuncs = sysfunctest::CStringSysfuncTest;
using namespace std::string_view_literals;

// The bytes come out lowest first, and narrower types keep the low bits: 0x12345 as SI is 0x2345,
// hence 45 23. For DW, 4294967297 is 2^32 + 1 and wraps to 1. The expected values carry the sv
// suffix because a plain literal would end at its first NUL.
TEST_F(BinarySysfuncs, ValuesToBytes) {
    struct Case {
        const char* pszName;
        CPoly arg;
        std::string_view expect;
    };
    for (const auto& [pszName, arg, expect] : std::initializer_list<Case>{
             {"Int2Bin", CPoly::Int(1), "\x01\0\0\0"sv},
             {"Int2Bin", CPoly::Real(-1.0), "\xff\xff\xff\xff"sv},
             {"Int2Bin", CPoly::Real(2.5), "\x02\0\0\0"sv},  // ties to even
             {"W2Bin", CPoly::Int(-1), "\xff\xff"sv},
             {"SI2Bin", CPoly::Int(0x12345), "\x45\x23"sv},
             {"DW2Bin", CPoly::Real(4294967295.0), "\xff\xff\xff\xff"sv},
             {"DW2Bin", CPoly::Int(-2), "\xfe\xff\xff\xff"sv},
             {"DW2Bin", CPoly::Real(4294967297.0), "\x01\0\0\0"sv},
             {"Real2Bin", CPoly::Int(1), "\0\0\0\0\0\0\xf0\x3f"sv},
             {"F2Bin", CPoly::Int(1), "\0\0\x80\x3f"sv},
             {"F2Bin", CPoly::Real(1e300), "\0\0\x80\x7f"sv},  // beyond the float range
             {"Color2Bin", CPoly::Color(0x7F030201), "\x01\x02\x03\x7f"sv},
             {"Bool2Bin", CPoly::Bool(1), "\x01"sv},
             {"Bool2Bin", CPoly::Bool(0), "\0"sv},
         }) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(Text(Call(pszName, arg)), expect);
    }
    // Bool2Bin hands out the static one-character strings.
    EXPECT_EQ(Call("Bool2Bin", CPoly::Bool(1)).Chars(), CharString(1));
}

// DW has two result types, as INT is signed and 32 bits wide: 7FFFFFFF still fits and stays INT,
// while 80000000 becomes the REAL 2147483648.0. For Bool, a byte other than zero such as 02 gives
// 1. Inputs containing NUL need the sv suffix to keep their full length.
TEST_F(BinarySysfuncs, BytesToValues) {
    struct Case {
        const char* pszName;
        std::string_view bytes;
        CPoly expect;
    };
    for (const auto& [pszName, bytes, expect] : std::initializer_list<Case>{
             {"Bin2SI", "\xff\xff", CPoly::Int(-1)},
             {"Bin2W", "\xff\xff", CPoly::Int(65535)},
             {"Bin2DW", "\xff\xff\xff\xff", CPoly::Real(4294967295.0)},
             {"Bin2DW", "\0\0\0\x80"sv, CPoly::Real(2147483648.0)},
             {"Bin2DW", "\xff\xff\xff\x7f", CPoly::Int(2147483647)},
             {"Bin2I8", "\x80", CPoly::Int(-128)},
             {"Bin2Bool", "\x02", CPoly::Bool(1)},
             {"Bin2Bool", "\0"sv, CPoly::Bool(0)},
             {"Bin2Int", "\xfe\xff\xff\xff", CPoly::Int(-2)},
             {"Bin2F", "\0\0\x80\x3f"sv, CPoly::Real(1.0)},
             {"Bin2F", "\xcd\xcc\xcc\x3d", CPoly::Real(double(0.1f))},  // widened exactly
             {"Bin2Real", "\0\0\0\0\0\0\xf0\x3f"sv, CPoly::Real(1.0)},
             {"Bin2Color", "\x01\x02\x03\x7f", CPoly::Color(0x7F030201)},
             // Only the first bytes are read.
             {"Bin2W", "\x01\x02\x03", CPoly::Int(0x0201)},
         }) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(Call(pszName, Str(bytes)), expect);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(BinarySysfuncs, ReadsAtAnOffsetOnlyInsideTheString) {
    // The offset counts bytes from zero, not colours: offset 4 reads 05 06 07 08, and with the
    // lowest byte first that is 0x08070605.
    CPoly colours = Str("\x01\x02\x03\x04\x05\x06\x07\x08"sv);
    EXPECT_EQ(CallByName("Bin2Color", {colours, CPoly::Int(4)}), CPoly::Color(0x08070605));
    CPoly five = Str("\x00\x01\x02\x03\x04\x05"sv.substr(1));  // 01 02 03 04 05
    EXPECT_EQ(CallByName("Bin2Int", {five, CPoly::Int(1)}), CPoly::Int(0x05040302));
    CPoly six = Str("\x00\x01\x02\x03\x04\x05"sv);
    EXPECT_EQ(CallByName("Bin2Int", {six, CPoly::Int(2)}), CPoly::Int(0x05040302));  // bytes 2-5
    // 0.5 rounds to the even neighbour 0, so the read starts at the first byte and gives
    // 0x04030201.
    EXPECT_EQ(CallByName("Bin2Int", {five, CPoly::Real(0.5)}), CPoly::Int(0x04030201));
    EXPECT_TRUE(Errors().empty());

    // Reads reaching past the end, before the start or from 2^31 are refused: nothing beyond
    // the string is read, and the result is the default.
    for (CPoly offset : {CPoly::Int(2), CPoly::Int(-1), CPoly::Real(2147483648.0),
                         CPoly::Int(INT32_MAX)}) {
        // A four-byte read from five bytes fits at offsets 0 and 1 only. INT32_MAX is tried
        // because offset plus 4 overflows a signed 32-bit sum, and a bounds test computed that way
        // could let it through.
        size_t nBefore = Errors().size();
        EXPECT_EQ(CallByName("Bin2Int", {five, offset}), CPoly::Int(0));
        ExpectNewReport(nBefore, "Arg error for sysfunc 'Bin2Int'");
    }
    size_t nBefore = Errors().size();
    // Seven bytes are one short of the eight that a REAL needs.
    EXPECT_EQ(Call("Bin2Real", Str("1234567")), CPoly::Real(0.0));
    ExpectNewReport(nBefore, "Arg error for sysfunc 'Bin2Real'");
    nBefore = Errors().size();
    // The offset "1" is not converted to a number; the report names the argument's type.
    EXPECT_EQ(CallByName("Bin2W", {Str("ab"), Str("1")}), CPoly::Int(0));
    ExpectNewReport(nBefore, "Arg 2 for sysfunc 'Bin2W' has type STRING");
}

TEST_F(BinarySysfuncs, VectorsGoThroughTwelveBytes) {
    // The twelve bytes are three floats, lowest byte first: 00 00 80 3F is 1.0. The vector and the
    // byte string stay in a CPolyRoot while later calls allocate; the last result, after which no
    // call follows, does not.
    CPolyRoot vector(CallByName("Bin2Vector", {Str("\0\0\x80\x3f\0\0\0\x40\0\0\x40\x40"sv)}));
    ASSERT_EQ(vector->m_nTag, kPolyVector);
    const float* pXYZ = vector->VectorData();
    EXPECT_EQ(pXYZ[0], 1.0f);
    EXPECT_EQ(pXYZ[1], 2.0f);
    EXPECT_EQ(pXYZ[2], 3.0f);
    CPolyRoot bytes(Call("Vector2Bin", *vector));
    EXPECT_EQ(Text(*bytes), "\0\0\x80\x3f\0\0\0\x40\0\0\x40\x40"sv);
    CPoly copy = Call("Bin2Vector", *bytes);
    ASSERT_EQ(copy.m_nTag, kPolyVector);
    // The round trip must give a vector of its own with the same twelve bytes, not the block it
    // started from.
    EXPECT_NE(copy.VectorData(), vector->VectorData());
    EXPECT_EQ(std::memcmp(copy.VectorData(), vector->VectorData(), 12), 0);
}

TEST_F(BinarySysfuncs, CharactersAndSpacesAreStatic) {
    // Only the low eight bits count: 321 is 256 + 65 and so gives 'A' again, and 65.4 rounds to
    // 65. All three must return the same static string.
    for (CPoly n : {CPoly::Int(65), CPoly::Int(321), CPoly::Real(65.4)}) {
        CPoly s = Call("CHR", n);
        EXPECT_EQ(s.Chars(), CharString('A'));
        EXPECT_EQ(s.Length(), 1u);
    }
    // CHR(0) is a string of length one that holds a NUL, not the empty string, so the length has
    // to be checked apart from the text.
    CPoly nul = Call("CHR", CPoly::Int(0));
    EXPECT_EQ(nul.Length(), 1u);
    EXPECT_EQ(nul.Chars()[0], '\0');

    EXPECT_EQ(Text(Call("Space", CPoly::Int(0))), "");
    // Eleven spaces are the longest string in the static table; twelve are the first that go to
    // the heap, as the two header checks show. 10.6 rounds to 11 and must return the very same
    // pointer.
    CPoly eleven = Call("Space", CPoly::Int(11));
    EXPECT_EQ(Text(eleven), std::string(11, ' '));
    EXPECT_EQ(StringHeader(eleven.Chars()), kStringStatic);
    EXPECT_TRUE(IsReadOnlyString(eleven.Chars()));
    EXPECT_EQ(Call("Space", CPoly::Real(10.6)).Chars(), eleven.Chars());
    CPoly twelve = Call("Space", CPoly::Int(12));
    EXPECT_EQ(Text(twelve), std::string(12, ' '));
    EXPECT_EQ(StringHeader(twelve.Chars()), kStringHeap);
    EXPECT_FALSE(IsReadOnlyString(twelve.Chars()));
}

TEST_F(BinarySysfuncs, SpaceStringBlockKeepsItsLayout) {
    // 4 entries of 8 bytes, 4 of 12 and 4 of 16: header, spaces, NUL, filler.
    EXPECT_EQ(SpaceStringOf(0), reinterpret_cast<const char*>(SpaceStringTable.data()) + 4);
    // An entry is 4 header bytes, n spaces and a NUL, rounded up to a multiple of 4: n = 3 takes
    // 8, n = 4 needs 9 and takes 12, n = 8 needs 13 and takes 16. Entry 4 therefore starts 32
    // bytes after entry 0, and entry 8 at 32 + 48 = 80.
    EXPECT_EQ(SpaceStringOf(4) - SpaceStringOf(0), 32);
    EXPECT_EQ(SpaceStringOf(8) - SpaceStringOf(0), 80);
    for (uint32_t n = 0; n < kSpaceStrings; ++n) {
        EXPECT_EQ(std::strlen(SpaceStringOf(n)), n);
        EXPECT_EQ(StringHeader(SpaceStringOf(n)), kStringStatic);
    }
}

TEST_F(BinarySysfuncs, DynAllocGivesZeroedCharacters) {
    // Fill the heap with non-zero bytes that a new block could reuse after a collection.
    for (int i = 0; i < 64; ++i) Call("Space", CPoly::Int(200));
    DynCollectNow(CurrentRuntimeThread());
    CPoly s = Call("DynAlloc", CPoly::Int(100));
    ASSERT_EQ(s.Length(), 100u);
    // Reads 101 characters, one more than the length, so that the terminating NUL is checked too.
    EXPECT_EQ(std::string(s.Chars(), 101), std::string(101, '\0'));
    // No block is allocated for length zero; the shared empty string is returned.
    EXPECT_EQ(Call("DynAlloc", CPoly::Int(0)).Chars(), EmptyString());
}

TEST_F(BinarySysfuncs, Replicate) {
    CPoly abc = Str("abc");
    EXPECT_EQ(Text(CallByName("Replicate", {abc, CPoly::Int(3)})), "abcabcabc");
    EXPECT_EQ(CallByName("Replicate", {abc, CPoly::Int(1)}), abc);  // itself, not copied
    EXPECT_EQ(CallByName("Replicate", {abc, CPoly::Int(0)}).Chars(), EmptyString());
    // An empty source gives an empty result whatever the count, even a negative one.
    EXPECT_EQ(Text(CallByName("Replicate", {Str(""), CPoly::Int(-5)})), "");
    // 2.5 rounds to the even neighbour 2.
    EXPECT_EQ(Text(CallByName("Replicate", {Str("xy"), CPoly::Real(2.5)})), "xyxy");
    // 3 * 0x60000000 and 2 * 0xFFFFFFFF do not fit 32 bits: the empty string.
    EXPECT_EQ(CallByName("Replicate", {abc, CPoly::Int(0x60000000)}).Chars(), EmptyString());
    // Cut to 32 bits, the product above would be 0x20000000 and this one 0xFFFFFFFE. The first
    // looks like a usable size but is far too small for the copies, so the overflow must be
    // noticed before allocating. It is not reported as an error.
    EXPECT_EQ(CallByName("Replicate", {Str("ab"), CPoly::Int(-1)}).Chars(), EmptyString());
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
