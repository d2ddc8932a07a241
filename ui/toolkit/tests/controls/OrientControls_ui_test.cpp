// The rotator, the sphere picker, the group label and the chat line's start on real windows
// (Xvfb): the drag's notices, the range sector's pixels, the sphere's picture and the label's line.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <vector>

#include "base/testing/ShellPortFake.h"
#include "base/image/Dib_ui.h"
#include "ui/toolkit/controls/ChatEntry.h"
#include "ui/toolkit/controls/ChatEntry_ui.h"
#include "ui/toolkit/controls/GroupLabel_ui.h"
#include "ui/toolkit/controls/Rotator_ui.h"
#include "base/ports/ShellPort.h"
#include "ui/toolkit/controls/SphereCtrl_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using namespace toolkittest;

// Gives each test a dialog with a panel and collects the rotator notices that reach the dialog. A
// test creates its controls first, then calls ShowDialog. The parents own their child windows, so
// the tests keep plain pointers and delete nothing.
class OrientWindows : public ::testing::Test {
protected:
    void SetUp() override {
        InstallStyleObjects();
        ResetUIStyleDefaults();
        RotatorInit();
        m_pDlg = new wxDialog(nullptr, wxID_ANY, "", wxPoint(30, 30), wxSize(300, 240));
        // The notice climbs as a command event from the rotator through the panel to the dialog,
        // with id and angle packed in its extra long.
        m_pDlg->Bind(EVT_ROTN_ANGLECHANGED, [this](wxCommandEvent& e) {
            m_notices.push_back(static_cast<uint32_t>(e.GetExtraLong()));
        });
        // The controls sit on a panel: a dialog's only child would be stretched over it.
        m_pPanel = new wxPanel(m_pDlg, wxID_ANY, wxPoint(0, 0), wxSize(300, 240));
    }
    // Shown once the test's controls exist, so that they are painted with the dialog.
    void ShowDialog() {
        m_pDlg->Show();
        for (int i = 0; i < 4; ++i) Settle();
    }
    // Allows each of the three colour bytes to differ by up to 8, so 0x89 passes for 0x8A.
    static bool Near(uint32_t a, uint32_t b) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > 8) return false;
        return true;
    }
    // The screen as the display server shows it, once the paint has reached it: the window's
    // erased background reaches the server before its picture, so wait for the picture itself
    // at pt (the last capture when it never comes).
    static wxImage ScreenOf(wxWindow* pWnd, wxPoint pt, uint32_t rgbWant) {
        wxImage image;
        for (int i = 0; i < 100; ++i) {
            // A repaint is requested only every tenth round, since it may erase the window again;
            // the rounds between give the picture time to arrive.
            if (i % 10 == 0) pWnd->Refresh();
            pWnd->Update();
            Settle();
            image = CopyWindowToDDB(pWnd, PW_CLIENT).ConvertToImage();
            if (image.IsOk() && Near(PixelRgb(image, pt.x, pt.y), rgbWant)) break;
            wxMilliSleep(10);
        }
        return image;
    }
    void TearDown() override {
        // Destroy only queues a top-level window for deletion, so events are settled before
        // RotatorExit.
        m_pDlg->Destroy();
        Settle();
        RotatorExit();
    }
    wxDialog* m_pDlg = nullptr;
    wxPanel* m_pPanel = nullptr;
    std::vector<uint32_t> m_notices;
};

