/*
 * Drives the frame bar and the two splitter windows as real wx windows, sending mouse and command
 * events straight to their handlers and then checking sizes, visibility, pixels and recorded port
 * calls. The bar tests share a fixture that loads a small string table, hands the bar a
 * plain-number camera and keeps a pointer to that camera to see what the controls did to it. The
 * splitter tests build their own frames. Frames are destroyed and the queue run before a test
 * ends, so that no window outlives its test.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/slider.h>

#include "app/frame/FrameBar_ui.h"
#include "app/frame/SplitterWndEx_ui.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/SoundPortFake.h"
#include "base/ports/Port.h"
#include "base/testing/PortFake.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "testsupport/TempFolder.h"

namespace {

// A stand-in for the scene: the stage mode and the camera values as plain numbers.
class CPlainCamera : public IFrameBarCamera {
public:
    bool SceneExists() override { return true; }
    bool StageMode() override { return m_bStage; }
    double StageAngle() override { return m_dAngle; }
    void SetStageAngle(double d) override { m_dAngle = d; }
    double StageDistance() override { return 70.0; }
    void SetStageDistance(double) override {}
    double FollowDistance() override { return 70.0; }
    void SetFollowDistance(double) override {}
    double FollowMinimum() override { return 0.0; }
    double FollowMaximum() override { return 110.0; }
    void ApplyFollowZoom() override {}
    void PlaceFollowCamera() override {}
    // Records the requested mode and answers 1; the other arguments are ignored. Tests read
    // m_bStage to see that the stage button got through to the camera.
    int SetOwnerStageMode(bool bOn, int32_t, bool, int32_t, bool) override {
        m_bStage = bOn;
        return 1;
    }
    bool StudioOpen() override { return false; }
    bool m_bStage = false;
    // Pi radians, which the angle slider must show as 180 degrees.
    double m_dAngle = 3.141592653589793;
};

class FrameBarUiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One string per line: its number, a tab, its text. The file must exist and the base
        // folder must be set before the pack is loaded.
        m_folder.Write("res/en/strings.txt",
                       "145\tStage\n146\tAngle\n147\tDistance\n148\tTip stage\n1199\tTalk\n");
        platform::SetBaseFolder(m_folder.Path());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        m_pFrame = new wxFrame(nullptr, wxID_ANY, "bar");
        m_pFrame->SetClientSize(800, 300);
        auto pCamera = std::make_unique<CPlainCamera>();
        // The pointer is taken before the move empties pCamera. The bar owns the camera from then
        // on, so m_pCamera must not be used once the bar is gone.
        m_pCamera = pCamera.get();
        m_pBar = new CFrameBar(std::move(pCamera));
        // A panel between, so that the frame does not stretch its only child over itself.
        auto* pPanel = new wxWindow(m_pFrame, wxID_ANY);
        ASSERT_TRUE(m_pBar->Create(pPanel));
        m_pBar->SetSize(0, 270, 800, 30);
        m_pFrame->Show();
    }
    void TearDown() override {
        // Destroy only queues a top-level frame for deletion. The Yield carries it out, so the bar
        // and its controls go while the resource pack is still loaded.
        m_pFrame->Destroy();
        wxTheApp->Yield();
        platform::UnloadResourcePack();
    }
    // Pixels of the bar's labels in the grey of a switched-off angle label.
    int32_t GreyLabelPixels() {
        // The bitmap has the bar's own size, 800 by 30, and a black ground, so what is counted
        // comes from the labels. Only pixels of exactly 192, 192, 192 count; softened letter edges
        // do not, so tests compare with zero and never with an exact number.
        wxBitmap bitmap(800, 30, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
        m_pBar->PaintLabels(dc);
        // The bitmap has to leave the DC before its pixels are read.
        dc.SelectObject(wxNullBitmap);
        const wxImage image = bitmap.ConvertToImage();
        int32_t n = 0;
        for (int32_t y = 0; y < 30; ++y)
            for (int32_t x = 0; x < 800; ++x)
                n += image.GetRed(x, y) == 192 && image.GetGreen(x, y) == 192 &&
                     image.GetBlue(x, y) == 192;
        return n;
    }

    testsupport::CTempFolder m_folder{"framebar"};
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    wxFrame* m_pFrame = nullptr;
    CFrameBar* m_pBar = nullptr;
    CPlainCamera* m_pCamera = nullptr;
};

TEST_F(FrameBarUiTest, TheBarMakesItsControlsAndSwitchesModes) {
    EXPECT_EQ(m_pBar->GetName(), "Statubar");
    EXPECT_EQ(CurrentFrameBar(), &m_pBar->Model());
    EXPECT_EQ(m_pBar->UpdateHoverTip(), 0) << "no controls yet";
    m_pBar->CreateControls();
    for (int32_t nId : {kChatPaneButtonId, kVoiceButtonId, kProgressBarId, kStageButtonId,
                        kAngleSliderId, kDistanceSliderId})
        ASSERT_NE(m_pBar->Control(nId), nullptr) << nId;
    EXPECT_EQ(m_pBar->Control(kChatPaneButtonId)->GetName(), "Chat");
    EXPECT_TRUE(m_pBar->Control(kChatPaneButtonId)->IsShown());
    EXPECT_FALSE(m_pBar->Control(kVoiceButtonId)->IsShown());
    EXPECT_EQ(m_pBar->UpdateHoverTip(), 1);

    m_pBar->SetMode(1);
    for (int32_t nId : {kStageButtonId, kAngleSliderId, kDistanceSliderId})
        EXPECT_TRUE(m_pBar->Control(nId)->IsShown()) << nId;
    EXPECT_FALSE(m_pBar->TextShown());
    auto* pAngle = dynamic_cast<wxSlider*>(m_pBar->Control(kAngleSliderId));
    ASSERT_NE(pAngle, nullptr);
    EXPECT_EQ(pAngle->GetMax(), 360);
    EXPECT_EQ(pAngle->GetValue(), 180);
    // IsThisEnabled asks for the slider's own flag, without regard to its parents. It is off
    // because the camera starts with the stage mode off.
    EXPECT_FALSE(pAngle->IsThisEnabled());
    EXPECT_EQ(dynamic_cast<wxSlider*>(m_pBar->Control(kDistanceSliderId))->GetMax(), 110);

    // The progress is kept though the bar stays hidden in mode 1: the change to mode 0 below shows
    // it without a second event.
    m_pBar->ProgressEvent(40, 100);
    EXPECT_FALSE(m_pBar->Control(kProgressBarId)->IsShown()) << "room mode";
    m_pBar->SetMode(0);
    EXPECT_TRUE(m_pBar->TextShown());
    EXPECT_TRUE(m_pBar->Control(kProgressBarId)->IsShown());
    EXPECT_FALSE(m_pBar->Control(kStageButtonId)->IsShown());
    EXPECT_EQ(m_pBar->Control(kProgressBarId)->GetPosition(), wxPoint(690, 5));

    m_pBar->ShowVoiceButton(true);
    EXPECT_TRUE(m_pBar->Control(kVoiceButtonId)->IsShown());
    EXPECT_GT(m_pBar->TextOffset(), 8 + m_pBar->Model().Metrics().nChatWidth);
}

// The angle label is grey while the stage mode is off; the stage button switches it on, and the
// bar is painted again with the label in the text colour.
TEST_F(FrameBarUiTest, TheAngleLabelRepaintsWhenTheStageModeChanges) {
    m_pBar->CreateControls();
    m_pBar->SetMode(1);
    // Runs the paints still waiting from the set-up and the mode change, so that the count taken
    // below grows only through the click.
    wxTheApp->Yield();
    EXPECT_GT(GreyLabelPixels(), 0);

    const int32_t nPaints = m_pBar->PaintCount();
    // The click is built by hand and given to the button's handler, so the test needs no real
    // pointer or focus.
    wxCommandEvent click(wxEVT_BUTTON, kStageButtonId);
    click.SetEventObject(m_pBar->Control(kStageButtonId));
    m_pBar->Control(kStageButtonId)->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(m_pCamera->m_bStage);
    wxTheApp->Yield();
    EXPECT_GT(m_pBar->PaintCount(), nPaints) << "painted again";
    EXPECT_EQ(GreyLabelPixels(), 0);
    auto* pAngle = dynamic_cast<wxSlider*>(m_pBar->Control(kAngleSliderId));
    EXPECT_TRUE(pAngle->IsThisEnabled());
    EXPECT_EQ(pAngle->GetValue(), 180) << "pi in whole degrees";

    // The slider turns the stage camera.
    pAngle->SetValue(90);
    // SetValue moves the slider without sending an event, so the event is sent here. 90 degrees
    // must arrive as pi / 2, about 1.5707963.
    wxCommandEvent moved(wxEVT_SLIDER, kAngleSliderId);
    moved.SetEventObject(pAngle);
    pAngle->GetEventHandler()->ProcessEvent(moved);
    EXPECT_NEAR(m_pCamera->m_dAngle, 1.5707963, 1e-6);
}

// The chat-pane button shows and hides the chat pane through the shell; a script's inactive
// switch would stop it (the rule is tested without windows).
TEST_F(FrameBarUiTest, TheChatButtonTogglesTheChatPane) {
    bool& bShown = m_shell->m_bChatPaneShown;
    bShown = false;
    m_pBar->CreateControls();
    wxWindow* pChat = m_pBar->Control(kChatPaneButtonId);
    pChat->SetSize(4, 3, 40, 24);  // the size of a style's chat picture
    // Presses at (2, 2), inside the 40 by 24 button, and releases at pt. A release at (-20, 2)
    // lies left of the button and must not toggle the pane.
    auto Click = [&](wxPoint pt) {
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.SetPosition(wxPoint(2, 2));
        pChat->GetEventHandler()->ProcessEvent(down);
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.SetPosition(pt);
        pChat->GetEventHandler()->ProcessEvent(up);
    };
    Click(wxPoint(2, 2));
    EXPECT_TRUE(bShown);
    EXPECT_EQ(static_cast<CChatPaneButton*>(pChat)->PictureIndex(), kChatButtonPicture + 2);
    Click(wxPoint(-20, 2));
    EXPECT_TRUE(bShown) << "released outside";
    Click(wxPoint(2, 2));
    EXPECT_FALSE(bShown);
}

TEST_F(FrameBarUiTest, ThePushToTalkButtonTalksWhilePressed) {
    // Lives for this test alone and records the calls the button makes: one when pressed, one when
    // released.
    basetest::CPortFake<basetest::CSoundPortFake> sound;
    m_pBar->CreateControls();
    wxWindow* pVoice = m_pBar->Control(kVoiceButtonId);
    wxMouseEvent down(wxEVT_LEFT_DOWN);
    pVoice->GetEventHandler()->ProcessEvent(down);
    EXPECT_TRUE(static_cast<CVoiceButton*>(pVoice)->Pressed());
    wxMouseEvent up(wxEVT_LEFT_UP);
    pVoice->GetEventHandler()->ProcessEvent(up);
    EXPECT_EQ(sound->m_rec.Calls(),
              (std::vector<std::string>{"VoiceSendTalk 1", "VoiceSendTalk 0"}));
}

// ---- the splitters ----

struct SplitFrame {
    // Two rows in one column: the views ask for 300 with a minimum of 50, the chat pane has a
    // minimum of 120. The layout is computed last, when panes, row values and size are all in
    // place.
    SplitFrame() {
        pFrame = new wxFrame(nullptr, wxID_ANY, "split");
        pFrame->SetClientSize(600, 500);
        pSplit->Create(pFrame);
        pSplit->SetSize(0, 0, 600, 500);
        pViews = new wxWindow(pSplit, wxID_ANY);
        pChat = new wxWindow(pSplit, wxID_ANY);
        pSplit->AddPane(pViews, 0, 0);
        pSplit->AddPane(pChat, 1, 0);
        pSplit->SetRowInfo(0, 300, 50);
        pSplit->SetRowInfo(1, 0, 120);
        pFrame->Show();
        pSplit->RecalcLayout();
    }
    ~SplitFrame() {
        pFrame->Destroy();
        wxTheApp->Yield();
    }
    wxFrame* pFrame = nullptr;
    // Made before the constructor's body runs; Create then makes it a child of pFrame, which
    // deletes it with itself.
    CFrameSplitter* pSplit = new CFrameSplitter;
    wxWindow* pViews = nullptr;
    wxWindow* pChat = nullptr;
};

// A drag of the mouse from one client point of the splitter to another.
bool Drag(CSplitterWndEx* pSplit, wxPoint ptFrom, wxPoint ptTo) {
    auto Send = [&](wxEventType type, wxPoint pt) {
        wxMouseEvent event(type);
        event.SetPosition(pt);
        event.SetEventObject(pSplit);
        return pSplit->GetEventHandler()->ProcessEvent(event);
    };
    // The answer to the press tells whether the splitter took it. Motion and release are sent in
    // either case, so a refused press also shows that the later events move nothing.
    const bool bTaken = Send(wxEVT_LEFT_DOWN, ptFrom);
    Send(wxEVT_MOTION, ptTo);
    Send(wxEVT_LEFT_UP, ptTo);
    return bTaken;
}

TEST(FrameSplitterUiTest, TheBarDragsOnlyWhileTheChatPaneIsShown) {
    SplitFrame f;
    bool bChat = false;
    // The hook reads bChat by reference, so setting it later changes the answer without installing
    // the hook again.
    f.pSplit->m_hooks.fnChatPaneShown = [&] { return bChat; };
    int32_t nBand = -1;
    f.pSplit->m_hooks.fnSetBorderBand = [&](int32_t n) { nBand = n; };
    ASSERT_EQ(f.pSplit->LastLayout().rowBars.size(), 1u);
    const CRectL bar = f.pSplit->LastLayout().rowBars[0];
    const wxPoint ptBar(300, (bar.nTop + bar.nBottom) / 2);
    EXPECT_EQ(f.pViews->GetSize().y, 300);

    EXPECT_FALSE(Drag(f.pSplit, ptBar, wxPoint(300, 200))) << "left to the default handling";
    EXPECT_EQ(f.pViews->GetSize().y, 300);

    bChat = true;
    EXPECT_TRUE(Drag(f.pSplit, ptBar, wxPoint(300, 200)));
    EXPECT_EQ(f.pViews->GetSize().y, 198);
    EXPECT_FALSE(f.pSplit->HasCapture());
    // Far down: the chat pane keeps its minimum.
    const CRectL bar2 = f.pSplit->LastLayout().rowBars[0];
    // The first drag moved the bar, so the grip point comes from the fresh layout; the old one
    // would miss it.
    Drag(f.pSplit, wxPoint(300, bar2.nTop + 1), wxPoint(300, 490));
    EXPECT_EQ(f.pChat->GetSize().y, 120);
    // Of the 500 pixels, 4, the bar's gap and the chat pane's minimum of 120 are taken off; the
    // views get the rest.
    EXPECT_EQ(f.pViews->GetSize().y, 500 - 4 - f.pSplit->Model().m_cySplitterGap - 120);

    f.pSplit->Update();
    wxTheApp->Yield();
    EXPECT_EQ(nBand, f.pSplit->LastLayout().rowBars[0].nTop + 15) << "no chat entry bar here";
}

TEST(HorSplitWndUiTest, TheRightPaneHidesAndComesBackWithItsWidth) {
    auto* pFrame = new wxFrame(nullptr, wxID_ANY, "hor");
    pFrame->SetClientSize(600, 400);
    auto* pSplit = new CHorSplitWnd;
    pSplit->Create(pFrame);
    pSplit->SetSize(0, 0, 600, 400);
    auto* pMain = new wxWindow(pSplit, wxID_ANY);
    auto* pVideo = new wxWindow(pSplit, wxID_ANY);
    // A child of the splitter but in no pane yet; SwitchView puts it in place of pVideo below.
    auto* pOther = new wxWindow(pSplit, wxID_ANY);
    pSplit->AddPane(pMain, 0, 0);
    pSplit->AddPane(pVideo, 0, 1);
    pSplit->SetColumnInfo(0, 400, 10);
    pSplit->m_fnActiveView = [&] { return pVideo; };
    pFrame->Show();
    pSplit->RecalcLayout();
    const wxSize video = pVideo->GetSize();

    // Starting at -1 proves that both are written. The window comes from m_fnActiveView, and the
    // position is 0, 0 although pVideo was added at column 1.
    int32_t nRow = -1, nCol = -1;
    EXPECT_EQ(pSplit->GetActivePane(&nRow, &nCol), pVideo);
    EXPECT_EQ(nRow, 0);
    EXPECT_EQ(nCol, 0);

    pSplit->HideColumn(1);
    EXPECT_FALSE(pVideo->IsShown());
    // The hidden pane is parked under the id of column 2, past the visible ones, and ShowColumn
    // brings it back to column 1 at its old size.
    EXPECT_EQ(pVideo->GetId(), PaneId(0, 2));
    EXPECT_EQ(pMain->GetSize().x, 600 - 4);
    pSplit->ShowColumn();
    EXPECT_TRUE(pVideo->IsShown());
    EXPECT_EQ(pVideo->GetSize(), video);
    EXPECT_EQ(pSplit->GetPane(0, 1), pVideo);

    // Switching to the view already there answers 0 and changes nothing; a different view answers
    // 1, takes over the pane's place and size, and the old one is hidden.
    EXPECT_EQ(pSplit->SwitchView(0, 1, pVideo), 0);
    EXPECT_EQ(pSplit->SwitchView(0, 1, pOther), 1);
    EXPECT_EQ(pSplit->GetPane(0, 1), pOther);
    EXPECT_FALSE(pVideo->IsShown());
    EXPECT_EQ(pOther->GetSize(), video);
    pFrame->Destroy();
    wxTheApp->Yield();
}

}  // namespace
