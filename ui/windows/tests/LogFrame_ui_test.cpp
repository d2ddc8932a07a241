// Log frames as windows under Xvfb: where they open, their placement, their bar, and the handle
// the rooms window keeps.
#include "ui/windows/LogFrame_ui.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <string>

#include "app/frame/HistoryEdit_ui.h"
#include "base/settings/Registry.h"
#include "base/settings/WndPlacement.h"
#include "platform/files/Path.h"
#include "platform/files/ResourcePack.h"
#include "platform/threads/Thread.h"
#include "script/runtime/AtomTable.h"
#include "spaces/HouseWnd.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/LogFrame.h"
#include "ui/windows/LogView.h"
#include "ui/windows/LogView_ui.h"
#include "ui/windows/TextEntry_ui.h"

namespace {

class LogFrameUi : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(platform::LoadResourcePack("en"));
        ASSERT_TRUE(SymbolsInit());
        platform::SetBaseFolder(m_base.Path());
        RegPutString("Settings", "LogWindowLines", "50");
        RegPutString("Settings", "ChatShowName", "0");
        LogViewInit();
    }
    void TearDown() override {
        for (std::shared_ptr<ILogFrame>& pFrame : m_frames) pFrame->Close();
        Pump();
        RoomsEntries().m_entries.clear();
        LogViewExit();
        platform::SetBaseFolder({});
        SymbolsExit();
    }
    static void Pump() {
        for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    }
    CLogFrame* Open(const std::string& strName) {
        std::shared_ptr<ILogFrame> pHandle = OpenLogFrame("Hall", strName);
        EXPECT_NE(pHandle, nullptr);
        m_frames.push_back(pHandle);
        Pump();
        return LogFrameOf(pHandle.get());
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"logframe_ui"};
    std::vector<std::shared_ptr<ILogFrame>> m_frames;
};

// Without a placement name a frame opens at 100, 100 with 200 × 400 every time and stores
// nothing, however it is moved.
TEST_F(LogFrameUi, WithoutPlacementNameItOpensAtTheSamePlaceAndStoresNothing) {
    for (int i = 0; i < 2; ++i) {
        CLogFrame* pFrame = Open("");
        ASSERT_NE(pFrame, nullptr);
        EXPECT_EQ(pFrame->GetRect(), wxRect(100, 100, 200, 400));
        EXPECT_EQ(pFrame->GetTitle(), "Hall");
        pFrame->SetSize(130, 140, 250, 300);
        Pump();
        EXPECT_FALSE(ReadWndPlacement(""));
    }
}

// A stored placement is restored, its size widened to at least 100 × 100; a move stores the new
// one under the name.
TEST_F(LogFrameUi, AStoredPlacementIsRestoredAndKeptUpToDate) {
    CWndPlacement stored;
    stored.m_rcNormalPosition = {150, 160, 150 + 60, 160 + 40};
    ASSERT_TRUE(SaveWndPlacement("SPID\\x\\WPOS", stored));
    CLogFrame* pFrame = Open("SPID\\x\\WPOS");
    ASSERT_NE(pFrame, nullptr);
    EXPECT_EQ(pFrame->GetSize(), wxSize(100, 100));
    pFrame->SetSize(120, 130, 300, 320);
    Pump();
    std::optional<CWndPlacement> saved = ReadWndPlacement("SPID\\x\\WPOS");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->m_rcNormalPosition.nRight - saved->m_rcNormalPosition.nLeft, 300);
    EXPECT_EQ(saved->m_rcNormalPosition.nBottom - saved->m_rcNormalPosition.nTop, 320);
}

// The frame's bar hides its send button and sits under the view; the view is a log view of its
// own, not the main one.
TEST_F(LogFrameUi, TheBarHidesItsButtonUnderTheFramesOwnView) {
    CLogFrame* pFrame = Open("");
    ASSERT_NE(pFrame, nullptr);
    ASSERT_NE(pFrame->Bar(), nullptr);
    ASSERT_NE(pFrame->View(), nullptr);
    EXPECT_FALSE(pFrame->Bar()->FindWindow(wxID_OK)->IsShown());
    EXPECT_EQ(pFrame->Bar()->LogView(), static_cast<CLogView*>(pFrame->View()));
    EXPECT_FALSE(pFrame->View()->IsMain());
    EXPECT_EQ(pFrame->View()->GetRect().GetBottom() + 1, pFrame->Bar()->GetPosition().y);
    // A received line shows in the frame's view, restored and raised.
    m_frames.back()->Activate();
    m_frames.back()->AddLines("hello", Symbols.Add("Bob"), kLogFrameChatKind);
    ASSERT_EQ(pFrame->View()->ShownSlots().size(), 1u);
    // Enter on a frame without entry only shows the own line and empties the edit.
    pFrame->Bar()->Edit()->SetText("mine");
    EXPECT_EQ(pFrame->SendLine(), 1);
    EXPECT_EQ(pFrame->Bar()->Edit()->Text(), "");
    EXPECT_EQ(pFrame->View()->ShownSlots().size(), 2u);
}

// Closing the frame clears its rooms-window entry's back pointer; the handle answers as closed.
TEST_F(LogFrameUi, ClosingClearsTheEntrysBackPointer) {
    std::shared_ptr<ILogFrame> pHandle = OpenLogFrame("Hall", "");
    RoomsWndEntry entry;
    entry.m_pLogFrame = pHandle;
    RoomsEntries().m_entries.push_back(entry);
    ASSERT_TRUE(pHandle->IsOpen());
    LogFrameOf(pHandle.get())->Close(true);
    Pump();
    EXPECT_FALSE(pHandle->IsOpen());
    EXPECT_EQ(RoomsEntries().m_entries[0].m_pLogFrame, nullptr);
}

}  // namespace
