// The toolkit's answers to the user-interface functions through its port: the style and the pin
// pictures behind them, and the problem and information dialogs.
#include <gtest/gtest.h>

#include "base/ports/ToolkitPort.h"
#include "ui/toolkit/ToolkitPortImpl.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

TEST(UIFuncToolkit, ReachesTheStyleThroughTheInstalledPort) {
    ResetUIStyleDefaults();
    std::shared_ptr<IToolkitPort> pSaved = InstallToolkitPort(nullptr);
    InstallToolkitOwnPort();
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

// Each form of the scripts' information dialog: the picture, the buttons and the text it sets
// up, and the button pressed as the result.
TEST(UIFuncToolkit, TheInformationDialogTakesTheScriptsForm) {
    using toolkittest::CDlgStep;
    struct Case {
        const char* what;
        CInfoDlgRequest request;
        std::vector<CDlgStep> steps;
        int nResult;
        const char* pszPicture;
        std::string strText;
        bool bYesNo;
    };
    const std::vector<Case> cases{
        {"question, confirmed", {"Go?", EInfoDlgForm::Question, 0, std::nullopt},
         {CDlgStep::Press(kIdOK)}, kDlgOK, "QMARK", "Go?", true},
        {"question, refused", {"Go?", EInfoDlgForm::Question, 0, std::nullopt},
         {CDlgStep::Press(kIdCancel)}, kDlgCancel, "QMARK", "Go?", true},
        {"confirm", {"Done.", EInfoDlgForm::Confirm, 7, std::nullopt}, {CDlgStep::Press(kIdOK)},
         kDlgOK, "QMARK", "Done.", false},
        {"tip", {"Try this.", EInfoDlgForm::Tip, 0, std::nullopt}, {CDlgStep::Close()},
         kDlgCancel, "TIP", "Try this.", false},
        {"warning with a second text", {"Careful", EInfoDlgForm::Warning, 0, "http://x/"},
         {CDlgStep::Press(kIdCancel)}, kDlgCancel, "WARN", "Careful\r\n\r\nhttp://x/", false},
    };
    std::shared_ptr<IToolkitPort> pSaved = InstallToolkitPort(nullptr);
    InstallToolkitOwnPort();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toolkittest::CScriptedRunnerScope runner;
        runner->AddScript(c.steps);
        EXPECT_EQ(ToolkitPort()->UIInfoDlg(c.request), c.nResult);
        auto runs = runner->Runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].m_nTemplate, kInfoDlgTemplate);
        EXPECT_FALSE(runs[0].m_bUnfinished);
        EXPECT_EQ(runs[0].m_afterInit.m_strPicture, c.pszPicture);
        EXPECT_EQ(runs[0].m_afterInit.Control(kIdInfoText).m_strText, c.strText);
        // The question form relabels both buttons; the others keep the template's.
        EXPECT_EQ(!runs[0].m_afterInit.Control(kIdOK).m_strText.empty(), c.bYesNo);
    }
    InstallToolkitPort(std::move(pSaved));
}

}  // namespace
