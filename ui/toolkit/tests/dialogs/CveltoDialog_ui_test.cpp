// The skinned dialog on the display of the test run (Xvfb), with a synthetic style whose pieces
// are solid colours: its size, where the skin's pieces land, the caption's buttons and drags,
// the picture's timer, the keys passed to the 3-D view and a click that ends the modal loop.
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "base/image/Dib_ui.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using namespace toolkittest;

// A 200 × 100 template with OK at (10, 60), a writable and a read-only edit field.
const char* const kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxDialog" name="4711">
    <title>Template title</title>
    <size>200,100</size>
    <object class="wxButton" name="1"><label>OK</label><pos>10,60</pos><size>80,30</size></object>
    <object class="wxTextCtrl" name="1001"><pos>10,10</pos><size>80,24</size></object>
    <object class="wxTextCtrl" name="1002"><pos>100,10</pos><size>80,24</size><style>wxTE_READONLY</style></object>
  </object>
</resource>)";

// wxWidgets windows are ended with Destroy, not delete: it puts off the deletion until events
// still queued for the window have been handled.
struct DialogCloser {
    void operator()(CveltoDialog* p) const { p->Destroy(); }
};
using DialogPtr = std::unique_ptr<CveltoDialog, DialogCloser>;

// Each test starts with the synthetic style and a small pack in a temporary folder. Window drags
// are recorded in m_drags and not carried out.
class SkinnedDialog : public ::testing::Test {
protected:
    void SetUp() override {
        InstallStyleObjects();
        InstallSkinStyle();
        platform::SetBaseFolder(m_base.Path());
        // String 1061 becomes the caption; the template's own title must not show.
        m_base.Write("res/en/strings.txt", "1017\tENGLISH\n1061\tSkinned caption\n");
        m_base.Write("res/en/bin/DIALOG/4711", kTemplate);
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_drags.clear();
        // Returning true claims the drag as started. The lambda holds the fixture, so TearDown has
        // to put m_previous back before the fixture goes.
        m_previous = CSkinNcArea::SetDragStarter([this](wxTopLevelWindow*, ENcDrag drag, wxPoint) {
            m_drags.push_back(drag);
            return true;
        });
    }
    void TearDown() override {
        CSkinNcArea::SetDragStarter(m_previous);
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        ResetUIStyleDefaults();
    }
    DialogPtr Shown() {
        // Builds and shows the dialog without a modal loop; Settle then lets pending events run,
        // so that size and painting are done when the test looks. The tests of the modal loop
        // build their dialog themselves, since ShowModal does the showing.
        DialogPtr dlg(new CveltoDialog(4711, nullptr));
        std::string strError;
        EXPECT_TRUE(dlg->Create(&strError)) << strError;
        dlg->Move(40, 30);
        dlg->Show();
        Settle();
        return dlg;
    }

    testsupport::CTempFolder m_base{"skindlg"};
    std::vector<ENcDrag> m_drags;
    CSkinNcArea::DragStarter m_previous;
};

TEST_F(SkinnedDialog, IsItsTemplatePlusTheSkinWithThePiecesWhereTheLayoutPutsThem) {
    DialogPtr dlg = Shown();
    EXPECT_STREQ(dlg->GetClassInfo()->GetClassName(), L"CveltoDialog");
    // 200 × 100 plus 2B 8, C 20 and S 6; the content at the SkinNcCalcSize rectangle.
    EXPECT_EQ(dlg->GetSize(), wxSize(208, 126));
    EXPECT_EQ(dlg->Client()->GetRect(), wxRect(4, 20, 200, 100));
    EXPECT_EQ(dlg->Skin().m_nFlags, kNcMiniCaption | kNcNoMinMax | kNcFixedSize);
    EXPECT_EQ(dlg->Skin().m_strCaption, "Skinned caption");
    EXPECT_EQ(dlg->GetTitle(), "");   // the template's title is never the window text
    wxWindow* pOk = dlg->FindWindow(wxID_OK);
    ASSERT_NE(pOk, nullptr);
    EXPECT_EQ(pOk->GetParent(), dlg->Client());
    EXPECT_EQ(pOk->GetPosition(), wxPoint(10, 60));
    EXPECT_NE(dynamic_cast<CSkinButton*>(pOk), nullptr);   // the template's button, skinned

    dlg->Update();
    Settle();
    wxImage image = CopyWindowToDDB(dlg.get(), PW_WINDOW).ConvertToImage();
    ASSERT_TRUE(image.IsOk());
    ASSERT_EQ(image.GetSize(), wxSize(208, 126));
    struct Case { const char* pszWhat; int x, y; uint32_t rgb; };
    // The probes are in window coordinates, so the client's offset (4, 20) is added: OK at (10,
    // 60) starts at (14, 80) and reaches down to row 109. Row 85 meets the strip, row 100 is
    // already past it. The right caption piece starts at 208 - 35 = 173, which 172 and 174
    // enclose.
    for (const Case& c : std::initializer_list<Case>{
             {"caption's left piece", 5, 5, kCapLeft.rgb},
             {"caption's middle tile", 40, 5, kCapMiddle.rgb},
             {"caption's right piece at W - 35", 174, 5, kCapRight.rgb},
             {"middle tile left of the right piece", 172, 5, kCapMiddle.rgb},
             {"left side's top piece", 1, 22, kBorderTop.rgb},
             {"right side's top piece", 206, 22, kTopRight.rgb},
             {"left border", 1, 60, kLeftSide.rgb},
             {"right border", 206, 60, kRightSide.rgb},
             {"bottom edge", 100, 123, kBottomEdge.rgb},
             {"bottom-left corner", 1, 123, kBottomLeft.rgb},
             {"bottom-right corner", 206, 123, kBottomRight.rgb},
             {"tiled background", 150, 90, kTile.rgb},
             {"button strip's left piece at the button's left", 14, 85, kButtonLeft.rgb},
             {"button strip's middle piece", 30, 85, kButtonRest.rgb},
             {"under the button, below the strip's height", 30, 100, kTile.rgb}}) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(PixelRgb(image, c.x, c.y), c.rgb) << std::hex << PixelRgb(image, c.x, c.y);
    }
}

