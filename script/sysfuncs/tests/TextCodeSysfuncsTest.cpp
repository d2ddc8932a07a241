// HTMLEncode and its family: the notations, when the argument comes back itself, and the records.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using TextCodeSysfuncs = sysfunctest::CStringSysfuncTest;
using namespace std::string_view_literals;

// Each row looks a function up by name and checks that it takes exactly one STRING. Where a second
// name is given, that name must find a record of its own which runs the same handler with the same
// result mask. Its help text only points on: AsHTML reads "*!* now HTMLEncode()".
TEST_F(TextCodeSysfuncs, RecordsArePrimitivesOverOneString) {
    struct Case {
        const char* pszName;
        uint32_t nResult;
        const char* pszSharesWith;  // the second name of the same handler
    };
    for (auto [pszName, nResult, pszSharesWith] : std::initializer_list<Case>{
             {"HTMLEncode", 0x40000010, "AsHTML"},
             {"HTMLSensitive", 0x40000001, nullptr},
             {"HTMLEncodeEx", 0x40000010, nullptr},
             {"StrEncode", 0x40000010, nullptr},
             {"URLEncode", 0x40000010, nullptr},
             {"URLEncodeEx", 0x40000010, "OutLookEncode"},
             {"UTF8Encode", 0x40000010, nullptr},
             {"URLDecode", 0x40000010, nullptr},
             {"SQLEncode", 0x40000010, nullptr},
             {"OEMDecode", 0x40000010, nullptr},
         }) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nMinArgs, 1);
        EXPECT_EQ(pRecord->m_nMaxArgs, 1);
        EXPECT_EQ(pRecord->m_aArgMasks[0], kPolyString);
        EXPECT_EQ(pRecord->m_nResult, nResult);
        EXPECT_EQ(pRecord->m_pNext, nullptr);
        EXPECT_EQ(pRecord->m_pszHelp[0], '(');
        // Most rows have no second name and end here, before nullptr could reach the lookup.
        if (!pszSharesWith) continue;
        const SysfuncRecord* pSecond = SysfuncLookupName(pszSharesWith);
        ASSERT_NE(pSecond, nullptr);
        EXPECT_NE(pSecond, pRecord);
        EXPECT_EQ(pSecond->m_pHandler, pRecord->m_pHandler);
        EXPECT_EQ(pSecond->m_nResult, nResult);
        EXPECT_EQ(std::string(pSecond->m_pszHelp), "*!* now " + std::string(pszName) + "()");
    }
}

