// The toolkit as a user sees it, with the shipped style and the real fonts and without any
// style: no dialog's button or label is cut, and a drop-down menu shows its accelerators whole.
// Pixel and extent checks on the windows as drawn.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/CveltoDialog_ui.h"
#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinFrame_ui.h"
#include "ui/toolkit/skin/SkinMenu.h"
#include "ui/toolkit/skin/SkinMenu_ui.h"
#include "ui/toolkit/skin/SkinPaint_ui.h"
#include "ui/toolkit/skin/SkinStatic_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/NothingCut_ui.h"
#include "ui/toolkit/testing/SpaceManHooksFake.h"
#include "ui/toolkit/tests/ScriptValueTestUtil.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using toolkittest::PixelRgb;
using toolkittest::Settle;

// Every dialog template of the toolkit that has push buttons or labels.
constexpr uint32_t kTemplates[] = {199, 218, 219, 260, 263, 366, 379, 391, 398, 407};

uint32_t Rgb(const wxColour& c) {
    return uint32_t(c.Red()) << 16 | uint32_t(c.Green()) << 8 | c.Blue();
}

struct DialogCloser {
    void operator()(CveltoDialog* p) const { p->Destroy(); }
};
using DialogPtr = std::unique_ptr<CveltoDialog, DialogCloser>;