TEST_F(SkinnedDialog, ControlsTakeTheStyleColours) {
    // Set before the dialog is created. The two backgrounds differ, so a read-only field that took
    // the edit colour would be noticed.
    SetStyleColor(SC_EDITBK, StyleRGB(10, 20, 30));
    SetStyleColor(SC_DIALOGBK, StyleRGB(40, 50, 60));
    SetStyleColor(SC_EDITTEXT, StyleRGB(1, 2, 3));
    DialogPtr dlg = Shown();
    wxWindow* pEdit = dlg->FindWindow(1001);
    wxWindow* pReadOnly = dlg->FindWindow(1002);
    ASSERT_TRUE(pEdit && pReadOnly);
    EXPECT_EQ(pEdit->GetBackgroundColour(), wxColour(10, 20, 30));
    EXPECT_EQ(pEdit->GetForegroundColour(), wxColour(1, 2, 3));
    EXPECT_EQ(pReadOnly->GetBackgroundColour(), wxColour(40, 50, 60));
}

TEST_F(SkinnedDialog, PaintsWithoutAStyle) {
    // Takes away the style that SetUp installed, so the dialog has to manage without its pictures.
    ResetUIStyleDefaults();
    DialogPtr dlg = Shown();
    dlg->Refresh();
    dlg->Update();
    dlg->NcArea().Repaint();
    Settle();
    wxBitmap bmp(50, 30, 24);
    wxMemoryDC dc(bmp);
    // No pixels are compared here: the calls only have to return, with a zero size and an empty
    // text too.
    DF(dc, 50, 30, dlg->Skin(), "text");
    DF(dc, 0, 0, dlg->Skin(), "");
    // The plain look keeps a caption and borders around the client.
    const wxSize size = dlg->GetClientSize();
    // The caption takes the top and the border the other three sides, so the width loses two
    // borders and the height loses the caption and one border.
    EXPECT_EQ(dlg->Client()->GetRect(),
              wxRect(kPlainBorder, kPlainCaptionHeight, size.x - 2 * kPlainBorder,
                     size.y - kPlainCaptionHeight - kPlainBorder));
}

TEST_F(SkinnedDialog, SetTextEqualToTheCaptionChangesNothing) {
    DialogPtr dlg = Shown();
    dlg->SetTitle("Skinned caption");
    // The new text is compared with the caption on show, not with GetTitle, which is still empty.
    EXPECT_EQ(dlg->GetTitle(), "");
    dlg->SetTitle("Other");
    EXPECT_EQ(dlg->GetTitle(), "Other");
    EXPECT_EQ(dlg->Skin().m_strCaption, "Other");
}

