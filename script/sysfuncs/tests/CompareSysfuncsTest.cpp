// Comparison ignoring case, wildcard and token matching, edit cost, character sets and the
// phonetic code.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/runtime/SimCompare.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using namespace std::string_view_literals;
using CompareSysfuncs = sysfunctest::CStringSysfuncTest;

// The result is exactly -1, 0 or 1, not just a sign. Lengths and not terminators end the texts, so
// "a\0b" equals "A\0B" and orders after "a".
TEST_F(CompareSysfuncs, OrderIgnoringCase) {
    struct Case {
        std::string_view s1, s2;
        int32_t nExpect;
    };
    // Letters fold to lower case: "_" (95) orders before "A" because that compares as "a" (97).
    // Bytes compare unsigned, so 0xE4 comes after "z", and 0xE4 and 0xC4 stay different because
    // accented letters do not fold.
    for (const Case& c : std::initializer_list<Case>{
             {"ABC", "abd", -1},
             {"abc", "ABC", 0},
             {"ab", "abc", -1},
             {"abc", "ab", 1},
             {"_", "A", -1},
             {"_", "a", -1},
             // Only A-Z fold: "[" (91) orders before "Z", which compares as "z".
             {"[", "Z", -1},
             {"\xE4", "\xC4", 1},
             {"\xE4", "z", 1},
             {"a\0b"sv, "A\0B"sv, 0},
             {"a\0b"sv, "a", 1},
             {"", "", 0},
             {"", "a", -1},
         }) {
        SCOPED_TRACE("'" + std::string(c.s1) + "' / '" + std::string(c.s2) + "'");
        // Both names must give the same answer for each pair.
        for (const char* pszName : {"stricmp", "StrCmpNoCase"}) {
            CPoly result = CallByName(pszName, {Str(c.s1), Str(c.s2)});
            EXPECT_EQ(result.m_nTag, kPolyInt) << pszName;
            EXPECT_EQ(result.IntValue(), c.nExpect) << pszName;
        }
        // The operands are swapped here, so the expected sign flips. This checks the native
        // function and the symmetry of the order at once.
        EXPECT_EQ(
            StrOrderNoCase(c.s2.data(), uint32_t(c.s2.size()), c.s1.data(), uint32_t(c.s1.size())),
            -c.nExpect);
    }
    // A zeroed STRING has no characters to read.
    EXPECT_EQ(StrOrderNoCase(nullptr, 0, "a", 1), -1);
    EXPECT_TRUE(Errors().empty());
}

// For Like the first argument is the pattern, and for Match it holds the words to find in the
// second. An empty first argument matches nothing in either, while StrSimilar accepts two empty
// texts.
TEST_F(CompareSysfuncs, BooleanMatches) {
    struct Case {
        const char* pszName;
        std::string_view s1, s2;
        bool bExpect;
    };
    // A star accepts the rest without comparing what follows it in the pattern, so "ab*cd" takes
    // "abXY", but it needs at least one character when it stands alone. Against a star in the text
    // the comparison goes on, and "a*c" fails on "a*d". In Match the words must be whole and in
    // order, and digits separate words as spaces do. StrSimilar compares the sets of characters
    // used, case included.
    for (const Case& c : std::initializer_list<Case>{
             {"Like", "a?c", "abc", true},
             {"Like", "a?c", "abd", false},
             {"Like", "ab*", "abXYZ", true},
             {"Like", "ab*", "ab", true},
             {"Like", "ab*cd", "abXY", true},
             {"Like", "a*c", "abd", true},
             {"Like", "a*c", "a*d", false},
             {"Like", "*", "x", true},
             {"Like", "*", "xyz", true},
             {"Like", "*", "", false},
             {"Like", "abc", "abcd", false},
             {"Like", "", "", false},
             {"Match", "foo bar", "foo, bar", true},
             {"Match", "foo bar", "the foo bar baz", true},
             {"Match", "foo bar", "food bar", false},
             {"Match", "foo bar", "bar foo", false},
             {"Match", "foo bar", "foobar", false},
             {"Match", "foo", "1foo", true},
             {"Match", "foo", "foo1", true},
             {"Match", "foo", "xfoo", false},
             {"Match", "", "", false},
             {"Match", "", "anything", false},
             {"Match", "foo", "", false},
             {"StrSimilar", "abc", "cabba", true},
             {"StrSimilar", "abc", "abcd", false},
             {"StrSimilar", "Abc", "abc", false},
             {"StrSimilar", "", "", true},
             {"StrSimilar", "", "a", false},
         }) {
        SCOPED_TRACE(std::string(c.pszName) + " '" + std::string(c.s1) + "' / '" +
                     std::string(c.s2) + "'");
        CPoly result = CallByName(c.pszName, {Str(c.s1), Str(c.s2)});
        EXPECT_EQ(result.m_nTag, kPolyBool);
        EXPECT_EQ(result.m_nWord1 != 0, c.bExpect);
    }
    EXPECT_TRUE(Errors().empty());
}

