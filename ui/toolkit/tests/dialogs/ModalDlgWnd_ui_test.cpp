/*
 * Runs the toolkit's dialogs as real wx windows and checks what a user sees and what the caller
 * gets back. One test creates each listed template in two languages without running it and checks
 * the kinds of its controls. The fixture's tests go through DoModal, which returns only once the
 * dialog has ended, so clicks and checks are queued with WhenShown beforehand. The resource pack,
 * the style pictures and the installed dialogs outlive a test, so what SetUp puts in place
 * TearDown must take away.
 */
#include "ui/toolkit/dialogs/ModalDlgWnd_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "base/image/Dib.h"
#include "base/errors/ErrorReport.h"
#include "base/settings/Registry.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/RegistryScope.h"
#include "ui/toolkit/dialogs/EntryDlgs.h"
#include "ui/toolkit/dialogs/MessageDlgs.h"
#include "ui/toolkit/style/UIStyleState.h"

namespace {

enum class EKind { Button, Check, Edit, Static, Picture };

// A null window gives false for each kind, since dynamic_cast of a null pointer gives null, so a
// control missing from a template fails the same check as one of the wrong class.
bool IsKind(wxWindow* pWnd, EKind kind) {
    switch (kind) {
        case EKind::Button:
            return dynamic_cast<wxButton*>(pWnd) != nullptr;
        case EKind::Check:
            return dynamic_cast<wxCheckBox*>(pWnd) != nullptr;
        case EKind::Edit:
            return dynamic_cast<wxTextCtrl*>(pWnd) != nullptr;
        case EKind::Static:
            return dynamic_cast<wxStaticText*>(pWnd) != nullptr;
        case EKind::Picture:
            return dynamic_cast<wxStaticBitmap*>(pWnd) != nullptr;
    }
    return false;
}

// A dialog of the template only, for looking at its controls.
class CTemplateOnly : public CModalDlg {
public:
    using CModalDlg::CModalDlg;
};

TEST(ModalDlgWnd, EveryTemplateHoldsItsControlsInBothLanguages) {
    using K = EKind;
    struct Control {
        int nId;
        EKind kind;
    };
    struct Case {
        uint32_t nTemplate;
        std::vector<Control> controls;
    };
    // The remaining ids come from the dialog class itself, so a control added to kControls is
    // looked for here too. 101 and 1027 are skipped in the loop because they are already listed as
    // edits; the others must be check boxes.
    std::vector<Control> monitor{{1, K::Button}, {2, K::Button}, {101, K::Edit}, {1027, K::Edit}};
    for (int nId : CMonitorOptionsDlg::kControls)
        if (nId != 101 && nId != 1027) monitor.push_back({nId, K::Check});
    const std::vector<Case> cases{
        {218, {{1, K::Button}, {2, K::Button}, {101, K::Edit}, {1124, K::Static}}},
        {219, {{1, K::Button}, {2, K::Button}, {265, K::Static}, {1189, K::Check}}},
        {260, {{1, K::Button}, {1103, K::Static}, {1104, K::Button}, {1189, K::Check}}},
        {263, monitor},
        {366, {{1, K::Button}, {2, K::Button}, {101, K::Edit}, {1094, K::Static}}},
        {379, {{1, K::Button}, {2, K::Button}, {101, K::Edit}, {1089, K::Picture}}},
        {391, {{1, K::Button}, {2, K::Button}, {1168, K::Button}, {1170, K::Static}}},
        {407,
         {{1, K::Button}, {2, K::Button}, {1053, K::Check}, {1057, K::Check}, {1089, K::Picture}}},
        // A thing's properties.
        {383,
         {{1, K::Button}, {176, K::Static}, {177, K::Static}, {178, K::Static}, {179, K::Static}}}};
    for (const char* pszLang : {"en", "de"}) {
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << pszLang << " " << c.nTemplate);
            CTemplateOnly dlg(c.nTemplate);
            CModalDlgWnd wnd(dlg, nullptr);
            std::string strError;
            ASSERT_TRUE(wnd.Create(&strError)) << strError;
            for (const Control& control : c.controls) {
                SCOPED_TRACE(control.nId);
                EXPECT_TRUE(IsKind(wnd.Control(control.nId), control.kind));
            }
            wnd.Destroy();
        }
    }
    platform::UnloadResourcePack();
}

class ModalDlgWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::LoadResourcePack("en");
        UIStyleState().m_pictures[44].m_pDIB =
            std::make_shared<const DIBHandle>(DIBCreate(4, 4, 24));
        InstallToolkitDialogs();
    }
    void TearDown() override {
        RemoveToolkitDialogs();
        UIStyleState().m_pictures[44].m_pDIB = nullptr;
        platform::UnloadResourcePack();
    }

    // Once the next dialog runs, act does what the user would on it.
    static void WhenShown(std::function<void(CModalDlgWnd&)> act) {
        // CallAfter only queues the work, so this returns at once and the event loop inside
        // DoModal runs act later. It must therefore be called before DoModal. Several calls run in
        // the order they were queued, and one of them has to end the dialog.
        wxTheApp->CallAfter([act = std::move(act)] {
            // The window is looked up when the event runs, since the test holds no pointer to the
            // one DoModal shows.
            for (wxWindow* pWnd : wxTopLevelWindows)
                if (auto* pDlg = dynamic_cast<CModalDlgWnd*>(pWnd); pDlg && pDlg->IsModal()) {
                    act(*pDlg);
                    return;
                }
            ADD_FAILURE() << "no dialog is shown";
        });
    }
    static void Click(CModalDlgWnd& wnd, int nId) {
        wxWindow* pButton = wnd.Control(nId);
        ASSERT_NE(pButton, nullptr);
        // The event carries the control's own wx id rather than nId and is handled before
        // ProcessEvent returns, so a test can check the effects right after Click.
        wxCommandEvent click(wxEVT_BUTTON, pButton->GetId());
        click.SetEventObject(pButton);
        pButton->GetEventHandler()->ProcessEvent(click);
    }

    testsupport::CRegistryScope m_registry;
};

TEST_F(ModalDlgWndTest, ProblemDialogAnsweredByOk) {
    WhenShown([](CModalDlgWnd& wnd) {
        EXPECT_EQ(wnd.Text(kIdProblemText), "Disk full");
        EXPECT_FALSE(wnd.Control(kIdProblemHelp)->IsShown());
        EXPECT_TRUE(wnd.Control(kIdNoWarnBox)->IsShown());
        wnd.SetChecked(kIdNoWarnBox, true);
        Click(wnd, kIdOK);
    });
    auto pDone = std::make_shared<CDoneEvent>();
    CProblemDlg dlg;
    dlg.m_strText = "Disk full";
    dlg.m_strNoWarnKey = "NoWarnDiskFull";
    dlg.m_hDoneEvent = pDone;
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(pDone->Wait(), kDlgOK);
    // The fallback "none" would come back if nothing had been written, so this proves that the
    // ticked box was stored under the dialog's key.
    EXPECT_EQ(RegGetString(kNoWarnSection, "NoWarnDiskFull", "none"), "1");
}

TEST_F(ModalDlgWndTest, CloseBoxIsCancelAndHelpKeepsTheInfoDialogOpen) {
    std::vector<std::string> opened;
    // The hook holds opened by reference, so the previous hook is put back before that vector goes
    // out of scope.
    DialogShellOpen prev = SetDialogShellOpen([&](const char* psz) {
        opened.push_back(psz);
        return 1;
    });
    // Two pieces of work are queued for one dialog: this one asks for help twice, by button and by
    // close box, and leaves the dialog running; the one below ends it with OK.
    WhenShown([](CModalDlgWnd& wnd) {
        EXPECT_EQ(wnd.Text(kIdCancel), "Help");
        Click(wnd, kIdCancel);
        EXPECT_TRUE(wnd.IsModal());
        wnd.Close();
    });
    CInfoDlg dlg;
    dlg.m_strHelp = "help.htm";
    // The close box goes the way of button 2 too: help again, and the dialog stays.
    WhenShown([](CModalDlgWnd& wnd) { Click(wnd, kIdOK); });
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(opened, (std::vector<std::string>{"help.htm", "help.htm"}));
    SetDialogShellOpen(std::move(prev));
}

