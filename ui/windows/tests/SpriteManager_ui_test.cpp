// The graphic-resources module's windows under Xvfb on the shipped style: a combo box filled
// from an atom list, and the sprite manager with its import and folder dialogs (screenshots in
// knob-shots/sprites), a set's frame drawn into the preview and a frame too wide shown as the
// message.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/imagpng.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/image/Dib.h"
#include "base/image/ImageConv.h"
#include "platform/files/ResourcePack.h"
#include "platform/testing/WindowImage_ui.h"
#include "script/compiler/AtomList.h"
#include "script/runtime/AtomTable.h"
#include "spaces/testing/ShippedStyleStart.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalDlgDriver_ui.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/toolkit/testing/RunLoopUntil_ui.h"
#include "ui/windows/sprites/GraRes_ui.h"
#include "ui/windows/sprites/SpriteManager_ui.h"

namespace spritemanagerui {

TEST(GraResUi, ComboGetsTheAtomNamesAfterItsEntries) {
    ASSERT_TRUE(SymbolsInit());
    const uint32_t nChair = Symbols.Add("Chair\xe9");  // 1252 e-acute
    const uint32_t nWalker = Symbols.Add("Walker");
    AtomList list;
    list.Push(nWalker);
    list.Push(nChair);
    {
        std::unique_ptr<wxFrame> frame(new wxFrame(nullptr, wxID_ANY, "atoms"));
        auto* pCombo = new wxComboBox(frame.get(), 1033);
        pCombo->Append("first");
        FillComboWithAtoms(*pCombo, list);
        ASSERT_EQ(pCombo->GetCount(), 3u);
        EXPECT_EQ(pCombo->GetString(0), "first");
        EXPECT_EQ(pCombo->GetString(1), "Walker");
        EXPECT_EQ(pCombo->GetString(2), wxString::FromUTF8("Chair\xc3\xa9"));
        frame.release()->Destroy();
    }
    SymbolsExit();
}

void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    }
}

class SpriteManagerUi : public ::testing::Test {
protected:
    void SetUp() override {
        spacestest::OpenAgencyOnEnglish(m_base.Path());
        spacestest::StartSpacesOnShippedStyle(m_base.Path());
        ASSERT_EQ(LoadUIStyle("STANDARD"), 1);
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(40, 30), wxSize(900, 700));
        m_pFrame->Show();
        wxTheApp->SetTopWindow(m_pFrame);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        std::filesystem::create_directories(m_shots);
        m_prevChooser = SetSpriteFileChooser([this](const std::string&) { return m_strChosen; });
    }
    void TearDown() override {
        SetSpriteFileChooser(std::move(m_prevChooser));
        wxTheApp->SetTopWindow(nullptr);
        m_pFrame->Destroy();
        Settle();
        spacestest::StopSpacesOnShippedStyle();
    }
    // An 8-bit bitmap of one palette index.
    std::string Bitmap8(const std::string& strName, int32_t w, int32_t h, uint8_t nIndex) {
        DIBHandle hDIB = DIBCreate(w, h, 8);
        uint8_t* pBits = DIBBits(hDIB.Lock());
        std::fill(pBits, pBits + size_t(DIBRowBytes(w, 8)) * size_t(h), nIndex);
        const std::filesystem::path path = m_base.Path() / "pics" / strName;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_NE(DIBSave(hDIB, path.string().c_str()), 0);
        return path.string();
    }
    void Shot(wxWindow* pWnd, const std::string& strName) {
        platformtest::WindowImage(pWnd).SaveFile((m_shots / (strName + ".png")).string(),
                                                 wxBITMAP_TYPE_PNG);
    }
    // Runs act on the manager once its modal loop shows it.
    void WhenManagerShown(std::function<void(CGraResPage3&)> act) {
        wxTheApp->CallAfter([this, act = std::move(act)] {
            CGraResPage3* pDlg = RunningSpriteManager();
            ASSERT_NE(pDlg, nullptr);
            toolkittest::RunLoopUntil([&] { return pDlg->IsShownOnScreen(); });
            Settle();
            act(*pDlg);
            m_bActed = true;
        });
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"sprites-ui"};
    const std::filesystem::path m_shots = std::filesystem::path(TESS_TEST_OUTPUT) / "sprites";
    wxFrame* m_pFrame = nullptr;
    std::optional<std::string> m_strChosen;
    SpriteFileChooser m_prevChooser;
    bool m_bActed = false;
};

