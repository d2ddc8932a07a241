/*
 * Checks the Windows-1252 conversions to and from UTF-8 and UTF-16, and the case rules for its
 * letters. The bExact flag is preset to the wrong value before a first check, so a call that left
 * it alone would fail.
 */
#include "platform/Text1252.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Text1252, EveryByteSurvivesUtf8AndUtf16) {
    std::string all;
    // An int counter, since a uint8_t would wrap at 255 and never end the loop.
    for (int c = 1; c < 256; ++c) all += char(c);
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
        EXPECT_EQ(UnicodeToAnsi(cp), int(ch));
        EXPECT_EQ(AnsiToUtf8(std::string(1, char(ch))), utf8);
    }
}

TEST(Text1252, UnmappableAndMalformedBecomeQuestionMarks) {
    struct Case { const char* in; const char* out; };
    // A well-formed character that 1252 lacks gives one mark whatever its length, so the four
    // bytes F0 9F 98 80 become one. In the overlong and surrogate rows each rejected byte gives
    // its own.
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
    // The surrogate pair D83D DE00 counts as one character and gives one mark; the lone DC00 at
    // the end gives another.
    EXPECT_EQ(Utf16ToAnsi(u"\xD83D\xDE00z\xDC00", &bExact), "?z?");
    EXPECT_FALSE(bExact);
}

TEST(Text1252, CaseMapping) {
    struct Case { uint8_t lower, upper; };
    // Most pairs lie 0x20 apart, but 0x9A, 0x9C and 0x9E lie 0x10 from their capitals and 0xFF
    // lies 0x60 from 0x9F, so a fixed offset would not do.
    for (auto [l, u] : std::initializer_list<Case>{
             {'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0x9C, 0x8C},
             {0x9E, 0x8E}, {0xFF, 0x9F}}) {
        SCOPED_TRACE(int(l));
        EXPECT_EQ(AnsiUpper(l), u);
        EXPECT_EQ(AnsiLower(u), l);
    }
    // 0xF7 and 0xD7 are the division and multiplication signs: 0x20 apart like letters, yet they
    // must not change. The capitals of 0xDF and 0xB5 are not in 1252.
    for (uint8_t same : {uint8_t(0xDF), uint8_t(0xB5), uint8_t(0xF7), uint8_t(0xD7), uint8_t('1')}) {
        EXPECT_EQ(AnsiUpper(same), same);
        EXPECT_EQ(AnsiLower(same), same);
    }
    EXPECT_EQ(AnsiCompareNoCase("Tex.JPG", "tex.jpg"), 0);
    EXPECT_EQ(AnsiCompareNoCase("\xC9t\xE9", "\xE9T\xC9"), 0);
    EXPECT_LT(AnsiCompareNoCase("abc", "abd"), 0);
    // When one text begins with the other, the longer one sorts after it.
    EXPECT_GT(AnsiCompareNoCase("abcd", "ABC"), 0);
}

}  // namespace
}  // namespace platform
