/*
 * Checks the style's shared tables of colours, metrics, switches, fonts, sub-pictures and pins,
 * and the life of the brush, pens and fonts that go with them. The tests change one state, reached
 * through UIStyleState() or the functions around it, and read it back by number or by name. Where
 * drawing objects are made or released, a CStyleObjectsFake comes first: it logs the calls as
 * strings and counts what is still live, so that a wrong order, a double delete or a leak shows
 * up.
 */
#include <gtest/gtest.h>

#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/StyleObjectsFake.h"

namespace {

using toolkittest::CStyleObjectsFake;

// Resets on both sides of a test because the state outlives it: a colour written by one test would
// otherwise still be there for the next, or for other tests in the same program.
class UIStyleStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetUIStyleDefaults(); }
    void TearDown() override { ResetUIStyleDefaults(); }
};

TEST_F(UIStyleStateTest, TablesHoldTheirNamesAndDefaultsInOrder) {
    struct Color {
        EStyleColor n;
        const char* pszName;
        uint32_t cr;
    };
    // Each row ties an enumerator to its name and start value, so a table that slips by one entry
    // against the enumeration fails at a row behind the slip.
    for (auto [n, pszName, cr] : std::initializer_list<Color>{
             {SC_STANDARDBK, "STANDARDBK", 0xCECECE},
             {SC_CAPTIONTEXT, "CAPTIONTEXT", 0x02FFFFFF},
             {SC_PANELCONTR, "PANELCONTR", 0x0000C8},
             {SC_DIALOGSHADOW, "DIALOGSHADOW", 0xBABABA},
             {SC_TRANSPARENT, "TRANSPARENT", 0xFF00FF},
             {SC_EDITTEXT, "EDITTEXT", 0x02000000},
             {SC_ROOMWNDBK, "ROOMWNDBK", 0xCECECE},
             {SC_POPUPMENUBORDERD, "POPUPMENUBORDERD", 0x02800000},
             {SC_XMBACK, "XMBACK", 0xCECECE},
             {SC_HOTAREAACTIVE, "HOTAREAACTIVE", 0xC8FFC8},
             {SC_MENUBORDERL, "MENUBORDERL", 0x02FFFFFF},
             {SC_MENUBORDERD, "MENUBORDERD", 0xDEAA29},
             {SC_MAINMENUBORDERL, "MAINMENUBORDERL", 0x02FFFFFF},
             {SC_MAINMENUBORDERD, "MAINMENUBORDERD", 0xDEAA29},
             {SC_PREVIEWBK0, "PREVIEWBK0", 0x3E2828},
             {SC_VIDEOFRAME, "VIDEOFRAME", 0}}) {
        SCOPED_TRACE(pszName);
        EXPECT_STREQ(StyleColorName(n), pszName);
        EXPECT_EQ(StyleColor(n), cr);
    }
    // Fixes the number itself. The rows above go by enumerator and would still pass if an entry
    // were added ahead of this one in the enumeration and in both tables.
    EXPECT_EQ(SC_VIDEOFRAME, 54);

    struct Metric {
        EStyleMetric n;
        const char* pszName;
        int32_t nValue;
    };
    for (auto [n, pszName, nValue] : std::initializer_list<Metric>{
             {SM_CAPTIONTOPMARGIN, "CAPTIONTOPMARGIN", 4},
             {SM_PANELBUTWIDTH, "PANELBUTWIDTH", 24},
             {SM_NCMINOFF, "NCMINOFF", 69},
             {SM_XMMINRADIUS, "XMMINRADIUS", 100},
             {SM_ITEMPICWIDTH, "ITEMPICWIDTH", 80},
             {SM_SCOPEWIDTH, "SCOPEWIDTH", 72},
             {SM_SCOPEHEIGHT, "SCOPEHEIGHT", 54},
             {SM_SCOPESCENEWIDTH, "SCOPESCENEWIDTH", 50}}) {
        SCOPED_TRACE(pszName);
        EXPECT_STREQ(StyleMetricName(n), pszName);
        EXPECT_EQ(StyleMetric(n), nValue);
    }
    EXPECT_EQ(SM_SCOPESCENEWIDTH, 45);

    // Goes through the switches by number, so a second one turned on by default fails too. The
    // number is printed because no trace names the switch here.
    for (int n = 0; n < kStyleSwitchCount; ++n)
        EXPECT_EQ(StyleSwitch(EStyleSwitch(n)), n == SS_TILEXFERMON) << n;
    EXPECT_STREQ(StyleSwitchName(SS_TRANSPPANELBUT), "TRANSPPANELBUT");
    EXPECT_STREQ(StyleFontName(SF_SMALL), "SMALL");
    EXPECT_STREQ(StyleFontName(SF_TOOLTIP), "TOOLTIP");
    EXPECT_EQ(SF_ROOMDIALOG, 13);
    // The defaults bring no fonts: after a reset the slots are null until something fills them.
    for (int n = 0; n < kStyleFontCount; ++n) EXPECT_EQ(StyleFont(EStyleFont(n)), nullptr);
}

