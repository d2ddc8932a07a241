// The video pane's drawing and dialog on the display: the caption's progress quarters probed on
// a memory bitmap, and the camera settings dialog changing the test camera's controls at once.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/slider.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/TempFolder.h"

#include "base/image/Dib.h"
#include "base/image/Jpeg.h"
#include "media/video/CameraSettingsDlg_ui.h"
#include "media/video/Capture.h"
#include "media/video/VideoView.h"
#include "media/video/VideoView_ui.h"
#include "media/video/VideoViewLayout.h"
#include "platform/media/Camera.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

bool IsColour(const wxImage& image, int x, int y, uint32_t cr) {
    return image.GetRed(x, y) == uint8_t(cr) && image.GetGreen(x, y) == uint8_t(cr >> 8) &&
           image.GetBlue(x, y) == uint8_t(cr >> 16);
}

TEST(VideoViewUi, TheCaptionFillsItsQuartersClockwise) {
    const uint32_t crBar = StyleColor(SC_VIDEOFRAME), crMark = StyleColor(SC_VIDEOTEXT);
    ASSERT_NE(crBar, crMark);
    // The picture (20, 40)-(120, 100): the bar 19..120 × 26..39, the square 108..119 × 27..38.
    const CVideoRect rc{20, 40, 120, 100};
    ASSERT_EQ(VideoProgressSquare(VideoCaptionBar(rc)).nLeft, 108);
    // Inside the top-right, bottom-right, bottom-left and top-left quarters, off the cross.
    const wxPoint quarters[4] = {{116, 29}, {116, 36}, {110, 36}, {110, 29}};
    struct {
        int32_t nPercent;
        int nFilled;  // -1: no mark
    } const cases[] = {{4, 0}, {6, 1}, {30, 2}, {60, 3}, {80, 4}, {100, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nPercent);
        wxBitmap bitmap(140, 110, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLUE_BRUSH);
            dc.Clear();
            DrawVideoCaption(dc, rc, "someone", false, c.nPercent, wxFont(wxFontInfo(7)));
        }
        const wxImage image = bitmap.ConvertToImage();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(IsColour(image, quarters[i].x, quarters[i].y, i < c.nFilled ? crMark : crBar))
                << "quarter " << i;
        // The square's outline (its left edge) and its cross (the middle row) only below 100 %.
        EXPECT_TRUE(IsColour(image, 108, 30, c.nFilled < 0 ? crBar : crMark));
        EXPECT_TRUE(IsColour(image, 110, 33, c.nFilled < 0 ? crBar : crMark));
        // The frame down the sides and along the bottom, in the bar's colour.
        EXPECT_TRUE(IsColour(image, 19, 70, crBar));
        EXPECT_TRUE(IsColour(image, 120, 70, crBar));
        EXPECT_TRUE(IsColour(image, 70, 100, crBar));
        EXPECT_TRUE(IsColour(image, 70, 70, 0xFF0000u)) << "the picture's inside is not drawn";
    }
}

TEST(VideoViewUi, TheCameraSettingsApplyAtOnce) {
    ::setenv("TESSARAND_TEST_CAMERA", "320x240@30", 1);
    int nError = 0;
    std::unique_ptr<platform::CCamera> pCamera = platform::OpenCamera(platform::kTestCameraName, nError);
    ASSERT_NE(pCamera, nullptr) << nError;
    std::vector<platform::CCameraControl> controls;
    ASSERT_GE(pCamera->Controls(controls), 0);
    ASSERT_FALSE(controls.empty());
    platform::CCamera* pLive = pCamera.get();
    auto* pDlg = new CCameraSettingsDlg(nullptr, [&] { return pLive; });
    for (const platform::CCameraControl& control : controls) {
        SCOPED_TRACE(control.strName);
        wxWindow* pWnd = pDlg->ControlWindow(control.nId);
        ASSERT_NE(pWnd, nullptr);
        int32_t nValue = -1;
        if (auto* pSlider = dynamic_cast<wxSlider*>(pWnd)) {
            EXPECT_EQ(control.eType, platform::ECameraControl::Integer);
            pSlider->SetValue(control.nMax);
            wxCommandEvent event(wxEVT_SLIDER, pSlider->GetId());
            event.SetEventObject(pSlider);
            pSlider->ProcessWindowEvent(event);
            ASSERT_GE(pCamera->GetControl(control.nId, nValue), 0);
            EXPECT_EQ(nValue, control.nMax);
        } else if (auto* pCheck = dynamic_cast<wxCheckBox*>(pWnd)) {
            EXPECT_EQ(control.eType, platform::ECameraControl::Boolean);
            pCheck->SetValue(!pCheck->GetValue());
            wxCommandEvent event(wxEVT_CHECKBOX, pCheck->GetId());
            event.SetEventObject(pCheck);
            pCheck->ProcessWindowEvent(event);
            ASSERT_GE(pCamera->GetControl(control.nId, nValue), 0);
            EXPECT_EQ(nValue != 0, pCheck->GetValue());
        } else if (auto* pChoice = dynamic_cast<wxChoice*>(pWnd)) {
            EXPECT_EQ(control.eType, platform::ECameraControl::Menu);
            EXPECT_EQ(pChoice->GetCount(), control.menu.size());
            pChoice->SetSelection(int(pChoice->GetCount()) - 1);
            wxCommandEvent event(wxEVT_CHOICE, pChoice->GetId());
            event.SetEventObject(pChoice);
            pChoice->ProcessWindowEvent(event);
            ASSERT_GE(pCamera->GetControl(control.nId, nValue), 0);
            EXPECT_EQ(nValue, control.nMin + int32_t(control.menu.size()) - 1);
        } else {
            ADD_FAILURE() << "unexpected window";
        }
    }
    // A camera that stopped takes no changes and nothing breaks.
    pLive = nullptr;
    if (auto* pSlider = dynamic_cast<wxSlider*>(pDlg->ControlWindow(controls[0].nId))) {
        wxCommandEvent event(wxEVT_SLIDER, pSlider->GetId());
        event.SetEventObject(pSlider);
        pSlider->ProcessWindowEvent(event);
    }
    pDlg->Destroy();
    ::unsetenv("TESSARAND_TEST_CAMERA");
}

