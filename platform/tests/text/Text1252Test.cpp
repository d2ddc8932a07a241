/*
 * Checks the conversions between Windows-1252 and Unicode, the case mapping and the character
 * classes. Round trips and known pairs cover the conversions, and damaged input shows what is
 * replaced and how the exactness flag reports it. The class table is first compared with known
 * bytes, then tested for each byte value against the case functions and the code points, so a
 * change to one table that the others do not follow fails here.
 */
#include "platform/text/Text1252.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace platform {
namespace {

TEST(Text1252, EveryByteSurvivesUtf8AndUtf16) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += char(c);
    // Starts as false, so the true expected below must have been set by the call.
    bool bExact = false;
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all), &bExact), all);
    EXPECT_TRUE(bExact);
    EXPECT_EQ(Utf16ToAnsi(AnsiToUtf16(all), &bExact), all);
    EXPECT_TRUE(bExact);
}

TEST(Text1252, KnownMappings) {
    struct Case { uint8_t ch; char32_t cp; const char* utf8; };
    for (auto [ch, cp, utf8] : std::initializer_list<Case>{
             {0x41, U'A', "A"},
             {0x80, 0x20AC, "\xE2\x82\xAC"},
             {0x81, 0x0081, "\xC2\x81"},  // undefined in 1252: kept as the C1 control
             {0x8D, 0x008D, "\xC2\x8D"},
             {0x9F, 0x0178, "\xC5\xB8"},
             {0xA0, 0x00A0, "\xC2\xA0"},
             {0xE9, 0x00E9, "\xC3\xA9"},
             {0xFF, 0x00FF, "\xC3\xBF"}}) {
        SCOPED_TRACE(int(ch));
        EXPECT_EQ(AnsiToUnicode(ch), cp);
        // Compared as int, the type of the result, so a value outside the byte range could not
        // pass by being narrowed.
        EXPECT_EQ(UnicodeToAnsi(cp), int(ch));
        EXPECT_EQ(AnsiToUtf8(std::string(1, char(ch))), utf8);
    }
}

TEST(Text1252, UnmappableAndMalformedBecomeQuestionMarks) {
    struct Case { const char* in; const char* out; };
    // A well-formed character that 1252 lacks gives one question mark however many bytes it takes,
    // while malformed input gives one per byte: C0 80 becomes two and ED A0 80 three. The first
    // literal is split because "b" would otherwise be read as part of the hex escape.
    for (auto [in, out] : std::initializer_list<Case>{
             {"a\xE2\x98\x83" "b", "a?b"},     // snowman: not in 1252
             {"\xC3", "?"},                  // cut sequence
             {"\xC0\x80", "??"},             // overlong NUL
             {"\xED\xA0\x80", "???"},        // surrogate
             {"\xF0\x9F\x98\x80x", "?x"}}) { // outside the BMP
        SCOPED_TRACE(in);
        bool bExact = true;
        EXPECT_EQ(Utf8ToAnsi(in, &bExact), out);
        EXPECT_FALSE(bExact);
    }
    bool bExact = true;
    // The pair D83D DE00 is one character and gives one question mark, the z stays, and the lone
    // DC00 gives another.
    EXPECT_EQ(Utf16ToAnsi(u"\xD83D\xDE00z\xDC00", &bExact), "?z?");
    EXPECT_FALSE(bExact);
}

