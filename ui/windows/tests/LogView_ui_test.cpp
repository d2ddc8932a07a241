// The log view's window under Xvfb on the shipped resource packs: the options dialog's Cancel
// takes the font and the auto-scroll flag back; the context menu's copy item is greyed without
// a selection; a drag over measured characters copies exactly those; keys scroll and reach the
// 3-D view; the windows port makes the main view.
#include "ui/windows/LogView_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "base/ports/WindowsPort.h"
#include "base/settings/Registry.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "base/text/FontText_ui.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/text/Text1252.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/dialogs/MenuTemplate_ui.h"
#include "ui/toolkit/style/UIStyle.h"
#include "ui/toolkit/testing/ModalGuard_ui.h"
#include "ui/windows/ChatOptionsDlg_ui.h"
#include "ui/windows/WindowsPortImpl.h"

namespace {

// The fixture gives a test a visible frame with one log view in it, over the English pack, an
// empty temporary base folder and a registry scope. Tests read the view's fields directly and
// drive it through events or its own methods.
class LogViewUi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(SymbolsInit());
        // The base folder is process-wide, so the old one is kept here and put back in TearDown;
        // the temporary folder goes away with the fixture.
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        StyleInit(false);
        // Both values have to be stored before ReadSettings below, which takes them into the view:
        // no name column and no log file. The OK test later expects the stored "0" for the name to
        // be unchanged.
        RegPutString("Settings", "ChatShowName", "0");
        RegPutString("Settings", "LogWindowWrite", "0");
        LogViewInit();
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "log", wxDefaultPosition, wxSize(400, 300));
        m_pFrame->Show();
        m_pView = new CLogViewWnd(m_pFrame, false);
        // The view gets the client area at once instead of waiting for a size event, so that
        // painting and page scrolling have a real height to work with.
        m_pView->SetSize(m_pFrame->GetClientSize());
        m_pView->ReadSettings(true, true);
    }
    // Undoes SetUp roughly backwards: the windows go first, then the log view and style modules
    // they draw on, then the folder, the symbols and the pack.
    void TearDown() override {
        m_guard.Stop();
        // Destroy on a top-level window only schedules the deletion. Processing the pending events
        // carries it out, so the frame and the view inside it are gone before LogViewExit and
        // StyleExit run.
        m_pFrame->Destroy();
        wxTheApp->ProcessPendingEvents();
        LogViewExit();
        StyleExit();
        platform::SetBaseFolder(m_prevBase);
        SymbolsExit();
        platform::UnloadResourcePack();
    }

    // Searches the toolkit's list of top-level windows for an options dialog that is in its modal
    // loop. This also reaches a dialog which the view opened itself and to which the test has no
    // pointer; nullptr means none is up.
    static CChatOptionsDlg* Shown() {
        for (wxWindow* pWnd : wxTopLevelWindows)
            if (auto* pDlg = dynamic_cast<CChatOptionsDlg*>(pWnd); pDlg && pDlg->IsModal())
                return pDlg;
        return nullptr;
    }
    // Call this before the dialog is opened. The act is queued and runs from the event loop that
    // ShowModal starts, so it finds the dialog on screen. It has to end with OK or Cancel, because
    // ShowModal does not return before that.
    void WhenShown(std::function<void(CChatOptionsDlg&)> act) {
        toolkittest::ArmModalGuard(m_guard, "the options dialog");
        // The act is moved into the queued call and outlives this function. Acts that capture the
        // test's locals by reference still find them, since the test waits in the modal loop
        // meanwhile.
        wxTheApp->CallAfter([act = std::move(act)] {
            CChatOptionsDlg* pDlg = Shown();
            if (!pDlg) {
                ADD_FAILURE() << "no dialog is shown";
                return;
            }
            act(*pDlg);
        });
    }
    // Sends the control's command event straight to its handler, which runs before Click returns,
    // so the effect can be checked on the next line. A missing control fails the test and leaves
    // only this helper.
    static void Click(wxWindow& dlg, int nId, wxEventType type = wxEVT_BUTTON) {
        wxWindow* pControl = dlg.FindWindow(nId);
        ASSERT_NE(pControl, nullptr) << nId;
        // SetValue sends no event and a made-up event does not move the tick, so the box is
        // toggled first; the handler then reads the new state, as after a real click.
        if (auto* pBox = dynamic_cast<wxCheckBox*>(pControl)) pBox->SetValue(!pBox->GetValue());
        wxCommandEvent click(type, pControl->GetId());
        click.SetEventObject(pControl);
        pControl->GetEventHandler()->ProcessEvent(click);
    }
    // Paints once into a bitmap so that every line has its top.
    void Paint() {
        wxBitmap bitmap(400, 300);
        wxMemoryDC dc(bitmap);
        m_pView->PaintLines(dc);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"logui"};
    std::filesystem::path m_prevBase;
    wxTimer m_guard;
    // Owned by the toolkit and deleted through Destroy in TearDown. The view below is its child
    // and goes with it, so the test deletes neither.
    wxFrame* m_pFrame = nullptr;
    CLogViewWnd* m_pView = nullptr;
};

