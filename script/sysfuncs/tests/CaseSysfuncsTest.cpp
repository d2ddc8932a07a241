// Character classes and case conversion.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/program/StartupChecks.h"
#include "platform/text/Text1252.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using namespace std::string_view_literals;

// Checks the script functions that convert case and test character classes, calling them by name
// through the inherited Call. SetUp fills the global LocaleCharClass table before each test, and
// Truth turns a BOOL result into a C++ bool. The conversion tests pin the characters and also
// which string comes back: a copy, the static empty string, the argument itself or the same buffer
// changed in place. The others pin the class tests on codes and on text, the reports for wrong
// argument types, and the registered records.
class CaseSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    // This override replaces the base SetUp, so the base has to be called explicitly, and it runs
    // before the table is filled.
    void SetUp() override {
        CStringSysfuncTest::SetUp();
        // What the start-up checks fill before any script runs.
        for (int ch = 0; ch < 256; ++ch)
            LocaleCharClass[size_t(ch)] = platform::AnsiCharClass(uint8_t(ch));
    }
    // The tag check is an EXPECT, so a wrong tag fails the test but the word is still read and
    // returned. Any nonzero word counts as true.
    bool Truth(const char* pszName, CPoly arg) {
        CPoly result = Call(pszName, arg);
        EXPECT_EQ(result.m_nTag, kPolyBool) << pszName;
        return result.m_nWord1 != 0;
    }
};

