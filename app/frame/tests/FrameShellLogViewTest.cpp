// The shell port's log view members reach the windows' port with the speaker, kind and colour
// each caller gives, and answer "no view" while that port has none.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/FrameMessages.h"
#include "app/frame/FrameShellPort.h"
#include "base/ports/Port.h"
#include "base/testing/WindowsPortFake.h"

namespace {

using Calls = std::vector<std::string>;

class FrameShellLogViewTest : public ::testing::Test {
protected:
    std::shared_ptr<basetest::CWindowsPortFake> m_pFake =
        std::make_shared<basetest::CWindowsPortFake>();
    CScopedPort<IWindowsPort> m_guard{InstallWindowsPort, m_pFake};
    CFrameShellPort m_shell{FrameMessages()};
};

TEST_F(FrameShellLogViewTest, TheMembersCarryTheirArgumentsToTheWindowsPort) {
    m_pFake->m_fnLogViewAddLines = [](std::string_view, int32_t, int32_t, int32_t) { return 1; };
    EXPECT_TRUE(m_shell.LogViewAddLines("a|b", 1));
    EXPECT_TRUE(m_shell.LogViewAddSpeakerLines("hi", 77, 2, 5));
    m_shell.LogViewAddAtomEntry(3);
    m_shell.LogViewAddSpeakerAtomEntry(4, 77, 2, 5);
    m_shell.LogViewSetFlush(true);
    m_shell.LogViewFlush();
    m_shell.LogViewReadSettings();
    m_shell.LogViewCloseFile();
    m_shell.LogViewSendEntry("porter", 12, 9, 0);
    EXPECT_EQ(m_pFake->m_rec.TakeCalls(),
              (Calls{"LogViewAddLines a|b 0 1 0", "LogViewAddLines hi 77 2 5",
                     "LogViewAddAtomEntry 3 0 1 0", "LogViewAddAtomEntry 4 77 2 5",
                     "LogViewSetFlush 1", "LogViewFlush", "LogViewReadSettings",
                     "LogViewCloseFile", "LogViewPostRecord porter 12 9 0"}));
}

TEST_F(FrameShellLogViewTest, TheWindowIsTheViewsHandleAndNoneWithoutAView) {
    EXPECT_EQ(m_shell.LogViewWindow(), 0u);
    EXPECT_FALSE(m_shell.LogViewAddLines("lost", 0)) << "the view refuses what it did not take";
    m_pFake->m_fnLogViewWindow = [] { return true; };
    m_pFake->m_fnLogViewHandle = [] { return 0x100005u; };
    EXPECT_EQ(m_shell.LogViewWindow(), 0x100005u);
    // A view without a window (no display) still counts as there.
    m_pFake->m_fnLogViewHandle = [] { return 0u; };
    EXPECT_NE(m_shell.LogViewWindow(), 0u);
}

// A script's or the view's start of the chat line reaches the main bar (no frame here to show
// the pane first).
TEST_F(FrameShellLogViewTest, StartingTheChatLineReachesTheMainBar) {
    m_shell.StartChatEntry("a", 1, 950);
    EXPECT_EQ(m_pFake->m_rec.TakeCalls(), (Calls{"TextEntryStart a 1 950"}));
}

}  // namespace
