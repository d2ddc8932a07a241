// The studio's save dialog on the shipped resource packs and style under Xvfb: the proposed
// name, OK following the name's validity, the note placed under the preview, the preview turned
// with the mouse, and OK writing an actor file with a thumbnail of the configured size.
#include "actors/model/studio/ActorSaveDlg_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "actors/model/StudioTextures.h"
#include "actors/model/assembly/Assembly.h"
#include "actors/model/studio/ActorStudio.h"
#include "actors/model/studio/StudioDressing.h"
#include "base/content/Store.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "script/sysfuncs/tests/ScriptSystemFixture.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"

namespace {

namespace fs = std::filesystem;

// A test hands Run a function that works on the open dialog and must close it, since Run returns
// only when the modal loop ends. Files go to a temporary base folder, and the skeleton to save is
// the part list kept here.
class ActorSaveDlgUi : public sysfunctest::CScriptSystemTest {
protected:
    void SetUp() override {
        CScriptSystemTest::SetUp();
        InstallStyleObjects();
        platform::SetBaseFolder(m_base.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_spaces.m_strFolder = std::string(TESS_STYLE_DIR) + "/";
        ResetUIStyleDefaults();
        ASSERT_EQ(LoadUIStyle(nullptr), 1);
        ASSERT_EQ(ActorFoldersInit(), 1);
        // The name is read at each call, so a test may change m_strUser before it opens the
        // dialog.
        m_spaces.Set(&basetest::CSpacesPortFake::m_fnUserName, [this] { return m_strUser; });
        // One HEAD part makes a skeleton the actor-file writer takes.
        auto pHead = std::make_unique<AsmPart>();
        pHead->m_nName = Symbols.Add("HEAD");
        pHead->m_nJoint = Symbols.Add("NECK");
        pHead->m_nParent = Symbols.Add("ORIGIN");
        m_list.Append(std::move(pHead));
        // ShowModal would block the whole run if a test failed to close the dialog; the guard
        // timer is there for that case.
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        // The guard stops first so that it cannot fire once the dialog's surroundings are being
        // taken down.
        m_guard.Stop();
        m_list.Clear();
        StudioState() = CActStudioState{};
        ResetUIStyleDefaults();
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        CScriptSystemTest::TearDown();
    }

    // Runs the dialog; act sees it once it is shown.
    int Run(std::function<void(CActorSaveDlg&)> act) {
        // This has to be queued before ShowModal, which blocks. The dialog's own event loop then
        // runs it, when the dialog is already modal.
        wxTheApp->CallAfter([act = std::move(act)] {
            for (wxWindow* pWnd : wxTopLevelWindows)
                if (auto* pDlg = dynamic_cast<CActorSaveDlg*>(pWnd); pDlg && pDlg->IsModal()) {
                    act(*pDlg);
                    // act normally closes the dialog, so the walk over the window list ends here
                    // and act runs once.
                    return;
                }
            ADD_FAILURE() << "no save dialog is shown";
        });
        // The dialog gets a plain pointer to the first part; m_list keeps the ownership and has to
        // outlive the dialog. The owner is a mere address, as no real actor exists here.
        CActorSaveDlg dlg(nullptr, reinterpret_cast<CActor*>(&m_nOwner), m_list.m_pHead.get(),
                          "Male");
        return dlg.ShowModal();
    }
    static wxWindow* Control(CActorSaveDlg& dlg, int nId) { return dlg.Client()->FindWindow(nId); }
    static void Type(CActorSaveDlg& dlg, const char* pszText) {
        auto* pEdit = dynamic_cast<wxTextCtrl*>(Control(dlg, kIdActorSaveName));
        // A failed ASSERT leaves only this helper; the calling test goes on with the text
        // unchanged.
        ASSERT_NE(pEdit, nullptr);
        pEdit->SetValue(pszText);  // sends the text-change event as typing does
    }
    static void Click(CActorSaveDlg& dlg, int nId) {
        wxWindow* pButton = Control(dlg, nId);
        ASSERT_NE(pButton, nullptr);
        // The event goes straight to the button's handler, which would take it even from a
        // disabled button, so a test that cares must check IsEnabled itself.
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(click);
    }
    void Touch(const std::string& strName) {
        // The temporary stream closes at the end of the statement, so the file exists on disk
        // before the dialog looks for a free name.
        std::ofstream(platform::HostPath(StudioFolders().strActors + strName)) << "x";
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"savedlg"};
    toolkittest::CSpaceManHooksFake m_spaces;
    std::shared_ptr<basetest::CActorsPortFake> m_pActors =
        std::make_shared<basetest::CActorsPortFake>();
    CScopedPort<IActorsPort> m_actors{&InstallActorsPort, m_pActors};
    // The proposal leaves out the leading underscore: with anna0 and anna1 taken it is anna2.
    std::string m_strUser = "_anna";
    AsmPartList m_list;
    int m_nOwner = 0;
    wxTimer m_guard;
};

TEST_F(ActorSaveDlgUi, ProposesTheFirstFreeNameAndOkFollowsTheName) {
    Touch("anna0.actor");
    Touch("anna1.actor");
    EXPECT_EQ(Run([&](CActorSaveDlg& dlg) {
                  EXPECT_EQ(dlg.Name(), "anna2");
                  wxWindow* pOK = Control(dlg, wxID_OK);
                  // Failing here leaves the lambda before the Cancel click, and the dialog then
                  // stays open until the guard acts.
                  ASSERT_NE(pOK, nullptr);
                  EXPECT_TRUE(pOK->IsEnabled());
                  // A leading dot, a character that is not allowed and an empty name must each
                  // disable OK.
                  for (const char* pszBad : {".x", "a*b", "a/b", "a\\b", "a|b", "a?b", ""}) {
                      Type(dlg, pszBad);
                      EXPECT_FALSE(pOK->IsEnabled()) << pszBad;
                  }
                  // Inner spaces are allowed. OK is disabled from the empty name before, so this
                  // also shows that it comes back.
                  Type(dlg, "a b");
                  EXPECT_TRUE(pOK->IsEnabled());

                  // The preview and the note under it.
                  const CStudioRect rc = CActorSaveDlg::PreviewRect();
                  EXPECT_EQ(rc.Width(), 196);
                  EXPECT_EQ(rc.Height(), 196);
                  EXPECT_EQ(DIBWidth(dlg.Image().Lock()), 196);
                  wxWindow* pNote = Control(dlg, kIdActorSaveNote);
                  ASSERT_NE(pNote, nullptr);
                  const wxRect note = pNote->GetRect();
                  // The preview ends at row 220 and the note starts 4 pixels below it.
                  EXPECT_EQ(note.y, 220 + 4);
                  // Halving an odd width rounds down, so the note's centre may be one pixel off
                  // 130.
                  EXPECT_LE(std::abs(note.x + note.width / 2 - 130), 1);
                  Click(dlg, wxID_CANCEL);
              }),
              wxID_CANCEL);
    // The last valid name typed was "a b"; Cancel must not have written it.
    EXPECT_FALSE(fs::exists(m_base.Path() / "Actors" / "a b.actor"));
}

TEST_F(ActorSaveDlgUi, OkWritesTheActorFileWithAThumbnailOfTheConfiguredSize) {
    for (const char* pszSmall : {"0", "1"}) {
        // Set before the dialog opens. Each setting saves under its own name, so the second round
        // cannot read the first round's file.
        RegPutString("Settings", "SmallThumbs", pszSmall);
        const std::string strName = std::string("saved ") + pszSmall;
        EXPECT_EQ(Run([&](CActorSaveDlg& dlg) {
                      // Turning the preview changes the dialog's camera only.
                      dlg.Camera().BeginDrag(100, 100);
                      // 30 pixels to the left give an angle of 30, which drawing must leave as it
                      // is.
                      dlg.Camera().DragTo(70, 100);
                      dlg.DrawPreview();
                      EXPECT_EQ(dlg.Camera().nAngle, 30);
                      Type(dlg, strName.c_str());
                      Click(dlg, wxID_OK);
                  }),
                  wxID_OK);
        const std::string strPath = StudioFolders().strActors + strName + ".actor";
        CStore store;
        // Opening the result as a store shows that OK wrote a complete file and not just a name on
        // disk.
        ASSERT_EQ(store.Open(strPath.c_str()), kResultOk) << pszSmall;
        DIBHandle hThumb;
        int32_t nWidth = 0, nHeight = 0;
        ASSERT_EQ(store.ReadThumbnail(hThumb, nWidth, nHeight), kResultOk);
        // The setting "1" gives a square of 32 pixels, "0" one of 64.
        const int32_t nSide = pszSmall[0] == '1' ? 32 : 64;
        EXPECT_EQ(nWidth, nSide);
        EXPECT_EQ(nHeight, nSide);
    }
}

}  // namespace
