// Faces found through fontconfig and rendered by FreeType: Windows names mapping to their metric
// twins, the height rules, bold and decorations, and text the renderer cannot read.
#include "platform/image/TextRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

using platform::CFontRequest;
using platform::CTextFont;
using platform::CTextRun;

std::shared_ptr<CTextFont> Font(CFontRequest request) {
    std::shared_ptr<CTextFont> pFont = CTextFont::Create(request);
    EXPECT_NE(pFont, nullptr) << request.strFace;
    return pFont;
}

int Ink(const CTextRun& run) {
    return int(std::count_if(run.coverage.begin(), run.coverage.end(),
                             [](uint8_t c) { return c >= 128; }));
}

bool RowFull(const CTextRun& run, int y) {
    return std::all_of(run.coverage.begin() + y * run.nWidth,
                       run.coverage.begin() + (y + 1) * run.nWidth, [](uint8_t c) { return c; });
}

TEST(TextRenderer, WindowsFaceNamesMapToTheirTwins) {
    struct Case {
        const char* pszFace;
        int32_t nWeight;
        const char* pszFile;
    };
    for (const Case& c : {Case{"Arial", 0, "LiberationSans-Regular"},
                          Case{"Arial", 700, "LiberationSans-Bold"},
                          Case{"Times New Roman", 0, "LiberationSerif-Regular"},
                          Case{"Courier New", 0, "LiberationMono-Regular"}}) {
        SCOPED_TRACE(c.pszFace);
        std::shared_ptr<CTextFont> pFont = Font({c.pszFace, -16, 0, c.nWeight});
        ASSERT_NE(pFont, nullptr);
        EXPECT_NE(pFont->FacePath().find(c.pszFile), std::string::npos) << pFont->FacePath();
    }
}

// Families for the toolkit's fonts: never empty, and a name fontconfig does not know (also one
// longer than the platform's 31 characters) falls back to the sans face, not the serif one.
TEST(TextRenderer, FaceNamesMatchAFamily) {
    std::string strSans = platform::MatchFontFamily("sans-serif");
    ASSERT_FALSE(strSans.empty());
    EXPECT_NE(strSans, platform::MatchFontFamily("serif"));
    struct Case {
        const char* pszFace;
        std::string strFamily;
    };
    for (const Case& c : {Case{"Arial", "Liberation Sans"},
                          Case{"Times New Roman", "Liberation Serif"},
                          Case{"", strSans},
                          Case{"No Such Face Anywhere", strSans},
                          Case{"A face name much longer than thirty-one characters", strSans}}) {
        SCOPED_TRACE(c.pszFace);
        EXPECT_EQ(platform::MatchFontFamily(c.pszFace), c.strFamily);
    }
}

// A negative height is the em, a positive one the cell (ascent plus descent).
TEST(TextRenderer, HeightsAreTheCharacterOrTheCell) {
    std::shared_ptr<CTextFont> pEm = Font({"Arial", -16});
    ASSERT_NE(pEm, nullptr);
    EXPECT_EQ(pEm->EmPixels(), 16);
    CTextRun run = pEm->Render("Hi");
    EXPECT_GE(run.nHeight, 17);  // Liberation Sans: the cell is about 1.15 em
    EXPECT_LE(run.nHeight, 20);
    std::shared_ptr<CTextFont> pCell = Font({"Arial", 40});
    ASSERT_NE(pCell, nullptr);
    EXPECT_LT(pCell->EmPixels(), 40);
    EXPECT_NEAR(pCell->Render("Hi").nHeight, 40, 1);
    // A wider average character widens the text.
    std::shared_ptr<CTextFont> pWide = Font({"Arial", -16, 20});
    ASSERT_NE(pWide, nullptr);
    EXPECT_GT(pWide->Render("Hello").nWidth, pEm->Render("Hello").nWidth * 3 / 2);
}

TEST(TextRenderer, RunsHoldTheirGlyphsAndDecorations) {
    std::shared_ptr<CTextFont> pPlain = Font({"Arial", -16});
    ASSERT_NE(pPlain, nullptr);
    CTextRun hi = pPlain->Render("Hi");
    ASSERT_EQ(hi.coverage.size(), size_t(hi.nWidth * hi.nHeight));
    EXPECT_GT(Ink(hi), 20);
    EXPECT_GT(hi.nAscent, 0);
    EXPECT_LT(hi.nAscent, hi.nHeight);
    EXPECT_EQ(pPlain->Render("").nWidth, 0);
    EXPECT_EQ(Ink(pPlain->Render(" ")), 0);
    std::shared_ptr<CTextFont> pBold = Font({"Arial", -16, 0, 700});
    ASSERT_NE(pBold, nullptr);
    EXPECT_GT(Ink(pBold->Render("Hi")), Ink(hi));
    CFontRequest lined{"Arial", -16};
    lined.bUnderline = true;
    CTextRun under = Font(lined)->Render("Hi");
    bool bFull = false;
    for (int y = under.nAscent; y < under.nHeight; ++y) bFull = bFull || RowFull(under, y);
    EXPECT_TRUE(bFull);
    CFontRequest struck{"Arial", -16};
    struck.bStrikeOut = true;
    CTextRun through = Font(struck)->Render("Hi");
    bFull = false;
    for (int y = 0; y < through.nAscent; ++y) bFull = bFull || RowFull(through, y);
    EXPECT_TRUE(bFull);
}

// Broken UTF-8 and characters the face lacks still lay out.
TEST(TextRenderer, BrokenTextStillLaysOut) {
    std::shared_ptr<CTextFont> pFont = Font({"", 0});
    ASSERT_NE(pFont, nullptr);
    for (const char* psz : {"\xC3", "a\xFF" "b", "\xE2\x82", "\xF0\x9F\x98\x80", "x\0y"}) {
        CTextRun run = pFont->Render(psz);
        EXPECT_EQ(run.coverage.size(), size_t(run.nWidth) * size_t(run.nHeight));
    }
}

TEST(TextRenderer, DisplayResolution) {
    EXPECT_EQ(platform::DisplayDpiY(), 96);
    platform::SetDisplayDpiY(120);
    EXPECT_EQ(platform::DisplayDpiY(), 120);
    platform::SetDisplayDpiY(0);  // nothing known: back to 96
    EXPECT_EQ(platform::DisplayDpiY(), 96);
}

}  // namespace
