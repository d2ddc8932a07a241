// The room lighting dialog under Xvfb on the shipped style: the sphere in the place of control
// 1070, the six sliders and boxes inside the client area with nothing cut, the sliders showing
// the colours' bytes, and what a slider, a box and the switch do while the dialog runs.
#include "ui/windows/lighting/LightingDlg_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/slider.h>
#include <wx/textctrl.h>

#include <chrono>
#include <string>
#include <vector>

#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/controls/SphereCtrl_ui.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"

namespace lightingui {

class LightingDlgUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        // The window library's runner, taken out so that the test runs it on its own logic.
        m_runner = SetLightingDialogRunner(nullptr);
        ASSERT_TRUE(m_runner);
    }
    void TearDown() override {
        SetLightingDialogRunner(m_runner);
        spacestest::StopSpacesOnShippedStyle();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"lighting-ui"};
    LightingDialogRunner m_runner;
};

TEST_F(LightingDlgUi, TheDialogShowsTheLightingAndAppliesEachChange) {
    std::vector<CLighting> applied;
    CLightingLogic logic([&](const CLighting& l) { applied.push_back(l); });
    CLighting start;
    start.m_direction = {0, -1, 0};
    start.m_nColor1 = 0x11223344;
    start.m_nColor2 = 0x00556677;
    start.m_nFlags = 2;
    logic.Init(start);
    bool bChecked = false;
    auto check = [&](CLightingDlg* pDlg) {
        ASSERT_NE(pDlg, nullptr);
        toolkittest::RunLoopUntil([&] { return pDlg->IsShownOnScreen(); }, 5);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        toolkittest::RunLoopUntil([&] { return std::chrono::steady_clock::now() > until; }, 5);
        // The sphere's first drawing hands its direction over: the lighting as it was.
        for (const CLighting& l : applied) EXPECT_EQ(l, start);
        applied.clear();
        wxWindow* pClient = pDlg->Client();
        // The sphere took control 1070's place.
        auto* pSphere = dynamic_cast<VC*>(pDlg->FindWindow(kLightingDirection));
        ASSERT_NE(pSphere, nullptr);
        EXPECT_EQ(pSphere->GetRect(), wxRect(12, 30, 140, 140));
        EXPECT_EQ(pDlg->Direction(), pSphere);
        toolkittest::ExpectNothingCut(pClient, true, true);
        for (int32_t i = 0; i < kLightingComponents; ++i) {
            auto* pSlider = dynamic_cast<wxSlider*>(pDlg->FindWindow(kLightingFirstSlider + i));
            auto* pBox = dynamic_cast<wxTextCtrl*>(pDlg->FindWindow(kLightingFirstBox + i));
            ASSERT_NE(pSlider, nullptr);
            ASSERT_NE(pBox, nullptr);
            EXPECT_EQ(pSlider->GetMax(), 255);
            EXPECT_EQ(pSlider->GetValue(), 0x22 + 0x11 * i) << i;
            EXPECT_EQ(pBox->GetValue(), std::to_string(0x22 + 0x11 * i));
        }
        auto* pSwitch = dynamic_cast<wxCheckBox*>(pDlg->FindWindow(kLightingSwitch));
        ASSERT_NE(pSwitch, nullptr);
        EXPECT_TRUE(pSwitch->GetValue());
        EXPECT_FALSE(pDlg->FindWindow(kLightingHidden)->IsShown());
        {
            const wxSize size = pClient->GetClientSize();
            wxBitmap bmp(size.x, size.y, 24);
            wxMemoryDC mem(bmp);
            // The screen, so that the native sliders and boxes are in the picture too.
            wxScreenDC dc;
            const wxPoint at = pClient->ClientToScreen(wxPoint(0, 0));
            mem.Blit(0, 0, size.x, size.y, &dc, at.x, at.y);
            mem.SelectObject(wxNullBitmap);
            bmp.ConvertToImage().SaveFile(std::string(TESS_TEST_OUTPUT) + "/lighting.png",
                                          wxBITMAP_TYPE_PNG);
        }

        // Typing into the first box applies nothing; the next slider move takes it.
        auto* pBox = dynamic_cast<wxTextCtrl*>(pDlg->FindWindow(kLightingFirstBox));
        pBox->SetValue("200");
        EXPECT_TRUE(applied.empty());
        auto* pSlider = dynamic_cast<wxSlider*>(pDlg->FindWindow(kLightingFirstSlider + 5));
        pSlider->SetValue(0x10);
        wxCommandEvent move(wxEVT_SLIDER, pSlider->GetId());
        move.SetEventObject(pSlider);
        move.SetInt(0x10);
        pSlider->GetEventHandler()->ProcessEvent(move);
        ASSERT_EQ(applied.size(), 1u);
        EXPECT_EQ(uint32_t(applied[0].m_nColor1), 0xFFC83344u);
        EXPECT_EQ(uint32_t(applied[0].m_nColor2), 0xFF556610u);
        EXPECT_EQ(dynamic_cast<wxTextCtrl*>(pDlg->FindWindow(kLightingFirstBox + 5))->GetValue(), "16");

        // The switch: flags 2 -> 0, the box follows.
        pSwitch->SetValue(false);
        wxCommandEvent click(wxEVT_CHECKBOX, kLightingSwitch);
        click.SetEventObject(pSwitch);
        pSwitch->GetEventHandler()->ProcessEvent(click);
        ASSERT_EQ(applied.size(), 2u);
        EXPECT_EQ(applied[1].m_nFlags, 0);
        EXPECT_FALSE(pSwitch->GetValue());

        // The sphere's turn reaches the running dialog's lighting.
        pSphere->m_fnOnChange(0, 0, 1);
        ASSERT_EQ(applied.size(), 3u);
        EXPECT_EQ(applied[2].m_direction, (std::array<float, 3>{0, 0, 1}));
        bChecked = true;
    };
    wxTheApp->CallAfter([&] {
        CLightingDlg* pDlg = RunningLightingDlg();
        check(pDlg);
        if (pDlg) pDlg->EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(m_runner(logic), 0);
    EXPECT_TRUE(bChecked);
    EXPECT_EQ(RunningLightingDlg(), nullptr);
}

}  // namespace lightingui