// The rows fix how neighbouring notations differ. HTMLEncode leaves & alone while HTMLEncodeEx
// writes &#38;. URLEncode keeps _ - and * while URLEncodeEx escapes them; both keep . and @.
// UTF8Encode takes a byte as a code point, so 0xE9 becomes the two bytes C3 A9 and then %C3%A9.
TEST_F(TextCodeSysfuncs, Notations) {
    struct Case {
        const char* pszName;
        // The sv literals carry zero bytes inside the text. A literal without the suffix is
        // measured up to its first zero, so rows that test embedded zeros need the suffix.
        std::string_view in;
        std::string_view expect;
    };
    // HTMLEncode writes bytes from 0xA0 up as decimal numbers: 0xE9 is 233 and gives &#233;, while
    // 0x01 passes unchanged. HTMLEncodeEx turns a tab or a zero byte into a space. URLDecode takes
    // hex digits of either case and leaves an incomplete or invalid escape as it stands, so
    // "a%41+b%4" gives "aA b%4".
    for (auto [pszName, in, expect] : std::initializer_list<Case>{
             {"HTMLEncode", "a<b & \"c\"", "a&lt;b & &#34;c&#34;"},
             {"HTMLEncode", "x>\xa0\xe9\xff\x01", "x&gt;&#160;&#233;&#255;\x01"},
             {"AsHTML", "<", "&lt;"},
             {"HTMLEncodeEx", "a<b & \"c\"", "a&lt;b &#38; &#34;c&#34;"},
             {"HTMLEncodeEx", "a\tb\0c"sv, "a b c"},
             {"URLEncode", "a b_c-d.e*f~", "a+b_c-d.e*f%7E"},
             {"URLEncodeEx", "a b_c-d.e*f~", "a+b%5Fc%2Dd.e%2Af%7E"},
             {"OutLookEncode", "_", "%5F"},
             {"URLEncode", "x@y", "x@y"},
             {"URLEncodeEx", "x@y", "x@y"},
             {"URLEncode", "\xe9/\n", "%E9%2F%0A"},
             {"UTF8Encode", "\xe9", "%C3%A9"},
             {"UTF8Encode", "\x80", "%C2%80"},
             {"UTF8Encode", "\xa0{\x7f a", "%C2%A0%7B%7F+a"},
             {"UTF8Encode", "\xff\xc0\xbf", "%C3%BF%C3%80%C2%BF"},
             {"URLDecode", "a%41+b%4", "aA b%4"},
             {"URLDecode", "%zz", "%zz"},
             {"URLDecode", "%c3%A9", "\xc3\xa9"},
             {"StrEncode", "\t\"\x01", "\\t\\\"\\x01"},
             {"StrEncode", "\xa0", "\\xA0"},
             {"StrEncode", "\n\r\0\\\x1f\x7f\xe9"sv, "\\n\\r\\0\\\\\\x1F\x7f\xe9"},
             {"SQLEncode", "O'Brien", "O''Brien"},
             {"SQLEncode", "'\0'"sv, "'' ''"},
             {"OEMDecode", "\x84\x81", "\xe4\xfc"},
             {"OEMDecode", "a\0\xdb\x9c"sv, "a\0?\xa3"sv},
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::string(in));
        CPoly result = Call(pszName, Str(in));
        EXPECT_EQ(Text(result), expect);
    }
    // Malformed input such as "%zz" is no error: it passes through without a report.
    EXPECT_TRUE(Errors().empty());
}

// Nothing to change: the argument itself, not a copy. URLDecode and OEMDecode always copy.
TEST_F(TextCodeSysfuncs, UnchangedTextsComeBackThemselves) {
    struct Case {
        const char* pszName;
        std::string_view in;
        // True when the result must point at the argument's own characters, false when it must
        // have others.
        bool bItself;
    };
    // A tab makes the difference between the first rows: HTMLEncode keeps it and can return its
    // argument, HTMLEncodeEx must write a space and so needs new text. URLDecode copies even where
    // there is nothing to decode, except for the empty text.
    for (auto [pszName, in, bItself] : std::initializer_list<Case>{
             {"HTMLEncode", "plain & simple's (ASCII) text\t!", true},
             {"HTMLEncodeEx", "plain text!", true},
             {"HTMLEncodeEx", "tab\tonly", false},
             {"StrEncode", "it's \x7f\xe9", true},
             {"URLEncode", "Az09@_.-*", true},
             {"URLEncodeEx", "Az09@.", true},
             {"UTF8Encode", "Az09@_.-*", true},
             {"SQLEncode", "no apostrophe\0here"sv, true},
             {"URLDecode", "nothing to decode", false},
             {"OEMDecode", "ascii", false},
             {"HTMLEncode", "", true},
             {"SQLEncode", "", true},
             {"URLDecode", "", true},
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::string(in));
        // The argument stays in a variable because its address is compared after the call.
        CPoly arg = Str(in);
        CPoly result = Call(pszName, arg);
        ASSERT_EQ(result.m_nTag, kPolyString);
        // This compares addresses, not contents, so an equal copy counts as different.
        EXPECT_EQ(result.Chars() == arg.Chars(), bItself);
        // The tab row of HTMLEncodeEx changes its text, so that function is left out here. The
        // std::string makes the comparison one of contents rather than of pointers.
        if (pszName != std::string("HTMLEncodeEx")) {
            EXPECT_EQ(Text(result), in);
        }
    }
    // HTMLSensitive agrees with what HTMLEncode changes: quotes, angle brackets and bytes from
    // 0xA0 up, but not &.
    EXPECT_EQ(Call("HTMLSensitive", Str("plain & simple")), CPoly::Bool(0));
    for (std::string_view in : {"\""sv, "<"sv, ">"sv, "\xa0"sv, "x\xff"sv})
        EXPECT_EQ(Call("HTMLSensitive", Str(in)), CPoly::Bool(1)) << in;
    // 0x9F is the last byte below the limit of 0xA0.
    EXPECT_EQ(Call("HTMLSensitive", Str("&\x01\x9f")), CPoly::Bool(0));
}

