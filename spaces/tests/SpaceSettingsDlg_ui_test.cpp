// The space dialogs on their windows under Xvfb with the shipped resource packs and style: the
// settings dialog of a new space with its pin picture, link statics and descriptions, the
// access dialog it opens, the templates of the access, details and room-choice dialogs in both
// packs, and the restore dialog's list with its double click.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/crypto/Guid.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "spaces/Agency.h"
#include "spaces/RoomBackup.h"
#include "spaces/SpaceAccessDlg.h"
#include "spaces/SpaceSettingsDlg.h"
#include "spaces/SpacesInit.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "spaces/ui/RestoreBackupWnd_ui.h"
#include "spaces/ui/SpaceSettingsWnd_ui.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/controls/LinkStatic_ui.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

namespace fs = std::filesystem;

// A new GUID for each call, so the settings dialog meets a space that has no entry yet.
std::string GuidText() { return platform::GuidToText(platform::NewGuid()); }

class SpaceSettingsDlgUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        fs::create_directories(m_base.Path() / "AG" / "TSX");
        // The room choice lists these files by their names without ".ROM". They are made before
        // the spaces start.
        for (const char* pszRoom : {"Hall", "LivingRoomB", "Attic"})
            std::ofstream(m_base.Path() / "AG" / "TSX" / (std::string(pszRoom) + ".ROM")) << "r";
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_NE(StylePicture(44).m_pDIB, nullptr);
        SpaceSettingsUIInit();
        // A modal dialog that nobody closes would block the test for good, so the guard is armed
        // before any test opens one.
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        // Stopped first, so that the timer cannot fire while the windows and the style are being
        // taken down.
        m_guard.Stop();
        SpaceSettingsUIExit();
        spacestest::StopSpacesOnShippedStyle();
        ReportTest::TearDown();
    }

    // A missing control gives a text that no expectation matches, so the test reports it instead
    // of using a null pointer.
    static std::string Label(wxWindow& dlg, int nId) {
        wxWindow* pWnd = dlg.FindWindow(nId);
        return pWnd ? pWnd->GetLabel().utf8_string() : "<missing>";
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base;
    wxTimer m_guard;
};

