/*
 * Converts font texts to CLogFont values and back, and checks the whole-number height rules behind
 * them. The tests are tables: each row goes through ParseFontText, FontTextOf, DlgLogFont or
 * MulDiv and is compared field by field, with SCOPED_TRACE naming the failing row. A negative
 * height is a size in pixels that the text gave or that came from points and DPI, while the
 * default height is positive. The tests share no state and can run in any order.
 */
#include "base/text/FontText.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

TEST(FontText, ParsedAsTheLogicalFont) {
    struct Case {
        const char* pszText;
        int nDpi;
        const char* pszFace;
        int32_t nHeight, nWeight;
        bool bItalic, bUnderline;
    };
    // A plain number is in points and is scaled: 12 at 96 DPI is 12 * 96 / 72 = 16, stored as -16.
    // A star means pixels, so *12 stays -12. The last weight letter wins (BL is 300, LB is 700),
    // and lower-case letters count for nothing. Without a comma the height is the default 14, but
    // with a comma and no number it is 0.
    for (const Case& c : std::initializer_list<Case>{
             {"Arial,*12", 96, "Arial", -12, 0, false, false},
             {"Arial,12", 96, "Arial", -16, 0, false, false},
             {"Arial,12", 120, "Arial", -20, 0, false, false},
             {"Arial,9", 96, "Arial", -12, 0, false, false},      // 12.0
             {"Arial,10", 96, "Arial", -13, 0, false, false},     // 13.33
             {"Arial,3", 108, "Arial", -5, 0, false, false},      // 4.5: half away from zero
             {"Arial", 96, "Arial", 14, 0, false, false},
             {"", 96, "Arial", 14, 0, false, false},
             {",10", 96, "Arial", -13, 0, false, false},
             {"Verdana,10 BU", 96, "Verdana", -13, 700, false, true},
             {"Verdana,10 BL", 96, "Verdana", -13, 300, false, false},
             {"Verdana,10 LB", 96, "Verdana", -13, 700, false, false},
             {"Tahoma,  *9 HIx", 96, "Tahoma", -9, 900, true, false},
             {"Tahoma,8M", 96, "Tahoma", -11, 500, false, false},
             {"Arial,10b", 96, "Arial", -13, 0, false, false},
             {"Arial,", 96, "Arial", 0, 0, false, false},
             {"Arial,x", 96, "Arial", 0, 0, false, false},
             {"Arial,99999999999", 96, "Arial", 1, 0, false, false}}) {  // MulDiv overflow: -1
        SCOPED_TRACE(c.pszText);
        CLogFont font = ParseFontText(c.pszText, c.nDpi);
        EXPECT_EQ(font.m_strFace, c.pszFace);
        EXPECT_EQ(font.m_nHeight, c.nHeight);
        EXPECT_EQ(font.m_nWeight, c.nWeight);
        EXPECT_EQ(font.m_bItalic, c.bItalic);
        EXPECT_EQ(font.m_bUnderline, c.bUnderline);
    }
}

TEST(FontText, FaceReadUpToSixtyFourCharacters) {
    std::string strLong(70, 'F');
    EXPECT_EQ(ParseFontText(strLong, 96).m_strFace, std::string(64, 'F'));
    // The face is cut at 64 characters, yet the six surplus ones must be skipped up to the comma,
    // or the size and weight would be lost.
    CLogFont font = ParseFontText(strLong + ",*10B", 96);
    EXPECT_EQ(font.m_strFace, std::string(64, 'F'));
    EXPECT_EQ(font.m_nHeight, -10);
    EXPECT_EQ(font.m_nWeight, 700);
}

TEST(FontText, WrittenFormAndBackAgain) {
    struct Case {
        const char* pszFace;
        int nPoints;
        int32_t nWeight;
        bool bItalic, bUnderline;
        const char* pszExpect;
    };
    // Only weights 300, 500, 700 and 900 appear as letters here; 0, 400 and 600 leave none. The
    // weight letter comes first, then U, then I.
    for (const Case& c : std::initializer_list<Case>{
             {"Tahoma", 12, 700, true, false, "Tahoma,12BI"},
             {"Tahoma", 9, 0, true, true, "Tahoma,9UI"},
             {"Arial", 10, 600, false, false, "Arial,10"},
             {"Arial", 10, 400, false, false, "Arial,10"},
             {"Arial", 10, 300, false, false, "Arial,10L"},
             {"Arial", 10, 500, false, true, "Arial,10MU"},
             {"Arial", 10, 900, false, false, "Arial,10H"}}) {
        SCOPED_TRACE(c.pszExpect);
        CLogFont font;
        font.m_strFace = c.pszFace;
        font.m_nWeight = c.nWeight;
        font.m_bItalic = c.bItalic;
        font.m_bUnderline = c.bUnderline;
        std::string strText = FontTextOf(font, c.nPoints);
        EXPECT_EQ(strText, c.pszExpect);
        // What is written reads back as the same style (weights without a letter: default).
        CLogFont back = ParseFontText(strText, 72);
        EXPECT_EQ(back.m_strFace, c.pszFace);
        // At 72 DPI a point is one pixel, so the height is the negated point size. The weight is
        // not compared, because 600 has no letter to come back from.
        EXPECT_EQ(back.m_nHeight, -c.nPoints);
        EXPECT_EQ(back.m_bItalic, c.bItalic);
        EXPECT_EQ(back.m_bUnderline, c.bUnderline);
    }
}

TEST(FontText, DialogFontHeightInWholeNumbers) {
    struct Case {
        int nPoints, nDpi;
        int32_t nHeight;
    };
    // This rounding is not MulDiv's: 10 points at 96 DPI are 13.33 pixels and give -14, where
    // ParseFontText gives -13. At 2000 DPI plain proportion would give 222, not 170.
    for (auto [nPoints, nDpi, nHeight] : std::initializer_list<Case>{
             {8, 96, -11}, {8, 120, -14}, {10, 96, -14}, {8, 72, -8}, {8, 0, 0}, {8, 2000, -170}}) {
        SCOPED_TRACE(testing::Message() << nPoints << " pt at " << nDpi);
        CLogFont font = DlgLogFont(nPoints, nDpi);
        EXPECT_EQ(font.m_nHeight, nHeight);
        EXPECT_EQ(font.m_nWeight, 100);
        EXPECT_EQ(font.m_strFace, "MS Sans Serif");
    }
}

TEST(FontText, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        int32_t a, b, c, expect;
    };
    // The last row needs a product wider than 32 bits, since INT32_MAX * 2 fits again only after
    // the division. A zero divisor and a result out of range both give -1.
    for (auto [a, b, c, expect] : std::initializer_list<Case>{
             {3, 108, 72, 5}, {-3, 108, 72, -5}, {3, -108, 72, -5}, {1, 1, 3, 0},
             {2, 1, 3, 1}, {5, 5, 0, -1}, {INT32_MAX, 2, 1, -1}, {INT32_MAX, 2, 2, INT32_MAX}}) {
        SCOPED_TRACE(testing::Message() << a << "*" << b << "/" << c);
        EXPECT_EQ(MulDiv(a, b, c), expect);
    }
}

}  // namespace
