// The actor choice dialog on its window under Xvfb, with the shipped resource packs and style,
// over the real agency of a temporary base folder that holds two templates' outfits: the lists
// it shows, a template picked by the user and the pair it answers on OK.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "actors/model/PartLook.h"
#include "actors/world/ActorChoiceDlg.h"
#include "actors/world/ActorsWorldUIInit_ui.h"
#include "actors/world/ui/ActorChoiceWnd_ui.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "base/tests/ReportTestUtil.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "spaces/Agency.h"
#include "spaces/SpacesInit.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/ToolkitStartup.h"
#include "ui/toolkit/ToolkitStartup_ui.h"
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/style/UIStyleState.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

// Sets up the agency, its outfits, the style and the actor windows, then lets a test drive a modal
// dialog from inside. The dialog call blocks, so a test first queues its actions with WhenShown
// and then runs the dialog; the actions pick, click and copy out what they see, and the checks on
// the answer follow once the dialog has closed.
class ActorChoiceDlgUi : public reporttest::ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        // The profile name and the active flag are global, so TearDown resets both for the tests
        // that follow.
        SetUserProfileName("tester");
        UserProfileActive = true;
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        PartLook look;
        look.SetSurface("body");
        // Three outfits over two templates: the dialog should list two templates, with two outfits
        // under "MARK". The agency has to be open before they can be written.
        for (auto [pszTemplate, pszOutfit] :
             {std::pair{"MARK", "RED"}, {"MARK", "BLUE"}, {"amb_female", "DRESS"}})
            ASSERT_TRUE(TheAgency()->WriteOutfit(pszTemplate, pszOutfit, {look}, "", ""));
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        // Ends the set-up here when the style's picture has no bitmap, before any dialog is run on
        // that style.
        ASSERT_NE(StylePicture(44).m_pDIB, nullptr);
        ActorsWorldUIInit();
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        // The guard is armed last and stopped first, so the timer does not run on while the
        // windows and the toolkit are taken down; the rest is undone in reverse order of SetUp.
        m_guard.Stop();
        ActorsWorldUIExit();
        spacestest::StopSpacesOnShippedStyle();
        UserProfileActive = false;
        SetUserProfileName("");
        ReportTest::TearDown();
    }

    template <class Wnd = CActorChoiceWnd>
    static Wnd* Shown() {
        // The window must be of the wanted class and running modally; another top-level window, or
        // one of that class that is not modal, is passed over.
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* pDlg = dynamic_cast<Wnd*>(pWnd); pDlg && pDlg->IsModal()) return pDlg;
        return nullptr;
    }
    template <class Wnd = CActorChoiceWnd>
    static void WhenShown(std::function<void(Wnd&)> act) {
        // CallAfter only queues the action, and the event loop of the dialog run next handles it.
        // Queue it just before that call: an action queued earlier would run in another dialog's
        // loop. Locals captured by reference stay alive because the dialog call blocks in the same
        // test body.
        wxTheApp->CallAfter([act = std::move(act)] {
            Wnd* pDlg = Shown<Wnd>();
            if (!pDlg) {
                ADD_FAILURE() << "no dialog is shown";
                return;
            }
            act(*pDlg);
        });
    }
    static std::vector<std::string> Entries(wxListBox& list) {
        std::vector<std::string> entries;
        for (unsigned n = 0; n < list.GetCount(); ++n)
            entries.push_back(list.GetString(n).utf8_string());
        return entries;
    }
    // What the user's click on an entry does.
    static void Pick(wxListBox& list, const std::string& strText) {
        // The true asks for a case-sensitive match, so "mark" would not find "MARK".
        const int nIndex = list.FindString(wxString::FromUTF8(strText), true);
        ASSERT_NE(nIndex, wxNOT_FOUND) << strText;
        // SetSelection sends no event by itself, so the dialog would not notice the choice; the
        // event built below tells it, with the list as its source and the index as its value.
        list.SetSelection(nIndex);
        wxCommandEvent pick(wxEVT_LISTBOX, list.GetId());
        pick.SetEventObject(&list);
        pick.SetInt(nIndex);
        list.GetEventHandler()->ProcessEvent(pick);
    }
    static void Click(wxWindow& dlg, int nId) {
        wxWindow* pButton = dlg.FindWindow(nId);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        // A button event travels up from the button to its parents, so a handler in the dialog is
        // reached as well.
        pButton->GetEventHandler()->ProcessEvent(click);
    }

    testsupport::CRegistryScope m_registry;
    // Members are destroyed after TearDown, so the temporary folder still exists while the spaces
    // and the agency shut down.
    testsupport::CTempFolder m_base;
    wxTimer m_guard;
};

