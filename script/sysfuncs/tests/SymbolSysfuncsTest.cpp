// StrHash, StriHash and the conversions between strings and symbols.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "script/runtime/AtomTable.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using SymbolSysfuncs = sysfunctest::CStringSysfuncTest;

// The case table pins exact values because a hash shift by one bit would still pass a mere
// equality test. For StrHash each further character multiplies the sum so far by 16: "ab" gives 97
// * 16 + 98 = 1650. The two functions disagree on empty text, which is 0 for StrHash and
// 0x20202020 for StriHash.
TEST_F(SymbolSysfuncs, Hashes) {
    struct Case {
        const char* pszName;
        std::string_view in;
        int32_t nExpect;
    };
    for (auto [pszName, in, nExpect] : std::initializer_list<Case>{
             {"StrHash", "a", 97},
             {"StrHash", "ab", 1650},
             {"StrHash", "", 0},
             {"StrHash", "\xc8", 268435256},  // -56: the top bits are folded in and cleared
             {"StriHash", "", 0x20202020},
             {"StriHash", "X", 0x78},
             {"StriHash", "THREAD_HANDLE", 0x08130814},
         }) {
        SCOPED_TRACE(std::string(pszName) + " " + std::string(in));
        EXPECT_EQ(Call(pszName, Str(in)), CPoly::Int(nExpect));
    }
    // StriHash gives both cases of a letter the same value, as "X" above gives 0x78, the code of
    // the small x. StrHash keeps them apart, so the two hashes cannot stand in for each other.
    EXPECT_EQ(Call("StriHash", Str("ABCD")), Call("StriHash", Str("abcd")));
    EXPECT_NE(Call("StrHash", Str("ABCD")), Call("StrHash", Str("abcd")));
}

// MaxSymbol answers one more than the count, which is also the atom the next new name receives.
// The test uses that number twice: it must stay put after FindSymbol, and it must be the very
// symbol that StringAsSymbol then hands out.
TEST_F(SymbolSysfuncs, NamesBecomeSymbolsOnlyThroughStringAsSymbol) {
    const char* pszNew = "NeverSeenBeforeName";
    CPoly max = CallByName("MaxSymbol", {});
    ASSERT_EQ(max.m_nTag, kPolyInt);
    EXPECT_EQ(max.IntValue(), int32_t(Symbols.Count() + 1));

    EXPECT_EQ(Call("FindSymbol", Str(pszNew)), CPoly::Symbol(0));
    EXPECT_EQ(CallByName("MaxSymbol", {}), max);

    CPoly sym = Call("StringAsSymbol", Str(pszNew));
    EXPECT_EQ(sym, CPoly::Symbol(uint32_t(max.IntValue())));
    EXPECT_EQ(CallByName("MaxSymbol", {}), CPoly::Int(max.IntValue() + 1));
    // Lookup ignores case, and asking StringAsSymbol for a known name gives the old atom back, not
    // a second one.
    EXPECT_EQ(Call("FindSymbol", Str("neverseenbeforename")), sym);
    EXPECT_EQ(Call("StringAsSymbol", Str(pszNew)), sym);

    CPoly name = Call("SymbolAsString", sym);
    EXPECT_EQ(Text(name), pszNew);
    EXPECT_NE(name.Chars(), Symbols.TextOrNull(sym.Atom()));  // a copy of its own
    // String takes the atom as a plain INT, where SymbolAsString wants the SYMBOL tag; both lead
    // to the same text.
    EXPECT_EQ(Text(Call("String", CPoly::Int(sym.IntValue()))), pszNew);

    // Empty text names no symbol in either direction, and symbol 0 is an ordinary answer here: no
    // error is reported.
    EXPECT_EQ(Call("FindSymbol", Str("")), CPoly::Symbol(0));
    EXPECT_EQ(Call("StringAsSymbol", Str("")), CPoly::Symbol(0));
    EXPECT_TRUE(Errors().empty());
}

