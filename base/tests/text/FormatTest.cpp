/*
 * Pins the exact output of the printf-style formatter, the number readers and writers, and the
 * GUID texts. The formatter cases run through Fmt, which also checks the returned length, and the
 * limit cases write into an SGuardedBuffer whose tail must stay untouched. StrToDouble is measured
 * against the C library's strtod, exactly where one rounding remains and within a small tolerance
 * elsewhere. Encoders are checked against fixed texts, and for GUIDs also by decoding again.
 * Several expected texts differ from what printf would give, so printf is no guide for changing
 * them.
 */
#include "base/text/Format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Carries no format attribute, so the compiler accepts the unknown and misused specifiers that the
// tables need.
std::string Fmt(const char* fmt, ...) {
    std::vector<char> buf(kFormatLimit);
    va_list args;
    va_start(args, fmt);
    int nLen = VFormat(buf.data(), buf.size(), fmt, args);
    va_end(args);
    // Runs for each case that goes through Fmt, so the returned length is checked along with the
    // text. It must be the length actually written, without the terminator.
    EXPECT_EQ(size_t(nLen), strlen(buf.data()));
    return buf.data();
}

// A buffer with guard bytes behind it, to show that nothing is written past the limit.
struct SGuardedBuffer {
    static constexpr char kGuard = '\x7F';
    // The usable part starts out filled with the guard value as well, so a byte that was never
    // written can't pass for a terminator.
    explicit SGuardedBuffer(size_t nSize) : m_nSize(nSize), m_bytes(nSize + 16, kGuard) {}
    char* Data() { return m_bytes.data(); }
    // Looks only at the 16 bytes behind the usable size. A stray write of the guard value itself,
    // or one further out, would not show.
    bool GuardIntact() const {
        for (size_t i = m_nSize; i < m_bytes.size(); ++i)
            if (m_bytes[i] != kGuard) return false;
        return true;
    }
    size_t m_nSize;
    std::vector<char> m_bytes;
};

// The text is already formatted when the row is built; fmt is only the label shown on failure,
// which is why some labels carry extra words.
struct SFmtCase {
    const char* fmt;
    std::string got;
    const char* expect;
};

void ExpectAll(std::initializer_list<SFmtCase> cases) {
    for (const SFmtCase& c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(c.got, c.expect);
    }
}

TEST(Format, Integers) {
    // Where this differs from printf: # adds no prefix, a precision of 0 still prints the digit 0,
    // the zero flag works beside a precision, and a negative * width is dropped instead of
    // aligning left. The h forms keep the low 16 bits: 70000 - 65536 = 4464, and 0xFFFF becomes
    // -1. Rows with a second %d show that the 64-bit forms take their whole argument and that a
    // width does not carry over to the next field.
    ExpectAll({
        {"%-4d|", Fmt("%-4d|", 7), "7   |"},
        {"%08X", Fmt("%08X", 255), "000000FF"},
        {"%x", Fmt("%x", 0xABCDEFu), "abcdef"},
        {"%#x", Fmt("%#x", 255), "ff"},
        {"%o", Fmt("%o", 8), "10"},
        {"%i", Fmt("%i", -12), "-12"},
        {"%d INT_MIN", Fmt("%d", INT_MIN), "-2147483648"},
        {"%u -1", Fmt("%u", -1), "4294967295"},
        {"%+d", Fmt("%+d", 5), "+5"},
        {"%+d neg", Fmt("%+d", -5), "-5"},
        {"% d", Fmt("% d", 5), " 5"},
        {"%+u ignores sign flags", Fmt("%+u", 5u), "5"},
        {"%05d", Fmt("%05d", -42), "-0042"},
        {"%5d", Fmt("%5d", -42), "  -42"},
        {"%-05d", Fmt("%-05d|", -42), "-42  |"},
        {"%.4d", Fmt("%.4d", 42), "0042"},
        {"%8.4d", Fmt("%8.4d", -42), "   -0042"},
        {"%-8.4d", Fmt("%-8.4d|", 42), "0042    |"},
        {"%08.3d zero flag stays", Fmt("%08.3d", 5), "00000005"},
        {"%.0d of zero", Fmt("%.0d", 0), "0"},
        {"%.30d", Fmt("%.30d", 1), "0000000000000000001"},
        {"%*d", Fmt("%*d", 6, 42), "    42"},
        {"%-*d", Fmt("%-*d|", 4, 1), "1   |"},
        {"%.*d", Fmt("%.*d", 3, 7), "007"},
        {"%*d negative width", Fmt("%*d|", -3, 7), "7|"},
        {"%5d%d fields reset", Fmt("%5d%d", 1, 2), "    12"},
        {"%Ld", Fmt("%Ld", 5), "5"},
        {"%hd", Fmt("%hd", 70000), "4464"},
        {"%hd -1", Fmt("%hd", 0xFFFF), "-1"},
        {"%hu", Fmt("%hu", 65537), "1"},
        {"%hx", Fmt("%hx", 0x12345), "2345"},
        {"%ld", Fmt("%ld", LONG_MIN), "-9223372036854775808"},
        {"%llu", Fmt("%llu", ULLONG_MAX), "18446744073709551615"},
        {"%llo", Fmt("%llo", ULLONG_MAX), "1777777777777777777777"},
        {"%lX", Fmt("%lX", 0x123456789ABCDEF0ul), "123456789ABCDEF0"},
        {"%lld then %d", Fmt("%lld %d", -1ll, 3), "-1 3"},
        {"%zu", Fmt("%zu frames", SIZE_MAX), "18446744073709551615 frames"},
        {"%zd", Fmt("%zd", ptrdiff_t(-5)), "-5"},
        {"%zx then %d", Fmt("%zx %d", size_t(0x1FFFFFFFF), 7), "1ffffffff 7"},
        {"%p", Fmt("%p", reinterpret_cast<void*>(0x1234)), "1234"},
        {"%p 64", Fmt("%p", reinterpret_cast<void*>(0xDEADBEEF12345678)), "deadbeef12345678"},
        {"%6p", Fmt("%6p", reinterpret_cast<void*>(0xAB)), "    ab"},
        {"%p null", Fmt("%p", nullptr), "0"},
    });
}

