// The toolkit's members of the user-interface functions' hooks: the style and the pin pictures
// behind them, installed beside the other owners' members.
#include <gtest/gtest.h>

#include "script/sysfuncs/UIFuncHooks.h"
#include "ui/toolkit/UIFuncToolkit.h"
#include "ui/toolkit/UIStyle.h"
#include "ui/toolkit/UIStyleState.h"

namespace {

TEST(UIFuncToolkit, ReachesTheStyleAndLeavesOtherMembers) {
    ResetUIStyleDefaults();
    CUIFuncHooks mine;
    mine.m_fnExecCommand = [](uint32_t) { return true; };
    CUIFuncHooks saved = SetUIFuncHooks(mine);
    InstallUIFuncToolkitHooks();
    const CUIFuncHooks hooks = UIFuncHooks();
    ASSERT_TRUE(hooks.m_fnExecCommand);

    hooks.m_fnSetStyleNames("?");
    EXPECT_EQ(StyleNames()[0], "?");
    EXPECT_EQ(StyleNames()[1], "?");

    uint32_t cr = 0;
    ASSERT_TRUE(hooks.m_fnGetStyleColor("dialogbk", cr));
    EXPECT_EQ(cr, StyleColor(SC_DIALOGBK));
    EXPECT_TRUE(hooks.m_fnPutStyleColor("DIALOGBK", 0x010203));
    EXPECT_EQ(StyleColor(SC_DIALOGBK), 0x010203u);
    EXPECT_FALSE(hooks.m_fnPutStyleColor("NOSUCH", 1));
    EXPECT_FALSE(hooks.m_fnGetStyleColor("NOSUCH", cr));

    UIStyleState().m_pins["TEST"].m_nInterval = 5;
    ASSERT_NE(FindPinPicture("TEST"), nullptr);
    hooks.m_fnFreePinPictures();
    EXPECT_EQ(FindPinPicture("TEST"), nullptr);
    EXPECT_EQ(hooks.m_fnProblemDlg("Oops"), 1);

    RemoveUIFuncToolkitHooks();
    EXPECT_FALSE(UIFuncHooks().m_fnLoadStyle);
    EXPECT_TRUE(UIFuncHooks().m_fnExecCommand);
    SetUIFuncHooks(std::move(saved));
    SetStyleNames("");
    ResetUIStyleDefaults();
}

}  // namespace
