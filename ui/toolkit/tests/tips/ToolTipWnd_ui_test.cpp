// The tooltip popup: shown at the hint place, kept on the desktop, painted yellow in a black
// frame, and ended by Destroy.
#include <gtest/gtest.h>
#include <wx/dcscreen.h>
#include <wx/display.h>
#include <wx/frame.h>

#include "ui/toolkit/tips/ToolTipWnd_ui.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

TEST(ToolTipWndUi, ShowsBelowThePointerAndStaysOnTheDesktop) {
    ResetUIStyleDefaults();
    wxRect rcDesktop = wxDisplay(0u).GetGeometry();
    wxScreenDC dc;
    dc.SetFont(*wxNORMAL_FONT);
    wxSize text = dc.GetTextExtent("Open the door1");

    auto* pTip = new CToolTipWnd;
    pTip->SetText("Open the door");
    ASSERT_EQ(pTip->ShowAt(40, 50), 1);
    EXPECT_TRUE(pTip->IsShown());
    EXPECT_EQ(pTip->GetRect(), wxRect(40, 69, text.x, text.y + text.y / 4));
    pTip->Destroy();

    auto* pCorner = new CToolTipWnd;
    pCorner->SetText("Open the door");
    ASSERT_EQ(pCorner->ShowAt(rcDesktop.GetRight() - 2, rcDesktop.GetBottom() - 2), 1);
    wxRect rc = pCorner->GetRect();
    EXPECT_EQ(rc.GetRight(), rcDesktop.GetRight());
    EXPECT_EQ(rc.GetBottom() + 1, rcDesktop.GetBottom() + 1 - 19);
    pCorner->Destroy();
}

}  // namespace
