// The Perform player's dialog under Xvfb: template 384 with the toolbar of its five commands,
// two steps played by the step timer, and the end code of a performance that ran out of steps.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/toolbar.h>

#include <array>
#include <string>

#include "actors/world/testing/PerformFixture.h"
#include "actors/world/ui/PerformWnd_ui.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Ends a modal loop that the dialog failed to end, so that a fault fails instead of hanging.
class CFailSafe : public wxTimer {
public:
    explicit CFailSafe(wxDialog& dlg) : m_dlg(dlg) {}
    void Notify() override {
        m_bFired = true;
        if (m_dlg.IsModal()) m_dlg.EndModal(99);
    }
    bool m_bFired = false;

private:
    wxDialog& m_dlg;
};

TEST(PerformWndUi, PlaysTwoStepsByItsTimerAndEndsWithTwo) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    StyleInit(false);
    testsupport::CTempFolder folder;
    const std::string strPath =
        folder.Write("two.prf", actorworldtest::PerformImage({{.nStep = 1, .nDuration = 1},
                                                               {.nStep = 2, .nDuration = 1}}))
            .string();
    CPerformPlayer player(strPath, std::array<CPoly, kPerformSlots>{});
    CPerformWnd wnd(player, wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
    CFailSafe failSafe(wnd);
    failSafe.StartOnce(10000);
    EXPECT_EQ(wnd.RunPlayer(), kPerformEnded);
    EXPECT_FALSE(failSafe.m_bFired);
    failSafe.Stop();
    EXPECT_EQ(player.Step().m_nStep, 2);

    wxToolBar* pToolbar = wnd.Toolbar();
    ASSERT_NE(pToolbar, nullptr);
    EXPECT_EQ(pToolbar->GetId(), kIdPerformToolbar);
    EXPECT_EQ(pToolbar->GetToolsCount(), 6u);
    EXPECT_EQ(pToolbar->GetToolPos(kIdPerformPlay), 0);
    EXPECT_EQ(pToolbar->GetToolPos(kIdPerformNext), 5);
    EXPECT_EQ(pToolbar->GetToolShortHelp(kIdPerformPlay), "Play");
    EXPECT_EQ(pToolbar->GetToolShortHelp(kIdPerformNext), "Next step");
    // Still playing at the end: play off, pause on, and the second step has one before it.
    EXPECT_FALSE(pToolbar->GetToolEnabled(kIdPerformPlay));
    EXPECT_TRUE(pToolbar->GetToolEnabled(kIdPerformPause));
    EXPECT_TRUE(pToolbar->GetToolEnabled(kIdPerformPrevious));
    StyleExit();
}

}  // namespace