TEST_F(LogViewUi, CancelTakesTheFontAndTheAutoScrollFlagBack) {
    RegPutString("Fonts", "LogWndFont", "Arial,9");
    // Takes the font just stored into the view, so that 9 points is the state Cancel has to return
    // to.
    m_pView->RefreshFonts(false);
    ASSERT_TRUE(m_pView->m_bAutoScroll);
    // Stands in for the system's font dialog, which would open a second modal loop that nobody
    // answers. It returns 16 points, a size that cannot be mistaken for the stored 9.
    SetFontDialogSeam([](const wxFont&) -> std::optional<wxFont> {
        return wxFont(wxFontInfo(16).FaceName("Liberation Serif"));
    });
    // Both start with the value the expectations below reject, so an act that never ran cannot
    // pass as a success.
    bool bAutoWhileOpen = true;
    int32_t nPointsWhileOpen = 0;
    WhenShown([&](CChatOptionsDlg& dlg) {
        EXPECT_TRUE(dynamic_cast<wxCheckBox*>(dlg.FindWindow(kChatOptAutoScroll))->GetValue());
        Click(dlg, kChatOptAutoScroll, wxEVT_CHECKBOX);
        bAutoWhileOpen = m_pView->m_bAutoScroll;
        Click(dlg, kChatOptFont);
        nPointsWhileOpen = m_pView->FontPoints();
        Click(dlg, wxID_CANCEL);
    });
    CChatOptionsDlg dlg(*m_pView, m_pFrame);
    EXPECT_EQ(dlg.ShowModal(), wxID_CANCEL);
    // The seam is global; it is emptied so that a later test does not get this font.
    SetFontDialogSeam(nullptr);
    EXPECT_FALSE(bAutoWhileOpen) << "the flag toggles at once";
    EXPECT_EQ(nPointsWhileOpen, 16) << "the chosen font is used at once";
    // The store and the view are checked separately: Cancel has to return the text in the registry
    // as well as the font in use.
    EXPECT_EQ(RegGetString("Fonts", "LogWndFont", ""), "Arial,9");
    EXPECT_EQ(m_pView->FontPoints(), 9);
    EXPECT_TRUE(m_pView->m_bAutoScroll);
}

TEST_F(LogViewUi, OkStoresTheDisplayFlagsAndAChosenFontStays) {
    RegPutString("Fonts", "LogWndFont", "Arial,9");
    SetFontDialogSeam([](const wxFont&) -> std::optional<wxFont> {
        return wxFont(wxFontInfo(11).FaceName("Liberation Sans"));
    });
    WhenShown([&](CChatOptionsDlg& dlg) {
        Click(dlg, kChatOptShowTime, wxEVT_CHECKBOX);
        Click(dlg, kChatOptFont);
        Click(dlg, wxID_OK);
    });
    // Here the view opens the dialog itself, so the act reaches it only through Shown. The call
    // returns once the act has clicked OK.
    m_pView->OnDisplayOptions();
    SetFontDialogSeam(nullptr);
    EXPECT_TRUE(m_pView->m_bShowTime);
    EXPECT_EQ(RegGetString("Settings", "ChatShowTime", ""), "1");
    EXPECT_EQ(RegGetString("Settings", "ChatShowName", ""), "0");
    // Only the part from the comma on is compared: "Liberation Sans,11" gives ",11". The face name
    // before it may differ without failing the test.
    std::string strFont = RegGetString("Fonts", "LogWndFont", "");
    EXPECT_EQ(strFont.substr(strFont.find(',')), ",11") << strFont;
}