TEST_F(ActorChoiceDlgUi, AChosenTemplateAndOutfitComeBackOnOk) {
    std::vector<std::string> templates, outfitsOfMark;
    // Starts as true so that a missing button fails the last check instead of passing unnoticed.
    bool bAddShown = true;
    WhenShown<CActorChoiceWnd>([&](CActorChoiceWnd& dlg) {
        auto* pTemplates = dynamic_cast<wxListBox*>(dlg.FindWindow(kIdActorTemplates));
        auto* pOutfits = dynamic_cast<wxListBox*>(dlg.FindWindow(kIdActorOutfits));
        ASSERT_TRUE(pTemplates && pOutfits);
        templates = Entries(*pTemplates);
        if (wxWindow* pAdd = dlg.FindWindow(kIdAddServant)) bAddShown = pAdd->IsShown();
        Pick(*pTemplates, "MARK");
        // ProcessEvent returns after the handlers have run, so the outfits read here are already
        // those of "MARK".
        outfitsOfMark = Entries(*pOutfits);
        Pick(*pOutfits, "BLUE");
        dlg.Update();  // the preview paints with nothing to show
        Click(dlg, wxID_OK);
    });
    auto chosen = RunActorChoiceDlg("", "");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->first, "MARK");
    EXPECT_EQ(chosen->second, "BLUE");
    // Sorted so that the dialog's own order is not part of the check; the leading space puts "
    // Ambrix female" before "MARK".
    std::sort(templates.begin(), templates.end());
    EXPECT_EQ(templates, (std::vector<std::string>{" Ambrix female", "MARK"}));
    std::sort(outfitsOfMark.begin(), outfitsOfMark.end());
    EXPECT_EQ(outfitsOfMark, (std::vector<std::string>{"BLUE", "RED"}));
    EXPECT_FALSE(bAddShown) << "servants are added only with the setting";
}

// The list shows " Ambrix female" for the stored "amb_female", and the answer must carry the
// stored name. No outfit is picked, yet "DRESS", the template's single one, is expected back.
TEST_F(ActorChoiceDlgUi, TheAmbrixFormGoesBackToItsName) {
    WhenShown<CActorChoiceWnd>([&](CActorChoiceWnd& dlg) {
        auto* pTemplates = dynamic_cast<wxListBox*>(dlg.FindWindow(kIdActorTemplates));
        ASSERT_NE(pTemplates, nullptr);
        Pick(*pTemplates, " Ambrix female");
        Click(dlg, wxID_OK);
    });
    auto chosen = RunActorChoiceDlg("", "");
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->first, "amb_female");
    EXPECT_EQ(chosen->second, "DRESS");
}

TEST_F(ActorChoiceDlgUi, BothPacksHoldTheTwoTemplates) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        // Stays 0 when the list is not found, which the comparison with 2 then reports.
        int32_t nTemplates = 0;
        WhenShown<CActorChoiceWnd>([&](CActorChoiceWnd& dlg) {
            if (auto* pList = dynamic_cast<wxListBox*>(dlg.FindWindow(kIdActorTemplates)))
                nTemplates = int32_t(pList->GetCount());
            EXPECT_NE(dlg.FindWindow(kIdActorPreview), nullptr);
            EXPECT_NE(dlg.FindWindow(kIdMoreActors), nullptr);
            Click(dlg, wxID_CANCEL);
        });
        // Cancel has to give no pair at all, not an empty one.
        EXPECT_FALSE(RunActorChoiceDlg("", "").has_value());
        EXPECT_EQ(nTemplates, 2);

        std::string strShown;
        // The second dialog gets its own action, queued after the first has closed. With a null
        // requester it must show the language's text for an unknown visitor.
        WhenShown<CModalDlgWnd>([&](CModalDlgWnd& dlg) {
            if (wxWindow* pName = dlg.FindWindow(kIdPeerOpenRequester))
                strShown = pName->GetLabel().utf8_string();
            Click(dlg, wxID_OK);
        });
        EXPECT_TRUE(ConfirmPeerOpen(nullptr));
        EXPECT_FALSE(strShown.empty());
        // pszLang is a plain pointer; the std::string makes the choice of the expected text
        // compare characters, not addresses.
        EXPECT_EQ(strShown,
                  pszLang == std::string("en") ? "An unknown visitor" : "Ein unbekannter Besucher");
    }
}

}  // namespace