// Close acts on a release inside its button; the caption and the fixed borders move the window;
// a right click and a double click do nothing.
TEST_F(SkinnedDialog, CaptionButtonsAndDrags) {
    DialogPtr dlg(new CveltoDialog(4711, nullptr));
    ASSERT_TRUE(dlg->Create());
    dlg->Move(40, 30);
    // The close button lies at x 188 to 198 of the 208-pixel window, y 0 to 10.
    const wxPoint ptClose(192, 4);
    std::vector<std::string> steps;
    // Queued before ShowModal, so it runs inside the modal loop, where there is something to
    // close.
    dlg->CallAfter([&] {
        SendMouse(dlg.get(), wxEVT_LEFT_DOWN, wxPoint(60, 8));       // caption
        SendMouse(dlg.get(), wxEVT_LEFT_UP, wxPoint(60, 8));
        SendMouse(dlg.get(), wxEVT_LEFT_DOWN, wxPoint(1, 60));       // fixed border: caption
        SendMouse(dlg.get(), wxEVT_LEFT_UP, wxPoint(1, 60));
        SendMouse(dlg.get(), wxEVT_LEFT_DCLICK, wxPoint(60, 8));
        SendMouse(dlg.get(), wxEVT_RIGHT_DOWN, wxPoint(60, 8));
        SendMouse(dlg.get(), wxEVT_RIGHT_UP, wxPoint(60, 8));
        SendMouse(dlg.get(), wxEVT_LEFT_DOWN, ptClose);
        SendMouse(dlg.get(), wxEVT_LEFT_UP, wxPoint(1, 124));        // released outside the button
        // Queued once more, so that a close set off by the first batch would have taken effect
        // before IsModal is asked.
        dlg->CallAfter([&] {
            steps.push_back(dlg->IsModal() ? "still open" : "closed");
            SendMouse(dlg.get(), wxEVT_LEFT_DOWN, ptClose);
            SendMouse(dlg.get(), wxEVT_LEFT_UP, ptClose);
        });
    });
    // A guard, so a fault ends the loop instead of hanging the run.
    wxTimer guard;
    // 999 is not the id of a button here, so the expectation below fails if the guard had to end
    // the loop.
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg->EndModal(999); });
    guard.StartOnce(10000);
    EXPECT_EQ(dlg->ShowModal(), wxID_CANCEL);
    guard.Stop();
    EXPECT_EQ(steps, std::vector<std::string>{"still open"});
    // The presses on the caption and on the fixed left border give one Move each; the double
    // click, the right click and the close button add none.
    EXPECT_EQ(m_drags, (std::vector<ENcDrag>{ENcDrag::Move, ENcDrag::Move}));
}

// The display server's own pointer clicks the skinned OK button inside the content panel.
TEST_F(SkinnedDialog, AClickOnASkinnedButtonEndsTheModalLoopWithItsId) {
    DialogPtr dlg(new CveltoDialog(4711, nullptr));
    ASSERT_TRUE(dlg->Create());
    dlg->Move(40, 30);
    wxUIActionSimulator simulator;
    bool bSkinned = false;
    dlg->CallAfter([&] {
        // GetScreenRect is of use only after the dialog has been shown and placed.
        Settle();
        wxWindow* pOk = dlg->FindWindow(wxID_OK);
        bSkinned = dynamic_cast<CSkinButton*>(pOk) != nullptr;
        wxRect rc = pOk->GetScreenRect();
        simulator.MouseMove(rc.x + rc.width / 2, rc.y + rc.height / 2);
        Settle();
        simulator.MouseClick();
    });
    wxTimer guard;
    guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { dlg->EndModal(999); });
    guard.StartOnce(10000);
    EXPECT_EQ(dlg->ShowModal(), wxID_OK);
    guard.Stop();
    EXPECT_TRUE(bSkinned);
}

TEST_F(SkinnedDialog, ThePictureStepsOnTimer1234WhileShown) {
    DialogPtr dlg = Shown();
    EXPECT_EQ(dlg->PictureRect().x, CveltoDialog::kNoPicture);
    EXPECT_EQ(dlg->PictureTimer(), 0);
    dlg->StartPicture("NO SUCH PIN", 10, 5, true);   // the built-in picture
    EXPECT_EQ(dlg->PictureTimer(), CveltoDialog::kPictureTimer);
    const wxRect rc = dlg->PictureRect();
    EXPECT_GT(rc.width, 0);
    // With true as the last argument the x of 10 is not used: the picture is centred in the
    // 200-pixel client, so a width of 60 would give 70. The y of 5 is kept.
    EXPECT_EQ(rc.x, (200 - rc.width) / 2);
    EXPECT_EQ(rc.y, 5);
    int32_t nSteps = dlg->Picture().StepCount();
    // Delivers a timer event with the given id at once. No event loop runs between the checks, so
    // the dialog's own timer cannot add a step.
    auto tick = [&](int nId) {
        wxTimer timer(dlg.get(), nId);
        wxTimerEvent tickEvent(timer);
        dlg->ProcessWindowEvent(tickEvent);
    };
    tick(CveltoDialog::kPictureTimer);
    EXPECT_EQ(dlg->Picture().StepCount(), nSteps + 1);
    tick(77);
    EXPECT_EQ(dlg->Picture().StepCount(), nSteps + 1);
    dlg->Hide();
    // A hidden dialog gets the tick but does not step the picture.
    tick(CveltoDialog::kPictureTimer);
    EXPECT_EQ(dlg->Picture().StepCount(), nSteps + 1);
}

