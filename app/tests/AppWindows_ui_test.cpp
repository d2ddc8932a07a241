// The client's windowed start over the real display-free one, and the message pump.
#include "app/AppWindows_ui.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/Startup.h"
#include "app/tests/PortMemberTable.h"
#include "base/errors/CrashReport.h"
#include "base/errors/LogFile.h"
#include "base/settings/Registry.h"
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
