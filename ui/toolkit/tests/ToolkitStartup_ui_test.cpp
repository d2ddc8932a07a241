#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/ToolkitStartup.h"

#include <gtest/gtest.h>
#include <wx/display.h>
#include <wx/utils.h>

#include <memory>

#include "base/program/AppHooks.h"
#include "base/image/DisplayCaps.h"
#include "base/ports/ToolkitPort.h"
#include "platform/files/ResourcePack.h"
#include "script/compiler/SrcEdit.h"
#include "ui/toolkit/ToolkitWindowsPort_ui.h"

namespace {

TEST(ToolkitStartup, InstallsTheToolkitsHooks) {
    EXPECT_EQ(DisplayCaps(kCapHorzRes), -1);   // no display before the start-up
    ToolkitInit();
    ToolkitUIStartup();
    wxRect screen = wxDisplay(0u).GetGeometry();
    EXPECT_EQ(DisplayCaps(kCapHorzRes), screen.GetWidth());
    EXPECT_EQ(DisplayCaps(kCapVertRes), screen.GetHeight());
    EXPECT_GT(screen.GetWidth(), 0);
    // The busy cursor is shown and restored; a stray restore ends nothing.
    EXPECT_FALSE(wxIsBusy());
    ToolkitPort()->ShowBusyCursor(true);
    EXPECT_TRUE(wxIsBusy());
    ToolkitPort()->ShowBusyCursor(false);
    EXPECT_FALSE(wxIsBusy());
    ToolkitPort()->ShowBusyCursor(false);
    EXPECT_FALSE(wxIsBusy());
    ToolkitPort()->Beep();
    EXPECT_EQ(ToolkitPort()->KeyState('J'), 0);  // a key no test presses
    // The user-interface functions reach the style and the colour dialog.
    EXPECT_NE(std::dynamic_pointer_cast<CToolkitWindowsPort>(ToolkitPort()), nullptr);
    // The source editor opens its window (here without a store: a new FUNCTION).
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    EXPECT_TRUE(OpenNewSrcEditWindow());
    EXPECT_EQ(CSrcEditDlg::Count(), 1u);
    SrcEditReset();
    ToolkitUIExit();
    ToolkitExit();
    EXPECT_EQ(DisplayCaps(kCapHorzRes), -1);
    EXPECT_EQ(std::dynamic_pointer_cast<CToolkitWindowsPort>(ToolkitPort()), nullptr);
    OpenNewSrcEditWindow();
    EXPECT_EQ(CSrcEditDlg::Count(), 0u) << "no editor window after the exit";
    platform::UnloadResourcePack();
}

}  // namespace
