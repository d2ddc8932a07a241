// The choice dialog's preview painted through the device-context painter into a memory bitmap
// under Xvfb: the centred picture inside its frame, the style's shadow and highlight pens, and
// nothing outside the preview area.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/ui/ActorChoiceWnd_ui.h"
#include "base/testing/PortFake.h"
#include "base/testing/SpacesPortFake.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

uint32_t Rgb(const wxImage& image, int x, int y) {
    return uint32_t(image.GetRed(x, y)) << 16 | uint32_t(image.GetGreen(x, y)) << 8 |
           image.GetBlue(x, y);
}

uint32_t StyleRgb(EStyleColor n) {
    const uint32_t cr = StyleColor(n);  // 0x00BBGGRR
    return (cr & 0xFF) << 16 | (cr & 0xFF00) | (cr >> 16 & 0xFF);
}

// A red picture of 24 bits.
DIBHandle RedPicture(int32_t n) {
    DIBHandle hDIB = DIBCreate(n, n, 24);
    uint8_t* pBits = DIBBits(hDIB.Lock());
    for (int32_t i = 0; i < n * n; ++i) pBits[i * 3 + 2] = 0xFF;
    return hDIB;
}

TEST(ActorChoicePreviewUi, TheFramedPictureIsDrawnCentredInTheArea) {
    StyleInit(false);
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    spaces->m_fnLoadTextureDib = [](const char*) { return RedPicture(64); };
    wxBitmap bitmap(120, 170, 24);
    wxImage image;
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CActorChoiceDlg dlg;
        dlg.m_rcPreview = {310, 40, 410, 190};
        dlg.m_szPreview = "red.bmp";
        dlg.m_bReloadPreview = 1;
        // The control stands at (300, 30) of the dialog: the area is at (10, 10) of it.
        CDCPreviewPainter painter(dc, 300, 30);
        dlg.PaintPreview(painter);
    }
    image = bitmap.ConvertToImage();
    // The frame of 64 x 64 at (28, 53): left and top dark, right and bottom light.
    EXPECT_EQ(Rgb(image, 28, 80), StyleRgb(SC_DIALOGSHADOW));
    EXPECT_EQ(Rgb(image, 50, 53), StyleRgb(SC_DIALOGSHADOW));
    EXPECT_EQ(Rgb(image, 92, 80), StyleRgb(SC_DIALOGHIGHLIGHT));
    EXPECT_EQ(Rgb(image, 50, 117), StyleRgb(SC_DIALOGHIGHLIGHT));
    // The picture one pixel inside.
    EXPECT_EQ(Rgb(image, 29, 54), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 60, 85), 0xFF0000u);
    EXPECT_EQ(Rgb(image, 90, 115), 0xFF0000u) << "the last pixel of the picture";
    // Outside the frame and outside the area nothing changed.
    EXPECT_EQ(Rgb(image, 20, 80), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, 5, 5), 0xFFFFFFu);
    StyleExit();
}

}  // namespace
