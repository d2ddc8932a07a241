// The chat entry bar, the history edit and the address box as windows, under Xvfb.
#include "ui/windows/TextEntry_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/frame.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/frame/AddressCombo_ui.h"
#include "app/frame/HistoryEdit_ui.h"
#include "base/program/AppHooks.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "base/ports/WindowsPort.h"
#include "ui/windows/LogView.h"
#include "ui/windows/WindowsPortImpl.h"

namespace {

namespace fs = std::filesystem;

class TextEntryUi : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        platform::SetBaseFolder(m_base.Path());
        SetUserProfile(true, "ann");
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "bar", wxPoint(0, 0), wxSize(500, 200));
        m_pFrame->Show();
    }
    void TearDown() override {
        m_pFrame->Destroy();
        Pump();
        SetUserProfile(false, "");
        platform::SetBaseFolder({});
    }
    static void Pump() {
        for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    }
    CTextEntry* MakeBar() {
        auto* pBar = new CTextEntry;
        std::string strError;
        EXPECT_TRUE(pBar->Create(m_pFrame, kTextEntryBarId, &strError)) << strError;
        pBar->SetSize(0, 0, 480, TextEntryBarHeight());
        pBar->LayoutControls();
        return pBar;
    }
    std::string UserFile(const char* pszName) {
        std::ifstream in(m_base.Path() / "User" / "ann" / pszName, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"textentry"};
    wxFrame* m_pFrame = nullptr;
};

// The main frame's bar: the edit beside the send button at the right; a log frame's bar hides
// the button and the edit spans it.
TEST_F(TextEntryUi, TheMainBarShowsTheButtonAndALogFrameBarHidesIt) {
    CTextEntry* pBar = MakeBar();
    ASSERT_NE(pBar->Edit(), nullptr);
    EXPECT_EQ(pBar->Edit()->GetId(), kTextEntryEditId);
    EXPECT_EQ(pBar->Edit()->History().HistoryName(), kTextEntryHistory);
    wxWindow* pButton = pBar->FindWindow(wxID_OK);
    ASSERT_NE(pButton, nullptr);
    EXPECT_TRUE(pButton->IsShown());
    EXPECT_TRUE(pButton->IsEnabled());
    const wxRect rcButton = pButton->GetRect();
    EXPECT_EQ(rcButton.GetRight() + 1, 480 - 3);
    const wxRect rcHolder = pBar->FindWindow(kTextEntryPlaceholder)->GetRect();
    EXPECT_EQ(pBar->Edit()->GetRect().width, 480 - 6 - rcHolder.x - rcButton.width);

    CLogView view(false);
    pBar->SetLogView(&view);
    EXPECT_FALSE(pButton->IsShown());
    EXPECT_EQ(pBar->Edit()->GetRect().width, 480 - 6 - rcHolder.x);
    EXPECT_EQ(pBar->Edit()->GetPosition(), rcHolder.GetPosition());
}

// Ctrl+V is table 128's paste: the clipboard's text lands in the edit.
TEST_F(TextEntryUi, CtrlVPastesThroughTheAcceleratorTable) {
    CTextEntry* pBar = MakeBar();
    {
        wxClipboardLocker locker(wxTheClipboard);
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject("pasted")));
    }
    pBar->Edit()->SetFocus();
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = 'V';
    key.m_controlDown = true;
    EXPECT_TRUE(pBar->TryAccelerator(key));
    for (int i = 0; i < 50 && pBar->Edit()->Text() != "pasted"; ++i) Pump();
    EXPECT_EQ(pBar->Edit()->Text(), "pasted");

    key.m_keyCode = 'Q';
    EXPECT_FALSE(pBar->TryAccelerator(key));
    wxTheClipboard->Clear();
}

// Up after a sent line shows it, the next Up the one before; Down from the oldest wraps; Up
// with an empty history leaves the text.
TEST_F(TextEntryUi, UpAndDownRecallLinesInTheEdit) {
    CTextEntry* pBar = MakeBar();
    CHistoryEdit* pEdit = pBar->Edit();
    pEdit->SetText("typed");
    EXPECT_TRUE(pEdit->HandleKey(WXK_UP));
    EXPECT_EQ(pEdit->Text(), "typed");
    pEdit->AddLine("one");
    pEdit->AddLine("two");
    EXPECT_TRUE(pEdit->HandleKey(WXK_UP));
    EXPECT_EQ(pEdit->Text(), "two");
    EXPECT_TRUE(pEdit->HandleKey(WXK_UP));
    EXPECT_EQ(pEdit->Text(), "one");
    EXPECT_TRUE(pEdit->HandleKey(WXK_DOWN));
    EXPECT_EQ(pEdit->Text(), "two");
    EXPECT_FALSE(pEdit->HandleKey('A'));
}

