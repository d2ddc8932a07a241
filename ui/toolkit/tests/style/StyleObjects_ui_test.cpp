// The style's objects made by the toolkit on the test display: font texts at the display's
// resolution, colours without the palette marker, the system colours, and a whole style load.
#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/settings.h>

#include "ui/toolkit/ToolkitWindowsPort_ui.h"
#include "base/text/FontText.h"
#include "base/text/FontText_ui.h"
#include "platform/files/Path.h"
#include "platform/image/TextRenderer.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"
#include "ui/toolkit/tests/UIStyleTestUtil.h"

namespace {

// The vertical resolution, since it converts font heights.
int ScreenDpi() { return wxScreenDC().GetPPI().GetHeight(); }

// The cell height FreeType gives the face at the em in pixels.
int CellOfEm(const char* pszFace, int nEm) {
    // The height is passed negative to ask for the em size rather than the cell height. A face
    // that cannot be made gives −1, which no real font height comes within 1 of.
    std::shared_ptr<platform::CTextFont> pFont = platform::CTextFont::Create({pszFace, -nEm});
    return pFont ? pFont->Render("Hg").nHeight : -1;
}

// Installs the real toolkit port for each test, so that fonts, pens and brushes are true wx
// objects. The scope sits in an optional so that SetUp() and TearDown() decide when the port comes
// and goes.
class StyleObjectsUi : public ::testing::Test {
protected:
    void SetUp() override {
        // emplace() forwards its arguments through a template, so the cast settles the function
        // pointer's type beforehand.
        m_guard.emplace(static_cast<CScopedPort<IToolkitPort>::Installer>(&InstallToolkitPort),
                        std::make_shared<CToolkitWindowsPort>());
        ResetUIStyleDefaults();
    }
    void TearDown() override {
        // The style is reset while the port that made its fonts is still installed.
        ResetUIStyleDefaults();
        m_guard.reset();
    }
    std::optional<CScopedPort<IToolkitPort>> m_guard;
};

TEST_F(StyleObjectsUi, FontTextsGivePixelAndPointSizes) {
    const int nDpi = ScreenDpi();
    ASSERT_GT(nDpi, 0);
    struct Case {
        const char* pszText;
        int nCell;         // text height, ±1 for the face's rounding
        double dPoints;    // ±72 / dpi: the size is whole pixels
        int nWeight;
        bool bItalic;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"Arial,*12,B", CellOfEm("Arial", 12), 12.0 * 72 / nDpi, 700, false},
             {"Arial,10", CellOfEm("Arial", MulDiv(10, nDpi, 72)), 10.0, 400, false},
             {"Arial,*24HI", CellOfEm("Arial", 24), 24.0 * 72 / nDpi, 900, true},
             {"Arial,9M", CellOfEm("Arial", MulDiv(9, nDpi, 72)), 9.0, 500, false},
             {"Arial,9L", CellOfEm("Arial", MulDiv(9, nDpi, 72)), 9.0, 300, false}}) {
        SCOPED_TRACE(c.pszText);
        std::shared_ptr<CStyleFont> pFont = ToolkitPort()->CreateStyleFont(c.pszText);
        ASSERT_TRUE(pFont);
        // Put into the slot by hand, so that StyleWxFont() can be read without loading a style.
        UIStyleState().m_fonts[SF_DIALOG] = pFont;
        const wxFont& font = StyleWxFont(SF_DIALOG);
        ASSERT_TRUE(font.IsOk());
        EXPECT_NEAR(GetFontHeight(font), c.nCell, 1);
        EXPECT_NEAR(font.GetFractionalPointSize(), c.dPoints, 72.0 / nDpi);
        EXPECT_EQ(font.GetNumericWeight(), c.nWeight);
        EXPECT_EQ(font.GetStyle() == wxFONTSTYLE_ITALIC, c.bItalic);
        // Arial is expected to resolve to this face, so the test display needs it as the
        // substitute.
        EXPECT_EQ(font.GetFaceName().utf8_string(), "Liberation Sans");
    }
    // A slot that holds no font gives an invalid wxFont, which callers can test with IsOk().
    EXPECT_FALSE(StyleWxFont(SF_TOOLTIP).IsOk());
}

TEST_F(StyleObjectsUi, ObjectsTakeColoursWithoutThePaletteMarker) {
    // Makes the brush and the pens from the reset colours, which follow the system's.
    StyleInit(false);
    wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    EXPECT_EQ(StyleDialogBrush().GetColour(), face);
    EXPECT_EQ(StyleDialogBrush().GetStyle(), wxBRUSHSTYLE_SOLID);
    EXPECT_EQ(StyleShadowPen().GetColour(), wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW));
    EXPECT_EQ(StyleStandardPen().GetColour(),
              wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWFRAME));
    EXPECT_EQ(StyleHighlightPen().GetWidth(), 1);
    EXPECT_EQ(StyleColor(SC_MENUSELBK),
              StyleSysColor(ESysColor::Highlight));
    wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    EXPECT_EQ(StyleWxColour(StyleColor(SC_MENUSELBK)), highlight);

    // The marker sits in the colour's high bits and must not reach wx: the brush and pen have to
    // show plain 10, 20, 30 once they are made anew.
    SetStyleColor(SC_DIALOGBK, StyleRGB(10, 20, 30) | kPaletteRelative);
    RenewStyleDrawObjects();
    EXPECT_EQ(StyleDialogBrush().GetColour(), wxColour(10, 20, 30));
    EXPECT_EQ(StyleDialogPen().GetColour(), wxColour(10, 20, 30));
    StyleExit();
    // After StyleExit() the accessor can still be called, and returns an invalid brush.
    EXPECT_FALSE(StyleDialogBrush().IsOk());
}

TEST_F(StyleObjectsUi, AStyleLoadsWithToolkitFonts) {
    // A load writes the chosen style's name to the registry, so the test gets a registry scope of
    // its own.
    testsupport::CRegistryScope registry;
    testsupport::CTempFolder styles{"styles"}, work{"work"};
    toolkittest::CSpaceManHooksFake spaces;
    spaces.m_strFolder = styles.Path().string() + "/";
    toolkittest::CStyleFixture style;
    style.m_streams["Fonts"] = "DIALOG:Arial,*12,B\n";
    style.m_streams["Colors"] = "DIALOGBK:1,2,3\n";
    toolkittest::WriteBytes(styles.Path() / "Wx.style", style.StyleBytes(work.Path()));
    platform::SetBaseFolder(work.Path());
    ASSERT_EQ(LoadUIStyle("Wx"), 1);
    platform::SetBaseFolder({});
    EXPECT_EQ(StyleWxFont(SF_DIALOG).GetNumericWeight(), 700);
    // The addresses are compared: the style names no room dialog font, so that slot shares the
    // dialog's very object.
    EXPECT_EQ(&StyleWxFont(SF_ROOMDIALOG), &StyleWxFont(SF_DIALOG));
    // The style does not name this font either, yet it exists: 24 pixels, weight 900, italic.
    const wxFont& huge = StyleWxFont(SF_HUGE);
    ASSERT_TRUE(huge.IsOk());
    EXPECT_NEAR(GetFontHeight(huge), CellOfEm("Arial", 24), 1);
    EXPECT_EQ(huge.GetNumericWeight(), 900);
    EXPECT_EQ(huge.GetStyle(), wxFONTSTYLE_ITALIC);
    // StyleInit() was not called here, so the load itself made the brush, from the style's own
    // colour.
    EXPECT_EQ(StyleDialogBrush().GetColour(), wxColour(1, 2, 3));
}

}  // namespace