TEST_F(SpaceSettingsDlgUi, ANewSpaceShowsItsPictureTextsAndAccessChoice) {
    // The start values are the opposite of what is expected, so a callback that never runs makes
    // the checks fail.
    bool bSettingsWindow = false, bLinks = false, bDeleteShown = true;
    wxRect rcPicture;
    int nTimer = 0;
    std::string strEntryBefore, strEntryAfter, strRoom, strName;
    bool bDetailsShown = true, bPasswordStyle = false;
    // The callback is registered before the modal call further down, which returns when the
    // callback has clicked OK. Values are copied out here because the window is not there to ask
    // afterwards.
    toolkittest::WhenDialogShown(kSpaceSettingsTemplate, [&](CModalDlgWnd& dlg) {
        // Shows that SpaceSettingsUIInit has put its own window class behind this template.
        bSettingsWindow = dynamic_cast<CSpaceSettingsWnd*>(&dlg) != nullptr;
        bLinks = dynamic_cast<CLinkStatic*>(dlg.FindWindow(kIdSettingsLink1)) &&
                 dynamic_cast<CLinkStatic*>(dlg.FindWindow(kIdSettingsLink2));
        rcPicture = dlg.PictureRect();
        nTimer = dlg.PictureTimer();
        bDeleteShown = dlg.FindWindow(kIdSettingsDelete)->IsShown();
        strEntryBefore = Label(dlg, 1292);
        strRoom = Label(dlg, 1295);
        if (auto* pName = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdSettingsName)))
            strName = pName->GetValue().utf8_string();
        dlg.Update();  // painted once with the picture and the texts
        // The second callback has to be waiting before the entry button is clicked, since that
        // click opens the access dialog.
        toolkittest::WhenDialogShown(kSpaceAccessTemplate, [&](CModalDlgWnd& access) {
            bDetailsShown = access.FindWindow(kIdAccessDetails)->IsShown();
            auto* pEdit = dynamic_cast<wxTextCtrl*>(access.FindWindow(kIdAccessPasswordEdit));
            bPasswordStyle = pEdit && pEdit->HasFlag(wxTE_PASSWORD);
            toolkittest::ClickRadio(access, kIdAccessOpen);
            toolkittest::ClickButton(access, wxID_OK);
        });
        // The click returns after the access dialog has closed, so the label read next already has
        // the new choice.
        toolkittest::ClickButton(dlg, kIdSettingsEntry);
        strEntryAfter = Label(dlg, 1292);
        toolkittest::ClickButton(dlg, wxID_OK);
    });
    std::optional<CRoomChoice> choice = RunSpaceSettingsForGuid(GuidText());
    ASSERT_TRUE(choice.has_value());
    EXPECT_TRUE(bSettingsWindow);
    EXPECT_TRUE(bLinks);
    EXPECT_FALSE(bDeleteShown);
    EXPECT_EQ(rcPicture.GetPosition(), wxPoint(15, 15));
    EXPECT_GT(rcPicture.width, 0);
    EXPECT_EQ(nTimer, 1234);
    EXPECT_EQ(strName, "My space");
    EXPECT_EQ(strEntryBefore, "The space is closed: nobody may enter.");
    // The text names LivingRoomA although the folder of this test holds Hall, LivingRoomB and
    // Attic.
    EXPECT_EQ(strRoom, "The space is built from the room LivingRoomA.");
    EXPECT_FALSE(bDetailsShown);
    EXPECT_TRUE(bPasswordStyle) << "the entry password is a secret";
    EXPECT_EQ(strEntryAfter, "The space is open: everybody may enter.");
    EXPECT_EQ(choice->m_strName, "My space");
    // The mask keeps the top bit and the lowest four, so other flags may be set without failing
    // the check. What remains must be 0x1.
    EXPECT_EQ(choice->m_nSpaceFlags & 0x8000000Fu, 0x1u) << "open";
}

