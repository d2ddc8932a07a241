// The studio's part adjustment and sub-part deletion dialogs under Xvfb with the shipped resource
// pack, style and fonts, on an owner record with a compiled skeleton, opened through the actors'
// port as the windowed start-up installs them: their controls, typing a size, Cancel and OK with
// the template file, and a check-box click passed down the part tree before OK deletes.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <functional>
#include <string>
#include <vector>

#include "actors/model/ActorModelPortImpl.h"
#include "actors/model/ActorModelStartup_ui.h"
#include "actors/model/studio/PartAdjustDlg_ui.h"
#include "actors/model/studio/SubPartDlg_ui.h"
#include "actors/model/studio/tests/StudioOwnerFixture.h"
#include "platform/files/ResourcePack.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"

namespace {

using namespace studioownertest;

// Adds the user interface to the owner fixture. A test passes Run a function that acts on the open
// dialog and closes it, and checks the owner, the preview and the file after Run has returned.
class StudioPartDlgsUi : public CStudioOwnerTest {
protected:
    // The resource pack and the path callback are in place before the style is loaded, and the
    // style before ActorModelUIStartup puts the dialogs behind the port.
    void SetUp() override {
        CStudioOwnerTest::SetUp();
        InstallStyleObjects();
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_pSpaces->m_fnMakeItemPath = [](int32_t, const std::string& strName, int32_t) {
            return std::string(TESS_STYLE_DIR) + "/" + strName + ".style";
        };
        ResetUIStyleDefaults();
        ASSERT_EQ(LoadUIStyle(nullptr), 1);
        ActorModelUIStartup();
        // A modal dialog that nobody closes would keep the test from ever returning; the timer
        // guards against that, and TearDown stops it first.
        toolkittest::ArmModalGuard(m_guard, "the dialog");
    }
    void TearDown() override {
        m_guard.Stop();
        ActorModelUIExit();
        ResetUIStyleDefaults();
        platform::UnloadResourcePack();
        CStudioOwnerTest::TearDown();
    }

