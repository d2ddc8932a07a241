// Searching, counting and replacing in strings.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using namespace std::string_view_literals;
using SearchSysfuncs = sysfunctest::CStringSysfuncTest;

// Runs the string search, count and replace functions by name, as a script reaches them, over
// tables of arguments and expected results. The fixture's helpers turn a row into CPoly arguments,
// make the call and record errors, and the result is compared by tag and value or by text. Offsets
// outside the string are ordinary input, so the tables end with a check that no error was
// recorded. The last test turns to the registered records and to argument types that are refused.
CPoly SearchSysfuncsN(int32_t n) { return CPoly::Int(n); }

TEST_F(SearchSysfuncs, Positions) {
    struct Case {
        const char* pszName;
        // For AtIn and AtNotIn, sub is a set of characters to which a zero byte belongs as well:
        // an empty set finds the zero at 2 in "ab\0c".
        std::string_view sub, target;
        // Empty leaves the argument out of the call altogether; it is not passed as NIL.
        std::vector<CPoly> offset;
        int32_t nExpect;
    };
    // Positions count from 0, and -1 means not found. A negative offset counts from the end: in
    // "abcdcd", -2 gives 4. A REAL is rounded, since 2.6 cut to 2 would find the "cd" at 2, not
    // the one at 4. For RAt the offset is the last index a match may cover: 4 rules out the "cd"
    // at 4 and 5, 5 admits it. Occurs counts overlapping matches, hence 3 for "aa" in "aaaa".
    for (const Case& c : std::initializer_list<Case>{
             {"At", "cd", "abcdcd", {}, 2},
             {"At", "cd", "abcdcd", {SearchSysfuncsN(3)}, 4},
             {"At", "cd", "abcdcd", {SearchSysfuncsN(-2)}, 4},
             {"At", "cd", "abcdcd", {SearchSysfuncsN(6)}, -1},
             {"At", "cd", "abcdcd", {SearchSysfuncsN(-100)}, -1},
             {"At", "cd", "abcdcd", {CPoly::Real(2.6)}, 4},
             {"At", "aab", "xaab", {}, 1},
             {"At", "aab", "xaaab", {}, 2},
             {"At", "d", "abcdcd", {SearchSysfuncsN(4)}, 5},
             {"At", "", "abc", {}, -1},
             {"At", "a", "", {}, -1},
             {"At", "b\0c"sv, "ab\0c"sv, {}, 1},
             {"AtEnd", "cd", "abcdcd", {}, 4},
             {"AtEnd", "cd", "abcdcd", {SearchSysfuncsN(-7)}, -1},
             {"AtEnd", "", "abc", {}, -1},
             {"RAt", "cd", "abcdcd", {}, 4},
             {"RAt", "cd", "abcdcd", {SearchSysfuncsN(4)}, 2},
             {"RAt", "cd", "abcdcd", {SearchSysfuncsN(5)}, 4},
             {"RAt", "cd", "abcdcd", {SearchSysfuncsN(-3)}, 2},
             {"RAt", "cd", "abcdcd", {SearchSysfuncsN(-7)}, -1},
             {"RAt", "cd", "abcdcd", {SearchSysfuncsN(99)}, 4},
             {"RAt", "abab", "abababx", {}, 2},
             {"RAt", "aba", "abababa", {SearchSysfuncsN(5)}, 2},
             {"RAt", "c", "abcdcd", {}, 4},
             {"RAt", "", "abc", {}, -1},
             {"AtIn", "xc", "abcdcd", {}, 2},
             {"AtIn", "xc", "abcdcd", {SearchSysfuncsN(3)}, 4},
             {"AtIn", "xc", "abcdcd", {SearchSysfuncsN(-100)}, -1},
             {"AtIn", "", "ab\0c"sv, {}, 2},
             {"AtIn", "", "abc", {}, -1},
             {"AtNotIn", "ab", "abcdcd", {}, 2},
             {"AtNotIn", "", "\0\0x"sv, {}, 2},
             {"AtNotIn", "abcd", "abcdcd", {}, -1},
             {"AtNotIn", "a", "abcdcd", {SearchSysfuncsN(-100)}, -1},
             {"Occurs", "aa", "aaaa", {}, 3},
             {"Occurs", "a", "", {}, 0},
             {"Occurs", "a", "abca", {SearchSysfuncsN(1)}, 1},
             {"Occurs", "cd", "abcdcd", {SearchSysfuncsN(-2)}, 1},
             {"Occurs", "cd", "abcdcd", {SearchSysfuncsN(-100)}, 0},
             {"Occurs", "", "abc", {}, 0},
         }) {
        SCOPED_TRACE(std::string(c.pszName) + " '" + std::string(c.sub) + "' in '" +
                     std::string(c.target) + "'");
        std::vector<CPoly> args{Str(c.sub), Str(c.target)};
        for (const CPoly& offset : c.offset) args.push_back(offset);
        CPoly result = CallWith(c.pszName, args);
        EXPECT_EQ(result.m_nTag, kPolyInt);
        EXPECT_EQ(result.IntValue(), c.nExpect);
    }
    // InStr answers with a flag, not a position, and an empty text counts as not contained.
    EXPECT_EQ(CallByName("InStr", {Str("cd"), Str("abcdcd")}).m_nWord1, 1u);
    EXPECT_EQ(CallByName("InStr", {Str(""), Str("abc")}).m_nWord1, 0u);
    EXPECT_EQ(CallByName("InStr", {Str("abcd"), Str("abc")}).m_nWord1, 0u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SearchSysfuncs, StrTran) {
    struct Case {
        std::string_view sub, target;
        CPoly replace, offset, count;
        std::string_view expect;
        bool bItself;
    };
    const CPoly nil = CPoly::Nil();
    // Matches do not overlap here: "aa" in "aaaa" is replaced twice. A negative offset counts from
    // one past the end, unlike in At: for the 6 characters of "axbxcx", -1 gives 6 and leaves
    // nothing to search, while -2 gives 5 and reaches the last x. 1.5 rounds to 2 and so skips the
    // x at 1. NIL as replacement deletes the matches.
    for (const Case& c : std::initializer_list<Case>{
             {"aa", "aaaa", Str("b"), nil, nil, "bb", false},
             {"x", "axbxcx", Str("yz"), nil, SearchSysfuncsN(2), "ayzbyzcx", false},
             {"x", "axbxcx", Str("yz"), SearchSysfuncsN(-1), nil, "axbxcx", true},
             {"x", "axbxcx", Str("yz"), SearchSysfuncsN(-2), nil, "axbxcyz", false},
             {"x", "axbx", nil, nil, nil, "ab", false},
             {"x", "axbx", Str("yz"), SearchSysfuncsN(2), SearchSysfuncsN(-1), "axbyz", false},
             {"x", "axbx", Str("y"), CPoly::Real(1.5), nil, "axby", false},
             {"x", "axbx", Str("y"), nil, SearchSysfuncsN(0), "axbx", true},
             {"x", "abc", Str("y"), nil, nil, "abc", true},
             {"", "abc", Str("y"), nil, nil, "abc", true},
             {"x", "", Str("y"), nil, nil, "", true},
             {"abcd", "abc", Str("y"), nil, nil, "abc", true},
             {"x", "xx", Str("y"), SearchSysfuncsN(-9), nil, "xx", true},
             {"xx", "xx", Str(""), nil, nil, "", false},
         }) {
        SCOPED_TRACE("'" + std::string(c.sub) + "' in '" + std::string(c.target) + "'");
        CPoly target = Str(c.target);
        CPoly result = CallByName("StrTran", {Str(c.sub), target, c.replace, c.offset, c.count});
        EXPECT_EQ(Text(result), c.expect);
        // Compares pointers, not texts: when nothing is replaced, the result must share the
        // target's characters.
        EXPECT_EQ(result.Chars() == target.Chars(), c.bItself);
        if (!c.bItself && !c.expect.empty()) {
            EXPECT_EQ(result.Chars()[result.Length()], '\0');
        }
    }
    // Two arguments only: NIL for the rest.
    EXPECT_EQ(Text(CallByName("StrTran", {Str("b"), Str("abc")})), "ac");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SearchSysfuncs, StrTranRefusesAResultAboveItsLimit) {
    // 0x10000 occurrences of one character each grown by 0x800 bytes: 0x8010000 > 0x7FFFFFF.
    std::string strTarget(0x10000, 'x');
    std::string strReplace(0x801, 'y');
    CPoly target = Str(strTarget);
    CPoly result =
        CallByName("StrTran", {Str("x"), target, Str(strReplace), CPoly::Nil(), CPoly::Nil()});
    ExpectNewReport(0, "String overflow in StrTran()");
    // On overflow the call still returns a usable value, the unchanged target itself.
    EXPECT_EQ(result.Chars(), target.Chars());
    EXPECT_EQ(Text(target), strTarget);
    // Limited by the count it fits.
    CPoly fits = CallByName("StrTran", {Str("x"), target, Str(strReplace), CPoly::Nil(), SearchSysfuncsN(2)});
    EXPECT_EQ(fits.Length(), 0x10000u + 2 * 0x800u);
    EXPECT_EQ(Errors().size(), 1u);
}

TEST_F(SearchSysfuncs, RecordsAndArgumentTags) {
    struct RecordCase {
        const char* pszName;
        uint32_t nMin, nMax, nResult;
    };
    for (auto [pszName, nMin, nMax, nResult] : std::initializer_list<RecordCase>{
             {"At", 2, 2, 0x60000002u},
             {"AtEnd", 2, 2, 0x60000002u},
             {"AtIn", 2, 2, 0x60000002u},
             {"AtNotIn", 2, 2, 0x60000002u},
             {"RAt", 2, 2, 0x60000002u},
             {"InStr", 2, 2, 0x40000001u},
             {"Occurs", 2, 2, 0x40000002u},
             {"StrTran", 2, 5, 0x40000010u},
         }) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = ExpectRecord(pszName, nMin, nMax, nResult);
        ASSERT_NE(pRecord, nullptr);
        // The offset of these functions lives in a second record of the same name, chained behind
        // the first, whereas StrTran covers its optional arguments with one record of 2 to 5.
        if (nMax == 2 && std::string_view(pszName) != "InStr") {
            ASSERT_NE(pRecord->m_pNext, nullptr);
            EXPECT_EQ(pRecord->m_pNext->m_nMaxArgs, 3u);
            EXPECT_STREQ(pRecord->m_pNext->m_pszName, pszName);
        }
    }
    EXPECT_EQ(SysfuncHelpText(*SysfuncLookupName("StrTran")),
              "STRING <- ( STRING, STRING,[STRING, INT, INT])");

    // Occurs refuses a REAL offset although At takes one, and StrTran accepts a STRING or NIL as
    // replacement but no INT.
    ExpectArgErrors({
        {"Occurs", {Str("a"), Str("ab"), CPoly::Real(1.0)}},
        {"At", {SearchSysfuncsN(1), Str("ab")}},
        {"StrTran", {Str("a"), Str("ab"), SearchSysfuncsN(1), CPoly::Nil(), CPoly::Nil()}},
    });
}

}  // namespace
