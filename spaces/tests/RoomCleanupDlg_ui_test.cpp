// The clean-up, thing-texts and open-page dialogs on their windows under Xvfb with the shipped
// style and both resource packs: their templates hold the controls the logic names (the copy
// box's number lies above wx's own id range), and a radio click reaches the logic.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <string>

#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "spaces/Agency.h"
#include "spaces/RoomCleanup.h"
#include "spaces/SpacesInit.h"
#include "spaces/VisitHistory.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "spaces/ui/FolderBrowser_ui.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

// The dialogs open for real here, so DoModal blocks until something ends the dialog. The test
// therefore registers its clicks beforehand and runs under a guard timer.
class RoomCleanupDlgUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // The agency is opened before the spaces start, both on the same temporary folder; the
        // folder browser comes after them.
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        FolderBrowserUIInit();
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    // Takes down in the reverse order of SetUp, the guard timer first, so that it cannot fire
    // while the rest is being stopped.
    void TearDown() override {
        m_guard.Stop();
        FolderBrowserUIExit();
        spacestest::StopSpacesOnShippedStyle();
        ReportTest::TearDown();
    }

    // A missing control counts as disabled. A false result alone therefore does not prove that the
    // control exists; the checkbox loop in the test does that.
    static bool Enabled(wxWindow& dlg, int nId) {
        wxWindow* pWnd = dlg.FindWindow(nId);
        return pWnd && pWnd->IsEnabled();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
    wxTimer m_guard;
};

TEST_F(RoomCleanupDlgUi, BothPacksHoldTheTemplatesAndTheRadiosSwitchTheKinds) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));

        // Each flag starts at the opposite of its expected value, so the checks after DoModal fail
        // if the callback never ran.
        bool bKindsBefore = true, bKindsAfter = false, bPaints = true, bThings = false;
        // Has to be registered before DoModal, which returns only once the dialog has ended. The
        // callback fills the flags by reference and they are judged afterwards.
        toolkittest::WhenDialogShown(kRoomCleanupTemplate, [&](CModalDlgWnd& dlg) {
            for (int nId :
                 {kIdCleanupPictures, kIdCleanupSounds, kIdCleanupTexts, kIdCleanupWebPages,
                  kIdCleanupThings, kIdCleanupFurniture, kIdCleanupPaints, kIdCleanupCopy})
                EXPECT_NE(dynamic_cast<wxCheckBox*>(dlg.FindWindow(nId)), nullptr) << nId;
            EXPECT_NE(dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdCleanupTarget)), nullptr);
            EXPECT_NE(dlg.FindWindow(kIdCleanupBrowse), nullptr);
            bKindsBefore = Enabled(dlg, kIdCleanupPictures);
            bPaints = Enabled(dlg, kIdCleanupPaints);
            bThings = Enabled(dlg, kIdCleanupThings);
            toolkittest::ClickRadio(dlg, kIdCleanupKinds);
            bKindsAfter = Enabled(dlg, kIdCleanupWebPages);
            // No space is set on this dialog, so the test leaves it through Cancel and no clean-up
            // is run.
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        CRoomCleanupDlg cleanup;
        // Only the paints are marked absent, so their box must come up disabled while the things
        // box stays usable.
        cleanup.m_contents.m_bNoPaints = true;
        EXPECT_EQ(cleanup.DoModal(), kDlgCancel);
        EXPECT_FALSE(bKindsBefore) << "all files is the default";
        EXPECT_TRUE(bKindsAfter);
        EXPECT_FALSE(bPaints);
        EXPECT_TRUE(bThings);

        toolkittest::WhenDialogShown(kThingTextTemplate, [&](CModalDlgWnd& dlg) {
            auto* pFirst = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdThingTextFirst));
            auto* pSecond = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdThingTextSecond));
            // A failed ASSERT leaves only this callback, before OK is pressed, so the dialog is
            // then still open.
            ASSERT_TRUE(pFirst && pSecond);
            EXPECT_EQ(pFirst->GetValue().utf8_string(), "Cup");
            // ChangeValue sends no text event, so the new text reaches the caller only if the
            // dialog reads the control when it closes with OK.
            pSecond->ChangeValue("http://cup/");
            toolkittest::ClickButton(dlg, wxID_OK);
        });
        std::string strFirst = "Cup", strSecond;
        EXPECT_TRUE(RunThingTextDlg(strFirst, strSecond));
        EXPECT_EQ(strSecond, "http://cup/");

        toolkittest::WhenDialogShown(kOpenPageTemplate, [&](CModalDlgWnd& dlg) {
            EXPECT_NE(dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdOpenPageEdit)), nullptr);
            EXPECT_NE(dlg.FindWindow(kIdOpenPageBrowse), nullptr);
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        COpenPageDlg page;
        EXPECT_EQ(page.DoModal(), kDlgCancel);
    }
}

}  // namespace
