// The sprite panel on the real main frame: docked at the top with its address box, scope and busy
// animation; items added through the panel functions' port paint with the overflow mark when
// they do not fit; a click on the scope switches the view mode; the busy animation plays.
#include "app/frame/SpritePanel_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/frame/AddressCombo_ui.h"
#include "app/frame/BusyAnimation_ui.h"
#include "app/frame/MainFrame_ui.h"
#include "app/frame/ScopeWnd_ui.h"
#include "app/html/HtmlView.h"
#include "app/html/MainView_ui.h"
#include "app/view/ViewPort.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/testing/SpacesPortFake.h"
#include "platform/files/Path.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/TimerService.h"
#include "scene/ResCache.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

CRectL Desktop() {
    const wxRect rc = wxDisplay(0u).GetClientArea();
    return {rc.x, rc.y, rc.x + rc.width, rc.y + rc.height};
}

class SpritePanelUi : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetBaseFolder(m_base.Path());
        SceneInit();
        ViewInit();
        m_pWnd = new CMainFrameWnd;
        m_pWnd->Frame().RestorePlacement(Desktop());
        m_pWnd->Show();
        wxTheApp->Yield();
        m_pPanel = CSpritePanel::Get();
        ASSERT_NE(m_pPanel, nullptr);
    }
    void TearDown() override {
        m_pWnd->Destroy();
        wxTheApp->Yield();
        ExitResCache();
        ViewExit();
        SceneExit();
        SetFirstPageSwitch(true);
        platform::SetBaseFolder({});
    }
    // Pixels near the colour (the text is smoothed) in the box of the panel's face as it paints.
    int32_t PixelsIn(const wxRect& box, uint32_t cr) {
        const wxSize size = m_pPanel->GetClientSize();
        wxBitmap bitmap(size.x, size.y, 24);
        {
            wxMemoryDC dc(bitmap);
            m_pPanel->PaintPanel(dc);
        }
        const wxImage image = bitmap.ConvertToImage();
        int32_t n = 0;
        for (int32_t y = std::max(box.y, 0); y < std::min(box.GetBottom() + 1, size.y); ++y)
            for (int32_t x = box.x; x <= box.GetRight() && x < size.x; ++x)
                n += std::abs(image.GetRed(x, y) - int(cr & 0xFF)) +
                         std::abs(image.GetGreen(x, y) - int(cr >> 8 & 0xFF)) +
                         std::abs(image.GetBlue(x, y) - int(cr >> 16 & 0xFF)) <
                     120;
        return n;
    }
    void AddItems(int n) {
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(ShellPort()->PanelAddItem(0, {i, i % 3, 0, "", "tip"}, true), i);
    }

    testsupport::CRegistryScope m_registry;
    scenetest::CSceneEnv m_env;
    testsupport::CTempFolder m_base{"panel-base"};
    basetest::CPortFake<basetest::CSpacesPortFake> m_spaces;
    CMainFrameWnd* m_pWnd = nullptr;
    CSpritePanel* m_pPanel = nullptr;
};

TEST_F(SpritePanelUi, ThePanelStandsAtTheTopWithItsControls) {
    EXPECT_EQ(m_pWnd->SpritePanel(), m_pPanel);
    EXPECT_EQ(m_pPanel->GetName(), "SpritePanel");
    EXPECT_EQ(CSpritePanelModel::Main(), &m_pPanel->Model());
    EXPECT_EQ(m_pPanel->GetPosition().y, 0);
    EXPECT_EQ(m_pPanel->GetSize().y, m_pPanel->Model().BarSize().cy);
    EXPECT_GE(m_pWnd->Client()->GetPosition().y, m_pPanel->GetSize().y) << "the views below it";
    ASSERT_NE(m_pPanel->AddressEntry(), nullptr);
    EXPECT_EQ(m_pPanel->AddressEntry()->HistoryName(), "AddressEntry");
    EXPECT_EQ(m_pPanel->AddressEntry()->GetPosition().x, m_pPanel->Model().StatusSize().cx);
    ASSERT_NE(m_pPanel->Scope(), nullptr);
    EXPECT_EQ(m_pPanel->Scope()->GetName(), "Scope");
    // "WaitAnim" is on by default: the panel holds the animation right of the scope.
    ASSERT_NE(m_pPanel->Animation(), nullptr);
    const int32_t W = m_pPanel->GetClientSize().x;
    EXPECT_EQ(m_pPanel->Scope()->GetPosition().x, W - 72 - 50);
    EXPECT_EQ(m_pPanel->Model().ItemLimit(), W - 72 - 50);
    // The scope's centre for scripts.
    const std::optional<CUIPoint> scope = ShellPort()->ScopeLeftCenter();
    ASSERT_TRUE(scope.has_value());
    EXPECT_EQ(scope->x, m_pPanel->Scope()->GetScreenPosition().x);
}