TEST(Format, FixedPoint) {
    const double kInf = std::numeric_limits<double>::infinity();
    // Exact ties go away from zero: 2.5 gives 3 and 2.25 gives 2.3. A negative value rounded to
    // zero keeps its sign, so -0.004 gives -0.00. Decimals stop at nine even if twelve are asked
    // for, a negative precision means the usual six, and %g prints like %f. The values 5e9 and
    // 1e20 exceed what 32 and 64 bits hold and must still print in full.
    ExpectAll({
        {"%5.2f", Fmt("%5.2f", 3.14159), " 3.14"},
        {"%.0f", Fmt("%.0f", 2.5), "3"},
        {"%.0f down", Fmt("%.0f", 0.4), "0"},
        {"%3.0f", Fmt("%3.0f", 5.0), "  5"},
        {"%f", Fmt("%f", 1.5), "1.500000"},
        {"%.2f carry", Fmt("%.2f", 0.999), "1.00"},
        {"%.2f small negative", Fmt("%.2f", -0.004), "-0.00"},
        {"%.3f leading zeros", Fmt("%.3f", 1.05), "1.050"},
        {"%.12f", Fmt("%.12f", 0.5), "0.500000000"},
        {"%.*f negative", Fmt("%.*f", -3, 0.5), "0.500000"},
        {"%08.2f", Fmt("%08.2f", -3.14159), "-0003.14"},
        {"%-8.1f", Fmt("%-8.1f|", 2.25), "2.3     |"},
        {"%+.1f", Fmt("%+.1f", 1.0), "+1.0"},
        {"% .1f", Fmt("% .1f", 1.0), " 1.0"},
        {"%5.0f no point", Fmt("%5.0f|", 12.0), "   12|"},
        {"%g", Fmt("%g", 2.0), "2.000000"},
        {"%G", Fmt("%G", -2.0), "-2.000000"},
        {"%.3f beyond 32 bits", Fmt("%.3f", 5e9), "5000000000.000"},
        {"%.1f beyond 64 bits", Fmt("%.1f", 1e20), "100000000000000000000.0"},
        {"%f nan", Fmt("%f", std::nan("")), "nan"},
        {"%5f -inf", Fmt("%5f", -kInf), " -inf"},
    });
}