TEST_F(SkinnedDialog, KeysReachTheViewBeforeTheDialog) {
    testsupport::CRegistryScope registry;
    CShellHooksFake shell;
    DialogPtr dlg = Shown();
    // Sends the key ahead of the dialog's own handling and answers whether it was passed on; false
    // means that the view used it up.
    auto press = [&](int nKey, bool bAlt) {
        wxKeyEvent event(wxEVT_CHAR_HOOK);
        event.m_keyCode = nKey;
        event.m_altDown = bAlt;
        event.SetEventObject(dlg.get());
        dlg->ProcessWindowEvent(event);
        return event.GetSkipped();   // went on to the dialog
    };
    // A function key is reported to the view and still goes on to the dialog.
    EXPECT_TRUE(press(WXK_F5, false));
    EXPECT_EQ(shell.TakeCalls(), std::vector<std::string>{"OnFunctionKey 5"});
    EXPECT_TRUE(press('A', true));
    EXPECT_TRUE(shell.TakeCalls().empty());   // "AltShortcuts" is "0"
    RegPutString("Settings", "AltShortcuts", "1");
    EXPECT_TRUE(press('A', true));            // the view did not use it
    // What the fake answers to HandleAltKey from now on; 1 means that the view used the key.
    shell.m_nAltKeyResult = 1;
    EXPECT_FALSE(press('A', true));           // used: consumed
    // TakeCalls also empties the list, so these two are the presses since the setting became 1:
    // the one not used and the one consumed. 65 is the code of A.
    EXPECT_EQ(shell.TakeCalls(),
              (std::vector<std::string>{"HandleAltKey 65 536870913", "HandleAltKey 65 536870913"}));
}

TEST_F(SkinnedDialog, DrawDlgItemFrameFillsTheControlAndFramesItOutside) {
    SetStyleColor(SC_DIALOGHIGHLIGHT, StyleRGB(255, 255, 0));
    SetStyleColor(SC_DIALOGSHADOW, StyleRGB(0, 0, 255));
    // Makes the drawing objects anew from the two colours just set.
    RenewStyleDrawObjects();
    DialogPtr dlg = Shown();
    // Control 1001 lies at (10, 10), 80 × 24, in the client area.
    for (bool bRaised : {true, false}) {
        SCOPED_TRACE(bRaised);
        wxBitmap bmp(120, 50, 24);
        {
            // The DC has the bitmap selected and must be gone before the bitmap is converted,
            // hence the block around it.
            wxMemoryDC dc(bmp);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
            DrawDlgItemFrame(dc, dlg.get(), 1001, bRaised);
            DrawDlgItemFrame(dc, dlg.get(), 4242, bRaised);   // no such control
        }
        wxImage image = bmp.ConvertToImage();
        // Raised, the light colour is at the top and left and the dark one at the bottom and
        // right; otherwise they change places.
        uint32_t light = 0xFFFF00, dark = 0x0000FF;
        if (!bRaised) std::swap(light, dark);
        // The control covers x 10 to 89 and y 10 to 33 and is filled with black. The frame is one
        // pixel wide around it, at x 9 and 90 and y 9 and 34, so the probes at 8 and 91 are still
        // white.
        EXPECT_EQ(PixelRgb(image, 10, 10), 0u);
        EXPECT_EQ(PixelRgb(image, 89, 33), 0u);
        EXPECT_EQ(PixelRgb(image, 9, 9), light);
        EXPECT_EQ(PixelRgb(image, 50, 9), light);
        EXPECT_EQ(PixelRgb(image, 9, 20), light);
        EXPECT_EQ(PixelRgb(image, 90, 20), dark);
        EXPECT_EQ(PixelRgb(image, 50, 34), dark);
        EXPECT_EQ(PixelRgb(image, 90, 34), dark);
        EXPECT_EQ(PixelRgb(image, 91, 20), 0xFFFFFFu);
        EXPECT_EQ(PixelRgb(image, 8, 8), 0xFFFFFFu);
    }
}

}  // namespace