TEST_F(SpritePanelUi, ItemsThatDoNotFitShowTheOverflowMark) {
    m_pPanel->SetSize(800, m_pPanel->GetSize().y);
    m_pPanel->LayoutControls();
    ASSERT_EQ(m_pPanel->Model().ItemLimit(), 678);
    const uint32_t crMark = StyleColor(SC_PANELCONTR);
    const wxRect box(669, 0, 16, 16);
    AddItems(3);
    EXPECT_EQ(PixelsIn(box, crMark), 0);
    for (int i = 3; i < 15; ++i) ShellPort()->PanelAddItem(0, {i, 0, 0, "", ""}, false);
    EXPECT_GT(PixelsIn(box, crMark), 0) << "the mark at the item area's right end";
    EXPECT_EQ(m_pPanel->Model().Item(13)->m_rcButton.nLeft, kPanelUnpainted);
    EXPECT_TRUE(ShellPort()->PanelClear(0));
    EXPECT_EQ(PixelsIn(box, crMark), 0);
}

TEST_F(SpritePanelUi, AClickOnTheScopeSwitchesTheViewMode) {
    ASSERT_EQ(ShellPort()->ViewMode(), kViewModeRoom);
    const int32_t nHints = ScopeHintCounter();
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    down.SetEventObject(m_pPanel->Scope());
    m_pPanel->Scope()->GetEventHandler()->ProcessEvent(down);
    wxTheApp->Yield();
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeBrowser) << "room mode: it switches without a user";
    EXPECT_EQ(ScopeHintCounter(), nHints - 1);
    m_pPanel->Scope()->GetEventHandler()->ProcessEvent(down);
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeBrowser) << "browser mode without a user: ignored";
    m_pWnd->Frame().SetViewMode(kViewModeRoom);
    wxTheApp->Yield();
}

// Return in the address box goes to its address in the HTML view, and the address heads its
// list; the frame's address box is the panel's while it stands.
TEST_F(SpritePanelUi, ReturnInTheAddressBoxNavigatesTheHtmlView) {
    ASSERT_NE(m_pWnd->Frame().AddressBox(), nullptr);
    const std::filesystem::path page =
        m_base.Write("panel.htm", "<html><head><title>Panel page</title></head></html>");
    CAddressCombo* pBox = m_pPanel->AddressEntry();
    pBox->Append("elsewhere");
    pBox->SetValue(page.string());
    wxCommandEvent enter(wxEVT_TEXT_ENTER, pBox->GetId());
    enter.SetEventObject(pBox);
    pBox->GetEventHandler()->ProcessEvent(enter);
    EXPECT_EQ(ShellPort()->ViewMode(), kViewModeBrowser);
    ASSERT_GE(pBox->GetCount(), 2u);
    EXPECT_EQ(pBox->GetString(0).utf8_string(), page.string());
    CMHtmlViewWnd* pHtml = m_pWnd->MainViewWnd()->HtmlView();
    ASSERT_NE(pHtml, nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pHtml->Title() != "Panel page" && std::chrono::steady_clock::now() < end) {
        wxTheApp->ProcessPendingEvents();
        platform::MainQueue().RunPending();
        wxYield();
        wxMilliSleep(5);
    }
    EXPECT_EQ(pHtml->Title(), "Panel page");
    // The page's address comes back into the box.
    EXPECT_NE(pBox->GetValue().utf8_string().find("panel.htm"), std::string::npos);
    m_pWnd->Frame().SetViewMode(kViewModeRoom);
    wxTheApp->Yield();
}

TEST_F(SpritePanelUi, TheBusyAnimationPlaysTheStylesClip) {
    CBusyAnimation* pAnim = m_pPanel->Animation();
    ASSERT_NE(pAnim, nullptr);
    // No style is loaded here: the clip could not be opened, and nothing plays.
    EXPECT_FALSE(pAnim->IsOpen());
    EXPECT_TRUE(BusyAnimationFailed());
    EXPECT_EQ(m_pWnd->Frame().ShowBusyAnimation(true), 0);
    // With a clip it plays on the main timers and stops at its first frame.
    ASSERT_TRUE(pAnim->Open(TESS_AVI_FIXTURES "/three_frames_rle8.avi"));
    SetBusyAnimationFailed(false);
    EXPECT_EQ(m_pWnd->Frame().ShowBusyAnimation(true), 1);
    EXPECT_TRUE(pAnim->Playing());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (pAnim->FrameIndex() == 0 && std::chrono::steady_clock::now() < end) {
        platform::MainTimers().RunDue();
        wxMilliSleep(10);
    }
    EXPECT_GT(pAnim->FrameIndex(), 0u);
    EXPECT_EQ(m_pWnd->Frame().ShowBusyAnimation(false), 1);
    EXPECT_FALSE(pAnim->Playing());
    EXPECT_EQ(pAnim->FrameIndex(), 0u);
}

}  // namespace