TEST(Format, TextsAndOthers) {
    const char raw[3] = {'a', 'b', 'c'};  // no terminator: precision must stop the read
    // An unprinted specifier may still own an argument: %e prints nothing but takes its double, or
    // the following %d would read the wrong value, while %q takes none. %w swallows the character
    // after it, and %c ignores its width. %S turns UTF-16 into code page 1252, so the euro sign
    // becomes \x80 and characters outside the page become a question mark.
    ExpectAll({
        {"%s", Fmt("%s", "abc"), "abc"},
        {"%s null", Fmt("%s", static_cast<const char*>(nullptr)), "<NULL>"},
        {"%.2s null", Fmt("%.2s", static_cast<const char*>(nullptr)), "<N"},
        {"%.3s", Fmt("%.3s", "abcdef"), "abc"},
        {"%.3s unterminated", Fmt("%.3s", raw), "abc"},
        {"%.*s", Fmt("%.*s", 2, "abcdef"), "ab"},
        {"%6s", Fmt("%6s|", "ab"), "    ab|"},
        {"%-6s", Fmt("%-6s|", "ab"), "ab    |"},
        {"%06s", Fmt("%06s|", "ab"), "    ab|"},
        {"%1s", Fmt("%1s", "abc"), "abc"},
        {"%6.2s", Fmt("%6.2s|", "abcdef"), "    ab|"},
        {"%S", Fmt("%S", u"Gr\u00FC\u00DFe \u20AC"), "Gr\xFC\xDF" "e \x80"},
        {"%S outside 1252", Fmt("%S", u"a\u2603b"), "a?b"},
        {"%S null", Fmt("%S", static_cast<const char16_t*>(nullptr)), "<NULL>"},
        {"%5c", Fmt("%5c|", 'A'), "A|"},
        {"%%", Fmt("100%%"), "100%"},
        {"%e consumes", Fmt("%e|%d", 1.5, 7), "|7"},
        {"%E consumes", Fmt("%E%d", 1.5, 8), "8"},
        {"%w", Fmt("a%wxb"), "ab"},
        {"%w at end", Fmt("a%w"), "a"},
        {"%q unknown", Fmt("%q%d", 5), "5"},
        {"%5q", Fmt("[%5q]"), "[]"},
        {"trailing %", Fmt("abc%5"), "abc"},
        {"null format", Fmt(nullptr), ""},
    });
}

TEST(Format, WideTextIsCutAt2048Bytes) {
    // The cut belongs to the %S conversion: 3000 characters would still fit into Fmt's much larger
    // buffer.
    std::u16string wide(3000, u'x');
    EXPECT_EQ(Fmt("%S", wide.c_str()), std::string(2048, 'x'));
    // A character outside the BMP takes two units and still gives one byte.
    std::u16string pairs;
    for (int i = 0; i < 2100; ++i) pairs += u"\U0001F600";
    // The limit counts output bytes and not input units. Stopping after 2048 units would leave
    // only 1024 question marks.
    EXPECT_EQ(Fmt("%S", pairs.c_str()), std::string(2048, '?'));
}

TEST(Format, CountStoresCharactersWritten) {
    int n = -1;
    // A short, because %hn may write only two bytes here; a full int would run over its neighbour.
    short h = -1;
    EXPECT_EQ(Fmt("abc%nde%hnf", &n, &h), "abcdef");
    EXPECT_EQ(n, 3);
    EXPECT_EQ(h, 5);
    // Only what fits counts.
    char buf[4];
    n = -1;
    // Four bytes hold three characters and the terminator. %n then stores 3, the characters kept,
    // where the C library would count all six.
    EXPECT_EQ(BufPrintFL(buf, sizeof(buf), "abcdef%n", &n), 3);
    EXPECT_EQ(n, 3);
    // Widths count as written characters too.
    EXPECT_EQ(Fmt("%5d%n", 1, &n), "    1");
    EXPECT_EQ(n, 5);
}

TEST(Format, BufPrintFCutsAtTheLimit) {
    // Longer than kFormatLimit, which is 32000 here: 31999 characters and the terminator.
    const std::string big(40000, 'q');
    SGuardedBuffer buf(kFormatLimit);
    EXPECT_EQ(BufPrintF(buf.Data(), "%s", big.c_str()), 31999);
    EXPECT_EQ(strlen(buf.Data()), 31999u);
    EXPECT_TRUE(buf.GuardIntact());
    // Literal text and padding obey the same limit.
    SGuardedBuffer buf2(kFormatLimit);
    // The long text is itself the format, which works because it contains no percent sign. It
    // drives the path for literal characters instead of the one for %s.
    EXPECT_EQ(BufPrintF(buf2.Data(), big.c_str()), 31999);
    EXPECT_TRUE(buf2.GuardIntact());
    SGuardedBuffer buf3(kFormatLimit);
    EXPECT_EQ(BufPrintF(buf3.Data(), "%100000d", 1), 31999);
    EXPECT_TRUE(buf3.GuardIntact());
}

