// A log frame's send on the real space manager: two spaces, one shown in the 3D view, the other
// with two recording visitor connections, and the rooms window's entries pointing at the frames.
#include "ui/windows/LogFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/frame/HistoryEdit.h"
#include "base/settings/Registry.h"
#include "base/testing/ActorsPortFake.h"
#include "base/testing/PortFake.h"
#include "base/testing/ShellPortFake.h"
#include "base/testing/ToolkitPortFake.h"
#include "net/wire/VisitPayloads.h"
#include "platform/threads/Thread.h"
#include "scene/SceneEnter.h"
#include "script/runtime/AtomTable.h"
#include "spaces/HouseWnd.h"
#include "spaces/SpaceMan.h"
#include "spaces/SpaceRecord.h"
#include "spaces/testing/SpacesStart.h"
#include "spaces/testing/TestGuids.h"
#include "spaces/testing/VisSockRecorder.h"
#include "testsupport/RegistryScope.h"
#include "testsupport/TempFolder.h"
#include "ui/windows/LogView.h"

namespace {

using spacestest::CVisSockRecorder;

class CFrameStub : public ILogFrame {
public:
    bool IsOpen() override { return true; }
    void Activate() override {}
    void Close() override {}
    void AddLines(std::string_view, uint32_t, int32_t) override {}
};

std::vector<std::string> Lines(const CLogView& view) {
    std::vector<std::string> lines;
    for (int32_t nSlot : view.ShownSlots()) lines.push_back(view.Ring()[size_t(nSlot)].m_strText);
    return lines;
}

class LogFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThreadId(platform::CurrentThreadId());
        ASSERT_TRUE(SymbolsInit());
        spacestest::StartAgencyAndSpaces(m_base.Path());
        m_actors.Set(&basetest::CActorsPortFake::m_fnPuppetSlotCount, [] { return 64; });
        ASSERT_EQ(SpaceManInit(), 1);
        m_pHere = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(1), "here");
        m_pThere = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(2), "there");
        ASSERT_TRUE(m_pHere && m_pThere);
        SceneLocation().pCurrentSpace = m_pHere;
        for (auto& pVisitor : m_visitors) {
            pVisitor->m_pSpace = m_pThere;
            ASSERT_GE(TheSpaceMan()->AddVisitor(m_pThere, pVisitor), 0);
        }
        m_shell.Set(&basetest::CShellPortFake::m_fnHandleChatLine, [](const std::string&) {});
        RegPutString("Settings", "LogWindowLines", "50");
        RegPutString("Settings", "ChatShowName", "0");
        LogViewInit();
        m_view.ReadSettings(false, true);
        for (CSpaceRecord* pSpace : {m_pHere, m_pThere}) {
            RoomsWndEntry entry;
            entry.m_guid = pSpace->m_guid;
            entry.m_pSpace = pSpace;
            entry.m_pLogFrame = std::make_shared<CFrameStub>();
            RoomsEntries().m_entries.push_back(entry);
        }
    }
    void TearDown() override {
        RoomsEntries().m_entries.clear();
        LogViewExit();
        for (auto& pVisitor : m_visitors)
            TheSpaceMan()->RemoveVisitor(m_pThere, pVisitor->m_dwIPAddr, -1);
        SceneLocation() = CSceneLocation{};
        spacestest::StopSpaces();
        SymbolsExit();
    }
    ILogFrame* Frame(size_t nEntry) { return RoomsEntries().m_entries[nEntry].m_pLogFrame.get(); }
    std::vector<std::string> Said() {
        std::vector<std::string> said;
        for (const std::string& strCall : m_shell->m_rec.TakeCalls())
            if (strCall.starts_with("HandleChatLine")) said.push_back(strCall);
        return said;
    }
    int Send(ILogFrame* pFrame, std::string& strEdit) {
        return LogFrameSendLine(pFrame, strEdit, m_history, m_view);
    }

    testsupport::CRegistryScope m_registry;
    testsupport::CTempFolder m_base{"logframe"};
    basetest::CPortFake<basetest::CActorsPortFake> m_actors;
    basetest::CPortFake<basetest::CShellPortFake> m_shell;
    basetest::CPortFake<basetest::CToolkitPortFake> m_toolkit;
    CSpaceRecord* m_pHere = nullptr;
    CSpaceRecord* m_pThere = nullptr;
    std::vector<std::shared_ptr<CVisSockRecorder>> m_visitors{
        std::make_shared<CVisSockRecorder>(41, 0x0200007F),
        std::make_shared<CVisSockRecorder>(42, 0x0300007F)};
    CEditHistory m_history;
    CLogView m_view{false};
};