TEST_F(ModalDlgWndTest, TypingIntoTheEntryDecidesOk) {
    WhenShown([](CModalDlgWnd& wnd) {
        auto* pEdit = dynamic_cast<wxTextCtrl*>(wnd.Control(kIdEntryEdit));
        ASSERT_NE(pEdit, nullptr);
        EXPECT_FALSE(wnd.Control(kIdOK)->IsEnabled());
        // SetValue sends a text event, unlike ChangeValue, so the dialog reacts as it does to
        // typing and the state of OK can be checked on the next line.
        pEdit->SetValue("*");
        EXPECT_FALSE(wnd.Control(kIdOK)->IsEnabled());
        pEdit->SetValue("Hall");
        EXPECT_TRUE(wnd.Control(kIdOK)->IsEnabled());
        EXPECT_EQ(wnd.GetTitle(), "Enter a name");
        Click(wnd, kIdOK);
    });
    CTextEntryDlg dlg;
    dlg.m_bFileName = 1;
    EXPECT_EQ(dlg.DoModal(), kDlgOK);
    EXPECT_EQ(dlg.m_strText, "Hall");
}

// No work is queued because no window is expected: DoModal must come back with cancel by itself.
TEST_F(ModalDlgWndTest, MissingTemplateAnswersCancel) {
    CTemplateOnly dlg(65000);
    EXPECT_EQ(dlg.DoModal(), kDlgCancel);
}

// The answer depends on the type as well as on the wx button: wxID_OK comes back as IDOK for type
// 1 but as IDRETRY for type 5. Abort, retry and ignore are carried by yes, no and cancel, in that
// order. A box with OK alone answers IDOK even when wx reports cancel.
TEST(MessageBoxMapping, TypesAndAnswers) {
    struct Case {
        uint32_t nType;
        long nStyle;
        std::vector<std::pair<int, int>> answers;  // wx answer, box answer
    };
    for (const Case& c : std::initializer_list<Case>{
             {MB_OK | MB_ICONERROR, wxOK | wxICON_ERROR, {{wxID_OK, IDOK}, {wxID_CANCEL, IDOK}}},
             {kQuestionBox, wxYES_NO | wxICON_QUESTION, {{wxID_YES, IDYES}, {wxID_NO, IDNO}}},
             {kAppAbortRetryIgnoreBox,
              wxYES_NO | wxCANCEL | wxICON_ERROR,
              {{wxID_YES, IDABORT}, {wxID_NO, IDRETRY}, {wxID_CANCEL, IDIGNORE}}},
             {1 | MB_ICONWARNING,
              wxOK | wxCANCEL | wxICON_WARNING,
              {{wxID_OK, IDOK}, {wxID_CANCEL, IDCANCEL}}},
             {3 | kBoxIconInformation,
              wxYES_NO | wxCANCEL | wxICON_INFORMATION,
              {{wxID_YES, IDYES}, {wxID_NO, IDNO}, {wxID_CANCEL, IDCANCEL}}},
             {5, wxOK | wxCANCEL | wxICON_NONE, {{wxID_OK, IDRETRY}, {wxID_CANCEL, IDCANCEL}}}}) {
        SCOPED_TRACE(c.nType);
        EXPECT_EQ(MessageBoxWxStyle(c.nType), c.nStyle);
        for (auto [nWx, nAnswer] : c.answers) EXPECT_EQ(MessageBoxAnswer(c.nType, nWx), nAnswer);
    }
}

}  // namespace