TEST_F(SpriteManagerUi, TheManagerImportsAFrameAndDrawsItAndItsDialogsShowNothingCut) {
    const uint8_t nIndex = 23;  // the palette's (200, 100, 55)
    m_strChosen = Bitmap8("walk.bmp", 64, 32, nIndex);
    WhenManagerShown([&](CGraResPage3& dlg) {
        EXPECT_EQ(dlg.GetParent(), m_pFrame);
        EXPECT_EQ(dlg.Skin().m_strCaption, "Sprite Manager");
        toolkittest::ExpectNothingCut(dlg.Client(), true, true);
        Shot(&dlg, "manager-empty");
        ASSERT_NE(dlg.List(), nullptr);
        EXPECT_EQ(dlg.List()->GetCount(), 0u);
        // The import: the file, then the dialog of its details.
        toolkittest::WhenDialogShown(kTplSpriteImport, [&](CModalDlgWnd& imp) {
            toolkittest::RunLoopUntil([&] { return imp.IsShownOnScreen(); });
            Settle();
            toolkittest::ExpectNothingCut(imp.Client(), true, true);
            Shot(&imp, "import-dialog");
            EXPECT_EQ(imp.Skin().m_strCaption, "Import Bitmap");
            auto* pName = dynamic_cast<wxTextCtrl*>(imp.Client()->FindWindow(kSprImpName));
            ASSERT_NE(pName, nullptr);
            pName->SetValue("Ghost");
            toolkittest::ClickButton(imp, wxID_OK);
        });
        dlg.OnImport();
        Settle();
        ASSERT_EQ(dlg.List()->GetCount(), 1u);
        EXPECT_EQ(dlg.List()->GetString(0), "Ghost");
        EXPECT_EQ(dlg.List()->GetSelection(), 0);
        // Chosen anew from the list, as the user's click does: the frame fills the preview's
        // width, keeping its aspect.
        dlg.SelectEntry(0);
        dlg.PreviewWindow()->Update();
        Settle();
        Shot(&dlg, "manager-frame");
        const wxImage preview = platformtest::WindowImage(dlg.PreviewWindow());
        ASSERT_TRUE(preview.IsOk());
        const CPictureRect rc = dlg.PreviewRect();
        const CPictureRect fit = SpritePreviewRect(rc, 64, 32);
        const int x = (fit.nLeft + fit.nRight) / 2, y = (fit.nTop + fit.nBottom) / 2;
        EXPECT_EQ(toolkittest::RgbOf(preview, x, y), 0xC86437u) << "the frame's colour";
        EXPECT_EQ(toolkittest::RgbOf(preview, x, fit.nBottom + 2), 0u) << "black below it";
        // The folder dialog, cancelled.
        toolkittest::WhenDialogShown(kTplSpritePackage, [&](CModalDlgWnd& pkg) {
            toolkittest::RunLoopUntil([&] { return pkg.IsShownOnScreen(); });
            Settle();
            toolkittest::ExpectNothingCut(pkg.Client(), true, true);
            Shot(&pkg, "package-dialog");
            toolkittest::ClickButton(pkg, wxID_CANCEL);
        });
        dlg.OnPackage();
        Settle();
        toolkittest::ClickButton(dlg, wxID_OK);
    });
    EXPECT_TRUE(RunSpriteManager());
    EXPECT_TRUE(m_bActed);
    EXPECT_EQ(RunningSpriteManager(), nullptr);
    EXPECT_TRUE(TheAgency()->ItemExists("Ghost", kAgencySPR));
}

TEST_F(SpriteManagerUi, AFrameTooWideShowsTheMessageInRedAndCancelAnswersFalse) {
    m_strChosen = Bitmap8("wide.bmp", 2000, 2, 23);
    WhenManagerShown([&](CGraResPage3& dlg) {
        toolkittest::WhenDialogShown(kTplSpriteImport, [&](CModalDlgWnd& imp) {
            auto* pName = dynamic_cast<wxTextCtrl*>(imp.Client()->FindWindow(kSprImpName));
            ASSERT_NE(pName, nullptr);
            pName->SetValue("Wide");
            toolkittest::ClickButton(imp, wxID_OK);
        });
        dlg.OnImport();
        dlg.PreviewWindow()->Refresh();
        dlg.PreviewWindow()->Update();
        Settle();
        Shot(&dlg, "manager-message");
        const wxImage preview = platformtest::WindowImage(dlg.PreviewWindow());
        ASSERT_TRUE(preview.IsOk());
        int nRed = 0, nOther = 0;
        for (int y = 0; y < preview.GetHeight(); ++y)
            for (int x = 0; x < preview.GetWidth(); ++x) {
                const uint32_t rgb = toolkittest::RgbOf(preview, x, y);
                if (rgb == 0xFF0000u) ++nRed;
                else if (rgb != 0) ++nOther;
            }
        EXPECT_GT(nRed, 20) << "the message's text";
        toolkittest::ClickButton(dlg, wxID_CANCEL);
    });
    EXPECT_FALSE(RunSpriteManager());
    EXPECT_TRUE(m_bActed);
}

// The two small dialogs of the German pack: nothing cut either.
TEST_F(SpriteManagerUi, TheGermanDialogsShowNothingCut) {
    ASSERT_TRUE(platform::LoadResourcePack("de"));
    for (uint32_t nTemplate : {kTplSpriteImport, kTplSpritePackage}) {
        SCOPED_TRACE(nTemplate);
        bool bShown = false;
        toolkittest::WhenDialogShown(nTemplate, [&](CModalDlgWnd& dlg) {
            toolkittest::RunLoopUntil([&] { return dlg.IsShownOnScreen(); });
            Settle();
            bShown = true;
            toolkittest::ExpectNothingCut(dlg.Client(), true, true);
            Shot(&dlg, "de-" + std::to_string(nTemplate));
            toolkittest::ClickButton(dlg, wxID_CANCEL);
        });
        if (nTemplate == kTplSpriteImport) {
            CSpriteImportDlg dlg;
            EXPECT_EQ(dlg.DoModal(), kDlgCancel);
        } else {
            CSpritePackageDlg dlg;
            EXPECT_EQ(dlg.DoModal(), kDlgCancel);
        }
        EXPECT_TRUE(bShown);
    }
}

}  // namespace spritemanagerui