// In the frame of the space shown in the 3D view the line is said as in the main chat, once,
// and nothing goes to the visitors of another space.
TEST_F(LogFrameTest, TheCurrentSpaceSaysTheLineAsTheMainChat) {
    std::string strEdit = "hello here";
    EXPECT_EQ(Send(Frame(0), strEdit), 1);
    EXPECT_EQ(Said(), std::vector<std::string>{"HandleChatLine hello here"});
    EXPECT_EQ(strEdit, "");
    EXPECT_EQ(m_history.Lines().back(), "hello here");
    EXPECT_TRUE(Lines(m_view).empty());
    for (auto& pVisitor : m_visitors) EXPECT_TRUE(pVisitor->m_sent.empty());
}

// Another space: each visitor receives the chat message, and the frame shows the own line.
TEST_F(LogFrameTest, AnotherSpaceReachesItsVisitorsAndShowsTheOwnLine) {
    std::string strEdit = "hi there";
    EXPECT_EQ(Send(Frame(1), strEdit), 1);
    EXPECT_TRUE(Said().empty());
    for (auto& pVisitor : m_visitors) {
        ASSERT_EQ(pVisitor->m_sent.size(), 1u);
        wire::CChat chat;
        ASSERT_TRUE(wire::Read(pVisitor->m_sent[0], chat));
        EXPECT_EQ(chat.strText, "hi there");
    }
    EXPECT_EQ(Lines(m_view), std::vector<std::string>{"hi there"});
    EXPECT_EQ(m_view.Ring()[size_t(m_view.ShownSlots()[0])].m_nKind, kLogFrameOwnKind);
    EXPECT_EQ(strEdit, "");
}

// A failing send ends the command with 0: the line stays in the edit (and in the history) and
// is not shown.
TEST_F(LogFrameTest, AFailingSendKeepsTheLineInTheEdit) {
    m_visitors[1]->m_bSendFails = true;
    std::string strEdit = "lost?";
    EXPECT_EQ(Send(Frame(1), strEdit), 0);
    EXPECT_EQ(strEdit, "lost?");
    EXPECT_EQ(m_history.Lines().back(), "lost?");
    EXPECT_EQ(m_visitors[0]->m_sent.size(), 1u);
    EXPECT_TRUE(Lines(m_view).empty());
}

// A frame without entry, and an entry whose space went away before the line was sent, only
// show the line; the long line is cut at 960.
TEST_F(LogFrameTest, WithoutEntryOrValidSpaceTheLineIsOnlyShown) {
    CFrameStub loose;
    std::string strEdit(1000, 'x');
    EXPECT_EQ(Send(&loose, strEdit), 1);
    EXPECT_EQ(m_history.Lines().back().size(), 960u);

    CSpaceRecord* pGone = spacestest::OpenTestSpace(m_base.Path(), spacestest::Guid(3), "gone");
    ASSERT_NE(pGone, nullptr);
    RoomsEntries().m_entries[1].m_pSpace = pGone;
    ASSERT_EQ(TheSpaceMan()->CloseSpace(pGone, false), 1);
    strEdit = "gone";
    EXPECT_EQ(Send(Frame(1), strEdit), 1);
    EXPECT_TRUE(Said().empty());
    for (auto& pVisitor : m_visitors) EXPECT_TRUE(pVisitor->m_sent.empty());
    EXPECT_EQ(Lines(m_view).size(), 2u);
    EXPECT_EQ(Lines(m_view).back(), "gone");
}

// A frame that goes clears its entry's back pointer.
TEST_F(LogFrameTest, AFrameThatGoesIsForgottenByItsEntry) {
    ILogFrame* pFrame = Frame(1);
    EXPECT_EQ(LogFrameEntry(pFrame), &RoomsEntries().m_entries[1]);
    LogFrameForget(pFrame);
    EXPECT_EQ(RoomsEntries().m_entries[1].m_pLogFrame, nullptr);
    EXPECT_EQ(LogFrameEntry(nullptr), nullptr);
}

}  // namespace
