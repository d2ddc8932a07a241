// The admit-visitor and user-selection dialogs on their templates of both resource packs, with
// the shipped style's pin picture, driven as the user would.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <optional>
#include <string>
#include <vector>

#include "app/chat/AdmitVisitorDlg.h"
#include "app/chat/UserSelDlg.h"
#include "app/chat/UserSelWnd_ui.h"
#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/ResourcePack.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

// Each test runs against a freshly started Spaces on the shipped style, with the folder and
// registry scope of its own fixture object. Members are built in the order they are declared and
// destroyed in reverse, so the registry scope exists before the temporary folder and outlives it.
class ChatDialogsUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        // The style is started first and the user selection after it; TearDown undoes the two in
        // the opposite order.
        UserSelUIInit();
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        // The guard timer stops before anything it could fire into is taken down.
        m_guard.Stop();
        UserSelUIExit();
        spacestest::StopSpacesOnShippedStyle();
        ReportTest::TearDown();
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
    wxTimer m_guard;
};

TEST_F(ChatDialogsUi, EscapeInTheAdmitDialogStoresTheRefusalInBothPacks) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        // Seeded in each pass, because the pass before left "Busy, sorry" under this key and the
        // "Before" check would fail for the second pack.
        RegPutString(kAdmitSection, kAdmitRefuseKey, "Before");
        std::string strShown, strVisitor, strSpace;
        wxRect rcPicture;
        int nTimer = 0;
        // DoModal blocks until the dialog ends, so the handler has to be in place before it. It
        // copies what it sees into the locals outside, since the dialog's controls can't be asked
        // afterwards.
        toolkittest::WhenDialogShown(kAdmitVisitorTemplate, [&](CModalDlgWnd& dlg) {
            auto* pEdit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kAdmitRefuseTextId));
            if (!pEdit) return;
            strShown = pEdit->GetValue().utf8_string();
            strVisitor = dlg.Text(kAdmitVisitorNameId);
            strSpace = dlg.Text(kAdmitSpaceNameId);
            rcPicture = dlg.PictureRect();
            nTimer = dlg.PictureTimer();
            // ChangeValue sets the text without sending a text event, so the dialog has to read
            // the control itself to store it.
            pEdit->ChangeValue("Busy, sorry");
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(pEdit);
            // From the focused edit up to the dialog, as the toolkit delivers it.
            pEdit->GetEventHandler()->ProcessEvent(key);
        });
        CAdmitVisitorDlg admit;
        admit.m_strVisitorName = "Ann";
        admit.m_strSpaceName = "Hall";
        EXPECT_EQ(admit.DoModal(), kDlgCancel);
        EXPECT_EQ(strShown, "Before");
        EXPECT_EQ(strVisitor, "Ann");
        EXPECT_EQ(strSpace, "Hall");
        EXPECT_EQ(rcPicture.y, kMessagePictureTop);
        EXPECT_GT(rcPicture.width, 0) << "the ROOM picture of the style";
        EXPECT_EQ(nTimer, 1234);
        // The typed text is stored although the dialog ended with cancel: here Escape means
        // refusing the visitor with this message, not dropping the edit.
        EXPECT_EQ(RegGetString(kAdmitSection, kAdmitRefuseKey, ""), "Busy, sorry");
    }
}

TEST_F(ChatDialogsUi, ADoubleClickInTheUserListEndsWithOk) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        std::vector<std::string> shown;
        toolkittest::WhenDialogShown(kUserSelTemplate, [&](CModalDlgWnd& dlg) {
            auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kUserSelListId));
            if (!pList) return;
            for (unsigned n = 0; n < pList->GetCount(); ++n)
                shown.push_back(pList->GetString(n).utf8_string());
            // The second entry is chosen, so a dialog that returned its first one would not pass.
            pList->SetSelection(pList->FindString("_bob"));
            wxCommandEvent click(wxEVT_LISTBOX_DCLICK, pList->GetId());
            click.SetEventObject(pList);
            // A hand-made event carries no index by itself; it is filled in as a real double click
            // would have it.
            click.SetInt(pList->GetSelection());
            pList->GetEventHandler()->ProcessEvent(click);
        });
        EXPECT_EQ(RunUserChoiceDlg({"ann", "_bob"}), std::optional<std::string>("_bob"));
        // A plain byte sort would put "_bob" first, as '_' is 0x5F and 'a' is 0x61, so this also
        // pins the order in which the names were passed.
        EXPECT_EQ(shown, (std::vector<std::string>{"ann", "_bob"}));
    }
}

}  // namespace