// Scripts and peers can turn any text into a symbol: a name the full dictionary cannot take
// gives the SYMBOL 0 and the script goes on.
TEST_F(SymbolSysfuncs, ANameTheDictionaryCannotTakeGivesSymbolZero) {
    // Fills the dictionary with distinct names until Add answers 0, and keeps the first name
    // refused. The loop tries up to kMaxAtoms + 1 names, one more than the limit, so it ends even
    // if the dictionary starts out empty.
    std::string strRefused;
    for (uint32_t i = 0; i <= CAtomTable::kMaxAtoms && strRefused.empty(); ++i) {
        std::string strName = "filler" + std::to_string(i);
        if (Symbols.Add(strName.c_str()) == 0) strRefused = strName;
    }
    ASSERT_FALSE(strRefused.empty());
    uint32_t nCount = Symbols.Count();
    EXPECT_EQ(Call("StringAsSymbol", Str(strRefused)), CPoly::Symbol(0));
    EXPECT_EQ(Call("FindSymbol", Str(strRefused)), CPoly::Symbol(0));
    // A full dictionary still resolves the names it holds; only new ones are turned away. The
    // count, and with it MaxSymbol, must not move on a refused name.
    EXPECT_EQ(Call("StringAsSymbol", Str("filler7")), CPoly::Symbol(Symbols.Find("filler7")));
    EXPECT_EQ(CallByName("MaxSymbol", {}), CPoly::Int(int32_t(nCount + 1)));
}

// An atom without a name reads as "#", be it symbol 0, one past the end or a negative number.
// String alone treats 0 differently: it gives the shared empty string, compared by address here,
// where SymbolAsString gives "#". None of these cases counts as an error.
TEST_F(SymbolSysfuncs, AtomsOutsideTheDictionaryGiveTheirMark) {
    EXPECT_EQ(Text(Call("SymbolAsString", CPoly::Symbol(0))), "#");
    EXPECT_EQ(Text(Call("SymbolAsString", CPoly::Symbol(Symbols.Count() + 5))), "#");
    EXPECT_EQ(Text(Call("String", CPoly::Int(-3))), "#");
    CPoly empty = Call("String", CPoly::Int(0));
    EXPECT_EQ(empty.Chars(), EmptyString());
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SymbolSysfuncs, StringAndSymbolAsStringTakeOneTagOnly) {
    // A wrong tag ends in a report and a blank result, which is empty text or 0. An INT is not
    // accepted for a SYMBOL, although both can carry an atom number.
    EXPECT_EQ(Text(Call("String", Str("x"))), "");
    EXPECT_EQ(Text(Call("SymbolAsString", CPoly::Int(1))), "");
    EXPECT_EQ(Call("StrHash", CPoly::Symbol(1)), CPoly::Int(0));
    // Must be an ASSERT, since the checks below index into the list. They compare only the start
    // of each report because the help text of the function follows it.
    ASSERT_EQ(Errors().size(), 3u);
    EXPECT_TRUE(Errors()[0].starts_with(
        "Arg 1 for sysfunc 'String' has type STRING instead of INT"))
        << Errors()[0];
    EXPECT_TRUE(Errors()[1].starts_with(
        "Arg 1 for sysfunc 'SymbolAsString' has type INT instead of SYMBOL"))
        << Errors()[1];

    struct Case {
        const char* pszName;
        uint32_t nMask;
        uint32_t nResult;
    };
    // Pins the declared signature of each function, apart from the calls above: one argument at
    // most, the tag mask it admits and the result bits.
    for (auto [pszName, nMask, nResult] : std::initializer_list<Case>{
             {"StrHash", kPolyString, 0x40000002},
             {"StriHash", kPolyString, 0x40000002},
             {"FindSymbol", kPolyString, 0x40000008},
             {"StringAsSymbol", kPolyString, 0x40000008},
             {"SymbolAsString", kPolySymbol, 0x40000010},
             {"String", kPolyInt, 0x40000010},
         }) {
        SCOPED_TRACE(pszName);
        const SysfuncRecord* pRecord = SysfuncLookupName(pszName);
        ASSERT_NE(pRecord, nullptr);
        EXPECT_EQ(pRecord->m_nMaxArgs, 1);
        EXPECT_EQ(pRecord->m_aArgMasks[0], nMask);
        EXPECT_EQ(pRecord->m_nResult, nResult);
    }
    // MaxSymbol stands outside the table because it has no argument mask to compare.
    const SysfuncRecord* pMax = SysfuncLookupName("MaxSymbol");
    ASSERT_NE(pMax, nullptr);
    EXPECT_EQ(pMax->m_nMaxArgs, 0);
    EXPECT_EQ(pMax->m_nResult, 0x40000002u);
}

}  // namespace
