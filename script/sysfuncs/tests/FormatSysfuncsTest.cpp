// SPrintF and its formatter: flags, widths and precisions, every conversion, missing values,
// wrong types and output that does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors/AppException.h"
#include "base/errors/ErrorReport.h"
#include "script/runtime/AtomTable.h"
#include "script/runtime/DynMemory.h"
#include "script/runtime/PolyPrintF.h"
#include "script/sysfuncs/tests/StringSysfuncFixture.h"

namespace {

using FormatSysfuncs = sysfunctest::CStringSysfuncTest;

// Each row is one SPrintF call: format, values, expected text. Rows that look alike differ in one
// rule. REAL values are rounded to whole numbers with ties going to the even one, so 2.5 gives 2
// and 3.5 gives 4. A negative width taken from "*" means left-justified, while a negative
// precision counts as none: "%.*d" with -1 and 0 prints "0", but "%.0d" with 0 prints nothing.
TEST_F(FormatSysfuncs, Conversions) {
    struct Case {
        const char* pszFormat;
        std::vector<CPoly> values;
        std::string expect;
    };
    // For a STRING, %c writes the low byte of the string's symbol atom and not its first
    // character. The atom's number depends on what was interned before, so the expected byte is
    // worked out at run time.
    const char chAtomA = char(uint8_t(Symbols.Add("A")));
    // Numbers given to %c are cut to one byte after rounding: 0x141 leaves 0x41, "A", and 66.4
    // becomes 66, "B". Exponents have at least three digits. Zero padding goes between sign and
    // digits and counts towards the width, so "%08.3f" of -3.14159 gives the eight characters
    // "-003.142".
    const Case cases[] = {
        {"%5.1f|%-4d|%x", {CPoly::Real(2.26), CPoly::Int(7), CPoly::Int(255)}, "  2.3|7   |ff"},
        {"%d", {CPoly::Real(2.5)}, "2"},
        {"%d", {CPoly::Real(3.5)}, "4"},
        {"%i", {CPoly::Int(-12)}, "-12"},
        {"%s", {CPoly::Int(12)}, "12"},
        {"%s", {CPoly::Bool(1)}, "TRUE"},
        {"%s|%s", {Str("ab")}, "ab|(null)"},
        {"%.1s|%5s|%-3s|", {Str("ab"), Str("ab"), Str("ab")}, "a|   ab|ab |"},
        {"%s", {Str("a\0b")}, "a"},
        {"%I64d", {CPoly::Real(1e12)}, "1000000000000"},
        {"%I64x", {CPoly::Int(-1)}, "ffffffffffffffff"},
        {"%I64u", {CPoly::Real(-1.0)}, "18446744073709551615"},
        {"%Id", {CPoly::Int(5)}, "Id"},  // "I" without "64" is an ordinary character
        {"%c", {Str("A")}, std::string(1, chAtomA)},
        {"%c%c", {CPoly::Int(0x141), CPoly::Real(66.4)}, "AB"},
        {"%e", {CPoly::Real(1.0)}, "1.000000e+000"},
        {"%E", {CPoly::Int(-25)}, "-2.500000E+001"},
        {"%g", {CPoly::Real(1e20)}, "1e+020"},
        {"%.3g|%G", {CPoly::Real(0.0001234), CPoly::Real(1e-5)}, "0.000123|1E-005"},
        {"%e", {CPoly::Real(1e300)}, "1.000000e+300"},
        {"%08.3f", {CPoly::Real(-3.14159)}, "-003.142"},
        {"%+.2f|% f", {CPoly::Real(1.0), CPoly::Real(2.0)}, "+1.00| 2.000000"},
        {"%012e", {CPoly::Real(-1.0)}, "-1.000000e+000"},
        {"%+d|% d|%+d", {CPoly::Int(5), CPoly::Int(5), CPoly::Int(-5)}, "+5| 5|-5"},
        {"%#x|%#X|%#o|%o", {CPoly::Int(255), CPoly::Int(255), CPoly::Int(8), CPoly::Int(8)},
         "0xff|0XFF|010|10"},
        // As the C runtime: zero has no base prefix, and '#' with octal only ensures one 0.
        {"%#x|%#X|%#o|%#5x|%#05x|%#.0x|%#.0o",
         {CPoly::Int(0), CPoly::Int(0), CPoly::Int(0), CPoly::Int(0), CPoly::Int(0), CPoly::Int(0),
          CPoly::Int(0)},
         "0|0|0|    0|00000||0"},
        {"%#5x|%#05x|%#.3o", {CPoly::Int(10), CPoly::Int(10), CPoly::Int(8)}, "  0xa|0x00a|010"},
        {"%05d|%-05d|%5.3d", {CPoly::Int(-42), CPoly::Int(42), CPoly::Int(7)}, "-0042|42   |  007"},
        {"%*d|%*d", {CPoly::Int(-5), CPoly::Int(42), CPoly::Int(4), CPoly::Int(1)}, "42   |   1"},
        {"%.*d|%.*d", {CPoly::Int(3), CPoly::Int(5), CPoly::Int(-1), CPoly::Int(0)}, "005|0"},
        {"%.0d|%.d", {CPoly::Int(0), CPoly::Int(0)}, "|"},
        {"%u|%X", {CPoly::Int(-1), CPoly::Int(-2)}, "4294967295|FFFFFFFE"},
        {"%p", {CPoly::Int(255)}, "000000FF"},
        {"100%%", {}, "100%"},
        {"%d %f %x %s", {}, "0 0.000000 0 (null)"},
        {"%ld %hd %Lf %lx", {CPoly::Int(1), CPoly::Int(2), CPoly::Real(0.5), CPoly::Int(3)},
         "1 2 0.500000 3"},
        {"%ws|%S", {Str(std::string("a\0b\0", 4)), Str(std::string("\xe4\0", 2))}, "ab|\xe4"},
        {"%wc", {CPoly::Int(0x20AC)}, "\x80"},  // the euro sign in the system code page
        // %n and %Z take their value and write nothing.
        {"a%nb%Zc%d", {CPoly::Int(1), CPoly::Int(2), CPoly::Int(3)}, "abc3"},
        {"%5%|%y", {}, "%|y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszFormat);
        // The format is the first argument and the values follow, so a row with too few values
        // really makes a shorter call.
        std::vector<CPoly> args{Str(c.pszFormat)};
        args.insert(args.end(), c.values.begin(), c.values.end());
        EXPECT_EQ(Text(CallWith("SPrintF", args)), c.expect);
    }
    // Missing values and unknown conversions must not leave a report either. front() is evaluated
    // only if the check fails, that is, when there is a first entry.
    EXPECT_TRUE(Errors().empty()) << Errors().front();
}

// With internal output the type error's box is answered and the value counts as 0; a format that
// is no STRING is the argument error.
TEST_F(FormatSysfuncs, WrongTypesAreFormattedAsZero) {
    // exchange sets the switch and returns its old value, which is put back after the loop; both
    // switches live outside the fixture and would otherwise affect later tests.
    uint32_t nShow = ShowInternal.exchange(1), nZombie = ZombieMode.exchange(1);
    // A vector serves as a value that none of the conversions below can take as a number.
    CPolyRoot vector(CallByName("Bin2Vector", {Str(std::string(12, '\0'))}));
    for (auto [pszFormat, strExpect] : std::initializer_list<std::pair<const char*, std::string>>{
             {"%d", "0"}, {"%e", "0.000000e+000"}, {"%c", std::string(1, '\0')}, {"%I64d", "0"}}) {
        SCOPED_TRACE(pszFormat);
        // Compared with its length: %c still writes one character, the zero byte, and not an empty
        // text.
        EXPECT_EQ(Text(CallByName("SPrintF", {Str(pszFormat), *vector})), strExpect);
    }
    // Restored before the last call, so that the argument error is reported under the ordinary
    // settings.
    ShowInternal = nShow;
    ZombieMode = nZombie;
    size_t nBefore = Errors().size();
    EXPECT_EQ(Text(CallByName("SPrintF", {CPoly::Int(1), CPoly::Int(2)})), "");
    ExpectNewReport(nBefore, "Arg 1 for sysfunc 'SPrintF' has type INT");
}

TEST_F(FormatSysfuncs, OutputThatFillsTheBufferGivesTheEmptyString) {
    // 7999 characters is the longest result. One more gives the empty string, not a shortened
    // text.
    EXPECT_EQ(Text(CallByName("SPrintF", {Str("%7999d"), CPoly::Int(1)})).size(), 7999u);
    EXPECT_EQ(Text(CallByName("SPrintF", {Str("%8000d"), CPoly::Int(1)})), "");
    EXPECT_EQ(Text(CallByName("SPrintF", {Str(std::string(8000, 'x'))})), "");
    // The precision asks for 9999 digits filled up with zeros, so it can overflow the buffer just
    // as a width does.
    EXPECT_EQ(Text(CallByName("SPrintF", {Str("%.9999d"), CPoly::Int(1)})), "");
    EXPECT_EQ(Text(CallByName("SPrintF", {Str("%.99999f"), CPoly::Real(1.0)})), "");
    // %g drops trailing zeros, so a huge precision alone does not make the output long.
    EXPECT_EQ(Text(CallByName("SPrintF", {Str("%.99999g"), CPoly::Real(0.5)})), "0.5");
    // One width is the largest 32-bit INT and the other exceeds 32 bits. Neither may wrap round to
    // a small number and let the output seem to fit.
    EXPECT_EQ(Text(CallByName("SPrintF", {Str("%2147483647d|%99999999999s"), CPoly::Int(1)})), "");
}

TEST_F(FormatSysfuncs, TheEngineNeverWritesBeyondItsRoom) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    CPoly value = CPoly::Int(12345);
    // The room must be larger than the text: five digits fit into 6 but not into 5, where the
    // result is -1.
    EXPECT_EQ(PolyPrintF(buf, 6, "%d", 1, &value), 5);
    EXPECT_EQ(PolyPrintF(buf, 5, "%d", 1, &value), -1);
    EXPECT_EQ(buf[5], '#');
    // With a count of 0 the value pointer may be null. A room of 1 suffices for the empty text
    // only.
    EXPECT_EQ(PolyPrintF(buf, 1, "", 0, nullptr), 0);
    EXPECT_EQ(PolyPrintF(buf, 1, "x", 0, nullptr), -1);
}

}  // namespace