TEST_F(LogViewUi, TheContextMenusCopyItemIsGreyedWithoutASelection) {
    for (const char* pszLang : {"en", "de"}) {
        SCOPED_TRACE(pszLang);
        ASSERT_TRUE(platform::LoadResourcePack(pszLang));
        // The second language starts with the selection the first one left behind, so it is
        // dropped before the greyed state is checked.
        m_pView->ClearSelection();
        std::unique_ptr<wxMenu> pMenu = m_pView->ContextMenu();
        ASSERT_NE(pMenu, nullptr);
        const int nCopy = MenuIdOfCommand(kCmdLogCopy);
        ASSERT_NE(pMenu->FindItem(nCopy), nullptr);
        EXPECT_FALSE(pMenu->IsEnabled(nCopy));
        // The pack's string is in the ANSI code page and the menu's label is Unicode, so both are
        // compared as UTF-8. A string missing from the pack becomes "?" and does not match.
        EXPECT_EQ(pMenu->GetLabel(nCopy).utf8_string(),
                  platform::AnsiToUtf8(platform::ResourceString(kStrLogCopy).value_or("?")));
        for (int nCommand : {kCmdLogClearAll, kCmdLogSaveAs, kCmdLogDisplayOptions}) {
            const int nId = MenuIdOfCommand(uint32_t(nCommand));
            EXPECT_TRUE(pMenu->FindItem(nId) && pMenu->IsEnabled(nId)) << nCommand;
            // The way back has to give the same command, since the menu reports only the id of the
            // chosen item.
            EXPECT_EQ(CommandOfMenuId(nId), uint32_t(nCommand));
        }

        m_pView->AddLines("selectable", 0, 0, 0);
        Paint();
        const int32_t nSlot = m_pView->ShownSlots().back();
        // Measuring fills the edge table of the selection for this line; the drag two lines below
        // takes its x position from it.
        m_pView->MeasureLine(nSlot);
        ASSERT_TRUE(m_pView->BeginSelection(nSlot, 0, 0));
        m_pView->DragSelection(m_pView->m_sel.m_anEdges[3]);
        EXPECT_TRUE(m_pView->ContextMenu()->IsEnabled(nCopy));
    }
}

// Menus of the packs: sub-menus in order, separators and nested menus kept, items named by
// their commands (ids reserved above the toolkit's range), items without a command left out;
// a text that is no menu of that number gives none and says why.
TEST_F(LogViewUi, MenuTemplatesLoadTheirItemsAndRefuseWhatIsNoMenu) {
    const std::string strXml =
        "<resource><object class=\"wxMenuBar\" name=\"77\">"
        "<object class=\"wxMenu\"><label>First</label>"
        "<object class=\"wxMenuItem\" name=\"100\"><label>A</label></object>"
        "<object class=\"separator\"/>"
        "<object class=\"wxMenuItem\" name=\"57633\"><label>B</label>"
        "<enabled>0</enabled></object>"
        "<object class=\"wxMenuItem\" name=\"none\"><label>C</label></object>"
        "<object class=\"wxMenu\"><label>Inner</label>"
        "<object class=\"wxMenuItem\" name=\"101\"><label>D</label></object></object>"
        "</object><object class=\"wxMenu\"><label>Second</label></object></object></resource>";
    std::vector<CMenuTemplatePopup> popups = LoadMenuTemplateXml(77, strXml);
    ASSERT_EQ(popups.size(), 2u);
    EXPECT_EQ(popups[0].m_strTitle, "First");
    wxMenu& menu = *popups[0].m_pMenu;
    ASSERT_EQ(menu.GetMenuItemCount(), 4u) << "A, separator, B and the inner menu";
    EXPECT_TRUE(menu.FindItemByPosition(1)->IsSeparator());
    // A command such as 57633 is looked up through MenuIdOfCommand because its menu id may differ
    // from its number. The small number 101 below is used as an id directly.
    EXPECT_FALSE(menu.IsEnabled(MenuIdOfCommand(57633)));
    EXPECT_NE(menu.FindItem(101), nullptr) << "found inside the inner menu";
    // A menu without items is still returned, so the positions of the popups match those in the
    // template.
    EXPECT_EQ(popups[1].m_pMenu->GetMenuItemCount(), 0u);

    struct Case {
        const char* pszXml;
        const char* pszWhy;
    };
    for (const Case& c : {Case{"not xml", "is no XRC document"},
                          Case{"<resource><object class=\"wxMenuBar\" name=\"78\"/></resource>",
                               "holds no menu bar of that number"}}) {
        std::string strError;
        EXPECT_TRUE(LoadMenuTemplateXml(77, c.pszXml, &strError).empty()) << c.pszXml;
        EXPECT_NE(strError.find(c.pszWhy), std::string::npos) << strError;
    }
    std::string strError;
    // This variant takes the menu from the loaded pack instead of a text; a number the pack lacks
    // gives an empty list and a reason as well.
    EXPECT_TRUE(LoadMenuTemplate(9999, &strError).empty());
    EXPECT_NE(strError.find("missing"), std::string::npos) << strError;
}