TEST(Format, BufPrintFLKeepsItsLimit) {
    struct Case { size_t limit; const char* text; int nLen; const char* expect; };
    // The limit includes the terminator, so 5 keeps four characters. The return value is the
    // length kept and not the length wanted, as snprintf would give.
    for (auto [limit, text, nLen, expect] : std::initializer_list<Case>{
             {5, "abcdefgh", 4, "abcd"}, {5, "abcd", 4, "abcd"}, {5, "ab", 2, "ab"},
             {1, "abc", 0, ""}}) {
        SCOPED_TRACE(limit);
        SGuardedBuffer buf(limit);
        EXPECT_EQ(BufPrintFL(buf.Data(), limit, "%s", text), nLen);
        EXPECT_STREQ(buf.Data(), expect);
        EXPECT_TRUE(buf.GuardIntact());
    }
    // With a limit of 0 not even a terminator may be written, so there is no text to compare, only
    // the guard.
    SGuardedBuffer none(0);
    EXPECT_EQ(BufPrintFL(none.Data(), 0, "abc"), 0);
    EXPECT_TRUE(none.GuardIntact());
}

TEST(Format, BufPrintFNMarksACutText) {
    struct Case { size_t size; const char* text; int nLen; const char* expect; };
    // Room for the two marker characters and the terminator is held back, so at most size - 3
    // characters go unmarked. With size 10, seven characters pass whole. Eight would fit by
    // themselves, but come out as seven and the marker.
    for (auto [size, text, nLen, expect] : std::initializer_list<Case>{
             {10, "abcdefghijklmnopqrst", 9, "abcdefg>\n"},
             {10, "abcdefgh", 9, "abcdefg>\n"},
             {10, "abcdefg", 7, "abcdefg"},  // exactly fits: no marker
             {10, "abc", 3, "abc"},
             {4, "abc", 3, "a>\n"},
             {3, "abc", 2, "ab"}}) {  // too small for a marker: cut as BufPrintFL
        SCOPED_TRACE(text);
        SCOPED_TRACE(size);
        SGuardedBuffer buf(size);
        EXPECT_EQ(BufPrintFN(buf.Data(), size, "%s", text), nLen);
        EXPECT_STREQ(buf.Data(), expect);
        EXPECT_TRUE(buf.GuardIntact());
    }
}

// A log writer forwards its own argument list.
int LogLine(char* buf, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The list is started and ended here by the function that owns the variable arguments;
    // VFormatN only reads from it.
    int nLen = VFormatN(buf, size, fmt, args);
    va_end(args);
    return nLen;
}

TEST(Format, ForwardedArgumentLists) {
    char buf[16];
    EXPECT_EQ(LogLine(buf, sizeof(buf), "%s=%d %.1f", "n", 12, 0.25), 8);
    EXPECT_STREQ(buf, "n=12 0.3");
    // Of the 16 bytes, 13 hold text, two the marker and one the terminator, so the returned length
    // is 15.
    EXPECT_EQ(LogLine(buf, sizeof(buf), "%s %s", "0123456789", "abcdef"), 15);
    EXPECT_STREQ(buf, "0123456789 ab>\n");
}

TEST(Format, DupString) {
    // Null stays null and is not turned into an empty text, whereas "" gives a real, empty copy.
    EXPECT_EQ(DupString(nullptr), nullptr);
    const char text[] = "copy me";
    auto copy = DupString(text);
    ASSERT_NE(copy, nullptr);
    // The copy must have its own storage, which the returned smart pointer frees.
    EXPECT_NE(copy.get(), text);
    EXPECT_STREQ(copy.get(), text);
    EXPECT_STREQ(DupString("").get(), "");
}

// Up to 15 digits and powers of ten up to 10^22 are exact doubles, so one rounding remains and the
// result must be the C library's exactly.
TEST(StrToDouble, ExactCasesMatchTheCLibrary) {
    // The odd endings test the end pointer. In "1e", "1e+" and "7e-x" no exponent digit follows,
    // so reading ends before the e, and "1.2.3" ends at the second point.
    for (const char* text :
         {"0", "1", "-1", "3.14159", "  +2.5e-3", "1e22", "123456789012345", ".5", "5.", "-0.001",
          "1E5", "12e+2", "\t\n 42", "0.000125", "00012.5000", "1.5xyz", "1e", "1e+", "1.2.3",
          "7e-x", "-.75E1"}) {
        SCOPED_TRACE(text);
        char* pStdEnd = nullptr;
        const double expect = strtod(text, &pStdEnd);
        const char* pEnd = nullptr;
        EXPECT_EQ(StrToDouble(text, &pEnd), expect);
        EXPECT_EQ(pEnd - text, pStdEnd - text);
    }
}