// Without a camera the own area takes a dropped JPEG: one file, inside the area, of that
// ending; a 320 x 200 picture shows letterboxed on black.
TEST(VideoViewUi, ADroppedJpegShowsInTheOwnArea) {
    testsupport::CTempFolder folder("video-drop");
    ResetCapture();
    // 320 x 200 of one colour (blue 40, green 200, red 90), bottom-up rows.
    const size_t nRow = size_t(DIBRowBytes(320, 24));
    std::vector<uint8_t> rows(nRow * 200);
    for (size_t y = 0; y < 200; ++y)
        for (size_t x = 0; x < 320; ++x) {
            rows[y * nRow + x * 3] = 40;
            rows[y * nRow + x * 3 + 1] = 200;
            rows[y * nRow + x * 3 + 2] = 90;
        }
    const std::string strJpeg = (folder.Path() / "drop.JPEG").string();
    ASSERT_NE(JpegEncode24(rows.data(), 320, 200, strJpeg.c_str(), 95), 0);

    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "video", wxDefaultPosition, wxSize(400, 500));
    wxWindow* pView = CreateVideoView(pFrame, wxCursor());
    pFrame->Show();
    pView->SetSize(pFrame->GetClientSize());
    wxTheApp->Yield();
    EXPECT_NE(VideoView(), nullptr);
    auto* pTarget = dynamic_cast<wxFileDropTarget*>(pView->GetDropTarget());
    ASSERT_NE(pTarget, nullptr);
    const wxSize client = pView->GetClientSize();
    // No pictures: the own area is 320 x 240 at the bottom right, its bottom above the button.
    const wxPoint inside(client.x - 171, client.y - 150);
    auto greenPixels = [&] {
        const wxImage image = PaintVideoViewImage(pView);
        int n = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                n += image.GetGreen(x, y) > 180 && image.GetRed(x, y) > 70 && image.GetRed(x, y) < 110 &&
                     image.GetBlue(x, y) < 60;
        return n;
    };
    EXPECT_EQ(greenPixels(), 0);
    const wxString png = wxString::FromUTF8((folder.Path() / "drop.png").string());
    const wxString jpeg = wxString::FromUTF8(strJpeg);
    EXPECT_FALSE(pTarget->OnDropFiles(inside.x, inside.y, wxArrayString(1, &png)));
    wxArrayString two;
    two.Add(jpeg);
    two.Add(jpeg);
    EXPECT_FALSE(pTarget->OnDropFiles(inside.x, inside.y, two));
    EXPECT_FALSE(pTarget->OnDropFiles(2, 2, wxArrayString(1, &jpeg)));
    EXPECT_EQ(greenPixels(), 0);
    EXPECT_TRUE(pTarget->OnDropFiles(inside.x, inside.y, wxArrayString(1, &jpeg)));
    // 320 x 200 in 320 x 240: the picture's rows, 20 black ones above and below.
    const int n = greenPixels();
    EXPECT_GT(n, 320 * 190);
    EXPECT_LT(n, 320 * 201);
    pFrame->Destroy();
    wxTheApp->Yield();
    EXPECT_EQ(VideoView(), nullptr);
}

}  // namespace
