// Pictures on a device context: plain and keyed copies of a part, clipped to the picture, the
// device bitmaps kept once per picture, and a pin field drawn through the surface.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>

#include "ui/toolkit/controls/PictureSurface_ui.h"
#include "ui/toolkit/dialogs/PinField.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

constexpr uint16_t kRed = 0xF800;
const uint16_t kKey = Pack565(255, 0, 255);

// A 16-bit picture from rows of words, top row first.
StyleDIB Picture(std::initializer_list<std::initializer_list<uint16_t>> rows) {
    int32_t nHeight = int32_t(rows.size()), nWidth = int32_t(rows.begin()->size());
    DIBHandle h = DIBCreate(nWidth, nHeight, 16);
    uint8_t* pBits = DIBBits(h.Lock());
    size_t nStride = size_t(DIBRowBytes(nWidth, 16));
    int32_t y = 0;
    for (auto row : rows) {
        int32_t x = 0;
        for (uint16_t w : row) dib::Put16(pBits + size_t(nHeight - 1 - y) * nStride + size_t(2 * x++), w);
        ++y;
    }
    return std::make_shared<const DIBHandle>(std::move(h));
}

// Draws on a white bitmap and answers the result.
template <class F>
wxImage DrawOnWhite(int nWidth, int nHeight, F draw) {
    wxBitmap bmp(nWidth, nHeight, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        CDCPictureSurface surface(dc);
        draw(surface);
    }
    return bmp.ConvertToImage();
}

wxColour At(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

class PictureSurfaceUi : public ::testing::Test {
protected:
    void SetUp() override { ResetUIStyleDefaults(); }
    void TearDown() override { ResetUIStyleDefaults(); }
};

TEST_F(PictureSurfaceUi, CopiesPartsPlainOrKeyedAndClipsToThePicture) {
    StyleDIB pPic = Picture({{kRed, kKey, kRed, kKey}, {kKey, kRed, kKey, kRed}});
    const wxColour red(248, 0, 0), white(255, 255, 255), magenta(248, 0, 248);

    wxImage keyed = DrawOnWhite(20, 10, [&](CPictureSurface& s) { s.DrawPicture(2, 3, 4, 2, pPic, 0, 0, true); });
    EXPECT_EQ(At(keyed, 2, 3), red);
    EXPECT_EQ(At(keyed, 3, 3), white);  // the key leaves the target
    EXPECT_EQ(At(keyed, 3, 4), red);
    EXPECT_EQ(At(keyed, 1, 3), white);

    wxImage plain = DrawOnWhite(20, 10, [&](CPictureSurface& s) {
        s.DrawPicture(2, 3, 4, 2, pPic, 0, 0, false);
        // Two columns from x 2 of the picture; the rest of the part lies outside it.
        s.DrawPicture(10, 0, 4, 2, pPic, 2, 0, false);
        s.DrawPicture(15, 0, 4, 2, pPic, 9, 9, false);
        s.DrawPicture(15, 0, 4, 2, nullptr, 0, 0, false);
    });
    EXPECT_EQ(At(plain, 3, 3), magenta);
    EXPECT_EQ(At(plain, 10, 0), red);
    EXPECT_EQ(At(plain, 11, 0), magenta);
    EXPECT_EQ(At(plain, 12, 0), white);
    EXPECT_EQ(At(plain, 15, 0), white);
}

TEST_F(PictureSurfaceUi, EachPictureIsConvertedOnceAndForgottenWithIt) {
    size_t nBefore = PictureBitmapCacheSize();
    StyleDIB pPic = Picture({{kRed, kKey}});
    const wxBitmap& first = PictureBitmap(pPic, false);
    ASSERT_TRUE(first.IsOk());
    EXPECT_EQ(&PictureBitmap(pPic, false), &first);
    EXPECT_TRUE(PictureBitmap(pPic, true).GetMask());
    EXPECT_EQ(PictureBitmapCacheSize(), nBefore + 1);
    pPic.reset();
    EXPECT_EQ(PictureBitmapCacheSize(), nBefore);

    // A picture whose block stops short of its rows is not drawn.
    DIBHandle cut = DIBCreate(4, 4, 16);
    ASSERT_TRUE(cut.Resize(cut.Size() - 8));
    EXPECT_FALSE(PictureBitmap(std::make_shared<const DIBHandle>(std::move(cut)), false).IsOk());
}

TEST_F(PictureSurfaceUi, PinFieldDrawsItsPinsThroughTheSurface) {
    auto& pics = UIStyleState().m_pictures;
    pics[26].m_pDIB = Picture({{kRed, kRed}, {kRed, kRed}});
    CPinPicture& pin = UIStyleState().m_pins["TEST"];
    DIBHandle h = DIBCreate(16, 16, 1);
    DIBBits(h.Lock())[15 * 4] = 0x80;  // pin (0, 0): the top row is stored last
    pin.m_pDIB = std::make_shared<const DIBHandle>(std::move(h));
    pin.m_nFlags = 0;
    pin.m_nCellWidth = pin.m_nCellHeight = 2;
    CPinField field;
    int32_t nInterval = 0, nWidth = 0, nHeight = 0;
    ASSERT_EQ(field.InitFromName(1, 1, "TEST", nInterval, nWidth, nHeight), 1);
    field.Layout();
    field.Step();
    wxImage image = DrawOnWhite(40, 40, [&](CPictureSurface& s) { field.Draw(s); });
    EXPECT_EQ(At(image, 1, 1), wxColour(248, 0, 0));
    EXPECT_EQ(At(image, 2, 2), wxColour(248, 0, 0));
    EXPECT_EQ(At(image, 3, 1), wxColour(255, 255, 255));  // unlit, and the style has no unlit pin
    EXPECT_EQ(At(image, 0, 0), wxColour(255, 255, 255));
}

}  // namespace