TEST(StrToDouble, NoDigitsGivesSignedZeroAndNoProgress) {
    struct Case { const char* text; bool bNegative; };
    for (auto [text, bNegative] : std::initializer_list<Case>{
             {"", false}, {"   ", false}, {".", false}, {"abc", false}, {"+", false},
             {"-", true}, {"  -.e5", true}, {"--1", true}, {"e5", false}}) {
        SCOPED_TRACE(text);
        const char* pEnd = nullptr;
        double value = StrToDouble(text, &pEnd);
        EXPECT_EQ(value, 0.0);
        // Zero and negative zero compare equal, so the sign that a lone minus leaves behind has to
        // be read from the sign bit.
        EXPECT_EQ(std::signbit(value), bNegative);
        // Without a digit the end is the start of the text, even if blanks or a sign were already
        // passed.
        EXPECT_EQ(pEnd, text);
    }
    EXPECT_TRUE(std::signbit(StrToDouble("-0")));
    EXPECT_EQ(StrToDouble("1.5"), 1.5);  // the end pointer is optional
}

// Each step of the method rounds once: two for the digits, at most eight products and four
// inexact powers of ten for the scale, one for the scaling; the C library rounds once more.
constexpr double kMethodTolerance = 16 * DBL_EPSILON / 2;

// Compares with strtod by relative error, so it suits results in the normal range, where precision
// is constant. Subnormal results need a fixed distance instead.
void ExpectNear(const std::string& text) {
    SCOPED_TRACE(text);
    char* pStdEnd = nullptr;
    const double expect = strtod(text.c_str(), &pStdEnd);
    const char* pEnd = nullptr;
    const double got = StrToDouble(text.c_str(), &pEnd);
    // Less-or-equal matters for an expected zero: the allowed error is then 0, and only an exact
    // zero passes.
    EXPECT_LE(std::fabs(got - expect), std::fabs(expect) * kMethodTolerance);
    EXPECT_EQ(pEnd - text.c_str(), pStdEnd - text.c_str());
}

TEST(StrToDouble, RandomInputsAgreeWithinTheMethodsPrecision) {
    // The fixed seed, with plain remainders instead of library distributions, gives the same texts
    // on each run and each standard library.
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 20000; ++i) {
        // Stops at 18 digits, the number that StrToDouble keeps. Beyond that, dropped digits would
        // add an error the tolerance does not cover.
        const int nDigits = int(rng() % 18) + 1;
        std::string digits(1, char('1' + rng() % 9));
        while (int(digits.size()) < nDigits) digits += char('0' + rng() % 10);
        // Both ends are possible, giving texts such as ".123" and "123.".
        const int nPoint = int(rng() % (nDigits + 1));
        // Runs from -280 to 280. With up to 18 digits before the point the value stays below
        // 1e298, and with none it is at least 1e-281, so neither overflow nor subnormals occur.
        const int nExp = int(rng() % 561) - 280;
        std::string text = rng() % 2 ? "-" : "";
        // Leading zeros must not use up any of the eighteen digits.
        if (rng() % 4 == 0) text += "000";
        text += digits.substr(0, size_t(nPoint)) + "." + digits.substr(size_t(nPoint));
        text += (rng() % 2 ? "e" : "E") + std::to_string(nExp);
        ExpectNear(text);
    }
    // Values at the edges that random texts hardly reach: eighteen digits on either side of the
    // point, many leading zeros, and numbers close to the largest double.
    for (const char* text :
         {"123456789012345678", "0.123456789012345678", "987654321987654321e-300",
          "1.7976931348623157e308", "2.2250738585072014e-290", "0.0000000000000000000000012345",
          "1e23", "8.98846567431158e307"})
        ExpectNear(text);
}