TEST_F(OrientWindows, RotatorDragNotifiesTwicePerStep) {
    CRotatorWnd* pRot = CreateRotator(m_pPanel, wxPoint(10, 10), 7, 0);
    ShowDialog();
    EXPECT_EQ(pRot->GetSize(), wxSize(80, 80));
    ASSERT_NE(pRot->Edit(), nullptr);
    EXPECT_EQ(pRot->Edit()->GetValue(), "0");
    EXPECT_EQ(pRot->Edit()->GetId(), kRotatorEditId);

    SendMouse(pRot, wxEVT_LEFT_DOWN, wxPoint(40, 7));  // the knob at angle 0
    ASSERT_TRUE(CRotator::Dragging());
    struct Step { wxPoint pt; int nAngle; };
    // The points need not lie on the knob's circle: only their direction from (40, 40) counts.
    const Step steps[] = {{{75, 40}, 90}, {{40, 78}, 180}, {{39, 0}, 358}};
    for (const Step& s : steps) {
        m_notices.clear();
        wxMouseEvent move(wxEVT_MOTION);
        move.SetPosition(s.pt);
        move.SetLeftDown(true);
        move.SetEventObject(pRot);
        pRot->ProcessWindowEvent(move);
        EXPECT_EQ(m_notices, (std::vector<uint32_t>(2, PackRotatorNotice(7, s.nAngle)))) << s.nAngle;
        EXPECT_EQ(pRot->Edit()->GetValue(), std::to_string(s.nAngle));
    }
    SendMouse(pRot, wxEVT_LEFT_UP, wxPoint(39, 0));
    EXPECT_FALSE(CRotator::Dragging());

    m_notices.clear();
    // Outside a drag one change gives one notice, against two per step above.
    pRot->SetAngle(45);
    EXPECT_EQ(m_notices, (std::vector<uint32_t>{PackRotatorNotice(7, 45)}));
    m_notices.clear();
    // SetValue fires the edit's change event, so this takes the path of typed text; the refused
    // value leaves the angle at 45.
    pRot->Edit()->SetValue("400");
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(pRot->State().Angle(), 45);
}

TEST_F(OrientWindows, RangeSectorPixels) {
    CRotatorWnd* pRot = CreateRotator(m_pPanel, wxPoint(10, 10), 8, 0);
    ShowDialog();
    const wxColour sector(0, 127, 0);
    // Collects the pixels of exactly the sector's colour from the background bitmap, not the
    // screen, so there is no display to wait for.
    auto sectorPixels = [&] {
        const wxImage image = pRot->Background().ConvertToImage();
        std::vector<wxPoint> pts;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
                if (wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == sector)
                    pts.emplace_back(x, y);
        return pts;
    };
    EXPECT_TRUE(sectorPixels().empty());
    pRot->SetRange(0, 0);  // start 0, end 0
    EXPECT_TRUE(sectorPixels().empty());
    // A negative start means no sector even with an end of 90, yet the angle in the second
    // argument is still taken.
    pRot->SetRange(0xFFFFu | (90u << 16), 10);  // start -1
    EXPECT_TRUE(sectorPixels().empty());
    EXPECT_EQ(pRot->State().Angle(), 10);

    // Start is the low word and end the high word. Clockwise from 90 (right) to 180 (down) is the
    // lower right quarter.
    pRot->SetRange(90u | (180u << 16), 120);
    const std::vector<wxPoint> pts = sectorPixels();
    EXPECT_GT(pts.size(), 200u);
    for (const wxPoint& p : pts) {
        const int dx = p.x - 40, dy = p.y - 40;
        EXPECT_TRUE(dx >= -1 && dy >= -1) << p.x << "," << p.y;  // the right-lower quarter
        EXPECT_GE(dx * dx + dy * dy, 25 * 25) << p.x << "," << p.y;  // outside the inner circle
    }
}

TEST_F(OrientWindows, SphereScreenshotAndDoubleClick) {
    VC* pSphere = new VC(m_pPanel, 9, wxPoint(100, 10), wxSize(64, 48));
    std::vector<std::vector<double>> calls;
    pSphere->m_fnOnChange = [&](double x, double y, double z) { calls.push_back({x, y, z}); };
    // The window outlives this test's locals: later paints must not reach them.
    struct CForget {
        VC* p;
        // Runs even when a failed ASSERT leaves the test early, and before calls is destroyed,
        // because forget is declared later.
        ~CForget() { p->m_fnOnChange = nullptr; }
    } forget{pSphere};
    ShowDialog();
    // A loaded display server may paint the new window only after a few more rounds.
    for (int i = 0; i < 50 && calls.empty(); ++i) {
        pSphere->Update();
        Settle();
        wxMilliSleep(10);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (std::vector<double>{0, 0, 1}));
    // The middle of the 64 by 48 window is lit head-on, so white there shows that the picture has
    // arrived.
    const wxImage image = ScreenOf(pSphere, wxPoint(32, 24), 0xFFFFFF);
    ASSERT_TRUE(image.IsOk());
    auto near = &Near;
    EXPECT_TRUE(near(PixelRgb(image, 32, 24), 0xFFFFFF));          // lit head-on
    // Row 47 of 48 has red trunc(140 * 47 / 48) = 137 (0x89) and blue trunc(117.5) = 117 (0x75).
    // Red is the high byte here, unlike in GradientRow.
    EXPECT_TRUE(near(PixelRgb(image, 1, 47), 0x8A0075)) << std::hex << PixelRgb(image, 1, 47);
    EXPECT_TRUE(near(PixelRgb(image, 1, 0), 0x000000));

    calls.clear();
    // The double click only changes the direction; the callback comes with the next paint, so the
    // loop below forces paints until it has run.
    SendMouse(pSphere, wxEVT_LEFT_DCLICK, wxPoint(10, 10));
    for (int i = 0; i < 50 && calls.empty(); ++i) {
        pSphere->Update();
        Settle();
        wxMilliSleep(10);
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (std::vector<double>{0, -1, 0}));
}

