/*
 * Checks the windows port against a log view and a loaded resource pack. The fixture starts the
 * symbols and the wiring over a temporary base folder and undoes both after each test. Calls
 * through the port act on the view last given to SetMainLogView: direct ones take effect at once,
 * while posted ones wait until the main queue is run.
 */
#include "ui/windows/WindowsPortImpl.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/ports/WindowsPort.h"
#include "base/settings/Registry.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/TaskQueue.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/LogView.h"

namespace {

class WindowsPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(SymbolsInit());
        // Read before SetBaseFolder replaces it, or TearDown would have nothing to restore.
        m_prevBase = platform::BaseFolder();
        platform::SetBaseFolder(m_base.Path());
        RegPutString("Settings", "ChatShowName", "0");
        RegPutString("Settings", "LogWindowWrite", "0");
        ASSERT_EQ(WindowsStartup(), 1);
    }
    void TearDown() override {
        // A view made in a test body is already destroyed here, so its pointer is dropped before
        // the exit and the queue run.
        SetMainLogView(nullptr);
        WindowsExit();
        // Tasks still queued run now, so they cannot spill into the next test.
        platform::MainQueue().RunPending();
        platform::SetBaseFolder(m_prevBase);
        SymbolsExit();
    }
    // ShownSlots holds indices into Ring, so the texts come out in shown order, not slot order.
    std::vector<std::string> Lines(const CLogView& view) {
        std::vector<std::string> lines;
        for (int32_t nSlot : view.ShownSlots()) lines.push_back(view.Ring()[size_t(nSlot)].m_strText);
        return lines;
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"base"};
    std::filesystem::path m_prevBase;
};

TEST_F(WindowsPortTest, TheWiringInstallsThePortAndItsExitTakesItOut) {
    EXPECT_TRUE(WindowsPortInstalled());
    WindowsExit();
    EXPECT_FALSE(WindowsPortInstalled());
    // Started again so that TearDown's exit finds the port installed.
    WindowsStartup();
    EXPECT_TRUE(WindowsPortInstalled());
}

TEST_F(WindowsPortTest, MembersReachTheMainViewOnlyWhileItExists) {
    std::shared_ptr<IWindowsPort> pPort = WindowsPort();
    EXPECT_FALSE(pPort->LogViewWindow());
    EXPECT_EQ(pPort->LogViewAddLines("lost", 0, 0, 0), 0);
    EXPECT_EQ(pPort->LogViewReadSettings(), 0);
    pPort->LogViewCloseFile();
    pPort->LogViewFlush();

    CLogView view(true);
    view.ReadSettings(true, true);
    SetMainLogView(&view);
    EXPECT_TRUE(pPort->LogViewWindow());
    EXPECT_EQ(pPort->LogViewAddLines("a|b", 0, 1, 0), 1);
    EXPECT_EQ(pPort->LogViewAddAtomEntry(2, 0, 1, 0), 1);
    pPort->LogViewSetFlush(true);
    EXPECT_TRUE(view.m_bFlush);
    pPort->LogViewPostText("posted");
    pPort->LogViewPostAppend("!");
    pPort->LogViewPostRecord("rec", 0, 0, 0);
    // The three posts have added nothing until this runs; "!" then joins the line "posted" instead
    // of starting its own.
    platform::MainQueue().RunPending();
    EXPECT_EQ(Lines(view),
              (std::vector<std::string>{"a", "b", "smiles.", "posted!", "rec"}));
    EXPECT_EQ(pPort->LogViewReadSettings(), 1);
    EXPECT_TRUE(Lines(view).empty()) << "a profile's settings start a new ring";
}

}  // namespace

// The main frame reads its keys through the port: the shipped table 128, and nothing for a
// table the pack lacks.
TEST_F(WindowsPortTest, TheFramesKeysComeFromThePack) {
    ASSERT_TRUE(platform::LoadResourcePack("en"));
    const std::vector<CAccelKey> keys = WindowsPort()->AccelTable(128);
    // An assertion that stops the test, because keys[0] and back() below need a filled vector.
    ASSERT_EQ(keys.size(), 9u);
    EXPECT_EQ(keys[0].nMods, 0x1u);
    EXPECT_EQ(keys[0].nKey, uint32_t('C'));
    EXPECT_EQ(keys[0].nCommand, 57634);
    EXPECT_EQ(keys.back().nKey, 0x73u);
    EXPECT_EQ(keys.back().nCommand, 32943);
    EXPECT_TRUE(WindowsPort()->AccelTable(9999).empty());
    platform::UnloadResourcePack();
}
