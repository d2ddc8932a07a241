// The skinned child window inside a frame (Xvfb): its content panel, set-text, the centring of
// its contents around control 1116, the child window's colour rules and the keys it passes on.
#include "ui/toolkit/skin/SkinChildWnd_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "ui/toolkit/skin/SkinButton_ui.h"
#include "ui/toolkit/skin/SkinWnd_ui.h"
#include "ui/toolkit/style/StyleObjects_ui.h"
#include "ui/toolkit/testing/ShellHooksFake.h"
#include "ui/toolkit/tests/skin/SkinTestUtil_ui.h"

namespace {

using namespace toolkittest;

class SkinChild : public ::testing::Test {
protected:
    void SetUp() override {
        InstallStyleObjects();
        InstallSkinStyle();
        SetStyleColor(SC_EDITBK, StyleRGB(10, 20, 30));
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "", wxPoint(20, 20), wxSize(400, 300));
        m_pPanel = new wxPanel(m_pFrame);
        m_pChild = new CSkinChildWnd(m_pPanel, 500, wxPoint(0, 0), wxSize(208, 126));
        m_pFrame->Show();
        Settle();
    }
    void TearDown() override {
        m_pFrame->Destroy();
        Settle();
        ResetUIStyleDefaults();
    }
    wxFrame* m_pFrame = nullptr;
    wxPanel* m_pPanel = nullptr;
    CSkinChildWnd* m_pChild = nullptr;
};

TEST_F(SkinChild, ContentLiesInsideTheSkinAndTextGoesThroughIt) {
    EXPECT_EQ(m_pChild->Skin().m_nFlags, kNcMiniCaption | kNcNoMinMax);
    EXPECT_EQ(m_pChild->Client()->GetRect(), wxRect(4, 20, 200, 100));
    m_pChild->SetLabel("Title");
    EXPECT_EQ(m_pChild->GetLabel(), "Title");
    EXPECT_EQ(m_pChild->Skin().m_strCaption, "Title");
    m_pChild->Skin().m_strCaption = "Other";
    m_pChild->SetLabel("Other");   // equal to the caption: nothing stored
    EXPECT_EQ(m_pChild->GetLabel(), "Title");
}

// Children in window order: one before the reference, the reference 1116 (100 × 50) and one
// after it, which keeps its place once the reference has moved.
TEST_F(SkinChild, CentresItsContentsAroundControl1116UnderFlag16) {
    wxWindow* pClient = m_pChild->Client();
    auto* pBefore = new wxPanel(pClient, 1001, wxPoint(10, 60), wxSize(20, 20));
    auto* pRef = new wxPanel(pClient, 1116, wxPoint(0, 0), wxSize(100, 50));
    auto* pAfter = new wxPanel(pClient, 1002, wxPoint(20, 5), wxSize(20, 20));
    m_pChild->SetSize(304, 226);   // content 296 × 200
    Settle();
    EXPECT_EQ(pRef->GetPosition(), wxPoint(0, 0));   // without flag 16 nothing moves

    m_pChild->Skin().m_nFlags |= kNcCentre;
    m_pChild->SetSize(308, 226);   // content 300 × 200
    Settle();
    EXPECT_EQ(pRef->GetPosition(), wxPoint(100, 75));
    EXPECT_EQ(pBefore->GetPosition(), wxPoint(110, 135));
    EXPECT_EQ(pAfter->GetPosition(), wxPoint(20, 5));
    EXPECT_EQ(pRef->GetSize(), wxSize(100, 50));

    // A reference wider than the window less two margins gets the margin of 20.
    m_pChild->SetSize(120, 226);   // content 112 wide
    Settle();
    EXPECT_EQ(pRef->GetPosition(), wxPoint(20, 75));

    // Without a control 1116 nothing moves.
    pRef->Destroy();
    Settle();
    wxPoint ptBefore = pBefore->GetPosition();
    m_pChild->SetSize(308, 226);
    Settle();
    EXPECT_EQ(pBefore->GetPosition(), ptBefore);
}

TEST_F(SkinChild, ControlsTakeTheChildWindowsRulesAndButtonsAreSkinned) {
    wxWindow* pClient = m_pChild->Client();
    auto* pEdit = new wxTextCtrl(pClient, 1001, "", wxPoint(10, 10), wxSize(80, 24));
    new wxButton(pClient, 1002, "Go", wxPoint(10, 50));
    new wxStaticText(pClient, 1003, "Text", wxPoint(100, 10));
    m_pChild->SkinControls();
    EXPECT_EQ(pEdit->GetBackgroundColour(), wxColour(10, 20, 30));
    EXPECT_NE(dynamic_cast<CSkinButton*>(pClient->FindWindow(1002)), nullptr);
    ASSERT_NE(pClient->FindWindow(1003), nullptr);
    EXPECT_EQ(dynamic_cast<wxStaticText*>(pClient->FindWindow(1003)), nullptr);
}

TEST_F(SkinChild, KeysReachTheView) {
    CShellHooksFake shell;
    auto* pEdit = new wxTextCtrl(m_pChild->Client(), 1001, "", wxPoint(10, 10), wxSize(80, 24));
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = WXK_F12;
    event.SetEventObject(pEdit);
    // The char hook goes up from the focused control through the child window.
    pEdit->ProcessWindowEvent(event);
    EXPECT_TRUE(event.GetSkipped());
    EXPECT_EQ(shell.TakeCalls(), std::vector<std::string>{"OnFunctionKey 12"});
}

}  // namespace
