// The missing-actor dialog on the shipped resource packs and the default style under Xvfb: it
// shows without waiting, names the template and outfit, writes the check box's choice on OK and
// is gone afterwards.
#include "net/MissingActorDlg_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/utils.h>

#include "base/settings/Registry.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/style/UIStyle.h"

namespace {

// Opens the real dialog in each test, drives it by events made in code and reads the outcome from
// the registry and from wx's list of top-level windows. Resource pack and style are loaded before
// the dialog is opened and released after it. Destroying a window only schedules its deletion, so
// Settle has to run before a test asks whether the dialog is gone, and again before the style is
// released.
class MissingActorDlgUi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        StyleInit(false);
    }
    void TearDown() override {
        Settle();
        StyleExit();
        platform::UnloadResourcePack();
    }
    // Lets wx run what is pending, the deletion of destroyed windows among it.
    static void Settle() {
        // Several rounds, because handling one event can queue another or leave work for the next
        // idle pass.
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
            wxYield();
        }
    }
    static bool AnyShown() {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (dynamic_cast<CMissingActorDlg*>(pWnd) && !wxTheApp->IsScheduledForDestruction(pWnd))
                return true;
        return false;
    }
    static void Click(wxWindow& dlg, int nId) {
        wxWindow* pButton = dlg.FindWindow(nId);
        ASSERT_NE(pButton, nullptr);
        // The event is handled inside this call, so the registry can be checked straight after
        // Click, without Settle.
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(click);
    }

    testsupport::CRegistryScope m_registry;
};

TEST_F(MissingActorDlgUi, OkWritesTheCheckBoxAndTheDialogGoes) {
    struct Case {
        const char* pszLang;
        bool bTick;
        const char* pszExpect;
    };
    for (const Case& c : std::initializer_list<Case>{{"en", true, "1"}, {"de", false, "0"}}) {
        SCOPED_TRACE(c.pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(c.pszLang));
        // A value that is neither "1" nor "0" shows that OK really writes, also when the box is
        // not ticked.
        RegPutString("HelpFlags", "MissActNoWarn", "unset");
        // The literal is split because B is a hex digit: "\xD6B" would be read as one escape. The
        // byte D6 goes in, and the label is expected as the same letter in UTF-8, C3 96.
        CMissingActorDlg* pDlg = CMissingActorDlg::Open(
            "B\xD6"
            "B",
            "RED", nullptr);
        ASSERT_NE(pDlg, nullptr);
        Settle();
        EXPECT_TRUE(pDlg->IsShown()) << "shown without waiting";
        EXPECT_FALSE(pDlg->IsModal());
        ASSERT_NE(pDlg->FindWindow(kMissingActorTemplateName), nullptr);
        EXPECT_EQ(pDlg->FindWindow(kMissingActorTemplateName)->GetLabel().utf8_string(),
                  "B\xC3\x96"
                  "B");
        EXPECT_EQ(pDlg->FindWindow(kMissingActorOutfit)->GetLabel().utf8_string(), "RED");
        EXPECT_NE(pDlg->FindWindow(kMissingActorMore), nullptr);
        EXPECT_NE(pDlg->PictureTimer(), 0) << "the warning picture is animated";
        auto* pCheck = dynamic_cast<wxCheckBox*>(pDlg->FindWindow(kMissingActorNoWarn));
        ASSERT_NE(pCheck, nullptr);
        pCheck->SetValue(c.bTick);
        Click(*pDlg, wxID_OK);
        EXPECT_EQ(RegGetString("HelpFlags", "MissActNoWarn", ""), c.pszExpect);
        Settle();
        EXPECT_FALSE(AnyShown());
    }
}

// Closing the window writes nothing and deletes the dialog too.
TEST_F(MissingActorDlgUi, ClosingWritesNothing) {
    RegPutString("HelpFlags", "MissActNoWarn", "unset");
    CMissingActorDlg* pDlg = CMissingActorDlg::Open("BOB", "RED", nullptr);
    ASSERT_NE(pDlg, nullptr);
    Settle();
    pDlg->Close();
    Settle();
    EXPECT_FALSE(AnyShown());
    EXPECT_EQ(RegGetString("HelpFlags", "MissActNoWarn", ""), "unset");
}

}  // namespace