class ToolkitLook : public toolkittest::CScriptValueTest {
protected:
    void SetUp() override {
        CScriptValueTest::SetUp();
        InstallStyleObjects();
        platform::SetBaseFolder(m_base.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_spaces.m_strFolder = std::string(TESS_STYLE_DIR) + "/";
        ResetUIStyleDefaults();
    }
    void TearDown() override {
        ResetUIStyleDefaults();
        platform::UnloadResourcePack();
        platform::SetBaseFolder({});
        CScriptValueTest::TearDown();
    }
    // The shipped style, or a style that cannot be loaded (the load still sets the menu
    // colours from the desktop's).
    void UseStyle(bool bShipped) {
        ResetUIStyleDefaults();
        ASSERT_EQ(LoadUIStyle(bShipped ? nullptr : "Missing"), bShipped ? 1 : 0);
    }
    DialogPtr Shown(uint32_t nTemplate) {
        DialogPtr dlg(new CveltoDialog(nTemplate, nullptr));
        std::string strError;
        EXPECT_TRUE(dlg->Create(&strError)) << strError;
        dlg->Move(30, 30);
        dlg->Show();
        Settle();
        return dlg;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"look"};
    toolkittest::CSpaceManHooksFake m_spaces;
};

// The non-client area as the window paints it.
wxImage NonClient(CveltoDialog& dlg) {
    const wxSize size = dlg.GetSize();
    wxBitmap bmp(size.x, size.y, 24);
    {
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        DF(dc, size.x, size.y, dlg.Skin(), "");
    }
    return bmp.ConvertToImage();
}

// The controls as the shared check sees them; without a style, the plain look too.
void ExpectNothingCut(CveltoDialog& dlg, bool bStyled) {
    toolkittest::ExpectNothingCut(dlg.Client(), bStyled);
    if (bStyled) return;
    // The plain look: a caption in the desktop's selection colour and a framed border.
    wxImage frame = NonClient(dlg);
    EXPECT_EQ(PixelRgb(frame, frame.GetWidth() / 2, 3),
              Rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    EXPECT_EQ(PixelRgb(frame, 0, frame.GetHeight() / 2),
              Rgb(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
}

TEST_F(ToolkitLook, NoDialogIsCutWithTheShippedStyleOrWithout) {
    for (bool bStyled : {true, false}) {
        SCOPED_TRACE(bStyled ? "shipped style" : "no style");
        UseStyle(bStyled);
        for (uint32_t nTemplate : kTemplates) {
            SCOPED_TRACE(nTemplate);
            DialogPtr dlg = Shown(nTemplate);
            ExpectNothingCut(*dlg, bStyled);
        }
    }
}

TEST_F(ToolkitLook, TheShippedStyleDrawsTheSkinnedCaption) {
    UseStyle(true);
    DialogPtr dlg = Shown(219);
    // The mini caption is 30 high and the client starts below it and inside the 10-pixel border.
    EXPECT_EQ(dlg->Client()->GetPosition(), wxPoint(10, 30));
    wxImage image = NonClient(*dlg);
    EXPECT_LT(image.GetRed(60, 29), 64);   // the caption's dark bottom line
    EXPECT_NE(PixelRgb(image, 60, 15), 0xFFFFFFu);
    EXPECT_NE(PixelRgb(image, 2, 100), 0xFFFFFFu);   // the left border
}

// "Save room\tCtrl+S": the drop-down is measured with the font it draws with, so the
// accelerator after the tab ends inside the popup, and its last letter is drawn.
TEST_F(ToolkitLook, AMenuAcceleratorEndsInsideThePopup) {
    // As at start-up: the menus are installed before the window that owns them exists.
    InstallSkinMenus();
    auto* pTop = new wxFrame(nullptr, wxID_ANY, "top", wxPoint(0, 0), wxSize(300, 200));
    wxTheApp->SetTopWindow(pTop);
    pTop->Show();
    // The popup grabs the pointer, which fails (and closes it) while its owner is not yet mapped
    // on a busy display server.
    for (int i = 0; i < 20; ++i) {
        Settle();
        wxMilliSleep(10);
    }
    for (bool bStyled : {true, false}) {
        SCOPED_TRACE(bStyled ? "shipped style" : "no style");
        UseStyle(bStyled);
        CPoly items = toolkittest::Arr({toolkittest::Str("Save room\tCtrl+S"), CPoly::Int(1),
                                        toolkittest::Str("Quit|8"), CPoly::Int(2)});
        ASSERT_EQ(ShowDropMenu(0, CPoly::Nil(), CPoly::Nil(), Symbols.Add("OnMenu"), items, 40,
                               40, 0),
                  1);
        Settle();
        CDropMenu* pMenu = DropMenuRoot();
        ASSERT_NE(pMenu, nullptr);
        CDropMenuWnd* pWnd = nullptr;
        for (wxWindow* pChild : pTop->GetChildren())
            if (auto* p = dynamic_cast<CDropMenuWnd*>(pChild); p && p->IsShown()) pWnd = p;
        ASSERT_NE(pWnd, nullptr);
        const wxSize size = pWnd->GetClientSize();
        EXPECT_EQ(size, wxSize(pMenu->Size().cx, pMenu->Size().cy));
        wxBitmap bmp(size.x, size.y, 24);
        {
            wxMemoryDC mem(bmp);
            pWnd->PaintItems(mem);
        }
        wxImage image = bmp.ConvertToImage();
        const CRectL rc = DropMenuTextRect(pMenu->Size(), 0, DropMenuCheckWidth());
        wxMemoryDC measure;
        measure.SetFont(DropMenuFont());
        const int nText = measure.GetTextExtent(SkinWxText(pMenu->Items()[0].m_strText)).x;
        const int nUpToS = measure.GetTextExtent(SkinWxText("Save room       Ctrl+")).x;
        EXPECT_LE(rc.nLeft + nText, rc.nRight);
        EXPECT_LT(rc.nRight, size.x);
        // The rightmost column of the row that differs from the menu's background.
        const uint32_t nBack = PixelRgb(image, rc.nRight - 1, rc.nTop + 1);
        int xLast = -1;
        for (int x = rc.nRight - 1; x >= rc.nLeft && xLast < 0; --x)
            for (int y = rc.nTop; y < rc.nBottom; ++y)
                if (PixelRgb(image, x, y) != nBack) {
                    xLast = x;
                    break;
                }
        EXPECT_GT(xLast, rc.nLeft + nUpToS) << "the S after Ctrl+ is drawn";
        EXPECT_LT(xLast, rc.nRight);
        CloseDropMenuRoot();
        Settle();
    }
    RemoveSkinMenus();
    pTop->Destroy();
    Settle();
}

}  // namespace
