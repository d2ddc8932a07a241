// Str with its width and decimal overloads, StrTrim, NumLen and SymbolLen.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/program/AppHooks.h"
#include "base/errors/ErrorReport.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/StringHeader.h"
#include "script/sysfuncs/tests/RecordedBoxes.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

// Checks the texts Str and StrTrim make of numbers, the lengths NumLen and SymbolLen return, and
// how CPoly::GetInt converts other types. The tests call the functions by name through the base
// fixture, then compare the result and look at what was reported. Reports arrive in two places:
// Errors() holds those of wrong arguments, while Boxes() holds the message texts of a recorder
// that a test must first switch on. The recorder lives until TearDown, so its texts add up over
// one test.
class NumberStrSysfuncs : public sysfunctest::CStringSysfuncTest {
protected:
    // Has to run before Boxes(), which reads the optional without asking whether it holds a
    // recorder.
    void RecordBoxes() { m_recorded.emplace(); }
    // The recorder goes first, while the base fixture it was set up on still stands. Resetting an
    // empty optional does nothing, so tests that record no boxes pass through here too.
    void TearDown() override {
        m_recorded.reset();
        sysfunctest::CStringSysfuncTest::TearDown();
    }
    const std::vector<std::string>& Boxes() const { return m_recorded->m_texts; }
    std::optional<sysfunctest::CRecordedBoxes> m_recorded;
};

CPoly I(int32_t n) { return CPoly::Int(n); }
CPoly R(double d) { return CPoly::Real(d); }

TEST_F(NumberStrSysfuncs, StrTextsByArgumentCount) {
    struct Case {
        std::vector<CPoly> args;
        const char* pszExpect;
    };
    // The argument count picks the form. One argument gives the bare text, without a zero before
    // the point (0.5 is ".5"). A width right-aligns the rounded whole number, so 2.6 in 3 is "
    // 3". A decimal count adds places: 5 with 6 and 2 is "5.00" behind two blanks. A text wider
    // than its field becomes asterisks: 3000000000.5 rounds to ten digits, which fit 10 but not 9.
    for (const auto& [args, pszExpect] : std::initializer_list<Case>{
             {{I(5)}, "5"},
             {{I(-5)}, "-5"},
             {{I(10)}, "10"},
             {{I(-2147483647 - 1)}, "-2147483648"},
             {{R(0.5)}, ".5"},
             {{R(1500.0)}, "1500"},
             {{R(-0.25)}, "-.25"},
             {{I(42), I(5)}, "   42"},
             {{I(123456), I(3)}, "***"},
             {{I(0), I(3)}, "  0"},
             {{R(2.6), I(3)}, "  3"},
             {{R(-2.6), I(3)}, " -3"},
             {{R(3000000000.5), I(10)}, "3000000001"},
             {{R(3000000000.5), I(9)}, "*********"},
             {{R(7.0), R(2.0)}, " 7"},  // the width read as a rounded REAL
             {{I(7), I(0)}, "7"},       // width 0: the one-argument text
             {{I(5), I(6), I(2)}, "  5.00"},
             {{R(3.14159), I(8), I(2)}, "    3.14"},
             {{R(0.05), I(6), I(2)}, "  0.05"},
             {{R(0.0), I(6), I(2)}, "  0.00"},
             {{R(-2.25), I(3), I(2)}, "***"},
             {{R(0.0), I(2), I(3)}, "**"},
             {{R(0.125), I(6), I(2)}, "  0.13"},
             {{R(1.5), I(0), I(2)}, "1.5"},
         }) {
        CPoly result = CallWith("Str", args);
        EXPECT_EQ(Text(result), pszExpect) << pszExpect;
    }
    // Asterisks for a narrow field are a normal result, so the whole table must leave no report
    // behind.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(NumberStrSysfuncs, DigitTextsAreSharedAndReadOnly) {
    CPoly a = Call("Str", I(7)), b = Call("Str", I(7));
    ASSERT_EQ(Text(a), "7");
    // Compares the addresses of the characters, not the texts: both calls must hand out the same
    // storage. That is why the text must also be read-only, as a write through one value would
    // show in the other.
    EXPECT_EQ(a.Chars(), b.Chars());
    EXPECT_TRUE(IsReadOnlyString(a.Chars()));
    EXPECT_TRUE(IsReadOnlyString(Call("StrTrim", I(3)).Chars()));
    // Two digits are enough to leave the shared texts.
    EXPECT_FALSE(IsReadOnlyString(Call("Str", I(10)).Chars()));
}