// Characters 3 to 7 of the line, pressed on character 3 and dragged into character 8 (the
// character under the point ends the range), are what reaches the clipboard.
TEST_F(LogViewUi, ADragOverMeasuredCharactersCopiesExactlyThose) {
    // The toolkit port is replaced by one that notes its calls as text, so the copy can be checked
    // without touching the desktop's clipboard.
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    CScopedPort<IToolkitPort> toolkit(InstallToolkitPort, pToolkit);
    m_pView->AddLines("first line", 0, 0, 0);
    m_pView->AddLines("0123456789", 0, 0, 0);
    Paint();
    const int32_t nSlot = m_pView->ShownSlots().back();
    // A reference into the ring, with m_nTop set by the Paint above. Add no lines while it is in
    // use, as the slot or its position could change.
    const LogEntry& entry = m_pView->Ring()[size_t(nSlot)];
    const int32_t nHeight = m_pView->m_nLineHeight;
    ASSERT_GT(nHeight, 0);
    EXPECT_EQ(m_pView->HitSlot(entry.m_nTop), m_pView->ShownSlots().front())
        << "the line's top pixel row belongs to the line above";
    EXPECT_EQ(m_pView->HitSlot(entry.m_nTop + 1), nSlot);

    m_pView->MeasureLine(nSlot);
    const auto& edges = m_pView->m_sel.m_anEdges;
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    // edges[i] is where character i ends. One pixel past edges[2] is therefore inside character 3,
    // and one past edges[7] inside character 8, which is left out: the range is 3 to 7.
    down.m_x = edges[2] + 1;
    down.m_y = entry.m_nTop + nHeight / 2;
    m_pView->GetEventHandler()->ProcessEvent(down);
    wxMouseEvent move(wxEVT_MOTION);
    move.m_x = edges[7] + 1;
    move.m_y = down.m_y;
    // A made-up motion event carries no button state, so the pressed left button is set by hand to
    // make this a drag.
    move.m_leftDown = true;
    m_pView->GetEventHandler()->ProcessEvent(move);
    wxMouseEvent up(wxEVT_LEFT_UP);
    m_pView->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(m_pView->SelectedText(), "34567");
    m_pView->OnCopy();
    EXPECT_EQ(pToolkit->m_rec.TakeCalls(), std::vector<std::string>{"PutOnClipboard 34567"});

    // Dragging left of the anchor selects from the character under the point to the anchor.
    m_pView->GetEventHandler()->ProcessEvent(down);
    // The boundary pixel edges[0] still belongs to character 0. The anchor is character 3 again,
    // so the range is 0 to 2 and the anchor itself is left out.
    move.m_x = edges[0];
    m_pView->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(m_pView->SelectedText(), "012");
    m_pView->GetEventHandler()->ProcessEvent(up);
}

TEST_F(LogViewUi, KeysScrollAndEveryKeyReachesTheView) {
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    CScopedPort<IShellPort> shell(InstallShellPort, pShell);
    m_pView->m_bAutoScroll = false;
    for (int i = 0; i < 100; ++i) m_pView->AddLines("line " + std::to_string(i), 0, 0, 0);
    int x = 0, y = 0;
    m_pView->GetViewStart(&x, &y);
    ASSERT_EQ(y, 0);
    for (int nKey : {int(WXK_DOWN), int(WXK_DOWN), int(WXK_PAGEDOWN), int(WXK_UP), int('W')}) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = nKey;
        m_pView->GetEventHandler()->ProcessEvent(key);
        wxKeyEvent keyUp(wxEVT_KEY_UP);
        keyUp.m_keyCode = nKey;
        m_pView->GetEventHandler()->ProcessEvent(keyUp);
    }
    m_pView->GetViewStart(&x, &y);
    const int nPage = m_pView->GetClientSize().y / m_pView->m_nLineHeight;
    // Two steps down, one page down and one step up make 1 + page. A window lower than one line
    // still moves by one line per page.
    EXPECT_EQ(y, 1 + std::max(1, nPage));
    std::vector<std::string> keys;
    for (const std::string& s : pShell->m_rec.TakeCalls())
        if (s.starts_with("ViewKey")) keys.push_back(s);
    // Five keys, each pressed and released, give ten calls: the scrolling keys are passed on too,
    // not just 'W'. Other shell calls were filtered out above.
    EXPECT_EQ(keys.size(), 10u);
    EXPECT_EQ(keys.back(), "ViewKeyUp " + std::to_string(int('W')) + " 1 0");
}

