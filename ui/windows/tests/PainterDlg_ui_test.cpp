// The painter under Xvfb on the shipped style: one window at most, the picker, strip and grid at
// their controls' places inside the client area, the status text, the strip's glyphs grey while
// tiled, clicks on the strip and grid, the picker's press starting a drag, and a colour chosen.
#include "ui/windows/painter/PainterDlg_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/image/Jpeg.h"
#include "base/testing/PortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/controls/LinkStatic_ui.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"
#include "ui/windows/texpicker/TexPicker_ui.h"

namespace painterui {

void Settle(int nMs = 300) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMs);
    toolkittest::RunLoopUntil([&] { return std::chrono::steady_clock::now() > until; }, 5);
}

wxImage ScreenShot(wxWindow* pWindow) {
    const wxSize size = pWindow->GetClientSize();
    wxBitmap bmp(size.x, size.y, 24);
    wxMemoryDC mem(bmp);
    wxScreenDC dc;
    const wxPoint at = pWindow->ClientToScreen(wxPoint(0, 0));
    mem.Blit(0, 0, size.x, size.y, &dc, at.x, at.y);
    mem.SelectObject(wxNullBitmap);
    return bmp.ConvertToImage();
}

class PainterDlgUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        ASSERT_EQ(RegisterTexPicker(), 1);
        m_saved = PainterShared();
        PainterShared() = CPainterShared{};
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(20, 20), wxSize(700, 500));
        m_pFrame->Show();
        wxTheApp->SetTopWindow(m_pFrame);
    }
    void TearDown() override {
        PainterWindowCalls().m_fnOpenClose(false);
        wxTheApp->SetTopWindow(nullptr);
        m_pFrame->Destroy();
        Settle(100);
        PainterShared() = m_saved;
        SetTexPaintColor(0);
        UnregisterTexPicker();
        spacestest::StopSpacesOnShippedStyle();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"painter-ui"};
    wxFrame* m_pFrame = nullptr;
    CPainterShared m_saved;
};