TEST_F(TextCodeSysfuncs, OEMDecodeOfNothingIsTheStaticEmptyString) {
    // An empty text leaves nothing to copy, so the result points at the shared EmptyString(),
    // which the address comparison shows.
    CPoly result = Call("OEMDecode", Str(""));
    EXPECT_EQ(result.Chars(), EmptyString());
    EXPECT_EQ(result.Length(), 0u);
}

// A wrong type gives the neutral value of the result type, "" or FALSE, and adds one report per
// call.
TEST_F(TextCodeSysfuncs, OtherTagsAreTheArgumentError) {
    EXPECT_EQ(Text(Call("URLEncode", CPoly::Int(5))), "");
    EXPECT_EQ(Call("HTMLSensitive", CPoly{}), CPoly::Bool(0));
    ASSERT_EQ(Errors().size(), 2u);
    // The report holds the type mismatch first and then the help text of the record.
    EXPECT_EQ(Errors()[0],
              "Arg 1 for sysfunc 'URLEncode' has type INT instead of STRING\n"
              "(s) <s> in URL notation\nsee URLEncodeEx(), UTF8Encode(), Asc(), CHR(), "
              "URLDecode(), StrEncode(), HTMLEncode(), OEMDecode(),\nURLEncrypt(), SQLEncode()");
    EXPECT_TRUE(Errors()[1].starts_with(
        "Arg 1 for sysfunc 'HTMLSensitive' has type NIL instead of ST"))
        << Errors()[1];
}

// A STRING zeroed by an earlier type error has no characters at all: it reads as "".
TEST_F(TextCodeSysfuncs, ZeroedStringsReadAsEmpty) {
    // The tag says STRING, so the value gets past the type check and each handler itself has to
    // cope with the missing characters.
    const CPoly zeroed{kPolyString, 0, 0};
    for (const char* pszName :
         {"HTMLEncode", "HTMLEncodeEx", "StrEncode", "URLEncode", "URLEncodeEx", "UTF8Encode",
          "URLDecode", "SQLEncode", "OEMDecode", "Trim", "LTrim", "AllTrim", "AllTextTrim",
          "PSZTrim", "StrClone", "Reverse", "SymbolAsString"}) {
        SCOPED_TRACE(pszName);
        EXPECT_EQ(Text(Call(pszName, zeroed)), "");
    }
    EXPECT_EQ(Call("HTMLSensitive", zeroed), CPoly::Bool(0));
    EXPECT_EQ(Call("Val", zeroed), CPoly::Int(0));
    // The two hashes differ on empty text: StrHash gives 0, StriHash does not.
    EXPECT_EQ(Call("StrHash", zeroed), CPoly::Int(0));
    EXPECT_EQ(Call("StriHash", zeroed), CPoly::Int(0x20202020));
    EXPECT_EQ(Call("FindSymbol", zeroed), CPoly::Symbol(0));
    EXPECT_EQ(Call("StringAsSymbol", zeroed), CPoly::Symbol(0));
    // SymbolAsString's argument error is the only report.
    EXPECT_EQ(Errors().size(), 1u);
}

// Escapes of several characters: the one allocation has the exact length.
TEST_F(TextCodeSysfuncs, LongResultsHaveTheExactLength) {
    // Each byte 0xE9 grows to the six characters %C3%A9, so 5000 bytes become 30000. Decoding
    // gives two bytes for each, 10000 in all: the UTF-8 form, not the input again.
    std::string in(5000, '\xe9'), encoded, decoded;
    for (int i = 0; i < 5000; ++i) {
        encoded += "%C3%A9";
        decoded += "\xc3\xa9";
    }
    EXPECT_EQ(CallText("UTF8Encode", in), encoded);
    EXPECT_EQ(CallText("URLDecode", encoded), decoded);
    // &#233; has six characters too.
    EXPECT_EQ(CallText("HTMLEncode", in).size(), 5000u * 6);
}

}  // namespace