// Clear all switches to the room view, asks question 878, and empties the view only on yes.
TEST_F(LogViewUi, ClearAllAsksAndEmptiesOnlyOnYes) {
    auto pShell = std::make_shared<basetest::CShellPortFake>();
    CScopedPort<IShellPort> shell(InstallShellPort, pShell);
    auto pToolkit = std::make_shared<basetest::CToolkitPortFake>();
    CScopedPort<IToolkitPort> toolkit(InstallToolkitPort, pToolkit);
    m_pView->AddLines("kept", 0, 0, 0);
    // No comes first, so that the line is still there for the round that answers yes.
    for (bool bYes : {false, true}) {
        SCOPED_TRACE(bYes);
        int32_t nAsked = 0;
        pToolkit->m_fnQuestion = [&](int32_t nString) {
            nAsked = nString;
            return bYes;
        };
        // Drops what was recorded so far; the list read below then holds just the calls made by
        // OnClearAll.
        pShell->m_rec.TakeCalls();
        m_pView->OnClearAll();
        EXPECT_EQ(nAsked, kStrLogClearAsk);
        const std::vector<std::string> calls = pShell->m_rec.TakeCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "SetRoomMode"), calls.end());
        EXPECT_EQ(m_pView->ShownSlots().size(), bYes ? 0u : 1u);
    }
}

// A white-on-black line with characters 1 to 3 selected: the selected cells are drawn in swapped
// colours, the rest of the line in the kind's, the area beyond the text white.
TEST_F(LogViewUi, TheSelectionIsDrawnInSwappedColours) {
    m_pView->AddLines("........", 0, 4, 0);
    wxBitmap bitmap(400, 300, 24);
    {
        // The device context has to let go of the bitmap before the bitmap is converted or painted
        // again, hence the inner block.
        wxMemoryDC dc(bitmap);
        m_pView->PaintLines(dc);
    }
    const int32_t nSlot = m_pView->ShownSlots().back();
    m_pView->MeasureLine(nSlot);
    const auto& edges = m_pView->m_sel.m_anEdges;
    // Pressed inside character 1 and dragged into character 4, which is left out, so characters 1
    // to 3 are selected.
    ASSERT_TRUE(m_pView->BeginSelection(nSlot, edges[0] + 1, 0));
    m_pView->DragSelection(edges[3] + 1);
    ASSERT_EQ(m_pView->SelectedText(), "...");
    {
        wxMemoryDC dc(bitmap);
        m_pView->PaintLines(dc);
    }
    wxImage image = bitmap.ConvertToImage();
    const int y = m_pView->Ring()[size_t(nSlot)].m_nTop;  // the cells' top row holds no ink
    auto grey = [&](int x) { return int(image.GetRed(x, y)); };
    // The middle between edges[1] and edges[2] lies in character 2, inside the selection; the one
    // between edges[5] and edges[6] lies in character 6, outside it. One colour channel is enough
    // for black and white.
    EXPECT_EQ(grey((edges[1] + edges[2]) / 2), 255) << "selected: black text on white";
    EXPECT_EQ(grey((edges[5] + edges[6]) / 2), 0) << "the kind's white text on black";
    EXPECT_EQ(grey(edges[7] + 20), 255) << "beyond the text";
}

// The main frame asks the windows port for its pane: the main view, registered while its window
// exists, with its handle; the shut-down's exit destroys it.
TEST_F(LogViewUi, TheWindowsPortMakesTheMainViewAndItsExitDestroysIt) {
    ASSERT_EQ(WindowsStartup(), 1);
    wxWindow* pPane = WindowsPort()->CreateMainLogView(m_pFrame);
    ASSERT_NE(pPane, nullptr);
    ASSERT_NE(MainLogView(), nullptr);
    EXPECT_TRUE(MainLogView()->IsMain());
    EXPECT_NE(WindowsPort()->LogViewHandle(), 0u);
    EXPECT_EQ(WindowsPort()->LogViewAddLines("hello", 0, 0, 0), 1);
    // The line went to the new main view alone, which was empty. The fixture's own view is a
    // different one and is not registered as the main view.
    EXPECT_EQ(MainLogView()->ShownSlots().size(), 1u);
    // The frame still exists here, so it is the exit and not the parent's deletion that takes the
    // main view away.
    WindowsExit();
    EXPECT_EQ(MainLogView(), nullptr);
    EXPECT_FALSE(WindowsPortInstalled());
}

}  // namespace