// Where 10^-e overflows the value may still be a double ("4.9406564584124654e-300" needs 10^-316).
TEST(StrToDouble, ValuesNearTheSmallestDoubles) {
    for (const char* text : {"4.9406564584124654e-300", "2.2250738585072014e-308",
                             "0.0000000000000000012345e-290", "-123456789012345678e-320"})
        ExpectNear(text);
    // Below the normal range the result is subnormal, with what little precision remains.
    for (const char* text : {"1e-320", "4.9406564584124654e-324", "123456789e-330"}) {
        SCOPED_TRACE(text);
        const double expect = strtod(text, nullptr);
        // Allows two steps of the smallest subnormal, because a relative tolerance would shrink to
        // less than one step here.
        EXPECT_NEAR(StrToDouble(text), expect, 2 * std::numeric_limits<double>::denorm_min());
    }
    // Less than half the smallest subnormal, so it rounds to plain zero.
    EXPECT_EQ(StrToDouble("1e-400"), 0.0);
}

TEST(StrToDouble, DigitsBeyondEighteenAreDropped) {
    // A dropped digit before the point still counts towards the magnitude: the nineteenth digit
    // goes, and the exponent grows by one. One after the point, as in the third line, simply
    // vanishes.
    EXPECT_EQ(StrToDouble("1234567890123456789"), StrToDouble("123456789012345678e1"));
    EXPECT_EQ(StrToDouble("1234567890123456789999.5"), StrToDouble("123456789012345678e4"));
    EXPECT_EQ(StrToDouble("0.12345678901234567899"), StrToDouble("0.123456789012345678"));
    // The eighteenth digit still decides between two neighbours 4 apart...
    EXPECT_EQ(StrToDouble("18014398509481986.1"), 18014398509481988.0);
    // Seventeen digits are read exactly, and the value lies halfway between ...984 and ...988, so
    // the tie goes to the even neighbour.
    EXPECT_EQ(StrToDouble("18014398509481986"), 18014398509481984.0);
    // ...and the digits round once more on their way in, where the C library would give ...984.
    EXPECT_EQ(StrToDouble("18014398509481986.0"), 18014398509481988.0);
    const char* text = "1234567890123456789012x";
    const char* pEnd = nullptr;
    StrToDouble(text, &pEnd);
    // Dropped digits are still consumed: the end pointer passes all 22 and stops at the x.
    EXPECT_EQ(*pEnd, 'x');
}

TEST(StrToDouble, ExponentsBeyondTheTableAreCut) {
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case { const char* text; double expect; bool bRange; };
    // errno reports an exponent that was cut, not an infinite result. That is why 1e400 overflows
    // to infinity without ERANGE, while 0e999 is an exact 0 and still sets it. The twenty-digit
    // exponent must not wrap round while it is being read.
    for (auto [text, expect, bRange] : std::initializer_list<Case>{
             {"1e600", kInf, true},
             {"-1e600", -kInf, true},
             {"1e-600", 0.0, true},
             {"1e99999999999999999999", kInf, true},
             {"0e999", 0.0, true},  // no 0 x infinity
             {"1e400", kInf, false},
             {"1e-300", 1e-300, false}}) {
        SCOPED_TRACE(text);
        // Library calls don't reset errno on success, so a value left by the row before would look
        // like this row's.
        errno = 0;
        EXPECT_EQ(StrToDouble(text), expect);
        EXPECT_EQ(errno == ERANGE, bRange);
    }
}

TEST(DoubleToText, PlainAndScientificForms) {
    struct Case { double value; int nDigits; const char* expect; };
    // In these rows the shorter form is expected, and the plain one on a tie. 10000 and 1.e+4 both
    // take five characters, so it stays plain, while 100000 loses to 1.e+5. A whole mantissa keeps
    // its point in scientific form, a zero before the point is left out, and 0 digits count as
    // one, so 1234 gives 1000. Rounding can add a place: 9.9996 with four digits becomes 10.
    for (auto [value, nDigits, expect] : std::initializer_list<Case>{
             {0.5, 6, ".5"},
             {1200, 6, "1200"},
             {0.0012, 6, ".0012"},
             {0.00012, 6, ".00012"},
             {0.000015, 6, "1.5e-5"},
             {123456789, 19, "123456789"},
             {1e20, 6, "1.e+20"},
             {-1e20, 6, "-1.e+20"},
             {-2.5, 6, "-2.5"},
             {-0.25, 6, "-.25"},
             {0, 6, "0"},
             {10000, 6, "10000"},
             {100000, 6, "1.e+5"},
             {1234567, 3, "1230000"},
             {12345678, 3, "1.23e+7"},
             {2.0 / 3.0, 6, ".666667"},
             {9.9996, 4, "10"},
             {1234, 0, "1000"},
             {1e-300, 6, "1.e-300"},
             {1e100, 6, "1.e+100"},
             {-1.7976931348623157e308, 17, "-1.7976931348623157e+308"},
             {std::numeric_limits<double>::infinity(), 6, "inf"},
             {std::nan(""), 6, "nan"}}) {
        SCOPED_TRACE(expect);
        char buf[kDoubleTextSize];
        EXPECT_STREQ(DoubleToText(value, nDigits, buf), expect);
    }
}