// The plain forms convert ASCII letters only and run over the full length, past an embedded NUL.
// The L forms also convert Windows-1252 letters but stop at the first NUL: "ab\0cd" becomes
// "AB\0CD" with Upper and "AB\0cd" with UpperL, five characters long in both cases.
TEST_F(CaseSysfuncs, CopyingConversions) {
    struct Case {
        const char* pszName;
        std::string_view in;
        std::string_view expect;
        EResult eResult;
    };
    // Rows with an embedded NUL need the sv suffix, because a string_view built from a plain
    // literal would end at the NUL and hold only "ab".
    for (auto [pszName, in, expect, eResult] : std::initializer_list<Case>{
             {"Upper", "aBc1\xe4", "ABC1\xe4", EResult::Copy},
             {"Lower", "AbC1\xc4", "abc1\xc4", EResult::Copy},
             {"Upper", "ab\0cd"sv, "AB\0CD"sv, EResult::Copy},
             {"UpperL", "ab\0cd"sv, "AB\0cd"sv, EResult::Copy},
             {"UpperL", "\xe4\xff", "\xc4\x9f", EResult::Copy},
             {"LowerL", "\xc4X\xdf", "\xe4x\xdf", EResult::Copy},
             {"Upper", "", "", EResult::StaticEmpty},
             {"Lower", "", "", EResult::StaticEmpty},
             {"UpperL", "", "", EResult::Itself},
             {"LowerL", "", "", EResult::Itself},
         }) {
        SCOPED_TRACE(std::string(pszName) + " '" + std::string(in) + "'");
        CPoly arg = Str(in);
        CPoly result = Call(pszName, arg);
        EXPECT_EQ(Text(result), expect);
        EXPECT_EQ(Text(arg), in);  // the argument is never changed
        // Equal text can't tell a fresh copy from the argument, so the kind is checked separately.
        // Empty input is where the forms differ: Upper and Lower give the static empty string,
        // UpperL and LowerL the argument itself.
        ExpectResultKind(result, arg, eResult);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CaseSysfuncs, InPlaceConversionsChangeTheSharedCharacters) {
    struct Case {
        const char* pszName;
        std::string_view in;
        std::string_view expect;
    };
    for (auto [pszName, in, expect] : std::initializer_list<Case>{
             {"_UpperA", "ab\0c\xe4"sv, "AB\0C\xe4"sv},
             {"_LowerA", "AB\0C\xc4"sv, "ab\0c\xc4"sv},
             {"_UpperLA", "a\xe4\0b"sv, "A\xc4\0b"sv},
             {"_LowerLA", "A\xc4\0B"sv, "a\xe4\0B"sv},
         }) {
        SCOPED_TRACE(pszName);
        CPoly arg = WithHeader(in, kStringHeap);
        // Copying the CPoly copies the reference, not the characters, so a conversion made through
        // arg must show up here too.
        CPoly sharing = arg;
        CPoly result = Call(pszName, arg);
        EXPECT_EQ(result.Chars(), arg.Chars());
        EXPECT_EQ(Text(sharing), expect);
        // The _UpperLA and _LowerLA rows stop converting at the NUL, yet the length still covers
        // the characters behind it.
        EXPECT_EQ(result.Length(), in.size());
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(CaseSysfuncs, InPlaceConversionsRefuseReadOnlyStrings) {
    for (const char* pszName : {"_UpperA", "_LowerA", "_UpperLA", "_LowerLA"}) {
        SCOPED_TRACE(pszName);
        CPoly literal = WithHeader("aBc", kStringStatic);
        size_t nBefore = Errors().size();
        CPoly result = Call(pszName, literal);
        // The refused call leaves the literal as it was and returns the empty string, not its
        // argument.
        ExpectNewReport(nBefore, std::string(pszName) + "() must not be used with RO strings");
        EXPECT_EQ(Text(literal), "aBc");
        EXPECT_EQ(result.Chars(), EmptyString());
        // The static empty string is read-only too, and passes without a report.
        CPoly empty = CPoly::String(EmptyString(), 0);
        EXPECT_EQ(Call(pszName, empty).Chars(), EmptyString());
        // Still one report more than before the loop body, so the call with the empty string added
        // none.
        EXPECT_EQ(Errors().size(), nBefore + 1);
    }
}

// The plain forms compare the whole number, the L forms only its low byte. 321 is 256 + 65, so
// IsUpperL sees 'A' and IsUpper rejects it. Negative codes work the same way: -0x121 has the low
// byte 0xDF, a lowercase letter, while -159 has the low byte of 'a' and still fails IsLower.
TEST_F(CaseSysfuncs, NumberFormsSeeTheWholeValueAndLocalisedFormsTheLowByte) {
    struct Case {
        const char* pszName;
        int32_t nCode;
        bool bExpect;
    };
    for (auto [pszName, nCode, bExpect] : std::initializer_list<Case>{
             {"IsSpace", 9, true},       {"IsSpace", 13, true},         {"IsSpace", 32, true},
             {"IsSpace", 0, false},      {"IsSpace", 8, false},         {"IsSpace", 14, false},
             {"IsXDigit", 102, true},    {"IsXDigit", 103, false},      {"IsXDigit", 'F', true},
             {"IsXDigit", 'G', false},   {"IsDigit", '0', true},        {"IsDigit", '9', true},
             {"IsDigit", '/', false},    {"IsDigit", 256 + '5', false}, {"IsUpper", 321, false},
             {"IsUpperL", 321, true},    {"IsUpper", 'Z', true},        {"IsUpper", 'a', false},
             {"IsLower", 'z', true},     {"IsLower", -159, false},      {"IsAlpha", '@', false},
             {"IsAlpha", 'q', true},     {"IsAlNum", '7', true},        {"IsAlNum", '_', false},
             {"IsUpperL", 0xC4, true},   {"IsLowerL", 0xDF, true},      {"IsUpper", 0xC4, false},
             {"IsLowerL", 0xC4, false},  {"IsAlphaL", 0xE9, true},      {"IsAlphaL", '1', false},
             {"IsLowerL", -0x121, true},
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::to_string(nCode));
        EXPECT_EQ(Truth(pszName, CPoly::Int(nCode)), bExpect);
    }
    EXPECT_TRUE(Errors().empty());
}

// Only the first character decides, so "7a" is a digit and " 1" is not alphanumeric. Empty text
// gives false without a report.
TEST_F(CaseSysfuncs, CharFormsTestTheFirstCharacter) {
    struct Case {
        const char* pszName;
        std::string_view text;
        bool bExpect;
    };
    for (auto [pszName, text, bExpect] : std::initializer_list<Case>{
             {"IsDigitChar", "", false},
             {"IsDigitChar", "7a", true},
             {"IsUpperChar", "Ab", true},
             {"IsUpperChar", "aB", false},
             {"IsLowerChar", "aB", true},
             {"IsAlphaChar", "1a", false},
             {"IsXDigitChar", "e", true},
             {"IsAlNumChar", " 1", false},
             {"IsSpaceChar", "\tx", true},
             {"IsSpaceChar", "", false},
             {"IsUpperLChar", "\xc4", true},
             {"IsUpperChar", "\xc4", false},
             {"IsLowerLChar", "\xe4", true},
             {"IsAlphaLChar", "\xdf", true},
             {"IsAlphaLChar", "", false},
         }) {
        SCOPED_TRACE(std::string(pszName) + " '" + std::string(text) + "'");
        EXPECT_EQ(Truth(pszName, Str(text)), bExpect);
    }
    EXPECT_TRUE(Errors().empty());
}

// Nothing is converted to fit: 65.0 is not taken as the code of 'A', nor the number '1' as a
// one-character text. Each such call adds exactly one report, which names the function.
TEST_F(CaseSysfuncs, ArgumentTagsAreExact) {
    struct Case {
        const char* pszName;
        CPoly arg;
    };
    for (auto [pszName, arg] : std::initializer_list<Case>{
             {"IsAlpha", CPoly::Real(65.0)},
             {"IsUpperL", CPoly::Real(65.0)},
             {"IsDigitChar", CPoly::Int('1')},
             {"Upper", CPoly::Int(1)},
             {"_LowerLA", CPoly::Nil()},
         }) {
        SCOPED_TRACE(pszName);
        size_t nBefore = Errors().size();
        Call(pszName, arg);
        // Fatal, because the next line reads back(), which is undefined on an empty list.
        ASSERT_EQ(Errors().size(), nBefore + 1);
        EXPECT_NE(Errors().back().find(pszName), std::string::npos) << Errors().back();
    }
}

TEST_F(CaseSysfuncs, RecordsArePrimitivesOverOneArgument) {
    struct Case {
        const char* pszName;
        uint32_t nMask;
        uint32_t nResult;
        const char* pszSignature;
    };
    for (auto [pszName, nMask, nResult, pszSignature] : std::initializer_list<Case>{
             {"Upper", kPolyString, 0x40000010u, "STRING <- ( STRING )"},
             {"_LowerLA", kPolyString, 0x40000010u, "STRING <- ( STRING )"},
             {"IsSpace", kPolyInt, 0x40000001u, "BOOL <- ( INT )"},
             {"IsAlphaL", kPolyInt, 0x40000001u, "BOOL <- ( INT )"},
             {"IsAlphaLChar", kPolyString, 0x40000001u, "BOOL <- ( STRING )"},
         }) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        // Fatal, because the record is dereferenced below.
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nMinArgs, 1u);
        EXPECT_EQ(pRecord->m_nMaxArgs, 1u);
        EXPECT_EQ(pRecord->m_nResult, nResult);
        EXPECT_EQ(SysfuncHelpText(*pRecord), pszSignature);
    }
    // The help is compared as a whole, so its line breaks and the order of the names it refers to
    // are pinned as well.
    EXPECT_STREQ(SysfuncLookupName("_UpperA")->m_pszHelp,
                 "(s) uppercases <s>\nCAUTION, changes in situ\nsee _UpperLA(), Upper(), "
                 "_LowerA(), StrClone(), StrAlloc(), StrAllocDup(),\nstricmp()");
}

}  // namespace