TEST(Text1252, CaseMapping) {
    struct Case { uint8_t lower, upper; };
    // The distance between the cases is not constant: E0 to C0 is 0x20, 9A to 8A is 0x10 and FF to
    // 9F is 0x60, so subtracting a fixed offset would not do.
    for (auto [l, u] : std::initializer_list<Case>{
             {'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0x9C, 0x8C},
             {0x9E, 0x8E}, {0xFF, 0x9F}}) {
        SCOPED_TRACE(int(l));
        EXPECT_EQ(AnsiUpper(l), u);
        EXPECT_EQ(AnsiLower(u), l);
    }
    // D7 and F7 lie 0x20 apart like a pair of letters but are the multiplication and division
    // signs. DF and B5 are small letters without a capital in 1252.
    for (uint8_t same : {uint8_t(0xDF), uint8_t(0xB5), uint8_t(0xF7), uint8_t(0xD7), uint8_t('1')}) {
        EXPECT_EQ(AnsiUpper(same), same);
        EXPECT_EQ(AnsiLower(same), same);
    }
    EXPECT_EQ(AnsiCompareNoCase("Tex.JPG", "tex.jpg"), 0);
    EXPECT_EQ(AnsiCompareNoCase("\xC9t\xE9", "\xE9T\xC9"), 0);
    EXPECT_LT(AnsiCompareNoCase("abc", "abd"), 0);
    // The first three letters are equal without case, so the longer text is the greater.
    EXPECT_GT(AnsiCompareNoCase("abcd", "ABC"), 0);
}

TEST(Text1252, CharClassOfKnownBytes) {
    struct Case { uint8_t ch; uint8_t cls; };
    for (auto [ch, cls] : std::initializer_list<Case>{
             {0x00, kClassControl},
             {'\t', kClassControl | kClassSpace | kClassBlank},
             {'\n', kClassControl | kClassSpace},
             {'\r', kClassControl | kClassSpace},
             {' ', kClassSpace | kClassBlank},
             {'!', kClassPunct},
             {'0', kClassDigit | kClassHexDigit},
             {'9', kClassDigit | kClassHexDigit},
             {'A', kClassUpper | kClassHexDigit},
             {'F', kClassUpper | kClassHexDigit},
             {'G', kClassUpper},
             {'f', kClassLower | kClassHexDigit},
             {'g', kClassLower},
             {'~', kClassPunct},
             {0x7F, kClassControl},
             {0x80, kClassPunct},    // euro sign
             {0x81, kClassControl},  // undefined: the C1 control
             {0x83, kClassLower},    // f with hook
             {0x8A, kClassUpper},    // S caron
             {0x9A, kClassLower},
             {0x9D, kClassControl},
             {0x9F, kClassUpper},    // Y diaeresis
             {0xA0, kClassSpace | kClassBlank},
             {0xAA, kClassLower},
             {0xAD, kClassPunct},    // soft hyphen
             {0xB2, kClassDigit | kClassPunct},
             {0xB5, kClassLower},
             {0xBC, kClassPunct},
             {0xC0, kClassUpper},
             {0xD7, kClassPunct},    // multiplication sign
             {0xDF, kClassLower},    // sharp s
             {0xF7, kClassPunct},
             {0xFF, kClassLower}}) {
        SCOPED_TRACE(int(ch));
        // Compares the whole mask, so a surplus class bit fails as much as a missing one.
        EXPECT_EQ(AnsiCharClass(ch), cls);
    }
}

// The class table and the case tables are kept by hand; they must tell the same story.
TEST(Text1252, CharClassAgreesWithCaseAndCodePoints) {
    // Small letters whose capital does not exist in 1252; they are exempt from the rule that
    // upper-casing changes a small letter.
    const std::set<int> lowerWithoutCapital = {0x83, 0xAA, 0xB5, 0xBA, 0xDF};
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        uint8_t ch = uint8_t(c);
        uint8_t cls = AnsiCharClass(ch);
        EXPECT_NE(cls, 0);
        EXPECT_FALSE((cls & kClassUpper) && (cls & kClassLower));
        // A capital must lead to a small letter and back to itself, as 8A goes to 9A and returns.
        // Any other byte must be left alone by AnsiLower.
        if (cls & kClassUpper) {
            uint8_t lower = AnsiLower(ch);
            EXPECT_NE(lower, ch);
            EXPECT_TRUE(AnsiCharClass(lower) & kClassLower);
            EXPECT_EQ(AnsiUpper(lower), ch);
        } else {
            EXPECT_EQ(AnsiLower(ch), ch);
        }
        if ((cls & kClassLower) && !lowerWithoutCapital.count(c)) {
            EXPECT_NE(AnsiUpper(ch), ch);
        } else if (!(cls & kClassLower)) {
            EXPECT_EQ(AnsiUpper(ch), ch);
        }
        char32_t cp = AnsiToUnicode(ch);
        // Control is judged by code point, not by byte: 0x80 maps to 20AC and is none, while 0x81
        // maps to 0081 and is one.
        EXPECT_EQ(bool(cls & kClassControl), cp < 0x20 || (cp >= 0x7F && cp < 0xA0));
        // The test for c < 0x80 comes first, so isxdigit is asked about ASCII only and the locale
        // cannot affect the upper half.
        EXPECT_EQ(bool(cls & kClassHexDigit), c < 0x80 && std::isxdigit(c));
    }
    // The loop above skips the upper-casing of these bytes, so it is checked here that they map to
    // themselves.
    for (int c : lowerWithoutCapital) {
        SCOPED_TRACE(c);
        EXPECT_EQ(AnsiUpper(uint8_t(c)), c);
    }
}

}  // namespace
}  // namespace platform
