// The toolkit's answers to the user-interface functions through its port: the style and the pin
// pictures behind them, and the problem dialog.
#include <gtest/gtest.h>

#include "base/ports/ToolkitPort.h"
#include "ui/toolkit/ToolkitPortImpl.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

TEST(UIFuncToolkit, ReachesTheStyleThroughTheInstalledPort) {
    ResetUIStyleDefaults();
    std::shared_ptr<IToolkitPort> pSaved = InstallToolkitPort(nullptr);
    InstallToolkitPort();
    ASSERT_TRUE(ToolkitPortInstalled());
    auto port = ToolkitPort();

    port->SetStyleNames("?");
    EXPECT_EQ(StyleNames()[0], "?");
    EXPECT_EQ(StyleNames()[1], "?");

    uint32_t cr = 0;
    ASSERT_TRUE(port->GetStyleColor("dialogbk", cr));
    EXPECT_EQ(cr, StyleColor(SC_DIALOGBK));
    EXPECT_TRUE(port->PutStyleColor("DIALOGBK", 0x010203));
    EXPECT_EQ(StyleColor(SC_DIALOGBK), 0x010203u);
    EXPECT_FALSE(port->PutStyleColor("NOSUCH", 1));
    EXPECT_FALSE(port->GetStyleColor("NOSUCH", cr));

    UIStyleState().m_pins["TEST"].m_nInterval = 5;
    ASSERT_NE(FindPinPicture("TEST"), nullptr);
    port->FreePinPictures();
    EXPECT_EQ(FindPinPicture("TEST"), nullptr);
    EXPECT_EQ(port->UIProblemDlg("Oops"), 1);
    // Without an editor window nothing serves as console.
    EXPECT_EQ(port->ConsoleWindow(), 0u);

    RemoveToolkitPort();
    EXPECT_FALSE(ToolkitPortInstalled());
    EXPECT_EQ(ToolkitPort()->LoadStyle(nullptr), 0);
    InstallToolkitPort(std::move(pSaved));
    SetStyleNames("");
    ResetUIStyleDefaults();
}

}  // namespace
