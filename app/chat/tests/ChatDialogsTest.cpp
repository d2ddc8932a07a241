// The admit-visitor and user-selection dialogs' logic, through the toolkit's scripted runner
// over the real settings store.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/chat/AdmitVisitorDlg.h"
#include "app/chat/UserSelDlg.h"
#include "base/settings/Registry.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/testing/ScriptedDialogRunner.h"

namespace {

using toolkittest::CDlgStep;

// The scripted runner is built with the fixture and installed in SetUp, so a dialog run by a test
// meets it instead of a window. TearDown puts the earlier runner back before the registry is
// closed.
class ChatDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryInit();
        m_pPrevRunner = SetModalRunner(m_pRunner);
    }
    void TearDown() override {
        SetModalRunner(m_pPrevRunner);
        RegistryExit();
    }

    testsupport::CRegistryScope m_registry;
    std::shared_ptr<toolkittest::CScriptedDialogRunner> m_pRunner =
        std::make_shared<toolkittest::CScriptedDialogRunner>();
    std::shared_ptr<IModalRunner> m_pPrevRunner;
};

TEST_F(ChatDialogsTest, TheAdmitDialogShowsItsTextsAndThePictureAndKeepsTheFocus) {
    CAdmitVisitorDlg dlg;
    dlg.m_strSpaceName = "Hall";
    dlg.m_strVisitorName = "Ann";
    // No script was added, so no step answers the question, and the dialog's end counts as Cancel.
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
    const toolkittest::CDlgRun run = m_pRunner->LastRun();
    EXPECT_EQ(run.m_nTemplate, kAdmitVisitorTemplate);
    EXPECT_FALSE(run.m_bInitResult) << "the focus stays as set";
    // No control was given the focus during the set-up, which goes with the false result checked
    // above.
    EXPECT_EQ(run.m_afterInit.m_nFocus, 0);
    EXPECT_TRUE(run.m_afterInit.HasNote("SkinnedSetUp"));
    EXPECT_EQ(run.m_afterInit.m_strPicture, "ROOM");
    EXPECT_EQ(run.m_afterInit.Control(kAdmitSpaceNameId).m_strText, "Hall");
    EXPECT_EQ(run.m_afterInit.Control(kAdmitVisitorNameId).m_strText, "Ann");
    EXPECT_EQ(run.m_afterInit.Control(kAdmitRefuseTextId).m_strText, "");
}

// Refusing stores the text for the next opening; admitting after an edit stores nothing, and a
// text longer than the edit's limit is cut.
TEST_F(ChatDialogsTest, TheRefusalTextIsKeptByRefusingOnly) {
    struct Case {
        const char* pszName;
        std::vector<CDlgStep> steps;
        int nResult;
        std::string strStored;
    };
    const std::string strLong(300, 'z');
    // The cases build on each other, because they share one settings store. The openings show in
    // turn an empty text, "Not now", "Later" and "Later" again, as the admitted case leaves the
    // store alone.
    const Case cases[] = {
        {"refused with Cancel",
         {CDlgStep::Type(kAdmitRefuseTextId, "Not now"), CDlgStep::Press(kIdCancel)},
         kDlgCancel,
         "Not now"},
        {"refused with Esc",
         {CDlgStep::Type(kAdmitRefuseTextId, "Later"), CDlgStep::Close()},
         kDlgCancel,
         "Later"},
        {"admitted after an edit",
         {CDlgStep::Type(kAdmitRefuseTextId, "Go away"), CDlgStep::Press(kIdOK)},
         kDlgOK,
         "Later"},
        {"refused with a long text",
         {CDlgStep::Type(kAdmitRefuseTextId, strLong), CDlgStep::Close()},
         kDlgCancel,
         std::string(256, 'z')},
    };
    std::string strShown;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_pRunner->AddScript(c.steps);
        CAdmitVisitorDlg dlg;
        EXPECT_EQ(dlg.DoModal(), c.nResult);
        EXPECT_EQ(m_pRunner->LastRun().m_afterInit.Control(kAdmitRefuseTextId).m_strText, strShown)
            << "the opening shows the text stored last";
        EXPECT_EQ(RegGetString(kAdmitSection, kAdmitRefuseKey, "<none>"), c.strStored);
        // After admitting, the dialog holds the edited "Go away" while the store still has
        // "Later"; in the other cases the two agree. The 300 characters of the long text come back
        // as 256 in both places.
        EXPECT_EQ(dlg.m_strRefuseText,
                  c.strStored == "Later" && c.nResult == kDlgOK ? "Go away" : c.strStored)
            << "the caller reads the text of the end";
        strShown = c.strStored;
    }
}

TEST_F(ChatDialogsTest, TheUserChoiceListsTheNamesAndTakesTheSelection) {
    struct Case {
        const char* pszName;
        std::vector<CDlgStep> steps;
        std::optional<std::string> chosen;
    };
    // The names are in no alphabetical order, so a list that sorted them would fail the check on
    // its entries.
    const std::vector<std::string> names = {"zed", "_Ann", "bob"};
    const Case cases[] = {
        {"OK on a selection",
         {CDlgStep::Select(kUserSelListId, "_Ann"), CDlgStep::Press(kIdOK)},
         "_Ann"},
        {"OK without a selection", {CDlgStep::Press(kIdOK)}, ""},
        {"double click",
         {CDlgStep::Select(kUserSelListId, "bob"),
          CDlgStep{[](CModalDlg& dlg, toolkittest::CScriptedView& view) {
              // There is no real window here, so the step makes the call that the window makes on
              // a double click. The cast holds because RunUserChoiceDlg runs no other class of
              // dialog. No press of OK follows: this call has to end the dialog by itself.
              static_cast<CUserSelDlg&>(dlg).OnListDoubleClick(view);
          }}},
         "bob"},
        {"cancelled", {CDlgStep::Select(kUserSelListId, "bob"), CDlgStep::Close()}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // This test installs no runner of the user choice's own, so its DoModal falls back on the
        // fixture's scripted one.
        m_pRunner->AddScript(c.steps);
        // The optional keeps two outcomes apart: OK without a selection gives an empty name, while
        // a cancelled dialog gives no name at all.
        EXPECT_EQ(RunUserChoiceDlg(names), c.chosen);
        const toolkittest::CDlgRun run = m_pRunner->LastRun();
        EXPECT_EQ(run.m_nTemplate, kUserSelTemplate);
        EXPECT_EQ(run.m_afterInit.Entries(kUserSelListId), names) << "in the caller's order";
        EXPECT_FALSE(run.m_bUnfinished);
    }
}

TEST_F(ChatDialogsTest, TheChosenNameIsCutAt255Characters) {
    const std::string strLong(300, 'n');
    // The list holds and selects the full 300 characters; the cut to 255 comes only when OK reads
    // the entry back.
    m_pRunner->AddScript({CDlgStep::Select(kUserSelListId, strLong), CDlgStep::Press(kIdOK)});
    EXPECT_EQ(RunUserChoiceDlg({strLong}), std::string(255, 'n'));
}

}  // namespace
