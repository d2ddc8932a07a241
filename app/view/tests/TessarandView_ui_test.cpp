// The view's window in a test frame: a real room description renders through the software
// frames into the back buffer and reaches the window's pixels.
#include "app/view/TessarandView_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>

#include <atomic>

#include "app/view/ViewPort.h"
#include "app/view/tests/BoxRoom.h"
#include "base/ports/ShellPort.h"
#include "base/program/AppHooks.h"
#include "base/testing/SpacesPortFake.h"
#include "geometry/Matrix.h"
#include "scene/Scene.h"
#include "scene/SceneInit.h"
#include "scene/tests/SceneTestUtil.h"
#include "testsupport/TempFolder.h"
#include "ui/toolkit/testing/ProblemDlgFake.h"

namespace {

TEST(TessarandViewUiTest, ARoomShowsInTheView) {
    scenetest::CSceneEnv env;
    testsupport::CTempFolder folder("view");
    basetest::CPortFake<basetest::CSpacesPortFake> spaces;
    toolkittest::CProblemDlgFake problems;
    spaces->m_fnLoadRoom =
        scenetest::RoomDescriptionLoader(folder.Write("box.rd", viewtest::kBoxRoom).string());
    env.m_pActors->m_fnOwnerEyeCamera = viewtest::BoxOwnerEyeCamera;
    const bool bUser = UserProfileActive.exchange(true);
    SceneInit();
    ViewInit();
    {
        auto* pFrame = new wxFrame(nullptr, wxID_ANY, "view");
        auto* pWnd = new CTessarandViewWnd(pFrame);
        pFrame->SetClientSize(400, 300);
        pWnd->SetSize(pFrame->GetClientSize());
        pFrame->Show();
        pWnd->InitialUpdate();
        EXPECT_TRUE(ShellPort()->ViewExists());
        EXPECT_EQ(MainViewWindow.load(), reinterpret_cast<uintptr_t>(pWnd));
        EXPECT_TRUE(MainTickRunning());
        EXPECT_EQ(ViewFrame().nWidth, 400);
        EXPECT_EQ(ViewFrame().nHeight, 300);

        ASSERT_EQ(TheScene()->BuildRoom("Box"), 1) << env.m_trace.Text();
        CVector vTarget{200, 125, 0}, vUp;
        TheScene()->ApplyView(viewtest::BoxEyeCamera(vTarget, vUp).m);
        ASSERT_EQ(TheScene()->Render(0), 1);
        wxTheApp->Yield();

        // The frame holds the room, and the window shows it.
        const uint8_t* p = DIBBits(ViewFrame().hBack.Lock());
        EXPECT_TRUE(std::any_of(p, p + ViewFrame().nByteSize, [](uint8_t b) { return b != 0; }));
        int nLit = 0;
        for (int32_t y = 10; y < 300; y += 20)
            for (int32_t x = 10; x < 400; x += 20) nLit += pWnd->PixelAt(x, y) != 0;
        EXPECT_GT(nLit, 100) << "of 300 samples";

        // A wider window keeps the frame's size: the window's new picture shows the frame again,
        // centred.
        pFrame->SetClientSize(480, 300);
        pWnd->SetSize(pFrame->GetClientSize());
        wxTheApp->Yield();
        EXPECT_EQ(ViewFrame().nWidth, 400);
        EXPECT_EQ(ViewFrame().nLeftOffset, 40);
        int nShown = 0;
        for (int32_t y = 10; y < 300; y += 20)
            for (int32_t x = 50; x < 440; x += 20) nShown += pWnd->PixelAt(x, y) != 0;
        EXPECT_GT(nShown, 100) << "of 300 samples";

        // A message over the frame, and the view's port reaches the view.
        ShellPort()->SetViewMessage("Hello there", 225);
        EXPECT_TRUE(pWnd->View().MessageShown());
        pFrame->Destroy();
        wxTheApp->Yield();
    }
    EXPECT_FALSE(ShellPort()->ViewExists());
    EXPECT_FALSE(MainTickRunning());
    EXPECT_EQ(MainViewWindow.load(), 0u);
    ViewExit();
    SceneExit();
    UserProfileActive = bUser;
}

// Keys reach the view's handlers as virtual keys, from its own window and through the shell's
// port; the port also reaches the tick's folder watch and room timer.
TEST(TessarandViewUiTest, KeysReachTheView) {
    scenetest::CSceneEnv env;
    SceneInit();
    ViewInit();
    {
        auto* pFrame = new wxFrame(nullptr, wxID_ANY, "view");
        auto* pWnd = new CTessarandViewWnd(pFrame);
        pFrame->Show();
        CTessarandView& view = pWnd->View();
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = WXK_SHIFT;
        pWnd->GetEventHandler()->ProcessEvent(down);
        EXPECT_TRUE(view.m_bShift);
        wxKeyEvent up(wxEVT_KEY_UP);
        up.m_keyCode = WXK_SHIFT;
        pWnd->GetEventHandler()->ProcessEvent(up);
        EXPECT_FALSE(view.m_bShift);

        ShellPort()->ViewKeyDown(0x10, 1, 0);
        EXPECT_TRUE(view.m_bShift);
        ShellPort()->ViewKeyUp(0x10, 1, 0);
        EXPECT_FALSE(view.m_bShift);
        ShellPort()->SetTurnStep(0.5f);
        EXPECT_EQ(view.m_fTurnStep, 0.5f);
        ShellPort()->SetFolderWatchSwitch(true);
        EXPECT_TRUE(view.MasterTick().FolderWatch());
        ShellPort()->SetFolderWatchSwitch(false);
        EXPECT_FALSE(view.MasterTick().FolderWatch());
        ShellPort()->SetViewScriptTimer(77, 100, 40);
        EXPECT_EQ(view.MasterTick().RoomTimerRoutine(), 77u);
        EXPECT_EQ(ShellPort()->HandleAltKey('Q', 0x20000000), 0) << "no atom, no hook";
        pFrame->Destroy();
        wxTheApp->Yield();
    }
    EXPECT_EQ(ShellPort()->HandleAltKey('Q', 0x20000000), 0) << "without a view";
    ViewExit();
    SceneExit();
}

}  // namespace
