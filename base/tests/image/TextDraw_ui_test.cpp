// Text lines and arrows drawn into memory bitmaps and read back pixel by pixel.
#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>
#include <optional>

#include "base/text/FontText_ui.h"
#include "base/image/TextDraw_ui.h"

namespace {

constexpr int kWidth = 200;
constexpr int kHeight = 100;

class CCanvas {
public:
    CCanvas() : m_bitmap(kWidth, kHeight, 24) {
        m_dc.SelectObject(m_bitmap);
        m_dc.SetBackground(*wxWHITE_BRUSH);
        m_dc.Clear();
    }
    wxMemoryDC& Dc() { return m_dc; }
    wxImage Image() {
        m_dc.SelectObject(wxNullBitmap);
        wxImage image = m_bitmap.ConvertToImage();
        m_dc.SelectObject(m_bitmap);
        return image;
    }

private:
    wxBitmap m_bitmap;
    wxMemoryDC m_dc;
};

bool IsInk(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 128;
}

bool IsWhite(const wxImage& image, int x, int y) {
    return image.GetRed(x, y) == 255 && image.GetGreen(x, y) == 255 && image.GetBlue(x, y) == 255;
}

struct CInkBox {
    int nLeft = kWidth, nTop = kHeight, nRight = -1, nBottom = -1;
};

// The ink within rows [nFrom, nTo).
std::optional<CInkBox> InkIn(const wxImage& image, int nFrom, int nTo) {
    CInkBox box;
    for (int y = nFrom; y < nTo; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (IsInk(image, x, y)) {
                box.nLeft = std::min(box.nLeft, x);
                box.nRight = std::max(box.nRight, x);
                box.nTop = std::min(box.nTop, y);
                box.nBottom = std::max(box.nBottom, y);
            }
    if (box.nRight < 0) return std::nullopt;
    return box;
}

TEST(TextDrawUi, LinesAreCentredBelowTheTop) {
    CCanvas canvas;
    wxFont font = CreateFontFromText("Arial,*14");
    // A text background that must not show.
    canvas.Dc().SetTextBackground(*wxRED);
    const int nGap = 6;
    DrawTextLines(canvas.Dc(), {"HHH", "HHHHHHHHH"}, wxRect(0, 0, kWidth, kHeight), font,
                  *wxBLACK, nGap);
    wxImage image = canvas.Image();
    int nLineHeight = GetFontHeight(font);
    std::optional<CInkBox> first = InkIn(image, 0, 10 + nLineHeight);
    std::optional<CInkBox> second = InkIn(image, 10 + nLineHeight, kHeight);
    ASSERT_TRUE(first && second);
    EXPECT_GE(first->nTop, 10);
    EXPECT_NEAR((first->nLeft + first->nRight) / 2.0, (kWidth - 1) / 2.0, 1.0);
    EXPECT_NEAR((second->nLeft + second->nRight) / 2.0, (kWidth - 1) / 2.0, 1.0);
    EXPECT_GT(second->nRight - second->nLeft, first->nRight - first->nLeft);
    // Same letters, so the ink moves down by exactly one box and the gap.
    EXPECT_EQ(second->nTop - first->nTop, nLineHeight + nGap);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            ASSERT_FALSE(image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 100) << x << "," << y;
}

TEST(TextDrawUi, RectangleOffsetMovesTheLines) {
    CCanvas canvas;
    wxFont font = CreateFontFromText("Arial,*14");
    DrawTextLines(canvas.Dc(), {"HH"}, wxRect(100, 30, 100, 60), font, *wxBLACK, 0);
    std::optional<CInkBox> ink = InkIn(canvas.Image(), 0, kHeight);
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->nTop, 40);
    EXPECT_NEAR((ink->nLeft + ink->nRight) / 2.0, 149.5, 1.0);
}

TEST(TextDrawUi, NoLinesDrawNothing) {
    CCanvas canvas;
    DrawTextLines(canvas.Dc(), {}, wxRect(0, 0, kWidth, kHeight), CreateFontFromText("Arial,*14"),
                  *wxBLACK, 4);
    EXPECT_FALSE(InkIn(canvas.Image(), 0, kHeight));
}

bool IsBlue(const wxImage& image, int x, int y) {
    return image.GetBlue(x, y) > 200 && image.GetRed(x, y) < 60 && image.GetGreen(x, y) < 60;
}

// A horizontal arrow from (20, 50) to (180, 50): each head's centroid lies on the line, so the
// fill is tested two pixels off it, where only the brush can have drawn.
TEST(TextDrawUi, ArrowHeadsByFlag) {
    struct Case {
        int nFlags;
        int nInset;
        bool bStartHead;
        bool bEndHead;
    };
    for (const Case& c : {Case{0, 0, false, false}, Case{kArrowHeadEnd, 0, false, true},
                          Case{kArrowHeadStart, 0, true, false},
                          Case{kArrowHeadStart | kArrowHeadEnd, 0, true, true},
                          Case{kArrowHeadStart | kArrowHeadEnd, 10, true, true}}) {
        SCOPED_TRACE(testing::Message() << "flags " << c.nFlags << " inset " << c.nInset);
        CCanvas canvas;
        canvas.Dc().SetPen(*wxBLACK_PEN);
        canvas.Dc().SetBrush(*wxBLUE_BRUSH);
        DrawArrow(canvas.Dc(), wxPoint(20, 50), wxPoint(180, 50), c.nInset, c.nFlags);
        wxImage image = canvas.Image();
        int nFrom = 20 + c.nInset;
        int nTo = 180 - c.nInset;
        // Centroids of the heads: a third of the way from the base to the tip.
        int nStartCentroid = nFrom + 5;
        int nEndCentroid = nTo - 5;
        for (int dy : {-2, 2}) {
            EXPECT_EQ(IsBlue(image, nStartCentroid, 50 + dy), c.bStartHead);
            EXPECT_EQ(IsBlue(image, nEndCentroid, 50 + dy), c.bEndHead);
        }
        EXPECT_TRUE(IsInk(image, 100, 50));
        // The inset shortens the line at both ends.
        EXPECT_TRUE(IsWhite(image, nFrom - 3, 50));
        EXPECT_TRUE(IsWhite(image, nTo + 3, 50));
        for (wxPoint corner : {wxPoint(0, 0), wxPoint(kWidth - 1, 0), wxPoint(0, kHeight - 1),
                               wxPoint(kWidth - 1, kHeight - 1)})
            EXPECT_TRUE(IsWhite(image, corner.x, corner.y));
    }
}

// A diagonal arrow: the heads follow the line's direction.
TEST(TextDrawUi, DiagonalArrowHeadsFollowTheLine) {
    CCanvas canvas;
    canvas.Dc().SetPen(*wxBLACK_PEN);
    canvas.Dc().SetBrush(*wxBLUE_BRUSH);
    DrawArrow(canvas.Dc(), wxPoint(20, 20), wxPoint(80, 80), 0, kArrowHeadEnd);
    wxImage image = canvas.Image();
    // The end head's centroid is about 3.3 pixels back along the line from (80, 80); beside it
    // across the line lies brush, beyond the tip nothing.
    EXPECT_TRUE(IsBlue(image, 78, 76) || IsBlue(image, 77, 76));
    EXPECT_TRUE(IsBlue(image, 76, 78) || IsBlue(image, 76, 77));
    EXPECT_TRUE(IsWhite(image, 84, 84));
    EXPECT_FALSE(IsBlue(image, 22, 18));
}

}  // namespace
