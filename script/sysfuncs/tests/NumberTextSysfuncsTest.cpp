// Allocated strings, padding, AsString and the number bases.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/runtime/AllocatedStrings.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using NumberTextSysfuncs = sysfunctest::CStringSysfuncTest;
using namespace std::string_view_literals;

// A collection of the calling thread, its heap in use.
void Collect() {
    RuntimeThread& thread = CurrentRuntimeThread();
    // The result is dropped on purpose; the allocation matters only for making the thread use its
    // heap before the collection.
    DynAllocString(thread, 8);
    DynCollectNow(thread);
}

TEST_F(NumberTextSysfuncs, Padding) {
    struct Case {
        const char* pszName;
        CPoly x;
        int32_t n;
        CPoly fill;
        std::string_view expect;
    };
    // A missing fill means blanks, and of a longer fill the first character alone is used. PadC
    // puts the odd character on the right: "ab" to 5 leaves 3, one before and two after. A length
    // below that of the text keeps its left part, for PadL as well, and a number is padded as its
    // text, so 12 becomes "0012".
    for (const auto& [pszName, x, n, fill, expect] : std::initializer_list<Case>{
             {"PadL", Str("ab"), 5, Str("*"), "***ab"},
             {"PadR", Str("ab"), 5, CPoly::Nil(), "ab   "},
             {"PadC", Str("ab"), 5, Str("-"), "-ab--"},
             {"PadC", Str("ab"), 6, Str("-*"), "--ab--"},
             {"PadL", Str("abcdef"), 3, CPoly::Nil(), "abc"},
             {"PadR", Str("abcdef"), 3, CPoly::Nil(), "abc"},
             {"PadC", Str("abcdef"), 0, CPoly::Nil(), ""},
             {"PadL", CPoly::Int(12), 4, Str("0"), "0012"},
             {"PadR", CPoly::Int(-7), 2, Str("0"), "-7"},
             {"PadL", Str("a\0b"sv), 4, Str(""), "\0a\0b"sv},  // an empty fill gives NULs
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::string(expect));
        EXPECT_EQ(Text(CallByName(pszName, {x, CPoly::Int(n), fill})), expect);
    }
    CPoly ab = Str("ab");
    // 2.4 rounds to 2, the length the text already has, so there is nothing to pad or cut and the
    // argument comes back.
    EXPECT_EQ(CallByName("PadL", {ab, CPoly::Real(2.4), CPoly::Nil()}), ab);  // itself
    EXPECT_TRUE(Errors().empty());
    size_t nBefore = Errors().size();
    // The fill must be a string or NIL. A number there is reported, and the result is empty
    // instead of the unpadded text.
    EXPECT_EQ(Text(CallByName("PadL", {ab, CPoly::Int(4), CPoly::Int(1)})), "");
    ExpectNewReport(nBefore, "Arg 3 for sysfunc 'PadL' has type INT");
}

TEST_F(NumberTextSysfuncs, AsString) {
    CPoly s = Str("x");
    // A string passes through as the same value; the other types are turned into their text.
    EXPECT_EQ(Call("AsString", s), s);
    EXPECT_EQ(Text(Call("AsString", CPoly::Int(-12))), "-12");
    EXPECT_EQ(Text(Call("AsString", CPoly::Bool(1))), "TRUE");
    EXPECT_EQ(Text(Call("AsString", CPoly::Nil())), "NIL");
}

TEST_F(NumberTextSysfuncs, DigitTexts) {
    struct Case {
        const char* pszName;
        CPoly n;
        std::string_view expect;
    };
    // The untrimmed texts have a fixed width that covers 32 bits. Base32 takes 7 digits of 5 bits,
    // the first holding just the top 2, so -1 starts with 3; Oct starts with 3 for the same
    // reason, with 11 digits. For Hex and Bin a REAL beyond 32 bits doubles the width: -4294967297
    // is one below -2^32, hence FFFFFFFEFFFFFFFF, while -1.0 still fits in 8 digits.
    for (const auto& [pszName, n, expect] : std::initializer_list<Case>{
             {"Base32", CPoly::Int(0), "0000000"},
             {"Base32", CPoly::Int(-1), "3VVVVVV"},
             {"Base32Trim", CPoly::Int(0), ""},
             {"Base32Trim", CPoly::Int(32), "10"},
             {"Hex", CPoly::Int(255), "000000FF"},
             {"Hex", CPoly::Int(-1), "FFFFFFFF"},
             {"Hex", CPoly::Real(4294967296.0), "0000000100000000"},
             {"Hex", CPoly::Real(-1.0), "FFFFFFFF"},
             {"Hex", CPoly::Real(4294967295.0), "FFFFFFFF"},
             {"Hex", CPoly::Real(-4294967297.0), "FFFFFFFEFFFFFFFF"},
             {"Bin", CPoly::Int(5), "00000000000000000000000000000101"},
             {"Bin", CPoly::Real(4294967296.0),
              "0000000000000000000000000000000100000000000000000000000000000000"},
             {"Oct", CPoly::Int(8), "00000000010"},
             {"Oct", CPoly::Real(-1.0), "37777777777"},
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::string(expect));
        EXPECT_EQ(Text(Call(pszName, n)), expect);
    }
    EXPECT_TRUE(Errors().empty());
    // Oct accepts a REAL as long as it fits 32 bits, so 2^32 is refused. Base32 and Base32Trim
    // refuse a REAL even when its value is small and whole.
    for (auto [pszName, n] : std::initializer_list<std::pair<const char*, CPoly>>{
             {"Oct", CPoly::Real(4294967296.0)}, {"Base32", CPoly::Real(1.0)},
             {"Base32Trim", CPoly::Real(32.0)}}) {
        size_t nBefore = Errors().size();
        EXPECT_EQ(Text(Call(pszName, n)), "");
        ExpectNewReport(nBefore, std::string("Arg error for sysfunc '") + pszName + "'");
    }
}

