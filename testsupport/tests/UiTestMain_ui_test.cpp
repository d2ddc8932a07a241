// The display-test main gives the tests a working GUI application.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

TEST(UiTestMain, DrawsIntoAMemoryBitmap) {
    ASSERT_NE(wxTheApp, nullptr);
    EXPECT_TRUE(wxTheApp->IsGUI());
    wxBitmap bmp(4, 4, 24);
    {
        // The inner block ends the device context, which releases the bitmap before it is
        // converted.
        wxMemoryDC dc(bmp);
        dc.SetBackground(wxBrush(wxColour(10, 200, 30)));
        dc.Clear();
    }
    wxImage img = bmp.ConvertToImage();
    // The three channels have different values, so swapped ones would fail too.
    EXPECT_EQ(img.GetRed(2, 2), 10);
    EXPECT_EQ(img.GetGreen(2, 2), 200);
    EXPECT_EQ(img.GetBlue(2, 2), 30);
}
