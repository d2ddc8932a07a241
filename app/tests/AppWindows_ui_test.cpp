// The client's windowed start over the real display-free one, and the message pump.
#include "app/AppWindows_ui.h"

#include <gtest/gtest.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "app/frame/FrameShellPort.h"
#include "app/html/ExternalDispatch.h"
#include "app/html/HtmlView.h"
#include "app/tests/PortMemberTable.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/program/AppHooks.h"
#include "base/settings/Registry.h"
#include "platform/testing/LoopbackHttpServer.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "platform/threads/TimerService.h"
#include "testsupport/RegistryScope.h"

namespace {

class AppWindowsUi : public ::testing::Test {
protected:
    void SetUp() override {
        m_nPreviousMain = platform::MainThreadId();
        platform::SetMainThreadId(platform::CurrentThreadId());
    }
    void TearDown() override { platform::SetMainThreadId(m_nPreviousMain); }
    testsupport::CRegistryScope m_registry;
    uint32_t m_nPreviousMain = 0;
};

TEST_F(AppWindowsUi, TheWindowedStartMakesTheDrawingObjectsAndEndsThem) {
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    // A stored room-dialog font sets both fonts that read the key.
    RegPutString("Fonts", "RoomDialogFont", "Courier New,20");
    AppUIStartup();
    const CAppDrawingObjects* pDrawing = AppDrawing();
    ASSERT_NE(pDrawing, nullptr);
    for (const wxFont& font : pDrawing->fonts) EXPECT_TRUE(font.IsOk());
    const wxFont& dialog = pDrawing->fonts[size_t(EAppFont::RoomDialog)];
    const wxFont& bold = pDrawing->fonts[size_t(EAppFont::RoomDialogBold)];
    EXPECT_EQ(dialog.GetFaceName(), bold.GetFaceName());
    EXPECT_EQ(dialog.GetWeight(), bold.GetWeight());
    EXPECT_NE(dialog.GetPixelSize().GetHeight(), 0);
    EXPECT_GT(pDrawing->nSystemFontHeight, 0);
    EXPECT_EQ(pDrawing->Pen(kPenRed).GetColour(), wxColour(255, 0, 0));
    EXPECT_EQ(pDrawing->darkGrey.GetColour(), wxColour(64, 64, 64));
    EXPECT_EQ(pDrawing->lightYellow.GetColour(), wxColour(255, 255, 192));
    // The pack's cursors load with their hot spots; a number that is none of them is the arrow.
    for (const CCursorResource& cursor : kAppCursors) {
        SCOPED_TRACE(cursor.nId);
        wxImage image = PackCursorImage(cursor);
        ASSERT_TRUE(image.IsOk());
        EXPECT_EQ(image.GetSize(), wxSize(32, 32));
        EXPECT_TRUE(image.HasAlpha());
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_X), cursor.nHotX);
        EXPECT_EQ(image.GetOptionInt(wxIMAGE_OPTION_CUR_HOTSPOT_Y), cursor.nHotY);
        EXPECT_TRUE(pDrawing->Cursor(cursor.nId).IsOk());
        EXPECT_NE(&pDrawing->Cursor(cursor.nId), &pDrawing->arrow);
    }
    EXPECT_EQ(&pDrawing->Cursor(1), &pDrawing->arrow);
    EXPECT_FALSE(PackCursorImage({1, 0, 0}).IsOk());
    for (int n : {SystemMetrics.nMenuBarHeight, SystemMetrics.nFrameWidth,
                  SystemMetrics.nFrameHeight, SystemMetrics.nCaptionHeight,
                  SystemMetrics.nBorderWidth, SystemMetrics.nBorderHeight,
                  SystemMetrics.nThumbWidth, SystemMetrics.nThumbHeight})
        EXPECT_GE(n, 0);
    AppUIExit();
    EXPECT_EQ(AppDrawing(), nullptr);
    AppExit();
    ReleaseStartHooks();
}

// With the windows up, the members only windows answer are answered too: every member of every
// port answers as docs/ports.md's member table says.
TEST_F(AppWindowsUi, EveryPortMemberAnswersAsTheTableSaysWithWindows) {
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    AppUIStartup();
    porttable::CheckMembersAgainstTable(true);
    AppUIExit();
    AppExit();
    ReleaseStartHooks();
}

// The run's first web view may be a script's modal HTML dialog, before the HTML view exists:
// its page on the community server gets the identification lines all the same, and its call
// reaches the pages' external object through the windowed start's dialog runner.
TEST_F(AppWindowsUi, AnHtmlDialogBeforeTheHtmlViewCarriesTheLinesAndCallsOut) {
    using platformtest::CLoopbackHttpServer;
    std::string strError;
    ASSERT_TRUE(AppInit({}, strError)) << strError;
    AppUIStartup();
    CExternalDispatch::Create();
    std::vector<std::string> calls;
    CExternalTargets previous = CExternalDispatch::Get()->SetTargets(
        {[&](const std::string& strMethod) { calls.push_back(strMethod); }, nullptr});
    std::vector<CLoopbackHttpServer::CAnswer> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(CLoopbackHttpServer::Html(
            "<html><body><script>window.external.SendMsg('Ping');"
            "setTimeout(function(){window.close();},200);</script></body></html>"));
    CLoopbackHttpServer community(answers);
    SetFirstPageSwitch(false);
    SetCommunityHost("127.0.0.1:" + std::to_string(community.Port()));
    // A page that never closes must not hold the run.
    struct CWatchdog : wxTimer {
        void Notify() override {
            for (wxWindow* pWindow : wxTopLevelWindows) pWindow->Close(true);
        }
    } watchdog;
    watchdog.StartOnce(60000);
    EXPECT_TRUE(RunHtmlDialog(community.Url("/dialog.htm"), false));
    ASSERT_FALSE(community.Requests().empty());
    EXPECT_NE(community.Requests()[0].find("\r\nvelto-Client: "), std::string::npos)
        << community.Requests()[0];
    EXPECT_EQ(calls, std::vector<std::string>{"Ping"});
    CExternalDispatch::Get()->SetTargets(previous);
    SetCommunityHost("");
    SetFirstPageSwitch(true);
    AppUIExit();
    AppExit();
    ReleaseStartHooks();
}

// The pump runs what is posted and what is due; a pump from inside a task runs nothing more.
TEST_F(AppWindowsUi, PumpMessagesRunsTasksAndTimersWithoutReentering) {
    std::vector<std::string> ran;
    platform::MainQueue().Post([&] {
        ran.push_back("first");
        PumpMessages();
        ran.push_back("first done");
    });
    platform::MainQueue().Post([&] { ran.push_back("second"); });
    ASSERT_TRUE(platform::MainTimers().SetTimer(7, 1, 1, [&](uint32_t, int64_t) {
        ran.push_back("timer");
        platform::MainTimers().KillTimer(7, 1);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "first done", "second", "timer"}));
}

}  // namespace
