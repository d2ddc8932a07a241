// Painting of skinned windows on a memory device context with a synthetic style whose pieces are
// solid colours: the caption composed off-screen, the borders and bottom, the owner's menu bar,
// nothing drawn without a style, and CMemDC's copy of its clip box.
#include "ui/toolkit/skin/SkinPaint_ui.h"

#include <gtest/gtest.h>
#include <wx/settings.h>
#include <wx/dcmemory.h>

#include "base/errors/LogFile.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using namespace toolkittest;

template <class F>
wxImage Paint(int cx, int cy, F draw) {
    wxBitmap bmp(cx, cy, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        draw(dc);
    }
    return bmp.ConvertToImage();
}

class CMenuOwner : public ISkinCaptionOwner {
public:
    bool TitleAt(CPointL) override { return false; }
    void DrawMenuBar(CSkinPainter& painter, const CRectL& rc) override {
        m_rc = rc;
        // The bar draws through the caption's painter, into the caption bitmap.
        painter.Piece({16, SkinRect(0, 0, 8, 8), SkinRect(rc.nLeft, rc.nTop, 8, 8)});
    }
    void MenuPress(CPointL) override {}
    void MenuHover(CPointL) override {}
    CRectL m_rc;
};

class SkinPaint : public ::testing::Test {
protected:
    void SetUp() override {
        InstallStyleObjects();
        InstallSkinStyle();
    }
    void TearDown() override { ResetUIStyleDefaults(); }
};

TEST_F(SkinPaint, DFComposesTheCaptionAndDrawsBordersAndBottom) {
    NcSkinState state;
    state.m_nFlags = kNcMiniCaption | kNcNoMinMax;
    wxImage image = Paint(208, 60, [&](wxDC& dc) { DF(dc, 208, 60, state, "text"); });
    struct Case { const char* pszWhat; int x, y; uint32_t rgb; };
    for (const Case& c : std::initializer_list<Case>{
             {"left piece", 29, 19, kCapLeft.rgb},
             {"middle tile from L", 30, 0, kCapMiddle.rgb},
             {"right piece at W - 35", 173, 0, kCapRight.rgb},
             {"left top piece at C", 0, 20, kBorderTop.rgb},
             {"right top piece", 207, 25, kTopRight.rgb},
             {"left side below the top piece", 3, 26, kLeftSide.rgb},
             {"right side", 204, 30, kRightSide.rgb},
             {"bottom-left corner", 3, 54, kBottomLeft.rgb},
             {"bottom edge from B", 4, 59, kBottomEdge.rgb},
             {"bottom-right corner", 204, 54, kBottomRight.rgb},
             {"inside stays", 100, 40, 0xFFFFFFu}}) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(PixelRgb(image, c.x, c.y), c.rgb) << std::hex << PixelRgb(image, c.x, c.y);
    }

    // Narrower than L + Rp: the left piece, then the right piece over it at W − Rp.
    image = Paint(50, 30, [&](wxDC& dc) { DF(dc, 50, 30, state, ""); });
    EXPECT_EQ(PixelRgb(image, 14, 5), kCapLeft.rgb);
    EXPECT_EQ(PixelRgb(image, 15, 5), kCapRight.rgb);
    EXPECT_EQ(PixelRgb(image, 49, 5), kCapRight.rgb);

    // A mini caption with minimise and maximise buttons stretches sub-picture 49 into Rp × C.
    SetPicture(49, 2, 2, [](int32_t x) { return x ? kTile.w : kBottomEdge.w; });
    state.m_nFlags = kNcMiniCaption;
    image = Paint(208, 60, [&](wxDC& dc) { DF(dc, 208, 60, state, ""); });
    EXPECT_EQ(PixelRgb(image, 111, 19), kCapMiddle.rgb);
    EXPECT_EQ(PixelRgb(image, 112, 0), kBottomEdge.rgb);
    EXPECT_EQ(PixelRgb(image, 158, 19), kBottomEdge.rgb);
    EXPECT_EQ(PixelRgb(image, 161, 0), kTile.rgb);
    EXPECT_EQ(PixelRgb(image, 207, 19), kTile.rgb);
}