TEST_F(NumberStrSysfuncs, StrTrimAndNumLen) {
    // Zero trims to nothing, whether INT, REAL or negative zero, whereas NumLen below still counts
    // one character for it.
    EXPECT_EQ(Text(Call("StrTrim", I(0))), "");
    EXPECT_EQ(Text(Call("StrTrim", R(0.0))), "");
    EXPECT_EQ(Text(Call("StrTrim", R(-0.0))), "");
    EXPECT_EQ(Text(Call("StrTrim", I(-12))), "-12");
    EXPECT_EQ(Text(Call("StrTrim", R(0.5))), ".5");
    // The length includes the sign, so -123 counts 4, and 0.5 counts 2 because its text is ".5".
    EXPECT_EQ(Call("NumLen", I(-123)), I(4));
    EXPECT_EQ(Call("NumLen", R(0.5)), I(2));
    EXPECT_EQ(Call("NumLen", I(0)), I(1));
    EXPECT_TRUE(Errors().empty());
}

// Every wrong argument is reported once and gives the neutral result of its form.
TEST_F(NumberStrSysfuncs, WrongArgumentsGiveNeutralResults) {
    struct Case {
        const char* pszName;
        std::vector<CPoly> args;
        CPoly expect;  // a STRING is compared by text
    };
    // The neutral value follows the form called: an empty text for Str without a width, a field of
    // asterisks when the width is usable, an empty text when the width itself is negative, and 0
    // for the two length functions.
    std::vector<Case> cases = {
        {"Str", {Str("x")}, Str("")},
        {"Str", {Str("x"), I(4)}, Str("****")},
        {"Str", {CPoly::Nil(), I(3), I(1)}, Str("***")},
        {"Str", {I(5), I(-3)}, Str("")},  // a negative width
        {"Str", {I(5), I(-3), I(1)}, Str("")},
        {"Str", {R(1.0), I(6), I(-1)}, Str("******")},  // a negative decimal count
        {"StrTrim", {CPoly::Bool(1)}, Str("")},
        {"NumLen", {Str("12")}, I(0)},
        {"SymbolLen", {Str("abc")}, I(0)},
    };
    for (const Case& c : cases) {
        // Reports add up over the table, so the count is taken afresh before the call; one more
        // afterwards rules out both a missing and a doubled report.
        size_t nBefore = Errors().size();
        CPoly result = CallWith(c.pszName, c.args);
        if (c.expect.m_nTag == kPolyString)
            EXPECT_EQ(Text(result), Text(c.expect)) << c.pszName;
        else
            EXPECT_EQ(result, c.expect) << c.pszName;
        EXPECT_EQ(Errors().size(), nBefore + 1) << c.pszName;
    }
}

TEST_F(NumberStrSysfuncs, SymbolLen) {
    RecordBoxes();
    uint32_t nAtom = Symbols.Add("Hello");
    ASSERT_NE(nAtom, 0u);
    EXPECT_EQ(Call("SymbolLen", CPoly::Symbol(nAtom)), I(5));
    EXPECT_TRUE(Errors().empty());
    // Lies well past the number of symbols in the table, so it stands for no symbol, not even the
    // one just added.
    uint32_t nInvalid = Symbols.Count() + 1000;
    EXPECT_EQ(Call("SymbolLen", CPoly::Symbol(nInvalid)), I(0));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "Invalid atom #" + std::to_string(nInvalid));
}

TEST_F(NumberStrSysfuncs, GetIntReadsNumbersAndReportsOtherTypes) {
    RecordBoxes();
    CPoly v = I(-7);
    EXPECT_EQ(v.GetInt(), -7);
    v = CPoly::Nil();
    EXPECT_EQ(v.GetInt(), 0);
    v = R(2.6);
    // Rounds to the nearest whole number instead of cutting: 2.6 gives 3 and -2.6 gives -3, where
    // a plain cast would give 2 and -2.
    EXPECT_EQ(v.GetInt(), 3);
    v = R(-2.6);
    EXPECT_EQ(v.GetInt(), -3);
    // NIL and REAL convert quietly. Checking here ties the single box counted below to the BOOL.
    EXPECT_TRUE(Boxes().empty());
    v = CPoly::Bool(1);
    // TRUE is not read as 1: a wrong type gives 0 along with its box.
    EXPECT_EQ(v.GetInt(), 0);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0], "CPoly has type BOOL instead of NUM, value is: TRUE");
}

}  // namespace