TEST_F(OrientWindows, GroupLabelReplacesAStaticAndDrawsItsLine) {
    auto* pStatic = new wxStaticText(m_pPanel, 1342, "Display", wxPoint(10, 100), wxSize(200, 20),
                                     wxBORDER_SIMPLE);
    CGroupLabel* pLabel = CGroupLabel::Attach(pStatic);
    ASSERT_NE(pLabel, nullptr);
    EXPECT_EQ(pLabel->GetId(), 1342);
    EXPECT_EQ(pLabel->m_strText, "Display");
    EXPECT_EQ(pLabel->GetWindowStyleFlag() & wxBORDER_SIMPLE, 0);
    char buf[8];
    EXPECT_EQ(pLabel->GetText(buf, 8), 7);
    EXPECT_STREQ(buf, "Display");

    pLabel->SetText("");
    ShowDialog();
    const CGroupLabelLayout l = pLabel->Layout();
    EXPECT_FALSE(l.m_bText);
    wxBitmap bmp(200, 20, 24);
    {
        // The device context has to let go of the bitmap before it is converted, hence the inner
        // block.
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        pLabel->PaintTo(dc);
    }
    const wxImage image = bmp.ConvertToImage();
    const uint32_t shadow = pLabel->m_crShadow.GetRGB();  // 0xBBGGRR
    // Swaps red and blue to match PixelRgb: 0x332211 becomes 0x112233.
    const uint32_t want = (shadow & 0xFF) << 16 | (shadow & 0xFF00) | (shadow >> 16 & 0xFF);
    EXPECT_EQ(PixelRgb(image, 100, l.m_line.top), want);
    // With a caption on the left the line would start after it; an empty one lets it reach x = 0.
    EXPECT_EQ(PixelRgb(image, 0, l.m_line.top), want);
}

TEST_F(OrientWindows, BeginChatEntryFillsTheChatLine) {
    auto* pPane = new wxPanel(m_pPanel, wxID_ANY, wxPoint(0, 150), wxSize(300, 40));
    auto* pEdit = new wxTextCtrl(pPane, 101, "old text");
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    pShell->m_fnStartChatEntry = [pPane](const std::string& s, int32_t nCaret, int32_t nLimit) {
        // The edit code is given only the pane, so it has to find the text control inside it.
        StartChatEdit(pPane, s, nCaret, nLimit);
    };
    // Keeps the fake installed until the reset at the end. Its callback holds a plain pointer to
    // the pane, so it must be gone before TearDown destroys the dialog.
    std::optional<CScopedPort<IShellPort>> guard{std::in_place, &InstallShellPort, pShell};
    ShowDialog();

    EXPECT_EQ(BeginChatEntry('a'), 1);
    Settle();
    EXPECT_EQ(pEdit->GetValue(), "a");
    EXPECT_EQ(pEdit->GetInsertionPoint(), 1);
    EXPECT_EQ(wxWindow::FindFocus(), pEdit);
    // The call above set the limit; this text fills it exactly, so the appended character must be
    // dropped.
    pEdit->SetValue(std::string(950, 'x'));
    pEdit->AppendText("y");
    EXPECT_EQ(pEdit->GetValue(), std::string(950, 'x'));  // the line holds at most 950 characters

    // Asks for the focus elsewhere first, so that the last check does not simply see the focus of
    // the first call.
    m_pDlg->SetFocus();
    EXPECT_EQ(BeginChatEntry(0), 1);
    Settle();
    EXPECT_EQ(pEdit->GetValue(), "");
    EXPECT_EQ(wxWindow::FindFocus(), pEdit);
    guard.reset();
}

}  // namespace