// The address box registers as the user's while it has a name; loading empties the list but
// not the edit part; going, it saves without emptying.
TEST_F(TextEntryUi, TheAddressBoxKeepsItsHistory) {
    auto* pCombo = new CAddressCombo(m_pFrame, wxID_ANY);
    EXPECT_EQ(AddressEntryField(), nullptr);
    pCombo->SetHistoryFile(kAddressEntryHistory);
    EXPECT_EQ(AddressEntryField(), pCombo);
    pCombo->AddItem("Home");
    pCombo->AddItem("");
    pCombo->ChangeValue("Typed");
    TextHistories(true);  // the log-out: saved and the list emptied
    EXPECT_EQ(UserFile("AddressEntry"), "Home\r\r\nTyped\r\r\n");
    EXPECT_EQ(pCombo->GetCount(), 0u);
    EXPECT_EQ(pCombo->GetValue(), "Typed");
    TextHistories(false);  // the activation: loaded again
    ASSERT_EQ(pCombo->GetCount(), 2u);
    EXPECT_EQ(pCombo->GetString(1), "Typed");
    pCombo->AddItem("Work");
    pCombo->Destroy();
    EXPECT_EQ(AddressEntryField(), nullptr);
    EXPECT_EQ(UserFile("AddressEntry"), "Home\r\r\nTyped\r\r\nWork\r\r\nTyped\r\r\n");
}

// The shell reaches the main frame's bar through the windows port: made once as the frame's
// child 481, its height, its Enter and its history at log-out and activation.
TEST_F(TextEntryUi, TheWindowsPortReachesTheMainBar) {
    InstallWindowsOwnPort();
    CEntryWindowCalls before = SetEntryWindowCalls(MainBarCalls());
    std::shared_ptr<IWindowsPort> pPort = WindowsPort();
    EXPECT_EQ(pPort->TextEntryHeight(), 0);
    EXPECT_EQ(pPort->TextEntryTakeLine(), "");
    EXPECT_FALSE(pPort->TextEntryStart("x", 1, 950));
    EXPECT_FALSE(pPort->TextEntryPostKey(true, 'x'));
    ASSERT_TRUE(pPort->TextEntryCreate(m_pFrame));
    EXPECT_FALSE(pPort->TextEntryCreate(m_pFrame)) << "one main bar";
    auto* pBar = dynamic_cast<CTextEntry*>(m_pFrame->FindWindow(kTextEntryBarId));
    ASSERT_NE(pBar, nullptr);
    EXPECT_EQ(pBar, MainTextEntry());
    EXPECT_EQ(pPort->TextEntryHeight(), TextEntryBarHeight());

    // Typing in the 3-D view starts the line with the character, the caret after it; keys
    // passed on later go in at the caret, other keys change nothing.
    ASSERT_TRUE(pPort->TextEntryStart("h", 1, 950));
    EXPECT_EQ(pBar->Edit()->Text(), "h");
    EXPECT_EQ(pBar->Edit()->GetInsertionPoint(), 1);
    EXPECT_TRUE(pPort->TextEntryPostKey(true, 'i'));
    EXPECT_TRUE(pPort->TextEntryPostKey(true, 0xE9));
    EXPECT_TRUE(pPort->TextEntryPostKey(false, 0x1B));
    EXPECT_TRUE(pPort->TextEntryPostKey(true, 0x08));
    EXPECT_EQ(pBar->Edit()->Text(), "hi\xE9");
    EXPECT_EQ(pPort->TextEntryTakeLine(), "hi\xE9");
    pBar->Edit()->History().SetHistoryFile("TextEntry");

    pBar->Edit()->SetText("first");
    EXPECT_EQ(pPort->TextEntryTakeLine(), "first");
    EXPECT_EQ(pBar->Edit()->Text(), "");
    pPort->TextEntryHistory(true);
    EXPECT_EQ(UserFile("TextEntry"), "first\r\r\n");
    EXPECT_TRUE(pBar->Edit()->History().Lines().empty());
    pPort->TextEntryHistory(false);
    EXPECT_EQ(pBar->Edit()->History().Lines().size(), 1u);

    pBar->Destroy();
    EXPECT_EQ(MainTextEntry(), nullptr);
    SetEntryWindowCalls(std::move(before));
    InstallWindowsPort(nullptr);
}

}  // namespace