TEST_F(NumberTextSysfuncs, DigitValues) {
    // A one followed by 32 zeros: the one is the digit that no longer fits into 32 bits.
    const std::string k33Digits = "1" + std::string(32, '0');
    struct Case {
        const char* pszName;
        std::string_view text;
        int32_t expect;
    };
    // Reading ends at the first character that is no digit of the base, and what came before
    // counts: "1fZ" is 0x1F = 31, "778" is 7*8+7 = 63, and a leading blank gives 0. Letters count
    // in both cases, so "vV" is 31*32+31 = 1023. HexVal and OctVal stop before a digit that would
    // overflow, whereas BinVal goes on and loses the high bits.
    for (const auto& [pszName, text, expect] : std::initializer_list<Case>{
             {"HexVal", "1fZ", 31},
             {"HexVal", "FFFFFFFF", -1},
             {"HexVal", "123456789", 0x12345678},  // no room for the ninth digit
             {"HexVal", " 1", 0},
             {"HexVal", "", 0},
             {"OctVal", "778", 63},
             {"OctVal", "37777777777", -1},
             {"OctVal", "777777777777", 0x3FFFFFFF},  // no room for the eleventh digit
             {"BinVal", "1012", 5},
             {"BinVal", k33Digits, 0},  // only the last 32 digits
             {"Base32Val", "10", 32},
             {"Base32Val", "vV", 1023},
             {"Base32Val", "w", 0},
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::string(text));
        EXPECT_EQ(Call(pszName, Str(text)), CPoly::Int(expect));
    }
}

TEST_F(NumberTextSysfuncs, StrAllocGivesZeroedBlocksOutsideTheHeap) {
    CPoly s = Call("StrAlloc", CPoly::Int(100));
    ASSERT_EQ(s.m_nTag, kPolyString);
    EXPECT_EQ(s.Length(), 100u);
    EXPECT_EQ(StringHeader(s.Chars()), kStringAllocated);
    // Reads one character past the length, so the closing NUL is checked along with the 100 zeroed
    // ones.
    EXPECT_EQ(std::string(s.Chars(), 101), std::string(101, '\0'));
    EXPECT_EQ(Call("StrFree", s), CPoly::Nil());

    size_t nBefore = Errors().size();
    EXPECT_EQ(Text(Call("StrAlloc", CPoly::Int(-1))), "");
    ExpectNewReport(nBefore, "Arg error for sysfunc 'StrAlloc'");
    // A freed block is released by a collection, so one is run here to leave none pending.
    Collect();
}

TEST_F(NumberTextSysfuncs, StrFreeOnlyOfItsOwnBlocksAndOnce) {
    // The root keeps the value alive across the collections below. The NUL inside the text shows
    // that the copy goes by length, not by the first NUL.
    CPolyRoot dup(Call("StrAllocDup", Str("a\0b"sv)));
    EXPECT_EQ(Text(*dup), "a\0b"sv);
    EXPECT_EQ(Call("StrFree", *dup), CPoly::Nil());
    EXPECT_TRUE(Errors().empty());

    // A second free, a heap string and a block of the same header that StrAlloc did not make
    // (as a routine's constants are) are reported and left as they are.
    std::string constant("\0\0\0\xa0lit\0"sv);
    // The value points 4 bytes in, past the header and at "lit", as a string's header lies
    // directly before its characters.
    CPoly literal = CPoly::String(constant.data() + 4, 3);
    for (CPoly s : {*dup, Str("heap"), literal}) {
        size_t nBefore = Errors().size();
        // A refused free gives back its argument, a successful one NIL, so a script can tell them
        // apart.
        EXPECT_EQ(Call("StrFree", s), s);
        ExpectNewReport(nBefore, "StrFree(): Not allocated by StrAlloc()");
    }
    // Compares the header bytes too: a refused free must not mark or clear the block.
    EXPECT_EQ(constant, "\0\0\0\xa0lit\0"sv);
    // The freed block stays readable while the root names it.
    Collect();
    EXPECT_EQ(Text(*dup), "a\0b"sv);
    *dup = CPoly::Nil();
    // With the root cleared nothing names the block any longer, so this collection can release it
    // and the pending count drops to 0.
    Collect();
    EXPECT_EQ(AllocatedStringsPending(), 0u);
}

TEST_F(NumberTextSysfuncs, StrFreeOfAnOverwrittenEnd) {
    CPoly s = Call("StrAllocDup", Str("ab"));
    // Index 2 is the closing NUL of the two-character text. It still belongs to the block, so the
    // write damages the end mark and no foreign memory.
    const_cast<char*>(s.Chars())[2] = 'c';
    size_t nBefore = Errors().size();
    // The damage is reported, yet the block is freed all the same, as the NIL result shows.
    EXPECT_EQ(Call("StrFree", s), CPoly::Nil());
    ExpectNewReport(nBefore, "StrFree(): ending 0 destroyed");
    Collect();
}

}  // namespace
