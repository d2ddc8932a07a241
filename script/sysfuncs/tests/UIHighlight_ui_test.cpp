// The highlight windows on the display: shaped around a magenta border, the mirrored twin, and
// hidden by a click.
#include <gtest/gtest.h>
#include <wx/image.h>

#include "base/image/Dib.h"
#include "base/testing/ToolkitPortFake.h"
#include "script/sysfuncs/shell/UIHighlight_ui.h"
#include "script/sysfuncs/testing/UIFuncHooksFake.h"
#include "testsupport/TempFolder.h"

namespace {

// The picture is wider than high and its width is even, so mirroring maps column x to 19 - x and
// no column stays in place.
constexpr int kWidth = 20;
constexpr int kHeight = 12;

// Writes one pixel with y counted from the top: y = 1 goes to stored row 12 - 1 - 1 = 10. Stride
// and flip come from kWidth and kHeight, not from the handle, so it fits only bitmaps of that
// size, with x and y inside them.
void PutPixel(DIBHandle& hDIB, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* pBits = DIBBits(hDIB.Lock());
    // Rows are stored bottom up.
    Put24(pBits + DIBRowBytes(kWidth, 24) * uint64_t(kHeight - 1 - y) + 3 * x, r, g, b);
}

class HighlightUi : public ::testing::Test {
protected:
    void SetUp() override {
        DIBHandle hDIB = DIBCreate(kWidth, kHeight, 24);
        ASSERT_TRUE(hDIB);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The border is 3 pixels wide, which leaves a grey field of 14 by 6 at columns 3
                // to 16 and rows 3 to 8.
                const bool bBorder = x < 3 || y < 3 || x >= kWidth - 3 || y >= kHeight - 3;
                if (bBorder)
                    PutPixel(hDIB, x, y, 255, 0, 255);
                else
                    PutPixel(hDIB, x, y, 100, 100, 100);
            }
        PutPixel(hDIB, 1, 1, 250, 5, 255);   // within 5 of magenta: cut away
        PutPixel(hDIB, 2, 2, 240, 10, 255);  // further: kept
        // A single red pixel off the centre line makes the picture asymmetric, so a copy that was
        // not mirrored can be told from the mirror.
        PutPixel(hDIB, 4, 5, 255, 0, 0);
        m_ui.m_picturePath = m_folder.Path() / "tour.bmp";
        ASSERT_NE(DIBSave(hDIB, m_ui.m_picturePath.string().c_str()), 0);
        // The toolkit's windowed port makes them so; this library lies below it.
        m_toolkit->m_fnCreateHighlightWnd = [](const CHighlightWndSpec& spec,
                                               std::unique_ptr<IHighlightWnd>& pWnd) {
            pWnd = CreateHighlightFrameWnd(spec);
        };
        m_toolkit->m_fnDispatchHighlightEvents = [] { DispatchHighlightFrameEvents(); };
        InstallUIFuncWindows(nullptr);
    }
    void TearDown() override { RemoveUIFuncWindows(); }

    testsupport::CTempFolder m_folder{"highlight_ui"};
    sysfunctest::CUIFuncHooksFake m_ui;
    // Declared before m_guard because members are built in order and the guard's initialiser reads
    // this pointer.
    std::shared_ptr<basetest::CToolkitPortFake> m_toolkit =
        std::make_shared<basetest::CToolkitPortFake>();
    CScopedPort<IToolkitPort> m_guard{&InstallToolkitPort, m_toolkit};
};

TEST_F(HighlightUi, ShapedWindowsTheMirroredTwinAndClicks) {
    // The hot spot lies at 16 of 20 columns, right of the middle, which decides which of the two
    // windows serves which half of the screen.
    ASSERT_TRUE(HighlightSet("tour.bmp", CUIPoint{16, 6}, {3, 3, 10, 9}, "Hi"));
    ASSERT_EQ(HighlightWndCount(), 2u);
    // The hot spot at 16 lies in the right half: the left-half window shows the mirror.
    CHighlightFrame* pMirror = HighlightFrameOf(HighlightCurrentWnd());
    ASSERT_NE(pMirror, nullptr);
    EXPECT_FALSE(pMirror->IsShown());
    // A target at x = 1000 switches the current window from the mirror to the plain one, so the
    // pointer has to be fetched again after the move.
    ASSERT_TRUE(HighlightMove(1000, 50, 0));
    CHighlightFrame* pPlain = HighlightFrameOf(HighlightCurrentWnd());
    ASSERT_NE(pPlain, nullptr);
    ASSERT_NE(pPlain, pMirror);
    // The window's corner is the target less the hot spot: 1000 - 16 = 984 and 50 - 6 = 44.
    EXPECT_EQ(pPlain->GetPosition(), wxPoint(1000 - 16, 50 - 6));
    EXPECT_EQ(pPlain->GetClientSize(), wxSize(kWidth, kHeight));

    const wxRegion& shape = pPlain->Shape();
    EXPECT_EQ(shape.Contains(1, 1), wxOutRegion);
    EXPECT_EQ(shape.Contains(0, 0), wxOutRegion);
    EXPECT_EQ(shape.Contains(2, 2), wxInRegion);
    EXPECT_EQ(shape.Contains(10, 6), wxInRegion);
    // The same two probe pixels, seen in the mirror: column 1 becomes 18 and column 2 becomes 17,
    // while the rows stay.
    EXPECT_EQ(pMirror->Shape().Contains(kWidth - 1 - 1, 1), wxOutRegion);
    EXPECT_EQ(pMirror->Shape().Contains(kWidth - 1 - 2, 2), wxInRegion);

    wxImage plain = pPlain->Picture().ConvertToImage();
    wxImage mirror = pMirror->Picture().ConvertToImage();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const int xm = kWidth - 1 - x;
            ASSERT_EQ(mirror.GetRed(xm, y), plain.GetRed(x, y));
            ASSERT_EQ(mirror.GetGreen(xm, y), plain.GetGreen(x, y));
            ASSERT_EQ(mirror.GetBlue(xm, y), plain.GetBlue(x, y));
        }
    // The red pixel at column 4 must turn up at 15. The loop above compares the pictures only with
    // each other, so this ties them to the file's content.
    EXPECT_EQ(mirror.GetRed(kWidth - 1 - 4, 5), 255);
    EXPECT_EQ(mirror.GetGreen(kWidth - 1 - 4, 5), 0);

    ASSERT_TRUE(HighlightShow(true));
    EXPECT_TRUE(pPlain->IsShown());
    // The event is handed straight to the window's handlers, so no real pointer input is needed.
    // Clicking the plain window must leave the current one hidden as well.
    wxMouseEvent click(wxEVT_RIGHT_DOWN);
    click.SetEventObject(pPlain);
    pPlain->ProcessWindowEvent(click);
    EXPECT_FALSE(pPlain->IsShown());
    EXPECT_FALSE(HighlightCurrentWnd()->IsShown());
}

TEST_F(HighlightUi, MissingPictureMakesNoWindow) {
    m_ui.m_picturePath.clear();
    // A failed set leaves no window behind, and showing then answers false because there is
    // nothing to show.
    EXPECT_FALSE(HighlightSet("nowhere.bmp", std::nullopt, {}, ""));
    EXPECT_EQ(HighlightWndCount(), 0u);
    EXPECT_FALSE(HighlightShow(true));
}

}  // namespace