TEST_F(PainterDlgUi, ThePainterShowsItsPartsAndAnswersClicks) {
    EXPECT_FALSE(PainterWindowCalls().m_fnIsOpen());
    CPainterDlg* pDlg = OpenPainterDlg();
    ASSERT_NE(pDlg, nullptr);
    EXPECT_EQ(OpenPainterDlg(), pDlg) << "one painter at most";
    EXPECT_TRUE(PainterWindowCalls().m_fnIsOpen());
    EXPECT_EQ(PainterShared().m_bShorten, 1);
    toolkittest::RunLoopUntil([&] { return pDlg->IsShownOnScreen(); }, 5);
    Settle();
    EXPECT_EQ(pDlg->GetTitle(), "Painter");
    wxWindow* pClient = pDlg->Client();
    toolkittest::ExpectNothingCut(pClient, true, true);
    // The picker at 1303's place, the strip and grid at 1323's and 1322's.
    ASSERT_NE(pDlg->Picker(), nullptr);
    EXPECT_EQ(pDlg->Picker()->GetRect(), wxRect(12, 12, 102, 129));
    EXPECT_EQ(pDlg->Picker()->GetId(), kPainterPicker);
    EXPECT_EQ(pDlg->Strip().x, 136);
    EXPECT_EQ(pDlg->Strip().y, 30);
    EXPECT_EQ(pDlg->Grid().y, 82);
    EXPECT_EQ(pDlg->StripWindow()->GetRect(), wxRect(135, 29, 104, 26));
    EXPECT_EQ(pDlg->GridWindow()->GetRect(), wxRect(135, 81, 104, 59));
    // No "Texture" paint here: the colour's status.
    ASSERT_NE(pDlg->Status(), nullptr);
    EXPECT_EQ(pDlg->Status()->GetLabel().utf8_string(),
              "Paint with the colour 0, 0, 0.\nDrag the picture onto a wall, floor or ceiling of "
              "the room to paint it");

    // Without a texture the glyphs are grey; a texture makes them black, tiling grey again.
    wxImage shot = ScreenShot(pClient);
    shot.SaveFile(std::string(TESS_TEST_OUTPUT) + "/painter.png", wxBITMAP_TYPE_PNG);
    auto glyphPixels = [&](const wxImage& image, uint8_t grey) {
        int n = 0;
        const CPainterRect& s = pDlg->Strip();
        for (int y = s.y; y < s.y + s.h; ++y)
            for (int x = s.x; x < s.x + s.w; ++x)
                if (image.GetRed(x, y) == grey && image.GetGreen(x, y) == grey &&
                    image.GetBlue(x, y) == grey)
                    ++n;
        return n;
    };
    // The strip as the painter draws it now, at its place in a picture of the client's size.
    auto stripNow = [&] {
        const wxSize size = pClient->GetClientSize();
        wxBitmap bmp(size.x, size.y, 24);
        wxMemoryDC mem(bmp);
        mem.SetBackground(*wxBLUE_BRUSH);
        mem.Clear();
        pDlg->PaintStrip(mem);
        mem.SelectObject(wxNullBitmap);
        return bmp.ConvertToImage();
    };
    EXPECT_GT(glyphPixels(stripNow(), 0xC0), 10);
    pDlg->OnPickerNotice({std::string("Wood"), 0});
    EXPECT_TRUE(pDlg->FindWindow(kPainterTiled)->IsEnabled());
    shot = stripNow();
    EXPECT_EQ(glyphPixels(shot, 0xC0), 0);
    EXPECT_GT(glyphPixels(shot, 0), 10);
    auto* pTiled = dynamic_cast<wxCheckBox*>(pDlg->FindWindow(kPainterTiled));
    pTiled->SetValue(true);
    wxCommandEvent click(wxEVT_CHECKBOX, kPainterTiled);
    click.SetEventObject(pTiled);
    pTiled->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(PainterShared().m_bTiled);
    shot = stripNow();
    EXPECT_GT(glyphPixels(shot, 0xC0), 10);
    EXPECT_EQ(glyphPixels(shot, 0), 0);

    // Clicks: the strip turns nothing while tiled; a grid cell toggles.
    pDlg->OnClientUp(wxPoint(pDlg->Strip().x + 60, pDlg->Strip().y + 5));
    EXPECT_EQ(pDlg->Logic().m_nRotation, 0);
    pDlg->OnClientUp(wxPoint(pDlg->Grid().x + 70, pDlg->Grid().y + 20));
    EXPECT_EQ(pDlg->Logic().m_nMask, 511u & ~(1u << 5));
    PainterShared().m_bTiled = false;
    pDlg->OnClientUp(wxPoint(pDlg->Strip().x + 60, pDlg->Strip().y + 5));
    EXPECT_EQ(pDlg->Logic().m_nRotation, 180);

    // A press on the picture starts the drag; a drop outside the view ends it quietly.
    pDlg->OnPickerNotice({std::string("Wood"), 1});
    EXPECT_TRUE(pDlg->Logic().m_bDragging);
    EXPECT_EQ(pDlg->DropAt(pDlg->ClientToScreen(wxPoint(5, 5))), EPainterDrop::OutsideView);
    EXPECT_FALSE(pDlg->Logic().m_bDragging);

    // A colour: the texture goes, the picker shows the colour.
    basetest::CPortFake<basetest::CToolkitPortFake> toolkit;
    toolkit.Set(&basetest::CToolkitPortFake::m_fnColorDlg,
                [] { return std::optional<uint32_t>(10 | 20 << 8 | 30 << 16); });
    pDlg->ChooseColour();
    EXPECT_EQ(PainterShared().m_strTexture, "");
    EXPECT_EQ(TexPaintColor(), uint32_t(10 | 20 << 8 | 30 << 16));
    EXPECT_EQ(pDlg->Status()->GetLabel().utf8_string().substr(0, 32), "Paint with the colour 10, 20, 30");
    EXPECT_EQ(pDlg->Picker()->Logic().Selection(), 0);

    // Button 151: the chosen picture becomes a paint and the picker shows it; Cancel leaves the
    // picker as it was.
    std::filesystem::create_directories(m_base.Path() / "Shots");
    std::vector<uint8_t> rows(8 * 8 * 3, 0x80);
    const std::filesystem::path sky = m_base.Path() / "Shots" / "Sky.jpg";
    ASSERT_EQ(JpegEncode24(rows.data(), 8, 8, sky.c_str(), 80), 1);
    auto pressImport = [&] {
        wxWindow* pButton = pDlg->FindWindow(kPainterImport);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent press(wxEVT_BUTTON, kPainterImport);
        press.SetEventObject(pButton);
        pButton->ProcessWindowEvent(press);
    };
    const PainterFileChooser before =
        SetPainterFileChooser([](const std::string&) { return std::optional<std::string>(); });
    pressImport();
    EXPECT_EQ(pDlg->Picker()->Logic().Selection(), 0);
    SetPainterFileChooser([&](const std::string&) { return std::optional<std::string>(sky.string()); });
    pressImport();
    SetPainterFileChooser(before);
    const CTexPickerLogic& picker = pDlg->Picker()->Logic();
    ASSERT_GT(picker.Selection(), 0);
    EXPECT_EQ(picker.Entries()[size_t(picker.Selection())].substr(0, 4), "Sky_");
    EXPECT_TRUE(picker.Picture());

    // The window's openers: activate and close.
    PainterWindowCalls().m_fnActivate();
    PainterWindowCalls().m_fnOpenClose(false);
    EXPECT_FALSE(PainterWindowCalls().m_fnIsOpen());
    EXPECT_EQ(ThePainter(), nullptr);
}

}  // namespace painterui