// The costs depend on direction, so swapping the arguments of StrDiff changes the result: dropping
// a character of the first text costs 6, adding one costs 1 and replacing one costs 3.
TEST_F(CompareSysfuncs, EditCostAndPhoneticCode) {
    struct DiffCase {
        std::string_view s1, s2;
        int32_t nExpect;
    };
    // 31 is the longest length compared here: dropping all of s31 costs 31 * 6 = 186. With 32
    // characters on either side the answer is the largest 32-bit integer instead of a cost.
    const std::string s31(31, 'x'), s32(32, 'x');
    for (const DiffCase& c : std::initializer_list<DiffCase>{
             {"abc", "abc", 0},
             {"abc", "abd", 3},
             {"abc", "ab", 6},
             {"ab", "abc", 1},
             {"", "abcd", 4},
             {s31, s31, 0},
             {s31, "", 186},
             {s32, "x", 2147483647},
             {"x", s32, 2147483647},
         }) {
        SCOPED_TRACE("'" + std::string(c.s1) + "' / '" + std::string(c.s2) + "'");
        CPoly result = CallByName("StrDiff", {Str(c.s1), Str(c.s2)});
        EXPECT_EQ(result.m_nTag, kPolyInt);
        EXPECT_EQ(result.IntValue(), c.nExpect);
    }

    struct SoundexCase {
        std::string_view text, code;
    };
    // In "rubric" the b, r and c give 1, 6 and 2. In "llama" the second l is coded although it
    // repeats the first letter, so the code is L450. Leading characters that are not letters are
    // skipped, and a text without letters gives "0000".
    for (const SoundexCase& c : std::initializer_list<SoundexCase>{
             {"rubric", "R162"},
             {"llama", "L450"},
             {"123", "0000"},
             {"9tom", "T500"},
             {"", "0000"},
         }) {
        SCOPED_TRACE(std::string(c.text));
        CPoly arg = Str(c.text);
        // The same argument is used twice so that the two results can be compared by address as
        // well as by text.
        CPoly first = Call("Soundex", arg), second = Call("Soundex", arg);
        EXPECT_EQ(Text(first), c.code);
        // A new string each time, terminated like every other.
        ExpectResultKind(first, arg, EResult::Copy);
        EXPECT_NE(first.Chars(), second.Chars());
    }
    EXPECT_TRUE(Errors().empty());
}

// The minimum equals the maximum in each row, so none of these functions has an optional argument.
// The mask loop then shows that each position takes a STRING and nothing else.
TEST_F(CompareSysfuncs, RecordsAndArgumentTags) {
    struct RecordCase {
        const char* pszName;
        uint32_t nMin, nMax, nResult;
    };
    for (auto [pszName, nMin, nMax, nResult] : std::initializer_list<RecordCase>{
             {"stricmp", 2, 2, 0x40000002u},
             {"StrCmpNoCase", 2, 2, 0x40000002u},
             {"Like", 2, 2, 0x40000001u},
             {"Match", 2, 2, 0x40000001u},
             {"StrDiff", 2, 2, 0x40000002u},
             {"StrSimilar", 2, 2, 0x40000001u},
             {"Soundex", 1, 1, 0x40000010u},
         }) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = ExpectRecord(pszName, nMin, nMax, nResult);
        ASSERT_NE(pRecord, nullptr);
        for (uint32_t i = 0; i < nMax; ++i) EXPECT_EQ(pRecord->m_aArgMasks[i], kPolyString);
    }
    // The help text calls StrCmpNoCase obsolete, yet it stays registered and OrderIgnoringCase
    // holds it to the same results as stricmp.
    EXPECT_STREQ(SysfuncLookupName("StrCmpNoCase")->m_pszHelp, "*!* obsolete *!*");
    EXPECT_STREQ(SysfuncLookupName("Soundex")->m_pszHelp,
                 "(s) string starting with uppercased first character of <s>\nand ending with "
                 "three digits\nsee Like(), InStr(), Match(), StrDiff(), StrSimilar()");

    // Each row has at least one argument that is not a STRING. The wrong one is first in some rows
    // and second in others, so both positions are tried.
    ExpectArgErrors({
        {"stricmp", {Str("a"), CPoly::Int(1)}},
        {"Like", {CPoly::Nil(), Str("a")}},
        {"Match", {Str("a"), CPoly::Real(1.0)}},
        {"StrDiff", {CPoly::Int(1), CPoly::Int(2)}},
        {"StrSimilar", {Str("a"), CPoly::Nil()}},
        {"Soundex", {CPoly::Int(5)}},
    });
}

}  // namespace