TEST(DoubleToText, LongestTextsFitTheBuffer) {
    for (double value : {-1.2345678901234567e-100, -0.00012345678901234567, -123456.78901234567,
                         -1.2345678901234567e36}) {
        SGuardedBuffer buf(kDoubleTextSize);
        // Asking for 99 digits must be cut to what the buffer can hold, yet leave enough for the
        // exact comparison below, for which a double may need 17.
        DoubleToText(value, 99, buf.Data());
        EXPECT_TRUE(buf.GuardIntact());
        EXPECT_LT(strlen(buf.Data()), kDoubleTextSize);
        EXPECT_EQ(strtod(buf.Data(), nullptr), value);
    }
}

TEST(NumberTexts, FixedWidthDigitWriters) {
    using Writer = void (*)(uint32_t, char*);
    struct Case { Writer write; uint32_t value; const char* expect; };
    // The widths cover 32 bits with a little to spare. Seven base-32 digits hold 35 bits, so the
    // first one carries only the top two and never exceeds 3: 0x80000000 gives 2000000. Octal
    // behaves likewise, with eleven digits for 33 bits.
    for (auto [write, value, expect] : std::initializer_list<Case>{
             {IntToBase32, 0, "0000000"},
             {IntToBase32, 0xFFFFFFFF, "3VVVVVV"},
             {IntToBase32, 0x12345678, "0938LJO"},
             {IntToBase32, 0x80000000, "2000000"},
             {IntToHex, 0x12345678, "12345678"},
             {IntToHex, 0xDEADBEEF, "DEADBEEF"},
             {IntToHex, 0xA, "0000000A"},
             {IntToHexLower, 0xDEADBEEF, "deadbeef"},
             {IntToBin, 0x12345678, "00010010001101000101011001111000"},
             {IntToBin, 1, "00000000000000000000000000000001"},
             {IntToOctal, 0xFFFFFFFF, "37777777777"},
             {IntToOctal, 8, "00000000010"}}) {
        SCOPED_TRACE(expect);
        const size_t nLen = strlen(expect);
        // Exactly as long as the digits, so a terminator would land on the guard and fail the
        // check below.
        SGuardedBuffer buf(nLen);
        write(value, buf.Data());
        EXPECT_EQ(std::string(buf.Data(), nLen), expect);
        EXPECT_TRUE(buf.GuardIntact());  // no terminator
    }
}

TEST(NumberTexts, DigitReaders) {
    constexpr int kNone = -1;
    struct Case { char ch; int nBase32, nHex, nOct; };
    // The punctuation rows are the neighbours of the digit and letter ranges: / and : enclose the
    // digits, and @ and ` come just before A and a. \xE9 is negative where char is signed, so it
    // must not serve as a table index unconverted.
    for (auto [ch, nBase32, nHex, nOct] : std::initializer_list<Case>{
             {'0', 0, 0, 0},
             {'7', 7, 7, 7},
             {'8', 8, 8, kNone},
             {'9', 9, 9, kNone},
             {'a', 10, 10, kNone},
             {'F', 15, 15, kNone},
             {'g', 16, kNone, kNone},
             {'v', 31, kNone, kNone},
             {'V', 31, kNone, kNone},
             {'w', kNone, kNone, kNone},
             {'/', kNone, kNone, kNone},
             {':', kNone, kNone, kNone},
             {'@', kNone, kNone, kNone},
             {'`', kNone, kNone, kNone},
             {'\xE9', kNone, kNone, kNone}}) {
        SCOPED_TRACE(ch);
        using Reader = bool (*)(char, uint32_t&);
        for (auto [read, nExpect] : {std::pair<Reader, int>{Base32DigitValue, nBase32},
                                     {HexDigitValue, nHex},
                                     {OctDigitValue, nOct}}) {
            // No reader can produce 99, so finding it afterwards shows that a rejected character
            // left the output alone.
            uint32_t nValue = 99;
            EXPECT_EQ(read(ch, nValue), nExpect != kNone);
            EXPECT_EQ(nValue, nExpect == kNone ? 99u : uint32_t(nExpect));
        }
    }
}