TEST_F(UIStyleStateTest, SubPictureRectanglesWithoutPictures) {
    struct Pic {
        int32_t n, x, y, cx, cy;
    };
    for (auto [n, x, y, cx, cy] : std::initializer_list<Pic>{{0, 0, 132, 180, 188},
                                                            {16, 416, 220, 64, 64},
                                                            {22, 216, 250, 12, 15},
                                                            {44, 180, 348, 288, 24},
                                                            {49, 242, 318, 83, 30},
                                                            {58, 384, 132, 96, 24}}) {
        SCOPED_TRACE(n);
        const CStyleSubPicture& pic = StylePicture(n);
        EXPECT_EQ(pic.x, x);
        EXPECT_EQ(pic.y, y);
        EXPECT_EQ(pic.cx, cx);
        EXPECT_EQ(pic.cy, cy);
        // The rectangle is known before a bitmap is loaded; the bitmap and its own width are kept
        // apart from it and start empty.
        EXPECT_FALSE(pic.m_pDIB);
        EXPECT_EQ(pic.m_nWidth, 0);
    }
    // Numbers outside the table are pictures the style does not have.
    EXPECT_EQ(StylePicture(-1).cx, 0);
    // The count is the first number past the end. The lookup returns a reference, so a number
    // outside the table still needs an empty entry to refer to.
    EXPECT_EQ(StylePicture(kStylePictureCount).cx, 0);
}

TEST_F(UIStyleStateTest, ColoursByExactNameIgnoringCase) {
    EXPECT_EQ(FindStyleColor("dialogbk"), SC_DIALOGBK);
    EXPECT_EQ(FindStyleColor("VideoFrame"), SC_VIDEOFRAME);
    // One letter too many, a mere prefix, nothing at all and a leading blank: matching by prefix
    // or trimming the name would let one of them through.
    for (const char* psz : {"DIALOGBKX", "DIALOG", "", " DIALOGBK"}) {
        SCOPED_TRACE(psz);
        EXPECT_EQ(FindStyleColor(psz), -1);
        // 7 is a marker: a failed lookup has to leave the caller's variable as it was.
        uint32_t cr = 7;
        EXPECT_FALSE(GetStyleColorByName(psz, cr));
        EXPECT_EQ(cr, 7u);
        EXPECT_FALSE(PutStyleColorByName(psz, 1));
    }
    EXPECT_TRUE(PutStyleColorByName("editBK", 0x123456));
    uint32_t cr = 0;
    EXPECT_TRUE(GetStyleColorByName("EDITBK", cr));
    EXPECT_EQ(cr, 0x123456u);
    // Written by name and read by number: both ways must reach the same entry.
    EXPECT_EQ(StyleColor(SC_EDITBK), 0x123456u);
}

