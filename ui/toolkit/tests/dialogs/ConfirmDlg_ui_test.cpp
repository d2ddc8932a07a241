// UIConfirm and UIStdDialog's forms as a user answers them: the real information dialog on
// screen with the shipped style, a click on one of its skinned buttons, and the script's result.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <string>
#include <vector>

#include "base/ports/ToolkitPort.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/sysfuncs/shell/UISysfuncs.h"
#include "script/sysfuncs/tests/SysfuncFixture.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

// Clicks a button of the next skinned dialog that shows, with the pointer, as a user does, and
// notes the labels the dialog's buttons had then. A click can land before a busy display server has
// mapped the button, so it clicks again every half second while the dialog stays open.
class CDialogClicker : public wxTimer {
public:
    explicit CDialogClicker(int nButton) : m_nButton(nButton) { Start(50); }
    void Notify() override {
        for (wxWindow* pTop : wxTopLevelWindows) {
            auto* pDlg = dynamic_cast<CveltoDialog*>(pTop);
            if (!pDlg || !pDlg->IsShown() || !pDlg->IsModal()) continue;
            auto* pButton = dynamic_cast<CSkinButton*>(pDlg->FindWindow(m_nButton));
            if (!pButton || !pButton->IsShown()) return;
            if (m_nTicksToWait-- > 0) return;
            m_nTicksToWait = 10;
            if (m_labels.empty())
                for (int nId : {wxID_OK, wxID_CANCEL})
                    if (wxWindow* p = pDlg->FindWindow(nId); p && p->IsShown())
                        m_labels.push_back(p->GetLabel().utf8_string());
            const wxRect rc = pButton->GetScreenRect();
            wxUIActionSimulator sim;
            sim.MouseMove(rc.x + 12, rc.y + rc.height / 2);
            wxYield();
            sim.MouseClick();
            return;
        }
    }
    std::vector<std::string> m_labels;

private:
    int m_nButton;
    int m_nTicksToWait = 0;
};

class ConfirmDlg : public sysfunctest::CRegisteredSysfuncTest {
protected:
    void SetUp() override {
        CRegisteredSysfuncTest::SetUp();
        platform::SetBaseFolder(m_base.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_spaces.m_strFolder = std::string(TESS_STYLE_DIR) + "/";
        ToolkitInit();
        UIFuncInit();
        ToolkitUIStartup();   // loads the shipped style
        ASSERT_NE(StylePicture(44).m_pDIB, nullptr);
    }
    void TearDown() override {
        ToolkitUIExit();
        UIFuncExit();
        ToolkitExit();
        ResetUIStyleDefaults();
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        CRegisteredSysfuncTest::TearDown();
    }
    // The function's result when the user clicks that button.
    CPoly Answer(const char* pszName, std::initializer_list<CPoly> args, int nButton,
                 std::vector<std::string>* pLabels = nullptr) {
        CDialogClicker clicker(nButton);
        wxTimer guard;
        toolkittest::ArmModalGuard(guard, pszName);
        CPoly result = CallByName(pszName, args);
        guard.Stop();
        clicker.Stop();
        toolkittest::Settle();
        if (pLabels) *pLabels = clicker.m_labels;
        return result;
    }
    CPoly Text(const char* psz) {
        return CPoly::String(psz, uint32_t(std::char_traits<char>::length(psz)));
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"confirm"};
    toolkittest::CSpaceManHooksFake m_spaces;
};

TEST_F(ConfirmDlg, UIConfirmAnswersTheClickedButton) {
    std::vector<std::string> labels;
    EXPECT_EQ(Answer("UIConfirm", {Text("Leave the room?")}, wxID_OK, &labels), CPoly::Bool(1));
    EXPECT_EQ(labels, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(Answer("UIConfirm", {Text("Leave the room?")}, wxID_CANCEL), CPoly::Bool(0));
}

// STD_CONFIRM with its option word, STD_TIP, and STD_WARN with its second text.
TEST_F(ConfirmDlg, StdDialogFormsShowAndAnswer) {
    struct Case {
        int32_t nType;
        CPoly second;
        int nButton;
        int32_t nResult;
    };
    for (const Case& c : std::initializer_list<Case>{{1, CPoly::Int(0), wxID_OK, 1},
                                                     {1, CPoly::Int(0), wxID_CANCEL, 2},
                                                     {2, CPoly::Nil(), wxID_OK, 1},
                                                     {3, Text("Read the sign"), wxID_CANCEL, 2}}) {
        SCOPED_TRACE(c.nType);
        EXPECT_EQ(Answer("UIStdDialog", {CPoly::Int(c.nType), Text("Mind the step"), c.second},
                         c.nButton),
                  CPoly::Int(c.nResult));
    }
}

}  // namespace