TEST(NumberTexts, TwoDigitDates) {
    // The count alone ends the reading: the x after the year is never looked at, and "0712" with 2
    // gives just 7.
    EXPECT_EQ(ParseDecimalDigits("2024x", 4), 2024);
    EXPECT_EQ(ParseDecimalDigits("0712", 2), 7);
    EXPECT_EQ(ParseDecimalDigits("5", 0), 0);
    struct Case { int value; const char* expect; };
    for (auto [value, expect] : std::initializer_list<Case>{{0, "00"}, {7, "07"}, {99, "99"}}) {
        // Has no room for a terminator, as Put2Digits writes exactly two characters.
        char buf[2];
        Put2Digits(buf, value);
        EXPECT_EQ(std::string(buf, 2), expect);
    }
}

TEST(GuidText, PinnedEncodings) {
    struct Case { platform::GUID guid; const char* expect; };
    // Each half of the text holds 64 bits as a letter from A to P for four bits and twelve base-32
    // digits for sixty. The letter joins the top two bits of two 32-bit words, the second word's
    // being the higher. In the last row w0 gives 1 and w1 gives 2, so 2 * 4 + 1 = 9 is J; w2 gives
    // 0 and w3 gives 3, so 12 is M. The lower 30 bits of each word follow as six digits, first
    // word first.
    for (auto [guid, expect] : std::initializer_list<Case>{
             {{}, "A000000000000A000000000000"},
             {{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
              "PVVVVVVVVVVVVPVVVVVVVVVVVV"},
             // w0 = 0x40000001, w1 = 0x80000000, w2 = 0x20, w3 = 0xC0000000 in memory order
             {{0x40000001, 0x0000, 0x8000, {0x20, 0, 0, 0, 0, 0, 0, 0xC0}},
              "J000001000000M000010000000"}}) {
        SCOPED_TRACE(expect);
        SGuardedBuffer buf(kGuidTextSize);
        EXPECT_STREQ(EncodeGUIDText(guid, buf.Data()), expect);
        EXPECT_TRUE(buf.GuardIntact());
        platform::GUID decoded;
        ASSERT_TRUE(DecodeGUIDText(expect, decoded));
        EXPECT_EQ(decoded, guid);
    }
}

TEST(GuidText, RandomGuidsRoundTripInEitherCase) {
    for (int i = 0; i < 500; ++i) {
        const platform::GUID guid = platform::NewGuid();
        char text[kGuidTextSize];
        EncodeGUIDText(guid, text);
        // Two halves of 13 characters. The loop below writes to fixed positions up to 25, so a
        // shorter text has to stop the test here.
        ASSERT_EQ(strlen(text), 26u);
        platform::GUID decoded;
        ASSERT_TRUE(DecodeGUIDText(text, decoded)) << text;
        EXPECT_EQ(decoded, guid) << text;
        // Digits may come back in lower case (a URL or a case-folding file system).
        for (int j = 0; j < 26; ++j)
            if (j != 0 && j != 13 && text[j] >= 'A' && text[j] <= 'Z') text[j] += 'a' - 'A';
        // A fresh target for the second decoding, so the result of the first can't hide a failure
        // to write.
        platform::GUID lower;
        ASSERT_TRUE(DecodeGUIDText(text, lower)) << text;
        EXPECT_EQ(lower, guid) << text;
    }
}

TEST(GuidText, BadTextsFailAndChangeNothing) {
    // Differs from zero in each field, so both a cleared and a half-written result show up.
    const platform::GUID before{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    for (const char* text : {"Q000000000000A000000000000",   // letter beyond P
                             "A000000000000Q000000000000",   // second letter beyond P
                             "@000000000000A000000000000",   // letter below A
                             "a000000000000A000000000000",   // letters are upper case
                             "A0000W0000000A000000000000",   // digit beyond V
                             "A000000000000A00000000000!",   // bad last digit
                             "A000000000000A00000",          // short
                             ""}) {
        SCOPED_TRACE(text);
        // An exact-size copy: a short text must fail at its terminator without reading past it.
        std::unique_ptr<char[]> copy = DupString(text);
        platform::GUID guid = before;
        // Several rows fail only in the second half, after thirteen good characters. The result
        // may therefore be stored only when the whole text has been accepted.
        EXPECT_FALSE(DecodeGUIDText(copy.get(), guid));
        EXPECT_EQ(guid, before);
    }
}

}  // namespace