TEST_F(SkinPaint, TheOwnerDrawsItsMenuBarIntoTheCaption) {
    CMenuOwner owner;
    NcSkinState state;
    state.m_nFlags = kNcMiniCaption | kNcNoMinMax | kNcOwnerMenu;
    state.m_pOwner = &owner;
    SetStyleMetric(SM_MENUTOPMARGIN, 1);
    wxImage image = Paint(208, 60, [&](wxDC& dc) { DF(dc, 208, 60, state, ""); });
    // The text rectangle's left is L + margin + 2; its top C / 2 + "MENUTOPMARGIN".
    EXPECT_EQ(owner.m_rc.nLeft, 32);
    EXPECT_EQ(owner.m_rc.nTop, 11);
    EXPECT_EQ(PixelRgb(image, 33, 12), kTile.rgb);
    EXPECT_EQ(PixelRgb(image, 33, 10), kCapMiddle.rgb);
}

// Without caption pictures the plain look still gives the window a caption, borders and a
// close button, in the desktop's colours, and leaves the client area alone.
TEST_F(SkinPaint, WithoutAStyleThePlainLookDrawsCaptionAndBorders) {
    ResetUIStyleDefaults();
    NcSkinState state;
    state.m_nFlags = kNcMiniCaption | kNcNoMinMax;
    const int W = 120, H = 60;
    wxImage image = Paint(W, H, [&](wxDC& dc) {
        DF(dc, W, H, state, "");
        DF(dc, 0, 0, state, "");
    });
    auto rgb = [](wxSystemColour n) {
        const wxColour c = wxSystemSettings::GetColour(n);
        return uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue();
    };
    const CNcMetrics m = NcMetrics(state.m_nFlags, NcPictureSizesFromStyle());
    EXPECT_EQ(m.C, kPlainCaptionHeight);
    EXPECT_EQ(m.B, kPlainBorder);
    EXPECT_EQ(PixelRgb(image, 40, m.C / 2), rgb(wxSYS_COLOUR_HIGHLIGHT));
    EXPECT_EQ(PixelRgb(image, 0, H / 2), rgb(wxSYS_COLOUR_BTNSHADOW));
    EXPECT_EQ(PixelRgb(image, 1, H / 2), rgb(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(PixelRgb(image, W - 2, H / 2), rgb(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(PixelRgb(image, W / 2, H - 2), rgb(wxSYS_COLOUR_BTNFACE));
    EXPECT_EQ(PixelRgb(image, W / 2, H / 2), 0xFFFFFFu);   // the client area
    // The close button lies where the hit-test finds it, framed.
    const CNcButtonRects buttons = NcButtonRects(m, {0, 0, W, H});
    EXPECT_EQ(PixelRgb(image, buttons.rcClose.nLeft, buttons.rcClose.nTop + 5),
              rgb(wxSYS_COLOUR_BTNHIGHLIGHT));
    EXPECT_EQ(SkinNcHitTest({buttons.rcClose.nLeft + 5, buttons.rcClose.nTop + 5}, {0, 0, W, H},
                            state, false, m),
              kHitClose);
}

TEST(CMemDC, PaintsOffScreenAndCopiesTheClipBoxBack) {
    wxBitmap bmp(20, 10, 24);
    wxMemoryDC target(bmp);
    target.SetBackground(*wxWHITE_BRUSH);
    target.Clear();
    auto pixel = [&](int x, int y) {
        target.SelectObject(wxNullBitmap);
        wxImage image = bmp.ConvertToImage();
        target.SelectObject(bmp);
        return PixelRgb(image, x, y);
    };
    {
        target.SetClippingRegion(5, 2, 6, 4);
        CMemDC mem(target);
        ASSERT_TRUE(mem.IsOffScreen());
        mem.DC().SetPen(*wxTRANSPARENT_PEN);
        mem.DC().SetBrush(*wxRED_BRUSH);
        mem.DC().DrawRectangle(0, 0, 20, 10);
        mem.DC().SetBrush(*wxBLUE_BRUSH);
        mem.DC().DrawRectangle(6, 3, 1, 1);   // in the target's coordinates
    }
    target.DestroyClippingRegion();
    EXPECT_EQ(pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(pixel(5, 2), 0xFF0000u);
    EXPECT_EQ(pixel(6, 3), 0x0000FFu);
    EXPECT_EQ(pixel(10, 5), 0xFF0000u);
    EXPECT_EQ(pixel(11, 5), 0xFFFFFFu);
}

}  // namespace
