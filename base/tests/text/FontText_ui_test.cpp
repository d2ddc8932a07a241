// Font texts as toolkit fonts on the test display: heights measured against FreeType's own
// rendering of the same face, the styles, the settings, and the font dialog through its seam.
#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>

#include <atomic>
#include <thread>

#include "base/text/FontText_ui.h"
#include "base/settings/Registry.h"
#include "platform/threads/TaskQueue.h"
#include "platform/image/TextRenderer.h"
#include "platform/threads/Thread.h"
#include "testsupport/RegistryScope.h"

namespace {

// CreateFontFromText takes no DPI, so rows with point sizes work out their expected em from the
// screen's vertical resolution.
int ScreenDpi() { return wxScreenDC().GetPPI().GetHeight(); }

// The cell height (ascent plus descent) FreeType gives the face at the em in pixels.
int CellOfEm(const char* pszFace, int nEm) {
    // The negated height asks for an em size in pixels, the same sign rule that CLogFont follows.
    std::shared_ptr<platform::CTextFont> pFont = platform::CTextFont::Create({pszFace, -nEm});
    // The -1 can't pass for a height: the table test stops on it at its check that nCell is
    // positive.
    return pFont ? pFont->Render("Hg").nHeight : -1;
}

TEST(FontTextUi, TextsGiveTheirHeightsAndStyles) {
    const int nDpi = ScreenDpi();
    // Rows without a fixed face name only have to avoid this one, because which sans face stands
    // in for them depends on the fonts installed.
    const std::string strSerif = platform::MatchFontFamily("serif");
    struct Case {
        const char* pszText;
        int nCell;  // the expected text height, ±1 for the face's rounding
        wxFontWeight weight;
        bool bItalic;
        bool bUnderline;
        const char* pszFace;  // null: any face but the serif one
    };
    // Texts without a size expect 14 directly and not through CellOfEm, since a positive height is
    // the cell itself and not the em. Point sizes go through MulDiv first: 12 points at 96 DPI are
    // an em of 16 pixels. Lower-case "bi" must leave the font normal and upright.
    for (const Case& c : std::initializer_list<Case>{
             {"Arial,*12", CellOfEm("Arial", 12), wxFONTWEIGHT_NORMAL, false, false,
              "Liberation Sans"},
             {"Arial,*40", CellOfEm("Arial", 40), wxFONTWEIGHT_NORMAL, false, false,
              "Liberation Sans"},
             {"Arial,12BI", CellOfEm("Arial", MulDiv(12, nDpi, 72)), wxFONTWEIGHT_BOLD, true,
              false, "Liberation Sans"},
             {"Arial", 14, wxFONTWEIGHT_NORMAL, false, false, "Liberation Sans"},
             {"", 14, wxFONTWEIGHT_NORMAL, false, false, "Liberation Sans"},
             {"Verdana,10 BU", CellOfEm("Verdana", MulDiv(10, nDpi, 72)), wxFONTWEIGHT_BOLD,
              false, true, nullptr},
             {"Verdana,10 BL", CellOfEm("Verdana", MulDiv(10, nDpi, 72)), wxFONTWEIGHT_LIGHT,
              false, false, nullptr},
             {"Tahoma,*20bi", CellOfEm("Tahoma", 20), wxFONTWEIGHT_NORMAL, false, false, nullptr},
             {"MS Sans Serif,*13", CellOfEm("MS Sans Serif", 13), wxFONTWEIGHT_NORMAL, false,
              false, nullptr},
             {"No Such Face At All,*16", CellOfEm("sans-serif", 16), wxFONTWEIGHT_NORMAL, false,
              false, nullptr}}) {
        SCOPED_TRACE(c.pszText);
        wxFont font = CreateFontFromText(c.pszText);
        // The checks below read the font's properties, so an invalid font ends the test here.
        ASSERT_TRUE(font.IsOk());
        ASSERT_GT(c.nCell, 0);
        EXPECT_NEAR(GetFontHeight(font), c.nCell, 1);
        EXPECT_EQ(font.GetWeight(), c.weight);
        EXPECT_EQ(font.GetStyle() == wxFONTSTYLE_ITALIC, c.bItalic);
        EXPECT_EQ(font.GetUnderlined(), c.bUnderline);
        EXPECT_FALSE(font.GetStrikethrough());
        std::string strFace = font.GetFaceName().utf8_string();
        // A null face accepts whatever was matched, as long as it is not the serif face.
        if (c.pszFace)
            EXPECT_EQ(strFace, c.pszFace);
        else
            EXPECT_NE(strFace, strSerif);
        EXPECT_FALSE(strFace.empty());
    }
}

// A face name beyond the platform's 31 characters is passed on whole and still gives a font.
TEST(FontTextUi, LongFaceNamesStillGiveAFont) {
    // The name has 50 characters, so it also stays below the 64 at which ParseFontText cuts a
    // face.
    wxFont font = CreateFontFromText("A face name much longer than thirty-one characters,*16");
    ASSERT_TRUE(font.IsOk());
    EXPECT_EQ(font.GetFaceName().utf8_string(), platform::MatchFontFamily("sans-serif"));
    EXPECT_NEAR(GetFontHeight(font), CellOfEm("sans-serif", 16), 1);
}

TEST(FontTextUi, SettingsOrTheDefaultText) {
    // The scope opens before the first read, because the fallback half holds only while "Chat" has
    // no stored value.
    testsupport::CRegistryScope registry;
    wxFont fallback = CreateFontFromSetting("Chat", "Arial,*30B");
    EXPECT_NEAR(GetFontHeight(fallback), CellOfEm("Arial", 30), 1);
    EXPECT_EQ(fallback.GetWeight(), wxFONTWEIGHT_BOLD);
    ASSERT_TRUE(RegPutString("Fonts", "Chat", "Arial,*16I"));
    wxFont stored = CreateFontFromSetting("Chat", "Arial,*30B");
    EXPECT_NEAR(GetFontHeight(stored), CellOfEm("Arial", 16), 1);
    // The stored text replaces the default as a whole: the default's B must not carry over into
    // "Arial,*16I".
    EXPECT_EQ(stored.GetWeight(), wxFONTWEIGHT_NORMAL);
    EXPECT_EQ(stored.GetStyle(), wxFONTSTYLE_ITALIC);
}

TEST(FontTextUi, MeasuresText) {
    wxFont font = CreateFontFromText("Arial,*20");
    wxSize one = GetTextWidth(font, "Hello");
    wxSize two = GetTextWidth(font, "HelloHello");
    EXPECT_EQ(one.GetHeight(), GetFontHeight(font));
    EXPECT_GT(one.GetWidth(), 20);
    // Doubling the text doubles the width only to within a pixel, as widths come back as whole
    // numbers.
    EXPECT_NEAR(two.GetWidth(), 2 * one.GetWidth(), 1);
    // 1252 text: the e acute is one character, as wide as in UTF-8.
    EXPECT_EQ(GetTextWidth(font, "caf\xE9").GetWidth(),
              GetTextWidth(font, "cafe").GetWidth() +
                  (GetTextWidth(font, "\xE9").GetWidth() - GetTextWidth(font, "e").GetWidth()));
    // The equation above would also hold if the accented letter were dropped and measured 0, so
    // its width is checked by itself.
    EXPECT_GT(GetTextWidth(font, "\xE9").GetWidth(), 0);
}

TEST(FontTextUi, DialogFontFollowsTheDialogUnits) {
    wxFont font = CreateDlgFont(nullptr, 8);
    ASSERT_TRUE(font.IsOk());
    // DlgLogFont gives a negative em height and CellOfEm takes a positive one. At 96 DPI, 8 points
    // give -11 and so an em of 11.
    int nEm = -DlgLogFont(8, ScreenDpi()).m_nHeight;
    EXPECT_NEAR(GetFontHeight(font), CellOfEm("MS Sans Serif", nEm), 1);
}

struct CDialogAnswer {
    // Left empty, it plays the user's cancel.
    std::optional<wxFont> chosen;
    int nCalls = 0;
    wxFont initial;
    bool bOnMain = false;
};

// Replaces the font dialog with a function that records its call and returns a prepared answer, so
// no window opens and no user is needed.
class FontDialogUi : public testing::Test {
protected:
    void SetUp() override {
        // The thread running the test is declared the main one before the seam is set, since the
        // seam records whether it was called there.
        platform::SetMainThreadId(platform::CurrentThreadId());
        // The lambda holds a pointer to this fixture, so the seam must not outlive the test;
        // TearDown clears it.
        SetFontDialogSeam([this](const wxFont& initial) {
            ++m_answer.nCalls;
            m_answer.initial = initial;
            m_answer.bOnMain = platform::IsMainThread();
            return m_answer.chosen;
        });
    }
    void TearDown() override { SetFontDialogSeam(nullptr); }
    CDialogAnswer m_answer;
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the whole
    // test.
    testsupport::CRegistryScope m_registry;
};

TEST_F(FontDialogUi, ChosenFontsInTheWrittenForm) {
    struct Case {
        wxFont chosen;
        const char* pszText;
    };
    // The point size comes from the chosen font and not from the starting text's 16 pixels. Weight
    // 600 has no letter, so the last row ends after the number.
    for (const Case& c : std::initializer_list<Case>{
             {wxFont(wxFontInfo(12).FaceName("Tahoma").Bold().Italic()), "Tahoma,12BI"},
             {wxFont(wxFontInfo(9).FaceName("Tahoma").Underlined().Italic()), "Tahoma,9UI"},
             {wxFont(wxFontInfo(10).FaceName("Arial").Light()), "Arial,10L"},
             {wxFont(wxFontInfo(12).FaceName("Tahoma").Weight(600)), "Tahoma,12"}}) {
        SCOPED_TRACE(c.pszText);
        m_answer.chosen = c.chosen;
        EXPECT_EQ(ChooseFontText("Arial,*16B"), c.pszText);
    }
    // The dialog starts from the text's font.
    EXPECT_EQ(m_answer.initial.GetFaceName(), "Liberation Sans");
    EXPECT_EQ(m_answer.initial.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_TRUE(m_answer.bOnMain);
}

TEST_F(FontDialogUi, CancelStoresNothing) {
    ASSERT_TRUE(RegPutString("Fonts", "Balloon", "Arial,9"));
    m_answer.chosen.reset();
    EXPECT_EQ(ChooseFontText("Arial,9"), "");
    // A cancel returns 0 and must neither overwrite an existing value nor store the default under
    // a name that had none.
    EXPECT_EQ(ChooseFontSetting("Balloon", "Tahoma,8"), 0);
    EXPECT_EQ(ChooseFontSetting("Missing", "Tahoma,8"), 0);
    EXPECT_EQ(RegGetString("Fonts", "Balloon"), "Arial,9");
    EXPECT_EQ(RegGetString("Fonts", "Missing"), "");
    // Three calls show that each request reached the dialog and none returned early.
    EXPECT_EQ(m_answer.nCalls, 3);
}

TEST_F(FontDialogUi, ChosenSettingIsStored) {
    m_answer.chosen = wxFont(wxFontInfo(11).FaceName("Tahoma").Bold());
    EXPECT_EQ(ChooseFontSetting("Chat", "Arial,*20"), 1);
    EXPECT_EQ(RegGetString("Fonts", "Chat"), "Tahoma,11B");
    // The default started the dialog; the stored value starts the next one.
    EXPECT_EQ(m_answer.initial.GetFaceName(), "Liberation Sans");
    m_answer.chosen = wxFont(wxFontInfo(14).FaceName("Arial"));
    EXPECT_EQ(ChooseFontSetting("Chat", "Arial,*20"), 1);
    // The default "Arial,*20" is not bold, so a bold starting font can only come from the
    // "Tahoma,11B" stored by the first call.
    EXPECT_EQ(m_answer.initial.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(RegGetString("Fonts", "Chat"), "Arial,14");
}

// From another thread the dialog still runs on the main thread.
TEST_F(FontDialogUi, OtherThreadsGoThroughTheMainThread) {
    m_answer.chosen = wxFont(wxFontInfo(12).FaceName("Tahoma").Bold().Italic());
    // Set after strResult, it lets the main thread leave its loop only when the worker has its
    // answer.
    std::atomic<bool> bDone{false};
    std::string strResult;
    std::thread worker([&] {
        strResult = ChooseFontText("Arial,10");
        bDone = true;
    });
    // The dialog runs as a task of the main queue while the worker waits for it. Joining at once
    // would block both threads for good, so this loop keeps serving the queue until the worker is
    // done.
    while (!bDone) {
        platform::MainQueue().RunPending();
        std::this_thread::yield();
    }
    // strResult is read only after the join, when the worker can no longer touch it.
    worker.join();
    EXPECT_EQ(strResult, "Tahoma,12BI");
    EXPECT_TRUE(m_answer.bOnMain);
    EXPECT_EQ(m_answer.nCalls, 1);
}

}  // namespace
