// Trims, copies, Val and ErrorString.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "platform/process/LastError.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using TrimSysfuncs = sysfunctest::CStringSysfuncTest;
using namespace std::string_view_literals;

// Calls the trim and copy functions, Val and ErrorString through the fixture's helpers and checks
// three things: the returned value, the recorded argument errors and the function's record found
// by name. The first two tests run from tables, and the trim table also states how the result
// relates to the argument. The recorded errors count for the test as a whole, so in the
// ErrorString test the refused call comes after the check that the accepted ones reported nothing.
TEST_F(TrimSysfuncs, Trims) {
    struct Case {
        const char* pszName;
        std::string_view in;
        std::string_view expect;
        EResult eResult;
    };
    // Rows with an embedded NUL need the sv suffix, because a string_view made from a plain
    // literal ends at its first NUL. Trim and LTrim take off spaces only, so the tab in "ab\t"
    // stays; the Text variants also take tab, CR, LF, NUL and other control characters, but leave
    // 0xa0.
    for (auto [pszName, in, expect, eResult] : std::initializer_list<Case>{
             {"Trim", "ab  ", "ab", EResult::Copy},
             {"RTrim", "ab  ", "ab", EResult::Copy},
             {"Trim", "ab\t", "ab\t", EResult::Itself},
             {"TextTrim", "ab\t", "ab", EResult::Copy},
             {"TextTrim", "ab \0\r\n"sv, "ab", EResult::Copy},
             {"TextTrim", "ab\xa0", "ab\xa0", EResult::Itself},
             {"Trim", "  ab", "  ab", EResult::Itself},
             {"LTrim", "  a b ", "a b ", EResult::Copy},
             {"LTrim", "\tab", "\tab", EResult::Itself},
             {"LTextTrim", "\t\x01 ab", "ab", EResult::Copy},
             {"AllTrim", "   ", "", EResult::StaticEmpty},
             {"AllTrim", "x", "x", EResult::Itself},
             {"AllTrim", "  x y  ", "x y", EResult::Copy},
             {"AllTextTrim", "\r\n x \t", "x", EResult::Copy},
             {"AllTextTrim", "\x01\x02", "", EResult::StaticEmpty},
             {"Trim", "", "", EResult::Itself},
             {"PSZTrim", "ab\0c"sv, "ab", EResult::Itself},  // same characters, shorter
             {"PSZTrim", "\0ab"sv, "", EResult::StaticEmpty},
             {"PSZTrim", "abc", "abc", EResult::Itself},
             {"StrClone", "a\0b"sv, "a\0b"sv, EResult::Copy},
             {"StrClone", "", "", EResult::StaticEmpty},
             {"Reverse", "abc", "cba", EResult::Copy},
             {"Reverse", "a", "a", EResult::Itself},
             {"Reverse", "a\0\xe9"sv, "\xe9\0a"sv, EResult::Copy},
         }) {
        SCOPED_TRACE(std::string(pszName) + " '" + std::string(in) + "'");
        CPoly arg = Str(in);
        CPoly result = Call(pszName, arg);
        EXPECT_EQ(Text(result), expect);
        // Equal text cannot tell a new string from the argument handed back: Trim of "  ab" and
        // StrClone of "a\0b" both read like their input, yet the first must be the argument itself
        // and the second a copy. A string trimmed down to nothing gives the static empty one,
        // while Trim of an already empty argument returns that argument.
        ExpectResultKind(result, arg, eResult);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TrimSysfuncs, ValChoosesItsTypeFromTheFirstTenCharacters) {
    struct Case {
        std::string_view in;
        CPoly expect;
    };
    // In these rows a full stop among the first ten characters, or ten digits in a row, gives a
    // REAL. In "-123456789.5" the sign and nine digits fill the ten places, so the full stop comes
    // too late and the value is an INT cut at it. "1e5" has neither mark and is read as an integer
    // up to the 'e'.
    for (auto [in, expect] : std::initializer_list<Case>{
             {"42", CPoly::Int(42)},
             {"12.5", CPoly::Real(12.5)},
             {"1e5", CPoly::Int(1)},
             {"1234567890", CPoly::Real(1234567890.0)},
             {"-123456789.5", CPoly::Int(-123456789)},
             {"abc", CPoly::Int(0)},
             {"", CPoly::Int(0)},
             {"  -7x", CPoly::Int(-7)},
             {"\t+8", CPoly::Int(8)},
             {".5", CPoly::Real(0.5)},
             {"abc.", CPoly::Real(0.0)},
             {"12345678901234", CPoly::Real(12345678901234.0)},
             {" 99999999999", CPoly::Int(2147483647)},  // atoi's limit
             {"-9999999999", CPoly::Int(-2147483647 - 1)},
         }) {
        SCOPED_TRACE(in);
        EXPECT_EQ(Call("Val", Str(in)), expect);
    }
    const SysfuncRecord* pVal = SysfuncLookupName("Val");
    ASSERT_NE(pVal, nullptr);
    EXPECT_EQ(pVal->m_nResult, 0x40000002u);
}

// The messages keep their full stop and lose no letter; the script's code or the last error.
TEST_F(TrimSysfuncs, ErrorStringGivesTheMessageWithoutItsLineEnd) {
    std::string strNotFound = Text(Call("ErrorString", CPoly::Int(2)));
    EXPECT_EQ(strNotFound, platform::SystemErrorText(2));
    EXPECT_NE(strNotFound.find("not found"), std::string::npos);
    EXPECT_EQ(strNotFound.back(), '.');
    EXPECT_EQ(strNotFound.find_first_of("\r\n"), std::string::npos);

    // Without an argument the message comes from the last error. Code 5 differs from the 2 asked
    // for above, so a text left over from that call would not pass.
    platform::SetLastError(5);
    EXPECT_EQ(Text(CallByName("ErrorString", {})), platform::SystemErrorText(5));
    EXPECT_NE(platform::SystemErrorText(5).find("denied"), std::string::npos);
    // A REAL is accepted without a report and rounded, not cut: 31.6 asks for message 32, not 31.
    EXPECT_EQ(Text(Call("ErrorString", CPoly::Real(31.6))), platform::SystemErrorText(32));
    EXPECT_EQ(Text(Call("ErrorString", CPoly::Int(3))), platform::SystemErrorText(3));
    // Codes without a message, negative ones included, give an empty string and no report.
    EXPECT_EQ(Text(Call("ErrorString", CPoly::Int(123456))), "");
    EXPECT_EQ(Text(Call("ErrorString", CPoly::Int(-1))), "");
    EXPECT_TRUE(Errors().empty());

    // A STRING is not converted even when it holds a number: the call reports once and returns an
    // empty string.
    EXPECT_EQ(Text(Call("ErrorString", Str("2"))), "");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(Errors()[0].find("'ErrorString'"), std::string::npos);

    const SysfuncRecord* pRecord = SysfuncLookupName("ErrorString");
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->m_nResult, 0x10u);  // an ordinary handler
    EXPECT_EQ(pRecord->m_nMinArgs, 0);
    EXPECT_EQ(pRecord->m_nMaxArgs, 1);
    EXPECT_EQ(pRecord->m_aArgMasks[0], kPolyInt);
}

TEST_F(TrimSysfuncs, RecordsOfTheStringFunctions) {
    const char* const names[] = {"Trim",      "RTrim",       "LTrim",   "AllTrim",
                                 "TextTrim",  "LTextTrim",   "AllTextTrim", "PSZTrim",
                                 "StrClone",  "Reverse"};
    for (const char* pszName : names) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nResult, 0x40000010u);
        EXPECT_EQ(SysfuncHelpText(*pRecord), "STRING <- ( STRING )");
    }
    // RTrim is Trim under a second name with its own help.
    EXPECT_EQ(SysfuncLookupName("RTrim")->m_pHandler, SysfuncLookupName("Trim")->m_pHandler);
    EXPECT_STRNE(SysfuncLookupName("RTrim")->m_pszHelp, SysfuncLookupName("Trim")->m_pszHelp);

    // A wrong argument type still yields a STRING result, the empty one, besides the report.
    EXPECT_EQ(Text(Call("AllTrim", CPoly::Symbol(3))), "");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].starts_with(
        "Arg 1 for sysfunc 'AllTrim' has type SYMBOL instead of STRING"))
        << Errors()[0];
}

}  // namespace