TEST_F(SpaceSettingsDlgUi, BothPacksHoldTheSpaceDialogTemplates) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        // The dialogs below are built from the pack loaded last, so each round checks the
        // templates of one language.
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));

        // The access dialog: a radio click reaches the logic, an empty password keeps OK off.
        bool bEditOn = false, bOkOn = true;
        toolkittest::WhenDialogShown(kSpaceAccessTemplate, [&](CModalDlgWnd& dlg) {
            for (int nId : {1210, 1145, 1211, 1150})
                EXPECT_NE(dynamic_cast<wxRadioButton*>(dlg.FindWindow(nId)), nullptr) << nId;
            // Choosing the password entry enables the edit field but leaves it empty, so OK is off
            // and the dialog has to be closed with Cancel.
            toolkittest::ClickRadio(dlg, kIdAccessPassword);
            bEditOn = dlg.FindWindow(kIdAccessPasswordEdit)->IsEnabled();
            bOkOn = dlg.FindWindow(wxID_OK)->IsEnabled();
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        EXPECT_EQ(RunSpaceAccessDlg(), kDlgCancel);
        EXPECT_TRUE(bEditOn);
        EXPECT_FALSE(bOkOn);

        // The details: a maximum outside 1..31 keeps the dialog open.
        toolkittest::WhenDialogShown(kSpaceRightsTemplate, [&](CModalDlgWnd& dlg) {
            for (int nId : kIdRightsSwitches) EXPECT_NE(dlg.FindWindow(nId), nullptr) << nId;
            if (auto* pMax = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(kIdRightsMax)))
                pMax->ChangeValue("9");
            toolkittest::ClickButton(dlg, wxID_OK);
        });
        CSpaceRightsDlg rights;
        // Different from the 9 typed in the callback, so the result shows that OK copied the field
        // back. 9 lies within 1..31 and lets the dialog close.
        rights.m_nMaxVisitors = 4;
        EXPECT_EQ(rights.DoModal(), kDlgOK);
        EXPECT_EQ(rights.m_nMaxVisitors, 9);

        // The room choice over the agency's three rooms.
        std::vector<std::string> rooms;
        toolkittest::WhenDialogShown(kRoomListTemplate, [&](CModalDlgWnd& dlg) {
            if (auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kIdRoomList)))
                for (unsigned n = 0; n < pList->GetCount(); ++n)
                    rooms.push_back(pList->GetString(n).utf8_string());
            toolkittest::ClickButton(dlg, wxID_OK);
        });
        CRoomListDlg list;
        // A beginning in small letters is enough: OK without touching the list gives back the full
        // name, Attic.
        list.m_strRoom = "att";
        EXPECT_EQ(list.DoModal(), kDlgOK);
        // The list is sorted; the files were made in the order Hall, LivingRoomB, Attic.
        EXPECT_EQ(rooms, (std::vector<std::string>{"Attic", "Hall", "LivingRoomB"}));
        EXPECT_EQ(list.m_strRoom, "Attic");

        // The settings dialog's controls.
        toolkittest::WhenDialogShown(kSpaceSettingsTemplate, [&](CModalDlgWnd& dlg) {
            for (int nId : {176, 1277, 1278, 1279, 1283, 1041, 1286, 1287, 1292, 1293, 1295})
                EXPECT_NE(dlg.FindWindow(nId), nullptr) << nId;
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        // Cancel gives an empty optional, not a choice with default values.
        EXPECT_FALSE(RunSpaceSettingsForGuid(GuidText()).has_value());
    }
}

TEST_F(SpaceSettingsDlgUi, TheRestoreDialogTakesADoubleClickedBackupInBothPacks) {
    // The set-up of the fixture covers the settings dialogs alone, so this test connects the
    // restore window itself and disconnects it at its end.
    RestoreBackupUIInit();
    for (const char* pszName : {"Zeta.RoomBackup", "alpha.RoomBackup", "other.txt"})
        std::ofstream(m_base.Path() / pszName) << "b";
    // A folder with the right ending must not be listed as a backup.
    fs::create_directories(m_base.Path() / "dir.RoomBackup");
    // The dialog's result is this text with the file name put behind it, so it has to end in a
    // separator.
    const std::string strFolder = m_base.Path().string() + "\\";
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        std::vector<std::string> stems;
        toolkittest::WhenDialogShown(kRestoreBackupTemplate, [&](CModalDlgWnd& dlg) {
            auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kIdBackupList));
            if (!pList) return;
            for (unsigned n = 0; n < pList->GetCount(); ++n)
                stems.push_back(pList->GetString(n).utf8_string());
            pList->SetSelection(pList->FindString("Zeta"));
            // Selecting an entry from code sends no event, so the double click is built by hand
            // with the list as its source and the selected index. It is handled before
            // ProcessEvent returns and closes the dialog with OK; no button is clicked.
            wxCommandEvent click(wxEVT_LISTBOX_DCLICK, pList->GetId());
            click.SetEventObject(pList);
            click.SetInt(pList->GetSelection());
            pList->GetEventHandler()->ProcessEvent(click);
        });
        CRestoreBackupDlg restore;
        restore.m_strFolder = strFolder;
        EXPECT_EQ(restore.DoModal(), kDlgOK);
        // The order ignores case: by byte value the capital Z would come before the small a.
        // other.txt and the folder are left out.
        EXPECT_EQ(stems, (std::vector<std::string>{"alpha", "Zeta"}));
        EXPECT_EQ(restore.m_strPath, strFolder + "Zeta.RoomBackup");
    }
    RestoreBackupUIExit();
}

}  // namespace