    // Opens the dialog through the port; act sees it once it is shown.
    template <class Dlg>
    void Run(EStudioDlg which, std::function<void(Dlg&)> act) {
        bool bSeen = false;
        // Queued before the dialog opens, because StudioDlg does not return until the dialog is
        // closed. The dialog's own event loop runs this function, while bSeen is still on the
        // stack.
        wxTheApp->CallAfter([act = std::move(act), &bSeen] {
            for (wxWindow* pWnd : wxTopLevelWindows)
                if (auto* pDlg = dynamic_cast<Dlg*>(pWnd); pDlg && pDlg->IsModal()) {
                    bSeen = true;
                    // act has to close the dialog, usually by clicking OK or Cancel. The loop is
                    // left right afterwards, as the list of windows may have changed by then.
                    act(*pDlg);
                    return;
                }
        });
        m_pActors->StudioDlg(which);
        EXPECT_TRUE(bSeen) << "no dialog was shown";
    }
    // Gives null both when the control is missing and when it is of another type, so a test that
    // expects a certain kind of control checks both at once.
    template <class T>
    static T* Control(CveltoDialog& dlg, int nId) {
        return dynamic_cast<T*>(dlg.Client()->FindWindow(nId));
    }
    // The event is handled before this returns and is not queued, so a test can check the effect
    // right away, except for work the handler itself posts.
    static void Click(CveltoDialog& dlg, int nId) {
        wxWindow* pButton = dlg.Client()->FindWindow(nId);
        ASSERT_NE(pButton, nullptr);
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(click);
    }
    // Runs the posted and queued events until the condition holds (at most a second).
    static bool WaitFor(const std::function<bool()>& fnDone) {
        // 100 turns of 10 ms make up the second. Yield gets true because this runs inside the
        // dialog's event loop, where a nested yield should return quietly and not assert. The
        // condition is asked once more at the end, so a change in the last turn still counts.
        for (int i = 0; i < 100 && !fnDone(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(10);
        }
        return fnDone();
    }

    wxTimer m_guard;
};

TEST_F(StudioPartDlgsUi, AdjustOpensOnHeadAndCancelKeepsTheChangedOwner) {
    // The file text before the dialog opens, to show at the end that Cancel wrote nothing.
    const std::string strBefore = ReadFile(StudioFolders().strOwnerTpl);
    Run<CASAdjust>(EStudioDlg::Adjust, [&](CASAdjust& dlg) {
        auto* pBox = Control<wxComboBox>(dlg, kIdAdjustPartBox);
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->GetCount(), unsigned(kPartCount));
        EXPECT_EQ(pBox->GetStringSelection(), "HEAD");
        EXPECT_EQ(dlg.State().Part(), kHead);
        for (const CAdjustControl& control : kAdjustControls) {
            SCOPED_TRACE(control.nSlider);
            auto* pSlider = Control<wxSlider>(dlg, control.nSlider);
            auto* pEdit = Control<wxTextCtrl>(dlg, control.nEdit);
            ASSERT_TRUE(pSlider && pEdit);
            EXPECT_EQ(pSlider->GetMax(), AdjustSliderRange(control.value).nMax);
            EXPECT_EQ(pEdit->IsEnabled(), control.value != EAdjustValue::Origin)
                << "the origin follows the size";
        }
        EXPECT_EQ(Control<wxTextCtrl>(dlg, 1004)->GetValue(), "20");
        for (int nId : {kIdAdjustOriginFollows, kIdAdjustKeepProportions, kIdAdjustHeadGroup,
                        kIdAdjustDescendants})
            EXPECT_TRUE(Control<wxCheckBox>(dlg, nId)->GetValue()) << nId;
        const wxRect preview = dlg.Client()->FindWindow(kIdAdjustPartBox)->GetRect();
        EXPECT_LT(preview.GetBottom(), CASAdjust::PreviewRect().t);

        // Typing keeps the text and moves every other control.
        Control<wxTextCtrl>(dlg, 1004)->SetValue("40");
        EXPECT_EQ(Control<wxTextCtrl>(dlg, 1004)->GetValue(), "40");
        // HEAD is 20 on every side, so typing 40 doubles it. With the proportions kept, the other
        // sizes become 40 as well, and with the origin following, its 10 becomes 20.
        EXPECT_EQ(Control<wxTextCtrl>(dlg, 1022)->GetValue(), "40");
        EXPECT_EQ(Control<wxSlider>(dlg, 1025)->GetValue(), 40);
        EXPECT_EQ(Control<wxTextCtrl>(dlg, 1026)->GetValue(), "20");

        // A page on the y slider moves by 11 and keeps the proportions.
        wxScrollEvent page(wxEVT_SCROLL_PAGEDOWN, 1023, 0, wxHORIZONTAL);
        page.SetEventObject(Control<wxSlider>(dlg, 1023));
        Control<wxSlider>(dlg, 1023)->GetEventHandler()->ProcessEvent(page);
        EXPECT_EQ(Control<wxSlider>(dlg, 1007)->GetValue(), 51);
        EXPECT_EQ(Control<wxTextCtrl>(dlg, 1024)->GetValue(), "51");
        Click(dlg, wxID_CANCEL);
    });
    // Cancel closes the dialog without undoing the edits in memory. HEAD went from 20 to 51, a
    // factor of 2.55, and the Jaw below it went along: 10 * 2.55 = 25.5.
    EXPECT_EQ(TPart(kHead).size[2], 51.0f);
    EXPECT_FLOAT_EQ(TPart(kJaw).size[0], 25.5f);
    EXPECT_EQ(ReadFile(StudioFolders().strOwnerTpl), strBefore);
}

TEST_F(StudioPartDlgsUi, AdjustOkWritesTheTemplateFileAndRevertsThePreview) {
    Run<CASAdjust>(EStudioDlg::Adjust, [&](CASAdjust& dlg) {
        auto* pBox = Control<wxComboBox>(dlg, kIdAdjustPartBox);
        // Setting the selection from code sends no event in wxWidgets, so SelectFromBox is called
        // by hand to make the dialog switch to the part.
        pBox->SetStringSelection("LUpperArm");
        dlg.SelectFromBox();
        EXPECT_EQ(dlg.State().Part(), kLUpperArm);
        EXPECT_EQ(Control<wxTextCtrl>(dlg, 1024)->GetValue(), "40");
        // Raising 20 to 30 is a factor of 1.5. With the proportions kept, LUpperArm goes from 10
        // 20 40 to 15 30 60, the DIM line looked for in the file below.
        Control<wxTextCtrl>(dlg, 1022)->SetValue("30");
        Click(dlg, wxID_OK);
    });
    EXPECT_EQ(TPart(kLUpperArm).size[2], 60.0f);
    EXPECT_NE(ReadFile(StudioFolders().strOwnerTpl).find("DIM 15 30 60"), std::string::npos)
        << ReadFile(StudioFolders().strOwnerTpl);
    const CTemplate& preview = *Templates(StudioState().pPreview.get()).m_pCurrent;
    EXPECT_EQ(preview.Arrays().parts[kLUpperArm].size[2], 60.0f)
        << "the preview was rebuilt from the written file";
}

TEST_F(StudioPartDlgsUi, ACheckBoxClickChecksTheDescendantsAndOkDeletes) {
    Run<CASDeleteSubPart>(EStudioDlg::DelSubpart, [&](CASDeleteSubPart& dlg) {
        CSubPartCtrl* pTree = dlg.Tree();
        ASSERT_NE(pTree, nullptr);
        EXPECT_EQ(pTree->GetId(), kIdSubPartTree);
        wxWindow* pOK = dlg.Client()->FindWindow(wxID_OK);
        // Nothing is checked yet, so there is nothing to delete and OK must be off.
        EXPECT_FALSE(pOK->IsEnabled());
        wxWindow* pPlace = dlg.Client()->FindWindow(kIdSubPartPlace);
        // The tree is created in code and takes its height position from a placeholder in the
        // resource, but it starts at the left edge.
        EXPECT_EQ(pTree->GetRect().y, pPlace->GetRect().y);
        EXPECT_EQ(pTree->GetRect().x, 0);

        const wxTreeListItem shoulder = pTree->ItemOf(pTree->Model().FindPart(kRShoulder));
        ASSERT_TRUE(shoulder.IsOk());
        // The click turns the box on; the control then reports it.
        pTree->CheckItem(shoulder, wxCHK_CHECKED);
        // The event is built by hand and names no item, so the handler has to work out from the
        // boxes what changed.
        wxTreeListEvent checked;
        checked.SetEventType(wxEVT_TREELIST_ITEM_CHECKED);
        checked.SetId(pTree->GetId());
        checked.SetEventObject(pTree);
        pTree->GetEventHandler()->ProcessEvent(checked);
        const wxTreeListItem hand = pTree->ItemOf(pTree->Model().FindPart(kRHand));
        // The check may be passed down by posted events and not within ProcessEvent, so both the
        // last descendant and the OK button are waited for.
        EXPECT_TRUE(WaitFor([&] { return pTree->GetCheckedState(hand) == wxCHK_CHECKED; }));
        EXPECT_TRUE(WaitFor([&] { return pOK->IsEnabled(); }));
        // RShoulder, RUpperArm, RForearm and RHand: the clicked part and the three that hang from
        // it.
        EXPECT_EQ(pTree->CountChecked(), 4u);
        Click(dlg, wxID_OK);
    });
    // Template and part graphics must shrink together, from 12 to 8, because they share their
    // indices.
    EXPECT_EQ(Templates(Owner()).m_pCurrent->PartCount(), uint32_t(kPartCount - 4));
    EXPECT_EQ(Parts(Owner()).size(), size_t(kPartCount - 4));
    EXPECT_EQ(ReadFile(StudioFolders().strOwnerTpl).find("RShoulder"), std::string::npos);
}

TEST_F(StudioPartDlgsUi, BothPacksHoldBothDialogsWithTheirControls) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        // SetUp has already loaded a pack, so it is unloaded before each language is tried.
        platform::UnloadResourcePack();
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        // The dialogs are only created here, not run modally, so this checks the layout in the
        // resources without an event loop.
        CASAdjust adjust(nullptr, Owner());
        std::string strError;
        ASSERT_TRUE(adjust.Create(&strError)) << strError;
        std::vector<int> ids{kIdAdjustPartBox,   kIdAdjustOriginFollows, kIdAdjustKeepProportions,
                             kIdAdjustHeadGroup, kIdAdjustDescendants,   wxID_OK,
                             wxID_CANCEL};
        for (const CAdjustControl& control : kAdjustControls) {
            ids.push_back(control.nSlider);
            ids.push_back(control.nEdit);
        }
        for (int nId : ids) EXPECT_NE(adjust.Client()->FindWindow(nId), nullptr) << nId;
        // The picture lies beside the controls.
        const wxRect picture = CStudioPreviewWnd::Outer(CASAdjust::PreviewRect());
        // The preview is drawn by the program and is not part of the resource layout, so a
        // translated dialog with wider controls could run into it. The outer rectangle is tested,
        // not just the picture itself.
        for (int nId : ids)
            EXPECT_FALSE(adjust.Client()->FindWindow(nId)->GetRect().Intersects(picture)) << nId;

        CASDeleteSubPart remove(nullptr, Owner());
        ASSERT_TRUE(remove.Create(&strError)) << strError;
        // A braced list in a range-for needs one element type, hence the casts of the wxWidgets
        // identifiers to int.
        for (int nId : {kIdSubPartPlace, int(wxID_OK), int(wxID_CANCEL)})
            EXPECT_NE(remove.Client()->FindWindow(nId), nullptr) << nId;
    }
}

}  // namespace
