// Substrings, single characters and in-place edits.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "script/runtime/CharStringTable.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using namespace std::string_view_literals;

// The in-place functions look at the header word in front of the characters, so their targets need
// one. Both helpers build it through WithHeader and differ only in the header: a heap string may
// be changed, a static one may not.
class SubstrSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    CPoly Writable(std::string_view text) { return WithHeader(text, kStringHeap); }
    CPoly Literal(std::string_view text) { return WithHeader(text, kStringStatic); }
};

// Where the characters of a result live: in the argument, in the static empty string, in the table
// of one-character strings, or in a new copy. Only comparing pointers can tell these apart, as the
// texts may be equal.
enum class EKind { Itself, StaticEmpty, OneChar, Copy };

struct Case {
    const char* pszName;
    std::vector<CPoly> extra;  // the arguments behind the string
    std::string_view expect;
    EKind eKind;
};

CPoly N(int32_t n) { return CPoly::Int(n); }

TEST_F(SubstrSysfuncs, CopyingFunctionsOnAbcdef) {
    // Negative positions count from the end: SubStr(-2) of six characters starts at 4 and gives
    // "ef", while -7 lies before the start and gives "". A negative count means all or the rest:
    // Left(-1) is the whole string, and Stuff(2, -1) drops everything from 2 and gives "abXY".
    // Stuff may insert at 6, just behind the last character, but gives "" at 7. At -2 it keeps
    // "abcd", replaces "e" and ends in "f".
    for (const Case& c : std::initializer_list<Case>{
             {"Left", {N(2)}, "ab", EKind::Copy},
             {"Left", {N(10)}, "abcdef", EKind::Itself},
             {"Left", {N(-1)}, "abcdef", EKind::Itself},
             {"Left", {N(0)}, "", EKind::StaticEmpty},
             {"Left", {CPoly::Real(2.5)}, "ab", EKind::Copy},  // ties to even
             {"Right", {N(2)}, "ef", EKind::Copy},
             {"Right", {N(6)}, "abcdef", EKind::Itself},
             {"Right", {N(-3)}, "abcdef", EKind::Itself},
             {"Right", {N(0)}, "", EKind::StaticEmpty},
             {"SubStr", {N(2)}, "cdef", EKind::Copy},
             {"SubStr", {N(-2)}, "ef", EKind::Copy},
             {"SubStr", {N(0)}, "abcdef", EKind::Itself},
             {"SubStr", {N(5)}, "f", EKind::Copy},
             {"SubStr", {N(6)}, "", EKind::StaticEmpty},
             {"SubStr", {N(-7)}, "", EKind::StaticEmpty},
             {"SubStr", {N(1), N(1)}, "b", EKind::OneChar},
             {"SubStr", {N(1), N(-1)}, "bcdef", EKind::Copy},
             {"SubStr", {N(0), N(6)}, "abcdef", EKind::Itself},
             {"SubStr", {N(0), N(3)}, "abc", EKind::Copy},
             {"SubStr", {N(-3), N(2)}, "de", EKind::Copy},
             {"SubStr", {N(2), N(0)}, "", EKind::StaticEmpty},
             {"SubStr", {N(-7), N(2)}, "", EKind::StaticEmpty},
             {"Stuff", {N(2), N(2), CPoly{}}, "abXYef", EKind::Copy},
             {"Stuff", {N(6), N(0), CPoly{}}, "abcdefgh", EKind::Copy},
             {"Stuff", {N(7), N(0), CPoly{}}, "", EKind::StaticEmpty},
             {"Stuff", {N(2), N(-1), CPoly{}}, "abXY", EKind::Copy},
             {"Stuff", {N(-2), N(1), CPoly{}}, "abcdXYf", EKind::Copy},
             {"Stuff", {N(-20), N(1), CPoly{}}, "", EKind::StaticEmpty},
             {"Stuff", {N(0), N(-1), CPoly{}}, "", EKind::StaticEmpty},
             {"Chop", {}, "abcde", EKind::Copy},
             {"Char", {}, "a", EKind::OneChar},
             {"Char", {N(-1)}, "f", EKind::OneChar},
             {"Char", {N(6)}, "", EKind::StaticEmpty},
             {"Char", {N(-7)}, "", EKind::StaticEmpty},
             {"Left(,1)", {}, "a", EKind::OneChar},
             {"Right(,1)", {}, "f", EKind::OneChar},
         }) {
        // The number of extra arguments is in the trace because it tells the forms of one name
        // apart, such as SubStr with and without a count.
        SCOPED_TRACE(std::string(c.pszName) + " of " + std::to_string(c.extra.size()));
        CPoly target = Str("abcdef");
        std::vector<CPoly> args{target};
        for (const CPoly& arg : c.extra) args.push_back(arg);
        // The insert of Stuff: XY, or gh at the end.
        if (std::string_view(c.pszName) == "Stuff")
            args[3] = Str(c.extra[0].IntValue() == 6   ? "gh"
                          : c.extra[0].IntValue() == 0 ? ""
                                                       : "XY");
        CPoly result = CallWith(c.pszName, args);
        EXPECT_EQ(Text(result), c.expect);
        // None of these functions may write to its argument, even when the result shares its
        // characters.
        EXPECT_EQ(Text(target), "abcdef");
        switch (c.eKind) {
            case EKind::Itself:
                EXPECT_EQ(result.Chars(), target.Chars());
                break;
            case EKind::StaticEmpty:
                EXPECT_EQ(result.Chars(), EmptyString());
                break;
            case EKind::OneChar:
                // The cast keeps a byte from 128 up from becoming a negative index where char is
                // signed.
                EXPECT_EQ(result.Chars(), CharString(uint8_t(c.expect[0])));
                break;
            case EKind::Copy:
                EXPECT_NE(result.Chars(), target.Chars());
                // A copy must carry a header without the read-only bit, so that in-place functions
                // may edit it later. The header is read for copies only, since the target made by
                // Str has none in front of its characters.
                EXPECT_EQ(StringHeader(result.Chars()) & kStringReadOnly, 0u);
                EXPECT_EQ(result.Chars()[result.Length()], '\0');
                break;
        }
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SubstrSysfuncs, ShortStrings) {
    CPoly one = Str("x"), empty = Str("");
    // Without its only character nothing is left, and the static empty string is returned, not an
    // empty copy.
    EXPECT_EQ(CallByName("Chop", {one}).Chars(), EmptyString());
    // An empty argument comes back itself, unlike a position outside a longer string, which gives
    // the static empty string.
    EXPECT_EQ(CallByName("Char", {empty}).Chars(), empty.Chars());
    // A string that already is the wanted character is returned as it is, not exchanged for the
    // entry of the table. CharRandom below does the same.
    EXPECT_EQ(CallByName("Right(,1)", {one}).Chars(), one.Chars());
    EXPECT_EQ(CallByName("CharRandom", {one}).Chars(), one.Chars());
    EXPECT_EQ(CallByName("Stuff", {empty, N(0), N(0), empty}).Chars(), EmptyString());
    // A random character is one of the string's, as its static one-character string.
    CPoly abc = Str("abc");
    // Each draw is checked for what must hold whichever character is picked, so the test needs no
    // seed and does not depend on chance. It says nothing about how evenly the characters come.
    for (int i = 0; i < 20; ++i) {
        CPoly pick = CallByName("CharRandom", {abc});
        // The length is asserted first because the next lines read the character at 0.
        ASSERT_EQ(pick.Length(), 1u);
        EXPECT_NE(std::string_view("abc").find(pick.Chars()[0]), std::string_view::npos);
        EXPECT_EQ(pick.Chars(), CharString(uint8_t(pick.Chars()[0])));
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SubstrSysfuncs, AscSLenAndTheIndexRule) {
    struct IntCase {
        const char* pszName;
        std::vector<CPoly> args;
        int32_t nExpect;
    };
    CPoly abc = Str("abc"), high = Str("\xe9");
    // In "abc" the indexes 0 to 2 and -1 to -3 are valid: -1 is "c" (99) and -3 is "a" (97), while
    // 3 and -4 are outside and give 0, as does an empty string. The byte E9 must come out as 233,
    // not as a negative number. SLen counts a NUL like any character; the sv suffix keeps the
    // literal's full length of 3.
    for (const IntCase& c : std::initializer_list<IntCase>{
             {"Asc", {abc, N(-1)}, 99},
             {"Asc", {abc, N(3)}, 0},
             {"Asc", {abc, N(-3)}, 97},
             {"Asc", {abc, N(-4)}, 0},
             {"Asc", {abc}, 97},
             {"Asc", {Str("")}, 0},
             {"Asc", {high}, 0xE9},
             {"SLen", {abc}, 3},
             {"SLen", {CPoly::Nil()}, 0},
             {"SLen", {Str("a\0b"sv)}, 3},
         }) {
        SCOPED_TRACE(c.pszName);
        CPoly result = CallWith(c.pszName, c.args);
        EXPECT_EQ(result.m_nTag, kPolyInt);
        EXPECT_EQ(result.IntValue(), c.nExpect);
    }
    // Char follows the same index rule as Asc, with "" where Asc gives 0.
    EXPECT_EQ(CallByName("Char", {abc, N(-4)}).Chars(), EmptyString());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SubstrSysfuncs, InPlaceEdits) {
    CPoly target = Writable("abcdef");
    // A copied CPoly points at the same characters, so an edit in place must show through it. A
    // function that worked on a new copy would leave this one unchanged.
    CPoly shared = target;
    // Three characters at position 4 would end at 7 in a string of 6. Text that does not fit is
    // not cut: nothing is written and "" comes back.
    EXPECT_EQ(CallByName("_StrPut", {target, N(4), Str("XYZ")}).Chars(), EmptyString());
    EXPECT_EQ(Text(target), "abcdef");
    // Position -2 is 4, and 4 + 2 = 6 just fits. The result is the target's own characters, not a
    // copy.
    CPoly put = CallByName("_StrPut", {target, N(-2), Str("XY")});
    EXPECT_EQ(put.Chars(), target.Chars());
    EXPECT_EQ(Text(shared), "abcdXY");
    EXPECT_EQ(Text(CallByName("_StrPut", {target, N(0), Str("123456")})), "123456");
    // Position 7 is beyond the end, so even an empty text is refused there.
    EXPECT_EQ(CallByName("_StrPut", {target, N(7), Str("")}).Chars(), EmptyString());

    // Only the low byte of the character code counts, so 0x100 + '-' fills with "-". Three of them
    // from position 1 turn "123456" into "1---56".
    EXPECT_EQ(Text(CallByName("_StrFill", {target, N(1), N(0x100 + '-'), N(3)})), "1---56");
    EXPECT_EQ(CallByName("_StrFill", {target, N(4), N('*'), N(3)}).Chars(), EmptyString());
    // A negative count is refused here; it does not mean the rest of the string as it does for
    // Stuff.
    EXPECT_EQ(CallByName("_StrFill", {target, N(0), N('*'), N(-1)}).Chars(), EmptyString());
    EXPECT_EQ(Text(target), "1---56");

    // A negative count takes characters off the end, 6 - 2 = 4, where Left would return the whole
    // string.
    CPoly left = CallByName("_Left", {target, N(-2)});
    EXPECT_EQ(left.Chars(), target.Chars());
    EXPECT_EQ(Text(left), "1---");
    // Only the result is shorter. The target's CPoly keeps its length of 6, while the characters
    // it shares now have a NUL at 4, so C-style readers see the cut and Length() does not.
    EXPECT_EQ(target.Length(), 6u);
    EXPECT_EQ(target.Chars()[4], '\0');
    EXPECT_EQ(CallByName("_Left", {target, N(-6)}).Chars(), EmptyString());
    // A count beyond the length leaves all 6 characters, counted from the target's own length and
    // not from the NUL written earlier.
    EXPECT_EQ(CallByName("_Left", {target, N(9)}).Length(), 6u);
    CPoly two = CallByName("_Left", {target, N(2)});
    EXPECT_EQ(Text(two), "1-");
    EXPECT_EQ(target.Chars()[2], '\0');
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SubstrSysfuncs, ReadOnlyTargets) {
    // A literal the text does not fit into gives "" without a report; one it fits into reports.
    CPoly literal = Literal("abc");
    // The fit is checked before the read-only bit: 2 + 2 and 0 + 4 both go past the 3 characters,
    // so nothing would be written and no report is due.
    EXPECT_EQ(CallByName("_StrPut", {literal, N(2), Str("XY")}).Chars(), EmptyString());
    EXPECT_EQ(CallByName("_StrFill", {literal, N(0), N('x'), N(4)}).Chars(), EmptyString());
    EXPECT_TRUE(Errors().empty());
    struct RoCase {
        const char* pszName;
        std::vector<CPoly> args;
    };
    // The edits of _StrPut and _StrFill fit exactly here, 1 + 2 = 3 and, from -1, 2 + 1 = 3, so
    // they get as far as the read-only check. _Left checks that first, so it reports even for 99,
    // which would cut nothing.
    for (const RoCase& c : std::initializer_list<RoCase>{
             {"_StrPut", {literal, N(1), Str("XY")}},
             {"_StrFill", {literal, N(-1), N('x'), N(1)}},
             {"_Left", {literal, N(1)}},
             {"_Left", {literal, N(99)}},  // before the count is looked at
         }) {
        SCOPED_TRACE(c.pszName);
        size_t nBefore = Errors().size();
        CPoly result = CallWith(c.pszName, c.args);
        ExpectNewReport(nBefore, std::string(c.pszName) + "() must not be used with RO strings");
        EXPECT_EQ(result.Chars(), EmptyString());
        // The report alone is not enough: the literal must also be unchanged, and the later cases
        // use the same one.
        EXPECT_EQ(Text(literal), "abc");
    }
}

TEST_F(SubstrSysfuncs, RecordsAndArgumentTags) {
    struct RecordCase {
        const char* pszName;
        uint32_t nMin, nMax, nResult;
    };
    // Each record has equal minimum and maximum counts. An optional argument is not a range in one
    // record but a second record under the same name, checked below.
    for (auto [pszName, nMin, nMax, nResult] : std::initializer_list<RecordCase>{
             {"Left", 2, 2, 0x40000010u},
             {"_Left", 2, 2, 0x40000010u},
             {"Right", 2, 2, 0x40000010u},
             {"SubStr", 2, 2, 0x40000010u},
             {"Stuff", 4, 4, 0x40000010u},
             {"_StrPut", 3, 3, 0x40000010u},
             {"_StrFill", 4, 4, 0x40000010u},
             {"Chop", 1, 1, 0x40000010u},
             {"Asc", 1, 1, 0x40000002u},
             {"Char", 1, 1, 0x40000010u},
             {"CharRandom", 1, 1, 0x40000010u},
             {"SLen", 1, 1, 0x40000002u},
             {"Left(,1)", 1, 1, 0x40000010u},
             {"Right(,1)", 1, 1, 0x40000010u},
         }) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = ExpectRecord(pszName, nMin, nMax, nResult);
        ASSERT_NE(pRecord, nullptr);
    }
    for (const char* pszName : {"SubStr", "Asc", "Char"}) {
        // The longer form hangs behind the first record: SubStr goes from 2 to 3 arguments, Asc
        // and Char from 1 to 2. The lookup is used without a null check because the loop above has
        // already asserted that these names exist.
        const SysfuncRecord* pVariant = SysfuncLookupName(pszName)->m_pNext;
        ASSERT_NE(pVariant, nullptr) << pszName;
        EXPECT_EQ(pVariant->m_nMaxArgs, std::string_view(pszName) == "SubStr" ? 3u : 2u);
        EXPECT_STREQ(pVariant->m_pszName, pszName);
    }
    EXPECT_EQ(SysfuncHelpText(*SysfuncLookupName("Stuff")),
              "STRING <- ( STRING, INT, INT, STRING )");

    // Each call has one argument of a wrong type. A text such as "1" is not turned into a number,
    // although Left takes a REAL count, and NIL is no count for SubStr. SLen accepts NIL as an
    // empty string but refuses an INT.
    ExpectArgErrors({
        {"Left", {Str("ab"), Str("1")}},
        {"SubStr", {Str("ab"), N(0), CPoly::Nil()}},
        {"SLen", {N(3)}},
        {"Stuff", {Str("ab"), N(0), N(0), N(1)}},
    });
}

}  // namespace