TEST_F(UIStyleStateTest, StartUpMakesObjectsFromSystemColours) {
    CStyleObjectsFake objects;
    StyleInit(false);
    // The comparison covers order as well as content: one brush, then four pens, with 101010 used
    // for the brush and again for the first pen.
    EXPECT_EQ(objects.TakeCalls(), (std::vector<std::string>{
                                       "CreateBrush 101010", "CreatePen 101010",
                                       "CreatePen 202020", "CreatePen 303030",
                                       "CreatePen 404040"}));
    const CStyleDrawObjects& o = StyleDrawObjects();
    EXPECT_EQ(CStyleObjectsFake::ColorOf(o.m_pDialogBrush.get()), 0x101010u);
    EXPECT_EQ(CStyleObjectsFake::ColorOf(o.m_pShadowPen.get()), 0x202020u);
    EXPECT_EQ(CStyleObjectsFake::ColorOf(o.m_pHighlightPen.get()), 0x303030u);
    EXPECT_EQ(CStyleObjectsFake::ColorOf(o.m_pStandardPen.get()), 0x404040u);
    EXPECT_EQ(StyleColor(SC_MENUBK), 0x505050u);
    EXPECT_EQ(StyleColor(SC_MENUTEXT), 0x606060u);
    EXPECT_EQ(StyleColor(SC_MENUSELBK), 0x707070u);
    EXPECT_EQ(StyleColor(SC_MENUSELTEXT), 0x808080u);
    EXPECT_EQ(StyleColor(SC_MENUGRAYTEXT), 0x02FFFFFFu);
    EXPECT_EQ(StyleMetric(SM_SCOPEWIDTH), 72);

    // A second start-up replaces the objects; the small scope is the mode's own.
    StyleInit(true);
    EXPECT_EQ(StyleMetric(SM_SCOPEWIDTH), 40);
    EXPECT_EQ(StyleMetric(SM_SCOPEHEIGHT), 30);
    // Ten would be live here if the second start-up had kept the first five.
    EXPECT_EQ(objects.m_nLive, 5);

    StyleExit();
    EXPECT_EQ(objects.m_nLive, 0);
    EXPECT_FALSE(StyleDrawObjects().m_pDialogBrush);
}

TEST_F(UIStyleStateTest, ReleaseDeletesASharedRoomDialogFontOnce) {
    CStyleObjectsFake objects;
    CUIStyleState& s = UIStyleState();
    s.m_fonts[SF_DIALOG] = ToolkitPort()->CreateStyleFont("Arial,9");
    // Both slots hold the same pointer, so a release that deleted slot by slot without comparing
    // would delete this font twice.
    s.m_fonts[SF_ROOMDIALOG] = s.m_fonts[SF_DIALOG];
    s.m_fonts[SF_HUGE] = ToolkitPort()->CreateStyleFont("Arial,*24HI");
    s.m_pictures[3].m_pDIB = std::make_shared<const DIBHandle>(DIBCreate(2, 2, 16));
    s.m_pictures[3].m_nWidth = s.m_pictures[3].m_nHeight = 2;
    // Drops the log of the creations, so that the list compared below holds just what the release
    // does.
    objects.TakeCalls();

    EXPECT_EQ(ReleaseUIStyle(), 1);
    EXPECT_EQ(objects.TakeCalls(), (std::vector<std::string>{"DeleteFont Arial,9",
                                                             "DeleteFont Arial,*24HI"}));
    EXPECT_EQ(objects.m_nLive, 0);
    for (int n = 0; n < kStyleFontCount; ++n) EXPECT_EQ(StyleFont(EStyleFont(n)), nullptr);
    EXPECT_FALSE(StylePicture(3).m_pDIB);
    EXPECT_EQ(StylePicture(3).m_nWidth, 0);
    // The rectangle stays for the next sheet.
    EXPECT_EQ(StylePicture(3).cx, 30);
}

TEST_F(UIStyleStateTest, PinPicturesAreFoundByNameIgnoringCaseOnceMade) {
    // Records last for the run, so this one has a name no style loads.
    EXPECT_EQ(FindPinPicture("NEVERMADE"), nullptr);
    // Indexing makes the record, while FindPinPicture just looks. The lookup below must give the
    // address of this very record, not of a copy.
    CPinPicture& pin = UIStyleState().m_pins["TESTPIN"];
    pin.m_nInterval = 20;
    EXPECT_EQ(FindPinPicture("testPin"), &pin);
    EXPECT_EQ(FindPinPicture("TESTPINS"), nullptr);
    // The interval was set to 20 above, so finding 75 afterwards shows that Reset writes the value
    // rather than leaving it.
    pin.Reset();
    EXPECT_EQ(pin.m_nFlags, 17);
    EXPECT_EQ(pin.m_nStepX, 1);
    EXPECT_EQ(pin.m_nStepY, 1);
    EXPECT_EQ(pin.m_nInterval, 75);
    EXPECT_EQ(pin.m_nCellWidth, 5);
    EXPECT_EQ(pin.m_nCellHeight, 5);
    EXPECT_FALSE(pin.m_pDIB);
}

}  // namespace
